// The reader with real-world feeds served from 127.0.0.1: a download run of them all through
// the download pane, then the feed list in portrait and in landscape. The pictures go to
// LUMENFEED_SCREENSHOTS when it names a folder (for a person to look at), else to a
// temporary folder.

#include "tests/app/AppTestSupport.h"

#include "engine/database/FeedDatabase.h"
#include "tests/support/HttpTestServer.h"

#include <gmock/gmock.h>

#include <cstdlib>

namespace {

// Captured feeds of different kinds: news, a podcast with enclosures, Atom, a feed in
// Windows-1252, one with a very long title.
const char* const kRealFeeds[] = { "guardian.rss", "heise.atom", "giantbomb-podcast.rss", "reddit.rss",
    "uolNoticias.rss", "feedburner.atom", "craigslist.rss", "narro.rss", "encoding.rss" };

class ScreenshotTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        for (const char* name : kRealFeeds)
            m_server.Serve(std::string("/") + name, ReadWholeFile(RealFeedPath(name)), 200, "application/xml");
        m_server.Start();
        ASSERT_TRUE(CFeedDatabase::CreateDatabase(DatabasePath(), false, false));
        CFeedDatabase database;
        ASSERT_EQ(database.OpenDatabase(DatabasePath(), false), OpenDatabaseResult::Opened);
        DWORD id = 1;
        for (const char* name : kRealFeeds) {
            FeedRecord feed;
            feed.FeedID = id++;
            feed.Title = FromUtf8(name);
            feed.FeedUrl = m_server.Url16(std::string("/") + name);
            feed.Priority = 1;
            ASSERT_TRUE(database.InsertFeed(feed, 0, 0));
        }
        database.CloseDatabase();
        m_settings.SetInt(u"Settings", u"FirstTime", 0);
        m_settings.SetString(u"General", u"Database", DatabasePath());
        m_settings.SetInt(u"General", u"ShowFVDates", 1);
        const char* folder = std::getenv("LUMENFEED_SCREENSHOTS");
        m_pictures = folder && *folder ? std::string(folder) : m_pictureFolder.Path();
    }

    std::u16string Picture(const std::string& name) const { return FromUtf8(m_pictures + "/" + name); }

    HttpTestServer m_server;
    TemporaryFolder m_pictureFolder;
    std::string m_pictures;
};

TEST_F(ScreenshotTest, RealFeedsDownloadAndListInBothOrientations)
{
    Start();
    TheMainFrame->SendMessage(WM_COMMAND, ID_TOOL_RELOAD);
    ASSERT_TRUE(PumpMessagesUntil([] { return TheMainView->m_downloadPane->m_jobIndex >= 4; }, kEventWaitMilliseconds));
    EXPECT_TRUE(SaveWindowImage(TheMainFrame->m_hWnd, Picture("download-running.png")));
    ASSERT_TRUE(PumpMessagesUntil([] { return !TheMainView->m_downloadPane->m_running; }, kEventWaitMilliseconds));
    PumpMessages();
    EXPECT_TRUE(SaveWindowImage(TheMainFrame->m_hWnd, Picture("download-complete.png")));
    int succeeded = 0;
    for (CPropertyItem* row = Downloads().m_list.GetRootItem()->GetFirstChild(); row; row = row->GetNextSibling())
        succeeded += row->GetDescription() == u"- Status: Done - Success" ? 1 : 0;
    EXPECT_EQ(succeeded, int(std::size(kRealFeeds)));

    TheMainFrame->SendMessage(WM_COMMAND, ID_TOOL_CLOSE);
    PumpMessages();
    // The feeds now carry their own titles and counts.
    EXPECT_THAT(FeedRowLabels(), ::testing::Contains(u"The Guardian"));
    EXPECT_TRUE(SaveWindowImage(TheMainFrame->m_hWnd, Picture("feedlist-portrait.png")));

    TheMainFrame->MoveWindow(0, 0, 320, 240);
    PumpMessages();
    EXPECT_TRUE(FeedList().m_landscape);
    EXPECT_TRUE(SaveWindowImage(TheMainFrame->m_hWnd, Picture("feedlist-landscape.png")));
    for (const char* name : { "download-running.png", "download-complete.png", "feedlist-portrait.png",
             "feedlist-landscape.png" })
        EXPECT_GT(FileSize(Picture(name)).value_or(0), 1000u) << name;
}

} // namespace
