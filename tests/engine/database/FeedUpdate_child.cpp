// A second program on the same database for the feed-update tests, driven line by line:
//   open PATH            -> the OpenDatabase result
//   delete FEED ITEM     -> "deleted" or "failed" (the item is loaded first, as the item
//                           pane does, so that its identity key is recorded)
//   update FEED PATH     -> "1" when UpdateFeedFromFile stored the file, else "0"
// The program ends at the end of its input.

#include "engine/database/FeedDatabase.h"
#include "platform/core/Strings.h"

#include <iostream>
#include <sstream>
#include <string>

int main()
{
    CFeedDatabase database;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "open") {
            std::string path;
            words >> path;
            std::cout << static_cast<int>(database.OpenDatabase(FromUtf8(path), false)) << std::endl;
        } else if (command == "delete") {
            DWORD feedId = 0;
            DWORD itemId = 0;
            words >> feedId >> itemId;
            const bool deleted = database.LoadFeedItems(feedId, 0) && database.DeleteItem(itemId);
            std::cout << (deleted ? "deleted" : "failed") << std::endl;
        } else if (command == "update") {
            DWORD feedId = 0;
            std::string path;
            words >> feedId >> path;
            std::cout << (database.UpdateFeedFromFile(feedId, FromUtf8(path), nullptr) ? "1" : "0") << std::endl;
        } else {
            std::cout << "unknown" << std::endl;
        }
    }
    return 0;
}
