/*
 * Exercises small helpers for colour text, platform detection, paths, file and disk sizes, file
 * comparison and text clean-up. Most tests run a table of inputs through one function and compare
 * exact results, with the edge cases as rows of the table. Tests that need files build them in
 * their own TemporaryFolder, so they share nothing on disk. The one piece of shared state they
 * touch is the global PlatformKind, which DetectPlatform sets.
 */
#include "engine/system/SystemHelpers.h"

#include "platform/core/File.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "platform/core/SystemInfo.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

TEST(ColorToHex, WritesRedGreenBlueWithTwoDigitsEach)
{
    struct Case {
        // A COLORREF keeps red in the lowest byte and blue in the third, so the text reverses the
        // byte order: 0x000A0B0C has red 0C, green 0B and blue 0A and becomes 0C0B0A, leading
        // zeros kept.
        COLORREF color;
        std::u16string hex;
    } cases[] = {
        { 0x00C07B7B, u"7B7BC0" },
        { 0x00FFFFFF, u"FFFFFF" },
        { 0x00FF0000, u"0000FF" },
        { 0x00000000, u"000000" },
        { 0x000A0B0C, u"0C0B0A" },
        { 0xFF000001, u"010000" },   // the unused top byte is ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorToHex(c.color), c.hex) << std::hex << c.color;
}

TEST(Platform, KindFollowsVersionAndType)
{
    // From major version 4 on the type is irrelevant and may be absent. Version 3 needs the exact,
    // case-sensitive text PocketPC, and the same text with version 2 is not enough.
    struct Case {
        DWORD major;
        std::optional<std::u16string> type;
        std::int32_t kind;
    } cases[] = {
        { 5, std::nullopt, PlatformVersion4OrLater },
        { 4, u"Smartphone", PlatformVersion4OrLater },
        { 3, u"PocketPC", PlatformPocketPcVersion3 },
        { 3, u"pocketpc", PlatformOther },
        { 3, u"Smartphone", PlatformOther },
        { 3, std::nullopt, PlatformOther },
        { 2, u"PocketPC", PlatformOther },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlatformKindOf(c.major, c.type), c.kind) << c.major;
}

TEST(Platform, LinuxIsDetectedAsTheModernGeneration)
{
    // Starting from a different value proves that DetectPlatform really writes the global.
    PlatformKind = PlatformOther;
    EXPECT_TRUE(DetectPlatform());
    EXPECT_EQ(PlatformKind, PlatformVersion4OrLater);
}

TEST(FolderOf, CutsAtTheLastSeparatorOfEitherKind)
{
    // An empty result has two meanings: the path has no separator, or its only separator is the
    // leading one, as in /rss.rsdb. A trailing separator is itself the last one, so /folder/ gives
    // /folder.
    struct Case {
        std::u16string path;
        std::u16string folder;
    } cases[] = {
        { u"\\Program Files\\x\\rss.rsdb", u"\\Program Files\\x" },
        { u"/home/user/lumenfeed/rss.rsdb", u"/home/user/lumenfeed" },
        { u"/home/user\\mixed/a\\rss.rsdb", u"/home/user\\mixed/a" },
        { u"rss.rsdb", u"" },
        { u"/rss.rsdb", u"" },
        { u"/folder/", u"/folder" },
        { u"", u"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderOf(c.path), c.folder) << ToUtf8(c.path);
}

TEST(FileSizeKB, IsBytesOver1024)
{
    TemporaryFolder folder;
    std::filesystem::create_directory(folder.File("sub"));
    WriteWholeFile(folder.File("empty"), "");
    WriteWholeFile(folder.File("1536"), std::string(1536, 'x'));
    WriteWholeFile(folder.File("1"), "x");
    // A missing file, a directory and an empty file all give 0, so the result alone can't tell
    // them apart. Exact comparison of doubles works here because dividing by 1024 only changes the
    // exponent: 1536 bytes are exactly 1.5.
    struct Case {
        std::string name;
        double kilobytes;
    } cases[] = {
        { "missing", 0 },
        { "sub", 0 },
        { "empty", 0 },
        { "1536", 1.5 },
        { "1", 1.0 / 1024 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileSizeKB(folder.File16(c.name)), c.kilobytes) << c.name;
}

TEST(FileSizeKB, FilesBeyond4GBKeepTheirSize)
{
    TemporaryFolder folder;
    // The cast comes before the shift because 5 << 30 does not fit in an int. A size cut to 32
    // bits would come out as 1 GB instead of 5.
    const std::uint64_t bytes = std::uint64_t(5) << 30;
    {
        // The inner scope ends the file object's life before the size is asked for.
        CFile file;
        ASSERT_TRUE(file.Open(folder.File16("sparse"), CFile::modeCreate | CFile::modeWrite));
        // Writing one byte at the last position sets the full length without writing the 5 GB
        // before it.
        ASSERT_TRUE(file.Seek(std::int64_t(bytes - 1), CFile::begin));
        ASSERT_TRUE(file.Write("z", 1));
    }
    EXPECT_EQ(FileSizeKB(folder.File16("sparse")), 5.0 * 1024 * 1024);
}

TEST(FreeDiskKB, MeasuresTheVolumeOrSaysItCouldNot)
{
    TemporaryFolder folder;
    std::uint64_t totalBytes = 0;
    ASSERT_TRUE(GetDiskFreeSpaceEx(folder.Path16(), nullptr, &totalBytes, nullptr));
    // QueryFreeDiskKB keeps a failed query distinct from a full disk, while FreeDiskKB turns
    // failure into 0.
    auto freeKB = QueryFreeDiskKB(folder.Path16());
    ASSERT_TRUE(freeKB);
    EXPECT_GT(*freeKB, 0);
    EXPECT_LE(*freeKB, double(totalBytes) / 1024);
    EXPECT_GT(FreeDiskKB(folder.Path16()), 0);

    // The missing folder lies on a volume that can be measured, yet the query fails, because the
    // path itself has to exist.
    for (const std::u16string& path : { folder.File16("missing/folder"), std::u16string() }) {
        EXPECT_FALSE(QueryFreeDiskKB(path)) << ToUtf8(path);
        EXPECT_EQ(FreeDiskKB(path), 0) << ToUtf8(path);
    }
}

TEST(FilesEqual, NeedsTheSameNonEmptyBytes)
{
    TemporaryFolder folder;
    std::string large(200000, 'q');
    // Same length and a difference in the last byte only: neither a size check nor a comparison of
    // the first part would notice it.
    std::string largeChangedAtEnd = large;
    largeChangedAtEnd.back() = 'r';
    WriteWholeFile(folder.File("empty1"), "");
    WriteWholeFile(folder.File("empty2"), "");
    WriteWholeFile(folder.File("abc1"), "abc");
    WriteWholeFile(folder.File("abc2"), "abc");
    WriteWholeFile(folder.File("abd"), "abd");
    WriteWholeFile(folder.File("abcd"), "abcd");
    WriteWholeFile(folder.File("large1"), large);
    WriteWholeFile(folder.File("large2"), large);
    WriteWholeFile(folder.File("large3"), largeChangedAtEnd);
    std::filesystem::create_directory(folder.File("sub"));
    // Equality needs readable content, so two empty files, a missing file compared with itself and
    // a directory compared with itself are all FALSE.
    struct Case {
        std::string a, b;
        BOOL equal;
    } cases[] = {
        { "abc1", "abc2", TRUE },
        { "abc1", "abc1", TRUE },
        { "large1", "large2", TRUE },
        { "empty1", "empty2", FALSE },
        { "abc1", "abd", FALSE },
        { "abc1", "abcd", FALSE },
        { "large1", "large3", FALSE },
        { "abc1", "missing", FALSE },
        { "missing", "missing", FALSE },
        { "sub", "sub", FALSE },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilesEqual(folder.File16(c.a), folder.File16(c.b)), c.equal) << c.a << " " << c.b;
}

TEST(BreakLongWords, BreaksEveryRunLongerThanTheLimit)
{
    // A space goes in once a run reaches maxRun + 1 characters, even at the end of the text: with
    // a limit of 3, abcdefgh becomes "abcd efgh " with a trailing space. Space, tab, newline and
    // carriage return start a new count. A surrogate pair counts as one character and is never
    // split.
    struct Case {
        std::u16string text;
        int maxRun;
        std::u16string broken;
    } cases[] = {
        { u"abcdefg", 3, u"abcd efg" },
        { u"abcdefgh", 3, u"abcd efgh " },
        { u"abc def ghi", 3, u"abc def ghi" },
        { u"ab\tcdefg\nhi\rjklmn", 3, u"ab\tcdef g\nhi\rjklm n" },
        { u"", 3, u"" },
        { u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", 3,
            u"\U0001F600\U0001F600\U0001F600\U0001F600 \U0001F600" },
        { std::u16string(82, u'x'), 40, std::u16string(41, u'x') + u" " + std::u16string(41, u'x') + u" " },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BreakLongWords(c.text, c.maxRun), c.broken) << ToUtf8(c.text);
}

TEST(FileNames, SanitizeFileNameGivesOneSafeComponent)
{
    // Each forbidden or control character becomes one underscore, so the length is kept. Empty,
    // "." and ".." can't serve as names and become "_", while "..." is an ordinary name. The NUL
    // case passes its length explicitly, since a plain literal would end at the NUL.
    struct Case {
        std::u16string name;
        std::u16string safe;
    } cases[] = {
        { u"Daily News", u"Daily News" },
        { u"a/b\\c:d*e?f\"g<h>i|j", u"a_b_c_d_e_f_g_h_i_j" },
        { u"", u"_" },
        { u".", u"_" },
        { u"..", u"_" },
        { u"...", u"..." },
        { u"../../etc", u".._.._etc" },
        { u"tab\there\nnew", u"tab_here_new" },
        { std::u16string(u"nul\0x", 5), u"nul_x" },
        { u"del\x7F c1\x85", u"del_ c1_" },
        { u"Café – 東京 📰", u"Café – 東京 📰" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SanitizeFileName(c.name), c.safe) << ToUtf8(c.name);
}

TEST(FileNames, LongNamesAreCutAtWholeCharacters)
{
    // The limit is 255 bytes of UTF-8, not characters. 254 letters plus a two-byte é would be 256,
    // so the é goes and 254 remain; 100 characters of three bytes each are cut to 85, which is
    // 255.
    struct Case {
        std::u16string name;
        std::size_t bytes;   // UTF-8 length after the cut
    } cases[] = {
        { std::u16string(300, u'a'), 255 },
        { std::u16string(254, u'a') + u"é", 254 },
        { std::u16string(253, u'a') + u"é", 255 },
        { std::u16string(252, u'a') + u"€", 255 },
        { std::u16string(253, u'a') + u"€", 253 },
        { std::u16string(252, u'a') + u"📰", 252 },   // a surrogate pair goes whole or not at all
        { std::u16string(251, u'a') + u"📰x", 255 },
        { std::u16string(100, u'東'), 255 },
    };
    for (const Case& c : cases) {
        std::u16string safe = SanitizeFileName(c.name);
        std::string utf8 = ToUtf8(safe);
        EXPECT_EQ(utf8.size(), c.bytes) << c.name.size();
        // Strict decoding back to the same text shows that no half character is left at the cut.
        EXPECT_EQ(FromUtf8Strict(utf8), safe);
        // The result must be a prefix of the input: shortening only drops characters from the end.
        EXPECT_EQ(std::u16string_view(c.name).substr(0, safe.size()), safe);
    }
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram)
{
    char path[4096] = {};
    // readlink writes no terminating zero, so the buffer starts zeroed and its last byte is held
    // back.
    ASSERT_GT(::readlink("/proc/self/exe", path, sizeof path - 1), 0);
    std::string expected(path);
    expected.resize(expected.rfind('/'));
    std::u16string folder = GetProgramFolder();
    EXPECT_EQ(ToUtf8(folder), expected);
    EXPECT_TRUE(DirectoryExists(folder));
    EXPECT_NE(folder.back(), u'/');
}
