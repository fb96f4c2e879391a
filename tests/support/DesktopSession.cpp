/*
 * Runs a private X desktop for tests and looks at it from outside, as a user would. The
 * constructor finds Xvfb and the window manager on PATH, starts the server, connects to it and
 * then starts the manager on it; a null m_connection afterwards means the session is unusable.
 * Queries are blocking xcb round trips that read window properties left by the manager and the
 * programs, while input goes the other way as XTEST events. Windows() builds a fresh snapshot at
 * each call, and WaitForWindows() compares two of them to tell when the desktop is still. The
 * processes belong to the objects that started them and are ended in their destructors.
 */
#include "tests/support/DesktopSession.h"

#include "platform/ui/Gdi.h"
#include "platform/ui/Images.h"
#include "platform/core/Strings.h"
#include "tests/support/TestSupport.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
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

// Counted separately for the server and for the window manager, so a session may take up to twice
// this to give up.
constexpr auto kStartTimeout = std::chrono::seconds(30);
// Also the gap between the input events of a drag and between the checks in EndProcess, so a
// change here alters those timings too.
constexpr auto kPollPause = std::chrono::milliseconds(100);
// Two reads this far apart that find every window where it was: the windows have settled.
constexpr auto kSettlePause = std::chrono::milliseconds(250);
// Both read back in Iconic() and sent to the window manager in Minimise().
constexpr std::uint32_t kIconicState = 3;   // WM_STATE (ICCCM)
// Width, height and depth. Pixels() relies on the depth of 24, for which the server sends four
// bytes a pixel.
constexpr char kScreenSize[] = "1280x800x24";

// xcb hands out replies allocated with malloc, which the caller has to release with free, not
// delete.
template <typename Reply>
using ReplyOwner = std::unique_ptr<Reply, decltype(&std::free)>;

// A null reply (a failed request or a lost connection) may be wrapped as well: unique_ptr skips
// its deleter for null, so callers just test the result.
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
    // The extra variables go in first, and an inherited variable of the same name is then left
    // out, so the child never sees both values.
    std::vector<std::string> environment = extraEnvironment;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        // The name keeps its '=' so that only whole names match: "DISPLAY=" is replaced by an
        // extra "DISPLAY=:99", while "DISPLAY_X=1" is passed on.
        std::string name = variable.substr(0, variable.find('=') + 1);
        bool replaced = false;
        for (const std::string& extra : extraEnvironment)
            replaced = replaced || extra.starts_with(name);
        if (!replaced)
            environment.push_back(variable);
    }
    // argv and envp hold pointers into these strings, so both lists must be complete before the
    // pointers are taken and must live until posix_spawn returns. Adding a string later could move
    // the others and leave the pointers dangling.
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
    // posix_spawn does not search PATH, so the command's first element has to be a path, such as
    // the one FindProgramOnPath gives.
    if (::posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// Asks with SIGTERM first and waits up to about 10 seconds (100 tries, 100 ms apart), then kills.
// Each way out for a child that was running also reaps it, so no zombie stays behind. A pid of 0
// or less must not reach kill, where it would address a process group or every process.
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

// The 0 is only_if_exists: the atom is made if nobody has used the name yet, so a property that no
// program has set simply reads as empty.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    auto reply = Owned(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The bytes of a property (at most `longest` 32-bit units), empty when the window has none.
std::string Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, std::uint32_t longest = 4096)
{
    // A window can vanish between being listed and being read. The server then answers with an
    // error, the reply is null and the result is empty, the same as for a missing property.
    auto reply = Owned(xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longest), nullptr));
    if (!reply || reply->format == 0)
        return {};
    // In bytes whatever the property's format: three 32-bit values give 12.
    const int length = xcb_get_property_value_length(reply.get());
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), std::size_t(length));
}

// The children come in stacking order, bottom first. The parent is written only when the query
// succeeds, so the caller sets its own starting value.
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
    // Geometry gives a position relative to the parent, which for a client is usually the
    // manager's frame, so only the size is used from it. Translating the window's point (0, 0) to
    // the root gives the place on the screen. An origin of (100, 50) and a size of 400 x 300 give
    // (100, 50)-(500, 350), with right and bottom just outside the window.
    auto origin = Owned(xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
    if (!geometry || !origin)
        return {};
    return ScreenRect { origin->dst_x, origin->dst_y, origin->dst_x + geometry->width, origin->dst_y + geometry->height };
}

// The ancestor of a window that is a child of the root: the window manager's frame.
xcb_window_t FrameOf(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root)
{
    for (xcb_window_t walk = window;;) {
        // Stays NONE when the query fails, which ends the walk instead of looping for ever. A
        // client that sits directly on the root is returned itself, so its frame and client areas
        // are then the same.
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
    // Viewable means that the window and all its ancestors are mapped; a mapped client inside an
    // unmapped frame does not count.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Every window below the root that carries WM_STATE: the clients the window manager manages.
void CollectClients(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t wmState, std::vector<xcb_window_t>& found)
{
    for (xcb_window_t child : Children(connection, window)) {
        // The search stops at a client, so windows inside a program's own window are not looked
        // at. Windows without the property, such as the manager's frames, are searched further
        // down.
        if (!Property(connection, child, wmState).empty())
            found.push_back(child);
        else
            CollectClients(connection, child, wmState, found);
    }
}

// The 32-bit values of a property (windows, atoms, cardinals, icons).
std::vector<std::uint32_t> Values(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, std::uint32_t longest = 4096)
{
    const std::string bytes = Property(connection, window, property, longest);
    // Bytes beyond the last whole 32-bit value are dropped. The copy by memcpy avoids reading the
    // string's bytes through a pointer of another type.
    std::vector<std::uint32_t> values(bytes.size() / sizeof(std::uint32_t));
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(std::uint32_t));
    return values;
}

std::string AtomName(xcb_connection_t* connection, xcb_atom_t atom)
{
    auto reply = Owned(xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    if (!reply)
        return {};
    return std::string(xcb_get_atom_name_name(reply.get()), std::size_t(xcb_get_atom_name_name_length(reply.get())));
}

std::vector<std::string> AtomNames(xcb_connection_t* connection, xcb_window_t window, const char* property)
{
    std::vector<std::string> names;
    for (std::uint32_t atom : Values(connection, window, Atom(connection, property)))
        names.push_back(AtomName(connection, atom));
    return names;
}

bool SamePlaces(const std::vector<ManagedWindow>& before, const std::vector<ManagedWindow>& after)
{
    // Windows are compared by position in the list, which follows the stacking order of the tree.
    // Two frames that swap places in the stack therefore count as a change, even if neither moved.
    if (before.size() != after.size())
        return false;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!before[i].SamePlace(after[i]))
            return false;
    return true;
}

void FakeInput(xcb_connection_t* connection, std::uint8_t type, std::uint8_t detail, xcb_window_t root, int x, int y)
{
    // The detail is a button number or a keycode; for motion, 0 means that x and y are absolute.
    // The time value is a delay for XTEST, and XCB_CURRENT_TIME (0) means none.
    xcb_test_fake_input(connection, type, detail, XCB_CURRENT_TIME, root, std::int16_t(x), std::int16_t(y), 0);
    // xcb only queues requests. Without the flush, the pauses between events would pass while the
    // events were still waiting on this side.
    xcb_flush(connection);
}

// The server has taken the input sent before when it answers.
void RoundTrip(xcb_connection_t* connection)
{
    Owned(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

std::string FindProgramOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets an empty last entry be looked at: for "/bin:" the second round starts at 5, the
    // length of the string, and finds an empty folder, which stands for the current one.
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
    // No file actions are given, so the program's output goes to the test's own streams. If the
    // start fails, m_pid is -1 and Running() returns false.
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
    // waitpid gives 0 while the child runs, and its pid once, when it has ended and is reaped by
    // this very call.
    if (::waitpid(m_pid, nullptr, WNOHANG) != m_pid)
        return true;
    // The system may give a reaped pid to another process, so it is forgotten here; otherwise the
    // destructor could signal a stranger.
    m_pid = -1;
    return false;
}

// --- The session -----------------------------------------------------------------------------------------

std::string WindowManagerName()
{
    const char* chosen = std::getenv("LUMENFEED_WINDOW_MANAGER");
    // A variable that is set but empty counts as not set.
    return chosen && *chosen ? chosen : "openbox";
}

DesktopSession::DesktopSession()
{
    const std::string server = FindProgramOnPath("Xvfb");
    const std::string manager = FindProgramOnPath(WindowManagerName());
    if (server.empty() || manager.empty()) {
        m_programsMissing = true;
        m_problem = "Xvfb or " + WindowManagerName() + " is not installed";
        return;
    }
    // StartServer leaves m_connection null when it fails. If only the manager fails, the
    // connection is open and has to be closed here, because Available() judges by it alone. A
    // server already started keeps running until the destructor.
    if (StartServer(server) && !StartWindowManager(manager)) {
        xcb_disconnect(Connection(m_connection));
        m_connection = nullptr;
    }
}

DesktopSession::~DesktopSession()
{
    // Clients go before the server: first this connection, then the window manager, and Xvfb last.
    // Pids still at -1 are ignored by EndProcess.
    if (m_connection)
        xcb_disconnect(Connection(m_connection));
    EndProcess(m_manager);
    EndProcess(m_server);
}

// Xvfb picks a free display itself and writes its number to the descriptor it is given.
bool DesktopSession::StartServer(const std::string& server)
{
    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of the started program; the copy made by dup2 as
    // descriptor 3 does not carry the flag, so Xvfb has just that one.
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
    // The newline marks the number as complete, since a read may deliver only part of it. The poll
    // of at most 500 ms brings the loop back to check the deadline.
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
    // "99" and a newline become ":99".
    m_display = ":" + number.substr(0, number.find('\n'));
    int screenNumber = 0;
    m_connection = xcb_connect(m_display.c_str(), &screenNumber);
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // failed connection still has to be disconnected to free it.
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

// Needs m_display and the open connection from StartServer. A started process is not yet a ready
// manager, so the root property is polled every 100 ms until it appears or the time is up.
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
    m_problem = WindowManagerName() + " did not start on " + m_display;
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
    // A session that did not come up gives an empty list here; the other queries and the input
    // methods use the connection directly and require Available().
    if (!connection)
        return windows;
    std::vector<xcb_window_t> clients;
    CollectClients(connection, m_root, Atom(connection, "WM_STATE"), clients);
    const xcb_atom_t netName = Atom(connection, "_NET_WM_NAME");
    const xcb_atom_t netPid = Atom(connection, "_NET_WM_PID");
    for (xcb_window_t client : clients) {
        // Minimised clients keep WM_STATE but are not viewable, so they are left out; Iconic() and
        // Managed() still answer for them.
        if (!Viewable(connection, client))
            continue;
        ManagedWindow window;
        window.id = client;
        // Programs may set only the older WM_NAME, which is read when the first one is missing or
        // empty.
        window.title = Property(connection, client, netName);
        if (window.title.empty())
            window.title = Property(connection, client, XCB_ATOM_WM_NAME);
        const std::string pid = Property(connection, client, netPid);
        // Anything but exactly one 32-bit value leaves the pid at 0.
        if (pid.size() == sizeof(std::uint32_t))
            window.pid = int(*reinterpret_cast<const std::uint32_t*>(pid.data()));
        window.client = PlaceOf(connection, client, m_root);
        window.frame = PlaceOf(connection, FrameOf(connection, client, m_root), m_root);
        const std::vector<std::uint32_t> owner = Values(connection, client, XCB_ATOM_WM_TRANSIENT_FOR);
        window.transientFor = owner.empty() ? 0 : owner[0];
        window.types = AtomNames(connection, client, "_NET_WM_WINDOW_TYPE");
        window.states = AtomNames(connection, client, "_NET_WM_STATE");
        window.actions = AtomNames(connection, client, "_NET_WM_ALLOWED_ACTIONS");
        window.motifHints = Values(connection, client, Atom(connection, "_MOTIF_WM_HINTS"));
        constexpr std::uint32_t kLongestIcon = 2 + 256 * 256;   // one picture of up to 256 x 256
        // The limit is 65538 units, far above the usual 4096, which would cut even a 64 x 64
        // picture (2 + 4096 values). Data beyond the limit is cut off, so a list of several sizes
        // may end in the middle of one.
        window.icon = Values(connection, client, Atom(connection, "_NET_WM_ICON"), kLongestIcon);
        windows.push_back(window);
    }
    return windows;
}

std::vector<ManagedWindow> DesktopSession::WaitForWindows(
    const std::function<bool(const std::vector<ManagedWindow>&)>& condition) const
{
    const auto deadline = std::chrono::steady_clock::now() + kEventWait;
    std::vector<ManagedWindow> before = Windows();
    for (;;) {
        // When the condition already holds, the longer pause gives the manager time to move
        // things; otherwise the next look comes sooner.
        std::this_thread::sleep_for(condition(before) ? kSettlePause : kPollPause);
        std::vector<ManagedWindow> now = Windows();
        // A window that has just appeared makes the lists differ, so one more round is needed
        // before it is returned. At the deadline the latest list is returned even if the condition
        // fails, so the caller has to check the result itself.
        if ((condition(now) && SamePlaces(before, now)) || std::chrono::steady_clock::now() >= deadline)
            return now;
        before = std::move(now);
    }
}

std::vector<std::uint32_t> DesktopSession::Stacking() const
{
    xcb_connection_t* connection = Connection(m_connection);
    return Values(connection, m_root, Atom(connection, "_NET_CLIENT_LIST_STACKING"));
}

std::uint32_t DesktopSession::ActiveWindow() const
{
    xcb_connection_t* connection = Connection(m_connection);
    const std::vector<std::uint32_t> active = Values(connection, m_root, Atom(connection, "_NET_ACTIVE_WINDOW"));
    // 0 stands both for a missing property and for a manager that names no window.
    return active.empty() ? 0 : active[0];
}

bool DesktopSession::Iconic(std::uint32_t window) const
{
    xcb_connection_t* connection = Connection(m_connection);
    const std::vector<std::uint32_t> state = Values(connection, window, Atom(connection, "WM_STATE"));
    // The state is the first value of the property. A window that is gone or was never managed has
    // none and gives false.
    return !state.empty() && state[0] == kIconicState;
}

bool DesktopSession::Managed(std::uint32_t window) const
{
    xcb_connection_t* connection = Connection(m_connection);
    const std::vector<std::uint32_t> clients = Values(connection, m_root, Atom(connection, "_NET_CLIENT_LIST"));
    // This list is the manager's own and includes minimised windows, unlike Windows().
    return std::find(clients.begin(), clients.end(), window) != clients.end();
}

void DesktopSession::Click(int x, int y) const
{
    // With equal ends Drag sends no motion between press and release.
    Drag(x, y, x, y);
}

void DesktopSession::Drag(int fromX, int fromY, int toX, int toY) const
{
    xcb_connection_t* connection = Connection(m_connection);
    // The pointer has to be in place before the press, because button events carry no position and
    // act wherever the pointer is.
    FakeInput(connection, XCB_MOTION_NOTIFY, 0, m_root, fromX, fromY);
    std::this_thread::sleep_for(kPollPause);
    FakeInput(connection, XCB_BUTTON_PRESS, 1, XCB_WINDOW_NONE, 0, 0);
    std::this_thread::sleep_for(kPollPause);
    if (toX != fromX || toY != fromY) {
        // In steps, as a hand moves: a window manager starts a drag only past a threshold.
        for (int step = 1; step <= 4; ++step) {
            // Multiplying before dividing keeps the steps even and makes the last one hit the
            // target exactly: from 100 to 210 the steps are 127, 155, 182 and 210.
            FakeInput(connection, XCB_MOTION_NOTIFY, 0, m_root, fromX + (toX - fromX) * step / 4, fromY + (toY - fromY) * step / 4);
            std::this_thread::sleep_for(kPollPause);
        }
    }
    FakeInput(connection, XCB_BUTTON_RELEASE, 1, XCB_WINDOW_NONE, 0, 0);
    RoundTrip(connection);
}

void DesktopSession::DoubleClick(int x, int y) const
{
    xcb_connection_t* connection = Connection(m_connection);
    FakeInput(connection, XCB_MOTION_NOTIFY, 0, m_root, x, y);
    std::this_thread::sleep_for(kPollPause);
    // No pause between the clicks, so that they fall within the double-click time.
    for (int click = 0; click < 2; ++click) {
        FakeInput(connection, XCB_BUTTON_PRESS, 1, XCB_WINDOW_NONE, 0, 0);
        FakeInput(connection, XCB_BUTTON_RELEASE, 1, XCB_WINDOW_NONE, 0, 0);
    }
    RoundTrip(connection);
}

bool DesktopSession::PressKey(std::uint32_t keysym) const
{
    constexpr std::uint32_t kShiftKeysym = 0xffe1;   // Shift_L
    xcb_connection_t* connection = Connection(m_connection);
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int first = setup->min_keycode;
    // Both ends count: keycodes 8 to 255 make 248 keys.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto mapping = Owned(xcb_get_keyboard_mapping_reply(connection,
        xcb_get_keyboard_mapping(connection, xcb_keycode_t(first), std::uint8_t(count)), nullptr));
    if (!mapping)
        return false;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKey = mapping->keysyms_per_keycode;
    // The key and level (0 plain, 1 shifted) of a keysym, or 0.
    auto find = [&](std::uint32_t wanted, int& level) -> std::uint8_t {
        for (int key = 0; key < count; ++key)
            for (level = 0; level < std::min(perKey, 2); ++level)
                if (symbols[key * perKey + level] == wanted)
                    return std::uint8_t(first + key);
        return 0;
    };
    int level = 0;
    const std::uint8_t key = find(keysym, level);
    int shiftLevel = 0;
    const std::uint8_t shift = find(kShiftKeysym, shiftLevel);
    // Decided before any event is sent, so a false result leaves no key held down.
    if (key == 0 || (level == 1 && shift == 0))
        return false;
    // Shift goes down before the key and comes up after it. For 'A', found on the shifted level of
    // the 'a' key, the order is Shift down, key down, key up, Shift up.
    if (level == 1)
        FakeInput(connection, XCB_KEY_PRESS, shift, XCB_WINDOW_NONE, 0, 0);
    FakeInput(connection, XCB_KEY_PRESS, key, XCB_WINDOW_NONE, 0, 0);
    FakeInput(connection, XCB_KEY_RELEASE, key, XCB_WINDOW_NONE, 0, 0);
    if (level == 1)
        FakeInput(connection, XCB_KEY_RELEASE, shift, XCB_WINDOW_NONE, 0, 0);
    RoundTrip(connection);
    return true;
}

// Stops at the first character without a key; those before it have already been typed.
bool DesktopSession::Type(const std::string& text) const
{
    // Printable ASCII characters are their own keysyms.
    for (char character : text)
        if (!PressKey(std::uint32_t(static_cast<unsigned char>(character))))
            return false;
    return true;
}

// Sent to the root with the substructure masks, which is how a window manager receives such
// requests (ICCCM). The call does not wait for the manager to act, so a caller has to poll, for
// example with Iconic().
void DesktopSession::Minimise(std::uint32_t window) const
{
    xcb_connection_t* connection = Connection(m_connection);
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom(connection, "WM_CHANGE_STATE");
    message.data.data32[0] = kIconicState;
    xcb_send_event(connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

std::vector<std::uint32_t> DesktopSession::Pixels(const ScreenRect& area) const
{
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // An empty or inverted area is turned away before the sizes are narrowed to 16 bits for the
    // request.
    if (width <= 0 || height <= 0)
        return {};
    xcb_connection_t* connection = Connection(m_connection);
    auto image = Owned(xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(area.left), std::int16_t(area.top),
            std::uint16_t(width), std::uint16_t(height), ~0u),
        nullptr));
    // A 24-bit screen sends 32 bits a pixel, 0x00RRGGBB in the server's (little-endian) order.
    const std::size_t count = std::size_t(width) * std::size_t(height);
    // The server refuses an area that reaches beyond the screen, which gives a null reply. The
    // length check keeps the copy below from reading past the data when a pixel takes fewer than
    // four bytes.
    if (!image || std::size_t(xcb_get_image_data_length(image.get())) < count * 4)
        return {};
    std::vector<std::uint32_t> pixels(count);
    std::memcpy(pixels.data(), xcb_get_image_data(image.get()), count * 4);
    return pixels;
}

bool DesktopSession::SavePicture(const std::string& path) const
{
    const std::vector<std::uint32_t> pixels = Pixels(ScreenRect { 0, 0, m_width, m_height });
    if (pixels.empty())
        return false;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection32(m_width, m_height, &bits);
    if (!bitmap)
        return false;
    // A straight copy, so the bitmap must share the layout of Pixels(): top row first, four bytes
    // a pixel, no padding between rows.
    std::memcpy(bits, pixels.data(), pixels.size() * 4);
    const BOOL saved = SaveBitmapToFile(bitmap, FromUtf8(path));
    // The bitmap belongs to this method and is released whether or not the save worked.
    DeleteObject(bitmap);
    return saved != FALSE;
}
