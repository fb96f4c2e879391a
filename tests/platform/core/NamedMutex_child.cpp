// Holds a named mutex for a test in another process. Argument: the mutex name. Commands on
// standard input, one per line, each answered with one line:
//   take MILLISECONDS   -> WAIT_OBJECT_0 | WAIT_TIMEOUT | WAIT_FAILED
//   release             -> TRUE | FALSE
//   exit
// It prints "ready" once the mutex is created.

#include "platform/core/NamedMutex.h"
#include "platform/core/Strings.h"

#include <iostream>
#include <string>

namespace {

const char* WaitResultName(DWORD result)
{
    switch (result) {
    case WAIT_OBJECT_0:
        return "WAIT_OBJECT_0";
    case WAIT_TIMEOUT:
        return "WAIT_TIMEOUT";
    default:
        return "WAIT_FAILED";
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    HANDLE mutex = CreateMutex(FromUtf8(argv[1]));
    if (!mutex)
        return 3;
    std::cout << "ready" << std::endl;
    std::string command;
    while (std::cin >> command) {
        if (command == "take") {
            DWORD milliseconds = 0;
            std::cin >> milliseconds;
            std::cout << WaitResultName(WaitForSingleObject(mutex, milliseconds)) << std::endl;
        } else if (command == "release") {
            std::cout << (ReleaseMutex(mutex) ? "TRUE" : "FALSE") << std::endl;
        } else if (command == "exit") {
            break;
        }
    }
    CloseHandle(mutex);
    return 0;
}
