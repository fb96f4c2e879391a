/*
 * Holds the single definition of each shared value; InstallFile and ShowUnreadCounts read theirs
 * at call time, so start-up must set InstallFolder and open theSettings first.
 */
#include "app/AppGlobals.h"

CSettingsStore theSettings;
std::u16string InstallFolder;
std::u16string AudioFolder;
std::u16string WebDataFile;

BOOL IsVgaSetting = FALSE;
int SettingsOnlyMode = 0;
CMainFrame* TheMainFrame = nullptr;
CLumenfeedView* TheMainView = nullptr;
BOOL DPadKeysRegistered = FALSE;
BOOL FontSmoothingSuspended = FALSE;

std::u16string InstallFile(std::u16string_view name)
{
    return InstallFolder + u"/" + std::u16string(name);
}

bool ShowUnreadCounts()
{
    return theSettings.GetInt(Setting::GeneralShowUnread) != 0;
}
