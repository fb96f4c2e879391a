#pragma once
// Pieces shared by the files of CFeedDatabase: statements that tell a skipped statement from
// a database in trouble, the transaction guard, and the frame of every operation.

#include "engine/database/FeedDatabase.h"

#include <stdexcept>
#include <string>
#include <string_view>

// Thrown inside an operation when a statement failed in a way that puts the file in doubt
// (disk full, I/O error, corrupt, read-only, out of memory) or the transaction could not be
// begun. RunOperation turns it into the operation's failed result.
class DatabaseTrouble final : public std::runtime_error {
public:
    explicit DatabaseTrouble(const std::string& what) : std::runtime_error(what) { }
};

// One statement on the object's connection. A statement that SQLite refuses or that fails
// on its own is skipped quietly, as the database code always did; a failure that puts the
// database in doubt throws DatabaseTrouble.
class DatabaseStatement final {
public:
    DatabaseStatement(CFeedDatabase& database, std::u16string_view sql);
    DatabaseStatement(const DatabaseStatement&) = delete;
    DatabaseStatement& operator=(const DatabaseStatement&) = delete;

    bool Prepared() const { return m_prepared; }
    // True while a row is ready.
    bool Next();
    // Runs an insert, update or delete; false when it failed on its own.
    bool Execute();
    SqliteStatement& operator*() { return m_statement; }
    SqliteStatement* operator->() { return &m_statement; }

private:
    void ThrowWhenSerious() const;

    SqliteStatement m_statement;
    bool m_prepared = false;
};

// Prepares and runs one statement without rows; skipped quietly unless serious.
bool ExecuteSql(CFeedDatabase& database, std::u16string_view sql);

// Begins a transaction when none is open and commits only the one it began, so an operation
// called inside a caller's transaction never ends it.
class DatabaseTransaction final {
public:
    explicit DatabaseTransaction(CFeedDatabase& database);
    // Left without Commit (a failure): what was done is committed, or rolled back when even
    // that fails.
    ~DatabaseTransaction();
    DatabaseTransaction(const DatabaseTransaction&) = delete;
    DatabaseTransaction& operator=(const DatabaseTransaction&) = delete;

    // True when the transaction this guard began was committed, or when it began none.
    // A failed commit is rolled back and gives false.
    [[nodiscard]] bool Commit();

private:
    CFeedDatabase& m_database;
    bool m_began = false;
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

// An identifier as SQL text, written as the 32-bit signed binding stores it.
std::u16string SqlId(DWORD id);
