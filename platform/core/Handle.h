#pragma once
// Handles to the layer's kernel objects (named mutexes) in the handheld's vocabulary: waited
// for with WaitForSingleObject and closed with CloseHandle.

#include "platform/core/Types.h"

#include <memory>

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Waits at most milliseconds (INFINITE: without limit); a WAIT_ code.
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

using HANDLE = KernelObject*;

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
// A mutex whose holder ended without releasing it. Never returned here: the kernel frees the
// lock of a process that dies, and the next waiter simply obtains it (WAIT_OBJECT_0).
inline constexpr DWORD WAIT_ABANDONED = 0x00000080;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// WAIT_FAILED for a handle that is not open.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// FALSE for a handle that is not open. A wait in progress on another thread keeps the object
// alive until it returns.
BOOL CloseHandle(HANDLE handle);

// For the layer's Create... functions: the table of open handles.
HANDLE OpenHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
