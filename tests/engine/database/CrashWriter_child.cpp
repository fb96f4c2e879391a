// Writes to a database without end until it is killed, for the crash test:
//   CrashWriter_child DATABASE FEEDS BACKUP FIRSTVERSION
// The feeds 1 .. N have two files each in FEEDS ("feedN-a.xml" and "feedN-b.xml"). Starting with
// FIRSTVERSION ("a" or "b"), the program stores every feed's file of one version, then writes the
// backup, then does the same with the other version, and so on. Every other pass runs as a
// download run does: all feeds under one hold of the lock and one transaction. It says
// "working" once the database is open.

#include "engine/database/FeedDatabase.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

constexpr DWORD kFirstFeed = 1;

std::u16string FeedFile(const std::string& folder, DWORD feedId, char version)
{
    return FromUtf8(folder + "/feed" + std::to_string(feedId) + "-" + version + ".xml");
}

DWORD FeedCount(const std::string& folder)
{
    DWORD count = 0;
    while (FileExists(FeedFile(folder, count + 1, 'a')))
        ++count;
    return count;
}

void StoreVersion(CFeedDatabase& database, const std::string& folder, DWORD feeds, char version, bool asARun)
{
    if (asARun) {
        database.holdLock = true;
        if (!database.AcquireDatabaseLock() || !database.BeginTransaction())
            std::exit(3);
    }
    for (DWORD feed = kFirstFeed; feed <= feeds; ++feed) {
        if (!database.UpdateFeedFromFile(feed, FeedFile(folder, feed, version), nullptr))
            std::exit(4);
    }
    if (asARun) {
        if (!database.CommitTransaction())
            std::exit(5);
        database.holdLock = false;
        database.ReleaseDatabaseLock();
    }
}

} // namespace

int main(int argumentCount, char** arguments)
{
    if (argumentCount != 5)
        return 2;
    const std::u16string databasePath = FromUtf8(arguments[1]);
    const std::string folder = arguments[2];
    const std::u16string backupPath = FromUtf8(arguments[3]);
    char version = arguments[4][0];

    AutoPurgeFeedData = false;
    CFeedDatabase database;
    if (database.OpenDatabase(databasePath, false) != OpenDatabaseResult::Opened)
        return 1;
    const DWORD feeds = FeedCount(folder);
    std::cout << "working" << std::endl;
    for (bool asARun = false;; asARun = !asARun) {
        StoreVersion(database, folder, feeds, version, asARun);
        if (!database.ExportBackup(backupPath, u""))
            return 6;
        version = version == 'a' ? 'b' : 'a';
    }
}
