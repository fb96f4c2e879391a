#pragma once
// The Feed Wizard's subscription pages: Add Subscription, the last step after the Enter Url
// page read a new OPML subscription (stored with its view and feeds when the page closes
// with Done), and Reload Subscription, which rebuilds a stored subscription from its source
// or deletes it.

#include "app/dialogs/DialogFrame.h"
#include "controls/ContextEdit.h"
#include "engine/storage/Records.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

inline constexpr UINT SubscriptionRebuildComboId = 1017;
inline constexpr UINT SubscriptionTitleId = 1002;
inline constexpr UINT SubscriptionExplanationId = 1024;
inline constexpr UINT SubscriptionListId = 1072;
inline constexpr UINT SubscriptionDeleteId = 1015;
inline constexpr UINT SubscriptionTitleLabelId = 1073;
inline constexpr UINT SubscriptionRebuildLabelId = 1074;
inline constexpr UINT SubscriptionNoteId = 1075;

// The rebuild types in list order; the index is the stored value. The last is offered only
// for a subscription read from a file.
inline const std::array<std::u16string, 5> RebuildTypeTexts { u"never", u"once a Day", u"once a Week",
    u"once a Month", u"on File Change" };
inline constexpr int RebuildOnFileChange = 4;

class CFeedWizardSubscriptionPage final : public CFramedDialog {
public:
    explicit CFeedWizardSubscriptionPage(HWND parent);

    std::u16string m_explanation;
    std::u16string m_title;
    std::unique_ptr<SubscriptionRecord> m_subscription;   // set by the wizard; freed when the page closes
    DWORD m_viewId = 0;                                   // the view the insertion made

    BOOL OnInitDialog() override;

protected:
    BOOL ReadAndCheck() override;
    void WriteBack() override { SaveNewSubscription(); }
    void OnClosing() override { m_subscription.reset(); }

private:
    void SaveNewSubscription();

    CContextEdit m_titleEdit;
    int m_rebuildType = 0;
};

class CFeedWizardReloadPage final : public CFramedDialog {
public:
    explicit CFeedWizardReloadPage(HWND parent);

    std::u16string m_explanation;
    BOOL m_changed = FALSE;   // a subscription was deleted

    BOOL OnInitDialog() override;
    BOOL ReloadSubscription();
    void DeleteSubscription();

protected:
    BOOL ReadAndCheck() override { return ReloadSubscription(); }
    BOOL OnControlCommand(UINT id, UINT code) override;

private:
    void FillList();
    void OnSubscriptionChosen();
    void ShowExplanation(std::u16string_view text);
    // The chosen row's subscription; null without a choice.
    const SubscriptionRecord* ChosenSubscription() const;

    // The listed subscriptions, copied from the cache in its order: row n is m_rows[n].
    std::vector<SubscriptionRecord> m_rows;
};

// Fills a rebuild combo with the first four types, and the fifth when withFileChange.
void FillRebuildTypes(HWND combo, bool withFileChange);
// The selected rebuild type; "never" when none is selected.
std::int16_t SelectedRebuildType(HWND combo);
