// Everything the main view asks of the item pane, in one place.

#include "app/AppGlobals.h"
#include "app/LumenfeedView.h"
#include "app/panes/ItemPane.h"

// Builds the item pane and passes the view's requests on to it. The forwarding methods ask
// ItemPaneWindow first, so a request made while the pane or its window is missing is dropped
// without a message and callers need no test of their own.
void CLumenfeedView::CreateItemPane(const RECT& client)
{
    m_itemPane = std::make_unique<CItemPane>(*this);
    if (m_itemPane->Create(client, m_hWnd))
        m_itemPane->ShowWindow(SW_HIDE);
}

// Gives 0 both before CreateItemPane has run and while the pane object has no window, so one test
// covers both cases.
HWND CLumenfeedView::ItemPaneWindow() const
{
    return m_itemPane ? m_itemPane->m_hWnd : 0;
}

void CLumenfeedView::ItemPaneReloadItems()
{
    if (ItemPaneWindow())
        m_itemPane->ReloadItems();
}

void CLumenfeedView::ItemPaneLoadFeedItems(DWORD feedId)
{
    if (ItemPaneWindow())
        m_itemPane->LoadFeedItems(feedId);
}

void CLumenfeedView::ItemPaneShowHelp()
{
    if (ItemPaneWindow())
        m_itemPane->ShowHelp();
}

void CLumenfeedView::ItemPaneLoadSettings()
{
    if (ItemPaneWindow())
        m_itemPane->LoadItemPaneSettings(TRUE);
}

void CLumenfeedView::ItemPaneHotKey(int id)
{
    if (!ItemPaneWindow())
        return;
    switch (id) {
    case kHotKeyUp:
        m_itemPane->SelectPrevious();
        break;
    case kHotKeyDown:
        m_itemPane->SelectNext();
        break;
    case kHotKeyLeft:
        m_itemPane->ShowFeedList();
        break;
    case kHotKeyRight:
        m_itemPane->ShowViewMenu();
        break;
    case kHotKeyReturn:
        m_itemPane->ToggleDetail();
        break;
    default:
        break;
    }
}
