// The crash guard: a second process stores feeds and writes the backup without end and is
// killed at a random moment, twenty times. After every kill the database opens and is sound,
// every feed holds exactly the items of one of its two files, and the backup is the old one or a
// new whole one.

#include "engine/database/FeedDatabase.h"

#include "engine/xml/XmlDocument.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "tests/engine/database/DatabaseTestSupport.h"
#include "tests/platform/core/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

namespace {

constexpr DWORD kFeeds = 4;
constexpr int kItemsPerFile = 8;
constexpr int kKills = 20;
// The child is killed this long after it said it works: long enough for several passes.
constexpr int kLongestRunMilliseconds = 150;
constexpr int kSigKill = 128 + 9;

std::string ItemTitle(DWORD feed, char version, int item)
{
    return "Feed " + std::to_string(feed) + " " + version + " item " + std::to_string(item);
}

// Each version of a feed has items of its own; with MaxItems equal to their number, a stored
// version leaves exactly its items.
std::string FeedFileText(DWORD feed, char version)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Feed "
        + std::to_string(feed) + " " + version + "</title><link>http://feeds.example/" + std::to_string(feed)
        + "</link><description>d</description>\n";
    for (int item = 1; item <= kItemsPerFile; ++item)
        xml += "<item><title>" + ItemTitle(feed, version, item) + "</title><guid>" + ItemTitle(feed, version, item)
            + "</guid><description>" + std::string(600, char('a' + item)) + "</description></item>\n";
    return xml + "</channel></rss>\n";
}

std::set<std::u16string> TitlesOf(DWORD feed, char version)
{
    std::set<std::u16string> titles;
    for (int item = 1; item <= kItemsPerFile; ++item)
        titles.insert(FromUtf8(ItemTitle(feed, version, item)));
    return titles;
}

class CrashSafetyTest : public DatabaseFileTest {
protected:
    void SetUp() override
    {
        DatabaseFileTest::SetUp();
        AutoPurgeFeedData = false;
        CFeedDatabase database;
        ASSERT_EQ(database.OpenDatabase(m_path, false), OpenDatabaseResult::Opened);
        for (DWORD feed = 1; feed <= kFeeds; ++feed) {
            FeedRecord record;
            record.FeedID = feed;
            record.Title = u"Feed";
            record.FeedUrl = u"http://feeds.example/" + IntegerToText(feed);
            record.MaxItems = kItemsPerFile;
            ASSERT_TRUE(database.InsertFeed(record, 0, 0));
            for (char version : { 'a', 'b' })
                WriteWholeFile(FileOf(feed, version), FeedFileText(feed, version));
            ASSERT_TRUE(database.UpdateFeedFromFile(feed, FromUtf8(FileOf(feed, 'a')), nullptr));
        }
        // The writer replaces this backup again and again, as the program replaces its own.
        ASSERT_TRUE(database.ExportBackup(FromUtf8(m_backup), u""));
    }

    std::string FileOf(DWORD feed, char version) const
    {
        return m_feeds.File("feed" + std::to_string(feed) + "-" + version + ".xml");
    }

    std::set<std::u16string> StoredTitles(DWORD feed)
    {
        std::set<std::u16string> titles;
        for (const Row& row : QueryRows(m_path, u"Select Title From FeedItems Where FeedID = " + IntegerToText(feed)))
            titles.insert(row.at(0));
        return titles;
    }

    // A whole backup of the four feeds, old or new.
    void ExpectBackupWhole()
    {
        ASSERT_TRUE(FileExists(FromUtf8(m_backup)));
        const std::string text = ReadWholeFile(m_backup);
        ASSERT_GE(text.size(), 9u) << "a backup of " << text.size() << " bytes";
        EXPECT_EQ(text.substr(text.size() - 9), "</lfbk>\r\n");
        CXmlDocument backup;
        ASSERT_TRUE(backup.LoadBytes(text));
        const CXmlNode* feeds = backup.GetNode(u"lfbk\\feeds");
        ASSERT_NE(feeds, nullptr);
        EXPECT_EQ(feeds->Children.size(), kFeeds);
    }

    TemporaryFolder m_feeds;
    std::string m_backup = m_device.Folder().File("crash.lfbk");
};

TEST_F(CrashSafetyTest, AWriterKilledAtAnyMomentLeavesASoundDatabaseAndBackup)
{
    const unsigned seed = std::random_device {}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, kLongestRunMilliseconds);

    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        {
            ChildProcess writer(ChildProgramPath("CrashWriter_child"),
                { ToUtf8(m_path), m_feeds.Path(), m_backup, kill % 2 == 0 ? "b" : "a" });
            ASSERT_EQ(writer.ReadLine(), "working");
            std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
            writer.Kill();
            // Killed, not ended by a failure of its own.
            ASSERT_EQ(writer.Wait(), kSigKill);
        }

        CFeedDatabase database;
        ASSERT_EQ(database.OpenDatabase(m_path, false), OpenDatabaseResult::Opened);
        database.CloseDatabase();
        ASSERT_EQ(IntegrityCheck(m_path), u"ok");
        for (DWORD feed = 1; feed <= kFeeds; ++feed) {
            const std::set<std::u16string> stored = StoredTitles(feed);
            EXPECT_TRUE(stored == TitlesOf(feed, 'a') || stored == TitlesOf(feed, 'b'))
                << "feed " << feed << " holds " << stored.size() << " items of neither file";
        }
        ExpectBackupWhole();
    }
}

} // namespace
