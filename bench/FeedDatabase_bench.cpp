// Loading the headlines of a 20,000-item database: through LoadViewItems (one view over
// every feed, newest first), through LoadFeedItems (feed by feed), and as a bare SELECT of
// the same rows for comparison. Run by hand: build/bin/FeedDatabase_bench

#include "engine/storage/Sqlite.h"
#include "engine/database/FeedDatabase.h"
#include "platform/core/Strings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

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
    BenchDatabase()
    {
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
        m_database.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    CFeedDatabase& Database() { return *m_database; }
    const std::u16string& Path() const { return m_path; }

private:
    bool Fill()
    {
        SqliteDatabase database;
        if (!database.Open(m_path, false) || !database.BeginTransaction())
            return false;
        database.Exec(u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,"
                      u"SortBy,Status,Keywords,DateEntered) Values("
            + Text(kAllFeedsView) + u",0,'All',5,0,0,0,1,2,2,'',0)");
        SqliteStatement item;
        if (!item.Prepare(u"Insert Into FeedItems(FeedItemID,FeedID,GUID,Title,LinkUrl,LinkUrl2,Status,Keywords,"
                          u"ItemDate,DateEntered,HasDescription,HasExtended,HasAudio) Values(?,?,?,?,?,'',1,'',?,?,1,0,0)",
                &database))
            return false;
        DWORD itemId = 1;
        for (int feed = 1; feed <= kFeeds; ++feed) {
            database.Exec(u"Insert Into Feeds(FeedID,Title,Priority,Status,LastFeedDate) Values(" + Text(feed)
                + u",'Feed " + Text(feed) + u"'," + Text(feed) + u",2," + Text(800000000 + feed) + u")");
            database.Exec(u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(" + Text(kAllFeedsView) + u","
                + Text(feed) + u",0)");
            for (int n = 0; n < kItemsPerFeed; ++n, ++itemId) {
                item.BindInt(0, std::int32_t(itemId));
                item.BindInt(1, feed);
                item.BindText(2, u"http://host/feed" + Text(feed) + u"/item" + Text(n));
                item.BindText(3, u"Headline number " + Text(itemId) + u" of a feed with a title of usual length");
                item.BindText(4, u"http://host/feed" + Text(feed) + u"/item" + Text(n) + u".html");
                item.BindInt(5, 790000000 + std::int32_t((itemId * 7919) % 20011));
                item.BindInt(6, 800000000);
                if (!item.Execute())
                    return false;
            }
        }
        item.Finalize();
        return database.CommitTransaction();
    }

    std::string m_folder;
    std::u16string m_path;
    std::unique_ptr<CFeedDatabase> m_database;
};

BenchDatabase& Shared()
{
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
    state.counters["rows"] = double(database.ItemCache().size());
}

void LoadFeedItems(benchmark::State& state)
{
    CFeedDatabase& database = Shared().Database();
    std::size_t rows = 0;
    for (auto _ : state) {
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
    if (!database.Open(Shared().Path(), false, SqliteDatabase::OpenMode::ExistingOnly))
        std::abort();
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = 0;
        SqliteStatement statement;
        if (!statement.Prepare(u"Select FeedItemID,FeedID,GUID,Title,Status,ItemDate,LinkUrl,LinkUrl2,HasDescription,"
                               u"HasExtended,HasAudio From FeedItems Where Status <> 0 Order By FeedID,FeedItemID Desc",
                &database))
            std::abort();
        while (statement.Next()) {
            FeedItemRecord record;
            record.FeedItemID = DWORD(statement.GetInt(0));
            record.FeedID = DWORD(statement.GetInt(1));
            record.GUID = statement.GetText(2);
            record.Title = statement.GetText(3);
            record.Status = statement.GetShort(4);
            record.ItemDate = statement.GetDate(5);
            record.LinkUrl = statement.GetText(6) + statement.GetText(7);
            record.HasDescription = statement.GetBool(8);
            record.HasExtended = statement.GetBool(9);
            record.HasAudio = statement.GetBool(10);
            benchmark::DoNotOptimize(record);
            ++rows;
        }
    }
    state.counters["rows"] = double(rows);
}

BENCHMARK(LoadViewItems)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFeedItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BareSelect)->Unit(benchmark::kMillisecond);

}
