// libFuzzer target: the whole reading path of a downloaded file, from its bytes through the
// XML tree, the format detection and the entry readers to the texts of every entry.

#include "tests/fuzz/FuzzEntries.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// The readers look up their overrides in the settings: a device folder of this run's own, in
// memory, as the input files are written there too.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static char folder[] = "/dev/shm/lumenfeed-fuzz-home-XXXXXX";
    if (::mkdtemp(folder))
        ::setenv("LUMENFEED_HOME", folder, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string problem = fuzz::FuzzFeedReading(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
