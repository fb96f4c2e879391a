#pragma once
// The four hooks LumenfeedSetup.so exports to the package installer (CabInstall), with the
// installer's arguments and result codes (platform/hosts/InstallerHooks.h). Every other symbol
// of the module stays hidden.

#include "platform/hosts/InstallerHooks.h"

#define SETUP_EXPORT __attribute__((visibility("default")))

extern "C" {
// Asks before going on (and again while a background run is marked), then switches the Today
// item and the tab off and parks the item's module name while the files are replaced.
SETUP_EXPORT int Install_Init(HWND parent, BOOL firstCall, BOOL previouslyInstalled, const char16_t* installFolder);
// Switches on again what was on, records the install folder and the screen type.
SETUP_EXPORT int Install_Exit(HWND parent, const char16_t* installFolder, WORD failedFolders, WORD failedFiles,
    WORD failedRegistryKeys, WORD failedRegistryValues, WORD failedShortcuts);
// Removes both registrations and, when the user agrees, the program's settings.
SETUP_EXPORT int Uninstall_Init(HWND parent, const char16_t* installFolder);
SETUP_EXPORT int Uninstall_Exit(HWND parent);
}
