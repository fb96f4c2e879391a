#pragma once
// Popup menus: built with the handheld's calls and tracked with TrackPopupMenu, which
// returns the chosen command. Who chooses is replaceable: the real responder shows a Qt
// menu; tests install a scripted one that records each menu and picks an entry.

#include "platform/ui/Windows.h"

#include <mutex>
#include <string>
#include <variant>
#include <vector>

struct MenuObject;
using HMENU = MenuObject*;

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_OWNERDRAW = 0x0100;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;

inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

HMENU CreatePopupMenu();
HMENU CreateMenu();
// Destroys the menu and its submenus. FALSE for a menu that is not alive.
BOOL DestroyMenu(HMENU menu);
// With MF_POPUP, item is the submenu (an HMENU cast to an integer), which the menu then owns.
BOOL AppendMenu(HMENU menu, UINT flags, std::uintptr_t item, const std::u16string& text = {});
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, std::uintptr_t item, const std::u16string& text = {});
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// Return the previous state (MF_CHECKED / MF_GRAYED), or -1 (as UINT) when there is no entry.
UINT CheckMenuItem(HMENU menu, UINT item, UINT flags);
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);   // -1 for a submenu or separator
HMENU GetSubMenu(HMENU menu, int position);

// The owner-drawn menu kit: an icon for an entry (a copy is kept) and the menu's font.
BOOL SetMenuItemIcon(HMENU menu, UINT command, HBITMAP icon, COLORREF transparent = CLR_INVALID);
BOOL SetMenuFont(HMENU menu, HFONT font);

// Shows the menu at the screen point, aligned by the flags, until the user chooses or
// dismisses it. With TPM_RETURNCMD returns the command (0 when dismissed); otherwise posts
// WM_COMMAND with the command to the owner and returns whether one was chosen. Hot keys
// wait while the menu is open.
UINT TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);

// --- Who chooses ---------------------------------------------------------------------------

struct MenuEntry {
    UINT id = 0;
    std::u16string text;
    bool separator = false;
    bool grayed = false;
    bool checked = false;
    bool hasIcon = false;
    std::vector<MenuEntry> submenu;
};
struct MenuRequest {
    HWND owner = 0;
    POINT point;
    UINT flags = 0;
    std::vector<MenuEntry> entries;
};

class MenuResponder {
public:
    virtual ~MenuResponder() = default;
    // The chosen command, or 0 for none.
    virtual UINT Choose(const MenuRequest& request) = 0;
};
// Installs a responder (not owned); nullptr restores the real menu.
void SetMenuResponder(MenuResponder* responder);

// Answers from a queue of choices (a command id or an entry text, searched through the
// submenus) and records every menu. A greyed, missing or unqueued choice dismisses the menu.
class ScriptedMenuResponder final : public MenuResponder {
public:
    using Choice = std::variant<UINT, std::u16string>;
    UINT Choose(const MenuRequest& request) override;
    void QueueChoices(std::vector<Choice> choices);
    std::vector<MenuRequest> Requests() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Choice> m_choices;
    std::vector<MenuRequest> m_requests;
};

// The entries of a menu as the responder sees them.
std::vector<MenuEntry> DescribeMenu(HMENU menu);
