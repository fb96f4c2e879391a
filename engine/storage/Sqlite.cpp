/*
 * Wraps one SQLite connection and one prepared statement, turning result codes into true or false
 * plus a remembered error. Public calls that reach SQLite start by clearing that error, the binds
 * excepted, and failures pass through Fail, which logs them before storing them. A statement is
 * prepared against an open database, bound, then run with Execute, or stepped with Next while the
 * get family reads the current row. Statements must be finalised before Close can succeed.
 */
#include "engine/storage/Sqlite.h"

#include "engine/system/TimeHelpers.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"

#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr std::u16string_view kStepError = u"Error: could not step(execute) statement";

std::u16string PrepareError(int resultCode)
{
    return Format("Error: could not prepare statement: %d", resultCode);
}

// The one place that reports SQLite failures: a short line on stderr with SQLite's own
// explanation and the start of the failing statement.
void LogFailure(int resultCode, sqlite3* connection, std::u16string_view message, std::string_view sql)
{
    // Without a connection there is no recent message to ask for, so only the general text for the
    // code is shown.
    const char* detail = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(resultCode);
    constexpr std::size_t kShownSql = 200;
    std::string shown(sql.substr(0, kShownSql));
    std::fprintf(stderr, "SQLite: %s (%d: %s)%s%s%s\n", ToUtf8(message).c_str(), resultCode, detail,
        shown.empty() ? "" : " in: ", shown.c_str(), sql.size() > kShownSql ? "..." : "");
}

// SQLite reads UTF-16 text up to an explicit byte length; an empty view may have no data.
const char16_t* TextData(std::u16string_view text)
{
    // A null pointer would make sqlite3_bind_text16 store NULL instead of an empty text.
    return text.data() ? text.data() : u"";
}

int ByteLength(std::u16string_view text)
{
    return int(text.size() * sizeof(char16_t));
}

} // namespace

bool IsSeriousSqliteFailure(int resultCode)
{
    // Extended codes carry the primary code in their low byte: SQLITE_IOERR_READ is 266, and 266 &
    // 0xFF is 10, SQLITE_IOERR.
    switch (resultCode & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_READONLY:
    case SQLITE_NOMEM:
        return true;
    default:
        return false;
    }
}

bool IsBusySqliteFailure(int resultCode)
{
    const int primary = resultCode & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// --- SqliteDatabase ------------------------------------------------------------------------

SqliteDatabase::~SqliteDatabase()
{
    // close_v2 frees the connection once statements still alive are finalised.
    if (m_handle)
        sqlite3_close_v2(m_handle);
}

void SqliteDatabase::BeginOperation()
{
    m_lastError.clear();
    m_lastResultCode = SQLITE_OK;
}

bool SqliteDatabase::Fail(int resultCode, std::u16string message, std::u16string_view sql)
{
    // Logging goes first: sqlite3_errmsg describes the connection's most recent call, and message
    // is moved from below.
    LogFailure(resultCode, m_handle, message, ToUtf8(sql));
    m_lastError = std::move(message);
    m_lastResultCode = resultCode;
    return false;
}

bool SqliteDatabase::Open(std::u16string_view path, bool deleteFirst, OpenMode mode)
{
    BeginOperation();
    // A connection left by a failed open is closed here too.
    if (m_handle && !Close())
        return false;
    if (deleteFirst)
        DeleteFile(path);
    int resultCode;
    if (mode == OpenMode::CreateIfMissing) {
        // sqlite3_open16 reads up to a terminating zero, which a view does not promise.
        std::u16string terminated(path);
        resultCode = sqlite3_open16(terminated.c_str(), &m_handle);
    } else {
        // SQLite has no UTF-16 form of open_v2; the native path is UTF-8.
        resultCode = sqlite3_open_v2(NativePath(path).c_str(), &m_handle, SQLITE_OPEN_READWRITE, nullptr);
    }
    // SQLite usually hands back a connection even when opening fails. It stays in m_handle so that
    // Fail can read its message; the next Open or the destructor closes it. The path takes the
    // place of the SQL text in the log.
    if (resultCode != SQLITE_OK)
        return Fail(resultCode, u"Error: failed to Open database.", path);
    m_isOpen = true;
    return true;
}

bool SqliteDatabase::Close()
{
    BeginOperation();
    if (!m_handle)
        return true;
    // Unlike close_v2 in the destructor, sqlite3_close refuses with SQLITE_BUSY while statements
    // live, so the handle is kept and Close can be tried again.
    int resultCode = sqlite3_close(m_handle);
    if (resultCode != SQLITE_OK)
        return Fail(resultCode, u"Error: failed to Close database.");
    m_handle = nullptr;
    m_isOpen = false;
    return true;
}

bool SqliteDatabase::Exec(std::u16string_view sql)
{
    BeginOperation();
    if (!m_handle)
        return false;
    sqlite3_stmt* statement = nullptr;
    // Only the first statement in the text is compiled; the null tail pointer means that what
    // follows it is ignored.
    int resultCode = sqlite3_prepare16_v2(m_handle, TextData(sql), ByteLength(sql), &statement, nullptr);
    if (resultCode != SQLITE_OK)
        return Fail(resultCode, PrepareError(resultCode), sql);
    if (!statement)   // only blanks or a comment
        return true;
    resultCode = sqlite3_step(statement);
    // Finalised before the result is judged, so that a failed statement does not keep the
    // connection from closing.
    sqlite3_finalize(statement);
    if (resultCode == SQLITE_ROW || resultCode == SQLITE_DONE)
        return true;
    return Fail(resultCode, std::u16string(kStepError), sql);
}

bool SqliteDatabase::BeginTransaction()
{
    // SQLite defers the locks to the first read or write, so a busy file shows up in a later
    // statement rather than here.
    return Exec(u"Begin Transaction");
}

bool SqliteDatabase::CommitTransaction()
{
    return Exec(u"Commit Transaction");
}

bool SqliteDatabase::InTransaction() const
{
    return m_handle && sqlite3_get_autocommit(m_handle) == 0;
}

void SqliteDatabase::SetBusyTimeout(int milliseconds)
{
    // The time-out belongs to the connection: set it after Open, and again after each reopening.
    if (m_handle)
        sqlite3_busy_timeout(m_handle, milliseconds);
}

// --- SqliteStatement -----------------------------------------------------------------------

SqliteStatement::~SqliteStatement()
{
    if (m_handle)
        sqlite3_finalize(m_handle);
}

void SqliteStatement::BeginOperation()
{
    m_lastError.clear();
    m_lastResultCode = SQLITE_OK;
}

bool SqliteStatement::Fail(int resultCode, std::u16string message, sqlite3* connection, std::string_view sql)
{
    // A live statement knows its own connection and text. The arguments count only when there is
    // none, as after a failed Prepare.
    if (m_handle) {
        connection = sqlite3_db_handle(m_handle);
        sql = sqlite3_sql(m_handle);
    }
    LogFailure(resultCode, connection, message, sql);
    m_lastError = std::move(message);
    m_lastResultCode = resultCode;
    return false;
}

bool SqliteStatement::Prepare(std::u16string_view sql, SqliteDatabase* database)
{
    BeginOperation();
    if (!database)
        return false;
    // The result is ignored, since false only means that no earlier statement was held.
    Finalize();
    m_hasRow = false;
    // Without a connection SQLite would be handed a null handle; that is its misuse case.
    int resultCode = SQLITE_MISUSE;
    if (database->Handle())
        resultCode = sqlite3_prepare16_v2(database->Handle(), TextData(sql), ByteLength(sql), &m_handle, nullptr);
    if (resultCode != SQLITE_OK) {
        m_handle = nullptr;
        return Fail(resultCode, PrepareError(resultCode), database->Handle(), ToUtf8(sql));
    }
    return true;
}

bool SqliteStatement::Step(bool resetAfter)
{
    BeginOperation();
    if (!m_handle)
        return false;
    m_hasRow = false;
    int resultCode = sqlite3_step(m_handle);
    // The reset keeps the bindings and lets new ones be set; SQLite refuses to bind to a statement
    // that has been stepped and not reset.
    if (resetAfter)
        sqlite3_reset(m_handle);
    m_hasRow = resultCode == SQLITE_ROW;
    if (resultCode == SQLITE_ROW || resultCode == SQLITE_DONE)
        return true;
    return Fail(resultCode, std::u16string(kStepError));
}

bool SqliteStatement::LastOperationSucceeded() const
{
    return m_lastResultCode == SQLITE_OK;
}

bool SqliteStatement::Next()
{
    // At the end of the rows Step still gives true, so m_hasRow is what ends a caller's loop.
    return Step(false) && m_hasRow;
}

bool SqliteStatement::Execute()
{
    return Step(true);
}

bool SqliteStatement::Finalize()
{
    BeginOperation();
    if (!m_handle)
        return false;
    // sqlite3_finalize would only repeat the error of the last step, which Step has already
    // reported.
    sqlite3_finalize(m_handle);
    m_handle = nullptr;
    m_hasRow = false;
    return true;
}

bool SqliteStatement::Bound(int resultCode)
{
    // A bind that succeeds leaves an earlier failure in place, so after a series of binds the last
    // failed one can still be read, until the next step or get clears it.
    if (resultCode == SQLITE_OK)
        return true;
    return Fail(resultCode, Format("%d ", resultCode));
}

bool SqliteStatement::BindChar(int index, std::int8_t value)
{
    return BindInt(index, value);
}

bool SqliteStatement::BindBool(int index, bool value)
{
    return BindInt(index, value ? 1 : 0);
}

bool SqliteStatement::BindShort(int index, std::int16_t value)
{
    return BindInt(index, value);
}

bool SqliteStatement::BindInt(int index, std::int32_t value)
{
    // Parameters count from 1 in SQLite, so index 0 becomes parameter 1. Columns count from 0
    // there too, so the get family passes them on unchanged.
    return Bound(m_handle ? sqlite3_bind_int(m_handle, index + 1, value) : SQLITE_MISUSE);
}

bool SqliteStatement::BindDouble(int index, double value)
{
    return Bound(m_handle ? sqlite3_bind_double(m_handle, index + 1, value) : SQLITE_MISUSE);
}

bool SqliteStatement::BindText(int index, std::u16string_view value)
{
    if (!m_handle)
        return Bound(SQLITE_MISUSE);
    // SQLITE_TRANSIENT has SQLite copy the text before returning, so the caller's buffer may go
    // before the step.
    return Bound(sqlite3_bind_text16(m_handle, index + 1, TextData(value), ByteLength(value), SQLITE_TRANSIENT));
}

bool SqliteStatement::BindDate(int index, const SYSTEMTIME& value)
{
    return BindInt(index, SystemTimeToSeconds(value));
}

bool SqliteStatement::CanRead()
{
    // A get clears the last error too, so LastOperationSucceeded must be asked right after Next,
    // before any column is read.
    BeginOperation();
    return m_handle && m_hasRow;
}

std::int8_t SqliteStatement::GetChar(int column)
{
    // Only the low 8 bits are kept: a stored 300 reads as 44.
    return CanRead() ? std::int8_t(sqlite3_column_int(m_handle, column)) : 0;
}

bool SqliteStatement::GetBool(int column)
{
    return CanRead() && sqlite3_column_int(m_handle, column) == 1;
}

std::int16_t SqliteStatement::GetShort(int column)
{
    return CanRead() ? std::int16_t(sqlite3_column_int(m_handle, column)) : 0;
}

std::int32_t SqliteStatement::GetInt(int column)
{
    return CanRead() ? sqlite3_column_int(m_handle, column) : 0;
}

std::int64_t SqliteStatement::GetInt64(int column)
{
    // For values past 32 bits, of which GetInt keeps the low half: 4294967297 would read as 1
    // there.
    return CanRead() ? sqlite3_column_int64(m_handle, column) : 0;
}

double SqliteStatement::GetDouble(int column)
{
    return CanRead() ? sqlite3_column_double(m_handle, column) : 0;
}

std::u16string SqliteStatement::GetText(int column)
{
    if (!CanRead())
        return u"";
    auto text = static_cast<const char16_t*>(sqlite3_column_text16(m_handle, column));
    if (!text)
        return u"";
    // The length is asked after the text, once the column has been converted to UTF-16, and is in
    // bytes: 8 bytes make 4 units. The copy is needed because SQLite's buffer lasts only until the
    // next step.
    return std::u16string(text, std::size_t(sqlite3_column_bytes16(m_handle, column)) / sizeof(char16_t));
}

SYSTEMTIME SqliteStatement::GetDate(int column)
{
    if (!CanRead())
        return {};
    // sqlite3_column_int reads NULL as 0, so both take the same path.
    return SecondsToSystemTime(sqlite3_column_int(m_handle, column), true);
}
