// libFuzzer target: each input is an item body laid out in the real HTML viewer, as the item
// pane shows it and bounded as the viewer bounds every page. What it looks for is a page that
// holds the window's thread: run it with a per-input time limit (-timeout) and have it report
// inputs over a second (-report_slow_units=1); see CMakeLists.txt beside this file.
// Every page must be shown, and what the viewer lays out must stay under the ceilings of
// FuzzLayout.h, which are the page bound's budget: an input over them is reported as a crash,
// whatever its time.

#include "tests/fuzz/FuzzLayout.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string problem = fuzz::CheckLaidOutPage(fuzz::LayOutItemBody(data, size));
    if (!problem.empty()) {
        std::fprintf(stderr, "laid out past a ceiling: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
