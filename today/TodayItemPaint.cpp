// What the item draws, how taps and keys move through headlines and lists, the three popup
// menus, the list rows and the read marks. Every measure is multiplied by ItemScale (S).

#include "today/TodayItem.h"

#include "controls/DrawingHelpers.h"
#include "controls/ScreenMetrics.h"
#include "engine/database/FeedDatabase.h"
#include "engine/model/HeadlineModel.h"
#include "engine/text/TextFile.h"
#include "engine/text/TextHelpers.h"
#include "platform/core/Strings.h"
#include "platform/core/SystemInfo.h"
#include "platform/ui/GdiOwners.h"
#include "today/TodayPlugin.h"

#include <algorithm>

namespace {

constexpr int kBaseFontPoints = 8;
constexpr int kCjkBaseFontPoints = 9;
constexpr int kTodayTextLeft = 20;
constexpr int kTabTextLeft = 15;
constexpr int kTextTop = 2;
constexpr int kMessageRightMargin = 10;
constexpr int kTitleRightMargin = 15;
constexpr int kLinkShift = 18;
constexpr int kLinkIconSize = 16;
constexpr int kDescriptionLeft = 15;
constexpr int kScrollZoneWidth = 15;
constexpr int kArrowHeight = 12;
constexpr int kTrackOffset = 10;
constexpr int kThumbStep = 4;
constexpr int kBackZoneWidth = 12;
constexpr int kBackZoneHeight = 15;
constexpr int kBackBitmapOffset = 13;
constexpr int kMenuZoneRight = 17;
constexpr int kMenuZoneHeight = 16;
constexpr int kListIndent = 10;
constexpr int kMaximumExpandedRows = 16;
constexpr int kTabViewsMenuX = 40;
constexpr COLORREF kTrackColor = RGB(150, 150, 255);
constexpr float kTrackStripe = 0.05f;

constexpr char16_t kAboutStatus[] = u"ABOUT";
constexpr char16_t kCriticalText[] =
    u"There is a Critical Startup Error.\n\nRestart the device, then open Lumenfeed itself; if this stays, "
    u"turn the Today item off and on again in Lumenfeed's Settings.";
constexpr char16_t kAboutText[] =
    u"Lumenfeed version 2.1 Release 7\n\nOrrinvale Software\nAn offline news-feed reader\n\nLast Refresh: ";
constexpr char16_t kNoViewText[] = u"No View items are available:  Please configure Lumenfeed.";
constexpr char16_t kNoUnreadText[] = u"Current View does not have any unread items.";
constexpr char16_t kUnreadMark[] = u"\u00B0";
constexpr char16_t kReadMark[] = u"\u00AB\u00AB";

// An unknown name is the normal size.
int FontPointOffset(const std::u16string& name)
{
    const auto found = std::find_if(std::begin(kFontSizes), std::end(kFontSizes),
        [&name](const FontSize& size) { return name == size.name; });
    return found != std::end(kFontSizes) ? found->pointOffset : 0;
}

} // namespace

// --- Helpers ---------------------------------------------------------------------------------------

int BaseFontPoints()
{
    const WORD language = PRIMARYLANGID(GetSystemDefaultLangID());
    const bool cjk = language == LANG_CHINESE || language == LANG_JAPANESE || language == LANG_KOREAN;
    return cjk ? kCjkBaseFontPoints : kBaseFontPoints;
}

bool TodayItem::AtListLevel() const
{
    return listMode && !itemOpen;
}

HeadlineRecord* TodayItem::CurrentHeadline(bool loadText)
{
    const auto& headlines = g_pHeadlineModel->Headlines();
    if (headlineIndex < 0 || headlineIndex >= int(headlines.size()))
        return nullptr;
    return g_pHeadlineModel->GetHeadline(headlines[std::size_t(headlineIndex)]->FeedItemID, loadText);
}

HFONT TodayItem::MakeItemFont(LONG weight) const
{
    int points = BaseFontPoints() + FontPointOffset(fontSizeName);
    if (realVga && highResSkin)
        points *= ItemScale;
    LOGFONT description;
    description.lfHeight = FontHeightFromPoints(points, ScreenDpiY > 0 ? ScreenDpiY : 96);
    description.lfWeight = weight;
    description.lfFaceName = FontFaceName;
    return CreateFontIndirect(&description);
}

bool TodayItem::InMessageMode() const
{
    const bool nothing = listMode ? rows.empty() : g_pHeadlineModel->Headlines().empty();
    return CriticalStartFlag || !statusText.empty() || nothing || storageWarning;
}

std::u16string TodayItem::MessageText() const
{
    if (CriticalStartFlag)
        return kCriticalText;
    if (storageWarning)
        return warningText;
    if (statusText == kAboutStatus)
        return kAboutText + theSettings.GetString(u"AutoReload", u"LastRefreshDate", u"n/a");
    if (statusText.empty() && viewIndex == -1)
        return kNoViewText;
    if (statusText.empty())
        return kNoUnreadText;
    return statusText;
}

// --- Painting ----------------------------------------------------------------------------------------

void TodayItem::PaintTodayItem(HWND window)
{
    PAINTSTRUCT paint;
    HDC windowDc = BeginPaint(window, &paint);
    if (painting || !windowDc) {
        EndPaint(window, &paint);
        return;
    }
    painting = TRUE;
    RECT area;
    GetClientRect(window, &area);
    area.bottom = std::min<LONG>(area.bottom, height);
    PaintBuffered(windowDc, area);
    EndPaint(window, &paint);
    painting = FALSE;
}

// Paints into a bitmap of the area's size first, so the window never shows half a picture.
void TodayItem::PaintBuffered(HDC windowDc, const RECT& area)
{
    const int width = std::max<LONG>(area.right, 1);
    const int areaHeight = std::max<LONG>(area.bottom, 1);
    MemoryDC memory(windowDc);
    OwnedBitmap bitmap(CreateCompatibleBitmap(windowDc, width, areaHeight));
    SelectedObject selectedBitmap(memory.Get(), bitmap.Get());
    HDC dc = memory.Get();
    PaintBackground(dc, area);
    const COLORREF color = TextColor();
    const int S = ItemScale;
    if (!TabMode)
        DrawSkinBitmap(dc, menuButtonBitmap, 0, 0);
    const int textLeft = (TabMode ? kTabTextLeft : kTodayTextLeft) * S;
    SetTextColor(dc, color);
    m_linkTop = -1;
    if (InMessageMode())
        PaintMessage(dc, area, textLeft);
    else if (!AtListLevel())
        PaintHeadline(dc, area, textLeft, color);
    else
        PaintList(dc, area, textLeft, color);
    if (listMode && !InMessageMode()) {
        const int backX = mirrored ? area.right - kBackZoneWidth * S : 0;
        DrawSkinBitmap(dc, backBitmap, backX, area.bottom - kBackBitmapOffset * S);
    }
    BitBlt(windowDc, 0, 0, width, areaHeight, dc, 0, 0, SRCCOPY);
}

void TodayItem::PaintBackground(HDC dc, const RECT& area)
{
    SetBkMode(dc, TRANSPARENT);
    const HWND host = TabMode ? GetParent(GetParent(itemWindow)) : GetParent(itemWindow);
    if (drawWatermark && host) {
        TODAYDRAWWATERMARKINFO info;
        info.hdc = dc;
        info.rc = area;
        info.hwnd = itemWindow;
        SendMessage(host, TODAYM_DRAWWATERMARK, 0, reinterpret_cast<LPARAM>(&info));
    } else {
        FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    if (ItemSelected && host) {
        OwnedBrush brush(CreateSolidBrush(COLORREF(SendMessage(host, TODAYM_GETCOLOR, TODAYCOLOR_HIGHLIGHT, 0))));
        FillRect(dc, &area, brush.Get());
    }
}

COLORREF TodayItem::TextColor()
{
    const HWND host = TabMode ? GetParent(GetParent(itemWindow)) : GetParent(itemWindow);
    if (ItemSelected && host)
        return COLORREF(SendMessage(host, TODAYM_GETCOLOR, TODAYCOLOR_HIGHLIGHTEDTEXT, 0));
    if (headlineColor != 0)
        return headlineColor;
    if (drawWatermark && host)
        return COLORREF(SendMessage(host, TODAYM_GETCOLOR, TODAYCOLOR_TEXT, 0));
    return GetSysColor(COLOR_WINDOWTEXT);
}

void TodayItem::PaintMessage(HDC dc, const RECT& area, int textLeft)
{
    const int S = ItemScale;
    const bool about = statusText == kAboutStatus && !CriticalStartFlag && !storageWarning;
    OwnedFont font(MakeItemFont(about ? FW_BOLD : FW_NORMAL));
    SelectedObject selected(dc, font.Get());
    RECT rect { textLeft, kTextTop * S, area.right - kMessageRightMargin * S, area.bottom };
    DrawText(dc, MessageText(), &rect, DT_WORDBREAK | DT_NOPREFIX);
}

void TodayItem::DrawShadowedText(HDC dc, const std::u16string& text, RECT rect, UINT format, COLORREF color, bool fitted)
{
    const auto draw = [&](RECT area) {
        if (!fitted) {
            DrawText(dc, text, &area, format);
            return;
        }
        std::u16string copy = text;
        DrawTextFitted(dc, copy, &area, format, FALSE);
    };
    if (shadowMode != 0) {
        RECT shadow = rect;
        OffsetRect(&shadow, (shadowMode & 1) ? 1 : 0, (shadowMode & 2) ? 1 : 0);
        SetTextColor(dc, RGB(0, 0, 0));
        draw(shadow);
    }
    SetTextColor(dc, color);
    draw(rect);
}

void TodayItem::PaintHeadline(HDC dc, const RECT& area, int textLeft, COLORREF color)
{
    const int S = ItemScale;
    HeadlineRecord* headline = CurrentHeadline(true);
    if (!headline)
        return;
    int titleLeft = textLeft;
    if (!headline->LinkUrl.empty() && webLinkMode != 0) {
        m_linkTop = kTextTop * S - scrollOffset;
        m_linkUrl = headline->LinkUrl;
        if (TabMode && AlphaBlendProc)
            DrawBlendedBitmap(dc, webLinkBitmap, webLinkMask, textLeft, m_linkTop, kLinkIconSize, kLinkIconSize);
        else
            DrawSkinBitmap(dc, webLinkBitmap, textLeft, m_linkTop);
        titleLeft += kLinkShift * S;
    }
    const bool rotatingOneLine = headlineMode && !paused;
    RECT titleRect { titleLeft, kTextTop * S - scrollOffset, area.right - kTitleRightMargin * S, area.bottom };
    const int titleBottom = PaintTitle(dc, headline->Title, titleRect, color, rotatingOneLine);
    if (reloadTextMetrics) {
        TEXTMETRIC metrics;
        GetTextMetrics(dc, &metrics);
        textLineHeight = std::max<int>(1, metrics.tmHeight / S);
        reloadTextMetrics = FALSE;
    }
    std::u16string description = HtmlToText(DecodeHtmlEntities(DecodeHtmlEntities(headline->ShortText)));
    if (showDescription && !description.empty() && !rotatingOneLine) {
        RECT rect { kDescriptionLeft * S, titleBottom + 2 * S, area.right - kTitleRightMargin * S, area.bottom };
        PaintDescription(dc, description, rect, color, area);
    } else if (paused) {
        scrollMax = 0;
        PaintScrollBar(dc, area, 0, 0, 0);
    }
}

int TodayItem::PaintTitle(HDC dc, const std::u16string& title, RECT rect, COLORREF color, bool oneLine)
{
    OwnedFont font(MakeItemFont(FW_BOLD));
    SelectedObject selected(dc, font.Get());
    RECT measured = rect;
    if (oneLine) {
        DrawText(dc, u"X", &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        measured.right = rect.right;
        DrawShadowedText(dc, title, measured, DT_SINGLELINE | DT_NOPREFIX, color, true);
    } else {
        DrawText(dc, title, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        measured.right = rect.right;
        DrawShadowedText(dc, title, measured, DT_WORDBREAK | DT_NOPREFIX, color);
    }
    return measured.bottom;
}

void TodayItem::PaintDescription(HDC dc, const std::u16string& text, RECT rect, COLORREF color, const RECT& area)
{
    const int S = ItemScale;
    OwnedFont font(MakeItemFont(FW_NORMAL));
    SelectedObject selected(dc, font.Get());
    if (!paused) {
        DrawShadowedText(dc, text, rect, DT_WORDBREAK | DT_NOPREFIX, color, true);
    } else {
        RECT measured = rect;
        DrawText(dc, text, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        const int room = area.bottom - (rect.top + scrollOffset) - 12 * S;
        const int textHeight = measured.bottom - measured.top;
        scrollMax = textHeight > room ? textHeight - room : 0;
        RECT full = rect;
        full.bottom = rect.top + textHeight;
        DrawShadowedText(dc, text, full, DT_WORDBREAK | DT_NOPREFIX, color);
        PaintScrollBar(dc, area, scrollOffset, scrollMax, room);
    }
}

void TodayItem::PaintScrollBar(HDC dc, const RECT& area, int position, int range, int pageSize)
{
    const int S = ItemScale;
    const int arrowX = mirrored ? 0 : area.right - kScrollZoneWidth * S;
    DrawSkinBitmap(dc, upBitmap, arrowX, 0);
    DrawSkinBitmap(dc, downBitmap, arrowX, area.bottom - kArrowHeight * S);
    thumbTop = thumbBottom = 0;
    if (range <= 0)
        return;
    const int trackX = mirrored ? 9 : area.right - kTrackOffset * S;
    RECT track { trackX, kArrowHeight * S, trackX + 2, area.bottom - kArrowHeight * S };
    if (track.bottom <= track.top)
        return;
    StripeFill(dc, &track, kTrackColor, kTrackStripe);
    const int trackHeight = track.bottom - track.top;
    const int thumbHeight = std::max(3 * kThumbStep * S, trackHeight * pageSize / std::max(1, pageSize + range));
    const int top = track.top + (trackHeight - thumbHeight) * position / range;
    const int thumbX = trackX - 3 * S;
    DrawSkinBitmap(dc, scrollerTopBitmap, thumbX, top);
    for (int y = top + kThumbStep * S; y < top + thumbHeight - kThumbStep * S; y += kThumbStep * S)
        DrawSkinBitmap(dc, scrollerMiddleBitmap, thumbX, y);
    DrawSkinBitmap(dc, scrollerBottomBitmap, thumbX, top + thumbHeight - kThumbStep * S);
    thumbTop = top;
    thumbBottom = top + thumbHeight;
}

void TodayItem::UpdateVisibleRows()
{
    if (rowsPerPage <= 0 || rows.empty()) {
        firstVisibleRow = lastVisibleRow = 0;
        return;
    }
    selectedRow = std::clamp(selectedRow, 0, int(rows.size()) - 1);
    firstVisibleRow = selectedRow / rowsPerPage * rowsPerPage;
    lastVisibleRow = std::min(firstVisibleRow + rowsPerPage, int(rows.size())) - 1;
}

void TodayItem::PaintList(HDC dc, const RECT& area, int textLeft, COLORREF color)
{
    PaintListRows(dc, area, textLeft, color);
    if (int(rows.size()) > rowsPerPage) {
        const int pages = (int(rows.size()) + rowsPerPage - 1) / rowsPerPage;
        PaintScrollBar(dc, area, firstVisibleRow / rowsPerPage, pages - 1, 1);
    } else {
        PaintScrollBar(dc, area, 0, 0, 0);
    }
}

void TodayItem::PaintListRows(HDC dc, const RECT& area, int textLeft, COLORREF color)
{
    const int S = ItemScale;
    OwnedFont font(MakeItemFont(FW_NORMAL));
    SelectedObject selected(dc, font.Get());
    if (reloadListMetrics) {
        TEXTMETRIC metrics;
        GetTextMetrics(dc, &metrics);
        listLineHeight = std::max<int>(1, metrics.tmHeight / S);
        reloadListMetrics = FALSE;
    }
    const int rowHeight = listLineHeight * S;
    rowsPerPage = std::max(1, (area.bottom - 4 * S) / rowHeight);
    UpdateVisibleRows();
    const COLORREF highlight = LightenColor(GetSysColor(COLOR_HIGHLIGHT), 0.5);
    for (int i = firstVisibleRow; i <= lastVisibleRow && i < int(rows.size()); ++i) {
        const ListRow& row = *rows[std::size_t(i)];
        const int top = kTextTop * S + (i - firstVisibleRow) * rowHeight;
        const int indent = feedListMode && !row.IsFeedRow() ? kListIndent * S : 0;
        RECT rect { textLeft + indent, top, area.right - kTitleRightMargin * S, top + rowHeight };
        if (i == selectedRow) {
            RECT band { textLeft, top, rect.right, top + rowHeight };
            OwnedBrush brush(CreateSolidBrush(highlight));
            FillRect(dc, &band, brush.Get());
            SetTextColor(dc, RGB(255, 255, 255));
        } else {
            SetTextColor(dc, !row.IsFeedRow() && row.Status == 2 ? LightenColor(color, 0.3) : color);
        }
        std::u16string text = RowText(row);
        DrawTextFitted(dc, text, &rect, DT_SINGLELINE | DT_NOPREFIX, FALSE);
    }
}

std::u16string TodayItem::RowText(const ListRow& row) const
{
    if (!row.IsFeedRow())
        return std::u16string(row.Status == 1 ? kUnreadMark : kReadMark) + u" " + row.Title;
    std::u16string text = std::u16string(row.Expanded ? u"-" : u"+") + u" " + row.Title;
    if (theSettings.GetInt(u"General", u"ShowUnread", 1) != 0)
        text += u" [" + IntegerToText(row.UnreadCount) + u"|" + IntegerToText(row.ItemCount) + u"] ";
    return text;
}

// --- List rows ---------------------------------------------------------------------------------------

void TodayItem::FreeRows()
{
    rows.clear();
    selectedRow = firstVisibleRow = lastVisibleRow = rowsPerPage = 0;
}

void TodayItem::BuildList()
{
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
        row->HeadlineIndex = int(i);
        row->Status = headlines[i]->Status;
        rows.push_back(std::move(row));
    }
}

// --- Taps --------------------------------------------------------------------------------------------

void TodayItem::OnTap(int x, int y)
{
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
    client.bottom = std::min<LONG>(client.bottom, height);
    if (TapScrollRegion(x, y, client))
        return;
    const bool inBack = (mirrored ? x >= client.right - kBackZoneWidth * S : x < kBackZoneWidth * S)
        && y >= client.bottom - kBackZoneHeight * S;
    if (inBack) {
        if (listMode && itemOpen)
            OpenSelection();
        return;
    }
    if (dragging)
        return;
    const int linkLeft = (TabMode ? 5 : kTodayTextLeft) * S;
    const int linkRight = (TabMode ? 25 : 36) * S;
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
    if (headlineMode && !paused)
        OpenSelection();
    else
        ShowItemMenu();
}

bool TodayItem::TapScrollRegion(int x, int y, const RECT& client)
{
    const int S = ItemScale;
    const bool inZone = mirrored ? x < kScrollZoneWidth * S : x >= client.right - kScrollZoneWidth * S;
    if (!inZone)
        return false;
    const bool up = y < kArrowHeight * S;
    const bool down = y >= client.bottom - kArrowHeight * S;
    if (up || down) {
        if (dragging)
            return true;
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
    selectedRow = std::min(firstVisibleRow + offset / rowHeight, int(rows.size()) - 1);
    OpenSelection();
}

void TodayItem::OpenLink(const std::u16string& link)
{
    const std::u16string browser = theSettings.GetString(u"General", u"Browser", u"\\Windows\\iexplore.exe");
    HeadlineRecord* headline = CurrentHeadline(true);
    if (webLinkMode == 2 && headline && !headline->LongText.empty()) {
        const std::u16string page = InstallFolder + u"/extendedTemp.htm";
        CTextFile file;
        if (file.Open(page, CFile::modeCreate | CFile::modeWrite)) {
            file.WriteString(headline->LongText);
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
        firstVisibleRow = std::min(firstVisibleRow + 1, std::max(0, int(rows.size()) - rowsPerPage));
        lastVisibleRow = std::min(firstVisibleRow + rowsPerPage, int(rows.size())) - 1;
    } else if (selectedRow < firstVisibleRow) {
        firstVisibleRow = std::max(0, firstVisibleRow - 1);
        lastVisibleRow = std::min(firstVisibleRow + rowsPerPage, int(rows.size())) - 1;
    }
}

void TodayItem::OpenSelection()
{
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

// --- Menus ---------------------------------------------------------------------------------------------

POINT TodayItem::PenPosition() const
{
    const DWORD position = GetMessagePos();
    return POINT { LONG(std::int16_t(LOWORD(position))), LONG(std::int16_t(HIWORD(position))) };
}

void TodayItem::TrackMenu(HMENU menu, POINT at)
{
    const UINT command = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, at.x, at.y, 0,
        itemWindow, nullptr);
    OnCommand(command);
}

void TodayItem::AppendViewsList(HMENU menu)
{
    m_viewMenuIds.clear();
    AppendMenu(menu, MF_STRING | (feedListMode ? MF_CHECKED : 0), CommandFeedListMode, u"Feed List Mode");
    AppendMenu(menu, MF_SEPARATOR, 0);
    const auto& views = g_pHeadlineModel->Views();
    auto appendView = [&](std::size_t i) {
        const UINT id = CommandFirstView + UINT(i);
        m_viewMenuIds[id] = views[i]->ViewID;
        const bool current = !feedListMode && int(i) == viewIndex;
        AppendMenu(menu, MF_STRING | (current ? MF_CHECKED : 0), id, views[i]->Label);
    };
    for (std::size_t i = 0; i < views.size(); ++i)
        if (views[i]->ViewID == 1 || views[i]->ViewID == 2)
            appendView(i);
    AppendMenu(menu, MF_SEPARATOR, 0);
    for (std::size_t i = 0; i < views.size(); ++i)
        if (views[i]->ViewID > 5)
            appendView(i);
}

void TodayItem::ShowMainMenu()
{
    if (CriticalStartFlag)
        return;
    DeleteMenus();
    mainMenu = CreatePopupMenu();
    POINT at = PenPosition();
    if (TabMode && stripWindow) {
        RECT strip;
        GetWindowRect(stripWindow, &strip);
        at = POINT { strip.left, strip.bottom };
    }
    if (runActive || downloading) {
        AppendMenu(mainMenu, MF_STRING, CommandCancelDownloading, u"Cancel Downloading");
        TrackMenu(mainMenu, at);
        return;
    }
    if (!storageWarning) {
        AppendMenu(mainMenu, MF_STRING, CommandUpdateAll, u"Update All Feeds");
        AppendMenu(mainMenu, MF_STRING, CommandUpdateActive, u"Update Active Feed/View");
        AppendMenu(mainMenu, MF_SEPARATOR, 0);
    }
    if (!storageWarning && !TabMode) {
        HMENU views = CreatePopupMenu();
        AppendViewsList(views);
        AppendMenu(mainMenu, MF_POPUP, reinterpret_cast<std::uintptr_t>(views), u"Views");
        AppendMenu(mainMenu, MF_SEPARATOR, 0);
    }
    HMENU fonts = CreatePopupMenu();
    for (int i = 0; i < kMenuFontSizes; ++i) {
        const char16_t* name = kFontSizes[i].name;
        AppendMenu(fonts, MF_STRING | (fontSizeName == name ? MF_CHECKED : 0), CommandFontSmallest + UINT(i), name);
    }
    if (ItemScale == 1 && realVga) {
        const bool vga = FontPointOffset(fontSizeName) == kVgaPointOffset;
        AppendMenu(fonts, MF_STRING | (vga ? MF_CHECKED : 0), CommandFontVga, u"Real VGA - 16pt");
    }
    AppendMenu(mainMenu, MF_POPUP, reinterpret_cast<std::uintptr_t>(fonts), u"Font Size");
    AppendMenu(mainMenu, MF_SEPARATOR, 0);
    AppendMenu(mainMenu, MF_STRING | (listMode ? MF_CHECKED : 0), CommandListMode, u"Use List Mode");
    AppendMenu(mainMenu, MF_STRING | (headlineMode ? MF_CHECKED : 0), CommandHeadlineMode, u"Use Headline Mode");
    AppendMenu(mainMenu, MF_STRING, CommandSettings, u"Settings...");
    AppendMenu(mainMenu, MF_STRING, CommandLaunch, u"Launch Lumenfeed...");
    AppendMenu(mainMenu, MF_STRING, CommandHelp, u"Help");
    AppendMenu(mainMenu, MF_SEPARATOR, 0);
    if (!storageWarning && !TabMode) {
        AppendMenu(mainMenu, MF_STRING, CommandAbout, u"About");
        AppendMenu(mainMenu, MF_SEPARATOR, 0);
    }
    AppendMenu(mainMenu, MF_STRING, CommandCancel, u"Cancel");
    TrackMenu(mainMenu, at);
}

void TodayItem::ShowViewsMenu()
{
    if (CriticalStartFlag || storageWarning)
        return;
    DeleteMenus();
    viewsMenu = CreatePopupMenu();
    AppendViewsList(viewsMenu);
    AppendMenu(viewsMenu, MF_SEPARATOR, 0);
    AppendMenu(viewsMenu, MF_STRING, CommandCancel, u"Cancel");
    POINT at = PenPosition();
    if (TabMode && stripWindow) {
        RECT strip;
        GetWindowRect(stripWindow, &strip);
        at = POINT { strip.left + kTabViewsMenuX * ItemScale, strip.bottom };
    }
    TrackMenu(viewsMenu, at);
}

void TodayItem::ShowItemMenu()
{
    if (CriticalStartFlag || storageWarning)
        return;
    HeadlineRecord* headline = CurrentHeadline(false);
    if (!headline || (listMode && !itemOpen))
        return;
    DeleteMenus();
    itemMenu = CreatePopupMenu();
    const UINT markCommand = headline->Status == 1 ? CommandMarkRead : CommandMarkUnread;
    const std::u16string markText = headline->Status == 1 ? u"Mark As Read" : u"Mark As Unread";
    if (!listMode) {
        if (!paused) {
            AppendMenu(itemMenu, MF_STRING, CommandPause, u"Pause");
        } else {
            AppendMenu(itemMenu, MF_STRING, markCommand, markText);
            AppendMenu(itemMenu, MF_SEPARATOR, 0);
            AppendMenu(itemMenu, MF_STRING, CommandResume, u"Resume");
        }
    } else {
        AppendMenu(itemMenu, MF_STRING, markCommand, markText);
        AppendMenu(itemMenu, MF_SEPARATOR, 0);
        AppendMenu(itemMenu, MF_STRING, CommandBackToList, u"Back to List");
    }
    AppendMenu(itemMenu, MF_SEPARATOR, 0);
    AppendMenu(itemMenu, MF_STRING, CommandPreviousItem, u"Previous Item");
    AppendMenu(itemMenu, MF_STRING, CommandNextItem, u"Next Item");
    TrackMenu(itemMenu, PenPosition());
}
