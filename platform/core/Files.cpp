#include "platform/core/Files.h"

#include "platform/core/Process.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<struct stat> Stat(std::u16string_view path)
{
    struct stat info {};
    if (::stat(NativePath(path).c_str(), &info) != 0)
        return std::nullopt;
    return info;
}

bool WriteAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

// The temporary name of a target is its name, cut where it must be to keep the whole within
// this many bytes, and then ".PID-START.COUNTER.tmp" (START: the writer's start time, so that a
// later process given the same id is not taken for it): the suffix is never cut, so a writer's
// files stay recognisable. Earlier releases wrote ".PID.COUNTER.tmp".
constexpr std::size_t kMaximumFileNameBytes = 255;
constexpr std::string_view kTemporaryEnding = ".tmp";

std::string TemporarySuffix(const ProcessIdentity& writer, unsigned counter)
{
    return "." + std::to_string(writer.processId) + "-" + std::to_string(writer.startTime) + "."
        + std::to_string(counter) + std::string(kTemporaryEnding);
}

// The first bytes of a UTF-8 text, never ending inside a character.
std::string CutUtf8(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return std::string(text);
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80)
        --limit;
    return std::string(text.substr(0, limit));
}

// A decimal number that fills the whole text.
std::optional<std::uint64_t> WholeNumber(std::string_view text, std::size_t maximumDigits = 10)
{
    if (text.empty() || text.size() > maximumDigits || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::stoull(std::string(text));
}

// "PID-START", or "PID" alone as earlier releases wrote it (the start time not known).
std::optional<ProcessIdentity> WriterInSuffix(std::string_view text)
{
    const std::size_t dash = text.find('-');
    const std::optional<std::uint64_t> process = WholeNumber(text.substr(0, dash));
    if (!process || *process == 0 || *process > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max()))
        return std::nullopt;
    if (dash == std::string_view::npos)
        return ProcessIdentity { DWORD(*process), 0 };
    const std::optional<std::uint64_t> startTime = WholeNumber(text.substr(dash + 1), 20);
    if (!startTime)
        return std::nullopt;
    return ProcessIdentity { DWORD(*process), *startTime };
}

// The process that wrote entry as a temporary file, or nothing when entry is not one: a name
// followed by a suffix of TemporarySuffix. With a target name, only that target's files (the
// target's name, or its cut start, before the suffix) count.
std::optional<ProcessIdentity> WriterOfTemporaryFile(std::string_view entry, std::optional<std::string_view> targetName)
{
    if (!entry.ends_with(kTemporaryEnding))
        return std::nullopt;
    std::string_view rest = entry.substr(0, entry.size() - kTemporaryEnding.size());
    const std::size_t counterDot = rest.rfind('.');
    if (counterDot == std::string_view::npos || !WholeNumber(rest.substr(counterDot + 1)))
        return std::nullopt;
    rest = rest.substr(0, counterDot);
    const std::size_t writerDot = rest.rfind('.');
    if (writerDot == std::string_view::npos || writerDot == 0)
        return std::nullopt;
    const std::optional<ProcessIdentity> writer = WriterInSuffix(rest.substr(writerDot + 1));
    const std::string_view stem = rest.substr(0, writerDot);
    if (!writer)
        return std::nullopt;
    if (targetName && stem != CutUtf8(*targetName, kMaximumFileNameBytes - (entry.size() - stem.size())))
        return std::nullopt;
    return writer;
}

// Deletes the temporary files whose writer is gone in the folder of path: those of path's
// target, or with everyTarget those of any target.
void RemoveLeftovers(std::u16string_view path, bool everyTarget)
{
    const std::string native = NativePath(path);
    const std::size_t nameStart = native.rfind('/') + 1;
    const std::string folder = nameStart == 0 ? std::string("./") : native.substr(0, nameStart);
    const std::string_view name = std::string_view(native).substr(nameStart);
    DIR* entries = ::opendir(folder.c_str());
    if (!entries)
        return;
    while (dirent* entry = ::readdir(entries)) {
        const std::optional<ProcessIdentity> writer
            = WriterOfTemporaryFile(entry->d_name, everyTarget ? std::nullopt : std::optional<std::string_view>(name));
        // A writer that still lives may still be writing; one whose id now belongs to another
        // program is gone.
        if (writer && !IsLivingProcess(*writer))
            ::unlink((folder + entry->d_name).c_str());
    }
    ::closedir(entries);
}

// True the first time a folder is asked for in this process.
bool FirstWriteInto(std::u16string_view path)
{
    static std::mutex mutex;
    static std::set<std::string> folders;
    const std::string native = NativePath(path);
    std::lock_guard lock(mutex);
    return folders.insert(native.substr(0, native.rfind('/') + 1)).second;
}

std::u16string EnvironmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? FromUtf8(value) : std::u16string();
}

} // namespace

std::string NativePath(std::u16string_view path)
{
    return ToUtf8(path);
}

bool FileExists(std::u16string_view path)
{
    auto info = Stat(path);
    return info && S_ISREG(info->st_mode);
}

bool DirectoryExists(std::u16string_view path)
{
    auto info = Stat(path);
    return info && S_ISDIR(info->st_mode);
}

std::optional<std::uint64_t> FileSize(std::u16string_view path)
{
    auto info = Stat(path);
    if (!info || !S_ISREG(info->st_mode))
        return std::nullopt;
    return std::uint64_t(info->st_size);
}

std::optional<std::int64_t> FileModifiedTime(std::u16string_view path)
{
    auto info = Stat(path);
    if (!info)
        return std::nullopt;
    return std::int64_t(info->st_mtim.tv_sec);
}

bool DeleteFile(std::u16string_view path)
{
    return ::unlink(NativePath(path).c_str()) == 0;
}

bool MoveFile(std::u16string_view from, std::u16string_view to)
{
    return ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool CopyFile(std::u16string_view from, std::u16string_view to)
{
    auto bytes = ReadFileBytes(from);
    return bytes && WriteFileAtomically(to, *bytes);
}

bool CreateDirectory(std::u16string_view path)
{
    if (::mkdir(NativePath(path).c_str(), 0755) == 0)
        return true;
    return errno == EEXIST && DirectoryExists(path);
}

bool CreateDirectories(std::u16string_view path)
{
    if (path.empty())
        return false;
    for (std::size_t at = path.find(u'/', 1); at != std::u16string_view::npos; at = path.find(u'/', at + 1)) {
        if (!CreateDirectory(path.substr(0, at)))
            return false;
    }
    return CreateDirectory(path);
}

bool RemoveDirectory(std::u16string_view path)
{
    return ::rmdir(NativePath(path).c_str()) == 0;
}

// Reads straight into a string of the file's size; a file that grows meanwhile is read on
// to its end.
std::optional<std::string> ReadFileBytes(std::u16string_view path)
{
    int descriptor = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status {};
    std::string bytes;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        bytes.resize(std::size_t(status.st_size) + 1);   // one more shows the end at once
    constexpr std::size_t kMinimumRoom = 65536;
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(std::max(bytes.size() * 2, filled + kMinimumRoom));
        ssize_t count = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            ::close(descriptor);
            return std::nullopt;
        }
        if (count == 0)
            break;
        filled += std::size_t(count);
    }
    ::close(descriptor);
    bytes.resize(filled);
    return bytes;
}

std::u16string TemporaryPathBeside(std::u16string_view path)
{
    static std::atomic<unsigned> counter { 0 };
    // Writers of other names killed before their rename would otherwise leave their files for
    // ever; a look at the whole folder once per process finds them.
    RemoveLeftovers(path, FirstWriteInto(path));
    const std::string native = NativePath(path);
    const std::size_t nameStart = native.rfind('/') + 1;   // 0 when there is no folder
    const std::string suffix = TemporarySuffix(CurrentProcessIdentity(), counter++);
    return FromUtf8(native.substr(0, nameStart)
        + CutUtf8(std::string_view(native).substr(nameStart), kMaximumFileNameBytes - suffix.size()) + suffix);
}

void RemoveTemporaryFilesOfDeadWriters(std::u16string_view path)
{
    RemoveLeftovers(path, false);
}

bool WriteFileAtomically(std::u16string_view path, std::string_view bytes)
{
    std::u16string temporary = TemporaryPathBeside(path);
    int descriptor = ::open(NativePath(temporary).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    bool written = WriteAll(descriptor, bytes) && ::fsync(descriptor) == 0;
    written = ::close(descriptor) == 0 && written;
    if (!written || !MoveFile(temporary, path)) {
        DeleteFile(temporary);
        return false;
    }
    return true;
}

std::vector<DirectoryEntry> ListDirectory(std::u16string_view path)
{
    std::vector<DirectoryEntry> entries;
    DIR* folder = ::opendir(NativePath(path).c_str());
    if (!folder)
        return entries;
    while (dirent* entry = ::readdir(folder)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        DirectoryEntry item;
        item.name = FromUtf8(name);
        if (auto info = Stat(JoinPath(path, item.name))) {
            item.isDirectory = S_ISDIR(info->st_mode);
            item.size = std::uint64_t(info->st_size);
            item.modified = info->st_mtim.tv_sec;
        }
        entries.push_back(std::move(item));
    }
    ::closedir(folder);
    return entries;
}

std::u16string JoinPath(std::u16string_view folder, std::u16string_view name)
{
    std::u16string joined(TrimRight(folder, u"/"));
    joined += u'/';
    joined += TrimLeft(name, u"/");
    return joined;
}

std::u16string FileNameOf(std::u16string_view path)
{
    std::size_t at = path.find_last_of(u"/\\");
    return std::u16string(at == std::u16string_view::npos ? path : path.substr(at + 1));
}

std::u16string HomeFolder()
{
    return EnvironmentText("HOME");
}

std::u16string DataHomeFolder()
{
    std::u16string dataHome = EnvironmentText("XDG_DATA_HOME");
    return dataHome.empty() ? JoinPath(HomeFolder(), u".local/share") : dataHome;
}

std::u16string DeviceFolder()
{
    std::u16string folder = EnvironmentText("LUMENFEED_HOME");
    if (folder.empty())
        folder = JoinPath(DataHomeFolder(), u"lumenfeed");
    // Every registry call asks for the folder: once made, only the folder itself is looked
    // at again, not every folder of its path. Never destroyed: static destructors still ask.
    struct MadeFolder {
        std::mutex mutex;
        std::u16string path;
    };
    static auto* made = new MadeFolder;
    std::lock_guard lock(made->mutex);
    if (folder != made->path || !DirectoryExists(folder)) {
        CreateDirectories(folder);
        made->path = folder;
    }
    return folder;
}

std::u16string RunFolder()
{
    std::u16string folder = JoinPath(DeviceFolder(), u"run");
    CreateDirectory(folder);
    return folder;
}
