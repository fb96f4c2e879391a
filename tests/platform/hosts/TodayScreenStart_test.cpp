// A second start of the real TodayScreen program beside a Today screen that another process
// shows: the running screen is the owner when its process answers for its window, even while
// its window thread is busy, and is none when its process does not answer (stopped).

#include "platform/core/Files.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/Strings.h"
#include "platform/hosts/TodayScreen/TodayScreen.h"
#include "platform/ui/Today.h"
#include "platform/ui/Windows.h"
#include "tests/platform/core/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

class TodayScreenStartTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }

    static std::unique_ptr<ChildProcess> StartScreen()
    {
        return std::make_unique<ChildProcess>(ChildProgramPath("TodayScreen"), std::vector<std::string> {});
    }

    // Whether the process's own window table names a Today screen.
    static bool ShowsTodayScreen(const ChildProcess& screen)
    {
        const std::u16string table = JoinPath(RunFolder(), u"windows-" + IntegerToText(screen.Pid()) + u".table");
        const std::optional<std::string> lines = ReadFileBytes(table);
        return lines
            && lines->find("\t" + ToUtf8(kTodayScreenClassName) + "\t" + ToUtf8(CTodayScreen::kTitle) + "\n")
            != std::string::npos;
    }

    TemporaryDeviceFolder m_device;
};

// The screen of this process does not pump its messages while the second start runs, as a
// screen whose items are loading; its process answers for the window all the same.
TEST_F(TodayScreenStartTest, AStartBesideABusyScreenHandsOverAndEnds)
{
    const std::u16string className(kTodayScreenClassName);
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = DefWindowProc;
    windowClass.lpszClassName = className;
    RegisterClass(windowClass);
    const HWND busy = CreateWindowEx(0, className, CTodayScreen::kTitle, WS_OVERLAPPED, 0, 0, 240, 320, 0, 0);
    ASSERT_NE(busy, HWND(0));

    std::unique_ptr<ChildProcess> second = StartScreen();
    std::optional<int> exitCode;
    const auto deadline = std::chrono::steady_clock::now() + kEventWait;
    while (!(exitCode = second->TryWait()) && !ShowsTodayScreen(*second) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    const bool showedItsOwn = ShowsTodayScreen(*second);
    if (!exitCode) {
        second->Kill();
    }
    // The activation the second start asked for runs now.
    PumpMessages();
    DestroyWindow(busy);
    UnregisterClass(className);

    EXPECT_FALSE(showedItsOwn) << "a second Today screen beside the busy one";
    EXPECT_EQ(exitCode, 0);
}

// A stopped screen's process answers nothing: its window is no owner, and the start shows its own.
TEST_F(TodayScreenStartTest, AStartBesideAStoppedScreenShowsItsOwn)
{
    std::unique_ptr<ChildProcess> first = StartScreen();
    ASSERT_TRUE(PumpMessagesUntil([&] { return ShowsTodayScreen(*first); }, kEventWaitMilliseconds));
    // Stopped only once its start is over and has given the start mutex back.
    HANDLE startMutex = CreateMutex(kTodayScreenStartMutexName);
    ASSERT_EQ(WaitForSingleObject(startMutex, kEventWaitMilliseconds), WAIT_OBJECT_0);
    ReleaseMutex(startMutex);
    CloseHandle(startMutex);
    ASSERT_EQ(::kill(first->Pid(), SIGSTOP), 0);

    std::unique_ptr<ChildProcess> second = StartScreen();
    std::optional<int> exitCode;
    PumpMessagesUntil([&] { return (exitCode = second->TryWait()).has_value() || ShowsTodayScreen(*second); },
        kEventWaitMilliseconds);
    const bool showsItsOwn = ShowsTodayScreen(*second);
    second->Kill();
    first->Kill();

    EXPECT_FALSE(exitCode.has_value()) << "the start ended beside a stopped screen";
    EXPECT_TRUE(showsItsOwn);
}

} // namespace
