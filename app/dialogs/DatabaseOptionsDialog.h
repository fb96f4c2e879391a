#pragma once
// CDatabaseOptionsDialog: picks one of six database actions; the main view carries it out
// after the dialog has closed (RunDatabaseOptions).

#include "app/dialogs/DialogFrame.h"

#include <string>

// The options in the order of the radio group: m_choice is the index.
enum DatabaseOption : int {
    DatabaseOptionOpen = 0,
    DatabaseOptionCreate = 1,
    DatabaseOptionImportBackup = 2,
    DatabaseOptionCompact = 3,
    DatabaseOptionPurge = 4,
    DatabaseOptionSaveBackup = 5,
};

inline constexpr UINT DatabaseOptionsDescriptionId = 1024;

class CDatabaseOptionsDialog final : public CFramedDialog {
public:
    explicit CDatabaseOptionsDialog(HWND parent);
    ~CDatabaseOptionsDialog() override;

    BOOL OnInitDialog() override;

    // The control of each option, in the order of the group.
    static UINT OptionControl(int choice);

    int m_choice = 0;
    std::u16string m_description;

protected:
    BOOL ReadAndCheck() override;
    BOOL OnControlCommand(UINT id, UINT code) override;

private:
    void ReadChoice();
    void ShowChoice();
};
