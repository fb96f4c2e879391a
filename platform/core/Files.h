#pragma once
// Files, folders and paths. Paths are UTF-16 texts of native absolute paths with "/".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The path as the operating system takes it (UTF-8).
std::string NativePath(std::u16string_view path);

bool FileExists(std::u16string_view path);       // a regular file
bool DirectoryExists(std::u16string_view path);
std::optional<std::uint64_t> FileSize(std::u16string_view path);
// Seconds since 1970-01-01 UTC of the last change.
std::optional<std::int64_t> FileModifiedTime(std::u16string_view path);

bool DeleteFile(std::u16string_view path);
// Renames, replacing a file at the target (atomic within one file system).
bool MoveFile(std::u16string_view from, std::u16string_view to);
bool CopyFile(std::u16string_view from, std::u16string_view to);
bool CreateDirectory(std::u16string_view path);      // one level; true when it exists already
bool CreateDirectories(std::u16string_view path);    // every missing level
bool RemoveDirectory(std::u16string_view path);      // an empty one

std::optional<std::string> ReadFileBytes(std::u16string_view path);
// Writes a temporary file beside the target, flushes it to disk and renames it over the
// target, so the target is either the old file or the whole new one.
bool WriteFileAtomically(std::u16string_view path, std::string_view bytes);
// A name beside path that no other file has, for writing before a rename: the target's name
// and ".PID-START.COUNTER.tmp" (the writer's ProcessIdentity), the name cut (never the suffix) so that the whole stays within the
// 255 bytes a file name may have. First removes what RemoveTemporaryFilesOfDeadWriters does,
// and at the first call for a folder in a process the same for every target in the folder.
std::u16string TemporaryPathBeside(std::u16string_view path);
// Deletes the temporary files of path (as TemporaryPathBeside names them) whose writer is gone:
// its process has ended, or the id in the name now belongs to another process (another start
// time, or, in names of earlier releases without one, a process that is not one of ours). They are what a writer killed or crashed before its rename left behind.
void RemoveTemporaryFilesOfDeadWriters(std::u16string_view path);

struct DirectoryEntry {
    std::u16string name;
    bool isDirectory = false;
    std::uint64_t size = 0;
    std::int64_t modified = 0;   // seconds since 1970 UTC
};
// Every entry but "." and ".."; empty when the folder cannot be read.
std::vector<DirectoryEntry> ListDirectory(std::u16string_view path);

// Joins with one "/" between the parts.
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name);
// The text after the last "/" or "\".
std::u16string FileNameOf(std::u16string_view path);

// The user's home folder: $HOME (empty when unset).
std::u16string HomeFolder();
// The user's data folder: $XDG_DATA_HOME, else ~/.local/share.
std::u16string DataHomeFolder();
// The device folder: LUMENFEED_HOME, else DataHomeFolder()/lumenfeed. Created on first use.
std::u16string DeviceFolder();
// DeviceFolder()/run: lock files, sockets and the window table. Created on first use.
std::u16string RunFolder();
