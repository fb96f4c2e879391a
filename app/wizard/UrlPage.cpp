/*
 * Takes an address or a file path and turns it into a new feed or subscription record for the next
 * wizard step. The mode picks the texts, the button's action and the path through ReadAndCheck, so
 * it must be set before OnInitDialog runs. Each path tests for a duplicate before any download,
 * then fetches and parses, except for a feed left for later, which is built from its address
 * alone. Nothing is stored in the database here; the result waits in m_newFeed or
 * m_newSubscription.
 */
#include "app/wizard/UrlPage.h"

#include "app/wizard/WizardDownload.h"
#include "controls/FileChooserDlg.h"
#include "engine/feeds/FeedDocument.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Messages.h"
#include "platform/ui/Shell.h"

#include <array>

namespace {

const std::u16string kLaterText = u"Download Feed data at a later time";
const std::u16string kUrlStart = u"http://www.";
const std::u16string kChooserTitle = u"Select OPML Subscription File";
const std::u16string kChooserFilter = u"*.opml";
const std::u16string kDuplicateFeedCaption = u"Duplicate Feed";
const std::u16string kDuplicateSubscriptionCaption = u"Duplicate Subscription";
const std::u16string kDuplicateFeed =
    u"Please Enter a different Feed Url.\n\nThe current Feed already exists in the database.";
const std::u16string kDuplicateWebSubscription =
    u"Please Enter a different Subscription Url.\n\nThe current Subscription already exists in the database.";
const std::u16string kDuplicateFileSubscription =
    u"Please Enter a different Subscription File.\n\nThe current Subscription already exists in the database.";

struct ModeTexts {
    std::u16string caption;
    std::u16string explanation;
    std::u16string label;
    std::u16string button;
    std::u16string missing;   // the message of Next with nothing entered
};

// Indexed by UrlPageMode, so the order of the rows must follow the enum.
const std::array<ModeTexts, 3> kModes { {
    { u"FW - Enter Url (Step 2 of 3)", u"Enter the Feed Url", u"Enter Feed Url", u"Paste from Clipboard",
        u"Please Enter a valid Url" },
    { u"FW - Add Subscription (Step 2 of 3)", u"Enter the OPML Subscription Url", u"Enter Subscription Url",
        u"Paste from Clipboard", u"Please Enter a valid Url" },
    { u"FW - Add Subscription (Step 2 of 3)", u"Enter the path to the OPML Subscription File on your Pocket PC",
        u"Enter Location of Subscription File", u"Browse...", u"Please Enter a valid File" },
} };

const ModeTexts& TextsOf(short mode)
{
    // A mode outside the enum takes the nearest row, which keeps the index inside the table.
    return kModes[std::size_t(std::clamp<short>(mode, UrlModeFeed, UrlModeFileSubscription))];
}

// Dialog 506.
DialogTemplate UrlTemplate()
{
    DialogTemplate dialog;
    // One template serves the three modes, so the label, button and explanation are left empty for
    // OnInitDialog to fill.
    dialog.items = {
        DialogItem { WC_STATIC, u"", UrlPageLabelId, 6, 20, 148, 10, SS_LEFT },
        DialogItem { WC_EDIT, u"", UrlPageEditId, 6, 32, 148, 13, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP },
        DialogItem { WC_BUTTON, u"", UrlPageButtonId, 6, 50, 90, 14, BS_PUSHBUTTON | WS_TABSTOP },
        DialogItem { WC_BUTTON, kLaterText, UrlPageLaterCheckId, 6, 70, 148, 12, BS_AUTOCHECKBOX | WS_TABSTOP },
        DialogItem { WC_STATIC, u"", UrlPageExplanationId, 6, 90, 148, 60, SS_LEFT },
    };
    return dialog;
}

} // namespace

CFeedWizardUrlPage::CFeedWizardUrlPage(HWND parent)
    : CFramedDialog(UrlTemplate(), parent, DialogFrameStyle { kModes[0].caption, CaptionColorWizard, ToolbarMiddlePage, u"" })
{
}

std::u16string CFeedWizardUrlPage::TitleFromUrl(const std::u16string& url)
{
    // A backslash wins even when a slash comes later: "a\b/c" gives "a", while "a/b/c" gives
    // "a/b". Text with neither is kept whole, up to the length limit.
    std::size_t cut = url.rfind(u'\\');
    if (cut == std::u16string::npos)
        cut = url.rfind(u'/');
    return FirstCharacters(cut == std::u16string::npos ? url : url.substr(0, cut), WizardTitleLength);
}

BOOL CFeedWizardUrlPage::OnInitDialog()
{
    const ModeTexts& texts = TextsOf(m_mode);
    // The constructor could only use the first mode's caption, because m_mode is assigned after
    // construction.
    SetCaption(texts.caption);
    CFramedDialog::OnInitDialog();
    m_edit.SubclassDlgItem(UrlPageEditId, m_hWnd);
    SetControlFonts({ UrlPageLabelId, UrlPageEditId, UrlPageButtonId, UrlPageLaterCheckId, UrlPageExplanationId });
    m_later = 0;
    m_downloadLater = 0;
    // An address that is already set is kept. A file path starts empty, since a web prefix would
    // be of no use there.
    if (m_url.empty() && m_mode != UrlModeFileSubscription)
        m_url = kUrlStart;
    m_explanation = texts.explanation;
    m_label = texts.label;
    SetControlText(UrlPageEditId, m_url);
    SetControlText(UrlPageExplanationId, m_explanation);
    SetControlText(UrlPageLabelId, m_label);
    SetControlText(UrlPageButtonId, texts.button);
    // Cleared in each mode, because the box is hidden outside the feed mode and the user could not
    // clear it there.
    SetControlChecked(UrlPageLaterCheckId, false);
    ::ShowWindow(GetDlgItem(int(UrlPageLaterCheckId)), m_mode == UrlModeFeed ? SW_SHOW : SW_HIDE);
    return TRUE;
}

BOOL CFeedWizardUrlPage::OnControlCommand(UINT id, UINT code)
{
    if (id == UrlPageButtonId && code == BN_CLICKED) {
        PasteOrBrowse();
        return TRUE;
    }
    return FALSE;
}

void CFeedWizardUrlPage::PasteOrBrowse()
{
    // Emptying the edit first makes the clipboard text replace the old address instead of being
    // inserted into it. If the clipboard holds no text, the edit stays empty.
    if (m_mode != UrlModeFileSubscription) {
        SetControlText(UrlPageEditId, u"");
        ::SendMessage(m_edit.m_hWnd, WM_PASTE, 0, 0);
        return;
    }
    CFileChooserDlg chooser(m_hWnd);
    chooser.m_title = kChooserTitle;
    chooser.m_fileMode = 1;
    chooser.m_filter = kChooserFilter;
    // Browsing starts from the path already typed. Cancelling leaves that path as it was, since
    // the edit is written only after both tests below pass.
    chooser.m_startPath = ControlText(UrlPageEditId);
    if (chooser.DoModal() == kDialogAccepted && chooser.m_accepted)
        SetControlText(UrlPageEditId, chooser.m_path);
}

void CFeedWizardUrlPage::ShowExplanation(std::u16string_view text)
{
    m_explanation = std::u16string(text);
    ShowStatus(UrlPageExplanationId, m_explanation);
}

BOOL CFeedWizardUrlPage::ReadAndCheck()
{
    m_url = ControlText(UrlPageEditId);
    m_later = IsControlChecked(UrlPageLaterCheckId) ? 1 : 0;
    if (m_url.empty()) {
        Ask(TextsOf(m_mode).missing, u"Lumenfeed", MB_OK);
        return FALSE;
    }
    // Lowers the on-screen keyboard before the fetch begins to show its status at the bottom of
    // the page.
    SHSipPreference(m_hWnd, SIP_DOWN);
    switch (m_mode) {
    case UrlModeWebSubscription: return AddSubscription(false);
    case UrlModeFileSubscription: return AddSubscription(true);
    default: return AddFeedFromUrl();
    }
}

BOOL CFeedWizardUrlPage::AddFeedFromUrl()
{
    // Tested first, so a known feed costs no download.
    if (IsStoredFeedUrl(m_url)) {
        Ask(kDuplicateFeed, kDuplicateFeedCaption, MB_OK);
        return FALSE;
    }
    // No network is used here. The record gets only an id, the address and a title cut from it,
    // and m_downloadLater marks it as made without a download.
    if (m_later) {
        m_downloadLater = 1;
        m_newFeed = std::make_unique<FeedRecord>();
        m_newFeed->FeedID = NewUniqueId();
        m_newFeed->FeedUrl = m_url;
        m_newFeed->Title = TitleFromUrl(m_url);
        return TRUE;
    }
    m_downloadLater = 0;
    // FetchNewFeed paints each stage through ShowExplanation. On failure it returns null, which
    // keeps the page open with the failure status showing.
    m_newFeed = FetchNewFeed(m_url, [this](std::u16string_view status) { ShowExplanation(status); });
    return m_newFeed != nullptr;
}

BOOL CFeedWizardUrlPage::AddSubscription(bool fromFile)
{
    if (IsStoredSubscriptionUrl(m_url)) {
        Ask(fromFile ? kDuplicateFileSubscription : kDuplicateWebSubscription, kDuplicateSubscriptionCaption, MB_OK);
        return FALSE;
    }
    std::optional<std::u16string> title =
        FetchSubscriptionTitle(m_url, fromFile, [this](std::u16string_view status) { ShowExplanation(status); });
    // Only a missing value means failure. A subscription parsed with an empty title still goes on.
    if (!title)
        return FALSE;
    // Painted here because FetchSubscriptionTitle, unlike FetchNewFeed, does not report success
    // itself.
    ShowExplanation(StatusSuccess);
    m_newSubscription = std::make_unique<SubscriptionRecord>();
    m_newSubscription->SubscriptionID = NewUniqueId();
    // A file's title is kept whole; the page that stores it cuts it anyway.
    m_newSubscription->Title = fromFile ? *title : FirstCharacters(*title, WizardTitleLength);
    // The address or path is stored exactly as entered, and IsStoredSubscriptionUrl later compares
    // against it.
    m_newSubscription->SubscriptionUrl = m_url;
    m_newSubscription->IsFromFile = fromFile;
    return TRUE;
}
