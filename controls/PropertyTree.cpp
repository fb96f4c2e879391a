// The tree window: its items, the row walk, focus, layout and notifications.

#include "controls/PropertyTree.h"

#include "controls/ScreenMetrics.h"
#include "platform/ui/GdiOwners.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kSplitterMargin = 16;     // the splitter keeps this far from either side
constexpr int kMinimumRowHeight = 18;
constexpr int kRowTextPadding = 2;
constexpr int kChildIndent = 16;
constexpr int kSplitterGrip = 5;        // a tap this close to the splitter takes it; the value starts past it
constexpr int kItemCodesEnd = -1103;    // -1103 ... -1101: insertion, deletion and one unused code

// SendNotify drops a code outside these three ranges without telling the parent, so a new code has
// to fall into one of them. Each range is written from its lowest number up.
bool IsDeliveredCode(int code)
{
    return (code >= TreeNotifyContextMenu && code <= TreeNotifyCheckToggled)
        || (code >= TreeNotifyActivating && code <= TreeNotifyValueChanged)
        || (code >= kItemCodesEnd && code <= TreeNotifyInserted);
}

}  // namespace

CPropertyTree::CPropertyTree()
{
    // The root is a member and not one of m_items. It gets no row from RebuildRowList, is skipped
    // by enumerations and cannot take the focus; the top-level items are its children.
    m_root.Expand(TRUE);
    m_root.SetOwner(this);
}

CPropertyTree::~CPropertyTree()
{
    // Destroy the window while this object can still answer its messages.
    DestroyWindow();
}

BOOL CPropertyTree::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    // The list window inside is what a dialog's Tab reaches: the tree is a control parent.
    return CWnd::CreateEx(WS_EX_CONTROLPARENT, AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW), u"", style, rect, parent, id);
}

LRESULT CPropertyTree::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // A result of -1 makes the creation of the window fail.
        return OnCreate();
    case WM_SIZE:
        Layout();
        return 0;
    case WM_ENABLE:
    case WM_SYSCOLORCHANGE:
        RefreshWindows();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        // The default handling still follows once the items are gone.
        break;
    default:
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CPropertyTree::OnCreate()
{
    // The object may have had a window before.
    m_destroying = false;
    m_nextId = 1;
    m_scrollOrigin = 0;
    const RECT client = GetClientRect();
    // Both children learn their tree before they are created, since creation already sends them
    // messages.
    m_list.SetTree(this);
    m_info.SetTree(this);
    if (!m_list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP, client, m_hWnd, kPropertyTreeListId))
        return -1;
    if (!m_info.Create(WS_CHILD | WS_VISIBLE, RECT { 0, client.bottom - m_descriptionHeight, client.right, client.bottom },
            m_hWnd, kPropertyTreeInfoId))
        return -1;
    Layout();
    return 0;
}

// The window goes: every item is deleted without asking, as a veto could not be honoured.
void CPropertyTree::OnDestroy()
{
    // Set first, so that SendNotify stays silent while the items go; it holds until a new window
    // is created. WM_DESTROY reaches a window before its children are destroyed, so the list
    // window that holds the editors still exists here.
    m_destroying = true;
    // The focus, the row list and the root's child pointer are cleared before the items are freed,
    // so none of them points at a deleted item while the destructors run.
    m_focusedItem = nullptr;
    m_firstRow = m_lastRow = nullptr;
    m_root.SetFirstChild(nullptr);
    m_items.clear();
}

void CPropertyTree::Layout()
{
    // A size message can come before OnCreate has made the list.
    if (!m_list.m_hWnd)
        return;
    const RECT client = GetClientRect();
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (m_showDescription) {
        // With a description of 60, a height of 200 gives the list 140 and puts the pane at y 140.
        // A height of 40 gives the list 0, not -20.
        m_list.MoveWindow(0, 0, width, std::max(height - m_descriptionHeight, 0));
        m_info.MoveWindow(0, height - m_descriptionHeight, width, m_descriptionHeight);
    } else {
        m_list.MoveWindow(0, 0, width, height);
    }
    // A hidden description pane must not stay on top of the list it no longer shares.
    if (m_info.m_hWnd)
        m_info.ShowWindow(m_showDescription ? SW_SHOW : SW_HIDE);
}

void CPropertyTree::ShowDescription(BOOL show)
{
    m_showDescription = show;
    Layout();
}

void CPropertyTree::SetDescriptionHeight(int height)
{
    m_descriptionHeight = std::max(height, 0);
    Layout();
}

// --- Items ----------------------------------------------------------------------------------

CPropertyItem* CPropertyTree::InsertItem(std::unique_ptr<CPropertyItem> owned, CPropertyItem* parent, int index)
{
    // A null item, or a parent that is not in this tree, is refused; the item passed in is then
    // deleted with its owner pointer on return.
    if (!owned || (parent && !OwnsItem(parent)))
        return nullptr;
    CPropertyItem* item = owned.get();
    // The item is owned, linked, numbered and placed in a row before the parent hears of it, so
    // the handler can already look it up, move the focus to it or delete it.
    m_items.push_back(std::move(owned));
    LinkChild(*item, parent ? *parent : m_root, index);
    item->SetOwner(this);
    item->SetId(m_nextId++);
    RebuildRowList();
    SendNotify(TreeNotifyInserted, item);
    if (m_hWnd)
        RefreshWindows();
    // The parent may have deleted the item while it was told. The pointer is only compared here,
    // not followed, and the caller gets null for an item that is gone.
    return OwnsItem(item) ? item : nullptr;
}

void CPropertyTree::LinkChild(CPropertyItem& item, CPropertyItem& parent, int index)
{
    item.SetParent(&parent);
    item.SetNextSibling(nullptr);
    CPropertyItem* before = parent.GetFirstChild();
    if (index == 0 || !before) {
        item.SetNextSibling(before);
        parent.SetFirstChild(&item);
        return;
    }
    // Walk to the child after which the item goes: the (index - 1)-th, or the last.
    CPropertyItem* after = before;
    // With children A, B, C and index 2 the walk goes from A to B and stops, and the item lands
    // between B and C. A negative index, or one past the end, runs on to the last child.
    for (int position = 1; after->GetNextSibling() && (index < 0 || position < index); ++position)
        after = after->GetNextSibling();
    item.SetNextSibling(after->GetNextSibling());
    after->SetNextSibling(&item);
}

// Takes the item out of its parent's chain only: its own children stay linked to it, and it stays
// in m_items until Release. Siblings are linked one way, so the one before it has to be searched
// for.
void CPropertyTree::Unlink(CPropertyItem& item)
{
    CPropertyItem* parent = item.GetParent();
    if (!parent)
        return;
    if (parent->GetFirstChild() == &item) {
        parent->SetFirstChild(item.GetNextSibling());
    } else {
        for (CPropertyItem* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
            if (child->GetNextSibling() == &item) {
                child->SetNextSibling(item.GetNextSibling());
                break;
            }
        }
    }
    item.SetParent(nullptr);
    item.SetNextSibling(nullptr);
}

void CPropertyTree::Release(CPropertyItem* item)
{
    auto found = std::find_if(m_items.begin(), m_items.end(), [item](const auto& owned) { return owned.get() == item; });
    if (found == m_items.end())
        return;
    // Take it out of the list before its destructor runs: a kind's editor window may send.
    std::unique_ptr<CPropertyItem> going = std::move(*found);
    // The item itself dies when the function ends. By then OwnsItem already denies it, so a
    // message sent from its destructor cannot bring it back into use.
    m_items.erase(found);
}

// Compares addresses without following the pointer, so it may be asked about an item that a
// handler has just deleted. The root counts as owned although it is not in m_items.
bool CPropertyTree::OwnsItem(const CPropertyItem* item) const
{
    if (item == &m_root)
        return true;
    return item && std::any_of(m_items.begin(), m_items.end(), [item](const auto& owned) { return owned.get() == item; });
}

// Deletes the item's children before the item itself, asking the parent window about each one.
// TRUE means that the item is gone, FALSE that it was kept or is not in this tree; for the root,
// which null stands for, the result is TRUE even when some children were kept.
BOOL CPropertyTree::DestroyItem(CPropertyItem* item)
{
    if (!item)
        item = &m_root;
    if (!OwnsItem(item))
        return FALSE;
    // Any result but 0 is a veto, and it keeps the children too, as they have not been asked yet.
    if (item != &m_root && SendNotify(TreeNotifyDeleting, item) != 0)
        return FALSE;
    if (!OwnsItem(item))
        return TRUE;   // the parent deleted it while it was asked
    CPropertyItem* child = item->GetFirstChild();
    while (child) {
        // The next sibling is read before the child goes, as the link goes with it. It is then
        // checked again, because the parent may have deleted that sibling during the call; the
        // loop ends in that case.
        CPropertyItem* next = child->GetNextSibling();
        DestroyItem(child);
        child = next && OwnsItem(next) ? next : nullptr;
    }
    if (item == &m_root)
        return TRUE;
    if (!OwnsItem(item))
        return TRUE;   // the parent deleted it while a child of it was asked
    // An item with a kept child stays, or the child would hang on a deleted parent.
    if (item->GetFirstChild())
        return FALSE;
    Unlink(*item);
    // The focus is dropped before the item is freed, so m_focusedItem is not left pointing at it.
    if (m_focusedItem == item)
        m_focusedItem = nullptr;
    Release(item);
    // Done for each item and not just once at the end: the recursion goes on to ask about other
    // items, and the handler may walk the rows meanwhile.
    RebuildRowList();
    return TRUE;
}

void CPropertyTree::DeleteItem(CPropertyItem* item)
{
    // The check matters: DestroyItem takes null as the root and would empty the tree.
    if (!item)
        return;
    DestroyItem(item);
    RebuildRowList();
    if (m_hWnd)
        RefreshWindows();
}

void CPropertyTree::DeleteAllItems()
{
    // Null stands for the root, so each top-level item is asked about in turn, and one the parent
    // vetoes stays.
    DestroyItem(nullptr);
    RebuildRowList();
    if (m_hWnd)
        RefreshWindows();
    m_nextId = 1;
}

CPropertyItem* CPropertyTree::FindItemById(UINT id)
{
    CPropertyItem* found = nullptr;
    struct Search {
        UINT id;
        CPropertyItem** found;
    } search { id, &found };
    // The callback type leaves no room for captures, so the wanted id and the place for the result
    // travel through the LPARAM. Returning FALSE ends the walk at the first match.
    EnumItems(nullptr, [](CPropertyTree*, CPropertyItem* item, LPARAM parameter) -> BOOL {
        auto* wanted = reinterpret_cast<Search*>(parameter);
        if (item->GetId() != wanted->id)
            return TRUE;
        *wanted->found = item;
        return FALSE;
    }, reinterpret_cast<LPARAM>(&search));
    return found;
}

// Visits start and everything below it, or the whole tree for null. Returns FALSE only when the
// callback stopped the walk.
BOOL CPropertyTree::EnumItems(CPropertyItem* start, EnumItemsProc callback, LPARAM parameter)
{
    if (!start)
        start = &m_root;
    if (!callback)
        return TRUE;
    return EnumFrom(this, start, callback, parameter);
}

BOOL CPropertyTree::EnumFrom(CPropertyTree* tree, CPropertyItem* item, EnumItemsProc callback, LPARAM parameter)
{
    // Parents come before their children, and collapsed branches are visited too. The item's
    // children and next sibling are read after the call, so the callback must not delete the item
    // it is given.
    if (item != &tree->m_root && !callback(tree, item, parameter))
        return FALSE;
    for (CPropertyItem* child = item->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (!EnumFrom(tree, child, callback, parameter))
            return FALSE;
    }
    return TRUE;
}

void CPropertyTree::SelectItems(CPropertyItem* start, BOOL select)
{
    if (!start)
        start = &m_root;
    // The two directions differ: selecting marks the one item and does nothing for the root, while
    // clearing goes through the whole branch. SelectItems(nullptr, FALSE) thus clears the tree.
    if (select) {
        if (start != &m_root)
            start->Select(TRUE);
        return;
    }
    if (start != &m_root)
        start->Select(FALSE);
    for (CPropertyItem* child = start->GetFirstChild(); child; child = child->GetNextSibling())
        SelectItems(child, FALSE);
}

// --- The row walk ------------------------------------------------------------------------------

int CPropertyTree::WalkRows(CPropertyItem& start, int x, int y, const RowVisitor& visit)
{
    // Positions are in content coordinates, which do not include the scroll origin. The result is
    // the height of the item with its shown descendants: an item 18 high at y 36 with two plain
    // children of 18 places them at 54 and 72 and returns 54.
    start.Place(x, y, ListClientRect());
    AppendRow(start);
    if (visit)
        visit(start);
    int height = start.GetHeight();
    // Items below a collapsed one are neither placed nor added to the row list, and they keep the
    // position they had before.
    if (!start.IsExpanded())
        return height;
    // The rows of a group sit at its own x; deeper levels are indented.
    const int childX = start.IsTopLevel() ? x : x + kChildIndent;
    for (CPropertyItem* child = start.GetFirstChild(); child; child = child->GetNextSibling())
        height += WalkRows(*child, childX, y + height, visit);
    return height;
}

// Lays out the items again and links the shown ones from top to bottom, calling visit for each if
// there is one. Returns the height of all rows. Whatever changes the items, their expansion, the
// splitter, the row height or the scroll origin has to run it, since painting positions, hit tests
// and focus moves rely on its result.
int CPropertyTree::RebuildRowList(const RowVisitor& visit)
{
    m_firstRow = m_lastRow = nullptr;
    int y = 0;
    for (CPropertyItem* item = m_root.GetFirstChild(); item; item = item->GetNextSibling())
        y += WalkRows(*item, 0, y, visit);
    return y;
}

void CPropertyTree::AppendRow(CPropertyItem& item)
{
    // The link may still hold a row from the last walk; the new last row must end the list.
    item.SetNextRow(nullptr);
    if (m_lastRow)
        m_lastRow->SetNextRow(&item);
    else
        m_firstRow = &item;
    m_lastRow = &item;
}

bool CPropertyTree::IsRowShown(const CPropertyItem* item) const
{
    for (CPropertyItem* row = m_firstRow; row; row = row->GetNextRow()) {
        if (row == item)
            return true;
    }
    return false;
}

CPropertyItem* CPropertyTree::GetFirstVisible() const
{
    for (CPropertyItem* row = m_firstRow; row; row = row->GetNextRow()) {
        // A row of which only the lower part shows counts as well: with rows 18 high and an origin
        // of 20, the row from 18 to 36 is the first.
        if (row->GetLocation().y + row->GetHeight() > m_scrollOrigin)
            return row;
    }
    return nullptr;
}

CPropertyItem* CPropertyTree::FindItemAt(POINT point) const
{
    // The point is in list-window coordinates and the rows are in content coordinates, so the
    // scroll origin is added. A row includes its top and excludes its bottom, so neighbours do not
    // both match.
    const int y = point.y + m_scrollOrigin;
    for (CPropertyItem* row = m_firstRow; row; row = row->GetNextRow()) {
        const int top = row->GetLocation().y;
        if (y >= top && y < top + row->GetHeight())
            return row;
    }
    return nullptr;
}

int CPropertyTree::HitTest(POINT point, CPropertyItem* item) const
{
    if (!item)
        item = FindItemAt(point);
    if (!item)
        return TreeHitNothing;
    // The item's rectangles are in content coordinates as well. Only y is shifted, as x is the
    // same in both.
    const POINT content { point.x, point.y + m_scrollOrigin };
    // The order of the tests decides where areas overlap. With the splitter at 100, x 95 to 105
    // takes it on any row but a top-level one. The right icon is asked before the value, or a tap
    // on an icon in the value column would count as the value.
    if (!item->IsTopLevel() && std::abs(point.x - m_splitter) <= kSplitterGrip)
        return TreeHitSplitter;
    if (PtInRect(&item->GetRightIconRect(), content))
        return TreeHitExtra;
    if (point.x > m_splitter + kSplitterGrip)
        return TreeHitValue;
    if (PtInRect(&item->GetExpandRect(), content))
        return TreeHitExpand;
    if (PtInRect(&item->GetCheckRect(), content))
        return TreeHitCheck;
    return TreeHitLabel;
}

// --- Focus -----------------------------------------------------------------------------------------

void CPropertyTree::SetFocusedItem(CPropertyItem* item)
{
    // A foreign item or the root clears the focus. The parent is not told here; FocusRow does
    // that.
    m_focusedItem = item && OwnsItem(item) && item != &m_root ? item : nullptr;
    if (m_focusedItem)
        EnsureVisible(m_focusedItem);
    if (m_hWnd) {
        Invalidate(FALSE);
        m_list.Invalidate(FALSE);
        m_info.Invalidate(FALSE);
    }
}

void CPropertyTree::EnsureVisible(CPropertyItem* item)
{
    if (!item || !OwnsItem(item) || item == &m_root)
        return;
    bool opened = false;
    // Opens every collapsed ancestor, as an item below one has no row to scroll to.
    for (CPropertyItem* parent = item->GetParent(); parent && parent != &m_root; parent = parent->GetParent()) {
        opened = opened || !parent->IsExpanded();
        parent->Expand(TRUE);
    }
    // The rows are built again before the position is read, and the scroll range is updated before
    // ScrollTo, which clamps to it.
    if (opened || !IsRowShown(item)) {
        RebuildRowList();
        if (m_list.m_hWnd) {
            m_list.UpdateScrollRange();
            m_list.Invalidate(FALSE);
            m_list.UpdateWindow();
        }
    }
    const int y = item->GetLocation().y;
    const int height = ListClientHeight();
    if (y < m_scrollOrigin)
        ScrollTo(y);
    else if (y > m_scrollOrigin + height - m_rowHeight)
        ScrollTo(y - height + 2 * m_rowHeight);
}

BOOL CPropertyTree::FocusRow(CPropertyItem* item, KeepOthers keepOthers)
{
    CPropertyItem* previous = m_focusedItem;
    // KeepOthers::Yes takes the selection only from the row that had the focus; without such a row
    // the whole tree is cleared all the same.
    if (keepOthers == KeepOthers::Yes && previous)
        previous->Select(FALSE);
    else
        SelectItems(nullptr, FALSE);
    SetFocusedItem(item);
    if (item)
        item->Select(TRUE);
    if (m_list.m_hWnd)
        m_list.Invalidate(FALSE);
    // Sent last, when selection and focus are already in their new state. A focus that was cleared
    // is not reported, as SendNotify drops a null item.
    if (m_focusedItem != previous)
        SendNotify(TreeNotifyFocusChanged, m_focusedItem);
    // FALSE tells the caller that the parent deleted the item during the notification, so the
    // pointer must not be used any more.
    return item == nullptr || OwnsItem(item);
}

void CPropertyTree::MoveFocusTo(CPropertyItem* row)
{
    // Null means there is no row in that direction, so at either end of the list the focus stays
    // where it is.
    if (!row)
        return;
    FocusRow(row, m_listMode ? KeepOthers::Yes : KeepOthers::No);
}

void CPropertyTree::FocusFirst()
{
    MoveFocusTo(m_firstRow);
}

void CPropertyTree::FocusLast()
{
    MoveFocusTo(m_lastRow);
}

void CPropertyTree::FocusPrevious()
{
    if (!m_focusedItem || !IsRowShown(m_focusedItem)) {
        MoveFocusTo(m_lastRow);
        return;
    }
    CPropertyItem* previous = nullptr;
    // Rows are linked downwards only, so the one before the focus is found from the top. On the
    // first row nothing is found and the focus stays.
    for (CPropertyItem* row = m_firstRow; row && row != m_focusedItem; row = row->GetNextRow())
        previous = row;
    MoveFocusTo(previous);
}

void CPropertyTree::FocusNext()
{
    if (!m_focusedItem || !IsRowShown(m_focusedItem)) {
        MoveFocusTo(m_firstRow);
        return;
    }
    MoveFocusTo(m_focusedItem->GetNextRow());
}

void CPropertyTree::FocusNextPage()
{
    FocusPage(Paging::Down);
}

void CPropertyTree::FocusPreviousPage()
{
    FocusPage(Paging::Up);
}

// The view moves before the focus, so the parent told of the new row sees the page it is on.
void CPropertyTree::FocusPage(Paging direction)
{
    CPropertyItem* target = PageTarget(direction);
    if (!target)
        return;
    // The page moves no further than it takes to show the row whole.
    const int top = target->GetLocation().y;
    const int bottom = top + target->GetHeight();
    // Say the view is 180 high at origin 0 and the target covers 342 to 360: 360 - 180 = 180
    // becomes the new origin. The limit to top matters for a row higher than the view, which then
    // shows its beginning.
    const int shown = std::min(std::max(WholeRowOrigin(m_scrollOrigin), bottom - ShownHeight()), top);
    ScrollTo(WholeRowOrigin(shown));
    MoveFocusTo(target);
}

// The page is the view as paging shows it, with a whole row at the top.
CPropertyItem* CPropertyTree::PageTarget(Paging direction)
{
    // The shown rows in the order the move goes.
    std::vector<CPropertyItem*> rows;
    for (CPropertyItem* row = m_firstRow; row; row = row->GetNextRow())
        rows.push_back(row);
    // With the rows reversed, the code below serves both directions: "further" means later in the
    // vector.
    if (direction == Paging::Up)
        std::reverse(rows.begin(), rows.end());
    const int height = ShownHeight();
    const int origin = WholeRowOrigin(m_scrollOrigin);
    const auto bottomOf = [](CPropertyItem& row) { return row.GetLocation().y + row.GetHeight(); };
    // The last row wholly shown going down, the first going up.
    auto edge = rows.end();
    for (auto row = rows.begin(); row != rows.end(); ++row) {
        if ((*row)->GetLocation().y >= origin && bottomOf(**row) <= origin + height)
            edge = row;
    }
    const auto from = std::find(rows.begin(), rows.end(), m_focusedItem);
    // Without a shown focus the page's edge row is taken, or the first visible row when none fits
    // whole; an empty tree gives null.
    if (from == rows.end())
        return edge != rows.end() ? *edge : GetFirstVisible();
    // The first press goes to the edge of the page in view. Only when the focus is already there,
    // or past it, does the next press turn the page.
    if (edge != rows.end() && edge > from)
        return *edge;
    // A page further: the farthest row that a window shows whole together with the focused row.
    const auto together = [&](CPropertyItem& row) {
        return std::max(bottomOf(row), bottomOf(**from)) - std::min(row.GetLocation().y, (*from)->GetLocation().y)
            <= height;
    };
    auto target = from;
    // With a view of 180 and rows of 18, a focus on the row at 162 goes on to the one at 324, as
    // both fit into 342 - 162 = 180. At the end of the list the target stays the focused row.
    while (target + 1 != rows.end() && together(**(target + 1)))
        ++target;
    if (target == from && target + 1 != rows.end())
        ++target;   // the next row does not fit beside it: it goes on to that one
    return *target;
}

// Moves an origin down to the next row top, but not past the one that brings the end of the rows
// into view. Twenty rows of 18 in a view of 185 turn 25 into 36, while 300 is limited to 180, the
// first row top at or after 360 - 185 = 175.
int CPropertyTree::WholeRowOrigin(int origin) const
{
    const int end = m_lastRow ? m_lastRow->GetLocation().y + m_lastRow->GetHeight() : 0;
    return std::max(std::min(RowTopAtOrAfter(origin), RowTopAtOrAfter(end - ShownHeight())), 0);
}

// The top of the first row that starts at y or below it; the last row's top past the end.
int CPropertyTree::RowTopAtOrAfter(int y) const
{
    for (CPropertyItem* row = m_firstRow; row; row = row->GetNextRow()) {
        if (row->GetLocation().y >= y)
            return row->GetLocation().y;
    }
    return m_lastRow ? m_lastRow->GetLocation().y : 0;
}

// Drops the focus when its row has gone into a collapsed branch. It relies on an up-to-date row
// list, and the parent gets no notification.
void CPropertyTree::CheckFocus()
{
    if (!m_focusedItem || IsRowShown(m_focusedItem))
        return;
    m_focusedItem->Select(FALSE);
    m_focusedItem = nullptr;
    if (m_hWnd)
        RefreshWindows();
}

BOOL CPropertyTree::ToggleExpand(CPropertyItem& item, Accordion accordion)
{
    // The parent may refuse with any result but 0, or delete the item while it is asked; in both
    // cases nothing is touched.
    if (SendNotify(TreeNotifyExpanding, &item) != 0 || !OwnsItem(&item))
        return FALSE;
    // Other groups close only when this item is about to open; collapsing it leaves them alone.
    if (accordion == Accordion::Yes && !item.IsExpanded()) {
        for (CPropertyItem* group = m_root.GetFirstChild(); group; group = group->GetNextSibling()) {
            if (group != &item)
                group->Expand(FALSE);
        }
    }
    item.Expand(!item.IsExpanded());
    RebuildRowList();
    if (m_list.m_hWnd) {
        m_list.UpdateScrollRange();
        m_list.Invalidate(FALSE);
        m_list.UpdateWindow();
    }
    // Comes after the rebuild, as it looks for the focused item among the rows now shown.
    CheckFocus();
    return TRUE;
}

// --- Layout and options ----------------------------------------------------------------------------

RECT CPropertyTree::ListClientRect() const
{
    return m_list.m_hWnd ? m_list.GetClientRect() : RECT {};
}

int CPropertyTree::ShownHeight() const
{
    const RECT client = ListClientRect();
    return client.bottom - client.top;
}

// One more than ShownHeight: 181 for a client 180 high, and 1 without a window. EnsureVisible and
// ScrollTo count with this value, paging with the exact one.
int CPropertyTree::ListClientHeight() const
{
    const RECT client = ListClientRect();
    return client.bottom - client.top + 1;
}

void CPropertyTree::SetSplitter(int x)
{
    const RECT client = ListClientRect();
    int splitter = std::max(x, kSplitterMargin);
    // With a list 240 wide, 300 becomes 224 and 3 becomes 16. Before the list has a size, only the
    // left margin is applied; in a list too narrow for both margins the right one wins.
    if (!IsRectEmpty(&client))
        splitter = std::min(splitter, client.right - kSplitterMargin);
    if (splitter != m_splitter) {
        m_splitter = splitter;
        RebuildRowList();   // the value cells moved
    }
    if (m_list.m_hWnd)
        m_list.Invalidate(FALSE);
}

void CPropertyTree::SetLinesPerRow(int lines)
{
    int textHeight = 0;
    if (WindowDC dc { m_hWnd }) {
        SelectedObject font(dc.Get(), GetBoldFont());
        TEXTMETRIC metrics;
        GetTextMetrics(dc.Get(), &metrics);
        textHeight = metrics.tmHeight;
    }
    // The bold font sets the height. One line of 13 gives 15, which is raised to 18; two lines
    // give 28. Without a device context the text height is 0 and the minimum holds.
    m_rowHeight = std::max(lines * textHeight + kRowTextPadding, kMinimumRowHeight);
    m_linesPerRow = lines;
    RebuildRowList();
    if (m_list.m_hWnd)
        m_list.UpdateScrollRange();
}

void CPropertyTree::ScrollTo(int origin)
{
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    int maximum = 0;
    // The limit comes from the scroll bar, so UpdateScrollRange has to run before this after any
    // change of the rows. Without a list window the maximum stays 0, and so does the origin.
    if (m_list.m_hWnd && GetScrollInfo(m_list.m_hWnd, SB_VERT, &info))
        maximum = info.nMax;
    // Clamped to the range; never below 0, even when the rows are shorter than the window.
    origin = std::max(std::min(origin, maximum - ListClientHeight()), 0);
    if (origin != m_scrollOrigin) {
        m_scrollOrigin = origin;
        RebuildRowList();   // the value cells moved
    }
    if (!m_list.m_hWnd)
        return;
    // Set even when the origin did not change, so the bar agrees with the clamped value and not
    // with the one asked for.
    SetScrollPos(m_list.m_hWnd, SB_VERT, origin, TRUE);
    m_list.Invalidate(FALSE);
}

void CPropertyTree::DisableInput(BOOL disable)
{
    m_inputDisabled = disable;
    // Switches the window that holds the tree, not just the tree: its other controls stop taking
    // input as well.
    if (HWND parent = GetParent())
        ::EnableWindow(parent, disable ? FALSE : TRUE);
}

// --- Refresh and notifications ----------------------------------------------------------------------

void CPropertyTree::MoveEditors()
{
    // Goes through all items, including those in collapsed branches, as their editors are windows
    // of their own and do not follow the rows by themselves.
    EnumItems(nullptr, [](CPropertyTree*, CPropertyItem* item, LPARAM) -> BOOL {
        item->OnMove();
        return TRUE;
    }, 0);
}

void CPropertyTree::RefreshItems(CPropertyItem* start)
{
    // Each item from start down refreshes its own state first; the windows are then repainted from
    // the result. Null refreshes the whole tree.
    EnumItems(start, [](CPropertyTree*, CPropertyItem* item, LPARAM) -> BOOL {
        item->OnRefresh();
        return TRUE;
    }, 0);
    RefreshWindows();
}

void CPropertyTree::RefreshWindows()
{
    // Before the windows exist there is nothing to repaint, but the row list still has to match
    // the items.
    if (!m_hWnd || !m_list.m_hWnd) {
        RebuildRowList();
        return;
    }
    Invalidate(FALSE);
    m_list.UpdateScrollRange();   // rebuilds the row list
    m_list.Invalidate(FALSE);
    m_info.Invalidate(FALSE);
}

LRESULT CPropertyTree::SendNotify(int code, CPropertyItem* item)
{
    // Translated before the filter below, so the parent sees a double click as an open.
    if (code == TreeNotifyDoubleClick)
        code = TreeNotifyOpen;
    // A notification that is not sent returns 0, which callers read as consent: without PTS_NOTIFY
    // or a parent, deleting and expanding go ahead unasked.
    if (!m_hWnd || m_destroying || !(GetStyle() & PTS_NOTIFY) || !IsDeliveredCode(code) || !item)
        return 0;
    HWND parent = GetParent();
    if (!parent)
        return 0;
    PropertyTreeNotify notify;
    notify.hdr.hwndFrom = m_hWnd;
    notify.hdr.idFrom = item->GetId();
    notify.hdr.code = code;
    notify.item = item;
    // The call returns after the parent has handled the message. The structure lives on this
    // stack, so the parent must not keep its address. The handler may delete the item, which is
    // why callers ask OwnsItem before using it again.
    return ::SendMessage(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&notify));
}
