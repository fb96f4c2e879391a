// Started by a test through StartProgram. Writes the arguments after the first, each ended by
// a NUL byte, to the file named by the first, in one step (so the test never reads half).

#include "platform/core/Files.h"
#include "platform/core/Strings.h"

#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::string received;
    for (int index = 2; index < argc; ++index) {
        received += argv[index];
        received += '\0';
    }
    return WriteFileAtomically(FromUtf8(argv[1]), received) ? 0 : 1;
}
