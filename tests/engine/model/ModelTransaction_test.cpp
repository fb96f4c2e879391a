// A scope's transaction on the model's database keeps its writes only through an explicit
// Commit: a scope left early keeps nothing, a commit that another client of the file blocks
// or that SQLite cannot finish is reported and keeps nothing, and a transaction that is
// already open stays its owner's. A scope that could not take the lock from the other program
// writes nothing, not even once the lock is free again, and its Commit says so.

#include "engine/model/ModelTransaction.h"

#include "engine/database/FeedDatabaseInternal.h"
#include "engine/model/HeadlineModel.h"
#include "platform/core/Strings.h"
#include "tests/engine/database/DatabaseTestSupport.h"
#include "tests/platform/core/ChildProcess.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr DWORD kFirstFeed = 1;
constexpr DWORD kSecondFeed = 2;
constexpr std::int16_t kStoredStatus = 2;
constexpr std::int16_t kChangedStatus = 1;

class ModelTransactionTest : public DatabaseFileTest {
protected:
    void SetUp() override
    {
        DatabaseFileTest::SetUp();
        ExecuteRaw(m_path, { u"Insert Into Feeds(FeedID,Title,Status) Values(1,'First',2)",
                               u"Insert Into Feeds(FeedID,Title,Status) Values(2,'Second',2)" });
        m_model = std::make_unique<CHeadlineModel>();
        g_pHeadlineModel = m_model.get();
        ASSERT_EQ(Database().OpenDatabase(m_path, true), OpenDatabaseResult::Opened);
    }

    void TearDown() override
    {
        // Whatever a scope did, it left no transaction and no lock behind.
        EXPECT_FALSE(Database().InTransaction());
        EXPECT_FALSE(Database().IsLockHeld());
        g_pHeadlineModel = nullptr;
        m_model.reset();
        EXPECT_EQ(IntegrityCheck(m_path), u"ok");
    }

    CFeedDatabase& Database() { return m_model->Database(); }

    // What another client of the file reads.
    int StoredStatus(DWORD feedId)
    {
        return QueryInt(m_path, u"Select Status From Feeds Where FeedID = " + IntegerToText(feedId));
    }

    void ChangeBothFeeds()
    {
        ASSERT_TRUE(Database().SetFeedStatus(kFirstFeed, kChangedStatus));
        ASSERT_TRUE(Database().SetFeedStatus(kSecondFeed, kChangedStatus));
    }

    // After a scope that stored nothing, the next one stores both rows.
    void ExpectTheNextScopeStores()
    {
        {
            ModelTransaction transaction;
            ChangeBothFeeds();
            EXPECT_TRUE(transaction.Commit());
        }
        EXPECT_EQ(StoredStatus(kFirstFeed), kChangedStatus);
        EXPECT_EQ(StoredStatus(kSecondFeed), kChangedStatus);
    }

    std::unique_ptr<CHeadlineModel> m_model;
};

TEST_F(ModelTransactionTest, ACommittedScopeKeepsBothRows)
{
    {
        ModelTransaction transaction;
        ChangeBothFeeds();
        EXPECT_TRUE(transaction.Commit());
    }
    EXPECT_EQ(StoredStatus(kFirstFeed), kChangedStatus);
    EXPECT_EQ(StoredStatus(kSecondFeed), kChangedStatus);
}

TEST_F(ModelTransactionTest, AScopeLeftWithoutCommitKeepsNeitherRow)
{
    {
        ModelTransaction transaction;
        ChangeBothFeeds();
    }
    EXPECT_EQ(StoredStatus(kFirstFeed), kStoredStatus);
    EXPECT_EQ(StoredStatus(kSecondFeed), kStoredStatus);
}

TEST_F(ModelTransactionTest, ACommitThatAnotherClientBlocksIsReportedAndKeepsNeitherRow)
{
    // A reader of another connection keeps the file past the busy time-out, so the commit
    // cannot get the file to itself.
    SqliteDatabase reader;
    ASSERT_TRUE(reader.Open(m_path, false, SqliteDatabase::OpenMode::ExistingOnly));
    ASSERT_TRUE(reader.Exec(u"Begin Transaction"));
    ASSERT_TRUE(reader.Exec(u"Select Count(*) From Feeds"));
    bool committed = true;
    ::testing::internal::CaptureStderr();
    {
        ModelTransaction transaction;
        ChangeBothFeeds();
        committed = transaction.Commit();
        EXPECT_FALSE(Database().InTransaction());
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reader.Exec(u"Rollback Transaction"));

    EXPECT_FALSE(committed);
    EXPECT_NE(log.find("commit failed"), std::string::npos) << log;
    EXPECT_EQ(StoredStatus(kFirstFeed), kStoredStatus);
    EXPECT_EQ(StoredStatus(kSecondFeed), kStoredStatus);
    // The file is free again: the next scope stores.
    ExpectTheNextScopeStores();
}

TEST_F(ModelTransactionTest, ACommitAfterAFullDiskEndedTheTransactionIsNoSuccess)
{
    bool committed = true;
    {
        ModelTransaction transaction;
        ASSERT_TRUE(Database().SetFeedStatus(kFirstFeed, kChangedStatus));
        // The disk is "full": the file may not grow beyond what it is now, and SQLite ends the
        // transaction when a large write finds no room.
        const int pages = QueryInt(m_path, u"PRAGMA page_count");
        ASSERT_TRUE(ExecuteSql(Database(), u"PRAGMA max_page_count = " + IntegerToText(pages)));
        const unsigned endedBefore = Database().TransactionsEndedBySqlite();
        FeedRecord large;
        large.FeedID = 3;
        large.Title = std::u16string(200000, u'x');
        large.FeedUrl = u"http://feeds.example/large";
        EXPECT_FALSE(Database().InsertFeed(large, 0, 0));
        ASSERT_EQ(Database().TransactionsEndedBySqlite(), endedBefore + 1);
        ASSERT_TRUE(ExecuteSql(Database(), u"PRAGMA max_page_count = 1073741823"));
        ::testing::internal::CaptureStderr();
        committed = transaction.Commit();
        (void)::testing::internal::GetCapturedStderr();
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(StoredStatus(kFirstFeed), kStoredStatus);
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From Feeds"), 2);
}

TEST_F(ModelTransactionTest, AScopeThatCouldNotTakeTheLockWritesNothingPiecemealAndItsCommitFails)
{
    ChildProcess other(ChildProgramPath("FeedDatabaseLock_child"), {});
    ASSERT_EQ(other.Ask("open " + ToUtf8(m_path)), "1");
    ASSERT_EQ(other.Ask("lock"), "locked");
    bool committed = true;
    ::testing::internal::CaptureStderr();
    {
        ModelTransaction transaction;
        // Free again, the lock would let each write store itself alone.
        EXPECT_EQ(other.Ask("release"), "released");
        EXPECT_FALSE(Database().SetFeedStatus(kFirstFeed, kChangedStatus));
        {
            ModelTransaction inner;
            EXPECT_FALSE(Database().SetFeedStatus(kSecondFeed, kChangedStatus));
            EXPECT_FALSE(inner.Commit());
        }
        // Reads go on.
        const std::unique_ptr<FeedRecord> feed = Database().GetFeed(kFirstFeed);
        EXPECT_TRUE(feed && feed->Status == kStoredStatus);
        committed = transaction.Commit();
    }
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(committed);
    EXPECT_NE(log.find("could not begin"), std::string::npos) << log;
    EXPECT_EQ(StoredStatus(kFirstFeed), kStoredStatus);
    EXPECT_EQ(StoredStatus(kSecondFeed), kStoredStatus);
    // The refusal ended with the scope.
    ExpectTheNextScopeStores();
}

// The views a run changed are cleared only once their rebuild is stored: a rebuild that could
// not take the lock leaves them marked for the end of the next run.
TEST_F(ModelTransactionTest, ViewsWhoseRebuildCouldNotTakeTheLockStayMarked)
{
    ChildProcess other(ChildProgramPath("FeedDatabaseLock_child"), {});
    ASSERT_EQ(other.Ask("open " + ToUtf8(m_path)), "1");
    ASSERT_EQ(other.Ask("lock"), "locked");
    ChangedViews views;
    views.Add(true, false, false);
    ::testing::internal::CaptureStderr();
    RebuildChangedViews(views);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(views.items);
    ASSERT_EQ(other.Ask("release"), "released");

    RebuildChangedViews(views);
    EXPECT_FALSE(views.Any());
}

TEST_F(ModelTransactionTest, AnInnerScopeLeavesTheOwnersTransactionToItsOwner)
{
    {
        ModelTransaction owner;
        ASSERT_TRUE(Database().SetFeedStatus(kFirstFeed, kChangedStatus));
        {
            ModelTransaction inner;
            ASSERT_TRUE(Database().SetFeedStatus(kSecondFeed, kChangedStatus));
            // Commits nothing: the owner's transaction is still open, its rows not yet stored.
            EXPECT_TRUE(inner.Commit());
            EXPECT_TRUE(Database().InTransaction());
            EXPECT_EQ(StoredStatus(kSecondFeed), kStoredStatus);
        }
        {
            // Left without Commit, the inner scope does not end the owner's transaction.
            ModelTransaction inner;
        }
        EXPECT_TRUE(Database().InTransaction());
        EXPECT_TRUE(owner.Commit());
    }
    EXPECT_EQ(StoredStatus(kFirstFeed), kChangedStatus);
    EXPECT_EQ(StoredStatus(kSecondFeed), kChangedStatus);
}

TEST_F(ModelTransactionTest, TheInnerScopesWritesGoWithTheOwnersRollBack)
{
    {
        ModelTransaction owner;
        ModelTransaction inner;
        ChangeBothFeeds();
        EXPECT_TRUE(inner.Commit());
    }
    EXPECT_EQ(StoredStatus(kFirstFeed), kStoredStatus);
    EXPECT_EQ(StoredStatus(kSecondFeed), kStoredStatus);
}

TEST_F(ModelTransactionTest, ADownloadRunsTransactionStaysOpenAcrossAScope)
{
    // A run keeps the lock and one transaction of its own and commits it itself.
    Database().holdLock = true;
    ASSERT_TRUE(Database().AcquireDatabaseLock());
    ASSERT_TRUE(Database().BeginTransaction());
    {
        ModelTransaction transaction;
        ChangeBothFeeds();
        EXPECT_TRUE(transaction.Commit());
    }
    {
        ModelTransaction transaction(ModelTransaction::Hold::Yes);
    }
    EXPECT_TRUE(Database().InTransaction());
    EXPECT_TRUE(Database().IsLockHeld());
    EXPECT_EQ(StoredStatus(kFirstFeed), kStoredStatus);
    ASSERT_TRUE(Database().CommitTransaction());
    Database().holdLock = false;
    Database().ReleaseDatabaseLock();
    EXPECT_EQ(StoredStatus(kFirstFeed), kChangedStatus);
    EXPECT_EQ(StoredStatus(kSecondFeed), kChangedStatus);
}

}  // namespace
