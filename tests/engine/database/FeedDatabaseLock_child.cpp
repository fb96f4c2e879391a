// A second program on the same database, driven line by line from its standard input:
//   open PATH   -> the OpenDatabase result
//   lock        -> "locked" or "refused"
//   release     -> "released"
//   try         -> "free" when the database mutex could be taken at once (it is given back),
//                  "busy" when another process holds it
// Each answer is one line; the program ends at the end of its input.

#include "engine/database/FeedDatabase.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/Strings.h"

#include <iostream>
#include <string>

int main()
{
    CFeedDatabase database;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("open ", 0) == 0) {
            const auto result = database.OpenDatabase(FromUtf8(line.substr(5)), false);
            std::cout << static_cast<int>(result) << std::endl;
        } else if (line == "lock") {
            std::cout << (database.AcquireDatabaseLock() ? "locked" : "refused") << std::endl;
        } else if (line == "release") {
            database.ReleaseDatabaseLock();
            std::cout << "released" << std::endl;
        } else if (line == "try") {
            HANDLE mutex = CreateMutex(kDatabaseMutexName);
            const bool obtained = WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0;
            if (obtained)
                ReleaseMutex(mutex);
            CloseHandle(mutex);
            std::cout << (obtained ? "free" : "busy") << std::endl;
        } else {
            std::cout << "unknown" << std::endl;
        }
    }
    return 0;
}
