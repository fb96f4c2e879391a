#pragma once
// The command bar: a strip at the bottom of a top-level window or dialog holding a toolbar
// of picture buttons and menu buttons. Its height comes off the owner's client area. A
// button sends WM_COMMAND with its command to the owner; a menu button opens its menu
// (through TrackPopupMenu) and sends the chosen command.

#include "platform/ui/Menus.h"
#include "platform/ui/Windows.h"

#include <string>
#include <vector>

inline const std::u16string WC_COMMANDBAR = u"CommandBar";
inline constexpr int kCommandBarHeight = 26;

struct CommandBarButton {
    UINT command = 0;            // 0: a separator
    std::u16string label;        // shown when there is no picture
    HBITMAP picture = nullptr;   // copied; not owned
    COLORREF transparent = CLR_INVALID;
    bool pressed = false;        // drawn pressed (the pane that is shown)
    int width = 50;
    int height = 15;
    std::u16string toolTip;
    HMENU menu = nullptr;        // a menu button; not owned
};

// Makes the bar as a child of the owner, along its bottom edge.
HWND CommandBar_Create(HWND owner, UINT id);
// Replaces the buttons (an empty list clears the bar).
BOOL CommandBar_SetButtons(HWND bar, const std::vector<CommandBarButton>& buttons);
std::vector<CommandBarButton> CommandBar_GetButtons(HWND bar);
// Acts as a tap on the button with this command (tests and keyboard use).
BOOL CommandBar_PressButton(HWND bar, UINT command);
// Gives the keyboard to the bar's first button (F10 or Alt, as a menu bar takes it): Left
// and Right go round the buttons, Enter, Space or Down press one, Escape gives the keyboard
// back. FALSE when the bar has no button to take it.
BOOL CommandBar_TakeKeyboard(HWND bar);
// The narrowest the bar can be with its buttons side by side, none over another.
int CommandBar_GetMinimumWidth(HWND bar);
// The bar of a window, or 0.
HWND CommandBar_Of(HWND owner);
