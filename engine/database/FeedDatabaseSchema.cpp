// CFeedDatabase::CreateDatabase and the schema of the file: twelve tables, nine indexes,
// the version row and the four built-in views. SQLite keeps each CREATE text verbatim, so
// these texts are part of the file format.

#include "engine/database/FeedDatabase.h"

#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Files.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"

#include <mutex>

namespace {

// CreateTableText pastes the type in unchanged after the name, so its spelling ends up in the
// stored CREATE text. Views are enough here because the entries in Tables point at string
// literals, which live as long as the program.
struct Column {
    std::u16string_view name;
    std::u16string_view type;
};

struct Table {
    std::u16string_view name;
    std::vector<Column> columns;
};

// The list is built on the first call and then shared by reference. No column is declared a
// primary key and the indexes below are not unique, so the schema itself does not reject a
// repeated ID; code that inserts rows has to keep IDs distinct.
const std::vector<Table>& Tables()
{
    static const std::vector<Table> tables {
        { u"VersionInfo",
            { { u"VersionInfoID", u"int" }, { u"VersionNumber", u"varchar(10)" }, { u"CreatedBy", u"varchar(50)" },
                { u"DateCreated", u"datetime" } } },
        { u"Views",
            { { u"ViewID", u"int" }, { u"ParentID", u"int" }, { u"Label", u"varchar(100)" },
                { u"ReadAfter", u"smallint" }, { u"HideAfter", u"smallint" }, { u"NumToShow", u"smallint" },
                { u"HideRead", u"smallint" }, { u"DPadSkipRead", u"smallint" }, { u"SortBy", u"smallint" },
                { u"Status", u"smallint" }, { u"Keywords", u"varchar(255)" }, { u"DateEntered", u"datetime" } } },
        { u"Feeds",
            { { u"FeedID", u"int" }, { u"Title", u"varchar(255)" }, { u"GUID", u"varchar(255)" },
                { u"FeedType", u"smallint" }, { u"FeedUrl", u"varchar(255)" }, { u"LinkUrl", u"varchar(255)" },
                { u"Description1", u"varchar(255)" }, { u"Description2", u"varchar(255)" },
                { u"ReloadFrequency", u"smallint" }, { u"ReadAfter", u"smallint" }, { u"MaxItems", u"smallint" },
                { u"ExtendedData", u"smallint" }, { u"ExtendedAudio", u"smallint" }, { u"Priority", u"smallint" },
                { u"Status", u"smallint" }, { u"LastDigestKey", u"varchar(255)" },
                { u"LastDownloadDate", u"datetime" }, { u"LastFeedDate", u"datetime" },
                { u"DateEntered", u"datetime" } } },
        { u"ViewFeeds", { { u"ViewID", u"int" }, { u"FeedID", u"int" }, { u"Priority", u"smallint" } } },
        { u"ViewFeedItems",
            { { u"ViewID", u"int" }, { u"FeedID", u"int" }, { u"FeedItemID", u"int" }, { u"Priority", u"smallint" } } },
        { u"Subscriptions",
            { { u"SubscriptionID", u"int" }, { u"ViewID", u"int" }, { u"Title", u"varchar(255)" },
                { u"SubscriptionUrl", u"varchar(255)" }, { u"IsFromFile", u"smallint" },
                { u"DateEntered", u"datetime" }, { u"RebuildType", u"smallint" },
                { u"NextRebuildDate", u"datetime" } } },
        { u"SubscriptionFeeds", { { u"SubscriptionID", u"int" }, { u"FeedID", u"int" } } },
        { u"FeedItems",
            { { u"FeedItemID", u"int" }, { u"FeedID", u"int" }, { u"GUID", u"varchar(255)" },
                { u"Title", u"varchar(255)" }, { u"LinkUrl", u"varchar(255)" }, { u"LinkUrl2", u"varchar(255)" },
                { u"Status", u"smallint" }, { u"Keywords", u"varchar(255)" }, { u"ItemDate", u"datetime" },
                { u"DateEntered", u"datetime" }, { u"HasDescription", u"smallint" },
                { u"HasExtended", u"smallint" }, { u"HasAudio", u"smallint" } } },
        { u"FeedItemShortData",
            { { u"FeedItemID", u"int" }, { u"FeedID", u"int" }, { u"LinkOrder", u"smallint" },
                { u"Keep", u"smallint" }, { u"TextData", u"text" } } },
        { u"FeedItemLongData",
            { { u"FeedItemID", u"int" }, { u"FeedID", u"int" }, { u"LinkOrder", u"smallint" },
                { u"Keep", u"smallint" }, { u"TextData", u"text" } } },
        { u"FeedItemAudioData",
            { { u"FeedItemID", u"int" }, { u"FeedID", u"int" }, { u"Link", u"varchar(255)" }, { u"Size", u"int" },
                { u"Status", u"smallint" }, { u"Keep", u"smallint" } } },
        { u"DeletedItems", { { u"DeletedKey", u"varchar(255)" }, { u"DateCreated", u"datetime" } } },
    };
    return tables;
}

struct Index {
    std::u16string_view name;
    std::u16string_view table;
    std::u16string_view column;
};

// Each table and column named here must match an entry in Tables letter for letter in meaning, or
// the CREATE INDEX fails and the whole creation with it. FeedItems is indexed twice, by item and
// by feed.
constexpr Index kIndexes[] = {
    { u"Views_PI", u"Views", u"ViewID" },
    { u"Feeds_PI", u"Feeds", u"FeedID" },
    { u"ViewFeeds_PI", u"ViewFeeds", u"ViewID" },
    { u"ViewFeedItems_PI", u"ViewFeedItems", u"ViewID" },
    { u"FeedItems_PI", u"FeedItems", u"FeedItemID" },
    { u"FeedItemsAlt_PI", u"FeedItems", u"FeedID" },
    { u"FeedItemShortData_PI", u"FeedItemShortData", u"FeedItemID" },
    { u"FeedItemLongData_PI", u"FeedItemLongData", u"FeedItemID" },
    { u"FeedItemAudioData_PI", u"FeedItemAudioData", u"FeedItemID" },
};

// The built-in views as the literal values of their insert, DateEntered bound as "?".
constexpr std::u16string_view kBuiltInViewValues[] = {
    u"1,0,'Whats New',10,0,75,1,1,2,2,'---specialwhatsnew---',?",
    u"2,0,'Search Results',10,0,75,0,1,2,2,'',?",
    u"3,0,'Extended Data',10,0,75,0,1,2,2,'---specialextended---',?",
    u"4,0,'Audio Data',10,0,75,0,1,2,2,'---specialaudio---',?",
};

// Joins the pieces without a blank after the commas. SubscriptionFeeds, for example, gives "CREATE
// TABLE SubscriptionFeeds(SubscriptionID int,FeedID int)".
std::u16string CreateTableText(const Table& table)
{
    std::u16string text = u"CREATE TABLE " + std::u16string(table.name) + u"(";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        // The comma goes before every column but the first, so none trails before the closing
        // bracket, which SQLite would reject.
        if (i > 0)
            text += u",";
        text += std::u16string(table.columns[i].name) + u" " + std::u16string(table.columns[i].type);
    }
    return text + u")";
}

std::u16string CreateIndexText(const Index& index)
{
    return u"CREATE INDEX " + std::u16string(index.name) + u" On " + std::u16string(index.table) + u"("
        + std::u16string(index.column) + u")";
}

// Runs a group of statements in one transaction; false at the first one that fails.
template<typename Statements>
bool RunInTransaction(SqliteDatabase& database, const Statements& statements)
{
    if (!database.BeginTransaction())
        return false;
    for (const std::u16string& sql : statements) {
        // A failure returns with the transaction uncommitted and no rollback called here;
        // CreateDatabase then closes the connection and deletes the file.
        if (!database.Exec(sql))
            return false;
    }
    return database.CommitTransaction();
}

// The statement must hold a "?" for the date as its first parameter, since binding counts from 0.
// The chain stops at the first step that fails, so nothing runs with an unbound date.
bool InsertWithDate(SqliteDatabase& database, const std::u16string& sql, const SYSTEMTIME& date)
{
    SqliteStatement statement;
    return statement.Prepare(sql, &database) && statement.BindDate(0, date) && statement.Execute();
}

bool WriteRows(SqliteDatabase& database, bool skipDefaultViews)
{
    if (!database.BeginTransaction())
        return false;
    // Read once, so the version row and the built-in views carry the same creation date.
    const SYSTEMTIME now = GetUtcNow();
    if (!InsertWithDate(database,
            u"Insert Into VersionInfo(VersionInfoID,VersionNumber,CreatedBy,DateCreated) Values(1,'"
                + std::u16string(kDatabaseSchemaVersion) + u"','Orrinvale',?)",
            now))
        return false;
    // Skipping leaves Views empty, but the version row above is written either way.
    if (!skipDefaultViews) {
        // The values follow the column list below by position: in the first row 75 is NumToShow
        // and the 1 after it is HideRead. The IDs 1, 3 and 4 are also the ones the view rebuilds
        // clear and refill, so they must change together.
        for (std::u16string_view values : kBuiltInViewValues) {
            if (!InsertWithDate(database,
                    u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,"
                    u"SortBy,Status,Keywords,DateEntered) Values("
                        + std::u16string(values) + u")",
                    now))
                return false;
        }
    }
    return database.CommitTransaction();
}

// Runs three transactions in a fixed order: tables, then the indexes on them, then the rows. A
// later failure leaves the earlier groups committed, which is why the caller discards the file
// when this returns false.
bool WriteSchema(SqliteDatabase& database, bool skipDefaultViews)
{
    std::vector<std::u16string> tables;
    for (const Table& table : Tables())
        tables.push_back(CreateTableText(table));
    std::vector<std::u16string> indexes;
    for (const Index& index : kIndexes)
        indexes.push_back(CreateIndexText(index));
    return RunInTransaction(database, tables) && RunInTransaction(database, indexes)
        && WriteRows(database, skipDefaultViews);
}

// Guards g_freeSpaceQuery, which all CFeedDatabase objects share.
std::mutex g_freeSpaceMutex;
CFeedDatabase::FreeSpaceQuery g_freeSpaceQuery;

std::optional<double> MeasureFreeKB(std::u16string_view folder)
{
    CFeedDatabase::FreeSpaceQuery query;
    {
        // The query is copied under the lock and called after its release. A query that itself
        // called SetFreeSpaceQuery would otherwise lock the same non-recursive mutex twice.
        std::lock_guard lock(g_freeSpaceMutex);
        query = g_freeSpaceQuery;
    }
    return query ? query(folder) : QueryFreeDiskKB(folder);
}

// SQLite names its rollback journal after the database file. One left behind could be taken for
// the journal of a new file with the same path, so both go together.
void RemoveFailedFile(std::u16string_view path)
{
    DeleteFile(path);
    DeleteFile(std::u16string(path) + u"-journal");
}

}

// An empty query brings back the measurement by QueryFreeDiskKB.
void CFeedDatabase::SetFreeSpaceQuery(FreeSpaceQuery query)
{
    std::lock_guard lock(g_freeSpaceMutex);
    g_freeSpaceQuery = std::move(query);
}

// Works through a local connection and leaves this object's own connection alone, so the caller
// still has to open the new file. False covers a refusal for lack of space, a declined overwrite
// and a failed write alike.
bool CFeedDatabase::CreateDatabase(std::u16string_view path, bool askOverwrite, bool skipDefaultViews)
{
    // Only a real measurement refuses: a failed query is no reason to claim "only 0KB".
    const std::optional<double> freeKB = MeasureFreeKB(FolderOf(path));
    // The cast drops the fraction, so 150.9 free is shown as 150KB. The 200KB is written out in
    // the text and has to be kept in step with the constant.
    if (freeKB && *freeKB < kCreateDatabaseMinimumFreeKB) {
        MessageBox(0,
            u"Sorry, but there is not enough available space. 200KB is needed, but only "
                + IntegerToText(static_cast<std::int64_t>(*freeKB)) + u"KB is available.",
            u"Create Error", MB_OK);
        return false;
    }
    // With askOverwrite false an existing file is replaced without a question, as it is when its
    // size reads as 0.
    if (FileSizeKB(path) != 0 && askOverwrite) {
        const int answer = MessageBox(0,
            u"A database already exists.\n\nAre you sure you want to overwrite the existing database?",
            u"Overwrite Warning", MB_YESNO);
        if (answer != IDYES)
            return false;
    }
    // An old file that stays would be opened in place of the new one.
    if (FileExists(path) && !DeleteFile(path))
        return false;

    WaitCursor wait;
    bool created = false;
    {
        SqliteDatabase database;
        if (database.Open(path, true, SqliteDatabase::OpenMode::CreateIfMissing))
            created = WriteSchema(database, skipDefaultViews);
        // Close comes first so that it runs even after a failed WriteSchema; a failed close also
        // counts as a failed creation. The block ends the connection's life before the file is
        // deleted below.
        created = database.Close() && created;
    }
    if (!created)
        RemoveFailedFile(path);
    return created;
}

// --- Converting a file of another schema ---------------------------------------------------------

// A file of another schema is not changed in place: its columns and tables may differ in ways
// no statement of this program expects. A new file of the current schema is filled from the
// backup just written and then takes the old file's place in one rename, so a failure at any
// step leaves the old file as it was. Items are not in the backup; the next download brings
// them back.
bool CFeedDatabase::ConvertToCurrentSchema(std::u16string_view backupPath)
{
    // The name extends databasePath, so the new file lies in the same folder and the final move is
    // a plain rename.
    const std::u16string convertedPath = databasePath + u"-convert";
    // Clears what an interrupted conversion may have left. CreateDatabase deletes only the
    // database file, not its journal.
    RemoveFailedFile(convertedPath);
    if (!CreateDatabase(convertedPath, false, false)) {
        RemoveFailedFile(convertedPath);
        return false;
    }
    bool filled = false;
    {
        // A second object does the filling, so this one stays connected to the old file until the
        // swap.
        CFeedDatabase converted;
        converted.verifyDatabase = verifyDatabase.load();
        filled = converted.OpenDatabase(convertedPath, false) == OpenDatabaseResult::Opened
            && converted.ImportBackup(backupPath);
        // Runs whether or not the import succeeded, because the file is next either deleted or
        // renamed.
        converted.CloseDatabase();
    }
    if (!filled) {
        RemoveFailedFile(convertedPath);
        return false;
    }
    // The mutex stays held: neither program may open the file while it is being replaced.
    if (inTransaction)
        EndOpenTransaction();
    // The connection to the old file is dropped before the rename, and an open transaction is
    // ended before that.
    connection.reset();
    isConnected = false;
    const bool replaced = MoveFile(convertedPath, databasePath);
    if (!replaced)
        RemoveFailedFile(convertedPath);
    // ConnectDatabase stands first so that it runs even when the move failed; this object is then
    // connected to the old file again, and the result is still false.
    return ConnectDatabase() && replaced;
}
