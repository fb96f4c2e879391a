// Lumenfeed, the reader program.

#include "app/LumenfeedApp.h"
#include "platform/core/Strings.h"

#include <string>
#include <vector>

// Converts the arguments after the program name from UTF-8 to UTF-16; RunLumenfeed's result
// becomes the exit code.
int main(int argc, char** argv)
{
    std::vector<std::u16string> arguments;
    for (int index = 1; index < argc; ++index)
        arguments.push_back(FromUtf8(argv[index]));
    return RunLumenfeed(arguments);
}
