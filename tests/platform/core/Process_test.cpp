#include "platform/core/Process.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

// Waits (in short steps) until the file exists; false after a generous time-out.
bool WaitForFile(const std::string& path)
{
    for (int attempt = 0; attempt < kEventWaitMilliseconds / 10; ++attempt) {
        if (FileExists(FromUtf8(path)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Children of this process that have ended and were never reaped.
int ZombieChildren()
{
    int zombies = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (name) state ppid ...: the name may hold blanks, so read after the last ")".
        auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() && state == 'Z')
            ++zombies;
    }
    return zombies;
}

void LocalFunction() { }

} // namespace

TEST(StartProgram, ArgumentsArriveExactlyAsGiven)
{
    TemporaryFolder folder;
    const std::vector<std::u16string> arguments {
        u"with blanks  inside",
        u"\"double\" and 'single' quotes",
        u"a;rm -rf /;b",
        u"$HOME `date` $(id) | & > out *",
        u"",
        u"ünïcødé \U0001F4F0",
        u"back\\slash",
    };
    std::vector<std::u16string> all { folder.File16("argv") };
    all.insert(all.end(), arguments.begin(), arguments.end());
    ASSERT_TRUE(StartProgram(FromUtf8(ChildProgramPath("Process_child")), all));
    ASSERT_TRUE(WaitForFile(folder.File("argv")));

    std::string expected;
    for (const auto& argument : arguments)
        expected += ToUtf8(argument) + '\0';
    EXPECT_EQ(ReadWholeFile(folder.File("argv")), expected);
    EXPECT_FALSE(FileExists(folder.File16("out")));
}

TEST(StartProgram, LeavesNoZombieBehind)
{
    TemporaryFolder folder;
    for (int run = 0; run < 3; ++run)
        ASSERT_TRUE(StartProgram(FromUtf8(ChildProgramPath("Process_child")), { folder.File16(std::to_string(run)) }));
    for (int run = 0; run < 3; ++run)
        ASSERT_TRUE(WaitForFile(folder.File(std::to_string(run))));
    int zombies = ZombieChildren();
    for (int attempt = 0; attempt < 500 && zombies > 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        zombies = ZombieChildren();
    }
    EXPECT_EQ(zombies, 0);
}

TEST(StartProgram, MissingProgramIsReported)
{
    TemporaryFolder folder;
    EXPECT_FALSE(StartProgram(folder.File16("nothing-here"), {}));
    EXPECT_FALSE(StartProgram(u"lumenfeed-no-such-program-anywhere", {}));
    EXPECT_FALSE(StartProgram(u"", {}));
}

TEST(StartProgram, ExeNameIsMappedToTheLinuxProgram)
{
    TemporaryFolder folder;
    ASSERT_TRUE(StartProgram(FromUtf8(ChildProgramPath("Process_child")) + u".EXE", { folder.File16("mapped") }));
    EXPECT_TRUE(WaitForFile(folder.File("mapped")));
}

TEST(ModuleNames, MapToLinuxFiles)
{
    struct Case {
        std::u16string name;
        std::u16string mapped;
    } cases[] = {
        { u"Lumenfeed.exe", u"Lumenfeed" },
        { u"LumenfeedToday.dll", u"LumenfeedToday.so" },
        { u"/opt/app/LumenfeedSetup.DLL", u"/opt/app/LumenfeedSetup.so" },
        { u"/opt/app/Lumenfeed.Exe", u"/opt/app/Lumenfeed" },
        { u"/opt/app.exe/Lumenfeed", u"/opt/app.exe/Lumenfeed" },   // only the file name counts
        { u"/usr/bin/firefox", u"/usr/bin/firefox" },
        { u"notes.txt", u"notes.txt" },
        { u"library.so", u"library.so" },
        { u".exe", u".exe" },
        { u"/opt/.dll", u"/opt/.dll" },
        { u"", u"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapModuleName(c.name), c.mapped) << ToUtf8(c.name);
}

TEST(ModuleNames, FileNamesOfProgramAndModules)
{
    std::u16string program = GetModuleFileName();
    EXPECT_EQ(FileNameOf(program), u"Process_test");
    EXPECT_EQ(program, FromUtf8(std::filesystem::canonical("/proc/self/exe").string()));
    EXPECT_EQ(GetModuleFileName(reinterpret_cast<const void*>(&LocalFunction)), program);
    EXPECT_EQ(FileNameOf(GetModuleFileName(reinterpret_cast<const void*>(&MapModuleName))), u"libLumenfeedPlatform.so");
    EXPECT_EQ(GetModuleFileName(nullptr), u"");
}
