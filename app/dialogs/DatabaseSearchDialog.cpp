/*
 * Searches the stored items for a term and, on OK, turns the search results view into a keyword
 * view for that term. "Go" runs Search, which lists the titles found and records the term and
 * fields in m_searched. OK goes through ReadAndCheck, which lets the dialog close just when the
 * list has hits and the controls still match that record. The frame then calls WriteBack as the
 * window is destroyed, and OnClosing after it.
 */
#include "app/dialogs/DatabaseSearchDialog.h"

#include "engine/model/ModelTransaction.h"
#include "engine/model/HeadlineModel.h"
#include "engine/database/FeedDatabase.h"
#include "engine/system/HelpPages.h"
#include "platform/core/Messages.h"
#include "platform/ui/Controls.h"

namespace {

const std::u16string kCaption = u"Database Search";
const std::u16string kHelpPage { HelpPageName(HelpPage::Search) };
const std::u16string kPrompt = u"To search the database, please enter a search term and then press \"Go\" button.";
const std::u16string kSearching = u"Status: Performing Search...";
const std::u16string kNoHits = u"Status: No Matching Items found.  Try again.";
const std::u16string kHits = u"Press \"Ok\", to view your search results.";
const std::u16string kEnterTerm = u"Please enter a search term";
const std::u16string kNoHitsNotice = u"No Matching Items found.  Try again.";
const std::u16string kSearchChanged
    = u"The search term or the fields to search have changed.\n\nPress \"Go\" to search again before pressing \"Ok\".";

DialogTemplate SearchTemplate()
{
    DialogTemplate dialog;
    dialog.width = 155;
    dialog.height = 162;
    dialog.items = {
        DialogItem { WC_STATIC, u"Search", 0, 6, 18, 26, 8, SS_LEFT },
        DialogItem { WC_EDIT, u"", SearchTermId, 34, 16, 86, 12, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP },
        DialogItem { WC_BUTTON, u"Go", SearchGoId, 124, 16, 25, 12, BS_PUSHBUTTON | WS_TABSTOP },
        DialogItem { WC_STATIC, u"", 0, 6, 31, 143, 1, SS_ETCHEDHORZ },
        DialogItem { WC_BUTTON, u"search Title field", SearchTitleCheckId, 6, 34, 143, 10, BS_AUTOCHECKBOX | WS_TABSTOP },
        DialogItem { WC_BUTTON, u"search Description field", SearchDescriptionCheckId, 6, 45, 143, 10,
            BS_AUTOCHECKBOX | WS_TABSTOP },
        DialogItem { WC_BUTTON, u"search Keywords field", SearchKeywordsCheckId, 6, 56, 143, 10,
            BS_AUTOCHECKBOX | WS_TABSTOP },
        DialogItem { WC_LISTBOX, u"", SearchResultListId, 6, 69, 143, 58, WS_BORDER | WS_VSCROLL | WS_TABSTOP },
        DialogItem { WC_STATIC, u"", 0, 6, 130, 143, 1, SS_ETCHEDHORZ },
        DialogItem { WC_STATIC, u"", SearchStatusId, 6, 133, 143, 20, SS_LEFT | SS_NOPREFIX },
    };
    return dialog;
}

}   // namespace

CDatabaseSearchDialog::CDatabaseSearchDialog(HWND parent)
    : CFramedDialog(SearchTemplate(), parent, DialogFrameStyle { kCaption, CaptionColorTools, ToolbarCancelOkHelp, kHelpPage })
{
}

CDatabaseSearchDialog::~CDatabaseSearchDialog() = default;

BOOL CDatabaseSearchDialog::OnInitDialog()
{
    CFramedDialog::OnInitDialog();
    // Routes the edit control's messages through m_termEdit, which needs the control's window to
    // exist.
    m_termEdit.SubclassDlgItem(SearchTermId, m_hWnd);
    // The search starts with all three fields ticked, whatever the members held before.
    m_inDescription = m_inKeywords = m_inTitle = TRUE;
    for (UINT id : {SearchTitleCheckId, SearchKeywordsCheckId, SearchDescriptionCheckId})
        SetControlChecked(id, true);
    SetControlText(SearchTermId, m_term);
    SetControlText(SearchStatusId, kPrompt);
    return TRUE;
}

BOOL CDatabaseSearchDialog::OnControlCommand(UINT id, UINT code)
{
    if (id != SearchGoId || code != BN_CLICKED)
        return FALSE;
    Search();
    return TRUE;
}

// Search and ReadAndCheck both call this first, so the members reflect the controls at the moment
// of the click.
void CDatabaseSearchDialog::ReadControls()
{
    m_term = ControlText(SearchTermId);
    m_inTitle = IsControlChecked(SearchTitleCheckId);
    m_inKeywords = IsControlChecked(SearchKeywordsCheckId);
    m_inDescription = IsControlChecked(SearchDescriptionCheckId);
}

// Builds the request from the members and not from the windows, so it is current just after
// ReadControls.
CDatabaseSearchDialog::SearchRequest CDatabaseSearchDialog::RequestInControls() const
{
    return SearchRequest { m_term, m_inTitle, m_inKeywords, m_inDescription };
}

void CDatabaseSearchDialog::Search()
{
    ReadControls();
    // Leaves before anything is cleared: the earlier hits and m_searched stay as they were and
    // still belong together.
    if (m_term.empty()) {
        Ask(kEnterTerm, u"Notice", MB_OK | MB_ICONINFORMATION);
        return;
    }
    HWND list = ::GetDlgItem(m_hWnd, int(SearchResultListId));
    ::SendMessage(list, LB_RESETCONTENT, 0, 0);
    WaitCursor wait;
    // Painted at once, because the search below holds up the message loop until it is done.
    ShowStatus(SearchStatusId, kSearching);
    // Emptied before the database is asked for, so that without a database the outcome is reported
    // as no matching items.
    m_titles.clear();
    if (CFeedDatabase* database = ProcessDatabase()) {
        // The call fills these lists too, but the dialog needs just the titles; the view is later
        // rebuilt from the term, not from these identifiers.
        IdList itemIds;
        IdList feedIds;
        ModelTransaction transaction;
        database->SearchItems(m_term, itemIds, feedIds, m_titles, m_inTitle, m_inKeywords, m_inDescription, true);
    }
    for (const std::u16string& title : m_titles)
        ::SendMessage(list, LB_ADDSTRING, 0, LPARAM(title.c_str()));
    // Recorded even when nothing was found; the empty title list is then what keeps OK from
    // closing the dialog.
    m_searched = RequestInControls();
    ShowStatus(SearchStatusId, m_titles.empty() ? kNoHits : kHits);
}

// The checks run from the basic to the particular: a term, then hits, then unchanged controls.
// Suppose "Go" found three items with the Title box ticked and the box is then cleared: the first
// two checks pass, but the request differs from m_searched and OK is refused.
BOOL CDatabaseSearchDialog::ReadAndCheck()
{
    ReadControls();
    if (m_term.empty()) {
        Ask(kEnterTerm, u"Notice", MB_OK | MB_ICONINFORMATION);
        return FALSE;
    }
    if (m_titles.empty()) {
        Ask(kNoHitsNotice, u"Notice", MB_OK | MB_ICONINFORMATION);
        return FALSE;
    }
    // The view OK keeps is rebuilt from the search, so it must be the search whose hits are
    // listed: a changed term or a changed field box needs "Go" first.
    if (RequestInControls() != m_searched) {
        Ask(kSearchChanged, u"Notice", MB_OK | MB_ICONINFORMATION);
        return FALSE;
    }
    return TRUE;
}

// Works from m_searched, the search whose hits were listed, and not from the controls. Without a
// database, or without the view, it leaves the stored data alone.
void CDatabaseSearchDialog::WriteBack()
{
    CFeedDatabase* database = ProcessDatabase();
    if (!database)
        return;
    WaitCursor wait;
    {
        ModelTransaction transaction;
        std::unique_ptr<ViewRecord> view = database->GetView(SearchResultsViewId);
        if (!view)
            return;
        view->HasKeywords = true;
        view->Keywords = m_searched.term;
        // The record must be updated before the rebuild, since RebuildKeywordView is given just
        // the view's identifier and the fields, not the term.
        database->UpdateView(*view);
        view.reset();
        database->RebuildKeywordView(SearchResultsViewId, m_searched.inTitle, m_searched.inKeywords,
            m_searched.inDescription);
        // Not committed, the view keeps the hits it had stored, as after a failed rebuild; the
        // commit's failure is in the log.
        (void)transaction.Commit();
    }
}

// Runs after WriteBack, so dropping the titles cannot disturb the storing of the view.
void CDatabaseSearchDialog::OnClosing()
{
    m_titles.clear();
}
