// What the item pane asks of the main view and of the dialogs it opens. The pane also lives
// without a main view (a test's parent window); then these do nothing.

#include "app/panes/ItemPane.h"

#include "app/AppGlobals.h"

void CItemPane::ReleaseDPadKeys() {}
void CItemPane::TakeDPadKeys() {}
void CItemPane::RefreshFeedRow(DWORD) {}
void CItemPane::RefillFeedList() {}
void CItemPane::StartItemAudioDownload(DWORD, DWORD) {}
void CItemPane::ShowFeedListPane() {}
void CItemPane::ShowHelpDialog(const std::u16string&) {}
int CItemPane::RunViewPropertiesDialog(DWORD)
{
    return 0;
}
int CItemPane::RunSearchDialog()
{
    return 0;
}
void CItemPane::RunItemPropertiesDialog(DWORD, const std::u16string&) {}
