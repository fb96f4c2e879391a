#pragma once
// The Today screen of this platform: a top-level window that loads the registered item
// modules, hands each its item record, lays the items out by the heights they report, paints
// the theme behind them and passes the selection and navigation keys on; and, inside it, the
// tab host, which shows tab modules one at a time through their named exports.

#include "platform/ui/Today.h"
#include "platform/ui/Windows.h"

#include <memory>
#include <string>
#include <vector>

// One Today screen a user: a start while one runs brings that one back (restored from the
// taskbar, raised) and ends (CStartHandOver). Starts at the same moment take turns on this mutex.
inline constexpr char16_t kTodayScreenStartMutexName[] = u"TodayScreenStartMutex";
inline constexpr DWORD kTodayScreenStartWaitMs = 60000;

// One tab module of the tab host.
struct TodayTab {
    HINSTANCE module = nullptr;
    HWND window = 0;
    HWND strip = 0;
    TabCreateFunction create = nullptr;
    TabVoidFunction destroy = nullptr;
    TabVoidFunction show = nullptr;
    TabVoidFunction hide = nullptr;
    TabMoveFunction move = nullptr;
    TabHotKeyFunction hotKeyDown = nullptr;
    TabHotKeyFunction hotKeyUp = nullptr;
    TabHotKeyFunction hotKeyEnter = nullptr;
    TabVoidFunction showAbout = nullptr;
    TabVoidFunction showSettings = nullptr;
    TabVersionFunction apiVersion = nullptr;
};

class CTodayTabHost final {
public:
    CTodayTabHost() = default;
    ~CTodayTabHost();
    CTodayTabHost(const CTodayTabHost&) = delete;
    CTodayTabHost& operator=(const CTodayTabHost&) = delete;

    // Loads the enabled tabs into a host window at the rectangle and shows the first. Without
    // an enabled tab that loads there is no host window: the screen stays uncovered.
    void Create(HWND screen, const RECT& rect);
    void Destroy();
    HWND Window() const { return m_window; }
    const std::vector<std::unique_ptr<TodayTab>>& Tabs() const { return m_tabs; }
    int SelectedTab() const { return m_selected; }
    void SelectTab(int index);
    // Moves the host and its tab areas.
    void Move(const RECT& rect);
    // The D-pad while the tab host has the keys: down, up and action.
    void HotKey(UINT key);

    // Height of the control strip of each tab.
    static constexpr int kStripHeight = 20;

private:
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void LoadTabs();
    bool LoadTab(const std::u16string& path);
    RECT TabArea() const;
    RECT StripArea() const;

    HWND m_window = 0;
    std::vector<std::unique_ptr<TodayTab>> m_tabs;
    int m_selected = -1;
};

// One item of the screen.
struct TodayScreenItem {
    TODAYLISTITEM record;
    TodayItemEntryFunction entry = nullptr;
};

class CTodayScreen final {
public:
    CTodayScreen() = default;
    ~CTodayScreen();
    CTodayScreen(const CTodayScreen&) = delete;
    CTodayScreen& operator=(const CTodayScreen&) = delete;

    // Creates the screen window (class DesktopExplorerWindow) and loads the items and tabs.
    bool Create(int width, int height);
    void Destroy();
    HWND Window() const { return m_window; }

    // Destroys every item and tab, frees their modules, and reads the registry again.
    void Reload();
    // Asks every item for its height and lays them out again; TRUE when any changed.
    bool PollItems();

    const std::vector<std::unique_ptr<TodayScreenItem>>& Items() const { return m_items; }
    CTodayTabHost& TabHost() { return m_tabHost; }
    int SelectedItem() const { return m_selected; }

    static constexpr char16_t kTitle[] = u"Today";
    // What the screen says while it shows no item and no tab.
    static constexpr char16_t kNoItemsText[] =
        u"No Today items are enabled. Turn on Lumenfeed in its Settings, group Today Screen.";
    // The theme: text, highlight and highlighted-text colours and the watermark's two ends.
    static constexpr COLORREF kTextColor = RGB(0, 0, 0);
    static constexpr COLORREF kHighlightColor = RGB(49, 106, 197);
    static constexpr COLORREF kHighlightedTextColor = RGB(255, 255, 255);
    static constexpr COLORREF kWatermarkTop = RGB(214, 227, 247);
    static constexpr COLORREF kWatermarkBottom = RGB(255, 255, 255);
    // How often the items are asked for their heights.
    static constexpr UINT kPollTimer = 1;
    static constexpr UINT kPollMilliseconds = 1000;

private:
    friend LRESULT TodayScreenProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void LoadItems();
    void UnloadItems();
    void LayoutItems();
    void PaintScreen();
    // No item window and no tab: the screen shows kNoItemsText instead.
    bool ShowsNothing() const;
    void PaintNoItemsText(HDC dc, const RECT& client) const;
    LRESULT DrawWatermark(const TODAYDRAWWATERMARKINFO* info);
    LRESULT ThemeColor(WPARAM index) const;
    void OnKey(UINT key);
    void MoveSelection(int step, UINT key);
    void OnActivate(WPARAM wParam);

    HWND m_window = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<std::unique_ptr<TodayScreenItem>> m_items;
    CTodayTabHost m_tabHost;
    int m_selected = -1;
};

// Fills a rectangle of a context with the screen's watermark as it lies at screenTop of the
// screen (a vertical blend from kWatermarkTop to kWatermarkBottom over the screen's height).
void PaintTodayWatermark(HDC dc, const RECT& rect, int screenTop, int screenHeight);
