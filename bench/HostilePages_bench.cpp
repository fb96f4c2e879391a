// Hostile item bodies, each shown as the item pane shows it: the body wrapped in the reader's
// page and handed to a real viewer window (off-screen platform) with the pane's options, until
// the page is laid out to its end and painted once. Each shape is built to cost the viewer the
// most in one dimension while it fits the page bound, at sizes a feed can deliver (a download
// of up to 32 MB is accepted and stored whole).
//
// Per shape: wall and CPU seconds (getrusage of the whole process, so the viewer's helper
// threads count too), how far the resident memory peaked above where it stood, the body's
// length, and what the laid-out document holds (blocks, lines, characters, table cells and
// nesting, the longest run without a line-break opportunity, distinct font families).
//
// Run one shape at a time, each in a fresh process (the memory figure is the peak's growth);
// a shape the page bound lets through may never end (Tall*), so each run gets a time limit:
//   for shape in $(build/bin/HostilePages_bench --benchmark_list_tests); do
//     QT_QPA_PLATFORM=offscreen timeout 300 build/bin/HostilePages_bench --benchmark_filter="^$shape\$"
//   done

#include "tests/fuzz/FuzzLayout.h"
#include "tests/support/ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

// --- Building pages --------------------------------------------------------------------------

std::u16string Ascii(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

std::u16string Number(std::size_t value)
{
    return Ascii(std::to_string(value));
}

// The part repeated until the text holds about this many characters (at least once).
std::u16string Fill(std::size_t characters, std::u16string_view part)
{
    std::u16string text;
    text.reserve(characters + part.size());
    do
        text += part;
    while (text.size() + part.size() <= characters);
    return text;
}

// The part made by the function for 0, 1, 2, ... until the text holds about this many characters.
std::u16string FillNumbered(std::size_t characters, const std::function<std::u16string(std::size_t)>& part)
{
    std::u16string text;
    for (std::size_t index = 0; text.size() < characters; ++index)
        text += part(index);
    return text;
}

std::u16string Repeated(std::size_t count, std::u16string_view part)
{
    std::u16string text;
    text.reserve(count * part.size());
    for (std::size_t index = 0; index < count; ++index)
        text += part;
    return text;
}

std::u16string StyleSheet(std::size_t rules, std::u16string_view rule)
{
    return u"<style>" + Repeated(rules, rule) + u"</style>";
}

// Spans, each holding a word, inside nested divs: the most elements and the deepest tree the
// bound lets through, for rules that are matched against every element and its ancestors.
std::u16string DeepSpans(std::size_t divs, std::size_t spans, std::u16string_view attributes = u"")
{
    const std::u16string span = u"<span" + std::u16string(attributes) + u">w</span> ";
    return Repeated(divs, u"<div class=z id=z lang=en title='x y'>") + Repeated(spans, span) + Repeated(divs, u"</div>");
}

constexpr std::size_t kMegabyte = 1024 * 1024;

// --- The shapes ----------------------------------------------------------------------------

struct Shape {
    const char* name;
    std::function<std::u16string(std::size_t size)> body;
    std::vector<std::size_t> sizes;
};

std::u16string Words(std::size_t characters)
{
    return Fill(characters, u"word ");
}

const std::vector<Shape>& Shapes()
{
    static const std::vector<Shape> shapes {
        // Style sheets: every rule is tried on every element, and a descendant step walks the
        // element's ancestors. Sized in rules, over 7,900 words in spans inside 40 divs.
        { "StyleUniversalDescendant", [](std::size_t rules) {
             return StyleSheet(rules, u"z *{color:red}") + DeepSpans(40, 7900); }, { 36 } },
        { "StyleLongDescendantChains", [](std::size_t rules) {
             return StyleSheet(rules, u"* * * * * * * * * * * * * * * * b{color:red}") + DeepSpans(46, 7900); }, { 36 } },
        { "StyleLongSelectorList", [](std::size_t selectors) {
             return u"<style>" + Repeated(selectors, u"div span,") + u"p{color:red}</style>" + DeepSpans(40, 7900); },
            { 36 } },
        { "StyleAttributeSelectors", [](std::size_t rules) {
             return StyleSheet(rules, u"[title~=y] [lang|=en]{color:red}") + DeepSpans(40, 7900); }, { 36 } },
        { "StylePseudoClasses", [](std::size_t rules) {
             return StyleSheet(rules, u"*:first-child :hover{color:red}") + DeepSpans(40, 7900); }, { 36 } },
        { "StyleClassesAndIds", [](std::size_t rules) {
             return StyleSheet(rules, u".z #z span{color:red}") + DeepSpans(40, 7900); }, { 36, 700 } },
        { "StyleRulesOnNestedDivs", [](std::size_t rules) {
             return StyleSheet(rules, u"div{color:red}") + DeepSpans(44, 7906); }, { 16 } },
        { "StyleMediaScreen", [](std::size_t rules) {
             return u"<style>@media screen{" + Repeated(rules, u"div span{color:red}") + u"}</style>" + DeepSpans(40, 7900); },
            { 36 } },
        { "StyleSiblingSteps", [](std::size_t rules) {
             return StyleSheet(rules, u"span ~ span{color:red}") + DeepSpans(40, 7900); }, { 16 } },
        { "StyleWideLengths", [](std::size_t rules) {
             return StyleSheet(rules, u"span{margin:4000px;padding:4000px;width:1000000px}") + DeepSpans(40, 7900); }, { 16 } },
        { "StyleTypeSelectorsOnly", [](std::size_t rules) {
             return StyleSheet(rules, u"span{color:red}") + DeepSpans(40, 7900); }, { 36, 1000 } },
        { "StyleMediaImportant", [](std::size_t rules) {
             return StyleSheet(rules, u"@media screen{div *{color:red!important}}") + DeepSpans(40, 7900); }, { 36 } },
        { "StyleSheetsRepeated", [](std::size_t sheets) {
             return Repeated(sheets, u"<style>div *{color:red}</style>") + DeepSpans(40, 7000); }, { 36 } },
        // Attribute selectors (a class is one) look through the whole value on each element
        // tried; each sheet is looked through for every element, whatever it holds; selectors
        // listed inside one bracket.
        { "StyleAttributeWordsOfALongTitle", [](std::size_t rules) {
             return StyleSheet(rules, u"[title~=zzz]{color:red}") + u"<p title='" + Fill(240000, u"ab ") + u"'>" + Words(1000) + u"</p>"; },
            { 8000 } },
        { "StyleClassesOfEveryElement", [](std::size_t rules) {
             return u"<style>" + FillNumbered(rules * 14, [](std::size_t index) { return u".q" + Number(index) + u"{color:red}"; })
                 + u"</style>" + Repeated(7000, u"<span class='" + Fill(150, u"k1 k2 k3 ") + u"'>w</span> "); }, { 8000 } },
        { "StyleSheetsBetweenElements", [](std::size_t sheets) {
             return Repeated(40, u"<div>") + Repeated(sheets, u"<style>span{color:red}</style><span>w</span>") + Repeated(40, u"</div>"); },
            { 7000 } },
        { "StyleCommasInsideBrackets", [](std::size_t commas) {
             return u"<style>[a" + Repeated(commas, u",") + u"]{color:red}</style>" + Words(1000); }, { 400000 } },
        // Inline style on every element, and values far outside what a page needs.
        { "InlineStyleEveryElement", [](std::size_t characters) {
             const std::u16string style = u" style='" + Fill(characters / 7900, u"color:red;font-weight:bold;") + u"'";
             return DeepSpans(40, 7900, style); }, { kMegabyte, 8 * kMegabyte } },
        { "InlineStyleDistinctFonts", [](std::size_t spans) {
             return FillNumbered(spans * 60, [](std::size_t index) {
                 return u"<span style='font-family:f" + Number(index) + u"'>w</span> "; }); }, { 7900 } },
        { "InlineStyleFontFamilyList", [](std::size_t characters) {
             return u"<p style='font-family:" + FillNumbered(characters, [](std::size_t index) {
                 return u"f" + Number(index) + u","; }) + u"serif'>" + Words(10000) + u"</p>"; }, { 100000, kMegabyte } },
        { "InlineStyleDistinctSizes", [](std::size_t spans) {
             return FillNumbered(spans * 50, [](std::size_t index) {
                 return u"<span style='font-size:" + Number(index % 400 + 1) + u"px'>w</span> "; }); }, { 7900 } },
        { "HugeFontSize", [](std::size_t characters) {
             return u"<p style='font-size:100000px'>" + Words(characters) + u"</p>"; }, { 10000, 100000 } },
        { "HugeFontSizeNested", [](std::size_t characters) {
             return Repeated(40, u"<big><font size=+7>") + Words(characters) + Repeated(40, u"</font></big>"); },
            { kMegabyte } },
        { "HugeLetterSpacing", [](std::size_t characters) {
             return u"<p style='letter-spacing:100000px'>" + Words(characters) + u"</p>"; }, { 100000, kMegabyte } },
        { "HugeLineHeight", [](std::size_t characters) {
             return u"<p style='line-height:100000px'>" + Words(characters) + u"</p>"; }, { 100000, kMegabyte } },
        { "HugeMarginsAndIndent", [](std::size_t characters) {
             return u"<p style='margin:100000px;padding:100000px;text-indent:100000000px;border:100000px solid red'>"
                 + Words(characters) + u"</p>"; }, { kMegabyte } },
        { "NegativeWidth", [](std::size_t characters) {
             return u"<div style='margin-left:100000000px;margin-right:100000000px'>" + Words(characters) + u"</div>"; },
            { kMegabyte, 4 * kMegabyte } },
        { "HugeTableAttributes", [](std::size_t characters) {
             return u"<table border=100000 cellpadding=100000 cellspacing=100000 width=100000000><tr>"
                    u"<td width=100000000 height=100000000 colspan=60 rowspan=60>"
                 + Words(characters) + u"</td></tr></table>"; }, { 100000, kMegabyte } },
        { "HugeImages", [](std::size_t images) {
             return Repeated(images, u"<img src=x.png width=100000000 height=100000000> "); }, { 400 } },
        // Text without break opportunities, long lines kept whole, many lines.
        { "LongWord", [](std::size_t characters) { return Fill(characters, u"x"); }, { 100000, kMegabyte } },
        { "LongPreLine", [](std::size_t characters) { return u"<pre>" + Words(characters) + u"</pre>"; },
            { kMegabyte, 8 * kMegabyte } },
        { "LongNoWrapLine", [](std::size_t characters) {
             return u"<p style='white-space:nowrap'>" + Words(characters) + u"</p>"; }, { kMegabyte, 8 * kMegabyte } },
        // The same inside an inline element (a block lays a line kept whole out in one pass).
        { "InlineNoWrapLine", [](std::size_t characters) { return u"<nobr>" + Words(characters) + u"</nobr>"; },
            { 50000, kMegabyte } },
        { "PreTabs", [](std::size_t tabs) { return u"<pre>" + Repeated(tabs, u"\t") + u"</pre>"; }, { 250000 } },
        { "PreWrapBlankRuns", [](std::size_t characters) {
             return u"<p style='white-space:pre-wrap'>" + Fill(characters, Repeated(3000, u" ") + u"w") + u"</p>"; },
            { 240000 } },
        { "ParagraphSeparators", [](std::size_t characters) { return Fill(characters, u"w\u2029"); }, { 80000 } },
        { "OneLetterLines", [](std::size_t characters) {
             return u"<p style='margin-left:235px'>" + Fill(characters, u"\u4E2D") + u"</p>"; }, { 250000 } },
        { "PreNewlineEntities", [](std::size_t characters) {
             return u"<pre>" + Fill(characters, u"w&#10;") + u"</pre>"; }, { kMegabyte, 8 * kMegabyte } },
        { "LineSeparatorEntities", [](std::size_t characters) { return Fill(characters, u"w&#8232;"); },
            { kMegabyte, 8 * kMegabyte } },
        { "ManyBreaks", [](std::size_t characters) { return Fill(characters, u"w<br>"); }, { kMegabyte, 8 * kMegabyte } },
        // Characters that are expensive to shape or break.
        { "NamedEntities", [](std::size_t characters) { return Fill(characters, u"&amp;&lt;&nbsp;&eacute; "); },
            { kMegabyte, 8 * kMegabyte } },
        { "CombiningMarks", [](std::size_t characters) { return u"a" + Fill(characters, u"\u0301\u0308\u0323"); },
            { 100000, kMegabyte } },
        { "BidiMixed", [](std::size_t characters) { return Fill(characters, u"\u05D0a\u0627b"); },
            { kMegabyte, 4 * kMegabyte } },
        { "BidiWordsMixed", [](std::size_t characters) { return Fill(characters, u"\u05D0\u05D1 ab (\u0627[ "); },
            { kMegabyte, 4 * kMegabyte } },
        { "BidiControls", [](std::size_t characters) { return Fill(characters, u"\u202Ea\u2067b\u202Dc\u2069"); },
            { kMegabyte, 4 * kMegabyte } },
        { "Emoji", [](std::size_t characters) { return Fill(characters, u"\U0001F600\U0001F468\u200D\U0001F469 "); },
            { kMegabyte, 4 * kMegabyte } },
        { "LoneSurrogates", [](std::size_t characters) { return Fill(characters, u"\xD800" u"a\xDC00 "); },
            { kMegabyte } },
        { "Cjk", [](std::size_t characters) { return Fill(characters, u"\u4E2D\u6587\u5B57\u3002"); },
            { kMegabyte, 4 * kMegabyte } },
        { "SoftHyphens", [](std::size_t characters) { return Fill(characters, u"ab&shy;"); },
            { kMegabyte, 4 * kMegabyte } },
        // Tables and floats.
        { "WideTable", [](std::size_t cells) {
             return u"<table><tr>" + Repeated(cells, u"<td>word word</td>") + u"</tr></table>"; }, { 4000 } },
        { "TableCellsOfText", [](std::size_t characters) {
             return u"<table><tr>" + Repeated(60, u"<td>" + Words(characters / 60) + u"</td>") + u"</tr></table>"; },
            { kMegabyte } },
        { "NestedTablesOfText", [](std::size_t characters) {
             return Repeated(4, u"<table><tr><td>w</td><td>") + Words(characters) + Repeated(4, u"</td></tr></table>"); },
            { 100000, kMegabyte } },
        { "SpannedRows", [](std::size_t characters) {
             return u"<table><tr>" + Repeated(2000, u"<td rowspan=9>") + u"<tr>" + Fill(characters, u"<td>"); },
            { kMegabyte, 2 * kMegabyte } },
        { "FloatsBesideText", [](std::size_t characters) {
             return Repeated(400, u"<img src=x.png align=left width=1 height=1>") + Words(characters); },
            { kMegabyte, 4 * kMegabyte } },
        { "FloatTablesBesideText", [](std::size_t characters) {
             return Repeated(100, u"<table align=right width=1><tr><td>w</td></tr></table>") + Words(characters); },
            { kMegabyte } },
        // A document taller than about 2^23 pixels is laid out again and again for good.
        { "TallMargins", [](std::size_t paragraphs) {
             return Repeated(paragraphs, u"<p style='margin-top:100000px'>w</p>"); }, { 50, 100 } },
        { "TallLineHeight", [](std::size_t characters) {
             return u"<p style='line-height:100000px'>" + Words(characters) + u"</p>"; }, { 2000, 3000 } },
        { "TallCellPadding", [](std::size_t tables) {
             return Repeated(tables, u"<table cellpadding=100000><tr><td>w</td></tr></table>"); }, { 90 } },
        { "TallFontSize", [](std::size_t characters) {
             return u"<p style='font-size:1000px'>" + Fill(characters, u"w ") + u"</p>"; }, { 6000, 18000 } },
        // Tables whose cost grows with their nesting: a table after a row of a table is nested in
        // the table before it, and cells are laid out again at each level above them.
        { "TablesAfterARow", [](std::size_t tables) {
             return u"<table><tr><td>x</td></tr>" + Repeated(tables, u"<table><tr><td>a b c d</td><td>e f</td></tr></table>")
                 + u"</table>"; }, { 12, 16 } },
        // The same after whatever stands between the row and the tables, and cells that make
        // their own tables there, each ended by "</table>".
        { "TablesAfterARowInASpan", [](std::size_t tables) {
             return u"<table><tr><td>x</td></tr><span>" + Repeated(tables, u"<table><tr><td>a</td></tr></table>")
                 + u"</span></table>"; }, { 16, 24 } },
        { "CellsAfterARowInAnUnknownElement", [](std::size_t tables) {
             return u"x<td>c</tr><r><td>d</table>" + Repeated(tables, u"<td>d</table>"); }, { 16, 24 } },
        { "TablesInACellPastOverlappingSpans", [](std::size_t tables) {
             return u"<table><tr><td>a<td rowspan=3>b<tr><td colspan=2>c<tr><td>d<td>"
                 + Repeated(tables, u"<table><tr><td>x</td></tr></table>") + u"</table>"; }, { 16, 24 } },
        { "GridInNestedTables", [](std::size_t rows) {
             return Repeated(3, u"<table><tr><td>w</td><td>") + u"<table>" + Repeated(rows, u"<tr>" + Repeated(10, u"<td>a b</td>") + u"</tr>")
                 + u"</table>" + Repeated(3, u"</td></tr></table>"); }, { 390 } },
        { "TreeOfTables", [](std::size_t levels) {
             std::u16string page = u"a b";
             for (std::size_t level = 0; level < levels; ++level)
                 page = u"<table>" + Repeated(2, u"<tr>" + Repeated(4, u"<td>" + page + u"</td>") + u"</tr>") + u"</table>";
             return page; }, { 4 } },
        { "DistinctFontFaces", [](std::size_t faces) {
             return FillNumbered(faces * 26, [](std::size_t index) {
                 return u"<font face='g" + Number(index) + u"'>w</font> "; }); }, { 3000 } },
        { "MixedDirectionsWord", [](std::size_t characters) { return Fill(characters, u"\u05D0a\u0627b"); },
            { 20000 } },
        // Attributes.
        { "LongLinks", [](std::size_t characters) {
             return FillNumbered(characters, [](std::size_t index) {
                 return u"<a href='http://example.org/" + Number(index) + Fill(4000, u"x") + u"'>w</a> "; }); },
            { 8 * kMegabyte, 30 * kMegabyte } },
        { "ManyAttributes", [](std::size_t characters) {
             return u"<span " + FillNumbered(characters, [](std::size_t index) { return u"a" + Number(index) + u"=x "; })
                 + u">w</span>"; }, { kMegabyte, 8 * kMegabyte } },
        { "SlantedRuns", [](std::size_t runs) { return Repeated(runs, u"<i>x</i> "); }, { 4000, 7900 } },
        // Formats the viewer tells apart by comparing each new one with those before it.
        { "NamedAnchors", [](std::size_t anchors) {
             return FillNumbered(anchors * 20, [](std::size_t index) { return u"<a name='n" + Number(index) + u"'>w</a> "; }); },
            { 8000 } },
        { "SpanIds", [](std::size_t spans) {
             return FillNumbered(spans * 25, [](std::size_t index) { return u"<span id='i" + Number(index) + u"'>w</span> "; }); },
            { 8000 } },
        // Tag names, each new: the bound must not keep them all.
        { "DistinctEmptyTags", [](std::size_t characters) {
             return FillNumbered(characters, [](std::size_t index) { return u"<t" + Number(index) + u"/>"; }); },
            { 20 * kMegabyte } },
        { "DistinctUnclosedTags", [](std::size_t characters) {
             return FillNumbered(characters, [](std::size_t index) { return u"<t" + Number(index) + u">"; }) + u"end"; },
            { 10 * kMegabyte } },
        // Text never shown, before the text that is.
        { "ScriptBeforeArticle", [](std::size_t characters) {
             return u"<script>" + Fill(characters, u"var x = 1; ") + u"</script><p>" + Words(2000) + u"</p>"; },
            { 5 * kMegabyte } },
        { "HeadScript", [](std::size_t characters) {
             return u"<html><head><script>" + Fill(characters, u"x=1;") + u"</script></head><body>Hello world</body></html>"; },
            { 280 * 1024 } },
        { "PlainText", [](std::size_t characters) { return Words(characters); },
            { kMegabyte, 5 * kMegabyte, 20 * kMegabyte, 32 * kMegabyte } },
    };
    return shapes;
}

// --- Showing a page ------------------------------------------------------------------------

double CpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void ShowShape(benchmark::State& state, const Shape& shape)
{
    const std::u16string body = shape.body(std::size_t(state.range(0)));
    fuzz::LayoutViewer viewer;
    fuzz::LaidOutPage laidOut;
    for (auto _ : state) {
        const ResidentGrowth growth;
        const double cpuBefore = CpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        laidOut = viewer.Show(body);
        state.counters["wall_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        state.counters["cpu_s"] = CpuSeconds() - cpuBefore;
        state.counters["growth_MB"] = double(growth.Kilobytes()) / 1024.0;
    }
    if (const char* out = std::getenv("LUMENFEED_HOSTILE_LAID_OUT"))
        std::ofstream(out, std::ios::binary) << ToUtf8(laidOut.boundPage);
    state.counters["body_KB"] = double(body.size()) / 1024.0;
    state.counters["blocks"] = double(laidOut.blocks);
    state.counters["lines"] = double(laidOut.lines);
    state.counters["chars"] = double(laidOut.characters);
    state.counters["cells"] = double(laidOut.tableCells);
    state.counters["tables_nested"] = double(laidOut.tableNesting);
    state.counters["longest_run"] = double(laidOut.longestUnbrokenRun);
    state.counters["families"] = double(laidOut.fontFamilies);
}

// LUMENFEED_HOSTILE_PAGE=<file> adds the shape "PageFromFile": that file's UTF-8 as the body;
// LUMENFEED_HOSTILE_LAID_OUT=<file> receives the page as the viewer laid it out, after its bound.
const Shape* PageFromFile()
{
    const char* path = std::getenv("LUMENFEED_HOSTILE_PAGE");
    if (!path)
        return nullptr;
    static const Shape shape { "PageFromFile", [path](std::size_t) {
         std::ifstream file(path, std::ios::binary);
         const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
         return FromUtf8(bytes); }, { 0 } };
    return &shape;
}

const bool registered = [] {
    std::vector<const Shape*> all;
    for (const Shape& shape : Shapes())
        all.push_back(&shape);
    if (const Shape* file = PageFromFile())
        all.push_back(file);
    for (const Shape* each : all) {
        const Shape& shape = *each;
        auto* benchmark = benchmark::RegisterBenchmark(shape.name, [&shape](benchmark::State& state) { ShowShape(state, shape); });
        for (std::size_t size : shape.sizes)
            benchmark->Arg(std::int64_t(size));
        benchmark->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    return true;
}();

} // namespace
