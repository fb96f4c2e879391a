#include "platform/hosts/CabPackage.h"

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

// A file copied next to its target under a temporary name, waiting to be renamed over it.
struct StagedFile {
    fs::path temporary;
    fs::path target;
};

bool StageFile(const fs::path& from, const fs::path& to, std::vector<StagedFile>& staged)
{
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    const fs::path temporary = to.string() + kTemporarySuffix;
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, error);
    if (error) {
        std::cerr << "CabInstall: cannot copy " << from.string() << ": " << error.message() << std::endl;
        fs::remove(temporary, error);
        return false;
    }
    staged.push_back({temporary, to});
    return true;
}

bool StageEntry(const fs::path& source, const fs::path& target, std::vector<StagedFile>& staged)
{
    std::error_code error;
    if (fs::is_regular_file(source, error))
        return StageFile(source, target, staged);
    if (!fs::is_directory(source, error)) {
        std::cerr << "CabInstall: the package has no " << source.string() << std::endl;
        return false;
    }
    fs::recursive_directory_iterator entries(source, error);
    if (error)
        return false;
    for (const fs::directory_entry& entry : entries) {
        if (entry.is_regular_file() && !StageFile(entry.path(), target / fs::relative(entry.path(), source), staged))
            return false;
    }
    return true;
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
    std::error_code error;
    const fs::path target(targetFolder);
    if (!fs::create_directories(target, error) && error) {
        std::cerr << "CabInstall: cannot make " << target.string() << ": " << error.message() << std::endl;
        return std::nullopt;
    }
    std::vector<StagedFile> staged;
    bool complete = StageFile(fs::path(packageFolder) / kDescriptionFile, target / kDescriptionFile, staged);
    for (std::size_t index = 0; complete && index < files.size(); ++index)
        complete = StageEntry(fs::path(packageFolder) / files[index], target / files[index], staged);
    if (!complete) {
        for (const StagedFile& file : staged)
            fs::remove(file.temporary, error);
        return std::nullopt;
    }

    // Renaming over the old files replaces each in one step; a program or module that has the
    // old file open or mapped keeps it.
    InstallFailures failures;
    for (const StagedFile& file : staged) {
        fs::rename(file.temporary, file.target, error);
        if (error) {
            std::cerr << "CabInstall: cannot install " << file.target.string() << ": " << error.message() << std::endl;
            fs::remove(file.temporary, error);
            ++failures.files;
        }
    }
    for (const CabRegistryEntry& entry : registry)
        WriteRegistryEntry(entry, target.string(), failures);
    for (const CabShortcut& shortcut : shortcuts)
        failures.shortcuts += !WriteLauncher(shortcut, target);
    return failures;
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
