/*
 * Exercises CTextFile on real files in a temporary folder: UTF-8 output with CRLF line ends, input
 * decoded as UTF-8 or Windows-1252, and what Open, Flush and Close report when something fails.
 * The writing tests mostly open, write, close and then compare raw bytes through ReadWholeFile, so
 * the class's own decoding cannot hide a wrong byte. WriteString is called without looking at a
 * result; a failed write is expected to surface at the next Flush or Close.
 */
#include "engine/text/TextFile.h"

#include "platform/core/Strings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <vector>

namespace {

// With these flags alone an existing file ends up replaced; adding modeNoTruncate keeps its
// content.
constexpr UINT kWriteFlags = CFile::modeCreate | CFile::modeWrite;

std::u16string ReadAllOf(const std::string& path)
{
    CTextFile file;
    // The result of Open is not checked here, so a file that fails to open shows up as an empty
    // text in the caller's comparison.
    file.Open(FromUtf8(path), CFile::modeRead | CFile::shareDenyWrite);
    return file.ReadAll(TRUE);
}

std::vector<std::u16string> ReadLinesOf(const std::string& path)
{
    CTextFile file;
    // EXPECT instead of ASSERT, because ASSERT returns without a value and so works only in
    // functions returning void.
    EXPECT_TRUE(file.Open(FromUtf8(path), CFile::modeRead));
    std::vector<std::u16string> lines;
    std::u16string line;
    while (file.ReadLine(line))
        lines.push_back(line);
    return lines;
}

// Files in the folder whose name is not in keep, such as temporary files left behind.
std::vector<std::string> OtherFiles(const TemporaryFolder& folder, const std::string& keep)
{
    std::vector<std::string> others;
    // The iterator does not descend, so files inside a subfolder are not reported.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        if (entry.path().filename() != keep)
            others.push_back(entry.path().filename().string());
    }
    return others;
}

// Makes every write beyond the limit fail with EFBIG, as a full disk would, even for root.
class ScopedFileSizeLimit final {
public:
    // The limit holds for the whole process, so keep the scope small: other files written
    // meanwhile are bound by it too.
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // By default SIGXFSZ ends the process; ignoring it lets the write return an error instead.
        // This comes before the limit is lowered.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        // Lowers the soft limit alone. The hard limit stays, so the destructor may raise the soft
        // one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // A copy would restore the limit and the handler a second time.
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit m_previous {};
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace

TEST(TextFileWrite, StoresUtf8WithCrlfLineEnds)
{
    TemporaryFolder folder;
    struct Case {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        { u"a\nb\r\nc", "a\r\nb\r\nc" },
        { u"\n\r\n\n", "\r\n\r\n\r\n" },
        { u"caf\u00E9 \u20AC", "caf\xC3\xA9 \xE2\x82\xAC" },
        { u"lone\rcr", "lone\rcr" },
    };
    for (const auto& c : cases) {
        CTextFile file;
        ASSERT_TRUE(file.Open(folder.File16("out.txt"), kWriteFlags));
        file.WriteString(c.text);
        ASSERT_TRUE(file.Close());
        EXPECT_EQ(ReadWholeFile(folder.File("out.txt")), c.bytes);
        // Both replacements are needed: turning CRLF into LF first keeps an existing CRLF from
        // becoming CR CR LF. "a\nb\r\nc" goes through "a\nb\nc" to "a\r\nb\r\nc", while a lone CR
        // passes through both steps unchanged.
        EXPECT_EQ(ReadAllOf(folder.File("out.txt")), Replaced(Replaced(c.text, u"\r\n", u"\n"), u"\n", u"\r\n"));
    }
    EXPECT_TRUE(OtherFiles(folder, "out.txt").empty());
}

TEST(TextFileWrite, PiecesFlushesAndTheDestructorAllStore)
{
    TemporaryFolder folder;
    {
        CTextFile file;
        ASSERT_TRUE(file.Open(folder.File16("log.txt"), kWriteFlags));
        file.WriteString(u"[General]");
        // A flush in the middle must not end the output: the two later pieces follow it in the
        // same file, and they are stored by the destructor, as Close is not called.
        ASSERT_TRUE(file.Flush());
        file.WriteString(u"\nName=");
        file.WriteString(u"value");
    }
    EXPECT_EQ(ReadWholeFile(folder.File("log.txt")), "[General]\r\nName=value");
}

TEST(TextFileWrite, OpeningForWritingAloneCreatesOrEmptiesTheFile)
{
    TemporaryFolder folder;
    WriteWholeFile(folder.File("old.txt"), "old content");
    // One name exists with content and the other does not; both must end as empty regular files
    // although nothing is written.
    for (const char* name : { "old.txt", "new.txt" }) {
        CTextFile file;
        ASSERT_TRUE(file.Open(folder.File16(name), kWriteFlags));
        EXPECT_TRUE(file.Close());
        EXPECT_TRUE(std::filesystem::is_regular_file(folder.File(name))) << name;
        EXPECT_EQ(ReadWholeFile(folder.File(name)), "") << name;
    }
}

TEST(TextFileWrite, WithoutTruncationWritesAtThePosition)
{
    TemporaryFolder folder;
    WriteWholeFile(folder.File("a.txt"), "0123456789");
    CTextFile file;
    // The position starts at 0 and the content stays, so "ab" replaces the first two of ten bytes
    // and "23456789" remains.
    ASSERT_TRUE(file.Open(folder.File16("a.txt"), kWriteFlags | CFile::modeNoTruncate));
    file.WriteString(u"ab");
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadWholeFile(folder.File("a.txt")), "ab23456789");

    ASSERT_TRUE(file.Open(folder.File16("a.txt"), CFile::modeWrite));
    // Without modeCreate the file is opened as it is; moving to its end makes the write append,
    // and the line feed still becomes CRLF.
    ASSERT_TRUE(file.Seek(0, CFile::end));
    file.WriteString(u"\nz");
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadWholeFile(folder.File("a.txt")), "ab23456789\r\nz");
}

TEST(TextFileWrite, WritingAfterReadingAppends)
{
    TemporaryFolder folder;
    WriteWholeFile(folder.File("a.txt"), "one\r\n");
    CTextFile file;
    ASSERT_TRUE(file.Open(folder.File16("a.txt"), CFile::modeReadWrite));
    // ReadAll keeps the CRLF as stored and leaves the position at the end, which is why the next
    // write lands after "one\r\n".
    EXPECT_EQ(file.ReadAll(TRUE), u"one\r\n");
    file.WriteString(u"two\n");
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadWholeFile(folder.File("a.txt")), "one\r\ntwo\r\n");
}

TEST(TextFileWrite, FailedWriteReportsFalseAndKeepsTheEarlierFile)
{
    TemporaryFolder folder;
    WriteWholeFile(folder.File("backup.txt"), "earlier backup");
    // One byte per character in UTF-8 makes 65536 bytes, sixteen times the limit set below.
    std::u16string large(64 * 1024, u'x');
    {
        ScopedFileSizeLimit limit(4096);
        // Declared after the limit, so the file is destroyed first, while the limit still holds.
        CTextFile file;
        ASSERT_TRUE(file.Open(folder.File16("backup.txt"), kWriteFlags));
        file.WriteString(large);
        EXPECT_FALSE(file.Flush());
        file.WriteString(u"more");
        EXPECT_FALSE(file.Close()) << "an earlier failed flush fails the close";

        // The second round skips Flush, so here Close itself has to discover and report the
        // failure.
        ASSERT_TRUE(file.Open(folder.File16("backup.txt"), kWriteFlags));
        file.WriteString(large);
        EXPECT_FALSE(file.Close());
    }
    // The file was opened with modeCreate, yet its old content survives: the target may not be
    // emptied before the new content is completely stored.
    EXPECT_EQ(ReadWholeFile(folder.File("backup.txt")), "earlier backup");
    EXPECT_TRUE(OtherFiles(folder, "backup.txt").empty()) << "no temporary file is left behind";
}

TEST(TextFileWrite, TargetsThatCannotBeWrittenFailToOpen)
{
    TemporaryFolder folder;
    std::filesystem::create_directory(folder.File("sub"));
    WriteWholeFile(folder.File("sub/keep.txt"), "kept");
    // One path lacks its parent folder, the other names an existing folder.
    for (const std::string& path : { folder.File("missing-folder/a.txt"), folder.File("sub") }) {
        CTextFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(FromUtf8(path), kWriteFlags, &error)) << path;
        EXPECT_NE(error.m_cause, CFileException::none) << path;
        // Writing after a failed Open must do no harm, and Close must still report failure.
        file.WriteString(u"text");
        EXPECT_FALSE(file.Close()) << path;
    }
    EXPECT_EQ(ReadWholeFile(folder.File("sub/keep.txt")), "kept");
    EXPECT_EQ(OtherFiles(folder, "sub"), std::vector<std::string> {});
}

TEST(TextFileWrite, WritingToAFileOpenedForReadingFailsAndChangesNothing)
{
    TemporaryFolder folder;
    WriteWholeFile(folder.File("a.txt"), "original");
    CTextFile file;
    ASSERT_TRUE(file.Open(folder.File16("a.txt"), CFile::modeRead));
    file.WriteString(u"new");
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(ReadWholeFile(folder.File("a.txt")), "original");
}

TEST(TextFileRead, DecodesUtf8ElseWindows1252)
{
    TemporaryFolder folder;
    struct Case {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        { "", u"" },
        { "\xC3\xA9", u"\u00E9" },
        { "\xE9", u"\u00E9" },
        { "\x80", u"\u20AC" },
        { "caf\xC3\xA9 \x80", u"caf\u00C3\u00A9 \u20AC" },   // one bad byte makes the whole file 1252
        { "\xEF\xBB\xBFtext", u"\uFEFFtext" },               // the byte-order mark stays
    };
    for (const auto& c : cases) {
        WriteWholeFile(folder.File("in.txt"), c.bytes);
        EXPECT_EQ(ReadAllOf(folder.File("in.txt")), c.text) << c.bytes;
    }
}

TEST(TextFileRead, WithoutUtf8EveryByteIsOneCharacter)
{
    TemporaryFolder folder;
    WriteWholeFile(folder.File("in.txt"), "\xC3\xA9");
    CTextFile file;
    ASSERT_TRUE(file.Open(folder.File16("in.txt"), CFile::modeRead));
    std::u16string text;
    EXPECT_EQ(file.ReadAll(text, FALSE), u"\u00C3\u00A9");
    EXPECT_EQ(text, u"\u00C3\u00A9");
    // Asking for UTF-8 now changes nothing: the first ReadAll settled the decoding, and it stays
    // until the file is opened again.
    EXPECT_EQ(file.ReadAll(TRUE), u"\u00C3\u00A9") << "the text is read once per Open";
}

TEST(TextFileRead, ReadLineSplitsAndTrimsAllButTheLastLine)
{
    TemporaryFolder folder;
    // A line end closes a line but does not start another, so "one\n" is one line and "\r\n\r\n"
    // is two empty ones. Trailing blanks go only where a line end follows: "one \t\r\n" gives
    // "one", while the unended "last \t" keeps them.
    struct Case {
        std::string bytes;
        std::vector<std::u16string> lines;
    } cases[] = {
        { "", {} },
        { "one", { u"one" } },
        { "one\n", { u"one" } },
        { "one \t\r\ntwo\n\nlast \t", { u"one", u"two", u"", u"last \t" } },
        { "\r\n\r\n", { u"", u"" } },
        { "a\nb\r\nc", { u"a", u"b", u"c" } },
    };
    for (const auto& c : cases) {
        WriteWholeFile(folder.File("lines.txt"), c.bytes);
        EXPECT_EQ(ReadLinesOf(folder.File("lines.txt")), c.lines) << c.bytes;
    }
}

TEST(TextFileRead, MissingFileReadsAsNothing)
{
    TemporaryFolder folder;
    CTextFile file;
    EXPECT_FALSE(file.Open(folder.File16("missing.txt"), CFile::modeRead));
    std::u16string line = u"unchanged";
    EXPECT_FALSE(file.ReadLine(line));
    EXPECT_EQ(file.ReadAll(TRUE), u"");
    // Opening for reading must not create the file.
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing.txt")));
}
