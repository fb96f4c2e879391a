/*
 * Takes a CFeedDatabase through opening, transactions, locking, disconnecting and closing, and
 * checks the outcome both on the object and from outside, by reading the file over another
 * connection or by asking a second process. A table of file states and user answers covers the
 * results of OpenDatabase; the later tests start from a database that is already open. Work under
 * a hold keeps one order: set holdLock, run the operations, commit, clear holdLock, then release
 * the lock. The thread tests share one object, while the process tests share only the lock and the
 * file with a child that answers text commands.
 */
#include "engine/database/FeedDatabase.h"

#include "engine/system/SettingsStore.h"
#include "engine/system/SystemHelpers.h"
#include "platform/core/Files.h"
#include "tests/engine/database/DatabaseTestSupport.h"
#include "tests/platform/core/ChildProcess.h"
#include "tests/platform/core/TimeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Measures real time on a clock that never jumps back, for the deadline in the thread test.
double SecondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// --- The OpenDatabase result matrix ---------------------------------------------------------

enum class FileKind { Current, OtherVersion, Missing, EmptyPath, EmptyFile, NoVersionTable, NotADatabase };

// One row of the matrix: the state of the file, how the user replies, and what must come of it.
struct OpenCase {
    const char* name;
    FileKind file;
    // When set, a file of another version is refused without a question: the row that sets it has
    // IDYES waiting and still expects OtherVersion and no message box.
    bool noUpgradePrompt;
    int answer;   // to the update question
    OpenDatabaseResult expected;
    // Captions of all message boxes in the order shown; an empty list means that the user is not
    // disturbed.
    std::vector<std::u16string> expectedCaptions;
    bool backupWritten = false;
};

class OpenDatabaseMatrix : public ::testing::TestWithParam<OpenCase> {
protected:
    // Makes the file for one row and returns its path, which for Missing leads to nothing. It uses
    // EXPECT throughout because the ASSERT macros need a function that returns void.
    std::u16string MakeFile(FileKind kind)
    {
        const std::string file = m_device.Folder().File("rss.rsdb");
        const std::u16string path = FromUtf8(file);
        switch (kind) {
        case FileKind::Current:
            EXPECT_TRUE(CFeedDatabase::CreateDatabase(path, false, false));
            break;
        case FileKind::OtherVersion:
            EXPECT_TRUE(CFeedDatabase::CreateDatabase(path, false, false));
            // A new file carries version 2.2, so changing the row is enough to make it look like a
            // file of another version.
            ExecuteRaw(path, { u"Update VersionInfo Set VersionNumber = '2.1'" });
            break;
        case FileKind::Missing:
            break;
        case FileKind::EmptyPath:
            return u"";
        case FileKind::EmptyFile:
            WriteWholeFile(file, "");
            break;
        // A sound SQLite file without the VersionInfo table. The braces close the connection
        // before the path is used, and they are needed because later case labels may not jump past
        // the initialization of a local object.
        case FileKind::NoVersionTable: {
            SqliteDatabase database;
            EXPECT_TRUE(database.Open(path, false));
            EXPECT_TRUE(database.Exec(u"Create Table Other(Value int)"));
            break;
        }
        case FileKind::NotADatabase:
            WriteWholeFile(file, std::string(8192, 'x'));
            break;
        }
        return path;
    }

    TemporaryDeviceFolder m_device;
    ScopedResponder m_responder;
};

// Runs one row: records the bytes, opens the file, then compares the result, the state of the
// object, the message boxes and the file with what the row expects.
TEST_P(OpenDatabaseMatrix, GivesTheResultAndLeavesTheFileAsItWas)
{
    const OpenCase& situation = GetParam();
    const std::u16string path = MakeFile(situation.file);
    const std::optional<std::string> before = path.empty() ? std::nullopt : ReadFileBytes(path);
    // The answer is queued even for rows that ask nothing. Whether a question came up is shown by
    // the captions alone.
    m_responder->QueueAnswers({ situation.answer });

    CFeedDatabase database;
    database.noUpgradePrompt = situation.noUpgradePrompt;
    EXPECT_EQ(database.OpenDatabase(path, true), situation.expected);

    const bool opened = situation.expected == OpenDatabaseResult::Opened;
    EXPECT_EQ(database.IsOpen(), opened);
    // Opening gives the lock back whatever the result, while the connection stays after a success.
    EXPECT_FALSE(database.IsLockHeld());
    EXPECT_EQ(database.IsConnected(), opened);
    if (situation.expected == OpenDatabaseResult::NotAvailable) {
        EXPECT_EQ(database.DatabasePath(), u"");
    }
    std::vector<std::u16string> captions;
    for (const auto& box : m_responder->Boxes())
        captions.push_back(box.caption);
    EXPECT_EQ(captions, situation.expectedCaptions);
    // Opening never makes a database file and never changes the one it opens, except that a
    // file of another version that the user accepts is backed up and converted.
    if (situation.backupWritten) {
        EXPECT_EQ(QueryText(path, u"Select VersionNumber From VersionInfo"), u"2.2");
    } else if (!path.empty()) {
        // Compared inside EXPECT_TRUE, so a mismatch does not print the whole file.
        EXPECT_TRUE(ReadFileBytes(path) == before);
    }
    // The backup may exist only after an accepted update; a declined one must not leave it behind.
    EXPECT_EQ(FileExists(m_device.Folder().File16("rssConvertBAK.lfbk")), situation.backupWritten);
}

INSTANTIATE_TEST_SUITE_P(Files, OpenDatabaseMatrix,
    ::testing::Values(OpenCase { "CurrentVersion", FileKind::Current, false, IDNO, OpenDatabaseResult::Opened, {} },
        OpenCase { "MissingFile", FileKind::Missing, false, IDNO, OpenDatabaseResult::NotAvailable, {} },
        OpenCase { "EmptyPath", FileKind::EmptyPath, false, IDNO, OpenDatabaseResult::NotAvailable, {} },
        OpenCase { "EmptyFile", FileKind::EmptyFile, false, IDNO, OpenDatabaseResult::NotAvailable, {} },
        OpenCase { "NoVersionTable", FileKind::NoVersionTable, false, IDNO, OpenDatabaseResult::NotAvailable, {} },
        OpenCase { "NotADatabase", FileKind::NotADatabase, false, IDNO, OpenDatabaseResult::NotAvailable, {} },
        OpenCase { "OtherVersionInThePlugIn", FileKind::OtherVersion, true, IDYES, OpenDatabaseResult::OtherVersion,
            {} },
        OpenCase { "OtherVersionDeclined", FileKind::OtherVersion, false, IDNO, OpenDatabaseResult::OtherVersion,
            { u"Database Update Required" } },
        OpenCase { "OtherVersionAccepted", FileKind::OtherVersion, false, IDYES, OpenDatabaseResult::Opened,
            { u"Database Update Required" }, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenDatabase, TheUpdateQuestionNamesTheBackupBesideTheFileAfterTellingTheToday)
{
    TemporaryDeviceFolder device;
    ScopedResponder responder;
    RecordingDispatcher dispatcher;
    SetMessageDispatcher(&dispatcher);
    // The window has to be known to the dispatcher and its handle has to stand in the settings
    // under Today, HWND. From these two the open call finds whom to tell.
    dispatcher.AddWindow(77);
    CSettingsStore settings;
    settings.Open(u"Orrinvale", u"Lumenfeed");
    settings.SetInt(u"Today", u"HWND", 77);
    const std::u16string path = device.Folder().File16("rss.rsdb");
    ASSERT_TRUE(CFeedDatabase::CreateDatabase(path, false, false));
    ExecuteRaw(path, { u"Update VersionInfo Set VersionNumber = '2.1'" });

    CFeedDatabase database;
    EXPECT_EQ(database.OpenDatabase(path, true), OpenDatabaseResult::OtherVersion);
    // The dispatcher is a local object, so it is taken out of use before the test ends and
    // destroys it.
    SetMessageDispatcher(nullptr);

    const auto messages = dispatcher.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].window, 77u);
    EXPECT_EQ(messages[0].message, WM_USER_RELEASE_DATABASE);
    ASSERT_FALSE(responder->Boxes().empty());
    EXPECT_EQ(responder->Boxes()[0].text,
        u"The Database structure needs to be updated.  This may take several minutes.\n\nA Backup file will be created "
        u"at...\n"
            + device.Folder().File16("rssConvertBAK.lfbk") + u"\n\nDo you want to update the database?");
    // Masked with MB_YESNO because the type can carry other flags, such as an icon, beside the
    // buttons.
    EXPECT_EQ(responder->Boxes()[0].type & MB_YESNO, MB_YESNO);
    // The file keeps its version until a backup makes the update safe.
    EXPECT_EQ(QueryText(path, u"Select VersionNumber From VersionInfo"), u"2.1");
}

TEST(OpenDatabase, AFileOfAnotherVersionIsRefusedWhenItsBackupCannotBeWritten)
{
    TemporaryDeviceFolder device;
    ScopedResponder responder;
    const std::u16string path = device.Folder().File16("rss.rsdb");
    ASSERT_TRUE(CFeedDatabase::CreateDatabase(path, false, false));
    ExecuteRaw(path, { u"Update VersionInfo Set VersionNumber = '2.1'" });
    // A folder where the backup should go: no file can be written there.
    const std::u16string backupPath = device.Folder().File16("rssConvertBAK.lfbk");
    ASSERT_TRUE(CreateDirectory(backupPath));
    // The user agrees to the update, so the refusal below comes from the failed backup and not
    // from the answer.
    responder->QueueAnswers({ IDYES });

    CFeedDatabase database;
    EXPECT_EQ(database.OpenDatabase(path, true), OpenDatabaseResult::OtherVersion);

    const auto boxes = responder->Boxes();
    // First the question, then the report that the backup could not be made.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, u"Database Update Required");
    EXPECT_EQ(boxes[1].text,
        u"The Backup file could not be created at...\n" + backupPath
            + u"\n\nThe database has not been updated and cannot be opened.");
    EXPECT_FALSE(database.IsOpen());
    EXPECT_FALSE(database.IsLockHeld());
    EXPECT_EQ(QueryText(path, u"Select VersionNumber From VersionInfo"), u"2.1");
    // The failed attempt must not remove or replace what already stands at the backup's place.
    EXPECT_TRUE(DirectoryExists(backupPath));
}

// --- Connection, transactions, missing file ----------------------------------------------------

class OpenedDatabaseTest : public DatabaseFileTest {
protected:
    void SetUp() override
    {
        DatabaseFileTest::SetUp();
        ASSERT_EQ(m_database.OpenDatabase(m_path, true), OpenDatabaseResult::Opened);
    }

    // Counts the links in ViewFeeds, not the rows of Feeds. It reads over a connection of its own,
    // so links of an open transaction do not show.
    int FeedCount() { return QueryInt(m_path, u"Select Count(*) From ViewFeeds"); }

    CFeedDatabase m_database;
};

TEST_F(OpenedDatabaseTest, TwoBeginsAndOneCommitCommitOnce)
{
    m_database.holdLock = true;
    ASSERT_TRUE(m_database.BeginTransaction());
    // Joins the transaction that is already open and adds no level, so the single commit below
    // ends it.
    ASSERT_TRUE(m_database.BeginTransaction());
    ASSERT_TRUE(m_database.SetViewFeeds(1, { 10, 11 }));
    // The inner operation ran inside the caller's transaction and left it open.
    EXPECT_TRUE(m_database.InTransaction());
    EXPECT_TRUE(m_database.CommitTransaction());
    EXPECT_FALSE(m_database.InTransaction());
    EXPECT_EQ(FeedCount(), 2);
    // With nothing left to commit the call still succeeds, as long as the database is open.
    EXPECT_TRUE(m_database.CommitTransaction());
    m_database.holdLock = false;
    m_database.ReleaseDatabaseLock();
    EXPECT_FALSE(m_database.IsLockHeld());
}

TEST_F(OpenedDatabaseTest, AnOperationNeverCommitsTheCallersTransaction)
{
    // No explicit acquire is needed: the first call takes the lock, and the flag keeps it from
    // being given back afterwards.
    m_database.holdLock = true;
    ASSERT_TRUE(m_database.BeginTransaction());
    ASSERT_TRUE(m_database.SetViewFeeds(1, { 10 }));
    // Three different operations run in a row, since each of them could end the transaction by
    // mistake.
    ASSERT_TRUE(m_database.DeleteView(3));
    ASSERT_TRUE(m_database.PurgeFeedItems(10));
    EXPECT_TRUE(m_database.InTransaction());
    // Another connection does not see the uncommitted links yet.
    EXPECT_EQ(FeedCount(), 0);
    ASSERT_TRUE(m_database.CommitTransaction());
    EXPECT_EQ(FeedCount(), 1);
    m_database.holdLock = false;
    m_database.ReleaseDatabaseLock();
}

TEST_F(OpenedDatabaseTest, AFailedCommitIsReportedAndNoTransactionOutlivesTheLock)
{
    m_database.holdLock = true;
    ASSERT_TRUE(m_database.BeginTransaction());
    ASSERT_TRUE(m_database.SetViewFeeds(1, { 10 }));
    {
        // A reader in the middle of a query keeps SQLite from committing.
        SqliteDatabase reader;
        ASSERT_TRUE(reader.Open(m_path, false));
        SqliteStatement reading;
        ASSERT_TRUE(reading.Prepare(u"Select ViewID From Views", &reader));
        // Stops on the first of several rows, so the statement stays unfinished and its connection
        // keeps a read lock on the file.
        ASSERT_TRUE(reading.Next());

        EXPECT_FALSE(m_database.CommitTransaction());
        // A failed commit leaves the transaction open, so the caller could try again; it is the
        // release of the lock that rolls it back.
        EXPECT_TRUE(m_database.InTransaction());
        m_database.holdLock = false;
        m_database.ReleaseDatabaseLock();
        EXPECT_FALSE(m_database.IsLockHeld());
        EXPECT_FALSE(m_database.InTransaction());
    }
    // The commit could not happen, so the work was rolled back rather than left hanging.
    EXPECT_EQ(FeedCount(), 0);
    EXPECT_EQ(IntegrityCheck(m_path), u"ok");
    // Shows that the object can still write after the rollback, now that the reader is gone.
    EXPECT_TRUE(m_database.SetViewFeeds(1, { 12 }));
    EXPECT_EQ(FeedCount(), 1);
}

TEST_F(OpenedDatabaseTest, AnOperationWhoseCommitFailsReturnsFalseAndChangesNothing)
{
    ASSERT_TRUE(m_database.SetViewFeeds(1, { 10 }));
    {
        SqliteDatabase reader;
        ASSERT_TRUE(reader.Open(m_path, false));
        SqliteStatement reading;
        ASSERT_TRUE(reading.Prepare(u"Select ViewID From Views", &reader));
        ASSERT_TRUE(reading.Next());
        // No caller holds a transaction here, so the operation commits its own. When that fails it
        // must also roll back, with no release by a caller to do it.
        EXPECT_FALSE(m_database.SetViewFeeds(1, { 20, 21, 22 }));
        EXPECT_FALSE(m_database.InTransaction());
    }
    // The file still lists feed 10 alone; none of 20, 21 and 22 got through.
    EXPECT_EQ(QueryRows(m_path, u"Select FeedID From ViewFeeds"), (std::vector<Row> { { u"10" } }));
}

TEST_F(OpenedDatabaseTest, ADeletedFileIsReportedOnceAndEveryOperationFails)
{
    ASSERT_TRUE(DeleteFile(m_path));
    EXPECT_FALSE(m_database.LoadViews());
    EXPECT_FALSE(m_database.SetFeedStatus(1, 2));
    // A count has no separate sign of failure, so it comes back as 0.
    EXPECT_EQ(m_database.CountFeedItems(1, 0), 0);
    const auto boxes = m_responder->Boxes();
    // Three operations have failed by now, but the user is told only once.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Missing Database");
    EXPECT_EQ(boxes[0].text, u"The database is no longer connected to..." + m_path + u"\n\nPlease, Re-open the database.");
    EXPECT_FALSE(m_database.IsLockHeld());
}

TEST_F(OpenedDatabaseTest, SeriousFailuresMakeTheOperationFail)
{
    // Damage every page after the first while the file is open.
    const auto size = FileSize(m_path).value_or(0);
    // Makes sure that there is something to damage beyond the first 4096 bytes. A missing file
    // counts as size 0 and ends the test here, before its bytes are used.
    ASSERT_GT(size, 8192u);
    std::string bytes = *ReadFileBytes(m_path);
    // Starts at 4096 so that SQLite's file header at the start stays whole and the damage is met
    // in the pages behind it.
    for (std::size_t i = 4096; i < bytes.size(); ++i)
        bytes[i] = char(0xA5);
    WriteWholeFile(ToUtf8(m_path), bytes);

    EXPECT_FALSE(m_database.LoadFeeds(false));
    EXPECT_FALSE(m_database.LoadViewItems(1, false));
    EXPECT_FALSE(m_database.SetViewFeeds(1, { 10 }));
    EXPECT_FALSE(m_database.IsLockHeld());
    EXPECT_FALSE(m_database.InTransaction());
}

TEST_F(OpenedDatabaseTest, CloseForgetsThePathAndOperationsFailAtOnce)
{
    EXPECT_TRUE(m_database.CloseDatabase());
    EXPECT_FALSE(m_database.IsOpen());
    EXPECT_FALSE(m_database.IsConnected());
    EXPECT_EQ(m_database.DatabasePath(), u"");
    EXPECT_FALSE(m_database.LoadViews());
    EXPECT_FALSE(m_database.BeginTransaction());
    // With no transaction open, a commit succeeds on an open database but fails on a closed one.
    EXPECT_FALSE(m_database.CommitTransaction());
    EXPECT_EQ(m_database.GetDatabaseVersion(), u"");
}

TEST_F(OpenedDatabaseTest, GetDatabaseVersionReadsTheVersionRow)
{
    EXPECT_EQ(m_database.GetDatabaseVersion(), u"2.2");
    ExecuteRaw(m_path, { u"Delete From VersionInfo" });
    // The version is read again on each call: without its row the result is empty, not the 2.2
    // returned before.
    EXPECT_EQ(m_database.GetDatabaseVersion(), u"");
}

TEST_F(OpenedDatabaseTest, DisconnectKeepsAConnectionThatIsToBeKept)
{
    // Reports success although the connection stays, because keepConnected is still set.
    EXPECT_TRUE(m_database.DisconnectDatabase());
    EXPECT_TRUE(m_database.IsConnected());
    // The plug-in's release handler clears the flag first; the next access reconnects.
    m_database.keepConnected = false;
    EXPECT_TRUE(m_database.DisconnectDatabase());
    EXPECT_FALSE(m_database.IsConnected());
    // Needs no new OpenDatabase: the path outlives a disconnect, unlike a close, and the operation
    // connects by itself.
    EXPECT_TRUE(m_database.LoadViews());
    EXPECT_TRUE(m_database.IsConnected());
    EXPECT_EQ(m_database.ViewCache().size(), 4u);
}

TEST_F(OpenedDatabaseTest, CompactTellsALiveTodayWindowAndSkipsADeadOne)
{
    RecordingDispatcher dispatcher;
    SetMessageDispatcher(&dispatcher);
    CSettingsStore settings;
    settings.Open(u"Orrinvale", u"Lumenfeed");
    settings.SetInt(u"Today", u"HWND", 91);

    // The settings name window 91, but the dispatcher does not know it yet. Compacting goes ahead
    // and sends nothing.
    EXPECT_TRUE(m_database.CompactDatabase());
    EXPECT_TRUE(dispatcher.Messages().empty());
    dispatcher.AddWindow(91);
    EXPECT_TRUE(m_database.CompactDatabase());
    SetMessageDispatcher(nullptr);

    // Two compactions gave one message, the one sent after the window had been added.
    ASSERT_EQ(dispatcher.Messages().size(), 1u);
    EXPECT_EQ(dispatcher.Messages()[0].message, WM_USER_RELEASE_DATABASE);
    EXPECT_FALSE(m_database.IsLockHeld());
    EXPECT_EQ(IntegrityCheck(m_path), u"ok");
}

// --- Nested acquisitions ------------------------------------------------------------------------

TEST_F(OpenedDatabaseTest, NestedAcquisitionsKeepTheOuterHold)
{
    {
        // Takes the lock for the block and gives it back in its destructor, so the depth is 0
        // again after the closing brace.
        DatabaseLockGuard outer(m_database);
        ASSERT_TRUE(outer);
        EXPECT_EQ(m_database.LockDepth(), 1);
        EXPECT_TRUE(m_database.LoadViews());
        EXPECT_TRUE(m_database.SetViewFeeds(1, { 10 }));
        EXPECT_TRUE(m_database.PurgeFeedItems(10));
        EXPECT_TRUE(m_database.IsLockHeld());
        // Each operation inside has taken and released the lock for itself, and these pairs cancel
        // out: the depth is 1 as before and the outer hold is untouched.
        EXPECT_EQ(m_database.LockDepth(), 1);
    }
    EXPECT_FALSE(m_database.IsLockHeld());
    EXPECT_EQ(m_database.LockDepth(), 0);

    // A hold keeps the mutex across operations until the holder ends it.
    m_database.holdLock = true;
    EXPECT_TRUE(m_database.LoadViews());
    EXPECT_TRUE(m_database.LoadFeeds(true));
    EXPECT_TRUE(m_database.IsLockHeld());
    // The flag goes first and the release second; both are needed to end the hold.
    m_database.holdLock = false;
    m_database.ReleaseDatabaseLock();
    EXPECT_FALSE(m_database.IsLockHeld());
    EXPECT_EQ(m_database.LockDepth(), 0);
}

// --- Threads of one process ---------------------------------------------------------------------

TEST_F(OpenedDatabaseTest, ACacheIsNeverRefilledWhileAnotherThreadReadsIt)
{
    std::vector<std::u16string> sql { u"Insert Into Feeds(FeedID,Title,Status) Values(1,'F',2)" };
    for (int item = 1; item <= 40; ++item)
        sql.push_back(u"Insert Into FeedItems(FeedItemID,FeedID,Title,Status,ItemDate) Values(" + IntegerToText(item)
            + u",1,'t',1," + IntegerToText(item) + u")");
    ExecuteRaw(m_path, sql);
    // Fills the cache once before the worker starts, so a load that cannot work at all ends the
    // test here.
    ASSERT_TRUE(m_database.LoadFeedItems(1, 0));

    std::atomic<bool> stop { false };
    std::atomic<int> loads { 0 };
    // Until the join below, the test uses only EXPECT. An ASSERT would return early and destroy a
    // running std::thread, which ends the whole program.
    std::thread worker([&] {
        // Runs through 1, 2, up to 40 and back to 1, since 40 % 40 + 1 is 1, so successive loads
        // ask for different amounts.
        for (int limit = 1; !stop; limit = limit % 40 + 1) {
            if (m_database.LoadFeedItems(1, limit))
                ++loads;
        }
    });
    int stableReads = 0;
    const auto start = SteadyClock::now();
    for (int round = 0; round < 30; ++round) {
        // Let the other thread load between two reads.
        const int before = loads;
        // The start time is taken once for all 30 rounds, so a worker that stops loading cannot
        // hang the test: after the deadline the remaining rounds no longer wait.
        while (loads == before && SecondsSince(start) < kEventWaitMilliseconds / 1000.0)
            std::this_thread::yield();
        // Keeps the worker's loads out until the end of the round. It has to come before the cache
        // is touched, because the reference and the raw pointer below are good only while no load
        // runs.
        auto operations = m_database.LockOperations();
        const auto& cache = m_database.ItemCache();
        const std::size_t size = cache.size();
        const FeedItemRecord* first = cache.empty() ? nullptr : cache.front().get();
        DWORD sum = 0;
        for (int pass = 0; pass < 50; ++pass) {
            for (const auto& item : cache)
                sum += item->FeedItemID;
        }
        // A refill during the 50 passes would show as another size or another first record.
        if (cache.size() == size && (cache.empty() || cache.front().get() == first))
            ++stableReads;
        EXPECT_GT(sum + 1, 0u);
    }
    stop = true;
    worker.join();
    EXPECT_EQ(stableReads, 30);
    // Each of the 30 rounds waited for at least one new load, so fewer would mean that the worker
    // had been shut out.
    EXPECT_GE(loads.load(), 30);
    EXPECT_FALSE(m_database.IsLockHeld());
}

TEST_F(OpenedDatabaseTest, TheUserInterfaceThreadWorksDuringAWorkersHold)
{
    std::atomic<bool> holding { false };
    std::atomic<bool> done { false };
    std::thread worker([&] {
        // The worker keeps the lock and an open transaction until the main thread has finished its
        // own calls.
        m_database.holdLock = true;
        EXPECT_TRUE(m_database.BeginTransaction());
        EXPECT_TRUE(m_database.SetFeedStatus(1, 2));
        // Set only after the transaction is open and written to, so the main thread cannot start
        // its calls too early.
        holding = true;
        while (!done)
            std::this_thread::yield();
        EXPECT_TRUE(m_database.CommitTransaction());
        m_database.holdLock = false;
        m_database.ReleaseDatabaseLock();
    });
    while (!holding)
        std::this_thread::yield();
    {
        SteppingClock clock(100);
        EXPECT_TRUE(m_database.LoadViews());
        EXPECT_TRUE(m_database.SetViewFeeds(1, { 5 }));
        // A call that had to wait for the worker's hold would use up the full lock wait, so
        // staying below it shows that threads of one process share the hold.
        EXPECT_LT(clock.Elapsed(), kDatabaseLockWaitMilliseconds) << "the calls waited for the worker";
    }
    // Lets the worker commit and end; joining before this is set would block forever.
    done = true;
    worker.join();
    EXPECT_FALSE(m_database.IsLockHeld());
    EXPECT_FALSE(m_database.InTransaction());
    // The link written by this thread during the worker's transaction is in the file after the
    // worker's commit.
    EXPECT_EQ(FeedCount(), 1);
}

// --- Two processes --------------------------------------------------------------------------------

class TwoProcessTest : public OpenedDatabaseTest {
protected:
    // Starts a separate program that takes one text command at a time and answers each with a
    // short text, so both sides stay in step.
    std::unique_ptr<ChildProcess> StartOther()
    {
        return std::make_unique<ChildProcess>(ChildProgramPath("FeedDatabaseLock_child"), std::vector<std::string> {});
    }
};

TEST_F(TwoProcessTest, AHeldLockGivesMinusOneAfterTheWaitAndADeadHolderFreesIt)
{
    auto other = StartOther();
    ASSERT_EQ(other->Ask("open " + ToUtf8(m_path)), "1");
    ASSERT_EQ(other->Ask("lock"), "locked");

    CFeedDatabase second;
    {
        SteppingClock clock(50);
        EXPECT_EQ(second.OpenDatabase(m_path, false), OpenDatabaseResult::LockNotObtained);
        // The two bounds together mean exactly one wait: at least the full time, but less than
        // twice that.
        EXPECT_GE(clock.Elapsed(), kDatabaseLockWaitMilliseconds);
        EXPECT_LT(clock.Elapsed(), 2 * kDatabaseLockWaitMilliseconds) << "one wait";
    }

    // The kernel frees the lock of a holder that dies.
    other->Kill();
    // The child was killed without releasing anything, and the same object that was refused before
    // can now open the file.
    EXPECT_EQ(second.OpenDatabase(m_path, false), OpenDatabaseResult::Opened);
}

TEST_F(TwoProcessTest, TheOtherProcessSeesTheLockOnlyWhileItIsHeld)
{
    auto other = StartOther();
    // The child has not been told to open any database, so the lock can be tried without one.
    EXPECT_EQ(other->Ask("try"), "free");
    {
        DatabaseLockGuard lock(m_database);
        ASSERT_TRUE(lock);
        EXPECT_TRUE(m_database.LoadAudio(3, false));
        EXPECT_EQ(other->Ask("try"), "busy");
    }
    EXPECT_EQ(other->Ask("try"), "free");

    m_database.holdLock = true;
    EXPECT_TRUE(m_database.LoadViews());
    EXPECT_EQ(other->Ask("try"), "busy");
    m_database.holdLock = false;
    m_database.ReleaseDatabaseLock();
    EXPECT_EQ(other->Ask("try"), "free");

    // Without a hold, an operation has given the lock back by the time it returns.
    EXPECT_TRUE(m_database.PurgeAllItems());
    EXPECT_EQ(other->Ask("try"), "free");
}

TEST_F(TwoProcessTest, AHoldThatWasRefusedFailsAtOnceUntilItEnds)
{
    auto other = StartOther();
    ASSERT_EQ(other->Ask("open " + ToUtf8(m_path)), "1");
    ASSERT_EQ(other->Ask("lock"), "locked");

    // Under a hold the refusal is remembered. Otherwise a long job of many calls would wait the
    // full time for each of them.
    m_database.holdLock = true;
    {
        SteppingClock clock(50);
        EXPECT_FALSE(m_database.LoadFeeds(false));
        const DWORD firstWait = clock.Elapsed();
        EXPECT_GE(firstWait, kDatabaseLockWaitMilliseconds);
        // Ten counts and one load follow the refused call, and together they must take less than a
        // single wait.
        for (int feed = 0; feed < 10; ++feed)
            EXPECT_EQ(m_database.CountFeedItems(feed, 1), 0);
        EXPECT_FALSE(m_database.LoadViews());
        EXPECT_LT(clock.Elapsed() - firstWait, kDatabaseLockWaitMilliseconds) << "a call waited again";
    }
    m_database.holdLock = false;
    // Also ends a hold that never got the lock. Only then does the next operation try for it
    // again.
    m_database.ReleaseDatabaseLock();

    ASSERT_EQ(other->Ask("release"), "released");
    EXPECT_TRUE(m_database.LoadViews());
}

TEST_F(TwoProcessTest, DeleteFeedKeepsTheEnclosureFileWhenItCannotTakeTheLock)
{
    TemporaryFolder audio;
    SetAudioFolder(audio.Path16());
    ExecuteRaw(m_path,
        { u"Insert Into Feeds(FeedID,Title,Status) Values(10,'News',2)",
            u"Insert Into FeedItems(FeedItemID,FeedID,Title,Status) Values(100,10,'a',1)",
            u"Insert Into FeedItemAudioData(FeedItemID,FeedID,Link,Size,Status,Keep) Values(100,10,"
            u"'http://host/show.mp3',1,1,0)" });
    // The path is worked out from the link, the feed title and the item id, which must match the
    // rows inserted above for DeleteFeed to find the file.
    const std::u16string file = AudioFilePath(u"http://host/show.mp3", u"News", 100);
    ASSERT_TRUE(CreateDirectories(FolderOf(file)));
    WriteWholeFile(ToUtf8(file), "mp3");

    auto other = StartOther();
    ASSERT_EQ(other->Ask("open " + ToUtf8(m_path)), "1");
    ASSERT_EQ(other->Ask("lock"), "locked");
    // The order matters here: had the audio file been deleted before the lock was obtained, the
    // rows would stay and point to a file that is gone.
    EXPECT_FALSE(m_database.DeleteFeed(10));
    EXPECT_TRUE(FileExists(file));
    ASSERT_EQ(other->Ask("release"), "released");

    EXPECT_TRUE(m_database.DeleteFeed(10));
    EXPECT_FALSE(FileExists(file));
    // Once the lock is free, the file and its row go together.
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From FeedItemAudioData"), 0);
    // The audio folder is a setting outside the fixture, so it is reset before the temporary
    // folder disappears.
    SetAudioFolder(u"");
}

}
