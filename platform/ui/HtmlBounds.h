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
// style sheet. Each budget leaves them room (most of them several times over), yet a page
// built to fill every budget lays out within a few tenths of a second.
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
    /* characters of style sheets, as written out */                                                  \
    X(styleText, 16 * 1024)                                                                            \
    /* selectors of style sheets: each is tried on every element */                                    \
    X(styleSelectors, 16)                                                                              \
    /* of those, the ones that look at other elements (combinators, pseudo-classes): each walks */     \
    /* the ancestors of every element */                                                               \
    X(ancestorSelectors, 0)                                                                            \
    /* distinct font families named: each costs a look-up in the machine's fonts */                    \
    X(fontFamilies, 16)                                                                                \
    /* characters of text, hidden text included (style sheets apart), 1.8 times over in each table */ \
    /* around them (as its cells), a letter where the text turns its direction four, a tab of */        \
    /* preformatted text seven; beyond it, a note */                                                   \
    X(text, 256 * 1024)                                                                                \
    /* the longest run of text without a place to break a line: a line is sought through all of it */ \
    /* (a turn of the text's direction inside it counts 16; preformatted blanks run on) */             \
    X(wordLength, 1024)                                                                                \
    /* the most attributes of one element: the viewer looks through them all for each it reads */     \
    X(attributes, 32)                                                                                  \
    /* characters of the tags written out: names, attributes and values */                            \
    X(markup, 256 * 1024)                                                                               \
    /* the largest length in pixels an attribute or style gives; beyond it, cut to it */                 \
    X(length, 4096)                                                                                    \
    /* all such lengths added up: they add up down the page, and a table lays its cells out again */  \
    /* for each pass: two million pixels of margins in stray cells were laid out without end */        \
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

[[nodiscard]] bool FitsHtmlPageBudget(const HtmlPageShape& shape, const HtmlPageShape& budget = kHtmlPageBudget);

// "depth 3, elements 7, ...": every dimension (tests).
std::string HtmlPageShapeText(const HtmlPageShape& shape);

// The page as the viewer would build it, written out again with every element closed, its
// attributes quoted, its comments emptied and its style sheets rewritten rule by rule, and
// every element past the budget left out: its tag becomes a blank where it parts words (a
// block, a table part, an image) and nothing where it does not, while its words stay (but for
// the hidden text of a left-out script, style or head). Style rules past the budget or whose
// selectors look at other elements go, fonts and lengths past the budget go, lengths are
// cut to the largest, words too long get a zero-width place to break (a run of preformatted
// blanks loses the blanks it cannot break), and text past the budget goes, with
// kHtmlPageCutNote in its place. Linear in the page's length.
std::u16string BoundHtmlPage(std::u16string_view page, const HtmlPageShape& budget = kHtmlPageBudget);

// The shape of the element tree the viewer builds of the page, nothing left out.
HtmlPageShape MeasureHtmlPage(std::u16string_view page);

// The units of work that bounding the page takes: characters read and written, elements
// placed and closed, grid columns walked (tests: the bound stays linear in the page).
std::size_t CountHtmlBoundSteps(std::u16string_view page, const HtmlPageShape& budget = kHtmlPageBudget);
