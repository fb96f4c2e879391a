// When a run mark keeps others out: its status, its age on this clock and whether the process
// that wrote it still runs. The ended and unrelated owners are real processes of this test.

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
    ThisProcessAndStartTime,
    ThisIdOtherStartTime,   // this process's id, and the start time of another process
    Ended,          // ended and reaped
    EndedUnreaped,  // ended, its parent has not reaped it yet
    LivingOther,            // the id of a living process that is not ours, another start time
    LivingOtherNoStartTime, // the same, as an earlier release wrote it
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
        case Owner::ThisProcessAndStartTime:
            return WriteIdentity(CurrentProcessIdentity());
        case Owner::ThisIdOtherStartTime:
            return WriteIdentity({ GetCurrentProcessId(), CurrentProcessIdentity().startTime + 1 });
        case Owner::Ended:
            return m_settings.SetInt(kRunMarkSection, kRunProcessValue, int(EndedProcess()));
        case Owner::EndedUnreaped:
            return m_settings.SetInt(kRunMarkSection, kRunProcessValue, int(m_unreaped.Pid()));
        case Owner::LivingOther:
            return WriteIdentity({ DWORD(m_other.Pid()), ProcessIdentityOf(DWORD(m_other.Pid())).startTime + 1 });
        case Owner::LivingOtherNoStartTime:
            return m_settings.SetInt(kRunMarkSection, kRunProcessValue, int(m_other.Pid()));
        }
    }

    void WriteIdentity(const ProcessIdentity& owner)
    {
        m_settings.SetString(kRunMarkSection, kRunProcessStartValue, IntegerToText(std::int64_t(owner.startTime)));
        m_settings.SetInt(kRunMarkSection, kRunProcessValue, int(owner.processId));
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
    // Runs throughout, but is no process of ours.
    ChildProcess m_other { "/bin/sleep", { "60" } };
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
        { "running, this process with its start time, 779 s", RunStatusRunning, 779, Owner::ThisProcessAndStartTime, true },
        { "running, this process with its start time, 780 s", RunStatusRunning, 780, Owner::ThisProcessAndStartTime, false },
        { "running, this id with another start time", RunStatusRunning, 1, Owner::ThisIdOtherStartTime, false },
        { "running, the id of a living unrelated process", RunStatusRunning, 1, Owner::LivingOther, false },
        { "asked to stop, the id of a living unrelated process", RunStatusStopRequested, 1, Owner::LivingOther, false },
        { "running, a living unrelated process, no start time", RunStatusRunning, 1, Owner::LivingOtherNoStartTime, false },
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
    EXPECT_EQ(m_settings.GetString(kRunMarkSection, kRunProcessStartValue, u""),
        IntegerToText(std::int64_t(CurrentProcessIdentity().startTime)));
}

} // namespace
