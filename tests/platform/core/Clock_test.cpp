#include "platform/core/Clock.h"

#include "tests/platform/core/TimeTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Clock, SystemClockFollowsTheRealClock)
{
    std::int64_t before = std::int64_t(std::time(nullptr)) * 1000;
    std::int64_t now = CurrentClock().UnixMilliseconds();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 5000);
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
