// The feed update: 200 generated RSS 2.0 feeds of 50 items each, parsed and stored into a
// fresh database, as a download run does it (the lock held, a commit every 15 feeds) and as
// single updates with a transaction of their own. Reports feeds per second and the peak
// resident memory of the process. Run by hand: build/bin/FeedUpdate_bench

#include "engine/database/FeedDatabase.h"
#include "platform/core/Strings.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// One pass stores 200 x 50 = 10,000 items.
constexpr int kFeeds = 200;
constexpr int kItemsPerFeed = 50;
constexpr int kJobsPerCommit = 15;
// The feed with index i has the ID 1000 + i and the file at position i. FreshDatabase and
// StoreAllFeeds both compute the ID this way and must agree.
constexpr DWORD kFirstFeedId = 1000;

// An item description of about 1.5 KB of escaped HTML, as news feeds carry.
std::string Description(int feed, int item)
{
    // The markup is escaped so that the XML parser yields it as text and not as child elements.
    // The loop adds whole sentences of 80 characters, so the text ends a little above 1,500.
    std::string text = "&lt;p&gt;Item " + std::to_string(item) + " of feed " + std::to_string(feed) + ". ";
    while (text.size() < 1500)
        text += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor. ";
    return text + "&lt;/p&gt;";
}

std::string FeedXml(int feed)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Feed "
        + std::to_string(feed) + "</title><link>http://example.test/" + std::to_string(feed)
        + "/</link><description>Generated feed</description>"
          "<lastBuildDate>Mon, 06 May 2024 07:08:09 GMT</lastBuildDate>\n";
    for (int item = 0; item < kItemsPerFeed; ++item) {
        // Feed and item number together make the guid unique over all feeds, so no item can pass
        // for another one. The hour below is the last digit of the item number, which keeps it
        // valid: item 23 is dated 03:00:00.
        const std::string id = std::to_string(feed) + "-" + std::to_string(item);
        xml += "<item><title>Headline " + id + " with some words</title><link>http://example.test/item/" + id
            + "</link><guid>urn:bench:" + id + "</guid><pubDate>Mon, 06 May 2024 0" + std::to_string(item % 10)
            + ":00:00 +0200</pubDate><description>" + Description(feed, item) + "</description></item>\n";
    }
    return xml + "</channel></rss>\n";
}

// The feed files and a folder for the databases, made once for the whole run.
class BenchFolder final {
public:
    BenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumenfeed-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        ::setenv("LUMENFEED_HOME", m_folder.c_str(), 1);
        for (int feed = 0; feed < kFeeds; ++feed) {
            const std::string path = m_folder + "/feed" + std::to_string(feed) + ".xml";
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before anyone reads it.
            std::ofstream(path, std::ios::binary) << FeedXml(feed);
            m_feedFiles.push_back(FromUtf8(path));
        }
    }

    ~BenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    const std::vector<std::u16string>& FeedFiles() const { return m_feedFiles; }

    // A new database file holding the feed rows and nothing else.
    std::unique_ptr<CFeedDatabase> FreshDatabase()
    {
        // Counting up gives each call a new file name, so no pass meets items stored by an earlier
        // one. The old files stay until the folder is removed.
        const std::u16string path = FromUtf8(m_folder + "/rss" + std::to_string(++m_databaseCount) + ".rsdb");
        if (!CFeedDatabase::CreateDatabase(path, false, false))
            std::abort();
        auto database = std::make_unique<CFeedDatabase>();
        if (database->OpenDatabase(path, false) != OpenDatabaseResult::Opened)
            std::abort();
        for (int feed = 0; feed < kFeeds; ++feed) {
            FeedRecord record;
            record.FeedID = kFirstFeedId + DWORD(feed);
            record.Title = u"Feed " + IntegerToText(feed);
            if (!database->InsertFeed(record, 0, 0))
                std::abort();
        }
        return database;
    }

private:
    std::string m_folder;
    std::vector<std::u16string> m_feedFiles;
    int m_databaseCount = 0;
};

BenchFolder& Folder()
{
    static BenchFolder folder;
    return folder;
}

double PeakResidentMegabytes()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes. It is the peak since the process started and never
    // falls, so the second benchmark's figure includes whatever the first one reached.
    return double(usage.ru_maxrss) / 1024.0;
}

enum class Mode { DownloadRun, SingleUpdates };

void StoreAllFeeds(CFeedDatabase& database, Mode mode)
{
    const auto& files = Folder().FeedFiles();
    if (mode == Mode::DownloadRun) {
        // Set before the first transaction and cleared after the last commit, so that the lock
        // outlasts the commits in between. It then has to be released explicitly.
        database.holdLock = true;
        if (!database.BeginTransaction())
            std::abort();
    }
    for (int feed = 0; feed < kFeeds; ++feed) {
        if (!database.UpdateFeedFromFile(kFirstFeedId + DWORD(feed), files[std::size_t(feed)], nullptr))
            std::abort();
        // Commits after feeds 15, 30 and so on to 195, and opens the next transaction at once. The
        // last five feeds are left to the commit after the loop.
        if (mode == Mode::DownloadRun && (feed + 1) % kJobsPerCommit == 0
            && !(database.CommitTransaction() && database.BeginTransaction()))
            std::abort();
    }
    if (mode == Mode::DownloadRun) {
        if (!database.CommitTransaction())
            std::abort();
        database.holdLock = false;
        database.ReleaseDatabaseLock();
    }
}

void BM_StoreFeeds(benchmark::State& state, Mode mode)
{
    // Writes the feed files now if this is the first use, so that their generation stays out of
    // the timing.
    Folder();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CFeedDatabase> database = Folder().FreshDatabase();
        state.ResumeTiming();
        StoreAllFeeds(*database, mode);
        state.PauseTiming();
        // Destroyed while the clock is stopped, so neither making nor closing the database counts,
        // only the storing.
        database.reset();
        state.ResumeTiming();
    }
    // A rate counter is divided by the measured time: 4 passes in 2 seconds give 800 / 2 = 400
    // feeds per second.
    state.counters["feeds/s"] = benchmark::Counter(double(state.iterations()) * kFeeds, benchmark::Counter::kIsRate);
    state.counters["items/s"]
        = benchmark::Counter(double(state.iterations()) * kFeeds * kItemsPerFeed, benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakResidentMegabytes();
}

// UseRealTime bases times and rates on the wall clock; CPU time would leave out the waiting for
// the disk, which is where the two ways of committing can differ.
BENCHMARK_CAPTURE(BM_StoreFeeds, DownloadRun, Mode::DownloadRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StoreFeeds, SingleUpdates, Mode::SingleUpdates)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
