/*
 * Checks the date classes and the text parser by comparing their results with calendar fields
 * worked out by hand. Fields go into a COleDateTime or CTime, and the day number, seconds or
 * status is checked, in several tests along with the fields read back. Tests that depend on the
 * zone or the current time first install a scoped zone or test clock, so the machine's own
 * settings don't affect the result. The parser is given both texts it must read and near misses it
 * must refuse.
 */
#include "platform/core/DateTime.h"
#include "platform/core/Strings.h"

#include "tests/platform/core/TimeTestSupport.h"

#include <gtest/gtest.h>

TEST(COleDateTime, FieldsBecomeOleDaysAndBack)
{
    struct Case {
        SYSTEMTIME fields;
        // Days counted from 30 December 1899, with the time of day as the fraction: 18:00 on day
        // 36892 is 36892.75.
        double days;
        int dayOfWeek;   // 1 = Sunday
    } cases[] = {
        { Fields(1899, 12, 30), 0.0, 7 },
        { Fields(1900, 1, 1), 2.0, 2 },
        { Fields(2001, 1, 1), 36892.0, 2 },
        { Fields(2001, 1, 1, 18), 36892.75, 2 },
        { Fields(1899, 12, 29, 6), -1.25, 6 },   // before day 0 the time still counts forward
        { Fields(100, 1, 1), -657434.0, 6 },
        { Fields(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399.0 / 86400.0, 6 },
    };
    for (const Case& c : cases) {
        COleDateTime date(c.fields);
        ASSERT_EQ(date.GetStatus(), COleDateTime::valid) << FieldsText(c.fields);
        // The comparison allows a few units in the last place, since a fraction such as
        // 86399/86400 has no exact binary form.
        EXPECT_DOUBLE_EQ(date.m_dt, c.days) << FieldsText(c.fields);
        SYSTEMTIME back;
        ASSERT_TRUE(date.GetAsSystemTime(back));
        EXPECT_TRUE(SameFields(back, c.fields)) << FieldsText(back);
        EXPECT_EQ(date.GetDayOfWeek(), c.dayOfWeek) << FieldsText(c.fields);
    }
}

TEST(COleDateTime, ImpossibleFieldsAreInvalid)
{
    // The years 99 and 10000 lie just outside the range whose ends, 100 and 9999, the test above
    // accepts.
    for (const SYSTEMTIME& fields : { Fields(2001, 2, 29), Fields(2000, 13, 1), Fields(99, 12, 31),
             Fields(10000, 1, 1), Fields(2001, 1, 1, 24), Fields(2001, 4, 31), Fields(0, 0, 0) }) {
        COleDateTime date(fields);
        EXPECT_EQ(date.GetStatus(), COleDateTime::invalid) << FieldsText(fields);
        SYSTEMTIME ignored;
        EXPECT_FALSE(date.GetAsSystemTime(ignored));
        EXPECT_EQ(date.GetYear(), 0);
    }
    // The counterpart of 29 February 2001 above: 2000 is divisible by 400 and so a leap year.
    EXPECT_EQ(COleDateTime(2000, 2, 29, 0, 0, 0).GetStatus(), COleDateTime::valid);
}

TEST(COleDateTime, DifferencesAndSumsWorkAcrossDayZero)
{
    // This is stored as -1.75, day -1 plus 0.75 of a day, and the next one as 0.25. Subtracting
    // the raw numbers would give 2.0 days, while the real distance is 12 hours.
    COleDateTime lateOnDayMinusOne(Fields(1899, 12, 29, 18));
    COleDateTime morningOfDayZero(Fields(1899, 12, 30, 6));
    EXPECT_DOUBLE_EQ((morningOfDayZero - lateOnDayMinusOne).GetTotalDays(), 0.5);
    COleDateTime back = morningOfDayZero - COleDateTimeSpan(0, 12, 0, 0);
    EXPECT_DOUBLE_EQ(back.m_dt, -1.75);
    EXPECT_TRUE(back == lateOnDayMinusOne);
    EXPECT_TRUE(lateOnDayMinusOne < morningOfDayZero);
    // 31 January 22:00 plus one day is 1 February 22:00, and three more hours cross midnight into
    // 2 February 01:00.
    COleDateTime later = COleDateTime(2001, 1, 31, 22, 0, 0) + COleDateTimeSpan(1, 3, 0, 0);
    EXPECT_TRUE(SameFields(later.GetFields(), Fields(2001, 2, 2, 1))) << FieldsText(later.GetFields());
    COleDateTime invalid(2001, 2, 30, 0, 0, 0);
    EXPECT_EQ((later - invalid).GetStatus(), COleDateTimeSpan::invalid);
    EXPECT_EQ((invalid + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);
}

TEST(COleDateTime, FieldsRoundToTheNearestSecond)
{
    // 86399.6 seconds round to 86400, a full day, so the carry must reach the date and not leave
    // 24:00:00 or 23:59:60.
    COleDateTime almost(36892.0 + 86399.6 / 86400.0);
    EXPECT_TRUE(SameFields(almost.GetFields(), Fields(2001, 1, 2))) << FieldsText(almost.GetFields());
}

TEST(COleDateTime, CurrentTimeIsLocalFromTheClock)
{
    ScopedTimeZone zone(BerlinZone());
    // The extra 900 milliseconds must be dropped: the expected second stays 5 and isn't rounded up
    // to 6.
    TestClock clock(UtcMilliseconds(2024, 7, 15, 12, 30, 5) + 900);
    ScopedClock use(clock);
    SYSTEMTIME now = COleDateTime::GetCurrentTime().GetFields();
    EXPECT_TRUE(SameFields(now, Fields(2024, 7, 15, 14, 30, 5))) << FieldsText(now);
}

TEST(CTime, LocalFieldsGoThroughTheZoneRules)
{
    ScopedTimeZone zone(NewYorkZone());
    CTime summer(2024, 7, 4, 9, 15, 30);
    EXPECT_EQ(summer.GetTime(), UtcMilliseconds(2024, 7, 4, 13, 15, 30) / 1000);
    EXPECT_EQ(summer.GetYear(), 2024);
    EXPECT_EQ(summer.GetMonth(), 7);
    EXPECT_EQ(summer.GetDay(), 4);
    EXPECT_EQ(summer.GetHour(), 9);
    EXPECT_EQ(summer.GetMinute(), 15);
    EXPECT_EQ(summer.GetSecond(), 30);
    EXPECT_EQ(summer.GetDayOfWeek(), 5);   // a Thursday
    CTime winter(2024, 1, 4, 9, 15, 30);
    EXPECT_EQ(winter.GetTime(), UtcMilliseconds(2024, 1, 4, 14, 15, 30) / 1000);
    // Across the change to summer time 24 hours of seconds move the wall clock by 25.
    CTime beforeChange(2024, 3, 9, 12, 0, 0);
    // Noon on 9 March is 17:00 UTC; 86400 seconds later it is 17:00 UTC again, which is 13:00 in
    // summer time.
    CTime dayLater = beforeChange + CTimeSpan(1, 0, 0, 0);
    EXPECT_EQ(dayLater.GetHour(), 13);
    EXPECT_EQ(dayLater - beforeChange, CTimeSpan(86400));
    EXPECT_EQ((dayLater - 3600).GetHour(), 12);
}

TEST(CTime, CurrentTimeComesFromTheClock)
{
    // -1.5 seconds must round down to -2; cutting towards zero would give -1.
    TestClock clock(-1500);
    ScopedClock use(clock);
    EXPECT_EQ(CTime::GetCurrentTime().GetTime(), -2);
    clock.SetUnixMilliseconds(1'700'000'000'999);
    EXPECT_EQ(CTime::GetCurrentTime().GetTime(), 1'700'000'000);
}

TEST(ParseDateTime, AcceptsPlainUsDatesAsWritten)
{
    struct Case {
        std::u16string text;
        SYSTEMTIME expected;
    } cases[] = {
        { u"2002-09-07", Fields(2002, 9, 7) },
        { u"2002-09-07 10:30", Fields(2002, 9, 7, 10, 30) },
        { u"  2002-9-7 10:30:45  ", Fields(2002, 9, 7, 10, 30, 45) },
        { u"9/7/2002", Fields(2002, 9, 7) },
        { u"09/07/2002 10:30:45 PM", Fields(2002, 9, 7, 22, 30, 45) },
        { u"9/7/2002 12:05 am", Fields(2002, 9, 7, 0, 5) },
        { u"9/7/2002 12:05PM", Fields(2002, 9, 7, 12, 5) },
        { u"7 Sep 2002", Fields(2002, 9, 7) },
        { u"07 september 2002 08:00:01", Fields(2002, 9, 7, 8, 0, 1) },
        { u"Sep 7, 2002", Fields(2002, 9, 7) },
        { u"SEP 7 2002 11:59 PM", Fields(2002, 9, 7, 23, 59) },
        { u"February 29, 2000 00:00:00", Fields(2000, 2, 29) },
    };
    for (const Case& c : cases) {
        COleDateTime date;
        ASSERT_TRUE(date.ParseDateTime(c.text)) << ToUtf8(c.text);
        EXPECT_EQ(date.GetStatus(), COleDateTime::valid);
        EXPECT_TRUE(SameFields(date.GetFields(), c.expected)) << ToUtf8(c.text) << " gave " << FieldsText(date.GetFields());
    }
}

TEST(ParseDateTime, RefusesZonesOffsetsAndOtherWords)
{
    for (std::u16string_view text : {
             u"", u"   ", u"Sat, 07 Sep 2002 00:00:01 GMT", u"Sat, 07 Sep 2002 10:00:00", u"07 Sep 2002 10:00:00 GMT",
             u"07 Sep 2002 10:00:00 +0200", u"2002-09-07T10:30:00Z", u"2002-09-07T10:30:00+02:00",
             u"2002-09-07 10:30:00 +02:00", u"2002-09-07 10:30:00Z", u"2002-09-07 10:30 EST", u"9/7/2002 10:30 PM EST",
             u"10:30", u"tomorrow", u"7 Sept 2002", u"2002-09-07x", u"20020-09-07", u"9/7/02", u"2002-02-30",
             u"9/7/2002 13:00 PM", u"9/7/2002 10:61", u"2002-09-07 10", u"Sep 7, 2002 at 10:30" }) {
        // Starts out valid, so the invalid status checked below can only come from the failed
        // parse.
        COleDateTime date(2001, 1, 1, 0, 0, 0);
        EXPECT_FALSE(date.ParseDateTime(text)) << ToUtf8(text);
        EXPECT_EQ(date.GetStatus(), COleDateTime::invalid) << ToUtf8(text);
    }
}
