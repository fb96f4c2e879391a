#pragma once
// Stored download settings and the process-wide values every transfer then uses: the same
// whether the reader has just started or the Settings dialog has just been closed with Done.
// A time-out of 0 or below would give each connection no time at all, and a buffer beyond
// 32 KB would be taken as it stands.

#include "engine/download/HttpDownload.h"
#include "engine/system/SettingsStore.h"
#include "platform/core/Registry.h"

#include <optional>

struct DownloadSettingCase {
    const char* name;
    std::optional<int> timeoutSeconds;   // Special\ConnectionTimeout; nullopt: not written
    std::optional<int> bufferKilobytes;  // Special\DownloadBuffer; nullopt: not written
    int connectTimeoutMs;
    int chunkBytes;
};

inline constexpr DownloadSettingCase kDownloadSettingCases[] = {
    {"NothingStoredGivesTheDefaults", std::nullopt, std::nullopt, 5000, 4096},
    {"ZeroTimeoutGivesTheDefault", 0, 8, 5000, 8192},
    {"NegativeTimeoutGivesTheDefault", -3, 1, 5000, 1024},
    {"ChosenTimeoutIsKept", 30, 0, 30000, 4096},
    {"OversizedBufferIsCut", 60, 64, 60000, 32768},
};

// Stores the case's values alone and makes the process-wide values ones no load gives.
inline void StoreDownloadSettings(const CSettingsStore& settings, const DownloadSettingCase& test)
{
    RegistryDeleteKey(HKEY_LOCAL_MACHINE, ProductSettingsKey() + u"\\" + std::u16string(Setting::SpecialConnectionTimeout.section));
    if (test.timeoutSeconds)
        settings.SetInt(Setting::SpecialConnectionTimeout, *test.timeoutSeconds);
    if (test.bufferKilobytes)
        settings.SetInt(Setting::SpecialDownloadBuffer, *test.bufferKilobytes);
    DownloadConnectTimeoutMs = -1;
    DownloadChunkSize = -1;
}
