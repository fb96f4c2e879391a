// Built into every test program, so the sanitizers get their options without relying on
// the environment that CTest passes.

extern "C" {

// Qt, fontconfig and the graphics stack keep process-lifetime allocations; ours are checked.
const char* __lsan_default_suppressions()
{
    return "leak:libQt6\n"
           "leak:libfontconfig\n"
           "leak:libfreetype\n"
           "leak:libglib\n"
           "leak:libdbus\n";
}

const char* __asan_default_options()
{
    return "detect_odr_violation=0";
}

}
