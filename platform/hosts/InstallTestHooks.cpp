// The test build's hooks (see InstallTestHooks.h); this file is compiled into CabInstallTestable
// only.
#include "platform/hosts/InstallTestHooks.h"

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long NumberFromEnvironment(const char* name)
{
    const char* text = std::getenv(name);
    return text ? std::atol(text) : 0L;
}

// Runs before each commit of a write transaction: the kill falls before the write lands, and
// a refused commit is rolled back and fails as a full disk's would.
int CountRegistryWrite(void*)
{
    static const long killAt = NumberFromEnvironment("CABINSTALL_KILL_AT_REGISTRY_WRITE");
    static const long refuseAt = NumberFromEnvironment("CABINSTALL_REFUSE_REGISTRY_WRITE");
    static long written = 0;
    ++written;
    if (killAt > 0 && written == killAt)
        std::raise(SIGKILL);
    if (refuseAt > 0 && written == refuseAt) {
        std::printf("test hook: registry write %ld refused\n", written);
        std::fflush(stdout);
        return 1;
    }
    return 0;
}

// Called for every connection the process opens, the settings store's among them.
int WatchCommits(sqlite3* database, const char**, const void*)
{
    sqlite3_commit_hook(database, CountRegistryWrite, nullptr);
    return SQLITE_OK;
}

}   // namespace

void PassInstallStep(const char* name)
{
    static const char* const killAt = std::getenv("CABINSTALL_KILL_AT_STEP");
    static const long killAtNumber = NumberFromEnvironment("CABINSTALL_KILL_AT_STEP");
    static long passed = 0;
    ++passed;
    if (killAt && *killAt && ((killAtNumber > 0 && passed == killAtNumber) || std::strcmp(killAt, name) == 0))
        std::raise(SIGKILL);
}

bool SwitchByRenamesForced()
{
    return std::getenv("CABINSTALL_SWITCH_BY_RENAMES") != nullptr;
}

void ArmTestHooks()
{
    if (std::getenv("CABINSTALL_KILL_AT_REGISTRY_WRITE") || std::getenv("CABINSTALL_REFUSE_REGISTRY_WRITE"))
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(WatchCommits));
}
