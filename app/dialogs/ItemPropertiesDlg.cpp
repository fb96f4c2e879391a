/*
 * Shows one feed item in a property grid and saves the keywords typed there. OnInitDialog loads
 * the record that FeedItemID names into m_item, and BuildRows turns it into grid rows. Of these
 * rows only the keywords one is kept by pointer, because WriteBack reads its text later. Saving
 * starts from a freshly read record, not from m_item, and OnClosing drops both. The caller must
 * set FeedItemID and FeedTitle before the dialog is initialised.
 */
#include "app/dialogs/ItemPropertiesDlg.h"

#include "app/dialogs/PropertyRows.h"
#include "engine/model/ModelTransaction.h"
#include "engine/model/HeadlineModel.h"
#include "engine/database/FeedDatabase.h"
#include "engine/system/HelpPages.h"
#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Messages.h"

namespace {

const std::u16string kCaption = u"Item Properties";
const std::u16string kHelpPage { HelpPageName(HelpPage::ItemProperties) };
const std::u16string kInvalidItem = u"This Feed Item is no longer valid.\n\nPlease restart Lumenfeed.";
const std::u16string kInvalidCaption = u"Invalid Database Record";
constexpr int kUrlWordBreak = 40;

}   // namespace

// Any status outside 1 to 3, such as the 0 of a blank record, gives an empty text, not an error.
std::u16string ItemStateText(int status)
{
    switch (status) {
    case 1: return u"Unread";
    case 2: return u"Read";
    case 3: return u"Locked";
    default: return u"";
    }
}

CItemPropertiesDlg::CItemPropertiesDlg(HWND parent)
    : CFramedDialog(DialogTemplate {}, parent, DialogFrameStyle { kCaption, CaptionColorTools, ToolbarCancelOkHelp, kHelpPage })
{
}

CItemPropertiesDlg::~CItemPropertiesDlg() = default;

BOOL CItemPropertiesDlg::OnInitDialog()
{
    CFramedDialog::OnInitDialog();
    CreatePropertyTree(m_tree, *this, ItemPropertiesTreeId, PTS_NOTIFY);
    {
        // The inner block ends the wait cursor before a message box can appear below.
        WaitCursor wait;
        CFeedDatabase* database = ProcessDatabase();
        // An ID of 0 shows a blank record without asking the database; WriteBack skips the same
        // ID, so nothing is stored for it.
        if (FeedItemID == 0)
            m_item = std::make_unique<FeedItemRecord>();
        else if (database)
            m_item = database->GetItem(FeedItemID);
    }
    // m_item is still null when there is no database or GetItem returned no record. BuildRows
    // dereferences it, so the dialog must end before that call.
    if (!m_item) {
        Ask(kInvalidItem, kInvalidCaption, MB_OK | MB_ICONERROR);
        EndDialog(kDialogCancelled);
        return TRUE;
    }
    BuildRows();
    return TRUE;
}

LRESULT CItemPropertiesDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The base handles the message first. A WM_SIZE that arrives before OnInitDialog has created
    // the grid does no harm, since FitPropertyTree returns while the tree has no window.
    const LRESULT result = CFramedDialog::WindowProc(message, wParam, lParam);
    if (message == WM_SIZE)
        FitPropertyTree(m_tree, *this);
    return result;
}

void CItemPropertiesDlg::BuildRows()
{
    const FeedItemRecord& item = *m_item;
    CPropertyItem* summary = AddPropertyGroup(m_tree, u"Summary", u"General summary of feed item information.");
    AddTextRow(m_tree, summary, u"Item Title", item.Title, item.Title);
    // The value keeps the address whole; only the copy in the description is broken up so that it
    // can wrap.
    AddTextRow(m_tree, summary, u"Item Url", item.LinkUrl, BreakLongWords(item.LinkUrl, kUrlWordBreak));
    AddTextRow(m_tree, summary, u"Feed", FeedTitle, FeedTitle);

    CPropertyItem* settings = AddPropertyGroup(m_tree, u"Settings", u"General feed item settings.");
    // The tree owns the row; this pointer only borrows it.
    m_keywordsRow = AddPropertyRow<CPropertyItemEdit>(m_tree, settings, u"Keywords",
        u"Enter the keywords to use for future searching ability.  Use a comma between keywords.");
    m_keywordsRow->SetValue(TextValue(item.Keywords.c_str()));

    CPropertyItem* status = AddPropertyGroup(m_tree, u"Status", u"Current feed item status.");
    AddTextRow(m_tree, status, u"Item State", ItemStateText(item.Status), u"Current state of feed item.");
    const std::u16string itemDate = FormatGmtDate(item.ItemDate);
    AddTextRow(m_tree, status, u"Item Date", itemDate, u"Published date of feed item.\n" + itemDate);
    const std::u16string entered = FormatGmtDate(item.DateEntered);
    AddTextRow(m_tree, status, u"Last Update", entered, u"Latest download date of feed item.\n" + entered);
    FocusPropertyGroup(m_tree, status);
}

// Only the keywords are edited here. The status is read again at the moment of writing, so a
// mark made while the dialog was open (the mark-read timer, the other program) is kept.
void CItemPropertiesDlg::WriteBack()
{
    CFeedDatabase* database = ProcessDatabase();
    // m_keywordsRow is null if the item failed to load, so such a dialog writes nothing.
    if (FeedItemID == 0 || !m_keywordsRow || !database)
        return;
    const std::u16string keywords = m_keywordsRow->GetText();
    WaitCursor wait;
    {
        ModelTransaction transaction;
        std::unique_ptr<FeedItemRecord> current = database->GetItem(FeedItemID);
        // The item may have been deleted while the dialog was open; then the function leaves
        // without an update or a commit.
        if (!current)
            return;
        current->Keywords = keywords;
        database->UpdateItemStatusKeywords(*current);
        // Not committed, the item keeps its stored keywords, as after a failed update; the
        // commit's failure is in the log.
        (void)transaction.Commit();
    }
}

// The row pointer is cleared so that it cannot outlast the tree's row; a later WriteBack would
// return at once.
void CItemPropertiesDlg::OnClosing()
{
    m_keywordsRow = nullptr;
    m_item.reset();
}
