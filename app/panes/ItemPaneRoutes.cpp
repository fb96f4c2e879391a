// What the item pane asks of the main view and of the help dialog. The pane also lives
// without a main view (a test's parent window); then the view's part does nothing.

#include "app/panes/ItemPane.h"

#include "app/AppGlobals.h"
#include "app/LumenfeedView.h"
#include "app/dialogs/DialogFrame.h"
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
    ReleaseDPadKeys();
    ShowInstalledHelpPage(m_hWnd, page);
    TakeDPadKeys();
}
