#include "engine/system/BackgroundRunMark.h"

#include "engine/system/SettingTable.h"
#include "engine/text/TextHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Process.h"

#include <cstdint>

namespace {

static_assert(RunStatusIdle == Setting::AutoReloadBackgroundStatus.defaultNumber);
static_assert(Setting::AutoReloadBackgroundStarted.section == kRunMarkSection
    && Setting::AutoReloadBackgroundProcess.section == kRunMarkSection);

// The mark's process is known and has ended: whatever it marked, nobody runs it any more.
bool OwnerHasEnded(const CSettingsStore& settings)
{
    const DWORD owner = DWORD(settings.GetInt(Setting::AutoReloadBackgroundProcess));
    return owner != 0 && !IsProcessAlive(owner);
}

} // namespace

bool IsBackgroundRunMarked(const CSettingsStore& settings)
{
    if (settings.GetInt(Setting::AutoReloadBackgroundStatus) == RunStatusIdle)
        return false;
    const std::int64_t started = ParseInt(settings.GetString(Setting::AutoReloadBackgroundStarted));
    const std::int64_t age = static_cast<std::int64_t>(NowSeconds()) - started;
    if (started == 0 || age < 0 || age >= kStaleRunSeconds)
        return false;
    return !OwnerHasEnded(settings);
}

void MarkBackgroundRunOfThisProcess(const CSettingsStore& settings)
{
    // The owner goes first: a reader that sees the status already sees who set it.
    settings.SetInt(Setting::AutoReloadBackgroundProcess, int(GetCurrentProcessId()));
    settings.SetInt(Setting::AutoReloadBackgroundStatus, RunStatusRunning);
}
