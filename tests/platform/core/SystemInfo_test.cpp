/*
 * Compares the handheld's system queries with what Linux reports or with fixed expected answers:
 * disk space, memory, platform version and type, and language. The disk and memory tests check
 * relations between the numbers, because the amounts depend on the machine. The language test sets
 * the locale variables for each case and then asks for the language.
 */
#include "platform/core/SystemInfo.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/sysinfo.h>

TEST(DiskSpace, ReportsTheVolumeOfAFolderOrFile)
{
    TemporaryFolder folder;
    WriteWholeFile(folder.File("a.txt"), "a");
    std::uint64_t available = 0, total = 0, totalFree = 0;
    // The three results are the space open to the caller, the size of the volume and its whole
    // free space, in that order.
    ASSERT_TRUE(GetDiskFreeSpaceEx(folder.Path16(), &available, &total, &totalFree));
    EXPECT_GT(total, 0u);
    EXPECT_GT(totalFree, 0u);
    EXPECT_LE(totalFree, total);
    EXPECT_LE(available, totalFree) << "blocks reserved for the superuser are not the caller's";

    std::uint64_t totalOfFile = 0;
    // Unwanted results may be null, and a file's path leads to the same volume as its folder.
    ASSERT_TRUE(GetDiskFreeSpaceEx(folder.File16("a.txt"), nullptr, &totalOfFile, nullptr));
    EXPECT_EQ(totalOfFile, total);
}

TEST(DiskSpace, FailsForWhatDoesNotExist)
{
    TemporaryFolder folder;
    // A recognisable number, so that a failed query writing to its output would be seen.
    std::uint64_t totalFree = 12345;
    EXPECT_FALSE(GetDiskFreeSpaceEx(folder.File16("missing/deeper"), nullptr, nullptr, &totalFree));
    EXPECT_FALSE(GetDiskFreeSpaceEx(u"", nullptr, nullptr, &totalFree));
    EXPECT_EQ(totalFree, 12345u) << "a failed query writes nothing";
}

TEST(MemoryStatus, ReportsPhysicalMemoryInBytes)
{
    MEMORYSTATUS status;
    GlobalMemoryStatus(&status);
    struct sysinfo info {};
    // totalram is counted in units of mem_unit bytes, so the two have to be multiplied to compare
    // with bytes.
    ASSERT_EQ(::sysinfo(&info), 0);
    // /proc/meminfo counts kilobytes and sysinfo counts units; both describe the same memory.
    EXPECT_EQ(status.dwTotalPhys, std::uint64_t(info.totalram) * info.mem_unit);
    EXPECT_GT(status.dwAvailPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
}

TEST(PlatformVersion, IsTheModernGenerationOfThePocketPcType)
{
    OSVERSIONINFO version;
    ASSERT_TRUE(GetVersionEx(&version));
    EXPECT_EQ(version.dwMajorVersion, 5u);
    EXPECT_EQ(version.dwPlatformId, VER_PLATFORM_WIN32_CE);

    char16_t buffer[256];
    ASSERT_TRUE(SystemParametersInfo(SPI_GETPLATFORMTYPE, sizeof buffer, buffer, 0));
    EXPECT_EQ(std::u16string(buffer), u"PocketPC");
}

TEST(PlatformVersion, PlatformTypeNeedsRoomForTheTerminator)
{
    // "PocketPC" has 8 characters and needs 9 with its terminator. The size is passed in bytes, so
    // 16 is refused and 18 is enough.
    char16_t buffer[9];
    EXPECT_FALSE(SystemParametersInfo(SPI_GETPLATFORMTYPE, 8 * sizeof(char16_t), buffer, 0));
    EXPECT_TRUE(SystemParametersInfo(SPI_GETPLATFORMTYPE, sizeof buffer, buffer, 0));
    EXPECT_EQ(std::u16string(buffer), u"PocketPC");
    EXPECT_FALSE(SystemParametersInfo(SPI_GETPLATFORMTYPE, sizeof buffer, nullptr, 0));
    EXPECT_FALSE(SystemParametersInfo(SPI_GETPLATFORMTYPE + 1, sizeof buffer, buffer, 0));
}

// The locale variables as a shell would leave them; nullptr: not set.
struct LocaleCase {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    WORD primary;
};

// LC_ALL goes before LC_MESSAGES, and that before LANG. An empty variable counts as not set, but
// "C" counts as set and means English, even when a later variable names another language. An
// unknown language gives the neutral one.
TEST(SystemLanguage, IsTheLanguageOfTheFirstLocaleVariableSet)
{
    const LocaleCase cases[] = {
        { nullptr, nullptr, nullptr, LANG_ENGLISH },
        { nullptr, nullptr, "C", LANG_ENGLISH },
        { nullptr, nullptr, "POSIX", LANG_ENGLISH },
        { nullptr, nullptr, "C.UTF-8", LANG_ENGLISH },
        { nullptr, nullptr, "zh_CN.UTF-8", LANG_CHINESE },
        { nullptr, nullptr, "zh_TW.Big5", LANG_CHINESE },
        { nullptr, nullptr, "ja_JP", LANG_JAPANESE },
        { nullptr, nullptr, "ko_KR.eucKR", LANG_KOREAN },
        { nullptr, nullptr, "de_DE.UTF-8@euro", LANG_GERMAN },
        { nullptr, nullptr, "en_GB.UTF-8", LANG_ENGLISH },
        { nullptr, nullptr, "JA_JP", LANG_JAPANESE },
        { nullptr, nullptr, "xx_YY", LANG_NEUTRAL },
        { nullptr, "ja_JP.UTF-8", "en_US.UTF-8", LANG_JAPANESE },
        { "C", "ja_JP.UTF-8", "ko_KR.UTF-8", LANG_ENGLISH },
        { "ko_KR.UTF-8", "C", "en_US.UTF-8", LANG_KOREAN },
        { "", "", "zh_CN.UTF-8", LANG_CHINESE },
        { "", "ja_JP", "", LANG_JAPANESE },
        { "", "", "", LANG_ENGLISH },
    };
    for (const LocaleCase& locale : cases) {
        // Names the failing case in the output; "-" stands for a variable that is not set, since a
        // null pointer cannot be made into a string.
        SCOPED_TRACE(std::string(locale.lcAll ? locale.lcAll : "-") + " " + (locale.lcMessages ? locale.lcMessages : "-")
            + " " + (locale.lang ? locale.lang : "-"));
        // All three variables are handled in each case, so that the settings of the machine
        // running the test cannot decide the result.
        ScopedEnvironment lcAll("LC_ALL", locale.lcAll);
        ScopedEnvironment lcMessages("LC_MESSAGES", locale.lcMessages);
        ScopedEnvironment lang("LANG", locale.lang);
        const LANGID language = GetSystemDefaultLangID();
        EXPECT_EQ(PRIMARYLANGID(language), locale.primary);
        // A LANGID holds the primary language in its low 10 bits and the sublanguage above them;
        // German with the default sublanguage is 0x0407. zh_CN and zh_TW therefore give the same
        // result here.
        EXPECT_EQ(language >> 10, locale.primary == LANG_NEUTRAL ? SUBLANG_NEUTRAL : SUBLANG_DEFAULT);
    }
}
