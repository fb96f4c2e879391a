// A second program that restores backups into a database and tells how much its peak memory
// grew meanwhile, driven line by line:
//   open PATH      -> the OpenDatabase result
//   restore PATH   -> "restored KB" or "refused KB", KB the growth of the peak resident size
// The program ends at the end of its input.

#include "engine/database/FeedDatabase.h"
#include "platform/core/Strings.h"

#include <iostream>
#include <sstream>
#include <string>
#include <sys/resource.h>

namespace {

long PeakResidentKilobytes()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main()
{
    CFeedDatabase database;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        std::string path;
        words >> command >> path;
        if (command == "open") {
            std::cout << static_cast<int>(database.OpenDatabase(FromUtf8(path), false)) << std::endl;
        } else if (command == "restore") {
            const long before = PeakResidentKilobytes();
            const bool restored = database.ImportBackup(FromUtf8(path));
            std::cout << (restored ? "restored " : "refused ") << PeakResidentKilobytes() - before << std::endl;
        } else {
            std::cout << "unknown" << std::endl;
        }
    }
    return 0;
}
