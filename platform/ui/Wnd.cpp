/*
 * Binds C++ objects to native windows through the record that ui::FindRecord returns for a handle.
 * The record's object pointer and the object's m_hWnd are the two halves of that link, and
 * attaching, detaching and destruction have to keep them in step. A new window finds its object
 * through a per-thread pointer set around the creation call, while an existing window is linked
 * directly in its record. Messages an override does not handle go down through DefWindowProc to
 * the procedure stored in the record.
 */
#include "platform/ui/Wnd.h"

#include "platform/core/Strings.h"
#include "platform/ui/WindowsInternal.h"

namespace {
thread_local CWnd* t_windowBeingCreated = nullptr;
}

CWnd::~CWnd()
{
    // The handle may outlive its window, so the record is looked up before anything is destroyed.
    if (m_hWnd && ui::FindRecord(m_hWnd)) {
        HWND window = m_hWnd;
        // The object is going: its window keeps working on its own procedure.
        if (ui::WindowRecord* record = ui::FindRecord(window); record->object == this)
            record->object = nullptr;
        ::DestroyWindow(window);
    }
    m_hWnd = 0;
    *m_alive = false;
}

CWnd* CWnd::TakeWindowBeingCreated()
{
    // Reading also clears the pointer, so one creation yields its object once. A child window
    // created while the parent handles its creation messages is therefore not taken for the
    // parent.
    CWnd* window = t_windowBeingCreated;
    t_windowBeingCreated = nullptr;
    return window;
}

BOOL CWnd::CreateEx(DWORD exStyle, const std::u16string& className, const std::u16string& title, DWORD style,
    const RECT& rect, HWND parent, UINT id, void* createParams)
{
    // An object holds one window at a time; a second creation is refused while the first is
    // attached.
    if (m_hWnd)
        return FALSE;
    t_windowBeingCreated = this;
    // The free function takes a size, not edges: left 10 and right 110 give a width of 100.
    HWND window = ::CreateWindowEx(exStyle, className, title, style, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top, parent, id, createParams);
    // If creation failed before the pointer was taken, it would otherwise attach this object to
    // the next window created on the thread.
    t_windowBeingCreated = nullptr;
    return window != 0 ? TRUE : FALSE;
}

BOOL CWnd::Create(const std::u16string& className, const std::u16string& title, DWORD style, const RECT& rect,
    HWND parent, UINT id)
{
    return CreateEx(0, className, title, style, rect, parent, id);
}

BOOL CWnd::DestroyWindow()
{
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

BOOL CWnd::SubclassWindow(HWND window)
{
    ui::WindowRecord* record = ui::FindRecord(window);
    // Refuses an unknown window, a window that already has an object, and an object that already
    // has a window, so neither side of an existing link is overwritten.
    if (!record || record->object || m_hWnd)
        return FALSE;
    record->object = this;
    m_hWnd = window;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, HWND parent)
{
    return SubclassWindow(::GetDlgItem(parent, int(id)));
}

// Breaks the link without destroying the window and returns its handle, or 0 if none was attached.
// With m_hWnd cleared, the destructor then leaves that window alone.
HWND CWnd::UnsubclassWindow()
{
    HWND window = m_hWnd;
    if (ui::WindowRecord* record = ui::FindRecord(window); record && record->object == this)
        record->object = nullptr;
    m_hWnd = 0;
    return window;
}

CWnd* CWnd::FromHandle(HWND window)
{
    // A null result means either an unknown window or one with no object attached.
    ui::WindowRecord* record = ui::FindRecord(window);
    return record ? record->object : nullptr;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Looked up afresh on each call, because the window may have gone since the last message;
    // without a record the answer is 0.
    ui::WindowRecord* record = ui::FindRecord(m_hWnd);
    if (!record)
        return 0;
    return ::CallWindowProc(record->procedure, m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::ShowWindow(int command) const
{
    return ::ShowWindow(m_hWnd, command);
}

BOOL CWnd::MoveWindow(const RECT& rect, BOOL repaint) const
{
    return ::MoveWindow(m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

BOOL CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) const
{
    return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

RECT CWnd::GetClientRect() const
{
    RECT rect {};
    ::GetClientRect(m_hWnd, &rect);
    return rect;
}

RECT CWnd::GetWindowRect() const
{
    RECT rect {};
    ::GetWindowRect(m_hWnd, &rect);
    return rect;
}

void CWnd::Invalidate(BOOL erase) const
{
    ::InvalidateRect(m_hWnd, nullptr, erase);
}

void CWnd::UpdateWindow() const
{
    ::UpdateWindow(m_hWnd);
}

UINT CWnd::SetTimer(UINT id, UINT milliseconds) const
{
    return ::SetTimer(m_hWnd, id, milliseconds);
}

BOOL CWnd::KillTimer(UINT id) const
{
    return ::KillTimer(m_hWnd, id);
}

HWND CWnd::GetDlgItem(int id) const
{
    return ::GetDlgItem(m_hWnd, id);
}

HWND CWnd::GetParent() const
{
    return ::GetParent(m_hWnd);
}

void CWnd::SetWindowText(const std::u16string& text) const
{
    ::SetWindowText(m_hWnd, text);
}

std::u16string CWnd::GetWindowText() const
{
    return ::GetWindowText(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL enable) const
{
    return ::EnableWindow(m_hWnd, enable);
}

BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

HWND CWnd::SetFocus() const
{
    return ::SetFocus(m_hWnd);
}

DWORD CWnd::GetStyle() const
{
    return DWORD(::GetWindowLong(m_hWnd, GWL_STYLE));
}

int CWnd::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(m_hWnd);
}

std::u16string AfxRegisterWndClass(UINT classStyle, HBRUSH background)
{
    // Style and brush handle form the name, so equal arguments find the class already registered:
    // style 3 with no brush gives LumenfeedWnd:3:0. Brushes are told apart by handle, not by
    // colour.
    std::u16string name = u"LumenfeedWnd:" + IntegerToText(classStyle) + u":"
        + IntegerToText(std::int64_t(reinterpret_cast<std::uintptr_t>(background)));
    if (!::GetClassInfo(name, nullptr)) {
        WNDCLASS windowClass;
        windowClass.style = classStyle;
        windowClass.lpfnWndProc = ::DefWindowProc;
        windowClass.lpszClassName = name;
        windowClass.hbrBackground = background;
        ::RegisterClass(windowClass);
    }
    return name;
}
