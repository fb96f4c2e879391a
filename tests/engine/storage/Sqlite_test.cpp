/*
 * Runs the SQLite wrapper against real database files and pins down what its callers may rely on:
 * how values convert, how statements step and reset, which texts and codes failures leave, and
 * when a connection opens or closes. Tests start from a database holding one empty table, Rows.
 * Values mostly go in through a bound insert and come back through a fresh select, so a test sees
 * what SQLite stored rather than what was passed in. Bind positions and column numbers both count
 * from 0 here, although SQLite itself numbers parameters from 1.
 */
#include "engine/storage/Sqlite.h"

#include "engine/system/TimeHelpers.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "tests/platform/core/TimeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

// The fixture owns a new folder and an open database for each test. Its helpers use ASSERT, which
// leaves only the helper: after a failure in one, the calling test carries on with its next line.
class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_database.Open(m_folder.File16("test.rsdb"), false));
        // Value has no declared type, so SQLite applies no conversion to what is bound and
        // typeof(Value) reports the type the bind really used. With a TEXT or INTEGER column the
        // type checks would prove nothing. Id is the rowid, so an insert that omits it gets a
        // number by itself.
        ASSERT_TRUE(m_database.Exec(u"CREATE TABLE Rows (Id INTEGER PRIMARY KEY, Value)"));
    }

    // Inserts one value through the bind operation given and reads it back.
    template<typename Bind>
    void InsertValue(int id, Bind bind)
    {
        SqliteStatement insert;
        ASSERT_TRUE(insert.Prepare(u"INSERT INTO Rows (Id, Value) VALUES (?, ?)", &m_database));
        ASSERT_TRUE(insert.BindInt(0, id));
        // The id already sits at position 0, so the callback has to fill position 1 and return the
        // bind's own result, which is checked here.
        ASSERT_TRUE(bind(insert));
        ASSERT_TRUE(insert.Execute());
    }

    // A statement positioned on the row with the id; its column 0 is Value, column 1 its type.
    void SelectValue(SqliteStatement& select, int id)
    {
        ASSERT_TRUE(select.Prepare(u"SELECT Value, typeof(Value) FROM Rows WHERE Id = ?", &m_database));
        ASSERT_TRUE(select.BindInt(0, id));
        // The row is left current for the caller to read. A missing id fails here and not later as
        // a misleading empty value.
        ASSERT_TRUE(select.Next());
    }

    TemporaryFolder m_folder;
    // Declared after the folder, so it is destroyed first and the database object is gone before
    // the folder that holds its file.
    SqliteDatabase m_database;
};

TEST_F(SqliteTest, CreatedDatabasesStoreTextAsUtf16)
{
    // SQLite fixes the encoding once the database has content. SetUp has already created a table,
    // so this reads the encoding the file will keep.
    SqliteStatement pragma;
    ASSERT_TRUE(pragma.Prepare(u"PRAGMA encoding", &m_database));
    ASSERT_TRUE(pragma.Next());
    EXPECT_EQ(pragma.GetText(0), u"UTF-16le");
}

TEST_F(SqliteTest, TextsRoundTripEmptyStaysTextAndNullReadsEmpty)
{
    // The type column is what tells an empty text from NULL, because GetText gives an empty string
    // for both. SQLite binds NULL when handed a null text pointer, so the view without data needs
    // its own case.
    struct Case {
        std::u16string_view bound;
        std::u16string_view type;
    } cases[] = {
        { u"", u"text" },
        { std::u16string_view(), u"text" },   // a view without data is still the empty text
        { u"plain", u"text" },
        { u"Café 東京 📰 \U0010FFFF", u"text" },
        { std::u16string_view(u"with\0nul", 8), u"text" },
    };
    int id = 0;
    for (const Case& c : cases) {
        InsertValue(++id, [&c](SqliteStatement& insert) { return insert.BindText(1, c.bound); });
        SqliteStatement select;
        SelectValue(select, id);
        EXPECT_EQ(select.GetText(0), c.bound);
        EXPECT_EQ(select.GetText(1), c.type);
    }
    ASSERT_TRUE(m_database.Exec(u"INSERT INTO Rows (Id, Value) VALUES (100, NULL)"));
    SqliteStatement select;
    SelectValue(select, 100);
    EXPECT_EQ(select.GetText(0), u"");
    // NULL also reads as 0, so a caller cannot tell it from a stored 0 by GetInt.
    EXPECT_EQ(select.GetInt(0), 0);
}

TEST_F(SqliteTest, NumbersKeepTheirWidthAndSign)
{
    InsertValue(1, [](SqliteStatement& s) { return s.BindChar(1, -5); });
    InsertValue(2, [](SqliteStatement& s) { return s.BindShort(1, -30000); });
    InsertValue(3, [](SqliteStatement& s) { return s.BindInt(1, 70000); });
    InsertValue(4, [](SqliteStatement& s) { return s.BindInt(1, 200); });
    InsertValue(5, [](SqliteStatement& s) { return s.BindDouble(1, 2.75); });
    InsertValue(6, [](SqliteStatement& s) { return s.BindBool(1, true); });
    SqliteStatement select;
    // The same statement object is prepared again for each row, so Prepare also has to work on one
    // that already holds a statement with a current row.
    SelectValue(select, 1);
    EXPECT_EQ(select.GetChar(0), -5);
    SelectValue(select, 2);
    EXPECT_EQ(select.GetShort(0), -30000);
    SelectValue(select, 3);
    // A narrow getter keeps the low bits and does not clamp: 70000 - 65536 gives 4464, while
    // GetInt on the same column still gives the full number.
    EXPECT_EQ(select.GetShort(0), std::int16_t(70000 & 0xFFFF));
    EXPECT_EQ(select.GetInt(0), 70000);
    SelectValue(select, 4);
    // 200 is 0xC8, which as a signed 8-bit value is 200 - 256 = -56.
    EXPECT_EQ(select.GetChar(0), -56);
    SelectValue(select, 5);
    EXPECT_DOUBLE_EQ(select.GetDouble(0), 2.75);
    SelectValue(select, 6);
    EXPECT_TRUE(select.GetBool(0));
}

TEST_F(SqliteTest, OnlyOneIsTrue)
{
    // GetBool compares with 1 instead of testing for nonzero, so 2 and -1 are false, as are 0 and
    // NULL.
    ASSERT_TRUE(m_database.Exec(u"INSERT INTO Rows (Id, Value) VALUES (1, 0), (2, 1), (3, 2), (4, -1), (5, NULL)"));
    SqliteStatement select;
    ASSERT_TRUE(select.Prepare(u"SELECT Value FROM Rows ORDER BY Id", &m_database));
    std::vector<bool> values;
    while (select.Next())
        values.push_back(select.GetBool(0));
    EXPECT_EQ(values, (std::vector<bool> { false, true, false, false, false }));
}

TEST_F(SqliteTest, DatesTravelAsSecondsSince2001)
{
    // From 1 January 2001 to 7 September 2002 are 365 + 249 = 614 days; 614 * 86400 + 1 second
    // gives the 53049601 expected below.
    InsertValue(1, [](SqliteStatement& s) { return s.BindDate(1, Fields(2002, 9, 7, 0, 0, 1)); });
    InsertValue(2, [](SqliteStatement& s) { return s.BindDate(1, Fields(1900, 1, 1)); });
    SqliteStatement select;
    SelectValue(select, 1);
    EXPECT_EQ(select.GetInt(0), 53049601);
    EXPECT_TRUE(SameFields(select.GetDate(0), Fields(2002, 9, 7, 0, 0, 1)));
    SelectValue(select, 2);
    // 0 does not stand for the first second of 2001: 1 January 1900 is stored as 0, and 0 reads
    // back as that date. Code that writes or compares stored dates has to treat 0 as this special
    // value.
    EXPECT_EQ(select.GetInt(0), 0);
    SYSTEMTIME zero = select.GetDate(0);
    EXPECT_TRUE(SameFields(zero, Fields(1900, 1, 1))) << FieldsText(zero);
    // The zero date read back binds as 0 again.
    InsertValue(3, [&zero](SqliteStatement& s) { return s.BindDate(1, zero); });
    SelectValue(select, 3);
    EXPECT_EQ(select.GetInt(0), 0);
    ASSERT_TRUE(m_database.Exec(u"INSERT INTO Rows (Id, Value) VALUES (4, NULL)"));
    SelectValue(select, 4);
    // NULL follows the same path as 0 and gives the 1900 date.
    EXPECT_TRUE(SameFields(select.GetDate(0), Fields(1900, 1, 1)));
}

TEST_F(SqliteTest, NextAfterTheLastRowLeavesNothingToRead)
{
    ASSERT_TRUE(m_database.Exec(u"INSERT INTO Rows (Id, Value) VALUES (1, 'only')"));
    SqliteStatement select;
    // The constant 7 is the same for every row, so reading 0 from column 1 can only mean that
    // there is no current row.
    ASSERT_TRUE(select.Prepare(u"SELECT Value, 7 FROM Rows", &m_database));
    EXPECT_FALSE(select.HasRow());
    EXPECT_EQ(select.GetInt(1), 0);   // before the first step
    ASSERT_TRUE(select.Next());
    EXPECT_EQ(select.GetText(0), u"only");
    EXPECT_EQ(select.GetInt(1), 7);
    EXPECT_FALSE(select.Next());
    EXPECT_FALSE(select.HasRow());
    // Running out of rows makes Next return false just as a failure does; the empty error text is
    // how a caller tells the two apart.
    EXPECT_EQ(select.LastError(), u"");
    EXPECT_EQ(select.GetText(0), u"");
    EXPECT_EQ(select.GetInt(1), 0);
    // Without a row the date has all fields zero, unlike the 1900 date that a stored 0 or NULL
    // gives.
    EXPECT_TRUE(SameFields(select.GetDate(1), Fields(0, 0, 0)));
}

TEST_F(SqliteTest, ExecuteRunsAgainWithNewBindingsAndResets)
{
    SqliteStatement insert;
    ASSERT_TRUE(insert.Prepare(u"INSERT INTO Rows (Value) VALUES (?)", &m_database));
    for (int value : { 10, 20, 30 }) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the second
        // pass succeeds only because Execute resets after the first.
        ASSERT_TRUE(insert.BindInt(0, value));
        ASSERT_TRUE(insert.Execute());
    }
    SqliteStatement sum;
    ASSERT_TRUE(sum.Prepare(u"SELECT sum(Value), count(*) FROM Rows", &m_database));
    // A step that yields a row is a success and leaves the statement reset.
    EXPECT_TRUE(sum.Execute());
    // HasRow still reports the row that Execute stepped onto, although the reset has already ended
    // the run, so it does not prove that the statement is still on a row.
    EXPECT_TRUE(sum.HasRow());
    EXPECT_EQ(sqlite3_stmt_busy(sum.Handle()), 0);
    // After the reset Next starts from the beginning and delivers the single row again: 10 + 20 +
    // 30 = 60 from 3 rows.
    ASSERT_TRUE(sum.Next());
    EXPECT_EQ(sum.GetInt(0), 60);
    EXPECT_EQ(sum.GetInt(1), 3);
}

TEST_F(SqliteTest, FailuresKeepTheirTextsAndCodes)
{
    EXPECT_FALSE(m_database.Exec(u"INSERT INTO Missing VALUES (1)"));
    // The number at the end is the result code, here SQLITE_ERROR. The missing table is noticed
    // while preparing, before anything runs.
    EXPECT_EQ(m_database.LastError(), u"Error: could not prepare statement: 1");
    EXPECT_EQ(m_database.LastResultCode(), SQLITE_ERROR);
    EXPECT_FALSE(m_database.IsSeriousFailure());

    ASSERT_TRUE(m_database.Exec(u"INSERT INTO Rows (Id, Value) VALUES (1, 1)"));
    // A success clears the error text of the failure before it.
    EXPECT_EQ(m_database.LastError(), u"");
    EXPECT_FALSE(m_database.Exec(u"INSERT INTO Rows (Id, Value) VALUES (1, 2)"));
    EXPECT_EQ(m_database.LastError(), u"Error: could not step(execute) statement");
    // Id 1 is taken, which shows up only when stepping. The code is the primary one, 19, not the
    // extended code for a primary key conflict, 1555.
    EXPECT_EQ(m_database.LastResultCode(), SQLITE_CONSTRAINT);

    SqliteStatement duplicate;
    // Preparing succeeds because the conflict depends on the data. The statement keeps its own
    // error text and code, with the same values as the database gave above.
    ASSERT_TRUE(duplicate.Prepare(u"INSERT INTO Rows (Id, Value) VALUES (1, 3)", &m_database));
    EXPECT_FALSE(duplicate.Execute());
    EXPECT_EQ(duplicate.LastError(), u"Error: could not step(execute) statement");
    EXPECT_EQ(duplicate.LastResultCode(), SQLITE_CONSTRAINT);
    EXPECT_FALSE(duplicate.IsSeriousFailure());

    SqliteStatement broken;
    EXPECT_FALSE(broken.Prepare(u"SELEKT 1", &m_database));
    EXPECT_EQ(broken.LastError(), u"Error: could not prepare statement: 1");
    // A bind on a statement that failed to prepare is SQLite's misuse.
    EXPECT_FALSE(broken.BindInt(0, 1));
    // A failed bind is reported as the bare code and a space, unlike the sentences used for
    // prepare and step.
    EXPECT_EQ(broken.LastError(), u"21 ");
    EXPECT_EQ(broken.LastResultCode(), SQLITE_MISUSE);
    EXPECT_FALSE(broken.BindText(0, u"x"));
    EXPECT_FALSE(broken.Next());
    EXPECT_FALSE(broken.Execute());
    // With nothing prepared even Finalize reports failure, so its result is not a plain sign that
    // resources were left behind.
    EXPECT_FALSE(broken.Finalize());

    SqliteStatement outOfRange;
    ASSERT_TRUE(outOfRange.Prepare(u"SELECT ?", &m_database));
    // The statement has one parameter, at position 0; position 5 gives SQLite's range error, 25.
    EXPECT_FALSE(outOfRange.BindInt(5, 1));
    EXPECT_EQ(outOfRange.LastError(), u"25 ");

    SqliteStatement withoutDatabase;
    EXPECT_FALSE(withoutDatabase.Prepare(u"SELECT 1", nullptr));
}

TEST_F(SqliteTest, TransactionsCommitAndRefuseNesting)
{
    ASSERT_TRUE(m_database.BeginTransaction());
    // The refused second begin leaves the first transaction open, so the insert and the commit
    // below still belong to it.
    EXPECT_FALSE(m_database.BeginTransaction());
    ASSERT_TRUE(m_database.Exec(u"INSERT INTO Rows (Id, Value) VALUES (1, 1)"));
    ASSERT_TRUE(m_database.CommitTransaction());
    // A second connection sees only committed rows, so it can confirm the commit where m_database
    // would see its own insert either way.
    SqliteDatabase other;
    ASSERT_TRUE(other.Open(m_folder.File16("test.rsdb"), false));
    SqliteStatement count;
    ASSERT_TRUE(count.Prepare(u"SELECT count(*) FROM Rows", &other));
    ASSERT_TRUE(count.Next());
    EXPECT_EQ(count.GetInt(0), 1);
}

TEST_F(SqliteTest, CloseRefusesWhileAStatementIsOpen)
{
    SqliteStatement select;
    ASSERT_TRUE(select.Prepare(u"SELECT 1", &m_database));
    // SQLite will not close a connection that still has an unfinalized statement. The refusal
    // changes nothing: the connection stays open and usable.
    EXPECT_FALSE(m_database.Close());
    EXPECT_EQ(m_database.LastError(), u"Error: failed to Close database.");
    EXPECT_EQ(m_database.LastResultCode(), SQLITE_BUSY);
    EXPECT_TRUE(m_database.IsOpen());
    EXPECT_TRUE(m_database.Exec(u"SELECT 1"));
    // Opening again must close first, which fails the same way.
    EXPECT_FALSE(m_database.Open(m_folder.File16("other.rsdb"), false));
    EXPECT_TRUE(m_database.IsOpen());
    EXPECT_TRUE(select.Finalize());
    EXPECT_TRUE(m_database.Close());
    EXPECT_FALSE(m_database.IsOpen());
    // Closing what is already closed counts as success, while Exec without a connection fails.
    EXPECT_TRUE(m_database.Close());
    EXPECT_FALSE(m_database.Exec(u"SELECT 1"));
}

TEST_F(SqliteTest, AStatementMayOutliveItsDatabaseObject)
{
    SqliteStatement select;
    {
        SqliteDatabase database;
        ASSERT_TRUE(database.Open(m_folder.File16("test.rsdb"), false));
        // The database object is gone after this block, yet the statement must still be able to
        // run and read the table.
        ASSERT_TRUE(select.Prepare(u"SELECT count(*) FROM Rows", &database));
    }
    ASSERT_TRUE(select.Next());
    EXPECT_EQ(select.GetInt(0), 0);
}

TEST_F(SqliteTest, OpenCanDeleteFirstOrRefuseToCreate)
{
    ASSERT_TRUE(m_database.Exec(u"INSERT INTO Rows (Id, Value) VALUES (1, 1)"));
    std::u16string path = m_folder.File16("test.rsdb");

    SqliteDatabase existing;
    // ExistingOnly opens the file as it is, and the row inserted above is still there.
    ASSERT_TRUE(existing.Open(path, false, SqliteDatabase::OpenMode::ExistingOnly));
    SqliteStatement count;
    ASSERT_TRUE(count.Prepare(u"SELECT count(*) FROM Rows", &existing));
    ASSERT_TRUE(count.Next());
    EXPECT_EQ(count.GetInt(0), 1);
    ASSERT_TRUE(count.Finalize());

    std::u16string missing = m_folder.File16("missing ✓.rsdb");
    SqliteDatabase refused;
    EXPECT_FALSE(refused.Open(missing, false, SqliteDatabase::OpenMode::ExistingOnly));
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_EQ(refused.LastError(), u"Error: failed to Open database.");
    EXPECT_EQ(refused.LastResultCode(), SQLITE_CANTOPEN);
    // The refused open must not leave an empty file behind, or a later ExistingOnly open would
    // succeed on it.
    EXPECT_FALSE(FileExists(missing));
    // The connection object of the failed open is handled by the next open.
    ASSERT_TRUE(refused.Open(missing, false));
    EXPECT_TRUE(refused.IsOpen());
    ASSERT_TRUE(refused.Exec(u"CREATE TABLE T (A)"));
    EXPECT_TRUE(FileExists(missing));

    ASSERT_TRUE(m_database.Close());
    // With true as the second argument the old file is dropped first, so the table Rows is gone
    // and the select fails.
    ASSERT_TRUE(m_database.Open(path, true));
    EXPECT_FALSE(m_database.Exec(u"SELECT * FROM Rows"));
}

TEST_F(SqliteTest, SeriousFailuresAreToldApart)
{
    ASSERT_TRUE(m_database.Exec(u"PRAGMA query_only = 1"));
    EXPECT_FALSE(m_database.Exec(u"INSERT INTO Rows (Id, Value) VALUES (1, 1)"));
    EXPECT_EQ(m_database.LastResultCode(), SQLITE_READONLY);
    EXPECT_TRUE(m_database.IsSeriousFailure());

    std::string garbage = m_folder.File("garbage.rsdb");
    WriteWholeFile(garbage, std::string(4096, 'x'));
    SqliteDatabase notADatabase;
    // SQLite reads the header only when it first needs the file, so opening garbage succeeds and
    // the first query is what fails.
    ASSERT_TRUE(notADatabase.Open(FromUtf8(garbage), false));
    EXPECT_FALSE(notADatabase.Exec(u"SELECT * FROM sqlite_master"));
    EXPECT_EQ(notADatabase.LastResultCode(), SQLITE_NOTADB);
    EXPECT_TRUE(notADatabase.IsSeriousFailure());

    // SQLITE_IOERR_WRITE is an extended code, 10 + 3 * 256 = 778, so the check has to recognise it
    // as well as the plain SQLITE_IOERR, 10.
    for (int code : { SQLITE_FULL, SQLITE_IOERR, SQLITE_IOERR_WRITE, SQLITE_CORRUPT, SQLITE_NOMEM })
        EXPECT_TRUE(IsSeriousSqliteFailure(code)) << code;
    for (int code : { SQLITE_OK, SQLITE_ERROR, SQLITE_CONSTRAINT, SQLITE_BUSY, SQLITE_MISUSE, SQLITE_CANTOPEN })
        EXPECT_FALSE(IsSeriousSqliteFailure(code)) << code;
}
