#pragma once
// What the files of the window layer share: the window table and the window thread's
// helpers. Not for use outside platform/ui.

#include "platform/ui/Windows.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CWnd;
class QEvent;

namespace ui {

// Per-window data of a standard control (edit, list, ...); each control kind derives.
class ControlData {
public:
    virtual ~ControlData() = default;
    HFONT font = nullptr;   // WM_SETFONT, not owned
};

struct WindowRecord {
    HWND handle = 0;
    std::u16string className;
    UINT classStyle = 0;
    HBRUSH background = nullptr;
    WNDPROC procedure = nullptr;
    CWnd* object = nullptr;     // a CWnd attached to the window, called before the procedure
    HWND parent = 0;
    std::vector<HWND> children; // child windows in creation order
    std::vector<HWND> owned;    // popups and dialogs this top-level window owns
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT id = 0;
    std::intptr_t userData = 0;
    std::intptr_t messageResult = 0;   // DWL_MSGRESULT
    std::u16string text;
    QPointer<QWidget> widget;
    QImage backing;             // what WM_PAINT drew, shown by the widget
    RECT invalid {};            // not yet painted, client coordinates
    bool eraseNeeded = false;
    bool destroying = false;
    bool created = false;       // WM_CREATE has returned
    int bottomReserved = 0;     // a command bar at the bottom of the window
    QSize sentSize;             // the size the last WM_SIZE reported
    std::unique_ptr<ControlData> control;
};

// The record of a live window, or nullptr. Window thread only.
WindowRecord* FindRecord(HWND window);
// Whether a window of this process is alive; any thread.
bool IsLiveLocalWindow(HWND window);
// The window a widget stands for, or 0.
HWND WindowOfWidget(const QWidget* widget);
// Every live window (window thread only).
std::vector<HWND> AllWindows();
// Asks a top-level window for its minimum size (WM_GETMINMAXINFO), as before each WM_SIZE.
void ApplyMinimumTrackSize(HWND window);
// A top-level window that the user resized or maximised gets WM_SIZE like a moved one.
void NoteTopLevelResized(HWND window);

// Sends on the window thread: calls the CWnd and the procedure. 0 for a dead window.
LRESULT DispatchMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The widgets inside a control's widget (a list's viewport, a combo inside its frame) stand
// for the same window: they carry its handle and send their input through its procedure.
void AdoptInnerWidget(HWND window, QWidget* inner);
// A widget with this property set shows Qt's own context menu on a right press.
inline constexpr const char* kOwnContextMenuProperty = "lumenfeedOwnContextMenu";
// WM_COMMAND with a notification code to the control's parent.
void NotifyParent(HWND control, WORD code);
// NotifyParent as the whole handling of a message whose answer is 0 (focus changes).
LRESULT NotifyParentOnly(HWND control, WORD code);
// The default handling shared by the built-in controls: input goes to the Qt control,
// WM_SETFONT sets its font; everything else goes to DefWindowProc.
LRESULT ControlDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
template <typename Data>
Data* ControlOf(HWND window)
{
    WindowRecord* record = FindRecord(window);
    return record ? dynamic_cast<Data*>(record->control.get()) : nullptr;
}
// For the scope of a message, changes the control makes are not reported back as
// notifications (the data's quiet flag). The control may be gone when the scope ends (a
// handler of a notification destroyed it): the flag is cleared only while it still lives.
template <typename Data>
class QuietControl final {
public:
    QuietControl(HWND window, Data& data) : m_window(window), m_data(data) { m_data.quiet = true; }
    ~QuietControl()
    {
        if (ControlOf<Data>(m_window))
            m_data.quiet = false;
    }
    QuietControl(const QuietControl&) = delete;
    QuietControl& operator=(const QuietControl&) = delete;

private:
    HWND m_window;
    Data& m_data;
};
// Registers the standard control classes (once).
void RegisterStandardControls();
// Creates or places the scroll bar of a window with WS_VSCROLL.
void LayoutScrollBar(WindowRecord& record);
// Keeps a window's command bar along its bottom edge.
void LayoutCommandBar(WindowRecord& owner);

// A window of a built-in class makes its own widget (a Qt control) through this factory.
struct BuiltinClass {
    std::u16string name;
    UINT classStyle = 0;
    WNDPROC procedure = nullptr;
    // Makes the widget and the control data for a new window; nullptr uses a plain window.
    std::function<QWidget*(WindowRecord& record, QWidget* parentWidget)> makeWidget;
};
void RegisterBuiltinClass(BuiltinClass builtin);

// The plain widget of a window that paints itself through WM_PAINT.
QWidget* MakeWindowWidget(QWidget* parent);

// Input: installs the filter that turns the widget's Qt events into messages.
void AttachInput(QWidget* widget);
// While a built-in control handles a mouse or key message, this hands the Qt event that
// produced it (or one made from the message) to the Qt control itself.
void PassInputToWidget(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// For the life of a modal loop (a dialog's run), input goes through the messages, also when a
// Qt control was being handed an event that opened the dialog (a button's click).
class ModalInputScope final {
public:
    ModalInputScope();
    ~ModalInputScope();
    ModalInputScope(const ModalInputScope&) = delete;
    ModalInputScope& operator=(const ModalInputScope&) = delete;

private:
    bool m_bypass;
    QWidget* m_widget;
    QEvent* m_event;
};

// Painting
void SchedulePaint();
void PaintPending();
void ResizeBacking(WindowRecord& record);
// A window destroyed while a context paints into its image: the painting ends safely.
void ForgetWindowPainting(HWND window);
// WM_ERASEBKGND of the default procedure: the class's background brush.
LRESULT EraseBackground(HWND window, HDC dc);

// Parts of other files that the message loop drives.
void RemoveExpiredNotifications();
// Milliseconds until the first notification with a duration expires; nothing when none will.
std::optional<std::int32_t> UntilNotificationExpires();
void InstallMessageBoxResponder();
void InstallWaitCursor();
// The dialog manager's keyboard (DialogKeys.cpp): Tab, the arrows, Enter and Escape in a
// running modal dialog, unless the control with the focus wants the key; true when taken.
bool HandleDialogKey(HWND window, UINT virtualKey, UINT modifiers);
bool IsRunningDialog(HWND dialog);
// A control the user could reach: shown (the dialog itself may not be yet) and enabled.
bool IsReachableControl(HWND control);
// The radio buttons of the control's group among its siblings (WS_GROUP starts a group).
std::vector<HWND> RadioGroupOf(HWND control);
// Gives a control the focus as the dialog manager does: an edit gets it with its whole text
// selected.
void FocusDialogControl(HWND control);
// The dialog's controls draw the focus frame where the keyboard is.
void ShowDialogFocus(HWND dialog);
// The push button with the focus looks the default one while it has it; otherwise the
// dialog's default button (DM_GETDEFID) does.
void ShowDefaultButton(HWND dialog);

// Timers, hot keys and capture of a window that goes away.
void ForgetWindowTimers(HWND window);
void ForgetWindowHotKeys(HWND window);
void ForgetWindowInput(HWND window);
// The due timers fire; returns the milliseconds until the next one (-1: none).
int RunDueTimers();
// Sets the loop's wake-up for the first timer or notification to fall due (none when none
// will, or when the clock moves only when told to); after any of them changed.
void ArmDeadlineWake();
// A key that a registered hot key takes: sends WM_HOTKEY and returns true.
bool DeliverHotKey(UINT virtualKey, UINT modifiers);

// Popup menus and modal dialogs that are open (hot keys wait while any is).
void EnterModalState();
void LeaveModalState();
bool InModalState();
// Cancels the innermost popup menu, message box or modal dialog (as its Cancel would); the
// loop it held ends as the window thread gets back to it.
void CancelInnermostModalLoop();

// Cross-process transport
HWND AllocateHandle();
bool IsLocalHandle(HWND window);
void PublishTopLevelWindows();
LRESULT SendToOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* delivered);
BOOL PostToOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindowOfOtherProcess(HWND window);
BOOL ActivateWindowOfOtherProcess(HWND window);
HWND FindWindowOfOtherProcess(const std::u16string& className, const std::u16string& title);
void StopCrossProcess();
// Whether a message that came from another process may reach the window: pointers mean
// nothing here, so only messages that carry values are taken. Window thread only.
bool AcceptsFromOtherProcess(HWND window, UINT message, LPARAM lParam);
// Queues a message that came from another process; it is checked when it is delivered.
BOOL PostFromOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs a function on the window thread and waits for it, serving sends to this thread
// meanwhile when the caller is the window thread itself. False when the program closed before
// the window thread took it: it never runs then, so it may point into the caller's stack.
bool RunOnWindowThread(const std::function<void()>& work);
// Serves sends that other threads queued for the window thread (used while it waits).
void ServeIncomingSends();

// Activates a top-level window in this process (used for foreground requests): restores it
// if minimised, raises it and gives the focus to the modal dialog it may have open.
void ActivateLocalWindow(HWND window);
// Where the user works in a window's top-level window: that window, or, while a modal dialog
// keeps it disabled, the innermost enabled dialog it owns (directly or through a child window).
HWND WorkingWindowOf(HWND window);
// A window about to run modally over its owner: the window manager gives it the focus when
// the user clicks the owner. Before the window is shown.
void MarkModal(HWND window);
// Takes note that Qt has activated a top-level window: the window becomes the active one
// (WM_ACTIVATE follows) without asking Qt again, which would make two windows whose
// activations are still queued take turns for ever.
void NoteWindowActivated(HWND window);

// The off-screen platform: nobody can press a button there, so message boxes take the
// default answers and unanswered menus are dismissed instead of waiting forever.
bool IsHeadless();

// UTF-16 <-> QString
QString ToQString(const std::u16string& text);
std::u16string FromQString(const QString& text);

} // namespace ui
