#include "platform/hosts/FolderSwitch.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::optional<ino_t> InodeOf(const fs::path& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status.st_ino;
}

std::optional<ino_t> ReadyInode(const FolderSwitchPaths& paths)
{
    const std::optional<std::string> text = ReadFileBytes(FromUtf8(paths.ready.string()));
    if (!text)
        return std::nullopt;
    const std::optional<std::int64_t> inode = ParseLeadingInteger(FromUtf8(*text));
    return inode ? std::optional<ino_t>(ino_t(*inode)) : std::optional<ino_t>(ino_t(0));
}

void RemoveFolder(const fs::path& folder)
{
    std::error_code error;
    fs::remove_all(folder, error);
    if (error)
        std::cerr << "CabInstall: cannot remove " << folder.string() << ": " << error.message() << std::endl;
}

// The switched-out old folder: what must survive goes into the new one; the ready file goes
// before the old folder, so a kill while it is removed never carries over from half of it.
bool FinishSwitch(const FolderSwitchPaths& paths, const fs::path& oldFolder, const CarryOver& carryOver)
{
    std::error_code error;
    if (fs::exists(oldFolder, error)) {
        if (!carryOver(oldFolder, paths.target)) {
            std::cerr << "CabInstall: the old folder stays as " << oldFolder.string()
                      << ": some of its files could not be kept" << std::endl;
            return false;
        }
        PassInstallStep();
    }
    fs::remove(paths.ready, error);
    PassInstallStep();
    RemoveFolder(oldFolder);
    return true;
}

// The fallback where the file system cannot swap: the old folder aside, the new one in.
bool SwitchByTwoRenames(const FolderSwitchPaths& paths)
{
    if (std::rename(paths.target.c_str(), paths.aside.c_str()) != 0)
        return false;
    PassInstallStep();
    if (std::rename(paths.staging.c_str(), paths.target.c_str()) != 0) {
        std::rename(paths.aside.c_str(), paths.target.c_str());
        return false;
    }
    return true;
}

// The old folder after the switch, or nothing when there was none or the switch failed.
std::optional<fs::path> Exchange(const FolderSwitchPaths& paths, bool& switched)
{
    switched = false;
    std::error_code error;
    if (!fs::exists(paths.target, error)) {
        switched = std::rename(paths.staging.c_str(), paths.target.c_str()) == 0;
        return std::nullopt;
    }
    if (!std::getenv("CABINSTALL_SWITCH_BY_RENAMES")) {
        if (::renameat2(AT_FDCWD, paths.staging.c_str(), AT_FDCWD, paths.target.c_str(), RENAME_EXCHANGE) == 0) {
            switched = true;
            return paths.staging;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return std::nullopt;
    }
    switched = SwitchByTwoRenames(paths);
    return paths.aside;
}

} // namespace

FolderSwitchPaths::FolderSwitchPaths(const fs::path& folder)
    : target(folder.lexically_normal())
{
    if (target.filename().empty())
        target = target.parent_path();
    const fs::path parent = target.parent_path();
    const std::string name = target.filename().string();
    staging = parent / ("." + name + ".cabinstall-new");
    aside = parent / ("." + name + ".cabinstall-old");
    ready = parent / ("." + name + ".cabinstall-ready");
}

void RecoverFolderSwitch(const FolderSwitchPaths& paths, const CarryOver& carryOver)
{
    std::error_code error;
    const std::optional<ino_t> ready = ReadyInode(paths);
    if (!ready) {
        RemoveFolder(paths.staging);
        if (fs::exists(paths.target, error))
            RemoveFolder(paths.aside);
        return;
    }
    if (!fs::exists(paths.target, error) && fs::exists(paths.aside, error)) {
        std::rename(paths.aside.c_str(), paths.target.c_str());
        std::cout << "recovered: the interrupted switch of " << paths.target.string() << " was undone" << std::endl;
    } else if (InodeOf(paths.target) == ready) {
        if (FinishSwitch(paths, fs::exists(paths.aside, error) ? paths.aside : paths.staging, carryOver))
            std::cout << "recovered: the interrupted switch of " << paths.target.string() << " was finished" << std::endl;
        return;
    }
    fs::remove(paths.ready, error);
    RemoveFolder(paths.staging);
}

bool SwitchFolder(const FolderSwitchPaths& paths, const CarryOver& carryOver)
{
    std::error_code error;
    const std::optional<ino_t> staged = InodeOf(paths.staging);
    bool switched = false;
    std::optional<fs::path> oldFolder;
    if (staged && WriteFileAtomically(FromUtf8(paths.ready.string()), std::to_string(*staged))) {
        PassInstallStep();
        oldFolder = Exchange(paths, switched);
    }
    if (!switched) {
        std::cerr << "CabInstall: cannot switch " << paths.target.string() << " in" << std::endl;
        fs::remove(paths.ready, error);
        RemoveFolder(paths.staging);
        return false;
    }
    PassInstallStep();
    if (!oldFolder) {
        fs::remove(paths.ready, error);
        return true;
    }
    // The new folder is in place either way; an old one that could not be emptied stays for
    // the next run to finish.
    static_cast<void>(FinishSwitch(paths, *oldFolder, carryOver));
    return true;
}

void PassInstallStep()
{
    static const long killAt = [] {
        const char* text = std::getenv("CABINSTALL_KILL_AT_STEP");
        return text ? std::atol(text) : 0L;
    }();
    static long passed = 0;
    if (killAt > 0 && ++passed == killAt)
        std::raise(SIGKILL);
}
