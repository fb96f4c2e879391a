/*
 * Lets the user pick one of the wizard's methods and fetches the online listing when that is the
 * choice. Labels, descriptions and radio button ids are parallel tables indexed by the method
 * number, so one index ties a button to its texts. A click goes through OnControlCommand to
 * SelectMethod, which keeps m_method, the buttons and the description in step. ReadAndCheck then
 * reads the buttons again, and for the online listing its result depends on FetchListing.
 */
#include "app/wizard/MethodPage.h"

#include "app/AppGlobals.h"
#include "app/wizard/WizardDownload.h"
#include "engine/xml/XmlDocument.h"

namespace {

const std::u16string kCaption = u"Feed Wizard - Select Method";
const std::u16string kSelectOption = u"Select an Option";
const std::u16string kListingDownloadFailed = u"Status: Failed to Download Feed Listing.";
const std::u16string kListingParseFailed = u"Status: Failed to parse Online Feed Listing.";

// The position is the FeedWizardMethod value. A new method needs an entry at the same index here,
// in kDescriptions and in MethodPageRadioIds.
const std::array<std::u16string, FeedWizardMethodCount> kLabels {
    u"Add a New Feed",
    u"Select from Online Listing",
    u"Import Subscription from Web",
    u"Import Subscription from File",
    u"Reload/Delete a Subscription",
    u"Feedster\u2122 Feed Search",
};

const std::array<std::u16string, FeedWizardMethodCount> kDescriptions {
    u"Option for adding a new Feed to Lumenfeed by directly entering a Feed Url.",
    u"Option for adding a new Feed to Lumenfeed from an online listing of Feeds.  Note: This is a limited listing, "
    u"but will be expanded.",
    u"Option for adding new Feeds to Lumenfeed from a web-based OPML Subscription.",
    u"Option for adding new Feeds to Lumenfeed from a file-based OPML Subscription file on your Pocket PC.",
    u"Option for refreshing/deleting the Feeds for an existing Subscription.",
    u"Use the Feedster\u2122 Feed Search engine to find Feeds based on keywords.  Note: this service is provided for "
    u"personal use and may not be available in the future.",
};

// Dialog 505.
DialogTemplate MethodTemplate()
{
    DialogTemplate dialog;
    // Rows are 13 units apart: method 0 sits at 20 and method 5 at 20 + 13 * 5 = 85, ending at 96,
    // just above the description at 104.
    for (int method = 0; method < FeedWizardMethodCount; ++method)
        dialog.items.push_back(DialogItem { WC_BUTTON, kLabels[std::size_t(method)], MethodPageRadioIds[std::size_t(method)],
            8, 20 + 13 * method, 148, 11, BS_AUTORADIOBUTTON | WS_TABSTOP });
    dialog.items.push_back(DialogItem { WC_STATIC, kSelectOption, MethodPageDescriptionId, 8, 104, 146, 70, SS_LEFT });
    return dialog;
}

} // namespace

CFeedWizardMethodPage::CFeedWizardMethodPage(HWND parent)
    : CFramedDialog(MethodTemplate(), parent, DialogFrameStyle { kCaption, CaptionColorWizard, ToolbarFirstPage, u"" })
{
}

const std::u16string& CFeedWizardMethodPage::MethodLabel(int method)
{
    // A number out of range gives the nearest entry: -1 yields the first label and 6 the last.
    return kLabels[std::size_t(std::clamp(method, 0, FeedWizardMethodCount - 1))];
}

const std::u16string& CFeedWizardMethodPage::MethodDescription(int method)
{
    return kDescriptions[std::size_t(std::clamp(method, 0, FeedWizardMethodCount - 1))];
}

BOOL CFeedWizardMethodPage::OnInitDialog()
{
    CFramedDialog::OnInitDialog();
    std::vector<UINT> ids(MethodPageRadioIds.begin(), MethodPageRadioIds.end());
    for (UINT id : ids)
        SetControlFonts({ id });
    SetControlFonts({ MethodPageDescriptionId });
    // The prompt stands here although a button is checked below; a method's own description
    // appears once SelectMethod runs.
    m_description = kSelectOption;
    SetControlText(MethodPageDescriptionId, m_description);
    for (int method = 0; method < FeedWizardMethodCount; ++method)
        SetControlChecked(MethodPageRadioIds[std::size_t(method)], method == m_method);
    return TRUE;
}

BOOL CFeedWizardMethodPage::OnControlCommand(UINT id, UINT code)
{
    if (code != BN_CLICKED)
        return FALSE;
    for (int method = 0; method < FeedWizardMethodCount; ++method)
        if (MethodPageRadioIds[std::size_t(method)] == id) {
            SelectMethod(method);
            return TRUE;
        }
    return FALSE;
}

void CFeedWizardMethodPage::SelectMethod(int method)
{
    // Sets the state of each button, not just the clicked one, so that exactly one is checked
    // afterwards.
    m_method = method;
    for (int other = 0; other < FeedWizardMethodCount; ++other)
        SetControlChecked(MethodPageRadioIds[std::size_t(other)], other == method);
    m_description = MethodDescription(method);
    SetControlText(MethodPageDescriptionId, m_description);
}

BOOL CFeedWizardMethodPage::ReadAndCheck()
{
    // The buttons decide over the stored value. With none checked, m_method keeps what it had.
    for (int method = 0; method < FeedWizardMethodCount; ++method)
        if (IsControlChecked(MethodPageRadioIds[std::size_t(method)]))
            m_method = method;
    if (m_method == MethodOnlineListing)
        return FetchListing();
    return TRUE;
}

BOOL CFeedWizardMethodPage::FetchListing()
{
    ShowStatus(MethodPageDescriptionId, std::u16string(StatusDownloading));
    // Only this file and the verdict outlast the call, since the parsed document is local. An
    // empty listing address makes DownloadToFile return false, so it ends in the download failure
    // status too.
    const std::u16string file = InstallFile(WizardListingFile);
    if (!DownloadToFile(FeedListingAddress(), file)) {
        ShowStatus(MethodPageDescriptionId, kListingDownloadFailed);
        return FALSE;
    }
    ShowStatus(MethodPageDescriptionId, std::u16string(StatusProcessing));
    CXmlDocument listing;
    // A failed load becomes a null root, so the next test covers an unreadable file, a wrong root
    // element and a version other than 1 with one message.
    const CXmlNode* root = listing.LoadFile(file) ? listing.GetRoot() : nullptr;
    if (!root || root->Name != u"feeds" || !CXmlDocument::HasAttribute(root, u"version", u"1")) {
        ShowStatus(MethodPageDescriptionId, kListingParseFailed);
        return FALSE;
    }
    return TRUE;
}
