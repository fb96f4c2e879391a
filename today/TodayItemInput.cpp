// How taps and keys move through headlines and lists: taps, the scroll bar and the back
// button, headline and list navigation, the list rows and the read marks. Every measure is
// multiplied by ItemScale (S).

#include "today/TodayItem.h"
#include "today/TodayItemLayout.h"

#include "engine/database/FeedDatabase.h"
#include "engine/model/HeadlineModel.h"
#include "engine/text/TextFile.h"
#include "today/TodayPlugin.h"

#include <algorithm>

namespace {

// Like the shared layout values, these are measures before ItemScale: with a scale of 2 the back
// zone is 30 pixels high.
constexpr int kBackZoneHeight = 15;
constexpr int kMaximumExpandedRows = 16;
constexpr int kMenuZoneHeight = 16;
constexpr int kMenuZoneRight = 17;

} // namespace

// --- List rows ---------------------------------------------------------------------------------------

void TodayItem::FreeRows()
{
    // Besides the rows this clears the page measures. While rowsPerPage is 0, TapList ignores taps
    // and the paging code is skipped, until the page has been measured again.
    rows.clear();
    selectedRow = firstVisibleRow = lastVisibleRow = rowsPerPage = 0;
}

void TodayItem::BuildList()
{
    // Feed list mode makes one row for each feed, and headlines are added under a feed when it is
    // expanded. Otherwise each loaded headline gets a row. Rows hold copies of title, status and
    // counts, so a later change in the model must be copied into them, as MarkHeadline does.
    FreeRows();
    if (feedListMode) {
        for (const auto& feed : g_pHeadlineModel->AllFeeds()) {
            auto row = std::make_unique<ListRow>();
            row->Title = feed->Title;
            row->FeedID = feed->FeedID;
            row->UnreadCount = feed->UnreadCount;
            row->ItemCount = feed->ItemCount;
            rows.push_back(std::move(row));
        }
        return;
    }
    const auto& headlines = g_pHeadlineModel->Headlines();
    for (std::size_t i = 0; i < headlines.size(); ++i) {
        auto row = std::make_unique<ListRow>();
        row->Title = headlines[i]->Title;
        row->FeedID = headlines[i]->Feed.FeedID;
        row->FeedItemID = LONG(headlines[i]->FeedItemID);
        // Ties the row to its place in the model's headline list. It is valid only until other
        // headlines are loaded.
        row->HeadlineIndex = int(i);
        row->Status = headlines[i]->Status;
        rows.push_back(std::move(row));
    }
}

// --- Taps --------------------------------------------------------------------------------------------

void TodayItem::OnTap(int x, int y)
{
    // The order of the tests decides who gets a tap where zones meet: a running download first,
    // then the menu corner, the scroll bar, the back button, the link icon and last the list or
    // the text.
    const int S = ItemScale;
    if (downloading) {
        if (runActive)
            ShowMainMenu();
        return;
    }
    if (!TabMode && x >= 2 && x < kMenuZoneRight * S && y < kMenuZoneHeight * S) {
        ShowMainMenu();
        return;
    }
    RECT client;
    GetClientRect(itemWindow, &client);
    // The window may be taller than the item, so the bottom zones are measured from the smaller of
    // the two.
    client.bottom = std::min<LONG>(client.bottom, height);
    if (TapScrollRegion(x, y, client))
        return;
    const bool inBack = (mirrored ? x >= client.right - kBackZoneWidth * S : x < kBackZoneWidth * S)
        && y >= client.bottom - kBackZoneHeight * S;
    // A tap in this corner ends here even when no item is open, so it does not fall through to the
    // list row beneath. With an item open, OpenSelection goes back to the list.
    if (inBack) {
        if (listMode && itemOpen)
            OpenSelection();
        return;
    }
    if (dragging)
        return;
    const int linkLeft = (TabMode ? 5 : kTodayTextLeft) * S;
    const int linkRight = (TabMode ? 25 : 36) * S;
    // The link's top can be negative when scrolling has moved part of the icon above the edge.
    // More than one icon height above it, the icon is out of sight and takes no taps. With a scale
    // of 2 that limit is -32.
    if (!AtListLevel() && m_linkTop >= -kLinkIconSize * S && x >= linkLeft && x <= linkRight && y >= m_linkTop
        && y < m_linkTop + kLinkIconSize * S) {
        OpenLink(m_linkUrl);
        return;
    }
    if (AtListLevel()) {
        TapList(y);
        return;
    }
    if (listMode && itemOpen) {
        ShowItemMenu();
        return;
    }
    // While headlines rotate in headline mode, a tap pauses and opens the full height instead of
    // showing a menu.
    if (headlineMode && !paused)
        OpenSelection();
    else
        ShowItemMenu();
}

bool TodayItem::TapScrollRegion(int x, int y, const RECT& client)
{
    // Returns true for every tap in the scroll zone, also when nothing moves, so that OnTap does
    // not treat it as a tap on the text.
    const int S = ItemScale;
    const bool inZone = mirrored ? x < kScrollZoneWidth * S : x >= client.right - kScrollZoneWidth * S;
    if (!inZone)
        return false;
    const bool up = y < kArrowHeight * S;
    const bool down = y >= client.bottom - kArrowHeight * S;
    if (up || down) {
        if (dragging)
            return true;
        // Paging moves one row less than a page, and the headline step that follows adds one row
        // to the selection. With 8 rows to a page and 30 rows, first 0 and selection 3, paging
        // down gives first 7 and selection 10, and the step makes the selection 11.
        if (AtListLevel() && rowsPerPage > 0)
            PageList(up ? 1 - rowsPerPage : rowsPerPage - 1);
        if (up)
            PreviousHeadline();
        else
            NextHeadline();
        return true;
    }
    const int trackHeight = client.bottom - 2 * kArrowHeight * S;
    if ((paused || listMode) && trackHeight >= 1) {
        dragging = TRUE;
        // Both edges at 0 mean there is no thumb to compare the tap with, so no paging is done.
        if (thumbTop == 0 && thumbBottom == 0)
            return true;
        if (y < thumbTop || y >= thumbBottom) {
            const bool above = y < thumbTop;
            if (AtListLevel() && rowsPerPage > 0)
                PageList(above ? 1 - rowsPerPage : rowsPerPage - 1);
            if (above)
                PreviousHeadline();
            else
                NextHeadline();
        }
    }
    return true;
}

void TodayItem::PageList(int step)
{
    if (rows.empty())
        return;
    // The three positions move by the same step and are each kept within the rows, so the
    // selection keeps its place on the page except near the ends.
    const int last = int(rows.size()) - 1;
    firstVisibleRow = std::clamp(firstVisibleRow + step, 0, last);
    selectedRow = std::clamp(selectedRow + step, 0, last);
    lastVisibleRow = std::clamp(lastVisibleRow + step, 0, last);
}

void TodayItem::TapList(int y)
{
    const int S = ItemScale;
    if (rows.empty() || rowsPerPage <= 0)
        return;
    const int rowHeight = listLineHeight * S;
    const int offset = y - kTextTop * S;
    if (offset < 0 || offset >= rowsPerPage * rowHeight)
        return;
    // With a row height of 28, an offset of 60 is the third line, so a first visible row of 5
    // selects row 7. A tap below the end of a short list selects the last row.
    selectedRow = std::min(firstVisibleRow + offset / rowHeight, int(rows.size()) - 1);
    OpenSelection();
}

void TodayItem::OpenLink(const std::u16string& link)
{
    const std::u16string browser = theSettings.GetString(Setting::GeneralBrowser);
    HeadlineRecord* headline = CurrentHeadline(true);
    // Link mode 2 shows the stored long text as a local page, which is rewritten each time. If
    // there is no long text, or the page cannot be opened or closed, the web link below is used
    // instead.
    if (webLinkMode == 2 && headline && !headline->LongText.empty()) {
        const std::u16string page = InstallFolder + u"/extendedTemp.htm";
        CTextFile file;
        if (file.Open(page, CFile::modeCreate | CFile::modeWrite)) {
            file.WriteString(headline->LongText);
            // The browser starts only after Close has succeeded, so it does not read a page that
            // is still being written.
            if (file.Close()) {
                // The page is one argument, however many blanks its path holds.
                SHELLEXECUTEINFO info;
                info.lpVerb = u"open";
                info.lpFile = browser;
                info.lpParameters = u"\"" + page + u"\"";
                if (!ShellExecuteEx(&info)) {
                    info.lpFile = u"\\Windows\\iexplore.exe";
                    ShellExecuteEx(&info);
                }
                return;
            }
        }
    }
    // Addresses from feeds reach the browser only as http or https, as a single argument.
    if (!StartBrowser(link, browser))
        StartBrowser(link, u"\\Windows\\iexplore.exe");
}

// --- Navigation ----------------------------------------------------------------------------------------

void TodayItem::NextHeadline()
{
    // Three cases: at list level the selection moves, a paused text that can scroll is scrolled,
    // and otherwise the next headline comes. scrollEndCount above 0 means that an earlier step
    // already reached the end. With lines of 12 and scrollMax 30 the offsets are 12, 24 and 30,
    // and the fourth step changes the headline.
    if (AtListLevel())
        StepList(1);
    else if (!paused || scrollMax == 0 || scrollEndCount > 0)
        StepHeadline(1);
    else
        ScrollDescription(1);
    Redraw();
}

void TodayItem::PreviousHeadline()
{
    if (AtListLevel())
        StepList(-1);
    else if (!paused || scrollMax == 0 || scrollEndCount < 0)
        StepHeadline(-1);
    else
        ScrollDescription(-1);
    Redraw();
}

void TodayItem::StepHeadline(int step)
{
    const int count = int(g_pHeadlineModel->Headlines().size());
    if (count == 0)
        return;
    int next = headlineIndex + step;
    if (listMode)
        next = std::clamp(next, 0, count - 1);
    else
        next = (next % count + count) % count;
    headlineIndex = next;
    scrollOffset = scrollMax = scrollEndCount = 0;
    // Stepping by hand also pauses the rotation. The former state is kept because only an item
    // that was rotating in headline mode has the small height and must grow.
    const bool wasRotating = !paused;
    paused = TRUE;
    if (autoRead)
        MarkHeadline(TRUE);
    if (headlineMode && wasRotating)
        SetHeight(FullHeight());
}

void TodayItem::ScrollDescription(int step)
{
    const int amount = textLineHeight * ItemScale;
    // The offset is kept between 0 and scrollMax. The end count goes up at the bottom and down at
    // the top, which lets the following step leave the headline.
    scrollOffset += step * amount;
    if (step > 0 && scrollOffset >= scrollMax) {
        scrollOffset = scrollMax;
        ++scrollEndCount;
    } else if (step < 0 && scrollOffset <= 0) {
        scrollOffset = 0;
        --scrollEndCount;
    }
}

void TodayItem::StepList(int step)
{
    if (rows.empty())
        return;
    selectedRow = std::clamp(selectedRow + step, 0, int(rows.size()) - 1);
    if (rowsPerPage <= 0)
        return;
    if (selectedRow > lastVisibleRow) {
        // The page follows the selection by one row. With 5 rows to a page, 12 rows and rows 0 to
        // 4 visible, selecting row 5 makes rows 1 to 5 visible.
        firstVisibleRow = std::min(firstVisibleRow + 1, std::max(0, int(rows.size()) - rowsPerPage));
        lastVisibleRow = std::min(firstVisibleRow + rowsPerPage, int(rows.size())) - 1;
    } else if (selectedRow < firstVisibleRow) {
        firstVisibleRow = std::max(0, firstVisibleRow - 1);
        lastVisibleRow = std::min(firstVisibleRow + rowsPerPage, int(rows.size())) - 1;
    }
}

void TodayItem::OpenSelection()
{
    // Outside list mode this switches between rotating and paused, and the height follows in
    // headline mode. In list mode it opens the selected row or closes the open item.
    if (!listMode) {
        paused = !paused;
        if (headlineMode)
            SetHeight(paused ? FullHeight() : kHeadlineModeHeight * ItemScale);
        scrollOffset = scrollMax = scrollEndCount = 0;
        if (autoRead && paused)
            MarkHeadline(TRUE);
        Redraw();
        return;
    }
    if (itemOpen)
        BackToList();
    else
        OpenListRow();
    // Taken from itemOpen after the call, because expanding or collapsing a feed row opens no
    // item.
    paused = itemOpen;
    scrollOffset = scrollMax = scrollEndCount = 0;
    Redraw();
}

void TodayItem::OpenListRow()
{
    if (selectedRow < 0 || selectedRow >= int(rows.size()))
        return;
    ListRow& row = *rows[std::size_t(selectedRow)];
    if (!row.IsFeedRow()) {
        if (row.HeadlineIndex < 0 || row.HeadlineIndex >= int(g_pHeadlineModel->Headlines().size()))
            return;
        // Must come before MarkHeadline, which finds its row by this index.
        headlineIndex = row.HeadlineIndex;
        if (autoRead)
            MarkHeadline(TRUE);
        itemOpen = TRUE;
        return;
    }
    if (row.Expanded)
        CollapseFeedRow(selectedRow);
    else
        ExpandFeedRow(selectedRow);
}

void TodayItem::CollapseFeedRow(int row)
{
    rows[std::size_t(row)]->Expanded = FALSE;
    // The headlines of a feed are the rows up to the next feed row. A selection among them moves
    // to the feed row, and one further down moves up: with feed row 2 and 5 rows removed,
    // selection 6 becomes 2 and selection 10 becomes 5.
    auto first = rows.begin() + row + 1;
    auto last = first;
    while (last != rows.end() && !(*last)->IsFeedRow())
        ++last;
    const int removed = int(last - first);
    rows.erase(first, last);
    if (selectedRow > row)
        selectedRow = std::max(row, selectedRow - removed);
}

void TodayItem::ExpandFeedRow(int row)
{
    // One feed is expanded at a time, because headline rows are indexes into the model's single
    // headline list, which is about to be loaded for another feed. Rows removed above the wanted
    // one shift it: 6 rows removed above row 10 make it row 4.
    for (int i = 0; i < int(rows.size()); ++i) {
        if (rows[std::size_t(i)]->IsFeedRow() && rows[std::size_t(i)]->Expanded) {
            const int before = int(rows.size());
            CollapseFeedRow(i);
            if (i < row)
                row -= before - int(rows.size());
            break;
        }
    }
    selectedRow = row;
    // The rows are held by pointer, so this reference stays valid while the insertions below move
    // the vector's elements.
    ListRow& feed = *rows[std::size_t(row)];
    feed.Expanded = TRUE;
    g_pHeadlineModel->LoadFeedHeadlines(feed.FeedID);
    const auto& headlines = g_pHeadlineModel->Headlines();
    const int count = std::min(int(headlines.size()), kMaximumExpandedRows);
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<ListRow>();
        item->Title = headlines[std::size_t(i)]->Title;
        item->FeedID = feed.FeedID;
        item->FeedItemID = LONG(headlines[std::size_t(i)]->FeedItemID);
        item->HeadlineIndex = i;
        item->Status = headlines[std::size_t(i)]->Status;
        rows.insert(rows.begin() + row + 1 + i, std::move(item));
    }
}

void TodayItem::BackToList()
{
    itemOpen = FALSE;
    // Next and previous may have changed the headline while the item was open, so the selection is
    // set to the row of the headline shown last.
    for (int i = 0; i < int(rows.size()); ++i) {
        if (rows[std::size_t(i)]->HeadlineIndex == headlineIndex && !rows[std::size_t(i)]->IsFeedRow()) {
            selectedRow = i;
            break;
        }
    }
    UpdateVisibleRows();
}

void TodayItem::MarkHeadline(BOOL read)
{
    // Keeps the database, the model, the row and the feed's unread count in step. Status 1 is
    // unread and any other value counts as read. In list mode a headline without a row, such as
    // one beyond the expanded limit, is left unmarked.
    HeadlineRecord* headline = CurrentHeadline(false);
    if (!headline)
        return;
    ListRow* row = nullptr;
    if (listMode) {
        for (int i = 0; i < int(rows.size()); ++i) {
            if (!rows[std::size_t(i)]->IsFeedRow() && rows[std::size_t(i)]->HeadlineIndex == headlineIndex) {
                row = rows[std::size_t(i)].get();
                selectedRow = i;
                UpdateVisibleRows();
                break;
            }
        }
        if (!row)
            return;
    }
    // Nothing is done when the headline is already in the wanted state. Without this, marking the
    // same headline read twice would lower the unread count twice.
    if (read ? headline->Status != 1 : headline->Status == 1)
        return;
    const std::int16_t status = read ? 2 : 1;
    g_pHeadlineModel->Database().SetItemStatus(headline->FeedItemID, status);
    headline->Status = status;
    if (!row)
        return;
    row->Status = status;
    for (auto& feedRow : rows)
        if (feedRow->IsFeedRow() && feedRow->FeedID == row->FeedID)
            feedRow->UnreadCount += read ? -1 : 1;
}
