#pragma once
// Window messages, message boxes and the wait cursor as the engine sees them.
//
// The engine knows nothing of the window system: it sends messages through the dispatcher
// that the window layer installs (tests install a recording one), and asks questions through
// the message-box responder that the window layer installs (tests install a scripted one).

#include "platform/core/Types.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class MessageDispatcher {
public:
    virtual ~MessageDispatcher() = default;
    // Blocks until the window has handled the message; 0 from a dead or unknown window.
    virtual LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual BOOL IsWindow(HWND window) = 0;
};

// Installs a dispatcher (not owned); nullptr restores the default, which knows no window.
void SetMessageDispatcher(MessageDispatcher* dispatcher);

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND window);

// Waits until done() holds. While it waits on the user-interface thread, messages that other
// threads send to its windows are handled (nothing else: no posts, timers or paints), so a
// worker blocked in SendMessage to this thread can finish and be joined. The window layer
// installs the part that handles them; without one this only waits.
void WaitServingSends(const std::function<bool()>& done);
// The window layer's hook: handles the sends waiting for the calling thread, if it is the
// user-interface thread. nullptr removes it.
void SetSendServer(std::function<void()> serveIncomingSends);

// Records every message and answers them from a table of live windows.
class RecordingDispatcher final : public MessageDispatcher {
public:
    struct Message {
        HWND window = 0;
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        bool posted = false;
    };
    LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL IsWindow(HWND window) override;

    void AddWindow(HWND window);
    void RemoveWindow(HWND window);
    // Called for each message sent to a live window; its result is the reply.
    void SetHandler(std::function<LRESULT(const Message&)> handler);
    std::vector<Message> Messages() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<HWND> m_windows;
    std::vector<Message> m_messages;
    std::function<LRESULT(const Message&)> m_handler;
};

// --- Message boxes ---------------------------------------------------------------------

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_SETFOREGROUND = 0x00010000;
inline constexpr UINT MB_TOPMOST = 0x00040000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

class MessageBoxResponder {
public:
    virtual ~MessageBoxResponder() = default;
    virtual int Answer(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) = 0;
};

// Installs a responder (not owned); nullptr restores the default, which answers IDOK to
// MB_OK boxes and IDCANCEL (or IDNO where there is no Cancel) to every question.
void SetMessageBoxResponder(MessageBoxResponder* responder);
// Shows a message box and returns the button pressed. From a worker thread the window
// layer shows it on the user-interface thread while the worker waits.
int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type);

// Answers from a queue of scripted replies and records every box it was asked.
class ScriptedResponder final : public MessageBoxResponder {
public:
    struct Box {
        HWND owner = 0;
        std::u16string text;
        std::u16string caption;
        UINT type = 0;
    };
    int Answer(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) override;
    // The next boxes get these answers in order; after that the default responder's answers.
    void QueueAnswers(std::vector<int> answers);
    std::vector<Box> Boxes() const;

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_answers;
    std::vector<Box> m_boxes;
};

// --- Wait cursor -------------------------------------------------------------------------

// An on/off flag, not a stack. The window layer shows it; tests read it.
void SetWaitCursor(bool on);
bool IsWaitCursorShown();
// The window layer's hook to show the cursor; nullptr for none.
void SetWaitCursorHandler(std::function<void(bool)> handler);

// Shows the wait cursor for a scope.
class WaitCursor final {
public:
    WaitCursor() { SetWaitCursor(true); }
    ~WaitCursor() { SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
