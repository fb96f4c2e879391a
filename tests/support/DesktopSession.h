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

// A window the window manager manages and shows.
struct ManagedWindow {
    std::uint32_t id = 0;
    std::string title;
    int pid = 0;          // _NET_WM_PID, 0 when not given
    ScreenRect client;    // the program's own area, on the screen
    ScreenRect frame;     // with the window manager's decoration (the title bar above the client)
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
    // Starts Xvfb (1280 x 800) and openbox and waits until the window manager is running.
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // False when Xvfb or openbox is not installed or did not come up; Problem() says which.
    bool Available() const { return m_connection != nullptr; }
    // True when the programs are not installed at all (a reason to skip, not to fail).
    bool ProgramsMissing() const { return m_programsMissing; }
    const std::string& Problem() const { return m_problem; }
    const std::string& Display() const { return m_display; }
    int ScreenWidth() const { return m_width; }
    int ScreenHeight() const { return m_height; }

    // The managed, shown windows now.
    std::vector<ManagedWindow> Windows() const;
    // Polls Windows() until the condition holds or the time-out passes; the last list read.
    std::vector<ManagedWindow> WaitForWindows(const std::function<bool(const std::vector<ManagedWindow>&)>& condition,
        std::chrono::seconds timeout = std::chrono::seconds(60)) const;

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

// The full path of a program on PATH, or empty.
std::string FindProgramOnPath(const std::string& name);
