#pragma once
// The yardstick of the headline benchmarks: the columns the headline lists read, for the
// rows they read, straight from SQLite into records, with no database object in between.

#include "engine/database/FeedDatabase.h"
#include "engine/storage/Sqlite.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <string_view>

// Every listed item in the given order; the number of rows read.
inline std::size_t SelectListedItems(SqliteDatabase& database, std::u16string_view orderBy)
{
    SqliteStatement statement;
    const std::u16string query = u"Select FeedItemID,FeedID,GUID,Title,Status,ItemDate,LinkUrl,LinkUrl2,"
                                 u"HasDescription,HasExtended,HasAudio From FeedItems Where Status <> 0 Order By "
        + std::u16string(orderBy);
    if (!statement.Prepare(query, &database))
        std::abort();
    std::size_t rows = 0;
    while (statement.Next()) {
        FeedItemRecord record;
        record.FeedItemID = DWORD(statement.GetInt(0));
        record.FeedID = DWORD(statement.GetInt(1));
        record.GUID = statement.GetText(2);
        record.Title = statement.GetText(3);
        record.Status = statement.GetShort(4);
        record.ItemDate = statement.GetDate(5);
        record.LinkUrl = statement.GetText(6) + statement.GetText(7);
        record.HasDescription = statement.GetBool(8);
        record.HasExtended = statement.GetBool(9);
        record.HasAudio = statement.GetBool(10);
        benchmark::DoNotOptimize(record);
        ++rows;
    }
    return rows;
}
