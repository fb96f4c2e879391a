#pragma once
// The mark by which the background runs of the two programs keep out of each other's way, and
// the installer out of theirs. It lies in the section AutoReload of the product's settings:
// BackgroundStatus (0 idle, 1 running, 2 stop requested), BackgroundStarted (NowSeconds of the
// run, refreshed as it goes), BackgroundProcess (the id of the process that runs it; 0 or
// missing when it is not known, as in marks of earlier releases) and BackgroundProcessStart
// (that process's start time, ProcessIdentity; "0" or missing when not known).
//
// Built on the settings store alone, so that the setup module can read it without the rest of
// the engine.

#include "engine/system/SettingsStore.h"
#include "platform/core/Types.h"

#include <string_view>

inline constexpr std::u16string_view kRunMarkSection = Setting::AutoReloadBackgroundStatus.section;
inline constexpr std::u16string_view kRunStatusValue = Setting::AutoReloadBackgroundStatus.name;
inline constexpr std::u16string_view kRunStartedValue = Setting::AutoReloadBackgroundStarted.name;
inline constexpr std::u16string_view kRunProcessValue = Setting::AutoReloadBackgroundProcess.name;
inline constexpr std::u16string_view kRunProcessStartValue = Setting::AutoReloadBackgroundProcessStart.name;

enum RunStatusMark : int {
    RunStatusIdle = 0,
    RunStatusRunning = 1,
    RunStatusStopRequested = 2,
};

inline constexpr LONG kStaleRunSeconds = 780;

// A run of either program is marked: BackgroundStatus is not idle (running, or asked to
// stop), the process that runs it is still there (IsLivingProcess: not ended, and not another
// process given its id since), and BackgroundStarted is not 0, not in the future (a clock set
// back) and younger than kStaleRunSeconds. The age limit stays for a living owner too.
[[nodiscard]] bool IsBackgroundRunMarked(const CSettingsStore& settings);

// Marks a run of this process as running; the caller writes BackgroundStarted next.
void MarkBackgroundRunOfThisProcess(const CSettingsStore& settings);
