#include "platform/ui/Dialogs.h"

#include "platform/ui/Controls.h"
#include "platform/ui/WindowsInternal.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <mutex>

namespace {

constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

SIZE g_handheldScreen { 240, 320 };

// The window each running dialog lies over.
std::vector<std::pair<HWND, HWND>> g_dialogScreens;

std::mutex g_hookMutex;
std::function<void(HWND)> g_modalHook;
std::vector<CDialog*> g_running;

LRESULT DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        SendMessage(window, WM_COMMAND, IDCANCEL, 0);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

void RegisterDialogClass()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ui::BuiltinClass builtin;
    builtin.name = kDialogClass;
    builtin.procedure = DialogProcedure;
    ui::RegisterBuiltinClass(std::move(builtin));
}

// --- Where dialogs go ---------------------------------------------------------------------------

// The top-level window of an owner, else the program's active window.
HWND OwnerWindowOf(HWND parent)
{
    if (parent)
        return GetTopLevelWindow(parent);
    HWND active = GetActiveWindow();
    return active && IsWindowVisible(active) ? active : 0;
}

// The handheld's screen a dialog lies over: its owner's window, or the window the dialog
// that owns it lies over, so a help page over a small dialog still fills the reader's window.
HWND ScreenWindowOf(HWND parent)
{
    HWND window = OwnerWindowOf(parent);
    for (const auto& [dialog, screen] : g_dialogScreens)
        if (dialog == window)
            return IsWindow(screen) ? screen : 0;
    return window;
}

// The desktop's free area in screen coordinates.
RECT DesktopArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return RECT { 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) };
    QRect area = screen->availableGeometry();
    return RECT { area.left(), area.top(), area.left() + area.width(), area.top() + area.height() };
}

// The height of the window manager's title bar over a window (0 without one).
int TitleBarHeight(HWND window)
{
    ui::WindowRecord* record = ui::FindRecord(window);
    if (!record || !record->widget)
        return 0;
    return std::max(0, record->widget->geometry().top() - record->widget->frameGeometry().top());
}

RECT CentredIn(const RECT& area, SIZE size)
{
    int left = int(area.left) + (int(area.right - area.left) - int(size.cx)) / 2;
    int top = int(area.top) + (int(area.bottom - area.top) - int(size.cy)) / 2;
    return RECT { left, top, left + size.cx, top + size.cy };
}

// Moves a client rectangle onto the desktop with room for its title bar above it; the left
// and top edges win over the right and bottom ones.
RECT KeptOnDesktop(const RECT& rect, int titleHeight)
{
    RECT area = DesktopArea();
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    int left = std::max(std::min(int(rect.left), int(area.right) - width), int(area.left));
    int top = std::max(std::min(int(rect.top), int(area.bottom) - height), int(area.top) + titleHeight);
    return RECT { left, top, left + width, top + height };
}

// The top-level widget a message box of this owner is centred over, or nullptr. A window
// that a running dialog has disabled would disable the box with it: the innermost dialog,
// which is what the user looks at, takes its place.
QWidget* MessageBoxParent(HWND owner)
{
    ui::WindowRecord* record = ui::FindRecord(OwnerWindowOf(owner));
    if (record && record->widget && !record->widget->isEnabled() && !g_running.empty())
        record = ui::FindRecord(g_running.back()->m_hWnd);
    if (!record || !record->widget || !record->widget->isVisible() || !record->widget->isEnabled())
        return nullptr;
    return record->widget.data();
}

// The real message box: a Qt box on the window thread; a worker waits for it.
class QtMessageBoxResponder final : public MessageBoxResponder {
public:
    int Answer(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) override
    {
        int answer = IDCANCEL;
        ui::RunOnWindowThread([&] { answer = Show(owner, text, caption, type); });
        return answer;
    }

private:
    static QMessageBox::Icon IconOf(UINT type)
    {
        switch (type & 0xF0) {
        case MB_ICONHAND:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONASTERISK:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
        }
    }

    // The box is a child of its owner's window, so Qt centres it there; it goes with that
    // window if the window is destroyed while the box is open.
    static int Show(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type)
    {
        QPointer<QMessageBox> box = new QMessageBox(MessageBoxParent(owner));
        box->setWindowTitle(ui::ToQString(caption));
        box->setText(ui::ToQString(text));
        box->setIcon(IconOf(type));
        QMessageBox::StandardButtons buttons;
        switch (type & 0x0F) {
        case MB_OKCANCEL:
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case MB_YESNOCANCEL:
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
        case MB_YESNO:
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
        default:
            buttons = QMessageBox::Ok;
            break;
        }
        box->setStandardButtons(buttons);
        ui::EnterModalState();
        int pressed = box->exec();
        ui::LeaveModalState();
        delete box.data();
        switch (pressed) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:
            return (type & 0x0F) == MB_YESNO ? IDNO : ((type & 0x0F) == MB_OK ? IDOK : IDCANCEL);
        }
    }
};

QtMessageBoxResponder g_qtResponder;

// --- The focus a dialog opens with ---------------------------------------------------------------

std::vector<HWND> ChildrenOf(HWND dialog)
{
    ui::WindowRecord* record = ui::FindRecord(dialog);
    return record ? record->children : std::vector<HWND> {};
}

// The control the dialog gives the focus when it opens, or 0.
HWND DefaultFocusControl(HWND dialog)
{
    if (HWND control = GetNextDlgTabItem(dialog, 0, FALSE))
        return control;
    const std::vector<HWND> children = ChildrenOf(dialog);
    auto found = std::find_if(children.begin(), children.end(), ui::IsReachableControl);
    return found == children.end() ? 0 : *found;
}

// A dialog without a control that could take the focus takes it itself.
void GiveDefaultFocus(HWND dialog)
{
    if (const HWND control = DefaultFocusControl(dialog))
        ui::FocusDialogControl(control);
    else
        ::SetFocus(dialog);
}

// Whether the focus lies in the dialog: on it or on one of its controls (inner windows too).
bool HoldsFocus(HWND dialog)
{
    const HWND focus = GetFocus();
    return focus && (focus == dialog || IsChild(dialog, focus));
}

} // namespace

namespace ui {

void InstallMessageBoxResponder()
{
    SetMessageBoxResponder(&g_qtResponder);
}

bool IsRunningDialog(HWND dialog)
{
    return std::any_of(g_running.begin(), g_running.end(), [&](CDialog* running) { return running->m_hWnd == dialog; });
}

void CancelInnermostModalLoop()
{
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        box->reject();
        return;
    }
    if (!g_running.empty() && g_running.back()->m_hWnd)
        SendMessage(g_running.back()->m_hWnd, WM_COMMAND, IDCANCEL, 0);
}

} // namespace ui

int DialogUnitsToPixelsX(int units)
{
    return (units * kBaseUnitX) / 4;
}

int DialogUnitsToPixelsY(int units)
{
    return (units * kBaseUnitY) / 8;
}

CDialog::CDialog(DialogTemplate dialogTemplate, HWND parent)
    : m_parent(parent), m_template(std::move(dialogTemplate))
{
}

void CDialog::MapDialogRect(RECT* rect)
{
    if (!rect)
        return;
    rect->left = DialogUnitsToPixelsX(rect->left);
    rect->right = DialogUnitsToPixelsX(rect->right);
    rect->top = DialogUnitsToPixelsY(rect->top);
    rect->bottom = DialogUnitsToPixelsY(rect->bottom);
}

bool CDialog::CreateControls()
{
    for (const DialogItem& item : m_template.items) {
        RECT rect { item.x, item.y, item.x + item.width, item.y + item.height };
        MapDialogRect(&rect);
        HWND control = ::CreateWindowEx(item.exStyle, item.className, item.text, item.style | WS_CHILD | WS_VISIBLE,
            rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, m_hWnd, item.id);
        if (!control)
            return false;
    }
    return true;
}

void SetHandheldScreenSize(int width, int height)
{
    if (width > 0 && height > 0)
        g_handheldScreen = SIZE { width, height };
}

SIZE HandheldScreenSize()
{
    return g_handheldScreen;
}

RECT CDialog::Placement(HWND screenWindow) const
{
    RECT screen {};
    int titleHeight = 0;
    if (::GetWindowRect(screenWindow, &screen))
        titleHeight = TitleBarHeight(screenWindow);
    else
        screen = CentredIn(DesktopArea(), HandheldScreenSize());
    RECT client { 0, 0, m_template.width, m_template.height };
    MapDialogRect(&client);
    if (client.right <= 0 || client.bottom <= 0)
        return KeptOnDesktop(screen, titleHeight);
    // The command bar takes its own strip below the template's area.
    ui::WindowRecord* self = ui::FindRecord(m_hWnd);
    SIZE size { client.right, client.bottom + (self ? self->bottomReserved : 0) };
    return KeptOnDesktop(CentredIn(screen, size), titleHeight);
}

int CDialog::DoModal()
{
    EnsureApplication();
    RegisterDialogClass();
    const HWND screenWindow = ScreenWindowOf(m_parent);
    const RECT rect = Placement(screenWindow);
    m_ended = false;
    m_result = kDialogCancelled;
    // A dialog given no parent belongs to the program's active window, as on the handheld.
    const HWND parent = m_parent ? m_parent : OwnerWindowOf(0);
    if (!CreateEx(0, kDialogClass, m_template.caption, (m_template.style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP, rect,
            parent, 0))
        return -1;
    HWND self = m_hWnd;
    if (!CreateControls()) {
        DestroyWindow();
        return -1;
    }
    ui::MarkModal(self);
    HWND owner = parent ? GetTopLevelWindow(parent) : 0;
    BOOL ownerWasEnabled = owner && ::IsWindowEnabled(owner);
    if (owner)
        ::EnableWindow(owner, FALSE);
    m_running = true;
    g_running.push_back(this);
    g_dialogScreens.emplace_back(self, screenWindow);
    RunModalLoop(self, screenWindow);
    std::erase(g_running, this);
    std::erase_if(g_dialogScreens, [self](const auto& entry) { return entry.first == self; });
    m_running = false;
    if (owner && ownerWasEnabled)
        ::EnableWindow(owner, TRUE);
    if (m_hWnd)
        DestroyWindow();
    if (owner && ::IsWindow(owner))
        ::SetActiveWindow(owner);
    return m_result;
}

// Initialises, places and shows the dialog and waits until it ends.
void CDialog::RunModalLoop(HWND self, HWND screenWindow)
{
    const ui::ModalInputScope input;
    ui::EnterModalState();
    // TRUE leaves the focus to the dialog manager, unless the initialisation placed it in the
    // dialog itself (as the handheld's dialog manager honoured); the initialisation may have
    // shown, hidden or disabled controls, so the control is looked for again afterwards.
    m_defaultId = TemplateDefaultButton();
    const bool heldBefore = HoldsFocus(self);
    if (SendMessage(WM_INITDIALOG, WPARAM(DefaultFocusControl(self)), 0) && m_hWnd && !m_ended
        && (heldBefore || !HoldsFocus(self)))
        GiveDefaultFocus(self);
    if (m_hWnd && !m_ended)
        ui::ShowDefaultButton(self);
    if (m_hWnd && !m_ended) {
        const RECT placed = Placement(screenWindow);
        ::MoveWindow(self, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top, TRUE);
    }
    if (m_hWnd && !m_ended) {
        ShowWindow(SW_SHOW);
        // Showing the window clears what says how the focus shows.
        ui::ShowDialogFocus(self);
        std::function<void(HWND)> hook;
        {
            std::lock_guard lock(g_hookMutex);
            hook = g_modalHook;
        }
        if (hook)
            hook(self);
    }
    if (m_hWnd && !m_ended) {
        QEventLoop loop;
        m_loop = &loop;
        loop.exec(QEventLoop::DialogExec);
        m_loop = nullptr;
    }
    ui::LeaveModalState();
}

// The template's first push button with BS_DEFPUSHBUTTON, or 0.
UINT CDialog::TemplateDefaultButton() const
{
    for (const DialogItem& item : m_template.items)
        if (item.className == WC_BUTTON && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return item.id;
    return 0;
}

void CDialog::EndDialog(int result)
{
    m_result = result;
    m_ended = true;
    if (m_loop)
        static_cast<QEventLoop*>(m_loop)->quit();
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        if (HIWORD(wParam) == 0 && LOWORD(wParam) == IDOK) {
            OnOK();
            return 0;
        }
        if (HIWORD(wParam) == 0 && LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return 0;
        }
        break;
    case WM_CLOSE:
        OnCancel();
        return 0;
    case DM_GETDEFID:
        return m_defaultId ? LRESULT(MAKELPARAM(WORD(m_defaultId), DC_HASDEFID)) : 0;
    case DM_SETDEFID:
        m_defaultId = UINT(wParam);
        ui::ShowDefaultButton(m_hWnd);
        return TRUE;
    case WM_NCDESTROY:
        // The window went while the dialog ran (its owner was destroyed): the run ends.
        if (m_running && !m_ended)
            EndDialog(kDialogCancelled);
        break;
    default:
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}

void SetModalDialogHook(std::function<void(HWND dialog)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_modalHook = std::move(hook);
}

std::vector<HWND> RunningModalDialogs()
{
    std::vector<HWND> dialogs;
    for (CDialog* dialog : g_running)
        dialogs.push_back(dialog->m_hWnd);
    return dialogs;
}
