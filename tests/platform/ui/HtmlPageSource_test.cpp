// A page's source cut short before the bound: a cut never leaves half a character or half a
// character reference, the viewer keeps no more than kHtmlPageSourceLimit characters of what it
// is given, and a page cut short ends in the cut note once, also where the bound cuts it too.

#include "tests/platform/ui/UiTestSupport.h"

#include "platform/core/Strings.h"
#include "platform/ui/HtmlBounds.h"
#include "platform/ui/HtmlViewer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Counts matches that do not overlap, since each search resumes behind the last match. `what` must
// not be empty: the search would then find it at the same place again and never end.
std::size_t Occurrences(std::u16string_view text, std::u16string_view what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::u16string_view::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// Tells whether any UTF-16 surrogate stands without its partner. A whole pair is stepped over at
// its high half, so a low half met at the top of the loop has no high half before it.
bool HasHalfAPair(std::u16string_view text)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool high = text[at] >= 0xD800 && text[at] <= 0xDBFF;
        const bool low = text[at] >= 0xDC00 && text[at] <= 0xDFFF;
        if (low || (high && (at + 1 == text.size() || text[at + 1] < 0xDC00 || text[at + 1] > 0xDFFF)))
            return true;
        // Adds one where a high half was found, which skips the low half just checked; without it
        // every whole pair would count as broken.
        at += high;
    }
    return false;
}

TEST(HtmlPageSource, ABeginningEndsBetweenCharactersAndOutsideReferences)
{
    // `limit` and `expected` count UTF-16 units, so the emoji in the cases takes two.
    struct PrefixCase {
        const char* name;
        std::u16string source;
        std::size_t limit;
        std::size_t expected;
    };
    // A cut inside a pair or a reference moves back to its start: in "caf&eacute; au lait" a limit
    // of 7 would leave "caf&eac", so 3 is expected, while 11 falls just behind the semicolon and
    // stands. A bare ampersand at the end is dropped too, as it might begin a reference. In the
    // last case the ampersand lies 50 units before the cut, and the limit is kept.
    const PrefixCase cases[] = {
        { "whole", u"abc", 3, 3 },
        { "plain text", u"abcdef", 4, 4 },
        { "between a pair's halves", u"ab\U0001F600c", 3, 2 },
        { "after a pair", u"ab\U0001F600c", 4, 4 },
        { "inside a named reference", u"caf&eacute; au lait", 7, 3 },
        { "inside a numeric reference", u"x &#128512; y", 6, 2 },
        { "inside a hexadecimal reference", u"x &#x1F600; y", 8, 2 },
        { "after a reference", u"caf&eacute; au", 11, 11 },
        { "just after an ampersand", u"fish & chips", 6, 5 },
        { "an ampersand far before the cut", u"&" + std::u16string(60, u'a'), 50, 50 },
    };
    for (const PrefixCase& prefix : cases)
        EXPECT_EQ(HtmlSourcePrefixLength(prefix.source, prefix.limit), prefix.expected) << prefix.name;
}

TEST(HtmlPageSource, ASourceCutShortEndsInTheNoteOnceWhetherOrNotTheBoundCutsIt)
{
    const std::u16string small = u"<p>first words</p>";
    // The page is small, so the note can come only from the `CutShort` argument; the same page
    // bound without it has none.
    const std::u16string bounded = BoundHtmlPage(small, kHtmlPageBudget, HtmlSourceEnd::CutShort);
    EXPECT_EQ(Occurrences(bounded, kHtmlPageCutNote), 1u);
    EXPECT_LT(bounded.find(u"first words"), bounded.find(kHtmlPageCutNote));
    EXPECT_EQ(Occurrences(BoundHtmlPage(small), kHtmlPageCutNote), 0u);

    // Twice the text budget, so the bound has its own reason to cut besides the one it is told of;
    // the two together must still give one note.
    std::u16string long_;
    while (long_.size() < 2 * kHtmlPageBudget.text)
        long_ += u"word ";
    EXPECT_EQ(Occurrences(BoundHtmlPage(long_, kHtmlPageBudget, HtmlSourceEnd::CutShort), kHtmlPageCutNote), 1u);
    EXPECT_EQ(Occurrences(BoundHtmlPage(bounded, kHtmlPageBudget, HtmlSourceEnd::CutShort), kHtmlPageCutNote), 1u)
        << "a page that holds the note already";
}

class HtmlPageSourceInViewerTest : public WindowTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, and the control is initialised before a window of its
        // class is created.
        WindowTest::SetUp();
        ASSERT_TRUE(InitHTMLControl());
        m_parent = m_windows.Create(WS_VISIBLE, 0, 240, 320);
        m_viewer = CreateWindowEx(0, WC_HTML, u"VC_DETAILS", WS_CHILD | WS_VISIBLE, 0, 0, 240, 320, m_parent, 2014);
        ASSERT_NE(m_viewer, 0u);
    }
    // Destroying the parent destroys the viewer with it, as its child window.
    void TearDown() override { DestroyWindow(m_parent); }

    // Replaces the shown page: the old text is cleared, the new source added, and the cut reported
    // before the source is ended. Messages are pumped last, so that callers read the viewer after
    // it has handled what was queued.
    void Show(const std::u16string& page, HtmlSourceEnd end = HtmlSourceEnd::Whole)
    {
        SetWindowText(m_viewer, u"");
        SendMessage(m_viewer, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(page.c_str()));
        if (end == HtmlSourceEnd::CutShort)
            SendMessage(m_viewer, DTM_SOURCECUTSHORT, 0, 0);
        SendMessage(m_viewer, DTM_ENDOFSOURCE, 0, 0);
        PumpMessages();
    }

    std::u16string ShownText() const { return GetHtmlPlainText(m_viewer); }

    RecordingWindows m_windows { u"PageSourceParentClass" };
    HWND m_parent = 0;
    HWND m_viewer = 0;
};

TEST_F(HtmlPageSourceInViewerTest, APageSaidToBeCutShortEndsInTheNoteUntilTheNextPage)
{
    Show(u"<html><body><p>first words</p></body></html>", HtmlSourceEnd::CutShort);
    EXPECT_TRUE(ShownText().starts_with(u"first words"));
    EXPECT_EQ(Occurrences(ShownText(), kHtmlPageCutNote), 1u);
    // The same page again without the cut message, so a note here could only be left over from the
    // page before.
    Show(u"<html><body><p>first words</p></body></html>");
    EXPECT_EQ(Occurrences(ShownText(), kHtmlPageCutNote), 0u);
}

// The page runs past the source limit hidden in a comment (which the bound empties), so that
// what the viewer cut is what reaches the end of the page.
TEST_F(HtmlPageSourceInViewerTest, TheViewerReadsNoFurtherThanTheSourceLimitAndCutsBetweenCharacters)
{
    struct EndCase {
        const char* name;
        std::u16string tail;   // its first `kept` characters lie within the limit
        std::size_t kept;
        std::u16string shownEnd;
    };
    // Each `kept` ends inside something that cannot be halved. The first 11 characters of the
    // first tail are "last caf&ea", which must show as "last caf"; 6 of the second end on the
    // emoji's high half; 11 of the third give "last <b tit", a tag never closed, of which nothing
    // may show.
    const EndCase cases[] = {
        { "inside a reference", u"last caf&eacute; more", 11, u"last caf" },
        { "between a pair's halves", u"last \U0001F600 more", 6, u"last" },
        { "inside a tag", u"last <b title='x'>more", 11, u"last" },
    };
    for (const EndCase& end : cases) {
        const std::u16string head = u"<html><body>first <!--";
        // Sized so that head, filler, the three characters of "-->" and `kept` characters of the
        // tail add up to exactly the source limit.
        const std::u16string filler(kHtmlPageSourceLimit - head.size() - 3 - end.kept, u'x');
        const std::u16string page = head + filler + u"-->" + end.tail + std::u16string(1000, u'y');
        Show(page);
        const std::u16string text = ShownText();
        EXPECT_TRUE(text.starts_with(u"first")) << end.name;
        EXPECT_EQ(Occurrences(text, kHtmlPageCutNote), 1u) << end.name;
        EXPECT_FALSE(HasHalfAPair(text)) << end.name;
        // Both "more" and the run of y lie wholly past the limit, so either one showing would mean
        // the viewer read too far.
        EXPECT_EQ(text.find(u"more"), std::u16string::npos) << end.name;
        EXPECT_EQ(text.find(u'y'), std::u16string::npos) << end.name;
        const std::size_t note = text.find(kHtmlPageCutNote);
        // Trimming removes whatever white space separates the last word from the note, and the
        // space kept in "last " before the emoji or the tag.
        EXPECT_EQ(Trim(text.substr(0, note)), u"first " + end.shownEnd) << end.name;
        EXPECT_LE(GetHtmlLaidOutPage(m_viewer).size(), kHtmlPageSourceLimit) << end.name;
    }
}

} // namespace
