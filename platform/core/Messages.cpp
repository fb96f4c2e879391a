/*
 * Routes the engine's window messages, message boxes and wait-cursor changes to whatever the
 * window layer or a test has installed, with built-in defaults until then. SendMessage,
 * PostMessage and IsWindow go through one dispatcher pointer, MessageBox through one responder
 * pointer; both are atomic and never null. The send server and the cursor handler are functions
 * instead, copied under a mutex and called after it is released, so they may call back into this
 * code. RecordingDispatcher and ScriptedResponder keep what they were asked under a mutex of their
 * own, for reading back.
 */
#include "platform/core/Messages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Knows no window: what the engine sees before the window layer is up.
class NoWindowDispatcher final : public MessageDispatcher {
public:
    LRESULT Send(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    BOOL Post(HWND, UINT, WPARAM, LPARAM) override { return FALSE; }
    BOOL IsWindow(HWND) override { return FALSE; }
};

NoWindowDispatcher g_noWindowDispatcher;
std::atomic<MessageDispatcher*> g_dispatcher { &g_noWindowDispatcher };

MessageDispatcher& CurrentDispatcher()
{
    // The acquire load pairs with the release store in SetMessageDispatcher, so a thread that sees
    // a new dispatcher also sees it as it was built before installing.
    return *g_dispatcher.load(std::memory_order_acquire);
}

// The answer of a box nobody is there to press: OK where that is the only button,
// Cancel where there is one, else No.
int DefaultAnswer(UINT type)
{
    // The low four bits carry the button set, the higher ones icon and flags: MB_YESNO |
    // MB_ICONQUESTION is 0x24, which masks to 4 and answers IDNO. MB_OKCANCEL and MB_YESNOCANCEL
    // fall to IDCANCEL.
    switch (type & 0x0F) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

class DefaultResponder final : public MessageBoxResponder {
public:
    int Answer(HWND, const std::u16string&, const std::u16string&, UINT type) override
    {
        return DefaultAnswer(type);
    }
};

DefaultResponder g_defaultResponder;
std::atomic<MessageBoxResponder*> g_responder { &g_defaultResponder };

std::atomic<bool> g_waitCursorShown { false };
std::mutex g_waitCursorMutex;
std::function<void(bool)> g_waitCursorHandler;

} // namespace

void SetMessageDispatcher(MessageDispatcher* dispatcher)
{
    g_dispatcher.store(dispatcher ? dispatcher : &g_noWindowDispatcher, std::memory_order_release);
}

namespace {

std::mutex g_sendServerMutex;
std::function<void()> g_sendServer;

std::function<void()> CurrentSendServer()
{
    std::lock_guard lock(g_sendServerMutex);
    return g_sendServer;
}

} // namespace

void SetSendServer(std::function<void()> serveIncomingSends)
{
    std::lock_guard lock(g_sendServerMutex);
    g_sendServer = std::move(serveIncomingSends);
}

void WaitServingSends(const std::function<bool()>& done)
{
    // Copied once, so a hook installed or removed during the wait takes effect only for later
    // waits. done is asked before the first serve, so a condition that already holds returns
    // without serving anything.
    const std::function<void()> serve = CurrentSendServer();
    while (!done()) {
        if (serve)
            serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CurrentDispatcher().Send(window, message, wParam, lParam);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CurrentDispatcher().Post(window, message, wParam, lParam);
}

BOOL IsWindow(HWND window)
{
    return CurrentDispatcher().IsWindow(window);
}

// --- RecordingDispatcher ---------------------------------------------------------------

LRESULT RecordingDispatcher::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Message record { window, message, wParam, lParam, false };
    std::function<LRESULT(const Message&)> handler;
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the window is looked up, so messages to dead windows appear in the list
        // too, though they get 0 and never reach the handler.
        m_messages.push_back(record);
        bool live = std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end();
        if (!live)
            return 0;
        handler = m_handler;
    }
    // Outside the lock: a handler may send further messages.
    return handler ? handler(record) : 0;
}

BOOL RecordingDispatcher::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard lock(m_mutex);
    // Posts are only recorded, marked as posted; the handler is not called, and a dead window's
    // post is listed although the answer is FALSE.
    m_messages.push_back({ window, message, wParam, lParam, true });
    bool live = std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end();
    return live ? TRUE : FALSE;
}

BOOL RecordingDispatcher::IsWindow(HWND window)
{
    std::lock_guard lock(m_mutex);
    bool live = std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end();
    return live ? TRUE : FALSE;
}

void RecordingDispatcher::AddWindow(HWND window)
{
    std::lock_guard lock(m_mutex);
    // 0 and windows already present are ignored, so the list holds each window once.
    if (window != 0 && std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end())
        m_windows.push_back(window);
}

void RecordingDispatcher::RemoveWindow(HWND window)
{
    std::lock_guard lock(m_mutex);
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
}

void RecordingDispatcher::SetHandler(std::function<LRESULT(const Message&)> handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<RecordingDispatcher::Message> RecordingDispatcher::Messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

void RecordingDispatcher::Clear()
{
    std::lock_guard lock(m_mutex);
    // Forgets the record only; live windows and the handler stay.
    m_messages.clear();
}

// --- Message boxes ---------------------------------------------------------------------

void SetMessageBoxResponder(MessageBoxResponder* responder)
{
    g_responder.store(responder ? responder : &g_defaultResponder, std::memory_order_release);
}

int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type)
{
    return g_responder.load(std::memory_order_acquire)->Answer(owner, text, caption, type);
}

int ScriptedResponder::Answer(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type)
{
    std::lock_guard lock(m_mutex);
    // The box is recorded whether or not an answer is queued. After QueueAnswers({ IDYES }), two
    // MB_YESNO boxes get IDYES and then, from DefaultAnswer, IDNO; a queued answer is not checked
    // against the box's buttons.
    m_boxes.push_back({ owner, text, caption, type });
    if (m_answers.empty())
        return DefaultAnswer(type);
    int answer = m_answers.front();
    m_answers.erase(m_answers.begin());
    return answer;
}

void ScriptedResponder::QueueAnswers(std::vector<int> answers)
{
    std::lock_guard lock(m_mutex);
    m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

std::vector<ScriptedResponder::Box> ScriptedResponder::Boxes() const
{
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

// --- Wait cursor -------------------------------------------------------------------------

void SetWaitCursor(bool on)
{
    std::function<void(bool)> handler;
    {
        std::lock_guard lock(g_waitCursorMutex);
        g_waitCursorShown.store(on);
        handler = g_waitCursorHandler;
    }
    if (handler)
        handler(on);
}

bool IsWaitCursorShown()
{
    return g_waitCursorShown.load();
}

void SetWaitCursorHandler(std::function<void(bool)> handler)
{
    std::lock_guard lock(g_waitCursorMutex);
    // The new handler is not told the present state; it is first called at the next SetWaitCursor.
    g_waitCursorHandler = std::move(handler);
}
