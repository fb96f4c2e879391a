// Tab mode: the item window in the tab host's tab area and the control strip with the menu
// button and the current view's label.

#include "today/TodayItem.h"

#include "controls/DrawingHelpers.h"
#include "controls/ScreenMetrics.h"
#include "engine/system/SystemHelpers.h"
#include "platform/ui/GdiOwners.h"
#include "today/TodayPlugin.h"

#include <algorithm>

namespace {

// Runs the item inside a host's tab area with two sibling windows: the item itself and a control
// strip. CreateTab sets the state, registers both window classes and creates both windows;
// ShowTab, MoveTab and DestroyTab then act on the stored handles and skip a window that does not
// exist. The strip's messages reach the object through theTodayItem. Its taps open one of two
// menus, and its paint draws the button and the view label off-screen first.
constexpr int kStripMenuZone = 35;
constexpr int kFieldLeft = 40;
constexpr int kFieldRightMargin = 10;
constexpr int kFieldRightLimit = 120;
// The width of the pieces from MakeStripResource; the pitch of 8 below matches the width passed to
// DrawBlendedBitmap for the skin's pieces.
constexpr int kPiecePitch = 5;
constexpr int kBlendedPiecePitch = 8;

LRESULT TabControlWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The window procedure is a plain function and can be called while there is no item object;
    // default handling covers that time.
    if (!theTodayItem)
        return DefWindowProc(window, message, wParam, lParam);
    return theTodayItem->StripWindowProc(window, message, wParam, lParam);
}

} // namespace

void TodayItem::RegisterStripClass()
{
    // RegisterClass fails for a name that is already registered, so a class left from an earlier
    // tab is removed first.
    UnregisterClass(kStripClassName);
    WNDCLASS windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &TabControlWndProc;
    windowClass.lpszClassName = kStripClassName;
    RegisterClass(windowClass);
}

HWND TodayItem::CreateTab(HWND host, int x, int y, int width, int height, int stripX, int stripY, int stripWidth,
    int stripHeight, HWND* stripOut)
{
    MarkCriticalStart();
    TabMode = TRUE;
    // The height here is the parameter, which hides the member of the same name.
    ResetWindowFields(height);
    tabHeight = height;
    DetectPlatform();
    drawWatermark = TRUE;
    InitScreenDpi();
    // The class must exist before CreateWindowEx can use its name; the same holds for the strip's
    // class and window below.
    RegisterItemClass();
    itemWindow = CreateWindowEx(0, kItemClassName, kItemWindowTitle, WS_CHILD | WS_VISIBLE, x, y, width, height, host, 0);
    theSettings.SetInt(Setting::TodayHWND, int(itemWindow));
    TakeOverRunningDownload();
    RegisterStripClass();
    stripWindow = CreateWindowEx(0, kStripClassName, kStripWindowTitle, WS_CHILD | WS_VISIBLE, stripX, stripY,
        stripWidth, stripHeight, host, 0);
    needsRedraw = TRUE;
    if (!runActive)
        statusText = u"Building View Listing...";
    if (stripOut)
        *stripOut = stripWindow;
    return itemWindow;
}

void TodayItem::DestroyTab()
{
    // WM_DESTROY (OnDestroy) stops the tick, unregisters the item's class and forgets the window.
    if (itemWindow)
        DestroyWindow(itemWindow);
    if (stripWindow) {
        // The item window goes first because this call also frees bitmaps that its painting uses.
        FreeTabSkin();
        DestroyWindow(stripWindow);
        // Windows refuses to unregister a class that still has a window, so the strip has to be
        // destroyed before this.
        UnregisterClass(kStripClassName);
        // Makes a second call skip this block.
        stripWindow = 0;
    }
}

void TodayItem::ShowTab(BOOL show)
{
    if (itemWindow) {
        if (show) {
            // The tick may still be running from before, since hiding goes through
            // StopTickUnlessScheduled, which can leave it on.
            if (!tickRunning)
                StartTick();
            active = TRUE;
            ShowWindow(itemWindow, SW_SHOW);
            BringWindowToTop(itemWindow);
        } else {
            active = FALSE;
            StopTickUnlessScheduled();
            ShowWindow(itemWindow, SW_HIDE);
        }
    }
    if (stripWindow) {
        ShowWindow(stripWindow, show ? SW_SHOW : SW_HIDE);
        if (show)
            BringWindowToTop(stripWindow);
    }
}

BOOL TodayItem::MoveTab(int x, int y, int width, int newHeight)
{
    tabHeight = height;
    // Set before MoveWindow, which repaints at once when its last argument is TRUE; PaintTodayItem
    // cuts its area off at this height.
    height = newHeight;
    if (!itemWindow)
        return 0;
    return MoveWindow(itemWindow, x, y, width, newHeight, TRUE);
}

LRESULT TodayItem::StripWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MEASUREITEM:
    case WM_DRAWITEM: return OnMenuMessage();
    // Goes on to DefWindowProc after painting. That is harmless after a finished paint, and it
    // validates the region when PaintTabControl returns early without calling BeginPaint.
    case WM_PAINT: PaintTabControl(window); break;
    // Reports the background as erased: the paint covers the whole client area, and an erase
    // before it would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_DESTROY:
    case WM_WINDOWPOSCHANGED: return 0;
    case WM_COMMAND: OnCommand(LOWORD(wParam)); break;
    case WM_LBUTTONDOWN: StripTap(GET_X_LPARAM(lParam)); break;
    case WM_TODAYCUSTOM_QUERYREFRESHCACHE: return OnQueryRefreshCache(reinterpret_cast<TODAYLISTITEM*>(lParam));
    default: break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

void TodayItem::StripTap(int x)
{
    // Both menus stay closed while a download is running.
    if (downloading)
        return;
    // The zone grows with the scale: at ItemScale 2 the first 70 pixels open the main menu and the
    // rest of the strip opens the views.
    if (x < kStripMenuZone * ItemScale)
        ShowMainMenu();
    else
        ShowViewsMenu();
}

void TodayItem::PaintTabControl(HWND strip)
{
    if (paintingStrip)
        return;
    paintingStrip = TRUE;
    PAINTSTRUCT paint;
    HDC windowDc = BeginPaint(strip, &paint);
    if (windowDc)
        PaintStripBuffered(strip, windowDc);
    EndPaint(strip, &paint);
    paintingStrip = FALSE;
}

void TodayItem::PaintStripBuffered(HWND strip, HDC windowDc)
{
    MemoryDC memory(windowDc);
    if (!memory)
        return;
    const int S = ItemScale;
    RECT client;
    GetClientRect(strip, &client);
    OwnedBitmap bitmap(
        CreateCompatibleBitmap(windowDc, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1)));
    SelectedObject selectedBitmap(memory.Get(), bitmap.Get());
    HDC dc = memory.Get();
    TODAYDRAWWATERMARKINFO info;
    info.hdc = dc;
    info.rc = client;
    info.hwnd = strip;
    const HWND host = GetParent(GetParent(strip));
    if (host)
        SendMessage(host, TODAYM_DRAWWATERMARK, 0, reinterpret_cast<LPARAM>(&info));
    else
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    int points = BaseFontPoints();
    // The same correction as in MakeItemFont: the DPI does not enlarge the text on such a screen,
    // but the bitmaps are doubled.
    if (realVga && highResSkin)
        points *= S;
    LOGFONT description;
    description.lfHeight = FontHeightFromPoints(points, GetDeviceCaps(dc, LOGPIXELSY));
    description.lfWeight = FW_NORMAL;
    OwnedFont font(CreateFontIndirect(&description));
    SelectedObject selectedFont(dc, font.Get());
    RECT field = client;
    field.left = client.left + kFieldLeft * S;
    // The field ends 10 units before the strip's edge but no further than 120. At S 1 a strip 240
    // wide gives min(230, 120) = 120, so the field runs from 40 to 120.
    field.right = std::min<LONG>(client.right - kFieldRightMargin * S, kFieldRightLimit * S);
    PaintStripField(dc, field);
    RECT label = field;
    InflateRect(&label, -3, -3);
    label.top += 2 * S;
    SetTextColor(dc, tabTextColor);
    // A copy, so that fitting the label cannot alter viewLabel for the next paint.
    std::u16string text = viewLabel;
    DrawTextFitted(dc, text, &label, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX, FALSE);
    BitBlt(windowDc, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
}

// The menu button and the label field: the library's own pieces, or the host's blended skin.
void TodayItem::PaintStripField(HDC dc, const RECT& field)
{
    const int S = ItemScale;
    if (!AlphaBlendProc) {
        DrawResourceBitmap(dc, MenuButtonResource, 0, 0);
        DrawResourceBitmap(dc, FieldLeftResource, field.left, 0);
        DrawResourceBitmap(dc, FieldRightResource, field.right - kPiecePitch * S, 0);
        // The min keeps the last middle piece next to the right end piece. For a field from 40 to
        // 118 the steps run from 45 to 110, and the last one is moved back to 108: it overlaps its
        // neighbour and not the end piece, which is already drawn.
        for (int x = field.left + kPiecePitch * S; x < field.right - kPiecePitch * S; x += kPiecePitch * S)
            DrawResourceBitmap(dc, FieldMiddleResource, std::min<int>(x, field.right - 2 * kPiecePitch * S), 0);
        return;
    }
    DrawBlendedBitmap(dc, menuButtonBitmap, menuButtonMask, 0, 0, 38, 20);
    DrawBlendedBitmap(dc, blankLeftBitmap, blankLeftMask, field.left, 0, 8, 20);
    DrawBlendedBitmap(dc, blankRightBitmap, blankRightMask, field.right - kBlendedPiecePitch * S, 0, 8, 20);
    // The same tiling with a pitch of 8: from 40 to 120 the middle pieces start at 48 and end with
    // 104, exactly where the limit lies, so none has to move.
    for (int x = field.left + kBlendedPiecePitch * S; x < field.right - kBlendedPiecePitch * S; x += kBlendedPiecePitch * S)
        DrawBlendedBitmap(dc, blankMiddleBitmap, blankMiddleMask,
            std::min<int>(x, field.right - 2 * kBlendedPiecePitch * S), 0, 8, 20);
}
