#pragma once
// The description of a package that CabInstall installs: "package.ini" in the package folder,
// copied into the target with the rest, so the installed package can be removed again.
//
//   [Package]
//   Name=Lumenfeed
//   SetupModule=LumenfeedSetup.so
//   [Files]
//   Lumenfeed              a file, copied to the same place under the target
//   images/                a folder, copied with everything below it
//   [Registry]
//   HKLM,Software\Some\Key,Value,string,%InstallDir%/module.so
//   HKCU,Software\Other\Key,Value,dword,4
//   [Shortcuts]
//   lumenfeed,Lumenfeed,Lumenfeed,images/icon.png
//
// Registry lines: hive (HKLM or HKCU), key, value name, type (string or dword), data, in which
// %InstallDir% stands for the target folder. Shortcut lines: launcher file name, the name
// shown, the program and its icon (both relative to the target). Shortcuts are desktop
// launchers in the user's applications folder ($XDG_DATA_HOME/applications).

#include "platform/core/Registry.h"
#include "platform/hosts/FolderSwitch.h"

#include <optional>
#include <string>
#include <vector>

struct InstallFailures {
    unsigned short files = 0;
    unsigned short registryValues = 0;
    unsigned short shortcuts = 0;

    bool Any() const { return files || registryValues || shortcuts; }
};

struct CabRegistryEntry {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::u16string key;
    std::u16string valueName;
    bool isDword = false;
    std::u16string data;   // before %InstallDir% is replaced
};

struct CabShortcut {
    std::string launcherName;
    std::string shownName;
    std::string program;
    std::string icon;
};

class CabPackage final {
public:
    static constexpr const char* kDescriptionFile = "package.ini";

    // The description in folder, or nothing when it is missing or malformed.
    static std::optional<CabPackage> Read(const std::string& folder);

    // The setup module's path in folder, or "" when the package has none.
    std::string SetupModulePath(const std::string& folder) const;

    // Installs into targetFolder, an absolute path, as a whole: the new folder (the package's
    // files and every other file of the folder it replaces) is staged beside the target and
    // switched in at once (FolderSwitch.h). When a file cannot be staged, nothing is changed
    // and nothing is given (the installation is abandoned). Then writes the registry entries
    // and the launchers, going on past failures and counting them; a user's file that could
    // not be carried into the new folder counts as a failed file (it stays in the old folder,
    // beside the target). Call with the target's FolderSwitchLock held, after recovery.
    std::optional<InstallFailures> Install(const std::string& packageFolder, const std::string& targetFolder) const;
    // Finishes or undoes a switch of targetFolder that a killed installer left, and says what
    // it found. While it gives OldFolderKept nothing may be installed into or removed from the
    // target: the old folder beside it holds files of the user's.
    [[nodiscard]] static FoundSwitch RecoverInterruptedInstall(const std::string& targetFolder);
    // Removes the launchers, the registry values, the files and the folders that are empty
    // afterwards. False when anything could not be removed.
    bool Uninstall(const std::string& targetFolder) const;

    std::string name;
    std::string setupModule;
    std::vector<std::string> files;   // relative; a trailing "/" names a folder
    std::vector<CabRegistryEntry> registry;
    std::vector<CabShortcut> shortcuts;
};

// The user's applications folder, where launchers go.
std::string ApplicationsFolder();
