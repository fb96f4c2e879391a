// CFeedDatabase: the read side. Loads fill the record caches, gets return new records, and
// counts, searches and id lists answer the dialogs. Identifiers are written into the SQL as
// decimal numbers; outside text is always bound.

#include "engine/database/FeedDatabase.h"

#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "engine/database/FeedDatabaseInternal.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// Reads feeds, items, views, texts and enclosures out of SQLite and works out where enclosure
// files lie on disk. Database calls of the class run their queries inside RunOperation, which
// takes the object's lock and turns an exception into the failed result; helpers such as ReadView,
// CountRows and AppendTextChunks take no lock and rely on their caller's. Rows pass from a
// DatabaseStatement through a reader that picks columns by number. View queries need the view
// record first, because HasKeywords decides which join table is asked.
// LoadFirstAudioOfLoadedItems, LoadTextChunksOfItems and GetFeedsOfLoadedItems start from m_items,
// so an item load must come before them.
constexpr int kSecondsPerDay = 86400;
// Counted in UTF-16 units. Folder names are worked out from the stored title each time they are
// needed, so a changed length gives other paths for feeds with longer titles, and files saved
// under the old name are no longer found.
constexpr std::size_t kFeedFolderLength = 40;

// "Select " + columns + " From " + rest.
std::u16string SelectSql(std::u16string_view columns, std::u16string_view rest)
{
    // Both parts go into the SQL as they are, so callers pass only fixed text and numbers here and
    // leave a "?" where outside text must be bound.
    return u"Select " + std::u16string(columns) + u" From " + std::u16string(rest);
}

// Each reader below takes the columns of the list beside it, in that order, so the list
// and the reader change together.

// The views of the view lists; the keyword list adds Keywords after them.
constexpr std::u16string_view kListedViewColumns = u"ViewID,ParentID,Label,Status";
// Also the column number of Keywords in LoadKeywordViews, which appends that column to the list:
// columns 0 to 3 are the shared ones and Keywords is 4. A column added to the list must raise this
// count.
constexpr int kListedViewColumnCount = 4;

// Fills just the four listed fields. Settings such as NumToShow, SortBy and HasKeywords keep their
// defaults, so code that needs them goes through ReadView instead.
std::unique_ptr<ViewRecord> ReadListedView(SqliteStatement& row)
{
    auto view = std::make_unique<ViewRecord>();
    view->ViewID = static_cast<DWORD>(row.GetInt(0));
    view->ParentID = static_cast<DWORD>(row.GetInt(1));
    view->Label = row.GetText(2);
    view->Status = row.GetShort(3);
    return view;
}

// A short form of kFeedColumns for the feed list: descriptions, GUID and download settings are not
// read, so a cached feed is not a complete one. GetFeed gives the full row.
constexpr std::u16string_view kListedFeedColumns =
    u"FeedID,Title,Status,Priority,LastFeedDate,FeedUrl,ExtendedData,ExtendedAudio";

std::unique_ptr<FeedRecord> ReadListedFeed(SqliteStatement& row)
{
    auto feed = std::make_unique<FeedRecord>();
    feed->FeedID = static_cast<DWORD>(row.GetInt(0));
    feed->Title = row.GetText(1);
    feed->Status = row.GetShort(2);
    feed->Priority = row.GetShort(3);
    feed->LastFeedDate = row.GetDate(4);
    feed->FeedUrl = row.GetText(5);
    feed->ExtendedData = row.GetBool(6);
    feed->ExtendedAudio = row.GetShort(7);
    // HasAudio is not stored for a feed; it follows from ExtendedAudio, here and in ReadFeedRow by
    // the same test, and the two must agree.
    feed->HasAudio = feed->ExtendedAudio > 0;
    return feed;
}

// The items of the item lists: Status is column 4 and ItemDate column 5, which the view
// lists test before reading the row.
constexpr std::u16string_view kItemColumns =
    u"FeedItemID,FeedID,GUID,Title,Status,ItemDate,LinkUrl,LinkUrl2,HasDescription,HasExtended,HasAudio";
// These two numbers must follow kItemColumns. AppendViewItems reads them before a record is made,
// so a shifted column would make it filter on the wrong value without any error.
constexpr int kItemStatusColumn = 4;
constexpr int kItemDateColumn = 5;

// The row must be one selected with kItemColumns. Keywords and DateEntered are not in that list
// and stay at their defaults; GetItem reads them.
std::unique_ptr<FeedItemRecord> ReadListedItem(SqliteStatement& row)
{
    auto item = std::make_unique<FeedItemRecord>();
    item->FeedItemID = static_cast<DWORD>(row.GetInt(0));
    item->FeedID = static_cast<DWORD>(row.GetInt(1));
    item->GUID = row.GetText(2);
    item->Title = row.GetText(3);
    item->Status = row.GetShort(kItemStatusColumn);
    item->ItemDate = row.GetDate(kItemDateColumn);
    // A link is stored in two columns and is whole only when both are joined, with nothing between
    // them. GetItem does the same.
    item->LinkUrl = row.GetText(6) + row.GetText(7);
    item->HasDescription = row.GetBool(8);
    item->HasExtended = row.GetBool(9);
    item->HasAudio = row.GetBool(10);
    return item;
}

constexpr std::u16string_view kSubscriptionColumns =
    u"SubscriptionID,ViewID,Title,SubscriptionUrl,IsFromFile,RebuildType,NextRebuildDate";

// Shared by LoadSubscriptions and GetSubscription, so a cached subscription and a single one carry
// the same fields.
std::unique_ptr<SubscriptionRecord> ReadSubscription(SqliteStatement& row)
{
    auto subscription = std::make_unique<SubscriptionRecord>();
    subscription->SubscriptionID = static_cast<DWORD>(row.GetInt(0));
    subscription->ViewID = static_cast<DWORD>(row.GetInt(1));
    subscription->Title = row.GetText(2);
    subscription->SubscriptionUrl = row.GetText(3);
    subscription->IsFromFile = row.GetBool(4);
    subscription->RebuildType = row.GetShort(5);
    subscription->NextRebuildDate = row.GetDate(6);
    return subscription;
}

constexpr std::u16string_view kAudioColumns = u"FeedItemID,FeedID,Link,Size,Status";

// Leaves FeedTitle unset, since the table holds only the FeedID. NameEnclosureFolders has to run
// on the records afterwards. The rowid that LoadFirstAudioOfLoadedItems adds as column 5 is
// ignored here.
std::unique_ptr<AudioRecord> ReadAudioRow(SqliteStatement& row)
{
    auto record = std::make_unique<AudioRecord>();
    record->FeedItemID = static_cast<DWORD>(row.GetInt(0));
    record->FeedID = static_cast<DWORD>(row.GetInt(1));
    record->Link = row.GetText(2);
    record->Size = row.GetInt(3);
    record->Status = row.GetShort(4);
    return record;
}

// The text tables are read a chunk a row: FeedItemID, FeedID, then the chunk.
constexpr std::u16string_view kTextChunkColumns = u"FeedItemID,FeedID,TextData";

// Every column of a Feeds row, as GetFeed and GetFeeds give it.
constexpr std::u16string_view kFeedColumns =
    u"FeedID,Title,GUID,FeedType,FeedUrl,LinkUrl,Description1,Description2,ReloadFrequency,ReadAfter,MaxItems,"
    u"ExtendedData,ExtendedAudio,Priority,Status,LastDigestKey,LastDownloadDate,LastFeedDate,DateEntered";

// Column numbers run from 0 to 18 in the order of kFeedColumns; a column inserted in the middle of
// the list moves every number after it.
std::unique_ptr<FeedRecord> ReadFeedRow(SqliteStatement& row)
{
    auto feed = std::make_unique<FeedRecord>();
    feed->FeedID = static_cast<DWORD>(row.GetInt(0));
    feed->Title = row.GetText(1);
    feed->GUID = row.GetText(2);
    feed->FeedType = row.GetShort(3);
    feed->FeedUrl = row.GetText(4);
    feed->LinkUrl = row.GetText(5);
    // The description is split over two columns like an item's link, and is joined without a
    // separator.
    feed->Description = row.GetText(6) + row.GetText(7);
    feed->ReloadFrequency = row.GetShort(8);
    feed->ReadAfter = row.GetShort(9);
    feed->MaxItems = row.GetShort(10);
    feed->ExtendedData = row.GetBool(11);
    feed->ExtendedAudio = row.GetShort(12);
    feed->HasAudio = feed->ExtendedAudio >= 1;
    feed->Priority = row.GetShort(13);
    feed->Status = row.GetShort(14);
    feed->LastDigestKey = row.GetText(15);
    feed->LastDownloadDate = row.GetDate(16);
    feed->LastFeedDate = row.GetDate(17);
    feed->DateEntered = row.GetDate(18);
    return feed;
}

// A list of identifiers as one bound text: "Column" + kInBoundIds with JsonIds(ids) bound as
// its parameter is one statement for any number of identifiers, and each is found through
// the column's index.
constexpr std::u16string_view kInBoundIds = u" In (Select value From json_each(?))";

// Gives a JSON array such as [12,7,-1], where -1 is how SqlId writes 4294967295. An empty list
// gives [], from which json_each yields no rows, so the condition matches nothing and the SQL
// stays valid.
std::u16string JsonIds(const IdList& ids)
{
    std::u16string json = u"[";
    // Room for ten digits and a comma per identifier plus the brackets. It is only an estimate to
    // avoid repeated growth; the string still grows if needed.
    json.reserve(ids.size() * 11 + 2);
    for (DWORD id : ids) {
        // The opening bracket is already there, so a size above 1 means an identifier came before
        // and a comma is due.
        if (json.size() > 1)
            json += u',';
        json += SqlId(id);
    }
    return json + u"]";
}

// Each identifier once, in the order of its first appearance.
template<typename Records, typename Member>
IdList DistinctIds(const Records& records, Member member)
{
    IdList ids;
    std::unordered_set<DWORD> seen;
    for (const auto& record : records) {
        // insert reports whether the id was new, so the test and the marking are one look-up.
        if (seen.insert((*record).*member).second)
            ids.push_back((*record).*member);
    }
    return ids;
}

// Appends one record per row of sql, made by read.
template<typename Record, typename Reader>
void AppendRows(CFeedDatabase& database, std::u16string_view sql, Reader read,
    std::vector<std::unique_ptr<Record>>& rows)
{
    DatabaseStatement statement(database, sql);
    // Records go straight into the caller's vector. When a later row fails and DatabaseTrouble is
    // thrown, the rows read before it stay there.
    while (statement.Next())
        rows.push_back(read(*statement));
}

// The status rule of the counts: 1 unread, 3 kept (where allowed), otherwise visible.
std::u16string StatusRule(std::u16string_view column, int mode, bool allowKept)
{
    if (mode == 1)
        return std::u16string(column) + u" = 1";
    if (mode == 3 && allowKept)
        return std::u16string(column) + u" = 3";
    return std::u16string(column) + u" <> 0";
}

// Guards g_audioFolder, which belongs to the whole program and not to one database object, so the
// lock of a CFeedDatabase does not cover it.
std::mutex g_audioFolderMutex;
std::u16string g_audioFolder;

// The file name part of an enclosure address: the last segment after "/" or "\", without
// the query or fragment of a URL.
std::u16string EnclosureFileName(std::u16string_view address)
{
    // The query has to go first because it may hold slashes of its own: "a/show.mp3?from=x/y" must
    // give "show.mp3" and not "y". Without "?" or "#" the result is npos and substr keeps the
    // whole address.
    const std::size_t queryStart = address.find_first_of(u"?#");
    std::u16string_view path = address.substr(0, queryStart);
    const std::size_t separator = path.find_last_of(u"/\\");
    // With no separator the whole text is the name. An address that ends in a separator leaves an
    // empty name.
    if (separator != std::u16string_view::npos)
        path.remove_prefix(separator + 1);
    return std::u16string(path);
}

}

// --- Shared pieces ---------------------------------------------------------------------------

std::u16string SqlId(DWORD id)
{
    // Identifiers are stored through the 32-bit signed binding; write them the same way.
    return IntegerToText(static_cast<std::int32_t>(id));
}

// Reads one view with all its settings, or gives null when no row has the id. It tests no Status,
// so a view that LoadViews leaves out is still returned.
std::unique_ptr<ViewRecord> CFeedDatabase::ReadView(DWORD viewId)
{
    DatabaseStatement statement(*this,
        u"Select ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy,Status,Keywords "
        u"From Views Where ViewID = "
            + SqlId(viewId));
    if (!statement.Next())
        return nullptr;
    auto view = std::make_unique<ViewRecord>();
    view->ViewID = static_cast<DWORD>(statement->GetInt(0));
    view->ParentID = static_cast<DWORD>(statement->GetInt(1));
    view->Label = statement->GetText(2);
    view->ReadAfter = statement->GetShort(3);
    view->HideAfter = statement->GetShort(4);
    view->NumToShow = statement->GetShort(5);
    view->HideRead = statement->GetBool(6);
    view->DPadSkipRead = statement->GetBool(7);
    view->SortBy = statement->GetShort(8);
    view->Status = statement->GetShort(9);
    view->Keywords = statement->GetText(10);
    // This flag decides in the view queries whether ViewFeedItems or ViewFeeds is joined. It is
    // derived here from the text, so it cannot disagree with Keywords in the record returned.
    view->HasKeywords = !view->Keywords.empty();
    return view;
}

// The result is the first column of the first row. A query that SQLite refused gives no row and so
// counts as 0, while a database in trouble throws.
int CFeedDatabase::CountRows(std::u16string_view sql)
{
    DatabaseStatement statement(*this, sql);
    return statement.Next() ? statement->GetInt(0) : 0;
}

// Appends to ids without clearing it or dropping duplicates. Only column 0 is read, so a query may
// select further columns for its ordering.
void CFeedDatabase::ReadIds(std::u16string_view sql, IdList& ids)
{
    DatabaseStatement statement(*this, sql);
    while (statement.Next())
        ids.push_back(static_cast<DWORD>(statement->GetInt(0)));
}

// --- Loads -------------------------------------------------------------------------------------

bool CFeedDatabase::LoadViews()
{
    return RunOperation(false, [this] {
        ClearViewCache();
        AppendRows(*this, SelectSql(kListedViewColumns, u"Views Where Status <> 0 Order By Label"), ReadListedView,
            m_views);
        return true;
    });
}

bool CFeedDatabase::LoadKeywordViews()
{
    return RunOperation(false, [this] {
        ClearKeywordViewCache();
        // The extra column sits right after the shared ones, so ReadListedView can read the same
        // row unchanged and only Keywords is added.
        auto readKeywordView = [](SqliteStatement& row) {
            auto view = ReadListedView(row);
            view->Keywords = row.GetText(kListedViewColumnCount);
            return view;
        };
        // Views with an empty Keywords are left out, and of the ids up to 5 only view 2 can be
        // listed.
        AppendRows(*this,
            SelectSql(std::u16string(kListedViewColumns) + u",Keywords",
                u"Views Where Status <> 0 And Keywords <> '' And (ViewID = 2 Or ViewID > 5)"),
            readKeywordView, m_keywordViews);
        return true;
    });
}

bool CFeedDatabase::LoadFeeds(bool byPriority)
{
    return RunOperation(false, [this, byPriority] {
        ClearFeedCache();
        // By priority, equal priorities are ordered by the oldest download first and then by
        // title, so a feed that has waited longest comes ahead of its equals.
        const std::u16string_view order = byPriority ? u"Priority Desc,LastDownloadDate,Title" : u"Title";
        AppendRows(*this, SelectSql(kListedFeedColumns, u"Feeds Where Status <> 0 Order By " + std::u16string(order)),
            ReadListedFeed, m_feeds);
        return true;
    });
}

bool CFeedDatabase::LoadFeedItems(DWORD feedId, int limit)
{
    return RunOperation(false, [this, feedId, limit] {
        ClearItemCache();
        // Items of one date are ordered by the higher FeedItemID first. Without this second key
        // their order, and with a limit even the choice of items, would be left to SQLite.
        std::u16string sql = SelectSql(kItemColumns,
            u"FeedItems Where FeedID = " + SqlId(feedId) + u" And Status <> 0 Order By ItemDate Desc,FeedItemID Desc");
        // Zero or a negative limit means every visible item of the feed.
        if (limit > 0)
            sql += u" Limit " + IntegerToText(limit);
        AppendRows(*this, sql, ReadListedItem, m_items);
        return true;
    });
}

// Gives the feeds in the order in which AppendViewItems will take their items. That order
// therefore shows in the finished list, and decides which feeds are served first when NumToShow is
// small.
IdList CFeedDatabase::ListFeedsOfView(const ViewRecord& view)
{
    // With SortBy 0 priority leads and the date breaks ties; with any other value the date leads.
    // A feed of priority 5 dated yesterday thus comes before one of priority 1 dated today only
    // under SortBy 0.
    const std::u16string order = view.SortBy == 0 ? u" Order By Feeds.Priority Desc,Feeds.LastFeedDate Desc"
                                                   : u" Order By Feeds.LastFeedDate Desc,Feeds.Priority Desc";
    // Disabled feeds (Status 1) list nothing in a view.
    const std::u16string sql = view.HasKeywords
        ? u"Select Distinct Feeds.FeedID,Feeds.Priority,Feeds.LastFeedDate From ViewFeedItems Inner Join Feeds On "
          u"ViewFeedItems.FeedID = Feeds.FeedID Where ViewFeedItems.ViewID = "
            + SqlId(view.ViewID) + u" And Feeds.Status <> 0 And Feeds.Status <> 1" + order
        : u"Select Feeds.FeedID From ViewFeeds Inner Join Feeds On ViewFeeds.FeedID = Feeds.FeedID Where "
          u"ViewFeeds.ViewID = "
            + SqlId(view.ViewID) + u" And Feeds.Status <> 0 And Feeds.Status <> 1" + order;
    IdList feeds;
    std::unordered_set<DWORD> seen;
    DatabaseStatement statement(*this, sql);
    while (statement.Next()) {
        const DWORD feedId = static_cast<DWORD>(statement->GetInt(0));
        // Distinct compares FeedID, Priority and LastFeedDate together, so two Feeds rows with one
        // FeedID but different dates both come back. The set keeps the first of them, which stops
        // the feed's items from being listed twice.
        if (view.HasKeywords && !seen.insert(feedId).second)
            continue;
        feeds.push_back(feedId);
    }
    return feeds;
}

// Appends to m_items the items of each feed in turn, highest FeedItemID first. The tests for read
// and old items stand before the counters, so a dropped item uses up no place.
void CFeedDatabase::AppendViewItems(const ViewRecord& view, const IdList& feeds, bool hideRead)
{
    // An even share per feed, rounded down: NumToShow 50 over 4 feeds gives 12 each, 48 at most.
    // NumToShow 3 over 5 feeds gives 0, which perFeed never equals as it starts counting at 1, so
    // only the overall limit below applies. The test for an empty list avoids a division by zero.
    const int quota = feeds.empty() ? 0 : view.NumToShow / static_cast<int>(feeds.size());
    const LONG now = SystemTimeToSeconds(GetUtcNow());
    // Either side can ask for it: the view's own setting or the caller's argument.
    const bool dropRead = view.HideRead || hideRead;
    int total = 0;
    for (DWORD feedId : feeds) {
        const std::u16string filter = view.HasKeywords
            ? u" And FeedItemID In (Select FeedItemID From ViewFeedItems Where ViewID = " + SqlId(view.ViewID) + u")"
            : u" And Status <> 0";
        const std::u16string sql = SelectSql(kItemColumns,
            u"FeedItems Where FeedID = " + SqlId(feedId) + filter + u" Order By FeedItemID Desc");
        DatabaseStatement statement(*this, sql);
        int perFeed = 0;
        while (statement.Next()) {
            if (dropRead && statement->GetShort(kItemStatusColumn) == 2)
                continue;
            if (view.HideAfter >= 1) {
                // An item dated after now counts as very old: its age is taken unsigned.
                const LONG dated = statement->GetInt(kItemDateColumn);
                // Whole days, rounded down. With HideAfter 7 an item aged 7 days and 23 hours has
                // age 7 and stays, one aged 8 days is dropped. An item dated one second ahead
                // wraps to 4294967295 seconds, or 49710 days, which is above any value of a 16-bit
                // HideAfter.
                const std::uint32_t age = static_cast<std::uint32_t>(now - dated) / kSecondsPerDay;
                if (age > static_cast<std::uint32_t>(view.HideAfter))
                    continue;
            }
            m_items.push_back(ReadListedItem(*statement));
            // Leaves only this feed's rows; the next feed starts with a fresh count. The query has
            // no limit of its own because rows may still be dropped after it.
            if (++perFeed == quota)
                break;
            // Decides when the share is 0: the list ends as soon as NumToShow items are there,
            // even if the first feed supplied them all. With NumToShow 0 neither counter ever
            // matches and the list is unlimited.
            if (++total == view.NumToShow)
                return;
        }
    }
}

void CFeedDatabase::SortItemsNewestFirst()
{
    // Items of one date keep the order in which they were listed.
    std::vector<std::pair<LONG, std::unique_ptr<FeedItemRecord>>> dated;
    // Each date is converted once here and not again at every comparison of the sort.
    dated.reserve(m_items.size());
    for (auto& item : m_items)
        dated.emplace_back(SystemTimeToSeconds(item->ItemDate), std::move(item));
    std::stable_sort(dated.begin(), dated.end(),
        [](const auto& left, const auto& right) { return left.first > right.first; });
    // Every slot of m_items was emptied above and dated has the same length, so each slot gets
    // exactly one record back.
    for (std::size_t i = 0; i < dated.size(); ++i)
        m_items[i] = std::move(dated[i].second);
}

bool CFeedDatabase::LoadViewItems(DWORD viewId, bool hideRead)
{
    // GetView is an operation of its own and ends before the next one begins. A missing view
    // returns false before the item cache is touched, so the previous list stays.
    const std::unique_ptr<ViewRecord> view = GetView(viewId);
    if (!view)
        return false;
    return RunOperation(false, [this, &view, hideRead] {
        ClearItemCache();
        // Covers the feed list and the one query per feed, so that all of them read one state of
        // the database. Inside a caller's transaction it begins none and Commit ends none.
        DatabaseTransaction transaction(*this);
        AppendViewItems(*view, ListFeedsOfView(*view), hideRead);
        // Only SortBy 2 mixes the feeds into one list by date. Otherwise the items stay grouped by
        // feed. The sort follows the quotas, so it changes the order and not the choice of items.
        if (view->SortBy == 2)
            SortItemsNewestFirst();
        return transaction.Commit();
    });
}

bool CFeedDatabase::LoadSubscriptions()
{
    return RunOperation(false, [this] {
        ClearSubscriptionCache();
        AppendRows(*this, SelectSql(kSubscriptionColumns, u"Subscriptions Order By Title"), ReadSubscription,
            m_subscriptions);
        return true;
    });
}

// Returns records to the caller and leaves the cache alone. Status 3 stands for every row here and
// is never compared with the column.
std::vector<std::unique_ptr<AudioRecord>> CFeedDatabase::ReadAudio(std::int16_t status, bool newestFirst)
{
    std::u16string sql = SelectSql(kAudioColumns, u"FeedItemAudioData");
    if (status != 3)
        sql += u" Where Status = " + IntegerToText(status);
    // Status 0 is given newest first whatever the argument says. Any other status but 3 is given
    // by rising FeedItemID unless newestFirst is set.
    if (newestFirst || status == 0)
        sql += u" Order By FeedItemID Desc";
    else if (status == 3)
        sql += u" Order By FeedID,FeedItemID Desc";
    else
        sql += u" Order By FeedItemID";
    std::vector<std::unique_ptr<AudioRecord>> records;
    AppendRows(*this, sql, ReadAudioRow, records);
    NameEnclosureFolders(records);
    return records;
}

// A feed's folder is named after the first kFeedFolderLength characters of its title (of a
// FeedID stored twice, the first row's), "rss" when the feed has no row.
void CFeedDatabase::NameEnclosureFolders(std::vector<std::unique_ptr<AudioRecord>>& records)
{
    std::unordered_map<DWORD, std::u16string> folderOfFeed;
    DatabaseStatement titles(*this, u"Select FeedID,Title From Feeds Where FeedID" + std::u16string(kInBoundIds)
            + u" Order By rowid");
    titles->BindText(0, JsonIds(DistinctIds(records, &AudioRecord::FeedID)));
    while (titles.Next()) {
        const DWORD feedId = static_cast<DWORD>(titles->GetInt(0));
        // Rows come in rowid order, so the first one of a FeedID wins and later ones must not
        // replace it.
        if (!folderOfFeed.contains(feedId))
            folderOfFeed.emplace(feedId, EnclosureFolderName(titles->GetText(1)));
    }
    for (auto& record : records) {
        const auto known = folderOfFeed.find(record->FeedID);
        record->FeedTitle = known != folderOfFeed.end() ? known->second : u"rss";
    }
}

bool CFeedDatabase::LoadAudio(std::int16_t status, bool newestFirst)
{
    return RunOperation(false, [this, status, newestFirst] {
        ClearAudioCache();
        // The cache is filled only once ReadAudio has returned, so a failure on the way leaves it
        // empty and not half filled.
        m_audio = ReadAudio(status, newestFirst);
        return true;
    });
}

// Of an item's rows, LoadAudio(3, false) gives first the one of the lowest FeedID (as the
// stored signed value), then of the lowest rowid: only that row is turned into a record.
bool CFeedDatabase::LoadFirstAudioOfLoadedItems()
{
    return RunOperation(false, [this] {
        ClearAudioCache();
        struct FirstRow {
            std::int32_t feed = 0;
            std::int32_t rowid = 0;
            std::unique_ptr<AudioRecord> record;
        };
        std::unordered_map<DWORD, FirstRow> firstOfItem;
        // Keeps the best row seen so far for each item, which makes the result independent of row
        // order; neither query below sorts. If item 7 has rows of feed 5 rowid 20, feed 3 rowid 40
        // and feed 3 rowid 12, each replaces the one before and the last is kept.
        const auto consider = [&firstOfItem](SqliteStatement& row) {
            const auto [found, added] = firstOfItem.try_emplace(static_cast<DWORD>(row.GetInt(0)));
            FirstRow& first = found->second;
            const std::int32_t feed = row.GetInt(1);
            const std::int32_t rowid = row.GetInt(5);
            // A newly added entry holds only zeros and no record, so it must be filled without
            // comparing: feed 0 would otherwise beat every positive FeedID.
            if (!added && (first.feed < feed || (first.feed == feed && first.rowid < rowid)))
                return;
            first = {feed, rowid, ReadAudioRow(row)};
        };
        const IdList items = DistinctIds(m_items, &FeedItemRecord::FeedItemID);
        // Each listed item is one look-up in the index, so a short list costs the same however
        // many rows the table holds; a look-up costs some four rows read in order, so a list
        // of more than a quarter of the table (its highest rowid bounds the number of rows) is
        // cheaper to match against every row.
        constexpr std::int64_t kRowsPerLookUp = 4;
        // With a highest rowid of 1000, 200 items make 800 and are looked up one by one, while 300
        // items make 1200 and the whole table is read. Both branches pass the same six columns to
        // consider, with rowid last.
        if (static_cast<std::int64_t>(items.size()) * kRowsPerLookUp
            <= CountRows(u"Select Max(rowid) From FeedItemAudioData")) {
            // The list drives the join: no temporary index of it is built.
            DatabaseStatement statement(*this,
                u"Select FeedItemAudioData.FeedItemID,FeedID,Link,Size,Status,FeedItemAudioData.rowid From json_each(?) "
                u"Cross Join FeedItemAudioData On FeedItemAudioData.FeedItemID = json_each.value");
            statement->BindText(0, JsonIds(items));
            while (statement.Next())
                consider(*statement);
        } else {
            const std::unordered_set<DWORD> listed(items.begin(), items.end());
            DatabaseStatement statement(*this, SelectSql(std::u16string(kAudioColumns) + u",rowid", u"FeedItemAudioData"));
            while (statement.Next()) {
                // This test belongs to the full read alone, where rows of items outside the list
                // also come by.
                if (listed.contains(static_cast<DWORD>(statement->GetInt(0))))
                    consider(*statement);
            }
        }
        for (auto& [item, first] : firstOfItem)
            m_audio.push_back(std::move(first.record));
        // The map gives its entries in no set order. Sorting by rising feed and then falling item,
        // both as signed values, restores the order of LoadAudio(3, false); with one record per
        // item there are no ties.
        std::sort(m_audio.begin(), m_audio.end(), [](const auto& left, const auto& right) {
            const auto feed = [](const auto& row) { return static_cast<std::int32_t>(row->FeedID); };
            const auto item = [](const auto& row) { return static_cast<std::int32_t>(row->FeedItemID); };
            return feed(left) != feed(right) ? feed(left) < feed(right) : item(left) > item(right);
        });
        NameEnclosureFolders(m_audio);
        return true;
    });
}

// Joins the rows of an item into one record per text. Only the previous record is compared, so the
// SQL must keep an item's rows together and in chunk order; otherwise the item would get several
// records or a scrambled text. onlyItems may be null, which means every item.
void CFeedDatabase::AppendTextChunks(std::u16string_view sql, std::int16_t kind, const std::unordered_set<DWORD>* onlyItems)
{
    DatabaseStatement statement(*this, sql);
    TextChunkRecord* current = nullptr;
    while (statement.Next()) {
        const DWORD itemId = static_cast<DWORD>(statement->GetInt(0));
        if (onlyItems && !onlyItems->contains(itemId))
            continue;
        if (!current || current->FeedItemID != itemId) {
            auto record = std::make_unique<TextChunkRecord>();
            record->FeedItemID = itemId;
            record->FeedID = static_cast<DWORD>(statement->GetInt(1));
            record->TextKind = kind;
            // The pointer stays valid when m_texts grows, because only the owning pointers move
            // and not the record on the heap.
            current = record.get();
            m_texts.push_back(std::move(record));
        }
        current->TextData += statement->GetText(2);
    }
}

// Short texts are appended first with kind 0, then long ones with kind 1, so an item can have two
// records. When noUpgradePrompt is set the long table is not read.
void CFeedDatabase::AppendTextsOfFeed(DWORD feedId, const std::unordered_set<DWORD>* onlyItems)
{
    const std::u16string where = u" Where FeedID = " + SqlId(feedId) + u" Order By FeedItemID,LinkOrder";
    AppendTextChunks(SelectSql(kTextChunkColumns, u"FeedItemShortData" + where), 0, onlyItems);
    if (!noUpgradePrompt)
        AppendTextChunks(SelectSql(kTextChunkColumns, u"FeedItemLongData" + where), 1, onlyItems);
}

bool CFeedDatabase::LoadTextChunks(DWORD feedId)
{
    return RunOperation(false, [this, feedId] {
        ClearTextCache();
        AppendTextsOfFeed(feedId, nullptr);
        return true;
    });
}

bool CFeedDatabase::LoadTextChunksOfItems()
{
    // The texts are asked for by feed and not by item: all rows of each listed feed are read, and
    // those of items outside m_items are dropped in AppendTextChunks.
    return RunOperation(false, [this] {
        ClearTextCache();
        std::unordered_set<DWORD> items;
        IdList feeds;
        for (const auto& item : m_items) {
            items.insert(item->FeedItemID);
            // Each feed must be asked once only; a second pass would append its texts to the cache
            // again.
            if (std::find(feeds.begin(), feeds.end(), item->FeedID) == feeds.end())
                feeds.push_back(item->FeedID);
        }
        for (DWORD feedId : feeds)
            AppendTextsOfFeed(feedId, &items);
        return true;
    });
}

bool CFeedDatabase::LoadDeletedKeys()
{
    // The keys are cleared before RunOperation and not inside it, so the list is empty even when
    // the database lock is not obtained. The other loads keep their old cache in that case.
    OperationLock operations(*this);
    m_deletedKeys.clear();
    return RunOperation(false, [this] {
        DatabaseStatement statement(*this, u"Select DeletedKey From DeletedItems");
        while (statement.Next())
            m_deletedKeys.push_back(statement->GetText(0));
        return true;
    });
}

// --- Search and id lists ---------------------------------------------------------------------

bool CFeedDatabase::SearchItems(std::u16string_view word, IdList& itemIds, IdList& feedIds,
    std::vector<std::u16string>& titles, bool inTitle, bool inKeywords, bool inText, bool newestFirst)
{
    const std::u16string trimmed = Trim(word, u" ");
    // A word of spaces alone would become "%%", which matches every text that is not null, so it
    // is turned down before the lists are touched.
    if (trimmed.empty())
        return false;
    return RunOperation(false, [&] {
        DatabaseTransaction transaction(*this);
        // Starts with the ids the caller already holds and is shared by the three searches. An
        // item that matches in title and text, or in several chunks of its text, is therefore
        // listed once, at its first hit.
        std::unordered_set<DWORD> listed(itemIds.begin(), itemIds.end());
        const std::u16string order
            = newestFirst ? u" Order By FeedItems.ItemDate Desc" : u" Order By FeedItems.FeedID";
        // Runs one search. from and column are spliced into the SQL, so they must stay fixed
        // names. The ordering holds within one search only: title hits come first, then keyword
        // hits, then text hits.
        auto search = [&](const std::u16string& from, std::u16string_view column) {
            // The word is bound, never spliced into the SQL: LIKE's own "%" and "_" still act.
            DatabaseStatement statement(*this,
                u"Select FeedItems.FeedItemID,FeedItems.Title,FeedItems.FeedID From " + from + u" Where "
                    + std::u16string(column) + u" Like ?" + order);
            statement->BindText(0, u"%" + trimmed + u"%");
            while (statement.Next()) {
                const DWORD itemId = static_cast<DWORD>(statement->GetInt(0));
                if (!listed.insert(itemId).second)
                    continue;
                itemIds.push_back(itemId);
                titles.push_back(statement->GetText(1));
                feedIds.push_back(static_cast<DWORD>(statement->GetInt(2)));
            }
        };
        if (inTitle)
            search(u"FeedItems", u"FeedItems.Title");
        if (inKeywords)
            search(u"FeedItems", u"FeedItems.Keywords");
        if (inText)
            search(u"FeedItems Inner Join FeedItemShortData On FeedItemShortData.FeedItemID = FeedItems.FeedItemID",
                u"FeedItemShortData.TextData");
        return transaction.Commit();
    });
}

// Unlike ListFeedsOfView, this keeps feeds of Status 1. A missing view and a failed operation both
// give an empty list.
IdList CFeedDatabase::FeedIdsOfView(DWORD viewId)
{
    const std::unique_ptr<ViewRecord> view = GetView(viewId);
    if (!view)
        return {};
    return RunOperation(IdList {}, [this, &view] {
        IdList ids;
        // ViewFeedItems has a row per item, so a feed appears there as often as it has items in
        // the view and Distinct is needed. ViewFeeds links the feeds directly.
        if (view->HasKeywords) {
            ReadIds(u"Select Distinct Feeds.FeedID,Feeds.Priority From ViewFeedItems Inner Join Feeds On "
                    u"ViewFeedItems.FeedID = Feeds.FeedID Where ViewFeedItems.ViewID = "
                    + SqlId(view->ViewID) + u" And Feeds.Status <> 0 Order By Feeds.Priority Desc",
                ids);
            // A feed stored twice must still be listed once.
            std::unordered_set<DWORD> seen;
            // Distinct also compares Priority, so rows of one FeedID with different priorities
            // both pass it. The first is kept, which is the one of the higher priority.
            std::erase_if(ids, [&seen](DWORD id) { return !seen.insert(id).second; });
        } else {
            ReadIds(u"Select Feeds.FeedID From ViewFeeds Inner Join Feeds On ViewFeeds.FeedID = Feeds.FeedID Where "
                    u"ViewFeeds.ViewID = "
                    + SqlId(view->ViewID) + u" And Feeds.Status <> 0 Order By Feeds.Priority Desc",
                ids);
        }
        return ids;
    });
}

IdList CFeedDatabase::ViewIdsOfFeed(DWORD feedId)
{
    return RunOperation(IdList {}, [this, feedId] {
        IdList ids;
        ReadIds(u"Select ViewFeeds.ViewID From ViewFeeds Inner Join Views On ViewFeeds.ViewID = Views.ViewID Where "
                u"ViewFeeds.FeedID = "
                + SqlId(feedId) + u" Order By Views.Label",
            ids);
        return ids;
    });
}

// --- Single rows -------------------------------------------------------------------------------

std::unique_ptr<ViewRecord> CFeedDatabase::GetView(DWORD viewId)
{
    return RunOperation(std::unique_ptr<ViewRecord> {}, [this, viewId] { return ReadView(viewId); });
}

std::unique_ptr<FeedRecord> CFeedDatabase::GetFeed(DWORD feedId)
{
    return RunOperation(std::unique_ptr<FeedRecord> {}, [this, feedId]() -> std::unique_ptr<FeedRecord> {
        DatabaseStatement statement(*this, SelectSql(kFeedColumns, u"Feeds Where FeedID = " + SqlId(feedId)));
        if (!statement.Next())
            return nullptr;
        return ReadFeedRow(*statement);
    });
}

// Fetches the feeds of all cached items with one query. A feed without a row has no entry in the
// result, so callers must look an id up and not assume it is there.
FeedsById CFeedDatabase::GetFeedsOfLoadedItems()
{
    return RunOperation(FeedsById {}, [this] {
        FeedsById feeds;
        DatabaseStatement statement(*this,
            SelectSql(kFeedColumns, u"Feeds Where FeedID" + std::u16string(kInBoundIds) + u" Order By rowid"));
        statement->BindText(0, JsonIds(DistinctIds(m_items, &FeedItemRecord::FeedID)));
        while (statement.Next()) {
            const DWORD feedId = static_cast<DWORD>(statement->GetInt(0));
            // Tested before the row is read, so a second row of the same FeedID costs no record
            // and the lowest rowid wins.
            if (!feeds.contains(feedId))
                feeds.emplace(feedId, ReadFeedRow(*statement));
        }
        return feeds;
    });
}

// Has its own column list because it also reads Keywords and DateEntered, so its column numbers
// differ from those of ReadListedItem: Status is 6 here and 4 there. Status is not tested, so an
// item absent from the lists can still be fetched.
std::unique_ptr<FeedItemRecord> CFeedDatabase::GetItem(DWORD feedItemId)
{
    return RunOperation(std::unique_ptr<FeedItemRecord> {}, [this, feedItemId]() -> std::unique_ptr<FeedItemRecord> {
        DatabaseStatement statement(*this,
            u"Select FeedItemID,FeedID,GUID,Title,LinkUrl,LinkUrl2,Status,Keywords,ItemDate,DateEntered,"
            u"HasDescription,HasExtended,HasAudio From FeedItems Where FeedItemID = "
                + SqlId(feedItemId));
        if (!statement.Next())
            return nullptr;
        auto item = std::make_unique<FeedItemRecord>();
        item->FeedItemID = static_cast<DWORD>(statement->GetInt(0));
        item->FeedID = static_cast<DWORD>(statement->GetInt(1));
        item->GUID = statement->GetText(2);
        item->Title = statement->GetText(3);
        item->LinkUrl = statement->GetText(4) + statement->GetText(5);
        item->Status = statement->GetShort(6);
        item->Keywords = statement->GetText(7);
        item->ItemDate = statement->GetDate(8);
        item->DateEntered = statement->GetDate(9);
        item->HasDescription = statement->GetBool(10);
        item->HasExtended = statement->GetBool(11);
        item->HasAudio = statement->GetBool(12);
        return item;
    });
}

std::unique_ptr<TextChunkRecord> CFeedDatabase::GetItemText(DWORD feedItemId, int kind)
{
    return RunOperation(std::unique_ptr<TextChunkRecord> {},
        [this, feedItemId, kind]() -> std::unique_ptr<TextChunkRecord> {
            // Kind 1 is the long text, the same number AppendTextsOfFeed gives it; any other value
            // reads the short one.
            const std::u16string_view table = kind == 1 ? u"FeedItemLongData" : u"FeedItemShortData";
            DatabaseStatement statement(*this,
                SelectSql(kTextChunkColumns,
                    std::u16string(table) + u" Where FeedItemID = " + SqlId(feedItemId) + u" Order By LinkOrder"));
            // The chunks are joined once, at the text's length: a text appended to as it grows
            // would hold up to three times its size meanwhile and keep room for twice it.
            std::unique_ptr<TextChunkRecord> text;
            std::vector<std::u16string> chunks;
            std::size_t length = 0;
            while (statement.Next()) {
                // The record is made at the first chunk, so an item without rows gives null, while
                // one whose chunks are empty gives a record with an empty text.
                if (!text) {
                    text = std::make_unique<TextChunkRecord>();
                    text->FeedItemID = static_cast<DWORD>(statement->GetInt(0));
                    text->FeedID = static_cast<DWORD>(statement->GetInt(1));
                    text->TextKind = static_cast<std::int16_t>(kind);
                }
                // emplace_back returns the stored chunk, so its size is added without looking it
                // up again. The sum must be complete before the reserve below.
                length += chunks.emplace_back(statement->GetText(2)).size();
            }
            if (text) {
                text->TextData.reserve(length);
                for (const std::u16string& chunk : chunks)
                    text->TextData += chunk;
            }
            return text;
        });
}

// The rows are found in LinkOrder by their numbers alone, so the database never sorts their
// text; then each is read by its number until the characters are there.
ItemTextBeginning CFeedDatabase::GetItemTextUpTo(DWORD feedItemId, int kind, std::size_t characters)
{
    return RunOperation(ItemTextBeginning {}, [this, feedItemId, kind, characters] {
        const std::u16string table = kind == 1 ? u"FeedItemLongData" : u"FeedItemShortData";
        std::vector<std::int64_t> rows;
        DatabaseStatement order(*this,
            u"Select rowid From " + table + u" Where FeedItemID = " + SqlId(feedItemId) + u" Order By LinkOrder");
        while (order.Next())
            rows.push_back(order->GetInt64(0));
        ItemTextBeginning beginning;
        for (std::int64_t row : rows) {
            // Reached with enough text only when another row is waiting, so that row need not be
            // read to know that more is stored. Asking for 0 characters stops here at the first
            // row with ChunksRead still 0.
            if (beginning.Text.size() >= characters) {
                beginning.MoreStored = true;
                break;
            }
            DatabaseStatement chunk(*this, u"Select TextData From " + table + u" Where rowid = " + IntegerToText(row));
            // A row that cannot be found any more is passed over and not counted in ChunksRead.
            if (!chunk.Next())
                continue;
            const std::u16string text = chunk->GetText(0);
            ++beginning.ChunksRead;
            const std::size_t room = characters - beginning.Text.size();
            // The cut comes from WholeCharactersLength and not from room itself. Asked for 10,
            // with chunks of 6 and 8 units, the first is taken whole and leaves room for 4; if 4
            // are taken from the second, 4 is less than 8 and MoreStored is set.
            const std::size_t taken = WholeCharactersLength(text, room);
            beginning.MoreStored = taken < text.size();
            beginning.Text.append(text, 0, taken);
            // Must stop here even if the text is still shorter than asked for: the rest of this
            // chunk was left out, and appending the next one would leave a gap.
            if (beginning.MoreStored)
                break;
        }
        return beginning;
    });
}

std::unique_ptr<SubscriptionRecord> CFeedDatabase::GetSubscription(DWORD subscriptionId)
{
    return RunOperation(std::unique_ptr<SubscriptionRecord> {},
        [this, subscriptionId]() -> std::unique_ptr<SubscriptionRecord> {
            DatabaseStatement statement(*this,
                SelectSql(kSubscriptionColumns, u"Subscriptions Where SubscriptionID = " + SqlId(subscriptionId)));
            if (!statement.Next())
                return nullptr;
            return ReadSubscription(*statement);
        });
}

// --- Counts --------------------------------------------------------------------------------------

int CFeedDatabase::CountFeedItems(DWORD feedId, int mode)
{
    return RunOperation(0, [this, feedId, mode] {
        // False is passed for allowKept, so mode 3 counts all visible items here, while the view
        // counts take it as kept items.
        return CountRows(u"Select Count(*) From FeedItems Where FeedID = " + SqlId(feedId) + u" And "
            + StatusRule(u"Status", mode, false));
    });
}

// One grouped query replaces two counts per feed. A feed without items forms no group and has no
// entry in the map, so a missing id stands for zero.
std::unordered_map<DWORD, FeedItemCounts> CFeedDatabase::CountItemsOfFeeds(const IdList& feedIds)
{
    using Counts = std::unordered_map<DWORD, FeedItemCounts>;
    return RunOperation(Counts {}, [this, &feedIds] {
        Counts counts;
        DatabaseStatement statement(*this,
            u"Select FeedID,Sum(Status = 1),Sum(Status <> 0) From FeedItems Where FeedID" + std::u16string(kInBoundIds)
                + u" Group By FeedID");
        // The list may hold duplicates or be empty: In tests membership only, so no item is
        // counted twice and an empty list gives an empty map.
        statement->BindText(0, JsonIds(feedIds));
        // In SQLite a comparison yields 1 or 0, so each Sum counts the rows for which it holds.
        // Items of Status 1, 1, 2 and 0 give 2 and 3.
        while (statement.Next())
            counts[static_cast<DWORD>(statement->GetInt(0))] = { statement->GetInt(1), statement->GetInt(2) };
        return counts;
    });
}

int CFeedDatabase::CountViewItems(DWORD viewId, int mode)
{
    const std::unique_ptr<ViewRecord> view = GetView(viewId);
    if (!view)
        return 0;
    // The two kinds of view are linked through different tables. This branch must come before the
    // operation below, which joins ViewFeeds and would count a keyword view through its feeds
    // instead of its items.
    if (view->HasKeywords)
        return CountKeywordViewItems(viewId, mode);
    return RunOperation(0, [this, viewId, mode] {
        DatabaseTransaction transaction(*this);
        // Counts what is stored for the view. HideRead, HideAfter and NumToShow are not applied,
        // so the number can be higher than the length of the list LoadViewItems gives.
        const int count = CountRows(
            u"Select Count(*) From ViewFeeds Inner Join Feeds On Feeds.FeedID = ViewFeeds.FeedID Inner Join FeedItems "
            u"On FeedItems.FeedID = ViewFeeds.FeedID Where ViewFeeds.ViewID = "
            + SqlId(viewId) + u" And Feeds.Status <> 0 And Feeds.Status <> 1 And "
            + StatusRule(u"FeedItems.Status", mode, true));
        return transaction.Commit() ? count : 0;
    });
}

// Does not check that the view has keywords; the caller chooses it. For a view without rows in
// ViewFeedItems the count is 0.
int CFeedDatabase::CountKeywordViewItems(DWORD viewId, int mode)
{
    return RunOperation(0, [this, viewId, mode] {
        // Items of disabled feeds are left out of every view count, as they are out of the list.
        return CountRows(u"Select Count(*) From ViewFeedItems Inner Join FeedItems On FeedItems.FeedItemID = "
                         u"ViewFeedItems.FeedItemID Inner Join Feeds On Feeds.FeedID = FeedItems.FeedID Where "
                         u"ViewFeedItems.ViewID = "
            + SqlId(viewId) + u" And Feeds.Status <> 0 And Feeds.Status <> 1 And "
            + StatusRule(u"FeedItems.Status", mode, true));
    });
}

// --- Enclosure files -------------------------------------------------------------------------------

void SetAudioFolder(std::u16string_view folder)
{
    std::lock_guard lock(g_audioFolderMutex);
    // The text is copied, so the caller's buffer need not outlive the call. An empty folder brings
    // back the default below the program folder.
    g_audioFolder = folder;
}

std::u16string GetAudioFolder()
{
    // The folder is returned as a copy made under the lock, so a later SetAudioFolder cannot
    // change it in the caller's hands.
    std::lock_guard lock(g_audioFolderMutex);
    // Before the program has said where, enclosures still go below the install folder.
    return g_audioFolder.empty() ? GetProgramFolder() + u"/rssAudio" : g_audioFolder;
}

std::u16string EnclosureFolderName(std::u16string_view storedFeedTitle)
{
    // Cut first and cleaned afterwards, so the length limit applies to the stored title. substr
    // accepts a title shorter than the limit, even an empty one.
    return SanitizeFileName(storedFeedTitle.substr(0, kFeedFolderLength));
}

std::u16string EnclosureFile::Path() const
{
    // folder has already been through SanitizeFileName and goes through it again in AudioFilePath,
    // so the path matches only as long as cleaning a clean name leaves it unchanged.
    return AudioFilePath(link, folder, feedItemId);
}

// The condition is placed in the SQL as it is and must not carry outside text. Its column names
// need their table in front, since FeedID and Status exist in both joined tables and SQLite
// refuses an ambiguous name. The caller must hold the lock.
std::vector<EnclosureFile> ReadEnclosureFiles(CFeedDatabase& database, std::u16string_view condition)
{
    std::vector<EnclosureFile> files;
    DatabaseStatement statement(database,
        u"Select FeedItemAudioData.FeedItemID,FeedItemAudioData.Link,Feeds.Title,Feeds.FeedID Is Not Null From "
        u"FeedItemAudioData Left Join Feeds On Feeds.FeedID = FeedItemAudioData.FeedID Where "
            + std::u16string(condition));
    while (statement.Next()) {
        // The left join keeps enclosures whose feed has no row. Testing the joined FeedID tells
        // that case from a feed with an empty title, which the title alone could not do; only the
        // former gets "rss".
        const bool feedFound = statement->GetInt(3) == 1;
        files.push_back({ static_cast<DWORD>(statement->GetInt(0)), statement->GetText(1),
            feedFound ? EnclosureFolderName(statement->GetText(2)) : u"rss" });
    }
    return files;
}

// Built in one string: headline loads call this for every listed enclosure.
std::u16string AudioFilePath(std::u16string_view enclosureUrl, std::u16string_view feedTitle, DWORD feedItemId)
{
    // The name is taken from the address before the item number is added, so dots in the host or
    // the folders are not touched.
    std::u16string fileName = EnclosureFileName(enclosureUrl);
    // The number keeps equal file names of different items apart: "show.mp3" of item 7 becomes
    // "show_7.mp3". Every dot is replaced, so "my.show.mp3" becomes "my_7.show_7.mp3", and a name
    // without a dot gets no number. Item 0 leaves the name as it is.
    if (feedItemId != 0)
        ReplaceAll(fileName, u".", u"_" + IntegerToText(feedItemId) + u".");
    // Both names come from outside text: neither may climb out of the audio folder.
    std::u16string path = GetAudioFolder();
    // The 2 is for the two slashes. It is a size hint only: cleaning may change the length of the
    // names, and the string then grows as usual.
    path.reserve(path.size() + feedTitle.size() + fileName.size() + 2);
    path += u'/';
    path += SanitizeFileName(feedTitle);
    path += u'/';
    path += SanitizeFileName(fileName);
    return path;
}
