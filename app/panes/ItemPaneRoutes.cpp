// What the item pane asks of the main view and of the dialogs it opens. The pane also lives
// without a main view (a test's parent window); then these do nothing.

#include "app/panes/ItemPane.h"

#include "app/AppGlobals.h"
#include "app/LumenfeedView.h"
#include "app/dialogs/ProgramDialogs.h"

void CItemPane::ReleaseDPadKeys()
{
    if (TheMainView)
        TheMainView->UnregisterDPadKeys();
}

void CItemPane::TakeDPadKeys()
{
    if (TheMainView)
        TheMainView->RegisterDPadKeys();
}

void CItemPane::RefreshFeedRow(DWORD feedId)
{
    if (TheMainView)
        TheMainView->RefreshFeedListRow(feedId);
}

void CItemPane::RefillFeedList()
{
    if (TheMainView)
        TheMainView->RefillFeedListPane();
}

void CItemPane::StartItemAudioDownload(DWORD feedId, DWORD feedItemId)
{
    if (TheMainView)
        TheMainView->StartAudioDownload(feedId, feedItemId);
}

void CItemPane::ShowFeedListPane()
{
    if (TheMainView)
        TheMainView->ShowFeedListPane();
}

void CItemPane::ShowHelpDialog(const std::u16string& page)
{
    (void)ShowHelpPage(m_hWnd, page);
}

int CItemPane::RunViewPropertiesDialog(DWORD viewId)
{
    return ::RunViewPropertiesDialog(m_hWnd, &viewId);
}

int CItemPane::RunSearchDialog()
{
    return RunProgramDialog(ProgramDialog::Search, m_hWnd);
}

void CItemPane::RunItemPropertiesDialog(DWORD feedItemId, const std::u16string& feedTitle)
{
    ProgramDialogRequest request { ProgramDialog::ItemProperties, m_hWnd, feedItemId, feedTitle };
    (void)RunProgramDialog(request);
}
