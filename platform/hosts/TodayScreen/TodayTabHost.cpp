// The tab host: one window inside the Today screen that shows one tab module at a time. Each
// tab gets the strip at the top of the host and the area below it.

#include "platform/hosts/TodayScreen/TodayScreen.h"

#include "platform/core/Registry.h"

#include <algorithm>

namespace {

constexpr char16_t kTabHostClassName[] = u"TodayTabHost";

// A name the module does not export gives null, so a pointer from here has to be tested before it
// is called.
template<typename Function>
Function Export(HINSTANCE module, const char* name)
{
    return reinterpret_cast<Function>(GetProcAddress(module, name));
}

} // namespace

// Keeps no state of its own: what the tabs ask for and the host's own background are both answered
// by the parent window.
LRESULT CTodayTabHost::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Reporting the erase as done stops the default fill, which would flash before WM_PAINT draws
    // the watermark over the whole client area.
    if (message == WM_ERASEBKGND)
        return 1;
    // The theme requests of the tabs go to the host's parent, the screen.
    if (message == TODAYM_GETCOLOR || message == TODAYM_DRAWWATERMARK)
        return SendMessage(GetParent(window), message, wParam, lParam);
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (dc) {
            RECT client;
            GetClientRect(window, &client);
            TODAYDRAWWATERMARKINFO info { dc, client, window };
            SendMessage(GetParent(window), TODAYM_DRAWWATERMARK, 0, reinterpret_cast<LPARAM>(&info));
        }
        // Runs even without a context, since it closes what BeginPaint opened.
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

CTodayTabHost::~CTodayTabHost()
{
    Destroy();
}

// The window has to exist before the tabs load, because each tab is created as its child and sized
// from its client area. It stays hidden until at least one tab has loaded; if none does, Destroy
// takes window and class away again.
void CTodayTabHost::Create(HWND screen, const RECT& rect)
{
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = &CTodayTabHost::Procedure;
    windowClass.lpszClassName = kTabHostClassName;
    RegisterClass(windowClass);
    m_window = CreateWindowEx(0, kTabHostClassName, u"PocketBreeze", WS_CHILD, rect.left, rect.top,
        rect.right - rect.left, rect.bottom - rect.top, screen, 0);
    LoadTabs();
    if (m_tabs.empty()) {
        Destroy();
        return;
    }
    ShowWindow(m_window, SW_SHOW);
    // Takes effect because m_selected is still -1 here; SelectTab ignores an index that is already
    // selected.
    SelectTab(0);
}

// Gathers the enabled entries first and loads them only after sorting, so the order in m_tabs, and
// with it each tab index, follows Order. A tab that fails to load is passed over and takes no
// index.
void CTodayTabHost::LoadTabs()
{
    struct Registered {
        std::u16string path;
        DWORD order = 0;
    };
    std::vector<Registered> registered;
    for (const std::u16string& name : RegistrySubkeyNames(HKEY_CURRENT_USER, kTabSettingsKey)) {
        const std::u16string key = std::u16string(kTabSettingsKey) + u"\\" + name;
        // A missing Enabled value counts as 0, so a tab has to be turned on explicitly.
        if (RegistryReadDword(HKEY_CURRENT_USER, key, u"Enabled").value_or(0) == 0)
            continue;
        registered.push_back({ RegistryReadString(HKEY_CURRENT_USER, key, u"DLL").value_or(u""),
            RegistryReadDword(HKEY_CURRENT_USER, key, u"Order").value_or(0) });
    }
    // Equal orders keep the order in which the registry listed them: A=2, B=0, C=0 loads as B, C,
    // A. A missing Order counts as 0 and sorts to the front.
    std::stable_sort(registered.begin(), registered.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    for (const Registered& tab : registered)
        if (!tab.path.empty())
            LoadTab(tab.path);
}

bool CTodayTabHost::LoadTab(const std::u16string& path)
{
    auto tab = std::make_unique<TodayTab>();
    tab->module = LoadLibrary(path);
    if (!tab->module)
        return false;
    tab->create = Export<TabCreateFunction>(tab->module, kTabCreateName);
    tab->destroy = Export<TabVoidFunction>(tab->module, kTabDestroyName);
    tab->show = Export<TabVoidFunction>(tab->module, kTabShowName);
    tab->hide = Export<TabVoidFunction>(tab->module, kTabHideName);
    tab->move = Export<TabMoveFunction>(tab->module, kTabMoveName);
    tab->hotKeyDown = Export<TabHotKeyFunction>(tab->module, kTabHotKeyDownName);
    tab->hotKeyUp = Export<TabHotKeyFunction>(tab->module, kTabHotKeyUpName);
    tab->hotKeyEnter = Export<TabHotKeyFunction>(tab->module, kTabHotKeyEnterName);
    tab->showAbout = Export<TabVoidFunction>(tab->module, kTabShowAboutName);
    tab->showSettings = Export<TabVoidFunction>(tab->module, kTabShowSettingsName);
    tab->apiVersion = Export<TabVersionFunction>(tab->module, kTabApiVersionName);
    // Only the create export is required; the module is released at once because no TodayTab will
    // be kept to free it later.
    if (!tab->create) {
        FreeLibrary(tab->module);
        return false;
    }
    // With a host of 240 by 200, the tab gets x 0, y 20, width 240, height 180, and its strip gets
    // 0, 0, 240, 20.
    const RECT area = TabArea();
    const RECT strip = StripArea();
    tab->window = tab->create(m_window, area.left, area.top, area.right - area.left, area.bottom - area.top, strip.left,
        strip.top, strip.right - strip.left, strip.bottom - strip.top, &tab->strip, 0);
    // Every tab starts hidden, so that SelectTab alone decides which one is seen.
    if (tab->hide)
        tab->hide();
    m_tabs.push_back(std::move(tab));
    return true;
}

// Each tab's destroy runs before its module is freed, as the function lies in that module, and the
// class goes last, since it cannot be unregistered while a window uses it. A repeated call finds
// no tabs and no window, which the destructor relies on.
void CTodayTabHost::Destroy()
{
    for (auto& tab : m_tabs) {
        if (tab->destroy)
            tab->destroy();
        FreeLibrary(tab->module);
    }
    m_tabs.clear();
    m_selected = -1;
    if (m_window)
        DestroyWindow(m_window);
    m_window = 0;
    UnregisterClass(kTabHostClassName);
}

RECT CTodayTabHost::TabArea() const
{
    RECT client {};
    GetClientRect(m_window, &client);
    return RECT { 0, kStripHeight, client.right, client.bottom };
}

RECT CTodayTabHost::StripArea() const
{
    RECT client {};
    GetClientRect(m_window, &client);
    return RECT { 0, 0, client.right, kStripHeight };
}

// The old tab is hidden before the new one is shown, so two never show together. An index out of
// range changes nothing.
void CTodayTabHost::SelectTab(int index)
{
    if (index < 0 || index >= int(m_tabs.size()) || index == m_selected)
        return;
    if (m_selected >= 0 && m_tabs[std::size_t(m_selected)]->hide)
        m_tabs[std::size_t(m_selected)]->hide();
    m_selected = index;
    if (m_tabs[std::size_t(index)]->show)
        m_tabs[std::size_t(index)]->show();
}

void CTodayTabHost::Move(const RECT& rect)
{
    if (!m_window)
        return;
    RECT current;
    GetClientRect(m_window, &current);
    if (current.right == rect.right - rect.left && current.bottom == rect.bottom - rect.top)
        return;
    MoveWindow(m_window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    // Read after MoveWindow, because TabArea measures the host's current client area.
    const RECT area = TabArea();
    for (auto& tab : m_tabs)
        if (tab->move)
            tab->move(area.left, area.top, area.right - area.left, area.bottom - area.top);
}

void CTodayTabHost::HotKey(UINT key)
{
    if (m_selected < 0)
        return;
    // The index is valid here: SelectTab checks its range, and Destroy resets it together with the
    // list.
    TodayTab& tab = *m_tabs[std::size_t(m_selected)];
    // Any other key, or a tab without the matching export, is ignored.
    TabHotKeyFunction function = key == VK_DOWN ? tab.hotKeyDown : key == VK_UP ? tab.hotKeyUp : key == VK_RETURN ? tab.hotKeyEnter : nullptr;
    if (function)
        function(1);
}
