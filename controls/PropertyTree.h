#pragma once
// CPropertyTree: the list-and-grid control. As a property grid it shows label and value rows
// under bold groups that open like an accordion, with a splitter, editors over the value
// cells and a description pane; in list mode (m_listMode) it shows the feed, headline and
// download lists. It speaks to its parent only through WM_NOTIFY (PropertyTreeNotify).
//
// The tree owns its items. Every walk over the shown rows (painting, hit testing, focus
// moves, scrolling) goes through WalkRows, and the row list it leaves behind is rebuilt
// whenever rows come, go, open or close, so it never names a deleted item.

#include "controls/PaintLayers.h"
#include "controls/PropertyItem.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Wnd.h"

#include <functional>
#include <memory>
#include <vector>

// Window style of the tree: without it the tree sends no notification at all.
inline constexpr DWORD PTS_NOTIFY = 0x0001;

// The list window hands a WM_COMMAND of an editor control back to that control as this
// message (same parameters), so an item that is its own editor window sees its notifications.
inline constexpr UINT OCM_COMMAND = 0xBC00 + 0x0111;

// Notification codes (PropertyTreeNotify::hdr.code); a non-zero reply vetoes where noted.
inline constexpr int TreeNotifyInserted = -1101;
inline constexpr int TreeNotifyDeleting = -1102;       // veto: the item and its subtree stay
inline constexpr int TreeNotifyValueChanged = -1105;
inline constexpr int TreeNotifyOpen = -1106;
inline constexpr int TreeNotifyFocusChanged = -1107;
inline constexpr int TreeNotifyExpanding = -1108;      // veto: the group keeps its state
inline constexpr int TreeNotifySplitterDrag = -1109;   // internal, never delivered
inline constexpr int TreeNotifyActivating = -1110;     // veto: the editor stays closed
inline constexpr int TreeNotifyCheckToggled = -1112;
inline constexpr int TreeNotifyExtraTap = -1113;
inline constexpr int TreeNotifyContextMenu = -1114;
// Common codes that SendNotify takes: a click (never delivered) and a double click (-1106).
inline constexpr int TreeNotifyClick = -2;
inline constexpr int TreeNotifyDoubleClick = -3;

// Hit-test results.
inline constexpr int TreeHitNothing = 1;
inline constexpr int TreeHitLabel = 50;
inline constexpr int TreeHitSplitter = 51;
inline constexpr int TreeHitExpand = 52;
inline constexpr int TreeHitValue = 53;
inline constexpr int TreeHitCheck = 54;
inline constexpr int TreeHitExtra = 55;

// lParam of WM_NOTIFY from the tree; wParam is the tree's control id.
struct PropertyTreeNotify {
    NMHDR hdr;                      // hwndFrom: the tree; idFrom: the item's id; code
    CPropertyItem* item = nullptr;
};

// Control ids of the tree's children.
inline constexpr UINT kPropertyTreeListId = 100;
inline constexpr UINT kPropertyTreeInfoId = 65535;

class CPropertyTree;

// The list window: paints the rows, scrolls and takes the pen and the keys.
class CPropertyTreeList final : public CWnd {
public:
    CPropertyTreeList() = default;
    ~CPropertyTreeList() override;

    BOOL Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    void SetTree(CPropertyTree* tree) { m_tree = tree; }
    // Range 0 ... the height of all shown rows plus one, page = client height + 1; brings
    // the origin back inside the range and re-clamps the splitter.
    void UpdateScrollRange();
    // Stops the list from drawing while a pane fills it.
    BYTE m_suspendPaint = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnPaint();
    void OnSize(int width, int height);
    void OnVScroll(WORD code, int thumb);
    void OnLButtonDown(POINT point);
    void OnLButtonDblClk(POINT point);
    void OnMouseMove(POINT point);
    void OnLButtonUp(POINT point);
    void OnKeyDown(UINT key);
    void OnSpace(CPropertyItem& focused);
    void DrawFocusFrame(HDC dc, const RECT& client);
    void OnContextMenuKey(LPARAM origin);
    void OnListTap(CPropertyItem* item, int hit, POINT point);
    void TapGridGroup(CPropertyItem& item);
    void TapRow(CPropertyItem* item, int hit);
    void StartSplitterDrag(int x);
    void InvertSplitterBar(int x);
    // The tree window still exists and the item is still one of its items.
    bool StillThere(const CPropertyItem* item) const;

    BYTE m_gestureRunning = 0;
    CPropertyTree* m_tree = nullptr;
    CPaintLayers m_layers;
    int m_dragX = 0;
    bool m_dragging = false;
};

// The description pane: the focused row's label and description.
class CPropertyTreeInfo final : public CWnd {
public:
    CPropertyTreeInfo() = default;
    ~CPropertyTreeInfo() override;

    BOOL Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    void SetTree(CPropertyTree* tree) { m_tree = tree; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnPaint();
    CPropertyTree* m_tree = nullptr;
};

class CPropertyTree final : public CWnd {
public:
    CPropertyTree();
    ~CPropertyTree() override;

    // List behaviour; hosts set it right after Create.
    BOOL m_listMode = FALSE;

    BOOL Create(DWORD style, const RECT& rect, HWND parent, UINT id);

    // --- Items --------------------------------------------------------------------------
    // Links the item as a child of the parent (the root when null): index 0 puts it first,
    // -1 or an index at or beyond the number of children last. Gives it the next id, tells
    // the parent (-1101) and refreshes. Returns the item, or null for a null item or a parent
    // that is not an item of this tree (the item is then deleted).
    CPropertyItem* InsertItem(std::unique_ptr<CPropertyItem> item, CPropertyItem* parent = nullptr, int index = -1);
    template <class Kind>
    Kind* InsertItem(std::unique_ptr<Kind> item, CPropertyItem* parent = nullptr, int index = -1)
    {
        Kind* kind = item.get();
        return InsertItem(std::unique_ptr<CPropertyItem>(std::move(item)), parent, index) ? kind : nullptr;
    }
    void DeleteItem(CPropertyItem* item);
    // Every child of the root (each may be kept by its veto); the next id starts at 1 again.
    void DeleteAllItems();
    // Deletes the item (null: the root's children) and its subtree unless the parent vetoes
    // (-1102). Returns whether the item is gone; an item keeps itself while a vetoed child
    // is left under it.
    BOOL DestroyItem(CPropertyItem* item);
    CPropertyItem* GetRootItem() { return &m_root; }
    CPropertyItem* GetFocusedItem() const { return m_focusedItem; }
    // Focuses the item (or nothing), opens its collapsed ancestors, scrolls it into view and
    // repaints; no notification, selection bits unchanged.
    void SetFocusedItem(CPropertyItem* item);
    // Opens the row's collapsed ancestors and scrolls it into view when its top lies above
    // the window or within the last row height of it (leaving one row height free below).
    void EnsureVisible(CPropertyItem* item);
    // FALSE clears the selected bit of the start item (null: the root) and its subtree;
    // TRUE sets it on the start item only.
    void SelectItems(CPropertyItem* start, BOOL select);
    CPropertyItem* FindItemById(UINT id);
    // Whether the item is one of this tree's items (compares addresses only).
    bool OwnsItem(const CPropertyItem* item) const;

    // Depth-first over start (null: the root, which is not visited itself) and its
    // descendants; a callback result of 0 stops the walk and gives FALSE.
    using EnumItemsProc = BOOL (*)(CPropertyTree* tree, CPropertyItem* item, LPARAM parameter);
    BOOL EnumItems(CPropertyItem* start, EnumItemsProc callback, LPARAM parameter);

    // --- Rows -----------------------------------------------------------------------------------
    // The one walk over the rows shown under start: places each row at its content
    // position, enters it in the row list and hands it to the visitor. Returns the height.
    using RowVisitor = std::function<void(CPropertyItem&)>;
    int WalkRows(CPropertyItem& start, int x, int y, const RowVisitor& visit);
    // Places every shown row again and rebuilds the row list; returns their total height.
    int RebuildRowList(const RowVisitor& visit = {});
    CPropertyItem* GetFirstRow() const { return m_firstRow; }
    CPropertyItem* GetFirstVisible() const;
    bool IsRowShown(const CPropertyItem* item) const;

    int HitTest(POINT point, CPropertyItem* item = nullptr) const;
    CPropertyItem* FindItemAt(POINT point) const;

    void FocusFirst();
    void FocusLast();
    void FocusPrevious();
    void FocusNext();
    // Page Down and Page Up, as a list control pages: the focus goes to the last (first) row
    // wholly shown, or a page of whole rows further on when it is there already, and the view
    // follows with a whole row at the top and never an empty row past the end.
    void FocusNextPage();
    void FocusPreviousPage();

    // --- Layout and options --------------------------------------------------------------
    // max(x, 16), but at most the client width - 16 when the client area is not empty.
    void SetSplitter(int x);
    int GetSplitter() const { return m_splitter; }
    // Row height = n x the bold font's text height + 2, at least 18.
    void SetLinesPerRow(int lines);
    int GetLinesPerRow() const { return m_linesPerRow; }
    int GetRowHeight() const { return m_rowHeight; }
    void ShowDescription(BOOL show);
    // Height of the description pane in pixels (50 unless a host sets another).
    void SetDescriptionHeight(int height);
    int GetDescriptionHeight() const { return m_descriptionHeight; }
    int GetScrollOrigin() const { return m_scrollOrigin; }
    // Scrolls as thumb tracking does: clamped into the scroll range, never below 0.
    void ScrollTo(int origin);
    // Stores the flag and disables the parent window while it is set.
    void DisableInput(BOOL disable);

    // --- Refresh and notifications -----------------------------------------------------
    void MoveEditors();
    void RefreshItems(CPropertyItem* start = nullptr);
    void RefreshWindows();
    LRESULT SendNotify(int code, CPropertyItem* item);

    CPropertyTreeList& GetListWindow() { return m_list; }
    CPropertyTreeInfo& GetInfoWindow() { return m_info; }

    // Opens or closes a group after asking the parent (-1108); in the accordion every other
    // open group closes first. FALSE when vetoed.
    enum class Accordion { No, Yes };
    BOOL ToggleExpand(CPropertyItem& item, Accordion accordion);
    // After a group closed: drops the focus when its row is no longer shown.
    void CheckFocus();
    // Clears the selection as a focus move does, focuses and selects the row, repaints and
    // sends -1107 when the focus changed. FALSE when the row went during the notification.
    enum class KeepOthers { No, Yes };
    BOOL FocusRow(CPropertyItem* item, KeepOthers keepOthers);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT OnCreate();
    void OnDestroy();
    void Layout();
    void LinkChild(CPropertyItem& item, CPropertyItem& parent, int index);
    void Unlink(CPropertyItem& item);
    void Release(CPropertyItem* item);
    void AppendRow(CPropertyItem& item);
    RECT ListClientRect() const;
    int ListClientHeight() const;
    void MoveFocusTo(CPropertyItem* row);
    enum class Paging { Down, Up };
    void FocusPage(Paging direction);
    CPropertyItem* PageTarget(Paging direction);
    // The origin moved down to a whole row at the top, and up so that less than a row is left
    // empty below the last row.
    int WholeRowOrigin(int origin) const;
    int RowTopAtOrAfter(int y) const;
    // The list window's height in pixels (ListClientHeight is one more, as the scroll bar counts).
    int ShownHeight() const;
    static BOOL EnumFrom(CPropertyTree* tree, CPropertyItem* item, EnumItemsProc callback, LPARAM parameter);

    CPropertyTreeList m_list;
    CPropertyTreeInfo m_info;
    BOOL m_showDescription = TRUE;
    int m_descriptionHeight = 50;
    CPropertyItem m_root;
    CPropertyItem* m_firstRow = nullptr;
    CPropertyItem* m_lastRow = nullptr;
    CPropertyItem* m_focusedItem = nullptr;
    int m_splitter = 125;
    int m_scrollOrigin = 0;
    UINT m_nextId = 1;
    int m_linesPerRow = 1;
    int m_rowHeight = kDefaultRowHeight;
    BOOL m_inputDisabled = FALSE;
    // Set when the window gets WM_DESTROY: its parent may be going too, so nothing is sent.
    bool m_destroying = false;
    std::vector<std::unique_ptr<CPropertyItem>> m_items;

    friend class CPropertyTreeList;
};
