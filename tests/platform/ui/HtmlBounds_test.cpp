// Pages are read as the viewer reads them and written out again under the budget: hostile
// shapes are cut to it while every word stays, ordinary pages keep every element, and what the
// viewer lays out keeps within the budget.

#include "tests/platform/ui/UiTestSupport.h"

#include "platform/core/Strings.h"
#include "platform/ui/HtmlBounds.h"
#include "platform/ui/HtmlViewer.h"

#include <functional>
#include <set>

namespace {

// Calls part once for each index from 0 to count - 1 and joins the results in that order, so a
// page can number its words as it grows. A count of 0 gives an empty text and part is not called.
std::u16string Repeated(std::size_t count, const std::function<std::u16string(std::size_t)>& part)
{
    std::u16string text;
    for (std::size_t index = 0; index < count; ++index)
        text += part(index);
    return text;
}

// A literal or a string lands in this overload and a lambda in the one above, since neither
// converts to the other's parameter. The view is captured without copying its text, which is
// enough because the lambda is used up before this call returns.
std::u16string Repeated(std::size_t count, std::u16string_view part)
{
    return Repeated(count, [part](std::size_t) { return std::u16string(part); });
}

std::u16string Numbered(std::u16string_view word, std::size_t index)
{
    // The index is narrowed to int for the conversion; the largest one used here is 127999, from
    // the pages of 16 * 8000 distinct names, so nothing is lost.
    return std::u16string(word) + IntegerToText(int(index));
}

// The words of a page: every tag a blank, blanks run together.
std::u16string Words(std::u16string_view page)
{
    // Traced: a<b>b</b>c gives "a b c". The < adds a blank, the b of the tag is skipped, and the >
    // is dropped because a blank already ends the text. Two pages that differ in their tags alone
    // therefore compare equal, while a lost, joined or reordered word shows.
    std::u16string words;
    bool inTag = false;
    for (char16_t c : page) {
        // Quotes are not tracked, so a > inside a quoted attribute ends the tag here, although the
        // viewer reads on to the closing quote. A hostile body whose words are compared must not
        // hold one.
        if (c == u'<' || c == u'>') {
            inTag = c == u'<';
            c = u' ';
        } else if (inTag) {
            continue;
        }
        // A newline or a tab is no blank here and stays as it is; one inside a tag, as in the
        // "</\ntd>" bodies, is skipped with the rest of the tag.
        if (c == u' ' && (words.empty() || words.back() == u' '))
            continue;
        words += c;
    }
    // Leading blanks never get in, because the text is empty then, but the last tag of a page
    // leaves one blank at the end that has to go.
    return std::u16string(Trim(words, u" "));
}

// The text of a page with its tags taken out, words joined where only tags stand between them.
std::u16string WithoutTags(std::u16string_view page)
{
    // Unlike Words, a tag leaves nothing behind, so "<b>Bo</b>ld" reads as "Bold". The cut test
    // needs this to see whole words. References are copied as written, and a tab counts as a blank
    // because it parts words as well.
    std::u16string text;
    bool inTag = false;
    for (char16_t c : page) {
        if (c == u'<' || c == u'>')
            inTag = c == u'<';
        else if (!inTag)
            text += c == u'\t' ? u' ' : c;
    }
    return text;
}

// One page that goes past the budget, with what must survive the cut. The bounding test compares
// all its words where everyWordStays is set, and the viewer test looks for lastWord in the text
// shown.
struct HostileBody {
    const char* name;
    std::u16string body;
    // Searched for in the viewer's plain text, so it must be a word that is shown, not one from a
    // style sheet or an attribute.
    std::u16string lastWord;
    bool everyWordStays = true;   // else the budget leaves words out, or the page's words are no words shown
};

// The shapes that once held the window for seconds to minutes, at twice to five times the
// budget: the fault is the growth, not the size.
std::vector<HostileBody> HostileBodies()
{
    // The last words in the rows are literals tied to the budgets: w95 means 2 * 48 levels, b15999
    // means 2 * 8000 elements, i2999 means 3 * 1000 items, c7999 means 2 * 4000 cells. When a
    // budget is lowered the matching word is no longer in the body, and when it is raised that
    // word is no longer the last one.
    const std::size_t deep = 2 * kHtmlPageBudget.depth;
    const std::size_t many = 2 * kHtmlPageBudget.elements;
    // A row belongs here only if its body is over the budget before it is cut, which the first
    // test checks. Set everyWordStays to false where text is expected to go, or where Words would
    // take style rules, references or control characters for words of the page.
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
        { "a huge font under a huge line height in proportion to it", Repeated(4000, u"<p style='font-size:9e9pt;line-height:1e9%'>w</p>") + u"end", u"end" },
        { "images as wide as they like, and as tall", Repeated(400, u"<img src=i.png width=1048576> ") + u"end", u"end" },
        { "cells spanning the widest grid", Repeated(20, [](std::size_t i) { return u"<tr><td colspan=999999 rowspan=99>" + Numbered(u"c", i); }), u"c19" },
        { "a style sheet larger than allowed", u"<style>" + Repeated(kHtmlPageBudget.styleText / 8, u"b{color:red}") + u"</style>shown", u"shown", false },
        { "comments and declarations between tags", Repeated(many, u"<!-- x --><b><![CDATA[y]]>") + u"end", u"end", false },
        { "cells refused after a row of spanning cells", u"<table><tr>" + Repeated(2000, u"<td rowspan=9>") + u"<tr>"
            + Repeated(4000, [](std::size_t i) { return u"<td>" + Numbered(u"c", i); }) + u"</table>end", u"end" },
        { "a style sheet of many rules over many elements", u"<style>" + Repeated(200, u"div span{color:red}") + u"</style>"
            + Repeated(40, u"<div class=z>") + Repeated(2000, [](std::size_t i) { return u"<span>" + Numbered(u"s", i) + u"</span> "; }), u"s1999", false },
        { "a style sheet of selectors that walk the ancestors", u"<style>" + Repeated(36, u"z *{color:red}") + u"</style>"
            + Repeated(40, u"<div>") + Repeated(2000, [](std::size_t i) { return u"<span>" + Numbered(u"s", i) + u"</span> "; }), u"s1999", false },
        { "rules matched on elements with many inside them", u"<style>" + Repeated(64, u"div{color:red}") + u"</style>"
            + Repeated(44, u"<div>") + Repeated(2000, [](std::size_t i) { return u"<span>" + Numbered(u"s", i) + u"</span> "; }), u"s1999", false },
        { "rules of sibling steps over a wide parent", u"<style>" + Repeated(4, u"span ~ span{color:red}") + u"</style>"
            + Repeated(2000, [](std::size_t i) { return u"<span>" + Numbered(u"s", i) + u"</span> "; }), u"s1999", false },
        { "fonts named one by one", Repeated(4 * kHtmlPageBudget.fontFamilies, [](std::size_t i) {
              // The last word f63 means 64 different families, four times a budget of 16. The
              // families past the budget go, while the words set in them stay.
              return u"<span style='font-family:f" + IntegerToText(int(i)) + u"'>" + Numbered(u"f", i) + u"</span> "; }), u"f63" },
        { "faces named one by one", Repeated(4 * kHtmlPageBudget.fontFamilies, [](std::size_t i) {
              // The same number of families named through the face attribute, so that both ways of
              // naming a font are counted.
              return u"<font face=f" + IntegerToText(int(i)) + u">" + Numbered(u"f", i) + u"</font> "; }), u"f63" },
        { "lengths that add up past what the layout counts", Repeated(2000, [](std::size_t i) {
              // A margin of 100000px is far past the longest single length, and 2000 of them also
              // run past the total, so both the cut of one length and the cut of the sum are at
              // work on this page.
              return u"<div style='margin:100000px; padding:9999in'><img src=x height=100000>" + Numbered(u"m", i) + u"</div>"; }), u"m1999" },
        { "a tag of a megabyte", u"<a title='" + std::u16string(1024 * 1024, u'x') + u"'>shown</a>", u"shown", false },
        { "attributes on one element", u"<span" + Repeated(20000, [](std::size_t i) { return u" " + Numbered(u"a", i) + u"=x"; }) + u">shown</span>", u"shown" },
        { "a word whose direction turns at every letter", Repeated(kHtmlPageBudget.wordLength, u"\x05D0a\x0627b") + u" end", u"end", false },
        { "line ends in preformatted text", u"<pre>" + Repeated(2 * kHtmlPageBudget.elements, [](std::size_t i) {
              // Odd indexes end their line with a raw newline and even ones with a reference to
              // the same character, so counting only one of the spellings would miss half of the
              // line ends.
              return Numbered(u"p", i) + (i % 2 ? u"\n" : u"&#10;"); }) + u"</pre>", u"p15999", false },
        { "text in nested tables", Repeated(kHtmlPageBudget.tableNesting, u"<table><tr><td>") + Repeated(kHtmlPageBudget.text / 8, u"w "), u"w", false },
        { "tabs in preformatted text", u"<pre>w" + Repeated(kHtmlPageBudget.text / 4, u"\t") + u"</pre>", u"w", false },
        { "a run of blanks in preformatted text", u"<pre>w" + Repeated(4 * kHtmlPageBudget.wordLength, u" ") + u"x</pre>", u"x", false },
        { "paragraph separators", Repeated(many, [](std::size_t i) { return Numbered(u"p", i) + (i % 2 ? u"\u2029" : u"&#x2029;"); }),
            u"p15999", false },
    };
}

void ExpectWithinBudget(std::u16string_view page, const char* name)
{
    // A miss is reported with the whole shape and the test goes on, so one run shows every body
    // that is over the budget and in which dimension.
    const HtmlPageShape shape = MeasureHtmlPage(page);
    EXPECT_TRUE(FitsHtmlPageBudget(shape)) << name << ": " << HtmlPageShapeText(shape);
}

TEST(HtmlBounds, HostileBodiesAreCutToTheBudgetWithEveryWordKept)
{
    for (const HostileBody& hostile : HostileBodies()) {
        // Guards the rows themselves: if a budget is raised until a body fits, the checks below
        // would pass without anything having been cut.
        EXPECT_FALSE(FitsHtmlPageBudget(MeasureHtmlPage(hostile.body))) << hostile.name << " is no test of the budget";
        const std::u16string bounded = BoundHtmlPage(hostile.body);
        ExpectWithinBudget(bounded, hostile.name);
        EXPECT_EQ(BoundHtmlPage(bounded), bounded) << hostile.name << ": bounding again changes nothing";
        if (hostile.everyWordStays) {
            // Tags are blanks on both sides, so closing elements or leaving them out makes no
            // difference here. A place to break put into a word would show as a changed word.
            EXPECT_EQ(Words(bounded), Words(hostile.body)) << hostile.name;
        }
    }
}

// A pair of input and expected output. The written form must also be its own output, so it has to
// be spelled as the writer spells it: lower-case names, double quotes around values, 1 for a bare
// attribute, and end tags present.
struct WrittenPage {
    const char* name;
    std::u16string page;
    std::u16string written;   // as the viewer reads it, every element closed
};

// How the viewer reads tags, and the page that is written out of what it read.
std::vector<WrittenPage> WrittenPages()
{
    // Where a style sheet is read no further, the expected sheet ends in "@media (stop){}" and the
    // rules after that point are gone. So "a{color:red}; p{color:red}" keeps its first rule and
    // then stops, since the stray semicolon spoils what follows. Lengths are cut rather than
    // dropped: 100000px becomes 4096px and keeps its unit, while 50% is left alone.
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
        { "selectors stay as written, but one that could be read otherwise", u"<style>p b, div > i, a + b, a ~ b, a:hover, [x] {color:red} p, .x, #y, td.z, a\\:b, * {color:blue}</style>",
            u"<style>p b,div > i,a + b,a ~ b,a:hover,[x]{color:red}p,.x,#y,td.z,*{color:blue}</style>" },
        { "at-rules, comments and strings in a style sheet", u"<style>@import 'x.css'; p{color:red} @media print { p { color: red } } /* } */ b { font-family: \"A } B\" ; COLOR : Red }</style>",
            u"<style>p{color:red}@media print{p{color:red}}b{font-family:\"A } B\";color:Red}</style>" },
        { "lengths are cut where they pass what the page can lay out", u"<p style='MARGIN: 100000px; width:50%; font-size:1000em; line-height:99999; color:#123456; font-weight:900'>x</p>",
            u"<p style=\"margin:4096px;width:50%;font-size:256em;line-height:3;color:#123456;font-weight:900\">x</p>" },
        { "sizes of lines are held by the text they may apply to", u"<p style='font-size:1000px;line-height:1000px;letter-spacing:1000px'>" + Repeated(50000, u"w ") + u"</p>",
            u"<p style=\"font-size:74px;line-height:83px;letter-spacing:110px\">" + Repeated(50000, u"w ") + u"</p>" },
        { "entities cannot hide a length", u"<p style='margin:&#49;00000px;font-family:&quot;a&amp;b&quot;'>x</p>",
            u"<p style=\"margin:4096px;font-family:&quot;a&amp;b&quot;\">x</p>" },
        { "attributes that give lengths (an image as wide as it likes is as tall)", u"<img src=a width=100000 height='20%'><table cellpadding=99999 border=1>",
            u"<img src=\"a\" width=\"4096\" height=\"20%\"><table cellpadding=\"524\" border=\"1\"></table>" },
        { "a table outside the cells of a table starts after it", u"<table><tr><td>x</td></tr><table><tr><td>a</td></tr></table></table>b",
            u"<table><tr><td>x</td></tr></table><table><tr><td>a</td></tr></table>b" },
        { "a sheet is read as far as the viewer reads it", u"<style>&lt;!-- b{color:red} --> @media (min-width:1px){i{color:red}} p{color:red}</style>"
            u"<style>a{color:red}; p{color:red}</style><style>a{*zoom:1} p{color:red}</style><style>a:not(.b){color:red} p{color:red}</style>",
            u"<style>b{color:red}@media (stop){}</style><style>a{color:red}@media (stop){}</style><style>@media (stop){}</style><style>@media (stop){}</style>" },
        { "a sheet keeps line ends where all of the page's fit as blocks", u"<style>p{white-space:pre}</style><p>a\nb</p>",
            u"<style>p{white-space:pre}</style><p>a\nb</p>" },
        { "and not where they do not", u"<style>p{white-space:pre;color:red}</style><p>" + Repeated(kHtmlPageBudget.elements, u"w\n") + u"</p>",
            u"<style>p{color:red}</style><p>" + Repeated(kHtmlPageBudget.elements, u"w\n") + u"</p>" },
        { "so does one inside an element between rows", u"<table><tr><td>x</td></tr><span><table><tr><td>a</td></tr></table></span></table>b",
            u"<table><tr><td>x</td></tr><span></span></table><table><tr><td>a</td></tr></table>b" },
        { "and the table of a cell there", u"x<td>c</tr><r><td>d</table><td>e</table>",
            u"x<table><tr><td>c</td></tr><r></r></table><table><tr><td>d</td></tr></table><table><tr><td>e</td></tr></table>" },
        { "a length's exponent counts", u"<p style='margin-top:101e4096px'>w", u"<p style=\"margin-top:4096px\">w</p>" },
        { "a cell spans no column a cell above holds", u"<table><tr><td>a<td rowspan=2>b<tr><td colspan=3>c</table>",
            u"<table><tr><td>a</td><td rowspan=\"2\">b</td></tr><tr><td colspan=\"1\">c</td></tr></table>" },
        { "an element inside a style sheet is left out", u"<style>p{<b>color:red</b>}</style>", u"<style>p{color:red}</style>" },
    };
}

TEST(HtmlBounds, PagesAreWrittenOutAsTheViewerReadsThem)
{
    for (const WrittenPage& page : WrittenPages()) {
        EXPECT_EQ(BoundHtmlPage(page.page), page.written) << page.name;
        // Writing the expected page a second time must not change it. This catches a rule that
        // adds, escapes or cuts something again on each pass, such as turning &quot; into
        // &amp;quot;.
        EXPECT_EQ(BoundHtmlPage(page.written), page.written) << page.name << ": written again";
    }
}

// Cells take the columns the viewer gives them, spans up to its own limit included.
TEST(HtmlBounds, TableGridsAreCountedAsTheViewerLaysThemOut)
{
    // The expected number counts places in the grid, not td elements: a table's widest row times
    // its rows, with tables added up.
    struct GridCase {
        std::u16string page;
        std::size_t cells;
    };
    // Three cells in rows of two and one make 2 * 2 = 4. With a spanning three rows, d and e of
    // the third row land in columns two and three, so the grid is 3 * 3 = 9. Two tables of 2 * 2
    // and 1 * 1 give 5. A colspan of 99999 counts as 20480, the widest span taken. In the nested
    // case the outer cell counts 1 and the two inner cells count twice, 1 + 4 = 5.
    const GridCase cases[] = {
        { u"<table><tr><td>a<td>b<tr><td>c</table>", 4 },
        { u"<td colspan=99999>a", 20480 },
        { u"<table><tr><td rowspan=3>a<td>b<tr><td>c<tr><td>d<td>e</table>", 9 },
        { u"<table><tbody><tr><td>a</tbody><tfoot><tr><td>b<td>c</tfoot></table><table><tr><td>d</table>", 5 },
        { u"<table><tr><td>a<table><tr><td>b<td>c</table></table>", 5 },   // the inner cells twice over (1.8 rounded)
        { u"<table><tr><td>a<td rowspan=3>b<tr><td colspan=2>c<tr><td>d<td>e</table>", 9 },   // c spans no column b holds
    };
    // Checks the count on its own, apart from any cutting, since the budget for cells is applied
    // to this number.
    for (const GridCase& grid : cases)
        EXPECT_EQ(MeasureHtmlPage(grid.page).tableCells, grid.cells) << ToUtf8(grid.page);
    // The cell is kept and its text with it. Both spans fall back to 1 instead of being narrowed
    // to the widest span that would still fit.
    EXPECT_EQ(BoundHtmlPage(u"<td colspan=99999 rowspan=2>a"), u"<table><tr><td colspan=\"1\" rowspan=\"1\">a</td></tr></table>")
        << "a cell too wide for the budget spans one column";
}

TEST(HtmlBounds, PagesAtTheBudgetKeepEveryElement)
{
    // Counterpart to the hostile bodies: each page uses up one budget exactly, so a limit that is
    // off by one, cutting at the budget instead of past it, fails here.
    const HtmlPageShape& budget = kHtmlPageBudget;
    // The row with colspan=4 reaches the cell budget with a quarter of the td elements: 1000 cells
    // of four columns fill 4000 places, which a count of elements alone would not notice.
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
        // Compared with the unbounded writing and not with the page itself, because writing closes
        // open elements and so changes the text even when nothing is cut.
        EXPECT_EQ(BoundHtmlPage(page), BoundHtmlPage(page, kHtmlPageUnbounded)) << ToUtf8(page.substr(0, 40));
    }
}

TEST(HtmlBounds, ElementsPastTheBudgetBecomeABlankWhereTheyPartWords)
{
    // These elements use up the whole depth, so the next element in each case below is past the
    // budget and has to go, while the ones that were open stay and are closed at the end.
    const std::u16string divs = Repeated(kHtmlPageBudget.depth, u"<div>");
    const std::u16string ends = Repeated(kHtmlPageBudget.depth, u"</div>");
    // A block parts words, so the start tag and the end tag of the lost div each leave a blank.
    // The b in the next case is inline, and a blank there would split a word that the viewer shows
    // as one.
    EXPECT_EQ(BoundHtmlPage(divs + u"a<div>b</div>c"), divs + u"a b c" + ends);
    EXPECT_EQ(BoundHtmlPage(divs + u"a<b>b</b>c"), divs + u"abc" + ends);
    // The list and its item each leave a blank at their start, and both end at </ul>, which gives
    // two blanks before b and two after it.
    EXPECT_EQ(BoundHtmlPage(divs + u"a<ul><li>b</ul>c"), divs + u"a  b  c" + ends);
    // An element whose text is not shown takes the text with it when it goes. Keeping its words,
    // as is done for a div, would bring the script into view.
    EXPECT_EQ(BoundHtmlPage(divs + u"a<script>hidden</script>b"), divs + u"ab" + ends) << "hidden text stays hidden";

    // The next table is past the nesting budget although the depth still has room, so this shows
    // the table rule by itself.
    const std::u16string tables = Repeated(kHtmlPageBudget.tableNesting, u"<table><tr><td>");
    const std::u16string tableEnds = Repeated(kHtmlPageBudget.tableNesting, u"</td></tr></table>");
    // Three blanks stand before x for the table, the row and the cell, two between x and y for the
    // end of one cell and the start of the next, and three after y for the ends of cell, row and
    // table.
    EXPECT_EQ(BoundHtmlPage(tables + u"<table><tr><td>x<td>y</table>z"), tables + u"   x  y   z" + tableEnds)
        << "a table left out takes its rows and cells with it";

    const std::u16string images = Repeated(kHtmlPageBudget.images, u"<img src=\"a\">");
    // An image has no text to keep, so all that remains of it is one blank between the words on
    // its two sides.
    EXPECT_EQ(BoundHtmlPage(images + u"x<img src=b>y"), images + u"x y");
}

TEST(HtmlBounds, TextPastItsBudgetEndsWithTheNoteOnALineOfItsOwn)
{
    // Each part is ten characters long, so the text is twice the budget and the cut falls inside
    // the b element, long before "after".
    const std::u16string body = u"<div><b>" + Repeated(2 * kHtmlPageBudget.text / 10, u"word word ") + u"</b>after</div>";
    const std::u16string bounded = BoundHtmlPage(body);
    // The open b and div are closed ahead of the note, so it takes on no style from the place of
    // the cut. The check is fatal because the next lines subtract the note's length from the size.
    ASSERT_TRUE(bounded.ends_with(u"</b></div><!---->" + std::u16string(kHtmlPageCutNote))) << ToUtf8(bounded.substr(bounded.size() - 80));
    EXPECT_TRUE(bounded.starts_with(u"<div><b>word word ")) << "the text before the cut stays";
    EXPECT_TRUE(bounded.substr(0, bounded.size() - kHtmlPageCutNote.size()).ends_with(u"word</b></div><!---->")) << "cut at a blank";
    // Measured on the page as cut, since the bounded page is read again and would be cut a second
    // time if it were still over.
    EXPECT_LE(MeasureHtmlPage(bounded).text, kHtmlPageBudget.text);
    EXPECT_EQ(BoundHtmlPage(bounded), bounded) << "bounding again changes nothing";
    // Built from the same ten characters but without doubling, so the text ends at the budget or
    // just below it and must come back without a note.
    const std::u16string fits = Repeated(kHtmlPageBudget.text / 10, u"word word ");
    EXPECT_EQ(BoundHtmlPage(fits), fits) << "text at the budget stays whole";
}

TEST(HtmlBounds, WordsLongerThanTheBudgetGetAPlaceToBreak)
{
    const std::size_t longest = kHtmlPageBudget.wordLength;
    // An inline tag does not part words, so this is a single run of twice the budget plus one
    // character. Checking the piece between two tags on its own would find nothing too long.
    const std::u16string word = std::u16string(longest, u'x') + u"<b>" + std::u16string(longest, u'y') + u"</b>z";
    const std::u16string bounded = BoundHtmlPage(word);
    // The place to break, U+200B, stands inside the b before the first y and again after the
    // closing tag before z. Each is put in just before the character that would make the run one
    // too long.
    EXPECT_EQ(bounded, std::u16string(longest, u'x') + u"<b>\x200B" + std::u16string(longest, u'y') + u"</b>\x200Bz");
    // Equality shows that the run is filled up to the budget before it is broken, and that the
    // inserted character does not count towards it.
    EXPECT_EQ(MeasureHtmlPage(bounded).wordLength, longest);
    EXPECT_EQ(BoundHtmlPage(bounded), bounded);
    // Three runs of exactly the longest length, parted by a blank and by a paragraph. The count
    // starts again at each, so only the missing end tag is added.
    const std::u16string words = std::u16string(longest, u'x') + u" " + std::u16string(longest, u'y') + u"<p>" + std::u16string(longest, u'z');
    EXPECT_EQ(BoundHtmlPage(words), words + u"</p>") << "blanks and blocks part words";
}

// The viewer lays the words of an inline element kept whole out as one run (in time that grows
// with its square): its blanks are no place to break, so the run gets places of its own. A
// block kept whole is laid out line by line, and keeps its words as written.
TEST(HtmlBounds, TheWordsOfAnInlineElementKeptWholeAreOneRun)
{
    // Each word has four characters and is far below the budget. Only when the blanks stop parting
    // them does the run become too long.
    const std::u16string words = Repeated(kHtmlPageBudget.wordLength, u"word ");
    // The third case puts the words in a b inside the span, so the rule has to be inherited from
    // the parent. The div is a block and the plain span does not keep its words together, so both
    // stay as written.
    const struct {
        std::u16string_view start, end;
        bool oneRun;
    } cases[] = {
        { u"<nobr>", u"</nobr>", true },
        { u"<span style='white-space: nowrap'>", u"</span>", true },
        { u"<span style='white-space:nowrap'><b>", u"</b></span>", true },
        { u"<div style='white-space:nowrap'>", u"</div>", false },
        { u"<span>", u"</span>", false },
    };
    for (const auto& each : cases) {
        const std::u16string page = std::u16string(each.start) + words + std::u16string(each.end);
        EXPECT_EQ(MeasureHtmlPage(page).wordLength > kHtmlPageBudget.wordLength, each.oneRun) << ToUtf8(each.start);
        const std::u16string bounded = BoundHtmlPage(page);
        EXPECT_LE(MeasureHtmlPage(bounded).wordLength, kHtmlPageBudget.wordLength) << ToUtf8(each.start);
        // Checks both directions: a run must receive places to break, and the other pages must not
        // receive any, since these would change text that can already be broken at its blanks.
        EXPECT_EQ(bounded.find(u'\x200B') != std::u16string::npos, each.oneRun) << ToUtf8(each.start);
        EXPECT_EQ(BoundHtmlPage(bounded), bounded) << ToUtf8(each.start);
    }
}

TEST(HtmlBounds, StylesPastTheirBudgetsGo)
{
    // Each rule has a class of its own, so the selectors cannot be counted as one repeated
    // selector.
    const std::u16string rules = u"<style>" + Repeated(2 * kHtmlPageBudget.styleSelectors, [](std::size_t i) {
        return u".c" + IntegerToText(int(i)) + u"{color:red}"; }) + u"</style>";
    // Equality, not an upper limit: rules are kept until the budget is full, so a cut that threw
    // away the whole sheet would fail as well.
    EXPECT_EQ(MeasureHtmlPage(BoundHtmlPage(rules)).styleSelectors, kHtmlPageBudget.styleSelectors);
    // The colour stands beside the family in the same attribute, which lets the check below tell
    // whether only the family was removed or the whole style.
    const std::u16string fonts = Repeated(2 * kHtmlPageBudget.fontFamilies, [](std::size_t i) {
        return u"<span style=\"font-family:f" + IntegerToText(int(i)) + u";color:red\">x</span> "; });
    const std::u16string bounded = BoundHtmlPage(fonts);
    EXPECT_EQ(MeasureHtmlPage(bounded).fontFamilies, kHtmlPageBudget.fontFamilies);
    EXPECT_NE(bounded.find(u"<span style=\"color:red\">x</span>"), std::u16string::npos) << "the rest of the style stays";
    // Twice as many divs as the total has room for at the longest single length. Each 9999px is
    // cut to that length first. Once the sum is used up the margin goes altogether, and the style
    // attribute, now empty, goes with it.
    const std::u16string lengths = Repeated(2 * kHtmlPageBudget.lengths / kHtmlPageBudget.length, u"<div style=\"margin-top:9999px\">x</div>");
    EXPECT_LE(MeasureHtmlPage(BoundHtmlPage(lengths)).lengths, kHtmlPageBudget.lengths);
    EXPECT_NE(BoundHtmlPage(lengths).find(u"<div>x</div>"), std::u16string::npos) << "lengths past the budget go";
}

// The search goes on one character after each hit, so overlapping hits would be counted too. The
// texts looked for here cannot overlap themselves.
std::size_t Occurrences(std::u16string_view text, std::u16string_view part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::u16string_view::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The viewer's matching costs more than the selectors tried: an attribute selector (a class is
// one) looks through the attribute's whole value, and each sheet is looked through for every
// element whatever it holds. Both are priced, so a page of few elements cannot make them cost
// seconds, while the same rules over short values all stay.
TEST(HtmlBounds, StyleMatchingIsPricedByTheValuesLookedThroughAndTheSheets)
{
    // Every rule text brings an attribute selector and a class selector. The title holds only the
    // word y, so [title~=z] finds no match and the whole value has to be looked through.
    const std::u16string rules = u"<style>" + Repeated(2000, u"[title~=z]{color:red}.c{color:red}") + u"</style>";
    // The two pages have the same rules and elements and differ only in the title. 2000 rules over
    // 20 characters look through 40000 characters, while over 200000 characters it is 400 million,
    // so the price must come from the value.
    for (const std::size_t titleLength : { std::size_t(20), std::size_t(200000) }) {
        const std::u16string page = rules + u"<p class=c title='" + Repeated(titleLength / 2, u"y ") + u"'>x</p>";
        const std::u16string bounded = BoundHtmlPage(page);
        EXPECT_TRUE(FitsHtmlPageBudget(MeasureHtmlPage(bounded))) << titleLength;
        const std::size_t kept = Occurrences(bounded, u"[title~=z]{color:red}");
        if (titleLength < 100)
            EXPECT_EQ(kept, 2000u) << "short values keep every rule";
        else
            EXPECT_LT(kept, 1000u) << "a long value is looked through by each rule";
    }
    // One rule per sheet keeps the number of rules modest, but 7000 sheets looked through for each
    // of 7000 b elements make 49 million looks.
    const std::u16string sheets = Repeated(40, u"<div>") + Repeated(7000, u"<style>b{color:red}</style><b>x</b>") + Repeated(40, u"</div>");
    EXPECT_FALSE(FitsHtmlPageBudget(MeasureHtmlPage(sheets)));
    const std::u16string bounded = BoundHtmlPage(sheets);
    EXPECT_TRUE(FitsHtmlPageBudget(MeasureHtmlPage(bounded)));
    EXPECT_LT(Occurrences(bounded, u"<style>"), 100u) << "each sheet costs its looks through the page";
    // The letter x occurs in the text of the b elements and nowhere in the tags or rules, so
    // counting it counts the words kept.
    EXPECT_EQ(Occurrences(bounded, u"x"), 7000u) << "the words between the sheets stay";
}

// The bound's work per character of the page stays the same as the page grows eightfold:
// each shape is one that once made some pass walk what it had walked before.
TEST(HtmlBounds, TheBoundsWorkGrowsInProportionToThePage)
{
    // Builds the same shape at any size n, so that the work on a small page and on a large one can
    // be compared.
    struct Growing {
        const char* name;
        std::function<std::u16string(std::size_t)> page;
    };
    const Growing shapes[] = {
        { "cells refused in a row that spanning cells fill",
            [](std::size_t n) {
                const std::size_t spanning = n / 8;   // the rows that fill the grid, the last one's first cell refused
                // With 4000 cells allowed, n = 1000 gives 125 spanning cells and 31 further rows,
                // so 125 * 32 = 4000 places. At n = 8000 it is 1000 cells and 3 further rows,
                // again 4000. The grid is full at both sizes, and the n cells that follow are
                // refused.
                return u"<table><tr>" + Repeated(spanning, u"<td rowspan=999>") + Repeated(kHtmlPageBudget.tableCells / spanning - 1, u"<tr>")
                    + Repeated(n, u"<td>");
            } },
        { "spans repeated in one cell", [](std::size_t n) { return u"<td" + Repeated(n, u" colspan=2 rowspan=3") + u">x"; } },
        { "nested unclosed elements", [](std::size_t n) { return Repeated(n, u"<b><div>x"); } },
        { "end tags closing all", [](std::size_t n) { return Repeated(n, u"<div><p><b>") + Repeated(n, u"</div>"); } },
        { "tables in cells", [](std::size_t n) { return Repeated(n, u"<table><tr><td>x"); } },
        { "a style sheet", [](std::size_t n) { return u"<style>" + Repeated(n, u"a b, p{color:red;margin:1px}") + u"</style>"; } },
        { "a style sheet before the elements it is priced by", [](std::size_t n) {
              // The sheet comes before the elements, so its price is not known when it is read.
              // The selectors use descendants, children, siblings, a class and an id.
              return u"<style>" + Repeated(n / 8, u"div span, .c > #d, a ~ b{color:red}") + u"</style>"
                  + Repeated(n, u"<div class='c d' id=d><span>x</span>"); } },
        { "selectors listed inside one bracket", [](std::size_t n) { return u"<style>[a" + Repeated(16 * n, u",") + u"]{color:red}</style>"; } },
        { "selectors listed inside one parenthesis", [](std::size_t n) { return u"<style>a:not(b" + Repeated(16 * n, u",") + u"){color:red}</style>"; } },
        { "style attributes", [](std::size_t n) { return Repeated(n, u"<p style='margin:1px;font-family:f'>x"); } },
        { "one long word", [](std::size_t n) { return std::u16string(16 * n, u'x'); } },
        { "text past its budget", [](std::size_t n) { return Repeated(64 * n, u"w "); } },
        { "distinct names closed at once", [](std::size_t n) { return Repeated(16 * n, [](std::size_t i) { return u"<" + Numbered(u"t", i) + u"/>"; }); } },
        { "distinct names left open", [](std::size_t n) { return Repeated(16 * n, [](std::size_t i) { return u"<" + Numbered(u"t", i) + u">x"; }); } },
        { "hidden text past its budget", [](std::size_t n) { return Repeated(n, u"<script>" + Repeated(64, u"x") + u"</script>w "); } },
    };
    for (const Growing& shape : shapes) {
        const std::u16string small = shape.page(1000);
        const std::u16string large = shape.page(8000);
        // Steps are counted instead of time, so the result does not depend on the machine or its
        // load. Dividing by the size evens out shapes whose length does not grow by exactly eight.
        const double perCharacterSmall = double(CountHtmlBoundSteps(small)) / double(small.size());
        const double perCharacterLarge = double(CountHtmlBoundSteps(large)) / double(large.size());
        // With 10 steps per character on the small page the large one may take 16. Work that grows
        // with the square of the page would take about 80. The added 1 keeps shapes with very few
        // steps per character from failing over a small difference.
        EXPECT_LE(perCharacterLarge, 1.5 * perCharacterSmall + 1) << shape.name;
    }
}

// What the viewer may be handed, in numbers that stay put when a budget is raised: at these,
// a page that fills every one laid out within a few tenths of a second of CPU (bench). They are
// the budgets themselves: a budget raised past one fails here until the cost is measured again
// (two million pixels of lengths, once allowed here, held the viewer without end).
constexpr HtmlPageShape kMeasuredAffordable { .depth = 48, .elements = 8000, .listItems = 1000, .tableCells = 4000,
    .tableNesting = 4, .images = 400, .styleText = 512 * 1024, .styleSelectors = 8000, .styleMatching = 12000000, .fontFamilies = 64,
    .formats = 2048, .text = 262144, .wordLength = 1024, .attributes = 32, .markup = 262144, .length = 4096, .width = 1024 * 1024,
    .lengths = 262144 };

TEST(HtmlBounds, TheBudgetStaysWithinWhatWasMeasuredAffordable)
{
    // Each entry holds a name and a pointer to a member of the shape, so a dimension added to the
    // list is compared here without further code. One that is left out of the list is not
    // compared.
    for (const HtmlPageDimension& dimension : kHtmlPageDimensions) {
        EXPECT_LE(kHtmlPageBudget.*dimension.field, kMeasuredAffordable.*dimension.field) << dimension.name;
    }
    // The bodies are cut to the current budget but checked against the fixed numbers, so this
    // holds the result of the cutting to the measured limits and not just the constants.
    for (const HostileBody& hostile : HostileBodies())
        EXPECT_TRUE(FitsHtmlPageBudget(MeasureHtmlPage(BoundHtmlPage(hostile.body)), kMeasuredAffordable)) << hostile.name;
}

// A body for each dimension that goes past that one alone, small otherwise: dropping a
// dimension from the fit check, or raising its budget, is caught by its row.
struct OneDimensionOver {
    // A pointer to the member and not a name, so the same row can be used to read the measured
    // shape, the budget and the list of dimensions.
    std::size_t HtmlPageShape::*dimension;
    std::u16string body;
};

std::vector<OneDimensionOver> BodiesOverOneDimension()
{
    const HtmlPageShape& budget = kHtmlPageBudget;
    // Puts a different number into each part, for dimensions that count distinct things such as
    // class names, families or attribute values, where identical parts might count once.
    const auto numbered = [](std::size_t count, std::u16string_view before, std::u16string_view after) {
        return Repeated(count, [&](std::size_t i) { return std::u16string(before) + IntegerToText(int(i)) + std::u16string(after); });
    };
    // Counts are rounded down and one is added, so the body passes its budget whether or not the
    // part divides it: ten characters a time for styleText, seven for text. For styleMatching,
    // 2000 rules over 7000 elements make 14 million, above the 12 million ceiling, while both
    // counts stay inside their own budgets. The formats are spread over four kinds of attribute;
    // for a budget of 2048 that is 513 + 3 * 512 = 2049.
    return {
        { &HtmlPageShape::depth, Repeated(budget.depth + 1, u"<div>") + u"deep" },
        { &HtmlPageShape::elements, Repeated(budget.elements + 1, u"<b>x</b> ") },
        { &HtmlPageShape::listItems, u"<ul>" + Repeated(budget.listItems + 1, u"<li>i") + u"</ul>" },
        { &HtmlPageShape::tableCells, u"<table><tr>" + Repeated(budget.tableCells + 1, u"<td>c") + u"</table>" },
        { &HtmlPageShape::tableNesting, Repeated(budget.tableNesting + 1, u"<table><tr><td>") + u"x" },
        { &HtmlPageShape::images, Repeated(budget.images + 1, u"<img src=i.png>") },
        { &HtmlPageShape::styleText, u"<style>b{" + Repeated(budget.styleText / 10 + 1, u"color:red;") + u"}</style>x" },
        { &HtmlPageShape::styleSelectors, u"<style>" + numbered(budget.styleSelectors + 1, u".c", u"{color:red}") + u"</style>x" },
        { &HtmlPageShape::styleMatching, u"<style>" + numbered(2000, u".c", u"{color:red}") + u"</style>" + Repeated(7000, u"<b>x</b> ") },
        { &HtmlPageShape::fontFamilies, numbered(budget.fontFamilies + 1, u"<span style='font-family:f", u"'>x</span> ") },
        { &HtmlPageShape::formats, numbered(budget.formats / 4 + 1, u"<a name=n", u">x</a> ") + numbered(budget.formats / 4, u"<span id=i", u">x</span> ")
            + numbered(budget.formats / 4, u"<a href=h", u">x</a> ") + numbered(budget.formats / 4, u"<i title=t", u">x</i> ") },
        { &HtmlPageShape::text, Repeated(budget.text / 7 + 1, u"argue. ") },
        { &HtmlPageShape::wordLength, std::u16string(budget.wordLength + 1, u'x') },
        { &HtmlPageShape::attributes, u"<span" + numbered(budget.attributes + 1, u" a", u"=x") + u">x</span>" },
        { &HtmlPageShape::markup, Repeated(budget.markup / 1000 + 1, u"<b class='" + std::u16string(1000, u'c') + u"'>x</b> ") },
        { &HtmlPageShape::length, u"<p style='margin-top:" + IntegerToText(int(budget.length + 1)) + u"px'>x</p>" },
        { &HtmlPageShape::width, u"<p style='width:" + IntegerToText(int(budget.width + 1)) + u"px'>x</p>" },
        { &HtmlPageShape::lengths, Repeated(budget.lengths / budget.length + 1, u"<p style='margin-top:" + IntegerToText(int(budget.length)) + u"px'>x</p>") },
    };
}

// Finds the name for messages and for the set of covered dimensions. A member that is not in the
// list comes back as "?", which then counts as a name of its own in that set.
std::string DimensionName(std::size_t HtmlPageShape::*field)
{
    for (const HtmlPageDimension& dimension : kHtmlPageDimensions)
        if (dimension.field == field)
            return std::string(dimension.name);
    return "?";
}

TEST(HtmlBounds, EachDimensionHasABodyOverItAloneThatTheBoundBringsWithinIt)
{
    std::set<std::string> covered;
    for (const OneDimensionOver& over : BodiesOverOneDimension()) {
        const std::string name = DimensionName(over.dimension);
        covered.insert(name);
        const HtmlPageShape unbounded = MeasureHtmlPage(over.body);
        // Looks at the page before it is cut. If the fit check skipped this dimension, the body
        // would pass as fitting, because it is over in nothing else.
        EXPECT_FALSE(FitsHtmlPageBudget(unbounded)) << name << " is missing from the fit check";
        for (const HtmlPageDimension& dimension : kHtmlPageDimensions) {
            // Compares two truths, so it fails both when the intended dimension is not over and
            // when another one is over as well. The second case would hide a dimension missing
            // from the fit check.
            EXPECT_EQ(unbounded.*dimension.field > kHtmlPageBudget.*dimension.field, dimension.field == over.dimension)
                << name << "'s body in " << dimension.name << ": " << HtmlPageShapeText(unbounded);
        }
        const std::u16string bounded = BoundHtmlPage(over.body);
        // Checked against the fixed numbers, so a raised budget that lets the body through too
        // large is noticed even though it would satisfy the budget itself.
        EXPECT_TRUE(FitsHtmlPageBudget(MeasureHtmlPage(bounded), kMeasuredAffordable)) << name << ": " << HtmlPageShapeText(MeasureHtmlPage(bounded));
        EXPECT_EQ(BoundHtmlPage(bounded), bounded) << name << ": bounding again changes nothing";
    }
    // A dimension in the list without a body makes the set too small, and a body whose member is
    // not in the list makes it too large through its "?".
    EXPECT_EQ(covered.size(), kHtmlPageDimensions.size()) << "a dimension without a body over it";
}

// Text past its budget is cut at a blank whatever stands between the words, in units that do
// not divide the budget, so the budget ends inside a word wherever it falls.
TEST(HtmlBounds, TheCutSplitsNoWordNorReference)
{
    // The units differ in what stands at the cut: an inline element, a link followed by
    // punctuation, references with and without names, and a cell followed by a tab.
    const std::u16string units[] = { u"argue. <b>Bold</b> ", u"<a href=x>link</a>, then <i>this</i>. ", u"&nbsp;&#160;&#xA0; word&amp;word ",
        u"<td>cell</td> words\t" };
    for (const std::u16string& unit : units) {
        // Each unit shows more than seven characters, the first one 12 ("argue. Bold "), so a
        // seventh of the budget in repeats always runs past it.
        const std::u16string body = Repeated(kHtmlPageBudget.text / 7, unit);
        const std::u16string bounded = BoundHtmlPage(body);
        // Fatal, because the next line takes the note's length from the size of the page and would
        // wrap round if the page were shorter.
        ASSERT_TRUE(bounded.ends_with(kHtmlPageCutNote)) << ToUtf8(unit);
        // The end tags and the empty comment in front of the note vanish with the tags, and the
        // blank at which the text was cut is trimmed, so the text ends in its last word.
        const std::u16string shown(Trim(WithoutTags(bounded.substr(0, bounded.size() - kHtmlPageCutNote.size())), u" "));
        const std::size_t lastBlank = shown.find_last_of(u' ');
        ASSERT_NE(lastBlank, std::u16string::npos);
        const std::u16string lastWord = u" " + shown.substr(lastBlank + 1) + u" ";
        // The blanks on both sides make the comparison one of whole words. " Bold " is found in "
        // argue. Bold ", but " Bo " is not. A reference cut in the middle fails in the same way,
        // since references are compared as written.
        EXPECT_NE((u" " + WithoutTags(unit)).find(lastWord), std::u16string::npos)
            << ToUtf8(unit) << ": ends in " << ToUtf8(shown.substr(shown.size() - 40));
        EXPECT_EQ(BoundHtmlPage(bounded), bounded) << ToUtf8(unit);
    }
}

TEST(HtmlBounds, PlacesToBreakLongWordsSplitNoReference)
{
    // Includes references without the closing semicolon, where the end has to be found from the
    // characters themselves, and a tab, which stands for a reference with a tab in its middle.
    const std::u16string references[] = { u"&nbsp;", u"&nbsp", u"&#160;", u"&#x1F600;", u"&#12345", u"\t" };
    for (const std::u16string& reference : references) {
        // Shortens the run of x by 0 to 11 characters, so the limit falls at a different place in
        // the first references each time, not just in front of one.
        for (std::size_t before = 0; before < 12; ++before) {
            const std::u16string body = std::u16string(kHtmlPageBudget.wordLength - before, u'x') + Repeated(200, reference == u"\t" ? u"&nbs\tp;" : reference);
            const std::u16string bounded = BoundHtmlPage(body);
            std::u16string unbroken = bounded;
            // With the places to break taken out, the body must be back character for character,
            // so nothing but U+200B may have been added and nothing lost.
            std::erase(unbroken, u'\x200B');
            EXPECT_EQ(unbroken, body) << ToUtf8(reference) << " " << before;
            // Looks at the character after every place to break: the next reference, a plain x, a
            // tab or the end of the page may follow. A digit, a letter of a name or a semicolon
            // there would mean that a reference was split.
            for (std::size_t at = bounded.find(u'\x200B'); at != std::u16string::npos; at = bounded.find(u'\x200B', at + 1))
                EXPECT_TRUE(at + 1 == bounded.size() || bounded[at + 1] == u'&' || bounded[at + 1] == u'x' || bounded[at + 1] == u'\t')
                    << ToUtf8(reference) << " " << before << ": " << ToUtf8(bounded.substr(at - 8, 16));
            EXPECT_LE(MeasureHtmlPage(bounded).wordLength, kHtmlPageBudget.wordLength);
        }
    }
}

// Text the viewer never lays out costs it little: it counts as markup, goes first when that is
// spent, and never takes the place of the page's shown text.
TEST(HtmlBounds, HiddenTextGoesBeforeTheTextShown)
{
    const std::u16string article = u"<p>The article says what it says.</p>";
    // The script is eleven times the text budget and stands before the article. If it were charged
    // as text, nothing would be left for the article.
    const std::u16string script = u"<script>" + Repeated(kHtmlPageBudget.text, u"var x = 1; ") + u"</script>";
    const std::u16string bounded = BoundHtmlPage(script + article);
    EXPECT_NE(bounded.find(article), std::u16string::npos) << ToUtf8(bounded.substr(0, 200));
    EXPECT_TRUE(bounded.ends_with(kHtmlPageCutNote)) << "the page says it lost something";
    EXPECT_EQ(BoundHtmlPage(bounded), bounded);

    // The title adds about three tenths of the text budget to shown words that already fill it, so
    // the page comes back unchanged only if the title is not charged as text.
    const std::u16string fits = u"<title>" + Repeated(kHtmlPageBudget.text / 20, u"title ") + u"</title>" + Repeated(kHtmlPageBudget.text / 10, u"word word ");
    EXPECT_EQ(BoundHtmlPage(fits), fits) << "hidden text and blanks run together are no text of the page";
    // The blanks alone are longer than the text budget, yet they are shown as one. Counting them
    // singly would cut the page before b.
    const std::u16string blanks = u"a" + std::u16string(kHtmlPageBudget.text + 10, u' ') + u"b";
    EXPECT_EQ(Words(BoundHtmlPage(blanks)), u"a b");
}

// --- In the viewer ----------------------------------------------------------------------------

class HtmlBoundsInViewerTest : public WindowTest {
protected:
    // The control's window class has to exist before the viewer is created, and the handler is set
    // first so that no request for an image is missed. The fatal checks keep a test from running
    // on a viewer that was not made.
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(InitHTMLControl());
        m_windows.On(WM_NOTIFY, [this](HWND, WPARAM, LPARAM lParam) {
            auto* notify = reinterpret_cast<const NM_HTMLVIEW*>(lParam);
            // Adds 1 for a request for an inline image and 0 for any other notification.
            m_imagesAsked += notify->hdr.code == int(NM_INLINE_IMAGE);
            return LRESULT(-1);
        });
        m_parent = m_windows.Create(WS_VISIBLE, 0, 240, 320);
        m_viewer = CreateWindowEx(0, WC_HTML, u"VC_DETAILS", WS_CHILD | WS_VISIBLE, 0, 0, 240, 320, m_parent, 2014);
        ASSERT_NE(m_viewer, 0u);
    }
    // Destroying the parent destroys the viewer too, as a child window goes with its parent.
    void TearDown() override { DestroyWindow(m_parent); }

    // Hands the page to the viewer unbounded, so what is checked afterwards is the viewer's own
    // cutting. The page text is a local that outlives the messages, since each is sent and
    // answered before the next line runs.
    void Show(const std::u16string& body)
    {
        const std::u16string page = u"<html><head></head><body bgcolor='#FFFFFF' text='#000000' link='#0000FF'>" + body + u"</body></html>";
        // Set back before the page is sent, because the requests for images come while it is being
        // read and laid out.
        m_imagesAsked = 0;
        SetWindowText(m_viewer, u"");
        SendMessage(m_viewer, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(page.c_str()));
        SendMessage(m_viewer, DTM_ENDOFSOURCE, 0, 0);
        // Lets posted messages run, so work that the viewer put off is done before a test reads
        // the result.
        PumpMessages();
    }

    RecordingWindows m_windows { u"BoundsParentClass" };
    HWND m_parent = 0;
    HWND m_viewer = 0;
    // Requests since the last Show. It is counted apart from the images in the document's shape,
    // so fetching too many is noticed even when few are laid out.
    std::size_t m_imagesAsked = 0;
};

TEST_F(HtmlBoundsInViewerTest, HostileBodiesAreLaidOutWithinTheBudgetAndShowTheirLastWord)
{
    for (const HostileBody& hostile : HostileBodies()) {
        Show(hostile.body);
        // Measures the page text that the viewer took for layout. The shape read below comes from
        // the viewer's document instead, so a difference between how the two read a page shows up.
        ExpectWithinBudget(GetHtmlLaidOutPage(m_viewer), hostile.name);
        const HtmlPageShape laidOut = GetHtmlDocumentShape(m_viewer);
        EXPECT_LE(laidOut.tableNesting, kHtmlPageBudget.tableNesting) << hostile.name;
        EXPECT_LE(laidOut.tableCells, kHtmlPageBudget.tableCells) << hostile.name;
        EXPECT_LE(laidOut.listItems, kHtmlPageBudget.listItems) << hostile.name;
        EXPECT_LE(laidOut.images, kHtmlPageBudget.images) << hostile.name;
        EXPECT_LE(laidOut.elements, kHtmlPageBudget.elements) << hostile.name << ": blocks";
        EXPECT_LE(m_imagesAsked, kHtmlPageBudget.images) << hostile.name;
        // The last word stands at the end of the body, so finding it shows that the cut removed
        // structure and did not simply drop the rest of the page.
        EXPECT_NE(GetHtmlPlainText(m_viewer).find(hostile.lastWord), std::u16string::npos) << hostile.name;
    }
}

TEST_F(HtmlBoundsInViewerTest, APageOverEveryBudgetAtOnceReachesTheViewerWithinFixedCeilings)
{
    std::u16string body;
    // The bodies are joined without closing anything, so elements left open by one are still open
    // in the next and the budgets run out together.
    for (const HostileBody& hostile : HostileBodies())
        body += hostile.body;
    // Adds one unbroken word as long as the whole text budget, so the text is sure to run past it
    // and the note has to appear.
    body += Repeated(kHtmlPageBudget.text / 4, u"word");
    Show(body);
    EXPECT_TRUE(FitsHtmlPageBudget(MeasureHtmlPage(GetHtmlLaidOutPage(m_viewer)), kMeasuredAffordable))
        << HtmlPageShapeText(MeasureHtmlPage(GetHtmlLaidOutPage(m_viewer)));
    const HtmlPageShape laidOut = GetHtmlDocumentShape(m_viewer);
    // Plain numbers and not the budgets, so these limits stay where they are when a budget is
    // changed.
    EXPECT_LE(laidOut.elements, 8000u) << "blocks";
    EXPECT_LE(laidOut.tableCells, 4000u);
    EXPECT_LE(laidOut.listItems, 1000u);
    EXPECT_LE(laidOut.images, 400u);
    EXPECT_LE(laidOut.tableNesting, 4u);
    const std::u16string text = GetHtmlPlainText(m_viewer);
    EXPECT_LE(text.size(), 262144u + kHtmlPageCutNote.size());
    EXPECT_TRUE(text.ends_with(u"\n" + std::u16string(kHtmlPageCutNote))) << "the note, on a line of its own, ends the page";
}

TEST_F(HtmlBoundsInViewerTest, EachBodyOverOneDimensionIsLaidOutWithinTheBudget)
{
    for (const OneDimensionOver& over : BodiesOverOneDimension()) {
        Show(over.body);
        // The name is a temporary string that lives until the call has returned, so passing its
        // characters on is sound.
        ExpectWithinBudget(GetHtmlLaidOutPage(m_viewer), DimensionName(over.dimension).c_str());
    }
}

// Whatever is open where the page is cut or loses hidden text, the note lands where it shows.
TEST_F(HtmlBoundsInViewerTest, TheNoteShowsAfterHiddenTextAndWhereverThePageIsCut)
{
    struct NotedPage {
        const char* name;
        std::u16string body;
        std::u16string shown;
    };
    // Shows 12 characters in each part and has a seventh of the budget in parts, which is about
    // 1.7 times the text allowed. The cut therefore falls inside these words, whatever element is
    // open around them.
    const std::u16string words = Repeated(kHtmlPageBudget.text / 7, u"argue. <b>Bold</b> ");
    // The first two pages lose only hidden text: one script is at least a character past the
    // markup budget, and the other reaches it with its last blank and its tags. The rest are cut
    // in shown or hidden text while a title, list, table, pre or head is open.
    const NotedPage pages[] = {
        { "a script in the head", u"<html><head><script>" + Repeated(kHtmlPageBudget.markup / 4 + 1, u"x=1;") + u"</script></head><body>Hello world</body></html>", u"Hello world" },
        { "a script before the article", u"<script>" + Repeated(kHtmlPageBudget.markup / 8, u"var x=1;") + u" </script><p>The article.</p>", u"The article." },
        { "cut in a title", u"<p>first</p>" + words + u"<title>" + words + u"</title>", u"first" },
        { "cut in a list", u"<ul><li>first" + words, u"first" },
        { "cut in preformatted text", u"<pre>first " + Repeated(kHtmlPageBudget.text / 7, u"argue. ") + u"</pre>", u"first" },
        { "cut in a table", u"<table><tr><td>first " + words + u"</td></tr></table>", u"first" },
        { "cut in a head", u"<p>first</p><head><style>p{color:red}</style><title>t</title>" + words, u"first" },
    };
    for (const NotedPage& page : pages) {
        Show(page.body);
        const std::u16string text = GetHtmlPlainText(m_viewer);
        EXPECT_NE(text.find(page.shown), std::u16string::npos) << page.name;
        // The line end before the note must be there even after a pre or a table, so the note is
        // never the tail of a word or a cell. The size is compared first because a text shorter
        // than 80 characters would make the subtraction wrap round.
        EXPECT_TRUE(text.ends_with(u"\n" + std::u16string(kHtmlPageCutNote))) << page.name << ": " << ToUtf8(text.substr(text.size() > 80 ? text.size() - 80 : 0));
    }
}

TEST_F(HtmlBoundsInViewerTest, TablesAfterTheRowsOfATableAreNotNestedByTheViewer)
{
    // The outer table is still open when the twenty tables come, directly after its row and
    // outside any cell.
    Show(u"<table><tr><td>x</td></tr>" + Repeated(20, [](std::size_t i) {
        return u"<table><tr><td>" + Numbered(u"t", i) + u"</td><td>e f</td></tr></table>"; }) + u"</table>");
    // One level means that the tables stand side by side. If each were put inside the one before,
    // the depth would pass 20, and the budget would turn most of them into plain words.
    EXPECT_EQ(GetHtmlDocumentShape(m_viewer).tableNesting, 1u);
    EXPECT_NE(GetHtmlPlainText(m_viewer).find(u"t19"), std::u16string::npos);
}

// Whatever stands between the end of a table's row and the next table (an inline element
// known or not, a void one, a block, a list's part, a table's part, an end tag that ends
// something or nothing), the viewer lays the tables out no deeper than the budget, where it
// would otherwise nest each in the one before.
TEST_F(HtmlBoundsInViewerTest, TablesAfterARowAreLaidOutWithinTheBudgetWhateverStandsBetween)
{
    // The list covers start tags, end tags and plain text, and ends with several elements open at
    // once, since an element between the rows could hide from a simple check that a table is still
    // open.
    const std::u16string_view between[] = { u"", u"<span>", u"<b>", u"<r>", u"<img src=x>", u"<br>", u"<hr>", u"<span/>",
        u"<div>", u"<p>", u"<pre>", u"<center>", u"<li>", u"<ul>", u"<ol><li>", u"<dl>", u"<dt>", u"<dd>", u"<tr>", u"<thead>",
        u"<tbody>", u"<tfoot>", u"<caption>", u"<body>", u"<head>", u"<font size=2>", u"<a href=x>", u"<table>",
        u"</span>", u"</td>", u"</tr>", u"</x>", u"</p>", u"</tbody>", u"</table>", u"<style></style>", u"<!-- -->", u"y",
        u"<span><b><r>", u"<div><span>", u"<tbody><span>" };
    // Different ways to arrive between rows: without a table tag, with a complete table, inside a
    // span, and with a cell that spans rows while the last cell is left open.
    const std::u16string_view rowEnds[] = { u"x<td>c</tr>", u"<table><tr><td>c</td></tr>", u"<span>x<td>c</tr>",
        u"<table><tr><td>a<td rowspan=3>b<tr><td colspan=2>c<tr><td>d<td>" };
    // Each of these opens a further table in its own way: from a bare cell, with all tags, with
    // the end tags missing, or from a cell inside a span.
    const std::u16string_view tables[] = { u"<td>d</table>", u"<table><tr><td>d</td></tr></table>", u"<table><tr><td>d<td>e",
        u"<span><td>d</table></span>" };
    for (std::u16string_view rowEnd : rowEnds) {
        for (std::u16string_view table : tables) {
            for (std::u16string_view tag : between) {
                // Twenty tables are well past the nesting budget, so a combination in which each
                // one nests in the last cannot pass. The three lists make 4 * 4 * 41 = 656 pages.
                const std::u16string body = std::u16string(rowEnd) + std::u16string(tag) + Repeated(20, table) + u"</table>end";
                Show(body);
                EXPECT_LE(GetHtmlDocumentShape(m_viewer).tableNesting, kHtmlPageBudget.tableNesting) << ToUtf8(body);
                if (tag != u"<head>") {   // which hides the rest of the page
                    // The word after the final end tag must still be shown, so keeping the nesting
                    // low by dropping the rest of the page does not count.
                    EXPECT_NE(GetHtmlPlainText(m_viewer).find(u"end"), std::u16string::npos) << ToUtf8(body);
                }
            }
        }
    }
}

TEST_F(HtmlBoundsInViewerTest, APageAtTheBudgetIsLaidOutWhole)
{
    // Fills cells, items and images together but stays inside the others: 1000 rows, 4000 cells,
    // 1000 items, up to 400 images, the table and the list make at most 6402 elements out of 8000.
    Show(u"<table>" + Repeated(kHtmlPageBudget.tableCells / 4, u"<tr><td>a<td>b<td>c<td>d") + u"</table>"
        + u"<ul>" + Repeated(kHtmlPageBudget.listItems, u"<li>i") + u"</ul>" + Repeated(kHtmlPageBudget.images, u"<img src=x>"));
    const HtmlPageShape laidOut = GetHtmlDocumentShape(m_viewer);
    // Equality with the viewer's own counts, because an upper limit would also accept a page that
    // had lost some of its elements.
    EXPECT_EQ(laidOut.tableCells, kHtmlPageBudget.tableCells);
    EXPECT_EQ(laidOut.listItems, kHtmlPageBudget.listItems);
    EXPECT_EQ(laidOut.images, kHtmlPageBudget.images);
}

} // namespace
