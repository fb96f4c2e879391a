/*
 * Exercises writing backups from a CFeedDatabase and restoring them into another, reading the
 * results back through raw SQL and file contents. FillSmallDatabase supplies one known set of
 * rows; BackupTest opens them under a pinned clock, and ImportTest adds a newly created second
 * database as the target of restores. After each test the fixtures check that no lock or
 * transaction is left and that the database files are still intact. Child programs take part where
 * a writer has to die mid-write or where peak memory has to be measured in a separate process.
 */
#include "engine/database/FeedDatabase.h"

#include "engine/system/TimeHelpers.h"
#include "engine/xml/XmlDocument.h"
#include "platform/core/Clock.h"
#include "platform/core/Files.h"
#include "platform/core/Process.h"
#include "tests/engine/database/DatabaseTestSupport.h"
#include "tests/platform/core/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sstream>
#include <sys/resource.h>

namespace {

// 2026-07-01 12:00:00 UTC: far from any change of daylight saving time.
constexpr std::int64_t kPinnedUnixMilliseconds = 1782907200000;
// Seconds in a day, the unit of the stored dates and of the Unix times computed below.
constexpr LONG kDay = 86400;

// Goes through GetUtcNow, so in tests that pin the clock the result is the same at each call, and
// ages can be set exactly, as in StoredNow() - 61 * kDay.
LONG StoredNow()
{
    return SystemTimeToSeconds(GetUtcNow());
}

// The small database of the fixture tests/fixtures/backup/small.lfbk. Rows go in out of
// order, so the file shows that each section is sorted; items are left out of the backup.
void FillSmallDatabase(const std::u16string& path)
{
    const std::u16string now = IntegerToText(StoredNow());
    // Several rows have references that a restore does not keep. View 100 names parent 7 and
    // subscription 300 names view 55, neither of which is inserted here; view 5 and the link from
    // view 1 to feed 400 are left out of the restored set. The import tests depend on these
    // details, and the fixture file has to match the rows, so changing one means changing the
    // others.
    ExecuteRaw(path,
        { u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy,"
          u"Status,Keywords,DateEntered) Values(200,0,'Plain',5,7,30,0,1,0,2,'',0)",
            u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy,"
            u"Status,Keywords,DateEntered) Values(5,0,'Reserved',5,7,30,0,1,0,2,'',0)",
            u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy,"
            u"Status,Keywords,DateEntered) Values(100,7,'Tech \"news\" <daily> & more',10,3,40,1,0,2,1,'it''s,R&D',0)",
            u"Insert Into Subscriptions(SubscriptionID,ViewID,Title,SubscriptionUrl,IsFromFile,DateEntered,RebuildType,"
            u"NextRebuildDate) Values(301,1,'Local list','/home/user/lists/local.opml',1,0,4,0)",
            u"Insert Into Subscriptions(SubscriptionID,ViewID,Title,SubscriptionUrl,IsFromFile,DateEntered,RebuildType,"
            u"NextRebuildDate) Values(300,55,'Sub & co','http://subs.example/list.opml?x=1&y=2',0,0,2,0)",
            u"Insert Into Feeds(FeedID,Title,GUID,FeedType,FeedUrl,LinkUrl,Description1,Description2,ReloadFrequency,"
            u"ReadAfter,MaxItems,ExtendedData,ExtendedAudio,Priority,Status,LastDigestKey,LastDownloadDate,"
            u"LastFeedDate,DateEntered) Values(401,'Valley','',0,'http://valley.example/feed','','','',0,5,50,0,0,1,"
            u"1,'',0,0,0)",
            u"Insert Into Feeds(FeedID,Title,GUID,FeedType,FeedUrl,LinkUrl,Description1,Description2,ReloadFrequency,"
            u"ReadAfter,MaxItems,ExtendedData,ExtendedAudio,Priority,Status,LastDigestKey,LastDownloadDate,"
            u"LastFeedDate,DateEntered) Values(400,'Harbour & Tides ''live''','guid',1,"
            u"'http://harbour.example/rss?a=1&b=2','http://harbour.example/','about','',60,7,25,1,2,3,2,'digest',"
            + now + u"," + now + u"," + now + u")",
            u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(200,401,1)",
            u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(1,400,3)",
            u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(100,400,3)",
            u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(100,401,1)",
            u"Insert Into SubscriptionFeeds(SubscriptionID,FeedID) Values(300,401)",
            u"Insert Into FeedItems(FeedItemID,FeedID,GUID,Title,Status) Values(4001,400,'i','Item',1)" });
}

// Holds the source database for the tests. It stays open for the whole test, while the raw SQL
// helpers reach the same file by its path.
class BackupTest : public DatabaseFileTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the next line needs m_path, and the rows are inserted
        // before m_database opens the file.
        DatabaseFileTest::SetUp();
        FillSmallDatabase(m_path);
        ASSERT_EQ(m_database.OpenDatabase(m_path, true), OpenDatabaseResult::Opened);
    }

    void TearDown() override
    {
        // The database is still open here, so these checks show that the lock belongs to single
        // operations and not to an open database. They also run after the tests in which an export
        // or a compaction fails on purpose.
        EXPECT_FALSE(m_database.IsLockHeld());
        EXPECT_FALSE(m_database.InTransaction());
        EXPECT_EQ(IntegrityCheck(m_path), u"ok");
    }

    std::string BackupPath(const std::string& name = "saved.lfbk") const { return m_device.Folder().File(name); }

    // The order of these three members matters. m_pinnedClock is constructed from m_clock, so the
    // clock has to come first, and members are destroyed in reverse, so the database is gone
    // before the clock is unpinned and the clock object goes last.
    TestClock m_clock { kPinnedUnixMilliseconds };
    ScopedClock m_pinnedClock { m_clock };
    CFeedDatabase m_database;
};

// --- Export ---------------------------------------------------------------------------------

TEST_F(BackupTest, ExportWritesTheFixtureByteForByteAndTrimsOldDeletedItems)
{
    const LONG now = StoredNow();
    // The two ages lie on either side of the limit for deleted items: a key 61 days old is removed
    // by the export and one 59 days old stays. An export therefore also changes the database it
    // reads from.
    ExecuteRaw(m_path,
        { u"Insert Into DeletedItems(DeletedKey,DateCreated) Values('old'," + IntegerToText(now - 61 * kDay) + u")",
            u"Insert Into DeletedItems(DeletedKey,DateCreated) Values('recent'," + IntegerToText(now - 59 * kDay)
                + u")" });

    ASSERT_TRUE(m_database.ExportBackup(FromUtf8(BackupPath()), u""));

    // Comparing whole files also fixes the order of the rows, the line endings and the escaping. A
    // deliberate change to the format needs a new fixture file.
    EXPECT_EQ(ReadWholeFile(BackupPath()), ReadWholeFile(FixturePath("backup/small.lfbk")));
    EXPECT_EQ(QueryRows(m_path, u"Select DeletedKey From DeletedItems"), (std::vector<Row> { { u"recent" } }));
}

TEST_F(BackupTest, ABackupWithOnlyTheBuiltInViewsHasEmptySections)
{
    // A new database already has four built-in views, which the restore tests count, yet the views
    // section below comes out empty.
    const std::u16string emptyPath = m_device.Folder().File16("empty.rsdb");
    ASSERT_TRUE(CFeedDatabase::CreateDatabase(emptyPath, false, false));
    CFeedDatabase empty;
    ASSERT_EQ(empty.OpenDatabase(emptyPath, true), OpenDatabaseResult::Opened);

    ASSERT_TRUE(empty.ExportBackup(FromUtf8(BackupPath()), u""));

    // Each section is written even when it has no rows, with its opening and closing tags on
    // separate lines that end in CR LF.
    EXPECT_EQ(ReadWholeFile(BackupPath()),
        "<lfbk version=\"2.0\">\r\n  <views>\r\n  </views>\r\n  <subscriptions>\r\n  </subscriptions>\r\n"
        "  <feeds>\r\n  </feeds>\r\n  <viewFeeds>\r\n  </viewFeeds>\r\n  <subscriptionFeeds>\r\n"
        "  </subscriptionFeeds>\r\n</lfbk>\r\n");
}

TEST_F(BackupTest, ExportNeedsAnOpenDatabaseForTheCurrentSchema)
{
    CFeedDatabase closed;
    EXPECT_FALSE(closed.ExportBackup(FromUtf8(BackupPath()), u""));
    // The refusal has to come before the target is created, or a failed export would leave an
    // empty file behind.
    EXPECT_FALSE(FileExists(FromUtf8(BackupPath())));
    // A target that cannot be opened.
    EXPECT_FALSE(m_database.ExportBackup(m_device.Folder().File16("no-such-folder/saved.lfbk"), u""));
}

// Ignores SIGXFSZ and caps the size of any file this process writes, for one scope.
class ScopedFileSizeLimit final {
public:
    // Changes state of the whole process, so a scope should enclose little more than the write
    // under test.
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        // The signal is ignored before the limit is lowered. By default SIGXFSZ ends the process;
        // once it is ignored, a write beyond the limit fails with an error that the code under
        // test can handle.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limited = m_previous;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft limit again without special rights.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit()
    {
        // Undone in the reverse order: the limit is lifted while the signal is still ignored, so
        // there is no moment with a low limit and the default handler.
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous {};
    void (*m_previousHandler)(int) = nullptr;
};

TEST_F(BackupTest, ABackupThatCannotBeWrittenWhollyFailsAndKeepsTheEarlierFile)
{
    // Enough feeds for a backup far larger than the cap below.
    std::vector<std::u16string> inserts;
    // Title and address alone come to 48 + 25 = 73 characters a feed, so 100 feeds need at least
    // 7300 bytes, well over the cap of 2048.
    for (int feed = 1000; feed < 1100; ++feed)
        inserts.push_back(u"Insert Into Feeds(FeedID,Title,FeedUrl) Values(" + IntegerToText(feed)
            + u",'A feed with a title long enough to fill the file','http://feeds.example/" + IntegerToText(feed)
            + u"')");
    ExecuteRaw(m_path, inserts);
    WriteWholeFile(BackupPath(), "the earlier backup");
    // Counted after the earlier backup is in place, so that file is part of the number and a
    // leftover temporary file would raise it by one.
    const std::size_t filesBefore = ListDirectory(m_device.Folder().Path16()).size();

    // Starts as true so that the check below can pass only if ExportBackup itself returned false.
    bool exported = true;
    {
        // The inner block ends before the checks, so that neither they nor the test's own output
        // run under the cap.
        ScopedFileSizeLimit cap(2048);
        exported = m_database.ExportBackup(FromUtf8(BackupPath()), u"");
    }

    EXPECT_FALSE(exported);
    // The old content survives because the new backup is written under a temporary name first; the
    // target is not touched until the writing has succeeded.
    EXPECT_EQ(ReadWholeFile(BackupPath()), "the earlier backup");
    // No temporary file is left beside it either.
    EXPECT_EQ(ListDirectory(m_device.Folder().Path16()).size(), filesBefore);
}

// Names in the device folder that start with the name of the target, the target included.
std::vector<std::u16string> FilesOfTarget(const TemporaryFolder& folder, const std::string& name)
{
    std::vector<std::u16string> found;
    for (const DirectoryEntry& entry : ListDirectory(folder.Path16())) {
        // Matching by prefix finds the temporary files as well, since they are named after the
        // target: saved.lfbk is followed by the writer's identity, a number and .tmp. The names
        // come in directory order, so sort them before comparing more than one.
        if (entry.name.starts_with(FromUtf8(name)))
            found.push_back(entry.name);
    }
    return found;
}

TEST_F(BackupTest, ABackupOrSafetyCopyThatCannotBeWrittenLeavesNoFileAtANewName)
{
    std::vector<std::u16string> inserts;
    for (int feed = 1000; feed < 1100; ++feed)
        inserts.push_back(u"Insert Into Feeds(FeedID,Title,FeedUrl) Values(" + IntegerToText(feed)
            + u",'A feed with a title long enough to fill the file','http://feeds.example/" + IntegerToText(feed)
            + u"')");
    ExecuteRaw(m_path, inserts);
    // Pairs the file name to look for with the operation that should produce it, so that a backup
    // and a compaction go through the same checks.
    struct Case {
        const char* target;
        std::function<bool(CFeedDatabase&, const std::u16string&)> write;
    } cases[] = {
        { "saved.lfbk", [](CFeedDatabase& database, const std::u16string& path) { return database.ExportBackup(path, u""); } },
        { "rss1029102Temp.lfbk", [](CFeedDatabase& database, const std::u16string&) { return database.CompactDatabase(); } },
    };
    for (const Case& c : cases) {
        bool written = true;
        {
            ScopedFileSizeLimit cap(2048);
            // When compaction cannot write its safety copy it has to give up with the database
            // unharmed; TearDown then checks the integrity of the file.
            written = c.write(m_database, FromUtf8(BackupPath(c.target)));
        }
        EXPECT_FALSE(written) << c.target;
        EXPECT_EQ(FilesOfTarget(m_device.Folder(), c.target), std::vector<std::u16string> {})
            << c.target << ": neither an empty target nor a temporary file may stay";
    }
}

TEST_F(BackupTest, AWriterKilledMidWriteLeavesNoTargetAndTheNextBackupClearsItsLeftovers)
{
    const std::string target = BackupPath("killed.lfbk");
    {
        ChildProcess writer(ChildProgramPath("BackupWriter_child"), {});
        // Waiting for this answer ensures that the partial content is flushed to disk before the
        // process is killed. Killing it earlier might leave no file to test with.
        ASSERT_EQ(writer.Ask("write " + target), "writing");
        writer.Kill();
    }
    // The target name appears only once a write is finished, and this writer never closes its
    // file.
    EXPECT_FALSE(FileExists(FromUtf8(target)));
    ASSERT_EQ(FilesOfTarget(m_device.Folder(), "killed.lfbk").size(), 1u) << "the dead writer's temporary file";

    // Writing to the same name both produces a complete backup and removes what the dead writer
    // left for that name.
    ASSERT_TRUE(m_database.ExportBackup(FromUtf8(target), u""));

    EXPECT_EQ(FilesOfTarget(m_device.Folder(), "killed.lfbk"), std::vector<std::u16string> { u"killed.lfbk" });
    EXPECT_EQ(ReadWholeFile(target), ReadWholeFile(FixturePath("backup/small.lfbk")));
}

// How a temporary file names the living process that writes it: its id and start time.
std::string WriterInName(pid_t writer)
{
    // The start time is there because process ids are reused: a later process may have the same
    // number but will have started at another time.
    const ProcessIdentity identity = ProcessIdentityOf(DWORD(writer));
    return std::to_string(identity.processId) + "-" + std::to_string(identity.startTime);
}

// Leftovers of writers of other names go at the first write into their folder: those of a
// writer killed mid-write and those whose number now belongs to a program not ours; a live
// writer's file stays.
TEST_F(BackupTest, TheFirstWriteIntoAFolderClearsTheLeftoversOfDeadWritersOfEveryName)
{
    // A folder of its own, because the clean-up happens at the first write into a folder;
    // m_database has not written a backup into this one yet.
    const std::string folder = m_device.Folder().File("exports");
    ASSERT_TRUE(CreateDirectory(FromUtf8(folder)));
    // Each writer's own first write into the folder looks at it too, so the one that dies
    // writes last.
    ChildProcess live(ChildProgramPath("BackupWriter_child"), {});
    // This process stays alive to the end of the test with its file open, so open.lfbk itself does
    // not exist, only its temporary file.
    ASSERT_EQ(live.Ask("write " + folder + "/open.lfbk"), "writing");
    const std::string liveTemporary = "open.lfbk." + WriterInName(live.Pid()) + ".0.tmp";
    ChildProcess killed(ChildProgramPath("BackupWriter_child"), {});
    ASSERT_EQ(killed.Ask("write " + folder + "/killed.lfbk"), "writing");
    // The name is worked out before the kill, because the identity is looked up from a running
    // process.
    const std::string killedLeftover = "killed.lfbk." + WriterInName(killed.Pid()) + ".0.tmp";
    killed.Kill();
    // The parent of the test process is running but is not one of the writers, and the name has
    // its number without a start time. That a process with this number exists must not be enough
    // to keep the file.
    const std::string foreignLeftover = "foreign.lfbk." + std::to_string(::getppid()) + ".0.tmp";
    WriteWholeFile(folder + "/" + foreignLeftover, "<lfbk");
    // Both files have to be there before the export. Otherwise the final comparison could not tell
    // a file that was cleared from one that never existed.
    ASSERT_TRUE(FileExists(FromUtf8(folder + "/" + killedLeftover)));
    ASSERT_TRUE(FileExists(FromUtf8(folder + "/" + liveTemporary)));

    ASSERT_TRUE(m_database.ExportBackup(FromUtf8(folder + "/saved.lfbk"), u""));

    std::vector<std::u16string> names;
    for (const DirectoryEntry& entry : ListDirectory(FromUtf8(folder)))
        names.push_back(entry.name);
    // Directory order is not fixed, so the names are sorted to match the expected list, in which
    // open comes before saved.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string> { FromUtf8(liveTemporary), u"saved.lfbk" }));
}

TEST_F(BackupTest, CompactingWritesItsSafetyCopyBesideTheFile)
{
    ASSERT_TRUE(m_database.CompactDatabase());
    // This export reads the database after compaction and the safety copy was written during it,
    // so equal files show that compaction kept the backed-up rows together with their identifiers.
    ASSERT_TRUE(m_database.ExportBackup(FromUtf8(BackupPath()), u""));
    EXPECT_EQ(ReadWholeFile(m_device.Folder().File("rss1029102Temp.lfbk")), ReadWholeFile(BackupPath()));
}

// --- Backups of files of another schema, written while such a file is accepted -----------------

struct OtherSchemaCase {
    // Becomes the suffix of the test name, so it must be unique and may contain only letters,
    // digits and underscores.
    const char* name;
    // Written into VersionInfo, which is how the file comes to look like one of another schema;
    // the tables otherwise keep the current layout.
    const char16_t* version;
    // True for version 1.0, where the column is dropped so that the backup has to supply a value
    // of its own.
    bool withoutReadAfterColumn;
    const char16_t* readAfter;      // as written for the feed whose ReadAfter is 7
    const char16_t* audioOfFlag;    // as written for an ExtendedAudio of 1
};

// Does not build on BackupTest, because the file has to be altered before its first opening and
// the clock need not be pinned.
class OtherSchemaBackupTest : public ::testing::TestWithParam<OtherSchemaCase> {
protected:
    TemporaryDeviceFolder m_device;
    // Answers message boxes in place of a user and records them, so the test can count the
    // questions.
    ScopedResponder m_responder;
};

TEST_P(OtherSchemaBackupTest, AcceptingTheFileWritesItsBackupInItsOwnForm)
{
    const OtherSchemaCase& schema = GetParam();
    const std::u16string path = m_device.Folder().File16("rss.rsdb");
    ASSERT_TRUE(CFeedDatabase::CreateDatabase(path, false, false));
    FillSmallDatabase(path);
    // Feed 401 gets the flag value 1, whose written form depends on the schema, while feed 400
    // keeps 2, which is written as 2 in each of the three cases.
    std::vector<std::u16string> changes { u"Update Feeds Set ExtendedAudio = 1 Where FeedID = 401",
        u"Update VersionInfo Set VersionNumber = '" + std::u16string(schema.version) + u"'",
        u"Insert Into DeletedItems(DeletedKey,DateCreated) Values('old',1)" };
    // The column is dropped last, after FillSmallDatabase, whose inserts name ReadAfter.
    if (schema.withoutReadAfterColumn)
        changes.push_back(u"Alter Table Feeds Drop Column ReadAfter");
    ExecuteRaw(path, changes);
    // Queued before the opening, since OpenDatabase asks its question while it runs. IDYES accepts
    // the file.
    m_responder->QueueAnswers({ IDYES });

    CFeedDatabase database;
    ASSERT_EQ(database.OpenDatabase(path, true), OpenDatabaseResult::Opened);

    // One question and no more: neither the backup nor the conversion may bring up a further box.
    ASSERT_EQ(m_responder->Boxes().size(), 1u);
    CXmlDocument backup;
    ASSERT_TRUE(backup.LoadFile(m_device.Folder().File16("rssConvertBAK.lfbk")));
    // GetNode returns the first feed. Feeds are sorted by identifier, so this is 400 and its next
    // sibling is 401.
    const CXmlNode* harbour = backup.GetNode(u"lfbk\\feeds\\feed");
    ASSERT_NE(harbour, nullptr);
    EXPECT_EQ(CXmlDocument::GetAttribute(harbour, u"id"), u"400");
    EXPECT_EQ(CXmlDocument::GetAttribute(harbour, u"readAfter"), schema.readAfter);
    EXPECT_EQ(CXmlDocument::GetAttribute(harbour, u"extendedAudio"), u"2");
    EXPECT_EQ(CXmlDocument::GetAttribute(harbour->NextSibling, u"extendedAudio"), schema.audioOfFlag);
    // The accepted file was converted to the current schema from that backup.
    EXPECT_EQ(QueryText(path, u"Select VersionNumber From VersionInfo"), u"2.2");
    EXPECT_FALSE(database.IsLockHeld());
    EXPECT_EQ(IntegrityCheck(path), u"ok");
}

// Without the column, version 1.0 writes a readAfter of 10 instead of the stored 7. An
// ExtendedAudio of 1 is written as 100 for 1.0 and 2.0 but stays 1 for 2.1.
INSTANTIATE_TEST_SUITE_P(Schemas, OtherSchemaBackupTest,
    ::testing::Values(OtherSchemaCase { "Version1_0", u"1.0", true, u"10", u"100" },
        OtherSchemaCase { "Version2_0", u"2.0", false, u"7", u"100" },
        OtherSchemaCase { "Version2_1", u"2.1", false, u"7", u"1" }),
    [](const auto& info) { return std::string(info.param.name); });

// --- Import ---------------------------------------------------------------------------------

class ImportTest : public BackupTest {
protected:
    void SetUp() override
    {
        // The base fixture sets up the source database and the device folder, in which the second
        // file is then created.
        BackupTest::SetUp();
        m_freshPath = m_device.Folder().File16("fresh.rsdb");
        ASSERT_TRUE(CFeedDatabase::CreateDatabase(m_freshPath, false, false));
        ASSERT_EQ(m_fresh.OpenDatabase(m_freshPath, true), OpenDatabaseResult::Opened);
    }

    void TearDown() override
    {
        // The source is checked again as well, since the import tests export from it first.
        BackupTest::TearDown();
        EXPECT_FALSE(m_fresh.IsLockHeld());
        EXPECT_FALSE(m_fresh.InTransaction());
        EXPECT_EQ(IntegrityCheck(m_freshPath), u"ok");
    }

    std::u16string Fresh(const std::u16string& sql) { return QueryText(m_freshPath, sql); }
    // The argument is appended after From, so a condition can follow the table name, as in Views
    // Where ViewID In (100,200).
    int FreshCount(const std::u16string& table) { return QueryInt(m_freshPath, u"Select Count(*) From " + table); }

    std::u16string m_freshPath;
    CFeedDatabase m_fresh;
};

TEST_F(ImportTest, RestoresTheSetUpWithNewIdentifiersAndRemappedLinks)
{
    ASSERT_TRUE(m_database.ExportBackup(FromUtf8(BackupPath()), u""));

    ASSERT_TRUE(m_fresh.ImportBackup(FromUtf8(BackupPath())));

    // Views: texts with quotes, angle brackets, an apostrophe and a plain ampersand survive.
    EXPECT_EQ(QueryRows(m_freshPath,
                  u"Select Label,ParentID,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy,Status,Keywords "
                  u"From Views Where ViewID > 5 Order By Label"),
        (std::vector<Row> { { u"Plain", u"0", u"5", u"7", u"30", u"0", u"1", u"0", u"2", u"" },
            { u"Tech \"news\" <daily> & more", u"0", u"10", u"3", u"40", u"1", u"0", u"2", u"2", u"it's,R&D" } }));
    // Not everything comes back. The GUID and the link address of feed 400 are empty after a
    // restore, and feed 401 changes from status 1 to status 2, while title, address and the
    // numeric settings are kept.
    EXPECT_EQ(QueryRows(m_freshPath,
                  u"Select Title,FeedUrl,Priority,ReloadFrequency,ReadAfter,MaxItems,ExtendedData,ExtendedAudio,"
                  u"Status,GUID,LinkUrl From Feeds Order By Title"),
        (std::vector<Row> { { u"Harbour & Tides 'live'", u"http://harbour.example/rss?a=1&b=2", u"3", u"60", u"7",
                                u"25", u"1", u"2", u"2", u"", u"" },
            { u"Valley", u"http://valley.example/feed", u"1", u"0", u"5", u"50", u"0", u"0", u"2", u"", u"" } }));
    // Both subscriptions end up in view 1: 301 was there already, and the view 55 that 300 named
    // does not exist.
    EXPECT_EQ(QueryRows(m_freshPath,
                  u"Select Title,SubscriptionUrl,IsFromFile,RebuildType,ViewID From Subscriptions Order By Title"),
        (std::vector<Row> { { u"Local list", u"/home/user/lists/local.opml", u"1", u"4", u"1" },
            { u"Sub & co", u"http://subs.example/list.opml?x=1&y=2", u"0", u"2", u"1" } }));
    // A weekly subscription is due a week from now, local time.
    EXPECT_EQ(QueryInt(m_freshPath, u"Select NextRebuildDate From Subscriptions Where RebuildType = 2"),
        SystemTimeToSeconds(UnixToLocalFields(kPinnedUnixMilliseconds / 1000 + 7 * kDay)));

    // Every identifier is new; the link to built-in view 1 is not restored.
    EXPECT_EQ(FreshCount(u"Views Where ViewID In (100,200)"), 0);
    EXPECT_EQ(FreshCount(u"Feeds Where FeedID In (400,401)"), 0);
    EXPECT_EQ(FreshCount(u"Subscriptions Where SubscriptionID In (300,301)"), 0);
    // The links are compared through labels and titles because the identifiers are new. Three of
    // the four links in the source remain, each with its own priority.
    EXPECT_EQ(QueryRows(m_freshPath,
                  u"Select v.Label,f.Title,vf.Priority From ViewFeeds vf Join Views v On v.ViewID = vf.ViewID "
                  u"Join Feeds f On f.FeedID = vf.FeedID Order By v.Label,f.Title"),
        (std::vector<Row> { { u"Plain", u"Valley", u"1" },
            { u"Tech \"news\" <daily> & more", u"Harbour & Tides 'live'", u"3" },
            { u"Tech \"news\" <daily> & more", u"Valley", u"1" } }));
    EXPECT_EQ(QueryRows(m_freshPath,
                  u"Select s.Title,f.Title From SubscriptionFeeds sf Join Subscriptions s "
                  u"On s.SubscriptionID = sf.SubscriptionID Join Feeds f On f.FeedID = sf.FeedID"),
        (std::vector<Row> { { u"Sub & co", u"Valley" } }));
    EXPECT_EQ(FreshCount(u"FeedItems"), 0);
}

// Texts as the user typed them, references included, come back unchanged.
TEST_F(ImportTest, EveryTextRoundTripsThroughABackup)
{
    // Several texts look like references already, which catches one decoding too many: "&lt;" is
    // stored with its ampersand escaped, one decoding gives "&lt;" back, and a second would turn
    // it into "<".
    const std::u16string texts[] = {
        u"&lt;", u"&amp;", u"R&D", u"a & b < c > d", u"&amp;lt;", u"&#039; and &quot;", u"it's \"x\"",
        u"&nbsp;&eacute;", u"&", u"Caf\u00E9 \u65B0\u805E",
    };
    std::vector<std::u16string> inserts;
    int id = 1000;
    for (const std::u16string& text : texts) {
        // Doubling the apostrophe is how SQL writes one inside a quoted text; without it the text
        // containing "it's" would end the literal early.
        const std::u16string quoted = u"'" + Replaced(text, u"'", u"''") + u"'";
        const std::u16string number = IntegerToText(++id);
        inserts.push_back(u"Insert Into Views(ViewID,ParentID,Label,Status,Keywords,DateEntered) Values(" + number
            + u",0," + quoted + u",2," + quoted + u",0)");
        // The address is joined with || inside the SQL, so the same quoted literal also serves as
        // the end of a URL and address columns are tested with the same texts.
        inserts.push_back(u"Insert Into Subscriptions(SubscriptionID,ViewID,Title,SubscriptionUrl,IsFromFile,"
                          u"DateEntered,RebuildType,NextRebuildDate) Values("
            + number + u",0," + quoted + u",'http://s.example/?q=' || " + quoted + u",0,0,0,0)");
        inserts.push_back(u"Insert Into Feeds(FeedID,Title,FeedUrl) Values(" + number + u",'Feed " + number
            + u"','http://f.example/?q=' || " + quoted + u")");
    }
    ExecuteRaw(m_path, inserts);

    ASSERT_TRUE(m_database.ExportBackup(FromUtf8(BackupPath()), u""));
    ASSERT_TRUE(m_fresh.ImportBackup(FromUtf8(BackupPath())));

    for (const std::u16string& text : texts) {
        SCOPED_TRACE(ToUtf8(text));
        const std::u16string quoted = u"'" + Replaced(text, u"'", u"''") + u"'";
        // The count has to be exactly 1 because the texts all differ. If "&amp;" came back as "&",
        // the count would be 0 for the first and 2 for the second.
        EXPECT_EQ(QueryInt(m_freshPath, u"Select Count(*) From Views Where Label = " + quoted + u" And Keywords = "
                      + quoted),
            1);
        EXPECT_EQ(QueryInt(m_freshPath, u"Select Count(*) From Subscriptions Where Title = " + quoted
                      + u" And SubscriptionUrl = 'http://s.example/?q=' || " + quoted),
            1);
        EXPECT_EQ(QueryInt(m_freshPath, u"Select Count(*) From Feeds Where FeedUrl = 'http://f.example/?q=' || " + quoted),
            1);
    }
}

// A backup written before "&" was escaped reads as it always did.
TEST_F(ImportTest, AFileWrittenBeforeAmpersandsWereEscapedImportsAsBefore)
{
    // The fixture holds the same set-up with bare ampersands, so the reader has to accept an "&"
    // that does not begin a reference.
    ASSERT_TRUE(m_fresh.ImportBackup(FromUtf8(FixturePath("backup/small-unescaped-ampersands.lfbk"))));

    EXPECT_EQ(QueryRows(m_freshPath, u"Select Label,Keywords From Views Where ViewID > 5 Order By Label"),
        (std::vector<Row> { { u"Plain", u"" }, { u"Tech \"news\" <daily> & more", u"it's,R&D" } }));
    EXPECT_EQ(QueryRows(m_freshPath, u"Select Title,FeedUrl From Feeds Order By Title"),
        (std::vector<Row> { { u"Harbour & Tides 'live'", u"http://harbour.example/rss?a=1&b=2" },
            { u"Valley", u"http://valley.example/feed" } }));
    EXPECT_EQ(QueryRows(m_freshPath, u"Select Title,SubscriptionUrl From Subscriptions Order By Title"),
        (std::vector<Row> { { u"Local list", u"/home/user/lists/local.opml" },
            { u"Sub & co", u"http://subs.example/list.opml?x=1&y=2" } }));
    // Three, as in the restore above: the link to built-in view 1 is left out here too.
    EXPECT_EQ(FreshCount(u"ViewFeeds"), 3);
}

TEST_F(ImportTest, RestoringTwiceAddsEverythingTwiceWithDifferentIdentifiers)
{
    ASSERT_TRUE(m_database.ExportBackup(FromUtf8(BackupPath()), u""));

    ASSERT_TRUE(m_fresh.ImportBackup(FromUtf8(BackupPath())));
    ASSERT_TRUE(m_fresh.ImportBackup(FromUtf8(BackupPath())));

    // Four built-in views plus two restored ones for each of the two imports. Nothing is merged
    // with rows already present, even when the label is the same.
    EXPECT_EQ(FreshCount(u"Views"), 4 + 4);
    EXPECT_EQ(FreshCount(u"Feeds"), 4);
    EXPECT_EQ(FreshCount(u"Subscriptions"), 4);
    EXPECT_EQ(FreshCount(u"ViewFeeds"), 6);
    EXPECT_EQ(FreshCount(u"SubscriptionFeeds"), 2);
    EXPECT_EQ(QueryInt(m_freshPath, u"Select Count(Distinct FeedID) From Feeds"), 4);
    EXPECT_EQ(QueryInt(m_freshPath, u"Select Count(Distinct ViewID) From Views"), 8);
    // Four different feeds among the links show that each import linked its own copies. If the
    // second import had used the identifiers of the first, there would be two.
    EXPECT_EQ(QueryInt(m_freshPath, u"Select Count(Distinct FeedID) From ViewFeeds"), 4);
}

TEST_F(ImportTest, AHandWrittenFileIsReadBySectionPathWhateverItsOrder)
{
    // This file was not produced by ExportBackup, so it shows what the reader accepts beyond the
    // exact layout that the writer produces.
    ASSERT_TRUE(m_fresh.ImportBackup(FromUtf8(FixturePath("backup/handwritten.lfbk"))));

    EXPECT_EQ(QueryRows(m_freshPath,
                  u"Select Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy From Views "
                  u"Where ViewID > 5"),
        (std::vector<Row> { { u"Only 'one'", u"1", u"2", u"3", u"1", u"0", u"1" } }));
    // A feed without readAfter gets 5; its address is decoded once on the way in.
    EXPECT_EQ(QueryRows(m_freshPath, u"Select Title,FeedUrl,Priority,ReloadFrequency,ReadAfter,ExtendedAudio From Feeds"),
        (std::vector<Row> { { u"Tide & Time", u"http://a.example/x?p=1&q=2", u"4", u"30", u"5", u"3" } }));
    // Only the links whose two ends are in the file.
    EXPECT_EQ(QueryRows(m_freshPath,
                  u"Select v.Label,vf.Priority From ViewFeeds vf Join Views v On v.ViewID = vf.ViewID"),
        (std::vector<Row> { { u"Only 'one'", u"4" } }));
    // The subscription links follow the same rule about their two ends.
    EXPECT_EQ(FreshCount(u"SubscriptionFeeds"), 1);
    // Here the subscription is due one day, 86400 seconds, after the pinned time, in local time,
    // where the weekly one above is due after seven.
    EXPECT_EQ(QueryInt(m_freshPath, u"Select NextRebuildDate From Subscriptions"),
        SystemTimeToSeconds(UnixToLocalFields(kPinnedUnixMilliseconds / 1000 + kDay)));
}

TEST_F(ImportTest, ASubscriptionWatchingItsFileIsDueWhenTheFileChanges)
{
    const std::string list = m_device.Folder().File("list.opml");
    // The list has to exist before the import, because its modification time decides the stored
    // date.
    WriteWholeFile(list, "<opml version=\"1.0\"><body /></opml>");
    WriteWholeFile(BackupPath(),
        "<lfbk version=\"2.0\">\r\n  <subscriptions>\r\n  <subscription id=\"1\" label=\"Local\" url=\"" + list
            + "\" isFile=\"1\" rebuildType=\"4\" />\r\n  </subscriptions>\r\n</lfbk>\r\n");

    ASSERT_TRUE(m_fresh.ImportBackup(FromUtf8(BackupPath())));

    // Read after the import; nothing has written to the list in between, so it is the same time
    // that the import saw. It is in Unix seconds and is converted to local time like the other due
    // dates.
    const std::optional<std::int64_t> stamp = FileModifiedTime(FromUtf8(list));
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(QueryInt(m_freshPath, u"Select NextRebuildDate From Subscriptions"),
        SystemTimeToSeconds(UnixToLocalFields(*stamp)));
}

struct RefusedFile {
    const char* name;
    const char* content;   // nullptr: no file at all
};

// ImportTest already derives from the gtest base class, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in that base a second time.
class RefusedImportTest : public ImportTest, public ::testing::WithParamInterface<RefusedFile> { };

TEST_P(RefusedImportTest, AddsNothingAndReleasesTheLock)
{
    const std::string path = m_device.Folder().File("refused.lfbk");
    // A null content leaves the path without a file, which is the MissingFile case.
    if (GetParam().content)
        WriteWholeFile(path, GetParam().content);
    // Union All keeps a row for each table. A plain Union would merge equal counts, and in the new
    // database both feeds and subscriptions are at 0.
    const std::vector<Row> before = QueryRows(m_freshPath, u"Select Count(*) From Views Union All "
                                                           u"Select Count(*) From Feeds Union All "
                                                           u"Select Count(*) From Subscriptions");

    EXPECT_FALSE(m_fresh.ImportBackup(FromUtf8(path)));

    EXPECT_EQ(QueryRows(m_freshPath, u"Select Count(*) From Views Union All Select Count(*) From Feeds Union All "
                                     u"Select Count(*) From Subscriptions"),
        before);
    EXPECT_FALSE(m_fresh.IsLockHeld());
    EXPECT_FALSE(m_fresh.InTransaction());
}

// The first two files are well formed and hold a row to import, so the version alone, old or
// absent, is the reason to refuse them. The other three fail on the root element, the syntax and
// the missing file.
INSTANTIATE_TEST_SUITE_P(Files, RefusedImportTest,
    ::testing::Values(
        RefusedFile { "Version1_0",
            "<lfbk version=\"1.0\">\r\n  <views>\r\n  <view id=\"9\" label=\"Old\" />\r\n  </views>\r\n</lfbk>\r\n" },
        RefusedFile { "NoVersion", "<lfbk><feeds><feed id=\"1\" label=\"x\" url=\"http://x.example/\" /></feeds></lfbk>" },
        RefusedFile { "AnotherRoot", "<opml version=\"2.0\"><body /></opml>" },
        RefusedFile { "NotXml", "just some words" }, RefusedFile { "MissingFile", nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

// A large file of another kind is refused from its start: the restoring process's peak memory
// grows by far less than the file, where reading it whole took several times its size.
TEST_F(ImportTest, ALargeFileOfAnotherKindIsRefusedWithoutBeingReadWhole)
{
    // 16 << 20 is 16777216 bytes, or 16384 KB, so the growth allowed below is an eighth of the
    // file.
    constexpr std::size_t kFileBytes = 16u << 20;
    constexpr long kMostGrowthKilobytes = 2048;
    std::string junk(kFileBytes, '\0');
    std::uint32_t state = 12345;
    for (char& byte : junk) {
        // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same bytes on each
        // run. The top eight bits are used because the low bits of such a generator repeat after
        // short periods.
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    std::string otherRoot = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel>\n";
    while (otherRoot.size() < kFileBytes)
        otherRoot += "<item><title>t</title><description>d</description></item>\n";
    otherRoot += "</channel></rss>\n";
    const struct {
        const char* name;
        // A reference, so the table does not copy 16 MB for each case; both strings have to
        // outlive it.
        const std::string& content;
    } cases[] = { { "junk.lfbk", junk }, { "other-root.lfbk", otherRoot } };

    // The peak resident size of a process never goes down, and the two strings above have already
    // raised it here. A child that has not held them starts from a lower peak, so reading a whole
    // file would show.
    ChildProcess restorer(ChildProgramPath("BackupRestore_child"), {});
    ASSERT_EQ(restorer.Ask("open " + ToUtf8(m_freshPath)), "1");
    for (const auto& c : cases) {
        const std::string path = m_device.Folder().File(c.name);
        WriteWholeFile(path, c.content);
        std::istringstream answer(restorer.Ask("restore " + path));
        std::string result;
        // An answer without a number leaves this at -1, so the check for at least 0 fails instead
        // of passing on a missing figure.
        long growthKilobytes = -1;
        answer >> result >> growthKilobytes;
        EXPECT_EQ(result, "refused") << c.name;
        EXPECT_GE(growthKilobytes, 0) << c.name;
        EXPECT_LT(growthKilobytes, kMostGrowthKilobytes) << c.name;
        DeleteFile(FromUtf8(path));
    }
    const int feedsBefore = FreshCount(u"Feeds");
    // The same child is used again, so this also shows that the two refusals left its database
    // open and usable. The fixture holds two feeds.
    std::istringstream answer(restorer.Ask("restore " + FixturePath("backup/small.lfbk")));
    std::string result;
    answer >> result;
    EXPECT_EQ(result, "restored") << "a real backup still restores";
    EXPECT_EQ(FreshCount(u"Feeds"), feedsBefore + 2);
}

TEST_F(ImportTest, ImportNeedsAnOpenDatabase)
{
    // A complete backup is written first, so that the closed database is the one reason left for
    // the import to fail.
    ASSERT_TRUE(m_database.ExportBackup(FromUtf8(BackupPath()), u""));
    CFeedDatabase closed;
    EXPECT_FALSE(closed.ImportBackup(FromUtf8(BackupPath())));
}

}
