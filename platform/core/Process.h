#pragma once
// Starting programs and naming modules.

#include "platform/core/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The Linux file of a program or module named the handheld's way: "X.exe" becomes "X",
// "X.dll" becomes "X.so" (suffixes in any case); folders stay, other names are unchanged.
std::u16string MapModuleName(std::u16string_view name);

// Starts the program at path (mapped with MapModuleName; looked up in PATH when it has no
// "/") with these arguments, each passed exactly as it is: there is no shell. The program
// runs in a process group of its own and inherits the environment; it is reaped when it
// ends. Returns whether it started.
bool StartProgram(std::u16string_view path, const std::vector<std::u16string>& arguments);
// As above; when the program has ended, whenEnded gets its exit status (-1 when a signal
// ended it) on the thread that reaped it. Nothing waits for it here.
bool StartProgram(std::u16string_view path, const std::vector<std::u16string>& arguments,
    std::function<void(int status)> whenEnded);

// The full path of the running program.
std::u16string GetModuleFileName();
// The full path of the program or shared module that contains address; empty when none does.
std::u16string GetModuleFileName(const void* address);

// The id of the running process.
DWORD GetCurrentProcessId();

// A process told apart from any later one that is given the same id: the id and the moment it
// started (clock ticks after boot, field 22 of /proc/<pid>/stat). Whatever names a process in a
// file or setting stores both. A start time of 0 is not known, as in what earlier releases wrote.
struct ProcessIdentity {
    DWORD processId = 0;
    std::uint64_t startTime = 0;

    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

// The running process.
ProcessIdentity CurrentProcessIdentity();
// The process that has this id now, whatever it is; a start time of 0 when none can be read.
ProcessIdentity ProcessIdentityOf(DWORD processId);
// The one answer to "is this a living process of ours": the id runs, is not a zombie (ended and
// waiting for its parent), and is the process identity names: the same start time, or without
// one, a process that runs this platform's code. When that cannot be read (a process of
// another user), it counts as living.
bool IsLivingProcess(const ProcessIdentity& identity);
