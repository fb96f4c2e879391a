#include "tests/support/DesktopSession.h"

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kPollPause = std::chrono::milliseconds(100);
constexpr char kScreenSize[] = "1280x800x24";

template <typename Reply>
using ReplyOwner = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyOwner<Reply> Owned(Reply* reply)
{
    return ReplyOwner<Reply>(reply, &std::free);
}

xcb_connection_t* Connection(void* connection)
{
    return static_cast<xcb_connection_t*>(connection);
}

// Starts a program with the test's environment and the extra variables; -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& command, const std::vector<std::string>& extraEnvironment,
    posix_spawn_file_actions_t* actions = nullptr)
{
    std::vector<std::string> environment = extraEnvironment;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        std::string name = variable.substr(0, variable.find('=') + 1);
        bool replaced = false;
        for (const std::string& extra : extraEnvironment)
            replaced = replaced || extra.starts_with(name);
        if (!replaced)
            environment.push_back(variable);
    }
    std::vector<std::string> texts = command;
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

void EndProcess(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int tries = 0; tries < 100; ++tries) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(kPollPause);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    auto reply = Owned(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The bytes of a property, empty when the window has none.
std::string Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    auto reply = Owned(xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr));
    if (!reply || reply->format == 0)
        return {};
    const int length = xcb_get_property_value_length(reply.get());
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), std::size_t(length));
}

std::vector<xcb_window_t> Children(xcb_connection_t* connection, xcb_window_t window, xcb_window_t* parent = nullptr)
{
    auto reply = Owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!reply)
        return {};
    if (parent)
        *parent = reply->parent;
    xcb_window_t* first = xcb_query_tree_children(reply.get());
    return std::vector<xcb_window_t>(first, first + xcb_query_tree_children_length(reply.get()));
}

// The window's rectangle on the screen (its border left out).
ScreenRect PlaceOf(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root)
{
    auto geometry = Owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    auto origin = Owned(xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
    if (!geometry || !origin)
        return {};
    return ScreenRect { origin->dst_x, origin->dst_y, origin->dst_x + geometry->width, origin->dst_y + geometry->height };
}

// The ancestor of a window that is a child of the root: the window manager's frame.
xcb_window_t FrameOf(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root)
{
    for (xcb_window_t walk = window;;) {
        xcb_window_t parent = XCB_WINDOW_NONE;
        Children(connection, walk, &parent);
        if (parent == root || parent == XCB_WINDOW_NONE)
            return walk;
        walk = parent;
    }
}

bool Viewable(xcb_connection_t* connection, xcb_window_t window)
{
    auto attributes = Owned(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Every window below the root that carries WM_STATE: the clients the window manager manages.
void CollectClients(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t wmState, std::vector<xcb_window_t>& found)
{
    for (xcb_window_t child : Children(connection, window)) {
        if (!Property(connection, child, wmState).empty())
            found.push_back(child);
        else
            CollectClients(connection, child, wmState, found);
    }
}

} // namespace

std::string FindProgramOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

// --- Programs on the display ------------------------------------------------------------------------

DesktopProgram::DesktopProgram(const std::string& display, const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command { program };
    command.insert(command.end(), arguments.begin(), arguments.end());
    m_pid = Spawn(command, { "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb" });
}

DesktopProgram::~DesktopProgram()
{
    EndProcess(m_pid);
}

bool DesktopProgram::Running()
{
    if (m_pid <= 0)
        return false;
    if (::waitpid(m_pid, nullptr, WNOHANG) != m_pid)
        return true;
    m_pid = -1;
    return false;
}

// --- The session -----------------------------------------------------------------------------------------

DesktopSession::DesktopSession()
{
    const std::string server = FindProgramOnPath("Xvfb");
    const std::string manager = FindProgramOnPath("openbox");
    if (server.empty() || manager.empty()) {
        m_programsMissing = true;
        m_problem = "Xvfb or openbox is not installed";
        return;
    }
    if (StartServer(server) && !StartWindowManager(manager)) {
        xcb_disconnect(Connection(m_connection));
        m_connection = nullptr;
    }
}

DesktopSession::~DesktopSession()
{
    if (m_connection)
        xcb_disconnect(Connection(m_connection));
    EndProcess(m_manager);
    EndProcess(m_server);
}

// Xvfb picks a free display itself and writes its number to the descriptor it is given.
bool DesktopSession::StartServer(const std::string& server)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        m_problem = "no pipe for Xvfb";
        return false;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 3);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    m_server = Spawn({ server, "-displayfd", "3", "-screen", "0", kScreenSize, "-nolisten", "tcp" }, {}, &actions);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string number;
    pollfd wait { pipeEnds[0], POLLIN, 0 };
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (m_server > 0 && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (::poll(&wait, 1, 500) <= 0)
            continue;
        char buffer[32];
        ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        number.append(buffer, std::size_t(count));
    }
    ::close(pipeEnds[0]);
    if (number.find('\n') == std::string::npos) {
        m_problem = "Xvfb did not start";
        return false;
    }
    m_display = ":" + number.substr(0, number.find('\n'));
    int screenNumber = 0;
    m_connection = xcb_connect(m_display.c_str(), &screenNumber);
    if (xcb_connection_has_error(Connection(m_connection))) {
        xcb_disconnect(Connection(m_connection));
        m_connection = nullptr;
        m_problem = "cannot connect to " + m_display;
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Connection(m_connection))).data;
    m_root = screen->root;
    m_width = screen->width_in_pixels;
    m_height = screen->height_in_pixels;
    return true;
}

bool DesktopSession::StartWindowManager(const std::string& manager)
{
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    m_manager = Spawn({ manager }, { "DISPLAY=" + m_display }, &actions);
    ::posix_spawn_file_actions_destroy(&actions);
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (m_manager > 0 && std::chrono::steady_clock::now() < deadline) {
        if (WindowManagerRuns())
            return true;
        std::this_thread::sleep_for(kPollPause);
    }
    m_problem = "openbox did not start on " + m_display;
    return false;
}

// A running window manager names its check window on the root (EWMH).
bool DesktopSession::WindowManagerRuns() const
{
    xcb_connection_t* connection = Connection(m_connection);
    return !Property(connection, m_root, Atom(connection, "_NET_SUPPORTING_WM_CHECK")).empty();
}

std::vector<ManagedWindow> DesktopSession::Windows() const
{
    std::vector<ManagedWindow> windows;
    xcb_connection_t* connection = Connection(m_connection);
    if (!connection)
        return windows;
    std::vector<xcb_window_t> clients;
    CollectClients(connection, m_root, Atom(connection, "WM_STATE"), clients);
    const xcb_atom_t netName = Atom(connection, "_NET_WM_NAME");
    const xcb_atom_t netPid = Atom(connection, "_NET_WM_PID");
    for (xcb_window_t client : clients) {
        if (!Viewable(connection, client))
            continue;
        ManagedWindow window;
        window.id = client;
        window.title = Property(connection, client, netName);
        if (window.title.empty())
            window.title = Property(connection, client, XCB_ATOM_WM_NAME);
        const std::string pid = Property(connection, client, netPid);
        if (pid.size() == sizeof(std::uint32_t))
            window.pid = int(*reinterpret_cast<const std::uint32_t*>(pid.data()));
        window.client = PlaceOf(connection, client, m_root);
        window.frame = PlaceOf(connection, FrameOf(connection, client, m_root), m_root);
        windows.push_back(window);
    }
    return windows;
}

std::vector<ManagedWindow> DesktopSession::WaitForWindows(
    const std::function<bool(const std::vector<ManagedWindow>&)>& condition, std::chrono::seconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<ManagedWindow> windows = Windows();
    while (!condition(windows) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollPause);
        windows = Windows();
    }
    return windows;
}
