// Pages are read as the viewer reads them and written out again under the budget: hostile
// shapes are cut to it while every word stays, ordinary pages keep every element, and what the
// viewer lays out keeps within the budget.

#include "tests/platform/ui/UiTestSupport.h"

#include "platform/core/Strings.h"
#include "platform/ui/HtmlBounds.h"
#include "platform/ui/HtmlViewer.h"

#include <functional>

namespace {

std::u16string Repeated(std::size_t count, const std::function<std::u16string(std::size_t)>& part)
{
    std::u16string text;
    for (std::size_t index = 0; index < count; ++index)
        text += part(index);
    return text;
}

std::u16string Repeated(std::size_t count, std::u16string_view part)
{
    return Repeated(count, [part](std::size_t) { return std::u16string(part); });
}

std::u16string Numbered(std::u16string_view word, std::size_t index)
{
    return std::u16string(word) + IntegerToText(int(index));
}

// The words of a page: every tag a blank, blanks run together.
std::u16string Words(std::u16string_view page)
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
    return std::u16string(Trim(words, u" "));
}

struct HostileBody {
    const char* name;
    std::u16string body;
    std::u16string lastWord;
};

// The shapes that once held the window for seconds to minutes, at twice to five times the
// budget: the fault is the growth, not the size.
std::vector<HostileBody> HostileBodies()
{
    const std::size_t deep = 2 * kHtmlPageBudget.depth;
    const std::size_t many = 2 * kHtmlPageBudget.elements;
    return {
        { "tables in blocks, a blank after each <", Repeated(deep, [](std::size_t i) { return u"< div>< table>< tr>< td>" + Numbered(u"w", i) + u" "; }), u"w95" },
        { "tables in blocks, a newline after each </", Repeated(deep, [](std::size_t i) { return u"<div><table><tr><td>" + Numbered(u"w", i) + u"</\ntd>"; }), u"w95" },
        { "images, a blank after each <", u"see " + Repeated(5 * kHtmlPageBudget.images, u"< IMG src=http://example.org/i.png>") + u" end", u"end" },
        { "unclosed bold", Repeated(many, [](std::size_t i) { return u"<b>" + Numbered(u"b", i) + u" "; }), u"b15999" },
        { "unclosed spans", Repeated(many, [](std::size_t i) { return u"<SPAN>" + Numbered(u"s", i) + u" "; }), u"s15999" },
        { "unclosed fonts", Repeated(many, [](std::size_t i) { return u"<font color=red>" + Numbered(u"f", i) + u" "; }), u"f15999" },
        { "nested closed bold", Repeated(many, u"<b>") + u"inner" + Repeated(many, u"</b>") + u" after", u"after" },
        { "nested links", Repeated(deep, [](std::size_t i) { return u"<a href='http://example.org/'>" + Numbered(u"a", i) + u" "; }) + Repeated(deep, u"</a>"), u"a95" },
        { "one long list", u"<ul>" + Repeated(3 * kHtmlPageBudget.listItems, [](std::size_t i) { return u"<li>" + Numbered(u"i", i); }) + u"</ul>", u"i2999" },
        { "items without a list", Repeated(3 * kHtmlPageBudget.listItems, [](std::size_t i) { return u"<li>" + Numbered(u"i", i); }), u"i2999" },
        { "one long table", u"<table>" + Repeated(2 * kHtmlPageBudget.tableCells, [](std::size_t i) { return u"<tr><td>" + Numbered(u"c", i); }) + u"</table>", u"c7999" },
        { "cells without rows", Repeated(2 * kHtmlPageBudget.tableCells, [](std::size_t i) { return u"<td>" + Numbered(u"c", i); }), u"c7999" },
        { "cells spanning the widest grid", Repeated(20, [](std::size_t i) { return u"<tr><td colspan=999999 rowspan=99>" + Numbered(u"c", i); }), u"c19" },
        { "a style sheet larger than allowed", u"<style>" + Repeated(kHtmlPageBudget.styleText, u"b{color:red}") + u"</style>shown", u"shown" },
        { "comments and declarations between tags", Repeated(many, u"<!-- x --><b><![CDATA[y]]>") + u"end", u"end" },
    };
}

void ExpectWithinBudget(std::u16string_view page, const char* name)
{
    const HtmlPageShape shape = MeasureHtmlPage(page);
    EXPECT_TRUE(FitsHtmlPageBudget(shape)) << name << ": depth " << shape.depth << ", elements " << shape.elements
                                           << ", items " << shape.listItems << ", cells " << shape.tableCells
                                           << ", tables " << shape.tableNesting << ", images " << shape.images
                                           << ", style " << shape.styleText;
}

TEST(HtmlBounds, HostileBodiesAreCutToTheBudgetWithEveryWordKept)
{
    for (const HostileBody& hostile : HostileBodies()) {
        EXPECT_FALSE(FitsHtmlPageBudget(MeasureHtmlPage(hostile.body))) << hostile.name << " is no test of the budget";
        const std::u16string bounded = BoundHtmlPage(hostile.body);
        ExpectWithinBudget(bounded, hostile.name);
        EXPECT_EQ(BoundHtmlPage(bounded), bounded) << hostile.name << ": bounding again changes nothing";
        if (std::string_view(hostile.name).starts_with("a style sheet"))
            continue;   // the sheet's rules are no words
        if (std::string_view(hostile.name).starts_with("comments"))
            continue;   // comments are not shown
        EXPECT_EQ(Words(bounded), Words(hostile.body)) << hostile.name;
    }
}

struct WrittenPage {
    const char* name;
    std::u16string page;
    std::u16string written;   // as the viewer reads it, every element closed
};

// How the viewer reads tags, and the page that is written out of what it read.
std::vector<WrittenPage> WrittenPages()
{
    return {
        { "a blank after <", u"a < div>b< /div>c", u"a <div>b</div>c" },
        { "a blank after </ closes nothing", u"<b>x</ b>y", u"<b>xy</b>" },
        { "a newline after <", u"<B\n>x</b>y", u"<b>x</b>y" },
        { "a stray < opens a tag to the next >", u"a < b c>d", u"a <b c=\"1\">d</b>" },
        { "unquoted, quoted and bare attributes", u"<a HREF=x/y title='say \"hi\"' name=\"<n>\" nowrap>l</a>",
            u"<a href=\"x/y\" title=\"say &quot;hi&quot;\" name=\"&lt;n&gt;\" nowrap=\"1\">l</a>" },
        { "a quoted > inside a tag", u"<a title='1 > 0'>x</a>", u"<a title=\"1 &gt; 0\">x</a>" },
        { "a slash ends an unquoted value only before >", u"<a href=x/>y</a>z", u"<a href=\"x\"></a>yz" },
        { "comments keep only the blank they swallow", u"a<!-- <b> -->b <!----> c<![CDATA[ d ]]>e", u"ab <!----> ce" },
        { "an unterminated comment runs to the end", u"a<!-- b <i>c", u"a" },
        { "entities stay as written", u"&lt;b&gt; &amp;amp; &nbsp;", u"&lt;b&gt; &amp;amp; &nbsp;" },
        { "items and paragraphs end their own kind", u"<ul><li>a<li>b</ul><p>c<b>d<p>e",
            u"<ul><li>a</li><li>b</li></ul><p>c<b>d</b></p><p>e</p>" },
        { "an item in an inline element nests", u"<li>a<b>b<li>c", u"<li>a<b>b<li>c</li></b></li>" },
        { "a cell without a row gets a table", u"x<td>a<td>b", u"x<table><tr><td>a</td><td>b</td></tr></table>" },
        { "a cell finds its row through blocks", u"<table><tr><div><td>a", u"<table><tr><div></div><td>a</td></tr></table>" },
        { "definitions", u"<dl><dt>a<dd>b<dt>c</dl>", u"<dl><dt>a<dd>b</dd></dt><dt>c</dt></dl>" },
        { "images and breaks end at once", u"a<IMG SRC=x.png>b<br/>c</br>d", u"a<img src=\"x.png\">b<br>cd" },
        { "spans are written as counted", u"<table><tr><td colspan=' 3 ' COLSPAN=2 rowspan=x>a<td colspan=+3 rowspan=-4>b",
            u"<table><tr><td colspan=\"2\" rowspan=\"1\">a</td><td colspan=\"3\" rowspan=\"1\">b</td></tr></table>" },
        { "unknown names stay unless unreadable", u"<section><o:p>x</o:p><x\"y>z</section>",
            u"<section><o:p>x</o:p><x-y>z</x-y></section>" },
        { "an end tag closes what is inside", u"<div><b><i>x</div>y", u"<div><b><i>x</i></b></div>y" },
        { "an end tag that closes nothing goes", u"</td></div>text</p>", u"text" },
    };
}

TEST(HtmlBounds, PagesAreWrittenOutAsTheViewerReadsThem)
{
    for (const WrittenPage& page : WrittenPages()) {
        EXPECT_EQ(BoundHtmlPage(page.page), page.written) << page.name;
        EXPECT_EQ(BoundHtmlPage(page.written), page.written) << page.name << ": written again";
    }
}

// Cells take the columns the viewer gives them, spans up to its own limit included.
TEST(HtmlBounds, TableGridsAreCountedAsTheViewerLaysThemOut)
{
    struct GridCase {
        std::u16string page;
        std::size_t cells;
    };
    const GridCase cases[] = {
        { u"<table><tr><td>a<td>b<tr><td>c</table>", 4 },
        { u"<td colspan=99999>a", 20480 },
        { u"<table><tr><td rowspan=3>a<td>b<tr><td>c<tr><td>d<td>e</table>", 9 },
        { u"<table><tbody><tr><td>a</tbody><tfoot><tr><td>b<td>c</tfoot></table><table><tr><td>d</table>", 5 },
        { u"<table><tr><td>a<table><tr><td>b<td>c</table></table>", 3 },
    };
    for (const GridCase& grid : cases)
        EXPECT_EQ(MeasureHtmlPage(grid.page).tableCells, grid.cells) << ToUtf8(grid.page);
    EXPECT_EQ(BoundHtmlPage(u"<td colspan=99999 rowspan=2>a"), u"<table><tr><td colspan=\"1\" rowspan=\"1\">a</td></tr></table>")
        << "a cell too wide for the budget spans one column";
}

TEST(HtmlBounds, PagesAtTheBudgetKeepEveryElement)
{
    const HtmlPageShape& budget = kHtmlPageBudget;
    const std::u16string atBudget[] = {
        Repeated(budget.depth, u"<div>") + u"x",
        Repeated(budget.tableNesting, u"<table><tr><td>") + u"inner",
        Repeated(budget.images, u"<img src=\"x.png\">"),
        u"<ol>" + Repeated(budget.listItems, u"<li>x") + u"</ol>",
        u"<table><tr>" + Repeated(budget.tableCells, u"<td>c</td>") + u"</table>",
        u"<table>" + Repeated(budget.tableCells / 4, u"<tr><td colspan=4>c</td>") + u"</table>",
        Repeated(budget.elements, u"<b>x</b> "),
        u"<style>" + Repeated(budget.styleText, u" ") + u"</style>",
    };
    for (const std::u16string& page : atBudget) {
        EXPECT_TRUE(FitsHtmlPageBudget(MeasureHtmlPage(page))) << ToUtf8(page.substr(0, 40));
        EXPECT_EQ(BoundHtmlPage(page), BoundHtmlPage(page, kHtmlPageUnbounded)) << ToUtf8(page.substr(0, 40));
    }
}

TEST(HtmlBounds, ElementsPastTheBudgetBecomeABlankWhereTheyPartWords)
{
    const std::u16string divs = Repeated(kHtmlPageBudget.depth, u"<div>");
    const std::u16string ends = Repeated(kHtmlPageBudget.depth, u"</div>");
    EXPECT_EQ(BoundHtmlPage(divs + u"a<div>b</div>c"), divs + u"a b c" + ends);
    EXPECT_EQ(BoundHtmlPage(divs + u"a<b>b</b>c"), divs + u"abc" + ends);
    EXPECT_EQ(BoundHtmlPage(divs + u"a<ul><li>b</ul>c"), divs + u"a  b  c" + ends);
    EXPECT_EQ(BoundHtmlPage(divs + u"a<script>hidden</script>b"), divs + u"ab" + ends) << "hidden text stays hidden";

    const std::u16string tables = Repeated(kHtmlPageBudget.tableNesting, u"<table><tr><td>");
    const std::u16string tableEnds = Repeated(kHtmlPageBudget.tableNesting, u"</td></tr></table>");
    EXPECT_EQ(BoundHtmlPage(tables + u"<table><tr><td>x<td>y</table>z"), tables + u"   x  y   z" + tableEnds)
        << "a table left out takes its rows and cells with it";

    const std::u16string images = Repeated(kHtmlPageBudget.images, u"<img src=\"a\">");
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

TEST_F(HtmlBoundsInViewerTest, HostileBodiesAreLaidOutWithinTheBudgetAndShowTheirLastWord)
{
    for (const HostileBody& hostile : HostileBodies()) {
        Show(hostile.body);
        ExpectWithinBudget(GetHtmlLaidOutPage(m_viewer), hostile.name);
        const HtmlPageShape laidOut = GetHtmlDocumentShape(m_viewer);
        EXPECT_LE(laidOut.tableNesting, kHtmlPageBudget.tableNesting) << hostile.name;
        EXPECT_LE(laidOut.tableCells, kHtmlPageBudget.tableCells) << hostile.name;
        EXPECT_LE(laidOut.listItems, kHtmlPageBudget.listItems) << hostile.name;
        EXPECT_LE(laidOut.images, kHtmlPageBudget.images) << hostile.name;
        EXPECT_LE(laidOut.elements, kHtmlPageBudget.elements) << hostile.name << ": blocks";
        EXPECT_LE(m_imagesAsked, kHtmlPageBudget.images) << hostile.name;
        EXPECT_NE(GetHtmlPlainText(m_viewer).find(hostile.lastWord), std::u16string::npos) << hostile.name;
    }
}

TEST_F(HtmlBoundsInViewerTest, APageAtTheBudgetIsLaidOutWhole)
{
    Show(u"<table>" + Repeated(kHtmlPageBudget.tableCells / 4, u"<tr><td>a<td>b<td>c<td>d") + u"</table>"
        + u"<ul>" + Repeated(kHtmlPageBudget.listItems, u"<li>i") + u"</ul>" + Repeated(kHtmlPageBudget.images, u"<img src=x>"));
    const HtmlPageShape laidOut = GetHtmlDocumentShape(m_viewer);
    EXPECT_EQ(laidOut.tableCells, kHtmlPageBudget.tableCells);
    EXPECT_EQ(laidOut.listItems, kHtmlPageBudget.listItems);
    EXPECT_EQ(laidOut.images, kHtmlPageBudget.images);
}

} // namespace
