// Download runs against a loopback server: the order of the progress events, retries and
// page jobs, the commits every 15 jobs, polite and forced stops, the refusals at the start,
// and DownloadNow. Every test ends with the database lock free and a sound file.

#include "tests/engine/download/DownloadRunSupport.h"

#include "engine/download/DownloadEvents.h"
#include "engine/database/FeedDatabaseInternal.h"
#include "platform/core/Clock.h"
#include "platform/core/Files.h"
#include "platform/net/ConnectionManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;

class BackgroundRunTest : public DownloadRunTest {
protected:
    // A feed whose items link to the given pages of the server (built when asked, as the port
    // is known only once the server runs).
    void ServeFeed(const std::string& path, const std::string& title, std::vector<std::string> pagePaths,
        int itemsWithoutPage = 0)
    {
        // The handler outlives this call, so it copies the path, title and page list.
        m_server.Server().Get(path, [this, path, title, pagePaths, itemsWithoutPage](const httplib::Request&,
                                        httplib::Response& response) {
            // Handlers set directly on the inner server have to count their own hits, or Hits()
            // would not see them.
            m_server.CountHit(path);
            std::vector<std::string> links;
            for (const std::string& page : pagePaths)
                links.push_back(m_server.Url(page));
            // These links lead away from the test server. They suit feeds added without page
            // downloads, where an item needs a link but nobody fetches it.
            for (int item = 0; item < itemsWithoutPage; ++item)
                links.push_back("http://example.test/" + title + std::to_string(item));
            response.set_content(RssWithItems(title, links), "application/rss+xml");
        });
    }
    // sent bytes at once, then silence for a while, then one byte more.
    void ServeStall(const std::string& path, std::size_t sent, std::chrono::milliseconds silence)
    {
        m_server.Server().Get(path, [this, path, sent, silence](const httplib::Request&, httplib::Response& response) {
            m_server.CountHit(path);
            // The announced length is one byte more than the first write, so the client keeps
            // waiting for the last byte during the silence.
            response.set_content_provider(sent + 1, "text/plain",
                [this, sent, silence](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset == 0)
                        return sink.write(std::string(sent, 's').data(), sent);
                    // Pause returns false when the server is going away; the provider then fails
                    // instead of holding up the shutdown.
                    return m_server.Pause(silence) && sink.write("z", 1);
                });
        });
    }
    // The first chunk of a transfer of job index has come (the transfer is under way).
    bool TransferOfJobIsUnderWay(LPARAM jobIndex) const
    {
        // A chunk event carries only a byte total, not its job, so it is credited to the job
        // started last. The first report of a transfer is 0 and does not count, as no byte has
        // come yet.
        bool inJob = false;
        for (const EventPair& event : Events()) {
            if (event.first == DownloadEventJobStarted)
                inJob = event.second == jobIndex;
            else if (inJob && event.first == DownloadEventChunk && event.second > 0)
                return true;
        }
        return false;
    }
    bool NoTemporaryFileIsLeft() const
    {
        // Everything in the test's folder other than the scratch file counts as left over, so a
        // test that keeps a download there cannot use this check.
        for (const auto& entry : ListDirectory(m_files.Path16()))
            if (entry.name != u"webData.htm")
                return false;
        return true;
    }
};

TEST_F(BackgroundRunTest, ARunReportsEveryJobInOrderWithPageJobsAndARetry)
{
    m_settings.SetInt(u"Special", u"DownloadRetries", 1);
    ServeFeed("/one", "One", { "/page1", "/page2" });
    m_server.Serve("/page1", "<html><body>first page</body></html>");
    m_server.Serve("/page2", "<html><body>second page</body></html>");
    m_server.Serve("/missing", "gone", 404);
    m_server.Start();
    // The third argument is the priority, and the higher one runs first: feed 1 becomes job 0 and
    // feed 2 job 1. The last argument makes the run fetch the pages of new items too.
    AddFeed(1, "/one", 3, true);
    AddFeed(2, "/missing", 2);

    // Has to follow the SetInt above, so that the run knows of the one retry.
    ASSERT_TRUE(Downloader().LoadSettings());
    ASSERT_TRUE(Downloader().QueueAllFeeds(0));
    ASSERT_EQ(Downloader().StartBackgroundDownload(), StartDownloadStarted);
    ASSERT_TRUE(WaitForFinish());

    // New jobs are appended, so indexes never shift: the two pages become jobs 2 and 3 and raise
    // the length to 3 and 4, and the retry of job 1 becomes job 4 with length 5. That is why the
    // retry comes after both pages. Event 6 carries 1 for success and 0 for a failed download, and
    // a job whose download fails has no event 7.
    const std::vector<EventPair> expected {
        { 3, 2 },
        { 5, 0 }, { 7, 1 }, { 8, 3 }, { 8, 4 }, { 6, 1 },   // the feed queues its two pages
        { 5, 1 }, { 6, 0 }, { 8, 5 },                       // the 404 fails and is queued again
        { 5, 2 }, { 7, 1 }, { 6, 1 },                       // page 1
        { 5, 3 }, { 7, 1 }, { 6, 1 },                       // page 2
        { 5, 4 }, { 6, 0 },                                 // the retry fails, none left
        { 4, DownloadRunCompleted },
    };
    EXPECT_THAT(RunEvents(), ElementsAreArray(expected));
    // Every transfer reports 0 first, then rising totals.
    LPARAM last = -1;
    // The value -1 means that the current job has not reported a chunk yet. It is set again at
    // each job start, as the totals begin anew with every transfer.
    for (const EventPair& event : Events()) {
        if (event.first == DownloadEventJobStarted)
            last = -1;
        if (event.first != DownloadEventChunk)
            continue;
        EXPECT_TRUE(last == -1 ? event.second == 0 : event.second > last);
        last = event.second;
    }
    // The first attempt and its single retry.
    EXPECT_EQ(m_server.Hits("/missing"), 2);
    EXPECT_EQ(QueryInt(m_path, u"Select Count(Distinct FeedItemID) From FeedItemLongData"), 2);
    EXPECT_TRUE(Downloader().itemsChanged);
    EXPECT_TRUE(Downloader().extendedChanged);
    EXPECT_FALSE(Downloader().audioChanged);
    // A finished run writes 0, which differs from the -1 that StatusMark gives when no mark was
    // ever written.
    EXPECT_EQ(StatusMark(), 0);
    EXPECT_NE(m_settings.GetString(u"AutoReload", u"BackgroundLastRefresh", u"0"), u"0");
    EXPECT_EQ(m_settings.GetString(u"AutoReload", u"LastRefreshDate", u"").size(), 16u);
    EXPECT_EQ(Downloader().QueueLength(), 0u);
}

TEST_F(BackgroundRunTest, AFeedWhoseBodyNeverEndsFailsItsJobAtTheCapAndKeepsTheEarlierFile)
{
    ServeFeed("/good", "Good", {}, 2);
    // A chunked answer announces no length, so the limit can act only on the bytes that have
    // arrived.
    m_server.Server().Get("/endless", [this](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/rss+xml", [this](std::size_t, httplib::DataSink& sink) {
            // One piece is 64 KB of blanks plus the 14 characters of the tags. A single piece in
            // the scratch file would therefore already break the size check at the end.
            static const std::string piece = "<rss><channel>" + std::string(64 * 1024, ' ');
            if (!m_server.Pause(0ms))
                return false;   // the server is going away
            return sink.write(piece.data(), piece.size());
        });
    });
    m_server.Start();
    AddFeed(1, "/good", 3);
    AddFeed(2, "/endless", 2);

    ASSERT_TRUE(Downloader().LoadSettings());
    ASSERT_TRUE(Downloader().QueueAllFeeds(0));
    ASSERT_EQ(Downloader().StartBackgroundDownload(), StartDownloadStarted);
    ASSERT_TRUE(WaitForFinish(60s));

    // No event 8 follows the failure: without a DownloadRetries setting the job is not queued
    // again.
    const std::vector<EventPair> expected {
        { 3, 2 },
        { 5, 0 }, { 7, 1 }, { 6, 1 },   // the good feed is stored
        { 5, 1 }, { 6, 0 },             // the endless one fails as a download
        { 4, DownloadRunCompleted },
    };
    EXPECT_THAT(RunEvents(), ElementsAreArray(expected));
    LPARAM transferred = 0;
    for (const EventPair& event : Events())
        if (event.first == DownloadEventChunk)
            transferred = std::max(transferred, event.second);
    EXPECT_LE(static_cast<std::uint64_t>(transferred), kMaximumDocumentBytes);
    // The total must also come within 128 KB of the cap, about two pieces. This shows that the cap
    // ended the transfer and not some earlier error.
    EXPECT_GT(static_cast<std::uint64_t>(transferred), kMaximumDocumentBytes - 128 * 1024);
    // The scratch file still holds the good feed, and no part of the endless one is left.
    const std::string scratch = ReadWholeFile(m_files.File("webData.htm"));
    EXPECT_NE(scratch.find("<title>Good"), std::string::npos);
    EXPECT_LT(scratch.size(), 64u * 1024);
    EXPECT_TRUE(NoTemporaryFileIsLeft());
    EXPECT_EQ(Count(u"FeedItems Where FeedID = 1"), 2);
}

TEST_F(BackgroundRunTest, ARunCommitsBeforeTheSixteenthJobAndAtItsEnd)
{
    // One item for each feed makes the number of visible items equal to the number of committed
    // jobs. The feeds themselves are added in a second loop, after the start, because their
    // addresses need the port.
    for (DWORD feed = 1; feed <= 16; ++feed)
        ServeFeed("/f" + std::to_string(feed), "F" + std::to_string(feed), {}, 1);
    m_server.Start();
    for (DWORD feed = 1; feed <= 16; ++feed)
        AddFeed(feed, "/f" + std::to_string(feed), 1);
    // What another connection sees as each job begins: only committed items.
    std::mutex mutex;
    std::map<LPARAM, int> visibleAtJob;
    m_dispatcher.SetHandler([&](const RecordingDispatcher::Message& message) -> LRESULT {
        if (message.wParam == DownloadEventJobStarted && message.lParam >= 13) {
            // QueryInt reads through a connection of its own, so items in the run's open
            // transaction stay invisible to it. Asking through Database() would show them and
            // prove nothing.
            const int visible = QueryInt(m_path, u"Select Count(*) From FeedItems");
            std::lock_guard lock(mutex);
            visibleAtJob[message.lParam] = visible;
        }
        return 0;
    });

    ASSERT_TRUE(Downloader().QueueAllFeeds(0));
    ASSERT_EQ(Downloader().StartBackgroundDownload(), StartDownloadStarted);
    ASSERT_TRUE(WaitForFinish());

    std::lock_guard lock(mutex);
    EXPECT_EQ(visibleAtJob[13], 0);
    // When job 14 begins, 14 jobs are done but none is committed. Before job 15, the sixteenth,
    // the first 15 are committed together; the last one follows with the end of the run.
    EXPECT_EQ(visibleAtJob[14], 0);
    EXPECT_EQ(visibleAtJob[15], 15);
    EXPECT_EQ(Count(u"FeedItems"), 16);
}

TEST_F(BackgroundRunTest, APoliteStopEndsTheRunAfterTheTransferInProgress)
{
    // Only the stop can end this transfer within the test's patience.
    DownloadReceiveTimeoutMs = kEventWaitMilliseconds;
    // The silence lasts twice as long as the test waits for an event, so the last byte cannot
    // arrive in time and complete the job.
    ServeStall("/slow", 5000, 2 * kEventWait);
    ServeFeed("/after", "After", {}, 1);
    m_server.Start();
    AddFeed(1, "/slow", 3);
    AddFeed(2, "/after", 2);

    ASSERT_TRUE(Downloader().QueueAllFeeds(0));
    ASSERT_EQ(Downloader().StartBackgroundDownload(), StartDownloadStarted);
    // Waits for real bytes, so that the stop meets a transfer in progress and not the moment
    // before it.
    ASSERT_TRUE(WaitFor([this] { return TransferOfJobIsUnderWay(0); }));
    EXPECT_EQ(StatusMark(), 1);
    // The object is running: neither a second start, a build nor a single download begins.
    EXPECT_EQ(Downloader().StartBackgroundDownload(), StartDownloadBusy);
    EXPECT_FALSE(Downloader().QueueAllFeeds(0));
    // The refused download must not leave a file either, which the last check of this test covers.
    EXPECT_FALSE(Downloader().DownloadNow(m_server.Url16("/after"), m_files.File16("now.xml")));

    Downloader().StopBackgroundDownload(FALSE);
    ASSERT_TRUE(WaitForFinish());

    const std::vector<EventPair> run = RunEvents();
    // Guards the index below: with fewer than two events, size() - 2 would wrap around.
    ASSERT_GE(run.size(), 2u);
    // A polite stop still reports the end of the job in hand, here as failed because its body is
    // incomplete, and then the end of the run. A forced stop leaves out the first of these.
    EXPECT_EQ(run[run.size() - 2], EventPair(6, 0));
    EXPECT_EQ(run.back(), EventPair(4, DownloadRunCancelled));
    EXPECT_EQ(StatusMark(), 0);
    EXPECT_EQ(m_server.Hits("/after"), 0);
    EXPECT_TRUE(NoTemporaryFileIsLeft());
    EXPECT_FALSE(FileExists(m_files.File16("now.xml")));
}

TEST_F(BackgroundRunTest, AForcedStopDuringAStalledTransferEndsTheRunAtOnce)
{
    ServeFeed("/first", "First", {}, 3);
    // Only the stop can end this transfer within the test's patience.
    DownloadReceiveTimeoutMs = kEventWaitMilliseconds;
    ServeStall("/stalled", 5000, 2 * kEventWait);
    m_server.Start();
    AddFeed(1, "/first", 3);
    AddFeed(2, "/stalled", 2);
    // Atomic, as the handler may be called on another thread than the one that reads the result.
    std::atomic<bool> finishedOnTestThread { false };
    const auto testThread = std::this_thread::get_id();
    m_dispatcher.SetHandler([&](const RecordingDispatcher::Message& message) -> LRESULT {
        if (message.wParam == DownloadEventRunFinished)
            finishedOnTestThread = std::this_thread::get_id() == testThread;
        return 0;
    });

    ASSERT_TRUE(Downloader().QueueAllFeeds(0));
    ASSERT_EQ(Downloader().StartBackgroundDownload(), StartDownloadStarted);
    ASSERT_TRUE(WaitFor([this] { return TransferOfJobIsUnderWay(1); }));
    // Counted once job 1 is transferring, so that any event between the stop and the end of the
    // run would show up as a surplus.
    const std::size_t eventsBeforeStop = RunEvents().size();

    Downloader().StopBackgroundDownload(TRUE);
    ASSERT_TRUE(WaitForFinish());

    // Nothing but the end follows the stop; the owner heard it on its own thread.
    const std::vector<EventPair> run = RunEvents();
    // The one additional event is the end of the run; the job that was broken off gets no event 6.
    ASSERT_EQ(run.size(), eventsBeforeStop + 1);
    EXPECT_EQ(run.back(), EventPair(4, DownloadRunCancelled));
    EXPECT_TRUE(finishedOnTestThread);
    EXPECT_EQ(StatusMark(), 0);
    EXPECT_FALSE(Database().IsLockHeld());
    // The first feed was stored but had not reached the commit due after 15 jobs. Its three items
    // are in the file only because a forced stop commits the finished work.
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From FeedItems Where FeedID = 1"), 3);
    EXPECT_TRUE(NoTemporaryFileIsLeft());
    EXPECT_EQ(IntegrityCheck(m_path), u"ok");
    // The object is ready for the next run.
    EXPECT_TRUE(Downloader().QueueAllFeeds(1));
}

// The owner may stop the run from its handler of the start's own events, before the worker
// exists: the run ends there and then, and nothing of the emptied queue is touched.
TEST_F(BackgroundRunTest, AForcedStopFromAHandlerOfTheStartEventsEndsTheRunBeforeAnyJob)
{
    ServeFeed("/one", "One", {}, 1);
    ServeFeed("/two", "Two", {}, 1);
    m_server.Start();
    AddFeed(1, "/one", 2);
    AddFeed(2, "/two", 1);
    struct Case {
        WPARAM stopAt;
        std::vector<EventPair> expected;
    };
    // Stopping at event 3 means that no job is announced at all. Stopping at event 5 leaves job 0
    // announced but without an end event. Both runs finish as cancelled.
    const Case cases[] = {
        { DownloadEventRunStarted, { { 3, 2 }, { 4, DownloadRunCancelled } } },
        { DownloadEventJobStarted, { { 3, 2 }, { 5, 0 }, { 4, DownloadRunCancelled } } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.stopAt);
        m_dispatcher.Clear();
        bool stopped = false;
        m_dispatcher.SetHandler([&](const RecordingDispatcher::Message& message) -> LRESULT {
            // The flag lets only the first matching event stop the run, so the handler asks once
            // in each round.
            if (message.wParam == test.stopAt && !stopped) {
                stopped = true;
                Downloader().StopBackgroundDownload(TRUE);
            }
            return 0;
        });
        // A forced stop empties the queue, so each round has to build it anew.
        ASSERT_TRUE(Downloader().QueueAllFeeds(0));
        // The start still reports success although the run has already ended inside this call; the
        // cancellation is told by event 4 alone.
        EXPECT_EQ(Downloader().StartBackgroundDownload(), StartDownloadStarted);
        ASSERT_TRUE(WaitForFinish());
        EXPECT_THAT(RunEvents(), ElementsAreArray(test.expected));
        EXPECT_FALSE(Downloader().IsRunning());
        EXPECT_EQ(StatusMark(), 0);
        EXPECT_FALSE(Database().IsLockHeld());
        // The handler refers to locals of this round and must be gone before they are.
        m_dispatcher.SetHandler(nullptr);
    }
    EXPECT_EQ(m_server.Hits("/one"), 0);
    EXPECT_EQ(m_server.Hits("/two"), 0);
}

TEST_F(BackgroundRunTest, ForcingTheStopOfAnotherProgramsRunOnlyAsksIt)
{
    // Marks written by hand play the other program: this object has no run of its own, so it may
    // only turn the 1 into a 2, the request to stop, and has no end to report.
    m_settings.SetInt(u"AutoReload", u"BackgroundStatus", 1);
    m_settings.SetString(u"AutoReload", u"BackgroundStarted", Format("%ld", long(NowSeconds())));
    Downloader().StopBackgroundDownload(TRUE);
    EXPECT_EQ(StatusMark(), 2);
    EXPECT_TRUE(RunEvents().empty());
}

TEST_F(BackgroundRunTest, ABuildQueuesTheActiveFeedsOfAViewOrOfOneFeed)
{
    m_server.Start();
    AddFeed(1, "/one", 1);
    AddFeed(2, "/two", 5);
    AddFeed(3, "/three", 9);
    AddFeed(4, "/four", 3);
    // Feed 3 has the highest priority and belongs to the view. If its status were ignored, it
    // would lead both of the longer queues below.
    ASSERT_TRUE(Database().SetFeedStatus(3, 1));   // inactive
    ViewRecord view;
    view.ViewID = 77;
    view.Label = u"Chosen";
    ASSERT_TRUE(Database().InsertView(view));
    ASSERT_TRUE(Database().SetViewFeeds(77, { 1, 2, 3 }));
    const auto feedsOfQueue = [this] {
        std::vector<DWORD> feeds;
        for (const DownloadJob& job : Downloader().Queue()) {
            // A job with item 0 stands for the feed itself. All such jobs share one scratch file,
            // as they run one after the other.
            EXPECT_EQ(job.FeedItemID, 0u);
            EXPECT_EQ(job.LocalPath, GetWebDataFile());
            EXPECT_EQ(job.Url, m_server.Url16("/" + std::string(job.FeedID == 1 ? "one" : job.FeedID == 2 ? "two" : "four")));
            feeds.push_back(job.FeedID);
        }
        return feeds;
    };

    ASSERT_TRUE(Downloader().QueueViewFeeds(77));
    // Ordered by falling priority: 5 for feed 2, then 1 for feed 1. With all feeds, feed 4 with
    // priority 3 comes between them.
    EXPECT_THAT(feedsOfQueue(), ElementsAreArray({ DWORD(2), DWORD(1) }));
    ASSERT_TRUE(Downloader().QueueAllFeeds(0));
    EXPECT_THAT(feedsOfQueue(), ElementsAreArray({ DWORD(2), DWORD(4), DWORD(1) }));
    ASSERT_TRUE(Downloader().QueueAllFeeds(4));
    EXPECT_THAT(feedsOfQueue(), ElementsAreArray({ DWORD(4) }));
    EXPECT_FALSE(Downloader().QueueAllFeeds(3));
    // A build that finds nothing also drops the earlier queue, which still held feed 4.
    EXPECT_TRUE(Downloader().Queue().empty());
    EXPECT_FALSE(Downloader().QueueViewFeeds(999));
}

// --- Refusals at the start -----------------------------------------------------------------

TEST_F(BackgroundRunTest, AStartThatCannotRunTellsWhyAndChangesNothing)
{
    ServeFeed("/one", "One", {}, 1);
    m_server.Start();
    AddFeed(1, "/one", 1);
    // The clock stands still: 779 s must not become 780 while the cases run.
    TestClock clock(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count());
    ScopedClock scopedClock(clock);
    // Taken after the clock is fixed, so the age of each mark is exact.
    const LONG now = NowSeconds();
    struct Case {
        const char* what;
        bool queued;
        int status;        // -1: not written
        LONG startedAgo;
        int result;
        WPARAM event;
    };
    // The first case has to stay first: it needs an empty queue and a status that was never
    // written. The marks name no process, so only their age counts, and 779 seconds is the last
    // one that still keeps others out.
    const Case cases[] = {
        { "nothing queued", false, -1, 0, StartDownloadNothingQueued, DownloadEventNothingQueued },
        { "another run marked 10 s ago", true, 1, 10, StartDownloadOtherRunMarked, DownloadEventBusy },
        { "another run asked to stop 10 s ago", true, 2, 10, StartDownloadOtherRunMarked, DownloadEventBusy },
        { "another run marked 779 s ago", true, 1, 779, StartDownloadOtherRunMarked, DownloadEventBusy },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        m_dispatcher.Clear();
        if (test.status >= 0) {
            m_settings.SetInt(u"AutoReload", u"BackgroundStatus", test.status);
            m_settings.SetString(u"AutoReload", u"BackgroundStarted", Format("%ld", long(now - test.startedAgo)));
        }
        if (test.queued) {
            ASSERT_TRUE(Downloader().QueueAllFeeds(0));
        }
        EXPECT_EQ(Downloader().StartBackgroundDownload(), test.result);
        EXPECT_THAT(RunEvents(), ElementsAreArray({ EventPair(test.event, 0) }));
        // A refused start leaves the mark as it found it: -1 if there was none, and a stop request
        // stays a 2 instead of becoming a 1.
        EXPECT_EQ(m_settings.GetInt(u"AutoReload", u"BackgroundStatus", -1), test.status);
        EXPECT_FALSE(Downloader().busy);
        EXPECT_FALSE(Database().IsLockHeld());
    }
    EXPECT_EQ(m_server.Hits("/one"), 0);
}

// Registers itself for its own lifetime, so the probe is withdrawn even when an assertion ends the
// test early. The global pointer holds one probe, so two of these must not overlap.
class NetworkDown final : public NetworkStateProbe {
public:
    NetworkDown() { SetNetworkStateProbe(this); }
    ~NetworkDown() override { SetNetworkStateProbe(nullptr); }
    bool IsNetworkUp() const override { return false; }
};

TEST_F(BackgroundRunTest, WithoutAConnectionTheRunDoesNotStart)
{
    NetworkDown down;
    // With no time to wait for a connection, the start gives up at once instead of delaying the
    // test.
    DownloadConnectTimeoutMs = 0;
    m_settings.SetInt(u"Settings", u"UseCM", 1);
    m_server.Start();
    AddFeed(1, "/one", 1);
    ASSERT_TRUE(Downloader().QueueAllFeeds(0));
    EXPECT_EQ(Downloader().StartBackgroundDownload(), StartDownloadNoConnection);
    DownloadConnectTimeoutMs = 3000;
    EXPECT_THAT(RunEvents(), ElementsAreArray({ EventPair(DownloadEventNoConnection, 0) }));
    EXPECT_FALSE(Downloader().busy);
    // The refusal comes before any mark is written, so other programs do not see a run that never
    // began.
    EXPECT_EQ(StatusMark(), -1);
    EXPECT_FALSE(Downloader().DownloadNow(m_server.Url16("/one"), m_files.File16("now.xml")));
}

TEST_F(BackgroundRunTest, DownloadNowFetchesOneFileWithoutEventsOrMarks)
{
    m_server.Serve("/page", "<html>page</html>");
    m_server.Serve("/missing", "no", 404);
    m_server.Start();
    EXPECT_TRUE(Downloader().DownloadNow(m_server.Url16("/page"), m_files.File16("page.htm")));
    EXPECT_EQ(ReadWholeFile(m_files.File("page.htm")), "<html>page</html>");
    // The 404 has a body too, but it must not end up in the target file.
    EXPECT_FALSE(Downloader().DownloadNow(m_server.Url16("/missing"), m_files.File16("missing.htm")));
    EXPECT_FALSE(FileExists(m_files.File16("missing.htm")));
    // Looks at Events() and not only at RunEvents(), so chunk reports are ruled out as well.
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(StatusMark(), -1);
    EXPECT_FALSE(Downloader().busy);
}

TEST_F(BackgroundRunTest, JobsLostWithATransactionThatSqliteEndedAreReportedAndDoneAgain)
{
    m_settings.SetInt(u"Special", u"DownloadRetries", 1);
    // Five descriptions of 4000 characters give each feed some 20 KB, more than free room in
    // existing pages is likely to hold, so storing it has to enlarge the database.
    const std::string longText(4000, 'x');
    for (int feed = 1; feed <= 3; ++feed) {
        std::string xml = "<rss version=\"2.0\"><channel><title>F" + std::to_string(feed) + "</title>";
        for (int item = 1; item <= 5; ++item)
            xml += "<item><title>Item " + std::to_string(item) + "</title><guid>f" + std::to_string(feed) + "-"
                + std::to_string(item) + "</guid><description>" + longText + "</description></item>";
        m_server.Serve("/f" + std::to_string(feed), xml + "</channel></rss>", 200, "application/rss+xml");
    }
    m_server.Start();
    // The priorities 3, 2 and 1 fix the order of the jobs, so that job 2 is feed 3.
    for (DWORD feed = 1; feed <= 3; ++feed)
        AddFeed(feed, "/f" + std::to_string(feed), std::int16_t(4 - feed));
    // The disk "fills up" as the third job begins, while the first two are stored but not yet
    // committed, and has room again once the run retries a job.
    std::atomic<bool> full { false };
    m_dispatcher.SetHandler([&](const RecordingDispatcher::Message& message) -> LRESULT {
        if (message.wParam == DownloadEventJobStarted && message.lParam == 2) {
            // SQLite does not set this limit below the current size, so 1 means that the file
            // cannot grow any further. The limit belongs to the connection, hence Database() and
            // not a second connection.
            ExecuteSql(Database(), u"PRAGMA max_page_count = 1");
            full = true;
        } else if (message.wParam == DownloadEventQueueLength && full.exchange(false)) {
            // The first queue length event of the run comes when the failed job is queued again.
            // The exchange makes sure that the limit is lifted just once.
            ExecuteSql(Database(), u"PRAGMA max_page_count = 1073741823");
        }
        return 0;
    });

    ASSERT_TRUE(Downloader().LoadSettings());
    ASSERT_TRUE(Downloader().QueueAllFeeds(0));
    ASSERT_EQ(Downloader().StartBackgroundDownload(), StartDownloadStarted);
    ASSERT_TRUE(WaitForFinish());

    // Here -1 in event 6 means that a job's data was not stored, unlike 0 for a failed download.
    // The full disk ends the whole transaction, so jobs 0 and 1, already reported as 1, are
    // reported again as -1. The three repeats raise the length from 3 to 6 and run as jobs 3 to 5.
    const std::vector<EventPair> expected {
        { 3, 3 },
        { 5, 0 }, { 7, 1 }, { 6, 1 },
        { 5, 1 }, { 7, 1 }, { 6, 1 },
        { 5, 2 }, { 7, 1 }, { 6, -1 }, { 8, 4 },   // the disk is full: the job fails ...
        { 6, -1 }, { 8, 5 }, { 6, -1 }, { 8, 6 },   // ... and the two stored before it are gone
        { 5, 3 }, { 7, 1 }, { 6, 1 },
        { 5, 4 }, { 7, 1 }, { 6, 1 },
        { 5, 5 }, { 7, 1 }, { 6, 1 },
        { 4, DownloadRunCompleted },
    };
    EXPECT_THAT(RunEvents(), ElementsAreArray(expected));
    // Exactly five items for each feed: nothing stays lost, and doing the jobs again stores
    // nothing twice.
    for (int feed = 1; feed <= 3; ++feed)
        EXPECT_EQ(Count(u"FeedItems Where FeedID = " + IntegerToText(feed)), 5) << "feed " << feed;
}

} // namespace
