#pragma once
// The database actions of the main view: open another database file, create one, import a
// backup, compact, purge the item data and save a backup, each on the user-interface thread
// on the headline model's database, chosen in the Database Options dialog.
//
// The view hands itself in as the host: the actions reload its panes through it.

#include "app/DPadKeyScope.h"
#include "platform/core/Types.h"

#include <string>

class DatabaseActionHost : public DPadKeyOwner {
public:
    virtual HWND ActionOwner() const = 0;
    virtual void RefillFeedListPane() = 0;
    virtual void ReloadItemPane() = 0;
    virtual void ShowFeedListPane() = 0;
    // The item and feed-list panes read their settings again, without reloading.
    virtual void LoadPaneSettings() = 0;
    // Ends the program as the Exit command does.
    virtual void CloseMainWindow() = 0;
};

class CLumenfeedView;
// The Database Options dialog and its action, for the main view.
void RunViewDatabaseOptions(CLumenfeedView& view);

class CDatabaseActions final {
public:
    explicit CDatabaseActions(DatabaseActionHost& host) : m_host(host) {}

    // The Database Options dialog, then the chosen action.
    void RunDatabaseOptions();

    void OpenDatabaseFile();
    void CreateDatabaseFile();
    void ImportBackupFile();
    void CompactDatabaseCmd(BOOL ask);
    void PurgeDatabase();
    void SaveBackupFile();

    // The actions after their file chooser, for a chosen path.
    void OpenDatabasePath(const std::u16string& path);
    void CreateDatabasePath(const std::u16string& chosenPath);
    void ImportBackupPath(const std::u16string& path);
    void SaveBackupPath(const std::u16string& chosenPath);

private:
    void ReloadLists();
    void ChoseOpenedDatabase(const std::u16string& path);
    bool SwitchDatabase(const std::u16string& path);

    DatabaseActionHost& m_host;
};
