// Writes that SQLite refuses: an operation reports them as failed instead of success, a failed
// feed update leaves nothing of itself behind, a lock held by another client of the file fails
// the operation, and a transaction that SQLite ended by itself (a full disk) is known to be
// gone, so the next one really begins and commits.

#include "engine/database/FeedDatabase.h"

#include "engine/database/FeedDatabaseInternal.h"
#include "platform/core/Strings.h"
#include "tests/engine/database/DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr DWORD kFeed = 100;

// Item n gets the guid "gn", so no two items share one, and a description of textLength copies of
// the letter 'a' + n % 26: item 1 is all b, item 26 all a. A large textLength makes a feed that
// outgrows the file.
std::string RssWithItems(int count, std::size_t textLength)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
                      "<title>Harbour</title><link>http://harbour.example/</link><description>d</description>\n";
    for (int item = 1; item <= count; ++item) {
        const std::string number = std::to_string(item);
        xml += "<item><title>Item " + number + "</title><guid>g" + number + "</guid><description>"
            + std::string(textLength, char('a' + item % 26)) + "</description></item>\n";
    }
    return xml + "</channel></rss>\n";
}

FeedRecord Feed(DWORD feedId)
{
    FeedRecord feed;
    feed.FeedID = feedId;
    feed.Title = u"Feed " + IntegerToText(feedId);
    feed.FeedUrl = u"http://feeds.example/" + IntegerToText(feedId);
    return feed;
}

// Each test starts with feed 100 in an open database and a three-item feed file on disk that has
// not been stored yet. The helpers read the file through m_path over a connection of their own, so
// they see what was committed and not what m_database believes.
class FailedWritesTest : public DatabaseFileTest {
protected:
    void SetUp() override
    {
        DatabaseFileTest::SetUp();
        AutoPurgeFeedData = false;
        ASSERT_EQ(m_database.OpenDatabase(m_path, true), OpenDatabaseResult::Opened);
        ASSERT_TRUE(m_database.InsertFeed(Feed(kFeed), 0, 0));
        WriteWholeFile(ToUtf8(m_feedFile), RssWithItems(3, 100));
    }

    // Runs after each test, so a refused write must also leave no lock, no open transaction and a
    // file that passes SQLite's integrity check.
    void TearDown() override
    {
        EXPECT_FALSE(m_database.IsLockHeld());
        EXPECT_FALSE(m_database.InTransaction());
        EXPECT_EQ(IntegrityCheck(m_path), u"ok");
    }

    // The text is pasted behind "From", so it may carry a condition, as in "Feeds Where FeedID =
    // 200".
    int Count(const std::u16string& from) { return QueryInt(m_path, u"Select Count(*) From " + from); }
    std::u16string Digest() { return QueryText(m_path, u"Select LastDigestKey From Feeds Where FeedID = 100"); }
    bool Update() { return m_database.UpdateFeedFromFile(kFeed, m_feedFile, nullptr); }

    // Must stay above m_feedFile, whose initializer uses it: members are initialized in the order
    // of their declaration.
    TemporaryFolder m_files;
    std::u16string m_feedFile = m_files.File16("feed.xml");
    CFeedDatabase m_database;
};

// --- Refused writes report failure ------------------------------------------------------------------

struct RefusedWrite {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    const char16_t* damage;   // makes SQLite refuse the write
    std::function<bool(CFeedDatabase&)> write;
};

// Adds the parameter to the existing fixture; WithParamInterface brings no second testing::Test
// base with it.
class RefusedWriteTest : public FailedWritesTest, public ::testing::WithParamInterface<RefusedWrite> { };

// The damage is done after SetUp has opened the database, so opening succeeds and only the write
// under test meets it.
TEST_P(RefusedWriteTest, AWriteThatSqliteRefusesIsNoSuccess)
{
    ExecuteRaw(m_path, { GetParam().damage });
    EXPECT_FALSE(GetParam().write(m_database));
}

INSTANTIATE_TEST_SUITE_P(Writes, RefusedWriteTest,
    ::testing::Values(
        // A column the statement names is missing: the prepare fails.
        RefusedWrite { "InsertFeedWithoutItsColumn", u"Alter Table Feeds Drop Column ReadAfter",
            [](CFeedDatabase& database) { return database.InsertFeed(Feed(200), 0, 0); } },
        RefusedWrite { "InsertViewWithoutItsColumn", u"Alter Table Views Drop Column Keywords",
            [](CFeedDatabase& database) {
                ViewRecord view;
                view.ViewID = 300;
                return database.InsertView(view);
            } },
        // The step fails.
        RefusedWrite { "SetFeedStatusRefusedByTheFile",
            u"Create Trigger Refuse Before Update On Feeds Begin Select Raise(Abort, 'refused'); End",
            [](CFeedDatabase& database) { return database.SetFeedStatus(kFeed, 1); } },
        RefusedWrite { "SetViewFeedsRefusedByTheFile",
            u"Create Trigger Refuse Before Insert On ViewFeeds Begin Select Raise(Abort, 'refused'); End",
            [](CFeedDatabase& database) { return database.SetViewFeeds(100, { kFeed }); } },
        RefusedWrite { "FeedUpdateRefusedByTheFile",
            u"Create Trigger Refuse Before Insert On FeedItemShortData Begin Select Raise(Abort, 'refused'); End",
            [](CFeedDatabase& database) {
                // The lambda captures nothing and cannot reach the fixture's feed file, so it
                // writes one of its own. The folder lives until the return value has been
                // computed.
                TemporaryFolder files;
                WriteWholeFile(files.File("feed.xml"), RssWithItems(2, 10));
                return database.UpdateFeedFromFile(kFeed, files.File16("feed.xml"), nullptr);
            } }),
    [](const auto& info) { return std::string(info.param.name); });

// --- A failed feed update is undone whole -------------------------------------------------------------

TEST_F(FailedWritesTest, AFeedUpdateThatFailsHalfWayLeavesNothingOfItself)
{
    // The feed row and the first item row are written before the refused text.
    ExecuteRaw(m_path, { u"Create Trigger Refuse Before Insert On FeedItemShortData Begin "
                         u"Select Raise(Abort, 'refused'); End" });

    // Raise(Abort) takes back only the refused statement and leaves the transaction open. The rows
    // written before it disappear only if the update undoes them itself.
    EXPECT_FALSE(Update());

    EXPECT_EQ(Digest(), u"");
    EXPECT_EQ(Count(u"FeedItems"), 0);
    // The next download finds the feed changed and stores it whole.
    ExecuteRaw(m_path, { u"Drop Trigger Refuse" });
    // The feed file is the same as in the failed attempt. Had the digest of that attempt stayed,
    // the update could take the feed for unchanged.
    EXPECT_TRUE(Update());
    EXPECT_EQ(Count(u"FeedItems"), 3);
    EXPECT_EQ(Count(u"FeedItemShortData"), 3);
}

// Feed 200 is written before the refused update and must survive it, so the undo has to stop where
// the update began and may not roll back the caller's transaction.
TEST_F(FailedWritesTest, InsideACallersTransactionOnlyTheFailedUpdateIsUndone)
{
    ExecuteRaw(m_path, { u"Create Trigger Refuse Before Insert On FeedItemShortData Begin "
                         u"Select Raise(Abort, 'refused'); End" });
    // With holdLock set the lock outlasts each operation, so the insert, the update and the commit
    // share one hold. The flag is cleared before the release that ends it.
    m_database.holdLock = true;
    ASSERT_TRUE(m_database.AcquireDatabaseLock());
    ASSERT_TRUE(m_database.BeginTransaction());
    ASSERT_TRUE(m_database.InsertFeed(Feed(200), 0, 0));

    EXPECT_FALSE(Update());
    EXPECT_TRUE(m_database.InTransaction());
    ASSERT_TRUE(m_database.CommitTransaction());
    m_database.holdLock = false;
    m_database.ReleaseDatabaseLock();

    EXPECT_EQ(Count(u"Feeds Where FeedID = 200"), 1);
    EXPECT_EQ(Digest(), u"");
    EXPECT_EQ(Count(u"FeedItems"), 0);
}

TEST_F(FailedWritesTest, AnItemPageThatFailsHalfWayLeavesNoPartOfItself)
{
    ASSERT_TRUE(Update());
    // Picks one of the three items that the update has just stored.
    const DWORD item = DWORD(QueryInt(m_path, u"Select Max(FeedItemID) From FeedItems"));
    // The page's text rows are written before the item's flag is refused.
    ExecuteRaw(m_path, { u"Create Trigger Refuse Before Update On FeedItems Begin Select Raise(Abort, 'refused'); End" });
    const std::u16string page = m_files.File16("page.htm");
    WriteWholeFile(ToUtf8(page), "<html><body>" + std::string(70000, 'p') + "</body></html>");

    EXPECT_FALSE(m_database.StoreExtendedData(kFeed, item, page, u"http://harbour.example/item"));

    // Nothing refuses the inserts into this table, so zero rows means that they were taken back
    // once the change to FeedItems had failed.
    EXPECT_EQ(Count(u"FeedItemLongData"), 0);
}

// --- Another client of the file holds it ------------------------------------------------------------

TEST_F(FailedWritesTest, AWriteLockOfAnotherClientFailsTheOperationInsteadOfSkippingIt)
{
    SqliteDatabase other;
    ASSERT_TRUE(other.Open(m_path, false, SqliteDatabase::OpenMode::ExistingOnly));
    // An immediate transaction takes SQLite's write lock at once. The writes below are therefore
    // refused by SQLite itself, not by the lock that the database object takes around its
    // operations.
    ASSERT_TRUE(other.Exec(u"Begin Immediate Transaction"));

    EXPECT_FALSE(m_database.InsertFeed(Feed(200), 0, 0));
    EXPECT_FALSE(m_database.SetFeedStatus(kFeed, 1));
    EXPECT_FALSE(Update());
    EXPECT_FALSE(m_database.IsLockHeld());

    ASSERT_TRUE(other.Exec(u"Rollback Transaction"));
    // The same object goes on without being reopened, so the refusals have left nothing in it that
    // blocks later work.
    EXPECT_TRUE(m_database.InsertFeed(Feed(200), 0, 0));
    EXPECT_TRUE(Update());
    // Feed 100 from SetUp and feed 200, which was stored only by the second attempt.
    EXPECT_EQ(Count(u"Feeds"), 2);
    EXPECT_EQ(Count(u"FeedItems"), 3);
}

TEST_F(FailedWritesTest, AnExclusiveLockOfAnotherClientFailsAQueryToo)
{
    SqliteDatabase other;
    ASSERT_TRUE(other.Open(m_path, false, SqliteDatabase::OpenMode::ExistingOnly));
    // Unlike an immediate transaction, an exclusive one also keeps readers out of a file with a
    // rollback journal, so even loading must report failure.
    ASSERT_TRUE(other.Exec(u"Begin Exclusive Transaction"));

    EXPECT_FALSE(m_database.LoadFeeds(false));

    ASSERT_TRUE(other.Exec(u"Rollback Transaction"));
    ASSERT_TRUE(m_database.LoadFeeds(false));
    EXPECT_EQ(m_database.FeedCache().size(), 1u);
}

// --- A transaction that SQLite ended by itself --------------------------------------------------------

TEST_F(FailedWritesTest, AFullDiskEndsTheTransactionAndTheNextOneReallyCommits)
{
    // 40 items of 3000 letters are 120,000 bytes of text, far more than the free space inside the
    // small file can take.
    WriteWholeFile(ToUtf8(m_feedFile), RssWithItems(40, 3000));
    m_database.holdLock = true;
    ASSERT_TRUE(m_database.AcquireDatabaseLock());
    ASSERT_TRUE(m_database.BeginTransaction());
    ASSERT_TRUE(m_database.InsertFeed(Feed(200), 0, 0));
    // The disk is "full": the file may not grow beyond what it is now.
    const int pages = QueryInt(m_path, u"PRAGMA page_count");
    // The limit belongs to a connection and is not stored in the file, so it has to be set through
    // m_database and not through the path.
    ASSERT_TRUE(ExecuteSql(m_database, u"PRAGMA max_page_count = " + IntegerToText(pages)));
    // Taken before the failure, so the check below rests on the increase by one and not on the
    // absolute count.
    const unsigned endedBefore = m_database.TransactionsEndedBySqlite();

    EXPECT_FALSE(Update());

    // SQLite rolled the whole transaction back; the object knows it.
    EXPECT_FALSE(m_database.InTransaction());
    EXPECT_EQ(m_database.TransactionsEndedBySqlite(), endedBefore + 1);
    // The limit would still apply to this connection, and the new transaction could run into it
    // again.
    ASSERT_TRUE(ExecuteSql(m_database, u"PRAGMA max_page_count = 1073741823"));
    // A second begin inside an open transaction starts nothing new. If the object still believed
    // in the lost one, this call would succeed without a real transaction behind it.
    ASSERT_TRUE(m_database.BeginTransaction());
    ASSERT_TRUE(m_database.InsertFeed(Feed(300), 0, 0));
    EXPECT_TRUE(m_database.CommitTransaction());
    m_database.holdLock = false;
    m_database.ReleaseDatabaseLock();

    // Feed 200 had been inserted successfully, but in the transaction that SQLite threw away, so
    // it is gone as well.
    EXPECT_EQ(Count(u"Feeds Where FeedID = 200"), 0);
    EXPECT_EQ(Count(u"Feeds Where FeedID = 300"), 1);
    EXPECT_EQ(Count(u"FeedItems"), 0);
}

} // namespace
