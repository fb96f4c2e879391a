// Works on the registry for a test in another process (LUMENFEED_HOME comes from the test).
// Commands on standard input, one per line, each answered with one line:
//   write KEY NAME TEXT     -> ok | failed       (a string under HKEY_CURRENT_USER)
//   read KEY NAME           -> the text | <missing>
//   delete KEY              -> ok | failed
//   write-many KEY COUNT    -> the number of DWORD values written (named "child0" ...)
//   add KEY NAME COUNT      -> "added": COUNT times, the DWORD value read and set one
//                              higher with RegistryCompareAndSetDword, again until it holds
//   exit
// Key paths and texts are single words here.

#include "platform/core/Registry.h"
#include "platform/core/Strings.h"

#include <iostream>
#include <string>

int main()
{
    std::cout << "ready" << std::endl;
    std::string command;
    while (std::cin >> command) {
        std::string key;
        std::string name;
        std::string text;
        if (command == "write") {
            std::cin >> key >> name >> text;
            bool written = RegistryWriteString(HKEY_CURRENT_USER, FromUtf8(key), FromUtf8(name), FromUtf8(text));
            std::cout << (written ? "ok" : "failed") << std::endl;
        } else if (command == "read") {
            std::cin >> key >> name;
            auto value = RegistryReadString(HKEY_CURRENT_USER, FromUtf8(key), FromUtf8(name));
            std::cout << (value ? ToUtf8(*value) : "<missing>") << std::endl;
        } else if (command == "delete") {
            std::cin >> key;
            std::cout << (RegistryDeleteKey(HKEY_CURRENT_USER, FromUtf8(key)) ? "ok" : "failed") << std::endl;
        } else if (command == "write-many") {
            int count = 0;
            std::cin >> key >> count;
            int written = 0;
            for (int index = 0; index < count; ++index)
                written += RegistryWriteDword(HKEY_CURRENT_USER, FromUtf8(key), Format("child%d", index), DWORD(index));
            std::cout << written << std::endl;
        } else if (command == "add") {
            int count = 0;
            std::cin >> key >> name >> count;
            for (int index = 0; index < count; ++index) {
                for (;;) {
                    const DWORD value = RegistryReadDword(HKEY_CURRENT_USER, FromUtf8(key), FromUtf8(name)).value_or(0);
                    if (RegistryCompareAndSetDword(HKEY_CURRENT_USER, FromUtf8(key), FromUtf8(name), value, value + 1))
                        break;
                }
            }
            std::cout << "added" << std::endl;
        } else if (command == "exit") {
            break;
        }
    }
    return 0;
}
