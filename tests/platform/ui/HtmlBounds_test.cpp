// Pages are bounded before the viewer lays them out: hostile nesting, images and cells are cut
// to the bounds while every word stays, and ordinary pages pass unchanged.

#include "tests/platform/ui/UiTestSupport.h"

#include "platform/core/Strings.h"
#include "platform/ui/HtmlBounds.h"
#include "platform/ui/HtmlViewer.h"

#include <functional>

namespace {

std::u16string Repeated(int count, const std::function<std::u16string(int)>& part)
{
    std::u16string text;
    for (int index = 0; index < count; ++index)
        text += part(index);
    return text;
}

// Unclosed blocks and tables inside each other, a word at each level.
std::u16string NestedBlocks(int levels)
{
    return Repeated(levels, [](int level) { return u"<div><table><tr><td>w" + IntegerToText(level) + u" "; });
}

std::u16string ImageLine(int images)
{
    return u"see " + Repeated(images, [](int) { return std::u16string(u"<img src='http://example.org/i.png'>"); }) + u" end";
}

std::u16string LongTable(int rows)
{
    return u"<table>" + Repeated(rows, [](int row) { return u"<tr><td>c" + IntegerToText(row) + u"</td></tr>"; }) + u"</table>";
}

// Start tags of the names, in any letter case.
std::size_t StartTags(const std::u16string& page, std::initializer_list<std::u16string_view> names)
{
    const std::u16string lower = ToLower(page);
    std::size_t count = 0;
    for (std::u16string_view name : names) {
        const std::u16string opening = u"<" + std::u16string(name);
        for (std::size_t at = lower.find(opening); at != std::u16string::npos; at = lower.find(opening, at + 1)) {
            const char16_t after = at + opening.size() < lower.size() ? lower[at + opening.size()] : u'>';
            count += after == u'>' || after == u' ' || after == u'/';
        }
    }
    return count;
}

// The words of a page: every tag a blank, blanks run together.
std::u16string Words(const std::u16string& page)
{
    std::u16string words;
    bool inTag = false;
    for (char16_t c : page) {
        if (c == u'<' || c == u'>') {
            inTag = c == u'<';
            c = u' ';
        } else if (inTag) {
            continue;
        }
        if (c == u' ' && (words.empty() || words.back() == u' '))
            continue;
        words += c;
    }
    return std::u16string(TrimRight(words, u" "));
}

struct HostileBody {
    const char* name;
    std::u16string body;
    std::u16string lastWord;
    bool closesNothing = true;   // every start tag is one more level
};

std::vector<HostileBody> HostileBodies()
{
    return {
        { "1,000 nested unclosed blocks and tables", NestedBlocks(1000), u"w999" },
        { "2,000 nested unclosed blocks and tables", NestedBlocks(2000), u"w1999" },
        { "4,000 nested unclosed blocks and tables", NestedBlocks(4000), u"w3999" },
        { "20,000 nested unclosed blocks and tables", NestedBlocks(20000), u"w19999" },
        { "10,000 images on one line", ImageLine(10000), u"end" },
        { "20,000 images on one line", ImageLine(20000), u"end" },
        { "a table of 20,000 rows", LongTable(20000), u"c19999", false },
        { "5,000 nested lists", Repeated(5000, [](int i) { return u"<ul><li>i" + IntegerToText(i); }), u"i4999" },
        { "5,000 nested quotes", Repeated(5000, [](int i) { return u"<BLOCKQUOTE>q" + IntegerToText(i); }), u"q4999" },
    };
}

void ExpectWithinBounds(const std::u16string& page, const HostileBody& hostile)
{
    const char* name = hostile.name;
    // An item right after an item is its sibling, so items are not levels.
    if (hostile.closesNothing) {
        EXPECT_LE(StartTags(page, { u"div", u"table", u"tr", u"td", u"ul", u"blockquote" }), kMaximumHtmlNesting) << name;
    }
    EXPECT_LE(StartTags(page, { u"table" }), kMaximumHtmlTableNesting) << name;
    EXPECT_LE(StartTags(page, { u"img" }), kMaximumHtmlImages) << name;
    EXPECT_LE(StartTags(page, { u"td", u"th" }), kMaximumHtmlTableCells) << name;
}

TEST(HtmlBounds, HostileBodiesAreCutToTheBoundsWithEveryWordKept)
{
    for (const HostileBody& hostile : HostileBodies()) {
        const std::u16string bounded = BoundHtmlPage(hostile.body);
        ExpectWithinBounds(bounded, hostile);
        EXPECT_EQ(Words(bounded), Words(hostile.body)) << hostile.name;
    }
}

struct OrdinaryPage {
    const char* name;
    std::u16string page;
};

std::vector<OrdinaryPage> OrdinaryPages()
{
    const std::u16string tableInTables = Repeated(int(kMaximumHtmlTableNesting), [](int) { return std::u16string(u"<table><tr><td>"); })
        + u"inner" + Repeated(int(kMaximumHtmlTableNesting), [](int) { return std::u16string(u"</td></tr></table>"); });
    return {
        { "items and cells without end tags", u"<ul><li>one<li>two<li>three</ul><table><tr><td>a<td>b<tr><td>c<th>d</table>" },
        { "paragraphs without end tags", u"<p>one<p>two<div>three<p>four</div><p>five" },
        { "definitions", u"<dl><dt>term<dd>meaning<dt>other<dd>more</dl>" },
        { "table sections", u"<table><thead><tr><th>h<tbody><tr><td>a<tr><td>b<tfoot><tr><td>f</table>" },
        { "tables nested to the bound", tableInTables },
        { "as many images as allowed", Repeated(int(kMaximumHtmlImages), [](int) { return std::u16string(u"<IMG SRC=\"x.png\">"); }) },
        { "as many cells as allowed", u"<table><tr>" + Repeated(int(kMaximumHtmlTableCells), [](int) { return std::u16string(u"<td>c</td>"); }) + u"</table>" },
        { "a thousand list items one after another", u"<ol>" + Repeated(1000, [](int) { return std::u16string(u"<li>x</li>"); }) + u"</ol>" },
        { "blocks nested to the bound", Repeated(int(kMaximumHtmlNesting), [](int) { return std::u16string(u"<div>"); }) + u"x" },
        { "markup that is not a tag", u"a < b and c<>d, <3, x<-y <!-- <div><div> --> <!DOCTYPE html> <?xml version='1.0'?>" },
        { "stray end tags", u"</td></div></li></table>text</p>" },
        { "a quoted > in an attribute", u"<a title='1 > 0' href='x'>link</a><div class=\"a>b\">in</div>" },
        { "an unterminated tag", u"<div>text<table" },
        { "many tags that never end", Repeated(50000, [](int) { return std::u16string(u"<div "); }) },
        { "many comments that never end", Repeated(50000, [](int) { return std::u16string(u"<!-- <p "); }) },
    };
}

TEST(HtmlBounds, OrdinaryPagesPassUnchanged)
{
    for (const OrdinaryPage& ordinary : OrdinaryPages())
        EXPECT_EQ(BoundHtmlPage(ordinary.page), ordinary.page) << ordinary.name;
}

TEST(HtmlBounds, TagsPastTheBoundsBecomeBlanksAndTheirEndTagsGoWithThem)
{
    const std::u16string deep = Repeated(int(kMaximumHtmlNesting), [](int) { return std::u16string(u"<div>"); });
    EXPECT_EQ(BoundHtmlPage(deep + u"a<div>b</div>c"), deep + u"a b c");
    EXPECT_EQ(BoundHtmlPage(deep + u"a<ul><li>b</ul>c"), deep + u"a  b c");

    const std::u16string tables = Repeated(int(kMaximumHtmlTableNesting), [](int) { return std::u16string(u"<table><tr><td>"); });
    EXPECT_EQ(BoundHtmlPage(tables + u"<table><tr><td>x<td>y</table>z"), tables + u"   x y z")
        << "a table left out takes its rows and cells with it";

    const std::u16string images = Repeated(int(kMaximumHtmlImages), [](int) { return std::u16string(u"<img src=a>"); });
    EXPECT_EQ(BoundHtmlPage(images + u"x<img src=b>y"), images + u"x y");
}

// --- In the viewer ----------------------------------------------------------------------------

class HtmlBoundsInViewerTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(InitHTMLControl());
        m_windows.On(WM_NOTIFY, [this](HWND, WPARAM, LPARAM lParam) {
            auto* notify = reinterpret_cast<const NM_HTMLVIEW*>(lParam);
            m_imagesAsked += notify->hdr.code == int(NM_INLINE_IMAGE);
            return LRESULT(-1);
        });
        m_parent = m_windows.Create(WS_VISIBLE, 0, 240, 320);
        m_viewer = CreateWindowEx(0, WC_HTML, u"VC_DETAILS", WS_CHILD | WS_VISIBLE, 0, 0, 240, 320, m_parent, 2014);
        ASSERT_NE(m_viewer, 0u);
    }
    void TearDown() override { DestroyWindow(m_parent); }

    void Show(const std::u16string& body)
    {
        const std::u16string page = u"<html><head></head><body bgcolor='#FFFFFF' text='#000000' link='#0000FF'>" + body + u"</body></html>";
        m_imagesAsked = 0;
        SetWindowText(m_viewer, u"");
        SendMessage(m_viewer, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(page.c_str()));
        SendMessage(m_viewer, DTM_ENDOFSOURCE, 0, 0);
        PumpMessages();
    }

    RecordingWindows m_windows { u"BoundsParentClass" };
    HWND m_parent = 0;
    HWND m_viewer = 0;
    std::size_t m_imagesAsked = 0;
};

TEST_F(HtmlBoundsInViewerTest, HostileBodiesReachTheLayoutWithinTheBoundsAndShowTheirText)
{
    for (const HostileBody& hostile : HostileBodies()) {
        Show(hostile.body);
        ExpectWithinBounds(GetHtmlLaidOutPage(m_viewer), hostile);
        EXPECT_LE(m_imagesAsked, kMaximumHtmlImages) << hostile.name;
        EXPECT_NE(GetHtmlPlainText(m_viewer).find(hostile.lastWord), std::u16string::npos) << hostile.name;
    }
}

} // namespace
