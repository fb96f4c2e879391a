/*
 * Decides when an automatic reload should start, from a new device connection, fixed times of day,
 * an audio time and a repeating period. LoadSettings copies most of the settings into members and
 * books the next periodic minute, which lives in the settings. IsReloadDue asks those sources in
 * turn and holds busy while it does; LoadSettings refuses while busy is set.
 */
#include "engine/download/DownloadSchedule.h"

#include "engine/system/TimeHelpers.h"
#include "engine/text/TextHelpers.h"
#include "engine/download/BackgroundDownloader.h"
#include "platform/core/Clock.h"
#include "platform/core/Registry.h"
#include "platform/core/Strings.h"

#include <algorithm>

namespace {

constexpr int kMinutesPerDay = 1440;

} // namespace

int MinuteOfDay()
{
    const SYSTEMTIME now = GetLocalTime();
    return now.wHour * 60 + now.wMinute;
}

int NextReloadMinute(int now, int frequency)
{
    if (frequency <= 0)
        return kNoNextReload;
    // A period of a day or more was due at once (1440) or never (longer); see the constant.
    const int period = std::min(frequency, kLongestReloadPeriod);
    // At minute 600 the longest period gives 600 + 1438 = 2038, stored as 598: two minutes behind
    // now, so just outside the due window until the next day.
    const int next = now + period;
    return next > kMinutesPerDay ? next - kMinutesPerDay : next;
}

bool IsTimeDue(int now, int t)
{
    if (t < 0)
        return false;
    // Across midnight the difference jumps by a day: minute 0 against a time of 1439 gives -1439,
    // though they are one minute apart.
    const int difference = now - t;
    return (difference >= -1 && difference <= 1) || difference == 1439 || difference == -1439;
}

BOOL IsDeviceConnected()
{
    return RegistryKeyExists(HKEY_LOCAL_MACHINE, u"Comm\\Tcpip\\Hosts\\ppp_peer")
            || RegistryKeyExists(HKEY_LOCAL_MACHINE, u"Comm\\Tcpip\\Hosts\\dtpt_peer")
        ? TRUE
        : FALSE;
}

void CBackgroundDownloader::WriteNextReload() const
{
    const int frequency = settings.GetInt(Setting::AutoReloadFrequency);
    settings.SetInt(Setting::AutoReloadNextReload, NextReloadMinute(MinuteOfDay(), frequency));
}

BOOL CBackgroundDownloader::LoadSettings()
{
    if (busy)
        return FALSE;
    reloadOnActiveSync = settings.GetInt(Setting::AutoReloadOnAS) != 0 ? TRUE : FALSE;
    audioTimeDue = FALSE;
    for (std::size_t n = 0; n < reloadTimes.size(); ++n) {
        const int time = settings.GetInt(Setting::AutoReloadTimes[n]);
        // Values below 1 become -1, the unset mark HasReloadSchedule looks for, so minute 0 cannot
        // be chosen.
        reloadTimes[n] = time >= 1 ? time : -1;
    }
    WriteNextReload();
    useProxy = settings.GetInt(Setting::SettingsUseProxy) != 0 ? TRUE : FALSE;
    proxyAddress = settings.GetString(Setting::SettingsProxyAddress);
    proxyPort = settings.GetString(Setting::SettingsProxyPort);
    const int autoTime = settings.GetInt(Setting::AudioAutoTime);
    audioTime = autoTime >= 1 ? autoTime : -1;
    retries = std::max(settings.GetInt(Setting::SpecialDownloadRetries), 0);
    return TRUE;
}

BOOL CBackgroundDownloader::IsReloadDue()
{
    if (busy.exchange(TRUE))
        return FALSE;
    // Declared after the exchange, so a refused call leaves the other holder's flag alone, while
    // every later return clears it.
    struct BusyReset {
        std::atomic<BOOL>& flag;
        ~BusyReset() { flag = FALSE; }
    } reset { busy };

    bool due = false;
    bool audioDue = false;
    if (reloadOnActiveSync) {
        if (!IsDeviceConnected()) {
            deviceWasConnected = FALSE;
        } else if (!deviceWasConnected) {
            // Remembering the state makes only the change to connected count, not each check while
            // the device stays connected.
            deviceWasConnected = TRUE;
            due = true;
        }
    }
    const int now = MinuteOfDay();
    if (!due)
        due = std::any_of(reloadTimes.begin(), reloadTimes.end(), [now](int t) { return IsTimeDue(now, t); });
    // Asked only when nothing above is due, so a feed reload wins when both fall together.
    if (!due && IsTimeDue(now, audioTime))
        due = audioDue = true;
    if (!due) {
        const int frequency = settings.GetInt(Setting::AutoReloadFrequency);
        const int nextReload = settings.GetInt(Setting::AutoReloadNextReload);
        if (frequency == 0 || nextReload == kNoNextReload)
            return FALSE;
        if (!IsTimeDue(now, nextReload)) {
            if (settings.GetInt(Setting::AutoReloadResetNextReload) != 0) {
                settings.SetInt(Setting::AutoReloadResetNextReload, 0);
                WriteNextReload();
            }
            return FALSE;
        }
    }
    // A time stays due for about three minutes; without this wait a short run could be started
    // again by the next check.
    const LONG lastRefresh = ParseInt(settings.GetString(Setting::AutoReloadBackgroundLastRefresh));
    if (static_cast<std::int64_t>(NowSeconds()) - lastRefresh < kReloadGuardSeconds)
        return FALSE;
    // Only a run that will really start is an enclosure run; a refused one left the flag set
    // and made the next run fetch enclosures instead of feeds.
    if (audioDue)
        audioTimeDue = TRUE;
    return TRUE;
}

BOOL CBackgroundDownloader::HasReloadSchedule()
{
    const bool anyTime = std::any_of(reloadTimes.begin(), reloadTimes.end(), [](int t) { return t != -1; });
    return reloadOnActiveSync || anyTime || settings.GetInt(Setting::AutoReloadNextReload) != kNoNextReload
            || audioTime != -1
        ? TRUE
        : FALSE;
}
