/*
 * Runs one main window that stacks plug-in item windows from top to bottom, with a tab host in the
 * room below them. The window procedure is a plain function, so it reaches the object through
 * g_screen, which Create sets and Destroy clears. Items are read from the registry and their
 * modules make the child windows; a timer then polls them, and each poll ends in a new layout.
 * Keys go to the selected item first and move the selection only when it declines them. A registry
 * change notice unloads all the items and loads them afresh.
 */
#include "platform/hosts/TodayScreen/TodayScreen.h"

#include "platform/core/Registry.h"
#include "platform/core/Strings.h"

#include <algorithm>

namespace {

constexpr int kNoItemsMargin = 12;
constexpr DWORD kCustomItemType = 4;
// The tab host takes the room below the items, at least this much of it.
constexpr int kTabHostMinimumHeight = 120;

CTodayScreen* g_screen = nullptr;

// Linear step between two channel values: step 0 gives from, step == steps gives to. From 200 to
// 100 at step 80 of 320 is 200 - 25 = 175. A steps of 0 divides by 1 instead.
BYTE Blend(BYTE from, BYTE to, int step, int steps)
{
    return BYTE(from + (int(to) - int(from)) * step / std::max(1, steps));
}

} // namespace

LRESULT TodayScreenProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!g_screen || (g_screen->m_window != 0 && g_screen->m_window != window))
        return DefWindowProc(window, message, wParam, lParam);
    // Messages of the creation come before CreateWindowEx has returned the handle.
    g_screen->m_window = window;
    return g_screen->OnMessage(message, wParam, lParam);
}

// Paints row by row, taking each colour from the row's place on the whole screen, so a child
// window continues the gradient behind it. With screenTop 60, row 10 of the child is coloured as
// screen row 70. Rows beyond either end get the end colour.
void PaintTodayWatermark(HDC dc, const RECT& rect, int screenTop, int screenHeight)
{
    for (int y = rect.top; y < rect.bottom; ++y) {
        const int step = std::clamp(screenTop + y, 0, screenHeight);
        const COLORREF color = RGB(Blend(GetRValue(CTodayScreen::kWatermarkTop), GetRValue(CTodayScreen::kWatermarkBottom), step, screenHeight),
            Blend(GetGValue(CTodayScreen::kWatermarkTop), GetGValue(CTodayScreen::kWatermarkBottom), step, screenHeight),
            Blend(GetBValue(CTodayScreen::kWatermarkTop), GetBValue(CTodayScreen::kWatermarkBottom), step, screenHeight));
        HBRUSH brush = CreateSolidBrush(color);
        RECT line { rect.left, y, rect.right, y + 1 };
        FillRect(dc, &line, brush);
        DeleteObject(brush);
    }
}

CTodayScreen::~CTodayScreen()
{
    Destroy();
}

bool CTodayScreen::Create(int width, int height)
{
    EnsureApplication();
    // Set before CreateWindowEx, because messages sent during creation already pass through the
    // procedure. When creation fails, this pointer and the window class stay until Destroy, which
    // the destructor also runs.
    g_screen = this;
    m_width = width;
    m_height = height;
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = &TodayScreenProcedure;
    windowClass.lpszClassName = std::u16string(kTodayScreenClassName);
    RegisterClass(windowClass);
    m_window = CreateWindowEx(0, std::u16string(kTodayScreenClassName), kTitle, WS_VISIBLE, 0, 0, width, height, 0, 0);
    if (!m_window)
        return false;
    SetForegroundWindow(m_window);
    SetFocus(m_window);
    LoadItems();
    SetTimer(m_window, kPollTimer, kPollMilliseconds);
    return true;
}

// Can run twice, on WM_CLOSE and again from the destructor: the second time m_window is 0 and the
// items are left alone. The items are unloaded while their parent window still exists.
void CTodayScreen::Destroy()
{
    if (m_window) {
        UnloadItems();
        const HWND window = m_window;
        DestroyWindow(window);
        m_window = 0;
    }
    UnregisterClass(std::u16string(kTodayScreenClassName));
    if (g_screen == this)
        g_screen = nullptr;
}

// --- Items ---------------------------------------------------------------------------------------

void CTodayScreen::LoadItems()
{
    // Modules are gathered and sorted first and their entry functions called afterwards, so
    // windows are made in display order. Each record is held through a pointer, so its address,
    // which the entry function receives, stays the same until UnloadItems.
    std::vector<std::unique_ptr<TodayScreenItem>> found;
    for (const std::u16string& name : RegistrySubkeyNames(HKEY_LOCAL_MACHINE, kTodayItemsKey)) {
        const std::u16string key = std::u16string(kTodayItemsKey) + u"\\" + name;
        // A missing Type counts as a custom item, whereas a missing Enabled below counts as
        // disabled.
        if (RegistryReadDword(HKEY_LOCAL_MACHINE, key, u"Type").value_or(kCustomItemType) != kCustomItemType)
            continue;
        const std::u16string path = RegistryReadString(HKEY_LOCAL_MACHINE, key, u"DLL").value_or(u"");
        if (path.empty())
            continue;
        auto item = std::make_unique<TodayScreenItem>();
        item->record.fEnabled = RegistryReadDword(HKEY_LOCAL_MACHINE, key, u"Enabled").value_or(0) != 0;
        item->record.dwOrder = RegistryReadDword(HKEY_LOCAL_MACHINE, key, u"Order").value_or(0);
        std::copy_n(name.begin(), std::min<std::size_t>(name.size(), kTodayItemNameLength - 1), item->record.szName);
        // The record takes at most 259 characters of the path; LoadLibrary below gets the whole of
        // it.
        std::copy_n(path.begin(), std::min<std::size_t>(path.size(), 259), item->record.szDLLPath);
        // A disabled item's module is not even loaded.
        if (!item->record.fEnabled)
            continue;
        item->record.hinstDLL = LoadLibrary(path);
        if (!item->record.hinstDLL)
            continue;
        // May be null: the item then stays in the list without a window, and its module is freed
        // with the others.
        item->entry = reinterpret_cast<TodayItemEntryFunction>(GetProcAddress(item->record.hinstDLL, kTodayItemEntryName));
        found.push_back(std::move(item));
    }
    // Stable, so items of equal order, such as several with none given (0), keep the order in
    // which the registry listed them.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a->record.dwOrder < b->record.dwOrder; });
    m_items = std::move(found);
    for (auto& item : m_items)
        if (item->entry)
            item->record.hwndCustom = item->entry(&item->record, m_window);
    // The full-window rectangle is provisional: PollItems ends in LayoutItems, which moves the tab
    // host below the items.
    m_tabHost.Create(m_window, RECT { 0, 0, m_width, m_height });
    PollItems();
}

void CTodayScreen::UnloadItems()
{
    // Windows first: their procedures live in the modules.
    m_tabHost.Destroy();
    for (auto& item : m_items) {
        if (item->record.hwndCustom)
            DestroyWindow(item->record.hwndCustom);
        item->record.hwndCustom = 0;
    }
    for (auto& item : m_items)
        if (item->record.hinstDLL)
            FreeLibrary(item->record.hinstDLL);
    m_items.clear();
    // The selection is an index into m_items, so it must not outlive the list.
    m_selected = -1;
}

void CTodayScreen::Reload()
{
    UnloadItems();
    LoadItems();
    InvalidateRect(m_window, nullptr, TRUE);
}

// True when an item reports a change. Each item is handed its own record, and the layout that
// follows reads the height from it, so a height written there takes effect in the same poll.
bool CTodayScreen::PollItems()
{
    bool changed = false;
    for (auto& item : m_items) {
        if (item->record.hwndCustom
            && SendMessage(item->record.hwndCustom, WM_TODAYCUSTOM_QUERYREFRESHCACHE, 0, reinterpret_cast<LPARAM>(&item->record)))
            changed = true;
    }
    LayoutItems();
    return changed;
}

void CTodayScreen::LayoutItems()
{
    int y = 0;
    for (auto& item : m_items) {
        if (!item->record.hwndCustom)
            continue;
        RECT current;
        GetWindowRect(item->record.hwndCustom, &current);
        POINT topLeft { current.left, current.top };
        ScreenToClient(m_window, &topLeft);
        const int height = int(item->record.cyp);
        // Only a window whose place or size differs is moved, which spares the others a repaint at
        // every poll.
        if (topLeft.x != 0 || topLeft.y != y || current.right - current.left != m_width || current.bottom - current.top != height)
            MoveWindow(item->record.hwndCustom, 0, y, m_width, height, TRUE);
        y += height;
    }
    // The bottom edge may lie below the screen. With a height of 320, items ending at 60 give a
    // bottom of 320, but items ending at 250 give 370.
    if (m_tabHost.Window())
        m_tabHost.Move(RECT { 0, y, m_width, std::max(m_height, y + kTabHostMinimumHeight) });
}

// --- Messages ------------------------------------------------------------------------------------

LRESULT CTodayScreen::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: PaintScreen(); return 0;
    // Reported as erased, since PaintScreen covers the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_TIMER: if (wParam == kPollTimer) PollItems(); return 0;
    case WM_KEYDOWN: OnKey(UINT(wParam)); return 0;
    case WM_ACTIVATE: OnActivate(wParam); return 0;
    case WM_WININICHANGE: if (wParam == SPI_SETTODAYITEMS) Reload(); return 0;
    case TODAYM_GETCOLOR: return ThemeColor(wParam);
    case TODAYM_DRAWWATERMARK: return DrawWatermark(reinterpret_cast<const TODAYDRAWWATERMARKINFO*>(lParam));
    case TODAYM_TOOKSELECTION: return 0;
    case WM_CLOSE: Destroy(); PostQuitMessage(0); return 0;
    default: break;
    }
    return DefWindowProc(m_window, message, wParam, lParam);
}

void CTodayScreen::PaintScreen()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_window, &paint);
    if (dc) {
        RECT client;
        GetClientRect(m_window, &client);
        PaintTodayWatermark(dc, client, 0, m_height);
        if (ShowsNothing())
            PaintNoItemsText(dc, client);
    }
    EndPaint(m_window, &paint);
}

// Counts windows, not list entries: an item whose entry function is absent or returned no window
// does not fill the screen.
bool CTodayScreen::ShowsNothing() const
{
    const bool anyItem = std::any_of(m_items.begin(), m_items.end(), [](const auto& item) { return item->record.hwndCustom != 0; });
    return !anyItem && m_tabHost.Tabs().empty();
}

// An empty screen says how to fill it rather than looking broken.
void CTodayScreen::PaintNoItemsText(HDC dc, const RECT& client) const
{
    RECT text { client.left + kNoItemsMargin, client.top + kNoItemsMargin, client.right - kNoItemsMargin, client.bottom - kNoItemsMargin };
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kTextColor);
    SelectedObject font(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawText(dc, kNoItemsText, &text, DT_CENTER | DT_WORDBREAK);
}

// An unknown index gives 0, which a caller cannot tell from black.
LRESULT CTodayScreen::ThemeColor(WPARAM index) const
{
    switch (index) {
    case TODAYCOLOR_TEXT: return kTextColor;
    case TODAYCOLOR_HIGHLIGHT: return kHighlightColor;
    case TODAYCOLOR_HIGHLIGHTEDTEXT: return kHighlightedTextColor;
    default: return 0;
    }
}

LRESULT CTodayScreen::DrawWatermark(const TODAYDRAWWATERMARKINFO* info)
{
    if (!info || !info->hdc)
        return FALSE;
    POINT origin { 0, 0 };
    ClientToScreen(info->hwnd, &origin);
    POINT screenOrigin { 0, 0 };
    ClientToScreen(m_window, &screenOrigin);
    // Both origins are in screen coordinates, so their difference is the item's top within this
    // window: 96 - 26 = 70, whatever the window's own position.
    PaintTodayWatermark(info->hdc, info->rc, origin.y - screenOrigin.y, m_height);
    return TRUE;
}

void CTodayScreen::OnActivate(WPARAM wParam)
{
    for (auto& item : m_items)
        if (item->record.hwndCustom)
            SendMessage(item->record.hwndCustom, WM_ACTIVATE, wParam, 0);
}

void CTodayScreen::OnKey(UINT key)
{
    // The tab host gets these keys only when the list is empty; even an item without a window
    // keeps them from it.
    if (m_tabHost.Window() && m_selected < 0 && (key == VK_UP || key == VK_DOWN || key == VK_RETURN) && m_items.empty()) {
        m_tabHost.HotKey(key);
        return;
    }
    if (m_selected >= 0 && m_selected < int(m_items.size())) {
        const HWND item = m_items[std::size_t(m_selected)]->record.hwndCustom;
        if (key == VK_RETURN) {
            SendMessage(item, WM_TODAYCUSTOM_ACTION, 0, 0);
            return;
        }
        // A nonzero answer means the item used the key itself, for instance to move within its own
        // rows; otherwise Up and Down go on to MoveSelection.
        if (SendMessage(item, WM_TODAYCUSTOM_USERNAVIGATION, key, 0))
            return;
    }
    if (key == VK_UP || key == VK_DOWN)
        MoveSelection(key == VK_DOWN ? 1 : -1, key);
}

// Looks in the direction of step for the next item that accepts the selection, skipping those
// without a window or that refuse. With nothing selected, Down starts at the first item and Up at
// the last.
void CTodayScreen::MoveSelection(int step, UINT key)
{
    const int count = int(m_items.size());
    int next = m_selected;
    for (int tries = 0; tries < count; ++tries) {
        next = next < 0 ? (step > 0 ? 0 : count - 1) : next + step;
        if (next < 0 || next >= count)
            break;
        const HWND item = m_items[std::size_t(next)]->record.hwndCustom;
        if (item && SendMessage(item, WM_TODAYCUSTOM_RECEIVEDSELECTION, key, 0)) {
            // The old item is told only once a new one has accepted.
            if (m_selected >= 0 && m_selected < count && m_selected != next)
                SendMessage(m_items[std::size_t(m_selected)]->record.hwndCustom, WM_TODAYCUSTOM_LOSTSELECTION, 0, 0);
            m_selected = next;
            return;
        }
    }
    // No item accepted, or the walk left the list: with three items and index 2 selected, Down
    // reaches 3 and clears the selection, and the next Down starts again at 0.
    if (m_selected >= 0 && m_selected < count)
        SendMessage(m_items[std::size_t(m_selected)]->record.hwndCustom, WM_TODAYCUSTOM_LOSTSELECTION, 0, 0);
    m_selected = -1;
}
