#pragma once
// What a Today screen and a tab host speak with the item modules they load: the item record,
// the messages between the screen and an item window, the theme requests an item sends to its
// host, the registry keys hosts read, and the entry points a module exports. TodayScreen
// (platform/hosts) is the host side; an item module is the other.
//
// Records are passed by address, so these messages only travel inside one process: the host
// and the module it loaded.

#include "platform/core/Module.h"
#include "platform/core/Types.h"
#include "platform/ui/Gdi.h"

#include <string_view>

// --- The item record ----------------------------------------------------------------------

enum TODAYLISTITEMTYPE : DWORD { tlitOwnerInfo = 0, tlitAppointments, tlitMail, tlitTasks, tlitCustom, tlitNil };

inline constexpr int kTodayItemNameLength = 32;

// One registered item as the screen hands it to the module and asks it for its height.
struct TODAYLISTITEM {
    char16_t szName[kTodayItemNameLength] = {};
    TODAYLISTITEMTYPE tlit = tlitCustom;
    DWORD dwOrder = 0;
    DWORD cyp = 0;              // the item's height: 0 until the item first reported one
    BOOL fEnabled = FALSE;
    BOOL fOptions = FALSE;
    DWORD grfFlags = 0;
    char16_t szDLLPath[260] = {};
    HINSTANCE hinstDLL = nullptr;
    HWND hwndCustom = 0;
    BOOL fSizeOnDraw = FALSE;
    BYTE* prgbCachedData = nullptr;
    DWORD cbCachedData = 0;
};

// --- Screen to item ------------------------------------------------------------------------

inline constexpr UINT WM_TODAYCUSTOM_CLEARCACHE = WM_USER + 242;
// lParam: the item's TODAYLISTITEM; TRUE when cyp was set to a new height.
inline constexpr UINT WM_TODAYCUSTOM_QUERYREFRESHCACHE = WM_USER + 243;
// wParam: the key that moved the selection onto the item (0 for a tap); TRUE to take it.
inline constexpr UINT WM_TODAYCUSTOM_RECEIVEDSELECTION = WM_USER + 244;
inline constexpr UINT WM_TODAYCUSTOM_LOSTSELECTION = WM_USER + 245;
// wParam: a navigation key while the item is selected; FALSE lets the selection move on.
inline constexpr UINT WM_TODAYCUSTOM_USERNAVIGATION = WM_USER + 246;
// The action key while the item is selected.
inline constexpr UINT WM_TODAYCUSTOM_ACTION = WM_USER + 247;

// The screen tells an item that it went behind another window (no activation follows).
inline constexpr UINT WM_TODAYCUSTOM_HOSTDEACTIVATED = 0x3FF;

// --- Item to screen ----------------------------------------------------------------------------

// wParam: a TODAYCOLOR_ index; the theme colour.
inline constexpr UINT TODAYM_GETCOLOR = WM_USER + 100;
// The item took the selection; wParam: its window.
inline constexpr UINT TODAYM_TOOKSELECTION = WM_USER + 101;
// lParam: TODAYDRAWWATERMARKINFO; the screen paints its background behind the item there.
inline constexpr UINT TODAYM_DRAWWATERMARK = WM_USER + 102;

inline constexpr WPARAM TODAYCOLOR_TEXT = 0x10000004;
inline constexpr WPARAM TODAYCOLOR_HIGHLIGHT = 0x10000022;
inline constexpr WPARAM TODAYCOLOR_HIGHLIGHTEDTEXT = 0x10000023;

struct TODAYDRAWWATERMARKINFO {
    HDC hdc = nullptr;
    RECT rc {};     // in the item window's client coordinates
    HWND hwnd = 0;  // the item window
};

// --- Reloading ------------------------------------------------------------------------------

// WM_WININICHANGE with this wParam to the screen's window makes it read its items again.
inline constexpr WPARAM SPI_SETTODAYITEMS = 0xF2;

// The screen's window class; GetDesktopWindow finds the running screen by it.
inline constexpr std::u16string_view kTodayScreenClassName = u"DesktopExplorerWindow";

// --- Registry ---------------------------------------------------------------------------------

// HKEY_LOCAL_MACHINE: one subkey per item, with "DLL" (the module path), "Enabled" (DWORD),
// "Order" (DWORD, ascending) and "Type" (DWORD, 4 for a custom item).
inline constexpr std::u16string_view kTodayItemsKey = u"SOFTWARE\\Microsoft\\Today\\Items";
// HKEY_CURRENT_USER: one subkey per tab, with "DLL", "Enabled" and "Order" as above.
inline constexpr std::u16string_view kTabSettingsKey = u"Software\\SBSH\\PocketBreeze\\TabSettings";

// --- Entry points of an item module ----------------------------------------------------------

// The handheld's export ordinal 240: the item window for the record, or 0.
inline constexpr char kTodayItemEntryName[] = "TodayItemEntry";
using TodayItemEntryFunction = HWND (*)(TODAYLISTITEM* item, HWND parent);

// The tab interface, by name.
using TabCreateFunction = HWND (*)(HWND host, int x, int y, int width, int height, int stripX, int stripY,
    int stripWidth, int stripHeight, HWND* strip, BYTE flags);
using TabVoidFunction = void (*)();
using TabMoveFunction = BOOL (*)(int x, int y, int width, int height);
using TabHotKeyFunction = BYTE (*)(BYTE pressed);
using TabVersionFunction = int (*)();

inline constexpr char kTabCreateName[] = "fnCreateTab";
inline constexpr char kTabDestroyName[] = "fnDestroyTab";
inline constexpr char kTabShowName[] = "fnShowTab";
inline constexpr char kTabHideName[] = "fnHideTab";
inline constexpr char kTabMoveName[] = "fnMoveWindow";
inline constexpr char kTabHotKeyDownName[] = "fnDoHotKeyDown";
inline constexpr char kTabHotKeyUpName[] = "fnDoHotKeyUp";
inline constexpr char kTabHotKeyEnterName[] = "fnDoHotKeyEnter";
inline constexpr char kTabShowAboutName[] = "fnShowAbout";
inline constexpr char kTabShowSettingsName[] = "fnShowSettings";
inline constexpr char kTabApiVersionName[] = "fnGetAPIVersion";

// The version of the tab interface this host speaks.
inline constexpr int kTabInterfaceVersion = 2;
