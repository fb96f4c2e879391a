#pragma once
// The rules of the download schedule: times of day are minutes since local midnight (0 to
// 1439), and a time is due within one minute either side of it, across midnight too. The
// operations that use them (LoadSettings, IsReloadDue, HasReloadSchedule) are members of
// CBackgroundDownloader.

#include "engine/system/SettingTable.h"

// AutoReload\NextReload when no periodic reload is set.
inline constexpr int kNoNextReload = Setting::AutoReloadNextReload.defaultNumber;
// A due schedule waits while the last run ended less than this long ago.
inline constexpr long kReloadGuardSeconds = 300;
// The longest period the minute-of-day schedule can hold: a longer one would put the next
// time inside the due window of the present minute (due at once) or past the end of the day
// (never due), so a Frequency of a day or more counts as this, once a day.
inline constexpr int kLongestReloadPeriod = 1438;

// The minute of day of the local clock now.
int MinuteOfDay();
// The next periodic reload for a Frequency (minutes) at minute now: kNoNextReload for a
// Frequency of 0 or less; else now + Frequency, minus 1440 when above 1440.
int NextReloadMinute(int now, int frequency);
// Whether time t (a minute of day) is due at minute now: now - t is -1, 0 or 1, or 1439 or
// -1439. A negative t is never due.
bool IsTimeDue(int now, int t);
