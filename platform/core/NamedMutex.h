#pragma once
// Named mutexes shared between processes, as the database lock of the program and the Today
// plug-in uses them.
//
// The rule: a mutex belongs to a PROCESS, not to a thread. While a process holds it, every
// thread of that process obtains it again at once (each take counts once more), and any
// thread of the process may release it; it is free for other processes when the takes of the
// process are all released. A background download takes it on the user-interface thread and
// releases it on its worker, and the user-interface thread is never shut out by its own
// process's download; keeping the threads of one process apart is the caller's business.
//
// Between processes the lock is an flock on RunFolder()/NAME.lock, so the kernel frees it the
// moment a holder dies: the next waiter obtains it (reported as WAIT_OBJECT_0, never as
// WAIT_ABANDONED). Waiting polls every few milliseconds until the time-out. Every handle of
// one name in a process refers to the same mutex; closing the last of them gives up a hold.
// An empty name makes a mutex of this process alone.

#include "platform/core/Handle.h"

#include <string>
#include <string_view>

// Creates the mutex or opens the one another handle or process made; not taken. nullptr when
// the lock file cannot be opened.
HANDLE CreateMutex(std::u16string_view name);
// FALSE when the process does not hold the mutex (or the handle is not a mutex).
BOOL ReleaseMutex(HANDLE mutex);

// The lock file of a name: the name with every character other than ASCII letters, digits,
// "-" and "_" written as %XX of its UTF-8 bytes (long names shortened with a digest).
std::u16string MutexLockPath(std::u16string_view name);
