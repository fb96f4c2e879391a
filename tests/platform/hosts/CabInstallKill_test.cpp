// The installer killed at each of its steps while it replaces a package of many files: a real
// CabInstall process kills itself at step k (CABINSTALL_KILL_AT_STEP), for k = 1, 2, ... until
// an installation runs to its end. After every kill the target must be exactly the old package
// or the new one, each with the user's files, and the next installation or removal must end
// cleanly with nothing left beside the target.

#include "tests/platform/core/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;   // relative path -> content

constexpr int kModules = 16;
constexpr int kKilled = 128 + SIGKILL;
constexpr int kMostSteps = 400;   // far beyond the steps of the package; ends a runaway loop

// What the user keeps in the install folder, which no package brings.
const Files kUserFiles = {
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
    files[version == "old" ? "retired.so" : "added.so"] = version + " only";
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

class CabInstallKillTest : public ::testing::TestWithParam<KillCase> {
protected:
    void SetUp() override
    {
        WriteFiles(m_old.Path(), PackageFiles("old"));
        WriteFiles(m_new.Path(), PackageFiles("new"));
    }

    std::string Target() const { return m_place.File("app"); }

    // Runs CabInstall to its end or its kill; the exit code, or 128 + the signal.
    int Run(const std::vector<std::string>& arguments, int killAtStep = 0)
    {
        const std::string step = std::to_string(killAtStep);
        ScopedEnvironment kill("CABINSTALL_KILL_AT_STEP", killAtStep > 0 ? step.c_str() : nullptr);
        ScopedEnvironment renames("CABINSTALL_SWITCH_BY_RENAMES", GetParam().switchKind == Switch::TwoRenames ? "1" : nullptr);
        ChildProcess installer(ChildProgramPath("CabInstall"), arguments);
        installer.CloseInput();
        for (int waited = 0; waited < kEventWaitMilliseconds; waited += 5) {
            if (std::optional<int> code = installer.TryWait())
                return *code;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

    int Install(const TemporaryFolder& package, int killAtStep = 0)
    {
        return Run({"install", package.Path(), Target()}, killAtStep);
    }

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
        std::vector<std::string> beside;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_place.Path()))
            beside.push_back(entry.path().filename().string());
        EXPECT_THAT(beside, ::testing::IsSubsetOf({std::string("app")}));
    }

    TemporaryDeviceFolder m_device;
    TemporaryFolder m_applications;
    ScopedEnvironment m_dataHome { "XDG_DATA_HOME", m_applications.Path().c_str() };
    TemporaryFolder m_old;
    TemporaryFolder m_new;
    TemporaryFolder m_place;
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

} // namespace
