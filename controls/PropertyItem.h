#pragma once
// CPropertyItem: one row of the property tree. It draws itself in grid mode (label, splitter,
// value cell) and in list mode (icons, one or two lines of text); the item kinds add a value
// and an editor through the virtual operations.

#include "controls/PaintLayers.h"
#include "platform/core/Types.h"
#include "platform/ui/Gdi.h"

#include <array>
#include <cstdint>
#include <string>

class CPropertyTree;

// An item's value: numbers, colours and flags, or a pointer to text or a number that the
// item owns. Wide enough for a pointer.
using PropertyValue = std::intptr_t;

// The list icons that list rows name by index (m_iconIndex, m_rightIconIndex); the main view
// fills and empties them. Not owned here.
inline constexpr int kListIconCount = 9;
extern std::array<HBITMAP, kListIconCount> ListIconBitmaps;

// State bits.
inline constexpr UINT PropertyItemSelected = 0x01;
inline constexpr UINT PropertyItemExpanded = 0x02;
inline constexpr UINT PropertyItemCheckBox = 0x04;
inline constexpr UINT PropertyItemChecked = 0x08;
inline constexpr UINT PropertyItemReadOnly = 0x20;

// Row height of an item that belongs to no tree.
inline constexpr int kDefaultRowHeight = 21;

// The fill of a selected row's label, by which a picture of the screen shows the selection.
COLORREF SelectedRowFill();

class CPropertyItem {
public:
    CPropertyItem();
    virtual ~CPropertyItem() = default;
    CPropertyItem(const CPropertyItem&) = delete;
    CPropertyItem& operator=(const CPropertyItem&) = delete;

    // List mode: icons drawn at the left edge and the right end (-1: none), and a label that
    // wraps instead of staying on one line. Hosts write them directly.
    int m_iconIndex = -1;
    int m_rightIconIndex = -1;
    BYTE m_wrapLabel = 0;

    // --- The kinds' operations --------------------------------------------------------
    // Draws the value: graphics on the background layer, text on the text layer (doubled on
    // a VGA screen, see PaintLayers.h). valueRect is in list-window coordinates.
    virtual void DrawValue(HDC background, const RECT& valueRect, HDC text);
    // The owning tree's row height; kDefaultRowHeight without one.
    virtual int GetHeight();
    virtual PropertyValue GetValue();
    virtual void SetValue(PropertyValue value);
    // Moves the editor over the value rectangle.
    virtual void OnMove();
    // Brings the editor in line with the value.
    virtual void OnRefresh();
    // Reads the editor back and hides it.
    virtual void OnCommit();
    // Opens the editor.
    virtual void OnActivate();

    // --- Texts and id -------------------------------------------------------------------
    void SetLabel(const std::u16string& label);
    void SetDescription(const std::u16string& description);
    const std::u16string& GetLabel() const { return m_label; }
    const std::u16string& GetDescription() const { return m_description; }
    // The label as last drawn in list mode ("..." when it did not fit).
    const std::u16string& GetDisplayLabel() const { return m_displayLabel; }
    void SetId(UINT id) { m_id = id; }
    UINT GetId() const { return m_id; }

    // --- Links ----------------------------------------------------------------------------
    CPropertyItem* GetParent() const { return m_parent; }
    CPropertyItem* GetNextSibling() const { return m_nextSibling; }
    CPropertyItem* GetFirstChild() const { return m_firstChild; }
    CPropertyItem* GetNextRow() const { return m_nextRow; }
    CPropertyTree* GetOwner() const { return m_owner; }
    // The tree's linking setters.
    void SetParent(CPropertyItem* parent) { m_parent = parent; }
    void SetNextSibling(CPropertyItem* sibling) { m_nextSibling = sibling; }
    void SetFirstChild(CPropertyItem* child) { m_firstChild = child; }
    void SetNextRow(CPropertyItem* row) { m_nextRow = row; }
    void SetOwner(CPropertyTree* owner) { m_owner = owner; }

    // --- State -----------------------------------------------------------------------------
    // Each sets or clears its bit without repainting.
    void Expand(BOOL expand = TRUE) { SetState(PropertyItemExpanded, expand); }
    void Select(BOOL select = TRUE) { SetState(PropertyItemSelected, select); }
    void Check(BOOL check = TRUE) { SetState(PropertyItemChecked, check); }
    void ShowCheckBox(BOOL show = TRUE) { SetState(PropertyItemCheckBox, show); }
    void ReadOnly(BOOL readOnly = TRUE) { SetState(PropertyItemReadOnly, readOnly); }
    BOOL IsExpanded() const { return HasState(PropertyItemExpanded); }
    BOOL IsSelected() const { return HasState(PropertyItemSelected); }
    BOOL IsChecked() const { return HasState(PropertyItemChecked); }
    BOOL IsCheckBoxVisible() const { return HasState(PropertyItemCheckBox); }
    BOOL IsReadOnly() const { return HasState(PropertyItemReadOnly); }
    UINT GetState() const { return m_state; }
    BOOL IsActive() const { return m_active; }
    // The parent is the owning tree's root.
    BOOL IsTopLevel() const;
    // GetHeight plus, when expanded, the total heights of the children.
    int GetTotalHeight();

    // --- Editing -------------------------------------------------------------------------------
    void Activate();
    // Ends the activation; the first call of an activation commits the editor, tells the
    // tree's parent (-1105) and refreshes the items from this one down.
    void CommitChanges();

    // --- Geometry of the last layout -------------------------------------------------------
    // Content coordinates (list-window y plus the scroll origin), except the value rectangle,
    // which is in list-window coordinates.
    POINT GetLocation() const { return m_location; }
    const RECT& GetValueRect() const { return m_valueRect; }
    const RECT& GetExpandRect() const { return m_expandRect; }
    const RECT& GetCheckRect() const { return m_checkRect; }
    const RECT& GetRightIconRect() const { return m_rightIconRect; }

    // Places the row at content position (x, y): its location, value rectangle and hit
    // rectangles. The tree calls it for every shown row whenever the rows change or paint.
    void Place(int x, int y, const RECT& listRect);
    // Draws the row as last placed (not its children).
    void DrawRow(HDC background, const RECT& listRect, HDC text);
    // Draws the item and its shown children at (x, y), entering them in the tree's row list;
    // returns the height drawn. An item of no tree draws nothing and returns 0.
    int DrawItem(HDC background, const RECT& listRect, HDC text, int x, int y);

protected:
    void SetState(UINT bits, BOOL on) { m_state = on ? (m_state | bits) : (m_state & ~bits); }
    BOOL HasState(UINT bits) const { return (m_state & bits) == bits ? TRUE : FALSE; }
    bool IsListMode() const;
    int Splitter() const;
    int Origin() const;

private:
    RECT LabelRect(const RECT& listRect) const;
    void DrawExpandBox(HDC background) const;
    void DrawListIcon(HDC background, int index, int x, int y) const;
    void DrawLabel(HDC background, const RECT& labelRect, HDC text);
    void DrawGridLabel(const RECT& textRect, const RECT& measured, HDC text) const;
    void DrawListText(HDC background, const RECT& labelRect, int measuredHeight, HDC text);
    void DrawSeparator(HDC background, const RECT& listRect) const;

    OwnedGdiObject m_selectionBrush;
    std::u16string m_displayLabel;
    std::u16string m_displayDescription;
    CPropertyTree* m_owner = nullptr;
    std::u16string m_label;
    std::u16string m_description;
    POINT m_location {};
    RECT m_valueRect {};
    UINT m_id = 0;
    UINT m_state = 0;
    BOOL m_active = FALSE;
    BOOL m_committed = FALSE;
    RECT m_expandRect {};
    RECT m_checkRect {};
    RECT m_rightIconRect {};
    CPropertyItem* m_parent = nullptr;
    CPropertyItem* m_nextSibling = nullptr;
    CPropertyItem* m_firstChild = nullptr;
    CPropertyItem* m_nextRow = nullptr;
};
