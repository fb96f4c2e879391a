#pragma once
// CSettingsDialog: nearly every user setting as one property grid, built from the registry
// and written back on Done. On the way out it reloads the settings that live in process-wide
// variables, registers the Today item or the tab host's tab as chosen, marks
// Today\TodayHasChanged and, when a registration changed, makes the Today screen reload.
//
// The rows come from one table (SettingGroups); each names its value and default through the
// shared table of engine/system/SettingTable.h, so Done never changes what the programs do.

#include "app/dialogs/DialogFrame.h"
#include "app/dialogs/PropertyRows.h"
#include "controls/PropertyTree.h"
#include "engine/system/SettingTable.h"

#include <string>
#include <vector>

enum class SettingKind { Static, Combo, FilePath, FolderPath, Check, Time, Colour };

struct SettingRow {
    SettingKind kind = SettingKind::Check;
    std::u16string label;
    // A text entry for the Static and path rows, a number entry for the others.
    SettingEntry setting;
    std::vector<PropertyChoice> choices;
    std::u16string description;
};

struct SettingGroup {
    std::u16string label;
    std::u16string description;
    std::vector<SettingRow> rows;
};

// The grid's groups and rows in order. The Audio Cache default is the current AudioFolder.
const std::vector<SettingGroup>& SettingGroups();

inline constexpr UINT SettingsTreeId = 2002;

class CSettingsDialog final : public CFramedDialog {
public:
    explicit CSettingsDialog(HWND parent);
    ~CSettingsDialog() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CPropertyTree& Tree() { return m_tree; }

    // The item's library name as the Today screen loads it, and parked (not loadable).
    static std::u16string TodayModuleName();
    static std::u16string ParkedTodayModuleName();

protected:
    void WriteBack() override;

private:
    struct ShownRow {
        const SettingRow* row = nullptr;
        CPropertyItem* item = nullptr;
    };

    void AlignTodayRegistration() const;
    void BuildRows();
    CPropertyItem* AddRow(CPropertyItem* group, const SettingRow& row);
    void OpenTodayGroup();
    void WriteRows();
    void ReloadProcessSettings() const;

    CPropertyTree m_tree;
    std::vector<ShownRow> m_rows;
    CPropertyItem* m_todayGroup = nullptr;
};
