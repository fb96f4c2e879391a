#pragma once
// Bounds on a page before the HTML viewer lays it out. The layout runs on the window's thread
// and its cost grows much faster than the page: a few tens of kilobytes of nested unclosed
// elements, one list of many thousand items or one line of many thousand images would hold the
// window for minutes. So the page is read here exactly as the viewer's HTML import reads it
// (tags, implied ends and all), its element tree is built under a budget that holds for every
// element, and the viewer is handed that tree written out again, every element closed: it never
// lays out a shape that was not counted. Real pages stay far inside the budget.

#include <cstddef>
#include <string>
#include <string_view>

// The shape of a page's element tree as the viewer builds it.
struct HtmlPageShape {
    std::size_t depth = 0;          // elements inside each other, inline ones included
    std::size_t elements = 0;       // in all
    std::size_t listItems = 0;      // the most items of one list
    std::size_t tableCells = 0;     // all tables' grids together: rows times columns, spans included
    std::size_t tableNesting = 0;   // tables inside tables
    std::size_t images = 0;
    std::size_t styleText = 0;      // characters of style sheets
};

// What a page may hold. Of the real feeds' items (html and body included), the deepest nests 28
// elements, the largest has 257 elements, 17 items in a list, 99 table cells, 8 images and no
// table inside a table: each limit leaves them room several times over, yet a page of a
// megabyte built to fill every limit lays out in a few tenths of a second, most of it the
// page's text. Elements cost about their depth each, so depth and elements bound the page.
inline constexpr HtmlPageShape kHtmlPageBudget {
    .depth = 48,
    .elements = 8000,
    .listItems = 1000,
    .tableCells = 4000,
    .tableNesting = 4,
    .images = 400,
    .styleText = 16 * 1024,
};

// No budget at all: the page is only written out again.
inline constexpr std::size_t kHtmlPageNoLimit = std::size_t(1) << 40;
inline constexpr HtmlPageShape kHtmlPageUnbounded { kHtmlPageNoLimit, kHtmlPageNoLimit, kHtmlPageNoLimit,
    kHtmlPageNoLimit, kHtmlPageNoLimit, kHtmlPageNoLimit, kHtmlPageNoLimit };

[[nodiscard]] bool FitsHtmlPageBudget(const HtmlPageShape& shape, const HtmlPageShape& budget = kHtmlPageBudget);

// The page as the viewer would build it, written out again with every element closed, its
// attributes quoted and its comments emptied, and every element past the budget left out: its
// tag becomes a blank where it parts words (a block, a table part, an image) and nothing where
// it does not, while its words stay (but for the hidden text of a left-out script, style or
// head). Linear in the page's length.
std::u16string BoundHtmlPage(std::u16string_view page, const HtmlPageShape& budget = kHtmlPageBudget);

// The shape of the element tree the viewer builds of the page, nothing left out.
HtmlPageShape MeasureHtmlPage(std::u16string_view page);
