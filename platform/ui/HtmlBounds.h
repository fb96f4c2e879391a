#pragma once
// Bounds on a page before the HTML viewer lays it out. The layout runs on the window's thread
// and its cost grows much faster than the page in many ways: nested elements, long lists, wide
// tables, style rules matched against every element, long text, words too long for a line,
// fonts looked up one by one, lengths that add up past what the layout can count. So the page
// is read here exactly as the viewer's HTML import reads it (tags, implied ends and all), its
// element tree is built under a budget that holds in every one of those dimensions, and the
// viewer is handed that tree written out again, every element closed: it never lays out a
// shape that was not counted. Real pages stay far inside the budget.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Every dimension in which the viewer's work grows, with its budget: name, budget. Each is a
// count or a largest value of the page as the viewer builds it; everything that measures,
// checks or prints a page's shape is made from this one list.
//
// Of the real feeds' item pages, the deepest nests 26 elements, the largest has 254 elements,
// 17 items in a list, 99 table cells, 8 images, 6 attributes on an element, 12,840 characters
// of tags and 13,550 of text, a run of 627 characters without a place to break, 7 font
// families, a largest length of 700 pixels and 6,608 in all, no table inside a table and no
// style sheet; of the real web pages, the most distinct formats is about 1,500 (anchors, ids,
// links and titles of an encyclopaedia article). Each budget leaves them room (most of them
// several times over), yet a page built to fill every budget lays out within a few tenths of
// a second.
#define LUMENFEED_HTML_PAGE_DIMENSIONS(X)                                                              \
    /* elements inside each other, inline ones included: each element costs about its depth */       \
    X(depth, 48)                                                                                       \
    /* elements in all, each line end of preformatted text and each paragraph separator among them */ \
    /* (a block each) */                                                                               \
    X(elements, 8000)                                                                                  \
    /* the most items of one list */                                                                   \
    X(listItems, 1000)                                                                                 \
    /* all tables' grids together: rows times columns, spans included, 1.8 times over for each */     \
    /* table around a table (measured: the viewer lays a table's cells out for their narrowest and */   \
    /* widest, then for real) */                                                                       \
    X(tableCells, 4000)                                                                                \
    /* tables inside tables, as the viewer lays them out (it lays a table out where its cursor */      \
    /* stands, which is not always where the table stands in the page) */                              \
    X(tableNesting, 4)                                                                                 \
    X(images, 400)                                                                                     \
    /* characters of style sheets, as written out: the viewer reads 512 KB of rules in 0.3 s */      \
    X(styleText, 512 * 1024)                                                                           \
    /* selectors of style sheets: each is read and filed by the name or id it picks (18,000 in */    \
    /* 0.2-0.3 s; the real pages have up to 1,675) */                                                 \
    X(styleSelectors, 8000)                                                                            \
    /* the viewer's work matching the selectors, in elements looked at: each element a selector */    \
    /* is tried on, and for each it matches, each step to another element and each declaration */     \
    /* gathered, again for every element inside it (which inherits from it): about 40 ns each; the */ \
    /* real pages price up to 9.2 million (0.4 s raw); a hostile sheet at the budget, 0.8 s of CPU */  \
    X(styleMatching, 12 * 1000 * 1000)                                                                 \
    /* distinct font families named, as written ("Arial" and "arial" are two look-ups): each costs */  \
    /* a look-up in the machine's fonts, 256 of them about 0.1 s; a real page names up to 18 */        \
    X(fontFamilies, 64)                                                                                \
    /* distinct character and block formats the viewer must tell apart (named anchors, ids, link */    \
    /* targets, titles, font-family lists): it compares each new one with every one before it */       \
    X(formats, 2048)                                                                                   \
    /* characters of text the viewer lays out, 1.8 times over in each table around them (as its */     \
    /* cells), a letter where the text turns its direction four, a tab of preformatted text seven; */    \
    /* beyond it, a note */                                                                             \
    X(text, 256 * 1024)                                                                                \
    /* the longest run of text without a place to break a line: a line is sought through all of it */ \
    /* (a turn of the text's direction inside it counts 16; preformatted blanks run on) */             \
    X(wordLength, 1024)                                                                                \
    /* the most attributes of one element: the viewer looks through them all for each it reads */     \
    X(attributes, 32)                                                                                  \
    /* characters of the tags written out (names, attributes and values) and of the text the viewer */ \
    /* never lays out (scripts, titles, heads, blanks it runs together): each costs it far less */      \
    X(markup, 256 * 1024)                                                                               \
    /* the largest length down the page or of lines in pixels an attribute or style gives; beyond */ \
    /* it, cut to it (font sizes, line heights and spacing, a table's padding: far less, by the */    \
    /* page's text and the tallest page the lengths budget allows) */                                 \
    X(length, 4096)                                                                                    \
    /* the largest width or indent: a million pixels across lay a page out in 0.1 s */                 \
    X(width, 1024 * 1024)                                                                              \
    /* all lengths down the page added up, a style sheet's once for each element it matches: they */  \
    /* add up down the page, and a table lays its cells out again for each pass: two million */       \
    /* pixels of margins in stray cells were laid out without end */                                  \
    X(lengths, 256 * 1024)

// The shape of a page's element tree as the viewer builds it.
struct HtmlPageShape {
#define LUMENFEED_HTML_PAGE_FIELD(name, budget) std::size_t name = 0;
    LUMENFEED_HTML_PAGE_DIMENSIONS(LUMENFEED_HTML_PAGE_FIELD)
#undef LUMENFEED_HTML_PAGE_FIELD
};

// The dimensions by name, for what walks all of them (the fit check, tests' printing).
struct HtmlPageDimension {
    std::string_view name;
    std::size_t HtmlPageShape::*field;
};
inline constexpr std::array kHtmlPageDimensions = {
#define LUMENFEED_HTML_PAGE_ENTRY(name, budget) HtmlPageDimension { #name, &HtmlPageShape::name },
    LUMENFEED_HTML_PAGE_DIMENSIONS(LUMENFEED_HTML_PAGE_ENTRY)
#undef LUMENFEED_HTML_PAGE_ENTRY
};

// What a page may hold.
inline constexpr HtmlPageShape kHtmlPageBudget {
#define LUMENFEED_HTML_PAGE_BUDGET(name, budget) .name = budget,
    LUMENFEED_HTML_PAGE_DIMENSIONS(LUMENFEED_HTML_PAGE_BUDGET)
#undef LUMENFEED_HTML_PAGE_BUDGET
};

// No budget at all: the page is only written out again.
inline constexpr std::size_t kHtmlPageNoLimit = std::size_t(1) << 40;
inline constexpr HtmlPageShape kHtmlPageUnbounded {
#define LUMENFEED_HTML_PAGE_NO_LIMIT(name, budget) .name = kHtmlPageNoLimit,
    LUMENFEED_HTML_PAGE_DIMENSIONS(LUMENFEED_HTML_PAGE_NO_LIMIT)
#undef LUMENFEED_HTML_PAGE_NO_LIMIT
};

// The line that stands where the text of a page too long to show was cut, on a line of its own.
inline constexpr std::u16string_view kHtmlPageCutNote = u"The rest of this page is too long to show here.";

// The most of a page's source that is read at all: what the budget lets through (text and
// markup) four times over, for what the bound leaves out on the way (comments, blanks, hidden
// text, tags and attributes past a budget; the largest real page, 1.2 MB, is read whole).
// Everything before the bound (the store, the item page, the viewer) keeps to it, so that none
// of it grows with a page of megabytes; a longer source is cut to it.
inline constexpr std::size_t kHtmlPageSourceLimit = 4 * (kHtmlPageBudget.text + kHtmlPageBudget.markup);

// Whether the source reached the bound whole or was cut short before it (then the page ends in
// kHtmlPageCutNote even where what arrived fits the budget, and only once where it does not).
enum class HtmlSourceEnd { Whole, CutShort };

// The length of the source's beginning of at most limit characters that ends neither inside a
// surrogate pair nor inside a character reference ("&am", "&#12" would read as another
// character or as text).
std::size_t HtmlSourcePrefixLength(std::u16string_view source, std::size_t limit = kHtmlPageSourceLimit);

[[nodiscard]] bool FitsHtmlPageBudget(const HtmlPageShape& shape, const HtmlPageShape& budget = kHtmlPageBudget);

// "depth 3, elements 7, ...": every dimension (tests).
std::string HtmlPageShapeText(const HtmlPageShape& shape);

// The page as the viewer would build it, written out again with every element closed, its
// attributes quoted, its comments emptied and its style sheets rewritten rule by rule, and
// every element past the budget left out: its tag becomes a blank where it parts words (a
// block, a table part, an image) and nothing where it does not, while its words stay (but for
// the hidden text of a left-out script, style or head). Style rules are kept as written but
// for those past the budget of matching (priced by the page's own elements, which a first pass
// counts where the page has sheets), and a sheet ends where the viewer stops reading it; fonts,
// lengths and attributes that would make a new format past the budget go, lengths past what
// the page can lay out are cut to it, words too long get a zero-width place to break (never
// inside a reference; a run of preformatted blanks loses the blanks it cannot break), hidden
// text past the budget of markup goes, and text past the budget goes from the last blank before
// it on, with kHtmlPageCutNote in its place; a page that lost text, or whose source was cut
// short before it, ends in the note, where the viewer shows it. Linear in the page's length.
std::u16string BoundHtmlPage(std::u16string_view page, const HtmlPageShape& budget = kHtmlPageBudget,
    HtmlSourceEnd end = HtmlSourceEnd::Whole);

// The shape of the element tree the viewer builds of the page, nothing left out.
HtmlPageShape MeasureHtmlPage(std::u16string_view page);

// The units of work that bounding the page takes: characters read and written, elements
// placed and closed, grid columns walked (tests: the bound stays linear in the page).
std::size_t CountHtmlBoundSteps(std::u16string_view page, const HtmlPageShape& budget = kHtmlPageBudget);
