#pragma once
// The start-up rules that the program and the plug-in share: where the install folder and
// the enclosure folder are, and which storage limits of the Warning section are passed. The
// texts that tell the user stay with each program.

#include "engine/system/SettingsStore.h"

#include <string>

// Settings\InstallPath when set, else the folder of the running program or module.
std::u16string ResolveInstallFolder(const CSettingsStore& settings, const std::u16string& programFolder);

// Audio\Folder when set, else installFolder + "/rssAudio"; the folder is made when neither a
// file nor a folder is there. The caller makes it the process's enclosure folder.
std::u16string PrepareAudioFolder(const CSettingsStore& settings, const std::u16string& installFolder);

// The limits of the Warning section: sizes in MB, 0 for a limit that is switched off.
struct StorageLimits {
    int lowRamMB = 0;
    int lowDiskMB = 0;
    int maxDatabaseMB = 0;
    bool audioCache = false;   // warn when the enclosure folder is missing
};

// What the machine has, in KB.
struct StorageMeasures {
    double availableRamKB = 0;
    double freeDiskKB = 0;      // on the volume of the database (else of the install folder)
    double databaseKB = 0;
    bool audioFolderExists = false;
};

// The limits that are passed, each with its size in MB; 0 (false) for one that is not.
struct StorageWarnings {
    int lowRamMB = 0;
    int lowDiskMB = 0;
    int databaseOverMB = 0;
    bool audioFolderMissing = false;

    bool Any() const { return lowRamMB != 0 || lowDiskMB != 0 || databaseOverMB != 0 || audioFolderMissing; }
};

StorageLimits ReadStorageLimits(const CSettingsStore& settings);
StorageMeasures MeasureStorage(const std::u16string& databasePath, const std::u16string& installFolder,
    const std::u16string& audioFolder);
StorageWarnings StorageWarningsOf(const StorageLimits& limits, const StorageMeasures& measures);
// The three above in one: the warnings of this machine at this moment.
StorageWarnings CheckStorageWarnings(const CSettingsStore& settings, const std::u16string& databasePath,
    const std::u16string& installFolder, const std::u16string& audioFolder);
