/*
 * Exercises the calls of CFeedDatabase that change rows: inserts, status and settings updates,
 * purges, deletes and the links between views and feeds. Each test prepares data through the class
 * or with raw SQL on the same file, makes the call on the open m_database, and reads the result
 * back with separate queries, so stale lists in memory cannot hide a wrong row. Enclosure files in
 * a temporary audio folder are followed alongside the rows, because some deletions remove them and
 * others must not. After each test the fixture checks that no lock or transaction is left open.
 */
#include "engine/database/FeedDatabase.h"

#include "engine/text/Md5.h"
#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Files.h"
#include "tests/engine/database/DatabaseTestSupport.h"

#include <gtest/gtest.h>

namespace {

// An open database and an audio folder of its own; every test ends with a sound file.
class UpdateTest : public DatabaseFileTest {
protected:
    // The base SetUp runs first, before m_path is used. The audio folder is set here because the
    // enclosure paths are built from it. A failed ASSERT in SetUp makes the test body be skipped,
    // so no test runs on a closed database.
    void SetUp() override
    {
        DatabaseFileTest::SetUp();
        SetAudioFolder(m_audio.Path16());
        ASSERT_EQ(m_database.OpenDatabase(m_path, true), OpenDatabaseResult::Opened);
    }

    // The audio folder is a setting outside the fixture object, so it is reset for the next test.
    // The lock and transaction checks run while the database is still open, which catches a call
    // that returned without releasing either.
    void TearDown() override
    {
        SetAudioFolder(u"");
        EXPECT_FALSE(m_database.IsLockHeld());
        EXPECT_FALSE(m_database.InTransaction());
        EXPECT_EQ(IntegrityCheck(m_path), u"ok");
    }

    // Takes whatever follows From, so a condition can be passed along with the table:
    // Count(u"Feeds Where FeedID = 1").
    int Count(const std::u16string& sql) { return QueryInt(m_path, u"Select Count(*) From " + sql); }

    // A feed with two items (the second kept), their texts, one downloaded enclosure each,
    // and their enclosure files on disk.
    void AddFeedWithItems(DWORD feedId, const std::u16string& title, std::int16_t status = 2)
    {
        // The feed goes through InsertFeed, linked to view 3 and, because of the 0, to no
        // subscription. Its items are numbered feedId * 10 + n: feed 1 gets 11 and 12, feed 2 gets
        // 21 and 22. An ASSERT that fails in here leaves only this helper, not the calling test.
        FeedRecord feed;
        feed.FeedID = feedId;
        feed.Title = title;
        feed.Status = status;
        feed.LastDigestKey = u"digest";
        ASSERT_TRUE(m_database.InsertFeed(feed, 3, 0));
        for (DWORD n = 1; n <= 2; ++n) {
            const std::u16string item = IntegerToText(feedId * 10 + n);
            const std::u16string feedText = IntegerToText(feedId);
            // The rows are written directly so that a test does not depend on the calls it
            // examines. Item 12 has status 3 (kept) while its text rows have Keep 0; the tests
            // that look at Keep start from that.
            ExecuteRaw(m_path,
                { u"Insert Into FeedItems(FeedItemID,FeedID,GUID,Title,Status) Values(" + item + u"," + feedText
                        + u",'g" + item + u"','Title " + item + u"'," + (n == 2 ? u"3" : u"1") + u")",
                    u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(" + item + u","
                        + feedText + u",1,0,'text')",
                    u"Insert Into FeedItemLongData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(" + item + u","
                        + feedText + u",1,0,'page')",
                    u"Insert Into ViewFeedItems(ViewID,FeedID,FeedItemID,Priority) Values(1," + feedText + u"," + item
                        + u",0)",
                    u"Insert Into FeedItemAudioData(FeedItemID,FeedID,Link,Size,Status,Keep) Values(" + item + u","
                        + feedText + u",'http://host/ep" + item + u".mp3',10,1,0)" });
            // The title must be the one the feed was inserted with, since it is part of what the
            // path is made from.
            const std::u16string file = EnclosureFile(feedId * 10 + n, title);
            ASSERT_TRUE(CreateDirectories(FolderOf(file)));
            WriteWholeFile(ToUtf8(file), "audio");
        }
    }

    std::u16string EnclosureFile(DWORD item, const std::u16string& title)
    {
        // Uses the same link text as the FeedItemAudioData row and the same path function as the
        // engine, so both sides should arrive at the same file. Another title or item number would
        // name another file, and the checks for a missing file would then pass without proving
        // anything.
        return AudioFilePath(u"http://host/ep" + IntegerToText(item) + u".mp3", title, item);
    }

    TemporaryFolder m_audio;
    CFeedDatabase m_database;
};

TEST_F(UpdateTest, InsertSubscriptionMakesAViewUnlessToldNotTo)
{
    SubscriptionRecord subscription;
    subscription.SubscriptionID = 500;
    subscription.Title = u"Tom &amp; Jerry";
    subscription.SubscriptionUrl = u"http://host/list.opml?a=1&amp;b=2";
    subscription.RebuildType = 2;
    // With false the call makes a view for the subscription and returns its ID; the entity in the
    // title is decoded once for both the view label and the subscription row.
    const DWORD viewId = m_database.InsertSubscription(subscription, false);
    EXPECT_GT(viewId, 5u);
    EXPECT_EQ(QueryRows(m_path, u"Select Label,Status,NumToShow From Views Where ViewID = " + IntegerToText(viewId)),
        (std::vector<Row> { { u"Tom & Jerry", u"2", u"30" } }));
    EXPECT_EQ(QueryRows(m_path, u"Select ViewID,Title,SubscriptionUrl,RebuildType From Subscriptions"),
        (std::vector<Row> { { IntegerToText(viewId), u"Tom & Jerry", u"http://host/list.opml?a=1&b=2", u"2" } }));

    subscription.SubscriptionID = 501;
    // With true no view is made and the subscription is attached to view 1. The count of 5 is the
    // four built-in views plus the one from the first call.
    EXPECT_EQ(m_database.InsertSubscription(subscription, true), 1u);
    EXPECT_EQ(QueryText(m_path, u"Select ViewID From Subscriptions Where SubscriptionID = 501"), u"1");
    EXPECT_EQ(Count(u"Views"), 5);
}

TEST_F(UpdateTest, InsertFeedSplitsTheDescriptionAndDecodesTheTitle)
{
    FeedRecord feed;
    feed.FeedID = 9;
    // The title needs several steps: the tags are dropped, "&amp;eacute;" becomes "&eacute;", and
    // that becomes "é". Decoding only once would leave the entity in the stored title.
    feed.Title = u"<b>Caf&amp;eacute;</b>";
    feed.FeedUrl = u"<![CDATA[http://host/feed?a=1&amp;b=2]]>";
    std::u16string description;
    // The running alphabet makes a wrong cut visible, which a single repeated letter would not:
    // position 255 holds 'v', since 255 % 26 is 21.
    for (int i = 0; i < 600; ++i)
        description += char16_t(u'a' + i % 26);
    feed.Description = description;
    ASSERT_TRUE(m_database.InsertFeed(feed, 0, 0));
    // Zero for the view and the subscription means no link, so neither table gets a row.
    EXPECT_EQ(Count(u"ViewFeeds"), 0);
    EXPECT_EQ(Count(u"SubscriptionFeeds"), 0);
    const auto rows = QueryRows(m_path, u"Select Title,FeedUrl,Description1,Description2,ReadAfter,MaxItems,Priority,"
                                        u"Status From Feeds");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], u"Café");
    EXPECT_EQ(rows[0][1], u"http://host/feed?a=1&b=2");
    // The 600 characters are spread over two columns of 255: positions 0 to 254 and 255 to 509.
    // The last 90 are dropped, and GetFeed joins the two parts to 510.
    EXPECT_EQ(rows[0][2], description.substr(0, 255));
    EXPECT_EQ(rows[0][3], description.substr(255, 255));
    // The remaining four columns were not set above, so these are the defaults of FeedRecord.
    EXPECT_EQ((std::vector<std::u16string>(rows[0].begin() + 4, rows[0].end())),
        (std::vector<std::u16string> { u"5", u"50", u"1", u"2" }));
    EXPECT_EQ(m_database.GetFeed(9)->Description, description.substr(0, 510));

    feed.FeedID = 10;
    feed.Priority = 70;
    // Neither view 50 nor subscription 60 exists, yet the links are written: InsertFeed does not
    // require its targets to be there. The feed's priority is copied into the ViewFeeds row.
    ASSERT_TRUE(m_database.InsertFeed(feed, 50, 60));
    EXPECT_EQ(QueryRows(m_path, u"Select ViewID,FeedID,Priority From ViewFeeds"),
        (std::vector<Row> { { u"50", u"10", u"70" } }));
    EXPECT_EQ(QueryRows(m_path, u"Select SubscriptionID,FeedID From SubscriptionFeeds"),
        (std::vector<Row> { { u"60", u"10" } }));
}

// A status change on one item, with the Keep value of its text rows before and after the call.
struct KeepCase {
    const char* name;
    int from;
    int to;
    int keepBefore;
    int keepAfter;
};

// WithParamInterface adds the parameter to the existing fixture, so these cases also get the open
// database and the checks in TearDown.
class SetItemStatusTest : public UpdateTest, public ::testing::WithParamInterface<KeepCase> { };

TEST_P(SetItemStatusTest, KeepsTheTextRowsInStep)
{
    const KeepCase& situation = GetParam();
    const std::u16string keep = IntegerToText(situation.keepBefore);
    // The audio row starts with Keep 7, a value the call has no reason to write, so any change to
    // that row would show.
    ExecuteRaw(m_path,
        { u"Insert Into FeedItems(FeedItemID,FeedID,Status) Values(1,1," + IntegerToText(situation.from) + u")",
            u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(1,1,1," + keep + u",'a')",
            u"Insert Into FeedItemLongData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(1,1,1," + keep + u",'b')",
            u"Insert Into FeedItemAudioData(FeedItemID,FeedID,Link,Size,Status,Keep) Values(1,1,'x',1,0,7)" });
    ASSERT_TRUE(m_database.SetItemStatus(1, situation.to));
    EXPECT_EQ(QueryInt(m_path, u"Select Status From FeedItems"), situation.to);
    EXPECT_EQ(QueryInt(m_path, u"Select Keep From FeedItemShortData"), situation.keepAfter);
    EXPECT_EQ(QueryInt(m_path, u"Select Keep From FeedItemLongData"), situation.keepAfter);
    EXPECT_EQ(QueryInt(m_path, u"Select Keep From FeedItemAudioData"), 7);
}

// Status 3 is the kept one and goes with Keep 1. "KeptStaysKept" starts out of step, with status 3
// but Keep 0, and must end with 1: the text rows are brought in line even when the status itself
// does not change.
INSTANTIATE_TEST_SUITE_P(Changes, SetItemStatusTest,
    ::testing::Values(KeepCase { "UnreadToKept", 1, 3, 0, 1 }, KeepCase { "KeptToRead", 3, 2, 1, 0 },
        KeepCase { "UnreadToReadLeavesKeep", 1, 2, 0, 0 }, KeepCase { "KeptStaysKept", 3, 3, 0, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateTest, StatusAndSettingsChanges)
{
    AddFeedWithItems(1, u"News");
    // Item 11 goes from 1 to 2, but item 12 stays at 3: changing a whole feed passes over kept
    // items.
    ASSERT_TRUE(m_database.SetFeedItemsStatus(1, 2));
    EXPECT_EQ(QueryRows(m_path, u"Select FeedItemID,Status From FeedItems Order By FeedItemID"),
        (std::vector<Row> { { u"11", u"2" }, { u"12", u"3" } }));
    ASSERT_TRUE(m_database.SetFeedStatus(1, 1));
    ASSERT_TRUE(m_database.SetAudioStatus(11, 2));
    EXPECT_EQ(QueryText(m_path, u"Select Status From Feeds"), u"1");
    EXPECT_EQ(QueryText(m_path, u"Select Status From FeedItemAudioData Where FeedItemID = 11"), u"2");

    FeedRecord settings;
    settings.FeedID = 1;
    settings.Status = 2;
    settings.FeedUrl = u"http://x/?a&amp;b";
    settings.Priority = 77;
    settings.MaxItems = 9;
    settings.ExtendedAudio = 3;
    // The title was left unset in the record and is still "News" afterwards, so this call writes
    // settings only. Unlike InsertFeed it stores the URL as given, with "&amp;" left undecoded.
    ASSERT_TRUE(m_database.UpdateFeedSettings(settings));
    EXPECT_EQ(QueryRows(m_path, u"Select Status,FeedUrl,Priority,MaxItems,ExtendedAudio,Title From Feeds"),
        (std::vector<Row> { { u"2", u"http://x/?a&amp;b", u"77", u"9", u"3", u"News" } }));
    EXPECT_EQ(QueryText(m_path, u"Select Priority From ViewFeeds"), u"1");   // the link keeps its copy

    FeedItemRecord item;
    item.FeedItemID = 11;
    item.Status = 3;
    // The apostrophe would end the SQL text early if it were put into a statement unescaped.
    item.Keywords = u"it's mine";
    ASSERT_TRUE(m_database.UpdateItemStatusKeywords(item));
    EXPECT_EQ(QueryRows(m_path, u"Select Status,Keywords From FeedItems Where FeedItemID = 11"),
        (std::vector<Row> { { u"3", u"it's mine" } }));
    // Status is now 3 but Keep is still 0: unlike SetItemStatus, this call leaves the text rows
    // alone.
    EXPECT_EQ(QueryText(m_path, u"Select Keep From FeedItemShortData Where FeedItemID = 11"), u"0");

    ViewRecord view;
    view.ViewID = 3;
    view.Label = u"Pages";
    view.NumToShow = 12;
    view.Keywords = u"a,'b'";
    // The record is written whole, including fields not set here. HideAfter was 0 in the built-in
    // view and becomes 7, the default of ViewRecord, so a caller who wants to keep old values has
    // to load the view first.
    ASSERT_TRUE(m_database.UpdateView(view));
    EXPECT_EQ(QueryRows(m_path, u"Select Label,NumToShow,HideAfter,Keywords From Views Where ViewID = 3"),
        (std::vector<Row> { { u"Pages", u"12", u"7", u"a,'b'" } }));
}

TEST_F(UpdateTest, PurgeFeedItemsEmptiesTheFeedAndThenItsEnclosureFiles)
{
    AddFeedWithItems(1, u"News");
    AddFeedWithItems(2, u"Other");
    // Only the items go. The feed row stays with its status, but digest and dates are cleared, so
    // nothing in it refers to the removed items any more.
    ASSERT_TRUE(m_database.PurgeFeedItems(1));
    EXPECT_EQ(Count(u"FeedItems Where FeedID = 1"), 0);
    EXPECT_EQ(Count(u"FeedItemShortData Where FeedID = 1") + Count(u"FeedItemLongData Where FeedID = 1")
            + Count(u"FeedItemAudioData Where FeedID = 1") + Count(u"ViewFeedItems Where FeedID = 1"),
        0);
    EXPECT_EQ(QueryRows(m_path, u"Select Status,LastDigestKey,LastDownloadDate,LastFeedDate From Feeds Where FeedID = 1"),
        (std::vector<Row> { { u"2", u"", u"0", u"0" } }));
    auto feed = m_database.GetFeed(1);
    // A stored date of 0 reads back as a day in 1900.
    EXPECT_EQ(feed->LastFeedDate.wYear, 1900);
    EXPECT_FALSE(FileExists(EnclosureFile(11, u"News")));
    EXPECT_FALSE(FileExists(EnclosureFile(12, u"News")));
    EXPECT_TRUE(FileExists(EnclosureFile(21, u"Other")));
    EXPECT_EQ(Count(u"FeedItems"), 2);
}

TEST_F(UpdateTest, DeleteFeedRemovesEveryRowAndTheFiles)
{
    AddFeedWithItems(1, u"News");
    AddFeedWithItems(2, u"Other");
    // AddFeedWithItems links no subscription, so without this row the check on SubscriptionFeeds
    // would pass on an empty table.
    ExecuteRaw(m_path, { u"Insert Into SubscriptionFeeds(SubscriptionID,FeedID) Values(5,1)" });
    ASSERT_TRUE(m_database.DeleteFeed(1));
    for (const char16_t* table : { u"Feeds", u"ViewFeeds", u"ViewFeedItems", u"SubscriptionFeeds", u"FeedItems",
             u"FeedItemShortData", u"FeedItemLongData", u"FeedItemAudioData" })
        EXPECT_EQ(Count(std::u16string(table) + u" Where FeedID = 1"), 0) << ToUtf8(table);
    EXPECT_FALSE(FileExists(EnclosureFile(11, u"News")));
    // The folder that held the files is removed as well, not just emptied.
    EXPECT_FALSE(DirectoryExists(FolderOf(EnclosureFile(11, u"News"))));
    EXPECT_TRUE(FileExists(EnclosureFile(21, u"Other")));
    EXPECT_EQ(Count(u"Feeds"), 1);
}

TEST_F(UpdateTest, DeleteItemRecordsTheKeyOfAListedItem)
{
    AddFeedWithItems(1, u"News");
    // The deletion key is made from the listed item, so the feed's items have to be loaded before
    // DeleteItem.
    ASSERT_TRUE(m_database.LoadFeedItems(1, 0));
    ASSERT_TRUE(m_database.LoadAudio(3, false));
    ASSERT_TRUE(m_database.DeleteItem(11));
    // The key is the MD5 of feed ID, GUID and title written one after another without separators:
    // "1", "g11" and "Title 11". It has to appear both in the table and in the list held in
    // memory.
    const std::u16string key = Md5OfString(u"1g11Title 11");
    EXPECT_EQ(QueryText(m_path, u"Select DeletedKey From DeletedItems"), key);
    EXPECT_EQ(m_database.DeletedKeys(), (std::vector<std::u16string> { key }));
    EXPECT_EQ(Count(u"FeedItems Where FeedItemID = 11") + Count(u"FeedItemShortData Where FeedItemID = 11")
            + Count(u"FeedItemLongData Where FeedItemID = 11") + Count(u"FeedItemAudioData Where FeedItemID = 11")
            + Count(u"ViewFeedItems Where FeedItemID = 11"),
        0);
    EXPECT_FALSE(FileExists(EnclosureFile(11, u"News")));
    EXPECT_TRUE(FileExists(EnclosureFile(12, u"News")));

    // An item that no load listed is deleted without a key.
    ASSERT_TRUE(m_database.LoadFeedItems(2, 0));
    ASSERT_TRUE(m_database.DeleteItem(12));
    EXPECT_EQ(Count(u"DeletedItems"), 1);
    EXPECT_EQ(Count(u"FeedItems"), 0);

    // Reading the keys back from the table must give the same single key, so the load replaces the
    // list in memory instead of adding to it.
    ASSERT_TRUE(m_database.LoadDeletedKeys());
    EXPECT_EQ(m_database.DeletedKeys(), (std::vector<std::u16string> { key }));
}

TEST_F(UpdateTest, DeleteAudioRemovesTheRowAndTheFileOnly)
{
    AddFeedWithItems(1, u"News");
    // The audio list is loaded before the delete, as in the item test above.
    ASSERT_TRUE(m_database.LoadAudio(1, false));
    ASSERT_TRUE(m_database.DeleteAudio(11));
    EXPECT_EQ(Count(u"FeedItemAudioData Where FeedItemID = 11"), 0);
    EXPECT_FALSE(FileExists(EnclosureFile(11, u"News")));
    EXPECT_EQ(Count(u"FeedItems"), 2);
}

TEST_F(UpdateTest, DeleteSubscriptionRemovesItsFeedsButKeepsItsViewAndFiles)
{
    SubscriptionRecord subscription;
    subscription.SubscriptionID = 5;
    subscription.Title = u"List";
    const DWORD viewId = m_database.InsertSubscription(subscription, false);
    AddFeedWithItems(1, u"News");
    AddFeedWithItems(2, u"Other");
    AddFeedWithItems(3, u"Mine");
    // Feeds 1 and 2 belong to the subscription and feed 3 does not, which shows that the delete
    // goes by these links.
    ExecuteRaw(m_path, { u"Insert Into SubscriptionFeeds(SubscriptionID,FeedID) Values(5,1)",
                           u"Insert Into SubscriptionFeeds(SubscriptionID,FeedID) Values(5,2)" });
    ASSERT_TRUE(m_database.DeleteSubscription(5));
    EXPECT_EQ(Count(u"Subscriptions") + Count(u"SubscriptionFeeds"), 0);
    EXPECT_EQ(QueryRows(m_path, u"Select FeedID From Feeds"), (std::vector<Row> { { u"3" } }));
    EXPECT_EQ(Count(u"FeedItems Where FeedID <> 3") + Count(u"ViewFeeds Where FeedID <> 3"), 0);
    // The view made for the subscription outlives it, and so do the enclosure files, whereas
    // DeleteFeed removes the files of its feed.
    EXPECT_EQ(Count(u"Views Where ViewID = " + IntegerToText(viewId)), 1);
    EXPECT_TRUE(FileExists(EnclosureFile(11, u"News")));
}

TEST_F(UpdateTest, PurgeAllItemsSparesDisabledFeedsSettings)
{
    AddFeedWithItems(1, u"News");
    // Status 1 makes this the disabled feed. Its items and files go like the others, but its
    // digest and dates must survive.
    AddFeedWithItems(2, u"Off", 1);
    ASSERT_TRUE(m_database.PurgeAllItems());
    for (const char16_t* table :
        { u"ViewFeedItems", u"FeedItems", u"FeedItemShortData", u"FeedItemLongData", u"FeedItemAudioData" })
        EXPECT_EQ(Count(table), 0) << ToUtf8(table);
    // Feed 2's own date is not known in advance, so the expected row takes it from the table; the
    // check that follows makes sure that it was not cleared to 0.
    EXPECT_EQ(QueryRows(m_path, u"Select FeedID,Status,LastDigestKey,LastFeedDate From Feeds Order By FeedID"),
        (std::vector<Row> { { u"1", u"2", u"", u"0" },
            { u"2", u"1", u"digest", QueryText(m_path, u"Select LastFeedDate From Feeds Where FeedID = 2") } }));
    EXPECT_NE(QueryText(m_path, u"Select LastFeedDate From Feeds Where FeedID = 2"), u"0");
    EXPECT_FALSE(FileExists(EnclosureFile(11, u"News")));
    EXPECT_FALSE(FileExists(EnclosureFile(21, u"Off")));
}

TEST_F(UpdateTest, ViewLinksAreReplacedWhole)
{
    ASSERT_TRUE(m_database.SetViewFeeds(50, { 3, 1, 2 }));
    ASSERT_TRUE(m_database.SetViewFeeds(60, { 1 }));
    // Ordering by rowid shows that the links are stored in the order of the list, 3, 1, 2, and not
    // sorted by ID.
    EXPECT_EQ(QueryRows(m_path, u"Select FeedID,Priority From ViewFeeds Where ViewID = 50 Order By rowid"),
        (std::vector<Row> { { u"3", u"0" }, { u"1", u"0" }, { u"2", u"0" } }));
    // The same replacement seen from the feed: its links to views 50 and 60 are dropped and 70 and
    // 80 take their place.
    ASSERT_TRUE(m_database.SetFeedViews(1, { 70, 80 }));
    EXPECT_EQ(QueryRows(m_path, u"Select ViewID From ViewFeeds Where FeedID = 1 Order By rowid"),
        (std::vector<Row> { { u"70" }, { u"80" } }));
    // An empty list is valid and removes the links that view 50 still had, to feeds 3 and 2.
    ASSERT_TRUE(m_database.SetViewFeeds(50, {}));
    EXPECT_EQ(Count(u"ViewFeeds Where ViewID = 50"), 0);
    ExecuteRaw(m_path, { u"Insert Into ViewFeedItems(ViewID,FeedID,FeedItemID,Priority) Values(70,1,1,0)" });
    // View 70 has link rows but no row in Views; the call still succeeds and clears both link
    // tables.
    ASSERT_TRUE(m_database.DeleteView(70));
    EXPECT_EQ(Count(u"ViewFeeds Where ViewID = 70") + Count(u"ViewFeedItems Where ViewID = 70"), 0);
}

TEST_F(UpdateTest, InsertViewStoresEveryField)
{
    ViewRecord view;
    view.ViewID = 900;
    view.Label = u"Rock 'n' Roll";
    // The two flags get opposite values so that swapped columns would be noticed.
    view.HideRead = true;
    view.DPadSkipRead = false;
    view.SortBy = 2;
    view.Keywords = u"guitar";
    ASSERT_TRUE(m_database.InsertView(view));
    auto stored = m_database.GetView(900);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Label, view.Label);
    EXPECT_TRUE(stored->HideRead);
    EXPECT_FALSE(stored->DPadSkipRead);
    EXPECT_EQ(stored->SortBy, 2);
    // HideAfter was not set above, so 7 is the record's default stored and read back. HasKeywords
    // was not set either; it comes back true for a view with keywords.
    EXPECT_EQ(stored->HideAfter, 7);
    EXPECT_TRUE(stored->HasKeywords);
    EXPECT_NEAR(QueryInt(m_path, u"Select DateEntered From Views Where ViewID = 900"), SystemTimeToSeconds(GetUtcNow()),
        60);
}

}
