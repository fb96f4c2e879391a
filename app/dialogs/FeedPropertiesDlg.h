#pragma once
// CFeedPropertiesDlg: one feed's settings on a property tree. It shows a stored feed (from
// the feed list's Properties command) or a new one (the last step of the Feed Wizard, which
// inserts the feed and stores the items of the file the wizard downloaded). Everything is
// stored when the window is destroyed after Done or Next.

#include "app/dialogs/DialogFrame.h"
#include "controls/PropertyItemKinds.h"
#include "controls/PropertyTree.h"
#include "engine/database/FeedDatabase.h"
#include "engine/storage/Records.h"

#include <memory>
#include <string>
#include <string_view>

// The install folder's file the Feed Wizard downloads a new feed into; the new feed's items
// are stored from it.
inline constexpr std::u16string_view WizardFeedFile = u"rssTemp.xml";

inline constexpr UINT FeedPropertiesTreeId = 2002;
inline constexpr int FeedPropertiesDescriptionHeight = 75;
inline constexpr int FeedPriorityLowest = 0;
inline constexpr int FeedPriorityHighest = 100;

class CFeedPropertiesDlg final : public CFramedDialog {
public:
    explicit CFeedPropertiesDlg(HWND parent);
    ~CFeedPropertiesDlg() override;

    BOOL m_wizardMode = FALSE;            // run as step 3 of the Feed Wizard
    DWORD m_feedId = 0;                   // the stored feed shown; 0 for a new feed
    BYTE m_downloadLater = 0;             // the new feed was made without a download
    std::unique_ptr<FeedRecord> m_feed;   // the new feed, handed over by the wizard

    BOOL OnInitDialog() override;

    // The text of the "Version" row for a FeedType.
    static std::u16string VersionText(int feedType);

    CPropertyTree& Tree() { return m_tree; }

protected:
    BOOL ReadAndCheck() override;
    void WriteBack() override { SaveFeedProperties(); }
    void OnClosing() override;

private:
    // Loads the stored feed; FALSE (after the message) when it is gone.
    BOOL LoadStoredFeed();
    void BuildFeedPropertyTree();
    void AddSummaryRows(CPropertyItem* group);
    void AddSettingsRows(CPropertyItem* group);
    void AddStatusRows(CPropertyItem* group);
    void AddViewRows(CPropertyItem* group);
    void SaveFeedProperties();
    void StoreNewFeed(CFeedDatabase& database);
    void StoreChangedFeed(CFeedDatabase& database);
    void AskToPurge(CFeedDatabase& database);

    CPropertyTree m_tree;
    CPropertyItemEdit* m_urlRow = nullptr;
    CPropertyItemEdit* m_priorityRow = nullptr;
    CPropertyItemCombo* m_readAfterRow = nullptr;
    CPropertyItemCombo* m_maxItemsRow = nullptr;
    CPropertyItemCheck* m_extendedRow = nullptr;
    CPropertyItemCombo* m_audioRow = nullptr;
    CPropertyItemList* m_viewRow = nullptr;
    CPropertyItem* m_settingsGroup = nullptr;
    CPropertyItem* m_statusGroup = nullptr;
    bool m_extendedBefore = false;
    IdList m_storedViews;      // the views that held the stored feed when the dialog opened
    IdList m_chosenViews;      // read back on Done
};
