// The headline model at scale: a date-sorted view over every feed and the list of one feed,
// with and without 20,000 enclosure rows in the database, beside the database's own
// LoadViewItems and a bare SELECT of the same rows. Arguments: items, feeds, enclosure rows.
// Run by hand: build/bin/HeadlineModel_bench

#include "engine/database/FeedDatabase.h"
#include "engine/model/HeadlineModel.h"
#include "engine/storage/Sqlite.h"
#include "platform/core/Strings.h"

#include "bench/BareSelect.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace {

constexpr DWORD kDateSortedView = 100;

std::u16string Text(std::int64_t value)
{
    return IntegerToText(value);
}

// The device folder of the whole run: the registry store and the enclosure folder.
const std::string& DeviceFolder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumenfeed-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        ::setenv("LUMENFEED_HOME", pattern.c_str(), 1);
        SetAudioFolder(FromUtf8(pattern + "/rssAudio"));
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(DeviceFolder(), ignored);
        });
        return pattern;
    }();
    return folder;
}

struct Shape {
    int items;
    int feeds;
    int enclosures;
    auto operator<=>(const Shape&) const = default;
};

// A database of the given shape and a model over it. Every feed lists the same number of
// items, dated so that a date-sorted view alternates between feeds at every headline;
// enclosure rows go round the items, so each item has at most a few.
class BenchDatabase final {
public:
    explicit BenchDatabase(const Shape& shape)
        : m_shape(shape)
    {
        m_path = FromUtf8(DeviceFolder() + "/rss-" + std::to_string(shape.items) + "-"
            + std::to_string(shape.enclosures) + ".rsdb");
        if (!CFeedDatabase::CreateDatabase(m_path, false, false) || !Fill())
            std::abort();
        m_model = std::make_unique<CHeadlineModel>();
        if (m_model->Database().OpenDatabase(m_path, false) != OpenDatabaseResult::Opened)
            std::abort();
    }

    CHeadlineModel& Model() { return *m_model; }
    const std::u16string& Path() const { return m_path; }
    int Feeds() const { return m_shape.feeds; }

private:
    bool Fill()
    {
        SqliteDatabase database;
        if (!database.Open(m_path, false) || !database.BeginTransaction())
            return false;
        // NumToShow 0: no limit, every item of every feed is listed.
        database.Exec(u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,"
                      u"SortBy,Status,Keywords,DateEntered) Values("
            + Text(kDateSortedView) + u",0,'Everything',5,0,0,0,1,2,2,'',0)");
        for (int feed = 1; feed <= m_shape.feeds; ++feed) {
            database.Exec(u"Insert Into Feeds(FeedID,Title,Priority,Status,LastFeedDate,ExtendedAudio) Values("
                + Text(feed) + u",'Feed number " + Text(feed) + u"'," + Text(feed % 5) + u",2,"
                + Text(800000000 + feed) + u",5)");
            database.Exec(u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(" + Text(kDateSortedView) + u","
                + Text(feed) + u",0)");
        }
        return FillItems(database) && FillEnclosures(database) && database.CommitTransaction();
    }

    bool FillItems(SqliteDatabase& database)
    {
        SqliteStatement item;
        if (!item.Prepare(u"Insert Into FeedItems(FeedItemID,FeedID,GUID,Title,LinkUrl,LinkUrl2,Status,Keywords,"
                          u"ItemDate,DateEntered,HasDescription,HasExtended,HasAudio) Values(?,?,?,?,?,'',?,'',?,?,1,0,0)",
                &database))
            return false;
        for (int id = 1; id <= m_shape.items; ++id) {
            const int feed = 1 + (id - 1) % m_shape.feeds;
            item.BindInt(0, id);
            item.BindInt(1, feed);
            item.BindText(2, u"http://host/feed" + Text(feed) + u"/item" + Text(id));
            item.BindText(3, u"Headline number " + Text(id) + u" of a feed with a title of usual length");
            item.BindText(4, u"http://host/feed" + Text(feed) + u"/item" + Text(id) + u".html");
            item.BindInt(5, 1 + id % 2);
            item.BindInt(6, 790000000 + id * 60);
            item.BindInt(7, 800000000);
            if (!item.Execute())
                return false;
        }
        return item.Finalize();
    }

    bool FillEnclosures(SqliteDatabase& database)
    {
        SqliteStatement enclosure;
        if (!enclosure.Prepare(
                u"Insert Into FeedItemAudioData(FeedItemID,FeedID,Link,Size,Status,Keep) Values(?,?,?,?,?,0)", &database))
            return false;
        for (int row = 0; row < m_shape.enclosures; ++row) {
            const int id = 1 + int((std::int64_t(row) * 7919) % m_shape.items);
            enclosure.BindInt(0, id);
            enclosure.BindInt(1, 1 + (id - 1) % m_shape.feeds);
            enclosure.BindText(2, u"http://host/audio/show" + Text(row) + u".mp3");
            enclosure.BindInt(3, 1000000 + row);
            enclosure.BindInt(4, row % 3 == 0 ? 2 : 0);
            if (!enclosure.Execute())
                return false;
        }
        return enclosure.Finalize();
    }

    Shape m_shape;
    std::u16string m_path;
    std::unique_ptr<CHeadlineModel> m_model;
};

BenchDatabase& DatabaseOf(const benchmark::State& state)
{
    static std::map<Shape, std::unique_ptr<BenchDatabase>> databases;
    const Shape shape { int(state.range(0)), int(state.range(1)), int(state.range(2)) };
    DeviceFolder();
    auto& database = databases[shape];
    if (!database)
        database = std::make_unique<BenchDatabase>(shape);
    return *database;
}

void LoadViewHeadlines(benchmark::State& state)
{
    CHeadlineModel& model = DatabaseOf(state).Model();
    for (auto _ : state) {
        if (!model.LoadViewHeadlines(kDateSortedView, false))
            state.SkipWithError("the view did not load");
    }
    state.counters["rows"] = double(model.Headlines().size());
}

void LoadViewItems(benchmark::State& state)
{
    CFeedDatabase& database = DatabaseOf(state).Model().Database();
    for (auto _ : state) {
        if (!database.LoadViewItems(kDateSortedView, false))
            state.SkipWithError("the view did not load");
    }
    state.counters["rows"] = double(database.ItemCache().size());
}

// The same columns of the same rows in the same order, read without the database object.
void BareSelect(benchmark::State& state)
{
    SqliteDatabase database;
    if (!database.Open(DatabaseOf(state).Path(), false, SqliteDatabase::OpenMode::ExistingOnly))
        std::abort();
    std::size_t rows = 0;
    for (auto _ : state)
        rows = SelectListedItems(database, u"ItemDate Desc");
    state.counters["rows"] = double(rows);
}

// The list of one feed in the middle of the database.
void LoadFeedHeadlines(benchmark::State& state)
{
    BenchDatabase& database = DatabaseOf(state);
    const DWORD feed = DWORD(database.Feeds() / 2);
    for (auto _ : state) {
        if (!database.Model().LoadFeedHeadlines(feed))
            state.SkipWithError("the feed did not load");
    }
    state.counters["rows"] = double(database.Model().Headlines().size());
}

// Opening every feed once, as a reader going down the feed list does.
void LoadEveryFeedOnce(benchmark::State& state)
{
    BenchDatabase& database = DatabaseOf(state);
    for (auto _ : state) {
        for (DWORD feed = 1; feed <= DWORD(database.Feeds()); ++feed) {
            if (!database.Model().LoadFeedHeadlines(feed))
                state.SkipWithError("a feed did not load");
        }
    }
    state.counters["feeds"] = double(database.Feeds());
}

void Shapes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({ "items", "feeds", "enclosures" });
    for (auto [items, feeds] : { std::pair { 10000, 200 }, std::pair { 100000, 1000 } })
        for (int enclosures : { 0, 20000 })
            benchmark->Args({ items, feeds, enclosures });
}

// Several rounds even at 100,000 items, so that the first round's fresh memory does not
// decide the comparison.
BENCHMARK(LoadViewHeadlines)->Apply(Shapes)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadViewItems)->Apply(Shapes)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BareSelect)->Apply(Shapes)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFeedHeadlines)->Apply(Shapes)->Unit(benchmark::kMillisecond);
// Hundreds of loads a pass: one pass is enough.
BENCHMARK(LoadEveryFeedOnce)->Apply(Shapes)->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
