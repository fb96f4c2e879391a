/*
 * Tests how programs are started, how Windows module names become Linux ones and how a living
 * process is told from one that is gone. The StartProgram tests learn that a program ran from the
 * file that Process_child writes, for which WaitForFile polls. The identity tests bring child
 * processes into known states, running, zombie or reaped, and ask about each. Several checks read
 * /proc directly to have a view that does not depend on the code under test.
 */
#include "platform/core/Process.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "tests/platform/core/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Waits (in short steps) until the file exists; false after a generous time-out.
bool WaitForFile(const std::string& path)
{
    // The number of tries is the time-out divided by the step of 10 ms. The checks take time as
    // well, so the real wait can be somewhat longer but not shorter.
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
        // Entries of /proc that are not processes have no such line, and a process may end between
        // being listed and being read. Both are passed over.
        if (!std::getline(stat, line))
            continue;
        // pid (name) state ppid ...: the name may hold blanks, so read after the last ")".
        auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        // For "51 (a (b) c) Z 40 ..." the text after the last bracket gives state Z and parent 40.
        // Both values must be read, and the parent must be this process, or zombies left by other
        // programs would be counted.
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() && state == 'Z')
            ++zombies;
    }
    return zombies;
}

// Only its address is used: it lies in the test program itself and not in the platform library.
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
    // The first argument tells Process_child where to write and is not echoed, so it is missing
    // from the expected text below.
    std::vector<std::u16string> all { folder.File16("argv") };
    all.insert(all.end(), arguments.begin(), arguments.end());
    ASSERT_TRUE(StartProgram(FromUtf8(ChildProgramPath("Process_child")), all));
    ASSERT_TRUE(WaitForFile(folder.File("argv")));

    // Each argument is followed by a NUL, so the empty one shows as a NUL of its own, and
    // arguments that were split or joined on the way give different bytes.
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
    // Waiting for all three files makes sure that the programs have really run. Without it a count
    // of 0 could only mean that none had ended yet.
    for (int run = 0; run < 3; ++run)
        ASSERT_TRUE(WaitForFile(folder.File(std::to_string(run))));
    int zombies = ZombieChildren();
    // A program writes its file before it exits, so it can be a zombie for a moment until it is
    // reaped. Up to 500 steps of 10 ms, about five seconds, are allowed for that.
    for (int attempt = 0; attempt < 500 && zombies > 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        zombies = ZombieChildren();
    }
    EXPECT_EQ(zombies, 0);
}

TEST(StartProgram, MissingProgramIsReported)
{
    TemporaryFolder folder;
    // A path that does not exist, a bare name without a folder and an empty name must each be
    // reported by the call itself.
    EXPECT_FALSE(StartProgram(folder.File16("nothing-here"), {}));
    EXPECT_FALSE(StartProgram(u"lumenfeed-no-such-program-anywhere", {}));
    EXPECT_FALSE(StartProgram(u"", {}));
}

TEST(StartProgram, ExeNameIsMappedToTheLinuxProgram)
{
    TemporaryFolder folder;
    // The upper-case ending shows that the match ignores case. The file appears only if the ending
    // was dropped and the real program was started.
    ASSERT_TRUE(StartProgram(FromUtf8(ChildProgramPath("Process_child")) + u".EXE", { folder.File16("mapped") }));
    EXPECT_TRUE(WaitForFile(folder.File("mapped")));
}

TEST(ModuleNames, MapToLinuxFiles)
{
    // An .exe ending is dropped and a .dll ending becomes .so, in any case, while the folder part
    // stays as it is. A file name that is nothing but the ending is kept, since removing it would
    // leave no name.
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
    // An address is answered with the file of the module that contains it: the program for a
    // function of this test, the shared library for one of the platform. Null lies in no module
    // and gives an empty name.
    EXPECT_EQ(GetModuleFileName(reinterpret_cast<const void*>(&LocalFunction)), program);
    EXPECT_EQ(FileNameOf(GetModuleFileName(reinterpret_cast<const void*>(&MapModuleName))), u"libLumenfeedPlatform.so");
    EXPECT_EQ(GetModuleFileName(nullptr), u"");
}

// Whatever names a process (a run mark, a window table, a temporary file) is asked about it
// here: a zombie, a process that has ended, and a living process given the id since are not it.
TEST(ProcessIdentity, OnlyTheLivingProcessThatWasNamedIsLiving)
{
    ChildProcess other("/bin/sleep", { "60" });
    const ProcessIdentity living = ProcessIdentityOf(DWORD(other.Pid()));
    // Start time 0 is used below for "not known", so a failed lookup here would turn the row for a
    // living process into a different case.
    ASSERT_NE(living.startTime, 0u);
    ChildProcess zombie("/bin/sleep", { "60" });
    const ProcessIdentity unreaped = ProcessIdentityOf(DWORD(zombie.Pid()));
    // Killed, and waited for without being reaped: it stays a zombie until the object goes.
    ::kill(zombie.Pid(), SIGKILL);
    siginfo_t info {};
    ASSERT_EQ(::waitid(P_PID, id_t(zombie.Pid()), &info, WEXITED | WNOWAIT), 0);
    ChildProcess ended("/bin/sleep", { "60" });
    // Noted while the process still runs, because its start time can no longer be looked up once
    // it has been killed and reaped.
    const ProcessIdentity reaped = ProcessIdentityOf(DWORD(ended.Pid()));
    ended.Kill();
    const ProcessIdentity self = CurrentProcessIdentity();

    // A start time of 0 is accepted only together with this process's own id. For another process
    // the id alone proves nothing, so it counts as not living even while it runs.
    struct Case {
        const char* what;
        ProcessIdentity identity;
        bool living;
    } cases[] = {
        { "this process", self, true },
        { "this process, no start time (an earlier release)", { self.processId, 0 }, true },
        { "this process's id, another start time", { self.processId, self.startTime + 1 }, false },
        { "another living process, its start time", living, true },
        { "another living process's id, another start time", { living.processId, living.startTime - 1 }, false },
        { "another living process, no start time: not one of ours", { living.processId, 0 }, false },
        { "a zombie, its start time", unreaped, false },
        { "a zombie, no start time", { unreaped.processId, 0 }, false },
        { "an ended and reaped process", reaped, false },
        { "no process", {}, false },
    };
    for (const Case& test : cases)
        EXPECT_EQ(IsLivingProcess(test.identity), test.living) << test.what;
    EXPECT_EQ(self.processId, GetCurrentProcessId());
    // Both ways of getting the identity must agree, or a process would not recognise names that it
    // had written itself.
    EXPECT_EQ(ProcessIdentityOf(self.processId), self);
}
