// The dialog manager's keyboard, as the handheld's worked:
//
// - Tab and Shift+Tab go round the controls with a tab stop, in creation order; the children of
//   a control parent (WS_EX_CONTROLPARENT, the property grid) take its place. A group of radio
//   buttons (WS_GROUP starts a group) is one tab stop: its checked button, else its first.
// - The arrows move the focus within the group of a control that does not want them; inside a
//   radio group they wrap, and an automatic radio button is checked as it takes the focus.
// - Enter presses the push button with the focus, which is the default button while it has
//   it; from any other control it presses the dialog's default button (DM_GETDEFID, else IDOK).
// - Escape is the dialog's Cancel. Space is the control's own key: it presses the focused push
//   button, toggles a check box and chooses a radio button.
// A control that wants a key (WM_GETDLGCODE) keeps it: a multi-line edit its Enter, an edit its
// arrows, a list its arrows and letters.

#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowsInternal.h"

#include <QWidget>

#include <algorithm>

namespace ui {
namespace {

DWORD StyleOf(HWND window)
{
    return DWORD(GetWindowLong(window, GWL_STYLE));
}

LRESULT DialogCodeOf(HWND control, UINT key)
{
    return SendMessage(control, WM_GETDLGCODE, key, 0);
}

bool IsRadioButton(HWND control)
{
    return (DialogCodeOf(control, 0) & DLGC_RADIOBUTTON) != 0;
}

bool IsPushButton(HWND control)
{
    return (DialogCodeOf(control, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

bool IsChecked(HWND button)
{
    return SendMessage(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::vector<HWND> ChildrenOf(HWND parent)
{
    WindowRecord* record = FindRecord(parent);
    return record ? record->children : std::vector<HWND> {};
}

// The dialog's controls in tab order.
void CollectControls(HWND parent, std::vector<HWND>& controls)
{
    for (HWND child : ChildrenOf(parent)) {
        if (!(GetWindowLong(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT))
            controls.push_back(child);
        else if (IsReachableControl(child))
            CollectControls(child, controls);
    }
}

std::vector<HWND> ControlsOf(HWND dialog)
{
    std::vector<HWND> controls;
    CollectControls(dialog, controls);
    return controls;
}

// The control of the list that holds the window (itself, or the control an inner window
// belongs to), or 0.
HWND ListedControlOf(const std::vector<HWND>& controls, HWND window)
{
    for (; window; window = GetParent(window))
        if (std::find(controls.begin(), controls.end(), window) != controls.end())
            return window;
    return 0;
}

// The controls of the group that holds the control: from the sibling with WS_GROUP at or
// before it (the first sibling) up to the next sibling with WS_GROUP.
std::vector<HWND> GroupOf(HWND control)
{
    const std::vector<HWND> siblings = ChildrenOf(GetParent(control));
    auto at = std::find(siblings.begin(), siblings.end(), control);
    if (at == siblings.end())
        return { control };
    auto first = at;
    while (first != siblings.begin() && !(StyleOf(*first) & WS_GROUP))
        --first;
    auto last = at + 1;
    while (last != siblings.end() && !(StyleOf(*last) & WS_GROUP))
        ++last;
    return std::vector<HWND>(first, last);
}

// The radio button that stands for its group in the tab order: the checked one the user can
// reach, else the first one the user can reach.
HWND GroupTabStop(HWND radio)
{
    std::vector<HWND> buttons = RadioGroupOf(radio);
    std::erase_if(buttons, [](HWND button) { return !IsReachableControl(button); });
    const bool anyStop = std::any_of(buttons.begin(), buttons.end(), [](HWND button) { return StyleOf(button) & WS_TABSTOP; });
    if (buttons.empty() || !anyStop)
        return 0;
    auto checked = std::find_if(buttons.begin(), buttons.end(), IsChecked);
    return checked != buttons.end() ? *checked : buttons.front();
}

bool IsTabStop(HWND control)
{
    if (IsRadioButton(control))
        return GroupTabStop(control) == control;
    return (StyleOf(control) & WS_TABSTOP) && IsReachableControl(control);
}

// The item after (before) the start in the list, wrapping round once, that passes the test;
// from a start not in the list, the first (last). 0 when none does.
template <typename Test>
HWND NextInCircle(std::vector<HWND> items, HWND start, bool previous, Test passes)
{
    if (previous)
        std::reverse(items.begin(), items.end());
    auto at = std::find(items.begin(), items.end(), start);
    const std::size_t first = at == items.end() ? 0 : std::size_t(at - items.begin()) + 1;
    for (std::size_t step = 0; step < items.size(); ++step) {
        const HWND candidate = items[(first + step) % items.size()];
        if (passes(candidate))
            return candidate;
    }
    return 0;
}

// The control with the keyboard in a running dialog, the dialog itself when none has it.
HWND KeyboardControlOf(HWND dialog, HWND window)
{
    const HWND focus = GetFocus() ? GetFocus() : window;
    return focus == dialog || IsChild(dialog, focus) ? focus : dialog;
}

bool WantsKey(HWND control, UINT key, LRESULT wanted)
{
    return (DialogCodeOf(control, key) & (wanted | DLGC_WANTALLKEYS)) != 0;
}

// --- The keys -----------------------------------------------------------------------------------

bool OnTab(HWND dialog, HWND focus, bool previous)
{
    if (focus != dialog && WantsKey(focus, VK_TAB, DLGC_WANTTAB))
        return false;
    const HWND next = GetNextDlgTabItem(dialog, focus == dialog ? 0 : focus, previous ? TRUE : FALSE);
    if (!next)
        return false;
    FocusDialogControl(next);
    return true;
}

// Up and Left go back, Down and Right on; inside a radio group the check goes with the focus.
bool OnArrow(HWND dialog, HWND focus, UINT key)
{
    // Only buttons leave their arrows to the dialog; any other control keeps them.
    if (focus == dialog || !(DialogCodeOf(focus, key) & DLGC_BUTTON) || WantsKey(focus, key, DLGC_WANTARROWS))
        return false;
    const bool previous = key == VK_UP || key == VK_LEFT;
    if (!IsRadioButton(focus)) {
        if (const HWND next = NextInCircle(GroupOf(focus), focus, previous, IsTabStop); next && next != focus)
            FocusDialogControl(next);
        return true;
    }
    const HWND next = NextInCircle(RadioGroupOf(focus), focus, previous, IsReachableControl);
    if (!next || next == focus)
        return true;
    FocusDialogControl(next);
    if ((StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON && !IsChecked(next))
        SendMessage(next, BM_CLICK, 0, 0);
    return true;
}

// The focused push button, else the dialog's default button: its click reaches the dialog.
bool OnEnter(HWND dialog, HWND focus)
{
    if (focus != dialog && WantsKey(focus, VK_RETURN, 0))
        return false;
    if (focus != dialog && IsPushButton(focus)) {
        SendMessage(focus, BM_CLICK, 0, 0);
        return true;
    }
    const LRESULT defaultId = SendMessage(dialog, DM_GETDEFID, 0, 0);
    const UINT id = HIWORD(defaultId) == DC_HASDEFID ? LOWORD(defaultId) : IDOK;
    const HWND button = GetDlgItem(dialog, int(id));
    // A default button the user cannot press now does nothing, as it would under the pen.
    if (button && !IsWindowEnabled(button))
        return true;
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), LPARAM(button));
    return true;
}

bool OnEscape(HWND dialog, HWND focus)
{
    if (focus != dialog && WantsKey(focus, VK_ESCAPE, 0))
        return false;
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(WORD(IDCANCEL), BN_CLICKED), LPARAM(GetDlgItem(dialog, IDCANCEL)));
    return true;
}

} // namespace

bool IsReachableControl(HWND control)
{
    WindowRecord* record = FindRecord(control);
    return record && record->widget && !record->widget->isHidden() && IsWindowEnabled(control);
}

std::vector<HWND> RadioGroupOf(HWND control)
{
    std::vector<HWND> group = GroupOf(control);
    std::erase_if(group, [](HWND member) { return !IsRadioButton(member); });
    return group;
}

void FocusDialogControl(HWND control)
{
    if (DialogCodeOf(control, 0) & DLGC_HASSETSEL)
        SendMessage(control, EM_SETSEL, 0, -1);
    SetFocus(control);
}

void ShowDialogFocus(HWND dialog)
{
    // A dialog is worked from the keyboard as much as with the pen: its controls show the focus
    // from the start, not only after a Tab.
    if (WindowRecord* record = FindRecord(dialog); record && record->widget)
        record->widget->setAttribute(Qt::WA_KeyboardFocusChange);
}

void ShowDefaultButton(HWND dialog)
{
    if (!IsRunningDialog(dialog))
        return;
    const HWND focus = GetFocus();
    const bool onPushButton = focus && IsChild(dialog, focus) && IsPushButton(focus);
    const LRESULT defaultId = SendMessage(dialog, DM_GETDEFID, 0, 0);
    const HWND standing = HIWORD(defaultId) == DC_HASDEFID ? GetDlgItem(dialog, LOWORD(defaultId)) : 0;
    for (HWND control : ControlsOf(dialog)) {
        if (!IsPushButton(control))
            continue;
        const bool isDefault = onPushButton ? control == focus : control == standing;
        SendMessage(control, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

bool HandleDialogKey(HWND window, UINT virtualKey, UINT modifiers)
{
    const HWND dialog = GetTopLevelWindow(window);
    if (!IsRunningDialog(dialog))
        return false;
    const HWND focus = KeyboardControlOf(dialog, window);
    switch (virtualKey) {
    case VK_TAB:
        return OnTab(dialog, focus, (modifiers & MOD_SHIFT) != 0);
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
        return OnArrow(dialog, focus, virtualKey);
    case VK_RETURN:
        return OnEnter(dialog, focus);
    case VK_ESCAPE:
        return OnEscape(dialog, focus);
    default:
        return false;
    }
}

} // namespace ui

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    const std::vector<HWND> controls = ui::ControlsOf(dialog);
    return ui::NextInCircle(controls, ui::ListedControlOf(controls, control), previous != FALSE, ui::IsTabStop);
}
