// Download runs of the reader against a loopback server: the rows, statuses and captions the
// pane shows, Close, the two presses of Cancel, and closing the window while a run goes on.

#include "tests/app/AppTestSupport.h"

#include "engine/database/FeedDatabase.h"
#include "tests/engine/database/DatabaseTestSupport.h"
#include "tests/support/HttpTestServer.h"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Guids are the title plus the item number, so Rss("Beta", 2) yields Beta1 and Beta2, and feeds
// with different titles never share a guid. The title goes into the XML unescaped, so it must hold
// no markup characters. With items at 0 the channel is valid but empty.
std::string Rss(const std::string& title, int items)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>" + title
        + "</title><link>http://example.test/</link><description>d</description>\n";
    for (int number = 1; number <= items; ++number)
        xml += "<item><title>" + title + " item " + std::to_string(number) + "</title><guid>" + title
            + std::to_string(number) + "</guid><link>http://example.test/" + std::to_string(number)
            + "</link><description>text</description></item>\n";
    return xml + "</channel></rss>\n";
}

// One line of the pane's list as a test sees it. The defaulted comparison covers label, status and
// icon together, so a matching text with the wrong icon still fails.
struct Row {
    std::u16string label;
    std::u16string status;
    int icon;
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Row's namespace; without
// it a failed match would print raw bytes instead of the texts.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << ToUtf8(row.label) << " / " << ToUtf8(row.status) << " / " << row.icon;
}

// Each test adds its feeds first, then calls Start, sends toolbar commands and pumps messages
// until the pane reaches the state it wants to check. The server and the database file are set up
// anew for every test.
class DownloadPaneTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        m_server.Serve("/alpha", Rss("Alpha", 3), 200, "application/rss+xml");
        m_server.Serve("/beta", Rss("Beta", 2), 200, "application/rss+xml");
        m_server.Serve("/missing", "gone", 404);
        // Gives the cancel and close tests a job that is still in progress when their command
        // arrives.
        m_server.ServeStall("/stall", std::string(3000, ' '), 60s);
        m_server.Start();
        // The file has to exist before a test body runs, because AddFeedAt opens it. A fatal
        // failure here makes GoogleTest skip the body.
        ASSERT_TRUE(CFeedDatabase::CreateDatabase(DatabasePath(), false, false));
        m_settings.SetInt(u"Settings", u"FirstTime", 0);
        m_settings.SetString(u"General", u"Database", DatabasePath());
    }

    void AddFeed(DWORD feedId, const std::u16string& title, const std::string& path, std::int16_t priority)
    {
        AddFeedAt(feedId, title, m_server.Url16(path), priority);
    }

    // Writes through a connection of its own and closes it again, so the feed is on disk before
    // Start. Feeds run from the highest priority down: 3, 2, 1 downloads in that order. A failed
    // ASSERT leaves only this helper, not the calling test.
    void AddFeedAt(DWORD feedId, const std::u16string& title, const std::u16string& url, std::int16_t priority)
    {
        CFeedDatabase database;
        ASSERT_EQ(database.OpenDatabase(DatabasePath(), false), OpenDatabaseResult::Opened);
        FeedRecord feed;
        feed.FeedID = feedId;
        feed.Title = title;
        feed.FeedUrl = url;
        feed.Priority = priority;
        ASSERT_TRUE(database.InsertFeed(feed, 0, 0));
        database.CloseDatabase();
    }

    // Copies the list from top to bottom. New rows go in at the top, so front() is the latest one
    // and the starting row comes last. The copy doesn't follow later changes; call again after
    // each event.
    std::vector<Row> Rows()
    {
        std::vector<Row> rows;
        for (CPropertyItem* row = Downloads().m_list.GetRootItem()->GetFirstChild(); row; row = row->GetNextSibling())
            rows.push_back(Row { row->GetLabel(), row->GetDescription(), row->m_iconIndex });
        return rows;
    }

    // SendMessage returns only after the handler has run, so a test can check panes and toolbar on
    // the next line. It needs the main frame, hence Start first.
    void Command(UINT id) { TheMainFrame->SendMessage(WM_COMMAND, id, 0); }

    // Pumps messages while it waits, so that the pane can go on handling events on this thread.
    // False means the time ran out. It watches the pane's flag only; the worker behind it is
    // checked separately through IsRunning.
    bool WaitForRunEnd() { return PumpMessagesUntil([this] { return !Downloads().m_running; }, kEventWaitMilliseconds); }

    HttpTestServer m_server;
};

TEST_F(DownloadPaneTest, RunOfThreeFeedsShowsEveryJobNewestFirst)
{
    AddFeed(1, u"Alpha", "/alpha", 3);
    AddFeed(2, u"Beta", "/beta", 2);
    AddFeed(3, u"Gone", "/missing", 1);
    // Starts at 0 so that the 1 read after the run can only have come from the run.
    m_settings.SetInt(u"Today", u"TodayHasChanged", 0);
    Start();
    Command(ID_TOOL_RELOAD);
    // Checked before any pumping: the command itself switches the pane and the toolbar, without
    // waiting for the first download.
    EXPECT_EQ(TheMainView->m_activePane, kDownloadPaneId);
    EXPECT_TRUE(Downloads().IsWindowVisible());
    EXPECT_FALSE(FeedList().IsWindowVisible());
    EXPECT_EQ(TheMainFrame->m_toolbarId, kToolbarDownloading);
    ASSERT_TRUE(WaitForRunEnd());

    // Newest first, so the jobs appear in reverse order of priority, between the closing row and
    // the starting row.
    EXPECT_THAT(Rows(),
        ElementsAre(Row { u"Downloading Complete", u"- Status: OK, 1 of 3 feeds failed", -1 },
            Row { u"Gone", u"- Status: Done - Failed To Download", kDownloadIconFailed },
            Row { u"Beta", u"- Status: Done - Success", kDownloadIconSucceeded },
            Row { u"Alpha", u"- Status: Done - Success", kDownloadIconSucceeded },
            Row { u"Starting Download Process...", u"", -1 }));
    EXPECT_EQ(Downloads().m_caption.GetTitle(), u"Downloading Complete");
    EXPECT_EQ(TheMainFrame->m_toolbarId, kToolbarDownloadEnded);
    EXPECT_EQ(m_settings.GetInt(u"Today", u"TodayHasChanged", -1), 1);
    EXPECT_TRUE(Downloads().m_itemsChanged);
    // Failed feeds are reported in their rows and in the closing count, not in a message box.
    EXPECT_THAT(m_boxes.Boxes(), ::testing::IsEmpty());

    // Close: the feed list comes back with the new counts; the "Whats New" view holds the items.
    Command(ID_TOOL_CLOSE);
    EXPECT_EQ(TheMainView->m_activePane, kFeedListPaneId);
    EXPECT_EQ(TheMainFrame->m_toolbarId, kToolbarFeedList);
    EXPECT_TRUE(FeedList().IsWindowVisible());
    EXPECT_FALSE(Downloads().IsWindowVisible());
    // Three items from Alpha and two from Beta; the missing feed adds none.
    EXPECT_EQ(g_pHeadlineModel->Database().CountViewItems(1, 0), 5);
}

TEST_F(DownloadPaneTest, ARunInWhichFeedsFailedSaysHowMany)
{
    // Answers with status 200, so the transfer succeeds and only the parsing fails. That is what
    // separates "Failed To Process" from "Failed To Download".
    m_server.Serve("/page", "<html><body>Not a feed</body></html>", 200, "text/html");
    AddFeed(1, u"Alpha", "/alpha", 5);
    AddFeed(2, u"Gone", "/missing", 4);
    // The address lies outside the test server, so it goes in whole through AddFeedAt. Nothing
    // listens on the port, which covers a failure without any HTTP answer.
    AddFeedAt(3, u"Refused", u"http://127.0.0.1:" + IntegerToText(ClosedPort()) + u"/feed", 3);
    AddFeed(4, u"Page", "/page", 2);
    AddFeed(5, u"Beta", "/beta", 1);
    Start();
    Command(ID_TOOL_RELOAD);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_THAT(Rows(),
        ElementsAre(Row { u"Downloading Complete", u"- Status: OK, 3 of 5 feeds failed", -1 },
            Row { u"Beta", u"- Status: Done - Success", kDownloadIconSucceeded },
            Row { u"Page", u"- Status: Done - Failed To Process", kDownloadIconFailed },
            Row { u"Refused", u"- Status: Done - Failed To Download", kDownloadIconFailed },
            Row { u"Gone", u"- Status: Done - Failed To Download", kDownloadIconFailed },
            Row { u"Alpha", u"- Status: Done - Success", kDownloadIconSucceeded },
            Row { u"Starting Download Process...", u"", -1 }));
}

TEST_F(DownloadPaneTest, ARunWithoutFailuresEndsOK)
{
    AddFeed(1, u"Alpha", "/alpha", 2);
    AddFeed(2, u"Beta", "/beta", 1);
    Start();
    Command(ID_TOOL_RELOAD);
    ASSERT_TRUE(WaitForRunEnd());
    // Guards front() below, which is undefined on an empty vector.
    ASSERT_FALSE(Rows().empty());
    // With no failures the status drops the "x of y feeds failed" part. The parentheses around Row
    // keep the macro from splitting its arguments at the commas.
    EXPECT_EQ(Rows().front(), (Row { u"Downloading Complete", u"- Status: OK", -1 }));
}

TEST_F(DownloadPaneTest, ARebuildWhoseCommitIsBlockedIsOwedUntilItIsStored)
{
    AddFeed(1, u"Alpha", "/alpha", 1);
    Start();
    Command(ID_TOOL_RELOAD);
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_TRUE(Downloads().m_itemsChanged);

    // A reader of another connection keeps the file past the busy time-out.
    SqliteDatabase reader;
    ASSERT_TRUE(reader.Open(DatabasePath(), false, SqliteDatabase::OpenMode::ExistingOnly));
    ASSERT_TRUE(reader.Exec(u"Begin Transaction"));
    // A plain Begin takes no lock in SQLite; the first read does. Without this Select the commit
    // below would not be blocked.
    ASSERT_TRUE(reader.Exec(u"Select Count(*) From Feeds"));
    ::testing::internal::CaptureStderr();
    // The result tells that a rebuild was due, not that it was stored. Whether one is still owed
    // shows in m_itemsChanged.
    EXPECT_TRUE(Downloads().RebuildChangedViews());
    (void)::testing::internal::GetCapturedStderr();
    // Releases the read lock, so that the second try can commit.
    ASSERT_TRUE(reader.Exec(u"Rollback Transaction"));
    EXPECT_TRUE(Downloads().m_itemsChanged);
    EXPECT_EQ(QueryInt(DatabasePath(), u"Select Count(*) From ViewFeedItems Where ViewID = 1"), 0);

    // The next try stores the view, and then nothing is owed.
    EXPECT_TRUE(Downloads().RebuildChangedViews());
    EXPECT_FALSE(Downloads().m_itemsChanged);
    EXPECT_EQ(QueryInt(DatabasePath(), u"Select Count(*) From ViewFeedItems Where ViewID = 1"), 3);
}

TEST_F(DownloadPaneTest, ProgressShowsKilobytesWithTwoDecimals)
{
    AddFeed(1, u"Alpha", "/alpha", 1);
    Start();
    Command(ID_TOOL_RELOAD);
    ASSERT_TRUE(WaitForRunEnd());
    // Events as the worker sends them, replayed into the finished pane's own list.
    Downloads().m_running = TRUE;
    // Job events count only while m_running is set, which is why the flag is raised by hand above.
    Downloads().OnDownloadEvent(DownloadEventJobStarted, 0);
    Downloads().OnDownloadEvent(DownloadEventChunk, 1536);
    // 1536 bytes / 1024 = 1.50.
    EXPECT_EQ(Rows().front().status, u"- Status: Downloading... 1.50Kb");
    EXPECT_EQ(Rows().front().icon, kDownloadIconBusy);
    Downloads().OnDownloadEvent(DownloadEventJobDownloaded, 1);
    EXPECT_EQ(Rows().front().status, u"- Status: Processing Data...");
    // A result of -1 marks a job whose data arrived but could not be processed.
    Downloads().OnDownloadEvent(DownloadEventJobDone, -1);
    EXPECT_EQ(Rows().front().status, u"- Status: Done - Failed To Process");
    EXPECT_EQ(Rows().front().icon, kDownloadIconFailed);
    Downloads().m_running = FALSE;
    // Job events after the run ended add nothing.
    const std::size_t rows = Rows().size();
    Downloads().OnDownloadEvent(DownloadEventJobStarted, 1);
    EXPECT_EQ(Rows().size(), rows);
}

TEST_F(DownloadPaneTest, RunThatChangedNothingIsClosedWithoutRebuilds)
{
    AddFeed(3, u"Gone", "/missing", 1);
    Start();
    Command(ID_TOOL_RELOAD);
    ASSERT_TRUE(WaitForRunEnd());
    // The only feed failed, so no items were stored and no view is out of date; the rebuild then
    // returns false without doing anything.
    EXPECT_FALSE(Downloads().m_itemsChanged);
    EXPECT_FALSE(Downloads().RebuildChangedViews());
    Command(ID_TOOL_CLOSE);
    EXPECT_EQ(TheMainView->m_activePane, kFeedListPaneId);
}

TEST_F(DownloadPaneTest, NoEnabledFeedSaysTheListingCouldNotBeBuiltAndKeepsThePane)
{
    Start();
    Command(ID_TOOL_RELOAD);
    // No run starts, so there is nothing to wait for: the box has been answered by the time the
    // command returns.
    EXPECT_THAT(BoxTexts(), ElementsAre(u"Download Error: Could not Build Download Listing"));
    EXPECT_EQ(TheMainView->m_activePane, kFeedListPaneId);
    EXPECT_EQ(TheMainFrame->m_toolbarId, kToolbarFeedList);
}

TEST_F(DownloadPaneTest, AudioWithNothingToFetchSaysSo)
{
    AddFeed(1, u"Alpha", "/alpha", 1);
    Start();
    // The choice is queued before the command because the menu opens, and needs its answer, inside
    // that call. The items Rss builds carry no enclosures.
    m_menus.QueueChoices({ ID_MENU_AUDIO });
    Command(ID_TOOL_OPTIONS);
    EXPECT_THAT(BoxTexts(), ElementsAre(u"Download Notice: No Audio Content available for download."));
    EXPECT_EQ(TheMainView->m_activePane, kFeedListPaneId);
}

TEST_F(DownloadPaneTest, CancelOnceStopsAfterTheJobInProgress)
{
    AddFeed(1, u"Stalled", "/stall", 2);
    AddFeed(2, u"Alpha", "/alpha", 1);
    Start();
    Command(ID_TOOL_RELOAD);
    // Waits until the stalled job has begun; Alpha, with the lower priority, is still to come and
    // must never be requested.
    ASSERT_TRUE(PumpMessagesUntil([this] { return Downloads().m_jobIndex == 1; }, kEventWaitMilliseconds));
    Command(ID_TOOL_CANCEL);
    EXPECT_EQ(Downloads().m_caption.GetTitle(), u"Cancelling Download");
    EXPECT_EQ(Rows().front(), (Row { u"If downloading does not stop,", u"in a few minutes. Press \"Cancel\", again.", -1 }));
    ASSERT_TRUE(WaitForRunEnd());
    const std::vector<Row> rows = Rows();
    // Stops here on any other count, since the lines below index four rows. Alpha has no row
    // because its job never started.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (Row { u"Downloading Complete", u"Status: Cancelled by User", -1 }));
    EXPECT_EQ(rows[1].label, u"If downloading does not stop,");
    EXPECT_EQ(rows[2].label, u"Stalled");
    EXPECT_EQ(rows[3].label, u"Starting Download Process...");
    EXPECT_EQ(Downloads().m_caption.GetTitle(), u"Downloading Complete");
    EXPECT_EQ(TheMainFrame->m_toolbarId, kToolbarDownloadEnded);
    EXPECT_EQ(m_server.Hits("/alpha"), 0);
}

TEST_F(DownloadPaneTest, CancelTwiceEndsTheRunAtOnceAndLeavesTheDatabaseSound)
{
    AddFeed(1, u"Alpha", "/alpha", 3);
    AddFeed(2, u"Stalled", "/stall", 2);
    AddFeed(3, u"Beta", "/beta", 1);
    Start();
    Command(ID_TOOL_RELOAD);
    // Index 2 means Alpha's job is over and the stalled one has begun, so there is stored data for
    // the cancel to leave intact.
    ASSERT_TRUE(PumpMessagesUntil([this] { return Downloads().m_jobIndex == 2; }, kEventWaitMilliseconds));
    Command(ID_TOOL_CANCEL);
    Command(ID_TOOL_CANCEL);
    // The second press switches the toolbar within the command, before any message is pumped.
    EXPECT_EQ(TheMainFrame->m_toolbarId, kToolbarDownloadEnded);
    ASSERT_TRUE(PumpMessagesUntil([this] { return !Downloads().m_running; }, kEventWaitMilliseconds));
    EXPECT_EQ(Rows().front(), (Row { u"Downloading Complete", u"Status: Cancelled by User", -1 }));
    EXPECT_EQ(m_server.Hits("/beta"), 0);
    // The pane's run can be over while the worker is still winding down, so this is a second wait.
    // The setting below is read only after the worker has ended.
    ASSERT_TRUE(PumpMessagesUntil([this] { return !Downloads().m_downloader.IsRunning(); }, kEventWaitMilliseconds));
    EXPECT_EQ(m_settings.GetInt(u"AutoReload", u"BackgroundStatus", -1), 0);
    // What the first job stored stays; the database is whole.
    Command(ID_TOOL_CLOSE);
    EXPECT_EQ(g_pHeadlineModel->Database().CountFeedItems(1, 0), 3);
    Stop();
    EXPECT_EQ(IntegrityCheck(DatabasePath()), u"ok");
}

// Closing the window during a run stops the run cleanly first: the worker has ended before
// the pane and the database go, and nothing is left half-written.
TEST_F(DownloadPaneTest, ClosingTheWindowMidRunStopsTheRunFirst)
{
    AddFeed(1, u"Alpha", "/alpha", 2);
    AddFeed(2, u"Stalled", "/stall", 1);
    Start();
    Command(ID_TOOL_RELOAD);
    ASSERT_TRUE(PumpMessagesUntil([this] { return Downloads().m_jobIndex == 2; }, kEventWaitMilliseconds));
    // Taken while the main frame still exists, for the check after the close.
    CDownloadPane* pane = &Downloads();
    // The close is handled inside this call, and no messages are pumped afterwards, so the worker
    // must already have ended when it returns.
    TheMainFrame->SendMessage(WM_CLOSE);
    EXPECT_EQ(TheMainFrame, nullptr);
    EXPECT_FALSE(pane->m_downloader.IsRunning());
    EXPECT_EQ(m_settings.GetInt(u"AutoReload", u"BackgroundStatus", -1), 0);
    EXPECT_FALSE(g_pHeadlineModel->Database().IsLockHeld());
    // The model outlives the window and stays open until Stop, so Alpha's three items can still be
    // counted here.
    EXPECT_EQ(g_pHeadlineModel->Database().CountFeedItems(1, 0), 3);
    Stop();
    EXPECT_EQ(IntegrityCheck(DatabasePath()), u"ok");
}

} // namespace
