// Everything the main view asks of the item pane, in one place.

#include "app/AppGlobals.h"
#include "app/LumenfeedView.h"
#include "app/panes/ItemPane.h"

void CLumenfeedView::CreateItemPane(const RECT& client)
{
    auto pane = std::make_unique<CItemPane>();
    if (!pane->Create(client, m_hWnd))
        return;
    pane->ShowWindow(SW_HIDE);
    m_itemPane = pane.release();
}

void CLumenfeedView::DestroyItemPane()
{
    delete m_itemPane;
    m_itemPane = nullptr;
}

HWND CLumenfeedView::ItemPaneWindow() const
{
    return m_itemPane ? m_itemPane->m_hWnd : HWND(0);
}

void CLumenfeedView::ItemPaneReloadItems()
{
    if (m_itemPane)
        m_itemPane->ReloadItems();
}

void CLumenfeedView::ItemPaneLoadFeedItems(DWORD feedId)
{
    if (m_itemPane)
        m_itemPane->LoadFeedItems(feedId);
}

void CLumenfeedView::ItemPaneShowHelp()
{
    if (m_itemPane)
        m_itemPane->ShowHelp();
}

void CLumenfeedView::ItemPaneLoadSettings()
{
    if (m_itemPane)
        m_itemPane->LoadItemPaneSettings(TRUE);
}

void CLumenfeedView::ItemPaneHotKey(int id)
{
    if (!m_itemPane)
        return;
    switch (id) {
    case kHotKeyUp:
        m_itemPane->SelectPrevious();
        return;
    case kHotKeyDown:
        m_itemPane->SelectNext();
        return;
    case kHotKeyLeft:
        m_itemPane->ShowFeedList();
        return;
    case kHotKeyRight:
        m_itemPane->ShowViewMenu();
        return;
    case kHotKeyReturn:
        m_itemPane->ToggleDetail();
        return;
    default:
        return;
    }
}
