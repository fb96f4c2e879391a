/*
 * Checks how a subscription is rebuilt from an OPML list: its feeds are brought into line with the
 * list, and the rebuild type and next date are stored in its row. The fixture writes a list, seeds
 * matching rows with raw SQL and opens the database; a test then changes the list or the row,
 * calls RebuildSubscription and reads the file back with separate queries. Time zone and clock are
 * pinned, so dates can be compared to the second. The due check is tested against the same dates,
 * since it decides from what the last rebuild stored.
 */
#include "engine/database/SubscriptionRebuild.h"

#include "engine/system/TimeHelpers.h"
#include "engine/database/FeedDatabase.h"
#include "engine/download/HttpDownload.h"
#include "tests/engine/database/DatabaseTestSupport.h"
#include "tests/platform/core/TimeTestSupport.h"
#include "tests/support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <sys/time.h>

namespace {

// The wide parameter lets identifiers and flags share one helper when SQL is put together; true
// becomes "1" and false "0".
std::u16string Text(std::int64_t value)
{
    return IntegerToText(value);
}

// The identifiers are repeated as literals in the SQL of SetUp, so both places have to change
// together.
constexpr DWORD kSubscription = 500;
constexpr DWORD kSubscriptionView = 60;
constexpr DWORD kKeptFeed = 11;      // http://a/feed?x=1&y=2
constexpr DWORD kDroppedFeed = 12;   // http://b/rss
constexpr DWORD kOtherFeed = 13;     // http://b/rss too, of no subscription

// One outline of a list; texts are written into the XML as they stand.
struct Outline {
    std::string title;
    std::string url;
};

// Nothing is escaped here, so a caller has to write an ampersand as &amp; or the list is no longer
// well-formed XML. In return a test can choose how many times a text is encoded.
std::string OpmlOf(const std::vector<Outline>& outlines)
{
    std::string xml = "<?xml version=\"1.0\"?>\r\n<opml version=\"1.1\"><head><title>Mine</title></head><body>\r\n";
    for (const Outline& outline : outlines)
        xml += "<outline type=\"rss\" title=\"" + outline.title + "\" xmlUrl=\"" + outline.url + "\"/>\r\n";
    return xml + "</body></opml>\r\n";
}

// The microseconds are set to zero because the dates compared with this time hold whole seconds. A
// failed assertion leaves only this helper: the calling test is marked as failed but runs on.
void SetModifiedTime(const std::u16string& path, std::int64_t unixSeconds)
{
    const timeval times[2] = { { unixSeconds, 0 }, { unixSeconds, 0 } };
    ASSERT_EQ(::utimes(ToUtf8(path).c_str(), times), 0);
}

// A subscription of two feeds with items, views and enclosures, on a pinned local clock.
class SubscriptionRebuildTest : public DatabaseFileTest {
protected:
    // Noon UTC on 10 March is 13:00 in Berlin, which is the "now" behind the expected dates. The
    // clock is constructed before the object that puts it to use, following the order in which the
    // members are declared.
    SubscriptionRebuildTest()
        : m_zone(BerlinZone())
        , m_clock(UtcMilliseconds(2026, 3, 10, 12, 0, 0))
        , m_useClock(m_clock)
    {
    }

    void SetUp() override
    {
        DatabaseFileTest::SetUp();
        m_listPath = m_device.Folder().File16("list.opml");
        WriteList({ { "A", "http://a/feed?x=1&amp;y=2" }, { "B", "http://b/rss" } });
        // Feed 12 gets a row in every table a dropped feed must vanish from, while feed 13 shares
        // its address without belonging to the subscription. The rebuild date 12345 is a marker:
        // it is still there after a rebuild that fails. The list path is pasted between single
        // quotes, so it must not contain one.
        ExecuteRaw(m_path,
            { u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy,"
              u"Status,Keywords,DateEntered) Values(60,0,'Mine',5,0,30,0,1,0,2,'',0)",
                u"Insert Into Subscriptions(SubscriptionID,ViewID,Title,SubscriptionUrl,IsFromFile,DateEntered,"
                u"RebuildType,NextRebuildDate) Values(500,60,'Mine','"
                    + m_listPath + u"',1,0,1,12345)",
                u"Insert Into Feeds(FeedID,Title,FeedUrl,Status,Priority) Values(11,'A','http://a/feed?x=1&y=2',2,1)",
                u"Insert Into Feeds(FeedID,Title,FeedUrl,Status,Priority) Values(12,'B','http://b/rss',2,1)",
                u"Insert Into Feeds(FeedID,Title,FeedUrl,Status,Priority) Values(13,'B elsewhere','http://b/rss',2,1)",
                u"Insert Into SubscriptionFeeds(SubscriptionID,FeedID) Values(500,11)",
                u"Insert Into SubscriptionFeeds(SubscriptionID,FeedID) Values(500,12)",
                u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(60,11,1)",
                u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(60,12,1)",
                u"Insert Into FeedItems(FeedItemID,FeedID,Title,Status) Values(110,11,'a',1)",
                u"Insert Into FeedItems(FeedItemID,FeedID,Title,Status) Values(120,12,'b',1)",
                u"Insert Into FeedItems(FeedItemID,FeedID,Title,Status) Values(130,13,'b',1)",
                u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(120,12,1,0,'t')",
                u"Insert Into FeedItemLongData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(120,12,1,0,'p')",
                u"Insert Into FeedItemAudioData(FeedItemID,FeedID,Link,Size,Status,Keep) Values(120,12,'x.mp3',1,0,0)",
                u"Insert Into ViewFeedItems(ViewID,FeedID,FeedItemID,Priority) Values(1,12,120,0)" });
        ASSERT_EQ(m_database.OpenDatabase(m_path, true), OpenDatabaseResult::Opened);
    }

    // Members are destroyed after TearDown, so unless the test closed it, the database is still
    // open during this check.
    void TearDown() override { EXPECT_EQ(IntegrityCheck(m_path), u"ok"); }

    void WriteList(const std::vector<Outline>& outlines) { WriteWholeFile(ToUtf8(m_listPath), OpmlOf(outlines)); }

    // Feeds of the subscription as (FeedUrl, Title), with the views they are linked to.
    std::vector<Row> SubscribedFeeds(DWORD subscriptionId = kSubscription)
    {
        // Group_Concat over no rows gives Null, which the tests see as empty text, so a feed
        // without a view shows "" and one in the seeded view shows "60". Sorting by FeedID as well
        // fixes the order of feeds that share an address.
        return QueryRows(m_path,
            u"Select Feeds.FeedUrl,Feeds.Title,(Select Group_Concat(ViewID) From ViewFeeds Where ViewFeeds.FeedID = "
            u"Feeds.FeedID) From Feeds Inner Join SubscriptionFeeds On Feeds.FeedID = SubscriptionFeeds.FeedID Where "
            u"SubscriptionID = "
                + Text(subscriptionId) + u" Order By Feeds.FeedUrl,Feeds.FeedID");
    }

    int RowsOfFeed(std::u16string_view table, DWORD feedId)
    {
        return QueryInt(m_path, u"Select Count(*) From " + std::u16string(table) + u" Where FeedID = " + Text(feedId));
    }

    // Every row the rebuild may touch.
    std::vector<Row> Snapshot()
    {
        // Each part starts with a letter naming its table, so equal numbers from different tables
        // cannot be confused. Union All needs the same number of columns in every part, hence the
        // empty fillers. The sorting makes two snapshots comparable.
        return QueryRows(m_path,
            u"Select 'F',FeedID,FeedUrl,'' From Feeds Union All Select 'S',SubscriptionID,FeedID,'' From "
            u"SubscriptionFeeds Union All Select 'V',ViewID,FeedID,'' From ViewFeeds Union All Select 'I',FeedItemID,"
            u"FeedID,'' From FeedItems Union All Select 'R',SubscriptionID,RebuildType,NextRebuildDate From "
            u"Subscriptions Order By 1,2,3");
    }

    // No condition is needed because the fixture holds a single subscription row.
    int StoredRebuildDate() { return QueryInt(m_path, u"Select NextRebuildDate From Subscriptions"); }

    // The order of these three matters: m_useClock refers to m_clock, so it must be declared after
    // it and is then destroyed before it.
    ScopedTimeZone m_zone;
    TestClock m_clock;
    ScopedClock m_useClock;
    std::u16string m_listPath;
    CFeedDatabase m_database;
};

// --- Keeping the feeds in step -------------------------------------------------------------------

TEST_F(SubscriptionRebuildTest, AFeedLeavesAndAnotherJoinsWhileAnEncodedAddressKeepsItsFeed)
{
    // Reading the XML removes one level of encoding, so the title arrives as "C &amp; D" and is
    // decoded again to "C & D" when stored. The address loses only the first level and keeps
    // "p=1&amp;q=2". For feed A that one level gives "x=1&y=2", which equals the stored address,
    // so the feed is recognised.
    WriteList({ { "A", "http://a/feed?x=1&amp;y=2" }, { "C &amp;amp; D", "http://c/new?p=1&amp;amp;q=2" } });
    ASSERT_TRUE(m_database.RebuildSubscription(kSubscription, m_listPath, RebuildWeekly));

    // The new feed's texts are decoded as InsertFeed stores them.
    EXPECT_EQ(SubscribedFeeds(),
        (std::vector<Row> { { u"http://a/feed?x=1&y=2", u"A", u"60" }, { u"http://c/new?p=1&amp;q=2", u"C & D", u"60" } }));
    // The same identifier and the surviving item show that the feed was kept, not deleted and
    // added again.
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From Feeds Where FeedID = 11"), 1);
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From FeedItems Where FeedID = 11"), 1);
    // A new feed that took over the identifier 12 would make the zero counts below fail, so this
    // is checked first.
    const int newFeed = QueryInt(m_path, u"Select FeedID From Feeds Where Title = 'C & D'");
    EXPECT_NE(newFeed, kKeptFeed);
    EXPECT_NE(newFeed, kDroppedFeed);
    EXPECT_NE(newFeed, kOtherFeed);

    for (std::u16string_view table : { u"SubscriptionFeeds", u"Feeds", u"ViewFeeds", u"ViewFeedItems", u"FeedItems",
             u"FeedItemShortData", u"FeedItemLongData", u"FeedItemAudioData" }) {
        SCOPED_TRACE(ToUtf8(table));
        EXPECT_EQ(RowsOfFeed(table, kDroppedFeed), 0);
    }
    // A feed of the same address outside the subscription stays.
    EXPECT_EQ(RowsOfFeed(u"FeedItems", kOtherFeed), 1);
    EXPECT_EQ(QueryInt(m_path, u"Select RebuildType From Subscriptions"), RebuildWeekly);
}

TEST_F(SubscriptionRebuildTest, AnUnchangedListChangesOnlyTheRebuildTypeAndDate)
{
    const auto before = QueryRows(m_path, u"Select FeedID,Title,FeedUrl From Feeds Order By FeedID");
    ASSERT_TRUE(m_database.RebuildSubscription(kSubscription, m_listPath, RebuildMonthly));
    EXPECT_EQ(QueryRows(m_path, u"Select FeedID,Title,FeedUrl From Feeds Order By FeedID"), before);
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From SubscriptionFeeds"), 2);
    EXPECT_EQ(QueryInt(m_path, u"Select RebuildType From Subscriptions"), RebuildMonthly);
    // A month is counted as thirty days: 10 March plus 30 days is 9 April, still at 13:00 local
    // time.
    EXPECT_EQ(StoredRebuildDate(), SystemTimeToSeconds(Fields(2026, 4, 9, 13, 0, 0)));
}

TEST_F(SubscriptionRebuildTest, AnAddressNamedTwiceIsAddedTwiceOnlyWhenItIsNew)
{
    // Feed 11 already has the first address, so neither mention of it adds a feed or changes the
    // title. Both mentions of the new address add one, so an address counts as known only if the
    // subscription had it before the rebuild.
    WriteList({ { "A", "http://a/feed?x=1&amp;y=2" }, { "A again", "http://a/feed?x=1&amp;y=2" },
        { "N", "http://new/x" }, { "N again", "http://new/x" } });
    ASSERT_TRUE(m_database.RebuildSubscription(kSubscription, m_listPath, RebuildNever));
    EXPECT_EQ(SubscribedFeeds(),
        (std::vector<Row> { { u"http://a/feed?x=1&y=2", u"A", u"60" }, { u"http://new/x", u"N", u"60" },
            { u"http://new/x", u"N again", u"60" } }));
}

TEST_F(SubscriptionRebuildTest, ASubscriptionWithoutItsRowGetsItsFeedsWithoutAView)
{
    // No row has the identifier 777, so there is no view to file the feeds under. The empty view
    // column also shows that new feeds were made, because feeds 11 and 12 are linked to view 60.
    ASSERT_TRUE(m_database.RebuildSubscription(777, m_listPath, RebuildDaily));
    EXPECT_EQ(SubscribedFeeds(777),
        (std::vector<Row> { { u"http://a/feed?x=1&y=2", u"A", u"" }, { u"http://b/rss", u"B", u"" } }));
    EXPECT_EQ(SubscribedFeeds().size(), 2u);
    EXPECT_EQ(QueryInt(m_path, u"Select RebuildType From Subscriptions"), RebuildDaily);
}

TEST_F(SubscriptionRebuildTest, AListThatCannotBeParsedChangesNothing)
{
    const auto before = Snapshot();
    // Well-formed XML, but a feed and not an OPML list. The second call below covers a list file
    // that does not exist.
    WriteWholeFile(ToUtf8(m_listPath), "<rss version=\"2.0\"><channel><title>a feed</title></channel></rss>");
    EXPECT_FALSE(m_database.RebuildSubscription(kSubscription, m_listPath, RebuildWeekly));
    EXPECT_FALSE(m_database.RebuildSubscription(kSubscription, m_device.Folder().File16("missing.opml"), RebuildWeekly));
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(SubscriptionRebuildTest, ARebuildWhoseWritesCannotBeCommittedSaysSoAndChangesNothing)
{
    WriteList({ { "C", "http://c/new" } });
    const auto before = Snapshot();
    {
        // A reader in the middle of a query keeps SQLite from committing.
        SqliteDatabase reader;
        ASSERT_TRUE(reader.Open(m_path, false));
        // Declared after the connection, so it is destroyed first and the query ends before the
        // connection closes.
        SqliteStatement reading;
        ASSERT_TRUE(reading.Prepare(u"Select ViewID From Views", &reader));
        // Preparing alone takes no lock. Fetching a row takes SQLite's shared lock, which is held
        // while the query has rows left; Views has several, so the lock lasts until the block
        // ends.
        ASSERT_TRUE(reading.Next());
        EXPECT_FALSE(m_database.RebuildSubscription(kSubscription, m_listPath, RebuildWeekly));
    }
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(m_database.IsLockHeld());

    // The same call succeeds once the reader is gone, so the failed attempt left no open
    // transaction behind. The list names only C, so both earlier feeds go.
    ASSERT_TRUE(m_database.RebuildSubscription(kSubscription, m_listPath, RebuildWeekly));
    EXPECT_EQ(SubscribedFeeds(), (std::vector<Row> { { u"http://c/new", u"C", u"60" } }));
}

TEST_F(SubscriptionRebuildTest, AClosedDatabaseIsNotRebuilt)
{
    m_database.CloseDatabase();
    // The snapshot reads the file by its path, so it works although m_database is closed.
    const auto before = Snapshot();
    EXPECT_FALSE(m_database.RebuildSubscription(kSubscription, m_listPath, RebuildWeekly));
    EXPECT_EQ(Snapshot(), before);
}

// --- Dates -----------------------------------------------------------------------------------------------

struct DateCase {
    const char* name;
    std::int16_t rebuildType;
    bool fromFile;
    SYSTEMTIME expected;   // local time
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second test base
// class beside the one the fixture already has.
class RebuildDateTest : public SubscriptionRebuildTest, public ::testing::WithParamInterface<DateCase> { };

// Never, Daily, Weekly and Monthly store the current time plus 0, 1, 7 and 30 days. OnFileChange
// stores the modified time of a list that is a file, and the current time for one that is not.
TEST_P(RebuildDateTest, TheTypeSetsTheNextRebuildDateInLocalTime)
{
    // The rebuild reads the same local list in every case; the flag changes only where the date
    // comes from.
    ExecuteRaw(m_path, { u"Update Subscriptions Set IsFromFile = " + Text(GetParam().fromFile) });
    // Summer time in Berlin: 2025-07-01 10:30:15 local.
    SetModifiedTime(m_listPath, UtcFieldsToUnix(Fields(2025, 7, 1, 8, 30, 15)));
    ASSERT_TRUE(m_database.RebuildSubscription(kSubscription, m_listPath, GetParam().rebuildType));
    EXPECT_EQ(QueryInt(m_path, u"Select RebuildType From Subscriptions"), GetParam().rebuildType);
    EXPECT_EQ(StoredRebuildDate(), SystemTimeToSeconds(GetParam().expected));
}

// Now is 2026-03-10 13:00:00 in Berlin; a month later the clocks have gone forward, and the
// date keeps its local hour.
INSTANTIATE_TEST_SUITE_P(Types, RebuildDateTest,
    ::testing::Values(DateCase { "Never", RebuildNever, true, Fields(2026, 3, 10, 13, 0, 0) },
        DateCase { "Daily", RebuildDaily, false, Fields(2026, 3, 11, 13, 0, 0) },
        DateCase { "Weekly", RebuildWeekly, true, Fields(2026, 3, 17, 13, 0, 0) },
        DateCase { "Monthly", RebuildMonthly, false, Fields(2026, 4, 9, 13, 0, 0) },
        DateCase { "OnFileChangeOfAFile", RebuildOnFileChange, true, Fields(2025, 7, 1, 10, 30, 15) },
        DateCase { "OnFileChangeOfAUrl", RebuildOnFileChange, false, Fields(2026, 3, 10, 13, 0, 0) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SubscriptionRebuildTest, OnFileChangeOfAMissingFileTakesTheLocalTime)
{
    // Called directly because a rebuild from a missing list fails before any date could be read
    // back. With no modified time to take, the current time is used.
    EXPECT_TRUE(SameFields(NextRebuildDate(RebuildOnFileChange, true, m_device.Folder().File16("gone.opml")),
        Fields(2026, 3, 10, 13, 0, 0)));
}

TEST_F(SubscriptionRebuildTest, ASubscriptionIsDueByItsTypeAndDate)
{
    SetModifiedTime(m_listPath, UtcFieldsToUnix(Fields(2025, 7, 1, 8, 30, 15)));
    // The modified time set above, in Berlin summer time: 08:30:15 UTC is 10:30:15 local.
    const SYSTEMTIME stamp = Fields(2025, 7, 1, 10, 30, 15);
    struct DueCase {
        const char* name;
        std::int16_t rebuildType;
        bool fromFile;
        SYSTEMTIME next;
        bool due;
    };
    // The daily and weekly cases lie one second either side of the current 13:00:00. The year 1900
    // means that no date is set, so it is not due although it has passed. For a file, a stored
    // time one second off its modified time is enough to make it due, while Never and a URL with
    // the file type stay not due even with a date in 2020.
    const DueCase cases[] = {
        { "daily, passed", RebuildDaily, false, Fields(2026, 3, 10, 12, 59, 59), true },
        { "weekly, to come", RebuildWeekly, false, Fields(2026, 3, 10, 13, 0, 1), false },
        { "monthly, not set", RebuildMonthly, false, Fields(1900, 1, 1), false },
        { "never", RebuildNever, false, Fields(2020, 1, 1), false },
        { "file unchanged", RebuildOnFileChange, true, stamp, false },
        { "file changed", RebuildOnFileChange, true, Fields(2025, 7, 1, 10, 30, 14), true },
        { "file type of a url", RebuildOnFileChange, false, Fields(2020, 1, 1), false },
    };
    for (const DueCase& due : cases) {
        SCOPED_TRACE(due.name);
        SubscriptionRecord subscription;
        subscription.RebuildType = due.rebuildType;
        subscription.IsFromFile = due.fromFile;
        subscription.SubscriptionUrl = m_listPath;
        subscription.NextRebuildDate = due.next;
        EXPECT_EQ(IsSubscriptionDue(subscription), due.due);
    }
    // What a rebuild stores is exactly what the check compares with.
    ASSERT_TRUE(m_database.RebuildSubscription(kSubscription, m_listPath, RebuildOnFileChange));
    // Loading takes the date from the database back into fields, so this covers the whole round
    // trip. If it came back an hour or a second off, the subscription would be due again right
    // after its rebuild. SetUp stored IsFromFile as 1, which the comparison with the file needs.
    ASSERT_TRUE(m_database.LoadSubscriptions());
    ASSERT_EQ(m_database.SubscriptionCache().size(), 1u);
    EXPECT_FALSE(IsSubscriptionDue(*m_database.SubscriptionCache()[0]));
}

// --- A list from the network -------------------------------------------------------------------------

TEST_F(SubscriptionRebuildTest, AListFromAnAddressIsRebuiltFromItsDownloadedCopy)
{
    // Marks the list as one from an address, so that the date comes from the pinned clock and not
    // from the modified time of the downloaded copy.
    ExecuteRaw(m_path, { u"Update Subscriptions Set IsFromFile = 0" });
    HttpTestServer server;
    server.Serve("/list.opml", OpmlOf({ { "B", "http://b/rss" }, { "D", "http://d/rss" } }), 200, "text/xml");
    server.Start();
    const std::u16string copy = m_device.Folder().File16("rssTemp.xml");
    ASSERT_TRUE(DownloadUrlToFile(server.Url16("/list.opml"), copy, FALSE, u"", FALSE));

    // The list is read from the path passed in, not from the address in the subscription's row, so
    // the caller has to download it first.
    ASSERT_TRUE(m_database.RebuildSubscription(kSubscription, copy, RebuildOnFileChange));
    EXPECT_EQ(SubscribedFeeds(),
        (std::vector<Row> { { u"http://b/rss", u"B", u"60" }, { u"http://d/rss", u"D", u"60" } }));
    EXPECT_EQ(StoredRebuildDate(), SystemTimeToSeconds(Fields(2026, 3, 10, 13, 0, 0)));
    // A single request shows that the rebuild did not fetch the list a second time.
    EXPECT_EQ(server.Hits("/list.opml"), 1);
}

}
