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
    ASSERT_TRUE(GetDiskFreeSpaceEx(folder.Path16(), &available, &total, &totalFree));
    EXPECT_GT(total, 0u);
    EXPECT_GT(totalFree, 0u);
    EXPECT_LE(totalFree, total);
    EXPECT_LE(available, totalFree) << "blocks reserved for the superuser are not the caller's";

    std::uint64_t totalOfFile = 0;
    ASSERT_TRUE(GetDiskFreeSpaceEx(folder.File16("a.txt"), nullptr, &totalOfFile, nullptr));
    EXPECT_EQ(totalOfFile, total);
}

TEST(DiskSpace, FailsForWhatDoesNotExist)
{
    TemporaryFolder folder;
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
    char16_t buffer[9];
    EXPECT_FALSE(SystemParametersInfo(SPI_GETPLATFORMTYPE, 8 * sizeof(char16_t), buffer, 0));
    EXPECT_TRUE(SystemParametersInfo(SPI_GETPLATFORMTYPE, sizeof buffer, buffer, 0));
    EXPECT_EQ(std::u16string(buffer), u"PocketPC");
    EXPECT_FALSE(SystemParametersInfo(SPI_GETPLATFORMTYPE, sizeof buffer, nullptr, 0));
    EXPECT_FALSE(SystemParametersInfo(SPI_GETPLATFORMTYPE + 1, sizeof buffer, buffer, 0));
}
