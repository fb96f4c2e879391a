// The download schedule on the test clock: fixed times and their one-minute windows across
// midnight, the periodic cycle and its wrap, the 300 s guard after a run, the enclosure time,
// the desktop-connection trigger and whether any schedule is set.

#include "engine/download/DownloadSchedule.h"

#include "engine/system/SettingsStore.h"
#include "engine/system/TimeHelpers.h"
#include "engine/download/BackgroundDownloader.h"
#include "platform/core/Clock.h"
#include "platform/core/Registry.h"
#include "platform/core/Strings.h"
#include "tests/platform/core/TimeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Minutes since midnight, the unit of the schedule's settings: 7:58 is 478.
constexpr int Minute(int hour, int minute)
{
    return hour * 60 + minute;
}

TEST(DownloadScheduleRules, ATimeIsDueOneMinuteEitherSideAcrossMidnight)
{
    struct Case {
        int time;
        int now;
        bool due;
    };
    // A time is due from one minute before to one minute after. For 1439 that is 23:58, 23:59 and
    // 0:00, so the window has to wrap; for 1 it is 0:00 to 0:02. A negative time is not due even
    // at 0:00, although plain subtraction puts -1 just one minute away.
    const Case cases[] = {
        { 480, Minute(7, 58), false }, { 480, Minute(7, 59), true }, { 480, Minute(8, 0), true },
        { 480, Minute(8, 1), true }, { 480, Minute(8, 2), false },
        { 1439, Minute(23, 57), false }, { 1439, Minute(23, 58), true }, { 1439, Minute(23, 59), true },
        { 1439, Minute(0, 0), true }, { 1439, Minute(0, 1), false },
        { 1, Minute(23, 59), false }, { 1, Minute(0, 0), true }, { 1, Minute(0, 1), true }, { 1, Minute(0, 2), true },
        { 1, Minute(0, 3), false },
        // The period's 1440 (a sum of exactly a day) is reached from both sides of midnight.
        { 1440, Minute(23, 59), true }, { 1440, Minute(0, 0), false }, { 1440, Minute(0, 1), true },
        { -1, Minute(0, 0), false }, { -1, Minute(23, 59), false },
    };
    for (const Case& test : cases)
        EXPECT_EQ(IsTimeDue(test.now, test.time), test.due) << "time " << test.time << " at " << test.now;
}

TEST(DownloadScheduleRules, TheNextPeriodicReloadWrapsAtTheEndOfTheDay)
{
    struct Case {
        int now;
        int frequency;
        int next;
    };
    // 23:45 is 1425, and 1425 + 30 = 1455 wraps to 15. 23:30 is 1410, and the sum of exactly 1440
    // is kept, not turned into 0. From 1439 upwards the result is two minutes before now: 10:00 is
    // 600 and gives 598, and 0:00 wraps to 1438.
    const Case cases[] = {
        { Minute(10, 0), 0, kNoNextReload },
        { Minute(10, 0), -5, kNoNextReload },
        { Minute(10, 0), 30, Minute(10, 30) },
        { Minute(23, 45), 30, 15 },
        { Minute(23, 30), 30, 1440 },
        // A day or more: once a day, never inside the present minute's window.
        { Minute(10, 0), 1440, Minute(9, 58) },
        { Minute(10, 0), 1439, Minute(9, 58) },
        { Minute(10, 0), 5000, Minute(9, 58) },
        { Minute(0, 0), 1440, 1438 },
    };
    for (const Case& test : cases) {
        const int next = NextReloadMinute(test.now, test.frequency);
        EXPECT_EQ(next, test.next) << test.frequency << " at " << test.now;
        // A plain sum for 1439 at 10:00 would wrap to 599, inside the window of 600, and start a
        // run at once. Without a period there is no next minute to test.
        if (test.frequency > 0) {
            EXPECT_FALSE(IsTimeDue(test.now, next)) << test.frequency << " due at once";
        }
    }
}

class DownloadScheduleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_settings.Open(u"Orrinvale", u"Lumenfeed");
        // The clock is set before the last run, because LastRunEndedAgo counts back from the
        // current test time. An hour is well past the 300 s guard.
        At(0, 12, 0);
        LastRunEndedAgo(3600);
    }
    // Removes the key whether or not the test made it, so that the next one starts without a
    // desktop connection.
    void TearDown() override { RegistryDeleteKey(HKEY_LOCAL_MACHINE, u"Comm\\Tcpip\\Hosts\\ppp_peer"); }

    // Local time (TZ is UTC) on a day of the test; day 1 is the next one.
    void At(int day, int hour, int minute, int second = 0)
    {
        m_clock.SetUnixMilliseconds(UtcMilliseconds(2026, 3, 10 + day, hour, minute, second));
    }
    // Stores an absolute time in seconds, as text. Moving the clock afterwards changes the run's
    // age, so tests that jump with At usually set it again.
    void LastRunEndedAgo(long seconds)
    {
        m_settings.SetString(u"AutoReload", u"BackgroundLastRefresh", Format("%ld", long(NowSeconds()) - seconds));
    }
    // A new downloader that has read the settings, as the Today item makes and loads it.
    CBackgroundDownloader& Loaded()
    {
        // Replaces the previous object, so a reference from an earlier call is dead after this
        // one.
        m_downloader = std::make_unique<CBackgroundDownloader>();
        EXPECT_TRUE(m_downloader->LoadSettings());
        return *m_downloader;
    }
    // Up is an Address value under the key; down is the whole key missing.
    void SetDesktopConnection(bool up)
    {
        if (up)
            RegistryWriteDword(HKEY_LOCAL_MACHINE, u"Comm\\Tcpip\\Hosts\\ppp_peer", u"Address", 1);
        else
            RegistryDeleteKey(HKEY_LOCAL_MACHINE, u"Comm\\Tcpip\\Hosts\\ppp_peer");
    }
    // The fallback is a number that no test expects, so a missing value cannot pass for a stored
    // one.
    int Value(const char16_t* name, int fallback = -99) { return m_settings.GetInt(u"AutoReload", name, fallback); }

    TemporaryDeviceFolder m_device;
    ScopedTimeZone m_zone { "UTC" };
    TestClock m_clock;
    // Follows m_clock because it refers to it. The downloader comes last and is destroyed first,
    // while the clock and the settings are still in place.
    ScopedClock m_scopedClock { m_clock };
    CSettingsStore m_settings;
    std::unique_ptr<CBackgroundDownloader> m_downloader;
};

TEST_F(DownloadScheduleTest, AFixedTimeIsDueInItsWindowOnly)
{
    m_settings.SetInt(u"AutoReload", u"Time1", 480);
    m_settings.SetInt(u"AutoReload", u"Time2", 0);   // midnight is the same as unset
    CBackgroundDownloader& downloader = Loaded();
    struct Step {
        int hour;
        int minute;
        bool due;
    };
    // 480 is 8:00. One object reports the time due in three successive minutes, so asking does not
    // use it up; the guard, longer than the three-minute window, is what keeps a finished run from
    // repeating. The two steps at midnight show that Time2 at 0 does not fire.
    for (const Step step : { Step { 7, 58, false }, Step { 7, 59, true }, Step { 8, 0, true }, Step { 8, 1, true },
             Step { 8, 2, false }, Step { 0, 0, false }, Step { 0, 1, false } }) {
        At(0, step.hour, step.minute);
        // Set after each jump so that the guard stays out of the result. The last steps go back in
        // time, where the old mark would lie in the future.
        LastRunEndedAgo(3600);
        EXPECT_EQ(downloader.IsReloadDue(), step.due ? TRUE : FALSE) << step.hour << ":" << step.minute;
    }
}

TEST_F(DownloadScheduleTest, TheGuardHoldsADueTimeUntilFiveMinutesAfterTheLastRun)
{
    m_settings.SetInt(u"AutoReload", u"Time1", 480);
    CBackgroundDownloader& downloader = Loaded();
    // The mark stays fixed while the clock advances: 99 s later it is 8:01:09 and the run is 299 s
    // old, and one second more gives 8:01:10 and 300 s. The limit itself counts as past the guard,
    // and 8:01 is the last minute of the window.
    At(0, 7, 59, 30);
    LastRunEndedAgo(200);
    EXPECT_FALSE(downloader.IsReloadDue());
    m_clock.Advance(99 * 1000);   // 299 s after the run
    EXPECT_FALSE(downloader.IsReloadDue());
    m_clock.Advance(1000);        // 300 s, still in the window
    EXPECT_TRUE(downloader.IsReloadDue());
}

TEST_F(DownloadScheduleTest, TheEnclosureTimeIsFlaggedOnlyWhenTheRunMayStart)
{
    m_settings.SetInt(u"AutoReload", u"Time1", 600);
    // The same minute as Time1, 10:00, to see which of the two wins.
    m_settings.SetInt(u"Audio", u"AutoTime", 600);
    CBackgroundDownloader& downloader = Loaded();
    At(0, 10, 0);
    LastRunEndedAgo(3600);
    EXPECT_TRUE(downloader.IsReloadDue());
    // A fixed time at the same minute wins: the run fetches feeds.
    EXPECT_FALSE(downloader.audioTimeDue);

    m_settings.SetInt(u"AutoReload", u"Time1", 0);
    CBackgroundDownloader& audioOnly = Loaded();
    // Inside the guard the enclosure time must leave no flag behind, or a later run for another
    // reason would be taken for an enclosure run.
    LastRunEndedAgo(100);
    EXPECT_FALSE(audioOnly.IsReloadDue());
    EXPECT_FALSE(audioOnly.audioTimeDue);
    LastRunEndedAgo(400);
    EXPECT_TRUE(audioOnly.IsReloadDue());
    EXPECT_TRUE(audioOnly.audioTimeDue);
    // Reading the settings again clears the flag that the check has just set.
    EXPECT_TRUE(audioOnly.LoadSettings());
    EXPECT_FALSE(audioOnly.audioTimeDue);
}

TEST_F(DownloadScheduleTest, ThePeriodicCycleWrapsPastMidnight)
{
    m_settings.SetInt(u"AutoReload", u"Frequency", 30);
    At(0, 23, 45);
    // Called for its side effect: loading the settings computes NextReload from the current minute
    // and stores it.
    Loaded();
    EXPECT_EQ(Value(u"NextReload"), 15);

    At(0, 23, 30);
    CBackgroundDownloader& downloader = Loaded();
    EXPECT_EQ(Value(u"NextReload"), 1440);
    struct Step {
        int day;
        int hour;
        int minute;
        bool due;
    };
    // NextReload is 1440 here, so its window lies on both sides of midnight. It is still due at
    // 0:01 after being due at 23:59, so a check does not move the cycle on.
    for (const Step step : { Step { 0, 23, 57, false }, Step { 0, 23, 59, true }, Step { 1, 0, 1, true },
             Step { 1, 0, 3, false } }) {
        At(step.day, step.hour, step.minute);
        LastRunEndedAgo(3600);
        EXPECT_EQ(downloader.IsReloadDue(), step.due ? TRUE : FALSE) << step.hour << ":" << step.minute;
    }
}

TEST_F(DownloadScheduleTest, APeriodOfADayIsNotDueAtOnce)
{
    // Loading at 10:00 (600) stores 598, which is 9:58. 10:00 and 10:01 are two and three minutes
    // past it, so the first due check comes the next morning.
    m_settings.SetInt(u"AutoReload", u"Frequency", 1440);
    At(0, 10, 0);
    LastRunEndedAgo(3600);
    CBackgroundDownloader& downloader = Loaded();
    EXPECT_FALSE(downloader.IsReloadDue());
    At(0, 10, 1);
    EXPECT_FALSE(downloader.IsReloadDue());
    // The last run's mark is from the day before, so the guard has long passed without setting it
    // again.
    At(1, 9, 58);
    EXPECT_TRUE(downloader.IsReloadDue());
}

TEST_F(DownloadScheduleTest, AResetRequestRestartsTheCycleOnlyWithAPeriod)
{
    // Frequency 0 with a stale NextReload: nothing is due and the request stays.
    m_settings.SetInt(u"AutoReload", u"Frequency", 0);
    CBackgroundDownloader& downloader = Loaded();
    // The test clock stands at 12:00 too, so this value would be due now if a period were set.
    m_settings.SetInt(u"AutoReload", u"NextReload", Minute(12, 0));
    m_settings.SetInt(u"AutoReload", u"ResetNextReload", 1);
    EXPECT_FALSE(downloader.IsReloadDue());
    EXPECT_EQ(Value(u"ResetNextReload"), 1);

    // The reset request is still pending from above. With a period the check serves it: 12:30 is
    // 750, plus 20 gives 770, or 12:50, which replaces the stored 14:00, and the request goes back
    // to 0.
    m_settings.SetInt(u"AutoReload", u"Frequency", 20);
    m_settings.SetInt(u"AutoReload", u"NextReload", Minute(14, 0));
    At(0, 12, 30);
    EXPECT_FALSE(downloader.IsReloadDue());
    EXPECT_EQ(Value(u"ResetNextReload"), 0);
    EXPECT_EQ(Value(u"NextReload"), Minute(12, 50));
}

TEST_F(DownloadScheduleTest, ADesktopConnectionTriggersOncePerAppearance)
{
    m_settings.SetInt(u"AutoReload", u"OnAS", 1);
    SetDesktopConnection(true);
    // Up when the object is made: not a new connection.
    CBackgroundDownloader& downloader = Loaded();
    EXPECT_FALSE(downloader.IsReloadDue());
    SetDesktopConnection(false);
    // Asked once while the connection is down, so that the object sees the drop before the
    // connection returns.
    EXPECT_FALSE(downloader.IsReloadDue());
    SetDesktopConnection(true);
    EXPECT_TRUE(downloader.IsReloadDue());
    // Still up, but this appearance has already been reported.
    EXPECT_FALSE(downloader.IsReloadDue());
    // Within 300 s of the last run it is consumed without a run.
    SetDesktopConnection(false);
    EXPECT_FALSE(downloader.IsReloadDue());
    SetDesktopConnection(true);
    LastRunEndedAgo(10);
    EXPECT_FALSE(downloader.IsReloadDue());
    // With the guard out of the way the answer is still no: the appearance was spent by the check
    // above and is not kept for later.
    LastRunEndedAgo(3600);
    EXPECT_FALSE(downloader.IsReloadDue());
}

TEST_F(DownloadScheduleTest, AScheduleExistsWhenAnyTriggerIsSet)
{
    struct Case {
        const char* what;
        const char16_t* section;
        const char16_t* name;
        int value;
        bool scheduled;
    };
    // Each case writes a single value. Time3 at 0 counts as unset, so midnight alone makes no
    // schedule.
    const Case cases[] = {
        { "nothing set", u"AutoReload", u"OnAS", 0, false },
        { "midnight only", u"AutoReload", u"Time3", 0, false },
        { "the desktop connection", u"AutoReload", u"OnAS", 1, true },
        { "a fixed time", u"AutoReload", u"Time6", 75, true },
        { "a period", u"AutoReload", u"Frequency", 60, true },
        { "the enclosure time", u"Audio", u"AutoTime", 300, true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh device folder and store for each case; otherwise a trigger left by one case
        // would give the next a schedule.
        TemporaryDeviceFolder device;
        CSettingsStore settings;
        settings.Open(u"Orrinvale", u"Lumenfeed");
        settings.SetInt(test.section, test.name, test.value);
        CBackgroundDownloader downloader;
        ASSERT_TRUE(downloader.LoadSettings());
        EXPECT_EQ(downloader.HasReloadSchedule(), test.scheduled ? TRUE : FALSE);
    }
}

TEST_F(DownloadScheduleTest, NothingIsDueOrLoadedWhileTheObjectIsBusy)
{
    // Matches the clock from SetUp, and the last run is an hour old, so busy is the only thing
    // holding the run back.
    m_settings.SetInt(u"AutoReload", u"Time1", Minute(12, 0));
    CBackgroundDownloader& downloader = Loaded();
    // Set by hand, with no run behind it.
    downloader.busy = TRUE;
    EXPECT_FALSE(downloader.IsReloadDue());
    EXPECT_FALSE(downloader.LoadSettings());
    downloader.busy = FALSE;
    EXPECT_TRUE(downloader.IsReloadDue());
    // Asking whether a reload is due does not itself mark the object busy.
    EXPECT_FALSE(downloader.busy);
}

} // namespace
