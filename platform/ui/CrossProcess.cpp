// Windows of other processes: handles unique on the machine, a socket per process that
// answers sends and posts to its windows, and the table of top-level windows that
// FindWindow reads.
//
// Handles come in blocks of 4096 claimed from a counter in the run folder; the block of a
// handle names the socket of the process that owns it ("window-<block>.sock"), so a send
// needs no lookup, and a dead process simply does not answer (the send gives 0).
//
// A block is known by its run folder and its number: a handle is read in the run folder in
// force, so a block this process holds in another folder does not make the handle its own,
// and its socket answers only for windows of its own block. Within the process the numbers
// stay distinct across folders, since the window table is keyed by the handle alone.

#include "platform/ui/WindowsInternal.h"

#include "platform/core/Files.h"
#include "platform/core/Process.h"
#include "platform/core/Strings.h"

#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace ui {
namespace {

constexpr HWND kBlockShift = 12;
constexpr HWND kBlockSize = HWND(1) << kBlockShift;
constexpr std::uint32_t kMagic = 0x4C465731;   // "LFW1"

enum class RequestKind : std::uint32_t { Send = 1, Post = 2, IsWindow = 3, Activate = 4 };

struct Request {
    std::uint32_t magic = kMagic;
    std::uint32_t kind = 0;
    std::uint32_t window = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
};
static_assert(sizeof(Request) == 32);

struct Block {
    HWND number = 0;
    std::u16string folder;
    int listener = -1;
};

std::mutex g_blocksMutex;
std::vector<Block> g_blocks;
HWND g_nextIndex = kBlockSize;   // forces a claim at the first window

std::mutex g_serverMutex;
std::thread g_server;
int g_wakePipe[2] = { -1, -1 };
struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};
std::vector<Connection> g_connections;
std::atomic<bool> g_stopping { false };
std::atomic<int> g_sendTimeoutMs { kCrossProcessSendTimeoutMs };

std::string SocketPath(const std::u16string& folder, HWND block)
{
    return NativePath(JoinPath(folder, u"window-" + IntegerToText(block) + u".sock"));
}

std::u16string TablePath()
{
    return JoinPath(RunFolder(), u"windows-" + IntegerToText(GetCurrentProcessId()) + u".table");
}

// Reads and advances the block counter of the run folder under a file lock; the number is
// at least `lowest`.
HWND ClaimBlockNumber(const std::u16string& folder, HWND lowest)
{
    std::string path = NativePath(JoinPath(folder, u"windows.blocks"));
    int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return std::max(lowest, HWND(1 + (::getpid() % 1000)));
    ::flock(file, LOCK_EX);
    char text[32] = {};
    ssize_t length = ::pread(file, text, sizeof text - 1, 0);
    HWND number = length > 0 ? HWND(std::strtoul(text, nullptr, 10)) : 0;
    number = std::max(number, lowest);
    if (number == 0 || number >= (HWND(1) << (32 - kBlockShift)))
        number = 1;
    std::string next = std::to_string(number + 1);
    // A counter that could not be advanced is caught by ClaimBlock, which skips live blocks.
    [[maybe_unused]] bool advanced = ::ftruncate(file, 0) == 0
        && ::pwrite(file, next.data(), next.size(), 0) == ssize_t(next.size());
    ::flock(file, LOCK_UN);
    ::close(file);
    return number;
}

int Listen(const std::string& path)
{
    sockaddr_un address {};
    if (path.size() >= sizeof address.sun_path)
        return -1;
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0) {
        ::close(listener);
        return -1;
    }
    return listener;
}

bool ReadAll(int socket, void* buffer, std::size_t size, int timeoutMs, bool serveWhileWaiting)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wait { socket, POLLIN, 0 };
        // The window thread keeps answering sends to its own windows while it waits, so two
        // processes that send to each other do not lock up.
        int slice = serveWhileWaiting ? std::min<int>(int(left.count()), 20) : int(left.count());
        int ready = ::poll(&wait, 1, slice);
        if (serveWhileWaiting)
            ServeIncomingSends();
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        ssize_t got = ::recv(socket, bytes + done, size - done, 0);
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

bool WriteAll(int socket, const void* buffer, std::size_t size)
{
    auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t sent = ::send(socket, bytes + done, size - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        done += std::size_t(sent);
    }
    return true;
}

// Delivers a send from another process on the window thread, as SendMessage would.
std::int64_t SendFromOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsLiveLocalWindow(window))
        return 0;
    LRESULT result = 0;
    RunOnWindowThread([&] {
        if (AcceptsFromOtherProcess(window, message, lParam))
            result = DispatchMessage(window, message, wParam, lParam);
    });
    return result;
}

std::int64_t Perform(const Request& request)
{
    HWND window = request.window;
    switch (RequestKind(request.kind)) {
    case RequestKind::Send:
        return SendFromOtherProcess(window, request.message, WPARAM(request.wParam), LPARAM(request.lParam));
    case RequestKind::Post:
        return PostFromOtherProcess(window, request.message, WPARAM(request.wParam), LPARAM(request.lParam));
    case RequestKind::IsWindow:
        return IsLiveLocalWindow(window) ? 1 : 0;
    case RequestKind::Activate:
        if (!IsLiveLocalWindow(window))
            return 0;
        return RunOnWindowThread([window] { ActivateLocalWindow(window); }) ? 1 : 0;
    }
    return 0;
}

// Answers a request that came through the socket of block `number`: a handle of another
// block is not one of its windows.
void Answer(int connection, HWND number)
{
    Request request;
    if (ReadAll(connection, &request, sizeof request, kCrossProcessSendTimeoutMs, false) && request.magic == kMagic) {
        const bool ofThisBlock = (request.window >> kBlockShift) == number;
        std::int64_t result = g_stopping || !ofThisBlock ? 0 : Perform(request);
        WriteAll(connection, &result, sizeof result);
    }
    ::close(connection);
}

void Serve()
{
    for (;;) {
        std::vector<pollfd> waits { pollfd { g_wakePipe[0], POLLIN, 0 } };
        std::vector<HWND> numbers { 0 };   // the block of each wait
        {
            std::lock_guard lock(g_blocksMutex);
            for (const Block& block : g_blocks)
                if (block.listener >= 0) {
                    waits.push_back(pollfd { block.listener, POLLIN, 0 });
                    numbers.push_back(block.number);
                }
        }
        // Sleeps until a connection comes or the wake pipe says a block was added or the
        // layer stops.
        if (::poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
            return;
        if (g_stopping)
            return;
        if (waits[0].revents & POLLIN) {
            char drained[16];
            [[maybe_unused]] ssize_t ignored = ::read(g_wakePipe[0], drained, sizeof drained);
        }
        for (std::size_t index = 1; index < waits.size(); ++index) {
            if (!(waits[index].revents & POLLIN))
                continue;
            int connection = ::accept4(waits[index].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            std::lock_guard lock(g_serverMutex);
            // Connections that have been answered are joined as new ones arrive.
            std::erase_if(g_connections, [](Connection& finished) {
                if (!finished.done->load())
                    return false;
                finished.thread.join();
                return true;
            });
            auto done = std::make_shared<std::atomic<bool>>(false);
            g_connections.push_back(Connection { std::thread([connection, number = numbers[index], done] {
                Answer(connection, number);
                *done = true;
            }), done });
        }
    }
}

void StartServer()
{
    std::lock_guard lock(g_serverMutex);
    if (g_server.joinable()) {
        [[maybe_unused]] ssize_t ignored = ::write(g_wakePipe[1], "w", 1);
        return;
    }
    if (::pipe2(g_wakePipe, O_CLOEXEC) != 0)
        return;
    g_server = std::thread(Serve);
}

// Whether a process is listening on the socket (its block is taken, whatever the counter says).
bool SocketAnswers(const std::string& path)
{
    sockaddr_un address {};
    if (path.size() >= sizeof address.sun_path)
        return false;
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    bool answers = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return answers;
}

// Whether this process holds the block in the folder (g_blocksMutex held).
bool HoldsBlock(const std::u16string& folder, HWND number)
{
    return std::any_of(g_blocks.begin(), g_blocks.end(),
        [&](const Block& block) { return block.number == number && block.folder == folder; });
}

bool IsHandleOfFolder(HWND window, const std::u16string& folder)
{
    std::lock_guard lock(g_blocksMutex);
    return HoldsBlock(folder, window >> kBlockShift);
}

void ClaimBlock()
{
    constexpr int kClaimAttempts = 64;
    std::u16string folder = RunFolder();
    std::lock_guard lock(g_blocksMutex);
    // The counter of a folder new to this process moves past every number it holds
    // elsewhere, so a process that starts there later makes no handle equal to one of ours.
    HWND lowest = 1;
    for (const Block& block : g_blocks)
        lowest = std::max(lowest, block.number + 1);
    HWND number = ClaimBlockNumber(folder, lowest);
    // A block in use here or by a live process (the counter file was reset, not written or
    // wrapped) is passed over: Listen would take its socket away from that process.
    auto taken = [&](HWND candidate) {
        return std::any_of(g_blocks.begin(), g_blocks.end(), [&](const Block& b) { return b.number == candidate; })
            || SocketAnswers(SocketPath(folder, candidate));
    };
    for (int attempt = 0; attempt < kClaimAttempts && taken(number); ++attempt)
        number = ClaimBlockNumber(folder, lowest);
    Block block;
    block.number = number;
    block.folder = folder;
    block.listener = Listen(SocketPath(folder, number));
    g_blocks.push_back(block);
    g_nextIndex = 1;
}

bool FolderChanged()
{
    std::lock_guard lock(g_blocksMutex);
    return g_blocks.empty() || g_blocks.back().folder != RunFolder();
}

// Connects to the process that owns the handle; -1 when it is not there.
int Connect(HWND window)
{
    HWND number = window >> kBlockShift;
    sockaddr_un address {};
    std::string path = SocketPath(RunFolder(), number);
    if (number == 0 || path.size() >= sizeof address.sun_path)
        return -1;
    int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(connection);
        return -1;
    }
    return connection;
}

std::optional<std::int64_t> Ask(RequestKind kind, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    int connection = Connect(window);
    if (connection < 0)
        return std::nullopt;
    Request request;
    request.kind = std::uint32_t(kind);
    request.window = window;
    request.message = message;
    request.wParam = wParam;
    request.lParam = lParam;
    std::int64_t result = 0;
    bool answered = WriteAll(connection, &request, sizeof request)
        && ReadAll(connection, &result, sizeof result, g_sendTimeoutMs.load(), IsUserInterfaceThread());
    ::close(connection);
    if (!answered)
        return std::nullopt;
    return result;
}

std::string TableLine(const WindowRecord& record)
{
    auto clean = [](std::u16string text) {
        for (auto& c : text)
            if (c == u'\t' || c == u'\n' || c == u'\r')
                c = u' ';
        return ToUtf8(text);
    };
    return std::to_string(record.handle) + "\t" + clean(record.className) + "\t" + clean(record.text) + "\n";
}

// The first line of a table names its writer: "PID START" (tables of earlier releases: "PID").
std::string TableHeader()
{
    const ProcessIdentity self = CurrentProcessIdentity();
    return std::to_string(self.processId) + " " + std::to_string(self.startTime) + "\n";
}

ProcessIdentity TableWriter(std::u16string_view header)
{
    std::size_t consumed = 0;
    const std::int64_t process = ParseLeadingInteger(header, &consumed).value_or(0);
    header.remove_prefix(consumed);
    while (!header.empty() && header.front() == u' ')
        header.remove_prefix(1);
    const std::int64_t startTime = ParseLeadingInteger(header).value_or(0);
    if (process <= 0 || process > std::numeric_limits<pid_t>::max())
        return {};
    return ProcessIdentity { DWORD(process), std::uint64_t(std::max<std::int64_t>(startTime, 0)) };
}

} // namespace

bool AcceptsFromOtherProcess(HWND window, UINT message, LPARAM lParam)
{
    // The system's messages that carry only values (handles, ids, codes, points).
    static constexpr UINT kValueMessages[] = { WM_NULL, WM_MOVE, WM_SIZE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS,
        WM_ENABLE, WM_GETTEXTLENGTH, WM_CLOSE, WM_SYSCOLORCHANGE, WM_SHOWWINDOW, WM_CANCELMODE, WM_KEYDOWN, WM_KEYUP,
        WM_CHAR, WM_COMMAND, WM_SYSCOMMAND, WM_TIMER, WM_HSCROLL, WM_VSCROLL, WM_MOUSEMOVE, WM_LBUTTONDOWN,
        WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR, WM_UNDO, WM_HOTKEY };
    WindowRecord* record = FindRecord(window);
    if (!record)
        return false;
    if (message == WM_SETTINGCHANGE)
        return lParam == 0;   // otherwise the name of a section
    if (message < WM_USER)
        return std::find(std::begin(kValueMessages), std::end(kValueMessages), message) != std::end(kValueMessages);
    // The program's own messages are its own contract; a standard control's messages from
    // WM_USER up pass structures and text.
    return record->control == nullptr;
}

HWND AllocateHandle()
{
    if (g_nextIndex >= kBlockSize || FolderChanged()) {
        ClaimBlock();
        StartServer();
    }
    std::lock_guard lock(g_blocksMutex);
    return (g_blocks.back().number << kBlockShift) | g_nextIndex++;
}

bool IsLocalHandle(HWND window)
{
    return IsHandleOfFolder(window, RunFolder());
}

// The table names only windows of blocks of its own folder: a reader there looks for the
// owner of a handle in that folder.
void PublishTopLevelWindows()
{
    const std::u16string folder = RunFolder();
    std::string table = TableHeader();
    for (HWND window : AllWindows()) {
        WindowRecord* record = FindRecord(window);
        if (record && !record->destroying && !(record->style & WS_CHILD) && IsHandleOfFolder(window, folder))
            table += TableLine(*record);
    }
    WriteFileAtomically(TablePath(), table);
}

LRESULT SendToOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* delivered)
{
    auto result = Ask(RequestKind::Send, window, message, wParam, lParam);
    if (delivered)
        *delivered = result.has_value();
    return result ? LRESULT(*result) : 0;
}

BOOL PostToOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto result = Ask(RequestKind::Post, window, message, wParam, lParam);
    return result && *result ? TRUE : FALSE;
}

BOOL IsWindowOfOtherProcess(HWND window)
{
    auto result = Ask(RequestKind::IsWindow, window, 0, 0, 0);
    return result && *result ? TRUE : FALSE;
}

BOOL ActivateWindowOfOtherProcess(HWND window)
{
    auto result = Ask(RequestKind::Activate, window, 0, 0, 0);
    return result && *result ? TRUE : FALSE;
}

HWND FindWindowOfOtherProcess(const std::u16string& className, const std::u16string& title)
{
    std::u16string folder = RunFolder();
    const std::u16string own = FileNameOf(TablePath());
    for (const DirectoryEntry& entry : ListDirectory(folder)) {
        std::string name = ToUtf8(entry.name);
        if (entry.isDirectory || entry.name == own || name.rfind("windows-", 0) != 0 || name.size() < 7
            || name.substr(name.size() - 6) != ".table")
            continue;
        std::u16string path = JoinPath(folder, entry.name);
        auto bytes = ReadFileBytes(path);
        if (!bytes)
            continue;
        std::vector<std::u16string> lines = Split(FromUtf8(*bytes), u'\n');
        if (lines.empty() || !IsLivingProcess(TableWriter(lines[0]))) {
            // Left by a process that has ended (or is a zombie, or whose id another program
            // has now): whatever it names is gone.
            DeleteFile(path);
            continue;
        }
        for (std::size_t index = 1; index < lines.size(); ++index) {
            std::vector<std::u16string> fields = Split(lines[index], u'\t');
            if (fields.size() < 3)
                continue;
            if (!className.empty() && !EqualsNoCase(className, fields[1]))
                continue;
            if (!title.empty() && title != fields[2])
                continue;
            return HWND(ParseLeadingInteger(fields[0]).value_or(0));
        }
    }
    return 0;
}

void StopCrossProcess()
{
    if (g_stopping.exchange(true))
        return;
    {
        std::lock_guard lock(g_serverMutex);
        if (g_wakePipe[1] >= 0) {
            [[maybe_unused]] ssize_t ignored = ::write(g_wakePipe[1], "q", 1);
        }
    }
    if (g_server.joinable())
        g_server.join();
    std::vector<Connection> connections;
    {
        std::lock_guard lock(g_serverMutex);
        connections.swap(g_connections);
    }
    for (auto& connection : connections)
        if (connection.thread.joinable())
            connection.thread.join();
    std::lock_guard lock(g_blocksMutex);
    for (Block& block : g_blocks) {
        if (block.listener >= 0) {
            ::close(block.listener);
            ::unlink(SocketPath(block.folder, block.number).c_str());
        }
    }
    g_blocks.clear();
    DeleteFile(TablePath());
}

} // namespace ui

void SetCrossProcessSendTimeout(int milliseconds)
{
    ui::g_sendTimeoutMs = milliseconds > 0 ? milliseconds : kCrossProcessSendTimeoutMs;
}
