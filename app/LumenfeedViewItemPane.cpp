// Everything the main view asks of the item pane, in one place.

#include "app/AppGlobals.h"
#include "app/LumenfeedView.h"

void CLumenfeedView::CreateItemPane(const RECT&)
{
}

void CLumenfeedView::DestroyItemPane()
{
}

HWND CLumenfeedView::ItemPaneWindow() const
{
    return 0;
}

void CLumenfeedView::ItemPaneReloadItems()
{
}

void CLumenfeedView::ItemPaneLoadFeedItems(DWORD)
{
}

void CLumenfeedView::ItemPaneShowHelp()
{
}

void CLumenfeedView::ItemPaneLoadSettings()
{
}

void CLumenfeedView::ItemPaneHotKey(int)
{
}
