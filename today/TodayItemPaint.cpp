// What the item draws: the background, messages, the headline with its description, the list
// and the scroll bar. Every measure is multiplied by ItemScale (S).

#include "today/TodayItem.h"
#include "today/TodayItemLayout.h"

#include "controls/DrawingHelpers.h"
#include "controls/ScreenMetrics.h"
#include "engine/model/HeadlineModel.h"
#include "engine/text/TextHelpers.h"
#include "platform/core/Strings.h"
#include "platform/core/SystemInfo.h"
#include "platform/ui/GdiOwners.h"
#include "today/TodayPlugin.h"

#include <algorithm>

namespace {

// Draws the item window as one off-screen picture and copies it to the screen in a single step.
// PaintTodayItem keeps nested paints out and hands over to PaintBuffered, which lays the
// background and then takes one of three paths: a message, a headline or the list. InMessageMode
// and AtListLevel choose the path from the item's state. Painting also writes state back: rows per
// page, the visible rows, line heights, scroll range, thumb position and link position are worked
// out here, so they describe the last picture that needed them.
constexpr int kBaseFontPoints = 8;
constexpr int kCjkBaseFontPoints = 9;
constexpr int kTabTextLeft = 15;
constexpr int kMessageRightMargin = 10;
constexpr int kTitleRightMargin = 15;
constexpr int kLinkShift = 18;
constexpr int kDescriptionLeft = 15;
constexpr int kTrackOffset = 10;
constexpr int kThumbStep = 4;
constexpr int kBackBitmapOffset = 13;
constexpr int kListIndent = 10;
constexpr COLORREF kTrackColor = RGB(150, 150, 255);
constexpr float kTrackStripe = 0.05f;

// ShowAboutInline assigns the same literal to statusText, while MessageText and PaintMessage
// compare against this constant, so the two spellings must stay equal or the word itself is shown
// as a message.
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

} // namespace

// --- Helpers ---------------------------------------------------------------------------------------

int FontPointOffset(const std::u16string& name)
{
    // A name that is not in the table gives an offset of 0, so an unknown size setting falls back
    // to the base size.
    const auto found = std::find_if(std::begin(kFontSizes), std::end(kFontSizes),
        [&name](const FontSize& size) { return name == size.name; });
    return found != std::end(kFontSizes) ? found->pointOffset : 0;
}

int BaseFontPoints()
{
    // PRIMARYLANGID drops the sublanguage, so Simplified and Traditional Chinese both match
    // LANG_CHINESE and start from 9 points instead of 8.
    const WORD language = PRIMARYLANGID(GetSystemDefaultLangID());
    const bool cjk = language == LANG_CHINESE || language == LANG_JAPANESE || language == LANG_KOREAN;
    return cjk ? kCjkBaseFontPoints : kBaseFontPoints;
}

// Turns false when a row is opened although listMode stays set. PaintBuffered relies on that
// difference: it draws the headline, yet still adds the back button.
bool TodayItem::AtListLevel() const
{
    return listMode && !itemOpen;
}

HeadlineRecord* TodayItem::CurrentHeadline(bool loadText)
{
    const auto& headlines = g_pHeadlineModel->Headlines();
    // headlineIndex can lie outside the current list, for instance when the list is empty. The
    // result is then nullptr, so callers have to test it before use.
    if (headlineIndex < 0 || headlineIndex >= int(headlines.size()))
        return nullptr;
    return g_pHeadlineModel->GetHeadline(headlines[std::size_t(headlineIndex)]->FeedItemID, loadText);
}

HFONT TodayItem::MakeItemFont(LONG weight) const
{
    int points = BaseFontPoints() + FontPointOffset(fontSizeName);
    // realVga means the DPI rounds to a factor of 1, so the DPI alone would leave the text small
    // beside double-size bitmaps. Multiplying the points makes up for it: 8 points at ItemScale 2
    // become 16. At a high DPI the height conversion already enlarges the font, and scaling here
    // too would double it twice.
    if (realVga && highResSkin)
        points *= ItemScale;
    LOGFONT description;
    description.lfHeight = FontHeightFromPoints(points, ScreenDpiY > 0 ? ScreenDpiY : 96);
    description.lfWeight = weight;
    description.lfFaceName = FontFaceName;
    return CreateFontIndirect(&description);
}

// Decides whether a message replaces the normal content. The conditions have to cover each case
// that MessageText puts into words, because PaintBuffered takes the message path on this result
// alone.
bool TodayItem::InMessageMode() const
{
    const bool nothing = listMode ? rows.empty() : g_pHeadlineModel->Headlines().empty();
    return CriticalStartFlag || !statusText.empty() || nothing || storageWarning;
}

// The order of the tests is the order of importance: a critical start hides a storage warning,
// which hides the status text. With an empty status text, viewIndex -1 tells "no view configured"
// apart from "nothing unread in this view".
std::u16string TodayItem::MessageText() const
{
    if (CriticalStartFlag)
        return kCriticalText;
    if (storageWarning)
        return warningText;
    if (statusText == kAboutStatus)
        return kAboutText + theSettings.GetString(Setting::AutoReloadLastRefreshDate);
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
    // BeginPaint has already validated the update region, so a nested paint is dropped here and
    // not repeated endlessly. EndPaint must still follow, as each BeginPaint needs its partner.
    if (painting || !windowDc) {
        EndPaint(window, &paint);
        return;
    }
    painting = TRUE;
    RECT area;
    GetClientRect(window, &area);
    // The window can be taller than the height the item was given; nothing is painted below that
    // height.
    area.bottom = std::min<LONG>(area.bottom, height);
    PaintBuffered(windowDc, area);
    EndPaint(window, &paint);
    painting = FALSE;
}

// Paints into a bitmap of the area's size first, so the window never shows half a picture.
void TodayItem::PaintBuffered(HDC windowDc, const RECT& area)
{
    // At least one pixel each way, because a zero size would make CreateCompatibleBitmap return a
    // monochrome bitmap.
    const int width = std::max<LONG>(area.right, 1);
    const int areaHeight = std::max<LONG>(area.bottom, 1);
    MemoryDC memory(windowDc);
    // Made from the window's DC and not from the memory DC: a new memory DC holds a 1 by 1
    // monochrome bitmap, and a bitmap compatible with it would have no colours.
    OwnedBitmap bitmap(CreateCompatibleBitmap(windowDc, width, areaHeight));
    // Declared after the bitmap and the DC, so it is destroyed before them; GDI objects must not
    // be deleted while they are selected into a DC.
    SelectedObject selectedBitmap(memory.Get(), bitmap.Get());
    HDC dc = memory.Get();
    PaintBackground(dc, area);
    const COLORREF color = TextColor();
    const int S = ItemScale;
    // In tab mode the menu button belongs to the strip window, which is why the text can start
    // further left there.
    if (!TabMode)
        DrawSkinBitmap(dc, menuButtonBitmap, 0, 0);
    const int textLeft = (TabMode ? kTabTextLeft : kTodayTextLeft) * S;
    SetTextColor(dc, color);
    // Cleared for each picture and set again in PaintHeadline when a link icon is drawn, so no
    // position survives from an earlier headline.
    m_linkTop = -1;
    if (InMessageMode())
        PaintMessage(dc, area, textLeft);
    else if (!AtListLevel())
        PaintHeadline(dc, area, textLeft, color);
    else
        PaintList(dc, area, textLeft, color);
    // Drawn after the content so that it lies on top. It appears on the list and on a headline
    // opened from it; mirrored moves it from the left edge to the right.
    if (listMode && !InMessageMode()) {
        const int backX = mirrored ? area.right - kBackZoneWidth * S : 0;
        DrawSkinBitmap(dc, backBitmap, backX, area.bottom - kBackBitmapOffset * S);
    }
    BitBlt(windowDc, 0, 0, width, areaHeight, dc, 0, 0, SRCCOPY);
}

void TodayItem::PaintBackground(HDC dc, const RECT& area)
{
    SetBkMode(dc, TRANSPARENT);
    // In tab mode the window that answers the TODAYM messages is the grandparent, otherwise the
    // parent. TextColor and PaintStripBuffered find their host in the same way.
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
    // The highlight covers the whole area, watermark included, so it has to come after the
    // watermark and before any text.
    if (ItemSelected && host) {
        OwnedBrush brush(CreateSolidBrush(COLORREF(SendMessage(host, TODAYM_GETCOLOR, TODAYCOLOR_HIGHLIGHT, 0))));
        FillRect(dc, &area, brush.Get());
    }
}

COLORREF TodayItem::TextColor()
{
    const HWND host = TabMode ? GetParent(GetParent(itemWindow)) : GetParent(itemWindow);
    // Selection is tested first because PaintBackground has then filled the area with the
    // highlight colour, and a headline colour of the user's might not show on it.
    if (ItemSelected && host)
        return COLORREF(SendMessage(host, TODAYM_GETCOLOR, TODAYCOLOR_HIGHLIGHTEDTEXT, 0));
    // 0 stands for "no colour set". RGB(0, 0, 0) is also 0, so plain black falls through to the
    // host's or the system's text colour.
    if (headlineColor != 0)
        return headlineColor;
    if (drawWatermark && host)
        return COLORREF(SendMessage(host, TODAYM_GETCOLOR, TODAYCOLOR_TEXT, 0));
    return GetSysColor(COLOR_WINDOWTEXT);
}

void TodayItem::PaintMessage(HDC dc, const RECT& area, int textLeft)
{
    const int S = ItemScale;
    // Repeats the precedence of MessageText, so that bold goes with the About text and not with an
    // error that is shown in its place.
    const bool about = statusText == kAboutStatus && !CriticalStartFlag && !storageWarning;
    OwnedFont font(MakeItemFont(about ? FW_BOLD : FW_NORMAL));
    SelectedObject selected(dc, font.Get());
    RECT rect { textLeft, kTextTop * S, area.right - kMessageRightMargin * S, area.bottom };
    DrawText(dc, MessageText(), &rect, DT_WORDBREAK | DT_NOPREFIX);
}

void TodayItem::DrawShadowedText(HDC dc, const std::u16string& text, RECT rect, UINT format, COLORREF color, bool fitted)
{
    // Takes the rectangle by value and copies the text for the fitted case, so the shadow pass
    // cannot change what the second pass draws.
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
        // The two low bits of shadowMode are separate shifts: 1 moves the shadow right, 2 moves it
        // down, 3 does both. The shadow goes first so that the coloured text covers it.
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
        // The icon scrolls with the title, so its stored top includes the scroll offset and can
        // become negative.
        m_linkTop = kTextTop * S - scrollOffset;
        m_linkUrl = headline->LinkUrl;
        if (TabMode && AlphaBlendProc)
            DrawBlendedBitmap(dc, webLinkBitmap, webLinkMask, textLeft, m_linkTop, kLinkIconSize, kLinkIconSize);
        else
            DrawSkinBitmap(dc, webLinkBitmap, textLeft, m_linkTop);
        titleLeft += kLinkShift * S;
    }
    // While headlines rotate unpaused the title gets one line and the description is left out.
    // Pausing brings back the wrapped title and the scrollable description.
    const bool rotatingOneLine = headlineMode && !paused;
    RECT titleRect { titleLeft, kTextTop * S - scrollOffset, area.right - kTitleRightMargin * S, area.bottom };
    const int titleBottom = PaintTitle(dc, headline->Title, titleRect, color, rotatingOneLine);
    if (reloadTextMetrics) {
        TEXTMETRIC metrics;
        GetTextMetrics(dc, &metrics);
        textLineHeight = std::max<int>(1, metrics.tmHeight / S);
        reloadTextMetrics = FALSE;
    }
    // Feed text may be escaped twice: "&amp;lt;" becomes "&lt;" in the first pass and "<" in the
    // second. Both passes run before HtmlToText, which could not recognise tags that are still
    // escaped.
    std::u16string description = HtmlToText(DecodeHtmlEntities(DecodeHtmlEntities(headline->ShortText)));
    if (showDescription && !description.empty() && !rotatingOneLine) {
        RECT rect { kDescriptionLeft * S, titleBottom + 2 * S, area.right - kTitleRightMargin * S, area.bottom };
        PaintDescription(dc, description, rect, color, area);
    } else if (paused) {
        // A paused headline without a description has nothing to scroll. Clearing scrollMax drops
        // the range of the previous headline, and the call still draws the arrows.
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
        // A single "X" gives the height of one line whatever the title holds, even if it is empty.
        DrawText(dc, u"X", &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        measured.right = rect.right;
        DrawShadowedText(dc, title, measured, DT_SINGLELINE | DT_NOPREFIX, color, true);
    } else {
        DrawText(dc, title, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        // DT_CALCRECT shrinks the rectangle to the measured text, so the full width is restored
        // before drawing. The bottom stays as measured and tells PaintHeadline where the
        // description begins.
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
        // rect.top has already been moved up by the scroll offset; adding it back keeps the room
        // the same at each scroll position. With area.bottom 120, an unscrolled top of 40 and S 1,
        // the room is 120 - 40 - 12 = 68, and a text 200 high gives scrollMax 132.
        const int room = area.bottom - (rect.top + scrollOffset) - 12 * S;
        const int textHeight = measured.bottom - measured.top;
        scrollMax = textHeight > room ? textHeight - room : 0;
        RECT full = rect;
        // DrawText clips to its rectangle, so the bottom is set from the full text height;
        // otherwise the lines scrolled into view would be cut off.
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
    // Equal values mean that there is no thumb; they stay so on both early returns below.
    thumbTop = thumbBottom = 0;
    if (range <= 0)
        return;
    const int trackX = mirrored ? 9 : area.right - kTrackOffset * S;
    RECT track { trackX, kArrowHeight * S, trackX + 2, area.bottom - kArrowHeight * S };
    if (track.bottom <= track.top)
        return;
    StripeFill(dc, &track, kTrackColor, kTrackStripe);
    const int trackHeight = track.bottom - track.top;
    // The thumb takes the share of the track that one page has of the whole, but at least three
    // pieces. For a track of 80, pageSize 68 and range 132 it is 80 * 68 / 200 = 27 high, and
    // position 66 puts it (80 - 27) * 66 / 132 = 26 below the track's top.
    const int thumbHeight = std::max(3 * kThumbStep * S, trackHeight * pageSize / std::max(1, pageSize + range));
    const int top = track.top + (trackHeight - thumbHeight) * position / range;
    const int thumbX = trackX - 3 * S;
    DrawSkinBitmap(dc, scrollerTopBitmap, thumbX, top);
    for (int y = top + kThumbStep * S; y < top + thumbHeight - kThumbStep * S; y += kThumbStep * S)
        DrawSkinBitmap(dc, scrollerMiddleBitmap, thumbX, y);
    // Drawn last because the middle pieces advance in fixed steps and the final one can reach into
    // this place.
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
    // Integer division snaps to the page that holds the selected row: row 8 with 6 rows per page
    // gives 8 / 6 * 6 = 6, so rows 6 to 11 are visible. The list moves by whole pages, not by
    // single rows.
    firstVisibleRow = selectedRow / rowsPerPage * rowsPerPage;
    lastVisibleRow = std::min(firstVisibleRow + rowsPerPage, int(rows.size())) - 1;
}

void TodayItem::PaintList(HDC dc, const RECT& area, int textLeft, COLORREF color)
{
    // Must come first: it sets rowsPerPage and firstVisibleRow, which the scroll bar needs, and
    // leaves rowsPerPage at 1 or more, so the divisions below are defined.
    PaintListRows(dc, area, textLeft, color);
    if (int(rows.size()) > rowsPerPage) {
        // Rounds up: 25 rows at 6 per page make (25 + 5) / 6 = 5 pages. The bar then counts in
        // pages, with positions 0 to 4 and a page size of 1.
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
        // Kept in unscaled units and at least 1, since rowHeight divides the area below. The
        // division truncates: a height of 27 at S 2 is stored as 13 and gives rows of 26 pixels.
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
            // The band starts at textLeft and not at the indent, so a selected child row is
            // highlighted over the same width as a feed row.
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
    // The first piece is made a string because + cannot join two character arrays. A collapsed
    // feed with 3 unread of 20 items reads "+ News [3|20] " when the counts are switched on.
    std::u16string text = std::u16string(row.Expanded ? u"-" : u"+") + u" " + row.Title;
    if (theSettings.GetInt(Setting::GeneralShowUnread) != 0)
        text += u" [" + IntegerToText(row.UnreadCount) + u"|" + IntegerToText(row.ItemCount) + u"] ";
    return text;
}
