#include "platform/ui/Dialogs.h"

#include "platform/ui/WindowsInternal.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>

#include <mutex>

namespace {

constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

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
    static int Show(HWND, const std::u16string& text, const std::u16string& caption, UINT type)
    {
        QMessageBox box;
        box.setWindowTitle(ui::ToQString(caption));
        box.setText(ui::ToQString(text));
        switch (type & 0xF0) {
        case MB_ICONHAND:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONEXCLAMATION:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONASTERISK:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
        }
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
        box.setStandardButtons(buttons);
        ui::EnterModalState();
        int pressed = box.exec();
        ui::LeaveModalState();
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

} // namespace

namespace ui {

void InstallMessageBoxResponder()
{
    SetMessageBoxResponder(&g_qtResponder);
}

bool HandleDialogKey(HWND focus, UINT virtualKey)
{
    HWND dialog = GetTopLevelWindow(focus);
    bool running = std::any_of(g_running.begin(), g_running.end(), [&](CDialog* d) { return d->m_hWnd == dialog; });
    if (!running)
        return false;
    HWND target = GetFocus() ? GetFocus() : focus;
    if (target != dialog && (SendMessage(target, WM_GETDLGCODE, virtualKey, 0) & DLGC_WANTALLKEYS))
        return false;
    SendMessage(dialog, WM_COMMAND, virtualKey == VK_RETURN ? IDOK : IDCANCEL, 0);
    return true;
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

int CDialog::DoModal()
{
    EnsureApplication();
    RegisterDialogClass();
    RECT rect { m_template.x, m_template.y, m_template.x + m_template.width, m_template.y + m_template.height };
    MapDialogRect(&rect);
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        rect = RECT { 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) };
    m_ended = false;
    m_result = kDialogCancelled;
    if (!CreateEx(0, kDialogClass, m_template.caption, (m_template.style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP, rect,
            m_parent, 0))
        return -1;
    HWND self = m_hWnd;
    if (!CreateControls()) {
        DestroyWindow();
        return -1;
    }
    HWND owner = m_parent ? GetTopLevelWindow(m_parent) : 0;
    BOOL ownerWasEnabled = owner && ::IsWindowEnabled(owner);
    if (owner)
        ::EnableWindow(owner, FALSE);
    m_running = true;
    g_running.push_back(this);
    ui::EnterModalState();
    if (SendMessage(WM_INITDIALOG, 0, 0) && ::GetFocus() == 0)
        ::SetFocus(::GetWindow(self, GW_CHILD));
    if (m_hWnd && !m_ended) {
        ShowWindow(SW_SHOW);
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
    std::erase(g_running, this);
    m_running = false;
    if (owner && ownerWasEnabled)
        ::EnableWindow(owner, TRUE);
    if (m_hWnd)
        DestroyWindow();
    if (owner && ::IsWindow(owner))
        ::SetActiveWindow(owner);
    return m_result;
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
