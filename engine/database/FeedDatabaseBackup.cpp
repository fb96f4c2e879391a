// CFeedDatabase: the backup file (*.lfbk). It keeps what the user set up (views,
// subscriptions, feeds and their links), never what was downloaded. The line layout, the
// attribute order and the escaping are the file format that older backups already use.

#include "engine/database/FeedDatabase.h"

#include "engine/text/TextFile.h"
#include "engine/text/TextHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "engine/xml/XmlDocument.h"
#include "engine/database/FeedDatabaseInternal.h"
#include "engine/database/SubscriptionRebuild.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <unordered_map>
#include <utility>

namespace {

constexpr std::u16string_view kBackupVersion = u"2.0";
constexpr std::u16string_view kBackupRoot = u"lfbk";
// A backup starts with its root element (only a declaration or comments may come first), so
// this much of a file tells whether it is one: a file of another kind is refused without
// being read whole, which could take many times its size in memory.
constexpr std::size_t kBackupStartBytes = 4096;
// Views 1 to 5 are the built-in views and the reserved range; a restore makes its own.
constexpr DWORD kLastReservedViewId = 5;
constexpr LONG kDeletedItemsKeptSeconds = 60 * 86400;
// The schemas before ReadAfter became a column of Feeds, and those whose ExtendedAudio was
// an on/off flag rather than a number of enclosures.
constexpr std::u16string_view kSchemaWithoutFeedReadAfter = u"1.0";
constexpr std::u16string_view kSchemaWithAudioFlag = u"2.0";
constexpr std::int16_t kReadAfterOfOldSchema = 10;
constexpr std::int16_t kAudioOfOldFlag = 100;
constexpr std::int16_t kDefaultReadAfter = 5;

// --- Writing --------------------------------------------------------------------------------

// Texts are written with XmlEscape, "&" included: a label typed with "&lt;" in it used to
// come back as "<". Every reader of the file turns "&amp;" back, so files written before
// still read as they always did.

using Attribute = std::pair<std::u16string_view, std::u16string>;

std::u16string Number(std::int64_t value)
{
    return IntegerToText(value);
}

// One element line: two blanks, the element, its attributes in the given order, " />".
std::u16string ElementLine(std::u16string_view name, std::initializer_list<Attribute> attributes)
{
    std::u16string line = u"  <" + std::u16string(name);
    for (const auto& [attributeName, value] : attributes)
        line += u" " + std::u16string(attributeName) + u"=\"" + value + u"\"";
    return line + u" />\n";
}

// Every row of a query. A query that cannot be run or stops early throws: a backup that
// misses rows must not pass for a whole one.
template<typename RowHandler>
void ForEachRow(CFeedDatabase& database, std::u16string_view sql, RowHandler handleRow)
{
    DatabaseStatement statement(database, sql);
    if (!statement.Prepared())
        throw DatabaseTrouble("a backup query could not be prepared: " + ToUtf8(statement->LastError()));
    while (statement.Next())
        handleRow(*statement);
    if (!statement->LastOperationSucceeded())
        throw DatabaseTrouble("a backup query stopped early: " + ToUtf8(statement->LastError()));
}

std::u16string ViewLines(CFeedDatabase& database)
{
    std::u16string lines;
    ForEachRow(database,
        u"Select ViewID,ParentID,Label,Status,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy,Keywords,"
        u"DateEntered From Views Order By ViewID",
        [&lines](SqliteStatement& row) {
            if (static_cast<DWORD>(row.GetInt(0)) <= kLastReservedViewId)
                return;
            lines += ElementLine(u"view",
                { { u"id", Number(row.GetInt(0)) }, { u"label", XmlEscape(row.GetText(2)) },
                    { u"readAfter", Number(row.GetInt(4)) }, { u"hideAfter", Number(row.GetInt(5)) },
                    { u"numToShow", Number(row.GetInt(6)) }, { u"hideRead", Number(row.GetInt(7)) },
                    { u"skipRead", Number(row.GetInt(8)) }, { u"sortBy", Number(row.GetInt(9)) },
                    { u"keywords", XmlEscape(row.GetText(10)) } });
        });
    return lines;
}

std::u16string SubscriptionLines(CFeedDatabase& database)
{
    std::u16string lines;
    ForEachRow(database,
        u"Select SubscriptionID,ViewID,Title,SubscriptionUrl,IsFromFile,RebuildType From Subscriptions "
        u"Order By SubscriptionID",
        [&lines](SqliteStatement& row) {
            lines += ElementLine(u"subscription",
                { { u"id", Number(row.GetInt(0)) }, { u"label", XmlEscape(row.GetText(2)) },
                    { u"url", XmlEscape(row.GetText(3)) }, { u"isFile", Number(row.GetInt(4)) },
                    { u"rebuildType", Number(row.GetInt(5)) } });
        });
    return lines;
}

std::u16string FeedLines(CFeedDatabase& database, std::u16string_view schemaVersion)
{
    const bool hasReadAfter = schemaVersion != kSchemaWithoutFeedReadAfter;
    const bool audioIsFlag = schemaVersion == kSchemaWithoutFeedReadAfter || schemaVersion == kSchemaWithAudioFlag;
    std::u16string sql = u"Select FeedID,Title,Status,GUID,FeedType,FeedUrl,LinkUrl,Description1,Description2,Priority,"
                         u"ReloadFrequency,MaxItems,ExtendedData,ExtendedAudio,LastDigestKey,LastDownloadDate,"
                         u"LastFeedDate,DateEntered";
    if (hasReadAfter)
        sql += u",ReadAfter";
    sql += u" From Feeds Order By FeedID";

    std::u16string lines;
    ForEachRow(database, sql, [&](SqliteStatement& row) {
        const std::int64_t readAfter = hasReadAfter ? row.GetInt(18) : kReadAfterOfOldSchema;
        std::int64_t audio = row.GetInt(13);
        if (audioIsFlag && audio == 1)
            audio = kAudioOfOldFlag;
        lines += ElementLine(u"feed",
            { { u"id", Number(row.GetInt(0)) }, { u"label", XmlEscape(row.GetText(1)) },
                { u"url", XmlEscape(row.GetText(5)) }, { u"priority", Number(row.GetInt(9)) },
                { u"reload", Number(row.GetInt(10)) }, { u"readAfter", Number(readAfter) },
                { u"maxItems", Number(row.GetInt(11)) }, { u"extendedData", Number(row.GetInt(12)) },
                { u"extendedAudio", Number(audio) } });
    });
    return lines;
}

std::u16string LinkLines(CFeedDatabase& database, std::u16string_view sql, std::u16string_view element,
    std::u16string_view ownerAttribute)
{
    std::u16string lines;
    ForEachRow(database, sql, [&](SqliteStatement& row) {
        lines += ElementLine(element, { { ownerAttribute, Number(row.GetInt(0)) }, { u"feedID", Number(row.GetInt(1)) } });
    });
    return lines;
}

std::u16string Section(std::u16string_view name, const std::u16string& lines)
{
    return u"  <" + std::u16string(name) + u">\n" + lines + u"  </" + std::u16string(name) + u">\n";
}

std::u16string BackupText(CFeedDatabase& database, std::u16string_view schemaVersion)
{
    std::u16string text = u"<lfbk version=\"" + std::u16string(kBackupVersion) + u"\">\n";
    text += Section(u"views", ViewLines(database));
    text += Section(u"subscriptions", SubscriptionLines(database));
    text += Section(u"feeds", FeedLines(database, schemaVersion));
    text += Section(u"viewFeeds",
        LinkLines(database, u"Select ViewID,FeedID From ViewFeeds Order By ViewID", u"viewFeed", u"viewID"));
    text += Section(u"subscriptionFeeds",
        LinkLines(database, u"Select SubscriptionID,FeedID From SubscriptionFeeds Order By SubscriptionID",
            u"subscriptionFeed", u"subscriptionID"));
    return text + u"</lfbk>\n";
}

// The record of deleted items is trimmed whenever a backup of a current database is made.
void TrimDeletedItems(CFeedDatabase& database)
{
    const LONG oldest = SystemTimeToSeconds(GetUtcNow()) - kDeletedItemsKeptSeconds;
    ExecuteSql(database, u"Delete From DeletedItems Where DateCreated < " + Number(oldest));
}

// Writes through a temporary file that replaces the target only once it is whole.
bool StoreText(std::u16string_view path, std::u16string_view text)
{
    CTextFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite))
        return false;
    file.WriteString(text);
    return file.Close();
}

// --- Reading ----------------------------------------------------------------------------------

// The row a row of the file became.
struct RestoredRow {
    DWORD newId = 0;
    std::int16_t priority = 0;
};

// Rows by their identifier in the file. When the file names one identifier twice, the first
// row keeps it, as a search from the start would find.
using RestoredByFileId = std::unordered_map<int, RestoredRow>;

struct RestoredRows {
    RestoredByFileId views;
    RestoredByFileId subscriptions;
    RestoredByFileId feeds;
};

const RestoredRow* FindRestored(const RestoredByFileId& rows, int fileId)
{
    auto found = rows.find(fileId);
    return found == rows.end() ? nullptr : &found->second;
}

// The view texts: the references the export writes, "&amp;" last so that a typed "&lt;"
// (written "&amp;lt;") stays as typed.
std::u16string BackupUnescaped(std::u16string text)
{
    return Replaced(UnescapeMarkup(std::move(text)), u"&amp;", u"&");
}

std::u16string Text(const CXmlNode* node, std::u16string_view name)
{
    return CXmlDocument::GetAttribute(node, name);
}

int Integer(const CXmlNode* node, std::u16string_view name)
{
    return ParseInt(Text(node, name));
}

std::int16_t Short(const CXmlNode* node, std::u16string_view name)
{
    return static_cast<std::int16_t>(std::clamp<int>(Integer(node, name), std::numeric_limits<std::int16_t>::min(),
        std::numeric_limits<std::int16_t>::max()));
}

bool Flag(const CXmlNode* node, std::u16string_view name)
{
    return Integer(node, name) != 0;
}

// The elements of one section, by exact name.
std::vector<const CXmlNode*> Elements(const CXmlDocument& document, std::u16string_view section,
    std::u16string_view element)
{
    std::vector<const CXmlNode*> elements;
    if (const CXmlNode* parent = document.GetNode(u"lfbk\\" + std::u16string(section))) {
        for (const CXmlNode* child : parent->Children) {
            if (child->Name == element)
                elements.push_back(child);
        }
    }
    return elements;
}

// The rebuild's own dates for the daily, weekly and monthly types and for a list file that
// can be read; the record's default otherwise.
SYSTEMTIME RestoredRebuildDate(const SubscriptionRecord& subscription)
{
    switch (subscription.RebuildType) {
    case RebuildDaily:
    case RebuildWeekly:
    case RebuildMonthly:
        return NextRebuildDate(subscription.RebuildType, subscription.IsFromFile, subscription.SubscriptionUrl);
    case RebuildOnFileChange:
        if (subscription.IsFromFile) {
            if (const auto stamp = SubscriptionFileTime(subscription.SubscriptionUrl))
                return *stamp;
        }
        break;
    default:
        break;
    }
    return subscription.NextRebuildDate;
}

bool RestoreViews(CFeedDatabase& database, const CXmlDocument& document, RestoredRows& restored)
{
    for (const CXmlNode* element : Elements(document, u"views", u"view")) {
        ViewRecord view;
        view.ViewID = NewUniqueId();
        view.Label = BackupUnescaped(Text(element, u"label"));
        view.Keywords = BackupUnescaped(Text(element, u"keywords"));
        view.HasKeywords = !view.Keywords.empty();
        view.ReadAfter = Short(element, u"readAfter");
        view.HideAfter = Short(element, u"hideAfter");
        view.NumToShow = Short(element, u"numToShow");
        view.SortBy = Short(element, u"sortBy");
        view.HideRead = Flag(element, u"hideRead");
        view.DPadSkipRead = Flag(element, u"skipRead");
        if (!database.InsertView(view))
            return false;
        restored.views.try_emplace(Integer(element, u"id"), RestoredRow { view.ViewID, 0 });
    }
    return true;
}

bool RestoreSubscriptions(CFeedDatabase& database, const CXmlDocument& document, RestoredRows& restored)
{
    for (const CXmlNode* element : Elements(document, u"subscriptions", u"subscription")) {
        SubscriptionRecord subscription;
        subscription.SubscriptionID = NewUniqueId();
        subscription.ViewID = 0;
        subscription.Title = Text(element, u"label");
        subscription.SubscriptionUrl = Text(element, u"url");
        subscription.IsFromFile = Flag(element, u"isFile");
        subscription.RebuildType = Short(element, u"rebuildType");
        subscription.NextRebuildDate = RestoredRebuildDate(subscription);
        if (database.InsertSubscription(subscription, true) == 0)
            return false;
        restored.subscriptions.try_emplace(Integer(element, u"id"), RestoredRow { subscription.SubscriptionID, 0 });
    }
    return true;
}

bool RestoreFeeds(CFeedDatabase& database, const CXmlDocument& document, RestoredRows& restored)
{
    for (const CXmlNode* element : Elements(document, u"feeds", u"feed")) {
        FeedRecord feed;
        feed.FeedID = NewUniqueId();
        feed.Title = Text(element, u"label");
        feed.FeedUrl = Text(element, u"url");
        feed.Priority = Short(element, u"priority");
        feed.ReloadFrequency = Short(element, u"reload");
        feed.ReadAfter = Text(element, u"readAfter").empty() ? kDefaultReadAfter : Short(element, u"readAfter");
        feed.MaxItems = Short(element, u"maxItems");
        feed.ExtendedData = Flag(element, u"extendedData");
        feed.ExtendedAudio = Short(element, u"extendedAudio");
        feed.HasAudio = feed.ExtendedAudio > 0;
        if (!database.InsertFeed(feed, 0, 0))
            return false;
        restored.feeds.try_emplace(Integer(element, u"id"), RestoredRow { feed.FeedID, feed.Priority });
    }
    return true;
}

// Links whose ends are not both in the file (the built-in views, for one) are skipped.
void RestoreLinks(CFeedDatabase& database, const CXmlDocument& document, const RestoredRows& restored)
{
    for (const CXmlNode* element : Elements(document, u"viewFeeds", u"viewFeed")) {
        const RestoredRow* view = FindRestored(restored.views, Integer(element, u"viewID"));
        const RestoredRow* feed = FindRestored(restored.feeds, Integer(element, u"feedID"));
        if (view && feed)
            ExecuteSql(database, u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(" + SqlId(view->newId) + u","
                    + SqlId(feed->newId) + u"," + Number(feed->priority) + u")");
    }
    for (const CXmlNode* element : Elements(document, u"subscriptionFeeds", u"subscriptionFeed")) {
        const RestoredRow* subscription = FindRestored(restored.subscriptions, Integer(element, u"subscriptionID"));
        const RestoredRow* feed = FindRestored(restored.feeds, Integer(element, u"feedID"));
        if (subscription && feed)
            ExecuteSql(database, u"Insert Into SubscriptionFeeds(SubscriptionID,FeedID) Values("
                    + SqlId(subscription->newId) + u"," + SqlId(feed->newId) + u")");
    }
}

}

bool CFeedDatabase::ExportBackup(std::u16string_view path, std::u16string_view schemaVersion)
{
    // The backup of a file of another schema is written while the file is being opened, so
    // before it counts as open; that is why this frame is not RunOperation's.
    OperationLock operations(*this);
    if (!isOpen && schemaVersion.empty())
        return false;
    if (!ConnectDatabase() || !AcquireDatabaseLock())
        return false;
    struct HeldLock {
        CFeedDatabase& database;
        ~HeldLock() { database.ReleaseDatabaseLock(); }
    } heldLock { *this };

    // BeginTransaction and CommitTransaction want an open file; this transaction runs on the
    // connection itself for the same reason.
    struct ReadTransaction {
        CFeedDatabase& database;
        bool began = false;
        ~ReadTransaction()
        {
            if (began && database.inTransaction)
                database.EndOpenTransaction();
        }
    } transaction { *this };

    std::u16string text;
    try {
        if (!inTransaction) {
            if (!connection->BeginTransaction())
                return false;
            inTransaction = true;
            transaction.began = true;
        }
        // A file of another schema is read only: it is replaced by its conversion, or left
        // exactly as it was when that fails.
        if (schemaVersion.empty())
            TrimDeletedItems(*this);
        text = BackupText(*this, schemaVersion);
    } catch (const std::exception&) {
        return false;
    }
    if (transaction.began) {
        transaction.began = false;
        if (!connection->CommitTransaction()) {
            RollbackTransaction();
            return false;
        }
        inTransaction = false;
    }
    // The file is written only once the whole text is there, so a failure never replaces an
    // earlier backup with a part of one.
    return StoreText(path, text);
}

bool CFeedDatabase::ImportBackup(std::u16string_view path)
{
    return RunOperation(false, [this, path] {
        if (FirstElementNameOfFile(path, kBackupStartBytes) != kBackupRoot)
            return false;
        CXmlDocument document;
        if (!document.LoadFile(path) || !document.GetNode(kBackupRoot))
            return false;
        if (CXmlDocument::GetAttribute(document.GetRoot(), u"version") != kBackupVersion)
            return false;
        DatabaseTransaction transaction(*this);
        RestoredRows restored;
        const bool rowsRestored = RestoreViews(*this, document, restored)
            && RestoreSubscriptions(*this, document, restored) && RestoreFeeds(*this, document, restored);
        if (rowsRestored)
            RestoreLinks(*this, document, restored);
        return transaction.Commit() && rowsRestored;
    });
}
