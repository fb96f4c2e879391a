// The tree's list window (painting, scrolling, pen and keys) and its description pane.

#include "controls/PropertyTree.h"

#include "controls/DrawingHelpers.h"
#include "controls/ScreenMetrics.h"
#include "platform/ui/GdiOwners.h"
#include "platform/ui/Shell.h"

#include <algorithm>

namespace {

constexpr COLORREF kFrameGrey = RGB(0xDC, 0xDC, 0xDC);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kFrameInset = 2;
// Width of the grey strip down the left side. It is painted over the white area, and the focus
// frame starts at its right side.
constexpr int kLeftColumn = 16;
constexpr int kSplitterBarHalfWidth = 2;   // the drag bar is 5 pixels wide
constexpr int kInfoInset = 4;
constexpr int kFocusInset = 1;

// The GET_X and GET_Y macros keep the sign. While the mouse is captured in a splitter drag, the
// pen can be left of the window, and x must then arrive as, say, -5 and not as 65531.
POINT PointOf(LPARAM lParam)
{
    return POINT { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
}

}  // namespace

// --- List window -------------------------------------------------------------------------------

CPropertyTreeList::~CPropertyTreeList()
{
    // The window goes here, while the object is still a whole CPropertyTreeList: messages sent
    // during destruction can still use m_layers and the other fields.
    DestroyWindow();
}

BOOL CPropertyTreeList::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive at all. The two redraw styles repaint the
    // whole client area on a size change, since the grey frame follows its edges.
    return CWnd::Create(AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW), u"PropTreeList", style, rect, parent,
        id);
}

LRESULT CPropertyTreeList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A case that returns is finished here; one that breaks also goes on to DefWindowProc.
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_SIZE:
        OnSize(LOWORD(std::uintptr_t(lParam)), HIWORD(std::uintptr_t(lParam)));
        return 0;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(PointOf(lParam));
        break;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(PointOf(lParam));
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(PointOf(lParam));
        break;
    case WM_LBUTTONUP:
        OnLButtonUp(PointOf(lParam));
        break;
    case WM_KEYDOWN:
        OnKeyDown(UINT(wParam));
        return 0;
    case WM_CONTEXTMENU:
        OnContextMenuKey(lParam);
        return 0;
    case WM_GETDLGCODE:
        // Tab, Enter and Escape stay the dialog's, whose Enter presses its default button (Space
        // opens a row); a list opens its rows by Enter.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (m_tree && m_tree->m_listMode && wParam == VK_RETURN ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Invalidate(FALSE);   // the focus frame comes or goes
        break;
    case WM_COMMAND:
        // lParam is the control's window and is null for menu and accelerator commands, which have
        // no control to hand the message back to.
        if (lParam)
            ::SendMessage(HWND(lParam), OCM_COMMAND, wParam, lParam);
        break;
    default:
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}

// To be asked after anything that runs the parent's code, such as SendNotify, because a handler
// may delete rows or destroy the window. The item may already be gone: only its address is
// compared, so it must not be read before this returns true.
bool CPropertyTreeList::StillThere(const CPropertyItem* item) const
{
    return m_tree && m_tree->m_hWnd && m_hWnd && m_tree->OwnsItem(item);
}

void CPropertyTreeList::OnSize(int width, int height)
{
    m_layers.Fit(width, height);
    if (!m_tree)
        return;
    // The scroll range comes first: it places the rows again and may change the origin and the
    // splitter, and the editors have to follow all three.
    UpdateScrollRange();
    m_tree->MoveEditors();
}

void CPropertyTreeList::UpdateScrollRange()
{
    if (!m_tree || !m_hWnd)
        return;
    const int height = m_tree->m_root.GetHeight() + m_tree->RebuildRowList();
    const RECT client = GetClientRect();
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    info.nMax = height;
    info.nPage = UINT(client.bottom - client.top + 1);
    SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
    // Rows may have gone while scrolled: the origin comes back inside the range.
    m_tree->ScrollTo(height < int(info.nPage) ? 0 : m_tree->m_scrollOrigin);
    // Done after SetScrollInfo, which may show or hide the bar and so change the client width that
    // limits the splitter. At a width of 120, a splitter at 125 comes back to 104.
    m_tree->SetSplitter(m_tree->m_splitter);
}

void CPropertyTreeList::OnVScroll(WORD code, int thumb)
{
    if (!m_tree)
        return;
    const RECT client = GetClientRect();
    const int page = client.bottom - client.top + 1;
    int origin = m_tree->m_scrollOrigin;
    switch (code) {
    case SB_LINEUP:
        origin -= m_tree->m_rowHeight;
        break;
    case SB_LINEDOWN:
        origin += m_tree->m_rowHeight;
        break;
    case SB_PAGEUP:
        origin -= page;
        break;
    case SB_PAGEDOWN:
        origin += page;
        break;
    case SB_THUMBTRACK:
        origin = thumb;
        break;
    // The end of a thumb drag lands here too; the view has already followed the thumb through
    // SB_THUMBTRACK.
    default:
        return;
    }
    // The sums above may leave the range, and ScrollTo brings them back: one line up from origin
    // 10 with 18-pixel rows gives -8, which becomes 0.
    m_tree->ScrollTo(origin);
}

void CPropertyTreeList::OnPaint()
{
    PAINTSTRUCT paint;
    // BeginPaint and EndPaint run even when nothing is drawn. Without them the window would stay
    // invalid and WM_PAINT would keep coming.
    HDC dc = BeginPaint(m_hWnd, &paint);
    const RECT client = GetClientRect();
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    // A paint skipped because of either flag is not made up later by itself, since the area now
    // counts as painted. Whoever clears the flag must invalidate the list, as OnListTap does.
    if (dc && m_tree && !m_gestureRunning && !m_suspendPaint && width > 0 && height > 0) {
        m_layers.Fit(width, height);
        m_layers.Clear();
        HDC background = m_layers.Background();
        FillSolid(background, client, kFrameGrey);
        RECT inner = client;
        InflateRect(&inner, -kFrameInset, -kFrameInset);
        FillSolid(background, inner, kWhite);
        // The order of the fills matters: grey everywhere, white inset by 2, then the strip. In a
        // client 200 wide the white is left from x = 16 to 198.
        FillSolid(background, RECT { 0, 0, kLeftColumn, client.bottom }, kFrameGrey);
        HDC text = m_layers.Text();
        // One walk both places the rows and draws them, so the row list used by later hit tests
        // matches what is on the screen.
        m_tree->RebuildRowList([&](CPropertyItem& row) { row.DrawRow(background, client, text); });
        m_layers.Compose(dc, width, height);
        // Drawn straight on the window after Compose, which would otherwise paint over it.
        DrawFocusFrame(dc, client);
    }
    EndPaint(m_hWnd, &paint);
}

// The focused row wears a dotted frame while the list has the keyboard; with no row focused
// (a grid opens so) the rows' area wears it, so the user sees where the keys go.
void CPropertyTreeList::DrawFocusFrame(HDC dc, const RECT& client)
{
    if (::GetFocus() != m_hWnd)
        return;
    CPropertyItem* focused = m_tree->GetFocusedItem();
    const bool onRow = focused && m_tree->IsRowShown(focused);
    const int right = client.right - GetSystemMetrics(SM_CXVSCROLL) - kFocusInset;
    // Item locations are content positions, so the scroll origin is taken off. A row at 90 with
    // origin 36 and height 18 gets its frame from 54 to 71, its own last pixel line. Polyline does
    // not close a shape, hence the fifth corner, equal to the first.
    const int top = onRow ? focused->GetLocation().y - m_tree->GetScrollOrigin() : kFrameInset;
    const int bottom = onRow ? top + focused->GetHeight() - kFocusInset : client.bottom - kFrameInset - 1;
    const POINT corners[5] { { kLeftColumn, top }, { right, top }, { right, bottom }, { kLeftColumn, bottom }, { kLeftColumn, top } };
    OwnedPen pen(CreatePen(PS_DOT, 1, GetSysColor(COLOR_BTNTEXT)));
    SelectedObject selected(dc, pen.Get());
    Polyline(dc, corners, 5);
}

// --- Pen -------------------------------------------------------------------------------------------

void CPropertyTreeList::OnLButtonDown(POINT point)
{
    if (!m_tree || !m_tree->IsWindowEnabled())
        return;
    // Taking the focus sends WM_KILLFOCUS at once to the window that had it, which may run other
    // code. The row is looked up only afterwards, so no item pointer is held across that call.
    SetFocus();
    CPropertyItem* item = m_tree->FindItemAt(point);
    const int hit = m_tree->HitTest(point, item);
    // In a grid the whole group row acts as one button, whatever part was hit. The expand case
    // below therefore only opens and closes nested rows in a grid.
    if (!m_tree->m_listMode && item && item->IsTopLevel()) {
        TapGridGroup(*item);
        return;
    }
    switch (hit) {
    case TreeHitSplitter:
        StartSplitterDrag(m_tree->m_splitter);
        return;
    case TreeHitExpand:
        if (m_tree->m_listMode)
            TapRow(item, hit);
        else if (item->GetFirstChild())
            m_tree->ToggleExpand(*item, CPropertyTree::Accordion::No);
        break;
    case TreeHitCheck:
        // The state flips before the notification, so the parent reads the new value; its reply is
        // ignored.
        item->Check(!item->IsChecked());
        m_tree->SendNotify(TreeNotifyCheckToggled, item);
        Invalidate(FALSE);
        break;
    default:
        TapRow(item, hit);
        break;
    }
    // The notifications above may have deleted the row, so it is checked before use. A splitter
    // drag has already returned and never starts a gesture.
    if (m_tree->m_listMode && item && StillThere(item))
        OnListTap(item, hit, point);
}

// Grid mode, a group row: focus it, then open or close it like an accordion.
void CPropertyTreeList::TapGridGroup(CPropertyItem& item)
{
    // FocusRow comes first in the test: when it fails, the item may be deleted and must not be
    // asked for its children. A group without children only takes the focus.
    if (!m_tree->FocusRow(&item, CPropertyTree::KeepOthers::No) || !item.GetFirstChild())
        return;
    m_tree->ToggleExpand(item, CPropertyTree::Accordion::Yes);
}

void CPropertyTreeList::TapRow(CPropertyItem* item, int hit)
{
    if (!item) {
        // A tap below the last row clears the selection and the focus without telling the parent.
        m_tree->SelectItems(nullptr, FALSE);
        m_tree->SetFocusedItem(nullptr);
        return;
    }
    const bool keepOthers = m_tree->m_listMode && m_tree->GetFocusedItem();
    if (!m_tree->FocusRow(item, keepOthers ? CPropertyTree::KeepOthers::Yes : CPropertyTree::KeepOthers::No))
        return;
    if (hit != TreeHitValue || item->IsTopLevel())
        return;
    // The order matters: the handler may delete the row, so StillThere comes before IsReadOnly. A
    // read-only row is still announced to the parent here, whereas Enter and Space test for it
    // before asking.
    if (m_tree->SendNotify(TreeNotifyActivating, item) != 0 || !StillThere(item) || item->IsReadOnly())
        return;
    item->Activate();
}

// List mode, after the tap: the right icon, the left icon, or a tap that may be held.
void CPropertyTreeList::OnListTap(CPropertyItem* item, int hit, POINT point)
{
    // TapRow has already focused the row, so the parent hears of a focus change before it hears of
    // the icon.
    if (hit == TreeHitExtra) {
        m_tree->SendNotify(TreeNotifyExtraTap, item);
        return;
    }
    if (hit == TreeHitExpand) {
        m_tree->SendNotify(TreeNotifyOpen, item);
        return;
    }
    const UINT id = item->GetId();
    m_gestureRunning = 1;
    const DWORD gesture = SHRecognizeGesture(m_hWnd, point);
    m_gestureRunning = 0;
    if (!m_hWnd || !m_tree->m_hWnd)
        return;
    Invalidate(FALSE);
    // Rows may have come and gone while the pen was held: find the row again.
    if (gesture == GN_CONTEXTMENU) {
        if (CPropertyItem* row = m_tree->FindItemById(id))
            m_tree->SendNotify(TreeNotifyContextMenu, row);
    }
}

// The keyboard's menu key: the pen is held on the focused row's label, so the row's menu
// opens there as after a tap-and-hold.
void CPropertyTreeList::OnContextMenuKey(LPARAM origin)
{
    // Only the keyboard's request is served. A held pen is reported by OnListTap, so it is ignored
    // here.
    if (origin != kContextMenuFromKeyboard || !m_tree || !m_tree->m_listMode || !m_tree->IsWindowEnabled())
        return;
    CPropertyItem* focused = m_tree->GetFocusedItem();
    if (!focused || !StillThere(focused))
        return;
    // This may scroll, so it comes before y is worked out from the scroll origin.
    m_tree->EnsureVisible(focused);
    const RECT client = GetClientRect();
    const int y = focused->GetLocation().y - m_tree->GetScrollOrigin() + focused->GetHeight() / 2;
    // Looks from the left, every second pixel, for a point off the icons and the splitter, because
    // a press there would send the icon's own notification or start a drag. When no point fits,
    // nothing happens.
    for (int x = 0; x < client.right; x += 2) {
        const POINT point { x, y };
        const int hit = m_tree->HitTest(point, focused);
        if (hit != TreeHitExtra && hit != TreeHitExpand && hit != TreeHitSplitter) {
            PressAndHold(m_hWnd, point);
            return;
        }
    }
}

// Windows sends this in place of the second button-down, so OnLButtonDown has already handled the
// first tap. A closed group in a grid is thus opened by the first tap and closed again by the
// second.
void CPropertyTreeList::OnLButtonDblClk(POINT point)
{
    if (!m_tree || !m_tree->IsWindowEnabled())
        return;
    CPropertyItem* item = m_tree->FindItemAt(point);
    if (!item)
        return;
    if (m_tree->m_listMode) {
        m_tree->SelectItems(nullptr, FALSE);
        m_tree->SetFocusedItem(item);
        // SetFocusedItem leaves the selection bits alone, so the row is selected separately. The
        // notification comes last because its handler may delete the row.
        item->Select(TRUE);
        Invalidate(FALSE);
        m_tree->SendNotify(TreeNotifyDoubleClick, item);
        return;
    }
    const int hit = m_tree->HitTest(point, item);
    if (!item->GetFirstChild() || hit == TreeHitSplitter)
        return;
    switch (hit) {
    case TreeHitExpand:
        m_tree->ToggleExpand(*item, CPropertyTree::Accordion::No);
        break;
    case TreeHitCheck:
        item->Check(!item->IsChecked());
        m_tree->SendNotify(TreeNotifyCheckToggled, item);
        Invalidate(FALSE);
        break;
    case TreeHitValue:
        // A nested row's value cell belongs to its editor, so a double tap there does not open or
        // close the row. A top-level row has no editor, and its value side acts like its label.
        if (!item->IsTopLevel())
            break;
        [[fallthrough]];
    default:
        if (m_tree->FocusRow(item, CPropertyTree::KeepOthers::No))
            m_tree->ToggleExpand(*item, CPropertyTree::Accordion::No);
        break;
    }
}

void CPropertyTreeList::StartSplitterDrag(int x)
{
    // With the capture set, moves and the release still arrive when the pen leaves the window. The
    // bar starts at the splitter and not at the pen, so a tap at 127 on a splitter at 125, without
    // a move, leaves it at 125.
    SetCapture(m_hWnd);
    m_dragging = true;
    m_dragX = x;
    InvertSplitterBar(m_dragX);
}

// Inverting the same pixels twice restores them, so each bar is removed by a second call with the
// same x. At x = 125 it covers pixels 123 to 127.
void CPropertyTreeList::InvertSplitterBar(int x)
{
    WindowDC dc(m_hWnd);
    if (!dc)
        return;
    const RECT client = GetClientRect();
    const RECT bar { x - kSplitterBarHalfWidth, 0, x + kSplitterBarHalfWidth + 1, client.bottom };
    InvertRect(dc.Get(), &bar);
}

void CPropertyTreeList::OnMouseMove(POINT point)
{
    if (!m_dragging)
        return;
    InvertSplitterBar(m_dragX);
    m_dragX = point.x;
    InvertSplitterBar(m_dragX);
}

void CPropertyTreeList::OnLButtonUp(POINT)
{
    if (!m_dragging || !m_tree)
        return;
    // The bar is removed at its last place before the splitter moves. SetSplitter then limits the
    // value, so a release at -30 gives 16, and the editors move after that to match the new
    // column.
    InvertSplitterBar(m_dragX);
    ReleaseCapture();
    m_dragging = false;
    m_tree->SetSplitter(m_dragX);
    m_tree->MoveEditors();
    Invalidate(FALSE);
}

// --- Keys ---------------------------------------------------------------------------------------------

void CPropertyTreeList::OnKeyDown(UINT key)
{
    if (!m_tree || !m_tree->IsWindowEnabled())
        return;
    CPropertyItem* focused = m_tree->GetFocusedItem();
    const bool group = focused && focused->GetFirstChild();
    switch (key) {
    case VK_RETURN:
        if (!focused)
            return;
        // Enter asks the parent before opening the editor, as a tap does.
        if (!focused->IsTopLevel() && !focused->IsReadOnly() && m_tree->SendNotify(TreeNotifyActivating, focused) == 0
            && StillThere(focused))
            focused->Activate();
        // The editor may have run the parent's code, so the row is checked again. The open
        // notification also goes out for groups, read-only rows and rows whose editor was vetoed.
        if (StillThere(focused))
            m_tree->SendNotify(TreeNotifyOpen, focused);
        return;
    // Keys the handheld lacks: they move the focus by a page, as a desktop's list does.
    case VK_PRIOR:
        m_tree->FocusPreviousPage();
        return;
    case VK_NEXT:
        m_tree->FocusNextPage();
        return;
    case VK_HOME:
        m_tree->FocusFirst();
        return;
    case VK_END:
        m_tree->FocusLast();
        return;
    case VK_UP:
        m_tree->FocusPrevious();
        return;
    case VK_DOWN:
        m_tree->FocusNext();
        return;
    // Left closes an open group. On a plain row, a closed group or after a veto it moves the focus
    // up instead. Right mirrors this: it opens a closed group or else moves down.
    case VK_LEFT:
        if (!(group && focused->IsExpanded() && m_tree->ToggleExpand(*focused, CPropertyTree::Accordion::No)))
            m_tree->FocusPrevious();
        return;
    case VK_RIGHT:
        if (!(group && !focused->IsExpanded() && m_tree->ToggleExpand(*focused, CPropertyTree::Accordion::No)))
            m_tree->FocusNext();
        return;
    case VK_SPACE:
        if (focused && !m_tree->m_listMode)
            OnSpace(*focused);
        return;
    default:
        return;
    }
}

// The keyboard's tap on the focused row of a grid: a group opens or closes like an accordion,
// a row opens its editor (a tick box flips), after asking the parent as a tap does.
void CPropertyTreeList::OnSpace(CPropertyItem& focused)
{
    if (focused.IsTopLevel()) {
        if (focused.GetFirstChild())
            m_tree->ToggleExpand(focused, CPropertyTree::Accordion::Yes);
        return;
    }
    // The row already has the focus, so unlike a tap this needs no FocusRow. StillThere guards
    // against a handler that deleted the row while being asked.
    if (focused.IsReadOnly() || m_tree->SendNotify(TreeNotifyActivating, &focused) != 0 || !StillThere(&focused))
        return;
    focused.Activate();
}

// --- Description pane -----------------------------------------------------------------------------

CPropertyTreeInfo::~CPropertyTreeInfo()
{
    DestroyWindow();
}

BOOL CPropertyTreeInfo::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CWnd::Create(AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW), u"", style, rect, parent, id);
}

LRESULT CPropertyTreeInfo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        OnPaint();
        return 0;
    }
    return DefWindowProc(message, wParam, lParam);
}

void CPropertyTreeInfo::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    if (dc) {
        RECT area = GetClientRect();
        FillSolid(dc, area, kFrameGrey);
        DrawEdge(dc, &area, BDR_SUNKENOUTER, BF_RECT);
        InflateRect(&area, -kInfoInset, -kInfoInset);
        const bool enabled = m_tree && m_tree->IsWindowEnabled();
        SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        SetBkMode(dc, TRANSPARENT);
        CPropertyItem* focused = m_tree ? m_tree->GetFocusedItem() : nullptr;
        const std::u16string label = focused ? focused->GetLabel() : std::u16string();
        RECT line = area;
        {
            SelectedObject font(dc, GetBoldFont());
            // DT_CALCRECT draws nothing and shrinks the rectangle to the text. The right edge is
            // then put back to the pane's, while the measured bottom stays: a label 16 high
            // starting at 4 puts the description's top at 20.
            DrawText(dc, label, &line, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
            line.right = area.right;
            DrawText(dc, label, &line, DT_SINGLELINE | DT_NOPREFIX);
        }
        if (focused) {
            SelectedObject font(dc, GetNormalFont());
            RECT below { area.left, line.bottom, area.right, area.bottom };
            std::u16string description = focused->GetDescription();
            DrawTextFitted(dc, description, &below, DT_WORDBREAK | DT_NOPREFIX, FALSE);
        }
    }
    EndPaint(m_hWnd, &paint);
}
