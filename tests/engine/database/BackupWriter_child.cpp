// A writer that is killed in the middle of writing a backup, driven line by line:
//   write PATH   -> opens PATH for a new backup, writes and flushes part of it, answers
//                   "writing" and then waits, never closing the file, until it is killed
// The program ends at the end of its input.

#include "engine/text/TextFile.h"
#include "platform/core/Strings.h"

#include <iostream>
#include <sstream>
#include <string>

int main()
{
    std::string line;
    CTextFile file;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        std::string path;
        words >> command >> path;
        if (command != "write") {
            std::cout << "unknown" << std::endl;
            continue;
        }
        if (!file.Open(FromUtf8(path), CFile::modeCreate | CFile::modeWrite)) {
            std::cout << "failed" << std::endl;
            continue;
        }
        file.WriteString(u"<lfbk version=\"2.0\">\n  <views>\n");
        std::cout << (file.Flush() ? "writing" : "failed") << std::endl;
    }
    return 0;
}
