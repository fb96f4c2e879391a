// Pen and key input: Qt's events become the handheld's messages.
//
// A press becomes WM_LBUTTONDOWN, or WM_LBUTTONDBLCLK when it follows a press on the same
// window quickly and close by and the window's class asks for double clicks. Qt hands a
// widget the second press of a double click only as its double-click event, so that event is
// the second press: WM_LBUTTONDBLCLK for a class that asks, else WM_LBUTTONDOWN. Keys become
// WM_KEYDOWN, WM_CHAR and WM_KEYUP, after hot keys and a modal dialog's keys (Tab, the arrows,
// Enter, Escape: DialogKeys.cpp) have had their turn. A key that reaches a window which a modal dialog keeps disabled goes to
// the dialog instead, as the handheld never lets a disabled window hold the keyboard.
//
// The wheel scrolls the window under the pointer as the line steps of its scroll bar would:
// WM_VSCROLL to the window or its nearest ancestor with WS_VSCROLL, as many lines a notch as
// the desktop says (three unless set otherwise). A Qt control (edit, list, page viewer)
// scrolls itself.
//
// A right press is the desktop's tap-and-hold: it reaches the window as a pen press whose
// hold is already decided, so a window that asks the recogniser gets its menu at once; a
// window that does not ask takes it as a press and gets the release too. The Menu key and
// Shift+F10 send WM_CONTEXTMENU from the keyboard to the window with the focus. F10, or Alt
// pressed and let go alone, gives the keyboard to the command bar of the window's top level,
// as to a menu bar.

#include "platform/ui/CommandBar.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowsInternal.h"

#include "platform/core/Clock.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <utility>

namespace ui {
namespace {

constexpr DWORD kDoubleTapMs = 500;
constexpr int kDoubleTapDistance = 4;
constexpr DWORD kHoldMs = 500;
constexpr int kHoldDistance = 5;

HWND g_capture = 0;

struct LastPress {
    HWND window = 0;
    DWORD tick = 0;
    QPoint point;
    bool valid = false;
} g_lastPress;

// The Qt event being turned into a message, so that a built-in control can take it.
struct CurrentEvent {
    QWidget* widget = nullptr;
    QEvent* event = nullptr;
};
CurrentEvent g_current;
bool g_bypass = false;
// The key-down went to the Qt control, which typed its character already.
bool g_keyPassed = false;
bool g_charAfterPassedKey = false;
bool g_penDown = false;
QPoint g_penPoint;
// Alt is held and no other key came since it went down.
bool g_altAlone = false;

// Tap-and-hold in progress: pen events wait until the gesture is decided.
struct Gesture {
    bool running = false;
    bool released = false;
    bool moved = false;
    QPoint start;
    std::deque<std::pair<QPointer<QWidget>, std::unique_ptr<QMouseEvent>>> held;
};
Gesture g_gesture;

// A right press being delivered: the recogniser answers it at once.
struct ContextPress {
    bool delivering = false;
    bool recognised = false;
};
ContextPress g_contextPress;
// What the right press now held down became: nothing, a menu, or a plain press.
enum class RightPress { None, Menu, Press };
RightPress g_rightPress = RightPress::None;
// A press made for the keyboard's menu key: built-in controls never see it as a click.
bool g_keyboardPress = false;

// What the wheel has turned towards the window's next line: a fine-grained wheel sends parts
// of a notch.
struct WheelTurn {
    HWND window = 0;
    int eighths = 0;   // angle in eighths of a degree, as Qt gives it
} g_wheelTurn;
constexpr int kNotch = QWheelEvent::DefaultDeltasPerStep;

UINT VirtualKeyOf(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:   // Shift+Tab, as the desktop names it
        return VK_TAB;
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Menu:
        return VK_APPS;
    default:
        break;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return UINT('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return UINT('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return UINT(VK_F1 + (key - Qt::Key_F1));
    return 0;
}

int QtKeyOf(UINT virtualKey)
{
    switch (virtualKey) {
    case VK_RETURN:
        return Qt::Key_Return;
    case VK_ESCAPE:
        return Qt::Key_Escape;
    case VK_UP:
        return Qt::Key_Up;
    case VK_DOWN:
        return Qt::Key_Down;
    case VK_LEFT:
        return Qt::Key_Left;
    case VK_RIGHT:
        return Qt::Key_Right;
    case VK_HOME:
        return Qt::Key_Home;
    case VK_END:
        return Qt::Key_End;
    case VK_PRIOR:
        return Qt::Key_PageUp;
    case VK_NEXT:
        return Qt::Key_PageDown;
    case VK_TAB:
        return Qt::Key_Tab;
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_DELETE:
        return Qt::Key_Delete;
    case VK_SPACE:
        return Qt::Key_Space;
    case VK_APPS:
        return Qt::Key_Menu;
    default:
        break;
    }
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return int(Qt::Key_A + (virtualKey - 'A'));
    if (virtualKey >= '0' && virtualKey <= '9')
        return int(Qt::Key_0 + (virtualKey - '0'));
    if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 12)
        return int(Qt::Key_F1 + (virtualKey - VK_F1));
    return 0;
}

UINT ModifiersOf(Qt::KeyboardModifiers modifiers)
{
    UINT result = 0;
    if (modifiers & Qt::AltModifier)
        result |= MOD_ALT;
    if (modifiers & Qt::ControlModifier)
        result |= MOD_CONTROL;
    if (modifiers & Qt::ShiftModifier)
        result |= MOD_SHIFT;
    return result;
}

// Runs a message made from a Qt event; a built-in control may hand the event on.
bool Deliver(QWidget* widget, QEvent* event, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CurrentEvent saved = g_current;
    g_current = CurrentEvent { widget, event };
    SendMessage(window, message, wParam, lParam);
    g_current = saved;
    return true;
}

HWND MouseTarget(HWND window, QWidget* widget, QPoint& point)
{
    if (!g_capture || g_capture == window)
        return window;
    WindowRecord* capture = FindRecord(g_capture);
    if (!capture || !capture->widget)
        return window;
    point = capture->widget->mapFromGlobal(widget->mapToGlobal(point));
    return g_capture;
}

void ActivateTopLevelOf(HWND target)
{
    if (HWND top = GetTopLevelWindow(target); top && top != GetActiveWindow() && !InModalState())
        SetActiveWindow(top);
}

// Delivers a pen press that counts as held; reports whether the window asked the recogniser.
bool DeliverHeldPress(QWidget* widget, QEvent* event, HWND target, QPoint point)
{
    g_penDown = true;
    g_lastPress = LastPress {};
    ContextPress saved = g_contextPress;
    g_contextPress = ContextPress { true, false };
    Deliver(widget, event, target, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(point.x(), point.y()));
    bool recognised = g_contextPress.recognised;
    g_contextPress = saved;
    if (recognised)
        g_penDown = false;
    return recognised;
}

bool HandleRightPress(QWidget* widget, QMouseEvent* event, HWND window)
{
    // With the pen down already, the right button adds nothing.
    if (event->buttons() & Qt::LeftButton)
        return true;
    QPoint point = event->position().toPoint();
    g_penPoint = widget->mapToGlobal(point);
    HWND target = MouseTarget(window, widget, point);
    if (!FindRecord(target))
        return true;
    ActivateTopLevelOf(target);
    g_rightPress = RightPress::Press;
    bool menu = DeliverHeldPress(widget, event, target, point);
    g_rightPress = menu ? RightPress::Menu : RightPress::Press;
    return true;
}

// Whether Qt took the press for the second of a double click.
enum class PressKind { Single, SecondOfDouble };

bool HandlePress(QWidget* widget, QMouseEvent* event, HWND window, PressKind kind)
{
    if (event->button() == Qt::RightButton)
        return HandleRightPress(widget, event, window);
    if (event->button() != Qt::LeftButton)
        return true;
    // A menu may have taken the right button's release: a new press starts afresh, also
    // inside a menu or dialog that a held press opened.
    g_rightPress = RightPress::None;
    g_contextPress.delivering = false;
    g_penDown = true;
    QPoint point = event->position().toPoint();
    g_penPoint = widget->mapToGlobal(point);
    HWND target = MouseTarget(window, widget, point);
    WindowRecord* record = FindRecord(target);
    if (!record)
        return true;
    ActivateTopLevelOf(target);
    DWORD now = GetTickCount();
    bool quickAndClose = now - g_lastPress.tick <= kDoubleTapMs
        && std::abs(point.x() - g_lastPress.point.x()) <= kDoubleTapDistance
        && std::abs(point.y() - g_lastPress.point.y()) <= kDoubleTapDistance;
    // Qt's pair may span two windows (its first press went elsewhere): then it is a press.
    bool doubleTap = g_lastPress.valid && g_lastPress.window == target
        && (kind == PressKind::SecondOfDouble || quickAndClose);
    bool wantsDouble = (record->classStyle & CS_DBLCLKS) != 0;
    UINT message = doubleTap && wantsDouble ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
    // The tap after a double tap starts a new pair.
    g_lastPress = doubleTap ? LastPress {} : LastPress { target, now, point, true };
    return Deliver(widget, event, target, message, MK_LBUTTON, MakePointParam(point.x(), point.y()));
}

bool HandleMouse(QWidget* widget, QMouseEvent* event, HWND window, UINT message)
{
    if (message == WM_LBUTTONUP) {
        Qt::MouseButton pen = g_rightPress == RightPress::None ? Qt::LeftButton : Qt::RightButton;
        if (event->button() != pen)
            return true;
        // After a menu the right button's release belongs to nobody.
        bool menu = g_rightPress == RightPress::Menu;
        g_rightPress = RightPress::None;
        g_penDown = false;
        if (menu)
            return true;
    }
    QPoint point = event->position().toPoint();
    g_penPoint = widget->mapToGlobal(point);
    HWND target = MouseTarget(window, widget, point);
    bool held = (event->buttons() & Qt::LeftButton)
        || (g_rightPress == RightPress::Press && (event->buttons() & Qt::RightButton));
    WPARAM keys = held ? MK_LBUTTON : 0;
    return Deliver(widget, event, target, message, keys, MakePointParam(point.x(), point.y()));
}

// The window itself or its nearest ancestor (up to its top-level window) with a scroll bar.
HWND ScrollableWindowOf(HWND window)
{
    for (WindowRecord* record = FindRecord(window); record; record = FindRecord(record->parent)) {
        if (record->style & WS_VSCROLL)
            return record->handle;
        if (!(record->style & WS_CHILD))
            break;
    }
    return 0;
}

// Whole lines turned so far (positive: up, towards the start); the rest waits for more.
int TakeWheelLines(HWND window, int eighths)
{
    // A new window, or a turn the other way, starts from nothing.
    if (g_wheelTurn.window != window || (g_wheelTurn.eighths > 0) != (eighths > 0))
        g_wheelTurn = WheelTurn { window, 0 };
    g_wheelTurn.eighths += eighths;
    int linesPerNotch = std::max(QApplication::wheelScrollLines(), 1);
    int lines = g_wheelTurn.eighths * linesPerNotch / kNotch;
    g_wheelTurn.eighths -= lines * kNotch / linesPerNotch;
    return lines;
}

bool HandleWheel(QWheelEvent* event, HWND window)
{
    WindowRecord* record = FindRecord(window);
    if (record->control)
        return false;
    HWND target = ScrollableWindowOf(window);
    int eighths = event->angleDelta().y();
    if (!target || eighths == 0)
        return true;
    int lines = TakeWheelLines(target, eighths);
    WORD code = lines > 0 ? SB_LINEUP : SB_LINEDOWN;
    for (int step = 0; step < std::abs(lines) && FindRecord(target); ++step)
        SendMessage(target, WM_VSCROLL, MAKEWPARAM(code, WORD(std::clamp(GetScrollPos(target, SB_VERT), 0, 0xFFFF))), 0);
    return true;
}

bool IsContextMenuKey(UINT key, Qt::KeyboardModifiers modifiers)
{
    return key == VK_APPS || (key == VK_F1 + 9 && (modifiers & Qt::ShiftModifier));
}

// The widget that takes a key which reached a window that a modal dialog keeps disabled (the
// desktop gave that window the focus when the user clicked it): the focus inside the dialog,
// else the dialog itself. nullptr when the window is not kept disabled by a dialog.
QWidget* RedirectedKeyWidget(HWND window)
{
    const HWND top = GetTopLevelWindow(window);
    if (IsWindowEnabled(top))
        return nullptr;
    const HWND working = WorkingWindowOf(top);
    if (working == top)
        return nullptr;
    const HWND focus = GetFocus();
    WindowRecord* record = FindRecord(focus && (focus == working || IsChild(working, focus)) ? focus : working);
    if (!record || !record->widget)
        return nullptr;
    return record->widget->focusProxy() ? record->widget->focusProxy() : record->widget.data();
}

// What a key message makes of GetMessagePos: the pen's last place while it lies in the key's top-level
// window, else the corner of the window with the keyboard, so what opens "at the pen" from a key
// (a menu) opens at the window the user works in, not where the pen last was on another.
void KeepMessagePosOn(HWND target)
{
    RECT top {};
    GetWindowRect(GetTopLevelWindow(target), &top);
    if (PtInRect(&top, POINT { g_penPoint.x(), g_penPoint.y() }))
        return;
    POINT corner {};
    ClientToScreen(target, &corner);
    g_penPoint = QPoint(corner.x, corner.y);
}

// F10 alone, or Alt let go with no other key since it went down.
bool IsMenuBarKey(QKeyEvent* event, bool down)
{
    if (event->key() == Qt::Key_Alt) {
        if (event->isAutoRepeat())
            return false;
        if (down) {
            g_altAlone = true;
            return false;
        }
        const bool alone = g_altAlone;
        g_altAlone = false;
        return alone;
    }
    if (down)
        g_altAlone = false;
    return down && event->key() == Qt::Key_F10 && event->modifiers() == Qt::NoModifier;
}

bool HandleKey(QWidget* widget, QKeyEvent* event, HWND window, bool down)
{
    // A disabled window never holds the keyboard: its keys go where the user works.
    if (QWidget* redirected = RedirectedKeyWidget(window)) {
        QCoreApplication::sendEvent(redirected, event);
        return true;
    }
    if (IsMenuBarKey(event, down)) {
        if (HWND bar = CommandBar_Of(GetTopLevelWindow(window)); bar && CommandBar_TakeKeyboard(bar))
            return true;
    }
    UINT key = VirtualKeyOf(event->key());
    if (down && key) {
        if (DeliverHotKey(key, ModifiersOf(event->modifiers())))
            return true;
        if (HandleDialogKey(window, key, ModifiersOf(event->modifiers())))
            return true;
    }
    HWND target = GetFocus() && IsChild(window, GetFocus()) ? GetFocus() : window;
    if (down)
        KeepMessagePosOn(target);
    if (IsContextMenuKey(key, event->modifiers())) {
        // The window knows where its focus is; it answers with PressAndHold there.
        if (down)
            SendMessage(target, WM_CONTEXTMENU, WPARAM(target), kContextMenuFromKeyboard);
        return true;
    }
    if (!down)
        return Deliver(widget, event, target, WM_KEYUP, key, 1);
    g_keyPassed = false;
    Deliver(widget, event, target, WM_KEYDOWN, key, 1);
    QString text = event->text();
    if (FindRecord(target) && !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F) {
        // The character goes to the window without the Qt event, which the key-down had.
        CurrentEvent saved = g_current;
        g_current = CurrentEvent {};
        g_charAfterPassedKey = g_keyPassed;
        SendMessage(target, WM_CHAR, text.at(0).unicode(), 1);
        g_charAfterPassedKey = false;
        g_current = saved;
    }
    return true;
}

void HoldBack(QWidget* widget, QMouseEvent* event)
{
    QPoint global = widget->mapToGlobal(event->position().toPoint());
    if (event->type() == QEvent::MouseButtonRelease)
        g_gesture.released = true;
    if (event->type() == QEvent::MouseMove && (std::abs(global.x() - g_gesture.start.x()) > kHoldDistance
            || std::abs(global.y() - g_gesture.start.y()) > kHoldDistance))
        g_gesture.moved = true;
    g_gesture.held.emplace_back(widget, std::unique_ptr<QMouseEvent>(event->clone()));
}

class InputRouter final : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (g_bypass)
            return false;
        QWidget* widget = qobject_cast<QWidget*>(object);
        HWND window = WindowOfWidget(widget);
        if (!widget || !window || !FindRecord(window))
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            if (g_gesture.running) {
                HoldBack(widget, static_cast<QMouseEvent*>(event));
                return true;
            }
            break;
        default:
            break;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            return HandlePress(widget, static_cast<QMouseEvent*>(event), window, PressKind::Single);
        case QEvent::MouseButtonDblClick:
            return HandlePress(widget, static_cast<QMouseEvent*>(event), window, PressKind::SecondOfDouble);
        case QEvent::ContextMenu:
            // The right press was the menu gesture already; Qt's own menus stay away.
            return !widget->property(kOwnContextMenuProperty).toBool();
        case QEvent::MouseButtonRelease:
            return HandleMouse(widget, static_cast<QMouseEvent*>(event), window, WM_LBUTTONUP);
        case QEvent::MouseMove:
            return HandleMouse(widget, static_cast<QMouseEvent*>(event), window, WM_MOUSEMOVE);
        case QEvent::Wheel:
            return HandleWheel(static_cast<QWheelEvent*>(event), window);
        case QEvent::KeyPress:
            return HandleKey(widget, static_cast<QKeyEvent*>(event), window, true);
        case QEvent::KeyRelease:
            return HandleKey(widget, static_cast<QKeyEvent*>(event), window, false);
        case QEvent::FocusIn:
            if (GetFocus() != window && IsWindowEnabled(window))
                SetFocus(window);
            return false;
        case QEvent::Close:
            if (!(FindRecord(window)->style & WS_CHILD)) {
                SendMessage(window, WM_CLOSE, 0, 0);
                event->ignore();
                return true;
            }
            return false;
        case QEvent::Resize:
            if (!(FindRecord(window)->style & WS_CHILD))
                NoteTopLevelResized(window);
            return false;
        case QEvent::WindowActivate:
            if (!(FindRecord(window)->style & WS_CHILD) && GetActiveWindow() != window)
                NoteWindowActivated(window);
            return false;
        default:
            return false;
        }
    }
};

InputRouter* Router()
{
    static InputRouter* router = new InputRouter;
    return router;
}

// Hands the events that waited for a tap-and-hold to their windows, after the press.
void ReplayHeldEvents()
{
    auto held = std::move(g_gesture.held);
    g_gesture.held.clear();
    for (auto& [widget, event] : held) {
        if (widget)
            QCoreApplication::sendEvent(widget, event.get());
    }
}

std::unique_ptr<QMouseEvent> MakeMouseEvent(QEvent::Type type, QWidget* widget, QPoint point, bool buttonHeld,
    Qt::MouseButton pen = Qt::LeftButton)
{
    QPointF local(point);
    QPointF global(widget->mapToGlobal(point));
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : pen;
    Qt::MouseButtons buttons = buttonHeld ? Qt::MouseButtons(pen) : Qt::MouseButtons(Qt::NoButton);
    return std::make_unique<QMouseEvent>(type, local, local, global, button, buttons, Qt::NoModifier);
}

// The widget of the window that a pen at point lands on (a list's viewport), and the point there.
QWidget* PenTarget(WindowRecord& record, HWND window, QPoint& local)
{
    QWidget* target = record.widget;
    if (QWidget* inner = target->childAt(local); inner && WindowOfWidget(inner) == window) {
        local = inner->mapFrom(target, local);
        target = inner;
    }
    return target;
}

} // namespace

void AttachInput(QWidget* widget)
{
    widget->installEventFilter(Router());
}

void ForgetWindowInput(HWND window)
{
    if (g_capture == window)
        g_capture = 0;
    if (g_lastPress.window == window)
        g_lastPress = LastPress {};
    if (g_wheelTurn.window == window)
        g_wheelTurn = WheelTurn {};
}

void PassInputToWidget(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget)
        return;
    QWidget* widget = record->widget->focusProxy() ? record->widget->focusProxy() : record->widget.data();
    if ((message == WM_CHAR && g_charAfterPassedKey) || g_keyboardPress)
        return;
    bool saved = g_bypass;
    g_bypass = true;
    if (g_current.event && WindowOfWidget(g_current.widget) == window) {
        if (g_current.event->type() == QEvent::KeyPress)
            g_keyPassed = true;
        QCoreApplication::sendEvent(g_current.widget, g_current.event);
        g_current.event->setAccepted(true);
    } else if (message == WM_KEYDOWN || message == WM_KEYUP) {
        QEvent::Type type = message == WM_KEYDOWN ? QEvent::KeyPress : QEvent::KeyRelease;
        QKeyEvent key(type, QtKeyOf(UINT(wParam)), Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &key);
    } else if (message == WM_CHAR) {
        QString text = QString(QChar(char16_t(wParam)));
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(widget, &key);
    } else if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_LBUTTONUP
        || message == WM_MOUSEMOVE) {
        QEvent::Type type = message == WM_LBUTTONUP ? QEvent::MouseButtonRelease
            : message == WM_MOUSEMOVE               ? QEvent::MouseMove
                                                    : QEvent::MouseButtonPress;
        auto mouse = MakeMouseEvent(type, widget, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)),
            type != QEvent::MouseButtonRelease);
        QCoreApplication::sendEvent(widget, mouse.get());
    }
    g_bypass = saved;
}

// The event that was being handed to a Qt control (a button's release that clicked it) is
// not the input of the loop: the loop's own events go through the messages again.
ModalInputScope::ModalInputScope()
    : m_bypass(std::exchange(g_bypass, false)), m_widget(g_current.widget), m_event(g_current.event)
{
    g_current = CurrentEvent {};
}

ModalInputScope::~ModalInputScope()
{
    g_bypass = m_bypass;
    g_current = CurrentEvent { m_widget, m_event };
}

} // namespace ui

using namespace ui;

HWND SetCapture(HWND window)
{
    HWND previous = g_capture;
    g_capture = FindRecord(window) ? window : 0;
    return previous;
}

BOOL ReleaseCapture()
{
    g_capture = 0;
    return TRUE;
}

HWND GetCapture()
{
    return FindRecord(g_capture) ? g_capture : 0;
}

DWORD SHRecognizeGesture(HWND window, POINT)
{
    // Answered once: presses in the menus and dialogs that follow are presses of their own.
    if (g_contextPress.delivering && FindRecord(window)) {
        g_contextPress = ContextPress { false, true };
        g_penDown = false;
        return GN_CONTEXTMENU;
    }
    // Only a pen that is really down can be held; a press made by code never is.
    if (!FindRecord(window) || !g_penDown || g_gesture.running)
        return 0;
    g_gesture = Gesture {};
    g_gesture.running = true;
    g_gesture.start = g_penPoint;
    DWORD started = GetTickCount();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (g_gesture.released || g_gesture.moved || GetTickCount() - started >= kHoldMs)
            loop.quit();
    });
    poll.start(10);
    // Painting goes on meanwhile: only pen events wait.
    loop.exec();
    g_gesture.running = false;
    bool held = !g_gesture.released && !g_gesture.moved;
    if (held) {
        // The menu that follows takes the pen; the release must not tap the window too.
        g_gesture.held.clear();
        g_penDown = false;
        return GN_CONTEXTMENU;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { ReplayHeldEvents(); }, Qt::QueuedConnection);
    return 0;
}

BOOL IsHeldPress()
{
    return g_contextPress.delivering ? TRUE : FALSE;
}

void InjectPen(HWND window, PenAction action, POINT point)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget)
        return;
    QEvent::Type type = action == PenAction::Down ? QEvent::MouseButtonPress
        : action == PenAction::Up                 ? QEvent::MouseButtonRelease
                                                  : QEvent::MouseMove;
    bool held = action == PenAction::Down || (action == PenAction::Move && g_penDown);
    QPoint local(point.x, point.y);
    QWidget* target = PenTarget(*record, window, local);
    auto event = MakeMouseEvent(type, target, local, held);
    QCoreApplication::sendEvent(target, event.get());
}

void InjectRightClick(HWND window, POINT point)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget)
        return;
    QPoint local(point.x, point.y);
    QPointer<QWidget> target = PenTarget(*record, window, local);
    auto press = MakeMouseEvent(QEvent::MouseButtonPress, target, local, true, Qt::RightButton);
    QCoreApplication::sendEvent(target, press.get());
    if (!target)
        return;
    // Qt follows a right press with a context-menu event, as a real one does.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
    QCoreApplication::sendEvent(target, &menu);
    if (!target)
        return;
    auto release = MakeMouseEvent(QEvent::MouseButtonRelease, target, local, false, Qt::RightButton);
    QCoreApplication::sendEvent(target, release.get());
}

void InjectDoubleClick(HWND window, POINT point)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget)
        return;
    QPoint local(point.x, point.y);
    QPointer<QWidget> target = PenTarget(*record, window, local);
    // The first release is queued ahead: a recogniser that waits on the first press sees the
    // pen lifted, as it would be by a hand.
    QCoreApplication::postEvent(target, MakeMouseEvent(QEvent::MouseButtonRelease, target, local, false).release());
    auto press = MakeMouseEvent(QEvent::MouseButtonPress, target, local, true);
    QCoreApplication::sendEvent(target, press.get());
    QCoreApplication::sendPostedEvents();
    for (QEvent::Type type : { QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease }) {
        if (!target)
            return;
        auto event = MakeMouseEvent(type, target, local, type != QEvent::MouseButtonRelease);
        QCoreApplication::sendEvent(target, event.get());
    }
}

void InjectWheel(HWND window, POINT point, int eighths)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget)
        return;
    QPoint local(point.x, point.y);
    QWidget* target = PenTarget(*record, window, local);
    QWheelEvent wheel(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, eighths), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
}

void PressAndHold(HWND window, POINT point)
{
    WindowRecord* record = FindRecord(window);
    if (!record)
        return;
    POINT screen = point;
    ClientToScreen(window, &screen);
    g_penPoint = QPoint(screen.x, screen.y);
    CurrentEvent saved = g_current;
    g_current = CurrentEvent {};
    bool savedKeyboard = std::exchange(g_keyboardPress, true);
    bool menu = DeliverHeldPress(nullptr, nullptr, window, QPoint(point.x, point.y));
    // A window without a menu took a press: it gets the release that ends it.
    if (!menu && FindRecord(window)) {
        g_penDown = false;
        SendMessage(window, WM_LBUTTONUP, 0, MakePointParam(point.x, point.y));
    }
    g_keyboardPress = savedKeyboard;
    g_current = saved;
}

DWORD GetMessagePos()
{
    return DWORD(MakePointParam(g_penPoint.x(), g_penPoint.y()));
}

void InjectTap(HWND window, POINT point)
{
    InjectPen(window, PenAction::Down, point);
    InjectPen(window, PenAction::Up, point);
}

namespace {

void SendKey(QPointer<QWidget> widget, UINT virtualKey, UINT modifiers)
{
    int key = QtKeyOf(virtualKey);
    QString text;
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9') || virtualKey == VK_SPACE)
        text = QString(QChar(char16_t(virtualKey == VK_SPACE ? u' ' : char16_t(virtualKey))));
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        text = text.toLower();
    Qt::KeyboardModifiers held = Qt::NoModifier;
    if (modifiers & MOD_SHIFT)
        held |= Qt::ShiftModifier;
    if (modifiers & MOD_CONTROL)
        held |= Qt::ControlModifier;
    if (modifiers & MOD_ALT)
        held |= Qt::AltModifier;
    QKeyEvent press(QEvent::KeyPress, key, held, text);
    QCoreApplication::sendEvent(widget, &press);
    if (!widget)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, held, text);
    QCoreApplication::sendEvent(widget, &release);
}

} // namespace

void InjectKey(HWND window, UINT virtualKey, UINT modifiers)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget)
        return;
    SendKey(record->widget, virtualKey, modifiers);
}

void InjectTypedKey(HWND window, UINT virtualKey, UINT modifiers)
{
    WindowRecord* record = FindRecord(GetTopLevelWindow(window));
    if (!record || !record->widget)
        return;
    QWidget* focus = record->widget->focusWidget();
    SendKey(focus ? focus : record->widget.data(), virtualKey, modifiers);
}
