#pragma once
// Helpers of the database tests: a device folder with a fresh database file, a scripted
// message-box responder, and direct reads and writes of the file that bypass CFeedDatabase.

#include "engine/storage/Sqlite.h"
#include "engine/database/FeedDatabase.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

using Row = std::vector<std::u16string>;

// Every row of a query on a connection of its own, each column as text ("" for NULL).
inline std::vector<Row> QueryRows(const std::u16string& path, const std::u16string& sql)
{
    SqliteDatabase database;
    std::vector<Row> rows;
    if (!database.Open(path, false, SqliteDatabase::OpenMode::ExistingOnly)) {
        ADD_FAILURE() << "cannot open " << ToUtf8(path);
        return rows;
    }
    SqliteStatement statement;
    if (!statement.Prepare(sql, &database)) {
        ADD_FAILURE() << "cannot prepare " << ToUtf8(sql);
        return rows;
    }
    while (statement.Next()) {
        Row row;
        for (int column = 0; column < sqlite3_column_count(statement.Handle()); ++column)
            row.push_back(statement.GetText(column));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The first column of the first row, or "<none>".
inline std::u16string QueryText(const std::u16string& path, const std::u16string& sql)
{
    auto rows = QueryRows(path, sql);
    return rows.empty() || rows[0].empty() ? u"<none>" : rows[0][0];
}

inline int QueryInt(const std::u16string& path, const std::u16string& sql)
{
    return static_cast<int>(ParseLeadingInteger(QueryText(path, sql)).value_or(-999999));
}

// Runs statements in one transaction on a connection of their own; fails the test when one
// fails.
inline void ExecuteRaw(const std::u16string& path, const std::vector<std::u16string>& statements)
{
    SqliteDatabase database;
    ASSERT_TRUE(database.Open(path, false, SqliteDatabase::OpenMode::ExistingOnly));
    ASSERT_TRUE(database.BeginTransaction());
    for (const auto& sql : statements)
        ASSERT_TRUE(database.Exec(sql)) << ToUtf8(sql) << ": " << ToUtf8(database.LastError());
    ASSERT_TRUE(database.CommitTransaction());
}

inline std::u16string IntegrityCheck(const std::u16string& path)
{
    return QueryText(path, u"PRAGMA integrity_check");
}

// Installs a scripted responder for the life of the object.
class ScopedResponder final {
public:
    ScopedResponder() { SetMessageBoxResponder(&m_responder); }
    ~ScopedResponder() { SetMessageBoxResponder(nullptr); }
    ScriptedResponder& operator*() { return m_responder; }
    ScriptedResponder* operator->() { return &m_responder; }

private:
    ScriptedResponder m_responder;
};

// Replaces the free-space measurement of CreateDatabase for the life of the object.
class ScopedFreeSpace final {
public:
    explicit ScopedFreeSpace(std::optional<double> freeKB)
    {
        CFeedDatabase::SetFreeSpaceQuery([freeKB](std::u16string_view) { return freeKB; });
    }
    ~ScopedFreeSpace() { CFeedDatabase::SetFreeSpaceQuery(nullptr); }
};

// A device folder of its own and a new database file in it.
class DatabaseFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_device.Folder().File16("rss.rsdb");
        ASSERT_TRUE(CFeedDatabase::CreateDatabase(m_path, false, false));
    }

    TemporaryDeviceFolder m_device;
    ScopedResponder m_responder;
    std::u16string m_path;
};
