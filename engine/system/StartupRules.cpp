/*
 * Settles the folders used at start-up and compares the machine's memory, disk and database size
 * with the configured limits. Reading limits, measuring and judging are separate steps:
 * StorageWarningsOf works only on the two structs it is given, and CheckStorageWarnings chains all
 * three. Measuring does not create the audio folder, so PrepareAudioFolder has to run earlier if a
 * folder not yet made should not count as missing.
 */
#include "engine/system/StartupRules.h"

#include "engine/system/SettingTable.h"
#include "engine/system/SystemHelpers.h"
#include "platform/core/Files.h"
#include "platform/core/SystemInfo.h"

namespace {

// A double, so that limit * kKBPerMB is not computed in int, where 2097152 MB would already
// overflow.
constexpr double kKBPerMB = 1024.0;

} // namespace

std::u16string ResolveInstallFolder(const CSettingsStore& settings, const std::u16string& programFolder)
{
    const std::u16string folder = settings.GetString(Setting::SettingsInstallPath);
    return folder.empty() ? programFolder : folder;
}

std::u16string PrepareAudioFolder(const CSettingsStore& settings, const std::u16string& installFolder)
{
    std::u16string folder = settings.GetString(Setting::AudioFolder);
    if (folder.empty())
        folder = installFolder + u"/rssAudio";
    // A plain file at this path also prevents creation, and MeasureStorage likewise counts it as
    // present. The path is returned whether or not the folder could be made.
    if (!FileExists(folder) && !DirectoryExists(folder))
        CreateDirectory(folder);
    return folder;
}

StorageLimits ReadStorageLimits(const CSettingsStore& settings)
{
    StorageLimits limits;
    limits.lowRamMB = settings.GetInt(Setting::WarningLowRAM);
    limits.lowDiskMB = settings.GetInt(Setting::WarningLowDisk);
    limits.maxDatabaseMB = settings.GetInt(Setting::WarningMaxDatabase);
    limits.audioCache = settings.GetInt(Setting::WarningAudioCache) != 0;
    return limits;
}

StorageMeasures MeasureStorage(const std::u16string& databasePath, const std::u16string& installFolder,
    const std::u16string& audioFolder)
{
    StorageMeasures measures;
    MEMORYSTATUS memory;
    GlobalMemoryStatus(&memory);
    measures.availableRamKB = double(memory.dwAvailPhys / 1024);
    std::u16string folder = FolderOf(databasePath);
    // A bare file name such as "feeds.db" has no folder part, so the install folder's volume is
    // measured.
    if (folder.empty())
        folder = installFolder;
    // Failures pull in opposite directions: a failed free-space query reads as 0 KB and falls
    // below any positive limit, while a database that cannot be opened reads as 0 KB and exceeds
    // none.
    measures.freeDiskKB = FreeDiskKB(folder);
    measures.databaseKB = FileSizeKB(databasePath);
    measures.audioFolderExists = FileExists(audioFolder) || DirectoryExists(audioFolder);
    return measures;
}

StorageWarnings StorageWarningsOf(const StorageLimits& limits, const StorageMeasures& measures)
{
    StorageWarnings warnings;
    // Comparisons are strict: with a limit of 8 MB, 8191 KB warns and 8192 KB does not. The
    // warning carries the limit, not the measured amount.
    if (limits.lowRamMB != 0 && measures.availableRamKB < limits.lowRamMB * kKBPerMB)
        warnings.lowRamMB = limits.lowRamMB;
    if (limits.lowDiskMB != 0 && measures.freeDiskKB < limits.lowDiskMB * kKBPerMB)
        warnings.lowDiskMB = limits.lowDiskMB;
    if (limits.maxDatabaseMB != 0 && measures.databaseKB > limits.maxDatabaseMB * kKBPerMB)
        warnings.databaseOverMB = limits.maxDatabaseMB;
    warnings.audioFolderMissing = limits.audioCache && !measures.audioFolderExists;
    return warnings;
}

StorageWarnings CheckStorageWarnings(const CSettingsStore& settings, const std::u16string& databasePath,
    const std::u16string& installFolder, const std::u16string& audioFolder)
{
    return StorageWarningsOf(ReadStorageLimits(settings), MeasureStorage(databasePath, installFolder, audioFolder));
}
