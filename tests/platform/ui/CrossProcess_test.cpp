// Windows of two real processes: FindWindow through the window table, sends (also from a
// worker and back into the sender while it waits), posts, bringing to the front, what a
// dead process answers, and handle blocks of a run folder this process has left.

#include "tests/platform/ui/UiTestSupport.h"

#include "platform/core/Files.h"
#include "platform/core/Process.h"
#include "platform/core/Strings.h"
#include "tests/platform/core/ChildProcess.h"

#include <atomic>
#include <future>
#include <sys/wait.h>

namespace {

constexpr int kBlockShift = 12;   // a handle's block is its number shifted right by this

// The child's next line, while this process keeps serving its own windows.
std::string ReadChildLinePumping(ChildProcess& child)
{
    auto line = std::async(std::launch::async, [&child] { return child.ReadLine().value_or("<none>"); });
    PumpMessagesUntil([&] { return line.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, kEventWaitMilliseconds);
    return line.get();
}

// Starts the child with its window titled `title`; its window, or 0 when it did not say.
HWND StartChild(std::unique_ptr<ChildProcess>& child, const std::string& title)
{
    child = std::make_unique<ChildProcess>(ChildProgramPath("Windows_child"), std::vector<std::string> { title });
    std::string ready = child->ReadLine().value_or("");
    EXPECT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    return ready.rfind("ready ", 0) == 0 ? HWND(std::stoul(ready.substr(6))) : 0;
}

std::string ChildTitle(const char* kind)
{
    return std::string("Lumenfeed ") + kind + " " + std::to_string(::getpid()) + " "
        + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class CrossProcessTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_title = ChildTitle("Child");
        m_childWindow = StartChild(m_child, m_title);
        ASSERT_NE(m_childWindow, 0u);
    }
    void TearDown() override
    {
        if (m_child) {
            m_child->Send("exit");
            m_child->Wait();
        }
    }
    std::string ReadLinePumping() { return ReadChildLinePumping(*m_child); }
    std::u16string Title() const { return std::u16string(m_title.begin(), m_title.end()); }

    std::string m_title;
    std::unique_ptr<ChildProcess> m_child;
    HWND m_childWindow = 0;
    RecordingWindows m_windows { u"CrossProcessParentClass" };
};

TEST_F(CrossProcessTest, FindWindowSeesTheOtherProcessAndSendGetsItsReply)
{
    EXPECT_EQ(FindWindow({}, Title()), m_childWindow);
    EXPECT_EQ(FindWindow(u"CrossProcessChildClass", Title()), m_childWindow);
    EXPECT_TRUE(IsWindow(m_childWindow));
    EXPECT_EQ(SendMessage(m_childWindow, WM_USER + 40, 21, 0), 42);
}

TEST_F(CrossProcessTest, WorkerThreadSendsAcrossProcesses)
{
    std::atomic<LRESULT> reply { -1 };
    std::thread worker([&] { reply = SendMessage(m_childWindow, WM_USER + 40, 50, 0); });
    worker.join();
    EXPECT_EQ(reply.load(), 100);
}

TEST_F(CrossProcessTest, SenderKeepsAnsweringWhileItWaits)
{
    HWND window = m_windows.Create();
    m_windows.On(WM_USER + 43, [](HWND, WPARAM, LPARAM) { return LRESULT(100); });

    EXPECT_EQ(SendMessage(m_childWindow, WM_USER + 42, window, 0), 101) << "the child's send back reached us";
    DestroyWindow(window);
}

TEST_F(CrossProcessTest, OtherProcessSendsToOurWindow)
{
    HWND window = m_windows.Create();
    m_windows.On(WM_USER + 28, [](HWND, WPARAM, LPARAM) { return LRESULT(1); });
    m_child->Send("send " + std::to_string(window) + " " + std::to_string(WM_USER + 28) + " 0");

    EXPECT_EQ(ReadLinePumping(), "reply 1");
    ASSERT_EQ(m_windows.Messages(WM_USER + 28).size(), 1u);
    EXPECT_EQ(m_windows.Messages(WM_USER + 28)[0].thread, std::this_thread::get_id());
    DestroyWindow(window);
}

TEST_F(CrossProcessTest, AResetHandleCounterNeverTakesTheBlockOfALiveProcess)
{
    // The counter of handle blocks starts again (its file was lost) while the other process
    // still owns the first block.
    ASSERT_TRUE(WriteFileAtomically(JoinPath(RunFolder(), u"windows.blocks"), "1"));
    HWND window = m_windows.Create();
    ASSERT_NE(window, 0u);
    EXPECT_NE(window >> kBlockShift, m_childWindow >> kBlockShift) << "our windows got a block of their own";
    EXPECT_EQ(SendMessage(m_childWindow, WM_USER + 40, 21, 0), 42) << "the other process is still reachable";
    m_windows.On(WM_USER + 28, [](HWND, WPARAM, LPARAM) { return LRESULT(1); });
    m_child->Send("send " + std::to_string(window) + " " + std::to_string(WM_USER + 28) + " 0");
    EXPECT_EQ(ReadLinePumping(), "reply 1");
    DestroyWindow(window);
}

TEST_F(CrossProcessTest, PostAndForegroundReachTheOtherProcess)
{
    EXPECT_TRUE(PostMessage(m_childWindow, WM_USER + 41, 7, 0));
    EXPECT_EQ(m_child->ReadLine().value_or(""), "posted 7");

    EXPECT_TRUE(SetForegroundWindow(m_childWindow));
    EXPECT_EQ(m_child->ReadLine().value_or(""), "activated");
}

// A pointer of this process means nothing in the other one: such messages are not taken
// there (reading or writing through it would bring the other process down).
TEST_F(CrossProcessTest, MessagesCarryingPointersAreRefusedByTheOtherProcess)
{
    const LPARAM foreignPointer = 0x1000;
    struct Case {
        UINT message;
        WPARAM wParam;
    } cases[] = { { WM_SETTEXT, 0 }, { WM_GETTEXT, 64 }, { WM_NOTIFY, 1 }, { WM_SETTINGCHANGE, 0 } };
    for (const Case& refused : cases) {
        EXPECT_EQ(SendMessage(m_childWindow, refused.message, refused.wParam, foreignPointer), 0) << refused.message;
        EXPECT_TRUE(PostMessage(m_childWindow, refused.message, refused.wParam, foreignPointer)) << refused.message;
    }
    EXPECT_EQ(SendMessage(m_childWindow, WM_USER + 40, 21, 0), 42) << "the other process is still alive";
    EXPECT_EQ(SendMessage(m_childWindow, WM_GETTEXTLENGTH, 0, 0), LRESULT(m_title.size())) << "values still pass";
}

TEST_F(CrossProcessTest, SendThatTakesTooLongGivesZero)
{
    // The window answers 44 after a second; a send that waited for it would get 44.
    SetCrossProcessSendTimeout(200);
    LRESULT reply = SendMessage(m_childWindow, WM_USER + 44, 0, 0);
    SetCrossProcessSendTimeout(0);

    EXPECT_EQ(reply, 0) << "gave up before the window answered";
    EXPECT_EQ(SendMessage(m_childWindow, WM_USER + 40, 2, 0), 4) << "the other process still answers afterwards";
}

TEST_F(CrossProcessTest, DeadProcessAnswersZeroAndLeavesTheTable)
{
    m_child->Kill();
    m_child.reset();

    EXPECT_EQ(SendMessage(m_childWindow, WM_USER + 40, 21, 0), 0);
    EXPECT_FALSE(IsWindow(m_childWindow));
    EXPECT_FALSE(PostMessage(m_childWindow, WM_USER + 41, 1, 0));
    EXPECT_EQ(FindWindow({}, Title()), 0u);
}

TEST_F(CrossProcessTest, ClosedWindowOfALiveProcessAnswersZero)
{
    HWND window = m_windows.Create();
    m_windows.On(WM_USER + 28, [](HWND, WPARAM, LPARAM) { return LRESULT(1); });
    DestroyWindow(window);
    m_child->Send("send " + std::to_string(window) + " " + std::to_string(WM_USER + 28) + " 0");
    EXPECT_EQ(ReadLinePumping(), "reply 0");
}

// A table names its writer by id and start time. One whose writer is gone (a zombie too) or
// whose id another process has now (a restart reuses ids) is removed, and its windows are not
// found; the table of the living other process stays.
TEST_F(CrossProcessTest, TablesOfWritersThatAreGoneAreRemovedAndNotFound)
{
    ChildProcess unrelated("/bin/sleep", { "60" });
    const ProcessIdentity other = ProcessIdentityOf(DWORD(unrelated.Pid()));
    ChildProcess zombie("/bin/sleep", { "60" });
    const ProcessIdentity unreaped = ProcessIdentityOf(DWORD(zombie.Pid()));
    ::kill(zombie.Pid(), SIGKILL);
    siginfo_t info {};
    ASSERT_EQ(::waitid(P_PID, id_t(zombie.Pid()), &info, WEXITED | WNOWAIT), 0);
    const struct {
        const char* what;
        DWORD process;
        std::string header;
    } cases[] = {
        { "a living process given the id since", other.processId,
            std::to_string(other.processId) + " " + std::to_string(other.startTime + 1) },
        { "a living process that is not ours, as an earlier release wrote it", other.processId,
            std::to_string(other.processId) },
        { "a zombie", unreaped.processId, std::to_string(unreaped.processId) + " " + std::to_string(unreaped.startTime) },
    };
    for (const auto& stale : cases) {
        SCOPED_TRACE(stale.what);
        const std::u16string table = JoinPath(RunFolder(), u"windows-" + IntegerToText(stale.process) + u".table");
        ASSERT_TRUE(WriteFileAtomically(table, stale.header + "\n" + std::to_string((4000u << 12) | 1)
            + "\tCrossProcessChildClass\tStale window\n"));
        EXPECT_EQ(FindWindow(u"CrossProcessChildClass", u"Stale window"), 0u);
        EXPECT_FALSE(FileExists(table));
    }
    EXPECT_EQ(FindWindow(u"CrossProcessChildClass", Title()), m_childWindow);
}

// Tests point the device folder at a folder of their own, one after another in one process.
// The block this process held in the folder it left may be another process's block in the
// new one: that process's windows are found, live and answer; this process's new windows
// take a block that is neither.
TEST_F(CrossProcessTest, ABlockHeldInAnEarlierRunFolderIsAnotherProcesssBlockInTheNewOne)
{
    const HWND earlier = m_windows.Create();
    ASSERT_NE(earlier, 0u);
    DestroyWindow(earlier);
    TemporaryDeviceFolder next;
    ASSERT_TRUE(WriteFileAtomically(JoinPath(RunFolder(), u"windows.blocks"), std::to_string(earlier >> kBlockShift)));
    const std::string title = ChildTitle("Next");
    std::unique_ptr<ChildProcess> child;
    const HWND childWindow = StartChild(child, title);
    ASSERT_EQ(childWindow >> kBlockShift, earlier >> kBlockShift) << "the block number this process had";

    EXPECT_EQ(FindWindow(u"CrossProcessChildClass", std::u16string(title.begin(), title.end())), childWindow);
    ASSERT_TRUE(IsWindow(childWindow));
    EXPECT_EQ(SendMessage(childWindow, WM_USER + 40, 21, 0), 42);
    ASSERT_TRUE(PostMessage(childWindow, WM_USER + 41, 9, 0));
    EXPECT_EQ(child->ReadLine().value_or(""), "posted 9");

    const HWND window = m_windows.Create();
    m_windows.On(WM_USER + 28, [](HWND, WPARAM, LPARAM) { return LRESULT(1); });
    EXPECT_NE(window >> kBlockShift, childWindow >> kBlockShift);
    EXPECT_NE(window >> kBlockShift, earlier >> kBlockShift);
    child->Send("send " + std::to_string(window) + " " + std::to_string(WM_USER + 28) + " 0");
    EXPECT_EQ(ReadChildLinePumping(*child), "reply 1");
    EXPECT_EQ(m_windows.Messages(WM_USER + 28).size(), 1u);
    DestroyWindow(window);
    child->Send("exit");
    child->Wait();
}

} // namespace
