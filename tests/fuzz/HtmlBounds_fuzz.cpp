// libFuzzer target: the page bound on arbitrary markup. What it writes out, read again by its
// own reader, must keep within the budget, and bounding it again must change nothing.

#include "tests/fuzz/FuzzEntries.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string problem = fuzz::FuzzHtmlBound(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
