/*
 * Checks the conversions between stored dates, feed texts, clock readings and display texts. A
 * stored date is a signed 32-bit count of seconds from 2001-01-01, where 0 also stands for no
 * date. Feed texts become times whose local fields hold UTC wall time, and FriendlyDate turns such
 * fields back into local time with the standard bias alone, so both directions must leave summer
 * time out in the same way. Tests that depend on the present install a TestClock and a time zone
 * first, which makes their results independent of the machine. NewUniqueId keeps its last value
 * between tests, so the clock years of its tests matter.
 */
#include "engine/system/TimeHelpers.h"

#include "platform/core/Clock.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "tests/platform/core/TimeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

TEST(StoredDates, DatesBecomeSecondsSince2001)
{
    struct Case {
        SYSTEMTIME date;
        // The count comes from the fields alone, with no time zone: 2002-09-07 is 614 days after
        // 2001-01-01, and 614 * 86400 + 1 gives 53049601. A result of 0 means the first second of
        // 2001 or any date that can't be stored, and callers can't tell which.
        LONG seconds;
    } cases[] = {
        { Fields(2001, 1, 1), 0 },
        { Fields(2001, 1, 2), 86400 },
        { Fields(2002, 9, 7, 0, 0, 1), 53049601 },
        { Fields(2024, 2, 29, 23, 59, 59), 730943999 },
        // Before 2001 too, exactly (the old truncation toward zero moved them a second up).
        { Fields(1999, 12, 31, 23, 59, 59), -31622401 },
        { Fields(1970, 1, 1), -978307200 },
        { Fields(2000, 12, 31, 23, 59, 59), -1 },
        // No date: year 0, 1900, anything before 1970.
        { Fields(0, 0, 0), 0 },
        { Fields(1900, 1, 1), 0 },
        { Fields(1969, 12, 31, 23, 59, 59), 0 },
        // The last second the stored form holds, and what lies beyond it.
        { Fields(2069, 1, 19, 3, 14, 7), INT32_MAX },
        { Fields(2069, 1, 19, 3, 14, 8), 0 },
        { Fields(2099, 9, 7), 0 },
        { Fields(9999, 12, 31, 23, 59, 59), 0 },
        { Fields(65535, 12, 31), 0 },
        // Fields that are no date at all.
        { Fields(2001, 2, 30), 0 },
        { Fields(2001, 13, 1), 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemTimeToSeconds(c.date), c.seconds) << FieldsText(c.date);
    SYSTEMTIME withMilliseconds = Fields(2001, 1, 2);
    // Milliseconds are dropped, not rounded up to the next second.
    withMilliseconds.wMilliseconds = 999;
    EXPECT_EQ(SystemTimeToSeconds(withMilliseconds), 86400);
}

TEST(StoredDates, SecondsBecomeDatesAndBack)
{
    struct Case {
        LONG seconds;
        SYSTEMTIME date;
        // Sunday is 0, so 1970-01-01, a Thursday, gives 4.
        int dayOfWeek;
    } cases[] = {
        { 1, Fields(2001, 1, 1, 0, 0, 1), 1 },
        { 86400, Fields(2001, 1, 2), 2 },
        { 53049601, Fields(2002, 9, 7, 0, 0, 1), 6 },
        { INT32_MAX, Fields(2069, 1, 19, 3, 14, 7), 6 },
        { -31622400, Fields(2000, 1, 1), 6 },
        { -978307199, Fields(1970, 1, 1, 0, 0, 1), 4 },
        { INT32_MIN, Fields(1932, 12, 13, 20, 45, 52), 2 },
    };
    for (const Case& c : cases) {
        SYSTEMTIME date = SecondsToSystemTime(c.seconds, false);
        EXPECT_TRUE(SameFields(date, c.date)) << c.seconds << " gave " << FieldsText(date);
        EXPECT_EQ(date.wDayOfWeek, c.dayOfWeek) << c.seconds;
        EXPECT_EQ(date.wMilliseconds, 0);
        // Reading covers the whole 32-bit range, but writing accepts dates from 1970 on only.
        // INT32_MIN reads as a day in 1932, which would be stored as 0, so the way back is checked
        // only where it exists.
        if (date.wYear >= 1970) {
            EXPECT_EQ(SystemTimeToSeconds(date), c.seconds);
        }
    }
    // The second argument decides what a count of 0 reads as: false gives all-zero fields, true
    // gives 1900-01-01. Both are stored as 0 again.
    SYSTEMTIME none = SecondsToSystemTime(0, false);
    EXPECT_TRUE(SameFields(none, Fields(0, 0, 0)));
    SYSTEMTIME zero = SecondsToSystemTime(0, true);
    EXPECT_TRUE(SameFields(zero, Fields(1900, 1, 1))) << FieldsText(zero);
    EXPECT_EQ(SystemTimeToSeconds(zero), 0);
}

// Every stored date reads back as itself, and every date from 1970 on is stored as the count
// that reads back as it; dates before 1970 (from 1901 on) are no date, stored as 0.
TEST(StoredDates, SecondsAndDatesAreEachOthersInverseFrom1901To2037)
{
    constexpr std::int64_t kOrigin = 978307200;          // 2001-01-01 in Unix seconds
    constexpr std::int64_t kFirst = -2177452800;         // 1901-01-01
    constexpr std::int64_t kLast = 2145916799;           // 2037-12-31 23:59:59
    // The odd remainder moves the time of day with every step, so the samples don't all fall on
    // midnight. No step lands exactly on the first second of 2001, where the count 0 would read
    // back as empty fields and fail the comparison below.
    constexpr std::int64_t kStep = 86400 * 7 + 3661;     // a week and an hour, a minute, a second
    int checked = 0;
    for (std::int64_t unix = kFirst; unix <= kLast; unix += kStep) {
        const SYSTEMTIME date = UnixToUtcFields(unix);
        const LONG seconds = SystemTimeToSeconds(date);
        if (date.wYear < 1970) {
            EXPECT_EQ(seconds, 0) << FieldsText(date);
            continue;
        }
        ASSERT_EQ(seconds, unix - kOrigin) << FieldsText(date);
        ASSERT_TRUE(SameFields(SecondsToSystemTime(seconds, false), date)) << FieldsText(date);
        ++checked;
    }
    // Guards against a loop that skips nearly everything: the stride yields about 3500 dates from
    // 1970 on.
    EXPECT_GT(checked, 3000);
    // Edges the stride may miss. For kOrigin the count is 0, which reads as empty fields and is
    // still stored as 0.
    for (std::int64_t unix : { std::int64_t(0), std::int64_t(-1 + 86400 * 365), kOrigin - 1, kOrigin, kLast }) {
        const LONG seconds = LONG(unix - kOrigin);
        EXPECT_EQ(SystemTimeToSeconds(SecondsToSystemTime(seconds, false)), seconds) << unix;
    }
}

// Replaces the clock for the length of one test. The time zone is not part of the fixture, so each
// test sets its own with ScopedTimeZone before it looks at local fields.
class LocalTimeTest : public ::testing::Test {
protected:
    // The arguments are UTC, whatever zone the test has set.
    void UseClock(int year, int month, int day, int hour, int minute = 0, int second = 0)
    {
        m_clock.SetUnixMilliseconds(UtcMilliseconds(year, month, day, hour, minute, second));
    }

    TestClock m_clock;
    // Declared after m_clock because it refers to it; destruction runs in reverse, so the clock
    // outlives its use.
    ScopedClock m_useClock { m_clock };
};

TEST_F(LocalTimeTest, UtcNowIsLocalTimePlusTheStandardBias)
{
    struct Case {
        const char* zone;
        // The result is derived from local time: in New York, 02:00 UTC on 15 July is 22:00 on the
        // 14th, and adding the five standard hours gives 03:00, not 02:00. In winter the two
        // agree.
        SYSTEMTIME utcInstant;
        SYSTEMTIME utcNow;
    } cases[] = {
        { BerlinZone(), Fields(2024, 1, 15, 12), Fields(2024, 1, 15, 12) },
        // Summer time is not undone: local 14:00 minus the standard hour.
        { BerlinZone(), Fields(2024, 7, 15, 12), Fields(2024, 7, 15, 13) },
        { NewYorkZone(), Fields(2024, 1, 15, 2), Fields(2024, 1, 15, 2) },
        // West of UTC the standard bias puts summer "UTC now" an hour ahead.
        { NewYorkZone(), Fields(2024, 7, 15, 2), Fields(2024, 7, 15, 3) },
    };
    for (const Case& c : cases) {
        ScopedTimeZone zone(c.zone);
        m_clock.SetUnixMilliseconds(UtcFieldsToUnix(c.utcInstant) * 1000);
        std::string label = std::string(c.zone) + " at " + FieldsText(c.utcInstant);
        EXPECT_TRUE(SameFields(GetUtcNow(), c.utcNow)) << label << " gave " << FieldsText(GetUtcNow());
        EXPECT_TRUE(SameFields(GetUtcNowOle().GetFields(), c.utcNow)) << label;
        // The CTime form holds the same wall time in its local fields, so it must be read with
        // GetLocalFields; as an instant it is not the present moment.
        EXPECT_TRUE(SameFields(GetUtcNowTime().GetLocalFields(), c.utcNow)) << label;
    }
}

// Unlike GetUtcNow, this counts the local fields as they stand, summer time included: 22:00:01 UTC
// on 6 September is 00:00:01 on the 7th in Berlin. At local midnight on 2001-01-01 the result is
// 0, the same value as no date.
TEST_F(LocalTimeTest, NowSecondsCountsLocalTimeWithoutBias)
{
    ScopedTimeZone zone(BerlinZone());
    UseClock(2000, 12, 31, 23);   // 2001-01-01 00:00 in Berlin
    EXPECT_EQ(NowSeconds(), 0);
    UseClock(2002, 9, 6, 22, 0, 1);   // 2002-09-07 00:00:01 summer time
    EXPECT_EQ(NowSeconds(), 53049601);
}

// The next identifier is the larger of the clock's seconds and the last identifier plus one. The
// last one outlives each test, so this test uses 2030 and the next 2031; identifiers from a later
// year handed out earlier would break the exact match with the clock below.
TEST_F(LocalTimeTest, IdentifiersFollowTheClockAndNeverRepeat)
{
    ScopedTimeZone zone("UTC0");
    UseClock(2030, 1, 1, 0);
    DWORD first = NewUniqueId();
    // Not an equality, because identifiers made before this test may already have pushed the
    // counter beyond the clock.
    EXPECT_GE(first, DWORD(NowSeconds()));
    EXPECT_EQ(NewUniqueId(), first + 1);
    EXPECT_EQ(NewUniqueId(), first + 2);
    // A later start of the program begins at the clock, past what a counter made earlier.
    m_clock.Advance(3600'000);
    DWORD afterAnHour = NewUniqueId();
    EXPECT_EQ(afterAnHour, DWORD(NowSeconds()));
    // The clock going back never brings an identifier back.
    UseClock(2029, 1, 1, 0);
    EXPECT_EQ(NewUniqueId(), afterAnHour + 1);
}

TEST_F(LocalTimeTest, IdentifiersFromManyThreadsAreUniqueAndRising)
{
    ScopedTimeZone zone("UTC0");
    UseClock(2031, 1, 1, 0);
    constexpr int kThreads = 8;
    constexpr int kEach = 2000;
    // Sized before the threads start, so the outer vector never moves and each thread appends to
    // its own list without a lock.
    std::vector<std::vector<DWORD>> made(kThreads);
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index) {
        threads.emplace_back([&made, index] {
            for (int count = 0; count < kEach; ++count)
                made[std::size_t(index)].push_back(NewUniqueId());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<DWORD> all;
    for (const auto& ids : made) {
        // Finds the first neighbours where the left is not smaller than the right; reaching the
        // end means the list rises strictly within that thread.
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<DWORD>()), ids.end());
        all.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(all.size(), std::size_t(kThreads * kEach));
    // The clock stands still, so the counter alone makes the identifiers: 16000 of them must span
    // exactly 15999, without a gap.
    EXPECT_EQ(*all.rbegin() - *all.begin(), DWORD(kThreads * kEach - 1));
}

// Each text is read under both zones; the result's local fields must be the UTC wall time.
TEST_F(LocalTimeTest, FeedDatesBecomeUtcWallTime)
{
    // The offset is subtracted to reach UTC: 10:00 at +0530 is 04:30, and 10:00 EST, five hours
    // behind, is 15:00. Two-digit years always count from 2000, so 99 means 2099. Month names may
    // be full, shortened or foreign, and fractions of a second are dropped.
    struct Case {
        std::u16string text;
        SYSTEMTIME expected;
    } cases[] = {
        { u"Sat, 07 Sep 2002 00:00:01 GMT", Fields(2002, 9, 7, 0, 0, 1) },
        { u"Sat, 07 Sep 2002 10:00:00 EST", Fields(2002, 9, 7, 15) },
        { u"  Sat, 07 Sep 2002 10:00:00 pdt  ", Fields(2002, 9, 7, 17) },
        { u"Sat, 07 Sep 2002 10:00:00 +0200", Fields(2002, 9, 7, 8) },
        { u"Sat, 07 Sep 2002 10:00:00 -0430", Fields(2002, 9, 7, 14, 30) },   // minutes of an offset apply
        { u"Sat, 07 Sep 2002 10:00:00 +0530", Fields(2002, 9, 7, 4, 30) },
        { u"07 Sep 2002 10:00:00 GMT", Fields(2002, 9, 7, 10) },           // the weekday is optional
        { u"Fri 1 Oct 2010 01:30:00 GMT", Fields(2010, 10, 1, 1, 30) },     // and so is its comma
        { u"Mon, 07 Oct 2002 10:00:00 GMT-04:00", Fields(2002, 10, 7, 14) },
        { u"Sat, 07 Sep 2002 10:00:00 Z", Fields(2002, 9, 7, 10) },
        { u"Sat, 07 Sep 2002 10:00:00 CEST", Fields(2002, 9, 7, 10) },    // unknown names are UTC
        { u"Sat, 07 Sep 2002 10:00 GMT", Fields(2002, 9, 7, 10) },        // no seconds
        { u"Sat, 07 Sep 2002 10:00:00", Fields(2002, 9, 7, 10) },         // no zone
        { u"Sat,  7 sep 02 10:00:00 GMT", Fields(2002, 9, 7, 10) },
        { u"Tue, 07 Sep 99 10:00:00 GMT", Fields(2099, 9, 7, 10) },
        { u"Sat, 07 Sept 2002 10:00:00 GMT", Fields(2002, 9, 7, 10) },
        { u"Sat, 07 September 2002 10:00:00 GMT", Fields(2002, 9, 7, 10) },
        { u"Seg, 24 Set 2018 19:42:40 -0300", Fields(2018, 9, 24, 22, 42, 40) },   // a Brazilian portal
        { u"2002-09-07T10:30:00+02:00", Fields(2002, 9, 7, 8, 30) },
        { u"2002-09-07T10:30:00-05:00", Fields(2002, 9, 7, 15, 30) },
        { u"2002-09-07T10:30:45Z", Fields(2002, 9, 7, 10, 30, 45) },
        { u"2002-09-07T10:30:45", Fields(2002, 9, 7, 10, 30, 45) },
        { u"2002-09-07T10:30:45+0200", Fields(2002, 9, 7, 8, 30, 45) },
        { u"2002-09-07T10:30:45+10:30", Fields(2002, 9, 7, 0, 0, 45) },
        { u"2002-09-07T10:30:45-03:30", Fields(2002, 9, 7, 14, 0, 45) },
        { u"2002-09-07T10:30-02", Fields(2002, 9, 7, 12, 30) },
        { u"2020/1/10 14:33:00", Fields(2020, 1, 10, 14, 33) },            // year first: as written
        { u"2020-01-10 14:33", Fields(2020, 1, 10, 14, 33) },
        { u"2002-09-07T10:30:45.250+02:00", Fields(2002, 9, 7, 8, 30, 45) },
        { u"2002-12-31T23:30:00-02:00", Fields(2003, 1, 1, 1, 30) },
        // The offset crosses a change of summer time in one of the zones.
        { u"Sat, 30 Mar 2002 23:00:00 -0500", Fields(2002, 3, 31, 4) },
        { u"Sun, 10 Mar 2024 01:00:00 -0500", Fields(2024, 3, 10, 6) },
        { u"2024-10-27T01:30:00+02:00", Fields(2024, 10, 26, 23, 30) },
    };
    // One zone lies east of UTC and one west, and they change to summer time on different dates,
    // so a result that leans on the machine's zone goes wrong in at least one of them.
    for (const char* zoneName : { BerlinZone(), NewYorkZone() }) {
        ScopedTimeZone zone(zoneName);
        // Unreadable text falls back to the current time. This reading matches none of the
        // expected dates, so a failed parse can't pass as a success.
        UseClock(2024, 1, 15, 12);
        for (const Case& c : cases) {
            SYSTEMTIME result = ParseFeedDate(c.text).GetLocalFields();
            EXPECT_TRUE(SameFields(result, c.expected)) << zoneName << ": " << ToUtf8(c.text) << " gave " << FieldsText(result);
        }
    }
}

TEST_F(LocalTimeTest, UnreadableFeedDatesBecomeUtcNowNotLocalNow)
{
    for (const char* zoneName : { BerlinZone(), NewYorkZone() }) {
        ScopedTimeZone zone(zoneName);
        // In January the standard bias is exact, so UTC now equals the clock reading in both
        // zones. Local now would be 13:34:56 in Berlin and 07:34:56 in New York.
        UseClock(2024, 1, 15, 12, 34, 56);
        // A date without a time is refused as well, and so are fields out of range, such as day
        // 32, month 13 or hour 25, and a month-first date that carries a zone. None of them is
        // adjusted to a nearby date.
        for (std::u16string_view text : { u"", u"yesterday", u"2002-09-07", u"Sat, 07 Sep 2002",
                 u"Sat, xx Sep 2002 10:00:00 GMT", u"Sat, 07 Sep 99999 10:00:00 GMT", u"Sat, 32 Sep 2002 10:00:00 GMT",
                 u"2002-13-07T10:30:00Z", u"Sat, 07 Foo 2002 10:00:00 GMT", u"Sat, 07 Sepp 2002 10:00:00 GMT",
                 u"9/7/2002 10:30:00 GMT", u"2002-09-07T25:00:00Z" }) {
            SYSTEMTIME result = ParseFeedDate(text).GetLocalFields();
            EXPECT_TRUE(SameFields(result, Fields(2024, 1, 15, 12, 34, 56)))
                << zoneName << ": " << ToUtf8(text) << " gave " << FieldsText(result);
        }
    }
}

// The locale parser takes plain dates as written and refuses every zoned one, which then
// reaches the feed rules and is converted.
TEST_F(LocalTimeTest, LocaleParserLeavesZonedDatesToTheFeedRules)
{
    ScopedTimeZone zone(BerlinZone());
    UseClock(2024, 1, 15, 12);
    struct Case {
        std::u16string text;
        bool plain;
        SYSTEMTIME expected;
    } cases[] = {
        { u"2002-09-07 10:30:00", true, Fields(2002, 9, 7, 10, 30) },
        { u"9/7/2002 10:30 PM", true, Fields(2002, 9, 7, 22, 30) },
        { u"7 Sep 2002 10:30", true, Fields(2002, 9, 7, 10, 30) },
        { u"Sep 7, 2002", true, Fields(2002, 9, 7) },
        { u"Sat, 07 Sep 2002 10:30:00 +0200", false, Fields(2002, 9, 7, 8, 30) },
        { u"Sat, 07 Sep 2002 10:30:00 EST", false, Fields(2002, 9, 7, 15, 30) },
        { u"2002-09-07T10:30:00+02:00", false, Fields(2002, 9, 7, 8, 30) },
        { u"2002-09-07T10:30:00Z", false, Fields(2002, 9, 7, 10, 30) },
    };
    for (const Case& c : cases) {
        COleDateTime plain;
        // The order matters: the locale parser is asked first and its fields are used unconverted.
        // If it accepted a text with +0200, 10:30 would stay 10:30 instead of becoming 08:30.
        bool accepted = plain.ParseDateTime(c.text);
        EXPECT_EQ(accepted, c.plain) << ToUtf8(c.text);
        SYSTEMTIME result = accepted ? plain.GetFields() : ParseFeedDate(c.text).GetLocalFields();
        EXPECT_TRUE(SameFields(result, c.expected)) << ToUtf8(c.text) << " gave " << FieldsText(result);
    }
}

TEST_F(LocalTimeTest, FriendlyDateSaysTodayYesterdayOrTheDate)
{
    ScopedTimeZone zone(BerlinZone());
    // The stored time gets Berlin's one standard hour and its day is then compared with the local
    // day of the clock. Stored 22:50 on 9 July becomes 23:50, while the clock's 22:30 UTC is
    // already 00:30 on the 10th, hence Yesterday. The 1900-01-01 that stands for a count of 0 is
    // not shifted and keeps 00:00.
    struct Case {
        SYSTEMTIME clock;     // UTC instant
        SYSTEMTIME stored;    // UTC wall time, as stored
        std::u16string expected;
    } cases[] = {
        // 14:00 summer time; stored dates carry the standard bias only.
        { Fields(2024, 7, 10, 12), Fields(2024, 7, 10, 12, 50), u"Today, 13:50" },
        { Fields(2024, 7, 10, 12), Fields(2024, 7, 9, 13), u"Yesterday, 14:00" },
        { Fields(2024, 7, 10, 12), Fields(2024, 7, 8, 13), u"2024-07-08 14:00" },
        // Just after local midnight: 20 minutes before it is yesterday.
        { Fields(2024, 7, 9, 22, 30), Fields(2024, 7, 9, 22, 50), u"Yesterday, 23:50" },
        { Fields(2024, 1, 15, 0, 30), Fields(2024, 1, 15, 0, 10), u"Today, 01:10" },
        { Fields(2024, 1, 15, 0, 30), Fields(2024, 1, 14, 22, 59), u"Yesterday, 23:59" },
        { Fields(2024, 1, 15, 0, 30), Fields(1900, 1, 1), u"1900-01-01 00:00" },
    };
    for (const Case& c : cases) {
        m_clock.SetUnixMilliseconds(UtcFieldsToUnix(c.clock) * 1000);
        EXPECT_EQ(FriendlyDate(c.stored), c.expected) << FieldsText(c.clock) << " / " << FieldsText(c.stored);
    }
}

TEST(DateTexts, FormatsUseTheirFieldsAndOrder)
{
    // A zone away from UTC shows that none of the formats converts: the GMT variants print the
    // same fields and only add the suffix.
    ScopedTimeZone zone(NewYorkZone());
    // The 59 seconds are cut off, not rounded, so every text with a time ends in 08:05.
    SYSTEMTIME date = Fields(2002, 9, 7, 8, 5, 59);
    EXPECT_EQ(FormatDate(date), u"2002-09-07 08:05");
    EXPECT_EQ(FormatGmtDate(date), u"2002-09-07 08:05 GMT");
    CTime time(2002, 9, 7, 8, 5, 59);
    EXPECT_EQ(FormatTime(time), u"2002-09-07 08:05");
    EXPECT_EQ(FormatGmtTime(time), u"2002-09-07 08:05 GMT");
    EXPECT_EQ(FormatTimeMdy(time), u"09/07/2002 08:05");
    COleDateTime ole(date);
    EXPECT_EQ(FormatOleDateMdy(ole), u"09/07/2002 08:05");
    EXPECT_EQ(FormatOleGmtDate(ole), u"2002-09-07 08:05 GMT");
    // The short form drops leading zeros and the time.
    EXPECT_EQ(FormatOleDateShort(ole), u"9/7/2002");
    EXPECT_EQ(FormatOleDateShort(COleDateTime(2999, 12, 31, 0, 0, 0)), u"12/31/2999");
    // Years from 3000 on give an empty text, as does a date that doesn't exist, such as 30
    // February below.
    EXPECT_EQ(FormatOleDateShort(COleDateTime(3000, 1, 1, 0, 0, 0)), u"");
    EXPECT_EQ(FormatOleDateShort(COleDateTime(2002, 2, 30, 0, 0, 0)), u"");
}

TEST(DateTexts, MonthNames)
{
    // Case, surrounding spaces and a closing period don't matter, but a name must match a known
    // short or full form: Sept is accepted, while Septem and ja are not. No match gives 0, which
    // lies outside 1 to 12 and so can't be taken for a month.
    struct Case {
        std::u16string name;
        int month;
    } cases[] = {
        { u"jan", 1 }, { u" FEB ", 2 }, { u"Mar", 3 }, { u"may", 5 }, { u"Sep", 9 }, { u"dec", 12 },
        { u"Sept", 9 }, { u"September", 9 }, { u"sep.", 9 }, { u"JUNE", 6 },
        // Abbreviations of other languages that no English name claims.
        { u"Set", 9 }, { u"Out", 10 }, { u"dez", 12 }, { u"Okt", 10 }, { u"MRZ", 3 }, { u"f\u00E9vr.", 2 },
        { u"ago", 8 }, { u"Dic", 12 }, { u"mei", 5 },
        // Anything else is no month, never January.
        { u"", 0 }, { u"xyz", 0 }, { u"Septem", 0 }, { u"ja", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonthFromName(c.name), c.month) << ToUtf8(c.name);
}
