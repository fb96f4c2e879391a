#pragma once
// CWnd: the base of the program's window classes. A derived class overrides WindowProc,
// dispatches the messages it handles and passes the rest to DefWindowProc, which runs the
// window's own procedure (its class's, or the control's when a CWnd subclasses one).

#include "platform/ui/Windows.h"

#include <memory>
#include <string>

class CWnd {
public:
    CWnd() = default;
    // Destroys the window when it still exists.
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = 0;
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Creates a window of a registered class attached to this object: WM_NCCREATE and
    // WM_CREATE already reach WindowProc.
    BOOL CreateEx(DWORD exStyle, const std::u16string& className, const std::u16string& title, DWORD style,
        const RECT& rect, HWND parent, UINT id, void* createParams = nullptr);
    BOOL Create(const std::u16string& className, const std::u16string& title, DWORD style, const RECT& rect,
        HWND parent, UINT id);
    BOOL DestroyWindow();

    // Attaches this object to an existing window (a dialog's control) so that its messages
    // reach WindowProc first.
    BOOL SubclassWindow(HWND window);
    BOOL SubclassDlgItem(UINT id, HWND parent);
    HWND UnsubclassWindow();
    // The object attached to a window, or nullptr.
    static CWnd* FromHandle(HWND window);

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The window's procedure beneath this object.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called after WM_NCDESTROY, when the window is gone; m_hWnd is 0 already.
    virtual void PostNcDestroy() {}

    // Shorthands for the free functions on m_hWnd.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL ShowWindow(int command) const;
    BOOL MoveWindow(const RECT& rect, BOOL repaint = TRUE) const;
    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) const;
    RECT GetClientRect() const;
    RECT GetWindowRect() const;
    void Invalidate(BOOL erase = TRUE) const;
    void UpdateWindow() const;
    UINT SetTimer(UINT id, UINT milliseconds) const;
    BOOL KillTimer(UINT id) const;
    HWND GetDlgItem(int id) const;
    HWND GetParent() const;
    void SetWindowText(const std::u16string& text) const;
    std::u16string GetWindowText() const;
    BOOL EnableWindow(BOOL enable = TRUE) const;
    BOOL IsWindowVisible() const;
    BOOL IsWindowEnabled() const;
    HWND SetFocus() const;
    DWORD GetStyle() const;
    int GetDlgCtrlID() const;

    // The window being created through CreateEx, taken by the window table.
    static CWnd* TakeWindowBeingCreated();

    // Turns false when this object is destroyed. Code that calls out to something that may
    // delete the object (a notification to the parent, a nested loop) keeps a copy and
    // checks it before touching the object again.
    std::shared_ptr<const bool> AliveFlag() const { return m_alive; }

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Registers (once) a class for CWnd windows with these class styles and returns its name.
std::u16string AfxRegisterWndClass(UINT classStyle, HBRUSH background = nullptr);
