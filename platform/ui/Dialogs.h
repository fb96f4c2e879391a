#pragma once
// Modal dialogs and message boxes.
//
// A dialog is described by a template in code (caption, size and controls in dialog units)
// and run with DoModal, which returns the code given to EndDialog. Enter runs OnOK (the
// dialog's checks included) unless the focused control wants the key; Escape and closing
// the window run OnCancel, whose default ends with 0 (never with 2, which is Back).
//
// A dialog opens with the keyboard focus on its first control that takes it (WS_TABSTOP,
// shown and enabled; the first shown, enabled control when none has the style), with the
// whole text of an edit selected, so that what the user types or pastes at once lands there,
// replacing what the dialog put in. WM_INITDIALOG names that control in its wParam; a dialog
// that places the focus in itself while it initialises keeps it, whatever it returns.

#include "platform/ui/Wnd.h"

#include <functional>
#include <string>
#include <vector>

// End codes of the system's dialogs: 0 cancelled, 1 accepted, 2 back.
inline constexpr int kDialogCancelled = 0;
inline constexpr int kDialogAccepted = 1;
inline constexpr int kDialogBack = 2;

inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_SETFONT = 0x0040;

struct DialogItem {
    std::u16string className;   // a control class of Controls.h, or any registered class
    std::u16string text;
    UINT id = 0;
    int x = 0;                  // dialog units
    int y = 0;
    int width = 0;
    int height = 0;
    DWORD style = 0;            // WS_CHILD | WS_VISIBLE are added
    DWORD exStyle = 0;
};

struct DialogTemplate {
    std::u16string caption;
    int x = 0;                  // dialog units
    int y = 0;
    int width = 0;
    int height = 0;
    DWORD style = 0;
    std::vector<DialogItem> items;
};

// Dialog units of the dialog font (Tahoma 8 points at 96 dpi: 6 x 13 pixels per 4 x 8 units).
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

inline const std::u16string kDialogClass = u"#32770";

// The handheld's screen on a desktop is the top-level window a dialog belongs to. The size a
// dialog takes when its program has no window to lie over: 240 x 320 unless the program
// sets another (twice that for a VGA layout).
void SetHandheldScreenSize(int width, int height);
SIZE HandheldScreenSize();

class CDialog : public CWnd {
public:
    CDialog(DialogTemplate dialogTemplate, HWND parent);

    // Creates the dialog and its controls, sends WM_INITDIALOG, places and shows it, and runs
    // until EndDialog. The window is destroyed (WM_DESTROY runs) before this returns.
    // -1 when the window cannot be made.
    // Placement: a dialog without a template size is full screen, which here means the size
    // and place of the program's window under its owner (past the dialogs that own it; the
    // program's active window when it has no owner, the handheld's size centred on the
    // desktop when there is none). A dialog with a template size keeps it as its client area
    // above its command bar and is centred over that window. Either way its title bar stays
    // on the desktop.
    int DoModal();
    void EndDialog(int result);
    bool IsRunning() const { return m_running; }

    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { EndDialog(kDialogAccepted); }
    virtual void OnCancel() { EndDialog(kDialogCancelled); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Converts a rectangle in dialog units to pixels.
    static void MapDialogRect(RECT* rect);

protected:
    HWND m_parent = 0;

private:
    bool CreateControls();
    RECT Placement(HWND screenWindow) const;
    void RunModalLoop(HWND self, HWND screenWindow);
    UINT TemplateDefaultButton() const;

    DialogTemplate m_template;
    bool m_running = false;
    bool m_ended = false;
    int m_result = kDialogCancelled;
    void* m_loop = nullptr;
    UINT m_defaultId = 0;   // DM_GETDEFID: the button Enter presses from other controls
};

// The control after (previous: before) a control of the dialog that takes the focus by Tab:
// WS_TABSTOP, shown and enabled, in creation order with the children of a control parent in its
// place, wrapping around; a radio group counts once, by its checked button (its first when none
// is checked). From 0 (or a window that is no such control) the first (the last). 0 when no
// control takes it.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);

// Called with each modal dialog once it is shown and before it waits for the user; tests
// press its keys or buttons from here (nullptr for none).
void SetModalDialogHook(std::function<void(HWND dialog)> hook);
// The modal dialogs running now, innermost last.
std::vector<HWND> RunningModalDialogs();
