#pragma once
// CViewPropertiesDialog: creates a view ("Add a New View") or edits a stored one: its name,
// its reading settings, its feeds, or in dynamic mode the keywords its items are found by.
// Nothing is stored before Done.

#include "app/dialogs/DialogFrame.h"
#include "controls/PropertyTree.h"
#include "engine/database/FeedDatabase.h"

#include <memory>

class CPropertyItemCheck;
class CPropertyItemCombo;
class CPropertyItemEdit;
class CPropertyItemList;

inline constexpr UINT ViewPropertiesTreeId = 2002;

class CViewPropertiesDialog final : public CFramedDialog {
public:
    explicit CViewPropertiesDialog(HWND parent);
    ~CViewPropertiesDialog() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CPropertyTree& Tree() { return m_tree; }

    // The view edited, 0 for a new one; after an accepted new view its identifier.
    DWORD ViewID = 0;

protected:
    void WriteBack() override;
    void OnClosing() override;

private:
    bool LoadView();
    void BuildRows();
    void BuildFeedRows(CPropertyItem* group);
    void ReadRows();
    void StoreFeeds(CFeedDatabase& database, const std::u16string& keywordsBefore);

    CPropertyTree m_tree;
    std::unique_ptr<ViewRecord> m_view;
    CPropertyItemEdit* m_nameRow = nullptr;
    CPropertyItemCombo* m_readAfterRow = nullptr;
    CPropertyItemCombo* m_hideAfterRow = nullptr;
    CPropertyItemCombo* m_numToShowRow = nullptr;
    CPropertyItemCheck* m_hideReadRow = nullptr;
    CPropertyItemCheck* m_skipReadRow = nullptr;
    CPropertyItemCombo* m_sortRow = nullptr;
    CPropertyItemCheck* m_dynamicRow = nullptr;
    CPropertyItemEdit* m_keywordsRow = nullptr;
    CPropertyItemList* m_feedsRow = nullptr;
};
