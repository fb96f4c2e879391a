#include "platform/hosts/FolderSwitch.h"

#include "platform/hosts/InstallTestHooks.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::optional<ino_t> InodeOf(const fs::path& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status.st_ino;
}

bool Exists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

std::optional<ino_t> ReadyInode(const FolderSwitchPaths& paths)
{
    const std::optional<std::string> text = ReadFileBytes(FromUtf8(paths.ready.string()));
    if (!text)
        return std::nullopt;
    // Written whole or not at all; anything else was not written by a switch.
    const std::optional<std::int64_t> inode = ParseLeadingInteger(FromUtf8(*text));
    return inode ? std::optional<ino_t>(ino_t(*inode)) : std::nullopt;
}

void RemoveFolder(const fs::path& folder)
{
    std::error_code error;
    fs::remove_all(folder, error);
    if (error)
        std::cerr << "CabInstall: cannot remove " << folder.string() << ": " << error.message() << std::endl;
}

// Removes folder when nothing but empty folders is below it; what a file was written into
// meanwhile stays.
bool RemoveEmptyFolders(const fs::path& folder)
{
    std::error_code error;
    std::vector<fs::path> inner;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_directory(error) && !entry.is_symlink(error))
            inner.push_back(entry.path());
    }
    for (const fs::path& path : inner)
        RemoveEmptyFolders(path);
    return fs::remove(folder, error);
}

// Moves into `into` every entry of `from` that `into` lacks, going through the folders both
// have. The first entry both have that is not a folder in both (a clash), or nothing.
std::optional<fs::path> MoveMissingEntries(const fs::path& from, const fs::path& into)
{
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, error))
        entries.push_back(entry);
    if (error)
        return from;
    std::optional<fs::path> clash;
    for (const fs::directory_entry& entry : entries) {
        const fs::path destination = into / entry.path().filename();
        std::error_code status;
        const fs::file_status there = fs::symlink_status(destination, status);
        std::optional<fs::path> found;
        if (!fs::exists(there)) {
            if (std::rename(entry.path().c_str(), destination.c_str()) != 0)
                found = entry.path();
        } else if (fs::is_directory(there) && entry.is_directory(status) && !entry.is_symlink(status)) {
            found = MoveMissingEntries(entry.path(), destination);
        } else {
            found = entry.path();
        }
        if (!clash)
            clash = found;
    }
    return clash;
}

// The ready file and a staging that is not (or no longer) switched in go, after the old
// folder is back.
void ForgetStaging(const FolderSwitchPaths& paths)
{
    std::error_code error;
    fs::remove(paths.ready, error);
    RemoveFolder(paths.staging);
}

// The old folder goes back in the target's place. A target made again in the meantime (a
// program that wrote into the missing folder) gives the old folder what it lacks; while both
// hold the same name nothing moves, for the user to choose.
FoundSwitch PutOldFolderBack(const FolderSwitchPaths& paths, const fs::path& oldFolder)
{
    if (Exists(paths.target)) {
        if (const std::optional<fs::path> clash = MoveMissingEntries(paths.target, oldFolder)) {
            std::cerr << "CabInstall: " << paths.target.string() << " was made again while the old folder was aside as "
                      << oldFolder.string() << ", and both hold " << clash->lexically_relative(paths.target).string()
                      << "; keep one of the two, then install again" << std::endl;
            return FoundSwitch::OldFolderKept;
        }
        PassInstallStep();
        if (!RemoveEmptyFolders(paths.target)) {
            std::cerr << "CabInstall: " << paths.target.string() << " is being written to; the old folder stays as "
                      << oldFolder.string() << std::endl;
            return FoundSwitch::OldFolderKept;
        }
    }
    if (std::rename(oldFolder.c_str(), paths.target.c_str()) != 0) {
        std::cerr << "CabInstall: cannot put the old folder " << oldFolder.string() << " back: " << std::strerror(errno)
                  << std::endl;
        return FoundSwitch::OldFolderKept;
    }
    ForgetStaging(paths);
    std::cout << "recovered: the interrupted switch of " << paths.target.string() << " was undone" << std::endl;
    return FoundSwitch::Undone;
}

// The switched-out old folder: what must survive goes into the new one. Only then is it renamed
// to the trash name, and the ready file removed, so a kill while it is removed never carries
// over from half of it, and an old folder that still holds the user's files is never removed.
bool FinishSwitch(const FolderSwitchPaths& paths, const fs::path& oldFolder, const CarryOver& carryOver)
{
    std::error_code error;
    if (Exists(oldFolder)) {
        if (!carryOver(oldFolder, paths.target)) {
            std::cerr << "CabInstall: the old folder stays as " << oldFolder.string()
                      << ": some of its files could not be kept in " << paths.target.string() << std::endl;
            return false;
        }
        PassInstallStep("carried over");
        RemoveFolder(paths.trash);
        if (std::rename(oldFolder.c_str(), paths.trash.c_str()) != 0) {
            std::cerr << "CabInstall: the old folder stays as " << oldFolder.string() << ": " << std::strerror(errno)
                      << std::endl;
            return false;
        }
        PassInstallStep();
    }
    fs::remove(paths.ready, error);
    PassInstallStep();
    RemoveFolder(paths.trash);
    return true;
}

// The fallback where the file system cannot swap: the old folder aside, the new one in.
bool SwitchByTwoRenames(const FolderSwitchPaths& paths)
{
    if (std::rename(paths.target.c_str(), paths.aside.c_str()) != 0)
        return false;
    PassInstallStep("old folder aside");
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
    if (!Exists(paths.target)) {
        switched = std::rename(paths.staging.c_str(), paths.target.c_str()) == 0;
        return std::nullopt;
    }
    if (!SwitchByRenamesForced()) {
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

// The folder a link names, so that the switch replaces it and not the link; the path itself
// when it is no link or names nothing.
fs::path FolderNamedBy(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_symlink(path, error))
        return path;
    const fs::path folder = fs::canonical(path, error);
    return error ? path : folder;
}

} // namespace

FolderSwitchPaths::FolderSwitchPaths(const fs::path& folder)
    : target(folder.lexically_normal())
{
    if (target.filename().empty())
        target = target.parent_path();
    target = FolderNamedBy(target);
    const fs::path parent = target.parent_path();
    const std::string name = target.filename().string();
    staging = parent / ("." + name + ".cabinstall-new");
    aside = parent / ("." + name + ".cabinstall-old");
    trash = parent / ("." + name + ".cabinstall-trash");
    ready = parent / ("." + name + ".cabinstall-ready");
    lock = parent / ("." + name + ".cabinstall-lock");
}

FoundSwitch RecoverFolderSwitch(const FolderSwitchPaths& paths, const CarryOver& carryOver)
{
    const std::optional<ino_t> ready = ReadyInode(paths);
    const bool targetThere = Exists(paths.target);
    const bool switched = ready && targetThere && InodeOf(paths.target) == ready;
    // Where an old folder is while its switch is unfinished: aside on the fallback, under the
    // staging name after a swap (the staging name then holds another inode than the staged one).
    std::optional<fs::path> oldFolder;
    if (Exists(paths.aside))
        oldFolder = paths.aside;
    else if (ready && Exists(paths.staging) && InodeOf(paths.staging) != ready)
        oldFolder = paths.staging;

    if (switched) {
        if (!FinishSwitch(paths, oldFolder.value_or(paths.staging), carryOver))
            return FoundSwitch::OldFolderKept;
        std::cout << "recovered: the interrupted switch of " << paths.target.string() << " was finished" << std::endl;
        return FoundSwitch::Finished;
    }
    if (oldFolder && (ready || !targetThere))
        return PutOldFolderBack(paths, *oldFolder);
    if (oldFolder) {
        std::cerr << "CabInstall: the old folder " << oldFolder->string() << " is beside " << paths.target.string()
                  << " with no record of its switch; it is kept: move what you need from it into the target and "
                     "remove it, then install again"
                  << std::endl;
        return FoundSwitch::OldFolderKept;
    }
    if (!ready && !Exists(paths.staging) && !Exists(paths.trash))
        return FoundSwitch::Nothing;
    ForgetStaging(paths);
    RemoveFolder(paths.trash);
    std::cout << "recovered: an unfinished switch of " << paths.target.string() << " was removed" << std::endl;
    return FoundSwitch::StagingRemoved;
}

Switched SwitchFolder(const FolderSwitchPaths& paths, const CarryOver& carryOver)
{
    const std::optional<ino_t> staged = InodeOf(paths.staging);
    bool switched = false;
    std::optional<fs::path> oldFolder;
    if (staged && WriteFileAtomically(FromUtf8(paths.ready.string()), std::to_string(*staged))) {
        PassInstallStep();
        oldFolder = Exchange(paths, switched);
    }
    if (!switched) {
        std::cerr << "CabInstall: cannot switch " << paths.target.string() << " in" << std::endl;
        ForgetStaging(paths);
        return Switched::No;
    }
    PassInstallStep("switched");
    if (!oldFolder) {
        std::error_code error;
        fs::remove(paths.ready, error);
        return Switched::Yes;
    }
    // The new folder is in place either way; an old one that could not be emptied stays for
    // the user, and the next run refuses to stage until it is dealt with.
    return FinishSwitch(paths, *oldFolder, carryOver) ? Switched::Yes : Switched::OldFolderKept;
}

FolderSwitchLock::FolderSwitchLock(const FolderSwitchPaths& paths)
    : m_path(paths.lock)
{
    bool toldWaiting = false;
    for (;;) {
        const int descriptor = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor < 0) {
            std::cerr << "CabInstall: cannot make " << m_path.string() << ": " << std::strerror(errno) << std::endl;
            return;
        }
        int locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
        if (locked != 0 && errno == EWOULDBLOCK) {
            if (!toldWaiting)
                std::cout << "waiting for another installer of " << paths.target.string() << " to finish" << std::endl;
            toldWaiting = true;
            while ((locked = ::flock(descriptor, LOCK_EX)) != 0 && errno == EINTR) {
            }
        }
        if (locked != 0) {
            std::cerr << "CabInstall: cannot lock " << m_path.string() << ": " << std::strerror(errno) << std::endl;
            ::close(descriptor);
            return;
        }
        // The holder before removes the file when it is done: the lock counts only on the file
        // that still has the name.
        struct stat held {};
        struct stat named {};
        if (::fstat(descriptor, &held) == 0 && ::stat(m_path.c_str(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino) {
            m_descriptor = descriptor;
            return;
        }
        ::close(descriptor);
    }
}

FolderSwitchLock::~FolderSwitchLock()
{
    if (m_descriptor < 0)
        return;
    ::unlink(m_path.c_str());
    ::close(m_descriptor);
}
