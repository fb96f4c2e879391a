#pragma once
// CItemPropertiesDlg: one item's details, with the search keywords the user may attach to it.

#include "app/dialogs/DialogFrame.h"
#include "controls/PropertyTree.h"
#include "engine/storage/Records.h"

#include <memory>

class CPropertyItemEdit;

inline constexpr UINT ItemPropertiesTreeId = 2002;

class CItemPropertiesDlg final : public CFramedDialog {
public:
    explicit CItemPropertiesDlg(HWND parent);
    ~CItemPropertiesDlg() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CPropertyTree& Tree() { return m_tree; }

    DWORD FeedItemID = 0;        // set by the caller
    std::u16string FeedTitle;    // set by the caller: the title of the item's feed

protected:
    void WriteBack() override;
    void OnClosing() override;

private:
    void BuildRows();

    CPropertyTree m_tree;
    std::unique_ptr<FeedItemRecord> m_item;
    CPropertyItemEdit* m_keywordsRow = nullptr;
};

// The word shown for an item's status: "Unread", "Read", "Locked", or "".
std::u16string ItemStateText(int status);
