/*
 * Opens, creates, imports, compacts, purges and backs up the feed database. RunDatabaseOptions
 * shows the options dialog and starts one action; an action that needs a file asks for it and
 * hands the result to its Path method, which can also be called directly. They work on the one
 * object that ProcessDatabase() returns and reach the panes only through the host. When another
 * file is opened, the settings are written before the lists are reloaded, so the panes read values
 * that fit the new data.
 */
#include "app/DatabaseActions.h"

#include "app/AppGlobals.h"
#include "app/LumenfeedView.h"
#include "app/MainFrame.h"
#include "app/ProgramDialogs.h"
#include "app/dialogs/DatabaseOptionsDialog.h"
#include "app/dialogs/DialogFrame.h"
#include "controls/FileChooserDlg.h"
#include "engine/database/FeedDatabase.h"
#include "engine/model/HeadlineModel.h"
#include "engine/system/HelpPages.h"
#include "engine/system/SystemHelpers.h"
#include "platform/core/Files.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"

#include <cmath>
#include <filesystem>

namespace {

const std::u16string kProgram = u"Lumenfeed";
const std::u16string kCannotOpen = u"Could not Open the Lumenfeed Database.\n\nPlease select a different database.";
const std::u16string kCannotOpenNew = u"Could not Open the Lumenfeed Database.\n\nLumenfeed will now shut down.";
const std::u16string kCreated =
    u"A new Lumenfeed database has been created.\n\nYou should now use the Feed Wizard (from the main menu) or add "
    u"New View (from the top-right menu).";
const std::u16string kInUse =
    u"This database is in use.\n\nPlease choose another name for the new database.";
const std::u16string kCannotImport = u"Could not Import data from Backup file...";
// Only the start of the message: CompactDatabaseCmd appends the sizes, so 1500 KB free and 2048 KB
// needed end it with "Free: 1500KB" and, on the next line, "Required: 2048KB".
const std::u16string kNoRoom = u"Sorry, but there is not enough storage space available.\n\nFree: ";
const std::u16string kCompactQuestion =
    u"This will compact the size of your database.\n\nIt will not delete any active feed item data, but will simply "
    u"reduce the overall size of your database.\n\nThis may take several minutes.\n\nDo you want to continue?";
const std::u16string kPurgeQuestion =
    u"This will Purge all old Feed data from the database.\n\nIt will not delete your Feeds, but will simply remove "
    u"all currently cached content data.\n\nDo you want to continue?";
const std::u16string kBackupCreated = u"A Lumenfeed Backup file has been created...\n";
const std::u16string kBackupFailed = u"Failed to create Backup file...\n";

// Runs the program's file chooser; the chosen path, or "" when it was not ended with Done.
std::u16string ChooseFile(HWND owner, const std::u16string& title, const std::u16string& filter, bool save,
    const std::u16string& helpPage)
{
    CFileChooserDlg chooser(owner);
    chooser.m_title = title;
    chooser.m_fileMode = save ? 0 : 1;
    chooser.m_saveMode = save ? 1 : 0;
    chooser.m_filter = filter;
    if (!helpPage.empty())
        chooser.m_helpPage = HelpPagePath(helpPage);
    // A cancelled chooser gives an empty path, which the callers take as "do nothing".
    if (chooser.DoModal() != kDialogAccepted)
        return {};
    return chooser.m_path;
}

// Compares files, not spellings. equivalent() returns false when it cannot examine the files, for
// instance because one does not exist; the fallback then compares the normalised paths, so
// "/data/./a.rsdb" still matches "/data/a.rsdb".
bool SameFile(const std::u16string& a, const std::u16string& b)
{
    std::error_code error;
    if (std::filesystem::equivalent(NativePath(a), NativePath(b), error))
        return true;
    return std::filesystem::weakly_canonical(NativePath(a), error) == std::filesystem::weakly_canonical(NativePath(b), error);
}

int Ask(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type)
{
    return MessageBox(owner, text, caption, type);
}

// The main view as the actions see it.
class ViewActionHost final : public DatabaseActionHost {
public:
    explicit ViewActionHost(CLumenfeedView& view) : m_view(view) {}

    HWND ActionOwner() const override { return m_view.GetSafeHwnd(); }
    void RefillFeedListPane() override { m_view.RefillFeedListPane(); }
    void ReloadItemPane() override { m_view.ReloadItemPane(); }
    void ShowFeedListPane() override { m_view.ShowFeedListPane(); }
    void LoadPaneSettings() override { m_view.ReloadPaneSettings(); }
    void RegisterDPadKeys() override { m_view.RegisterDPadKeys(); }
    void UnregisterDPadKeys() override { m_view.UnregisterDPadKeys(); }
    void CloseMainWindow() override
    {
        if (TheMainFrame)
            TheMainFrame->SendMessage(WM_CLOSE);
    }

private:
    CLumenfeedView& m_view;
};

}   // namespace

void RunViewDatabaseOptions(CLumenfeedView& view)
{
    // The host must outlive the temporary CDatabaseActions, which keeps only a reference to it.
    ViewActionHost host(view);
    CDatabaseActions(host).RunDatabaseOptions();
}

void CDatabaseActions::RunDatabaseOptions()
{
    // Held until the action has ended, not just the dialog, because the actions open choosers and
    // message boxes of their own.
    DPadKeysReleased released(m_host);
    ProgramDialogRequest request { ProgramDialog::DatabaseOptions, m_host.ActionOwner(), 0, {} };
    if (RunProgramDialog(request) == kDialogAccepted) {
        // After an accepted dialog, request.subject names the chosen option; an unknown value does
        // nothing.
        switch (int(request.subject)) {
        case DatabaseOptionOpen: OpenDatabaseFile(); break;
        case DatabaseOptionCreate: CreateDatabaseFile(); break;
        case DatabaseOptionImportBackup: ImportBackupFile(); break;
        case DatabaseOptionCompact: CompactDatabaseCmd(TRUE); break;
        case DatabaseOptionPurge: PurgeDatabase(); break;
        case DatabaseOptionSaveBackup: SaveBackupFile(); break;
        default: break;
        }
    }
}

void CDatabaseActions::ReloadLists()
{
    // The model reads its lists again before the panes are refilled; in the other order the panes
    // could show the former rows.
    if (g_pHeadlineModel) {
        g_pHeadlineModel->LoadViews();
        g_pHeadlineModel->LoadFeeds();
    }
    m_host.RefillFeedListPane();
    m_host.ReloadItemPane();
}

void CDatabaseActions::ChoseOpenedDatabase(const std::u16string& path)
{
    theSettings.SetString(Setting::GeneralDatabase, path);
    // The saved ids belong to the database left behind and could name something else in the new
    // one, so they go back to 0. LoadPaneSettings comes last because the panes read these
    // settings.
    theSettings.SetInt(Setting::ItemViewCurrentViewID, 0);
    theSettings.SetInt(Setting::ItemViewCurrentFeedID, 0);
    theSettings.SetInt(Setting::FeedViewCurrentViewID, 0);
    MarkTodayChanged(theSettings);
    m_host.LoadPaneSettings();
}

// Opens path as the model's database. The file is tried on a database object of its own
// first, so a file that cannot be opened leaves the current database open and in use.
bool CDatabaseActions::SwitchDatabase(const std::u16string& path)
{
    CFeedDatabase* database = ProcessDatabase();
    if (!database)
        return false;
    {
        // The inner scope closes and destroys the trial object before the model's database opens
        // the same file.
        CFeedDatabase trial;
        if (trial.OpenDatabase(path, true) != OpenDatabaseResult::Opened)
            return false;
        trial.CloseDatabase();
    }
    // The path is copied before the open, as the object may name another file afterwards. If the
    // real open fails in spite of the trial, the previous file is opened again and the result is
    // still false; an empty path means there was none to go back to.
    const std::u16string previous = database->DatabasePath();
    if (database->OpenDatabase(path, true) == OpenDatabaseResult::Opened)
        return true;
    if (!previous.empty())
        (void)database->OpenDatabase(previous, false);
    return false;
}

void CDatabaseActions::OpenDatabaseFile()
{
    const std::u16string path = ChooseFile(m_host.ActionOwner(), u"Select RSS Database File (*.rsdb)", u"*.rsdb", false, {});
    if (!path.empty())
        OpenDatabasePath(path);
}

void CDatabaseActions::OpenDatabasePath(const std::u16string& path)
{
    if (SwitchDatabase(path))
        ChoseOpenedDatabase(path);
    else
        Ask(m_host.ActionOwner(), kCannotOpen, kProgram, MB_OK | MB_ICONERROR);
    // The reload follows a failure too: SwitchDatabase may have reopened the previous file by
    // then, so the lists are read afresh.
    ReloadLists();
}

void CDatabaseActions::CreateDatabaseFile()
{
    const std::u16string path = ChooseFile(m_host.ActionOwner(), u"Create a new RSS Database", u"*.rsdb", true,
        std::u16string(HelpPageName(HelpPage::NewDatabase)));
    if (!path.empty())
        CreateDatabasePath(path);
}

void CDatabaseActions::CreateDatabasePath(const std::u16string& chosenPath)
{
    // The extension is added unconditionally, so callers pass the name without it: "/data/news"
    // becomes "/data/news.rsdb".
    const std::u16string path = chosenPath + u".rsdb";
    CFeedDatabase* database = ProcessDatabase();
    // Replacing the open file would pull it away from this program and the Today item.
    if (database && database->IsOpen() && SameFile(path, database->DatabasePath())) {
        Ask(m_host.ActionOwner(), kInUse, u"Create Error", MB_OK | MB_ICONERROR);
        return;
    }
    WaitCursor wait;
    if (!CFeedDatabase::CreateDatabase(path, true, false)) {
        m_host.ShowFeedListPane();
        ReloadLists();
        return;
    }
    // General\Database is written only after a successful switch, so on this path and on a failed
    // creation it still names the former file.
    if (!SwitchDatabase(path)) {
        Ask(m_host.ActionOwner(), kCannotOpenNew, kProgram, MB_OK | MB_ICONERROR);
        m_host.CloseMainWindow();
        return;
    }
    ChoseOpenedDatabase(path);
    m_host.ShowFeedListPane();
    ReloadLists();
    Ask(m_host.ActionOwner(), kCreated, u"New Database", MB_OK | MB_ICONINFORMATION);
}

void CDatabaseActions::ImportBackupFile()
{
    const std::u16string path = ChooseFile(m_host.ActionOwner(), u"Select a Lumenfeed Backup (*.lfbk)", u"*.lfbk", false, {});
    if (!path.empty())
        ImportBackupPath(path);
}

void CDatabaseActions::ImportBackupPath(const std::u16string& path)
{
    CFeedDatabase* database = ProcessDatabase();
    // No database counts as a failed import and gets the same message. The data goes into the
    // current database object, so General\Database and the saved view and feed ids stay as they
    // are.
    if (!database || !database->ImportBackup(path)) {
        Ask(m_host.ActionOwner(), kCannotImport + path, kProgram, MB_OK | MB_ICONERROR);
        return;
    }
    MarkTodayChanged(theSettings);
    m_host.LoadPaneSettings();
    ReloadLists();
}

// The sizes are those of the database that is open, whatever General\Database says.
void CDatabaseActions::CompactDatabaseCmd(BOOL ask)
{
    // With ask FALSE neither the space warning nor the question appears: the method compacts or
    // returns silently.
    CFeedDatabase* database = ProcessDatabase();
    if (!database || !database->IsOpen())
        return;
    const std::u16string path = database->DatabasePath();
    // Both sizes are cut to whole kilobytes: a file of 2048.7 KB needs 2048, so 2048 KB free
    // passes and 2047 does not.
    const auto needed = std::int64_t(std::floor(FileSizeKB(path)));
    const auto free = std::int64_t(std::floor(FreeDiskKB(FolderOf(path))));
    if (free < needed) {
        if (ask) {
            Ask(m_host.ActionOwner(), kNoRoom + IntegerToText(free) + u"KB\nRequired: " + IntegerToText(needed) + u"KB",
                u"Compact DB", MB_OK | MB_ICONWARNING);
        }
        return;
    }
    if (ask && Ask(m_host.ActionOwner(), kCompactQuestion, u"Confirm", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    WaitCursor wait;
    database->CompactDatabase();
    ReloadLists();
    MarkTodayChanged(theSettings);
}

void CDatabaseActions::PurgeDatabase()
{
    CFeedDatabase* database = ProcessDatabase();
    if (!database)
        return;
    // Any answer but Yes returns before the database is touched.
    if (Ask(m_host.ActionOwner(), kPurgeQuestion, u"Confirm", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    WaitCursor wait;
    (void)database->ExportBackup(InstallFolder + u"/rssAutoBAK.lfbk", u"");
    database->PurgeAllItems();
    ReloadLists();
    MarkTodayChanged(theSettings);
}

void CDatabaseActions::SaveBackupFile()
{
    const std::u16string path = ChooseFile(m_host.ActionOwner(), u"Save as Lumenfeed Backup", u"*.lfbk", true,
        std::u16string(HelpPageName(HelpPage::BackupDatabase)));
    if (!path.empty())
        SaveBackupPath(path);
}

void CDatabaseActions::SaveBackupPath(const std::u16string& chosenPath)
{
    const std::u16string path = chosenPath + u".lfbk";
    CFeedDatabase* database = ProcessDatabase();
    WaitCursor wait;
    // A null database takes the failure branch, so the user gets one of the two messages either
    // way.
    if (database && database->ExportBackup(path, u""))
        Ask(m_host.ActionOwner(), kBackupCreated + path, u"Backup Created", MB_OK | MB_ICONINFORMATION);
    else
        Ask(m_host.ActionOwner(), kBackupFailed + path, u"Backup Failure", MB_OK | MB_ICONERROR);
}
