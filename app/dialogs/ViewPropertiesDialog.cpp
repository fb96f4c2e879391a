/*
 * Fills a property grid from one view record and stores the record and its feed list when the
 * dialog is accepted. OnInitDialog loads or creates the record and then builds the rows; WriteBack
 * copies the rows into it, writes it and then settles the feeds and the keyword search; OnClosing
 * drops record and row pointers. ViewID steers the whole path: 0 means a new view, and it stays 0
 * until the writing is over. The feed selection is preset from, and compared with, the feeds the
 * shared headline model shows.
 */
#include "app/dialogs/ViewPropertiesDialog.h"

#include "app/dialogs/PropertyRows.h"
#include "engine/model/ModelTransaction.h"
#include "engine/database/FeedDatabase.h"
#include "engine/model/HeadlineModel.h"
#include "engine/system/HelpPages.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"

#include <algorithm>

namespace {

const std::u16string kNewCaption = u"Add a New View";
const std::u16string kEditCaption = u"View Properties";
const std::u16string kHelpPage { HelpPageName(HelpPage::ViewProperties) };
const std::u16string kDefaultName = u"<enter name>";
const std::u16string kInvalidView = u"This View is no longer valid.\n\nPlease restart Lumenfeed.";
const std::u16string kInvalidCaption = u"Invalid Database Record";

// The numbers are days and go unchanged into the record's HideAfter: choosing "14 days" stores 14,
// and 0 stands for never hiding.
const std::vector<PropertyChoice> kHideAfter {
    {u"never hide", 0}, {u"1 day", 1}, {u"2 days", 2}, {u"3 days", 3}, {u"4 days", 4}, {u"5 days", 5},
    {u"7 days", 7}, {u"14 days", 14}, {u"30 days", 30},
};
const std::vector<PropertyChoice> kNumToShow {
    {u"15", 15}, {u"20", 20}, {u"25", 25}, {u"30", 30}, {u"35", 35}, {u"40", 40}, {u"45", 45}, {u"50", 50}, {u"75", 75},
};
// ReadRows stores the number, not the position, so entries may be reordered, but a number must
// keep its meaning or stored views would sort differently.
const std::vector<PropertyChoice> kSortBy { {u"By Feed Priority", 0}, {u"By Feed Date", 1}, {u"By Item Date", 2} };

// Without a model the result is empty, which matches the empty list BuildFeedRows leaves in that
// case.
IdList ShownFeedIds()
{
    IdList ids;
    if (g_pHeadlineModel) {
        for (const FeedSummaryRecord* feed : g_pHeadlineModel->ShownFeeds())
            ids.push_back(feed->FeedID);
    }
    return ids;
}

}   // namespace

CViewPropertiesDialog::CViewPropertiesDialog(HWND parent)
    : CFramedDialog(DialogTemplate {}, parent, DialogFrameStyle { kEditCaption, CaptionColorTools, ToolbarCancelOkHelp, kHelpPage })
{
}

CViewPropertiesDialog::~CViewPropertiesDialog() = default;

BOOL CViewPropertiesDialog::OnInitDialog()
{
    // ViewID is a public field filled in after construction, so the constructor passes the edit
    // caption and the right one is chosen here.
    SetCaption(ViewID == 0 ? kNewCaption : kEditCaption);
    CFramedDialog::OnInitDialog();
    CreatePropertyTree(m_tree, *this, ViewPropertiesTreeId, PTS_NOTIFY);
    // A failed load leaves m_view null. BuildRows dereferences the record, so the dialog must end
    // before reaching it.
    if (!LoadView()) {
        Ask(kInvalidView, kInvalidCaption, MB_OK | MB_ICONERROR);
        EndDialog(kDialogCancelled);
        return TRUE;
    }
    BuildRows();
    return TRUE;
}

LRESULT CViewPropertiesDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CFramedDialog::WindowProc(message, wParam, lParam);
    if (message == WM_SIZE)
        FitPropertyTree(m_tree, *this);
    return result;
}

// Returns false when there is no database or GetView finds nothing for ViewID; m_view holds a
// record exactly when the result is true.
bool CViewPropertiesDialog::LoadView()
{
    CFeedDatabase* database = ProcessDatabase();
    if (!database)
        return false;
    WaitCursor wait;
    ModelTransaction transaction;
    if (ViewID != 0) {
        m_view = database->GetView(ViewID);
        return m_view != nullptr;
    }
    m_view = std::make_unique<ViewRecord>();
    m_view->Label = kDefaultName;
    // The record gets its identifier now, but the dialog's ViewID stays 0, which is how WriteBack
    // and StoreFeeds still recognise a new view.
    m_view->ViewID = NewUniqueId();
    return true;
}

void CViewPropertiesDialog::BuildRows()
{
    const ViewRecord& view = *m_view;
    CPropertyItem* summary = AddPropertyGroup(m_tree, u"Summary", u"General summary of View information.");
    m_nameRow = AddPropertyRow<CPropertyItemEdit>(m_tree, summary, u"Name", u"Enter the name of the View");
    m_nameRow->SetValue(TextValue(view.Label.c_str()));

    CPropertyItem* settings = AddPropertyGroup(m_tree, u"Settings", u"General View settings.");
    m_readAfterRow = AddChoiceRow(m_tree, settings, u"Mark Read After", ReadAfterChoices, view.ReadAfter,
        u"Select the amount of delay time until an item is marked as \"read\".");
    m_hideAfterRow = AddChoiceRow(m_tree, settings, u"Hide After", kHideAfter, view.HideAfter,
        u"Select the number of days until an item is no longer shown.");
    m_numToShowRow = AddChoiceRow(m_tree, settings, u"Max Items", kNumToShow, view.NumToShow,
        u"Maximum number of items to show in the view.");
    m_hideReadRow = AddPropertyRow<CPropertyItemCheck>(m_tree, settings, u"Hide Read",
        u"Select to hide items that have been \"read\".");
    m_hideReadRow->SetValue(view.HideRead);
    m_skipReadRow = AddPropertyRow<CPropertyItemCheck>(m_tree, settings, u"D-Pad: Skip Read",
        u"Select to let D-pad skip \"read\" items.");
    m_skipReadRow->SetValue(view.DPadSkipRead);
    m_sortRow = AddChoiceRow(m_tree, settings, u"Sort By", kSortBy, view.SortBy,
        u"Select the Sort Order for the items in the view.");

    CPropertyItem* status = AddPropertyGroup(m_tree, u"Status", u"View status information.");
    // Dereferenced without a check because LoadView, which fails without a database, has succeeded
    // by now.
    CFeedDatabase& database = *ProcessDatabase();
    AddTextRow(m_tree, status, u"Unread Items", IntegerToText(database.CountViewItems(ViewID, 1)),
        u"The number of unread items in the view.");
    AddTextRow(m_tree, status, u"Locked Items", IntegerToText(database.CountViewItems(ViewID, 3)),
        u"The number of locked items in the view.");
    AddTextRow(m_tree, status, u"Total Items", IntegerToText(database.CountViewItems(ViewID, 0)),
        u"The number of total items in the view.");

    CPropertyItem* feeds = AddPropertyGroup(m_tree, u"Feeds", u"Feeds that belong to the View.");
    BuildFeedRows(feeds);
    // A new view opens at the group with its name, still to be entered; a stored one opens at its
    // counts.
    FocusPropertyGroup(m_tree, ViewID == 0 ? summary : status);
}

void CViewPropertiesDialog::BuildFeedRows(CPropertyItem* group)
{
    m_dynamicRow = AddPropertyRow<CPropertyItemCheck>(m_tree, group, u"Dynamic Mode",
        u"Select Dynamic mode to generate View from Keywords instead of from Feeds.");
    m_dynamicRow->SetValue(m_view->HasKeywords);
    m_keywordsRow = AddPropertyRow<CPropertyItemEdit>(m_tree, group, u"Keywords",
        u"Enter the keywords to use for Dynamic Mode.  Use a comma between keywords.");
    m_keywordsRow->SetValue(TextValue(m_view->Keywords.c_str()));
    m_feedsRow = AddPropertyRow<CPropertyItemList>(m_tree, group, u"Feed Listing",
        u"Select the Feeds associated with this View.");
    // LB_SETSEL below works only on a multiple-selection list box, so this style has to stay.
    m_feedsRow->CreateListBox(LBS_MULTIPLESEL);
    if (!g_pHeadlineModel)
        return;
    const IdList shown = ShownFeedIds();
    for (const auto& feed : g_pHeadlineModel->AllFeeds()) {
        // LB_ADDSTRING returns the index the title landed at. The identifier is attached there, so
        // feeds with equal titles stay distinct when StoreFeeds reads the selection.
        const LRESULT index = m_feedsRow->SendMessage(LB_ADDSTRING, 0, TextValue(feed->Title.c_str()));
        m_feedsRow->SendMessage(LB_SETITEMDATA, WPARAM(index), LPARAM(feed->FeedID));
        if (ViewID != 0 && std::find(shown.begin(), shown.end(), feed->FeedID) != shown.end())
            m_feedsRow->SendMessage(LB_SETSEL, TRUE, index);
    }
}

// Copies the rows into m_view in memory only; the feed selection is left to StoreFeeds.
void CViewPropertiesDialog::ReadRows()
{
    ViewRecord& view = *m_view;
    view.Label = m_nameRow->GetText();
    view.ReadAfter = std::int16_t(m_readAfterRow->GetValue());
    view.HideAfter = std::int16_t(m_hideAfterRow->GetValue());
    view.NumToShow = std::int16_t(m_numToShowRow->GetValue());
    view.HideRead = m_hideReadRow->GetValue() != 0;
    view.DPadSkipRead = m_skipReadRow->GetValue() != 0;
    view.SortBy = std::int16_t(m_sortRow->GetValue());
    view.HasKeywords = m_dynamicRow->GetValue() != 0;
    // Keywords are what makes a view dynamic: switching the mode off clears them, or the view
    // would stay dynamic.
    view.Keywords = view.HasKeywords ? Trim(m_keywordsRow->GetText()) : std::u16string();
}

void CViewPropertiesDialog::WriteBack()
{
    // After a failed load or after OnClosing m_view is null and so are the row pointers ReadRows
    // would use.
    if (!m_view || !ProcessDatabase())
        return;
    CFeedDatabase& database = *ProcessDatabase();
    // Copied before ReadRows overwrites Keywords, since StoreFeeds needs the old and the new text
    // to see what changed.
    const std::u16string keywordsBefore = ViewID == 0 ? std::u16string() : m_view->Keywords;
    ReadRows();
    WaitCursor wait;
    const bool stored = ViewID == 0 ? database.InsertView(*m_view) : database.UpdateView(*m_view);
    // When the record cannot be stored its feeds are not touched, and a new view keeps ViewID 0.
    if (!stored)
        return;
    StoreFeeds(database, keywordsBefore);
    // Set last, because StoreFeeds tells a new view from a stored one by ViewID being 0.
    ViewID = m_view->ViewID;
}

void CViewPropertiesDialog::StoreFeeds(CFeedDatabase& database, const std::u16string& keywordsBefore)
{
    const IdList selected = SelectedListData(m_feedsRow);
    const ViewRecord& view = *m_view;
    // The mode alone is not enough: with the box checked and only blanks entered, Trim leaves an
    // empty text and no search is run.
    const bool dynamic = view.HasKeywords && !view.Keywords.empty();
    if (ViewID == 0) {
        database.SetViewFeeds(view.ViewID, selected);
        if (dynamic)
            database.RebuildKeywordView(view.ViewID, true, true, true);
        return;
    }
    // Judged by the keywords, not the check box: "news" before and an empty field now counts as
    // leaving, even with the box still checked.
    const bool leftDynamicMode = !keywordsBefore.empty() && view.Keywords.empty();
    if (leftDynamicMode)
        database.ClearViewItems(view.ViewID);
    // After the items were cleared the feeds are stored even if the selection is the same;
    // otherwise only a changed selection is written.
    if (leftDynamicMode || !SameIds(selected, ShownFeedIds()))
        database.SetViewFeeds(view.ViewID, selected);
    // Changed keywords are searched again, so the view lists what they find.
    if (dynamic && view.Keywords != keywordsBefore)
        database.RebuildKeywordView(view.ViewID, true, true, true);
}

// Resetting m_view also makes a later WriteBack return at once instead of reading through the
// cleared row pointers.
void CViewPropertiesDialog::OnClosing()
{
    m_nameRow = nullptr;
    m_readAfterRow = m_hideAfterRow = m_numToShowRow = m_sortRow = nullptr;
    m_hideReadRow = m_skipReadRow = m_dynamicRow = nullptr;
    m_keywordsRow = nullptr;
    m_feedsRow = nullptr;
    m_view.reset();
}
