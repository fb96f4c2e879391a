#include "platform/core/Clock.h"

#include "tests/platform/core/TimeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

TEST(Clock, SystemClockFollowsTheRealClock)
{
    std::int64_t before = std::int64_t(std::time(nullptr)) * 1000;
    std::int64_t now = CurrentClock().UnixMilliseconds();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + kEventWaitMilliseconds) << "a reading of the real clock";
    DWORD first = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(DWORD(GetTickCount() - first), 5u);
}

TEST(Clock, ScopedClocksNestAndRestore)
{
    const Clock* system = &CurrentClock();
    TestClock outer(UtcMilliseconds(2024, 1, 15, 12), 100);
    {
        ScopedClock useOuter(outer);
        {
            TestClock inner(0, 7);
            ScopedClock useInner(inner);
            EXPECT_EQ(GetTickCount(), 7u);
        }
        EXPECT_EQ(&CurrentClock(), &outer);
        outer.Advance(1500);
        EXPECT_EQ(GetTickCount(), 1600u);
        SYSTEMTIME utc = GetSystemTime();
        EXPECT_TRUE(SameFields(utc, Fields(2024, 1, 15, 12, 0, 1))) << FieldsText(utc);
        EXPECT_EQ(utc.wMilliseconds, 500);
        EXPECT_EQ(utc.wDayOfWeek, 1);   // a Monday
    }
    EXPECT_EQ(&CurrentClock(), system);
}

std::atomic<int> g_clockMoves { 0 };

// The message loop sleeps until a timer falls due; a clock that moves only when told to must
// tell it of every move, and so must a change of clock.
TEST(Clock, EveryMoveOtherThanTimePassingReachesTheHook)
{
    SetClockMovedHook([] { ++g_clockMoves; });
    TestClock clock(1000, 10);
    EXPECT_FALSE(clock.MovesWithRealTime());
    EXPECT_TRUE(CurrentClock().MovesWithRealTime()) << "the system clock";
    const struct {
        const char* what;
        std::function<void()> move;
        int moves;
    } cases[] = {
        { "a test clock moved on", [&] { clock.Advance(5); }, 1 },
        { "a test clock set", [&] { clock.SetUnixMilliseconds(4000); }, 1 },
        { "a test clock moved on by another thread", [&] { std::thread([&] { clock.Advance(1); }).join(); }, 1 },
        { "a clock installed", [&] { SetClock(&clock); }, 1 },
        { "the system clock given back", [] { SetClock(nullptr); }, 1 },
        { "a clock installed for a scope, and the scope left", [&] { ScopedClock scoped(clock); }, 2 },
    };
    for (const auto& move : cases) {
        SCOPED_TRACE(move.what);
        g_clockMoves = 0;
        move.move();
        EXPECT_EQ(g_clockMoves.load(), move.moves);
    }
    g_clockMoves = 0;
    SetClockMovedHook(nullptr);
    clock.Advance(5);
    EXPECT_EQ(g_clockMoves.load(), 0) << "the hook removed";
}

TEST(Clock, TickCountWrapsAt32Bits)
{
    TestClock clock(0, 0xFFFFFF00u);
    ScopedClock use(clock);
    clock.Advance(0x200);
    EXPECT_EQ(GetTickCount(), 0x100u);
}

TEST(Clock, MillisecondsBefore1970SplitDownward)
{
    TestClock clock(-1);
    ScopedClock use(clock);
    SYSTEMTIME utc = GetSystemTime();
    EXPECT_TRUE(SameFields(utc, Fields(1969, 12, 31, 23, 59, 59))) << FieldsText(utc);
    EXPECT_EQ(utc.wMilliseconds, 999);
}

TEST(Clock, BiasIsTheStandardOffsetWinterAndSummer)
{
    struct Case {
        const char* zone;
        LONG bias;
        int winterHour;   // local hour at 12:00 UTC in January
        int summerHour;   // and in July
    } cases[] = {
        { BerlinZone(), -60, 13, 14 },
        { NewYorkZone(), 300, 7, 8 },
        { "UTC0", 0, 12, 12 },
    };
    for (const Case& c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(GetTimeZoneBias(), c.bias) << c.zone;
        TestClock clock(UtcMilliseconds(2024, 1, 15, 12));
        ScopedClock use(clock);
        EXPECT_EQ(GetLocalTime().wHour, c.winterHour) << c.zone;
        clock.SetUnixMilliseconds(UtcMilliseconds(2024, 7, 15, 12));
        EXPECT_EQ(GetLocalTime().wHour, c.summerHour) << c.zone;
        EXPECT_EQ(GetTimeZoneBias(), c.bias) << c.zone;
    }
}

TEST(Clock, LocalFieldsRoundTripAndNormalise)
{
    ScopedTimeZone zone(BerlinZone());
    std::int64_t summer = LocalFieldsToUnix(Fields(2024, 7, 15, 14, 30, 5));
    EXPECT_EQ(summer, UtcMilliseconds(2024, 7, 15, 12, 30, 5) / 1000);
    SYSTEMTIME back = UnixToLocalFields(summer);
    EXPECT_TRUE(SameFields(back, Fields(2024, 7, 15, 14, 30, 5))) << FieldsText(back);
    EXPECT_EQ(back.wDayOfWeek, 1);
    // Day 0 is the last day of the month before; month 13 is January of the next year.
    SYSTEMTIME dayZero = UnixToLocalFields(LocalFieldsToUnix(Fields(2024, 3, 0, 10)));
    EXPECT_TRUE(SameFields(dayZero, Fields(2024, 2, 29, 10))) << FieldsText(dayZero);
    SYSTEMTIME monthThirteen = UnixToLocalFields(LocalFieldsToUnix(Fields(2023, 13, 1, 10)));
    EXPECT_TRUE(SameFields(monthThirteen, Fields(2024, 1, 1, 10))) << FieldsText(monthThirteen);
}

TEST(Clock, UtcFieldsUseSixtyFourBitSeconds)
{
    EXPECT_EQ(UtcFieldsToUnix(Fields(1970, 1, 1)), 0);
    EXPECT_EQ(UnixToUtcFields(0).wDayOfWeek, 4);   // a Thursday
    std::int64_t farAway = UtcFieldsToUnix(Fields(2200, 1, 1));
    EXPECT_EQ(farAway, 7258118400);
    EXPECT_TRUE(SameFields(UnixToUtcFields(farAway), Fields(2200, 1, 1)));
    std::int64_t early = UtcFieldsToUnix(Fields(1900, 1, 1));
    EXPECT_EQ(early, -2208988800);
    // A year that SYSTEMTIME cannot hold gives no fields rather than a wrapped year.
    SYSTEMTIME tooFar = UnixToUtcFields(std::int64_t(1) << 50);
    EXPECT_EQ(tooFar.wYear, 0);
    EXPECT_EQ(tooFar.wMonth, 0);
}

// --- Daylight-saving changes ---------------------------------------------------------------------

struct LocalCase {
    SYSTEMTIME local;
    std::int64_t unixSeconds;   // what the conversion gives
};

// Both changes of 2024 in Berlin: the hour before and after each, a time in the skipped hour
// (moved forward, as the C library does) and the first second of the repeated hour's end.
const std::vector<LocalCase>& BerlinCases()
{
    static const std::vector<LocalCase> cases {
        { Fields(2024, 3, 31, 1, 59, 59), UtcMilliseconds(2024, 3, 31, 0, 59, 59) / 1000 },
        { Fields(2024, 3, 31, 2, 30, 0), UtcMilliseconds(2024, 3, 31, 1, 30, 0) / 1000 },
        { Fields(2024, 3, 31, 3, 0, 0), UtcMilliseconds(2024, 3, 31, 1, 0, 0) / 1000 },
        { Fields(2024, 10, 27, 1, 59, 59), UtcMilliseconds(2024, 10, 26, 23, 59, 59) / 1000 },
        { Fields(2024, 10, 27, 3, 0, 0), UtcMilliseconds(2024, 10, 27, 2, 0, 0) / 1000 },
        { Fields(2024, 12, 31, 23, 59, 59), UtcMilliseconds(2024, 12, 31, 22, 59, 59) / 1000 },
    };
    return cases;
}

// The C library's own answer, read with the zone of the moment.
std::int64_t LibraryLocalToUnix(const SYSTEMTIME& fields)
{
    ::tzset();
    std::tm parts {};
    parts.tm_year = fields.wYear - 1900;
    parts.tm_mon = fields.wMonth - 1;
    parts.tm_mday = fields.wDay;
    parts.tm_hour = fields.wHour;
    parts.tm_min = fields.wMinute;
    parts.tm_sec = fields.wSecond;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

void ExpectBerlinRules()
{
    EXPECT_EQ(GetTimeZoneBias(), -60);
    for (const LocalCase& c : BerlinCases()) {
        SCOPED_TRACE(FieldsText(c.local));
        EXPECT_EQ(LocalFieldsToUnix(c.local), c.unixSeconds);
    }
    // The instants on both sides of each change split into the local fields of their side.
    const std::int64_t spring = UtcMilliseconds(2024, 3, 31, 1) / 1000;
    const std::int64_t autumn = UtcMilliseconds(2024, 10, 27, 1) / 1000;
    EXPECT_EQ(FieldsText(UnixToLocalFields(spring - 1)), "2024-03-31 01:59:59");
    EXPECT_EQ(FieldsText(UnixToLocalFields(spring)), "2024-03-31 03:00:00");
    EXPECT_EQ(FieldsText(UnixToLocalFields(autumn - 1)), "2024-10-27 02:59:59");
    EXPECT_EQ(FieldsText(UnixToLocalFields(autumn)), "2024-10-27 02:00:00");
    // The repeated hour is one of its two instants.
    const std::int64_t repeated = LocalFieldsToUnix(Fields(2024, 10, 27, 2, 30));
    EXPECT_TRUE(repeated == autumn - 1800 || repeated == autumn + 1800) << repeated;
}

void ExpectLibraryRules()
{
    for (const LocalCase& c : BerlinCases()) {
        SCOPED_TRACE(FieldsText(c.local));
        const std::int64_t expected = LibraryLocalToUnix(c.local);
        EXPECT_EQ(LocalFieldsToUnix(c.local), expected);
        std::tm parts {};
        const std::time_t instant = std::time_t(expected);
        ASSERT_TRUE(::localtime_r(&instant, &parts));
        EXPECT_EQ(UnixToLocalFields(expected).wHour, parts.tm_hour);
    }
    EXPECT_EQ(GetTimeZoneBias(), LONG(timezone / 60));
}

TEST(Clock, LocalFieldsAcrossDaylightSavingChanges)
{
    {
        ScopedTimeZone zone(BerlinZone());
        ExpectBerlinRules();
    }
    ScopedTimeZone zone(NewYorkZone());
    EXPECT_EQ(GetTimeZoneBias(), 300);
    // 02:30 on the spring day does not exist and moves forward; 01:30 in autumn is repeated.
    EXPECT_EQ(LocalFieldsToUnix(Fields(2024, 3, 10, 1, 59, 59)), UtcMilliseconds(2024, 3, 10, 6, 59, 59) / 1000);
    EXPECT_EQ(LocalFieldsToUnix(Fields(2024, 3, 10, 2, 30)), UtcMilliseconds(2024, 3, 10, 7, 30) / 1000);
    EXPECT_EQ(LocalFieldsToUnix(Fields(2024, 3, 10, 3, 0)), UtcMilliseconds(2024, 3, 10, 7, 0) / 1000);
    EXPECT_EQ(LocalFieldsToUnix(Fields(2024, 11, 3, 2, 0)), UtcMilliseconds(2024, 11, 3, 7, 0) / 1000);
    EXPECT_EQ(FieldsText(UnixToLocalFields(UtcMilliseconds(2024, 11, 3, 6) / 1000)), "2024-11-03 01:00:00");
}

// The zone is taken from TZ as it is at each call, also when it changes without anyone
// telling the C library, and from the system's zone while TZ is unset.
TEST(Clock, ZoneChangesOfTzAreFollowedAtOnce)
{
    for (int round = 0; round < 2; ++round) {
        {
            ScopedEnvironment berlin("TZ", BerlinZone());
            ExpectBerlinRules();
            {
                ScopedEnvironment utc("TZ", "UTC0");
                EXPECT_EQ(GetTimeZoneBias(), 0);
                EXPECT_EQ(LocalFieldsToUnix(Fields(2024, 3, 31, 2, 30)), UtcMilliseconds(2024, 3, 31, 2, 30) / 1000);
                EXPECT_EQ(UnixToLocalFields(UtcMilliseconds(2024, 7, 1, 12) / 1000).wHour, 12);
            }
            ExpectBerlinRules();
        }
        ScopedEnvironment unset("TZ", nullptr);
        ExpectLibraryRules();
    }
}
