#include "platform/core/NamedMutex.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "tests/platform/core/ChildProcess.h"
#include "tests/platform/core/TimeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

constexpr const char* kName = "LumenfeedDBMutex";

// A second process with its own handle of the mutex.
class OtherProcess final {
public:
    OtherProcess()
        : m_child(ChildProgramPath("NamedMutex_child"), { kName })
    {
        EXPECT_EQ(m_child.ReadLine(), "ready");
    }
    std::string Take(int milliseconds) { return m_child.Ask("take " + std::to_string(milliseconds)); }
    std::string Release() { return m_child.Ask("release"); }
    ChildProcess& Child() { return m_child; }

private:
    ChildProcess m_child;
};

class NamedMutexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_mutex = CreateMutex(FromUtf8(kName));
        ASSERT_NE(m_mutex, nullptr);
    }
    void TearDown() override { CloseHandle(m_mutex); }

    TemporaryDeviceFolder m_device;
    HANDLE m_mutex = nullptr;
};

} // namespace

TEST_F(NamedMutexTest, OtherProcessWaitsOutItsTimeOutWhileHeld)
{
    OtherProcess other;
    ASSERT_EQ(other.Take(0), "WAIT_OBJECT_0");

    {
        // On a stepped process clock the wait is told by how much of it the code waited. On a
        // loaded machine the real clock may end it first, which is just as much waiting.
        SteppingClock clock(10);
        const auto realStart = std::chrono::steady_clock::now();
        EXPECT_EQ(WaitForSingleObject(m_mutex, 150), WAIT_TIMEOUT);
        const auto realWaited = std::chrono::steady_clock::now() - realStart;
        EXPECT_TRUE(clock.Elapsed() >= 150u || realWaited >= std::chrono::milliseconds(150))
            << "gave up before its time-out: " << clock.Elapsed() << " ms on the process clock";
    }

    EXPECT_EQ(other.Release(), "TRUE");
    EXPECT_EQ(WaitForSingleObject(m_mutex, kEventWaitMilliseconds), WAIT_OBJECT_0);
    EXPECT_EQ(other.Take(50), "WAIT_TIMEOUT");
    EXPECT_EQ(ReleaseMutex(m_mutex), TRUE);
}

TEST_F(NamedMutexTest, WaiterObtainsItWhenTheHolderReleases)
{
    ASSERT_EQ(WaitForSingleObject(m_mutex, 0), WAIT_OBJECT_0);
    OtherProcess other;
    other.Child().Send("take " + std::to_string(kEventWaitMilliseconds));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ReleaseMutex(m_mutex), TRUE);
    EXPECT_EQ(other.Child().ReadLine(), "WAIT_OBJECT_0");
    EXPECT_EQ(WaitForSingleObject(m_mutex, 0), WAIT_TIMEOUT);
}

TEST_F(NamedMutexTest, KilledHolderFreesIt)
{
    OtherProcess other;
    ASSERT_EQ(other.Take(0), "WAIT_OBJECT_0");
    ASSERT_EQ(WaitForSingleObject(m_mutex, 0), WAIT_TIMEOUT);
    other.Child().Kill();   // SIGKILL: no chance to release
    EXPECT_EQ(WaitForSingleObject(m_mutex, kEventWaitMilliseconds), WAIT_OBJECT_0);
    EXPECT_EQ(ReleaseMutex(m_mutex), TRUE);
}

TEST_F(NamedMutexTest, NestedTakesNeedAsManyReleases)
{
    ASSERT_EQ(WaitForSingleObject(m_mutex, 0), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(m_mutex, 0), WAIT_OBJECT_0);
    OtherProcess other;
    EXPECT_EQ(ReleaseMutex(m_mutex), TRUE);
    EXPECT_EQ(other.Take(30), "WAIT_TIMEOUT");
    EXPECT_EQ(ReleaseMutex(m_mutex), TRUE);
    EXPECT_EQ(other.Take(5000), "WAIT_OBJECT_0");
    EXPECT_EQ(ReleaseMutex(m_mutex), FALSE);   // no take left to release
}

TEST_F(NamedMutexTest, BelongsToTheProcessNotTheThread)
{
    // Taken on one thread (a download's start on the interface thread) ...
    std::thread([this] { EXPECT_EQ(WaitForSingleObject(m_mutex, 0), WAIT_OBJECT_0); }).join();
    // ... another thread of the process is not shut out, and counts one more take ...
    std::thread([this] { EXPECT_EQ(WaitForSingleObject(m_mutex, 0), WAIT_OBJECT_0); }).join();
    OtherProcess other;
    // ... and any thread may release (the worker at the end of the run).
    std::thread([this] { EXPECT_EQ(ReleaseMutex(m_mutex), TRUE); }).join();
    EXPECT_EQ(other.Take(30), "WAIT_TIMEOUT");
    EXPECT_EQ(ReleaseMutex(m_mutex), TRUE);
    EXPECT_EQ(other.Take(5000), "WAIT_OBJECT_0");
}

TEST_F(NamedMutexTest, HandlesOfOneNameShareTheMutexAndTheLastCloseGivesItUp)
{
    HANDLE second = CreateMutex(FromUtf8(kName));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(WaitForSingleObject(m_mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(ReleaseMutex(second), TRUE);   // the same mutex through another handle
    ASSERT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);

    OtherProcess other;
    EXPECT_EQ(CloseHandle(second), TRUE);
    EXPECT_EQ(other.Take(30), "WAIT_TIMEOUT");   // m_mutex still names it
    EXPECT_EQ(CloseHandle(m_mutex), TRUE);
    m_mutex = CreateMutex(FromUtf8(kName));      // for TearDown
    EXPECT_EQ(other.Take(5000), "WAIT_OBJECT_0");
}

TEST_F(NamedMutexTest, ClosedOrForeignHandlesFail)
{
    HANDLE closed = CreateMutex(u"Another");
    ASSERT_EQ(CloseHandle(closed), TRUE);
    EXPECT_EQ(CloseHandle(closed), FALSE);
    EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
    EXPECT_EQ(ReleaseMutex(closed), FALSE);
    EXPECT_EQ(ReleaseMutex(m_mutex), FALSE);   // open but not held
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

TEST_F(NamedMutexTest, UnnamedMutexIsOfThisProcessAlone)
{
    HANDLE first = CreateMutex(u"");
    HANDLE second = CreateMutex(u"");
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);   // two separate mutexes
    EXPECT_EQ(ReleaseMutex(first), TRUE);
    EXPECT_EQ(ReleaseMutex(first), FALSE);
    CloseHandle(first);
    CloseHandle(second);
}

TEST(NamedMutexName, BecomesASafeFileNameInTheRunFolder)
{
    TemporaryDeviceFolder device;
    struct Case {
        std::u16string name;
        std::u16string file;
    } cases[] = {
        { u"LumenfeedDBMutex", u"LumenfeedDBMutex.lock" },
        { u"a/b", u"a%2Fb.lock" },
        { u"..", u"%2E%2E.lock" },
        { u"Global\\Lock", u"Global%5CLock.lock" },
        { u"é", u"%C3%A9.lock" },
        { u"%2F", u"%252F.lock" },   // cannot collide with an encoded name
    };
    for (const auto& c : cases)
        EXPECT_EQ(MutexLockPath(c.name), JoinPath(RunFolder(), c.file)) << ToUtf8(c.name);

    std::u16string longName(300, u'x');
    auto first = FileNameOf(MutexLockPath(longName + u"1"));
    auto second = FileNameOf(MutexLockPath(longName + u"2"));
    EXPECT_LE(first.size(), 210u);
    EXPECT_NE(first, second);
}
