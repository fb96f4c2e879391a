// CabInstall: the package installer. It installs a package folder (the build's install folder)
// into a target folder the way the handheld's installer does: load the package's setup module,
// Install_Init (stop when it cancels), put the files in place (the whole folder is staged and
// switched in at once, see FolderSwitch.h), write the package's registry entries and its
// launchers, Install_Exit; and removes it again with Uninstall_Init, the removal and
// Uninstall_Exit. One installer at a time works on a target: a second one waits for the first
// and says so. Both first finish or undo a switch that a killed installer left, and say what
// they found; while an old folder with the user's files stays beside the target (its files
// could not be carried over), they refuse to go on and change nothing.
//
//   CabInstall [--answers A,B,...] install <package folder> <target folder>
//   CabInstall [--answers A,B,...] uninstall <target folder>
//
// The package is described by "package.ini" in its folder (see CabPackage.h). --answers
// answers the setup module's message boxes in order (yes, no, ok, cancel) and prints each box
// on standard output, for unattended installs; the boxes after the last answer get the
// default answers. Exit codes: 0 done, 1 done with failures, 2 cancelled by the setup module,
// 3 bad arguments or an unreadable package, 4 abandoned because a file could not be copied or
// kept, the folder not switched, or an old folder still beside the target (nothing was
// installed or removed).

#include "platform/hosts/CabPackage.h"
#include "platform/hosts/FolderSwitch.h"
#include "platform/hosts/InstallerHooks.h"
#include "platform/hosts/InstallTestHooks.h"

#include "platform/core/Files.h"
#include "platform/core/Messages.h"
#include "platform/core/Module.h"
#include "platform/core/Strings.h"
#include "platform/ui/Windows.h"

#include <dlfcn.h>   // dlerror: the loader's reason when LoadLibrary fails

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

enum ExitCode { kDone = 0, kDoneWithFailures = 1, kCancelled = 2, kBadArguments = 3, kAbandoned = 4 };

// The answers --answers takes, by name.
struct AnswerName {
    const char16_t* name;
    int answer;
};
constexpr AnswerName kAnswerNames[] = {{u"yes", IDYES}, {u"no", IDNO}, {u"ok", IDOK}, {u"cancel", IDCANCEL}};

std::string NameOfAnswer(int answer)
{
    for (const AnswerName& entry : kAnswerNames) {
        if (entry.answer == answer)
            return ToUtf8(entry.name);
    }
    return "cancel";
}

// Answers the boxes from the command line and prints what each one said.
class CommandLineResponder final : public MessageBoxResponder {
public:
    explicit CommandLineResponder(std::vector<int> answers) { m_script.QueueAnswers(std::move(answers)); }

    int Answer(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) override
    {
        const int answer = m_script.Answer(owner, text, caption, type);
        std::cout << "box: " << ToUtf8(caption) << ": " << ToUtf8(text) << " -> " << NameOfAnswer(answer) << std::endl;
        return answer;
    }

private:
    ScriptedResponder m_script;
};

std::optional<std::vector<int>> ParseAnswers(const std::string& list)
{
    std::vector<int> answers;
    for (const std::u16string& word : Split(FromUtf8(list), u',')) {
        const std::u16string name = ToLower(Trim(word));
        const auto* found = std::find_if(std::begin(kAnswerNames), std::end(kAnswerNames),
            [&](const AnswerName& entry) { return name == entry.name; });
        if (found == std::end(kAnswerNames))
            return std::nullopt;
        answers.push_back(found->answer);
    }
    return answers;
}

// The package's setup module, loaded for the whole installation as the handheld's installer
// keeps it. Unloading it ends what its hooks began.
class SetupModule final {
public:
    explicit SetupModule(const std::string& path)
    {
        if (path.empty())
            return;
        m_handle = LoadLibrary(FromUtf8(path));
        if (!m_handle)
            std::cerr << "CabInstall: cannot load the setup module: " << dlerror() << std::endl;
    }
    ~SetupModule() { FreeLibrary(m_handle); }
    SetupModule(const SetupModule&) = delete;
    SetupModule& operator=(const SetupModule&) = delete;

    bool Loaded() const { return m_handle != nullptr; }

    template <typename Hook>
    Hook Find(const char* name) const
    {
        return reinterpret_cast<Hook>(GetProcAddress(m_handle, name));
    }

private:
    HINSTANCE m_handle = nullptr;
};

// False, having said why, while recovery keeps an old folder beside the target.
bool RecoveredInstall(const std::string& targetFolder)
{
    if (CabPackage::RecoverInterruptedInstall(targetFolder) != FoundSwitch::OldFolderKept)
        return true;
    std::cerr << "CabInstall: nothing was changed in " << targetFolder
              << " while the old folder beside it holds files that could not be kept" << std::endl;
    return false;
}

int Install(const std::string& packageFolder, const std::string& targetArgument)
{
    // The files, the registry entries and the hooks all get the same absolute folder, as the
    // user named it (a link stays the link): the setup module records it for the program.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(targetArgument, error).lexically_normal();
    if (absolute.filename().empty())
        absolute = absolute.parent_path();
    const std::string targetFolder = absolute.string();
    if (error) {
        std::cerr << "CabInstall: cannot resolve " << targetArgument << ": " << error.message() << std::endl;
        return kBadArguments;
    }
    const std::optional<CabPackage> package = CabPackage::Read(packageFolder);
    if (!package) {
        std::cerr << "CabInstall: " << packageFolder << " holds no readable package.ini" << std::endl;
        return kBadArguments;
    }
    const FolderSwitchPaths paths{targetFolder};
    if (!std::filesystem::create_directories(paths.target.parent_path(), error) && error) {
        std::cerr << "CabInstall: cannot make " << paths.target.parent_path().string() << ": " << error.message() << std::endl;
        return kAbandoned;
    }
    const FolderSwitchLock lock(paths);
    if (!lock.Held())
        return kAbandoned;
    if (!RecoveredInstall(targetFolder)) {
        std::cout << "abandoned" << std::endl;
        return kAbandoned;
    }
    const std::u16string target = FromUtf8(targetFolder);
    SetupModule setup(package->SetupModulePath(packageFolder));
    if (!package->setupModule.empty() && !setup.Loaded())
        return kBadArguments;

    if (auto init = setup.Find<InstallInitHook>(kInstallInitName)) {
        if (init(0, TRUE, FALSE, target.c_str()) != codeINSTALL_INIT_CONTINUE) {
            std::cout << "cancelled" << std::endl;
            return kCancelled;
        }
    }
    PassInstallStep();
    const std::optional<InstallFailures> installed = package->Install(packageFolder, targetFolder);
    if (!installed) {
        // Unloading the setup module without Install_Exit tells it the installation was
        // abandoned: it puts back what Install_Init changed.
        std::cout << "abandoned" << std::endl;
        return kAbandoned;
    }
    const InstallFailures& failures = *installed;
    if (auto exit = setup.Find<InstallExitHook>(kInstallExitName)) {
        // Folders and registry keys are made as needed and never counted as failures.
        exit(0, target.c_str(), 0, failures.files, 0, failures.registryValues, failures.shortcuts);
    }
    std::cout << (failures.Any() ? "installed with failures" : "installed") << std::endl;
    return failures.Any() ? kDoneWithFailures : kDone;
}

int Uninstall(const std::string& targetFolder)
{
    const FolderSwitchLock lock(FolderSwitchPaths{targetFolder});
    if (!lock.Held())
        return kBadArguments;
    if (!RecoveredInstall(targetFolder)) {
        std::cout << "abandoned" << std::endl;
        return kAbandoned;
    }
    const std::optional<CabPackage> package = CabPackage::Read(targetFolder);
    if (!package) {
        std::cerr << "CabInstall: " << targetFolder << " holds no installed package" << std::endl;
        return kBadArguments;
    }
    const std::u16string target = FromUtf8(targetFolder);
    bool removed = false;
    {
        SetupModule setup(package->SetupModulePath(targetFolder));
        if (auto init = setup.Find<UninstallInitHook>(kUninstallInitName)) {
            if (init(0, target.c_str()) != codeUNINSTALL_INIT_CONTINUE) {
                std::cout << "cancelled" << std::endl;
                return kCancelled;
            }
        }
        removed = package->Uninstall(targetFolder);
        if (auto exit = setup.Find<UninstallExitHook>(kUninstallExitName))
            exit(0);
    }
    std::cout << (removed ? "removed" : "removed with failures") << std::endl;
    return removed ? kDone : kDoneWithFailures;
}

int Usage()
{
    std::cerr << "usage: CabInstall [--answers yes,no,...] install <package folder> <target folder>\n"
                 "       CabInstall [--answers yes,no,...] uninstall <target folder>"
              << std::endl;
    return kBadArguments;
}

}   // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::optional<std::vector<int>> answers;
    if (arguments.size() >= 2 && arguments[0] == "--answers") {
        answers = ParseAnswers(arguments[1]);
        if (!answers)
            return Usage();
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    ArmTestHooks();
    EnsureApplication();
    CommandLineResponder responder(answers.value_or(std::vector<int>{}));
    if (answers)
        SetMessageBoxResponder(&responder);

    // The package's icon, or the installed one when uninstalling.
    if (arguments.size() >= 2)
        SetProgramIcon(JoinPath(FromUtf8(arguments[1]), kProgramIconFile));
    int result = kBadArguments;
    if (arguments.size() == 3 && arguments[0] == "install")
        result = Install(arguments[1], arguments[2]);
    else if (arguments.size() == 2 && arguments[0] == "uninstall")
        result = Uninstall(arguments[1]);
    else
        result = Usage();
    SetMessageBoxResponder(nullptr);
    return result;
}
