// "Update all": a background download run over 200 feeds (50 items of about 1.5 KB each)
// served from 127.0.0.1, into a fresh database each time. Reports the wall time of the run,
// the part of it spent parsing and storing (from each job's "downloaded" event to its "done"
// event) and the peak resident memory of the process. Run by hand: build/bin/UpdateAll_bench

#include "engine/system/SettingTable.h"
#include "engine/system/SettingsStore.h"
#include "engine/database/FeedDatabase.h"
#include "engine/download/BackgroundDownloader.h"
#include "engine/model/HeadlineModel.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"

#include "tests/support/HttpTestServer.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Feed IDs and server paths both follow from this count: feed 0 is record 1000 at /feed0, feed 199
// is record 1199 at /feed199.
constexpr int kFeeds = 200;
constexpr int kItemsPerFeed = 50;
// Only a number to compare: TimingDispatcher::IsWindow accepts this value and no other, so the
// downloader can be given a window to notify without one being created.
constexpr HWND kOwner = 0x4242;

// The text depends only on the feed number, so each run downloads the same bytes. Item 12 of feed
// 7 gets the id 7-12, which keeps links and guids distinct across all feeds.
std::string FeedXml(int feed)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Feed "
        + std::to_string(feed) + "</title><link>http://example.test/" + std::to_string(feed)
        + "/</link><description>Generated feed</description>\n";
    for (int item = 0; item < kItemsPerFeed; ++item) {
        const std::string id = std::to_string(feed) + "-" + std::to_string(item);
        std::string description = "&lt;p&gt;Item " + id + ". ";
        // The length is tested before each 80-character sentence is added, so a description ends
        // up between 1500 and 1579 characters long.
        while (description.size() < 1500)
            description += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor. ";
        // The remainder keeps the hour to one digit after the fixed 0: item 13 is dated 03:00:00.
        // Dates therefore repeat every ten items and only the id tells such items apart.
        xml += "<item><title>Headline " + id + "</title><link>http://example.test/item/" + id
            + "</link><guid>urn:bench:" + id + "</guid><pubDate>Mon, 06 May 2024 0" + std::to_string(item % 10)
            + ":00:00 +0200</pubDate><description>" + description + "&lt;/p&gt;</description></item>\n";
    }
    return xml + "</channel></rss>\n";
}

// The feeds served from 127.0.0.1 by the same loopback server the tests use.
class FeedServer final {
public:
    FeedServer()
    {
        for (int feed = 0; feed < kFeeds; ++feed)
            m_server.Serve("/feed" + std::to_string(feed), FeedXml(feed), 200, "application/rss+xml");
        // As web servers do, a connection serves many requests.
        m_server.Server().set_keep_alive_max_count(1000);
        m_server.Server().set_keep_alive_timeout(1);
        m_server.Start();
        if (m_server.Port() <= 0)
            std::abort();
    }
    std::u16string Url(int feed) const { return m_server.Url16("/feed" + std::to_string(feed)); }

private:
    HttpTestServer m_server;
};

// Adds up the time from each job's "downloaded" event to its "done" event: parsing and storing.
class TimingDispatcher final : public MessageDispatcher {
public:
    LRESULT Send(HWND, UINT message, WPARAM wParam, LPARAM) override
    {
        if (message != WM_USER_DOWNLOAD_PROGRESS)
            return 0;
        // Read before the lock is taken, so that waiting for the mutex does not count as
        // processing time.
        const auto now = Clock::now();
        // Finished() and ProcessingSeconds() read the same fields from the benchmark's thread.
        // Only one start time is kept, so the sum is right as long as one job is done before the
        // next one is reported downloaded: 10 ms to 14 ms adds 4 ms.
        std::lock_guard lock(m_mutex);
        if (wParam == DownloadEventJobDownloaded)
            m_downloadedAt = now;
        else if (wParam == DownloadEventJobDone && m_downloadedAt)
            m_processing += now - *m_downloadedAt, m_downloadedAt.reset();
        else if (wParam == DownloadEventRunFinished)
            m_finished = true;
        return 0;
    }
    BOOL Post(HWND, UINT, WPARAM, LPARAM) override { return FALSE; }
    BOOL IsWindow(HWND window) override { return window == kOwner; }

    bool Finished()
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }
    double ProcessingSeconds()
    {
        std::lock_guard lock(m_mutex);
        return std::chrono::duration<double>(m_processing).count();
    }

private:
    std::mutex m_mutex;
    // Empty except between the two events of a job, so a "done" without a preceding "downloaded"
    // adds nothing.
    std::optional<Clock::time_point> m_downloadedAt;
    // The braces matter: a default-initialized duration has no defined value, and this one is
    // added to.
    Clock::duration m_processing {};
    bool m_finished = false;
};

double PeakMemoryMB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so 51200 becomes 50 MB. It is a high-water mark that
    // never falls, hence one figure for all iterations together.
    return double(usage.ru_maxrss) / 1024.0;
}

class DeviceFolder final {
public:
    DeviceFolder()
    {
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // string and is copied to m_folder only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "lumenfeed-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        ::setenv("LUMENFEED_HOME", m_folder.c_str(), 1);
    }
    ~DeviceFolder() { std::filesystem::remove_all(m_folder); }
    std::u16string File(const std::string& name) const { return FromUtf8(m_folder + "/" + name); }

private:
    std::string m_folder;
};

void BM_UpdateAll(benchmark::State& state)
{
    // Declared first and so destroyed last: the folder is removed after the settings and the
    // server are gone. Its constructor also sets LUMENFEED_HOME before the settings are opened.
    DeviceFolder device;
    FeedServer server;
    CSettingsStore settings;
    OpenProductSettings(settings);
    settings.SetInt(Setting::SettingsUseCM, 0);
    SetWebDataFile(device.File("webData.htm"));
    SetAudioFolder(device.File("rssAudio"));
    double wallSeconds = 0;
    double processingSeconds = 0;
    int run = 0;
    for (auto _ : state) {
        // Creating the database and its feed records is preparation and stays out of the measured
        // time.
        state.PauseTiming();
        const std::u16string path = device.File("rss" + std::to_string(++run) + ".rsdb");
        if (!CFeedDatabase::CreateDatabase(path, false, true))
            std::abort();
        auto model = std::make_unique<CHeadlineModel>();
        // The global only borrows the model. The unique_ptr owns it, so the global has to be
        // cleared before the model is destroyed.
        g_pHeadlineModel = model.get();
        if (model->Database().OpenDatabase(path, false) != OpenDatabaseResult::Opened)
            std::abort();
        for (int feed = 0; feed < kFeeds; ++feed) {
            FeedRecord record;
            record.FeedID = DWORD(1000 + feed);
            record.Title = FromUtf8("Feed " + std::to_string(feed));
            record.FeedUrl = server.Url(feed);
            model->Database().InsertFeed(record, 0, 0);
        }
        TimingDispatcher dispatcher;
        SetMessageDispatcher(&dispatcher);
        auto downloader = std::make_unique<CBackgroundDownloader>();
        downloader->notifyWindow = kOwner;
        state.ResumeTiming();

        const auto started = Clock::now();
        downloader->LoadSettings();
        downloader->QueueAllFeeds(0);
        if (downloader->StartBackgroundDownload() != StartDownloadStarted)
            std::abort();
        // Both conditions are needed: the finished event can arrive while the downloader still
        // reports itself busy. Polling makes the wall time about a millisecond coarse.
        while (!dispatcher.Finished() || downloader->busy)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        wallSeconds += std::chrono::duration<double>(Clock::now() - started).count();
        processingSeconds += dispatcher.ProcessingSeconds();
        if (!downloader->itemsChanged)
            std::abort();   // nothing was stored: the figures would mean nothing

        state.PauseTiming();
        // The order matters: the downloader goes first, while the dispatcher and the model it
        // worked with still exist. Then both global pointers are cleared before their targets
        // disappear.
        downloader.reset();
        SetMessageDispatcher(nullptr);
        g_pHeadlineModel = nullptr;
        model.reset();
        // The timer must be running at the end of a pass, because the next pass begins by pausing
        // it.
        state.ResumeTiming();
    }
    state.counters["wall_s"] = wallSeconds / run;
    state.counters["parse_store_s"] = processingSeconds / run;
    // Total feeds over total time: three runs of 2 s each give 200 * 3 / 6 = 100 feeds per second.
    state.counters["feeds_per_s"] = kFeeds * run / wallSeconds;
    state.counters["peak_MB"] = PeakMemoryMB();
    SetWebDataFile(u"");
    SetAudioFolder(u"");
}

} // namespace

// Real time is used because this thread mostly sleeps while the download runs, so its own CPU time
// would say little.
BENCHMARK(BM_UpdateAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
