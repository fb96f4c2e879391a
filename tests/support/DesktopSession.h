#pragma once
// A desktop of a test's own, for what the off-screen platform cannot show (where a window
// manager puts windows, and their title bars): an Xvfb server on a free display with the
// openbox window manager on it, programs started on that display, and the managed windows
// read back from the X server. Everything started is ended when its object goes.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Intersects(const ScreenRect& other) const
    {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    bool operator==(const ScreenRect&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ScreenRect& rect)
{
    return out << "(" << rect.left << ", " << rect.top << ")-(" << rect.right << ", " << rect.bottom << ")";
}

// X key symbols (X11/keysymdef.h) for DesktopSession::PressKey.
inline constexpr std::uint32_t kKeyReturn = 0xff0d;
inline constexpr std::uint32_t kKeyEscape = 0xff1b;
inline constexpr std::uint32_t kKeyPageUp = 0xff55;
inline constexpr std::uint32_t kKeyPageDown = 0xff56;
inline constexpr std::uint32_t kKeyTab = 0xff09;
inline constexpr std::uint32_t kKeyShiftTab = 0xfe20;   // ISO_Left_Tab: Tab on the shifted level
inline constexpr std::uint32_t kKeyUp = 0xff52;
inline constexpr std::uint32_t kKeyDown = 0xff54;
inline constexpr std::uint32_t kKeySpace = 0x0020;
inline constexpr std::uint32_t kKeyF10 = 0xffc7;
inline constexpr std::uint32_t kKeyAlt = 0xffe9;   // Alt_L

// A window the window manager manages and shows.
struct ManagedWindow {
    std::uint32_t id = 0;
    std::string title;
    int pid = 0;          // _NET_WM_PID, 0 when not given
    ScreenRect client;    // the program's own area, on the screen
    ScreenRect frame;     // with the window manager's decoration (the title bar above the client)
    std::uint32_t transientFor = 0;     // WM_TRANSIENT_FOR: the window it belongs to, 0 for none
    std::vector<std::string> types;     // _NET_WM_WINDOW_TYPE, e.g. "_NET_WM_WINDOW_TYPE_DIALOG"
    std::vector<std::string> states;    // _NET_WM_STATE, e.g. "_NET_WM_STATE_MODAL"
    std::vector<std::string> actions;   // _NET_WM_ALLOWED_ACTIONS the window manager offers
    std::vector<std::uint32_t> motifHints;   // _MOTIF_WM_HINTS the program asks for: flags, functions, decorations
    std::vector<std::uint32_t> icon;    // _NET_WM_ICON: width, height, that many 0xAARRGGBB pixels, and again per size
    bool Has(const std::vector<std::string>& names, const std::string& name) const
    {
        for (const std::string& each : names)
            if (each == name)
                return true;
        return false;
    }
    // Whether the program asks for a minimise or a maximise button (the Motif hints, which
    // some window managers, openbox among them, follow only in part).
    bool AsksToMinimiseOrMaximise() const
    {
        constexpr std::uint32_t kFunctionsGiven = 1, kDecorationsGiven = 2;
        constexpr std::uint32_t kAllFunctions = 1, kMinimiseFunction = 8, kMaximiseFunction = 16;
        constexpr std::uint32_t kAllDecorations = 1, kMinimiseButton = 32, kMaximiseButton = 64;
        if (motifHints.size() < 3)
            return true;
        const bool functions = !(motifHints[0] & kFunctionsGiven)
            || (motifHints[1] & (kAllFunctions | kMinimiseFunction | kMaximiseFunction));
        const bool buttons = !(motifHints[0] & kDecorationsGiven)
            || (motifHints[2] & (kAllDecorations | kMinimiseButton | kMaximiseButton));
        return functions || buttons;
    }
    // Read twice, the same window at the same place.
    bool SamePlace(const ManagedWindow& other) const
    {
        return id == other.id && client == other.client && frame == other.frame;
    }
};

// A program started on the session's display; killed and reaped when the object goes.
class DesktopProgram final {
public:
    // The environment is the test's, with DISPLAY and QT_QPA_PLATFORM=xcb set for the display.
    DesktopProgram(const std::string& display, const std::string& program, const std::vector<std::string>& arguments);
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;
    pid_t Pid() const { return m_pid; }
    // True while the process runs.
    bool Running();

private:
    pid_t m_pid = -1;
};

class DesktopSession final {
public:
    // Starts Xvfb (1280 x 800) and the window manager (WindowManagerName) and waits until it runs.
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // False when Xvfb or the window manager is not installed or did not come up; Problem() says which.
    bool Available() const { return m_connection != nullptr; }
    // True when the programs are not installed at all (a reason to skip, not to fail).
    bool ProgramsMissing() const { return m_programsMissing; }
    const std::string& Problem() const { return m_problem; }
    const std::string& Display() const { return m_display; }
    int ScreenWidth() const { return m_width; }
    int ScreenHeight() const { return m_height; }

    // The managed, shown windows now.
    std::vector<ManagedWindow> Windows() const;
    // Polls Windows() until the condition holds on two reads a short pause apart that find
    // every window where it was (a window the manager is still placing has not settled), or
    // until kEventWait has passed; the last list read.
    std::vector<ManagedWindow> WaitForWindows(const std::function<bool(const std::vector<ManagedWindow>&)>& condition) const;

    // The managed windows from the bottom of the stack to the top (_NET_CLIENT_LIST_STACKING).
    std::vector<std::uint32_t> Stacking() const;
    // The window that has the focus as the window manager says (_NET_ACTIVE_WINDOW), or 0.
    std::uint32_t ActiveWindow() const;
    // Whether the window manager keeps the window minimised (WM_STATE IconicState).
    bool Iconic(std::uint32_t window) const;
    // Whether the window manager still manages the window, shown or minimised.
    bool Managed(std::uint32_t window) const;

    // Input as a user gives it, through the server (XTEST), so the window manager sees it too.
    void Click(int x, int y) const;
    // Presses at one point, moves to another and lets go: a drag of the first button.
    void Drag(int fromX, int fromY, int toX, int toY) const;
    // Two clicks at one point, quickly enough for any double-click time.
    void DoubleClick(int x, int y) const;
    // Presses and releases the key of an X keysym (kKeyPageDown, ...), with Shift held when
    // the keyboard has the symbol on its shifted level; false when no key gives it.
    bool PressKey(std::uint32_t keysym) const;
    // Types printable ASCII text key by key; false when a character has no key.
    bool Type(const std::string& text) const;
    // Asks the window manager to minimise the window, as its minimise button does.
    void Minimise(std::uint32_t window) const;
    // Saves the whole screen as a PNG file; false when it could not.
    bool SavePicture(const std::string& path) const;
    // The pixels of the area, row by row, each 0x00RRGGBB; empty when they could not be read.
    std::vector<std::uint32_t> Pixels(const ScreenRect& area) const;

private:
    bool StartServer(const std::string& server);
    bool StartWindowManager(const std::string& manager);
    bool WindowManagerRuns() const;

    std::string m_display;
    std::string m_problem;
    bool m_programsMissing = false;
    pid_t m_server = -1;
    pid_t m_manager = -1;
    void* m_connection = nullptr;   // xcb_connection_t
    std::uint32_t m_root = 0;
    int m_width = 0;
    int m_height = 0;
};

// The window manager a session starts: openbox, or the program LUMENFEED_WINDOW_MANAGER names
// (xfwm4, to walk the same tests under another manager).
std::string WindowManagerName();

// The full path of a program on PATH, or empty.
std::string FindProgramOnPath(const std::string& name);
