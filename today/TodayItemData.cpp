// The item's data side: its settings, the database opened without ever upgrading it, the view
// load, the storage warnings, the runs it starts and the bubble before a scheduled run.

#include "today/TodayItem.h"

#include "engine/database/FeedDatabase.h"
#include "engine/download/HttpDownload.h"
#include "engine/model/HeadlineModel.h"
#include "engine/model/ModelTransaction.h"
#include "engine/system/StartupRules.h"
#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Clock.h"
#include "platform/core/Strings.h"
#include "platform/core/SystemInfo.h"
#include "today/TodayPlugin.h"

namespace {

// StartTodayDownload sets the tick counter to minus this value after a failed start, so the
// counter begins four below the 0 that LoadItemSettings leaves.
constexpr int kFailureTicks = 4;
// Together with the class identifier below, this number names the bubble to the shell. Adding and
// removing must use the same pair.
constexpr DWORD kNotificationId = 4510;
constexpr DWORD kNotificationSeconds = 30;
// The plug-in's own class identifier for its bubble.
constexpr GUID kNotificationClass { 0x5c0e7a41, 0x2b7d, 0x4f1e, { 0x9a, 0x63, 0x1d, 0x44, 0x0b, 0x7e, 0x52, 0xc8 } };

constexpr char16_t kUpgradeText[] =
    u"Database needs to be upgraded.  Please use the main Lumenfeed application to update the database.";
// The other program held the database for the whole wait: the next tick tries again.
constexpr char16_t kDatabaseBusyText[] = u"Database is busy.  Trying again...";
constexpr char16_t kBuildingDownloadText[] = u"Building Download List...";
constexpr char16_t kOtherRunText[] =
    u"Failed to Start Download.  A download appears to be in progress.  Having trouble? Try the main application, "
    u"and do \"Reload All Feed Data\" from the main menu 2 times in a row.";
constexpr char16_t kNoConnectionText[] = u"Could not establish an Internet connection.";
// Choosing a button whose name is cmd:10 or cmd:11 makes the shell send the window in hwndSink a
// WM_COMMAND with that number, so the numbers must agree with what the window handles.
constexpr char16_t kNotificationHtml[] =
    u"<html><body><p><form method=\"POST\" action=><p>Lumenfeed is ready to start a scheduled download process.  "
    u"Please confirm downloading of data.</p><p align=right><input type=button name='cmd:10' value='Download Now'> "
    u"<input type=button name='cmd:11' value='Cancel'></p></body></html>";

} // namespace

// --- Settings and the load ----------------------------------------------------------------------

void TodayItem::LoadItemSettings()
{
    // Copies the stored settings into members. Nothing here touches the database, which lets
    // LoadSettingsAndData call it before the checks that may end the load early.
    fontSizeName = theSettings.GetString(Setting::TodayFontSize);
    headlineColor = COLORREF(theSettings.GetInt(Setting::TodayHdColor));
    autoRead = theSettings.GetInt(Setting::TodayAutoRead) != 0;
    // The setting is about a white background and the member about the watermark, so the sense is
    // reversed: 0 in the settings means the watermark is drawn.
    drawWatermark = theSettings.GetInt(Setting::TodayWhiteBackground) == 0;
    showDescription = theSettings.GetInt(Setting::TodayShowDescription) != 0;
    shadowMode = theSettings.GetInt(Setting::TodayShadowMode);
    webLinkMode = theSettings.GetInt(Setting::TodayWebLinkMode);
    delayTicks = theSettings.GetInt(Setting::TodayDelay);
    // The font size may just have changed, so measures taken with the former font have to be taken
    // again for both the text and the list.
    reloadTextMetrics = reloadListMetrics = TRUE;
    tickCounter = 0;
}

BOOL TodayItem::LoadSettingsAndData()
{
    // Loads in an order that matters: layout and settings first, then the start and storage
    // checks, then the database. It returns TRUE only when the view was loaded. On the early
    // returns the layout is already set, so the item can still be shown with its warning or status
    // text.
    heightChanged = needsRedraw = FALSE;
    lastTickTime = GetLocalTime();
    mirrored = FALSE;
    // In tab mode the host's own registry value decides whether the item is mirrored, which moves
    // the scroll bar to the left and the back button to the right. Without tab mode, or without
    // the value, it stays unmirrored.
    if (TabMode) {
        CSettingsStore host;
        host.OpenKey(u"Software\\SBSH", HKEY_CURRENT_USER);
        mirrored = host.GetInt(u"PocketBreeze", u"GoofyMode", 0) != 0;
    }
    headlineMode = theSettings.GetInt(Setting::TodayHeadlineMode) != 0;
    listMode = theSettings.GetInt(Setting::TodayListMode) != 0;
    feedListMode = theSettings.GetInt(Setting::TodayFeedList) != 0;
    // Headline mode is tested first, so it gives the small fixed height even in tab mode, but list
    // mode and feed list mode both overrule it. With ItemScale 2 the height is twice
    // kHeadlineModeHeight.
    if (headlineMode && !listMode && !feedListMode)
        SetHeight(kHeadlineModeHeight * ItemScale);
    else if (TabMode)
        height = tabHeight;
    else
        SetHeight(FullHeight());
    LoadItemSettings();
    // Cleared before the checks, so a retry asked for by an earlier load does not outlive this
    // one. Only a lock that could not be obtained sets it again below.
    m_retryLoad = false;
    // After a critical start neither the downloader nor the database is touched, and hasSchedule
    // is cleared so that no earlier schedule stays in force.
    if (CriticalStartFlag) {
        hasSchedule = FALSE;
        return FALSE;
    }
    downloader->LoadSettings();
    hasSchedule = downloader->HasReloadSchedule();
    viewIndex = -1;
    viewLabel = u"None Active";
    CheckStorageWarnings();
    // Set before the storage check and the open, so it says that the load got past the critical
    // start check, not that there is data to show.
    m_loadCompleted = true;
    if (storageWarning) {
        theSettings.SetInt(Setting::SettingsCriticalError, 0);
        return FALSE;
    }
    CFeedDatabase& database = g_pHeadlineModel->Database();
    // These flags and the download settings are put in place before OpenDatabase, so that they
    // already hold during the open itself.
    database.noUpgradePrompt = true;
    database.verifyDatabase = theSettings.GetInt(Setting::SpecialVerifyDatabase) != 0;
    database.lockDatabase = theSettings.GetInt(Setting::SpecialLockDatabase) != 0;
    LoadDownloadSettings(theSettings);
    const OpenDatabaseResult result = database.OpenDatabase(theSettings.GetString(Setting::GeneralDatabase), false);
    // Cleared once OpenDatabase has returned, whatever its result. If the process ends inside the
    // open, this line is not reached and the stored value stays as it was.
    theSettings.SetInt(Setting::SettingsCriticalError, 0);
    if (result == OpenDatabaseResult::OtherVersion) {
        statusText = kUpgradeText;
        return FALSE;
    }
    if (result == OpenDatabaseResult::LockNotObtained) {
        // Loading now would wait for the lock once more at every query.
        statusText = kDatabaseBusyText;
        // A busy lock is a passing state, unlike a database of another version, which needs the
        // main application. That is why only this result asks for a retry.
        m_retryLoad = true;
        return FALSE;
    }
    LoadCurrentView();
    statusText.clear();
    headlineIndex = 0;
    return TRUE;
}

void TodayItem::LoadCurrentView()
{
    {
        // The loads share one hold of the lock and one transaction.
        ModelTransaction transaction(ModelTransaction::Hold::Yes);
        // The order counts: ChooseCurrentView searches the loaded views, and BuildList reads the
        // feeds and headlines that the calls before it put into the model.
        g_pHeadlineModel->LoadFeeds();
        g_pHeadlineModel->LoadViews();
        g_pHeadlineModel->ShowAllFeeds();
        ChooseCurrentView();
        // Feed list mode implies list mode and starts with no item open. It is applied after
        // ChooseCurrentView because that call sets viewLabel to the view's own label.
        if (feedListMode) {
            itemOpen = paused = FALSE;
            listMode = feedListMode = TRUE;
            viewLabel = u"Feed List";
        }
        if (listMode)
            BuildList();
    }
    // The new view may hold fewer headlines than the last one: index 12 with 10 headlines goes
    // back to 0. An empty view also gives 0, so users of the index still have to check the count.
    if (headlineIndex >= int(g_pHeadlineModel->Headlines().size()))
        headlineIndex = 0;
}

void TodayItem::ChooseCurrentView()
{
    // Picks the view to show and loads its headlines. A stored identifier of 0 takes the first
    // view and leaves the setting at 0, while an unknown identifier takes the first view and
    // stores its identifier. With views 1, 2 and 6 and a stored 9, the result is index 0 and a
    // stored 1.
    const DWORD wanted = DWORD(theSettings.GetInt(Setting::TodayCurrentViewID));
    const auto& views = g_pHeadlineModel->Views();
    viewIndex = -1;
    for (std::size_t i = 0; i < views.size(); ++i) {
        if (views[i]->ViewID == wanted || wanted == 0) {
            viewIndex = int(i);
            break;
        }
    }
    if (viewIndex < 0 && !views.empty()) {
        viewIndex = 0;
        theSettings.SetInt(Setting::TodayCurrentViewID, int(views[0]->ViewID));
    }
    // There are no views, so headlines are loaded for view 0 and viewLabel keeps the text it had.
    if (viewIndex < 0) {
        g_pHeadlineModel->LoadViewHeadlines(0, true);
        return;
    }
    viewLabel = views[std::size_t(viewIndex)]->Label;
    LoadViewHeadlines(views[std::size_t(viewIndex)]->ViewID);
}

void TodayItem::LoadViewHeadlines(DWORD viewId)
{
    g_pHeadlineModel->LoadViewHeadlines(viewId, true);
    // The scroll state belongs to the text that was showing, so it must not carry over to the new
    // headlines.
    scrollOffset = scrollMax = scrollEndCount = 0;
}

// --- Storage warnings ------------------------------------------------------------------------------

void TodayItem::CheckStorageWarnings()
{
    // Rebuilds the flag and the text from nothing on every call, so a warning disappears once its
    // cause is gone. A limit of 0 in the result means that this check raised no warning; several
    // warnings are joined under one heading.
    storageWarning = FALSE;
    warningText.clear();
    const std::u16string databasePath = theSettings.GetString(Setting::GeneralDatabase);
    const StorageWarnings warnings = ::CheckStorageWarnings(theSettings, databasePath, InstallFolder, GetAudioFolder());
    std::u16string lines;
    if (warnings.lowRamMB != 0)
        lines += u"- Less than " + IntegerToText(warnings.lowRamMB) + u" MB of RAM is available.\n\n";
    if (warnings.lowDiskMB != 0)
        lines += u"- Less than " + IntegerToText(warnings.lowDiskMB) + u" MB of disk space is available.\n\n";
    if (warnings.databaseOverMB != 0)
        lines += u"- Your database is over " + IntegerToText(warnings.databaseOverMB)
            + u" MB. You should remove old Feed data.\n\n";
    if (lines.empty())
        return;
    storageWarning = TRUE;
    warningText = u"Lumenfeed Warnings - see Help\n" + lines;
}

// --- Runs ----------------------------------------------------------------------------------------------

BOOL TodayItem::StartTodayDownload(int mode)
{
    // Returns TRUE only when a background run has started, and then the tick stays stopped.
    // Failures after StopTick all go through the end of the method, which restarts the tick; the
    // two early refusals leave it running.
    if (CriticalStartFlag || downloading)
        return FALSE;
    CheckStorageWarnings();
    if (storageWarning) {
        Redraw();
        return FALSE;
    }
    StopTick();
    if (paused) {
        paused = FALSE;
        Redraw();
    }
    statusText = kBuildingDownloadText;
    Redraw();
    // Set before the run starts, so that the downloader knows the window from its first message
    // on.
    downloader->notifyWindow = itemWindow;
    if (BuildDownloadQueue(mode)) {
        SetHeight(FullHeight());
        switch (downloader->StartBackgroundDownload()) {
        case StartDownloadStarted: return TRUE;
        case StartDownloadOtherRunMarked: statusText = kOtherRunText; break;
        case StartDownloadNoConnection: statusText = kNoConnectionText; break;
        // Nothing to do, or the downloader was busy: the text goes as any other result.
        default: break;
        }
    }
    Redraw();
    tickCounter = -kFailureTicks;
    StartTick();
    return FALSE;
}

BOOL TodayItem::BuildDownloadQueue(int mode)
{
    // The flag is read before LoadSettings, so nothing the load does can change the choice, and it
    // is cleared before queueing, so one due time leads to one attempt. An audio run does not
    // queue feeds as well, even when no audio was found.
    const BOOL audioDue = downloader->audioTimeDue;
    downloader->LoadSettings();
    if (audioDue) {
        downloader->audioTimeDue = FALSE;
        if (downloader->QueueAudio(0, 0))
            return TRUE;
        statusText = u"No Audio Content available";
        const DWORD rejections = downloader->audioRejections;
        if (rejections != 0) {
            statusText += u"\n";
            // The rejections are bits, so one attempt can add several lines, one for each reason
            // that occurred.
            if (rejections & AudioRejectedItemSize)
                statusText += u"- content over Item Limit\n";
            if (rejections & AudioRejectedTotalSize)
                statusText += u"- content over Total Limit\n";
            if (rejections & AudioRejectedNoStorage)
                statusText += u"- not enough storage space\n";
            if (rejections & AudioRejectedTooSmall)
                statusText += u"- content has invalid size\n";
        }
        return FALSE;
    }
    BOOL built = FALSE;
    if (mode == 2 && feedListMode) {
        // A headline row carries the identifier of its feed, so choosing either kind of row
        // updates that feed. Without a valid selection 0 is passed, the same value the last branch
        // uses for all feeds.
        const bool rowChosen = selectedRow >= 0 && selectedRow < int(rows.size());
        built = downloader->QueueAllFeeds(rowChosen ? rows[std::size_t(selectedRow)]->FeedID : 0);
    } else if (mode == 2) {
        built = downloader->QueueViewFeeds(DWORD(theSettings.GetInt(Setting::TodayCurrentViewID)));
    } else {
        built = downloader->QueueAllFeeds(0);
    }
    if (!built)
        statusText = u"Failed to Build List";
    return built;
}

// --- The bubble before a scheduled run ----------------------------------------------------------------

void TodayItem::ShowScheduledDownloadNotification()
{
    notificationState = 2;
    // The structure is created with its fields zeroed and kept as a member, and the pointer also
    // tells RemoveNotification that there is a bubble to take away.
    notification = std::make_unique<SHNOTIFICATIONDATA>();
    notification->dwID = kNotificationId;
    notification->npPriority = SHNP_INFORM;
    notification->csDuration = kNotificationSeconds;
    notification->grfFlags = 0;
    notification->clsid = kNotificationClass;
    notification->hwndSink = itemWindow;
    notification->pszHTML = kNotificationHtml;
    notification->pszTitle = u"Lumenfeed Notification";
    SHNotificationAdd(notification.get());
}

void TodayItem::RemoveNotification()
{
    // Without a bubble there is nothing to do, so the method can be called again after it has
    // removed one.
    if (!notification)
        return;
    SHNotificationRemove(&kNotificationClass, kNotificationId);
    notification.reset();
}
