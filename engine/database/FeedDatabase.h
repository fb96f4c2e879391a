#pragma once
// CFeedDatabase: the one way to the database file for the main program and the Today
// plug-in. One class over several files, each named after its concern:
//   FeedDatabase.cpp         life cycle, connection, locking, transactions, compacting
//   FeedDatabaseSchema.cpp   CreateDatabase and the texts of the schema
//   FeedDatabaseQueries.cpp  loads, gets, counts, searches, AudioFilePath
//   FeedDatabaseUpdates.cpp  inserts, status and settings changes, deletes, purges
//   FeedDatabaseRebuilds.cpp the keyword and built-in view rebuilds
//   SubscriptionRebuild.cpp  RebuildSubscription (with SubscriptionRebuild.h)
//   FeedDatabaseBackup.cpp   the backup file: ExportBackup, ImportBackup
//   FeedDatabaseFeedUpdate.cpp  storing a downloaded feed file and item page
//
// Access protocol of every query and update: fail when no file is open, connect on demand,
// take the named mutex "LumenfeedDBMutex" (at most 3000 ms), run the statements, release.
// Acquisitions nest, so an operation may call another inside its lock. Between the threads
// of one process every operation is serialised by a recursive lock of the object, which a
// caller also holds (LockOperations) while it reads a record cache after a load.

#include "engine/storage/Records.h"
#include "engine/storage/Sqlite.h"
#include "platform/core/Handle.h"
#include "platform/core/Types.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Sent to the window in Today\HWND so that the plug-in closes its connection.
inline constexpr UINT WM_USER_RELEASE_DATABASE = WM_USER + 30;

// The schema version that a new file gets and that opening compares with.
inline constexpr std::u16string_view kDatabaseSchemaVersion = u"2.2";

inline constexpr char16_t kDatabaseMutexName[] = u"LumenfeedDBMutex";
inline constexpr DWORD kDatabaseLockWaitMilliseconds = 3000;
// How long a statement waits for a lock that another client of the file holds.
inline constexpr int kDatabaseBusyTimeoutMilliseconds = 500;
// Creation refuses to start with less free space than this in the folder of the file.
inline constexpr double kCreateDatabaseMinimumFreeKB = 200.0;

enum class OpenDatabaseResult : int {
    Opened = 1,
    NotAvailable = 0,      // missing, empty, unreadable or no version row
    LockNotObtained = -1,  // the other program held the lock for 3000 ms
    OtherVersion = -2,     // a file of another schema version was not accepted
};

// The enclosure folder of the process (Audio\Folder, else the install folder + "/rssAudio";
// the program folder + "/rssAudio" until the program sets it).
// The programs set it at start and when the setting changes; any thread may read it.
void SetAudioFolder(std::u16string_view folder);
std::u16string GetAudioFolder();

// The local file of an audio enclosure: GetAudioFolder()/feedTitle/file name, the file name
// taken from the enclosure address, with "_" + item + "." for every "." when item is not 0.
// Both the feed folder and the file name are made safe as single path components.
std::u16string AudioFilePath(std::u16string_view enclosureUrl, std::u16string_view feedTitle, DWORD feedItemId);

// The enclosure folder name of a feed (the FeedTitle of its AudioRecord): its stored title cut
// to 40 characters and made safe as a file name.
std::u16string EnclosureFolderName(std::u16string_view storedFeedTitle);

using IdList = std::vector<DWORD>;
using FeedsById = std::unordered_map<DWORD, std::unique_ptr<FeedRecord>>;

// The item counts of one feed, as CountFeedItems gives them.
struct FeedItemCounts {
    int unread = 0;    // Status 1
    int visible = 0;   // Status other than 0
};

class ExtendedDataQueue;

// General\AutoPurgeFD of the process: each program copies it at start and the Settings
// dialog rewrites it. Set, a feed update removes every item that is no longer in the feed
// file (kept items excepted) instead of keeping the feed's MaxItems newest.
extern std::atomic<bool> AutoPurgeFeedData;

// Long texts are stored in rows of at most this many characters.
inline constexpr std::size_t kTextChunkLength = 31999;

// A limit on the characters of an item's text read that reads all of it.
inline constexpr std::size_t kWholeItemText = std::size_t(-1);

// The beginning of an item's text as GetItemTextUpTo reads it.
struct ItemTextBeginning {
    std::u16string Text;
    bool MoreStored = false;     // the stored text goes on past Text
    std::size_t ChunksRead = 0;  // rows whose text was read
};

class CFeedDatabase final {
public:
    CFeedDatabase();
    virtual ~CFeedDatabase();
    CFeedDatabase(const CFeedDatabase&) = delete;
    CFeedDatabase& operator=(const CFeedDatabase&) = delete;

    // --- Flags that the programs set -----------------------------------------------------
    // The connection stays open through DisconnectDatabase (every connect sets it).
    std::atomic<bool> keepConnected { false };
    // ReleaseDatabaseLock keeps the mutex (a download run, the start-up loads).
    std::atomic<bool> holdLock { false };
    // Copied from Special\LockDatabase; every acquisition sets it again, so the mutex is
    // always used.
    std::atomic<bool> lockDatabase { true };
    // Check that the file still exists before taking the lock.
    std::atomic<bool> verifyDatabase { true };
    // Refuse a file of another schema version without asking (the plug-in); the per-feed
    // text loads leave out the long text.
    std::atomic<bool> noUpgradePrompt { false };

    // --- Life cycle, locking, transactions (FeedDatabase.cpp) --------------------------
    [[nodiscard]] OpenDatabaseResult OpenDatabase(std::u16string_view path, bool reportMissing);
    bool CloseDatabase();
    [[nodiscard]] bool ConnectDatabase();
    bool DisconnectDatabase();
    [[nodiscard]] bool AcquireDatabaseLock();
    bool ReleaseDatabaseLock();
    // A transaction that is already open makes this do nothing and succeed.
    [[nodiscard]] bool BeginTransaction();
    // False when no file is open and connected, or when the commit failed (the transaction
    // then stays open for the next try, and is ended at the latest when the lock goes).
    [[nodiscard]] bool CommitTransaction();
    // Ends the open transaction without keeping its writes.
    bool RollbackTransaction();
    // Logs a commit that failed, with SQLite's reason, as a transaction the object ends itself
    // does.
    void ReportFailedCommit() const;
    // While refused on a thread (counted, so scopes nest), every write of that thread fails:
    // a scope whose transaction could not begin must not store its writes one by one. Reads
    // go on. The scope refuses and allows on its own thread.
    void RefuseWritesOnThisThread();
    void AllowWritesOnThisThread();
    bool WritesRefusedOnThisThread() const;
    // Writes rss1029102Temp.lfbk beside the file first, then VACUUM.
    bool CompactDatabase();
    std::u16string GetDatabaseVersion();

    bool IsOpen() const { return isOpen; }
    bool IsConnected() const { return isConnected; }
    bool IsLockHeld() const { return lockHeld; }
    int LockDepth() const { return lockDepth; }
    bool InTransaction() const { return inTransaction; }
    // How many times SQLite has ended this object's open transaction by itself (disk full, I/O
    // error, corruption); the writes made in it since its begin are gone. A download run
    // compares it to know when to report its uncommitted jobs as failed.
    unsigned TransactionsEndedBySqlite() const { return m_transactionsEndedBySqlite; }
    std::u16string DatabasePath() const;

    // The object's in-process lock: while one is alive, no other thread of the process runs
    // an operation of the object. Recursive. A message that an operation had to show is
    // shown when the outermost lock goes, so a worker never waits for the user-interface
    // thread while holding it.
    class OperationLock final {
    public:
        explicit OperationLock(const CFeedDatabase& database);
        ~OperationLock();
        OperationLock(const OperationLock&) = delete;
        OperationLock& operator=(const OperationLock&) = delete;

    private:
        const CFeedDatabase& m_database;
    };
    // Hold it across a load and the reading of its cache.
    [[nodiscard]] OperationLock LockOperations() const { return OperationLock(*this); }

    // --- Creation (FeedDatabaseSchema.cpp) -------------------------------------------
    // Makes a new file on a connection of its own; the object's state is untouched. On any
    // failure nothing of the new file is left and the result is false.
    static bool CreateDatabase(std::u16string_view path, bool askOverwrite, bool skipDefaultViews);
    // Replaces how CreateDatabase measures the free KB of a folder (nothing: the query
    // failed). nullptr restores the real measurement.
    using FreeSpaceQuery = std::function<std::optional<double>(std::u16string_view folder)>;
    static void SetFreeSpaceQuery(FreeSpaceQuery query);

    // --- Backup (FeedDatabaseBackup.cpp) ------------------------------------------------
    // Writes the backup file (*.lfbk) of the views, subscriptions, feeds and their links.
    // schemaVersion names the schema of the file being read: "" for the current one (the
    // file must then be open), or the version of a file that is being accepted ("1.0",
    // "2.0", ...). The target is replaced only by a whole backup: false on any failure.
    bool ExportBackup(std::u16string_view path, std::u16string_view schemaVersion);
    // Adds a backup file's contents to the open database, every row with a new identifier.
    // False when the file is no backup of version "2.0" (nothing is added) or an insert
    // failed (what was added before stays).
    [[nodiscard]] bool ImportBackup(std::u16string_view path);

    // --- Queries (FeedDatabaseQueries.cpp) ---------------------------------------------
    bool LoadViews();
    bool LoadKeywordViews();
    bool LoadFeeds(bool byPriority);
    bool LoadFeedItems(DWORD feedId, int limit);
    bool LoadViewItems(DWORD viewId, bool hideRead);
    bool LoadSubscriptions();
    // status 3 loads every row.
    bool LoadAudio(std::int16_t status, bool newestFirst);
    // For each item in the item cache, the first of its rows in the order of LoadAudio(3, false);
    // in that order.
    bool LoadFirstAudioOfLoadedItems();
    bool LoadTextChunks(DWORD feedId);
    bool LoadTextChunksOfItems();
    bool LoadDeletedKeys();
    // Appends to the three parallel lists every matching item not yet in itemIds.
    bool SearchItems(std::u16string_view word, IdList& itemIds, IdList& feedIds, std::vector<std::u16string>& titles,
        bool inTitle, bool inKeywords, bool inText, bool newestFirst);
    // Empty when the view does not exist or the database could not be read.
    IdList FeedIdsOfView(DWORD viewId);
    IdList ViewIdsOfFeed(DWORD feedId);
    std::unique_ptr<ViewRecord> GetView(DWORD viewId);
    std::unique_ptr<FeedRecord> GetFeed(DWORD feedId);
    // The rows of the feeds of the items in the item cache, each as GetFeed gives it and read
    // once; a feed without a row is missing from the result.
    FeedsById GetFeedsOfLoadedItems();
    std::unique_ptr<FeedItemRecord> GetItem(DWORD feedItemId);
    // kind 1: the fetched page; any other kind: the description.
    std::unique_ptr<TextChunkRecord> GetItemText(DWORD feedItemId, int kind);
    // The first characters of the same text, at most that many (never half a surrogate pair):
    // only the rows they take are read. Empty when the item has no such text.
    ItemTextBeginning GetItemTextUpTo(DWORD feedItemId, int kind, std::size_t characters);
    std::unique_ptr<SubscriptionRecord> GetSubscription(DWORD subscriptionId);
    // mode 1: unread items; otherwise visible items.
    int CountFeedItems(DWORD feedId, int mode);
    // Both counts of CountFeedItems for several feeds in one statement; a feed without
    // items is missing from the result.
    std::unordered_map<DWORD, FeedItemCounts> CountItemsOfFeeds(const IdList& feedIds);
    // mode 1: unread, 3: kept, otherwise visible items.
    int CountViewItems(DWORD viewId, int mode);
    int CountKeywordViewItems(DWORD viewId, int mode);

    // --- Updates (FeedDatabaseUpdates.cpp) ---------------------------------------------
    bool InsertView(const ViewRecord& view);
    // The view the subscription was filed under (1 with noView), 0 on failure.
    DWORD InsertSubscription(const SubscriptionRecord& subscription, bool noView);
    bool InsertFeed(const FeedRecord& feed, DWORD viewId, DWORD subscriptionId);
    bool SetFeedStatus(DWORD feedId, std::int16_t status);
    bool SetItemStatus(DWORD feedItemId, std::int16_t status);
    bool SetAudioStatus(DWORD feedItemId, std::int16_t status);
    bool SetFeedItemsStatus(DWORD feedId, std::int16_t status);
    bool UpdateView(const ViewRecord& view);
    bool UpdateFeedSettings(const FeedRecord& feed);
    bool UpdateItemStatusKeywords(const FeedItemRecord& item);
    bool DeleteView(DWORD viewId);
    bool DeleteFeed(DWORD feedId);
    bool PurgeFeedItems(DWORD feedId);
    bool DeleteItem(DWORD feedItemId);
    bool DeleteAudio(DWORD feedItemId);
    bool DeleteSubscription(DWORD subscriptionId);
    bool PurgeAllItems();
    bool SetViewFeeds(DWORD viewId, const IdList& feedIds);
    bool SetFeedViews(DWORD feedId, const IdList& viewIds);

    // --- View rebuilds (FeedDatabaseRebuilds.cpp) --------------------------------------------
    // Each clears the view and refills it under one hold and one transaction; false when the
    // database is not available or the lock not obtained (the view is then left as it was), or
    // when the writes failed (what was written until then is committed, as every operation with
    // a transaction of its own does; the next rebuild fills the view again).
    // False for views 1, 3 and 4, a view without a row and a view without keywords.
    bool RebuildKeywordView(DWORD viewId, bool inTitle, bool inKeywords, bool inText);
    // The 50 newest visible items (ties: the higher identifier first) in views 1, 3 and 4.
    bool RebuildWhatsNewView();
    bool RebuildExtendedView();
    // Also reloads the audio cache with every enclosure row.
    bool RebuildAudioView();
    // Removes the view's feed links and item links.
    bool ClearViewItems(DWORD viewId);

    // --- Subscription rebuild (SubscriptionRebuild.cpp) -------------------------------------
    // Brings the subscription's feeds in step with the list file at listPath (new addresses
    // become feeds, feeds whose address left the list are deleted with their items) and stores
    // rebuildType with the date it schedules. False when the list cannot be parsed (nothing
    // changes), the database is not available or locked, or the writes failed.
    bool RebuildSubscription(DWORD subscriptionId, std::u16string_view listPath, std::int16_t rebuildType);

    // --- Feed update (FeedDatabaseFeedUpdate.cpp) --------------------------------------------
    // Stores a downloaded feed file: true when it was stored or found unchanged (same digest,
    // or same channel date to the minute); false when it cannot be parsed, the database is
    // not available or its lock not obtained, or the writes failed. New items of a feed that
    // keeps Extended Data get a page job on the downloader once the lock is released; none
    // queues nothing.
    bool UpdateFeedFromFile(DWORD feedId, std::u16string_view path, ExtendedDataQueue* downloader);
    // Stores a downloaded item page (links made absolute against baseUrl) as the item's long
    // text. True when the lock was obtained and the writes went through, also when the file
    // could not be read (nothing is stored then).
    bool StoreExtendedData(DWORD feedId, DWORD feedItemId, std::u16string_view path,
        std::u16string_view baseUrl);

    // --- Record caches ---------------------------------------------------------------------
    // Valid until the next load of the same cache; read them under LockOperations when
    // another thread may load meanwhile.
    const std::vector<std::unique_ptr<ViewRecord>>& ViewCache() const { return m_views; }
    const std::vector<std::unique_ptr<ViewRecord>>& KeywordViewCache() const { return m_keywordViews; }
    const std::vector<std::unique_ptr<FeedRecord>>& FeedCache() const { return m_feeds; }
    const std::vector<std::unique_ptr<FeedItemRecord>>& ItemCache() const { return m_items; }
    const std::vector<std::unique_ptr<TextChunkRecord>>& TextCache() const { return m_texts; }
    const std::vector<std::unique_ptr<SubscriptionRecord>>& SubscriptionCache() const { return m_subscriptions; }
    const std::vector<std::unique_ptr<AudioRecord>>& AudioCache() const { return m_audio; }
    const std::vector<std::u16string>& DeletedKeys() const { return m_deletedKeys; }

    void ClearViewCache();
    void ClearKeywordViewCache();
    void ClearFeedCache();
    void ClearItemCache();
    void ClearTextCache();
    void ClearSubscriptionCache();
    void ClearAudioCache();

private:
    friend class DatabaseLockGuard;
    friend class DatabaseTransaction;
    friend class DatabaseStatement;

    // Runs body under the access protocol; a failure that puts the database in doubt (see
    // DatabaseStatement) makes the operation return failed.
    template<typename Result, typename Body>
    Result RunOperation(Result failed, Body body);

    // The VersionNumber of the version row; nothing when it cannot be read.
    std::optional<std::u16string> ReadVersionRow();
    // Asks whether to take a file of another schema version, writes its backup and converts
    // the file to the current schema.
    bool AcceptOtherVersion(const std::u16string& version);
    // Replaces the open file by a new file of the current schema filled from its backup; false
    // (the file left as it was) when any step fails. Runs under the lock.
    bool ConvertToCurrentSchema(std::u16string_view backupPath);
    // Ends a transaction that is still open: commit, else roll back.
    void EndOpenTransaction();
    // Runs one statement on the connection; a failure is noted as NoteFailedStatement says.
    bool ExecuteOnConnection(std::u16string_view sql);
    // After any failed statement: when SQLite has ended the open transaction by itself, the
    // object stops believing in it.
    void NoteFailedStatement();
    void ReleaseLockCompletely();
    void TellTodayToReleaseDatabase();
    void QueueMissingDatabaseMessage();

    // Helpers of the queries (FeedDatabaseQueries.cpp).
    std::unique_ptr<ViewRecord> ReadView(DWORD viewId);
    IdList ListFeedsOfView(const ViewRecord& view);
    void AppendViewItems(const ViewRecord& view, const IdList& feeds, bool hideRead);
    void SortItemsNewestFirst();
    int CountRows(std::u16string_view sql);
    void ReadIds(std::u16string_view sql, IdList& ids);
    std::vector<std::unique_ptr<AudioRecord>> ReadAudio(std::int16_t status, bool newestFirst);
    void NameEnclosureFolders(std::vector<std::unique_ptr<AudioRecord>>& records);
    void AppendTextChunks(std::u16string_view sql, std::int16_t kind, const std::unordered_set<DWORD>* onlyItems);
    void AppendTextsOfFeed(DWORD feedId, const std::unordered_set<DWORD>* onlyItems);

    // Helpers of the updates (FeedDatabaseUpdates.cpp).
    void DeleteRowsOf(std::u16string_view table, std::u16string_view column, DWORD id);

    std::vector<std::unique_ptr<ViewRecord>> m_views;
    std::vector<std::unique_ptr<FeedRecord>> m_feeds;
    std::vector<std::unique_ptr<FeedItemRecord>> m_items;
    std::vector<std::unique_ptr<TextChunkRecord>> m_texts;
    std::vector<std::unique_ptr<SubscriptionRecord>> m_subscriptions;
    std::vector<std::unique_ptr<AudioRecord>> m_audio;
    std::vector<std::u16string> m_deletedKeys;
    std::vector<std::unique_ptr<ViewRecord>> m_keywordViews;

    std::atomic<bool> inTransaction { false };
    std::atomic<unsigned> m_transactionsEndedBySqlite { 0 };
    std::atomic<bool> isOpen { false };
    std::atomic<bool> isConnected { false };
    std::atomic<bool> lockHeld { false };
    std::atomic<int> lockDepth { 0 };
    std::unique_ptr<SqliteDatabase> connection;
    std::u16string databasePath;
    bool reportMissing = false;
    HANDLE mutex = nullptr;

    // Releases that holdLock kept: the release that ends the hold gives them all back.
    int m_keptReleases = 0;
    // The lock was refused while holdLock was set: the hold's later acquisitions fail at
    // once instead of waiting 3000 ms each.
    bool m_lockRefusedDuringHold = false;

    // One entry per refusal still in force (RefuseWritesOnThisThread); under m_operationMutex.
    std::vector<std::thread::id> m_writesRefusedOn;

    mutable std::recursive_mutex m_operationMutex;
    mutable int m_operationDepth = 0;
    // The path of a "Missing Database" message waiting for the outermost OperationLock.
    mutable std::optional<std::u16string> m_pendingMissingPath;
};

// Holds the database lock for a scope: isOpen tested, connected on demand, lock taken. Also
// holds the object's in-process lock, so the scope is one operation for the other threads.
class DatabaseLockGuard final {
public:
    explicit DatabaseLockGuard(CFeedDatabase& database);
    ~DatabaseLockGuard();
    DatabaseLockGuard(const DatabaseLockGuard&) = delete;
    DatabaseLockGuard& operator=(const DatabaseLockGuard&) = delete;

    bool Obtained() const { return m_obtained; }
    explicit operator bool() const { return m_obtained; }

private:
    CFeedDatabase& m_database;
    CFeedDatabase::OperationLock m_operations;
    bool m_obtained = false;
};
