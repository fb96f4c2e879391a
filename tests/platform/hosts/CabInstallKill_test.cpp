// The installer's folder switch under stress, with real CabInstall processes: killed at each
// of its steps while it replaces a package of many files (the test build, CabInstallTestable,
// kills itself at step k for k = 1, 2, ... until an installation runs to its end), two
// installers started together, and what a kill leaves for the next run (an old folder whose
// files cannot be carried over, a target made again between the fallback's renames, a target
// that is a link). After every kill the target must be exactly the old package or the new one,
// each with the user's files, and the next installation or removal must end cleanly with
// nothing left beside the target, or refuse and keep every file of the user's.

#include "tests/platform/core/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;   // relative path -> content

constexpr int kModules = 16;
constexpr int kKilled = 128 + SIGKILL;
constexpr int kMostSteps = 400;   // far beyond the steps of the package; ends a runaway loop

// What the user keeps in the install folder, which no package brings: the database, a
// backup, a stored page and downloaded audio.
const Files kUserFiles = {
    {"rss.rsdb", "SQLite format 3 feeds"},
    {"rssBackup.lfbk", "backup of the feeds"},
    {"rssTemp.xml", "<rss/>"},
    {"webData.htm", "<html/>"},
    {"audio/Feed One/episode 1.mp3", "ID3 audio"},
    {"audio/Feed Two/episode 2.mp3", "ID3 more audio"},
};

// Every regular file below folder, with its content.
Files FilesBelow(const fs::path& folder)
{
    Files files;
    if (!fs::exists(folder))
        return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(folder).generic_string()] = ReadWholeFile(entry.path().string());
    }
    return files;
}

Files Merged(Files files, const Files& more)
{
    files.insert(more.begin(), more.end());
    return files;
}

// A package of kModules modules, a folder of pictures and a file only this version has.
Files PackageFiles(const std::string& version)
{
    Files files;
    for (int index = 0; index < kModules; ++index)
        files["module" + std::to_string(index) + ".so"] = version + " module " + std::to_string(index);
    files["images/main/read.bmp"] = version + " picture";
    files["images/skins/blue.bmp"] = version + " skin";
    files[version == "old" ? "retired.so" : "added-" + version + ".so"] = version + " only";
    std::string description = "[Package]\nName=Many\n[Files]\n";
    for (const auto& [path, content] : files)
        description += path.starts_with("images/") ? "" : path + "\n";
    files["package.ini"] = description + "images/\n";
    return files;
}

void WriteFiles(const fs::path& folder, const Files& files)
{
    for (const auto& [path, content] : files) {
        fs::create_directories((folder / path).parent_path());
        WriteWholeFile((folder / path).string(), content);
    }
}

enum class Switch { Exchange, TwoRenames };
enum class Before { OldPackage, Nothing };

// The installer that users get, and its test build with the kill hooks.
constexpr char kShipped[] = "CabInstall";
constexpr char kTestable[] = "CabInstallTestable";

struct KillCase {
    const char* name;
    Switch switchKind;
    Before before;
};

void PrintTo(const KillCase& test, std::ostream* out)
{
    *out << test.name;
}

std::string CaseName(const ::testing::TestParamInfo<KillCase>& info)
{
    return info.param.name;
}

struct KillCounts {
    int kills = 0;
    int old = 0;          // the target was the old package after the kill
    int replaced = 0;     // it was the new package
    int missing = 0;      // no target (only before a first installation)
    int mixed = 0;
};

// Waits for a started installer; its exit code, or 128 + the signal, or -1 when it never ends.
int Finish(ChildProcess& installer)
{
    for (int waited = 0; waited < kEventWaitMilliseconds; waited += 5) {
        if (std::optional<int> code = installer.TryWait())
            return *code;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// The package folders, the place of the target and how the test build is told to switch.
class CabInstallFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFiles(m_old.Path(), PackageFiles("old"));
        WriteFiles(m_new.Path(), PackageFiles("new"));
    }

    std::string Target() const { return m_place.File("app"); }

    // Runs an installer to its end or its kill; the exit code, or 128 + the signal.
    int Run(const std::vector<std::string>& arguments, int killAtStep = 0, const char* program = kTestable)
    {
        const std::string step = std::to_string(killAtStep);
        return Run(arguments, killAtStep > 0 ? step.c_str() : nullptr, program);
    }

    // The same, killed at the step of that name.
    int Run(const std::vector<std::string>& arguments, const char* killAtStep, const char* program = kTestable)
    {
        ScopedEnvironment kill("CABINSTALL_KILL_AT_STEP", killAtStep);
        ScopedEnvironment renames("CABINSTALL_SWITCH_BY_RENAMES", m_switch == Switch::TwoRenames ? "1" : nullptr);
        ChildProcess installer(ChildProgramPath(program), arguments);
        installer.CloseInput();
        return Finish(installer);
    }

    int Install(const TemporaryFolder& package, int killAtStep = 0)
    {
        return Run({"install", package.Path(), Target()}, killAtStep);
    }

    int InstallKilledAt(const TemporaryFolder& package, const char* step)
    {
        return Run({"install", package.Path(), Target()}, step);
    }

    // The names beside the target in its folder.
    std::vector<std::string> Beside(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    Switch m_switch = Switch::Exchange;
    TemporaryDeviceFolder m_device;
    TemporaryFolder m_applications;
    ScopedEnvironment m_dataHome { "XDG_DATA_HOME", m_applications.Path().c_str() };
    TemporaryFolder m_old;
    TemporaryFolder m_new;
    TemporaryFolder m_place;
};

class CabInstallKillTest : public CabInstallFolderTest, public ::testing::WithParamInterface<KillCase> {
protected:
    CabInstallKillTest() { m_switch = GetParam().switchKind; }

    // The state before each kill: the old package with the user's files, or nothing.
    void Prepare()
    {
        fs::remove_all(Target());
        if (GetParam().before == Before::Nothing)
            return;
        ASSERT_EQ(Install(m_old), 0);
        WriteFiles(Target(), kUserFiles);
    }

    Files UserFiles() const { return GetParam().before == Before::Nothing ? Files{} : kUserFiles; }

    void Count(KillCounts& counts) const
    {
        ++counts.kills;
        const Files found = FilesBelow(Target());
        if (!fs::exists(Target())) {
            ++counts.missing;
            // Only between the fallback's two renames, with the old folder whole beside it.
            if (GetParam().before == Before::OldPackage
                && FilesBelow(m_place.File(".app.cabinstall-old")) != Merged(PackageFiles("old"), UserFiles()))
                ++counts.mixed;
        }
        else if (found == Merged(PackageFiles("old"), UserFiles()))
            ++counts.old;
        else if (found == Merged(PackageFiles("new"), UserFiles()))
            ++counts.replaced;
        else
            ++counts.mixed;
    }

    // The installation or removal after a kill ends cleanly, whatever the kill left.
    void ExpectCleanNextRun(int killedAt)
    {
        SCOPED_TRACE("killed at step " + std::to_string(killedAt));
        // Every other kill is followed by a removal instead of an installation.
        if (killedAt % 2 == 0 && fs::exists(Target())) {
            EXPECT_EQ(Run({"uninstall", Target()}), 0);
            EXPECT_EQ(FilesBelow(Target()), UserFiles());
        } else {
            EXPECT_EQ(Install(m_new), 0);
            EXPECT_EQ(FilesBelow(Target()), Merged(PackageFiles("new"), UserFiles()));
        }
        EXPECT_THAT(Beside(m_place.Path()), ::testing::IsSubsetOf({std::string("app")}));
    }
};

TEST_P(CabInstallKillTest, AfterAKillAtAnyStepTheTargetIsOneWholePackage)
{
    KillCounts counts;
    int step = 1;
    for (; step < kMostSteps; ++step) {
        ASSERT_NO_FATAL_FAILURE(Prepare());
        const int code = Install(m_new, step);
        if (code == 0)
            break;
        ASSERT_EQ(code, kKilled) << "step " << step;
        Count(counts);
        ExpectCleanNextRun(step);
    }
    ASSERT_LT(step, kMostSteps);
    std::cout << "kills " << counts.kills << ": old " << counts.old << ", new " << counts.replaced << ", missing "
              << counts.missing << ", mixed " << counts.mixed << std::endl;
    EXPECT_EQ(counts.mixed, 0);
    // The kills fell on both sides of the switch.
    EXPECT_GT(counts.replaced, 0);
    EXPECT_GT(GetParam().before == Before::Nothing ? counts.missing : counts.old, 0);
    EXPECT_EQ(FilesBelow(Target()), Merged(PackageFiles("new"), UserFiles()));
}

INSTANTIATE_TEST_SUITE_P(Switches, CabInstallKillTest,
    ::testing::Values(KillCase { "ExchangedWithTheOld", Switch::Exchange, Before::OldPackage },
        KillCase { "RenamedOverTheOld", Switch::TwoRenames, Before::OldPackage },
        KillCase { "FirstInstall", Switch::Exchange, Before::Nothing }),
    CaseName);

class CabInstallUserDataTest : public CabInstallKillTest {};

// A reader keeps its database open across the update: its connection and a new one opened by
// name afterwards see the same rows.
TEST_P(CabInstallUserDataTest, ADatabaseOpenInARunningProgramIsTheOneInTheNewFolder)
{
    ASSERT_EQ(Install(m_old), 0);
    const std::string database = Target() + "/rss.rsdb";
    sqlite3* running = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &running), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(running, "Create Table Feeds (Title Text); Insert Into Feeds Values ('before')", nullptr, nullptr, nullptr), SQLITE_OK);

    ASSERT_EQ(Install(m_new), 0);
    ASSERT_EQ(sqlite3_exec(running, "Insert Into Feeds Values ('after')", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(running);

    sqlite3* reopened = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &reopened), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reopened, "Select Count(*) From Feeds", -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 2);
    sqlite3_finalize(count);
    sqlite3_close(reopened);
    EXPECT_EQ(ReadWholeFile(Target() + "/module0.so"), "new module 0");
}

// A folder that an installer replacing files one by one left half done: its temporaries are
// not the user's and do not move into the new folder.
TEST_P(CabInstallUserDataTest, TemporariesOfAnEarlierKilledInstallerAreNotKept)
{
    ASSERT_EQ(Install(m_old), 0);
    WriteFiles(Target(), kUserFiles);
    WriteWholeFile(Target() + "/module3.so.cabinstall-new", "half copied");

    ASSERT_EQ(Install(m_new), 0);

    EXPECT_EQ(FilesBelow(Target()), Merged(PackageFiles("new"), kUserFiles));
}

TEST_P(CabInstallUserDataTest, ATargetThatIsAFileIsLeftAlone)
{
    WriteWholeFile(Target(), "the user's notes");

    EXPECT_EQ(Install(m_new), 4);

    EXPECT_EQ(ReadWholeFile(Target()), "the user's notes");
}

INSTANTIATE_TEST_SUITE_P(Switches, CabInstallUserDataTest,
    ::testing::Values(KillCase { "ExchangedWithTheOld", Switch::Exchange, Before::OldPackage },
        KillCase { "RenamedOverTheOld", Switch::TwoRenames, Before::OldPackage }),
    CaseName);

// Two installers of one target started together, again and again: each waits for the other,
// so both end truthfully, the target is one whole package, and no file of the user's is lost.
TEST_F(CabInstallFolderTest, TwoInstallersStartedTogetherLoseNothing)
{
    constexpr int kRounds = 30;
    TemporaryFolder newer;
    WriteFiles(newer.Path(), PackageFiles("newer"));
    int lost = 0;
    int mixed = 0;
    int waited = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(Target());
        WriteFiles(Target(), Merged(PackageFiles("old"), kUserFiles));
        ChildProcess first(ChildProgramPath(kShipped), {"install", m_new.Path(), Target()});
        ChildProcess second(ChildProgramPath(kShipped), {"install", newer.Path(), Target()});
        first.CloseInput();
        second.CloseInput();
        EXPECT_EQ(Finish(first), 0);
        EXPECT_EQ(Finish(second), 0);
        const std::string outputs = first.ReadAll() + second.ReadAll();
        waited += outputs.find("waiting for another installer") != std::string::npos;

        const Files found = FilesBelow(Target());
        for (const auto& [path, content] : kUserFiles) {
            const auto kept = found.find(path);
            lost += kept == found.end() || kept->second != content;
        }
        mixed += found != Merged(PackageFiles("new"), kUserFiles) && found != Merged(PackageFiles("newer"), kUserFiles);
        EXPECT_THAT(Beside(m_place.Path()), ::testing::ElementsAre("app"));
    }
    std::cout << kRounds << " rounds: user files lost " << lost << ", mixed or absent folders " << mixed
              << ", a second installer waited in " << waited << std::endl;
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(mixed, 0);
}

// The lock as another installer holds it: the installer says it waits, stages nothing until
// the lock is free, then installs.
TEST_F(CabInstallFolderTest, AnInstallerWaitsWhileAnotherHoldsTheTarget)
{
    WriteFiles(Target(), Merged(PackageFiles("old"), kUserFiles));
    const int held = ::open(m_place.File(".app.cabinstall-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ChildProcess installer(ChildProgramPath(kShipped), {"install", m_new.Path(), Target()});
    installer.CloseInput();

    EXPECT_EQ(installer.ReadLine(), "waiting for another installer of " + Target() + " to finish");
    EXPECT_THAT(Beside(m_place.Path()), ::testing::UnorderedElementsAre("app", ".app.cabinstall-lock"));
    EXPECT_EQ(FilesBelow(Target()), Merged(PackageFiles("old"), kUserFiles));

    ::close(held);
    EXPECT_EQ(Finish(installer), 0);
    EXPECT_EQ(FilesBelow(Target()), Merged(PackageFiles("new"), kUserFiles));
    EXPECT_THAT(Beside(m_place.Path()), ::testing::ElementsAre("app"));
}

// A package that brings a file where the user has a folder: the user's files in it cannot be
// kept in the new folder, so nothing is switched.
TEST_F(CabInstallFolderTest, AUserFileThatCannotBeKeptStopsTheInstallBeforeTheSwitch)
{
    const Files before = Merged(Merged(PackageFiles("old"), kUserFiles), {{"notes/today.txt", "the user's note"}});
    WriteFiles(Target(), before);
    Files package = PackageFiles("new");
    package["notes"] = "a file of the package";
    package["package.ini"] += "notes\n";
    TemporaryFolder clashing;
    WriteFiles(clashing.Path(), package);

    EXPECT_EQ(Run({"install", clashing.Path(), Target()}, 0, kShipped), 4);

    EXPECT_EQ(FilesBelow(Target()), before);
    EXPECT_THAT(Beside(m_place.Path()), ::testing::ElementsAre("app"));
}

class CabInstallRecoveryTest : public CabInstallFolderTest, public ::testing::WithParamInterface<Switch> {
protected:
    CabInstallRecoveryTest() { m_switch = GetParam(); }
};

// Killed after the switch, the old folder holds a file that cannot be carried over (the user
// saved it there; the new folder has a file of that folder's name). Every later run says so
// and changes nothing, until the user has moved the file in the way.
TEST_P(CabInstallRecoveryTest, AnOldFolderWhoseFilesCannotBeKeptStopsEveryRunUntilDealtWith)
{
    WriteFiles(Target(), Merged(PackageFiles("old"), kUserFiles));
    ASSERT_EQ(InstallKilledAt(m_new, "switched"), kKilled);
    const std::string oldFolder = m_place.File(GetParam() == Switch::Exchange ? ".app.cabinstall-new" : ".app.cabinstall-old");
    ASSERT_EQ(FilesBelow(oldFolder), Merged(PackageFiles("old"), kUserFiles));
    const Files note = {{"notes/today.txt", "the user's note"}};
    WriteFiles(oldFolder, note);
    WriteWholeFile(Target() + "/notes", "in the way");
    const Files oldFiles = FilesBelow(oldFolder);
    const Files newFiles = FilesBelow(Target());

    for (const std::string operation : {"install", "install", "uninstall"}) {
        SCOPED_TRACE(operation);
        const std::vector<std::string> arguments = operation == "install"
            ? std::vector<std::string>{"install", m_new.Path(), Target()}
            : std::vector<std::string>{"uninstall", Target()};
        EXPECT_EQ(Run(arguments, 0, kShipped), 4);
        EXPECT_EQ(FilesBelow(oldFolder), oldFiles);
        EXPECT_EQ(FilesBelow(Target()), newFiles);
    }

    fs::remove(Target() + "/notes");
    EXPECT_EQ(Run({"install", m_new.Path(), Target()}, 0, kShipped), 0);
    EXPECT_EQ(FilesBelow(Target()), Merged(Merged(PackageFiles("new"), kUserFiles), note));
    EXPECT_THAT(Beside(m_place.Path()), ::testing::ElementsAre("app"));
}

INSTANTIATE_TEST_SUITE_P(Switches, CabInstallRecoveryTest, ::testing::Values(Switch::Exchange, Switch::TwoRenames),
    [](const ::testing::TestParamInfo<Switch>& info) {
        return std::string(info.param == Switch::Exchange ? "Exchanged" : "Renamed");
    });

// Where a kill leaves the target missing with the old folder beside it: between the fallback's
// renames, or after a swap when the new folder was then removed by hand.
struct MissingCase {
    const char* name;
    Switch switchKind;
    const char* killAt;
    bool removeTarget;
    const char* oldFolder;
};

void PrintTo(const MissingCase& missing, std::ostream* out)
{
    *out << missing.name;
}

constexpr MissingCase kBetweenTheRenames { "BetweenTheRenames", Switch::TwoRenames, "old folder aside", false,
    ".app.cabinstall-old" };
constexpr MissingCase kAfterTheSwap { "AfterTheSwapTheNewFolderRemoved", Switch::Exchange, "switched", true,
    ".app.cabinstall-new" };

class CabInstallMissingTargetTest : public CabInstallFolderTest {
protected:
    void KillLeavingTheTargetMissing(const MissingCase& missing)
    {
        m_switch = missing.switchKind;
        m_oldFolder = m_place.File(missing.oldFolder);
        WriteFiles(Target(), Merged(PackageFiles("old"), kUserFiles));
        ASSERT_EQ(InstallKilledAt(m_new, missing.killAt), kKilled);
        if (missing.removeTarget)
            fs::remove_all(Target());
        ASSERT_FALSE(fs::exists(Target()));
        ASSERT_EQ(FilesBelow(m_oldFolder), Merged(PackageFiles("old"), kUserFiles));
    }

    int InstallShipped() { return Run({"install", m_new.Path(), Target()}, 0, kShipped); }

    std::string m_oldFolder;
};

class CabInstallMadeAgainTest : public CabInstallMissingTargetTest, public ::testing::WithParamInterface<MissingCase> {};

// A program wrote into the missing folder (a download made its folder again): the next
// installs find the old folder beside it and keep both the old files and the new one.
TEST_P(CabInstallMadeAgainTest, TheUserFilesOfTheOldFolderSurvive)
{
    ASSERT_NO_FATAL_FAILURE(KillLeavingTheTargetMissing(GetParam()));
    fs::create_directories(Target() + "/some/dir");
    const Files written = {{"audio/Feed Three/episode 3.mp3", "ID3 audio written meanwhile"}};
    WriteFiles(Target(), written);

    for (int install = 0; install < 2; ++install) {
        SCOPED_TRACE("install " + std::to_string(install));
        EXPECT_EQ(InstallShipped(), 0);
        EXPECT_EQ(FilesBelow(Target()), Merged(Merged(PackageFiles("new"), kUserFiles), written));
        EXPECT_TRUE(fs::is_directory(Target() + "/some/dir"));
        EXPECT_THAT(Beside(m_place.Path()), ::testing::ElementsAre("app"));
    }
}

// A program made a database of the same name in the missing folder: which one is the user's
// is not the installer's to guess, so both stay until one is removed.
TEST_F(CabInstallMissingTargetTest, TwoDatabasesOfOneNameAreLeftForTheUserToChoose)
{
    ASSERT_NO_FATAL_FAILURE(KillLeavingTheTargetMissing(kBetweenTheRenames));
    WriteFiles(Target(), {{"rss.rsdb", "a fresh empty database"}});

    EXPECT_EQ(InstallShipped(), 4);
    EXPECT_EQ(FilesBelow(Target()), (Files{{"rss.rsdb", "a fresh empty database"}}));
    EXPECT_EQ(FilesBelow(m_oldFolder), Merged(PackageFiles("old"), kUserFiles));

    fs::remove(Target() + "/rss.rsdb");
    EXPECT_EQ(InstallShipped(), 0);
    EXPECT_EQ(FilesBelow(Target()), Merged(PackageFiles("new"), kUserFiles));
    EXPECT_THAT(Beside(m_place.Path()), ::testing::ElementsAre("app"));
}

INSTANTIATE_TEST_SUITE_P(Kills, CabInstallMadeAgainTest,
    ::testing::Values(kBetweenTheRenames, kAfterTheSwap),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

std::optional<ino_t> InodeOf(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status.st_ino;
}

// A program kept on another disk, linked from where it was installed: the folder the link
// points to is replaced beside itself, the link stays, and the database is the very file it
// was (a copy would drift apart from the one a running reader writes).
TEST_F(CabInstallFolderTest, AnInstallFolderThatIsALinkStaysALink)
{
    TemporaryFolder disk;
    const std::string folder = disk.File("app");
    WriteFiles(folder, Merged(PackageFiles("old"), kUserFiles));
    fs::create_directory_symlink(folder, Target());
    const std::optional<ino_t> database = InodeOf(folder + "/rss.rsdb");

    EXPECT_EQ(Run({"install", m_new.Path(), Target()}, 0, kShipped), 0);
    ASSERT_TRUE(fs::is_symlink(Target()));
    EXPECT_EQ(fs::read_symlink(Target()), folder);
    EXPECT_EQ(FilesBelow(folder), Merged(PackageFiles("new"), kUserFiles));
    EXPECT_EQ(InodeOf(folder + "/rss.rsdb"), database);

    // Killed after the switch, the next run finishes it beside the folder, through the link.
    ASSERT_EQ(InstallKilledAt(m_old, "switched"), kKilled);
    EXPECT_EQ(Run({"install", m_new.Path(), Target()}, 0, kShipped), 0);
    EXPECT_TRUE(fs::is_symlink(Target()));
    EXPECT_EQ(FilesBelow(folder), Merged(PackageFiles("new"), kUserFiles));
    EXPECT_EQ(InodeOf(folder + "/rss.rsdb"), database);
    EXPECT_THAT(Beside(m_place.Path()), ::testing::ElementsAre("app"));
    EXPECT_THAT(Beside(disk.Path()), ::testing::ElementsAre("app"));
}

// The hooks of the kill tests are in the test build only: the installer that the install
// folder ships (and scripts/run.sh installs) names none of their variables.
TEST(CabInstallShippedTest, HasNoTestHooks)
{
    const std::string shipped = ReadWholeFile(ChildProgramPath(kShipped));
    const std::string testable = ReadWholeFile(ChildProgramPath(kTestable));
    ASSERT_FALSE(shipped.empty());
    for (const char* variable : {"CABINSTALL_KILL_AT_STEP", "CABINSTALL_SWITCH_BY_RENAMES"}) {
        EXPECT_EQ(shipped.find(variable), std::string::npos) << variable;
        EXPECT_NE(testable.find(variable), std::string::npos) << variable;
    }
}

} // namespace
