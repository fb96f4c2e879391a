// The start-up sequence of the main view, run once by its timer 300 ms after the window
// exists: the settings-only run, first use, storage warnings, opening the database, the
// panes, the rebuild of due subscriptions and the download at start.

#include "platform/core/Strings.h"
#include "app/AppGlobals.h"
#include "app/LumenfeedView.h"
#include "app/MainFrame.h"
#include "engine/model/ModelTransaction.h"
#include "app/panes/DownloadPane.h"
#include "app/panes/FeedListPane.h"
#include "app/panes/ItemPane.h"
#include "engine/text/TextHelpers.h"
#include "engine/database/LegacyFeedListImport.h"
#include "engine/database/SubscriptionRebuild.h"
#include "engine/download/BackgroundDownloader.h"
#include "engine/model/HeadlineModel.h"
#include "engine/system/StartupRules.h"
#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Files.h"
#include "platform/core/SystemInfo.h"

namespace {

// Takes the view from a bare window to filled panes. RunStartup drives the steps in a fixed order,
// and m_startupDatabasePath links them: it starts as the stored setting, first use may replace it,
// and the storage check and the opening work on the result. No step stops the ones after it, so
// the panes are created even when no database could be opened. The subscription rebuild follows
// the panes because it ends by refreshing them.
constexpr char16_t kFirstUseCaption[] = u"First Time Use";
constexpr char16_t kImportQuestion[] = u"Do you want import your Lumenfeed v1.42 feeds?";
constexpr char16_t kCreatingText[] = u"Lumenfeed will now create the Database...\n";
constexpr char16_t kCreatedText[] = u"The Database has been created.\n\nNow, do \"Reload All Feed Data\" from main menu "
                                    u"to update Feed information.";
constexpr char16_t kImportFailureText[] = u"Could not import Feed listing...\n";
constexpr char16_t kImportFailureCaption[] = u"Import Failure";

constexpr char16_t kWarningsCaption[] = u"Lumenfeed Warnings";

constexpr char16_t kDatabaseNoticeCaption[] = u"Database Notice";
constexpr char16_t kNotAvailableText[] = u"The Lumenfeed database is not available.\n";
constexpr char16_t kNotAvailableAdvice[]
    = u"\n\nPlease Open/Create a new Database, via the Options toolbar button (left side).";
constexpr char16_t kLockedText[] = u"A Background Download is in progress and Lumenfeed cannot access the database at "
                                   u"this time.\n\nPlease close Lumenfeed and wait until downloading is complete.";

constexpr char16_t kSubscriptionQuestion[] = u"There are 1 or more subscriptions queued for Auto Rebuild.\n\nDo you "
                                             u"want Lumenfeed to rebuild your subscriptions?";
constexpr char16_t kSubscriptionCaption[] = u"Subscription Notice";
constexpr char16_t kSubscriptionDownloadFailed[] = u"Could not download new Subscription Data from...\n";

std::u16string DatabasePathSetting()
{
    return theSettings.GetString(Setting::GeneralDatabase);
}

// One line of the warning box for a limit (MB) that is passed; nothing for 0.
void AppendLowWarning(std::u16string& text, int passedMB, const std::u16string& what)
{
    // The number shown is the limit, not what is left: 8 gives "- Less than 8 MB of RAM is
    // available."
    if (passedMB != 0)
        text += u"- Less than " + IntegerToText(passedMB) + u" MB of " + what + u" is available.\n\n";
}

} // namespace

void CLumenfeedView::RunStartup()
{
    // A window timer repeats until it is killed. The message boxes further on keep handling
    // messages, so a second tick could otherwise start the sequence again inside itself.
    KillTimer(kStartupTimer);
    if (SettingsOnlyMode == 1) {
        RunSettingsDialog();
        // The settings-only run is over: the program ends without opening the database.
        if (TheMainFrame)
            TheMainFrame->DestroyWindow();
        return;
    }
    // Must come before RunFirstUse, which takes an empty path as the sign that no database has
    // been chosen yet.
    m_startupDatabasePath = DatabasePathSetting();
    RunFirstUse();
    ShowStorageWarnings();
    OpenStartupDatabase();
    CreatePanes();
    RebuildDueSubscriptions();
    if (theSettings.GetInt(Setting::AutoReloadOnStart) == 1)
        StartDownloadAll(0);
}

// Runs only while the first-time setting is not 0 and no database path is stored. It creates a
// database in the install folder and fills it from a feed list.
void CLumenfeedView::RunFirstUse()
{
    if (theSettings.GetInt(Setting::SettingsFirstTime) == 0 || !m_startupDatabasePath.empty())
        return;
    std::u16string listFile = InstallFolder + u"/scripts/sourceList.txt";
    // The question appears only if the old list exists. A missing list and any answer but Yes both
    // lead to the demo list.
    if (!FileExists(listFile) || MessageBox(m_hWnd, kImportQuestion, kFirstUseCaption, MB_YESNO) != IDYES)
        listFile = InstallFolder + u"/demoList.txt";

    WaitCursor wait;
    // Only the member changes here; the setting follows once the list has been parsed. After a
    // failed creation or parse, this start still goes on with the new path while the stored one
    // stays empty.
    m_startupDatabasePath = InstallFolder + u"/rss.rsdb";
    MessageBox(m_hWnd, kCreatingText + m_startupDatabasePath, kFirstUseCaption, MB_OK);
    if (CFeedDatabase::CreateDatabase(m_startupDatabasePath, true, false)) {
        CLegacyFeedListImport import;
        if (!import.ParseLegacyFeedList(listFile, FALSE)) {
            MessageBox(m_hWnd, kImportFailureText + listFile, kImportFailureCaption, MB_OK);
        } else {
            (void)import.ImportLegacyFeedList(m_startupDatabasePath);
            theSettings.SetInt(Setting::SettingsFirstTime, 0);
            MessageBox(m_hWnd, kCreatedText, kFirstUseCaption, MB_OK);
            theSettings.SetString(Setting::GeneralDatabase, m_startupDatabasePath);
            theSettings.SetInt(Setting::ItemViewCurrentViewID, 0);
            theSettings.SetInt(Setting::ItemViewCurrentFeedID, 0);
            theSettings.SetInt(Setting::FeedViewCurrentViewID, 0);
            theSettings.SetInt(Setting::TodayCurrentViewID, 1);
            MarkTodayChanged(theSettings);
        }
    }
    // Failures reach this line too, so first use is offered only once.
    theSettings.SetInt(Setting::SettingsFirstTime, 0);
}

// Collects the warnings into one box, and shows none if nothing was found. It runs after first use
// so that a path set there is the one checked.
void CLumenfeedView::ShowStorageWarnings()
{
    const StorageWarnings warnings = CheckStorageWarnings(theSettings, m_startupDatabasePath, InstallFolder, AudioFolder);
    std::u16string text;
    AppendLowWarning(text, warnings.lowRamMB, u"RAM");
    AppendLowWarning(text, warnings.lowDiskMB, u"disk space");
    if (warnings.databaseOverMB != 0)
        text += u"- Your database is over " + IntegerToText(warnings.databaseOverMB) + u" MB. You should \"Purge RSS "
            u"Database Data\" or \"Compact Database\" via RSS Database main menu option.\n\n";
    // This entry comes last because, unlike the others, it adds no blank line after itself.
    if (warnings.audioFolderMissing)
        text += u"- Audio Cache folder does not exist...\n" + AudioFolder;
    if (!text.empty())
        MessageBox(m_hWnd, text, kWarningsCaption, MB_OK | MB_ICONWARNING);
}

void CLumenfeedView::OpenStartupDatabase()
{
    if (!g_pHeadlineModel)
        return;
    WaitCursor wait;
    // An empty path (a declined or failed first use) is simply not available; opening it
    // must not be mistaken for a database held by a background download.
    const OpenDatabaseResult result = m_startupDatabasePath.empty()
        ? OpenDatabaseResult::NotAvailable
        : g_pHeadlineModel->Database().OpenDatabase(m_startupDatabasePath, true);
    switch (result) {
    case OpenDatabaseResult::NotAvailable:
        MessageBox(m_hWnd, kNotAvailableText + m_startupDatabasePath + kNotAvailableAdvice, kDatabaseNoticeCaption,
            MB_OK);
        break;
    case OpenDatabaseResult::LockNotObtained:
        MessageBox(m_hWnd, kLockedText, kDatabaseNoticeCaption, MB_OK);
        break;
    // A database of another version raises no message here; the start goes on as with an opened
    // one.
    case OpenDatabaseResult::Opened:
    case OpenDatabaseResult::OtherVersion:
        break;
    }
}

void CLumenfeedView::CreatePanes()
{
    {
        // The block ends this transaction before the hot keys are registered. Inside it the model
        // loads its views and feeds before any pane is filled.
        ModelTransaction transaction(ModelTransaction::Hold::Yes);
        if (g_pHeadlineModel) {
            g_pHeadlineModel->LoadViews();
            g_pHeadlineModel->LoadFeeds();
        }
        // Only the item and feed-list panes are remembered; anything else shows the feed list.
        static_assert(Setting::SettingsActiveView.defaultNumber == kFeedListPaneId);
        // If the download pane was stored as the active one, for example, the test below turns it
        // into the feed list.
        m_activePane = theSettings.GetInt(Setting::SettingsActiveView);
        if (m_activePane != kItemPaneId)
            m_activePane = kFeedListPaneId;

        const RECT client = GetClientRect();
        m_feedListPane = std::make_unique<CFeedListPane>(*this);
        if (m_feedListPane->Create(m_hWnd, client))
            m_feedListPane->ShowWindow(SW_HIDE);
        CreateItemPane(client);
        m_downloadPane = std::make_unique<CDownloadPane>(*this);
        if (m_downloadPane->Create(m_hWnd, client))
            m_downloadPane->ShowWindow(SW_HIDE);

        // The panes were created hidden, so this call brings up just the remembered one.
        ShowPane(m_activePane);
        ItemPaneReloadItems();
        m_feedListPane->RefillFeedList();
    }
    RegisterDPadKeys();
}

void CLumenfeedView::RebuildDueSubscriptions()
{
    if (!g_pHeadlineModel)
        return;
    CFeedDatabase& database = g_pHeadlineModel->Database();
    // Holds copies, not pointers into the cache, so the records stay usable after the block has
    // given up the operations lock. The question and the downloads then run without that lock.
    std::vector<SubscriptionRecord> due;
    {
        auto operations = database.LockOperations();
        if (!database.LoadSubscriptions())
            return;
        for (const auto& subscription : database.SubscriptionCache()) {
            if (IsSubscriptionDue(*subscription))
                due.push_back(*subscription);
        }
    }
    if (due.empty())
        return;
    // Any answer but Yes leaves the subscriptions as they are; nothing here marks them as handled.
    if (MessageBox(m_hWnd, kSubscriptionQuestion, kSubscriptionCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    WaitCursor wait;
    for (const SubscriptionRecord& subscription : due) {
        if (IsSubscriptionDue(subscription))
            RebuildSubscription(subscription);
    }
    // Reached once after the whole loop, even if some rebuilds failed, so the model and both lists
    // are read again a single time.
    ModelTransaction transaction;
    g_pHeadlineModel->LoadViews();
    g_pHeadlineModel->LoadFeeds();
    ItemPaneReloadItems();
    RefillFeedListPane();
}

// Gets a source file first, then rebuilds the subscription from it in a transaction of its own. A
// failure is reported and ends only this subscription; the caller's loop goes on to the next.
void CLumenfeedView::RebuildSubscription(const SubscriptionRecord& subscription)
{
    // Downloads share this one file name, which works because subscriptions are rebuilt one after
    // another.
    std::u16string source = InstallFolder + u"/rssTemp.xml";
    // For a subscription from a file, SubscriptionUrl holds the path of that file and nothing is
    // downloaded.
    if (subscription.IsFromFile) {
        source = subscription.SubscriptionUrl;
    } else {
        CBackgroundDownloader downloader;
        downloader.LoadSettings();
        if (!downloader.DownloadNow(subscription.SubscriptionUrl, source)) {
            MessageBox(m_hWnd, kSubscriptionDownloadFailed + subscription.SubscriptionUrl, FailedUpdateCaption, MB_OK);
            return;
        }
    }
    // Declared outside the block so that the transaction has ended before a message box waits for
    // the user.
    bool rebuilt = false;
    {
        ModelTransaction transaction;
        // Commit is called only if the rebuild succeeded, and a failed commit counts as a failed
        // rebuild.
        rebuilt = g_pHeadlineModel->Database().RebuildSubscription(subscription.SubscriptionID, source,
                      subscription.RebuildType)
            && transaction.Commit();
    }
    if (!rebuilt)
        MessageBox(m_hWnd, SubscriptionProcessFailedText + subscription.Title, FailedUpdateCaption, MB_OK);
}
