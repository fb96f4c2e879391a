#pragma once
// CContextEdit: the program's edit box. It is the platform's edit control with a
// tap-and-hold menu of clipboard commands, since a handheld has no right mouse button and
// often no keyboard. Dialogs attach it to their edit controls with SubclassDlgItem.

#include "platform/ui/GdiOwners.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Wnd.h"

// The menu's commands: the clipboard messages themselves, plus Select All.
inline constexpr UINT ContextEditCommandCopy = WM_COPY;
inline constexpr UINT ContextEditCommandCut = WM_CUT;
inline constexpr UINT ContextEditCommandPaste = WM_PASTE;
inline constexpr UINT ContextEditCommandDelete = WM_CLEAR;
inline constexpr UINT ContextEditCommandSelectAll = 0x7400;

class CContextEdit : public CWnd {
public:
    CContextEdit() = default;

    // Gives the box the keyboard focus, then builds and tracks the menu at the pen's
    // position of the current message. The chosen command is carried out before this returns.
    void ShowContextMenu();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    // FALSE when the command is not one of the menu's.
    BOOL OnCommand(UINT command);
    OwnedMenu BuildMenu() const;
};
