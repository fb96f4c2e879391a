/*
 * Adds a tap-and-hold clipboard menu to an edit control. A pen press first goes through gesture
 * recognition: a hold opens the menu, and any other press is passed on as a normal click. The menu
 * is built from a fresh reading of the control's state, and the chosen command returns through
 * WindowProc as WM_COMMAND to OnCommand. Waiting for the gesture and tracking the menu can both
 * outlast the object, so each is followed by an alive check.
 */
#include "controls/ContextEdit.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Shell.h"

namespace {

// A snapshot of the control. In an empty box both selection ends and the length are 0, so
// HasSelection is false while AllSelected is true.
struct EditState {
    DWORD selectionStart = 0;
    DWORD selectionEnd = 0;
    int length = 0;
    bool readOnly = false;

    bool HasSelection() const { return selectionStart != selectionEnd; }
    bool AllSelected() const { return selectionStart == 0 && selectionEnd == DWORD(length); }
};

EditState ReadState(HWND edit)
{
    EditState state;
    ::SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&state.selectionStart),
        reinterpret_cast<LPARAM>(&state.selectionEnd));
    state.length = ::GetWindowTextLength(edit);
    state.readOnly = (::GetWindowLong(edit, GWL_STYLE) & ES_READONLY) != 0;
    return state;
}

UINT GreyedWhen(bool condition)
{
    return condition ? MF_GRAYED : MF_ENABLED;
}

} // namespace

OwnedMenu CContextEdit::BuildMenu() const
{
    // With "Hello" and characters 1 to 3 selected, Copy and Select All are enabled; Cut and Delete
    // also need a writable box, and Paste needs clipboard text as well.
    EditState state = ReadState(m_hWnd);
    bool clipboardHasText = IsClipboardTextAvailable();
    OwnedMenu owned(CreatePopupMenu());
    HMENU menu = owned.get();
    AppendMenu(menu, MF_STRING | GreyedWhen(!state.HasSelection()), ContextEditCommandCopy, u"&Copy");
    AppendMenu(menu, MF_STRING | GreyedWhen(!state.HasSelection() || state.readOnly), ContextEditCommandCut, u"Cu&t");
    AppendMenu(menu, MF_STRING | GreyedWhen(!clipboardHasText || state.readOnly), ContextEditCommandPaste, u"&Paste");
    AppendMenu(menu, MF_STRING | GreyedWhen(!state.HasSelection() || state.readOnly), ContextEditCommandDelete,
        u"&Delete");
    AppendMenu(menu, MF_SEPARATOR, 0);
    AppendMenu(menu, MF_STRING | GreyedWhen(state.length == 0 || state.AllSelected()), ContextEditCommandSelectAll,
        u"Select &All");
    return owned;
}

void CContextEdit::ShowContextMenu()
{
    SetFocus();
    DWORD position = GetMessagePos();
    const auto alive = AliveFlag();
    UINT command = 0;
    {
        OwnedMenu menu = BuildMenu();
        // TPM_RETURNCMD hands the choice back instead of posting it; 0 means nothing was chosen.
        command = TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD,
            GET_X_LPARAM(LPARAM(position)), GET_Y_LPARAM(LPARAM(position)), 0, m_hWnd, nullptr);
    }
    if (!*alive)
        return;   // the box was deleted while the menu was open
    if (command != 0 && m_hWnd)
        SendMessage(WM_COMMAND, MAKEWPARAM(WORD(command), 0), 0);
}

BOOL CContextEdit::OnCommand(UINT command)
{
    switch (command) {
    case ContextEditCommandCopy:
    case ContextEditCommandCut:
    case ContextEditCommandPaste:
    case ContextEditCommandDelete:
        // The command number is itself the edit message, so sending it does the work.
        SendMessage(command);
        return TRUE;
    case ContextEditCommandSelectAll:
        SendMessage(EM_SETSEL, 0, -1);
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT CContextEdit::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    POINT point { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
    // A hold must not reach the edit control, which would drop the selection the menu acts on.
    const auto alive = AliveFlag();
    DWORD gesture = SHRecognizeGesture(m_hWnd, point);
    if (!*alive || !m_hWnd)
        return 0;   // the box went while the pen was held
    if (gesture == GN_CONTEXTMENU) {
        ShowContextMenu();
        return 0;
    }
    return DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
}

LRESULT CContextEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
        return OnLButtonDown(wParam, lParam);
    case WM_COMMAND:
        if (OnCommand(LOWORD(wParam)))
            return 0;
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
