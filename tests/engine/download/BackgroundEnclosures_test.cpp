// Audio enclosures: the size limits of a queue build (unknown sizes, tiny and negative
// lengths, the item and total caps, room made from the oldest stored files but never from
// locked items), and a run that frees that room only when it fetches and stops a transfer
// that outgrows its limit.

#include "tests/engine/download/DownloadRunSupport.h"

#include "engine/system/SystemHelpers.h"
#include "platform/core/Files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace {

using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

constexpr int kMB = 1048576;
constexpr DWORD kFeed = 1;
const std::u16string kFeedTitle = u"Feed 1";

// The defaulted fields describe a fresh enclosure: { 20, 2048 } is announced with 2 KB, not
// downloaded, without a file and unlocked. Announced size and stored file are independent, so {
// 12, 2048, 1, 1024 } announces 2 KB but occupies 1 MB on disk.
struct EnclosureRow {
    DWORD item;
    int size;            // announced length in bytes
    int status = 0;      // 0 queued, 1 downloaded
    int storedKB = 0;    // a stored file of that size, 0 none
    bool locked = false;
};

class BackgroundEnclosuresTest : public DownloadRunTest {
protected:
    void SetUp() override
    {
        DownloadRunTest::SetUp();
        // The query answers in KB, whatever path it is asked about, and reads m_freeKB at each
        // call, so a test can change the free space between the build and the run.
        CBackgroundDownloader::SetFreeSpaceQuery(
            [this](std::u16string_view) { return std::optional<double>(m_freeKB.load()); });
    }

    std::string Link(DWORD item) const { return m_server.Url("/a" + std::to_string(item) + ".mp3"); }
    std::u16string StoredPath(DWORD item) const { return AudioFilePath(FromUtf8(Link(item)), kFeedTitle, item); }

    // Writes the rows with raw SQL, past the downloader. A lock is Status 3 of the item in
    // FeedItems; the download state is the separate Status in FeedItemAudioData. The links hold
    // the server's address, so a test that fetches them must start the server first.
    void AddRows(const std::vector<EnclosureRow>& rows)
    {
        std::vector<std::u16string> statements;
        for (const EnclosureRow& row : rows) {
            statements.push_back(Format("Insert Into FeedItems (FeedItemID, FeedID, GUID, Title, Status) "
                                        "Values (%u, %u, 'g%u', 'Item %u', %d)",
                row.item, kFeed, row.item, row.item, row.locked ? 3 : 1));
            statements.push_back(FromUtf8("Insert Into FeedItemAudioData (FeedItemID, FeedID, Link, Size, Status, Keep) "
                                          "Values (" + std::to_string(row.item) + ", 1, '" + Link(row.item) + "', "
                + std::to_string(row.size) + ", " + std::to_string(row.status) + ", 0)"));
            if (row.storedKB > 0) {
                CreateDirectory(FolderOf(StoredPath(row.item)));
                WriteWholeFile(ToUtf8(StoredPath(row.item)), std::string(std::size_t(row.storedKB) * 1024, 'm'));
            }
        }
        ExecuteRaw(m_path, statements);
    }

    // Keeps the order of the queue, which the tests compare exactly. The checks inside do not end
    // the helper: a wrong job is reported and still listed.
    std::vector<DWORD> QueuedItems() const
    {
        std::vector<DWORD> items;
        for (const DownloadJob& job : m_downloader->Queue()) {
            EXPECT_EQ(job.IsAudio, 1);
            EXPECT_EQ(job.LocalPath, StoredPath(job.FeedItemID));
            items.push_back(job.FeedItemID);
        }
        return items;
    }
    // The files to delete hang on single jobs; joining them lets a test check what goes without
    // fixing which job carries it.
    std::vector<std::u16string> FilesToFree() const
    {
        std::vector<std::u16string> files;
        for (const DownloadJob& job : m_downloader->Queue())
            files.insert(files.end(), job.FilesToFree.begin(), job.FilesToFree.end());
        return files;
    }

    std::atomic<double> m_freeKB { 1.0e9 };
};

TEST_F(BackgroundEnclosuresTest, ABuildKeepsEachEnclosureWithinTheLimits)
{
    struct Case {
        const char* what;
        int maxItemMB;
        int maxTotalMB;
        double freeMB;   // measured free space, before the 1 MB reserve
        std::vector<EnclosureRow> rows;
        std::vector<DWORD> queued;
        DWORD rejections;
        std::vector<DWORD> freed;   // items whose stored files make room
    };
    // The caps, traced: two unknown sizes count 5 + 5 = 10 MB, over the total of 9, so only item
    // 20 stays. With an item cap of 1 MB, 2 MB is refused but exactly 1 MB passes. Under a total
    // of 10 MB, 4 + 4 = 8 fits and a third 4 MB would make 12.
    const Case cases[] = {
        { "an unknown size counts 5 MB", 5, 9, 1000, { { 20, 0 }, { 19, 0 } }, { 20 }, AudioRejectedTotalSize, {} },
        { "500 bytes are refused", 5, 20, 1000, { { 20, 500 }, { 19, 2048 } }, { 19 }, AudioRejectedTooSmall, {} },
        { "a negative length is refused", 5, 20, 1000, { { 20, -5 }, { 19, 2048 } }, { 19 }, AudioRejectedTooSmall,
            {} },
        { "the item cap", 1, 20, 1000, { { 20, 2 * kMB }, { 19, kMB } }, { 19 }, AudioRejectedItemSize, {} },
        { "the total cap", 5, 10, 1000, { { 20, 4 * kMB }, { 19, 4 * kMB }, { 18, 4 * kMB } }, { 20, 19 },
            AudioRejectedTotalSize, {} },
        { "downloaded enclosures are not queued again", 5, 20, 1000, { { 20, 2048, 1 }, { 19, 2048 } }, { 19 }, 0,
            {} },
        { "the oldest unlocked file makes room", 5, 20, 5,
            { { 30, 3 * kMB }, { 29, 2 * kMB }, { 12, 2048, 1, 1024 }, { 11, 2048, 1, 1024 },
                { 10, 2048, 1, 1024, true } },
            { 30, 29 }, 0, { 11 } },
        { "not enough room even without every file", 5, 20, 5,
            { { 30, 3 * kMB }, { 29, 4 * kMB }, { 28, kMB / 2 }, { 12, 2048, 1, 1024 } }, { 30, 28 },
            AudioRejectedNoStorage, {} },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ExecuteRaw(m_path, { u"Delete From FeedItems", u"Delete From FeedItemAudioData" });
        m_settings.SetInt(u"Audio", u"MaxItemSize", test.maxItemMB);
        m_settings.SetInt(u"Audio", u"MaxTotalSize", test.maxTotalMB);
        // Free space of 5 MB leaves 4 after the reserve. Item 30 takes 3 of them, so item 29 with
        // 2 MB lacks 1: item 10 is the oldest but locked, and the 1 MB file of item 11 is just
        // enough. In the last case item 29 wants 4 MB, and even with the file of item 12 only 2
        // are there. It is refused without freeing anything, and the half megabyte of item 28
        // still fits.
        m_freeKB = test.freeMB * 1024;
        AddFeed(kFeed, "/feed", 1);
        AddRows(test.rows);
        m_dispatcher.Clear();

        Downloader().QueueAudio(0, 0);
        EXPECT_THAT(QueuedItems(), ElementsAreArray(test.queued));
        EXPECT_EQ(Downloader().audioRejections, test.rejections);
        std::vector<std::u16string> freed;
        for (DWORD item : test.freed)
            freed.push_back(StoredPath(item));
        EXPECT_THAT(FilesToFree(), UnorderedElementsAreArray(freed));
        // Nothing is deleted while the queue is built.
        for (const EnclosureRow& row : test.rows) {
            if (row.storedKB > 0) {
                EXPECT_TRUE(FileExists(StoredPath(row.item))) << row.item;
            }
        }
        // An audio build reports one event for each job it queues, and none for a refused
        // enclosure.
        EXPECT_EQ(RunEvents().size(), test.queued.size());
        // The feed must go too, as the next case adds feed 1 again.
        ExecuteRaw(m_path, { u"Delete From Feeds" });
    }
}

TEST_F(BackgroundEnclosuresTest, AGivenItemIsQueuedWhateverItsState)
{
    AddFeed(kFeed, "/feed", 1);
    // Item 20 is already downloaded, so a general build would skip it; naming it queues it all the
    // same.
    AddRows({ { 20, 2048, 1 }, { 19, 2048 } });
    ASSERT_TRUE(Downloader().QueueAudio(0, 20));
    EXPECT_THAT(QueuedItems(), ElementsAreArray({ DWORD(20) }));
    EXPECT_FALSE(Downloader().QueueAudio(2, 0));   // a feed without enclosures
}

TEST_F(BackgroundEnclosuresTest, ARunFreesRoomWhenItFetchesAndStopsAnOversizedTransfer)
{
    m_server.Serve("/a11.mp3", std::string(kMB + kMB / 2, 'x'), 200, "audio/mpeg");
    m_server.Serve("/a10.mp3", std::string(2048, 'y'), 200, "audio/mpeg");
    m_server.Start();
    m_settings.SetInt(u"Audio", u"MaxItemSize", 1);
    AddFeed(kFeed, "/feed", 1, false, 5);
    // Item 11 announces 2 KB but brings 1.5 MB; item 5 is an old download that must give room.
    AddRows({ { 11, 2048 }, { 10, 2048 }, { 5, 2048, 1, 100 } });
    // After the 1 MB reserve 1 KB is left, too little even for the 2 KB of item 11, so the 100 KB
    // file of item 5 has to go.
    m_freeKB = 1024.0 + 1.0;
    ASSERT_TRUE(Downloader().QueueAudio(0, 0));
    ASSERT_THAT(QueuedItems(), ElementsAreArray({ DWORD(11), DWORD(10) }));
    EXPECT_TRUE(FileExists(StoredPath(5)));

    // Space is plentiful by now, yet the file of item 5 is still deleted: the run follows the list
    // made by the build.
    m_freeKB = 1.0e6;
    ASSERT_EQ(Downloader().StartBackgroundDownload(), StartDownloadStarted);
    ASSERT_TRUE(WaitForFinish());

    const std::vector<EventPair> expected { { 3, 2 }, { 5, 0 }, { 6, 0 }, { 5, 1 }, { 7, 1 }, { 6, 1 }, { 4, 0 } };
    std::vector<EventPair> run;
    // The recorder still holds the queue lengths reported by the build, which are not part of the
    // run.
    for (const EventPair& event : RunEvents())
        if (event.first != DownloadEventQueueLength)
            run.push_back(event);
    EXPECT_THAT(run, ElementsAreArray(expected));
    EXPECT_FALSE(FileExists(StoredPath(5)));
    EXPECT_FALSE(FileExists(StoredPath(11)));
    EXPECT_EQ(ReadWholeFile(ToUtf8(StoredPath(10))), std::string(2048, 'y'));
    EXPECT_EQ(QueryInt(m_path, u"Select Status From FeedItemAudioData Where FeedItemID = 10"), 1);
    EXPECT_EQ(QueryInt(m_path, u"Select Status From FeedItemAudioData Where FeedItemID = 11"), 0);
    // Item 5 stays marked as downloaded although its file is gone, so a later general build does
    // not fetch it again.
    EXPECT_EQ(QueryInt(m_path, u"Select Status From FeedItemAudioData Where FeedItemID = 5"), 1);
    EXPECT_TRUE(Downloader().audioChanged);
}

} // namespace
