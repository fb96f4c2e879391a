/*
 * Lays out and draws the rows of a tree, in a grid look or a list look, and runs the opening and
 * closing of a row's editor. Place works out a row's position and rectangles and stores them;
 * DrawRow only reads them, so a row has to be placed before it is drawn. Vertical positions are
 * stored as content coordinates and turned into window ones by taking off the scroll origin,
 * except for the value rectangle, which is stored in window coordinates. Shapes and icons go to
 * the background layer and text to the text layer, so clipping has to be applied to both.
 */
#include "controls/PropertyItem.h"

#include "controls/DrawingHelpers.h"
#include "controls/PropertyTree.h"
#include "controls/ScreenMetrics.h"

#include <optional>

// The handles start out null, so rows show no icon until the array is filled.
std::array<HBITMAP, kListIconCount> ListIconBitmaps {};

namespace {

// Columns and offsets of a row, in pixels.
constexpr int kIndent = 16;              // the left column; also the indent of nested rows
constexpr int kTextInset = 5;            // text starts this far into the label rectangle
constexpr int kValueGap = 5;             // the value cell starts this far right of the splitter
constexpr int kCheckBoxShift = 24;       // text moves right past a check box
constexpr int kCheckBoxLeft = 5;
constexpr int kCheckBoxSize = 14;
constexpr int kExpandBoxLeft = 4;
constexpr int kExpandBoxSize = 9;
constexpr int kExpandHitRight = 12;
constexpr int kRightIconReserve = 16;    // the label keeps clear of the right icon
constexpr COLORREF kGroupBand = RGB(0xDC, 0xDC, 0xDC);
constexpr COLORREF kListLabelBand = RGB(0xEA, 0xEA, 0xEA);
constexpr COLORREF kListSeparator = RGB(100, 100, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kIconTransparent = RGB(255, 0, 0);
constexpr double kSelectionFrameLighten = 0.2;
constexpr double kSelectionFillLighten = 0.75;
constexpr std::u16string_view kDescriptionIndent = u"   ";

// Returns null for an index outside 0 to 8, which covers the -1 of a row without an icon, and for
// an empty slot; callers take null to mean "no icon".
HBITMAP ListIcon(int index)
{
    if (index < 0 || index >= kListIconCount)
        return nullptr;
    return ListIconBitmaps[std::size_t(index)];
}

SIZE BitmapSize(HBITMAP bitmap)
{
    BITMAP description;
    if (!bitmap || !GetObject(bitmap, sizeof(description), &description))
        return SIZE { 0, 0 };
    return SIZE { description.bmWidth, description.bmHeight };
}

// Paints every second pixel: a length of 5 sets x, x + 2 and x + 4, and a length of zero or less
// sets nothing.
void DottedLine(HDC dc, int x, int y, int length, COLORREF color)
{
    for (int i = 0; i < length; i += 2)
        SetPixel(dc, x + i, y, color);
}

// Clips both layers to a rectangle for a scope.
class LayerClip final {
public:
    LayerClip(HDC background, HDC text, const RECT& rect) : m_background(background), m_text(text)
    {
        IntersectClipRect(background, rect.left, rect.top, rect.right, rect.bottom);
        ClipTextLayer(text, rect);
    }
    ~LayerClip()
    {
        // Removes the whole clip region instead of restoring an earlier one, so these scopes must
        // not be nested: the end of an inner one would leave the outer one unclipped.
        SelectClipRgn(m_background, nullptr);
        SelectClipRgn(m_text, nullptr);
    }
    LayerClip(const LayerClip&) = delete;
    LayerClip& operator=(const LayerClip&) = delete;

private:
    HDC m_background;
    HDC m_text;
};

}  // namespace

COLORREF SelectedRowFill()
{
    return LightenColor(GetSysColor(COLOR_HIGHLIGHT), kSelectionFillLighten);
}

CPropertyItem::CPropertyItem()
    : m_selectionBrush(CreateSolidBrush(LightenColor(GetSysColor(COLOR_HIGHLIGHT), kSelectionFrameLighten)))
{
}

void CPropertyItem::DrawValue(HDC, const RECT&, HDC) {}

int CPropertyItem::GetHeight()
{
    return m_owner ? m_owner->GetRowHeight() : kDefaultRowHeight;
}

PropertyValue CPropertyItem::GetValue()
{
    return 0;
}

void CPropertyItem::SetValue(PropertyValue) {}
void CPropertyItem::OnMove() {}
void CPropertyItem::OnRefresh() {}
void CPropertyItem::OnCommit() {}
void CPropertyItem::OnActivate() {}

void CPropertyItem::SetLabel(const std::u16string& label)
{
    m_label = label;
    // Until the next paint in list mode stores the fitted text, the display label is the full one.
    m_displayLabel = label;
}

void CPropertyItem::SetDescription(const std::u16string& description)
{
    m_description = description;
    m_displayDescription = description;
}

BOOL CPropertyItem::IsTopLevel() const
{
    return m_owner && m_parent == m_owner->GetRootItem() ? TRUE : FALSE;
}

int CPropertyItem::GetTotalHeight()
{
    // A closed item counts only itself. An open one of height 21 with two closed children of 21
    // gives 63.
    int height = GetHeight();
    if (IsExpanded()) {
        for (CPropertyItem* child = m_firstChild; child; child = child->m_nextSibling)
            height += child->GetTotalHeight();
    }
    return height;
}

void CPropertyItem::Activate()
{
    // The flags are set before the editor opens, because the editors' message handlers ask
    // IsActive; clearing m_committed lets the next CommitChanges through.
    m_active = TRUE;
    m_committed = FALSE;
    OnActivate();
}

void CPropertyItem::CommitChanges()
{
    // Cleared before OnCommit, because hiding an editor can take the focus from it, and its
    // focus-loss handler calls CommitChanges again while the item is active.
    m_active = FALSE;
    if (m_committed)
        return;
    m_committed = TRUE;
    OnCommit();
    // Taken before the notification, since m_owner can't be read any more once the item has been
    // deleted.
    CPropertyTree* tree = m_owner;
    if (!tree)
        return;
    tree->SendNotify(TreeNotifyValueChanged, this);
    // The parent may have deleted the item while it was told.
    if (tree->OwnsItem(this))
        tree->RefreshItems(this);
}

bool CPropertyItem::IsListMode() const
{
    return m_owner && m_owner->m_listMode;
}

int CPropertyItem::Splitter() const
{
    return m_owner ? m_owner->GetSplitter() : 0;
}

int CPropertyItem::Origin() const
{
    return m_owner ? m_owner->GetScrollOrigin() : 0;
}

// --- Layout ---------------------------------------------------------------------------------

RECT CPropertyItem::LabelRect(const RECT& listRect) const
{
    const int height = const_cast<CPropertyItem*>(this)->GetHeight();
    const int top = m_location.y - Origin();
    // One pixel is left free above and below: a row of height 21 at content y 42 with origin 10
    // starts at window y 32, and its label runs from 33 to 52. A top-level row has no value cell,
    // so its label takes the full width.
    return RECT { m_location.x + kIndent, top + 1, IsTopLevel() ? listRect.right : Splitter(), top + height - 1 };
}

void CPropertyItem::Place(int x, int y, const RECT& listRect)
{
    const int height = GetHeight();
    const int middle = y + height / 2;
    // Has to be stored before LabelRect is called, which reads it.
    m_location = POINT { x, y };
    const int top = y - Origin();
    m_valueRect = RECT { Splitter() + kValueGap, top, listRect.right, top + height - 1 };
    const RECT label = LabelRect(listRect);

    // Children come before an icon, the same choice as in DrawRow. Each hit rectangle is emptied
    // first, so that a mark the row no longer has leaves no old hit area behind.
    SetRectEmpty(&m_expandRect);
    if (m_firstChild) {
        m_expandRect = RECT { kExpandBoxLeft, middle - 6, kExpandHitRight, middle + 2 };
    } else if (IsListMode() && ListIcon(m_iconIndex)) {
        const SIZE icon = BitmapSize(ListIcon(m_iconIndex));
        m_expandRect = RECT { 0, y, icon.cx, y + icon.cy };
    }

    SetRectEmpty(&m_checkRect);
    if (IsCheckBoxVisible()) {
        const int left = label.left + kCheckBoxLeft;
        m_checkRect = RECT { left, middle - 6, left + kCheckBoxSize, middle + 8 };
    }

    SetRectEmpty(&m_rightIconRect);
    // The label is tested too, because the right icon is drawn along with the label and a row
    // without one shows no icon.
    if (IsListMode() && !m_label.empty() && ListIcon(m_rightIconIndex)) {
        const SIZE icon = BitmapSize(ListIcon(m_rightIconIndex));
        m_rightIconRect = RECT { label.right - icon.cx, y, label.right, y + icon.cy };
    }
}

// --- Drawing ----------------------------------------------------------------------------------

int CPropertyItem::DrawItem(HDC background, const RECT& listRect, HDC text, int x, int y)
{
    if (!m_owner)
        return 0;
    return m_owner->WalkRows(*this, x, y, [&](CPropertyItem& row) { row.DrawRow(background, listRect, text); });
}

void CPropertyItem::DrawRow(HDC background, const RECT& listRect, HDC text)
{
    const int height = GetHeight();
    const int origin = Origin();
    const int y = m_location.y;
    // Skips rows wholly outside the visible part. With origin 100 and a list 200 high, a row of
    // height 21 is drawn for y from 79 to 300.
    if (y + height < origin || y > origin + (listRect.bottom - listRect.top))
        return;
    const RECT label = LabelRect(listRect);
    const bool topLevel = IsTopLevel();
    const bool listMode = IsListMode();

    if (topLevel && !listMode)
        FillSolid(background, RECT { listRect.left, label.top, listRect.right + 1, label.bottom }, kGroupBand);
    else if (topLevel)
        FillSolid(background, RECT { label.left, label.top, label.right + 1, label.bottom }, kWhite);

    if (m_firstChild)
        DrawExpandBox(background);
    else if (listMode && ListIcon(m_iconIndex))
        DrawListIcon(background, m_iconIndex, listRect.left, label.top);
    {
        // The clip ends with this block; if it lasted longer, it would cut the separator and the
        // value cell down to the label's area. Top-level rows go without it.
        std::optional<LayerClip> clip;
        if (!topLevel)
            clip.emplace(background, text, label);
        if (!m_label.empty())
            DrawLabel(background, label, text);
        // Drawn after the label, whose selection fill would otherwise cover the box.
        if (IsCheckBoxVisible()) {
            RECT box = m_checkRect;
            OffsetRect(&box, 0, -origin);
            DrawFrameControl(background, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (IsChecked() ? DFCS_CHECKED : 0));
        }
    }
    DrawSeparator(background, listRect);
    if (topLevel)
        return;
    const int splitter = Splitter();
    DrawLine(background, splitter, label.top, splitter, label.bottom, GetSysColor(COLOR_BTNSHADOW));
    DrawLine(background, splitter + 1, label.top, splitter + 1, label.bottom, GetSysColor(COLOR_BTNHIGHLIGHT));
    // Keeps a kind's DrawValue from painting over the label or the neighbouring rows.
    LayerClip clip(background, text, m_valueRect);
    DrawValue(background, m_valueRect, text);
}

// A 9x9 box with a minus, and a plus while the group is closed.
void CPropertyItem::DrawExpandBox(HDC background) const
{
    const int x = kExpandBoxLeft;
    const int y = m_location.y - Origin() + const_cast<CPropertyItem*>(this)->GetHeight() / 2 - 6;
    const RECT box { x, y, x + kExpandBoxSize, y + kExpandBoxSize };
    // A top-level row lets its band show through the box.
    if (!IsTopLevel())
        FillSolid(background, box, kWhite);
    FrameRect(background, &box, GetSysColorBrush(COLOR_BTNSHADOW));
    DrawLine(background, x + 2, y + 4, x + 7, y + 4, kBlack);
    if (!IsExpanded())
        DrawLine(background, x + 4, y + 2, x + 4, y + 7, kBlack);
}

void CPropertyItem::DrawListIcon(HDC background, int index, int x, int y) const
{
    HBITMAP icon = ListIcon(index);
    const SIZE size = BitmapSize(icon);
    TransparentImage(background, x, y, size.cx, size.cy, icon, 0, 0, size.cx, size.cy, kIconTransparent);
}

void CPropertyItem::DrawLabel(HDC background, const RECT& labelRect, HDC text)
{
    RECT textRect = labelRect;
    textRect.left += kTextInset;
    if (IsCheckBoxVisible())
        OffsetRect(&textRect, kCheckBoxShift, 0);
    const bool listMode = IsListMode();
    // Selected before measuring, as the measured size depends on the font.
    SelectedObject font(text, IsTopLevel() && !listMode ? GetBoldFontScaled() : GetNormalFontScaled());
    SetTextColor(text, GetSysColor(COLOR_BTNTEXT));
    SetBkMode(text, TRANSPARENT);
    RECT measured = textRect;
    DrawLayerText(text, m_label, &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    // The band is filled before the selection, so that a selected row shows the selection colour
    // over it.
    if (listMode)
        FillSolid(background, RECT { labelRect.left, textRect.top, labelRect.right, measured.bottom }, kListLabelBand);
    if (IsSelected()) {
        const RECT selection { kIndent, labelRect.top, labelRect.right, labelRect.bottom };
        FillSolid(background, selection, SelectedRowFill());
        FrameRect(background, &selection, m_selectionBrush.Get());
    }
    if (m_owner && !m_owner->IsWindowEnabled())
        SetTextColor(text, GetSysColor(COLOR_GRAYTEXT));
    if (listMode)
        DrawListText(background, labelRect, measured.bottom - measured.top, text);
    else
        DrawGridLabel(textRect, measured, text);
}

// The label in the measured width and the row's height, so that it is centred vertically.
void CPropertyItem::DrawGridLabel(const RECT& textRect, const RECT& measured, HDC text) const
{
    // Measuring shrinks the rectangle to the text's own height, so top and bottom come from
    // textRect again; DT_VCENTER works only together with DT_SINGLELINE.
    RECT line { measured.left, textRect.top, measured.right, textRect.bottom };
    DrawLayerText(text, m_label, &line, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// The label, fitted afresh from the full label on every paint (so a row grows again when the
// window widens), an optional grey second line, and the right icon.
void CPropertyItem::DrawListText(HDC background, const RECT& labelRect, int measuredHeight, HDC text)
{
    // Zero means no second line. Otherwise its height is taken off the label's: with a label from
    // 33 to 72 and a measured height of 16, the label text gets 33 to 56 and the description 56 to
    // 72.
    const int secondLine = !m_description.empty() && m_owner && m_owner->GetLinesPerRow() > 1 ? measuredHeight : 0;
    RECT textRect = labelRect;
    textRect.left += kTextInset;
    textRect.bottom -= secondLine;
    HBITMAP rightIcon = ListIcon(m_rightIconIndex);
    if (rightIcon)
        textRect.right -= kRightIconReserve;
    SetTextColor(text, GetSysColor(COLOR_BTNTEXT));
    // A copy, because the fitting call writes the shortened text back; passing m_label itself
    // would lose the full text for later, wider paints.
    std::u16string shown = m_label;
    DrawLayerTextFitted(text, shown, textRect, DT_NOPREFIX | (m_wrapLabel ? DT_WORDBREAK : DT_SINGLELINE), TRUE);
    m_displayLabel = shown;
    if (secondLine > 0) {
        const RECT band { textRect.left, textRect.bottom, textRect.right, textRect.bottom + secondLine };
        SelectedObject font(text, GetSmallFontScaled());
        SetTextColor(text, GetSysColor(COLOR_GRAYTEXT));
        std::u16string description = std::u16string(kDescriptionIndent) + m_displayDescription;
        DrawLayerTextFitted(text, description, band, DT_WORDBREAK | DT_NOPREFIX, FALSE);
    }
    if (rightIcon) {
        // The same horizontal position as the hit rectangle set in Place.
        const SIZE size = BitmapSize(rightIcon);
        DrawListIcon(background, m_rightIconIndex, labelRect.right - size.cx, labelRect.top);
    }
}

void CPropertyItem::DrawSeparator(HDC background, const RECT& listRect) const
{
    const int y = m_location.y - Origin();
    if (IsListMode())
        DottedLine(background, 0, y, listRect.right + 1, kListSeparator);
    else
        DottedLine(background, kIndent, y, listRect.right - 15, GetSysColor(COLOR_BTNSHADOW));
}
