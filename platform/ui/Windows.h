#pragma once
// Windows, window classes, messages, timers, focus and hot keys on Qt 6.
//
// Every window is a number (HWND) in one table of the process; its Qt widget is private to
// the layer. Messages reach a window through the SendMessage and PostMessage of
// platform/core/Messages.h, which this layer's dispatcher serves: on the window's own thread
// a send calls the window procedure directly, from another thread it waits for the window
// thread, and a window of another process is reached through that process's socket.
// All windows live on the thread of the Qt application (the user-interface thread).

#include "platform/core/Messages.h"
#include "platform/core/Types.h"
#include "platform/ui/Gdi.h"

#include <functional>
#include <optional>
#include <string>

// --- Messages -------------------------------------------------------------------------

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;      // lParam: const char16_t*
inline constexpr UINT WM_GETTEXT = 0x000D;      // wParam: buffer size, lParam: char16_t*
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_WININICHANGE = 0x001A;
inline constexpr UINT WM_SETTINGCHANGE = WM_WININICHANGE;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;   // lParam: MINMAXINFO*
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
// wParam: the window; lParam: the screen point, or kContextMenuFromKeyboard.
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_CUT = 0x0300;
inline constexpr UINT WM_COPY = 0x0301;
inline constexpr UINT WM_PASTE = 0x0302;
inline constexpr UINT WM_CLEAR = 0x0303;
inline constexpr UINT WM_UNDO = 0x0304;
inline constexpr UINT WM_HOTKEY = 0x0312;
inline constexpr UINT WM_APP = 0x8000;

// WM_ACTIVATE low word
inline constexpr WORD WA_INACTIVE = 0;
inline constexpr WORD WA_ACTIVE = 1;
inline constexpr WORD WA_CLICKACTIVE = 2;

// WM_SIZE wParam
inline constexpr WPARAM SIZE_RESTORED = 0;

// Mouse key state in wParam of mouse messages
inline constexpr WPARAM MK_LBUTTON = 0x0001;

// WM_GETDLGCODE results
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;   // an edit: the dialog selects its text when it gives it the focus
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;     // the push button that Enter presses now
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;   // any other push button
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;            // a static or group box: never holds the keyboard
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

// Dialog messages: the id of the button Enter presses when no push button has the focus
// (DM_GETDEFID answers MAKELONG(id, DC_HASDEFID), 0 when the dialog has none).
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr WORD DC_HASDEFID = 0x534B;

// --- Virtual keys -----------------------------------------------------------------------

inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_APPS = 0x5D;   // the Menu key
inline constexpr UINT VK_F1 = 0x70;

// Hot-key modifiers
inline constexpr UINT MOD_ALT = 0x0001;
inline constexpr UINT MOD_CONTROL = 0x0002;
inline constexpr UINT MOD_SHIFT = 0x0004;

// --- Words and points in parameters -------------------------------------------------------

constexpr WORD LOWORD(std::uintptr_t value) { return WORD(value & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t value) { return WORD((value >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return WPARAM(low) | (WPARAM(high) << 16); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return LPARAM(DWORD(low) | (DWORD(high) << 16)); }
// Signed coordinates of mouse messages.
constexpr int GET_X_LPARAM(LPARAM value) { return int(std::int16_t(value & 0xFFFF)); }
constexpr int GET_Y_LPARAM(LPARAM value) { return int(std::int16_t((value >> 16) & 0xFFFF)); }
constexpr LPARAM MakePointParam(int x, int y) { return MAKELPARAM(WORD(std::int16_t(x)), WORD(std::int16_t(y))); }
// lParam of WM_CONTEXTMENU when the Menu key or Shift+F10 asked for the menu.
inline constexpr LPARAM kContextMenuFromKeyboard = MakePointParam(-1, -1);

// --- Styles -------------------------------------------------------------------------------

inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;

inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
// A child whose own children take part in its dialog's tab order, in its place.
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;

// Class styles
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;

// --- Window classes and procedures -----------------------------------------------------------

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND window, UINT message, UINT id, DWORD tick);

struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    std::u16string lpszClassName;
    // Fill of WM_ERASEBKGND (not owned); none erases nothing (the window paints all of itself).
    HBRUSH hbrBackground = nullptr;
};

// FALSE when the name is empty, has no procedure or is registered already.
BOOL RegisterClass(const WNDCLASS& windowClass);
BOOL UnregisterClass(const std::u16string& className);
BOOL GetClassInfo(const std::u16string& className, WNDCLASS* windowClass);

// lParam of WM_GETMINMAXINFO, asked of a top-level window whenever it is sized: the window
// keeps at least ptMinTrackSize (window coordinates; zero means no minimum).
struct MINMAXINFO {
    POINT ptReserved {};
    POINT ptMaxSize {};
    POINT ptMaxPosition {};
    POINT ptMinTrackSize {};
    POINT ptMaxTrackSize {};
};

// lParam of WM_CREATE and WM_NCCREATE.
struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HWND hwndParent = 0;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    DWORD style = 0;
    std::u16string lpszName;
    std::u16string lpszClass;
    DWORD dwExStyle = 0;
};

inline constexpr int CW_USEDEFAULT = int(0x80000000);

// Creates a window of a registered class (or of a standard control class, Controls.h).
// WM_NCCREATE and WM_CREATE run before it returns; a WM_CREATE result of -1 destroys the
// window and gives 0. The id is the control id of a child window. A top-level window without
// an owner that asks for the origin (0, 0) or CW_USEDEFAULT is placed by the desktop's window
// manager, which keeps its title bar on the screen.
HWND CreateWindowEx(DWORD exStyle, const std::u16string& className, const std::u16string& title, DWORD style,
    int x, int y, int width, int height, HWND parent, UINT id, void* createParams = nullptr);
// Sends WM_DESTROY to the window and then to its children, removes them, then
// WM_NCDESTROY. Timers, hot keys and capture of the windows die with them.
BOOL DestroyWindow(HWND window);

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// --- Window data --------------------------------------------------------------------------

inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWL_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_USERDATA = -21;
inline constexpr int DWL_MSGRESULT = 0;    // a dialog's reply to WM_NOTIFY

std::intptr_t GetWindowLong(HWND window, int index);
// Returns the previous value. GWL_WNDPROC subclasses the window (CallWindowProc the old).
std::intptr_t SetWindowLong(HWND window, int index, std::intptr_t value);

BOOL SetWindowText(HWND window, const std::u16string& text);
std::u16string GetWindowText(HWND window);
int GetWindowTextLength(HWND window);
std::u16string GetClassName(HWND window);

// --- Show, move and geometry -------------------------------------------------------------

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr HWND HWND_TOP = 0;

// Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
// Position relative to the parent's client area (the screen for top-level windows).
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL BringWindowToTop(HWND window);
// The client area: the window less its scroll bar (WS_VSCROLL takes its width from the
// right) and less a command bar it holds at its bottom.
BOOL GetClientRect(HWND window, RECT* rect);
// Screen coordinates.
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// Width and height of the screen (SM_CXSCREEN, SM_CYSCREEN) and the scroll bar width.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
int GetSystemMetrics(int index);

// --- Relations ----------------------------------------------------------------------------

HWND GetParent(HWND window);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND window);
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_CHILD = 5;
// GW_CHILD: first child; GW_HWNDNEXT: next sibling (creation order).
HWND GetWindow(HWND window, UINT relation);
BOOL IsChild(HWND parent, HWND window);
// The top-level window that holds the window (itself when it is top-level).
HWND GetTopLevelWindow(HWND window);
// The top-level windows of every process of the user (see the window table), by class
// and title; an empty class or title matches any.
HWND FindWindow(const std::u16string& className, const std::u16string& title);
// The Today screen's window ("DesktopExplorerWindow", made by the host), or 0 when no host runs.
HWND GetDesktopWindow();

// --- Focus, capture, enable, activation ---------------------------------------------------------

HWND SetFocus(HWND window);   // returns the window that had the focus
HWND GetFocus();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL EnableWindow(HWND window, BOOL enable);   // returns whether it was disabled
BOOL IsWindowEnabled(HWND window);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
// Also for a window of another process: that process brings it to the front.
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();

// --- Painting -------------------------------------------------------------------------------

// nullptr invalidates the whole client area. A paint (WM_PAINT) follows from the message
// loop, or at once through UpdateWindow.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL UpdateWindow(HWND window);
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint {};
};
// The context paints into the window's image (clipped to what was invalid); EndPaint
// validates the window and shows the image.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A context on the window's client area outside WM_PAINT; give it back with ReleaseDC.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// What the window shows now, children included: for tests and for a person to look at.
COLORREF GetWindowPixel(HWND window, int x, int y);
BOOL SaveWindowImage(HWND window, const std::u16string& pngPath);

// --- Input as the pen and the keys give it ------------------------------------------------

// These go through the same path as real input (double taps, tap-and-hold, capture, hot
// keys, dialog keys), so tests and hosts can drive windows like a user. Points are in the
// window's client coordinates.
enum class PenAction { Down, Up, Move };
void InjectPen(HWND window, PenAction action, POINT point);
void InjectTap(HWND window, POINT point);
// A right-button click: the desktop's tap-and-hold.
void InjectRightClick(HWND window, POINT point);
// A left double click as Qt hands it to a widget: press, release, Qt's double-click event in
// place of the second press, release.
void InjectDoubleClick(HWND window, POINT point);
// A turn of the mouse wheel over the point, in eighths of a degree (one notch is 120;
// positive turns away from the user, up).
void InjectWheel(HWND window, POINT point, int eighths);
// A key press (and its character, for printable keys) to the window, then the release;
// modifiers are MOD_SHIFT, MOD_CONTROL, MOD_ALT held meanwhile.
void InjectKey(HWND window, UINT virtualKey, UINT modifiers = 0);
// A key typed while the window's top-level window has the desktop's focus: it reaches what
// the desktop gives keys to, the widget with the focus in that window (else the window).
void InjectTypedKey(HWND window, UINT virtualKey, UINT modifiers = 0);
// Where the pen was at the last pen message, in screen coordinates: MAKELONG(x, y).
DWORD GetMessagePos();

// --- Timers -----------------------------------------------------------------------------------

// Timers are keyed by (window, id), run on the process clock (platform/core/Clock.h), restart
// on a second SetTimer and die with the window. WM_TIMER goes to the window (or the procedure
// is called) when the interval has passed; missed intervals are not queued up.
UINT SetTimer(HWND window, UINT id, UINT milliseconds, TIMERPROC procedure = nullptr);
BOOL KillTimer(HWND window, UINT id);

// --- Hot keys -----------------------------------------------------------------------------------

// A registered key reaches the window as WM_HOTKEY (wParam id, lParam MAKELPARAM(modifiers,
// key)) instead of as a key message, while the window's top-level window is active and no
// popup menu or modal dialog is open. FALSE when another window holds the key.
BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey);
BOOL UnregisterHotKey(HWND window, int id);

// --- Rectangles --------------------------------------------------------------------------------

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL IsRectEmpty(const RECT* rect);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL IntersectRect(RECT* result, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* result, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL CopyRect(RECT* to, const RECT* from);

// --- The application and the message loop ------------------------------------------------------

// Makes the process's one Qt application when there is none (a plug-in finds its host's),
// and installs the window layer: its message dispatcher, message-box responder and wait
// cursor. On the off-screen platform nobody can press a button, so no Qt message box is
// installed there (the default answers of platform/core stand unless a test scripts them)
// and a popup menu without a responder is dismissed at once. Call it on the thread that is
// to be the user-interface thread; later calls do nothing.
void EnsureApplication();
// The programs' icon in an install folder (and in the package that installs it): the picture
// the desktop launchers show.
inline constexpr char16_t kProgramIconFile[] = u"images/lumenfeed.png";
// Gives every window of the program, dialogs and message boxes included, the picture of the
// file as its icon; false (and the windows keep the desktop's own) when the file holds none.
bool SetProgramIcon(const std::u16string& file);
// True on the thread of the Qt application (where windows live).
bool IsUserInterfaceThread();

// Runs the message loop until PostQuitMessage; returns its exit code.
int RunMessageLoop();
void PostQuitMessage(int exitCode);
// SIGTERM, SIGINT and SIGHUP (the session ends, an interrupt, the terminal goes) become a call
// of whenTerminated on the user-interface thread, from the message loop and never in the
// signal handler. As nobody is left to answer them, open popup menus, message boxes and modal
// dialogs are cancelled first (as their Cancel would). A signal the process was started with
// ignored (nohup) stays ignored. nullptr gives the signals back their default: the process
// ends at once.
void SetTerminationHandler(std::function<void()> whenTerminated);
// Handles everything pending (posted messages, due timers, paints, Qt events) and returns.
void PumpMessages();
// Pumps until the condition holds or the real time-out passes; returns the condition.
bool PumpMessagesUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 5000);
// Milliseconds until the message loop's own timer wakes it; nothing when none is armed. Idle,
// the loop sleeps until an event, the first timer or notification to fall due (on a clock
// that moves only when told to: until it is moved), or a termination waiting for a dialog.
std::optional<int> MessageLoopWakeMilliseconds();

// Time limit of a send to a window of another process; after it the send gives 0.
inline constexpr int kCrossProcessSendTimeoutMs = 5000;
// Replaces the limit (tests); 0 restores kCrossProcessSendTimeoutMs.
void SetCrossProcessSendTimeout(int milliseconds);
