/*
 * Lets the user pick a feed from a list, filled either from the categories of a listing file or
 * from the results of an online search. The shared base class keeps the addresses and descriptions
 * in two vectors whose indexes are the list box rows, so rows and vectors must be filled and
 * cleared together. Next runs AddSelectedFeed, which turns the selected row into a downloaded
 * record in m_newFeed. The description line also carries prompts, progress and failure texts.
 */
#include "app/wizard/ListingPages.h"

#include "app/AppGlobals.h"
#include "app/wizard/WizardDownload.h"
#include "engine/feeds/FeedDocument.h"
#include "engine/text/TextHelpers.h"
#include "engine/xml/XmlDocument.h"
#include "platform/core/Messages.h"
#include "platform/ui/Shell.h"

namespace {

const std::u16string kListingCaption = u"FW - Online Listing(Step 2 of 3)";
const std::u16string kSearchCaption = u"FW - Feedster\u2122 Search (Step 2 of 3)";
const std::u16string kSelectFeed = u"Please Select a Feed";
const std::u16string kNoSelection = u"Please Select a Feed.";
const std::u16string kNotice = u"Notice";
const std::u16string kDuplicateFeedCaption = u"Duplicate Feed";
const std::u16string kDuplicateFeed =
    u"Please Enter a different Feed.\n\nThe current Feed already exists in the database.";
const std::u16string kSearchStart =
    u"To perform an online search, please enter a search term and then press \"Go\" button.";
const std::u16string kNoTerm = u"Please enter a search term";
const std::u16string kSearching = u"Status: Performing Search...";
const std::u16string kSearchDownloadFailed = u"Could not connect to online search engine.";
const std::u16string kSearchParseFailed = u"Could not Parse Feed Search results.";
const std::u16string kSearchDone = u"Select a Feed from the listing above, to see a description of the feed.";
const std::u16string kSearchLabel = u"Search";
const std::u16string kGo = u"Go";
const std::u16string kSearchNote = u"Feed search provided by Feedster\u2122";

constexpr std::u16string_view kCategoryElement = u"category";

// Dialog 513.
DialogTemplate ListingTemplate()
{
    DialogTemplate dialog;
    // Neither the combo box nor the list has a sort style, so rows stay in the order added and a
    // row number can serve as an index. LBS_NOTIFY is needed for the LBN_SELCHANGE that
    // OnControlCommand waits for.
    dialog.items = {
        DialogItem { WC_COMBOBOX, u"", ListingPageCategoryId, 4, 18, 152, 100, CBS_DROPDOWNLIST | WS_TABSTOP },
        DialogItem { WC_LISTBOX, u"", PickPageListId, 4, 34, 152, 84, LBS_NOTIFY | WS_BORDER | WS_TABSTOP },
        DialogItem { WC_STATIC, u"", PickPageDescriptionId, 4, 122, 152, 56, SS_LEFT },
    };
    return dialog;
}

// Dialog 516.
DialogTemplate SearchTemplate()
{
    DialogTemplate dialog;
    // The list and the description line have the same ids as on the listing page, which lets the
    // base class work with either template. This list must stay unsorted too.
    dialog.items = {
        DialogItem { WC_STATIC, kSearchLabel, SearchPageLabelId, 4, 20, 26, 10, SS_LEFT },
        DialogItem { WC_EDIT, u"", SearchPageTermId, 30, 18, 96, 13, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP },
        DialogItem { WC_BUTTON, kGo, SearchPageGoId, 130, 18, 26, 13, BS_PUSHBUTTON | WS_TABSTOP },
        DialogItem { WC_LISTBOX, u"", PickPageListId, 4, 35, 152, 80, LBS_NOTIFY | WS_BORDER | WS_TABSTOP },
        DialogItem { WC_STATIC, u"", PickPageDescriptionId, 4, 119, 152, 48, SS_LEFT },
        DialogItem { WC_STATIC, kSearchNote, SearchPageNoteId, 4, 170, 152, 10, SS_LEFT },
    };
    return dialog;
}

// The category elements of the listing, in order: only children of the root named
// exactly "category", so other elements between them shift nothing.
std::vector<const CXmlNode*> CategoriesOf(const CXmlDocument& listing)
{
    // The result points to nodes of the listing, so it may be used only while that document lives.
    std::vector<const CXmlNode*> categories;
    const CXmlNode* root = listing.GetRoot();
    for (const CXmlNode* child = CXmlDocument::GetFirstChild(root); child; child = CXmlDocument::GetNextSibling(child))
        if (child->Name == kCategoryElement)
            categories.push_back(child);
    return categories;
}

// The length comes without the terminator, so a text of 5 characters gets a buffer of 6. For a bad
// row LB_GETTEXTLEN returns -1, which becomes 0 here, and the one zero character left gives an
// empty text.
std::u16string ListRowText(HWND list, int row)
{
    LRESULT length = ::SendMessage(list, LB_GETTEXTLEN, WPARAM(row), 0);
    std::vector<char16_t> buffer(std::size_t(std::max<LRESULT>(0, length)) + 1, u'\0');
    ::SendMessage(list, LB_GETTEXT, WPARAM(row), reinterpret_cast<LPARAM>(buffer.data()));
    return std::u16string(buffer.data());
}

} // namespace

// --- Both pages -------------------------------------------------------------------------------------

CFeedWizardPickPage::CFeedWizardPickPage(DialogTemplate dialogTemplate, HWND parent, std::u16string caption)
    : CFramedDialog(std::move(dialogTemplate), parent,
          DialogFrameStyle { std::move(caption), CaptionColorWizard, ToolbarMiddlePage, u"" })
{
}

// Handles the list's selection change only. The derived pages take their own controls first and
// pass everything else here.
BOOL CFeedWizardPickPage::OnControlCommand(UINT id, UINT code)
{
    if (id != PickPageListId || code != LBN_SELCHANGE)
        return FALSE;
    LRESULT row = ::SendMessage(List(), LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL gives -1 when no row is selected; the range test keeps that and any row without
    // a description out of the vector.
    if (row >= 0 && std::size_t(row) < m_descriptions.size())
        ShowDescription(m_descriptions[std::size_t(row)]);
    return TRUE;
}

void CFeedWizardPickPage::ShowDescription(std::u16string_view text)
{
    m_description = std::u16string(text);
    ShowStatus(PickPageDescriptionId, m_description);
}

// Empties the rows and both vectors at once; clearing just one of them would pair rows with the
// wrong addresses.
void CFeedWizardPickPage::ClearFeeds()
{
    m_urls.clear();
    m_descriptions.clear();
    ::SendMessage(List(), LB_RESETCONTENT, 0, 0);
}

// Appends one row and one element to each vector, which keeps the three in step. New rows must be
// added through here.
void CFeedWizardPickPage::AddFeedRow(const std::u16string& label, const std::u16string& url,
    const std::u16string& description)
{
    ::SendMessage(List(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    m_urls.push_back(url);
    m_descriptions.push_back(description);
}

// The page object outlives its window, and the list box of the next window starts empty, so the
// vectors must start empty as well.
void CFeedWizardPickPage::OnClosing()
{
    m_urls.clear();
    m_descriptions.clear();
}

// Returns TRUE only when m_newFeed holds a record. The checks run from cheap to costly: selection,
// duplicate, then download.
BOOL CFeedWizardPickPage::AddSelectedFeed()
{
    LRESULT row = ::SendMessage(List(), LB_GETCURSEL, 0, 0);
    // No selection, a row out of range and a feed without an address all end as an empty address
    // and get the same notice.
    std::u16string url = row >= 0 && std::size_t(row) < m_urls.size() ? m_urls[std::size_t(row)] : std::u16string();
    if (url.empty()) {
        Ask(kNoSelection, kNotice, MB_OK);
        return FALSE;
    }
    if (IsStoredFeedUrl(url)) {
        Ask(kDuplicateFeed, kDuplicateFeedCaption, MB_OK);
        return FALSE;
    }
    // Progress texts from the download replace the feed's description on the page, and the last of
    // them stays there if no record comes back.
    m_newFeed = FetchNewFeed(url, [this](std::u16string_view status) { ShowDescription(status); });
    return m_newFeed != nullptr;
}

// --- Online listing ---------------------------------------------------------------------------------

CFeedWizardListingPage::CFeedWizardListingPage(HWND parent) : CFeedWizardPickPage(ListingTemplate(), parent, kListingCaption) {}

// Fills the combo box with one row for each category. If the file cannot be loaded, the combo box
// and the list stay empty and only the prompt is shown.
BOOL CFeedWizardListingPage::OnInitDialog()
{
    CFramedDialog::OnInitDialog();
    SetControlFonts({ ListingPageCategoryId, PickPageListId, PickPageDescriptionId });
    HWND combo = GetDlgItem(int(ListingPageCategoryId));
    ::SendMessage(combo, CB_RESETCONTENT, 0, 0);
    CXmlDocument listing;
    if (listing.LoadFile(InstallFile(WizardListingFile)))
        for (const CXmlNode* category : CategoriesOf(listing)) {
            // A category is added whatever its name, because ListCategory uses the combo box row
            // as an index into the same sequence.
            std::u16string name = CXmlDocument::GetAttribute(category, u"name");
            ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
    if (::SendMessage(combo, CB_GETCOUNT, 0, 0) > 0)
        ::SendMessage(combo, CB_SETCURSEL, 0, 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the first category has to be listed by hand.
    ListCategory();
    return TRUE;
}

BOOL CFeedWizardListingPage::OnControlCommand(UINT id, UINT code)
{
    if (id == ListingPageCategoryId && code == CBN_SELCHANGE) {
        ListCategory();
        return TRUE;
    }
    return CFeedWizardPickPage::OnControlCommand(id, code);
}

// Reads the file anew on each call and finds the category by position. With the root's children
// category, another element, category, row 1 means the third child, as CategoriesOf skips the
// second. Clearing first leaves an empty list when nothing is selected or the load fails.
void CFeedWizardListingPage::ListCategory()
{
    ClearFeeds();
    LRESULT selected = ::SendMessage(GetDlgItem(int(ListingPageCategoryId)), CB_GETCURSEL, 0, 0);
    CXmlDocument listing;
    if (selected >= 0 && listing.LoadFile(InstallFile(WizardListingFile))) {
        std::vector<const CXmlNode*> categories = CategoriesOf(listing);
        // The file is loaded separately from the time the combo box was filled, so the row is
        // checked against the categories found now.
        if (std::size_t(selected) < categories.size())
            for (const CXmlNode* feed = CXmlDocument::GetFirstChild(categories[std::size_t(selected)]); feed;
                 feed = CXmlDocument::GetNextSibling(feed))
                AddFeedRow(CXmlDocument::GetAttribute(feed, u"label"),
                    DecodeHtmlEntities(CXmlDocument::GetAttribute(feed, u"url")),
                    CXmlDocument::GetAttribute(feed, u"description"));
    }
    ShowDescription(kSelectFeed);
}

// --- Feed search ------------------------------------------------------------------------------------

CFeedWizardSearchPage::CFeedWizardSearchPage(HWND parent) : CFeedWizardPickPage(SearchTemplate(), parent, kSearchCaption) {}

BOOL CFeedWizardSearchPage::OnInitDialog()
{
    CFramedDialog::OnInitDialog();
    m_termEdit.SubclassDlgItem(SearchPageTermId, m_hWnd);
    SetControlFonts({ SearchPageLabelId, SearchPageTermId, SearchPageGoId, PickPageListId, PickPageDescriptionId,
        SearchPageNoteId });
    // The term outlives the window and is put back when the page is shown again; the results are
    // not, as OnClosing drops them.
    SetControlText(SearchPageTermId, m_term);
    ShowDescription(kSearchStart);
    return TRUE;
}

BOOL CFeedWizardSearchPage::OnControlCommand(UINT id, UINT code)
{
    if (id == SearchPageGoId && code == BN_CLICKED) {
        RunFeedsterSearch();
        return TRUE;
    }
    return CFeedWizardPickPage::OnControlCommand(id, code);
}

// Downloads the results to a file and lists them from there. Both failures leave an empty list
// with their reason on the description line.
void CFeedWizardSearchPage::RunFeedsterSearch()
{
    SHSipPreference(m_hWnd, SIP_DOWN);
    m_term = ControlText(SearchPageTermId);
    // Tested before ClearFeeds, so pressing Go without a term keeps the earlier results.
    if (m_term.empty()) {
        Ask(kNoTerm, kNotice, MB_OK);
        return;
    }
    ClearFeeds();
    WaitCursor wait;
    ShowDescription(kSearching);
    const std::u16string file = InstallFile(WizardSearchFile);
    if (!DownloadToFile(FeedSearchAddress(m_term), file)) {
        ShowDescription(kSearchDownloadFailed);
        return;
    }
    if (!ListResults(file)) {
        ShowDescription(kSearchParseFailed);
        return;
    }
    ShowDescription(kSearchDone);
}

// Expects a list already cleared, since entries are compared with the rows present. TRUE means
// that the file was parsed, even if it had no entries.
BOOL CFeedWizardSearchPage::ListResults(const std::u16string& file)
{
    CFeedDocument results;
    if (!results.ParseSearchResult(file))
        return FALSE;
    for (const auto& entry : results.Entries) {
        std::u16string title = DecodeHtmlEntities(entry->Title);
        std::u16string url = DecodeHtmlEntities(entry->Link);
        // Entities are decoded first, so that markup written with escaped angle brackets has
        // become real tags by the time HtmlToText sees it.
        std::u16string description = HtmlToText(DecodeHtmlEntities(entry->Content));
        bool repeated = false;
        // An entry repeats a row if the address is equal, or if title and description both are.
        // After a row with title A, address 1 and description X, the entry A, 2, X is skipped,
        // while A, 2, Y is added. Titles are kept only in the list box, so they are read back from
        // it, and only when the descriptions match.
        for (std::size_t row = 0; row < m_urls.size() && !repeated; ++row)
            repeated = m_urls[row] == url
                || (m_descriptions[row] == description && ListRowText(List(), int(row)) == title);
        if (!repeated)
            AddFeedRow(title, url, description);
    }
    return TRUE;
}
