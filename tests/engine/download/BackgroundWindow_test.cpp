// A download run reporting to a real window of the window layer (off-screen): every event
// is handled by the window procedure on the user-interface thread while the worker waits,
// and a forced stop from inside that procedure ends the run without a deadlock.

#include "tests/engine/download/DownloadRunSupport.h"

#include "platform/ui/Windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;

// What the window procedure saw; touched on the user-interface thread only.
struct WindowLog {
    std::vector<EventPair> events;
    bool allOnUserInterfaceThread = true;
    bool finished = false;
    // Stop the run (forced) at the first bytes of the transfer of this job; -1 never.
    LPARAM stopAtJob = -1;
    LPARAM currentJob = -1;
    int chunksWithBytes = 0;
    CBackgroundDownloader* downloader = nullptr;
};
WindowLog g_log;

LRESULT ProgressWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_USER_DOWNLOAD_PROGRESS)
        return DefWindowProc(window, message, wParam, lParam);
    g_log.allOnUserInterfaceThread = g_log.allOnUserInterfaceThread && IsUserInterfaceThread();
    g_log.events.emplace_back(wParam, lParam);
    if (wParam == DownloadEventJobStarted)
        g_log.currentJob = lParam;
    if (wParam == DownloadEventRunFinished)
        g_log.finished = true;
    if (wParam == DownloadEventChunk && lParam > 0)
        ++g_log.chunksWithBytes;
    if (wParam == DownloadEventChunk && lParam > 0 && g_log.currentJob == g_log.stopAtJob && g_log.downloader) {
        g_log.stopAtJob = -1;
        g_log.downloader->StopBackgroundDownload(TRUE);
    }
    return 0;
}

class BackgroundWindowTest : public DownloadRunTest {
protected:
    BackgroundWindowTest() { m_recordEvents = false; }

    void SetUp() override
    {
        EnsureApplication();
        DownloadRunTest::SetUp();
        WNDCLASS windowClass;
        windowClass.lpfnWndProc = ProgressWindowProc;
        windowClass.lpszClassName = u"DownloadProgressTest";
        RegisterClass(windowClass);
        m_window = CreateWindowEx(0, u"DownloadProgressTest", u"", 0, 0, 0, 10, 10, 0, 0);
        ASSERT_NE(m_window, 0u);
        g_log = WindowLog();
        g_log.downloader = &Downloader();
        Downloader().notifyWindow = m_window;
    }
    void TearDown() override
    {
        g_log.downloader = nullptr;
        DestroyWindow(m_window);
        DownloadRunTest::TearDown();
    }

    std::vector<EventPair> LoggedRunEvents() const
    {
        std::vector<EventPair> events;
        for (const EventPair& event : g_log.events)
            if (event.first != DownloadEventChunk)
                events.push_back(event);
        return events;
    }

    HWND m_window = 0;
};

TEST_F(BackgroundWindowTest, TheWindowHandlesEveryEventOnItsOwnThread)
{
    m_server.Server().Get("/feed", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(RssWithItems("Windowed", { m_server.Url("/page") }), "application/rss+xml");
    });
    m_server.Serve("/page", "<html><body>the page</body></html>");
    m_server.Start();
    AddFeed(1, "/feed", 1, true);

    ASSERT_TRUE(Downloader().QueueAllFeeds(0));
    ASSERT_EQ(Downloader().StartBackgroundDownload(), StartDownloadStarted);
    ASSERT_TRUE(PumpMessagesUntil([] { return g_log.finished; }, kEventWaitMilliseconds));
    ASSERT_TRUE(PumpMessagesUntil([this] { return !Downloader().busy; }, kEventWaitMilliseconds));

    const std::vector<EventPair> expected { { 3, 1 }, { 5, 0 }, { 7, 1 }, { 8, 2 }, { 6, 1 }, { 5, 1 }, { 7, 1 },
        { 6, 1 }, { 4, DownloadRunCompleted } };
    EXPECT_THAT(LoggedRunEvents(), ElementsAreArray(expected));
    EXPECT_GT(g_log.events.size(), expected.size());   // the chunk events came too
    EXPECT_TRUE(g_log.allOnUserInterfaceThread);
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From FeedItemLongData"), 1);
}

TEST_F(BackgroundWindowTest, AForcedStopFromTheWindowProcedureEndsTheRun)
{
    m_server.Server().Get("/first", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(RssWithItems("First", { "http://example.test/1" }), "application/rss+xml");
    });
    m_server.Server().Get("/stalled", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(5001, "text/plain", [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset == 0)
                return sink.write(std::string(5000, 's').data(), 5000);
            return m_server.Pause(2 * kEventWait) && sink.write("z", 1);
        });
    });
    m_server.Start();
    AddFeed(1, "/first", 2);
    AddFeed(2, "/stalled", 1);
    g_log.stopAtJob = 1;

    ASSERT_TRUE(Downloader().QueueAllFeeds(0));
    ASSERT_EQ(Downloader().StartBackgroundDownload(), StartDownloadStarted);
    ASSERT_TRUE(PumpMessagesUntil([] { return g_log.finished; }, kEventWaitMilliseconds));
    ASSERT_TRUE(PumpMessagesUntil([this] { return !Downloader().busy; }, kEventWaitMilliseconds));

    EXPECT_EQ(LoggedRunEvents().back(), EventPair(4, DownloadRunCancelled));
    EXPECT_TRUE(g_log.allOnUserInterfaceThread);
    EXPECT_EQ(StatusMark(), 0);
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From FeedItems"), 1);
}

TEST_F(BackgroundWindowTest, DestroyingTheDownloaderWhileTheWorkerSendsToThisThreadDoesNotHang)
{
    // A long body: the worker reports chunk after chunk to the window of this thread.
    m_server.Server().Get("/long", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(4 * 1024 * 1024, 'x'), "text/plain");
    });
    m_server.Start();
    AddFeed(1, "/long", 1);
    ASSERT_TRUE(Downloader().QueueAllFeeds(0));
    ASSERT_EQ(Downloader().StartBackgroundDownload(), StartDownloadStarted);
    ASSERT_TRUE(PumpMessagesUntil([] { return g_log.chunksWithBytes > 0; }, kEventWaitMilliseconds));

    // Without pumping, the worker's next chunk event now waits for this thread. The owner goes
    // away right then; a watchdog turns a deadlock into a failure instead of a hung test.
    std::promise<void> destroyed;
    std::thread watchdog([future = destroyed.get_future()]() mutable {
        if (future.wait_for(kEventWait) != std::future_status::ready) {
            std::fprintf(stderr, "the downloader's destructor deadlocked with its worker\n");
            std::_Exit(1);
        }
    });
    std::this_thread::sleep_for(100ms);
    g_log.downloader = nullptr;
    m_downloader.reset();
    destroyed.set_value();
    watchdog.join();
    EXPECT_TRUE(g_log.allOnUserInterfaceThread);
}

} // namespace
