/*
 * Starts programs, names modules and identifies processes, with the help of the dynamic loader and
 * /proc. StartProgram maps the name, spawns the child in its own process group and hands it to a
 * detached thread that waits for its end. A process identity is a process number plus a start
 * time, because the system reuses numbers; a start time of 0 means unknown. IsLivingProcess checks
 * that pair against the running process and, without a start time, looks for this library in the
 * process's memory map.
 */
#include "platform/core/Process.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix)
{
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// posix_spawn attributes: a process group of its own, no blocked signals, default handlers
// for the signals a parent commonly ignores or catches.
class SpawnAttributes final {
public:
    SpawnAttributes()
    {
        ::posix_spawnattr_init(&m_attributes);
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigmask(&m_attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        // A signal ignored here would stay ignored in the child across exec, so each is reset by
        // name. The flags below make the three settings take effect.
        for (int signal : { SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2 })
            sigaddset(&defaults, signal);
        ::posix_spawnattr_setsigdefault(&m_attributes, &defaults);
        ::posix_spawnattr_setpgroup(&m_attributes, 0);
        ::posix_spawnattr_setflags(&m_attributes,
            POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* Get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

// Waits for the child on a thread of its own, so that no zombie is left behind and nobody
// else's children are touched.
void ReapWhenItEnds(pid_t child, std::function<void(int)> whenEnded)
{
    // whenEnded runs on this detached thread, not on the caller's, and may run before StartProgram
    // returns.
    std::thread([child, whenEnded = std::move(whenEnded)] {
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        // A child that exits with 3 reports 3; one killed by a signal, or one waitpid could not
        // reap, reports -1.
        if (whenEnded)
            whenEnded(reaped == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }).detach();
}

struct ModuleSearch {
    std::uintptr_t address = 0;
    bool found = false;
    std::string name;   // empty for the program itself
};

// Called by dl_iterate_phdr for each loaded module until it returns nonzero. A segment covers its
// start up to, not including, its end in memory: base 0x10000, p_vaddr 0x1000 and p_memsz 0x2000
// cover 0x11000 to 0x12FFF.
int FindModuleOfAddress(dl_phdr_info* info, std::size_t, void* data)
{
    auto* search = static_cast<ModuleSearch*>(data);
    for (int index = 0; index < info->dlpi_phnum; ++index) {
        const auto& header = info->dlpi_phdr[index];
        if (header.p_type != PT_LOAD)
            continue;
        std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
        if (search->address >= start && search->address < start + header.p_memsz) {
            search->found = true;
            search->name = info->dlpi_name ? info->dlpi_name : "";
            return 1;
        }
    }
    return 0;
}

std::u16string RealPath(const char* path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path, resolved))
        return {};
    return FromUtf8(resolved);
}

// What /proc/<pid>/stat tells of a process: its state letter (field 3) and its start time
// (field 22). The state follows the command name in parentheses, which may itself hold blanks
// and parentheses, so the fields are counted from the last ")".
struct ProcessStatus {
    char state = 0;
    std::uint64_t startTime = 0;
};

std::optional<ProcessStatus> ReadProcessStatus(pid_t process)
{
    if (process <= 0)
        return std::nullopt;
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    constexpr int kStateField = 3;
    constexpr int kStartTimeField = 22;
    ProcessStatus status;
    int field = kStateField;
    std::size_t position = close + 1;
    // For "7 (a b) S 1 ..." the walk starts after the parenthesis with S as field 3 and 1 as field
    // 4, and goes on to field 22; a line that ends sooner gives nothing.
    while (field <= kStartTimeField) {
        const std::size_t start = line.find_first_not_of(' ', position);
        if (start == std::string::npos)
            return std::nullopt;
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (field == kStateField)
            status.state = line[start];
        if (field == kStartTimeField
            && std::from_chars(line.data() + start, line.data() + end, status.startTime).ec != std::errc())
            return std::nullopt;
        position = end;
        ++field;
    }
    return status;
}

// The file name of this library: every process of ours has it loaded.
std::string OwnLibraryName()
{
    Dl_info info {};
    if (::dladdr(reinterpret_cast<void*>(&OwnLibraryName), &info) == 0 || !info.dli_fname)
        return {};
    std::string_view path = info.dli_fname;
    return std::string(path.substr(path.rfind('/') + 1));
}

// Whether a living process has this library loaded; when its map cannot be read, it may.
bool RunsOurCode(pid_t process)
{
    // The leading slash anchors the match at the start of a file name: /libx.so is not found in
    // /usr/lib/mylibx.so. A size of 1 means the library's own name is unknown, which counts as
    // yes.
    static const std::string ownLibrary = "/" + OwnLibraryName();
    std::ifstream maps("/proc/" + std::to_string(process) + "/maps");
    if (!maps || ownLibrary.size() == 1)
        return true;
    std::string line;
    while (std::getline(maps, line))
        if (line.find(ownLibrary) != std::string::npos)
            return true;
    return false;
}

} // namespace

// Turns a program or library name into the native one, ignoring case and keeping the folder:
// Bin\Tool.EXE gives Bin\Tool, X.dll gives X.so, other names come back unchanged. A file called
// just .exe or .dll is left alone too.
std::u16string MapModuleName(std::u16string_view name)
{
    std::u16string_view file = name.substr(name.find_last_of(u"/\\") + 1);
    std::u16string_view folder = name.substr(0, name.size() - file.size());
    if (file.size() > 4 && EndsWithNoCase(file, u".exe"))
        return std::u16string(folder) + std::u16string(file.substr(0, file.size() - 4));
    if (file.size() > 4 && EndsWithNoCase(file, u".dll"))
        return std::u16string(folder) + std::u16string(file.substr(0, file.size() - 4)) + u".so";
    return std::u16string(name);
}

bool StartProgram(std::u16string_view path, const std::vector<std::u16string>& arguments)
{
    return StartProgram(path, arguments, nullptr);
}

bool StartProgram(std::u16string_view path, const std::vector<std::u16string>& arguments,
    std::function<void(int status)> whenEnded)
{
    std::string program = NativePath(MapModuleName(path));
    if (program.empty())
        return false;
    std::vector<std::string> texts { program };
    for (const auto& argument : arguments)
        texts.push_back(ToUtf8(argument));
    // Pointers are taken only once texts is complete, since a growing vector would move its
    // strings and leave them dangling.
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    pid_t child = 0;
    // A bare name is looked up along PATH, one with a slash is used as it stands.
    bool searchPath = program.find('/') == std::string::npos;
    int result = searchPath ? ::posix_spawnp(&child, program.c_str(), nullptr, attributes.Get(), argv.data(), environ)
                            : ::posix_spawn(&child, program.c_str(), nullptr, attributes.Get(), argv.data(), environ);
    if (result != 0)
        return false;
    ReapWhenItEnds(child, std::move(whenEnded));
    return true;
}

std::u16string GetModuleFileName()
{
    return RealPath("/proc/self/exe");
}

// Gives the resolved path of the module whose segments contain address, the program included;
// empty when none does or the path cannot be resolved.
std::u16string GetModuleFileName(const void* address)
{
    ModuleSearch search;
    search.address = reinterpret_cast<std::uintptr_t>(address);
    ::dl_iterate_phdr(FindModuleOfAddress, &search);
    if (!search.found)
        return {};
    if (search.name.empty())
        return GetModuleFileName();
    return RealPath(search.name.c_str());
}

DWORD GetCurrentProcessId()
{
    return DWORD(::getpid());
}

ProcessIdentity CurrentProcessIdentity()
{
    // Read once per process; a child made by fork reads its own.
    static std::atomic<DWORD> readFor { 0 };
    static std::atomic<std::uint64_t> startTime { 0 };
    const DWORD self = GetCurrentProcessId();
    if (readFor.load() != self) {
        // The start time is stored before readFor, so a thread that finds its own number in
        // readFor also finds the matching time. Threads that race here store the same values.
        startTime = ProcessIdentityOf(self).startTime;
        readFor = self;
    }
    return ProcessIdentity { self, startTime.load() };
}

ProcessIdentity ProcessIdentityOf(DWORD processId)
{
    const std::optional<ProcessStatus> status = ReadProcessStatus(pid_t(processId));
    return ProcessIdentity { processId, status ? status->startTime : 0 };
}

bool IsLivingProcess(const ProcessIdentity& identity)
{
    const pid_t process = pid_t(identity.processId);
    // Signal 0 only probes, and EPERM still proves that the process exists. 0 and negative numbers
    // are refused first, as kill would take them for process groups.
    if (process <= 0 || (::kill(process, 0) != 0 && errno != EPERM))
        return false;
    if (identity.processId == GetCurrentProcessId())
        return identity.startTime == 0 || identity == CurrentProcessIdentity();
    const std::optional<ProcessStatus> status = ReadProcessStatus(process);
    if (!status)
        return true;
    // A zombie still answers kill until its parent reaps it, but it has ended.
    if (status->state == 'Z' || status->state == 'X')
        return false;
    // If number 500 was recorded with start time 1000 and now shows 2000, the number was reused
    // and the process meant is gone.
    if (identity.startTime != 0)
        return status->startTime == identity.startTime;
    return RunsOurCode(process);
}
