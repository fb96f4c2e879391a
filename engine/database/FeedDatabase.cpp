// CFeedDatabase: life cycle, connection, locking, transactions and compacting.

#include "engine/database/FeedDatabase.h"

#include "engine/system/SettingsStore.h"
#include "engine/system/SystemHelpers.h"
#include "engine/database/FeedDatabaseInternal.h"
#include "platform/core/Files.h"
#include "platform/core/Messages.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// The pause after telling the plug-in to let go of the file, so that it has closed it.
constexpr auto kReleasePause = std::chrono::milliseconds(300);

constexpr std::u16string_view kConvertBackupName = u"rssConvertBAK.lfbk";
constexpr std::u16string_view kCompactBackupName = u"rss1029102Temp.lfbk";

std::u16string BesideDatabase(std::u16string_view databasePath, std::u16string_view name)
{
    return FolderOf(databasePath) + u"/" + std::u16string(name);
}

}

// --- In-process lock ---------------------------------------------------------------------

CFeedDatabase::OperationLock::OperationLock(const CFeedDatabase& database)
    : m_database(database)
{
    // Methods that take this lock call each other, as OpenDatabase calls CloseDatabase, so the
    // mutex must allow the same thread to lock it again. The depth, changed only while the mutex
    // is held, tells the destructor which unlock is the outermost.
    m_database.m_operationMutex.lock();
    ++m_database.m_operationDepth;
}

CFeedDatabase::OperationLock::~OperationLock()
{
    std::optional<std::u16string> missingPath;
    // Only the outermost lock takes the message, and it does so before unlocking, so one thread
    // alone shows it. The box itself waits until after the unlock, since it blocks until answered
    // and would hold up every other thread that needs the database.
    if (--m_database.m_operationDepth == 0)
        missingPath.swap(m_database.m_pendingMissingPath);
    m_database.m_operationMutex.unlock();
    if (missingPath)
        MessageBox(0, u"The database is no longer connected to..." + *missingPath + u"\n\nPlease, Re-open the database.",
            u"Missing Database", MB_OK);
}

void CFeedDatabase::QueueMissingDatabaseMessage()
{
    // Only notes the path; the caller holds an OperationLock, and the outermost one shows the box
    // when it ends.
    m_pendingMissingPath = databasePath;
}

// --- Construction --------------------------------------------------------------------------

CFeedDatabase::CFeedDatabase()
    : mutex(CreateMutex(kDatabaseMutexName))
{
}

CFeedDatabase::~CFeedDatabase()
{
    ClearViewCache();
    ClearKeywordViewCache();
    ClearFeedCache();
    ClearItemCache();
    ClearTextCache();
    ClearSubscriptionCache();
    ClearAudioCache();
    // The order counts: the transaction ends before the mutex is free for the other program, and
    // the handle is closed last because ReleaseMutex still needs it.
    if (inTransaction)
        EndOpenTransaction();
    if (lockHeld && lockDatabase && mutex)
        ReleaseMutex(mutex);
    if (mutex)
        CloseHandle(mutex);
}

std::u16string CFeedDatabase::DatabasePath() const
{
    OperationLock operations(*this);
    return databasePath;
}

// --- Opening and closing -------------------------------------------------------------------

OpenDatabaseResult CFeedDatabase::OpenDatabase(std::u16string_view path, bool reportMissingFile)
{
    OperationLock operations(*this);
    CloseDatabase();
    // Stored after CloseDatabase, which empties databasePath.
    databasePath = path;
    reportMissing = reportMissingFile;
    // Whatever stops the open, the connection it made does not outlive it.
    auto refuse = [this](OpenDatabaseResult result) {
        // DisconnectDatabase does nothing while keepConnected is set, and ConnectDatabase sets it,
        // so it has to be cleared first.
        keepConnected = false;
        DisconnectDatabase();
        if (result == OpenDatabaseResult::NotAvailable)
            databasePath.clear();
        return result;
    };

    if (!ConnectDatabase())
        return refuse(OpenDatabaseResult::NotAvailable);
    // Takes the lock directly, because DatabaseLockGuard refuses while isOpen is false, and isOpen
    // becomes true only after the version is accepted.
    if (!AcquireDatabaseLock())
        return refuse(OpenDatabaseResult::LockNotObtained);
    const std::optional<std::u16string> version = ReadVersionRow();
    bool accepted = false;
    // With noUpgradePrompt set, another version is refused without asking. Otherwise the file
    // counts as accepted only if the user agrees and both the backup and the conversion succeed.
    if (version)
        accepted = *version == kDatabaseSchemaVersion || (!noUpgradePrompt && AcceptOtherVersion(*version));
    ReleaseDatabaseLock();
    if (!version)
        return refuse(OpenDatabaseResult::NotAvailable);
    if (!accepted)
        return refuse(OpenDatabaseResult::OtherVersion);
    isOpen = true;
    return OpenDatabaseResult::Opened;
}

std::optional<std::u16string> CFeedDatabase::ReadVersionRow()
{
    // A missing row, a failed prepare and a thrown failure all end as nullopt, which OpenDatabase
    // reports as NotAvailable, not as OtherVersion.
    try {
        DatabaseStatement statement(*this, u"Select VersionNumber from VersionInfo Where VersionInfoID = 1");
        if (statement.Prepared() && statement.Next())
            return statement->GetText(0);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

bool CFeedDatabase::AcceptOtherVersion(const std::u16string& version)
{
    // Sent before the question, so that the plug-in is asked to let go of the file before the
    // backup and the conversion work on it.
    TellTodayToReleaseDatabase();
    const std::u16string backupPath = BesideDatabase(databasePath, kConvertBackupName);
    const int answer = MessageBox(0,
        u"The Database structure needs to be updated.  This may take several minutes.\n\nA Backup file will be created at...\n"
            + backupPath + u"\n\nDo you want to update the database?",
        u"Database Update Required", MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES)
        return false;
    bool backedUp = false;
    {
        WaitCursor wait;
        backedUp = ExportBackup(backupPath, version);
    }
    // Accepting the file without its backup would leave the user nothing to go back to.
    if (!backedUp) {
        MessageBox(0,
            u"The Backup file could not be created at...\n" + backupPath
                + u"\n\nThe database has not been updated and cannot be opened.",
            u"Database Update Required", MB_OK | MB_ICONERROR);
        return false;
    }
    bool converted = false;
    {
        WaitCursor wait;
        converted = ConvertToCurrentSchema(backupPath);
    }
    // Used unchanged, the file would take every write that its schema cannot hold for stored.
    if (!converted) {
        MessageBox(0,
            u"The database could not be updated and has been left as it was.\n\nIts Backup file is at...\n"
                + backupPath,
            u"Database Update Required", MB_OK | MB_ICONERROR);
    }
    return converted;
}

bool CFeedDatabase::CloseDatabase()
{
    OperationLock operations(*this);
    keepConnected = false;
    DisconnectDatabase();
    isOpen = false;
    isConnected = false;
    databasePath.clear();
    return true;
}

bool CFeedDatabase::ConnectDatabase()
{
    OperationLock operations(*this);
    if (isConnected)
        return true;
    // A connection left over while isConnected is false is dropped, so a failure further down
    // leaves none behind.
    if (connection) {
        connection->Close();
        connection.reset();
    }
    // An empty path would give SQLite's temporary database; a missing file is not made.
    if (databasePath.empty())
        return false;
    auto opened = std::make_unique<SqliteDatabase>();
    if (!opened->Open(databasePath, false, SqliteDatabase::OpenMode::ExistingOnly))
        return false;
    // An empty transaction serves as a trial: a connection that cannot begin one is closed here
    // and never becomes the member.
    if (!opened->BeginTransaction()) {
        opened->Close();
        return false;
    }
    opened->CommitTransaction();
    // Another client of the file (not the other program, which waits for the mutex) may hold
    // it briefly; longer than this and the operation fails instead of skipping its writes.
    opened->SetBusyTimeout(kDatabaseBusyTimeoutMilliseconds);
    connection = std::move(opened);
    inTransaction = false;
    // From here DisconnectDatabase leaves the connection open until CloseDatabase or a refused
    // open clears this flag.
    keepConnected = true;
    isConnected = true;
    return true;
}

bool CFeedDatabase::DisconnectDatabase()
{
    OperationLock operations(*this);
    // Returns true even when the connection is deliberately kept, so the result does not prove
    // that the file is closed.
    if (keepConnected || !isConnected)
        return true;
    holdLock = false;
    ReleaseLockCompletely();
    // Releasing the lock ends a transaction only if the lock was held; this catches one begun
    // without it. Both come before Close because the commit needs the connection.
    if (inTransaction)
        EndOpenTransaction();
    connection->Close();
    connection.reset();
    isConnected = false;
    return true;
}

// --- Locking ---------------------------------------------------------------------------------

bool CFeedDatabase::AcquireDatabaseLock()
{
    OperationLock operations(*this);
    lockDatabase = true;
    // Only the first acquire waits for the mutex. Nested ones count, and each needs its own
    // release: two acquires and one release leave the depth at 1 and the mutex held.
    if (lockHeld) {
        ++lockDepth;
        return true;
    }
    if (verifyDatabase && !FileExists(databasePath)) {
        // Cleared with the first report, so the user sees one box for each OpenDatabase and not
        // one for each query that fails.
        if (reportMissing) {
            reportMissing = false;
            QueueMissingDatabaseMessage();
        }
        return false;
    }
    // Within one hold, a refused lock is not waited for again: a loop of queries would
    // otherwise wait 3000 ms for each of them.
    if (!holdLock)
        m_lockRefusedDuringHold = false;
    if (m_lockRefusedDuringHold)
        return false;
    if (mutex) {
        const DWORD waited = WaitForSingleObject(mutex, kDatabaseLockWaitMilliseconds);
        // WAIT_ABANDONED also hands over the mutex: its last owner ended without releasing it.
        // Treating it as a refusal would leave the mutex owned here with lockHeld false.
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            m_lockRefusedDuringHold = holdLock;
            return false;
        }
    }
    lockHeld = true;
    lockDepth = 1;
    m_keptReleases = 0;
    return true;
}

bool CFeedDatabase::ReleaseDatabaseLock()
{
    OperationLock operations(*this);
    if (!lockHeld)
        return true;
    // During a hold, releases are only counted. Two acquire and release pairs leave a depth of 2
    // and two kept releases; once holdLock is cleared, one more pair raises the depth to 3 and
    // takes off 1 + 2, which gives 0.
    if (holdLock) {
        ++m_keptReleases;
        return true;
    }
    // The release that ends a hold gives back every release the hold kept.
    lockDepth -= 1 + m_keptReleases;
    m_keptReleases = 0;
    // The depth can fall below 0 when a hold ends with a bare release: a depth of 2 with two kept
    // releases gives 2 - 3 = -1.
    if (lockDepth <= 0)
        ReleaseLockCompletely();
    return true;
}

void CFeedDatabase::ReleaseLockCompletely()
{
    // Reset ahead of the early return, because a refused lock leaves this flag set while lockHeld
    // is false.
    m_lockRefusedDuringHold = false;
    if (!lockHeld)
        return;
    // The other program may write as soon as the mutex is free: no transaction of ours may
    // stay open past this point.
    if (inTransaction)
        EndOpenTransaction();
    if (lockDatabase && mutex)
        ReleaseMutex(mutex);
    lockHeld = false;
    lockDepth = 0;
    m_keptReleases = 0;
}

// --- Transactions ------------------------------------------------------------------------------

bool CFeedDatabase::BeginTransaction()
{
    OperationLock operations(*this);
    if (!isOpen || !isConnected)
        return false;
    // Success here does not mean that the caller began the transaction. DatabaseTransaction looks
    // at inTransaction beforehand to know whether it is the owner.
    if (inTransaction)
        return true;
    if (!ExecuteOnConnection(u"Begin Transaction"))
        return false;
    inTransaction = true;
    return true;
}

bool CFeedDatabase::CommitTransaction()
{
    OperationLock operations(*this);
    if (!isOpen || !isConnected)
        return false;
    if (!inTransaction)
        return true;
    // After a failure inTransaction stays true unless SQLite ended the transaction itself, so the
    // caller can tell whether a rollback is still due.
    if (!ExecuteOnConnection(u"Commit Transaction"))
        return false;
    inTransaction = false;
    return true;
}

bool CFeedDatabase::RollbackTransaction()
{
    OperationLock operations(*this);
    if (!connection)
        return false;
    // Goes straight to the connection: through ExecuteOnConnection, a rollback that fails because
    // the transaction is already gone would be counted in m_transactionsEndedBySqlite.
    const bool rolledBack = connection->Exec(u"Rollback Transaction");
    // A failed rollback means SQLite has already ended the transaction itself.
    inTransaction = false;
    return rolledBack;
}

void CFeedDatabase::EndOpenTransaction()
{
    if (!connection) {
        inTransaction = false;
        return;
    }
    // Does not use CommitTransaction, which refuses while isOpen is false; a transaction may also
    // have to end during a refused open.
    if (ExecuteOnConnection(u"Commit Transaction")) {
        inTransaction = false;
        return;
    }
    // The failed commit has passed through NoteFailedStatement, so a false flag here means that
    // SQLite ended the transaction and nothing is left to roll back.
    if (!inTransaction)
        return;
    // Reported before the rollback, whose own statement could replace the connection's last error.
    ReportFailedCommit();
    RollbackTransaction();
}

void CFeedDatabase::ReportFailedCommit() const
{
    OperationLock operations(*this);
    const std::string reason = connection ? ToUtf8(connection->LastError()) : "not connected";
    std::fprintf(stderr, "Lumenfeed: commit failed, rolling back: %s\n", reason.c_str());
}

void CFeedDatabase::RefuseWritesOnThisThread()
{
    OperationLock operations(*this);
    // A thread may be entered more than once. Each AllowWritesOnThisThread removes one entry, so
    // nested refusals last until the outermost is lifted.
    m_writesRefusedOn.push_back(std::this_thread::get_id());
}

void CFeedDatabase::AllowWritesOnThisThread()
{
    OperationLock operations(*this);
    const auto refusal = std::find(m_writesRefusedOn.begin(), m_writesRefusedOn.end(), std::this_thread::get_id());
    if (refusal != m_writesRefusedOn.end())
        m_writesRefusedOn.erase(refusal);
}

bool CFeedDatabase::WritesRefusedOnThisThread() const
{
    OperationLock operations(*this);
    return std::find(m_writesRefusedOn.begin(), m_writesRefusedOn.end(), std::this_thread::get_id())
        != m_writesRefusedOn.end();
}

bool CFeedDatabase::ExecuteOnConnection(std::u16string_view sql)
{
    if (!connection)
        return false;
    if (connection->Exec(sql))
        return true;
    // Corrects inTransaction before the caller sees the failure, so callers can rely on the flag
    // straight after a false result.
    NoteFailedStatement();
    return false;
}

void CFeedDatabase::NoteFailedStatement()
{
    // On a full disk, an I/O error or a damaged file SQLite may end the transaction itself.
    // Believed still open, the next commit would do nothing and writes since the last one
    // would pass for stored.
    if (inTransaction && connection && !connection->InTransaction()) {
        inTransaction = false;
        ++m_transactionsEndedBySqlite;
    }
}

// --- Compacting and the version ------------------------------------------------------------------

bool CFeedDatabase::CompactDatabase()
{
    {
        // The block ends both guards before the plug-in is told, since SendMessage does not return
        // until the receiving window has handled the message.
        OperationLock operations(*this);
        ExportBackup(BesideDatabase(databasePath, kCompactBackupName), u"");
        DatabaseLockGuard lock(*this);
        if (!lock)
            return false;
        // SQLite refuses VACUUM inside a transaction, so compacting fails while one is open.
        if (!connection->Exec(u"VACUUM"))
            return false;
    }
    TellTodayToReleaseDatabase();
    return true;
}

std::u16string CFeedDatabase::GetDatabaseVersion()
{
    DatabaseLockGuard lock(*this);
    if (!lock)
        return u"";
    try {
        DatabaseStatement statement(*this, u"Select VersionNumber from VersionInfo Where VersionInfoID = 1");
        if (statement.Prepared() && statement.Next())
            return statement->GetText(0);
        return u"";
    } catch (const std::exception&) {
        // "0" stands for a read that threw, while empty text stands for no lock, no row or a
        // statement that could not be prepared.
        return u"0";
    }
}

void CFeedDatabase::TellTodayToReleaseDatabase()
{
    CSettingsStore settings;
    OpenProductSettings(settings);
    const HWND today = static_cast<HWND>(settings.GetInt(Setting::TodayHWND));
    // A window that is gone has nothing to release; there is nothing to wait for either.
    if (today == 0 || !IsWindow(today))
        return;
    SendMessage(today, WM_USER_RELEASE_DATABASE, 0, 0);
    std::this_thread::sleep_for(kReleasePause);
}

// --- Record caches -------------------------------------------------------------------------------

void CFeedDatabase::ClearViewCache() { OperationLock operations(*this); m_views.clear(); }
void CFeedDatabase::ClearKeywordViewCache() { OperationLock operations(*this); m_keywordViews.clear(); }
void CFeedDatabase::ClearFeedCache() { OperationLock operations(*this); m_feeds.clear(); }
void CFeedDatabase::ClearItemCache() { OperationLock operations(*this); m_items.clear(); }
void CFeedDatabase::ClearTextCache() { OperationLock operations(*this); m_texts.clear(); }
void CFeedDatabase::ClearSubscriptionCache() { OperationLock operations(*this); m_subscriptions.clear(); }
void CFeedDatabase::ClearAudioCache() { OperationLock operations(*this); m_audio.clear(); }

// --- The lock guard ----------------------------------------------------------------------------

DatabaseLockGuard::DatabaseLockGuard(CFeedDatabase& database)
    : m_database(database)
    , m_operations(database)
{
    // The order matters: a closed database is never connected, and the mutex is waited for only
    // with a connection in place. When a step fails the guard still exists, so its user has to
    // test it before working on the database.
    m_obtained = database.isOpen && database.ConnectDatabase() && database.AcquireDatabaseLock();
}

DatabaseLockGuard::~DatabaseLockGuard()
{
    // The member m_operations is destroyed after this body, so the release still runs under the
    // in-process lock.
    if (m_obtained)
        m_database.ReleaseDatabaseLock();
}

// --- Statements and transactions -------------------------------------------------------------

DatabaseStatement::DatabaseStatement(CFeedDatabase& database, std::u16string_view sql)
    : m_database(database)
{
    m_prepared = m_statement.Prepare(sql, database.connection.get());
    // Throws only for serious or busy failures. After other failures the object exists unprepared,
    // which is why callers test Prepared() before reading.
    if (!m_prepared)
        Failed(false);
}

bool DatabaseStatement::Next()
{
    if (!m_prepared)
        return false;
    if (m_statement.Next())
        return true;
    // Code 0 means the rows simply ran out. A failure that is neither serious nor busy also ends
    // as false, so a loop over the rows stops there as if at the end.
    if (m_statement.LastResultCode() != 0)
        Failed(false);
    return false;
}

bool DatabaseStatement::Execute()
{
    // Checked before the statement runs: without its transaction the write would be stored on its
    // own and could not be undone with the rest.
    if (m_database.WritesRefusedOnThisThread())
        throw DatabaseTrouble("a write was refused: its scope's transaction could not begin");
    if (m_prepared && m_statement.Execute())
        return true;
    // Failed(true) throws in every case, so the throw below is reached only by a statement that
    // was never prepared. Execute therefore returns true or throws, and so does ExecuteSql.
    if (m_prepared)
        Failed(true);
    throw DatabaseTrouble("a write was refused: " + ToUtf8(m_statement.LastError()));
}

void DatabaseStatement::Failed(bool isWrite)
{
    // Comes before the throw, because the destructor of a DatabaseTransaction that the exception
    // passes through reads inTransaction to decide what to undo.
    m_database.NoteFailedStatement();
    if (isWrite || m_statement.IsSeriousFailure() || IsBusySqliteFailure(m_statement.LastResultCode()))
        throw DatabaseTrouble(ToUtf8(m_statement.LastError()));
}

bool ExecuteSql(CFeedDatabase& database, std::u16string_view sql)
{
    DatabaseStatement statement(database, sql);
    return statement.Execute();
}

namespace {

// One name is enough for nested operations: SQLite applies a release or a rollback to the most
// recent savepoint of that name.
constexpr std::u16string_view kOperationSavepoint = u"Savepoint Operation";
constexpr std::u16string_view kReleaseOperation = u"Release Savepoint Operation";
constexpr std::u16string_view kRollbackToOperation = u"Rollback Transaction To Savepoint Operation";

}

DatabaseTransaction::DatabaseTransaction(CFeedDatabase& database, OnFailure onFailure)
    : m_database(database)
    , m_onFailure(onFailure)
{
    if (database.inTransaction) {
        // Joins the caller's transaction with neither flag set, so Commit just returns true, the
        // destructor does nothing, and the outcome is left to the caller.
        if (onFailure == OnFailure::Commit)
            return;
        if (!database.ExecuteOnConnection(kOperationSavepoint))
            throw DatabaseTrouble("the savepoint could not be set");
        m_savepoint = true;
        return;
    }
    if (!database.BeginTransaction())
        throw DatabaseTrouble("the transaction could not be begun");
    m_began = true;
}

DatabaseTransaction::~DatabaseTransaction()
{
    // A successful Commit has cleared both flags, so this undoes only work that was left
    // uncommitted, for example by an early return or an exception.
    Abandon();
}

// The operation failed. A transaction that SQLite ended by itself has nothing left to undo.
void DatabaseTransaction::Abandon()
{
    if (m_savepoint && m_database.inTransaction) {
        // Rolling back to a savepoint undoes its writes but leaves it in place, so it has to be
        // released as well. The caller's earlier writes stay in the transaction.
        m_database.ExecuteOnConnection(kRollbackToOperation);
        m_database.ExecuteOnConnection(kReleaseOperation);
    }
    if (m_began && m_database.inTransaction) {
        // With OnFailure::Commit the writes made before the failure are kept; EndOpenTransaction
        // rolls back only if that commit fails.
        if (m_onFailure == OnFailure::RollBack)
            m_database.RollbackTransaction();
        else
            m_database.EndOpenTransaction();
    }
    m_savepoint = false;
    m_began = false;
}

bool DatabaseTransaction::Commit()
{
    if (m_savepoint) {
        // Released, the savepoint's writes belong to the caller's transaction.
        if (m_database.inTransaction && m_database.ExecuteOnConnection(kReleaseOperation)) {
            m_savepoint = false;
            return true;
        }
        // The release failed or the transaction is gone, so the writes since the savepoint are
        // undone where that is still possible, and the caller gets false.
        Abandon();
        return false;
    }
    if (!m_began)
        return true;
    // Cleared before the commit, so that the destructor does not end the same transaction a second
    // time.
    m_began = false;
    if (m_database.CommitTransaction())
        return true;
    // A failed commit can leave the transaction open, and later writes would then join it. It is
    // rolled back even with OnFailure::Commit, since committing is what has just failed.
    if (m_database.inTransaction)
        m_database.RollbackTransaction();
    return false;
}
