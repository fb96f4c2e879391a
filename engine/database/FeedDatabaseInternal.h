#pragma once
// Pieces shared by the files of CFeedDatabase: statements that tell a skipped statement from
// a database in trouble, the transaction guard, and the frame of every operation.

#include "engine/database/FeedDatabase.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Thrown inside an operation when a statement failed in a way that puts the file in doubt
// (disk full, I/O error, corrupt, read-only, out of memory) or the transaction could not be
// begun. RunOperation turns it into the operation's failed result.
class DatabaseTrouble final : public std::runtime_error {
public:
    explicit DatabaseTrouble(const std::string& what) : std::runtime_error(what) { }
};

// One statement on the object's connection. A query that SQLite refuses is skipped quietly,
// as the database code always did. A write that SQLite refuses, or any statement that fails
// because the file is in doubt (see IsSeriousSqliteFailure) or another client of the file
// kept it locked past the busy time-out, throws DatabaseTrouble: an operation never reports
// success for writes that were not made. Every failure also tells the object, which re-reads
// whether SQLite ended the open transaction by itself.
class DatabaseStatement final {
public:
    DatabaseStatement(CFeedDatabase& database, std::u16string_view sql);
    DatabaseStatement(const DatabaseStatement&) = delete;
    DatabaseStatement& operator=(const DatabaseStatement&) = delete;

    bool Prepared() const { return m_prepared; }
    // True while a row is ready.
    bool Next();
    // Runs an insert, update or delete: true, or DatabaseTrouble thrown when it was refused or
    // failed.
    bool Execute();
    SqliteStatement& operator*() { return m_statement; }
    SqliteStatement* operator->() { return &m_statement; }

private:
    // Tells the object of a failure and throws when the failure must end the operation.
    void Failed(bool isWrite);

    CFeedDatabase& m_database;
    SqliteStatement m_statement;
    bool m_prepared = false;
};

// Prepares and runs one statement without rows: true, or a refused or failed one throws.
bool ExecuteSql(CFeedDatabase& database, std::u16string_view sql);

// What a transaction guard does with the writes of an operation that fails.
enum class OnFailure {
    Commit,     // keep what was done: the update operations' rule
    RollBack,   // undo the whole operation, also inside a caller's transaction (a savepoint)
};

// Begins a transaction when none is open and commits only the one it began, so an operation
// called inside a caller's transaction never ends it. With OnFailure::RollBack an operation
// inside a caller's transaction runs in a savepoint of its own, so that it can be undone alone.
class DatabaseTransaction final {
public:
    explicit DatabaseTransaction(CFeedDatabase& database, OnFailure onFailure = OnFailure::Commit);
    // Left without Commit (a failure): what was done is committed (or rolled back when even
    // that fails), or undone with OnFailure::RollBack.
    ~DatabaseTransaction();
    DatabaseTransaction(const DatabaseTransaction&) = delete;
    DatabaseTransaction& operator=(const DatabaseTransaction&) = delete;

    // True when the transaction or savepoint this guard began was committed, or when it began
    // none. A failed commit is rolled back and gives false.
    [[nodiscard]] bool Commit();

private:
    void Abandon();

    CFeedDatabase& m_database;
    OnFailure m_onFailure;
    bool m_began = false;
    bool m_savepoint = false;
};

template<typename Result, typename Body>
Result CFeedDatabase::RunOperation(Result failed, Body body)
{
    DatabaseLockGuard lock(*this);
    if (!lock)
        return failed;
    try {
        return body();
    } catch (const std::exception&) {
        // DatabaseTrouble, or the library running out of memory: the guards have already
        // ended the operation's transaction.
        return failed;
    }
}

// An enclosure row as the file it names.
struct EnclosureFile {
    DWORD feedItemId = 0;
    std::u16string link;
    std::u16string folder;   // EnclosureFolderName of the feed's stored title, "rss" without a feed
    std::u16string Path() const;
};

// The enclosure rows that the condition on FeedItemAudioData selects, read now (under the
// caller's lock), whatever the audio cache holds.
std::vector<EnclosureFile> ReadEnclosureFiles(CFeedDatabase& database, std::u16string_view condition);

// An identifier as SQL text, written as the 32-bit signed binding stores it.
std::u16string SqlId(DWORD id);
