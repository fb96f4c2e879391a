// Enclosure files on disk follow their rows: the files of pruned and deleted items go whatever
// the audio cache last held, and when a channel renames itself its files move to the folder of
// the new title, where the player and the deletes look for them.

#include "engine/database/FeedDatabase.h"

#include "engine/system/SystemHelpers.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "tests/engine/database/DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test feeds generated RSS through UpdateFeedFromFile into a real database file, with real
// files in a temporary audio folder, and then checks which files are left. The fixture inserts one
// feed, and StoreDownloadedEpisodes gives it two items, each with a file on disk and audio status
// 1. A test then prunes, deletes or renames the channel and compares the disk with paths from
// AudioFilePath. Those paths contain the item's row id, so the path of an item about to vanish has
// to be worked out while its row still exists.
constexpr DWORD kFeed = 100;

struct Episode {
    std::string title;
    std::string enclosure;   // the enclosure's address
};

// The title doubles as the guid, so an episode repeated in a later file carries the same guid as
// its stored row. Titles and addresses go in unescaped and must hold no XML markup characters.
std::string Rss(const std::string& channelTitle, const std::vector<Episode>& episodes)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>" + channelTitle
        + "</title><link>http://show.example/</link><description>d</description>\n";
    for (const Episode& episode : episodes)
        xml += "<item><title>" + episode.title + "</title><guid>" + episode.title + "</guid><description>text"
            "</description><enclosure url=\"" + episode.enclosure + "\" type=\"audio/mpeg\" length=\"4096\"/></item>\n";
    return xml + "</channel></rss>\n";
}

class EnclosureFilesTest : public DatabaseFileTest {
protected:
    void SetUp() override
    {
        // Must come first: it creates the database file and sets m_path, which OpenDatabase needs
        // below.
        DatabaseFileTest::SetUp();
        AutoPurgeFeedData = false;
        SetAudioFolder(m_audio.Path16());
        ASSERT_EQ(m_database.OpenDatabase(m_path, true), OpenDatabaseResult::Opened);
        FeedRecord feed;
        feed.FeedID = kFeed;
        feed.Title = u"Old Show";
        feed.FeedUrl = u"http://show.example/rss";
        // Room for both episodes, so nothing is pruned until a test lowers the limit to 1.
        feed.MaxItems = 5;
        feed.ExtendedAudio = 5;
        feed.HasAudio = true;
        ASSERT_TRUE(m_database.InsertFeed(feed, 0, 0));
    }

    void TearDown() override
    {
        // The folder m_audio is destroyed after TearDown, so the setting must stop pointing at it
        // here.
        SetAudioFolder(u"");
        EXPECT_FALSE(m_database.IsLockHeld());
        EXPECT_EQ(IntegrityCheck(m_path), u"ok");
    }

    // The database is a parameter so that a test can update through a second object instead of
    // m_database. The counter gives every call a file of its own: feed1.xml, then feed2.xml.
    bool Update(CFeedDatabase& database, const std::string& xml)
    {
        const std::string path = m_files.File("feed" + std::to_string(++m_fileCount) + ".xml");
        WriteWholeFile(path, xml);
        return database.UpdateFeedFromFile(kFeed, FromUtf8(path), nullptr);
    }

    // Works only while the row exists: without one, QueryInt gives -999999, which wraps to
    // 4293967297 as a DWORD. The title is pasted into the SQL, so it must not contain an
    // apostrophe.
    DWORD ItemId(const std::string& title)
    {
        return DWORD(QueryInt(m_path, u"Select FeedItemID From FeedItems Where Title = '" + FromUtf8(title) + u"'"));
    }

    // Stores the two episodes and puts the downloaded file of each where the player looks.
    void StoreDownloadedEpisodes()
    {
        ASSERT_TRUE(Update(m_database, Rss("Old Show", { m_first, m_second })));
        // The update has to run before this loop, because the file paths need the ids of the
        // stored rows.
        for (const Episode* episode : { &m_first, &m_second }) {
            const std::u16string file = AudioFilePath(FromUtf8(episode->enclosure), u"Old Show", ItemId(episode->title));
            // Both episodes share one folder, so the second pass finds it already there and the
            // call must still return true.
            ASSERT_TRUE(CreateDirectories(FolderOf(file)));
            WriteWholeFile(ToUtf8(file), "audio of " + episode->title);
            ASSERT_TRUE(m_database.SetAudioStatus(ItemId(episode->title), 1));
        }
    }

    // The folder is a channel title, old or new. The id is looked up on each call, so the item's
    // row must still be there.
    std::u16string FileOf(const Episode& episode, std::u16string_view folder)
    {
        return AudioFilePath(FromUtf8(episode.enclosure), folder, ItemId(episode.title));
    }

    TemporaryFolder m_audio;
    TemporaryFolder m_files;
    int m_fileCount = 0;
    // Declared after the folders, so it is destroyed before them.
    CFeedDatabase m_database;
    Episode m_first { "First", "http://show.example/first.mp3" };
    Episode m_second { "Second", "http://show.example/second.mp3" };
};

// --- Pruned and deleted items ---------------------------------------------------------------------

TEST_F(EnclosureFilesTest, PruningRemovesTheFileOfAPrunedItemThatNoLoadListed)
{
    StoreDownloadedEpisodes();
    const std::u16string secondFile = FileOf(m_second, u"Old Show");
    // Another program, or this one after a restart: its audio cache was never filled.
    CFeedDatabase fresh;
    ASSERT_EQ(fresh.OpenDatabase(m_path, false), OpenDatabaseResult::Opened);
    // With a limit of 1 and a new file that lists only First, Second is the item that must go.
    ExecuteRaw(m_path, { u"Update Feeds Set MaxItems = 1" });

    ASSERT_TRUE(Update(fresh, Rss("Old Show", { m_first })));

    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From FeedItems"), 1);
    EXPECT_FALSE(FileExists(secondFile));
    EXPECT_TRUE(FileExists(FileOf(m_first, u"Old Show")));
}

struct ItemDelete {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // Gets the id of the second episode; the deletes that cover the whole feed ignore it.
    std::function<bool(CFeedDatabase&, DWORD feedItemId)> remove;
    bool keepsFirstFile;
};

class EnclosureDeleteTest : public EnclosureFilesTest, public ::testing::WithParamInterface<ItemDelete> { };

TEST_P(EnclosureDeleteTest, TheFileGoesWithItsRowWhateverTheAudioCacheHolds)
{
    StoreDownloadedEpisodes();
    // Both paths are fixed before the delete. Worked out afterwards, a path built from the missing
    // row's id would name a file that never existed, and the check would pass for nothing.
    const std::u16string firstFile = FileOf(m_first, u"Old Show");
    const std::u16string secondFile = FileOf(m_second, u"Old Show");
    // The item pane set the second episode to "not to be downloaded" after it came.
    ASSERT_TRUE(m_database.SetAudioStatus(ItemId(m_second.title), 2));
    // This object never calls LoadAudio, so the delete cannot lean on a list loaded earlier.
    CFeedDatabase fresh;
    ASSERT_EQ(fresh.OpenDatabase(m_path, false), OpenDatabaseResult::Opened);

    ASSERT_TRUE(GetParam().remove(fresh, ItemId(m_second.title)));

    EXPECT_FALSE(FileExists(secondFile));
    EXPECT_EQ(FileExists(firstFile), GetParam().keepsFirstFile);
}

INSTANTIATE_TEST_SUITE_P(Deletes, EnclosureDeleteTest,
    ::testing::Values(
        ItemDelete { "DeleteItem", [](CFeedDatabase& database, DWORD item) { return database.DeleteItem(item); }, true },
        ItemDelete { "DeleteAudio", [](CFeedDatabase& database, DWORD item) { return database.DeleteAudio(item); },
            true },
        ItemDelete { "DeleteFeed", [](CFeedDatabase& database, DWORD) { return database.DeleteFeed(kFeed); }, false },
        ItemDelete { "PurgeFeedItems", [](CFeedDatabase& database, DWORD) { return database.PurgeFeedItems(kFeed); },
            false }),
    [](const auto& info) { return std::string(info.param.name); });

// --- A channel that renames itself ----------------------------------------------------------------------

TEST_F(EnclosureFilesTest, ANewChannelTitleMovesTheFeedsFilesToTheFolderOfThatTitle)
{
    StoreDownloadedEpisodes();
    // Another feed of the same old title shares the old folder; a feed of the new title has
    // its folder already.
    const std::u16string neighbour = m_audio.File16("Old Show/neighbour_7.mp3");
    // The Old Show folder already exists from the stored episodes; New Show has to be created
    // below before its file is written.
    WriteWholeFile(ToUtf8(neighbour), "another feed's audio");
    const std::u16string resident = m_audio.File16("New Show/resident_8.mp3");
    ASSERT_TRUE(CreateDirectory(m_audio.File16("New Show")));
    WriteWholeFile(ToUtf8(resident), "resident");

    ASSERT_TRUE(Update(m_database, Rss("New Show", { m_first, m_second })));

    // Every stored row finds its file where the player looks: its record's folder.
    ASSERT_TRUE(m_database.LoadAudio(3, false));
    // Without this check an empty cache would skip the loop and pass.
    ASSERT_EQ(m_database.AudioCache().size(), 2u);
    for (const auto& record : m_database.AudioCache()) {
        EXPECT_EQ(record->FeedTitle, u"New Show");
        EXPECT_TRUE(FileExists(AudioFilePath(record->Link, record->FeedTitle, record->FeedItemID)));
    }
    // The text written for the old path shows that the file itself was moved, not replaced by a
    // new one.
    EXPECT_EQ(ReadWholeFile(ToUtf8(FileOf(m_first, u"New Show"))), "audio of First");
    EXPECT_FALSE(FileExists(FileOf(m_first, u"Old Show")));
    EXPECT_TRUE(FileExists(neighbour));
    EXPECT_TRUE(FileExists(resident));

    // Deleting the enclosure removes the moved file.
    ASSERT_TRUE(m_database.DeleteAudio(ItemId(m_first.title)));
    EXPECT_FALSE(FileExists(FileOf(m_first, u"New Show")));
}

TEST_F(EnclosureFilesTest, TheOldFolderGoesOnceItsLastFileMoved)
{
    StoreDownloadedEpisodes();

    ASSERT_TRUE(Update(m_database, Rss("New Show", { m_first, m_second })));

    // Only the two episodes' files were in this folder, so moving both empties it. In the test
    // above, the neighbour's file has to survive there.
    EXPECT_FALSE(DirectoryExists(m_audio.File16("Old Show")));
    EXPECT_TRUE(FileExists(FileOf(m_second, u"New Show")));
}

TEST_F(EnclosureFilesTest, APrunedItemsFileGoesWhenTheTitleChangesInTheSameUpdate)
{
    StoreDownloadedEpisodes();
    const std::u16string oldFile = FileOf(m_second, u"Old Show");
    // No file was ever put here; the check rules out that the pruned item's file was moved along
    // instead of removed.
    const std::u16string newFile = FileOf(m_second, u"New Show");
    ExecuteRaw(m_path, { u"Update Feeds Set MaxItems = 1" });

    ASSERT_TRUE(Update(m_database, Rss("New Show", { m_first })));

    EXPECT_FALSE(FileExists(oldFile));
    EXPECT_FALSE(FileExists(newFile));
    EXPECT_TRUE(FileExists(FileOf(m_first, u"New Show")));
}

} // namespace
