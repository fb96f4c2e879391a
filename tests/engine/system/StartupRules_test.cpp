/*
 * Checks which folders the program starts with and which storage warnings it raises. The fixture
 * tests query a freshly opened settings store first, which shows the defaults, and then write keys
 * and ask again. Warnings are tested piece by piece: limits read from settings, measures taken
 * from disk and memory, and the comparison of the two on made-up numbers. One closing call to
 * CheckStorageWarnings covers the whole path with a real file.
 */
#include "engine/system/StartupRules.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class StartupRulesTest : public ::testing::Test {
protected:
    // The constructor body runs after the members are built, so m_device is in place when the
    // store opens. m_settings is declared last and is therefore destroyed before both folders.
    StartupRulesTest() { m_settings.Open(u"Orrinvale", u"Lumenfeed"); }

    TemporaryDeviceFolder m_device;
    TemporaryFolder m_install;
    CSettingsStore m_settings;
};

TEST_F(StartupRulesTest, InstallFolderIsTheSettingWhenSetElseTheProgramFolder)
{
    EXPECT_EQ(ResolveInstallFolder(m_settings, u"/opt/program"), u"/opt/program");
    // A key that is present but empty counts as not set and falls back to the program folder, just
    // like a missing key.
    m_settings.SetString(u"Settings", u"InstallPath", u"");
    EXPECT_EQ(ResolveInstallFolder(m_settings, u"/opt/program"), u"/opt/program");
    m_settings.SetString(u"Settings", u"InstallPath", u"/media/card/Lumenfeed");
    EXPECT_EQ(ResolveInstallFolder(m_settings, u"/opt/program"), u"/media/card/Lumenfeed");
}

TEST_F(StartupRulesTest, AudioFolderIsMadeWhereNothingIsAndAFileInItsPlaceIsLeftAlone)
{
    // Settings carry over from one case to the next and the loop never clears the key, so the "not
    // set" case has to stay first.
    struct Case {
        const char* name;
        std::string setting;   // Audio\Folder; empty: not set
        std::string expected;  // relative to the install folder
        bool fileInPlace;
    } cases[] = {
        { "not set", "", "rssAudio", false },
        { "set to a missing folder", "card/audio", "card/audio", false },
        { "set to a file", "taken", "taken", true },
    };
    WriteWholeFile(m_install.File("taken"), "user data");
    // With card already there, only the last part of card/audio is missing when the folder is
    // prepared.
    CreateDirectory(m_install.File16("card"));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        if (!test.setting.empty())
            m_settings.SetString(u"Audio", u"Folder", m_install.File16(test.setting));
        const std::u16string folder = PrepareAudioFolder(m_settings, m_install.Path16());
        EXPECT_EQ(folder, m_install.File16(test.expected));
        // When a file occupies the path, the configured path is still returned, with no fallback
        // to rssAudio, and no directory exists there.
        EXPECT_EQ(DirectoryExists(folder), !test.fileInPlace);
        if (test.fileInPlace) {
            EXPECT_EQ(ReadWholeFile(ToUtf8(folder)), "user data");
        }
    }
}

TEST(StorageWarnings, ALimitIsPassedOnlyBeyondItsSizeAndZeroSwitchesItOff)
{
    // Limits are in MB but measures are in KB, so one MB is 1024 units.
    constexpr double kMB = 1024.0;
    struct Case {
        const char* name;
        StorageLimits limits;
        StorageMeasures measures;
        int lowRamMB;
        int lowDiskMB;
        int databaseOverMB;
        bool audioFolderMissing;
    } cases[] = {
        { "plenty", { 1, 1, 5, true }, { 64 * kMB, 500 * kMB, 4 * kMB, true }, 0, 0, 0, false },
        { "exactly at each limit", { 2, 3, 5, true }, { 2 * kMB, 3 * kMB, 5 * kMB, true }, 0, 0, 0, false },
        { "one KB beyond each", { 2, 3, 5, true }, { 2 * kMB - 1, 3 * kMB - 1, 5 * kMB + 1, false }, 2, 3, 5, true },
        { "every limit off", { 0, 0, 0, false }, { 0, 0, 900 * kMB, false }, 0, 0, 0, false },
        { "only the disk is short", { 1, 10, 5, true }, { 64 * kMB, 9 * kMB, 0, true }, 0, 10, 0, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const StorageWarnings warnings = StorageWarningsOf(test.limits, test.measures);
        // A raised warning carries the limit, not the measured amount: 2047 KB of RAM against a
        // limit of 2 MB gives 2, while exactly 2048 KB gives 0.
        EXPECT_EQ(warnings.lowRamMB, test.lowRamMB);
        EXPECT_EQ(warnings.lowDiskMB, test.lowDiskMB);
        EXPECT_EQ(warnings.databaseOverMB, test.databaseOverMB);
        // The missing folder counts only while the audioCache limit is on; "every limit off" has
        // no folder either and stays silent.
        EXPECT_EQ(warnings.audioFolderMissing, test.audioFolderMissing);
        EXPECT_EQ(warnings.Any(), test.lowRamMB != 0 || test.lowDiskMB != 0 || test.databaseOverMB != 0
                || test.audioFolderMissing);
    }
}

TEST_F(StartupRulesTest, LimitsComeFromTheWarningSectionWithTheirDefaults)
{
    StorageLimits limits = ReadStorageLimits(m_settings);
    EXPECT_EQ(limits.lowRamMB, 1);
    EXPECT_EQ(limits.lowDiskMB, 1);
    EXPECT_EQ(limits.maxDatabaseMB, 5);
    EXPECT_TRUE(limits.audioCache);
    m_settings.SetInt(u"Warning", u"LowRAM", 4);
    m_settings.SetInt(u"Warning", u"LowDisk", 0);
    m_settings.SetInt(u"Warning", u"MaxDatabase", 20);
    m_settings.SetInt(u"Warning", u"AudioCache", 0);
    limits = ReadStorageLimits(m_settings);
    EXPECT_EQ(limits.lowRamMB, 4);
    EXPECT_EQ(limits.lowDiskMB, 0);
    EXPECT_EQ(limits.maxDatabaseMB, 20);
    EXPECT_FALSE(limits.audioCache);
}

TEST_F(StartupRulesTest, TheMachineIsMeasuredAtTheDatabaseAndItsFolderElseTheInstallFolder)
{
    const std::string database = m_install.File("rss.rsdb");
    // This makes 3073 KB, one KB more than the 3 MB limit set further down.
    WriteWholeFile(database, std::string(3 * 1024 * 1024 + 1024, 'x'));
    const std::u16string audio = m_install.File16("rssAudio");

    // The install folder given here does not exist, so a positive free disk figure can only come
    // from the database's own folder.
    StorageMeasures measures = MeasureStorage(FromUtf8(database), u"/nowhere", audio);
    EXPECT_GT(measures.availableRamKB, 0.0);
    EXPECT_GT(measures.freeDiskKB, 0.0);
    EXPECT_EQ(measures.databaseKB, 3 * 1024.0 + 1);
    EXPECT_FALSE(measures.audioFolderExists);

    // A database path without a folder is measured on the install folder's volume.
    EXPECT_GT(MeasureStorage(u"rss.rsdb", m_install.Path16(), audio).freeDiskKB, 0.0);
    EXPECT_EQ(MeasureStorage(u"rss.rsdb", u"/nowhere/at/all", audio).freeDiskKB, 0.0);

    CreateDirectory(audio);
    // Zero switches off the two limits that depend on the test machine. AudioCache stays at its
    // default of on, so the folder created above is what keeps audioFolderMissing false.
    m_settings.SetInt(u"Warning", u"LowRAM", 0);
    m_settings.SetInt(u"Warning", u"LowDisk", 0);
    m_settings.SetInt(u"Warning", u"MaxDatabase", 3);
    const StorageWarnings warnings = CheckStorageWarnings(m_settings, FromUtf8(database), m_install.Path16(), audio);
    EXPECT_EQ(warnings.databaseOverMB, 3);
    EXPECT_FALSE(warnings.audioFolderMissing);
    EXPECT_EQ(warnings.lowRamMB, 0);
    EXPECT_EQ(warnings.lowDiskMB, 0);
}

} // namespace
