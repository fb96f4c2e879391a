// Message delivery: the dispatcher behind SendMessage and PostMessage, the default window
// procedure, timers on the process clock, hot keys and the message loop.

#include "platform/core/Clock.h"
#include "platform/ui/Wnd.h"
#include "platform/ui/WindowsInternal.h"

#include <QApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace ui {
namespace {

// --- Work that other threads hand to the window thread -----------------------------------

struct Request {
    std::function<LRESULT()> work;
    LRESULT result = 0;
    bool started = false;
    bool done = false;
};

std::mutex g_inboxMutex;
std::condition_variable g_inboxDone;
std::deque<std::shared_ptr<Request>> g_inbox;
std::atomic<bool> g_shuttingDown { false };

struct Posted {
    HWND window = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool fromOtherProcess = false;
};
std::mutex g_postedMutex;
std::deque<Posted> g_posted;
std::atomic<bool> g_wakeScheduled { false };

// Read by other threads when they hand work to the window thread.
std::atomic<QObject*> g_layerObject { nullptr };
// The loop sleeps until an event comes: work handed over or posted wakes it through Qt's
// queue, and this timer wakes it when the first timer or notification falls due.
QTimer* g_deadlineWake = nullptr;
std::thread::id g_windowThread;
int g_modalDepth = 0;
// Qt's exit ends only the loops that run, so a quit taken before the program's own loop runs
// (its window closed while it starts) is kept for that loop, as a queued WM_QUIT would wait.
bool g_programLoopRunning = false;
std::optional<int> g_quitBeforeProgramLoop;

void ServeQueue();

// Called on the window thread through Qt's queue whenever work arrives.
void Drain()
{
    g_wakeScheduled = false;
    ServeQueue();
}

// Any thread. Before the layer is up nothing is scheduled: EnsureApplication serves what
// was queued meanwhile.
void Wake()
{
    QObject* target = g_layerObject;
    if (!target || g_wakeScheduled.exchange(true))
        return;
    QMetaObject::invokeMethod(target, [] { Drain(); }, Qt::QueuedConnection);
}

void ProcessPosted()
{
    for (;;) {
        Posted posted;
        {
            std::lock_guard lock(g_postedMutex);
            if (g_posted.empty())
                return;
            posted = g_posted.front();
            g_posted.pop_front();
        }
        if (posted.message == WM_QUIT) {
            if (!g_programLoopRunning)
                g_quitBeforeProgramLoop = int(posted.wParam);
            QCoreApplication::exit(int(posted.wParam));
            continue;
        }
        if (posted.fromOtherProcess && !AcceptsFromOtherProcess(posted.window, posted.message, posted.lParam))
            continue;
        DispatchMessage(posted.window, posted.message, posted.wParam, posted.lParam);
    }
}

// Hands work to the window thread and waits for its result; nothing when the program closed
// first. The work may point into the caller's stack, so a request the window thread has not
// begun leaves the queue, under its lock, before the caller returns; one it has begun is
// waited for.
std::optional<LRESULT> RunRequest(std::function<LRESULT()> work)
{
    auto request = std::make_shared<Request>();
    request->work = std::move(work);
    std::unique_lock lock(g_inboxMutex);
    if (g_shuttingDown)
        return std::nullopt;
    g_inbox.push_back(request);
    lock.unlock();
    Wake();
    lock.lock();
    g_inboxDone.wait(lock, [&] { return request->done || (g_shuttingDown && !request->started); });
    if (!request->done) {
        std::erase(g_inbox, request);
        return std::nullopt;
    }
    return request->result;
}

LRESULT SendFromOtherThread(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return RunRequest([=] { return DispatchMessage(window, message, wParam, lParam); }).value_or(0);
}

BOOL Queue(const Posted& posted)
{
    {
        std::lock_guard lock(g_postedMutex);
        g_posted.push_back(posted);
    }
    Wake();
    return TRUE;
}

// --- Timers ------------------------------------------------------------------------------

struct Timer {
    HWND window = 0;
    UINT id = 0;
    UINT interval = 0;
    DWORD due = 0;
    TIMERPROC procedure = nullptr;
};
std::vector<Timer> g_timers;

bool IsDue(DWORD due, DWORD now)
{
    return std::int32_t(now - due) >= 0;
}

// Milliseconds until the first timer or notification falls due; nothing when none waits.
std::optional<std::int32_t> UntilFirstDeadline()
{
    std::optional<std::int32_t> nearest = UntilNotificationExpires();
    const DWORD now = GetTickCount();
    for (const Timer& timer : g_timers) {
        const std::int32_t left = std::max<std::int32_t>(0, std::int32_t(timer.due - now));
        nearest = nearest ? std::min(*nearest, left) : left;
    }
    return nearest;
}

// --- Hot keys ------------------------------------------------------------------------------

struct HotKey {
    HWND window = 0;
    int id = 0;
    UINT modifiers = 0;
    UINT key = 0;
};
std::vector<HotKey> g_hotKeys;

class WindowDispatcher final : public MessageDispatcher {
public:
    LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (IsLiveLocalWindow(window)) {
            if (IsUserInterfaceThread())
                return DispatchMessage(window, message, wParam, lParam);
            return SendFromOtherThread(window, message, wParam, lParam);
        }
        if (window == 0 || IsLocalHandle(window))
            return 0;
        bool delivered = false;
        return SendToOtherProcess(window, message, wParam, lParam, &delivered);
    }
    BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (IsLiveLocalWindow(window))
            return Queue(Posted { window, message, wParam, lParam });
        if (window == 0 || IsLocalHandle(window))
            return FALSE;
        return PostToOtherProcess(window, message, wParam, lParam);
    }
    BOOL IsWindow(HWND window) override
    {
        if (IsLiveLocalWindow(window))
            return TRUE;
        if (window == 0 || IsLocalHandle(window))
            return FALSE;
        return IsWindowOfOtherProcess(window);
    }
};

WindowDispatcher g_dispatcher;

// --- Termination signals -------------------------------------------------------------------

constexpr int kTerminationSignals[] = { SIGTERM, SIGINT, SIGHUP };
int g_signalPipe[2] = { -1, -1 };
std::function<void()> g_whenTerminated;
bool g_terminationPending = false;

// All a signal handler may safely do: a byte into the pipe the window thread watches.
void NoteTerminationSignal(int)
{
    const int saved = errno;
    const char signalled = 1;
    [[maybe_unused]] ssize_t ignored = ::write(g_signalPipe[1], &signalled, 1);
    errno = saved;
}

// Looks again, while a termination waits, at whether a modal loop still holds it.
QTimer* g_terminationRetry = nullptr;
constexpr int kTerminationRetryMs = 50;

// On the window thread. Nobody is left to answer a dialog when the session ends: while one
// is open, the innermost is cancelled (again every kTerminationRetryMs until none is: a
// cancelled dialog may give way to another), and the handler runs from a loop that no modal
// dialog, message box or menu holds.
void DeliverTermination()
{
    if (!g_terminationPending)
        return;
    if (InModalState()) {
        // Armed first: the cancel itself may run a loop (a question on closing).
        if (g_terminationRetry)
            g_terminationRetry->start();
        CancelInnermostModalLoop();
        return;
    }
    g_terminationPending = false;
    if (g_whenTerminated)
        g_whenTerminated();
}

void WatchSignalPipe()
{
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, g_layerObject);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char drained[64];
        while (::read(g_signalPipe[0], drained, sizeof drained) > 0) {
        }
        g_terminationPending = true;
        DeliverTermination();
    });
}

// Everything the loop owes its windows when it wakes.
void ServeQueue()
{
    ServeIncomingSends();
    ProcessPosted();
    RunDueTimers();
    PaintPending();
    RemoveExpiredNotifications();
    DeliverTermination();
    ArmDeadlineWake();
}

void StopLayer()
{
    SetClockMovedHook(nullptr);
    {
        std::lock_guard lock(g_inboxMutex);
        g_shuttingDown = true;
    }
    g_inboxDone.notify_all();
    StopCrossProcess();
    SetSendServer(nullptr);
    SetMessageDispatcher(nullptr);
}

} // namespace

LRESULT DispatchMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* record = FindRecord(window);
    if (!record)
        return 0;
    if (record->object)
        return record->object->WindowProc(message, wParam, lParam);
    return CallWindowProc(record->procedure, window, message, wParam, lParam);
}

void ServeIncomingSends()
{
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::lock_guard lock(g_inboxMutex);
            if (g_inbox.empty())
                return;
            request = g_inbox.front();
            g_inbox.pop_front();
            request->started = true;
        }
        LRESULT result = request->work();
        {
            std::lock_guard lock(g_inboxMutex);
            request->result = result;
            request->done = true;
        }
        g_inboxDone.notify_all();
    }
}

BOOL PostFromOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsLiveLocalWindow(window))
        return FALSE;
    return Queue(Posted { window, message, wParam, lParam, true });
}

bool RunOnWindowThread(const std::function<void()>& work)
{
    if (IsUserInterfaceThread() || !g_layerObject) {
        work();
        return true;
    }
    return RunRequest([&work] {
        work();
        return LRESULT(0);
    }).has_value();
}

void ForgetWindowTimers(HWND window)
{
    std::erase_if(g_timers, [window](const Timer& timer) { return timer.window == window; });
    ArmDeadlineWake();
}

void ArmDeadlineWake()
{
    if (!g_deadlineWake)
        return;
    const std::optional<std::int32_t> until = UntilFirstDeadline();
    // A clock that moves only when told to says when it has moved (NotifyClockMoved).
    if (!until || (*until > 0 && !CurrentClock().MovesWithRealTime())) {
        g_deadlineWake->stop();
        return;
    }
    g_deadlineWake->start(*until);
}

void ForgetWindowHotKeys(HWND window)
{
    std::erase_if(g_hotKeys, [window](const HotKey& hotKey) { return hotKey.window == window; });
}

int RunDueTimers()
{
    DWORD now = GetTickCount();
    std::vector<Timer> due;
    for (Timer& timer : g_timers) {
        if (IsDue(timer.due, now)) {
            due.push_back(timer);
            timer.due = now + timer.interval;
        }
    }
    // A handler may run a modal loop (a message box): the other timers go on meanwhile.
    if (!due.empty())
        ArmDeadlineWake();
    for (const Timer& timer : due) {
        // A handler may kill or restart a later timer of the same pass.
        auto still = std::find_if(g_timers.begin(), g_timers.end(),
            [&](const Timer& t) { return t.window == timer.window && t.id == timer.id; });
        if (still == g_timers.end() || still->due != now + timer.interval)
            continue;
        if (timer.procedure)
            timer.procedure(timer.window, WM_TIMER, timer.id, now);
        else
            DispatchMessage(timer.window, WM_TIMER, timer.id, 0);
    }
    if (!due.empty())
        ArmDeadlineWake();
    if (g_timers.empty())
        return -1;
    now = GetTickCount();
    std::int64_t nearest = INT32_MAX;
    for (const Timer& timer : g_timers)
        nearest = std::min<std::int64_t>(nearest, std::max<std::int32_t>(0, std::int32_t(timer.due - now)));
    return int(nearest);
}

bool DeliverHotKey(UINT virtualKey, UINT modifiers)
{
    if (InModalState())
        return false;
    for (const HotKey& hotKey : g_hotKeys) {
        if (hotKey.key != virtualKey || hotKey.modifiers != modifiers)
            continue;
        HWND top = GetTopLevelWindow(hotKey.window);
        if (!top || top != GetActiveWindow())
            return false;
        DispatchMessage(hotKey.window, WM_HOTKEY, WPARAM(hotKey.id), MAKELPARAM(WORD(modifiers), WORD(virtualKey)));
        return true;
    }
    return false;
}

void EnterModalState()
{
    ++g_modalDepth;
}

void LeaveModalState()
{
    if (g_modalDepth > 0)
        --g_modalDepth;
}

bool InModalState()
{
    return g_modalDepth > 0;
}

} // namespace ui

using namespace ui;

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* record = FindRecord(window);
    if (!record)
        return 0;
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_SETTEXT: {
        const char16_t* text = reinterpret_cast<const char16_t*>(lParam);
        record->text = text ? std::u16string(text) : std::u16string();
        if (record->widget && !(record->style & WS_CHILD)) {
            record->widget->setWindowTitle(ToQString(record->text));
            PublishTopLevelWindows();
        }
        return TRUE;
    }
    case WM_GETTEXT: {
        char16_t* buffer = reinterpret_cast<char16_t*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        std::size_t count = std::min<std::size_t>(record->text.size(), wParam - 1);
        std::copy_n(record->text.begin(), count, buffer);
        buffer[count] = u'\0';
        return LRESULT(count);
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(record->text.size());
    case WM_PAINT:
        ValidateRect(window, nullptr);
        return 0;
    case WM_ERASEBKGND:
        return EraseBackground(window, reinterpret_cast<HDC>(wParam));
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    default:
        return 0;
    }
}

UINT SetTimer(HWND window, UINT id, UINT milliseconds, TIMERPROC procedure)
{
    // A window being destroyed has had its timers taken away already; a new one would
    // outlive it (and its procedure would be called for a window that is gone).
    WindowRecord* record = FindRecord(window);
    if (!record || record->destroying)
        return 0;
    DWORD due = GetTickCount() + std::max<UINT>(milliseconds, 1);
    auto found = std::find_if(g_timers.begin(), g_timers.end(),
        [&](const Timer& timer) { return timer.window == window && timer.id == id; });
    if (found != g_timers.end())
        *found = Timer { window, id, std::max<UINT>(milliseconds, 1), due, procedure };
    else
        g_timers.push_back(Timer { window, id, std::max<UINT>(milliseconds, 1), due, procedure });
    ArmDeadlineWake();
    return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND window, UINT id)
{
    auto before = g_timers.size();
    std::erase_if(g_timers, [&](const Timer& timer) { return timer.window == window && timer.id == id; });
    if (g_timers.size() == before)
        return FALSE;
    ArmDeadlineWake();
    return TRUE;
}

BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey)
{
    // As with timers: a key taken for a window being destroyed would stay taken for good.
    WindowRecord* record = FindRecord(window);
    if (!record || record->destroying)
        return FALSE;
    for (const HotKey& hotKey : g_hotKeys) {
        if ((hotKey.key == virtualKey && hotKey.modifiers == modifiers) || (hotKey.window == window && hotKey.id == id))
            return FALSE;
    }
    g_hotKeys.push_back(HotKey { window, id, modifiers, virtualKey });
    return TRUE;
}

BOOL UnregisterHotKey(HWND window, int id)
{
    auto before = g_hotKeys.size();
    std::erase_if(g_hotKeys, [&](const HotKey& hotKey) { return hotKey.window == window && hotKey.id == id; });
    return g_hotKeys.size() != before ? TRUE : FALSE;
}

void EnsureApplication()
{
    if (g_layerObject)
        return;
    // The drawing layer makes the application when there is none (it lives as long as the
    // process: Qt cannot be torn down safely during exit).
    GdiEnsureApplication();
    g_windowThread = std::this_thread::get_id();
    auto* layer = new QObject(QCoreApplication::instance());
    g_deadlineWake = new QTimer(layer);
    g_deadlineWake->setSingleShot(true);
    // A coarse timer may fire early, and the deadline would be looked at twice.
    g_deadlineWake->setTimerType(Qt::PreciseTimer);
    QObject::connect(g_deadlineWake, &QTimer::timeout, [] { ServeQueue(); });
    g_terminationRetry = new QTimer(layer);
    g_terminationRetry->setSingleShot(true);
    g_terminationRetry->setInterval(kTerminationRetryMs);
    QObject::connect(g_terminationRetry, &QTimer::timeout, [] { DeliverTermination(); });
    g_layerObject = layer;
    SetClockMovedHook([] { Wake(); });
    // What was posted, sent or timed before the layer was up.
    Wake();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { PaintPending(); });
    SetMessageDispatcher(&g_dispatcher);
    SetSendServer([] {
        if (IsUserInterfaceThread())
            ServeIncomingSends();
    });
    RegisterStandardControls();
    if (!IsHeadless())
        InstallMessageBoxResponder();
    InstallWaitCursor();
    std::atexit(StopLayer);
}

bool ui::IsHeadless()
{
    QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

bool IsUserInterfaceThread()
{
    return g_layerObject && std::this_thread::get_id() == g_windowThread;
}

int RunMessageLoop()
{
    EnsureApplication();
    ProcessPosted();
    if (auto exitCode = std::exchange(g_quitBeforeProgramLoop, std::nullopt))
        return *exitCode;
    g_programLoopRunning = true;
    const int exitCode = QApplication::exec();
    g_programLoopRunning = false;
    return exitCode;
}

void SetTerminationHandler(std::function<void()> whenTerminated)
{
    EnsureApplication();
    g_whenTerminated = std::move(whenTerminated);
    // A signal the process was started with ignored (nohup, a background job) stays ignored.
    static const std::vector<int> handled = [] {
        std::vector<int> caught;
        for (int signal : kTerminationSignals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
                caught.push_back(signal);
        }
        return caught;
    }();
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = SIG_DFL;
    if (g_whenTerminated) {
        WatchSignalPipe();
        if (g_signalPipe[1] < 0)
            return;
        action.sa_handler = NoteTerminationSignal;
    }
    for (int signal : handled)
        ::sigaction(signal, &action, nullptr);
}

void PostQuitMessage(int exitCode)
{
    Queue(Posted { 0, WM_QUIT, WPARAM(exitCode), 0 });
}

void PumpMessages()
{
    EnsureApplication();
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ServeIncomingSends();
        ProcessPosted();
        RunDueTimers();
        RemoveExpiredNotifications();
        PaintPending();
    }
}

std::optional<int> MessageLoopWakeMilliseconds()
{
    std::optional<int> nearest;
    for (QTimer* timer : { g_deadlineWake, g_terminationRetry }) {
        if (timer && timer->isActive())
            nearest = std::min(nearest.value_or(INT_MAX), std::max(timer->remainingTime(), 0));
    }
    return nearest;
}

bool PumpMessagesUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        PumpMessages();
        if (condition())
            return true;
        if (elapsed.elapsed() > timeoutMilliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
}
