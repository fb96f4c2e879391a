/*
 * Checks CFile on real files in a temporary folder, then the naming and removal of temporary files
 * beside a target. The CFile tests write, seek and read through the class and use ReadWholeFile or
 * WriteWholeFile where the bytes on disk must be seen or set without it. The TemporaryFiles tests
 * put files on disk whose names carry a process id, with or without a start time, let
 * RemoveTemporaryFilesOfDeadWriters run and look at which names remain. They rest on Linux
 * features such as /proc, /dev/full and fork.
 */
#include "platform/core/File.h"

#include "platform/core/Files.h"
#include "platform/core/Process.h"
#include "platform/core/Strings.h"
#include "tests/platform/core/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The iterator itself holds a descriptor on the folder while it counts, so the result is one
// higher than what the test has open. That extra is the same in each call, so compare two results
// and don't rely on one alone.
std::size_t OpenDescriptorCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace

TEST(File, WritesSeeksAndReadsBack)
{
    TemporaryFolder folder;
    CFile file;
    ASSERT_TRUE(file.Open(folder.File16("data.bin"), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetFilePath(), folder.File16("data.bin"));
    ASSERT_TRUE(file.Write("0123456789", 10));
    EXPECT_EQ(file.GetLength(), 10u);
    EXPECT_EQ(file.GetPosition(), 10u);

    // The steps build on each other in a file of 10 bytes: 2 from the start, then 2 + 3 = 5, then
    // 10 - 1 = 9. Going back 20 from 9 would land at -11, so that seek must fail and leave 9 in
    // place.
    EXPECT_EQ(file.Seek(2, CFile::begin), 2u);
    EXPECT_EQ(file.Seek(3, CFile::current), 5u);
    EXPECT_EQ(file.Seek(-1, CFile::end), 9u);
    EXPECT_FALSE(file.Seek(-20, CFile::current));
    EXPECT_EQ(file.GetPosition(), 9u) << "a failed seek leaves the position";

    ASSERT_TRUE(file.Seek(6, CFile::begin));
    // From position 6 only 4 of the 10 bytes are left for a buffer of 8. The second read starts at
    // the end and gives 0.
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4u) << "a short count only at the end";
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(file.Flush());
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadWholeFile(folder.File("data.bin")), "0123456789");
}

// Each row writes "ab" over the start of a file of ten digits. If opening emptied the file only
// "ab" remains, otherwise the eight digits from "2" on survive behind it. Opening without
// modeCreate keeps the old content too.
TEST(File, CreateTruncatesUnlessNoTruncateIsGiven)
{
    TemporaryFolder folder;
    struct Case {
        UINT flags;
        const char* expected;
    } cases[] = {
        { CFile::modeCreate | CFile::modeWrite, "ab" },
        { CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite, "ab23456789" },
        { CFile::modeWrite | CFile::shareDenyWrite, "ab23456789" },
    };
    for (const auto& c : cases) {
        // Written afresh for each row, because the row before has changed or shortened the file.
        WriteWholeFile(folder.File("old.txt"), "0123456789");
        CFile file;
        ASSERT_TRUE(file.Open(folder.File16("old.txt"), c.flags)) << c.flags;
        ASSERT_TRUE(file.Write("ab", 2));
        ASSERT_TRUE(file.Close());
        EXPECT_EQ(ReadWholeFile(folder.File("old.txt")), c.expected) << c.flags;
    }
}

TEST(File, OpenFailuresAreReportedAndLeaveTheObjectClosed)
{
    TemporaryFolder folder;
    // Linux lets a folder be opened for reading like a file, so the plain read row passes only if
    // CFile turns folders down itself.
    std::filesystem::create_directory(folder.File("sub"));
    struct Case {
        std::string path;
        UINT flags;
        int cause;
    } cases[] = {
        { folder.File("missing.txt"), CFile::modeRead, CFileException::fileNotFound },
        { folder.File("missing.txt"), CFile::modeWrite, CFileException::fileNotFound },
        { folder.File("no-folder/new.txt"), CFile::modeCreate | CFile::modeWrite, CFileException::fileNotFound },
        { folder.File("sub"), CFile::modeRead | CFile::shareDenyNone, CFileException::accessDenied },
        { folder.File("sub"), CFile::modeCreate | CFile::modeWrite, CFileException::accessDenied },
    };
    for (const auto& c : cases) {
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(FromUtf8(c.path), c.flags, &error)) << c.path;
        EXPECT_EQ(error.m_cause, c.cause) << c.path;
        EXPECT_NE(error.m_lOsError, 0) << c.path;
        EXPECT_FALSE(file.IsOpen());
        // After a failed Open the object must act like one that was never opened: reads and writes
        // fail and the length is 0.
        char byte;
        EXPECT_FALSE(file.Read(&byte, 1));
        EXPECT_FALSE(file.Write("x", 1));
        EXPECT_EQ(file.GetLength(), 0u);
    }
    // The second row opened this path with modeWrite but without modeCreate, which must not bring
    // the file into being.
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing.txt")));
}

TEST(File, WrongAccessAndFullDeviceAreErrors)
{
    TemporaryFolder folder;
    WriteWholeFile(folder.File("a.txt"), "abc");
    CFile reader;
    ASSERT_TRUE(reader.Open(folder.File16("a.txt"), CFile::modeRead));
    EXPECT_FALSE(reader.Write("x", 1));

    CFile writer;
    ASSERT_TRUE(writer.Open(folder.File16("a.txt"), CFile::modeWrite));
    char byte;
    EXPECT_FALSE(writer.Read(&byte, 1));
    // A refused read gives a result that tests false, which keeps it apart from the empty text of
    // a file that has nothing left to read.
    EXPECT_FALSE(writer.ReadToEnd());

    // The Linux device /dev/full opens normally but refuses each write as if the disk had no room.
    // The error must come from Write itself, so a Write that only buffered the byte and reported
    // success would not pass.
    CFile full;
    ASSERT_TRUE(full.Open(u"/dev/full", CFile::modeWrite));
    EXPECT_FALSE(full.Write("x", 1));
}

TEST(File, ReadToEndTakesEverythingFromThePosition)
{
    TemporaryFolder folder;
    // The size is far above a usual read buffer, so one read of a buffer's length is not enough.
    // The values step by 7 and wrap at 256, so a lost byte shifts what follows and shows up. Zero
    // bytes occur at each index divisible by 256, so code that stops at a NUL fails too.
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    WriteWholeFile(folder.File("big.bin"), bytes);
    CFile file;
    ASSERT_TRUE(file.Open(folder.File16("big.bin"), CFile::modeRead));
    EXPECT_EQ(file.ReadToEnd(), bytes);
    // The first ReadToEnd left the position at the end. Going back to 199990 leaves the last 10
    // bytes, which proves that reading starts at the position and not at the beginning.
    ASSERT_TRUE(file.Seek(199990, CFile::begin));
    EXPECT_EQ(file.ReadToEnd(), bytes.substr(199990));
}

TEST(File, LengthAndPositionAre64Bit)
{
    TemporaryFolder folder;
    // This is 5 * 2^30 + 1 = 5368709121. Kept in 32 bits it would become 1073741825, so a length
    // or position that is cut anywhere on the way gives a plainly different number.
    const std::uint64_t beyond4GB = (std::uint64_t(5) << 30) + 1;
    CFile file;
    ASSERT_TRUE(file.Open(folder.File16("sparse.bin"), CFile::modeCreate | CFile::modeReadWrite));
    // Seeking past the end is allowed and does not lengthen the file. The single byte written at
    // 5368709120 does, and puts both length and position at 5368709121.
    ASSERT_EQ(file.Seek(std::int64_t(beyond4GB - 1), CFile::begin), beyond4GB - 1);
    ASSERT_TRUE(file.Write("z", 1));   // sparse: takes one block on disk
    EXPECT_EQ(file.GetLength(), beyond4GB);
    EXPECT_EQ(file.GetPosition(), beyond4GB);
}

TEST(File, DestructorAndReopenCloseTheDescriptor)
{
    TemporaryFolder folder;
    WriteWholeFile(folder.File("a.txt"), "a");
    WriteWholeFile(folder.File("b.txt"), "b");
    // Counted after the two files are prepared, so that only what the CFile below opens can change
    // the number.
    std::size_t before = OpenDescriptorCount();
    {
        CFile file;
        ASSERT_TRUE(file.Open(folder.File16("a.txt"), CFile::modeRead));
        // Opening again without Close must let go of a.txt first. The count below is therefore one
        // above the start, where a leaked descriptor would make it two.
        ASSERT_TRUE(file.Open(folder.File16("b.txt"), CFile::modeRead));
        EXPECT_EQ(file.GetFilePath(), folder.File16("b.txt"));
        EXPECT_EQ(file.ReadToEnd(), "b");
        EXPECT_EQ(OpenDescriptorCount(), before + 1);
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}

// --- Temporary files beside a target ---------------------------------------------------------

namespace {

// A process id that no process has any more: a child that has ended and been reaped.
pid_t EndedProcessId()
{
    const pid_t child = ::fork();
    // The child leaves through _exit, which skips the exit handlers and the flushing of output
    // buffers that it copied from the test program.
    if (child == 0)
        ::_exit(0);
    // Until waitpid collects the child it stays a zombie and its id is still taken, so the id may
    // be returned only after this call.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

std::vector<std::string> NamesIn(const TemporaryFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    // A folder lists its entries in no fixed order, so they are sorted to be comparable with a
    // sorted list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(TemporaryFiles, NamesStayWithin255BytesByCuttingTheNameNeverTheSuffix)
{
    TemporaryFolder folder;
    // 84 three-byte characters: 252 bytes, so any suffix forces a cut.
    std::u16string longName(84, u'\u20AC');
    struct Case {
        std::u16string name;
        bool cut;
    } cases[] = { { u"feed.xml", false }, { longName, true }, { std::u16string(255, u'a'), true } };
    // The limit counts UTF-8 bytes, not characters. The 255 letters fit by themselves but leave no
    // room for a suffix. With a suffix of 20 bytes, 235 would be left for the name of three-byte
    // characters, and the stem could be at most 234 bytes, or 78 whole characters.
    for (const Case& c : cases) {
        const std::u16string target = JoinPath(folder.Path16(), c.name);
        const std::string temporary = ToUtf8(FileNameOf(TemporaryPathBeside(target)));
        const std::string name = ToUtf8(c.name);
        EXPECT_LE(temporary.size(), 255u) << temporary;
        EXPECT_TRUE(temporary.ends_with(".tmp")) << temporary;
        const ProcessIdentity self = CurrentProcessIdentity();
        // The writer's part of the name is its process id, a dash and its start time between two
        // dots. What stands before it is the stem, which must be an unchanged beginning of the
        // target's name.
        const std::string suffix = "." + std::to_string(self.processId) + "-" + std::to_string(self.startTime) + ".";
        const std::size_t suffixStart = temporary.rfind(suffix);
        ASSERT_NE(suffixStart, std::string::npos) << temporary;
        const std::string stem = temporary.substr(0, suffixStart);
        EXPECT_TRUE(name.starts_with(stem)) << temporary;
        EXPECT_EQ(stem.size() < name.size(), c.cut) << temporary;
        EXPECT_TRUE(FromUtf8Strict(stem).has_value()) << "a character was cut in two: " << temporary;
        // The name really can be created.
        CFile file;
        EXPECT_TRUE(file.Open(FromUtf8(folder.Path() + "/" + temporary), CFile::modeCreate | CFile::modeWrite))
            << temporary;
    }
}

TEST(TemporaryFiles, OnlyTheLeftoversOfEndedWritersOfTheSameTargetAreRemoved)
{
    TemporaryFolder folder;
    const std::string dead = std::to_string(EndedProcessId());
    // The parent (the test runner or a shell) runs, but is no writer of ours.
    const std::string foreign = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    const std::string longName(250, 'b');
    // The part after the stem is a dot, the id and ".0.tmp", which is the id's length plus 7. For
    // a five-digit id that makes 12, so the 250 letters are cut to 243 and the whole name is
    // exactly 255 bytes. The cleaner must recognise its target by this shortened stem.
    const std::string longLeftover = longName.substr(0, 255 - (dead.size() + 7)) + "." + dead + ".0.tmp";
    // These names have an id but no start time. For such a name only this process counts as a
    // living writer, so the parent's file goes although the parent is running.
    for (const std::string& name : { std::string("saved.lfbk"), "saved.lfbk." + dead + ".3.tmp", "saved.lfbk." + foreign + ".0.tmp",
             "saved.lfbk." + own + ".1.tmp", "other.lfbk." + dead + ".0.tmp", "saved.lfbk.x" + dead + ".0.tmp",
             longLeftover })
        WriteWholeFile(folder.File(name), "x");

    RemoveTemporaryFilesOfDeadWriters(folder.File16("saved.lfbk"));
    // No file called longName was written, so the leftovers must be found from the target's name
    // alone.
    RemoveTemporaryFilesOfDeadWriters(FromUtf8(folder.Path() + "/" + longName));

    // What stays is the target itself, the file of this process, the leftover of another target
    // and the name whose "x" keeps it from being an id.
    std::vector<std::string> expected { "other.lfbk." + dead + ".0.tmp", "saved.lfbk",
        "saved.lfbk." + own + ".1.tmp", "saved.lfbk.x" + dead + ".0.tmp" };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(folder), expected);
}

// Names carry the writer's start time too: a living process is the writer only when it started
// then, so the leftovers of a writer whose id another process has now go at once.
TEST(TemporaryFiles, AWriterIsTheProcessThatStartedWhenTheNameSays)
{
    TemporaryFolder folder;
    const auto writer = [](const ProcessIdentity& identity) {
        return std::to_string(identity.processId) + "-" + std::to_string(identity.startTime);
    };
    const ProcessIdentity self = CurrentProcessIdentity();
    const ProcessIdentity parent = ProcessIdentityOf(DWORD(::getppid()));
    // Kept until the test ends, so that its id belongs to a running process while the cleaner
    // looks. The row that uses this id with a wrong start time then tests the time and not a
    // missing process.
    ChildProcess unrelated("/bin/sleep", { "60" });
    const ProcessIdentity other = ProcessIdentityOf(DWORD(unrelated.Pid()));
    // The start time 1 is arbitrary: no process has this id, so the file must go whatever time its
    // name gives.
    const ProcessIdentity dead { DWORD(EndedProcessId()), 1 };
    // Adding 1 to a start time stands for an earlier holder of the same id. The last two rows lack
    // a readable start time or an id, and a name that can't be read as a writer's is left alone.
    struct Case {
        std::string name;
        bool kept;
    } cases[] = {
        { "saved.lfbk." + writer(self) + ".1.tmp", true },
        { "saved.lfbk." + writer(parent) + ".2.tmp", true },
        { "saved.lfbk." + writer({ self.processId, self.startTime + 1 }) + ".3.tmp", false },
        { "saved.lfbk." + writer({ other.processId, other.startTime + 1 }) + ".4.tmp", false },
        { "saved.lfbk." + writer(dead) + ".5.tmp", false },
        { "saved.lfbk." + std::to_string(other.processId) + "-x.6.tmp", true },   // not a name of ours
        { "saved.lfbk.-" + std::to_string(self.startTime) + ".7.tmp", true },
    };
    for (const Case& test : cases)
        WriteWholeFile(folder.File(test.name), "x");

    RemoveTemporaryFilesOfDeadWriters(folder.File16("saved.lfbk"));

    for (const Case& test : cases)
        EXPECT_EQ(FileExists(folder.File16(test.name)), test.kept) << test.name;
}
