#pragma once
// CLumenfeedView: the one view of the reader. It owns the three panes that take turns in its
// client area (feed list, item pane, download pane) and is their host: it switches between
// them and carries out what they ask. It runs the start-up sequence 300 ms after its window
// exists, the main menu behind the Options button, the D-pad hot keys and their routing, and
// the program-wide dialogs.

#include "app/panes/PaneHost.h"
#include "platform/ui/Wnd.h"

#include <array>
#include <memory>
#include <string>

class CItemPane;
class CFeedListPane;
class CDownloadPane;
struct SubscriptionRecord;

// Timers of the view.
inline constexpr UINT kStartupTimer = 11;
inline constexpr UINT kStartupDelayMs = 300;
inline constexpr UINT kDPadRetryTimer = 16;
inline constexpr UINT kDPadRetryDelayMs = 2000;

// Main menu commands.
inline constexpr UINT ID_MENU_UPDATE_ALL = 3001;
inline constexpr UINT ID_MENU_SETTINGS = 3002;
inline constexpr UINT ID_MENU_HELP = 3003;
inline constexpr UINT ID_MENU_ABOUT = 3004;
inline constexpr UINT ID_MENU_NETWORK = 3005;
inline constexpr UINT ID_MENU_FEED_WIZARD = 3006;
inline constexpr UINT ID_MENU_MAPPING = 3007;
inline constexpr UINT ID_MENU_AUDIO = 3011;
inline constexpr UINT ID_MENU_DATABASE = 3012;
inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_APP_EXIT = 57665;

// The list icons, in the order of their indexes (files in InstallFolder/images/main).
inline constexpr std::array<const char16_t*, 9> kListIconFiles = { u"lf_disabled.bmp", u"lf_unread.bmp",
    u"lf_read.bmp", u"lf_locked.bmp", u"lf_audio.bmp", u"lf_audio_queued.bmp", u"lf_audio_broken.bmp",
    u"lf_extended.bmp", u"lf_detail.bmp" };

class CLumenfeedView final : public CWnd, public PaneHost {
public:
    CLumenfeedView();
    ~CLumenfeedView() override;

    BOOL Create(HWND frame, const RECT& rect);
    // The shorter side below which some pane's controls would overlap.
    static int MinimumSide();

    std::unique_ptr<CItemPane> m_itemPane;
    std::unique_ptr<CFeedListPane> m_feedListPane;
    std::unique_ptr<CDownloadPane> m_downloadPane;
    BOOL m_dpadFirstTry = TRUE;
    int m_activePane = kFeedListPaneId;
    int m_previousPane = 0;
    BOOL m_keepFeedList = FALSE;

    // --- Panes ------------------------------------------------------------------------------
    void HidePane(int paneId);
    // Shows the pane and gives it the keyboard (unless a modal dialog holds it).
    void ShowPane(int paneId);
    void ShowFeedListPane() override;
    void ShowItemPane() override;
    void ShowFeedItems(DWORD feedId) override;
    void ShowPaneInformation();
    void StartDownloadAll(DWORD feedId) override;
    void StartAudioDownload(DWORD feedId, DWORD feedItemId) override;
    void StartViewDownload(DWORD viewId) override;
    void ReloadItemPane() override;
    void RefillFeedListPane() override;
    void UpdateFeedListRow(DWORD feedId, int readDelta);
    // The item pane changed items of the feed: its row takes the counts the database holds now.
    void RefreshFeedListRow(DWORD feedId) override;
    // The Close button of a finished download run (the download pane's work).
    void OnDownloadFinished();
    void ShowDownloadEndedToolbar() override;

    // --- D-pad ------------------------------------------------------------------------------
    void RegisterDPadKeys() override;
    void UnregisterDPadKeys() override;

    // --- Menus and dialogs -------------------------------------------------------------------
    void ShowMainMenu();
    void RunSettingsDialog();
    void RunNetworkDialog();
    void RunMappingDialog();
    void ShowAboutDialog();
    void RunDatabaseOptions();
    void RunFeedWizard() override;
    // The panes read their display settings again, without listing anew.
    void ReloadPaneSettings();
    void OpenHelp();

    // Stops a run in progress at once and cleanly (the window is closing).
    void StopDownloadForClose();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int ViewOnCreate();
    void ViewOnDestroy();
    void ViewOnSize(int width, int height);
    void ViewStartupTimer(UINT id);
    void ViewOnHotKey(int id);
    LRESULT ViewOnCommand(WPARAM wParam, LPARAM lParam);

    // The start-up sequence (LumenfeedViewStartup.cpp).
    void RunStartup();
    void RunFirstUse();
    void ShowStorageWarnings();
    void OpenStartupDatabase();
    void CreatePanes();
    void RebuildDueSubscriptions();
    void RebuildSubscription(const SubscriptionRecord& subscription);

    // The main menu at the bottom left corner; the chosen command, or 0.
    UINT TrackMainMenu();
    void LoadListIcons();
    void DeleteListIcons();
    // The window of a pane (by its id), or 0 while it has none.
    HWND PaneWindow(int paneId) const;
    // Hides the active pane and shows paneId as the active one.
    void SwitchPane(int paneId);
    void SwitchToDownloadPane();

    // Everything the view asks of the item pane, in one place (LumenfeedViewItemPane.cpp).
    void CreateItemPane(const RECT& client);
    HWND ItemPaneWindow() const;
    void ItemPaneReloadItems();
    void ItemPaneLoadFeedItems(DWORD feedId);
    void ItemPaneShowHelp();
    void ItemPaneLoadSettings();
    void ItemPaneHotKey(int id);

    // The database path of this start: General\Database, or the file first use created.
    std::u16string m_startupDatabasePath;
};
