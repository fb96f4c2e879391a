#include "platform/hosts/CabPackage.h"

#include "platform/hosts/FolderSwitch.h"
#include "platform/hosts/InstallTestHooks.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr char kTemporarySuffix[] = ".cabinstall-new";
constexpr char16_t kInstallDirMacro[] = u"%InstallDir%";

std::string TrimNarrow(const std::string& text)
{
    return ToUtf8(Trim(FromUtf8(text)));
}

std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    for (const std::u16string& field : Split(FromUtf8(line), u','))
        fields.push_back(ToUtf8(Trim(field)));
    return fields;
}

// A relative path inside the package: no absolute paths, no "..", so a description can never
// copy from or write to outside its folders.
bool IsInsidePath(const std::string& relative)
{
    const fs::path path(relative);
    if (relative.empty() || path.is_absolute())
        return false;
    for (const fs::path& part : path) {
        if (part == "..")
            return false;
    }
    return true;
}

std::optional<CabRegistryEntry> ParseRegistryLine(const std::string& line)
{
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.size() != 5)
        return std::nullopt;
    CabRegistryEntry entry;
    if (fields[0] == "HKLM")
        entry.root = HKEY_LOCAL_MACHINE;
    else if (fields[0] == "HKCU")
        entry.root = HKEY_CURRENT_USER;
    else
        return std::nullopt;
    if (fields[3] != "string" && fields[3] != "dword")
        return std::nullopt;
    entry.key = FromUtf8(fields[1]);
    entry.valueName = FromUtf8(fields[2]);
    entry.isDword = fields[3] == "dword";
    entry.data = FromUtf8(fields[4]);
    return entry;
}

std::optional<CabShortcut> ParseShortcutLine(const std::string& line)
{
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.size() != 4 || fields[0].empty() || fields[0].find('/') != std::string::npos
        || !IsInsidePath(fields[2]) || !IsInsidePath(fields[3]))
        return std::nullopt;
    return CabShortcut{fields[0], fields[1], fields[2], fields[3]};
}

bool StageFile(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) {
        std::cerr << "CabInstall: cannot copy " << from.string() << ": " << error.message() << std::endl;
        return false;
    }
    PassInstallStep();
    return true;
}

bool StageEntry(const fs::path& source, const fs::path& target)
{
    std::error_code error;
    if (fs::is_regular_file(source, error))
        return StageFile(source, target);
    if (!fs::is_directory(source, error)) {
        std::cerr << "CabInstall: the package has no " << source.string() << std::endl;
        return false;
    }
    fs::recursive_directory_iterator entries(source, error);
    if (error)
        return false;
    for (const fs::directory_entry& entry : entries) {
        if (entry.is_regular_file() && !StageFile(entry.path(), target / fs::relative(entry.path(), source)))
            return false;
    }
    return true;
}

// A path inside an installed folder that belongs to its package: the description, one of the
// package's files, or anything below one of its folders.
bool IsPackagePath(const std::optional<CabPackage>& package, const fs::path& relative)
{
    const std::string path = relative.generic_string();
    if (path == CabPackage::kDescriptionFile)
        return true;
    if (!package)
        return false;
    for (std::string entry : package->files) {
        while (entry.ends_with('/'))
            entry.pop_back();
        if (path == entry || path.starts_with(entry + "/"))
            return true;
    }
    return false;
}

// Temporary files that an installer which replaced files one by one left when it was killed.
bool IsInstallerLeftover(const fs::path& relative)
{
    return relative.filename().string().ends_with(kTemporarySuffix);
}

// Hard links keep the very file (a database open in a running program goes on working on it);
// a copy where the file system cannot link.
bool LinkOrCopy(const fs::directory_entry& from, const fs::path& to)
{
    std::error_code error;
    if (from.is_symlink(error)) {
        fs::copy_symlink(from.path(), to, error);
    } else {
        fs::create_hard_link(from.path(), to, error);
        if (error)
            fs::copy_file(from.path(), to, error);
    }
    if (error)
        std::cerr << "CabInstall: cannot keep " << from.path().string() << ": " << error.message() << std::endl;
    return !error;
}

// Gives the new folder everything of the old one that the old package did not bring: the
// user's files (the database, downloaded pages, audio folders). A file the new package brings
// under the same name stays the package's.
bool CarryOverUserFiles(const fs::path& oldFolder, const fs::path& newFolder)
{
    const std::optional<CabPackage> oldPackage = CabPackage::Read(oldFolder.string());
    std::error_code error;
    fs::recursive_directory_iterator entries(oldFolder, error);
    bool complete = !error;
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        const fs::directory_entry& entry = *entries;
        const fs::path relative = entry.path().lexically_relative(oldFolder);
        const fs::path destination = newFolder / relative;
        std::error_code status;
        if (IsPackagePath(oldPackage, relative) || IsInstallerLeftover(relative)) {
            entries.disable_recursion_pending();
        } else if (entry.is_directory(status) && !entry.is_symlink(status)) {
            fs::create_directory(destination, status);
        } else if (!fs::exists(fs::symlink_status(destination, status))) {
            complete = LinkOrCopy(entry, destination) && complete;
            PassInstallStep();
        }
    }
    return complete && !error;
}

// The new folder, complete, under the staging name: the package's files, then the user's
// files of the folder it replaces. False (with nothing staged) when any of them is missing or
// could not be kept. Whatever already has the staging name is left alone: recovery removes
// only what is safe to remove, so anything still there may hold the user's files.
bool StageFolder(const CabPackage& package, const fs::path& packageFolder, const FolderSwitchPaths& paths)
{
    std::error_code error;
    if (!fs::create_directory(paths.staging, error)) {
        std::cerr << "CabInstall: cannot make " << paths.staging.string() << ": "
                  << (error ? error.message() : std::string("it is in the way")) << std::endl;
        return false;
    }
    const bool replacing = fs::is_directory(paths.target, error);
    if (replacing)
        fs::permissions(paths.staging, fs::status(paths.target, error).permissions(), error);
    bool complete = StageFile(packageFolder / CabPackage::kDescriptionFile, paths.staging / CabPackage::kDescriptionFile);
    for (std::size_t index = 0; complete && index < package.files.size(); ++index)
        complete = StageEntry(packageFolder / package.files[index], paths.staging / package.files[index]);
    if (complete && replacing)
        complete = CarryOverUserFiles(paths.target, paths.staging);
    if (!complete)
        fs::remove_all(paths.staging, error);
    return complete;
}

// One argument of a launcher's command line, in double quotes with the characters that quoting
// does not protect escaped.
std::string QuoteArgument(const std::string& argument)
{
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// A desktop launcher's Exec value: the program, with the device folder passed on when the
// environment chose it. The value is a string of the launcher file, whose own escaping doubles
// every backslash.
std::string LauncherCommand(const fs::path& program)
{
    std::string command;
    if (const char* home = std::getenv("LUMENFEED_HOME"); home && *home)
        command = "env " + QuoteArgument(std::string("LUMENFEED_HOME=") + home) + " ";
    command += QuoteArgument(program.string());
    std::string escaped;
    for (char c : command) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

bool WriteLauncher(const CabShortcut& shortcut, const fs::path& targetFolder)
{
    std::error_code error;
    const fs::path folder = ApplicationsFolder();
    fs::create_directories(folder, error);
    const fs::path path = folder / (shortcut.launcherName + ".desktop");
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=" << shortcut.shownName << "\n"
         << "Exec=" << LauncherCommand(targetFolder / shortcut.program) << "\n"
         << "Icon=" << (targetFolder / shortcut.icon).string() << "\n"
         << "Categories=Network;News;\n"
         << "Terminal=false\n";
    return WriteFileAtomically(FromUtf8(path.string()), text.str());
}

std::u16string ExpandData(const std::u16string& data, const std::string& targetFolder)
{
    return Replaced(data, kInstallDirMacro, FromUtf8(targetFolder));
}

void WriteRegistryEntry(const CabRegistryEntry& entry, const std::string& targetFolder, InstallFailures& failures)
{
    const std::u16string data = ExpandData(entry.data, targetFolder);
    bool written = false;
    if (entry.isDword) {
        const std::optional<std::int64_t> number = ParseLeadingInteger(data);
        written = number && RegistryWriteDword(entry.root, entry.key, entry.valueName, DWORD(*number));
    } else {
        written = RegistryWriteString(entry.root, entry.key, entry.valueName, data);
    }
    failures.registryValues += !written;
}

}   // namespace

std::string ApplicationsFolder()
{
    return ToUtf8(JoinPath(DataHomeFolder(), u"applications"));
}

std::optional<CabPackage> CabPackage::Read(const std::string& folder)
{
    std::ifstream file(fs::path(folder) / kDescriptionFile);
    if (!file)
        return std::nullopt;
    CabPackage package;
    std::string section;
    std::string line;
    while (std::getline(file, line)) {
        line = TrimNarrow(line);
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        if (section == "Package") {
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos)
                return std::nullopt;
            const std::string key = TrimNarrow(line.substr(0, equals));
            const std::string value = TrimNarrow(line.substr(equals + 1));
            if (key == "Name")
                package.name = value;
            else if (key == "SetupModule" && IsInsidePath(value))
                package.setupModule = value;
            else
                return std::nullopt;
        } else if (section == "Files") {
            if (!IsInsidePath(line))
                return std::nullopt;
            package.files.push_back(line);
        } else if (section == "Registry") {
            std::optional<CabRegistryEntry> entry = ParseRegistryLine(line);
            if (!entry)
                return std::nullopt;
            package.registry.push_back(std::move(*entry));
        } else if (section == "Shortcuts") {
            std::optional<CabShortcut> shortcut = ParseShortcutLine(line);
            if (!shortcut)
                return std::nullopt;
            package.shortcuts.push_back(std::move(*shortcut));
        } else {
            return std::nullopt;
        }
    }
    if (package.name.empty())
        return std::nullopt;
    return package;
}

std::string CabPackage::SetupModulePath(const std::string& folder) const
{
    return setupModule.empty() ? std::string() : (fs::path(folder) / setupModule).string();
}

std::optional<InstallFailures> CabPackage::Install(const std::string& packageFolder, const std::string& targetFolder) const
{
    const FolderSwitchPaths paths{fs::path(targetFolder)};
    std::error_code error;
    if (!fs::create_directories(paths.target.parent_path(), error) && error) {
        std::cerr << "CabInstall: cannot make " << paths.target.parent_path().string() << ": " << error.message() << std::endl;
        return std::nullopt;
    }
    // The switch would put a folder in the place of whatever the target is.
    if (fs::exists(fs::symlink_status(paths.target, error)) && !fs::is_directory(paths.target, error)) {
        std::cerr << "CabInstall: " << paths.target.string() << " is not a folder" << std::endl;
        return std::nullopt;
    }
    if (!StageFolder(*this, fs::path(packageFolder), paths))
        return std::nullopt;
    const Switched switched = SwitchFolder(paths, CarryOverUserFiles);
    if (switched == Switched::No)
        return std::nullopt;

    InstallFailures failures;
    // A user's file left in the old folder beside the target counts as a file not in place.
    failures.files += switched == Switched::OldFolderKept;
    // The registry and the launchers name the folder as the user gave it, a link included.
    for (const CabRegistryEntry& entry : registry)
        WriteRegistryEntry(entry, targetFolder, failures);
    for (const CabShortcut& shortcut : shortcuts)
        failures.shortcuts += !WriteLauncher(shortcut, fs::path(targetFolder));
    return failures;
}

FoundSwitch CabPackage::RecoverInterruptedInstall(const std::string& targetFolder)
{
    return RecoverFolderSwitch(FolderSwitchPaths{fs::path(targetFolder)}, CarryOverUserFiles);
}

bool CabPackage::Uninstall(const std::string& targetFolder) const
{
    bool complete = true;
    std::error_code error;
    for (const CabShortcut& shortcut : shortcuts)
        fs::remove(fs::path(ApplicationsFolder()) / (shortcut.launcherName + ".desktop"), error);
    for (const CabRegistryEntry& entry : registry)
        RegistryDeleteValue(entry.root, entry.key, entry.valueName);
    const fs::path target(targetFolder);
    for (const std::string& file : files) {
        fs::remove_all(target / file, error);
        complete = complete && !error;
    }
    fs::remove(target / kDescriptionFile, error);
    complete = complete && !error;
    // The target folder goes too when nothing of the user's is left in it.
    if (fs::is_empty(target, error))
        fs::remove(target, error);
    return complete;
}
