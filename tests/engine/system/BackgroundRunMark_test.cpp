// When a run mark keeps others out: its status, its age on this clock and whether the process
// that wrote it still runs. The ended owners are real processes of this test.

#include "engine/system/BackgroundRunMark.h"

#include "engine/text/TextHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Clock.h"
#include "platform/core/Process.h"
#include "platform/core/Registry.h"
#include "platform/core/Strings.h"
#include "tests/platform/core/ChildProcess.h"
#include "tests/platform/core/TimeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

enum class Owner {
    NotWritten,     // a mark of an earlier release
    Unknown,        // written as 0
    ThisProcess,
    Ended,          // ended and reaped
    EndedUnreaped,  // ended, its parent has not reaped it yet
};

struct MarkCase {
    const char* what;
    int status;
    LONG startedAgo;   // negative: in the future
    Owner owner;
    bool marked;
};

class BackgroundRunMarkTest : public ::testing::Test {
protected:
    BackgroundRunMarkTest() { m_settings.Open(u"Orrinvale", u"Lumenfeed"); }

    // A process id that belonged to a process which has ended.
    static DWORD EndedProcess()
    {
        ChildProcess child("/bin/sleep", { "60" });
        const pid_t pid = child.Pid();
        child.Kill();
        return DWORD(pid);
    }

    void WriteOwner(Owner owner)
    {
        switch (owner) {
        case Owner::NotWritten:
            return;
        case Owner::Unknown:
            return m_settings.SetInt(kRunMarkSection, kRunProcessValue, 0);
        case Owner::ThisProcess:
            return m_settings.SetInt(kRunMarkSection, kRunProcessValue, int(GetCurrentProcessId()));
        case Owner::Ended:
            return m_settings.SetInt(kRunMarkSection, kRunProcessValue, int(EndedProcess()));
        case Owner::EndedUnreaped:
            return m_settings.SetInt(kRunMarkSection, kRunProcessValue, int(m_unreaped.Pid()));
        }
    }

    void SetUp() override
    {
        // Killed, and waited for without being reaped: it stays a zombie until the fixture goes.
        ::kill(m_unreaped.Pid(), SIGKILL);
        siginfo_t info {};
        ASSERT_EQ(::waitid(P_PID, id_t(m_unreaped.Pid()), &info, WEXITED | WNOWAIT), 0);
    }

    TemporaryDeviceFolder m_device;
    CSettingsStore m_settings;
    TestClock m_clock { UtcMilliseconds(2026, 3, 1, 12) };
    ScopedClock m_scopedClock { m_clock };
    ChildProcess m_unreaped { "/bin/sleep", { "60" } };
};

TEST_F(BackgroundRunMarkTest, OnlyAFreshMarkOfALivingProcessIsARun)
{
    const MarkCase cases[] = {
        { "idle", RunStatusIdle, 10, Owner::ThisProcess, false },
        { "running, this process", RunStatusRunning, 10, Owner::ThisProcess, true },
        { "asked to stop, this process", RunStatusStopRequested, 10, Owner::ThisProcess, true },
        { "running, owner unknown, 779 s", RunStatusRunning, 779, Owner::NotWritten, true },
        { "running, owner 0, 779 s", RunStatusRunning, 779, Owner::Unknown, true },
        { "running, owner unknown, 780 s", RunStatusRunning, 780, Owner::NotWritten, false },
        { "running, living owner, 779 s", RunStatusRunning, 779, Owner::ThisProcess, true },
        { "running, living owner, 780 s", RunStatusRunning, 780, Owner::ThisProcess, false },
        { "running, owner ended", RunStatusRunning, 1, Owner::Ended, false },
        { "asked to stop, owner ended", RunStatusStopRequested, 1, Owner::Ended, false },
        { "running, owner ended unreaped", RunStatusRunning, 1, Owner::EndedUnreaped, false },
        { "running, an hour in the future", RunStatusRunning, -3600, Owner::NotWritten, false },
        { "running, a second in the future, living owner", RunStatusRunning, -1, Owner::ThisProcess, false },
    };
    for (const MarkCase& test : cases) {
        SCOPED_TRACE(test.what);
        RegistryDeleteKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\AutoReload");
        m_settings.SetInt(kRunMarkSection, kRunStatusValue, test.status);
        m_settings.SetString(kRunMarkSection, kRunStartedValue, IntegerToText(NowSeconds() - test.startedAgo));
        WriteOwner(test.owner);
        EXPECT_EQ(IsBackgroundRunMarked(m_settings), test.marked);
    }
}

TEST_F(BackgroundRunMarkTest, AStartTimeOfZeroIsNoRun)
{
    MarkBackgroundRunOfThisProcess(m_settings);
    m_settings.SetString(kRunMarkSection, kRunStartedValue, u"0");
    EXPECT_FALSE(IsBackgroundRunMarked(m_settings));
    m_settings.SetString(kRunMarkSection, kRunStartedValue, IntegerToText(NowSeconds()));
    EXPECT_TRUE(IsBackgroundRunMarked(m_settings));
    EXPECT_EQ(m_settings.GetInt(kRunMarkSection, kRunProcessValue, 0), int(GetCurrentProcessId()));
}

} // namespace
