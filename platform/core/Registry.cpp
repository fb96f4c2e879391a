/*
 * Keeps a tree of named keys and typed values in one SQLite file and serves it through
 * handle-based calls and typed helpers. The calls that touch the store go through RunCall, which
 * turns the handle into a key id and a file path, takes the process's shared connection and runs
 * the caller's lambda on a Store inside one transaction. Failures inside SQLite travel as
 * exceptions as far as RunCall and leave it as result codes. Open handles are held in a set under
 * a mutex of their own, and results are copied to the caller's buffers after the transaction has
 * ended.
 */
#include "platform/core/Registry.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

// What an HKEY points to. It holds an id and a path and no connection, so an open handle outlives
// a reopened database or a fork.
struct RegistryKeyObject {
    std::int64_t keyId = 0;
    // The store the key lives in; empty for the hives, which follow the current device folder.
    std::string databasePath;
};

// The ids 1 and 2 are the KeyIDs that kSchema inserts for the two hives; change both places
// together.
RegistryKeyObject g_localMachineHive { 1, {} };
RegistryKeyObject g_currentUserHive { 2, {} };

namespace {

// How long SQLite retries on a lock held by another connection. After 5 seconds the statement
// fails and the call returns ERROR_REGISTRY_IO_FAILED.
constexpr int kBusyTimeoutMilliseconds = 5000;
// Must equal the user_version that kSchema sets at its end. Raising only this constant would run
// the CREATE TABLE statements again on an existing store, which fails.
constexpr int kSchemaVersion = 1;

// The two hives are the first rows of the key table; every other key has a parent.
constexpr const char* kSchema = R"sql(
CREATE TABLE RegistryKeys (
    KeyID INTEGER PRIMARY KEY AUTOINCREMENT,
    ParentID INTEGER REFERENCES RegistryKeys (KeyID),
    Name TEXT NOT NULL,
    LowerName TEXT NOT NULL,
    UNIQUE (ParentID, LowerName));
CREATE TABLE RegistryValues (
    KeyID INTEGER NOT NULL REFERENCES RegistryKeys (KeyID),
    Name TEXT NOT NULL,
    LowerName TEXT NOT NULL,
    Type INTEGER NOT NULL,
    Data BLOB NOT NULL,
    UNIQUE (KeyID, LowerName));
INSERT INTO RegistryKeys (KeyID, ParentID, Name, LowerName) VALUES
    (1, NULL, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),
    (2, NULL, 'HKEY_CURRENT_USER', 'hkey_current_user');
PRAGMA user_version = 1;
)sql";

// Compares ids, not handles, so a handle opened on a hive with an empty path counts as the hive
// too.
bool IsHive(std::int64_t keyId)
{
    return keyId == g_localMachineHive.keyId || keyId == g_currentUserHive.keyId;
}

// Thrown inside this file only and turned into the call's result at its edge.
struct RegistryFailure {
    // The result RunCall returns when it catches this.
    LONG code;
};

// The one place where SQLite failures are reported and translated.
[[noreturn]] void FailSqlite(sqlite3* database, int result, const char* what)
{
    // The connection's own message has more detail, but there may be no connection when opening
    // failed; then only the general text for the result code is available.
    std::fprintf(stderr, "registry: %s: %s (%d)\n", what, database ? sqlite3_errmsg(database) : sqlite3_errstr(result),
        result);
    throw RegistryFailure { ERROR_REGISTRY_IO_FAILED };
}

// Runs every statement in sql in turn and stops at the first error, which is why kSchema can be
// passed as one string. Rows are discarded.
void Execute(sqlite3* database, const char* sql)
{
    int result = sqlite3_exec(database, sql, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        FailSqlite(database, result, sql);
}

// One prepared statement, finalized when it leaves its scope, also when a failing step throws.
// Parameter indexes start at 1 and column indexes at 0, as in SQLite. Bind and Reset return the
// statement so that calls can be chained.
class Statement final {
public:
    Statement(sqlite3* database, const char* sql)
        : m_database(database)
        , m_sql(sql)
    {
        // On failure SQLite leaves m_statement null, so nothing leaks although the destructor does
        // not run after a throwing constructor.
        int result = sqlite3_prepare_v2(database, sql, -1, &m_statement, nullptr);
        if (result != SQLITE_OK)
            FailSqlite(database, result, sql);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value)
    {
        Check(sqlite3_bind_int64(m_statement, index, value));
        return *this;
    }
    Statement& Bind(int index, std::u16string_view text)
    {
        // A null pointer would bind NULL, not the empty text.
        const char16_t* characters = text.empty() ? u"" : text.data();
        // The length is in bytes, two for each character. SQLITE_TRANSIENT makes SQLite copy the
        // text at once: callers bind temporaries such as ToLower(name) that are gone before Step
        // runs.
        Check(sqlite3_bind_text16(m_statement, index, characters, int(text.size() * 2), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& Bind(int index, const BYTE* data, std::size_t size)
    {
        // Empty data may come with a null pointer, and binding that would store NULL, which the
        // NOT NULL Data column refuses. A blob of length zero is stored instead.
        if (size == 0)
            Check(sqlite3_bind_zeroblob(m_statement, index, 0));
        else
            Check(sqlite3_bind_blob64(m_statement, index, data, size, SQLITE_TRANSIENT));
        return *this;
    }

    // Makes the statement ready to run again with new values.
    Statement& Reset()
    {
        // SQLite refuses new bindings on a statement that has been stepped and not reset. The
        // result only repeats an error of the last step, which Step has already thrown.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        return *this;
    }

    // True while there is a row to read.
    bool Step()
    {
        // For INSERT and DELETE a single step does all the work and ends with SQLITE_DONE, so
        // callers that change data call Step once and ignore its false.
        int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
            FailSqlite(m_database, result, m_sql);
        return false;
    }

    std::int64_t Integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::u16string Text(int column) const
    {
        // The text is fetched before its size, because fetching may convert it to UTF-16 and the
        // byte count must describe the converted form. 10 bytes give 5 characters.
        auto characters = static_cast<const char16_t*>(sqlite3_column_text16(m_statement, column));
        if (!characters)
            return {};
        return std::u16string(characters, std::size_t(sqlite3_column_bytes16(m_statement, column)) / 2);
    }
    std::vector<BYTE> Blob(int column) const
    {
        // SQLite returns a null pointer for a blob of length zero, so a value with empty data
        // comes back as an empty vector.
        auto bytes = static_cast<const BYTE*>(sqlite3_column_blob(m_statement, column));
        if (!bytes)
            return {};
        return std::vector<BYTE>(bytes, bytes + sqlite3_column_bytes(m_statement, column));
    }

private:
    void Check(int result)
    {
        if (result != SQLITE_OK)
            FailSqlite(m_database, result, m_sql);
    }

    sqlite3* m_database;
    // Kept for error messages and not copied, so the SQL text must outlive the statement; string
    // literals do.
    const char* m_sql;
    sqlite3_stmt* m_statement = nullptr;
};

// Decides how the transaction begins and whether a hive's store may be created when it does not
// exist.
enum class Access { Read, Write };

// Rolls back on destruction unless Commit succeeded, so an early return or an exception between
// the two leaves the store as it was.
class Transaction final {
public:
    Transaction(sqlite3* database, Access access)
        : m_database(database)
    {
        // A writer takes the write lock at once, so it waits for other writers (busy time-out)
        // instead of failing when it upgrades a read.
        Execute(database, access == Access::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    ~Transaction()
    {
        // Calls SQLite directly because Execute throws, and this destructor may be running while
        // another exception unwinds the stack.
        if (!m_finished)
            sqlite3_exec(m_database, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit()
    {
        Execute(m_database, "COMMIT");
        // Set only after COMMIT has worked. If it throws, the destructor still rolls back and the
        // shared connection is not left inside a transaction.
        m_finished = true;
    }

private:
    sqlite3* m_database;
    bool m_finished = false;
};

// The queries of the store. Without a database (a store that does not exist yet) it reads
// as two empty hives.
class Store final {
public:
    // Borrows the connection; the cache keeps ownership of it.
    explicit Store(sqlite3* database)
        : m_database(database)
    {
    }

    // RunCall asks this first, to catch handles whose key was deleted since they were opened.
    // AUTOINCREMENT does not hand out an id twice within a store, so an old handle cannot come to
    // name a newer key.
    bool KeyExists(std::int64_t keyId)
    {
        if (!m_database)
            return IsHive(keyId);
        Statement statement(m_database, "SELECT 1 FROM RegistryKeys WHERE KeyID = ?1");
        return statement.Bind(1, keyId).Step();
    }

    // Walks down one segment at a time from keyId. With no segments the answer is keyId itself,
    // which is how an empty path names the starting key.
    std::optional<std::int64_t> FindPath(std::int64_t keyId, const std::vector<std::u16string_view>& segments)
    {
        for (auto segment : segments) {
            auto child = FindChild(keyId, segment);
            if (!child)
                return std::nullopt;
            keyId = *child;
        }
        return keyId;
    }

    // The key at the end of the path, creating what is missing; whether the last one was created.
    std::pair<std::int64_t, bool> CreatePath(std::int64_t keyId, const std::vector<std::u16string_view>& segments)
    {
        // With no segments the starting key is returned and counts as not created.
        bool created = false;
        for (auto segment : segments) {
            auto child = FindChild(keyId, segment);
            // Overwritten at each level, so the last segment decides. For A\B\C with only A
            // present it goes false, true, true.
            created = !child;
            keyId = child ? *child : CreateChild(keyId, segment);
        }
        return { keyId, created };
    }

    // The key and every key below it, parents before children.
    std::vector<std::int64_t> Subtree(std::int64_t keyId)
    {
        std::vector<std::int64_t> keys;
        if (!m_database)
            return keys;
        // Each row is produced from its parent's row, so a parent comes out before its children.
        // DeleteKeyTree depends on this order.
        Statement statement(m_database,
            "WITH RECURSIVE Tree (KeyID) AS (SELECT ?1 UNION ALL "
            "SELECT RegistryKeys.KeyID FROM RegistryKeys JOIN Tree ON RegistryKeys.ParentID = Tree.KeyID) "
            "SELECT KeyID FROM Tree");
        statement.Bind(1, keyId);
        while (statement.Step())
            keys.push_back(statement.Integer(0));
        return keys;
    }

    // Deletes the key itself as well as everything below it. The ids are collected before the
    // first deletion, since the tree can't be walked once its links are gone.
    void DeleteKeyTree(std::int64_t keyId)
    {
        auto keys = Subtree(keyId);
        Statement values(m_database, "DELETE FROM RegistryValues WHERE KeyID = ?1");
        Statement key(m_database, "DELETE FROM RegistryKeys WHERE KeyID = ?1");
        // Goes backwards so that children are deleted before their parent: for A with child B and
        // grandchild C the list is A, B, C and the order of deletion C, B, A. A key's values go
        // before the key they refer to.
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            values.Reset().Bind(1, *it).Step();
            key.Reset().Bind(1, *it).Step();
        }
    }

    // Names of the direct children in order of creation, or only the one at onlyIndex. Creating
    // keys does not move existing indexes; deleting one moves the later ones down.
    std::vector<std::u16string> ChildNames(std::int64_t keyId, std::optional<DWORD> onlyIndex = std::nullopt)
    {
        std::vector<std::u16string> names;
        if (!m_database)
            return names;
        Statement statement(m_database,
            "SELECT Name FROM RegistryKeys WHERE ParentID = ?1 ORDER BY KeyID LIMIT ?2 OFFSET ?3");
        // A LIMIT of -1 means no limit in SQLite. Index 3 becomes LIMIT 1 OFFSET 3, the fourth
        // child; an index past the end gives no row.
        statement.Bind(1, keyId).Bind(2, onlyIndex ? 1 : -1).Bind(3, onlyIndex.value_or(0));
        while (statement.Step())
            names.push_back(statement.Text(0));
        return names;
    }

    // Matches on the lower-case name and returns the name with the case it was stored in.
    std::optional<RegistryValue> FindValue(std::int64_t keyId, std::u16string_view name)
    {
        if (!m_database)
            return std::nullopt;
        Statement statement(m_database,
            "SELECT Name, Type, Data FROM RegistryValues WHERE KeyID = ?1 AND LowerName = ?2");
        statement.Bind(1, keyId).Bind(2, ToLower(name));
        if (!statement.Step())
            return std::nullopt;
        return ValueOfRow(statement);
    }

    // Works like ChildNames, ordered by rowid. Replacing a value keeps its row and therefore its
    // index.
    std::vector<RegistryValue> Values(std::int64_t keyId, std::optional<DWORD> onlyIndex = std::nullopt)
    {
        std::vector<RegistryValue> values;
        if (!m_database)
            return values;
        Statement statement(m_database,
            "SELECT Name, Type, Data FROM RegistryValues WHERE KeyID = ?1 ORDER BY rowid LIMIT ?2 OFFSET ?3");
        statement.Bind(1, keyId).Bind(2, onlyIndex ? 1 : -1).Bind(3, onlyIndex.value_or(0));
        while (statement.Step())
            values.push_back(ValueOfRow(statement));
        return values;
    }

    // A value keeps the case of its name when it is replaced.
    void SetValue(std::int64_t keyId, std::u16string_view name, DWORD type, const BYTE* data, std::size_t size)
    {
        // The conflict target needs the UNIQUE (KeyID, LowerName) constraint in kSchema. Updating
        // in place, rather than deleting and inserting, keeps the row and with it the value's
        // position in Values.
        Statement statement(m_database,
            "INSERT INTO RegistryValues (KeyID, Name, LowerName, Type, Data) VALUES (?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT (KeyID, LowerName) DO UPDATE SET Type = excluded.Type, Data = excluded.Data");
        statement.Bind(1, keyId).Bind(2, name).Bind(3, ToLower(name)).Bind(4, std::int64_t(type)).Bind(5, data, size);
        statement.Step();
    }

    bool DeleteValue(std::int64_t keyId, std::u16string_view name)
    {
        Statement statement(m_database, "DELETE FROM RegistryValues WHERE KeyID = ?1 AND LowerName = ?2");
        statement.Bind(1, keyId).Bind(2, ToLower(name)).Step();
        // Counts the rows of the last change on this connection. That is this DELETE only because
        // the caller holds g_connectionMutex, which keeps other threads' statements out.
        return sqlite3_changes(m_database) > 0;
    }

private:
    // Reports nothing when there is no database, so every path below a hive reads as not found.
    std::optional<std::int64_t> FindChild(std::int64_t parentId, std::u16string_view name)
    {
        if (!m_database)
            return std::nullopt;
        Statement statement(m_database, "SELECT KeyID FROM RegistryKeys WHERE ParentID = ?1 AND LowerName = ?2");
        statement.Bind(1, parentId).Bind(2, ToLower(name));
        if (!statement.Step())
            return std::nullopt;
        return statement.Integer(0);
    }

    // For a name that FindChild did not find; a duplicate would break the UNIQUE constraint and
    // fail the whole call. It needs a database, which RunCall ensures before it runs the body of a
    // write.
    std::int64_t CreateChild(std::int64_t parentId, std::u16string_view name)
    {
        Statement statement(m_database, "INSERT INTO RegistryKeys (ParentID, Name, LowerName) VALUES (?1, ?2, ?3)");
        statement.Bind(1, parentId).Bind(2, name).Bind(3, ToLower(name)).Step();
        // KeyID is an INTEGER PRIMARY KEY and so the same number as the rowid.
        return sqlite3_last_insert_rowid(m_database);
    }

    // Expects the columns in the order Name, Type, Data; both value queries select them that way.
    static RegistryValue ValueOfRow(const Statement& statement)
    {
        return { statement.Text(0), DWORD(statement.Integer(1)), statement.Blob(2) };
    }

    sqlite3* m_database;
};

// --- The connection ----------------------------------------------------------------------
// One connection per process, kept open between calls and reopened when the file at the path
// is another one (deleted, replaced, another device folder) or the process forked. Calls of
// one process take turns on it; SQLite's own locks order the processes.

struct CachedConnection {
    std::string path;
    // Device and inode tell the opened file from a later one at the same path.
    dev_t device = 0;
    ino_t inode = 0;
    // The process that opened the connection, compared with getpid() to notice a fork.
    pid_t process = 0;
    sqlite3* database = nullptr;
};

// Guards the cached connection and is held by RunCall for the whole transaction. It is not held
// together with g_handleMutex at any point, so the two have no locking order to keep.
std::mutex g_connectionMutex;
// Never destroyed, so that a call from a static destructor still finds it.
CachedConnection& Cached()
{
    static auto* cached = new CachedConnection;
    return *cached;
}

// A new, empty database file reports 0, which is below kSchemaVersion.
int UserVersion(sqlite3* database)
{
    Statement statement(database, "PRAGMA user_version");
    return statement.Step() ? int(statement.Integer(0)) : 0;
}

// False when the store is still empty and may not be created.
bool PrepareSchema(sqlite3* database, bool create)
{
    // A store with a higher version is accepted and used as it is.
    if (UserVersion(database) >= kSchemaVersion)
        return true;
    // An empty file met by a read is left alone; ConnectionFor then returns null and a hive reads
    // as empty.
    if (!create)
        return false;
    // Names are kept as UTF-16, as given; both settings stay with the file.
    Execute(database, "PRAGMA encoding = 'UTF-16le'");
    // Both settings come before the transaction: the encoding is fixed once the database has
    // content, and SQLite does not switch to WAL inside a transaction.
    Execute(database, "PRAGMA journal_mode = WAL");
    // Tables, hive rows and version number are committed together, so another process sees either
    // an empty store or a complete one.
    Transaction transaction(database, Access::Write);
    if (UserVersion(database) < kSchemaVersion)   // another process may have been first
        Execute(database, kSchema);
    transaction.Commit();
    return true;
}

struct DatabaseCloser {
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
using DatabaseOwner = std::unique_ptr<sqlite3, DatabaseCloser>;

DatabaseOwner OpenDatabase(const std::string& path, bool create)
{
    sqlite3* raw = nullptr;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int result = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // SQLite usually returns a connection even when opening fails, and it must be closed too.
    // Taking ownership before the check does that, and keeps it open while FailSqlite reads its
    // message.
    DatabaseOwner database(raw);
    if (result != SQLITE_OK)
        FailSqlite(raw, result, "open registry.db");
    sqlite3_busy_timeout(raw, kBusyTimeoutMilliseconds);
    return database;
}

// The connection to the store at path, or null when it does not exist and may not be created.
// Called with g_connectionMutex held.
sqlite3* ConnectionFor(const std::string& path, bool create)
{
    CachedConnection& cached = Cached();
    struct stat info {};
    bool exists = ::stat(path.c_str(), &info) == 0;
    if (cached.database) {
        // The path alone is not enough: after registry.db is deleted and created again, the old
        // connection would go on writing to the removed file.
        bool same = exists && cached.path == path && cached.device == info.st_dev && cached.inode == info.st_ino;
        if (same && cached.process == ::getpid())
            return cached.database;
        // A connection inherited through fork belongs to the parent: leave it alone.
        if (cached.process == ::getpid())
            sqlite3_close_v2(cached.database);
        cached = CachedConnection {};
    }
    if (!exists && !create)
        return nullptr;
    DatabaseOwner database = OpenDatabase(path, create);
    // The first stat may have found no file, so the device and inode are read again now that it
    // exists. On either failure the owner closes the new connection.
    if (!PrepareSchema(database.get(), create) || ::stat(path.c_str(), &info) != 0)
        return nullptr;
    // The initializers run from left to right, so the path is copied before release() gives up
    // ownership. If that copy throws, the connection is still closed.
    cached = CachedConnection { path, info.st_dev, info.st_ino, ::getpid(), database.release() };
    return cached.database;
}

// --- Handles -----------------------------------------------------------------------------

std::mutex g_handleMutex;
// Handles made by NewHandle and not yet closed. Looking a handle up here first means that a closed
// or invalid pointer is not dereferenced. The hive handles are not in it.
std::unordered_set<HKEY> g_openHandles;

// A copy of what a handle names, so a call can go on after g_handleMutex is released even if
// another thread closes the handle meanwhile.
struct KeyReference {
    std::int64_t keyId;
    std::string databasePath;
    bool isHive;
};

std::optional<KeyReference> Resolve(HKEY key)
{
    // The path is worked out on each call, which lets the hives follow a change of device folder,
    // while an opened key stays with the store it was found in.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER)
        return KeyReference { key->keyId, NativePath(RegistryDatabasePath()), true };
    std::lock_guard lock(g_handleMutex);
    if (!g_openHandles.contains(key))
        return std::nullopt;
    return KeyReference { key->keyId, key->databasePath, IsHive(key->keyId) };
}

// Each call makes a separate object, so two handles to the same key are closed independently. The
// caller owns the handle until RegCloseKey deletes it.
HKEY NewHandle(std::int64_t keyId, const std::string& databasePath)
{
    auto key = new RegistryKeyObject { keyId, databasePath };
    std::lock_guard lock(g_handleMutex);
    g_openHandles.insert(key);
    return key;
}

// Runs body (Store&, keyId of key) -> LONG as one transaction on the store of key. A write is
// committed only when body succeeds. Only the hives create the store: a key handle of a store
// that is gone names a deleted key. databasePath (may be null) receives the store's path.
template<typename Body>
LONG RunCall(HKEY key, Access access, Body&& body, std::string* databasePath = nullptr)
{
    auto reference = Resolve(key);
    if (!reference)
        return ERROR_INVALID_HANDLE;
    if (databasePath)
        *databasePath = reference->databasePath;
    try {
        // The mutex is not recursive and stays locked while body runs, so a body must work through
        // its Store only; calling another registry function from it would deadlock.
        std::lock_guard lock(g_connectionMutex);
        // Creating the store is a transaction of its own, so the new file stays even when body
        // then fails.
        sqlite3* database = ConnectionFor(reference->databasePath, access == Access::Write && reference->isHive);
        if (!database) {
            if (access == Access::Write || !reference->isHive)
                return ERROR_KEY_DELETED;
            // Reading a hive that has no store is not an error. Opening a subkey, for example,
            // runs FindPath on this empty Store and ends as ERROR_FILE_NOT_FOUND.
            Store empty(nullptr);
            return body(empty, reference->keyId);
        }
        // The check for the key and the work of body share one transaction, so no other process
        // can delete the key between them. Declared after the lock, it also ends before the mutex
        // is released.
        Transaction transaction(database, access);
        Store store(database);
        if (!store.KeyExists(reference->keyId))
            return ERROR_KEY_DELETED;
        LONG result = body(store, reference->keyId);
        // Any other result leaves the transaction to be rolled back, so a body can undo its
        // partial changes by returning an error code.
        if (result == ERROR_SUCCESS)
            transaction.Commit();
        return result;
    } catch (const RegistryFailure& failure) {
        return failure.code;
    } catch (const std::bad_alloc&) {
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// Key paths: segments between "\"; one trailing "\" is allowed, an empty segment is not.
std::optional<std::vector<std::u16string_view>> SplitKeyPath(std::u16string_view path)
{
    // The segments are views into path and are valid only as long as the caller's text. "A\B\"
    // gives A and B; "" and "\" give no segments, which means the starting key; "\A" is refused.
    std::vector<std::u16string_view> segments;
    if (!path.empty() && path.back() == u'\\')
        path.remove_suffix(1);
    while (!path.empty()) {
        std::size_t end = path.find(u'\\');
        std::u16string_view segment = path.substr(0, end);
        // The second test catches a doubled "\" at the end. "A\\" is "A\" after the removal above;
        // its segment A ends at 1, and 1 + 1 is the whole size of 2. Without the test the loop
        // would just finish and accept it.
        if (segment.empty() || (end != std::u16string_view::npos && end + 1 == path.size()))
            return std::nullopt;
        segments.push_back(segment);
        path.remove_prefix(end == std::u16string_view::npos ? path.size() : end + 1);
    }
    return segments;
}

// Copies a name into a caller's buffer of *length characters (terminator included).
LONG CopyName(const std::u16string& name, char16_t* buffer, DWORD* length)
{
    if (!buffer || !length)
        return ERROR_INVALID_PARAMETER;
    // Strictly less, to leave room for the terminator: a name of 4 characters needs *length to be
    // at least 5. On return *length is 4 either way, so after ERROR_MORE_DATA the caller needs one
    // more than it says.
    bool fits = name.size() < *length;
    *length = DWORD(name.size());
    if (!fits)
        return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = u'\0';
    return ERROR_SUCCESS;
}

// Copies value data as RegQueryValueEx does.
LONG CopyData(const RegistryValue& value, DWORD* type, BYTE* data, DWORD* dataSize)
{
    // The type is reported in every case, also when the data does not fit.
    if (type)
        *type = value.type;
    if (!dataSize)
        return ERROR_SUCCESS;
    // Compared before *dataSize is overwritten with the real size. With 10 bytes stored and room
    // for 4, the caller gets 10 and ERROR_MORE_DATA, and its buffer is untouched.
    bool fits = value.data.size() <= *dataSize;
    *dataSize = DWORD(value.data.size());
    // A null buffer with a size pointer asks for the size only, and that succeeds.
    if (!data)
        return ERROR_SUCCESS;
    if (!fits)
        return ERROR_MORE_DATA;
    std::copy(value.data.begin(), value.data.end(), data);
    return ERROR_SUCCESS;
}

} // namespace

// Computed from the device folder on each call and not cached, which Resolve relies on for the
// hives.
std::u16string RegistryDatabasePath()
{
    return JoinPath(DeviceFolder(), u"registry.db");
}

// --- The handheld's calls ------------------------------------------------------------------

LONG RegOpenKeyEx(HKEY key, std::u16string_view subKey, DWORD, REGSAM, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // Split before RunCall, so a malformed path is refused without touching the store. *result is
    // already null by then, as it is after each later failure.
    auto segments = SplitKeyPath(subKey);
    if (!segments)
        return ERROR_BAD_PATHNAME;
    std::int64_t found = 0;
    std::string databasePath;
    LONG status = RunCall(
        key, Access::Read,
        [&](Store& store, std::int64_t keyId) {
            auto target = store.FindPath(keyId, *segments);
            found = target.value_or(0);
            return target ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        },
        &databasePath);
    // The handle is made after the transaction has ended. If the key is deleted in between, the
    // handle still exists and its later calls return ERROR_KEY_DELETED.
    if (status == ERROR_SUCCESS)
        *result = NewHandle(found, databasePath);
    return status;
}

LONG RegCreateKeyEx(HKEY key, std::u16string_view subKey, DWORD, const char16_t*, DWORD, REGSAM, const void*,
    HKEY* result, DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    auto segments = SplitKeyPath(subKey);
    if (!segments)
        return ERROR_BAD_PATHNAME;
    std::pair<std::int64_t, bool> target;
    std::string databasePath;
    LONG status = RunCall(
        key, Access::Write,
        [&](Store& store, std::int64_t keyId) {
            // All missing levels are created in the one transaction, so a failure halfway leaves
            // none of them behind.
            target = store.CreatePath(keyId, *segments);
            return ERROR_SUCCESS;
        },
        &databasePath);
    if (status != ERROR_SUCCESS)
        return status;
    *result = NewHandle(target.first, databasePath);
    // Speaks of the last key in the path only; parents created on the way are not reported.
    if (disposition)
        *disposition = target.second ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    // The hives are static objects and must not be deleted, so closing them does nothing.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER)
        return ERROR_SUCCESS;
    std::lock_guard lock(g_handleMutex);
    // Removal from the set decides who deletes the object: a second close of the same handle finds
    // nothing and gets ERROR_INVALID_HANDLE.
    if (g_openHandles.erase(key) == 0)
        return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, std::u16string_view valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize)
{
    // Without a size there is no telling how much the buffer holds. Leaving out both is allowed
    // and reports only the type.
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    std::optional<RegistryValue> value;
    LONG status = RunCall(key, Access::Read, [&](Store& store, std::int64_t keyId) {
        value = store.FindValue(keyId, valueName);
        return value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (status != ERROR_SUCCESS)
        return status;
    return CopyData(*value, type, data, dataSize);
}

LONG RegSetValueEx(HKEY key, std::u16string_view valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    // Null data with size 0 is accepted and stores a value with empty data.
    if (!data && dataSize > 0)
        return ERROR_INVALID_PARAMETER;
    return RunCall(key, Access::Write, [&](Store& store, std::int64_t keyId) {
        store.SetValue(keyId, valueName, type, data, dataSize);
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValue(HKEY key, std::u16string_view valueName)
{
    return RunCall(key, Access::Write, [&](Store& store, std::int64_t keyId) {
        return store.DeleteValue(keyId, valueName) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

// Removes the key with all its subkeys and values. An empty subKey deletes the key that the handle
// itself names.
LONG RegDeleteKey(HKEY key, std::u16string_view subKey)
{
    auto segments = SplitKeyPath(subKey);
    if (!segments)
        return ERROR_BAD_PATHNAME;
    return RunCall(key, Access::Write, [&](Store& store, std::int64_t keyId) {
        auto target = store.FindPath(keyId, *segments);
        if (!target)
            return ERROR_FILE_NOT_FOUND;
        // Reached with a path that has no segments, since hive rows have no parent and can't be
        // found as children.
        if (IsHive(*target))
            return ERROR_ACCESS_DENIED;
        store.DeleteKeyTree(*target);
        return ERROR_SUCCESS;
    });
}

// Callers count index up from 0 until ERROR_NO_MORE_ITEMS. Each call is its own transaction, so
// changes between calls show: after deleting the key at index 0, the former index 1 is the new 0
// and going on with 1 skips it.
LONG RegEnumKeyEx(HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD*, char16_t*, DWORD*, void*)
{
    if (!name || !nameLength)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string> names;
    LONG status = RunCall(key, Access::Read, [&](Store& store, std::int64_t keyId) {
        names = store.ChildNames(keyId, index);
        return names.empty() ? ERROR_NO_MORE_ITEMS : ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS)
        return status;
    return CopyName(names.front(), name, nameLength);
}

LONG RegEnumValue(HKEY key, DWORD index, char16_t* valueName, DWORD* valueNameLength, DWORD*, DWORD* type, BYTE* data,
    DWORD* dataSize)
{
    if (!valueName || !valueNameLength || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    std::vector<RegistryValue> values;
    LONG status = RunCall(key, Access::Read, [&](Store& store, std::int64_t keyId) {
        values = store.Values(keyId, index);
        return values.empty() ? ERROR_NO_MORE_ITEMS : ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS)
        return status;
    // The name goes first; when it does not fit, type and data size are not written. When only the
    // data does not fit, *valueNameLength has already become the name's length without terminator,
    // so a caller must set it to the buffer size again before retrying.
    LONG nameStatus = CopyName(values.front().name, valueName, valueNameLength);
    if (nameStatus != ERROR_SUCCESS)
        return nameStatus;
    return CopyData(values.front(), type, data, dataSize);
}

// --- ScopedRegistryKey ---------------------------------------------------------------------

ScopedRegistryKey& ScopedRegistryKey::operator=(ScopedRegistryKey&& other) noexcept
{
    // Without this test, assigning a key to itself would close it and then lose it.
    if (this != &other) {
        Reset();
        m_key = other.m_key;
        other.m_key = nullptr;
    }
    return *this;
}

// Gives the address to pass as the result of RegOpenKeyEx or RegCreateKeyEx. The held key is
// closed first, since those calls overwrite the pointer and the old handle would leak.
HKEY* ScopedRegistryKey::Receive()
{
    Reset();
    return &m_key;
}

void ScopedRegistryKey::Reset()
{
    if (m_key)
        RegCloseKey(m_key);
    m_key = nullptr;
}

// --- Typed helpers -------------------------------------------------------------------------

std::optional<RegistryValue> RegistryReadValue(HKEY root, std::u16string_view keyPath, std::u16string_view valueName)
{
    auto segments = SplitKeyPath(keyPath);
    if (!segments)
        return std::nullopt;
    std::optional<RegistryValue> value;
    // The status is not needed: value is filled only when the lookup worked, so a missing key, a
    // missing value and a store failure all come back as no value.
    RunCall(root, Access::Read, [&](Store& store, std::int64_t keyId) {
        if (auto target = store.FindPath(keyId, *segments))
            value = store.FindValue(*target, valueName);
        return value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    return value;
}

std::optional<DWORD> RegistryReadDword(HKEY root, std::u16string_view keyPath, std::u16string_view valueName)
{
    auto value = RegistryReadValue(root, keyPath, valueName);
    // The size is checked as well as the type, because RegSetValueEx stores REG_DWORD data of any
    // length and the copy below reads exactly sizeof(DWORD) bytes.
    if (!value || value->type != REG_DWORD || value->data.size() != sizeof(DWORD))
        return std::nullopt;
    DWORD number = 0;
    std::memcpy(&number, value->data.data(), sizeof number);
    return number;
}

std::optional<std::u16string> RegistryReadString(HKEY root, std::u16string_view keyPath, std::u16string_view valueName)
{
    auto value = RegistryReadValue(root, keyPath, valueName);
    if (!value || value->type != REG_SZ)
        return std::nullopt;
    // An odd last byte is dropped: 7 bytes give 3 characters.
    std::u16string text(value->data.size() / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), value->data.data(), text.size() * 2);
    // Cuts at the first zero character. "AB" stored with its terminator is 6 bytes, so 3
    // characters, and is cut to 2. Without a terminator find returns npos and the minimum keeps
    // the full length.
    text.resize(std::min(text.size(), text.find(u'\0')));
    return text;
}

bool RegistryWriteValue(HKEY root, std::u16string_view keyPath, std::u16string_view valueName, DWORD type,
    const std::vector<BYTE>& data)
{
    auto segments = SplitKeyPath(keyPath);
    if (!segments)
        return false;
    // Creating the path and setting the value are one transaction; if the value can't be written,
    // the new keys are gone too.
    LONG status = RunCall(root, Access::Write, [&](Store& store, std::int64_t keyId) {
        auto target = store.CreatePath(keyId, *segments).first;
        store.SetValue(target, valueName, type, data.data(), data.size());
        return ERROR_SUCCESS;
    });
    return status == ERROR_SUCCESS;
}

// The number is stored in the machine's own byte order, as RegistryReadDword reads it back.
RegistryValue RegistryDwordValue(std::u16string_view name, DWORD value)
{
    RegistryValue result { std::u16string(name), REG_DWORD, std::vector<BYTE>(sizeof value) };
    std::memcpy(result.data.data(), &value, sizeof value);
    return result;
}

// The data includes the terminator: "AB" takes (2 + 1) * 2 = 6 bytes.
RegistryValue RegistryStringValue(std::u16string_view name, std::u16string_view text)
{
    // The terminator stays zero.
    RegistryValue result { std::u16string(name), REG_SZ, std::vector<BYTE>((text.size() + 1) * 2, 0) };
    if (!text.empty())
        std::memcpy(result.data.data(), text.data(), text.size() * 2);
    return result;
}

bool RegistryWriteDword(HKEY root, std::u16string_view keyPath, std::u16string_view valueName, DWORD value)
{
    return RegistryWriteValue(root, keyPath, valueName, REG_DWORD, RegistryDwordValue(valueName, value).data);
}

bool RegistryWriteString(HKEY root, std::u16string_view keyPath, std::u16string_view valueName, std::u16string_view text)
{
    return RegistryWriteValue(root, keyPath, valueName, REG_SZ, RegistryStringValue(valueName, text).data);
}

// Swaps the whole content of a key in one transaction, so other processes see the old values or
// the new ones and no mixture.
bool RegistryReplaceKey(HKEY root, std::u16string_view keyPath, const std::vector<RegistryValue>& values)
{
    auto segments = SplitKeyPath(keyPath);
    // A path without segments would name root itself, which this call does not replace.
    if (!segments || segments->empty())
        return false;
    LONG status = RunCall(root, Access::Write, [&](Store& store, std::int64_t keyId) {
        if (auto existing = store.FindPath(keyId, *segments)) {
            if (IsHive(*existing))
                return ERROR_ACCESS_DENIED;
            // Subkeys are lost as well, and the key created next has a new id, so handles opened
            // on the old one return ERROR_KEY_DELETED.
            store.DeleteKeyTree(*existing);
        }
        auto target = store.CreatePath(keyId, *segments).first;
        // When two values have names that differ only in case, the later one's type and data win
        // under the earlier one's name.
        for (const RegistryValue& value : values)
            store.SetValue(target, value.name, value.type, value.data.data(), value.data.size());
        return ERROR_SUCCESS;
    });
    return status == ERROR_SUCCESS;
}

bool RegistryCompareAndSetDword(HKEY root, std::u16string_view keyPath, std::u16string_view valueName,
    DWORD expected, DWORD desired)
{
    auto segments = SplitKeyPath(keyPath);
    if (!segments)
        return false;
    // Reading, comparing and writing happen under the write lock taken when the transaction
    // begins, so of two processes expecting the same old value only the first succeeds, unless it
    // wrote that same value again.
    LONG status = RunCall(root, Access::Write, [&](Store& store, std::int64_t keyId) {
        auto target = store.FindPath(keyId, *segments);
        if (!target)
            return ERROR_FILE_NOT_FOUND;
        auto value = store.FindValue(*target, valueName);
        DWORD current = 0;
        // A missing value is not taken as 0: it fails the call, even when expected is 0.
        if (!value || value->type != REG_DWORD || value->data.size() != sizeof current)
            return ERROR_FILE_NOT_FOUND;
        std::memcpy(&current, value->data.data(), sizeof current);
        if (current != expected)
            return ERROR_FILE_NOT_FOUND;
        store.SetValue(*target, value->name, REG_DWORD, reinterpret_cast<const BYTE*>(&desired), sizeof desired);
        return ERROR_SUCCESS;
    });
    return status == ERROR_SUCCESS;
}

bool RegistryDeleteValue(HKEY root, std::u16string_view keyPath, std::u16string_view valueName)
{
    auto segments = SplitKeyPath(keyPath);
    if (!segments)
        return false;
    LONG status = RunCall(root, Access::Write, [&](Store& store, std::int64_t keyId) {
        auto target = store.FindPath(keyId, *segments);
        return target && store.DeleteValue(*target, valueName) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    return status == ERROR_SUCCESS;
}

// Includes all subkeys, as RegDeleteKey does; false also when there was no such key.
bool RegistryDeleteKey(HKEY root, std::u16string_view keyPath)
{
    return RegDeleteKey(root, keyPath) == ERROR_SUCCESS;
}

bool RegistryKeyExists(HKEY root, std::u16string_view keyPath)
{
    auto segments = SplitKeyPath(keyPath);
    if (!segments)
        return false;
    // False covers a store that can't be read as well as a missing key. For a hive with an empty
    // path the answer is true even before a store exists.
    LONG status = RunCall(root, Access::Read, [&](Store& store, std::int64_t keyId) {
        return store.FindPath(keyId, *segments) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    return status == ERROR_SUCCESS;
}

// Returned in order of creation. An empty list can mean a malformed path, a missing key, a store
// failure or a key without subkeys.
std::vector<std::u16string> RegistrySubkeyNames(HKEY root, std::u16string_view keyPath)
{
    auto segments = SplitKeyPath(keyPath);
    std::vector<std::u16string> names;
    if (!segments)
        return names;
    RunCall(root, Access::Read, [&](Store& store, std::int64_t keyId) {
        if (auto target = store.FindPath(keyId, *segments))
            names = store.ChildNames(*target);
        return ERROR_SUCCESS;
    });
    return names;
}

std::vector<RegistryValue> RegistryValues(HKEY root, std::u16string_view keyPath)
{
    auto segments = SplitKeyPath(keyPath);
    std::vector<RegistryValue> values;
    if (!segments)
        return values;
    // As with the subkey names, the status is dropped and the list stays empty when the key is
    // missing or the read fails.
    RunCall(root, Access::Read, [&](Store& store, std::int64_t keyId) {
        if (auto target = store.FindPath(keyId, *segments))
            values = store.Values(*target);
        return ERROR_SUCCESS;
    });
    return values;
}
