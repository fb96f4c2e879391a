#pragma once
// The package installer's interface to a setup module: the four hooks it looks up by name,
// their arguments and their result codes. CabInstall calls them; a setup module exports them
// as C functions.

#include "platform/core/Types.h"

extern "C" {

enum InstallInitCode { codeINSTALL_INIT_CONTINUE = 0, codeINSTALL_INIT_CANCEL = 1 };
enum InstallExitCode { codeINSTALL_EXIT_DONE = 0, codeINSTALL_EXIT_UNINSTALL = 1 };
enum UninstallInitCode { codeUNINSTALL_INIT_CONTINUE = 0, codeUNINSTALL_INIT_CANCEL = 1 };
enum UninstallExitCode { codeUNINSTALL_EXIT_DONE = 0 };

// Before the files are copied. firstCall is FALSE when the installer calls it again for the
// same package.
using InstallInitHook = int (*)(HWND parent, BOOL firstCall, BOOL previouslyInstalled,
    const char16_t* installFolder);
// After the files and registry entries are in place, with what failed on the way.
using InstallExitHook = int (*)(HWND parent, const char16_t* installFolder, WORD failedFolders,
    WORD failedFiles, WORD failedRegistryKeys, WORD failedRegistryValues, WORD failedShortcuts);
// Before the files are removed.
using UninstallInitHook = int (*)(HWND parent, const char16_t* installFolder);
// After the files are removed.
using UninstallExitHook = int (*)(HWND parent);

}

inline constexpr const char* kInstallInitName = "Install_Init";
inline constexpr const char* kInstallExitName = "Install_Exit";
inline constexpr const char* kUninstallInitName = "Uninstall_Init";
inline constexpr const char* kUninstallExitName = "Uninstall_Exit";
