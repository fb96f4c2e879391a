/*
 * Stores a new subscription under a title and rebuild type, or rebuilds or deletes one already
 * stored. Both pages share the rebuild combo, whose list position is the stored type, and both
 * rebuild from a local file named by SubscriptionSource. The add page checks its fields in
 * ReadAndCheck, and SaveNewSubscription then writes the record, which must happen before OnClosing
 * frees it. The reload page works on its own copies of the records, fetches and parses the source
 * first, and rebuilds only if that succeeds.
 */
#include "app/wizard/SubscriptionPages.h"

#include "engine/model/ModelTransaction.h"
#include "app/AppGlobals.h"
#include "app/wizard/WizardDownload.h"
#include "engine/database/FeedDatabase.h"
#include "engine/feeds/FeedDocument.h"
#include "engine/model/HeadlineModel.h"
#include "engine/text/TextHelpers.h"
#include "platform/core/Messages.h"

namespace {

const std::u16string kAddCaption = u"FW - Add Subscription (Step 3 of 3)";
const std::u16string kAddExplanation =
    u"Enter a Title for the Subscription. This title will also serve as a new View for grouping your Subscription "
    u"feeds in Lumenfeed. *occurs on Lumenfeed startup.";
const std::u16string kAddNote =
    u"After pressing \"Done\", the Subscription feeds will be added to Lumenfeed.  However, the feeds will not have "
    u"any content data until you Reload Feed Data.";
const std::u16string kTitleLabel = u"Subscription Title";
const std::u16string kRebuildLabel = u"Auto Rebuild*";
const std::u16string kMissingTitle = u"Please enter a Title";
const std::u16string kMissingData = u"Missing Data";
const std::u16string kProcessingSubscription = u"Processing Subscription Data...";

const std::u16string kReloadCaption = u"FW - Reload Subscription (Step 2 of 2)";
const std::u16string kReloadExplanation = u"Please Select a Subscription to update. *occurs on Lumenfeed startup.";
const std::u16string kDeleteButton = u"Delete Subscription";
const std::u16string kNotice = u"Notice";
const std::u16string kSelectToUpdate = u"Please select a Subscription to update";
const std::u16string kSelectToDelete = u"Please select a Subscription to delete.";
const std::u16string kConfirmDelete = u"Are you sure you want to delete the selected Subscription?";
const std::u16string kConfirm = u"Confirm";
const std::u16string kRebuilding = u"Rebuilding Feed Data Listing...";

// Dialog 514.
DialogTemplate AddTemplate()
{
    DialogTemplate dialog;
    // The explanation control starts empty because OnInitDialog fills it, and SaveNewSubscription
    // later uses it for its status.
    dialog.items = {
        DialogItem { WC_STATIC, kTitleLabel, SubscriptionTitleLabelId, 4, 18, 152, 10, SS_LEFT },
        DialogItem { WC_EDIT, u"", SubscriptionTitleId, 4, 29, 152, 13, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP },
        DialogItem { WC_STATIC, kRebuildLabel, SubscriptionRebuildLabelId, 4, 48, 56, 10, SS_LEFT },
        DialogItem { WC_COMBOBOX, u"", SubscriptionRebuildComboId, 62, 46, 94, 80, CBS_DROPDOWNLIST | WS_TABSTOP },
        DialogItem { WC_STATIC, u"", SubscriptionExplanationId, 4, 66, 152, 50, SS_LEFT },
        DialogItem { WC_STATIC, kAddNote, SubscriptionNoteId, 4, 120, 152, 50, SS_LEFT },
    };
    return dialog;
}

// Dialog 515.
DialogTemplate ReloadTemplate()
{
    DialogTemplate dialog;
    // LBS_NOTIFY is needed for the LBN_SELCHANGE that OnControlCommand handles. LBS_SORT must stay
    // out, or rows would no longer match m_rows.
    dialog.items = {
        DialogItem { WC_LISTBOX, u"", SubscriptionListId, 4, 18, 152, 74, LBS_NOTIFY | WS_BORDER | WS_TABSTOP },
        DialogItem { WC_STATIC, kRebuildLabel, SubscriptionRebuildLabelId, 4, 98, 56, 10, SS_LEFT },
        DialogItem { WC_COMBOBOX, u"", SubscriptionRebuildComboId, 62, 96, 94, 80, CBS_DROPDOWNLIST | WS_TABSTOP },
        DialogItem { WC_BUTTON, kDeleteButton, SubscriptionDeleteId, 4, 114, 90, 14, BS_PUSHBUTTON | WS_TABSTOP },
        DialogItem { WC_STATIC, u"", SubscriptionExplanationId, 4, 134, 152, 44, SS_LEFT },
    };
    return dialog;
}

} // namespace

void FillRebuildTypes(HWND combo, bool withFileChange)
{
    ::SendMessage(combo, CB_RESETCONTENT, 0, 0);
    // Adding the texts in array order makes the position the stored type. CBS_SORT on either combo
    // would break that.
    for (int type = 0; type < (withFileChange ? 5 : 4); ++type)
        ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(RebuildTypeTexts[std::size_t(type)].c_str()));
    ::SendMessage(combo, CB_SETCURSEL, 0, 0);
}

std::int16_t SelectedRebuildType(HWND combo)
{
    // CB_GETCURSEL gives -1 when nothing is selected, which becomes 0, the index of "never".
    LRESULT selected = ::SendMessage(combo, CB_GETCURSEL, 0, 0);
    return selected < 0 ? 0 : std::int16_t(selected);
}

// --- Add Subscription -------------------------------------------------------------------------------

CFeedWizardSubscriptionPage::CFeedWizardSubscriptionPage(HWND parent)
    : CFramedDialog(AddTemplate(), parent, DialogFrameStyle { kAddCaption, CaptionColorWizard, ToolbarLastPage, u"" })
{
}

BOOL CFeedWizardSubscriptionPage::OnInitDialog()
{
    CFramedDialog::OnInitDialog();
    m_titleEdit.SubclassDlgItem(SubscriptionTitleId, m_hWnd);
    SetControlFonts({ SubscriptionTitleLabelId, SubscriptionTitleId, SubscriptionRebuildLabelId,
        SubscriptionRebuildComboId, SubscriptionExplanationId, SubscriptionNoteId });
    // Cleared so that the page does not report a view from an earlier showing if it closes without
    // storing.
    m_viewId = 0;
    // Entities in the parsed title are decoded for editing, so "A &amp; B" is shown as "A & B". A
    // missing record gives an empty title, which ReadAndCheck refuses.
    m_title = m_subscription ? DecodeHtmlEntities(m_subscription->Title) : std::u16string();
    m_explanation = kAddExplanation;
    SetControlText(SubscriptionTitleId, m_title);
    SetControlText(SubscriptionExplanationId, m_explanation);
    FillRebuildTypes(GetDlgItem(int(SubscriptionRebuildComboId)), m_subscription && m_subscription->IsFromFile);
    return TRUE;
}

BOOL CFeedWizardSubscriptionPage::ReadAndCheck()
{
    // Both values are kept in members because SaveNewSubscription reads them from there, not from
    // the controls.
    m_title = ControlText(SubscriptionTitleId);
    m_rebuildType = SelectedRebuildType(GetDlgItem(int(SubscriptionRebuildComboId)));
    if (m_title.empty()) {
        Ask(kMissingTitle, kMissingData, MB_OK);
        return FALSE;
    }
    return TRUE;
}

void CFeedWizardSubscriptionPage::SaveNewSubscription()
{
    CFeedDatabase* database = ProcessDatabase();
    if (!m_subscription || !database)
        return;
    // The edited title replaces the parsed one and is cut here, as the edit control sets no limit
    // of its own.
    if (!m_title.empty())
        m_subscription->Title = FirstCharacters(m_title, WizardTitleLength);
    ShowStatus(SubscriptionExplanationId, kProcessingSubscription);
    WaitCursor wait;
    m_subscription->RebuildType = std::int16_t(m_rebuildType);
    // For a web subscription this is the file the Enter Url page downloaded, so nothing is fetched
    // again. Another download into that file before this point would change which feeds are
    // stored.
    const std::u16string source = SubscriptionSource(m_subscription->SubscriptionUrl, m_subscription->IsFromFile);
    // The insertion and the rebuild share one transaction, so a subscription is not left behind
    // without its feeds when the commit fails.
    ModelTransaction transaction;
    // A zero view id means the insertion gave no view, and the rebuild is then skipped.
    m_viewId = database->InsertSubscription(*m_subscription, false);
    if (m_viewId)
        database->RebuildSubscription(m_subscription->SubscriptionID, source, m_subscription->RebuildType);
    if (transaction.Commit())
        return;
    // Nothing of the subscription was stored, not even its view, which the wizard would make
    // current.
    m_viewId = 0;
    Ask(SubscriptionProcessFailedText + m_subscription->Title, FailedUpdateCaption, MB_OK);
}

// --- Reload Subscription ----------------------------------------------------------------------------

CFeedWizardReloadPage::CFeedWizardReloadPage(HWND parent)
    : CFramedDialog(ReloadTemplate(), parent, DialogFrameStyle { kReloadCaption, CaptionColorWizard, ToolbarLastPage, u"" })
{
}

BOOL CFeedWizardReloadPage::OnInitDialog()
{
    CFramedDialog::OnInitDialog();
    SetControlFonts({ SubscriptionListId, SubscriptionRebuildLabelId, SubscriptionRebuildComboId, SubscriptionDeleteId,
        SubscriptionExplanationId });
    FillList();
    m_explanation = kReloadExplanation;
    SetControlText(SubscriptionExplanationId, m_explanation);
    // No row is chosen yet, so all five types are offered. OnSubscriptionChosen later adjusts the
    // fifth to the kind of subscription.
    FillRebuildTypes(GetDlgItem(int(SubscriptionRebuildComboId)), true);
    return TRUE;
}

void CFeedWizardReloadPage::FillList()
{
    HWND list = GetDlgItem(int(SubscriptionListId));
    ::SendMessage(list, LB_RESETCONTENT, 0, 0);
    // Emptied together with the list box, so that without a database both are empty and no row
    // points to an old record.
    m_rows.clear();
    CFeedDatabase* database = ProcessDatabase();
    if (!database)
        return;
    // Held through the load and the loop, so that the cache does not change while it is being
    // walked.
    auto hold = database->LockOperations();
    database->LoadSubscriptions();
    for (const auto& subscription : database->SubscriptionCache()) {
        // A copy, so the record can still be used after the lock is released and the cache
        // reloaded.
        m_rows.push_back(*subscription);
        ::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(subscription->Title.c_str()));
    }
}

const SubscriptionRecord* CFeedWizardReloadPage::ChosenSubscription() const
{
    // LB_GETCURSEL gives -1 without a selection. The returned pointer leads into m_rows and is
    // valid only until the next FillList.
    LRESULT row = ::SendMessage(GetDlgItem(int(SubscriptionListId)), LB_GETCURSEL, 0, 0);
    return row >= 0 && std::size_t(row) < m_rows.size() ? &m_rows[std::size_t(row)] : nullptr;
}

BOOL CFeedWizardReloadPage::OnControlCommand(UINT id, UINT code)
{
    if (id == SubscriptionListId && code == LBN_SELCHANGE) {
        OnSubscriptionChosen();
        return TRUE;
    }
    if (id == SubscriptionDeleteId && code == BN_CLICKED) {
        DeleteSubscription();
        return TRUE;
    }
    return FALSE;
}

void CFeedWizardReloadPage::OnSubscriptionChosen()
{
    const SubscriptionRecord* subscription = ChosenSubscription();
    if (!subscription)
        return;
    HWND combo = GetDlgItem(int(SubscriptionRebuildComboId));
    // The count tells whether the fifth type, at index 4, is present. A web subscription with 5
    // entries drops to 4, and a file subscription chosen next brings it back to 5. Choosing the
    // same kind again changes nothing, so no entry is removed or added twice.
    LRESULT count = ::SendMessage(combo, CB_GETCOUNT, 0, 0);
    if (!subscription->IsFromFile && count > RebuildOnFileChange)
        ::SendMessage(combo, CB_DELETESTRING, RebuildOnFileChange, 0);
    if (subscription->IsFromFile && count == RebuildOnFileChange)
        ::SendMessage(combo, CB_ADDSTRING, 0,
            reinterpret_cast<LPARAM>(RebuildTypeTexts[std::size_t(RebuildOnFileChange)].c_str()));
    // A type the list does not offer (a web subscription stored with "on File Change")
    // shows "never", so that Done stores a valid type.
    LRESULT offered = ::SendMessage(combo, CB_GETCOUNT, 0, 0);
    // With four types offered, a stored 2 selects "once a Week", while a stored 4 is not below 4
    // and selects index 0.
    int type = subscription->RebuildType;
    ::SendMessage(combo, CB_SETCURSEL, type >= 0 && type < offered ? WPARAM(type) : 0, 0);
}

void CFeedWizardReloadPage::ShowExplanation(std::u16string_view text)
{
    m_explanation = std::u16string(text);
    ShowStatus(SubscriptionExplanationId, m_explanation);
}

BOOL CFeedWizardReloadPage::ReloadSubscription()
{
    const SubscriptionRecord* subscription = ChosenSubscription();
    CFeedDatabase* database = ProcessDatabase();
    // A missing database gets the same message as a missing choice.
    if (!subscription || !database) {
        Ask(kSelectToUpdate, kNotice, MB_OK);
        return FALSE;
    }
    auto paint = [this](std::u16string_view status) { ShowExplanation(status); };
    // The title itself is not used. The call downloads a web source and proves that it parses, so
    // a failure returns before the stored feeds are touched and leaves its status on the page.
    if (!FetchSubscriptionTitle(subscription->SubscriptionUrl, subscription->IsFromFile, paint))
        return FALSE;
    WaitCursor wait;
    // For a web subscription this names the file just downloaded by the fetch above, so the order
    // of the two calls matters.
    const std::u16string source = SubscriptionSource(subscription->SubscriptionUrl, subscription->IsFromFile);
    ShowExplanation(kRebuilding);
    // The type selected in the combo goes along with the rebuild, so a changed type needs no
    // separate step.
    database->RebuildSubscription(subscription->SubscriptionID, source,
        SelectedRebuildType(GetDlgItem(int(SubscriptionRebuildComboId))));
    ShowExplanation(StatusSuccess);
    return TRUE;
}

void CFeedWizardReloadPage::DeleteSubscription()
{
    const SubscriptionRecord* subscription = ChosenSubscription();
    CFeedDatabase* database = ProcessDatabase();
    if (!subscription || !database) {
        Ask(kSelectToDelete, kNotice, MB_OK);
        return;
    }
    if (Ask(kConfirmDelete, kConfirm, MB_YESNO) != IDYES)
        return;
    {
        // This block ends the wait cursor as soon as the deletion returns.
        WaitCursor wait;
        database->DeleteSubscription(subscription->SubscriptionID);
    }
    // Clears m_rows, so the subscription pointer must not be used after this call. The selection
    // goes too, and another deletion needs a new choice.
    FillList();
    m_changed = TRUE;
}
