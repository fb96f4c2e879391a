#pragma once
// Starting programs and naming modules.

#include "platform/core/Types.h"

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
// Whether the process with this id still runs. One that has ended and waits for its parent to
// reap it counts as ended; one of another user counts as running.
bool IsProcessAlive(DWORD processId);
