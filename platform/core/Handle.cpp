/*
 * Maps open handles to shared kernel objects in one table under one mutex. The handle is the
 * object's own address, entered by OpenHandle and removed by CloseHandle. Waits run on a shared
 * copy from FindHandle, so the table is not locked meanwhile.
 */
#include "platform/core/Handle.h"

#include <mutex>
#include <unordered_map>

namespace {

std::mutex g_handleMutex;
std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> g_handles;

} // namespace

HANDLE OpenHandle(std::shared_ptr<KernelObject> object)
{
    // Read before the move below empties object.
    HANDLE handle = object.get();
    std::lock_guard lock(g_handleMutex);
    g_handles.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle)
{
    std::lock_guard lock(g_handleMutex);
    auto found = g_handles.find(handle);
    return found == g_handles.end() ? nullptr : found->second;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto object = FindHandle(handle);
    return object ? object->Wait(milliseconds) : WAIT_FAILED;
}

BOOL CloseHandle(HANDLE handle)
{
    std::shared_ptr<KernelObject> object;
    {
        std::lock_guard lock(g_handleMutex);
        auto found = g_handles.find(handle);
        if (found == g_handles.end())
            return FALSE;
        object = std::move(found->second);
        g_handles.erase(found);
    }
    // The object may be destroyed here, outside the table's lock.
    return TRUE;
}
