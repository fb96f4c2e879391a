#pragma once
// Lays an item body out in the real HTML viewer, as the item pane shows it: the body in the
// reader's page, handed to a viewer window with the pane's options (the viewer bounds every
// page itself), laid out to its end and painted once. Shared by the layout fuzz target and the
// test that replays its seeds. What the viewer laid out is counted, never timed.

#include "controls/HtmlContentView.h"
#include "platform/core/Strings.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Windows.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QSet>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextBrowser>
#include <QTextLayout>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace fuzz {

// What the viewer's document holds once the page is laid out.
struct LaidOutPage {
    std::u16string boundPage;      // the page as the viewer laid it out, after its bound
    std::size_t blocks = 0;        // paragraphs, list items, table cells' paragraphs
    std::size_t lines = 0;         // lines of text in all blocks
    std::size_t characters = 0;    // the document's characters
    std::size_t tableCells = 0;    // all tables' grids, rows times columns
    std::size_t tableNesting = 0;  // tables inside tables
    std::size_t frameDepth = 0;    // frames (tables, their cells) inside each other
    std::size_t images = 0;
    std::size_t longestUnbrokenRun = 0;   // characters between two line-break opportunities
    std::size_t fontFamilies = 0;         // distinct families asked for by the text's formats
};

// Ceilings on what the viewer lays out: the page bound's budget (kHtmlPageBudget), counted as
// the viewer lays it out, and no larger numbers of their own, so that a page within the budget
// is a page within the ceilings. A block for every element and for the text after each, and
// one for every place of a table's grid; a line holds a character at least, else it is a
// block's; the characters are the text's, each block's end, each image and the note of a page
// cut. A page that fills the budget lays out within a second of a small machine's time.
struct LayoutCeiling {
    const char* what;
    std::size_t LaidOutPage::*count;
    std::size_t most;
};
inline constexpr std::size_t kMostBlocks = 2 * kHtmlPageBudget.elements + kHtmlPageBudget.tableCells + 2;
inline constexpr LayoutCeiling kLayoutCeilings[] = {
    { "blocks", &LaidOutPage::blocks, kMostBlocks },
    { "lines", &LaidOutPage::lines, kMostBlocks + kHtmlPageBudget.text },
    { "characters", &LaidOutPage::characters,
        kHtmlPageBudget.text + kMostBlocks + kHtmlPageBudget.images + kHtmlPageCutNote.size() },
    { "table cells", &LaidOutPage::tableCells, kHtmlPageBudget.tableCells },
    { "table nesting", &LaidOutPage::tableNesting, kHtmlPageBudget.tableNesting },
    { "images", &LaidOutPage::images, kHtmlPageBudget.images },
    // the zero-width space that breaks a run too long is one more character of it, and so is
    // the one blank the viewer keeps of those after it
    { "longest unbroken run", &LaidOutPage::longestUnbrokenRun, kHtmlPageBudget.wordLength + 2 },
    // and the machine's fixed-pitch family, which code, kbd, pre, samp and tt ask for
    { "font families", &LaidOutPage::fontFamilies, kHtmlPageBudget.fontFamilies + 1 },
};

// What is wrong with the page as laid out: empty when it was shown within every ceiling.
inline std::string CheckLaidOutPage(const LaidOutPage& page)
{
    if (page.boundPage.empty() || page.blocks == 0)
        return "the page was not shown";
    std::string problems;
    for (const LayoutCeiling& ceiling : kLayoutCeilings) {
        if (page.*ceiling.count > ceiling.most)
            problems += std::string(problems.empty() ? "" : ", ") + ceiling.what + " " + std::to_string(page.*ceiling.count)
                + " over " + std::to_string(ceiling.most);
    }
    return problems;
}

// The most characters between two places where Qt may break a line (a long word is laid out
// in time that grows with its square).
inline std::size_t LongestUnbrokenRun(const QString& text)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    std::size_t longest = 0;
    qsizetype last = 0;
    for (qsizetype at = breaks.toNextBoundary(); at != -1; at = breaks.toNextBoundary()) {
        longest = std::max(longest, std::size_t(at - last));
        last = at;
    }
    return longest;
}

inline std::size_t FontFamilies(const QTextDocument& document)
{
    QSet<QString> families;
    for (const QTextFormat& format : document.allFormats()) {
        if (format.isCharFormat())
            for (const QString& family : format.toCharFormat().fontFamilies().toStringList())
                families.insert(family);
    }
    return std::size_t(families.size());
}

// One viewer for the life of the process, as the item pane keeps one: each input replaces
// the page before it.
class LayoutViewer final {
public:
    LayoutViewer()
    {
        m_view.Create(WC_HTML, u"VC_DETAILS", WS_VISIBLE, RECT { 0, 0, 240, 320 }, 0, 1);
        PumpMessages();
    }

    LaidOutPage Show(const std::u16string& body)
    {
        m_view.ShowPage(body);
        PumpMessages();
        LaidOutPage page;
        page.boundPage = GetHtmlLaidOutPage(m_view.m_hWnd);
        const HtmlPageShape shape = GetHtmlDocumentShape(m_view.m_hWnd);
        page.tableCells = shape.tableCells;
        page.tableNesting = shape.tableNesting;
        page.frameDepth = shape.depth;
        page.images = shape.images;
        if (QTextEdit* editor = Editor()) {
            // The layout goes on in steps from a timer: the pane's thread pays for all of
            // them, so the page is laid out to its end here, and the screen painted.
            QTextDocument* document = editor->document();
            (void)document->documentLayout()->documentSize();
            (void)editor->viewport()->grab();
            page.characters = std::size_t(document->characterCount());
            page.longestUnbrokenRun = LongestUnbrokenRun(document->toPlainText());
            page.fontFamilies = FontFamilies(*document);
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                ++page.blocks;
                if (const QTextLayout* layout = block.layout())
                    page.lines += std::size_t(layout->lineCount());
            }
        }
        PumpMessages();
        return page;
    }

    HWND Window() const { return m_view.m_hWnd; }

private:
    // Qt's widget of the viewer (the only browser of these programs).
    static QTextEdit* Editor()
    {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* browser = qobject_cast<QTextBrowser*>(widget))
                return browser;
        }
        return nullptr;
    }

    CHtmlContentView m_view;
};

inline LayoutViewer& SharedLayoutViewer()
{
    static auto* viewer = new LayoutViewer();   // left to the end of the process, as the pane's
    return *viewer;
}

// The input's bytes are the body's UTF-8 (an invalid sequence reads as U+FFFD, as a feed
// stored by the reader would never hold one).
inline LaidOutPage LayOutItemBody(const std::uint8_t* data, std::size_t size)
{
    const std::u16string body = FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    return SharedLayoutViewer().Show(body);
}

} // namespace fuzz
