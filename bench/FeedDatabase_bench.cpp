// Loading the headlines of a 20,000-item database: through LoadViewItems (one view over
// every feed, newest first), through LoadFeedItems (feed by feed), and as a bare SELECT of
// the same rows for comparison. Then the work that grows with the number of feeds, at 2,000
// and 10,000 feeds: rebuilding an unchanged subscription, restoring a backup, and queueing
// the feeds of a view; each should grow linearly. Run by hand: build/bin/FeedDatabase_bench

#include "engine/database/FeedDatabase.h"
#include "engine/download/BackgroundDownloader.h"
#include "engine/storage/Sqlite.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"

#include "bench/BareSelect.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// The two counts multiply to the 20,000 items of the run (40 x 500). Feed IDs run from 1 to kFeeds
// without gaps, and LoadFeedItems below relies on that when it walks them.
constexpr int kFeeds = 40;
constexpr int kItemsPerFeed = 500;
constexpr DWORD kAllFeedsView = 100;

std::u16string Text(std::int64_t value)
{
    return IntegerToText(value);
}

// One database for the whole run, in a folder of its own.
class BenchDatabase final {
public:
    // The order matters: the folder comes first, then the home variable that points into it, then
    // the database file and its rows, and last the CFeedDatabase that opens the result. Fill
    // writes through a connection of its own, which is a local there and gone before the open. A
    // failure at any step aborts, since no measurement could follow.
    BenchDatabase()
    {
        // mkdtemp replaces the six X in place with the name it made, so the pattern has to be a
        // writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "lumenfeed-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        ::setenv("LUMENFEED_HOME", m_folder.c_str(), 1);
        m_path = FromUtf8(m_folder + "/rss.rsdb");
        if (!CFeedDatabase::CreateDatabase(m_path, false, false) || !Fill())
            std::abort();
        m_database = std::make_unique<CFeedDatabase>();
        if (m_database->OpenDatabase(m_path, false) != OpenDatabaseResult::Opened)
            std::abort();
    }

    ~BenchDatabase()
    {
        // The database goes first, so that its files are no longer in use when the folder is
        // deleted. The error code overload keeps a failed removal from throwing out of a
        // destructor.
        m_database.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    CFeedDatabase& Database() { return *m_database; }
    const std::u16string& Path() const { return m_path; }

private:
    // Writes all rows in one transaction and with one prepared insert for the items; a commit per
    // row would make the set-up very slow. False sends the constructor to abort.
    bool Fill()
    {
        SqliteDatabase database;
        if (!database.Open(m_path, false) || !database.BeginTransaction())
            return false;
        // NumToShow 0 sets no limit, so the view can list the items of all the feeds linked to it
        // below.
        database.Exec(u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,"
                      u"SortBy,Status,Keywords,DateEntered) Values("
            + Text(kAllFeedsView) + u",0,'All',5,0,0,0,1,2,2,'',0)");
        SqliteStatement item;
        if (!item.Prepare(u"Insert Into FeedItems(FeedItemID,FeedID,GUID,Title,LinkUrl,LinkUrl2,Status,Keywords,"
                          u"ItemDate,DateEntered,HasDescription,HasExtended,HasAudio) Values(?,?,?,?,?,'',1,'',?,?,1,0,0)",
                &database))
            return false;
        // The number runs on across the feeds, because FeedItemID must be unique in the whole
        // table: feed 1 gets 1 to 500, feed 2 gets 501 to 1000, feed 40 ends at 20,000.
        DWORD itemId = 1;
        for (int feed = 1; feed <= kFeeds; ++feed) {
            database.Exec(u"Insert Into Feeds(FeedID,Title,Priority,Status,LastFeedDate) Values(" + Text(feed)
                + u",'Feed " + Text(feed) + u"'," + Text(feed) + u",2," + Text(800000000 + feed) + u")");
            database.Exec(u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(" + Text(kAllFeedsView) + u","
                + Text(feed) + u",0)");
            for (int n = 0; n < kItemsPerFeed; ++n, ++itemId) {
                // Bind positions count the question marks from 0 and skip the literals in the
                // statement, so position 5 is ItemDate although LinkUrl2 and Status stand before
                // it. The literal Status 1 keeps every row inside the "Status <> 0" filter of
                // SelectListedItems.
                item.BindInt(0, std::int32_t(itemId));
                item.BindInt(1, feed);
                item.BindText(2, u"http://host/feed" + Text(feed) + u"/item" + Text(n));
                item.BindText(3, u"Headline number " + Text(itemId) + u" of a feed with a title of usual length");
                item.BindText(4, u"http://host/feed" + Text(feed) + u"/item" + Text(n) + u".html");
                // Scatters the dates so that sorting by date is real work and not the insertion
                // order. Items 1, 2 and 3 get the offsets 7919, 15838 and 3746 (23757 - 20011). As
                // 20011 is prime and larger than the highest item number, no two items share a
                // date.
                item.BindInt(5, 790000000 + std::int32_t((itemId * 7919) % 20011));
                item.BindInt(6, 800000000);
                if (!item.Execute())
                    return false;
            }
        }
        // Finished before the commit, because SQLite refuses to commit while a write statement is
        // still pending.
        item.Finalize();
        return database.CommitTransaction();
    }

    std::string m_folder;
    std::u16string m_path;
    // Held by pointer so that the object is made only after the constructor has set the home
    // variable; a plain member would be built before the constructor's body runs.
    std::unique_ptr<CFeedDatabase> m_database;
};

BenchDatabase& Shared()
{
    // Built at the first call, by whichever benchmark runs first, and destroyed at exit, which
    // removes the folder. The benchmarks call this ahead of their loops, so the filling is not
    // timed.
    static BenchDatabase database;
    return database;
}

void LoadViewItems(benchmark::State& state)
{
    CFeedDatabase& database = Shared().Database();
    for (auto _ : state) {
        database.LoadViewItems(kAllFeedsView, false);
        benchmark::DoNotOptimize(database.ItemCache().size());
    }
    // Read from the cache of the last round; 20,000 shows that the whole view was loaded.
    state.counters["rows"] = double(database.ItemCache().size());
}

void LoadFeedItems(benchmark::State& state)
{
    CFeedDatabase& database = Shared().Database();
    std::size_t rows = 0;
    for (auto _ : state) {
        // Starts again each round, so the counter gives the rows of one pass over the feeds and
        // not the sum of all rounds. The addition below counts on the cache holding just the feed
        // loaded last.
        rows = 0;
        for (DWORD feed = 1; feed <= kFeeds; ++feed) {
            database.LoadFeedItems(feed, 0);
            rows += database.ItemCache().size();
        }
    }
    state.counters["rows"] = double(rows);
}

// The same columns of the same rows, read without the database object.
void BareSelect(benchmark::State& state)
{
    SqliteDatabase database;
    // Shared() is evaluated before Open runs, so the file exists and is filled even when this
    // benchmark is the only one selected.
    if (!database.Open(Shared().Path(), false, SqliteDatabase::OpenMode::ExistingOnly))
        std::abort();
    std::size_t rows = 0;
    for (auto _ : state)
        rows = SelectListedItems(database, u"FeedID,FeedItemID Desc");
    state.counters["rows"] = double(rows);
}

BENCHMARK(LoadViewItems)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFeedItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BareSelect)->Unit(benchmark::kMillisecond);

// --- Work that grows with the number of feeds ----------------------------------------------------

constexpr DWORD kSubscription = 500;
// These IDs need not differ from those of the first database, since each ManyFeeds has a file of
// its own.
constexpr DWORD kSubscriptionView = 600;

// A database of n feeds, all in one subscription and its view, with the subscription's list
// file and a backup of the whole set-up beside it.
class ManyFeeds final {
public:
    // Every benchmark run builds its own set, outside the timed loop, so rows added by one run
    // cannot slow another. The backup is exported last, through the opened database, and so holds
    // exactly the n feeds and their links.
    explicit ManyFeeds(int feeds)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumenfeed-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        m_path = FromUtf8(m_folder + "/rss.rsdb");
        m_listPath = FromUtf8(m_folder + "/list.opml");
        m_backupPath = FromUtf8(m_folder + "/saved.lfbk");
        if (!CFeedDatabase::CreateDatabase(m_path, false, false) || !Fill(feeds))
            std::abort();
        if (m_database.OpenDatabase(m_path, false) != OpenDatabaseResult::Opened)
            std::abort();
        if (!m_database.ExportBackup(m_backupPath, u""))
            std::abort();
    }
    ~ManyFeeds()
    {
        // Closed by hand, because the member itself is destroyed only after this body, when its
        // folder would already be gone.
        m_database.CloseDatabase();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    CFeedDatabase& Database() { return m_database; }
    const std::u16string& ListPath() const { return m_listPath; }
    const std::u16string& BackupPath() const { return m_backupPath; }

private:
    // The address as it stands in the XML list, with the ampersand escaped. Fill turns it back for
    // the Feeds row: feed 7 ends in "7?a=1&amp;b=2" in the list and in "7?a=1&b=2" in the table.
    // Without that the parsed list would match no stored feed, and the rebuild would no longer be
    // an unchanged one.
    static std::u16string Address(int feed) { return u"http://feeds.example/" + Text(feed) + u"?a=1&amp;b=2"; }

    bool Fill(int feeds)
    {
        SqliteDatabase database;
        if (!database.Open(m_path, false) || !database.BeginTransaction())
            return false;
        database.Exec(u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,"
                      u"SortBy,Status,Keywords,DateEntered) Values("
            + Text(kSubscriptionView) + u",0,'Listed',5,0,0,0,1,0,2,'',0)");
        // The row names the list only as "list.opml"; the benchmark passes the full path from
        // ListPath() to the rebuild.
        database.Exec(u"Insert Into Subscriptions(SubscriptionID,ViewID,Title,SubscriptionUrl,IsFromFile,DateEntered,"
                      u"RebuildType,NextRebuildDate) Values("
            + Text(kSubscription) + u"," + Text(kSubscriptionView) + u",'Listed','list.opml',1,0,0,0)");
        std::string list = "<opml version=\"1.0\"><head><title>Listed</title></head><body>\n";
        for (int feed = 1; feed <= feeds; ++feed) {
            const std::u16string id = Text(feed);
            // Each feed needs its row here and a link in both tables below, to the view and to the
            // subscription. Priorities cycle from 0 to 6: feed 6 gets 6, feed 7 gets 0.
            database.Exec(u"Insert Into Feeds(FeedID,Title,FeedUrl,Priority,Status) Values(" + id + u",'Feed " + id
                + u"','" + Replaced(Address(feed), u"&amp;", u"&") + u"'," + Text(feed % 7) + u",2)");
            database.Exec(u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(" + Text(kSubscriptionView) + u"," + id
                + u",0)");
            database.Exec(u"Insert Into SubscriptionFeeds(SubscriptionID,FeedID) Values(" + Text(kSubscription) + u","
                + id + u")");
            list += "<outline text=\"Feed " + ToUtf8(id) + "\" xmlUrl=\"" + ToUtf8(Address(feed)) + "\"/>\n";
        }
        list += "</body></opml>\n";
        // The list is written only after a successful commit, and a failure of either one aborts
        // in the constructor.
        return database.CommitTransaction() && WriteFileAtomically(m_listPath, list);
    }

    std::string m_folder;
    std::u16string m_path;
    std::u16string m_listPath;
    std::u16string m_backupPath;
    CFeedDatabase m_database;
};

// Every listed address matches a feed of the subscription: nothing is added or deleted.
void RebuildUnchangedSubscription(benchmark::State& state)
{
    ManyFeeds set(int(state.range(0)));
    for (auto _ : state) {
        // A rebuild that changes nothing leaves the same state behind, so the three rounds are
        // comparable. With linear growth 10,000 feeds take about five times as long as 2,000.
        if (!set.Database().RebuildSubscription(kSubscription, set.ListPath(), 0))
            state.SkipWithError("the rebuild failed");
    }
    state.SetComplexityN(state.range(0));
}

// Each restore adds the whole set-up again, links included.
void RestoreBackup(benchmark::State& state)
{
    ManyFeeds set(int(state.range(0)));
    for (auto _ : state) {
        if (!set.Database().ImportBackup(set.BackupPath()))
            state.SkipWithError("the restore failed");
    }
    state.SetComplexityN(state.range(0));
}

void QueueViewFeeds(benchmark::State& state)
{
    ManyFeeds set(int(state.range(0)));
    // Declared after the set, so it is destroyed before the database it was given.
    CBackgroundDownloader downloader(set.Database());
    for (auto _ : state) {
        if (!downloader.QueueViewFeeds(kSubscriptionView))
            state.SkipWithError("nothing was queued");
    }
    // The queue is not emptied between rounds, so this is its length after all of them and would
    // show feeds queued more than once.
    state.counters["jobs"] = double(downloader.QueueLength());
    state.SetComplexityN(state.range(0));
}

BENCHMARK(RebuildUnchangedSubscription)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
// One round only: a restore adds n feeds to the n already there, so a second would start from
// 4,000 feeds instead of 2,000 and measure something else.
BENCHMARK(RestoreBackup)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(QueueViewFeeds)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
