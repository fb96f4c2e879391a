#pragma once
// One running copy of a program a user: a start that finds the running copy's top-level window
// hands over to it and ends; otherwise it goes on and makes its own window. The reader and the
// Today screen start this way.
//
// The window is found by its class and its title, so a message box or another program of that
// title is never taken for it. Two starts at the same moment take turns on a named mutex that
// the first holds until its window is in the window table (Release), so exactly one of them
// runs; the kernel frees it when that start dies, so a generous wait costs nothing.
//
// The rules:
// - A window is an owner only when its process answers for it within the send's patience. A
//   window left by a process that was killed, is closing or is stopped is none, and the start
//   goes on. A process that answers while its window thread is busy is an owner: a second copy
//   beside it would share its files and settings.
// - A wait for the mutex that ended without it (another start kept it past the wait) gives
//   nothing back later: only a mutex this start obtained is released.

#include "platform/core/Handle.h"
#include "platform/core/Types.h"

#include <string>
#include <string_view>

// What the running window is sent once it is brought to the front; message 0 sends nothing.
struct HandOverMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class CStartHandOver final {
public:
    CStartHandOver(std::u16string_view mutexName, DWORD waitMilliseconds);
    ~CStartHandOver() { Release(); }
    CStartHandOver(const CStartHandOver&) = delete;
    CStartHandOver& operator=(const CStartHandOver&) = delete;

    // Waits for the mutex, then looks for the running copy's window. True when it answered and
    // took this start over: the start ends having changed nothing. Blocks up to the wait and,
    // with a window found, the send's patience for each ask.
    [[nodiscard]] bool HandOver(const std::u16string& className, const std::u16string& title, HandOverMessage message = {});
    // Once this start's window is in the window table (or never will be).
    void Release();

private:
    std::u16string m_mutexName;
    DWORD m_waitMilliseconds = 0;
    HANDLE m_mutex = nullptr;
    bool m_owned = false;
};
