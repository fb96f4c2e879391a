#include "engine/system/BackgroundRunMark.h"

#include "engine/system/SettingTable.h"
#include "engine/text/TextHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Process.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <cstdint>

namespace {

static_assert(RunStatusIdle == Setting::AutoReloadBackgroundStatus.defaultNumber);
static_assert(Setting::AutoReloadBackgroundStarted.section == kRunMarkSection
    && Setting::AutoReloadBackgroundProcess.section == kRunMarkSection
    && Setting::AutoReloadBackgroundProcessStart.section == kRunMarkSection);

// The mark's process is known and is no longer there: it has ended, or its id now belongs to
// another process. Whatever it marked, nobody runs it any more.
bool OwnerHasEnded(const CSettingsStore& settings)
{
    const DWORD owner = DWORD(settings.GetInt(Setting::AutoReloadBackgroundProcess));
    if (owner == 0)
        return false;
    const std::int64_t startTime
        = ParseLeadingInteger(settings.GetString(Setting::AutoReloadBackgroundProcessStart)).value_or(0);
    return !IsLivingProcess(ProcessIdentity { owner, std::uint64_t(std::max<std::int64_t>(startTime, 0)) });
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
    // The owner goes first: a reader that sees the status already sees who set it. Its start
    // time goes before its id, so that the id is never read with the start time of another.
    const ProcessIdentity self = CurrentProcessIdentity();
    settings.SetString(Setting::AutoReloadBackgroundProcessStart, IntegerToText(std::int64_t(self.startTime)));
    settings.SetInt(Setting::AutoReloadBackgroundProcess, int(self.processId));
    settings.SetInt(Setting::AutoReloadBackgroundStatus, RunStatusRunning);
}
