#pragma once
// Process-wide state of the reader program. The objects are built before main() runs and
// filled by the start-up sequence; the engine's own process-wide values (AutoPurgeFeedData,
// the download values, g_pHeadlineModel) and the controls' (screen metrics, fonts,
// ListIconBitmaps) live with their layers.

#include "engine/system/SettingsStore.h"
#include "platform/core/Types.h"

#include <string>
#include <string_view>

class CMainFrame;
class CLumenfeedView;

extern CSettingsStore theSettings;         // opened by the start-up sequence
extern std::u16string InstallFolder;       // the install folder
extern std::u16string AudioFolder;         // folder of downloaded enclosures
extern std::u16string WebDataFile;         // InstallFolder + "/webData.htm"

extern BOOL IsVgaSetting;                  // General\IsVGA != 0
extern int SettingsOnlyMode;               // 1 when started with "-t"
extern CMainFrame* TheMainFrame;           // set when the frame's window is created
extern CLumenfeedView* TheMainView;        // set when the view's window is created
extern BOOL DPadKeysRegistered;            // the view holds the D-pad hot keys
extern BOOL FontSmoothingSuspended;        // set by the item pane and the help dialog

// A file of the install folder: InstallFolder + "/" + name.
std::u16string InstallFile(std::u16string_view name);

// Said when a subscription's new data could not be stored, with its title after the text.
inline constexpr char16_t SubscriptionProcessFailedText[] = u"Could not process new Subscription Data for...\n";
inline constexpr char16_t FailedUpdateCaption[] = u"Failed Update";

// General\ShowUnread != 0: the panes show the unread counts.
bool ShowUnreadCounts();
