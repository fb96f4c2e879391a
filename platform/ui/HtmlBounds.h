#pragma once
// Bounds on a page before the HTML viewer lays it out. The layout runs on the window's thread
// and its cost grows much faster than the page: a few tens of kilobytes of nested unclosed
// tables, or one line of many thousand images, would hold the window for minutes. Real pages
// stay far inside these bounds and pass unchanged.

#include <cstddef>
#include <string>
#include <string_view>

// Blocks, lists and table parts open inside each other at once.
inline constexpr std::size_t kMaximumHtmlNesting = 64;
// Tables inside tables: each level about doubles the cost of laying out what the inner one holds.
inline constexpr std::size_t kMaximumHtmlTableNesting = 4;
inline constexpr std::size_t kMaximumHtmlImages = 400;
// Cells (td, th) of all the page's tables together.
inline constexpr std::size_t kMaximumHtmlTableCells = 4000;

// The page with every tag past those bounds left out: a start tag nested deeper than
// kMaximumHtmlNesting (with its end tag), a table nested deeper than kMaximumHtmlTableNesting
// (with its rows and cells), images after the first kMaximumHtmlImages, and cells and rows
// after the first kMaximumHtmlTableCells cells. Each tag left out becomes a blank, so
// the words around it stay apart; the page's text is kept whole. Linear in the page's length.
std::u16string BoundHtmlPage(std::u16string_view page);
