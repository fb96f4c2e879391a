/*
 * Runs the window that holds the item, feed-list and download panes, of which it shows one at a
 * time. Toolbar buttons and main menu entries both arrive in ViewOnCommand, while D-pad hot keys
 * go to the pane named by m_activePane. SwitchPane keeps that member, the visible window and the
 * frame's toolbar in step. A download remembers the pane it came from, and OnDownloadFinished
 * returns there and reloads what changed. The D-pad keys are claimed for the whole system, so
 * menus and dialogs run with them given up.
 */
#include "app/LumenfeedView.h"

#include "app/DatabaseActions.h"

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "engine/model/ModelTransaction.h"
#include "app/ProgramDialogs.h"
#include "app/dialogs/DialogFrame.h"
#include "app/panes/DownloadPane.h"
#include "app/panes/FeedListPane.h"
#include "app/panes/ItemPane.h"
#include "app/wizard/FeedWizard.h"
#include "controls/ImageBitmap.h"
#include "controls/PropertyItem.h"
#include "controls/ScreenMetrics.h"
#include "engine/model/HeadlineModel.h"
#include "engine/system/HelpPages.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GdiOwners.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Shell.h"

#include <algorithm>

namespace {

constexpr char16_t kDPadErrorText[] = u"Failed to associate D-pad with Lumenfeed.  Another Application has control "
                                      u"of the D-pad.\n\nTry pressing the D-pad and closing this MessageBox.\n\nYou "
                                      u"can disable this message via Lumenfeed Settings.";
constexpr char16_t kDPadErrorCaption[] = u"D-pad Error";

struct HotKeyDefinition {
    int id;
    UINT key;
};
// Up must stay a key worth testing by itself: RegisterDPadKeys tries the first entry alone and
// claims the others only if that succeeds.
constexpr HotKeyDefinition kDPadKeys[] = {
    { kHotKeyUp, VK_UP },
    { kHotKeyDown, VK_DOWN },
    { kHotKeyLeft, VK_LEFT },
    { kHotKeyRight, VK_RIGHT },
    { kHotKeyReturn, VK_RETURN },
};

struct MainMenuEntry {
    UINT id;   // 0: a separator
    const char16_t* text;
};
constexpr MainMenuEntry kMainMenu[] = {
    { ID_MENU_UPDATE_ALL, u"Update All Feeds" },
    { ID_MENU_AUDIO, u"Download Audio Data" },
    { 0, nullptr },
    { ID_MENU_DATABASE, u"RSS Database..." },
    { 0, nullptr },
    { ID_MENU_FEED_WIZARD, u"Feed Wizard..." },
    { ID_MENU_MAPPING, u"RSS Mapping..." },
    { 0, nullptr },
    { ID_MENU_SETTINGS, u"Lumenfeed Settings..." },
    { ID_MENU_NETWORK, u"Network Connection..." },
    { 0, nullptr },
    { ID_MENU_HELP, u"Help" },
    { ID_MENU_ABOUT, u"About Lumenfeed..." },
    { 0, nullptr },
    { ID_APP_EXIT, u"Exit" },
};

// What the Feed Wizard asks of the view around its run.
class ViewWizardHost final : public FeedWizardHost {
public:
    explicit ViewWizardHost(CLumenfeedView& view) : m_view(view) {}

    void WizardStarting() override
    {
        // The pane is hidden without changing m_activePane, so WizardFinished can show the same
        // one again.
        m_view.UnregisterDPadKeys();
        m_view.HidePane(m_view.m_activePane);
    }
    void ReloadPaneSettings() override { m_view.ReloadPaneSettings(); }
    void WizardFinished(bool added) override
    {
        m_view.ShowPane(m_view.m_activePane);
        // The lists are reloaded only when the wizard added something. The keys are taken back
        // last, after the pane is visible and filled.
        if (added) {
            m_view.RefillFeedListPane();
            m_view.ReloadItemPane();
        }
        m_view.RegisterDPadKeys();
    }

private:
    CLumenfeedView& m_view;
};

} // namespace

CLumenfeedView::CLumenfeedView() = default;

CLumenfeedView::~CLumenfeedView()
{
    // The window is destroyed here, while the object is still a CLumenfeedView, so that WM_DESTROY
    // reaches ViewOnDestroy; in the base class destructor the override would no longer be called.
    if (m_hWnd)
        DestroyWindow();
    // Repeats the step of ViewOnDestroy for a view that has no window at this point. The
    // comparison keeps it from clearing a pointer to another view.
    if (TheMainView == this)
        TheMainView = nullptr;
}

BOOL CLumenfeedView::Create(HWND frame, const RECT& rect)
{
    return CreateEx(0, AfxRegisterWndClass(0), u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, frame, kViewId);
}

LRESULT CLumenfeedView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return ViewOnCreate();
    case WM_DESTROY:
        ViewOnDestroy();
        return 0;
    case WM_SIZE:
        ViewOnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_TIMER:
        ViewStartupTimer(UINT(wParam));
        return 0;
    // The active pane handles the key first, then the message still gets its default processing.
    case WM_HOTKEY:
        ViewOnHotKey(int(wParam));
        return DefWindowProc(message, wParam, lParam);
    case WM_COMMAND:
        return ViewOnCommand(wParam, lParam);
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}

// Sets up only what belongs to the window itself and leaves the rest to the timer, so that
// creation can finish first. Returning 0 lets it go on; -1 would make it fail.
int CLumenfeedView::ViewOnCreate()
{
    TheMainView = this;
    CreateFonts(m_hWnd);
    LoadListIcons();
    SetTimer(kStartupTimer, kStartupDelayMs);
    return 0;
}

// The download is stopped first, while the icons and fonts still exist. The hot keys are tied to
// m_hWnd, so they are given up here, before the handle goes.
void CLumenfeedView::ViewOnDestroy()
{
    StopDownloadForClose();
    UnregisterDPadKeys();
    DeleteListIcons();
    DeleteFonts();
    if (TheMainView == this)
        TheMainView = nullptr;
}

// A pane lays its button bar along its longer side, so the shorter side must hold the bar's
// whole row of buttons; across the bar lie the caption and the bar's own thickness.
int CLumenfeedView::MinimumSide()
{
    // The largest of the three needs wins: if the two button rows took 200 and 180 pixels and the
    // caption plus bar 44, the result would be 200.
    return std::max({ CButtonBar::MinimumLength(kFeedListButtonCount), CButtonBar::MinimumLength(kItemPaneButtonCount),
        kPaneCaptionHeight + kPaneButtonBarThickness });
}

void CLumenfeedView::ViewOnSize(int width, int height)
{
    // All panes fill the same rectangle, hidden ones included, so switching panes needs no new
    // layout. Panes without a window yet are skipped.
    for (int paneId : { kFeedListPaneId, kItemPaneId, kDownloadPaneId }) {
        if (HWND pane = PaneWindow(paneId))
            ::MoveWindow(pane, 0, 0, width, height, TRUE);
    }
}

void CLumenfeedView::ViewStartupTimer(UINT id)
{
    switch (id) {
    case kStartupTimer:
        RunStartup();
        break;
    case kDPadRetryTimer:
        // A window timer repeats until it is killed, so this makes it a single retry. The keys may
        // have been registered by another call in the meantime, hence the test.
        KillTimer(kDPadRetryTimer);
        if (!DPadKeysRegistered)
            RegisterDPadKeys();
        break;
    default:
        break;
    }
}

// Stores new handles without deleting old ones, so DeleteListIcons has to come before any second
// load.
void CLumenfeedView::LoadListIcons()
{
    WindowDC dc(m_hWnd);
    const std::u16string folder = InstallFolder + u"/images/main";
    // A file that cannot be read leaves its place empty, so the indexes never shift.
    for (std::size_t index = 0; index < kListIconFiles.size(); ++index)
        ListIconBitmaps[index] = LoadSkinBitmap(dc.Get(), kListIconFiles[index], folder, u"");
}

void CLumenfeedView::DeleteListIcons()
{
    for (HBITMAP& icon : ListIconBitmaps) {
        if (icon)
            DeleteObject(icon);
        // Clearing each entry keeps a second call from deleting the same bitmap twice.
        icon = nullptr;
    }
}

// --- Hot keys and commands --------------------------------------------------------------------

void CLumenfeedView::ViewOnHotKey(int id)
{
    switch (m_activePane) {
    case kItemPaneId:
        ItemPaneHotKey(id);
        break;
    case kFeedListPaneId:
        if (m_feedListPane)
            m_feedListPane->OnDPadKey(id);
        break;
    case kDownloadPaneId:
        if (m_downloadPane)
            m_downloadPane->OnDPadKey(id);
        break;
    default:
        break;
    }
}

LRESULT CLumenfeedView::ViewOnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (UINT(LOWORD(wParam))) {
    case ID_TOOL_OPTIONS:
        ShowMainMenu();
        return 0;
    case ID_TOOL_RSS:
        ShowFeedListPane();
        return 0;
    case ID_TOOL_VIEW:
        ShowItemPane();
        return 0;
    case ID_TOOL_INFORMATION:
        ShowPaneInformation();
        return 0;
    // Both commands update everything: feed id 0 stands for all feeds.
    case ID_TOOL_RELOAD:
    case ID_MENU_UPDATE_ALL:
        StartDownloadAll(0);
        return 0;
    case ID_TOOL_CANCEL:
        if (m_downloadPane)
            (void)m_downloadPane->CancelDownload();
        return 0;
    // Has no effect while a download is running, because OnDownloadFinished returns early then.
    case ID_TOOL_CLOSE:
        OnDownloadFinished();
        return 0;
    case ID_MENU_AUDIO:
        StartAudioDownload(0, 0);
        return 0;
    case ID_MENU_DATABASE:
        RunDatabaseOptions();
        return 0;
    case ID_MENU_FEED_WIZARD:
        RunFeedWizard();
        return 0;
    case ID_MENU_MAPPING:
        RunMappingDialog();
        return 0;
    case ID_MENU_SETTINGS:
        RunSettingsDialog();
        return 0;
    case ID_MENU_NETWORK:
        RunNetworkDialog();
        return 0;
    case ID_MENU_HELP:
        OpenHelp();
        return 0;
    case ID_MENU_ABOUT:
    case ID_APP_ABOUT:
        ShowAboutDialog();
        return 0;
    case ID_APP_EXIT:
        if (TheMainFrame)
            TheMainFrame->SendMessage(WM_CLOSE);
        return 0;
    default:
        return DefWindowProc(WM_COMMAND, wParam, lParam);
    }
}

// --- Panes ---------------------------------------------------------------------------------------

HWND CLumenfeedView::PaneWindow(int paneId) const
{
    switch (paneId) {
    case kItemPaneId:
        return ItemPaneWindow();
    case kFeedListPaneId:
        return m_feedListPane ? m_feedListPane->GetSafeHwnd() : HWND(0);
    case kDownloadPaneId:
        return m_downloadPane ? m_downloadPane->GetSafeHwnd() : HWND(0);
    default:
        return 0;
    }
}

void CLumenfeedView::HidePane(int paneId)
{
    if (HWND pane = PaneWindow(paneId))
        ::ShowWindow(pane, SW_HIDE);
}

void CLumenfeedView::ShowPane(int paneId)
{
    if (HWND pane = PaneWindow(paneId)) {
        ::ShowWindow(pane, SW_SHOW);
        // The keys the D-pad lacks go to the focused window: it must be the pane shown, not
        // the one just hidden. Under a modal dialog (the view is disabled then) they stay there.
        if (IsWindowEnabled())
            ::SetFocus(pane);
    }
    // The toolbar follows even if the pane has no window. The download pane is not written to
    // SettingsActiveView, which therefore keeps naming the last list pane shown.
    switch (paneId) {
    case kItemPaneId:
        SetFrameToolbar(TheMainFrame, kToolbarItemPane);
        theSettings.SetInt(Setting::SettingsActiveView, kItemPaneId);
        break;
    case kFeedListPaneId:
        SetFrameToolbar(TheMainFrame, kToolbarFeedList);
        theSettings.SetInt(Setting::SettingsActiveView, kFeedListPaneId);
        break;
    case kDownloadPaneId:
        SetFrameToolbar(TheMainFrame, kToolbarDownloading);
        break;
    default:
        break;
    }
}

void CLumenfeedView::SwitchPane(int paneId)
{
    // The old pane must be hidden before m_activePane is overwritten, since that member is what
    // identifies it.
    HidePane(m_activePane);
    m_activePane = paneId;
    ShowPane(paneId);
}

void CLumenfeedView::ShowFeedListPane()
{
    SwitchPane(kFeedListPaneId);
}

void CLumenfeedView::ShowItemPane()
{
    SwitchPane(kItemPaneId);
}

void CLumenfeedView::ShowFeedItems(DWORD feedId)
{
    ShowItemPane();
    ItemPaneLoadFeedItems(feedId);
}

void CLumenfeedView::ShowPaneInformation()
{
    // The download pane has no information page, so the command does nothing there.
    if (m_activePane == kItemPaneId)
        ItemPaneShowHelp();
    else if (m_activePane == kFeedListPaneId && m_feedListPane)
        m_feedListPane->ShowFeedListHelp();
}

void CLumenfeedView::ReloadItemPane()
{
    ItemPaneReloadItems();
}

void CLumenfeedView::RefillFeedListPane()
{
    if (m_feedListPane)
        m_feedListPane->RefillFeedList();
}

void CLumenfeedView::UpdateFeedListRow(DWORD feedId, int readDelta)
{
    if (m_feedListPane)
        m_feedListPane->UpdateFeedRowCounts(feedId, readDelta);
}

void CLumenfeedView::RefreshFeedListRow(DWORD feedId)
{
    FeedSummaryRecord* feed = g_pHeadlineModel ? g_pHeadlineModel->FindFeed(feedId) : nullptr;
    if (!feed)
        return;
    CFeedDatabase& database = g_pHeadlineModel->Database();
    feed->ItemCount = database.CountFeedItems(feedId, 0);
    // Passes the number of items read since the row was last counted: a stored unread count of 12
    // and 9 unread in the database give 3. A negative value means there are more unread items than
    // before.
    UpdateFeedListRow(feedId, feed->UnreadCount - database.CountFeedItems(feedId, 1));
}

// --- Downloads --------------------------------------------------------------------------------

void CLumenfeedView::SwitchToDownloadPane()
{
    // Must precede SwitchPane, which overwrites m_activePane with the download pane.
    m_previousPane = m_activePane;
    SwitchPane(kDownloadPaneId);
}

void CLumenfeedView::StartDownloadAll(DWORD feedId)
{
    if (!m_downloadPane)
        return;
    // A run for one feed keeps the feed list as it is; feed id 0 clears the flag, so
    // OnDownloadFinished loads all feeds again.
    m_keepFeedList = feedId != 0;
    if (m_downloadPane->BeginDownloadAll(feedId))
        SwitchToDownloadPane();
}

void CLumenfeedView::StartAudioDownload(DWORD feedId, DWORD feedItemId)
{
    if (!m_downloadPane)
        return;
    // Audio runs leave the feed list alone, whichever feed or item they are for.
    m_keepFeedList = TRUE;
    if (m_downloadPane->BeginAudioDownload(feedId, feedItemId))
        SwitchToDownloadPane();
}

void CLumenfeedView::StartViewDownload(DWORD viewId)
{
    if (!m_downloadPane)
        return;
    m_keepFeedList = FALSE;
    if (m_downloadPane->BeginViewDownload(viewId))
        SwitchToDownloadPane();
}

void CLumenfeedView::OnDownloadFinished()
{
    if (!m_downloadPane || m_downloadPane->m_running)
        return;
    // Anything but the item pane leads to the feed list. This also covers a run started from the
    // download pane itself, where m_previousPane is the download pane.
    SwitchPane(m_previousPane == kItemPaneId ? kItemPaneId : kFeedListPaneId);
    // If no view changed, the panes are already current and the reload is skipped.
    if (!m_downloadPane->RebuildChangedViews())
        return;
    if (!m_keepFeedList && g_pHeadlineModel) {
        // The transaction covers loading the feeds and refilling the list from them; it ends with
        // this block, before the item pane reloads.
        ModelTransaction transaction;
        g_pHeadlineModel->LoadFeeds();
        RefillFeedListPane();
    }
    ReloadItemPane();
}

void CLumenfeedView::ShowDownloadEndedToolbar()
{
    SetFrameToolbar(TheMainFrame, kToolbarDownloadEnded);
}

void CLumenfeedView::StopDownloadForClose()
{
    if (m_downloadPane)
        m_downloadPane->StopForClose();
}

// --- D-pad ------------------------------------------------------------------------------------

void CLumenfeedView::RegisterDPadKeys()
{
    // Makes repeated calls harmless, and covers a DPadKeysReleased scope that ends when the window
    // is already gone.
    if (DPadKeysRegistered || !m_hWnd)
        return;
    if (RegisterHotKey(m_hWnd, kDPadKeys[0].id, 0, kDPadKeys[0].key)) {
        for (std::size_t index = 1; index < std::size(kDPadKeys); ++index)
            RegisterHotKey(m_hWnd, kDPadKeys[index].id, 0, kDPadKeys[index].key);
        m_dpadFirstTry = FALSE;
        DPadKeysRegistered = TRUE;
        return;
    }
    // Only the first failure shows the message and starts the retry timer. The retry comes back
    // through this method with the flag cleared, so a second failure ends quietly here. An earlier
    // success clears the flag as well.
    if (!m_dpadFirstTry)
        return;
    if (theSettings.GetInt(Setting::WarningShowDPadMSG) != 0)
        MessageBox(m_hWnd, kDPadErrorText, kDPadErrorCaption, MB_OK | MB_ICONWARNING);
    m_dpadFirstTry = FALSE;
    SetTimer(kDPadRetryTimer, kDPadRetryDelayMs);
}

void CLumenfeedView::UnregisterDPadKeys()
{
    if (!DPadKeysRegistered)
        return;
    DPadKeysRegistered = FALSE;
    for (const HotKeyDefinition& key : kDPadKeys)
        UnregisterHotKey(m_hWnd, key.id);
}

// --- Main menu and dialogs ------------------------------------------------------------------------

void CLumenfeedView::ShowMainMenu()
{
    // The menu returns the chosen id instead of sending a command, so the keys are back before
    // ViewOnCommand runs; a dialog it opens gives them up again itself. A result of 0 means the
    // menu was dismissed.
    const UINT chosen = WithDPadKeysReleased(*this, [this] { return TrackMainMenu(); });
    if (chosen)
        ViewOnCommand(chosen, 0);
}

UINT CLumenfeedView::TrackMainMenu()
{
    OwnedMenu menu(CreatePopupMenu());
    for (const MainMenuEntry& entry : kMainMenu) {
        // Id 0 can mark separators because no command uses it, and TrackPopupMenu returns 0 when
        // nothing is chosen.
        if (entry.id)
            AppendMenu(menu.get(), MF_STRING | MF_OWNERDRAW, entry.id, entry.text);
        else
            AppendMenu(menu.get(), MF_SEPARATOR, 0);
    }
    SetMenuFont(menu.get(), GetNormalFont());
    // The menu's bottom left corner is put on that of the view, so it opens upwards. With the
    // view's origin at (0, 26) on the screen and a client height of 268, the corner is (0, 294).
    POINT corner { 0, GetClientRect().bottom };
    ClientToScreen(m_hWnd, &corner);
    return TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD, corner.x, corner.y, 0, m_hWnd,
        nullptr);
}

void CLumenfeedView::OpenHelp()
{
    SHELLEXECUTEINFO info;
    info.hwnd = m_hWnd;
    info.lpVerb = u"open";
    info.lpFile = HelpPagePath(std::u16string(HelpPageName(HelpPage::Main)));
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteEx(&info);
}

void CLumenfeedView::RunSettingsDialog()
{
    DPadKeysReleased released(*this);
    const int result = RunProgramDialog(ProgramDialog::Settings, m_hWnd);
    // In Settings-only mode the new values are not applied to the panes, and the keys stay given
    // up on return.
    if (SettingsOnlyMode == 1) {
        released.KeepReleased();
        return;
    }
    if (result == kDialogAccepted) {
        // The order matters: the new base size is set before the fonts are made, and the panes
        // load their settings once the fonts exist.
        BaseFontSize = theSettings.GetInt(Setting::GeneralFontSize);
        CreateFonts(m_hWnd);
        ItemPaneLoadSettings();
        if (m_feedListPane)
            m_feedListPane->LoadFeedPaneSettings(TRUE);
    }
}

void CLumenfeedView::RunNetworkDialog()
{
    DPadKeysReleased released(*this);
    (void)RunProgramDialog(ProgramDialog::Network, m_hWnd);
}

void CLumenfeedView::RunMappingDialog()
{
    DPadKeysReleased released(*this);
    (void)RunProgramDialog(ProgramDialog::Mapping, m_hWnd);
}

void CLumenfeedView::ShowAboutDialog()
{
    DPadKeysReleased released(*this);
    (void)RunProgramDialog(ProgramDialog::About, 0);
}

void CLumenfeedView::RunDatabaseOptions()
{
    RunViewDatabaseOptions(*this);
}

void CLumenfeedView::RunFeedWizard()
{
    // No DPadKeysReleased is needed here, because the wizard gives up and takes back the keys
    // through this host. The host is a local, so it lives until RunProgramDialog returns.
    ViewWizardHost host(*this);
    ProgramDialogRequest request { ProgramDialog::FeedWizard, m_hWnd, 0, {}, &host };
    (void)RunProgramDialog(request);
}

void CLumenfeedView::ReloadPaneSettings()
{
    // Panes without a window are left out. FALSE makes them read their settings without reloading;
    // callers refresh the contents separately.
    if (m_itemPane && m_itemPane->GetSafeHwnd())
        m_itemPane->LoadItemPaneSettings(FALSE);
    if (m_feedListPane && m_feedListPane->GetSafeHwnd())
        m_feedListPane->LoadFeedPaneSettings(FALSE);
}
