// The setup hooks driven by the real installer: CabInstall runs as a second process on a
// package folder written by the test (with the real LumenfeedSetup.so), answers the hooks'
// message boxes from its command line and prints them. The test plays the Today screen: its
// "DesktopExplorerWindow" records what the registrations look like whenever the installer
// asks the Today screen to reload.

#include "platform/core/Registry.h"
#include "platform/core/Strings.h"
#include "platform/ui/Today.h"
#include "platform/ui/Windows.h"
#include "engine/system/TimeHelpers.h"
#include "tests/platform/core/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::u16string kItemKey = std::u16string(kTodayItemsKey) + u"\\Lumenfeed";
const std::u16string kTabKey = std::u16string(kTabSettingsKey) + u"\\Lumenfeed";
constexpr char16_t kProductKey[] = u"Software\\Orrinvale\\Lumenfeed";
const std::u16string kPendingInstallRecord = std::u16string(kProductKey) + u"\\PendingInstall";

constexpr char kWarningBox[] =
    "box: Lumenfeed Warning: Lumenfeed v2.1.2 or earlier users will need to convert existing Databases "
    "(*.lfdb) or create Backups (*.lfbk) before installing this new version.\n\nDo you want to continue to "
    "install? -> ";
constexpr char kConflictBox[] =
    "box: Lumenfeed Conflict: Lumenfeed is in the middle of a background download process, and you should "
    "not install at this time.\n\nDo you still want to install? -> ";
constexpr char kCompleteBox[] =
    "box: Installation Complete: To run Lumenfeed do...          \n\nStart-> Programs-> Lumenfeed. -> ok";
constexpr char kRemovalBox[] =
    "box: Lumenfeed Removal: Do you want to remove your Lumenfeed registry settings, or leave your "
    "settings for a later reinstall?\n\nYes - remove settings\nNo - leave settings -> ";

std::u16string ProductSection(const char16_t* section)
{
    return std::u16string(kProductKey) + u"\\" + section;
}

// What the registrations were when the Today screen was asked to reload.
struct ReloadSnapshot {
    std::optional<DWORD> itemEnabled;
    std::optional<std::u16string> itemModule;
    std::optional<DWORD> tabEnabled;
};

std::vector<ReloadSnapshot> g_reloads;

LRESULT TodayScreenProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_WININICHANGE && wParam == SPI_SETTODAYITEMS) {
        g_reloads.push_back({RegistryReadDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled"),
            RegistryReadString(HKEY_LOCAL_MACHINE, kItemKey, u"DLL"),
            RegistryReadDword(HKEY_CURRENT_USER, kTabKey, u"Enabled")});
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

struct InstallerRun {
    int exitCode = -1;
    std::string output;
};

class CabInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        WNDCLASS windowClass;
        windowClass.lpfnWndProc = TodayScreenProcedure;
        windowClass.lpszClassName = u"DesktopExplorerWindow";
        RegisterClass(windowClass);
        m_todayScreen = CreateWindowEx(0, u"DesktopExplorerWindow", u"Desktop", WS_OVERLAPPED, 0, 0, 240, 320, 0, 0);
        g_reloads.clear();
        WritePackage(PackageFiles());
    }

    void TearDown() override
    {
        DestroyWindow(m_todayScreen);
        UnregisterClass(u"DesktopExplorerWindow");
    }

    static std::string PackageFiles()
    {
        return "Lumenfeed\nLumenfeedSetup.so\nimages/\n";
    }

    // A package of the real setup module, a "program" and a folder of pictures, which writes
    // the item's module name and one launcher.
    void WritePackage(const std::string& fileLines)
    {
        namespace fs = std::filesystem;
        fs::copy_file(ChildProgramPath("LumenfeedSetup.so"), m_package.File("LumenfeedSetup.so"),
            fs::copy_options::overwrite_existing);
        WriteWholeFile(m_package.File("Lumenfeed"), "new program");
        fs::create_directories(m_package.File("images/main"));
        WriteWholeFile(m_package.File("images/main/lf_read.bmp"), "picture");
        WriteWholeFile(m_package.File("package.ini"),
            "[Package]\nName=Lumenfeed\nSetupModule=LumenfeedSetup.so\n[Files]\n" + fileLines
                + "[Registry]\nHKLM,Software\\Microsoft\\Today\\Items\\Lumenfeed,DLL,string,%InstallDir%/LumenfeedToday.so\n"
                  "[Shortcuts]\nlumenfeed,Lumenfeed,Lumenfeed,images/main/lf_read.bmp\n");
    }

    // Runs the installer (or its test build, which has the kill hooks) while this thread serves
    // the Today screen's window.
    InstallerRun RunInstaller(const std::vector<std::string>& arguments, const char* program = "CabInstall")
    {
        ChildProcess installer(ChildProgramPath(program), arguments);
        installer.CloseInput();
        std::optional<int> exitCode;
        PumpMessagesUntil([&] { return (exitCode = installer.TryWait()).has_value(); }, kEventWaitMilliseconds);
        InstallerRun run;
        run.exitCode = exitCode.value_or(-1);
        run.output = installer.ReadAll(1000);
        return run;
    }

    InstallerRun Install(const std::string& answers, const char* program = "CabInstall")
    {
        return RunInstaller({"--answers", answers, "install", m_package.Path(), Target()}, program);
    }

    InstallerRun Uninstall(const std::string& answers)
    {
        return RunInstaller({"--answers", answers, "uninstall", Target()});
    }

    // After an install that was broken off or could not write everything: a whole install
    // leaves the registrations the user had on switched on, with the new module's name, and
    // no record of a pending installation.
    void ExpectTheNextInstallSwitchesTheRegistrationsOn()
    {
        const InstallerRun next = Install("yes");
        ASSERT_EQ(next.exitCode, 0) << next.output;
        EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled"), 1u);
        EXPECT_EQ(RegistryReadDword(HKEY_CURRENT_USER, kTabKey, u"Enabled"), 1u);
        EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, kItemKey, u"DLL"), FromUtf8(Target() + "/LumenfeedToday.so"));
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kPendingInstallRecord));
    }

    std::string Target() const { return m_device.Folder().File("app"); }
    std::string Launcher() const { return m_applications.File("applications/lumenfeed.desktop"); }

    void MarkRun(int status, std::int64_t secondsAgo, std::optional<DWORD> owner = std::nullopt)
    {
        if (owner)
            RegistryWriteDword(HKEY_LOCAL_MACHINE, ProductSection(u"AutoReload"), u"BackgroundProcess", *owner);
        RegistryWriteDword(HKEY_LOCAL_MACHINE, ProductSection(u"AutoReload"), u"BackgroundStatus", DWORD(status));
        RegistryWriteString(HKEY_LOCAL_MACHINE, ProductSection(u"AutoReload"), u"BackgroundStarted",
            IntegerToText(std::int64_t(NowSeconds()) - secondsAgo));
    }

    TemporaryDeviceFolder m_device;
    TemporaryFolder m_applications;
    ScopedEnvironment m_dataHome { "XDG_DATA_HOME", m_applications.Path().c_str() };
    TemporaryFolder m_package;
    HWND m_todayScreen = 0;
};

TEST_F(CabInstallTest, AFirstInstallCreatesBothRegistrationsSwitchedOff)
{
    const InstallerRun run = Install("yes");

    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, std::string(kWarningBox) + "yes\n" + kCompleteBox + "\ninstalled\n");
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled"), 0u);
    EXPECT_EQ(RegistryReadDword(HKEY_CURRENT_USER, kTabKey, u"Enabled"), 0u);
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, kItemKey, u"Order"), 14u);
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, kItemKey, u"DLL"), FromUtf8(Target() + "/LumenfeedToday.so"));
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, ProductSection(u"Settings"), u"InstallPath"), FromUtf8(Target()));
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, ProductSection(u"AutoReload"), u"BackgroundStatus"), 0u);
    EXPECT_EQ(ReadWholeFile(Target() + "/Lumenfeed"), "new program");
    EXPECT_EQ(ReadWholeFile(Target() + "/images/main/lf_read.bmp"), "picture");
    EXPECT_THAT(ReadWholeFile(Launcher()), HasSubstr("Exec=env \"LUMENFEED_HOME="));
    EXPECT_THAT(ReadWholeFile(Launcher()), HasSubstr(Target() + "/Lumenfeed\"\n"));
    // Init's reload (blocking) saw both switched off; Exit's reload is posted.
    ASSERT_FALSE(g_reloads.empty());
    EXPECT_EQ(g_reloads.front().itemEnabled, 0u);
    EXPECT_EQ(g_reloads.front().itemModule, std::nullopt);
}

// The installer started from the device folder, as a user types a folder name there.
class ScopedWorkingFolder final {
public:
    explicit ScopedWorkingFolder(const std::string& folder) { std::filesystem::current_path(folder); }
    ~ScopedWorkingFolder() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous = std::filesystem::current_path();
};

TEST_F(CabInstallTest, ARelativeTargetIsRecordedAsAnAbsoluteFolder)
{
    InstallerRun run;
    {
        ScopedWorkingFolder workingFolder(m_device.Folder().Path());
        run = RunInstaller({"--answers", "yes", "install", m_package.Path(), "app"});
    }

    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::optional<std::u16string> installPath =
        RegistryReadString(HKEY_LOCAL_MACHINE, ProductSection(u"Settings"), u"InstallPath");
    ASSERT_TRUE(installPath);
    EXPECT_TRUE(std::filesystem::path(ToUtf8(*installPath)).is_absolute()) << ToUtf8(*installPath);
    EXPECT_TRUE(std::filesystem::equivalent(ToUtf8(*installPath), Target())) << ToUtf8(*installPath);
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, kItemKey, u"DLL"), *installPath + u"/LumenfeedToday.so");
    EXPECT_EQ(ReadWholeFile(Target() + "/Lumenfeed"), "new program");
}

TEST_F(CabInstallTest, AnUpdateParksTheEnabledItemDuringTheCopyAndSwitchesItOnAfter)
{
    RegistryWriteDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled", 1);
    RegistryWriteString(HKEY_LOCAL_MACHINE, kItemKey, u"DLL", u"/old/LumenfeedToday.so");
    RegistryWriteDword(HKEY_LOCAL_MACHINE, kItemKey, u"Order", 3);
    RegistryWriteDword(HKEY_CURRENT_USER, kTabKey, u"Enabled", 1);
    std::filesystem::create_directories(Target());
    WriteWholeFile(Target() + "/Lumenfeed", "old program");

    const InstallerRun run = Install("yes");

    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_FALSE(g_reloads.empty());
    EXPECT_EQ(g_reloads.front().itemEnabled, 0u);
    EXPECT_EQ(g_reloads.front().itemModule, u"/old/LumenfeedToday.so2");
    EXPECT_EQ(g_reloads.front().tabEnabled, 0u);
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled"), 1u);
    EXPECT_EQ(RegistryReadDword(HKEY_CURRENT_USER, kTabKey, u"Enabled"), 1u);
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, kItemKey, u"Order"), 3u);
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, kItemKey, u"DLL"), FromUtf8(Target() + "/LumenfeedToday.so"));
    EXPECT_EQ(ReadWholeFile(Target() + "/Lumenfeed"), "new program");
    EXPECT_FALSE(std::filesystem::exists(Target() + "/Lumenfeed.cabinstall-new"));
}

TEST_F(CabInstallTest, AParkedNameLeftByAnEarlierInstallGetsNoSecondSuffixAndIsRestored)
{
    WriteWholeFile(m_package.File("package.ini"),
        "[Package]\nName=Lumenfeed\nSetupModule=LumenfeedSetup.so\n[Files]\nLumenfeed\n");
    RegistryWriteString(HKEY_LOCAL_MACHINE, kItemKey, u"DLL", u"/old/LumenfeedToday.so2");

    EXPECT_EQ(Install("yes").exitCode, 0);

    ASSERT_FALSE(g_reloads.empty());
    EXPECT_EQ(g_reloads.front().itemModule, u"/old/LumenfeedToday.so2");
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, kItemKey, u"DLL"), u"/old/LumenfeedToday.so");
}

TEST_F(CabInstallTest, AnAbandonedInstallLeavesTheRegistrationsAsTheyWere)
{
    RegistryWriteDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled", 1);
    RegistryWriteString(HKEY_LOCAL_MACHINE, kItemKey, u"DLL", u"/old/LumenfeedToday.so");
    WritePackage(PackageFiles() + "MissingModule.so\n");

    const InstallerRun run = Install("yes");

    EXPECT_EQ(run.exitCode, 4) << run.output;
    EXPECT_THAT(run.output, Not(HasSubstr("Installation Complete")));
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled"), 1u);
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, kItemKey, u"DLL"), u"/old/LumenfeedToday.so");
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kTabKey));
    EXPECT_FALSE(std::filesystem::exists(Target() + "/Lumenfeed"));
    EXPECT_FALSE(std::filesystem::exists(Launcher()));
}

enum class MarkOwner { NotWritten, Living, Ended };

// The id of a process that ran and has ended.
DWORD EndedProcess()
{
    ChildProcess child("/bin/sleep", {"60"});
    const pid_t pid = child.Pid();
    child.Kill();
    return DWORD(pid);
}

// What follows an installer killed right after Install_Init, and the registrations after it.
struct AfterKillCase {
    const char* what;
    std::vector<std::vector<std::string>> runs;   // --answers and the operation of each run
    std::optional<DWORD> itemEnabled;
    std::optional<DWORD> tabEnabled;
    std::optional<std::u16string> itemModule;
};

void PrintTo(const AfterKillCase& after, std::ostream* out)
{
    *out << after.what;
}

class CabInstallKilledTest : public CabInstallTest, public ::testing::WithParamInterface<AfterKillCase> {};

TEST_P(CabInstallKilledTest, WhatTheKilledInstallSwitchedOffComesBack)
{
    const AfterKillCase& after = GetParam();
    // A package that leaves the item's module name alone, so only the hooks change it.
    WriteWholeFile(m_package.File("package.ini"),
        "[Package]\nName=Lumenfeed\nSetupModule=LumenfeedSetup.so\n[Files]\nLumenfeed\nLumenfeedSetup.so\n");
    ASSERT_EQ(Install("yes").exitCode, 0);
    // The user's item and tab are on when an update is killed.
    RegistryWriteDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled", 1);
    RegistryWriteString(HKEY_LOCAL_MACHINE, kItemKey, u"DLL", u"/old/LumenfeedToday.so");
    RegistryWriteDword(HKEY_CURRENT_USER, kTabKey, u"Enabled", 1);
    {
        ScopedEnvironment killAfterInit("CABINSTALL_KILL_AT_STEP", "1");
        ASSERT_EQ(Install("yes", "CabInstallTestable").exitCode, 128 + SIGKILL);
    }
    ASSERT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled"), 0u);
    ASSERT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, kItemKey, u"DLL"), u"/old/LumenfeedToday.so2");

    std::string outputs;
    for (const std::vector<std::string>& run : after.runs)
        outputs += RunInstaller(run[1] == "install" ? std::vector<std::string>{"--answers", run[0], "install", m_package.Path(), Target()}
                                         : std::vector<std::string>{"--answers", run[0], "uninstall", Target()})
                       .output;
    SCOPED_TRACE(outputs);

    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled"), after.itemEnabled);
    EXPECT_EQ(RegistryReadDword(HKEY_CURRENT_USER, kTabKey, u"Enabled"), after.tabEnabled);
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, kItemKey, u"DLL"), after.itemModule);
}

INSTANTIATE_TEST_SUITE_P(AfterKill, CabInstallKilledTest,
    ::testing::Values(
        AfterKillCase { "TheNextInstall", {{"yes", "install"}}, 1u, 1u, u"/old/LumenfeedToday.so" },
        // Put back before the question, so a cancelled install leaves what the user had.
        AfterKillCase { "TheNextInstallCancelled", {{"no", "install"}}, 1u, 1u, u"/old/LumenfeedToday.so" },
        // A removal deletes the registrations; a later install must not bring them back on.
        AfterKillCase { "ARemovalThenAnInstall", {{"no", "uninstall"}, {"yes", "install"}}, 0u, 0u, std::nullopt }),
    [](const ::testing::TestParamInfo<AfterKillCase>& info) { return std::string(info.param.what); });

// The user's registrations, on, as an update finds them.
void SwitchRegistrationsOn()
{
    RegistryWriteDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled", 1);
    RegistryWriteString(HKEY_LOCAL_MACHINE, kItemKey, u"DLL", u"/old/LumenfeedToday.so");
    RegistryWriteDword(HKEY_CURRENT_USER, kTabKey, u"Enabled", 1);
}

// The store refuses one write of an install, each in turn, until an install refuses none; the
// installer runs to its end or is killed right after Install_Init. Whatever could not be
// written, the registrations the user had on are on again after the next install at the
// latest: a record that could not be written leaves nothing switched off, and one whose
// registrations could not be switched on again stays for the next install.
enum class AfterInit { RunsOn, Killed };

class CabInstallRefusedWriteTest : public CabInstallTest, public ::testing::WithParamInterface<AfterInit> {};

TEST_P(CabInstallRefusedWriteTest, ARefusedWriteLeavesTheRegistrationsToComeBack)
{
    constexpr int kMostWrites = 100;   // far beyond the writes of an install; ends a runaway loop
    int refused = 0;
    int write = 1;
    for (; write < kMostWrites; ++write) {
        SCOPED_TRACE("refused write " + std::to_string(write));
        SwitchRegistrationsOn();
        InstallerRun run;
        {
            const std::string writeNumber = std::to_string(write);
            ScopedEnvironment refuse("CABINSTALL_REFUSE_REGISTRY_WRITE", writeNumber.c_str());
            std::optional<ScopedEnvironment> kill;
            if (GetParam() == AfterInit::Killed)
                kill.emplace("CABINSTALL_KILL_AT_STEP", "1");
            run = Install("yes", "CabInstallTestable");
        }
        if (run.output.find("test hook: registry write " + std::to_string(write) + " refused") == std::string::npos)
            break;
        ++refused;
        if (GetParam() == AfterInit::Killed)
            ASSERT_EQ(run.exitCode, 128 + SIGKILL) << run.output;
        else   // the installer's own write of the item's module name counts as a failed value
            ASSERT_THAT(run.output, HasSubstr("installed")) << run.output;

        ExpectTheNextInstallSwitchesTheRegistrationsOn();
    }
    ASSERT_LT(write, kMostWrites);
    std::cout << "writes refused " << refused << std::endl;
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Installs, CabInstallRefusedWriteTest, ::testing::Values(AfterInit::RunsOn, AfterInit::Killed),
    [](const ::testing::TestParamInfo<AfterInit>& info) {
        return std::string(info.param == AfterInit::Killed ? "KilledAfterInit" : "RunToItsEnd");
    });

// The installer killed just before each of its writes to the settings store, until one runs to
// its end: the record of what Install_Init switched off is never half written, and the next
// install puts the user's registrations back on.
TEST_F(CabInstallTest, AKillAtAnyWriteOfTheSettingsLeavesTheRegistrationsToComeBack)
{
    const std::vector<std::u16string> wholeRecord = {
        u"ItemKeyExisted", u"ItemEnabled", u"TabKeyExisted", u"TabEnabled", u"Module", u"ParkedModule"};
    constexpr int kMostWrites = 100;   // far beyond the writes of an install; ends a runaway loop
    int kills = 0;
    int records = 0;
    int write = 1;
    for (; write < kMostWrites; ++write) {
        SCOPED_TRACE("killed at write " + std::to_string(write));
        SwitchRegistrationsOn();
        InstallerRun killed;
        {
            const std::string writeNumber = std::to_string(write);
            ScopedEnvironment kill("CABINSTALL_KILL_AT_REGISTRY_WRITE", writeNumber.c_str());
            killed = Install("yes", "CabInstallTestable");
        }
        if (killed.exitCode == 0)
            break;
        ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.output;
        ++kills;
        std::vector<std::u16string> names;
        for (const RegistryValue& value : RegistryValues(HKEY_LOCAL_MACHINE, kPendingInstallRecord))
            names.push_back(value.name);
        records += !names.empty();
        if (!names.empty()) {
            EXPECT_THAT(names, ::testing::UnorderedElementsAreArray(wholeRecord));
        }

        ExpectTheNextInstallSwitchesTheRegistrationsOn();
    }
    ASSERT_LT(write, kMostWrites);
    std::cout << "kills " << kills << ", of them after the record was written " << records << std::endl;
    // The kills fell before and after the record.
    EXPECT_GT(records, 0);
    EXPECT_GT(kills, records);
}

// (status, seconds since the run's last mark, its process, answer) -> whether the question is
// asked, the installation goes on, and the mark left afterwards.
struct RunMarkCase {
    int status;
    std::int64_t secondsAgo;   // negative: in the future
    const char* answers;
    bool asked;
    int exitCode;
    DWORD statusAfter;
    MarkOwner owner = MarkOwner::NotWritten;
};

class CabInstallRunMarkTest : public CabInstallTest, public ::testing::WithParamInterface<RunMarkCase> {};

TEST_P(CabInstallRunMarkTest, OnlyAFreshMarkIsALiveRun)
{
    const RunMarkCase& mark = GetParam();
    RegistryWriteDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled", 1);
    std::optional<DWORD> owner;
    if (mark.owner == MarkOwner::Living)
        owner = DWORD(::getpid());
    else if (mark.owner == MarkOwner::Ended)
        owner = EndedProcess();
    MarkRun(mark.status, mark.secondsAgo, owner);

    const InstallerRun run = Install(mark.answers);

    EXPECT_EQ(run.exitCode, mark.exitCode) << run.output;
    EXPECT_EQ(run.output.find(kConflictBox) != std::string::npos, mark.asked) << run.output;
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, ProductSection(u"AutoReload"), u"BackgroundStatus"),
        mark.statusAfter);
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Marks, CabInstallRunMarkTest,
    ::testing::Values(
        // A live run answered No: nothing changes.
        RunMarkCase { 1, 10, "yes,no", true, 2, 1 },
        // A stop request of a live run counts as a run too.
        RunMarkCase { 2, 10, "yes,no", true, 2, 2 },
        // Installing anyway leaves the live run's mark to the run.
        RunMarkCase { 1, 10, "yes,yes", true, 0, 1 },
        // A mark older than a run can be is left by a run that died: no question, cleared.
        RunMarkCase { 1, 2000, "yes", false, 0, 0 },
        // The run's process has ended (killed, crashed): its mark is stale at once.
        RunMarkCase { 1, 10, "yes", false, 0, 0, MarkOwner::Ended },
        RunMarkCase { 2, 10, "yes", false, 0, 0, MarkOwner::Ended },
        // A mark dated in the future was written before the clock was set back.
        RunMarkCase { 1, -3600, "yes", false, 0, 0 },
        // A run whose process still runs is asked about.
        RunMarkCase { 1, 10, "yes,no", true, 2, 1, MarkOwner::Living },
        RunMarkCase { 0, 10, "yes", false, 0, 0 }));

TEST_F(CabInstallTest, AnsweringNoToTheWarningChangesNothing)
{
    RegistryWriteDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled", 1);

    const InstallerRun run = Install("no");

    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, std::string(kWarningBox) + "no\ncancelled\n");
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled"), 1u);
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kTabKey));
    EXPECT_FALSE(std::filesystem::exists(Target()));
}

// (General\IsVGA before, screen dpi) -> the VGA values after.
struct ScreenCase {
    std::optional<DWORD> isVgaBefore;
    DWORD dpi;
    std::optional<DWORD> isVgaDevice;
    std::optional<DWORD> isVgaAfter;
};

class CabInstallScreenTest : public CabInstallTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(CabInstallScreenTest, AHighResolutionScreenIsRecorded)
{
    const ScreenCase& screen = GetParam();
    RegistryWriteDword(HKEY_LOCAL_MACHINE, u"Drivers\\Display\\GPE", u"LogicalPixelsX", screen.dpi);
    if (screen.isVgaBefore)
        RegistryWriteDword(HKEY_LOCAL_MACHINE, ProductSection(u"General"), u"IsVGA", *screen.isVgaBefore);

    ASSERT_EQ(Install("yes").exitCode, 0);

    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, ProductSection(u"Settings"), u"IsVGADevice"), screen.isVgaDevice);
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, ProductSection(u"General"), u"IsVGA"), screen.isVgaAfter);
}

INSTANTIATE_TEST_SUITE_P(Screens, CabInstallScreenTest,
    ::testing::Values(ScreenCase { std::nullopt, 192, 1u, 1u }, ScreenCase { 99u, 192, 1u, 1u },
        ScreenCase { 0u, 192, 1u, 0u }, ScreenCase { std::nullopt, 96, std::nullopt, std::nullopt }));

class CabRemovalTest : public CabInstallTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CabRemovalTest, RemovalDeletesTheRegistrationsAndTheSettingsOnRequest)
{
    const bool removeSettings = GetParam();
    ASSERT_EQ(Install("yes").exitCode, 0);
    RegistryWriteDword(HKEY_CURRENT_USER, kTabKey, u"Enabled", 1);
    for (const char16_t* section : {u"General", u"Today", u"Special", u"Settings", u"RSSMap"})
        RegistryWriteDword(HKEY_LOCAL_MACHINE, ProductSection(section), u"Marker", 1);
    ASSERT_TRUE(std::filesystem::exists(Launcher()));

    const InstallerRun run = Uninstall(removeSettings ? "yes" : "no");

    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, std::string(kRemovalBox) + (removeSettings ? "yes" : "no") + "\nremoved\n");
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kItemKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kTabKey));
    for (const char16_t* section : {u"General", u"Today", u"Special", u"AutoReload"})
        EXPECT_EQ(RegistryKeyExists(HKEY_LOCAL_MACHINE, ProductSection(section)), !removeSettings) << ToUtf8(section);
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, ProductSection(u"Settings"), u"InstallPath"), FromUtf8(Target()));
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, ProductSection(u"RSSMap"), u"Marker"), 1u);
    EXPECT_FALSE(std::filesystem::exists(Target()));
    EXPECT_FALSE(std::filesystem::exists(Launcher()));
}

INSTANTIATE_TEST_SUITE_P(Answers, CabRemovalTest, ::testing::Bool());

TEST_F(CabInstallTest, APackageThatNamesAPathOutsideItsFolderIsRefused)
{
    WriteWholeFile(m_package.File("package.ini"), "[Package]\nName=Evil\n[Files]\n../outside\n");

    const InstallerRun run = Install("yes");

    EXPECT_EQ(run.exitCode, 3);
    EXPECT_FALSE(std::filesystem::exists(Target()));
}

}   // namespace
