#pragma once
// The one door to SQLite: a connection and a prepared statement over SQLite's UTF-16
// interface. Parameters and columns are 0-based; dates travel as stored seconds since
// 2001-01-01. Nothing throws: failures give false (or the empty value) and a last error
// text, and the SQLite result code of the last operation stays readable so that callers
// can tell a damaged or full disk from a statement that simply failed.

#include "platform/core/Types.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// True for the result codes that mean the file or the machine is in trouble (disk full,
// I/O error, corrupt or not a database, read-only, out of memory), as opposed to a
// statement that failed on its own.
bool IsSeriousSqliteFailure(int resultCode);
// True for SQLITE_BUSY and SQLITE_LOCKED: another client of the file held it past the busy
// time-out.
bool IsBusySqliteFailure(int resultCode);

class SqliteDatabase {
public:
    // How Open treats a missing file.
    enum class OpenMode {
        CreateIfMissing,   // sqlite3_open16: a missing file becomes a new UTF-16 database
        ExistingOnly,      // sqlite3_open_v2 with SQLITE_OPEN_READWRITE: a missing file fails
    };

    SqliteDatabase() = default;
    virtual ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Closes an open connection first (false when that fails), deletes the file when
    // deleteFirst is set, then opens it.
    [[nodiscard]] bool Open(std::u16string_view path, bool deleteFirst, OpenMode mode = OpenMode::CreateIfMissing);
    // False while statements of the connection are not finalised; the connection stays.
    bool Close();
    // Runs one statement; a row it yields is dropped.
    bool Exec(std::u16string_view sql);
    bool BeginTransaction();    // "Begin Transaction"
    bool CommitTransaction();   // "Commit Transaction"
    // What SQLite itself says: false once it has ended a transaction on its own (disk full,
    // I/O error, corruption), whatever the caller believes.
    bool InTransaction() const;
    // How long a statement waits for another client's lock before it fails with SQLITE_BUSY.
    void SetBusyTimeout(int milliseconds);

    bool IsOpen() const { return m_isOpen; }
    sqlite3* Handle() const { return m_handle; }
    const std::u16string& LastError() const { return m_lastError; }
    // The SQLite result code of the last operation (SQLITE_OK after a success).
    int LastResultCode() const { return m_lastResultCode; }
    bool IsSeriousFailure() const { return IsSeriousSqliteFailure(m_lastResultCode); }

private:
    void BeginOperation();
    bool Fail(int resultCode, std::u16string message, std::u16string_view sql = {});

    sqlite3* m_handle = nullptr;
    bool m_isOpen = false;
    std::u16string m_lastError;
    int m_lastResultCode = 0;
};

class SqliteStatement {
public:
    SqliteStatement() = default;
    virtual ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // False without a database, or when SQLite refuses the text; a statement held before is
    // finalised first.
    [[nodiscard]] bool Prepare(std::u16string_view sql, SqliteDatabase* database);
    // Steps once: true when a row is ready for the get family, false when done or failed.
    bool Next();
    // Steps once and resets so the statement can run again with its bindings; true when the
    // step gave a row or finished.
    bool Execute();
    // True when there was a statement to finalise.
    bool Finalize();

    bool BindChar(int index, std::int8_t value);
    bool BindBool(int index, bool value);
    bool BindShort(int index, std::int16_t value);
    bool BindInt(int index, std::int32_t value);
    bool BindDouble(int index, double value);
    // An empty text binds as "", never as NULL.
    bool BindText(int index, std::u16string_view value);
    bool BindDate(int index, const SYSTEMTIME& value);

    std::int8_t GetChar(int column);
    // True only when the column holds exactly 1.
    bool GetBool(int column);
    std::int16_t GetShort(int column);
    std::int32_t GetInt(int column);
    std::int64_t GetInt64(int column);
    double GetDouble(int column);
    // NULL gives "".
    std::u16string GetText(int column);
    // 0 or NULL gives 1900-01-01 00:00:00; without a row every field is 0.
    SYSTEMTIME GetDate(int column);

    bool HasRow() const { return m_hasRow; }
    sqlite3_stmt* Handle() const { return m_handle; }
    const std::u16string& LastError() const { return m_lastError; }
    int LastResultCode() const { return m_lastResultCode; }
    // True when the last operation did not fail: a Next that returned false then means the
    // rows ran out, not that reading them stopped early.
    bool LastOperationSucceeded() const;
    bool IsSeriousFailure() const { return IsSeriousSqliteFailure(m_lastResultCode); }

private:
    void BeginOperation();
    // The statement's own connection and text are logged when it has them.
    bool Fail(int resultCode, std::u16string message, sqlite3* connection = nullptr, std::string_view sql = {});
    bool Bound(int resultCode);
    bool CanRead();
    bool Step(bool resetAfter);

    sqlite3_stmt* m_handle = nullptr;
    std::u16string m_lastError;
    int m_lastResultCode = 0;
    bool m_hasRow = false;
};
