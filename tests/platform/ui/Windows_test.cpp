// Windows and messages: sends within the window thread and from a worker, posts, dead
// handles, destruction order, timers on the test clock, double taps, hot keys, painting.

#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Wnd.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace {

// The recorder is a member, so the window class is registered while the fixture is constructed,
// before SetUp has made sure of the application. Windows themselves are created in the test
// bodies, after SetUp. As a member of the derived fixture it is also destroyed before the base's
// clock and device folder.
class MessagesTest : public WindowTest {
protected:
    RecordingWindows m_windows { u"MessagesTestClass" };
};

TEST_F(MessagesTest, SendOnTheWindowThreadCallsTheProcedureAtOnce)
{
    HWND window = m_windows.Create();
    m_windows.On(WM_USER + 5, [](HWND, WPARAM wParam, LPARAM lParam) { return LRESULT(wParam + lParam); });

    EXPECT_EQ(SendMessage(window, WM_USER + 5, 40, 2), 42);
    // This one is fatal because the next line indexes the first element, which an empty list does
    // not have.
    ASSERT_EQ(m_windows.Messages(WM_USER + 5).size(), 1u);
    EXPECT_EQ(m_windows.Messages(WM_USER + 5)[0].thread, std::this_thread::get_id());
    DestroyWindow(window);
}

TEST_F(MessagesTest, DeadHandleAnswersZeroAndIsNoWindow)
{
    HWND window = m_windows.Create();
    // The handler would answer 7, so the zeros expected below cannot be the reply of a procedure
    // that was still reached through the old handle.
    m_windows.On(WM_USER + 1, [](HWND, WPARAM, LPARAM) { return LRESULT(7); });
    ASSERT_TRUE(IsWindow(window));
    DestroyWindow(window);

    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(SendMessage(window, WM_USER + 1, 0, 0), 0);
    EXPECT_FALSE(PostMessage(window, WM_USER + 1, 0, 0));
    EXPECT_EQ(SendMessage(0, WM_USER + 1, 0, 0), 0);
}

TEST_F(MessagesTest, PostedMessagesArriveInOrderFromTheLoop)
{
    HWND window = m_windows.Create();
    for (WPARAM index = 0; index < 5; ++index)
        ASSERT_TRUE(PostMessage(window, WM_USER + 2, index, 0));
    // Posting only queues: nothing may reach the procedure until the loop is pumped, unlike a send
    // from this same thread.
    EXPECT_TRUE(m_windows.Messages(WM_USER + 2).empty());

    PumpMessages();

    auto arrived = m_windows.Messages(WM_USER + 2);
    ASSERT_EQ(arrived.size(), 5u);
    for (WPARAM index = 0; index < 5; ++index)
        EXPECT_EQ(arrived[index].wParam, index);
    DestroyWindow(window);
}

TEST_F(MessagesTest, WorkerSendBlocksUntilTheWindowThreadHasHandledIt)
{
    HWND window = m_windows.Create();
    std::atomic<int> handled { 0 };
    m_windows.On(WM_USER + 27, [&](HWND, WPARAM code, LPARAM) {
        ++handled;
        return LRESULT(code * 10);
    });
    // The window thread polls this flag while the worker runs, so it is atomic. The replies vector
    // is plain because it is read only after the join, which orders the worker's writes before the
    // read.
    std::atomic<bool> finished { false };
    std::vector<LRESULT> replies;
    std::thread worker([&] {
        for (WPARAM code = 1; code <= 3; ++code)
            replies.push_back(SendMessage(window, WM_USER + 27, code, 0));
        finished = true;
    });

    // The worker is blocked inside SendMessage until this thread handles the message, so this
    // thread has to pump rather than go straight to the join. The join comes before the fatal
    // check because that check returns from the test on failure, and destroying a thread that is
    // still joinable ends the process.
    bool done = PumpMessagesUntil([&] { return finished.load(); }, kEventWaitMilliseconds);
    worker.join();

    ASSERT_TRUE(done);
    EXPECT_EQ(replies, (std::vector<LRESULT> { 10, 20, 30 }));
    auto arrived = m_windows.Messages(WM_USER + 27);
    ASSERT_EQ(arrived.size(), 3u);
    for (const auto& message : arrived)
        EXPECT_EQ(message.thread, std::this_thread::get_id()) << "handled on the window thread";
    DestroyWindow(window);
}

TEST_F(MessagesTest, WorkerSendToAWindowThatGoesAwayReturnsZero)
{
    HWND window = m_windows.Create();
    DestroyWindow(window);
    // Starts at a value other than the expected one, so that the zero checked below must come from
    // SendMessage.
    LRESULT reply = -1;
    std::thread worker([&] { reply = SendMessage(window, WM_USER + 27, 1, 0); });
    // Nothing is pumped here, so the worker's send has to return without any help from the window
    // thread. A send that queued itself for the dead window would hang this join.
    worker.join();
    EXPECT_EQ(reply, 0);
}

TEST_F(MessagesTest, DestroyTellsTheParentBeforeItsChildrenAndFreesThemAll)
{
    HWND parent = m_windows.Create();
    HWND first = m_windows.Create(WS_CHILD | WS_VISIBLE, parent, 50, 50, 11);
    HWND second = m_windows.Create(WS_CHILD | WS_VISIBLE, parent, 50, 50, 12);
    EXPECT_EQ(GetDlgItem(parent, 12), second);
    EXPECT_EQ(GetParent(first), parent);
    // Drops what creation recorded, so the counts below come from the destruction alone.
    m_windows.Clear();

    DestroyWindow(parent);

    auto destroyed = m_windows.Messages(WM_DESTROY);
    // Three is the parent and its two children. Only the parent's place, the first, is checked:
    // the order of the children among themselves is left open.
    ASSERT_EQ(destroyed.size(), 3u);
    EXPECT_EQ(destroyed[0].window, parent);
    EXPECT_EQ(m_windows.Messages(WM_NCDESTROY).size(), 3u);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(IsWindow(second));
}

TEST_F(MessagesTest, ClientAreaLosesTheScrollBarWidth)
{
    HWND plain = m_windows.Create(WS_VISIBLE, 0, 200, 100);
    HWND scrolled = m_windows.Create(WS_VISIBLE | WS_VSCROLL, 0, 200, 100);
    RECT plainClient {};
    RECT scrolledClient {};
    GetClientRect(plain, &plainClient);
    GetClientRect(scrolled, &scrolledClient);

    EXPECT_EQ(plainClient.right, 200);
    // The bar is vertical, so it takes its width from the right edge only and the height stays
    // 100. The plain window has no frame style, which is why its client width is the full 200.
    EXPECT_EQ(scrolledClient.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(scrolledClient.bottom, 100);
    DestroyWindow(plain);
    DestroyWindow(scrolled);
}

TEST_F(MessagesTest, MoveSendsSizeWithTheNewClientArea)
{
    HWND window = m_windows.Create();
    // Without this, a size message sent during creation would be counted with the one the move
    // causes.
    m_windows.Clear();
    MoveWindow(window, 10, 20, 120, 80, TRUE);
    auto sizes = m_windows.Messages(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    // WM_SIZE packs the client width into the low word of lParam and the height into the high
    // word. This window has neither frame nor scroll bar, so they equal the 120 by 80 given to
    // MoveWindow.
    EXPECT_EQ(LOWORD(std::uintptr_t(sizes[0].lParam)), 120);
    EXPECT_EQ(HIWORD(std::uintptr_t(sizes[0].lParam)), 80);
    DestroyWindow(window);
}

// A minimised top-level window stays a shown window, on the taskbar; restoring it, or a
// foreground request as a second start makes, brings it back and makes it the active one.
TEST_F(MessagesTest, MinimisedWindowStaysShownUntilRestoredOrBroughtToTheForeground)
{
    HWND window = m_windows.Create();
    HWND other = m_windows.Create();
    // The first two values are real show commands. The -1 is only this loop's marker for the round
    // that goes through SetForegroundWindow instead, and it is never passed to ShowWindow.
    for (int command : { SW_RESTORE, SW_SHOWNORMAL, -1 }) {
        ShowWindow(window, SW_MINIMIZE);
        EXPECT_TRUE(IsIconic(window)) << command;
        EXPECT_TRUE(IsWindowVisible(window)) << command;
        EXPECT_NE(GetActiveWindow(), window) << command;
        if (command < 0)
            EXPECT_TRUE(SetForegroundWindow(window));
        else
            ShowWindow(window, command);
        EXPECT_FALSE(IsIconic(window)) << command;
        EXPECT_EQ(GetActiveWindow(), window) << command;
        // Leaves the other window active, so the next round's restore has to take the activation
        // itself instead of finding it already there.
        SetActiveWindow(other);
    }
    HWND child = m_windows.Create(WS_CHILD | WS_VISIBLE, window);
    ShowWindow(child, SW_MINIMIZE);
    EXPECT_FALSE(IsIconic(child)) << "a child is not minimised";
    DestroyWindow(window);
    DestroyWindow(other);
}

// --- Timers --------------------------------------------------------------------------------

class TimerTest : public WindowTest {
protected:
    // Pumps first, so that timers the clock has made due are delivered before counting. The
    // recorder is not cleared, so the result is the total since the test began: a second firing is
    // expected as 2, not as another 1.
    std::size_t TimerCount(UINT id)
    {
        PumpMessages();
        std::size_t count = 0;
        for (const auto& message : m_windows.Messages(WM_TIMER))
            count += message.wParam == id ? 1 : 0;
        return count;
    }
    RecordingWindows m_windows { u"TimerTestClass" };
};

TEST_F(TimerTest, FiresWhenTheTestClockHasMovedTheInterval)
{
    HWND window = m_windows.Create();
    SetTimer(window, 11, 300);

    m_clock.Advance(299);
    EXPECT_EQ(TimerCount(11), 0u);
    m_clock.Advance(1);
    EXPECT_EQ(TimerCount(11), 1u);
    m_clock.Advance(300);
    EXPECT_EQ(TimerCount(11), 2u);
    DestroyWindow(window);
}

TEST_F(TimerTest, MissedIntervalsGiveOneMessage)
{
    HWND window = m_windows.Create();
    SetTimer(window, 3, 200);
    // Five intervals of 200 pass in a single step, with no pump between them. They merge into one
    // message instead of queueing five.
    m_clock.Advance(1000);
    EXPECT_EQ(TimerCount(3), 1u);
    DestroyWindow(window);
}

TEST_F(TimerTest, SecondSetTimerRestartsAndKillStops)
{
    HWND window = m_windows.Create();
    SetTimer(window, 16, 2000);
    m_clock.Advance(1500);
    // Setting the same window and id again replaces the timer and starts its interval afresh. The
    // first setting would have fired at 2000; after the restart at 1500 it is due at 3500, so
    // nothing has come at 3000 and one message comes after the last 500.
    SetTimer(window, 16, 2000);
    m_clock.Advance(1500);
    EXPECT_EQ(TimerCount(16), 0u) << "restarted at 1500";
    m_clock.Advance(500);
    EXPECT_EQ(TimerCount(16), 1u);

    EXPECT_TRUE(KillTimer(window, 16));
    m_clock.Advance(5000);
    EXPECT_EQ(TimerCount(16), 1u);
    // The return value tells whether there was a timer to stop: true for the first kill, false for
    // this one, as the id is no longer set.
    EXPECT_FALSE(KillTimer(window, 16));
    DestroyWindow(window);
}

TEST_F(TimerTest, TimersAreKeyedByWindowAndDieWithIt)
{
    HWND first = m_windows.Create();
    HWND second = m_windows.Create();
    SetTimer(first, 21, 1000);
    SetTimer(second, 21, 1000);
    // The first window's timer is not killed by hand. Both windows use id 21, so the single
    // message, addressed to the second window, shows that the id alone does not identify a timer
    // and that destruction removed the first one.
    DestroyWindow(first);
    m_clock.Advance(1000);
    PumpMessages();

    auto fired = m_windows.Messages(WM_TIMER);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].window, second);
    DestroyWindow(second);
}

// A clock that follows real time, as the system's does, installed for the object's lifetime.
class RealTimeClock final : public Clock {
public:
    // The value counts from the steady clock's own starting point, not from the Unix epoch, so
    // only differences between two readings mean anything. The steady clock never runs backwards,
    // even when the system's time of day is changed.
    std::int64_t UnixMilliseconds() const override { return Milliseconds(); }
    DWORD TickCount() const override { return DWORD(Milliseconds()); }

private:
    static std::int64_t Milliseconds()
    {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    }
    // Hands this very object to the scope guard while it is still being constructed. The class has
    // no other data members, so everything the clock's two readings need is in place by then.
    ScopedClock m_use { *this };
};

// An idle loop sleeps: its own timer is armed for the first timer or notification to fall
// due on a clock that follows real time, and not at all when nothing is due or when the
// clock moves only when a test moves it.
TEST_F(TimerTest, TheLoopArmsNoTimerOfItsOwnWhileNoneIsDue)
{
    HWND window = m_windows.Create();
    PumpMessages();
    // An empty optional means that the loop has armed no wake-up at all, which differs from a
    // wake-up in zero milliseconds.
    EXPECT_EQ(MessageLoopWakeMilliseconds(), std::nullopt) << "nothing is due";

    SetTimer(window, 5, 1000);
    PumpMessages();
    EXPECT_EQ(MessageLoopWakeMilliseconds(), std::nullopt) << "the test clock says when it moves";
    m_clock.Advance(1000);
    EXPECT_EQ(TimerCount(5), 1u);
    EXPECT_EQ(MessageLoopWakeMilliseconds(), std::nullopt) << "the next interval waits for the test clock";
    KillTimer(window, 5);

    {
        // Nested inside the fixture's test clock for this block only. The timer and the
        // notification below are created after it is installed, so that their due times are
        // measured on real time.
        RealTimeClock realTime;
        constexpr UINT kMinute = 60'000;
        SetTimer(window, 6, kMinute);
        PumpMessages();
        std::optional<int> wake = MessageLoopWakeMilliseconds();
        ASSERT_TRUE(wake.has_value()) << "a timer on a clock that moves by itself";
        // Some real milliseconds pass between SetTimer and the question, so the wait is checked as
        // a range and not for equality. The lower bound of 30,000 rules out a loop that wakes on a
        // short fixed period, while leaving room for a slow machine.
        EXPECT_LE(*wake, int(kMinute));
        EXPECT_GT(*wake, int(kMinute) / 2) << "woken for its interval, not on a period";
        KillTimer(window, 6);
        EXPECT_EQ(MessageLoopWakeMilliseconds(), std::nullopt) << "its timer killed";

        SHNOTIFICATIONDATA bubble;
        bubble.dwID = 41;
        // The duration is in seconds while the loop answers in milliseconds, hence the bounds of
        // 15,000 and 30,000 below.
        bubble.csDuration = 30;
        bubble.pszTitle = u"Expiring";
        ASSERT_EQ(SHNotificationAdd(&bubble), 0);
        wake = MessageLoopWakeMilliseconds();
        ASSERT_TRUE(wake.has_value()) << "a notification that expires";
        EXPECT_LE(*wake, 30'000);
        EXPECT_GT(*wake, 15'000);
        SHNotificationRemove(nullptr, 41);
        EXPECT_EQ(MessageLoopWakeMilliseconds(), std::nullopt) << "the notification removed";
    }
    DestroyWindow(window);
    EXPECT_EQ(MessageLoopWakeMilliseconds(), std::nullopt);
}

// Runs the real message loop (not PumpMessages, which looks at the timers itself) until the
// awaited timer's message came or the time-out passed; start runs once the loop does. Waits
// nest: a timer's handler may wait for another.
class TimerWait {
public:
    explicit TimerWait(RecordingWindows& windows) : m_windows(windows) {}

    bool Until(UINT id, const std::function<void()>& start)
    {
        QEventLoop loop;
        // The outer wait's loop and id are kept on this call's stack and put back after exec, so
        // waits can nest to any depth. Putting them back also keeps Came from reaching this loop
        // once it has gone out of scope.
        QEventLoop* outerLoop = std::exchange(m_loop, &loop);
        const UINT outerId = std::exchange(m_id, id);
        // A zero-delay timer makes start run from inside exec. If start were called directly
        // before exec, a timer message that came at once would ask for a quit before the loop was
        // running, and the request would be lost.
        QTimer::singleShot(0, &loop, start);
        // The loop is the context object of both single shots, so a time-out still pending when
        // the wait ends early is dropped with the loop and cannot quit one that no longer exists.
        QTimer::singleShot(kEventWaitMilliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        m_loop = outerLoop;
        m_id = outerId;
        // The answer comes from the recorded messages, not from the way the loop ended, since a
        // time-out quits it just the same. Messages recorded before this wait count too, so each
        // id should be awaited for its first firing only.
        for (const auto& message : m_windows.Messages(WM_TIMER))
            if (message.wParam == id)
                return true;
        return false;
    }
    // Called by the window's WM_TIMER handler.
    void Came(WPARAM id)
    {
        // Outside a wait the pointer is null and the message is ignored. During nested waits only
        // the innermost id quits a loop; a message for the outer id does not end the inner wait.
        if (m_loop && id == m_id)
            m_loop->quit();
    }

private:
    RecordingWindows& m_windows;
    QEventLoop* m_loop = nullptr;
    UINT m_id = 0;
};

TEST_F(TimerTest, MovingTheTestClockWakesTheLoopForTheTimersItMadeDue)
{
    HWND window = m_windows.Create();
    TimerWait wait(m_windows);
    // The recorder stores a message before it calls the handler, so when Came quits the loop,
    // Until already finds the message in the list.
    m_windows.On(WM_TIMER, [&wait](HWND, WPARAM id, LPARAM) {
        wait.Came(id);
        return LRESULT(0);
    });
    SetTimer(window, 12, 300);
    EXPECT_TRUE(wait.Until(12, [this] { m_clock.Advance(300); })) << "moved on the window thread";

    SetTimer(window, 13, 500);
    std::thread mover;
    // The thread is started by the callback inside Until, so the message has to wake a loop that
    // another thread made due. It is assigned to a variable outside the call so that it can be
    // joined once the wait is over.
    EXPECT_TRUE(wait.Until(13, [&] { mover = std::thread([this] { m_clock.Advance(500); }); }))
        << "moved by another thread";
    mover.join();
    DestroyWindow(window);
}

// A handler that runs a modal loop (a first start asks its questions from a timer) holds the
// loop that called it; the other timers still fire meanwhile.
TEST_F(TimerTest, TimersGoOnWhileAnotherTimersHandlerRunsAModalLoop)
{
    HWND window = m_windows.Create();
    TimerWait wait(m_windows);
    bool innerCame = false;
    m_windows.On(WM_TIMER, [&](HWND, WPARAM id, LPARAM) {
        if (id == 1) {
            // The timer is stopped before the inner wait because that wait moves the clock by 500,
            // which would make this 100 ms timer due again and enter this branch a second time.
            KillTimer(window, 1);
            innerCame = wait.Until(2, [this] { m_clock.Advance(500); });
        }
        wait.Came(id);
        return LRESULT(0);
    });
    SetTimer(window, 1, 100);
    SetTimer(window, 2, 600);
    // The outer wait moves the clock to 100, which fires timer 1. Its handler moves it on to 600,
    // where timer 2 falls due inside the inner loop and quits it. Until then restores the outer
    // loop and id, so the handler's closing call to Came, with id 1, ends the outer wait.
    EXPECT_TRUE(wait.Until(1, [this] { m_clock.Advance(100); }));
    EXPECT_TRUE(innerCame) << "the second timer waited for the first one's handler";
    DestroyWindow(window);
}

// At namespace scope so that the timer procedure, a lambda without captures, can count into it.
// The test sets it back to zero at its start, as it keeps its value when the test is repeated in
// one process.
int g_lateTimerCalls = 0;

TEST_F(TimerTest, ATimerSetWhileTheWindowIsDestroyedNeverFires)
{
    HWND window = m_windows.Create();
    g_lateTimerCalls = 0;
    m_windows.On(WM_DESTROY, [](HWND destroyed, WPARAM, LPARAM) {
        // Set from inside WM_DESTROY, when the handle still reaches the procedure but the window
        // is on its way out. The interval of 100 lies well within the 1000 the clock moves
        // afterwards, so a surviving timer would be called.
        SetTimer(destroyed, 7, 100, [](HWND, UINT, UINT, DWORD) { ++g_lateTimerCalls; });
        return LRESULT(0);
    });
    DestroyWindow(window);
    m_clock.Advance(1000);
    PumpMessages();
    EXPECT_EQ(g_lateTimerCalls, 0) << "a timer procedure was called for a window that is gone";
}

// --- Pen input -------------------------------------------------------------------------------

// A double tap made by the platform's own timing (two taps) or by Qt (a real double click,
// whose second press reaches the widget only as Qt's double-click event).
enum class DoubleTapBy { Taps, Qt };

struct DoubleTapCase {
    const char* name;
    UINT classStyle;
    DoubleTapBy by;
    std::vector<UINT> expected;
};

// Names the case in test listings.
void PrintTo(const DoubleTapCase& value, std::ostream* out)
{
    *out << value.name;
}

class DoubleTapTest : public WindowTest, public ::testing::WithParamInterface<DoubleTapCase> {};

TEST_P(DoubleTapTest, SecondTapIsADoubleClickOnlyForClassesThatAsk)
{
    // Local rather than a fixture member, because the class style comes from the test's parameter.
    RecordingWindows windows(u"DoubleTapClass", GetParam().classStyle);
    HWND window = windows.Create();
    if (GetParam().by == DoubleTapBy::Qt) {
        InjectDoubleClick(window, POINT { 20, 20 });
    } else {
        InjectTap(window, POINT { 20, 20 });
        m_clock.Advance(100);
        // The second tap comes 100 ms later and one pixel away each way: near enough in time and
        // place to count as a double tap, without being identical.
        InjectTap(window, POINT { 21, 21 });
    }

    EXPECT_EQ(windows.MouseSequence(), GetParam().expected);
    DestroyWindow(window);
}

// The expected sequence depends on the class style only, not on who made the double tap. With
// CS_DBLCLKS the third message is the double click, which replaces the second press; without it
// the same input gives two plain presses. Both keep the second release.
INSTANTIATE_TEST_SUITE_P(ClassStyles, DoubleTapTest,
    ::testing::Values(
        DoubleTapCase { "TapsAskingForDoubleClicks", CS_DBLCLKS, DoubleTapBy::Taps,
            { WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP } },
        DoubleTapCase { "TapsNotAsking", 0, DoubleTapBy::Taps, { WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP } },
        DoubleTapCase { "QtDoubleClickAskingForDoubleClicks", CS_DBLCLKS, DoubleTapBy::Qt,
            { WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP } },
        DoubleTapCase { "QtDoubleClickNotAsking", 0, DoubleTapBy::Qt,
            { WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, SlowOrDistantSecondTapIsAPlainPress)
{
    RecordingWindows windows(u"SlowTapClass", CS_DBLCLKS);
    HWND window = windows.Create();
    InjectTap(window, POINT { 20, 20 });
    // The second tap is at the same place but 600 ms later, so it fails on time alone. The third
    // comes only 100 ms after that but 40 pixels off each way, so it fails on distance alone.
    m_clock.Advance(600);
    InjectTap(window, POINT { 20, 20 });
    m_clock.Advance(100);
    InjectTap(window, POINT { 60, 60 });

    std::vector<UINT> expected { WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP };
    EXPECT_EQ(windows.MouseSequence(), expected);
    DestroyWindow(window);
}

TEST_F(WindowTest, QtsDoubleClickAfterAPressOnAnotherWindowIsAPlainPress)
{
    RecordingWindows windows(u"TwoWindowsDoubleClass", CS_DBLCLKS);
    HWND parent = windows.Create(WS_VISIBLE, 0, 200, 200);
    HWND first = windows.Create(WS_CHILD | WS_VISIBLE, parent, 50, 50, 1);
    HWND second = windows.Create(WS_CHILD | WS_VISIBLE, parent, 50, 50, 2);
    InjectTap(first, POINT { 10, 10 });
    // Both children lie at the parent's origin and the clock has not moved, so neither time nor
    // place separates this press from the tap before it. Only the window does. Had the tap
    // counted, the double click's first press would have become a double click too.
    InjectDoubleClick(second, POINT { 10, 10 });

    auto doubles = windows.Messages(WM_LBUTTONDBLCLK);
    ASSERT_EQ(doubles.size(), 1u) << "the double click's own first press counts";
    EXPECT_EQ(doubles[0].window, second);
    DestroyWindow(parent);
}

// --- The wheel -------------------------------------------------------------------------------------

struct WheelCase {
    const char* name;
    std::vector<int> turns;    // eighths of a degree each; 120 is a notch, positive is up
    std::vector<WORD> codes;   // the WM_VSCROLL codes that follow
};

void PrintTo(const WheelCase& value, std::ostream* out)
{
    *out << value.name;
}

class WheelTest : public WindowTest, public ::testing::WithParamInterface<WheelCase> {};

// The wheel is turned over the child, and each turn is injected separately, so that what one turn
// leaves over has to be carried to the next.
TEST_P(WheelTest, TheWheelScrollsTheNearestWindowWithAScrollBarByLines)
{
    RecordingWindows windows(u"WheelClass");
    HWND scrolled = windows.Create(WS_VISIBLE | WS_VSCROLL, 0, 200, 200);
    HWND inner = windows.Create(WS_CHILD | WS_VISIBLE, scrolled, 100, 100, 1);
    for (int turn : GetParam().turns)
        InjectWheel(inner, POINT { 20, 20 }, turn);

    std::vector<WORD> codes;
    for (const auto& message : windows.Messages(WM_VSCROLL)) {
        EXPECT_EQ(message.window, scrolled) << "the child has no scroll bar: its parent scrolls";
        codes.push_back(LOWORD(message.wParam));
    }
    EXPECT_EQ(codes, GetParam().codes);
    DestroyWindow(scrolled);
}

// A notch of 120 gives three lines, so a line takes 40. Eight steps of -15 add up to -120 and give
// three lines; a single -30 stays below one. In the last case plain addition of -30, 30 and 30
// would leave 30 and scroll nothing, but the change of direction drops the -30, so 60 gives one
// line up.
INSTANTIATE_TEST_SUITE_P(Turns, WheelTest,
    ::testing::Values(WheelCase { "OneNotchDownIsThreeLines", { -120 }, { SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN } },
        WheelCase { "OneNotchUpIsThreeLines", { 120 }, { SB_LINEUP, SB_LINEUP, SB_LINEUP } },
        WheelCase { "FineStepsAddUpToLines", { -15, -15, -15, -15, -15, -15, -15, -15 },
            { SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN } },
        WheelCase { "TooLittleScrollsNothing", { -30 }, {} },
        WheelCase { "TurningBackForgetsTheRest", { -30, 30, 30 }, { SB_LINEUP } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, TheWheelOverAWindowWithoutAScrollBarScrollsNothing)
{
    RecordingWindows windows(u"WheelNoBarClass");
    HWND window = windows.Create(WS_VISIBLE, 0, 200, 200);
    InjectWheel(window, POINT { 20, 20 }, -240);
    EXPECT_TRUE(windows.Messages(WM_VSCROLL).empty());
    DestroyWindow(window);
}

TEST_F(WindowTest, CaptureSendsThePenToTheCapturingWindow)
{
    RecordingWindows windows(u"CaptureClass");
    HWND parent = windows.Create(WS_VISIBLE, 0, 200, 200);
    HWND child = windows.Create(WS_CHILD | WS_VISIBLE, parent, 50, 50, 1);
    windows.On(WM_LBUTTONDOWN, [](HWND window, WPARAM, LPARAM) {
        SetCapture(window);
        return LRESULT(0);
    });
    InjectPen(child, PenAction::Down, POINT { 10, 10 });
    InjectPen(child, PenAction::Move, POINT { 20, 10 });
    ReleaseCapture();

    auto moves = windows.Messages(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].window, child);
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 20);
    // Mouse messages carry client coordinates while GetMessagePos answers in screen coordinates,
    // so the expected point is converted before the two are compared.
    POINT screen { 20, 10 };
    ClientToScreen(child, &screen);
    EXPECT_EQ(GET_X_LPARAM(LPARAM(GetMessagePos())), screen.x) << "the pen's last place, on the screen";
    EXPECT_EQ(GET_Y_LPARAM(LPARAM(GetMessagePos())), screen.y);
    DestroyWindow(parent);
}

// What opens "at the pen" from a key (the Today item's menu from its arrow key) opens at the
// window that has the keyboard when the pen was last on another window, and at the pen while it
// was on this one.
TEST_F(WindowTest, AKeyKeepsTheMessagePositionOnItsWindow)
{
    RecordingWindows windows(u"KeyPositionClass");
    HWND other = windows.Create(WS_VISIBLE, 0, 100, 100);
    HWND window = windows.Create(WS_VISIBLE, 0, 200, 200);
    // The two windows are moved well apart so that a position on one cannot be mistaken for a
    // position on the other.
    MoveWindow(other, 600, 400, 100, 100, TRUE);
    MoveWindow(window, 50, 60, 200, 200, TRUE);
    DWORD atKey = 0;
    windows.On(WM_KEYDOWN, [&atKey](HWND, WPARAM, LPARAM) {
        // Read inside the handler, because the message position is wanted as it stands while the
        // key is being handled.
        atKey = GetMessagePos();
        return LRESULT(0);
    });

    InjectTap(other, POINT { 10, 10 });
    InjectKey(window, VK_LEFT);
    // The zero point is the window's client origin, which ClientToScreen turns into the corner
    // expected when the pen was last elsewhere.
    POINT corner {};
    ClientToScreen(window, &corner);
    EXPECT_EQ(GET_X_LPARAM(LPARAM(atKey)), corner.x) << "the pen was on another window";
    EXPECT_EQ(GET_Y_LPARAM(LPARAM(atKey)), corner.y);

    InjectTap(window, POINT { 30, 40 });
    InjectKey(window, VK_LEFT);
    POINT pen { 30, 40 };
    ClientToScreen(window, &pen);
    EXPECT_EQ(GET_X_LPARAM(LPARAM(atKey)), pen.x) << "the pen's last place in this window stays";
    EXPECT_EQ(GET_Y_LPARAM(LPARAM(atKey)), pen.y);
    DestroyWindow(window);
    DestroyWindow(other);
}

// --- Hot keys ----------------------------------------------------------------------------------

TEST_F(WindowTest, RegisteredKeyReachesTheWindowAsHotKeyWhileActive)
{
    RecordingWindows windows(u"HotKeyClass");
    HWND window = windows.Create();
    SetActiveWindow(window);
    ASSERT_TRUE(RegisterHotKey(window, 23000, 0, VK_UP));
    // The id differs from the first registration, so it is the key itself that is refused.
    EXPECT_FALSE(RegisterHotKey(window, 23009, 0, VK_UP)) << "the key is taken";

    InjectKey(window, VK_UP);
    InjectKey(window, VK_DOWN);

    auto hotKeys = windows.Messages(WM_HOTKEY);
    ASSERT_EQ(hotKeys.size(), 1u);
    EXPECT_EQ(hotKeys[0].wParam, 23000u);
    // The high word of WM_HOTKEY's lParam holds the virtual key; wParam holds the id given at
    // registration.
    EXPECT_EQ(HIWORD(std::uintptr_t(hotKeys[0].lParam)), VK_UP);
    auto keys = windows.Messages(WM_KEYDOWN);
    ASSERT_EQ(keys.size(), 1u) << "only the unregistered key arrives as a key";
    EXPECT_EQ(keys[0].wParam, VK_DOWN);

    EXPECT_TRUE(UnregisterHotKey(window, 23000));
    InjectKey(window, VK_UP);
    EXPECT_EQ(windows.Messages(WM_HOTKEY).size(), 1u);
    DestroyWindow(window);
}

TEST_F(WindowTest, HotKeyWaitsWhileAModalDialogIsOpen)
{
    RecordingWindows windows(u"HotKeyModalClass");
    HWND window = windows.Create();
    SetActiveWindow(window);
    ASSERT_TRUE(RegisterHotKey(window, 23001, 0, VK_DOWN));
    SetModalDialogHook([&](HWND dialog) {
        InjectKey(window, VK_DOWN);
        // Ends the dialog from within its own hook, as its OK button would. Without this DoModal
        // would go on waiting for a user.
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    CDialog dialog(DialogTemplate { u"Modal", 0, 0, 100, 60, 0, {} }, window);
    EXPECT_EQ(dialog.DoModal(), kDialogAccepted);
    // The hook refers to locals of this test, so it is taken out before they go out of scope and
    // before another dialog could run it.
    SetModalDialogHook(nullptr);

    EXPECT_TRUE(windows.Messages(WM_HOTKEY).empty());
    InjectKey(window, VK_DOWN);
    // Two presses but one message: the key pressed while the dialog was open is not delivered
    // later.
    EXPECT_EQ(windows.Messages(WM_HOTKEY).size(), 1u);
    DestroyWindow(window);
}

// --- Painting -------------------------------------------------------------------------------------

TEST_F(WindowTest, PaintDrawsIntoTheWindowImage)
{
    RecordingWindows windows(u"PaintClass");
    HWND window = windows.Create(WS_VISIBLE, 0, 100, 60);
    windows.On(WM_PAINT, [](HWND target, WPARAM, LPARAM) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(target, &paint);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT left { 0, 0, 50, 60 };
        FillRect(dc, &left, red);
        DeleteObject(red);
        EndPaint(target, &paint);
        return LRESULT(0);
    });
    InvalidateRect(window, nullptr, TRUE);
    PumpMessages();

    EXPECT_EQ(GetWindowPixel(window, 10, 10), RGB(255, 0, 0));
    // The fill covers x from 0 to 49 only. Asking for an erase in InvalidateRect makes BeginPaint
    // fill the rest with the recorder's white class brush.
    EXPECT_EQ(GetWindowPixel(window, 80, 10), RGB(255, 255, 255)) << "erased with the class brush";
    RECT update {};
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
    DestroyWindow(window);
}

TEST_F(WindowTest, ContextOutsidePaintDrawsAtOnceAndChildrenShowOverTheParent)
{
    RecordingWindows windows(u"GetDcClass");
    HWND parent = windows.Create(WS_VISIBLE, 0, 100, 60);
    HWND child = windows.Create(WS_CHILD | WS_VISIBLE, parent, 20, 20, 1);
    MoveWindow(child, 60, 20, 20, 20, TRUE);
    // Lets the paints pending from creation and the move finish first; one that came later would
    // erase the blue drawn below.
    PumpMessages();
    HDC dc = GetDC(child);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT all { 0, 0, 20, 20 };
    FillRect(dc, &all, blue);
    DeleteObject(blue);
    ReleaseDC(child, dc);

    // The child sits at 60,20 in its parent, so the parent's point 70,30 is the child's 10,10.
    // There is no pump after the fill, so the colour must be visible straight away. The point
    // 10,30 lies outside the child and keeps the parent's white.
    EXPECT_EQ(GetWindowPixel(parent, 70, 30), RGB(0, 0, 255));
    EXPECT_EQ(GetWindowPixel(parent, 10, 30), RGB(255, 255, 255));
    DestroyWindow(parent);
}

TEST_F(WindowTest, WindowDestroyedWhilePaintingEndsItsPaintSafely)
{
    RecordingWindows windows(u"DestroyInPaintClass");
    HWND window = windows.Create(WS_VISIBLE, 0, 50, 50);
    windows.On(WM_PAINT, [](HWND target, WPARAM, LPARAM) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(target, &paint);
        // Destroys the window between BeginPaint and EndPaint. The fill and EndPaint that follow
        // still use the context and paint structure obtained earlier, and have to cope with a
        // window that is already gone.
        DestroyWindow(target);
        RECT all { 0, 0, 50, 50 };
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(target, &paint);
        return LRESULT(0);
    });
    InvalidateRect(window, nullptr, TRUE);
    PumpMessages();
    EXPECT_FALSE(IsWindow(window));
}

// --- CWnd ----------------------------------------------------------------------------------------

class CountingWnd final : public CWnd {
public:
    // Creation and destruction are counted and then passed on, because the base class still has
    // its own work to do for them. WM_USER + 9 is answered here and never reaches the base.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_CREATE)
            ++created;
        if (message == WM_USER + 9)
            return 99;
        if (message == WM_NCDESTROY)
            ++ncDestroyed;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Becomes true only if this is called and the handle has been cleared by then, so one flag
    // checks both the call and its order.
    void PostNcDestroy() override { postNcDestroyed = m_hWnd == 0; }
    int created = 0;
    int ncDestroyed = 0;
    bool postNcDestroyed = false;
};

TEST_F(WindowTest, CWndSeesItsCreationAndLetsGoAfterDestruction)
{
    CountingWnd window;
    ASSERT_TRUE(window.Create(AfxRegisterWndClass(CS_DBLCLKS), u"Counting", WS_VISIBLE, RECT { 0, 0, 80, 60 }, 0, 0));
    // WM_CREATE is sent while the window is still being created, so the count shows that the
    // object was tied to its handle before Create returned.
    EXPECT_EQ(window.created, 1);
    EXPECT_EQ(window.SendMessage(WM_USER + 9), 99);
    EXPECT_EQ(CWnd::FromHandle(window.m_hWnd), &window);
    window.SetWindowText(u"Renamed");
    EXPECT_EQ(window.GetWindowText(), u"Renamed");

    window.DestroyWindow();
    EXPECT_EQ(window.ncDestroyed, 1);
    EXPECT_TRUE(window.postNcDestroyed);
    EXPECT_EQ(window.m_hWnd, 0u);
}

TEST_F(WindowTest, FindWindowFindsTopLevelWindowsByTitle)
{
    RecordingWindows windows(u"FindClass");
    HWND window = windows.Create();
    SetWindowText(window, u"Lumenfeed Find Test");
    EXPECT_EQ(FindWindow({}, u"Lumenfeed Find Test"), window);
    // The class was registered as FindClass, so the lower-case name matches only if case is
    // ignored. The empty class name in the search above leaves the title as the only condition.
    EXPECT_EQ(FindWindow(u"findclass", u"Lumenfeed Find Test"), window) << "class names ignore case";
    EXPECT_EQ(FindWindow({}, u"Nothing Like It"), 0u);
    DestroyWindow(window);
    EXPECT_EQ(FindWindow({}, u"Lumenfeed Find Test"), 0u);
}

} // namespace
