// The kinds drawn in the cell and edited without a child control: path, check, colour and
// static, and the drawing the value cells share. The kinds with a child control are in
// PropertyItemEditors.cpp.

#include "controls/PropertyItemKinds.h"

#include "controls/FileChooserDlg.h"
#include "controls/PaintLayers.h"
#include "controls/PropertyTree.h"
#include "controls/ScreenMetrics.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kCheckOn = RGB(0, 255, 0);
constexpr COLORREF kButtonFace = RGB(0xC6, 0xC6, 0xC6);

// The path's "..." button and the room its text leaves for it.
constexpr int kButtonWidth = 25;
constexpr int kButtonInset = 2;
// The button spans from 27 to 2 pixels off the cell's right edge, so text that ends 30 pixels off
// it keeps a gap of three.
constexpr int kButtonTextReserve = 30;
// Insets of the check square: the "on" fill, the "off" fill and the edge.
constexpr int kCheckOnInset = 6;
constexpr int kSquareInset = 2;

// The palette window and its parts.
constexpr int kPaletteWidth = 151;
constexpr int kPaletteHeight = 120;
constexpr int kPaletteLeftShift = 50;
// Forty swatches in eight columns make five rows. The last one ends at 3 + 18 * 4 + 13 = 88, or 90
// with its edge, which leaves the Cancel button at 94 clear of it. A change to the pitch, size or
// columns has to keep that order.
constexpr int kPaletteColumns = 8;
constexpr int kSwatchMargin = 3;
constexpr int kSwatchPitch = 18;
constexpr int kSwatchSize = 13;
constexpr int kSwatchEdge = 2;
constexpr RECT kCancelRect { 40, 94, 110, 114 };

RECT Inset(RECT rect, int by)
{
    InflateRect(&rect, -by, -by);
    return rect;
}

// The square of the check and colour cells: centred horizontally, below the cell's first
// pixel row, as high as the rest of the cell.
RECT CellSquare(const RECT& valueRect)
{
    // A cell { 100, 20, 200, 38 } gives a side of 17 and a left of 100 + (100 - 17) / 2 = 141, so
    // the square is { 141, 21, 158, 38 }.
    const int side = valueRect.bottom - valueRect.top - 1;
    const int left = valueRect.left + (valueRect.right - valueRect.left - side) / 2;
    return RECT { left, valueRect.top + 1, left + side, valueRect.top + 1 + side };
}

// Shared by the cell and the check's pop-up, so both show the same square. The "on" fill covers
// just the middle and leaves the surface around it as the caller painted it; the "off" fill covers
// the square up to its edge.
void DrawCheckSquare(HDC dc, const RECT& square, BOOL on)
{
    if (on)
        FillSolid(dc, Inset(square, kCheckOnInset), kCheckOn);
    else
        FillSolid(dc, Inset(square, kSquareInset), kWhite);
    // The edge uses the same rectangle as the "off" fill and has to come after it, or the fill
    // would cover it.
    RECT edge = Inset(square, kSquareInset);
    DrawEdge(dc, &edge, EDGE_BUMP, BF_RECT);
}

// The value rectangle of an item on the screen, one pixel wider: where the pop-ups go.
RECT ScreenValueRect(const CPropertyItem& item)
{
    // The item keeps its rectangle in list-window coordinates. Moving it by the shift of its top
    // left corner keeps its size; for an item of no tree it stays unconverted.
    RECT rect = item.GetValueRect();
    rect.right += 1;
    if (CPropertyTree* tree = item.GetOwner()) {
        POINT topLeft { rect.left, rect.top };
        ClientToScreen(tree->GetListWindow().m_hWnd, &topLeft);
        OffsetRect(&rect, topLeft.x - rect.left, topLeft.y - rect.top);
    }
    return rect;
}

// The window is made at the first activation and kept, so later calls return at once and their
// style has no effect. It starts empty and hidden: the caller places and shows it. The list window
// becomes its owner.
BOOL CreatePopup(CWnd& popup, const CPropertyItem& item, DWORD style)
{
    if (popup.m_hWnd)
        return TRUE;
    return popup.CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP | style, RECT {}, ListWindowOf(item), 0);
}

POINT PointOf(LPARAM lParam)
{
    // The signed macros keep a point left of or above the client area negative instead of turning
    // it into a large number.
    return POINT { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
}

// Paints a pop-up through a scope: BeginPaint in, EndPaint out.
class PaintScope final {
public:
    // BeginPaint also validates the update region; a WM_PAINT answered without it would be sent
    // again and again.
    explicit PaintScope(HWND window) : m_window(window) { m_dc = BeginPaint(window, &m_paint); }
    ~PaintScope() { EndPaint(m_window, &m_paint); }
    // A copy would call EndPaint a second time for the same paint.
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC Dc() const { return m_dc; }

private:
    HWND m_window;
    PAINTSTRUCT m_paint;
    HDC m_dc = nullptr;
};

}  // namespace

void DrawValueText(HDC text, std::u16string_view string, const RECT& rect, UINT format)
{
    SelectedObject font(text, GetNormalFontScaled());
    SetTextColor(text, kBlack);
    SetBkMode(text, TRANSPARENT);
    RECT drawn = rect;
    // DT_VCENTER works only together with DT_SINGLELINE, so both are added here and callers pass
    // just the alignment and prefix flags.
    DrawLayerText(text, string, &drawn, format | DT_SINGLELINE | DT_VCENTER);
}

// Draws on two surfaces: the button's face and edge go to the background, the value and the dots
// to the text layer.
void DrawValueWithButton(HDC background, const RECT& valueRect, HDC text, std::u16string_view string)
{
    RECT textRect = valueRect;
    textRect.right -= kButtonTextReserve;
    // DT_NOPREFIX keeps an "&" in a path as a character instead of an underline for the next one.
    DrawValueText(text, string, textRect, DT_RIGHT | DT_NOPREFIX);

    RECT button = Inset(valueRect, kButtonInset);
    button.left = button.right - kButtonWidth;
    FillSolid(background, button, kButtonFace);
    RECT edge = button;
    DrawEdge(background, &edge, EDGE_ETCHED, BF_RECT);
    DrawValueText(text, u"...", button, DT_CENTER);
}

HWND ListWindowOf(const CPropertyItem& item)
{
    return item.GetOwner() ? item.GetOwner()->GetListWindow().m_hWnd : 0;
}

void HideEditorWindow(CWnd& editor, const CPropertyItem& item)
{
    if (!editor.m_hWnd)
        return;
    // Asked before hiding, since hiding a window can itself move the focus. The focus goes back to
    // the list only when the editor held it, so a user who has moved on to another control is not
    // pulled back.
    const bool hadFocus = GetFocus() == editor.m_hWnd;
    editor.ShowWindow(SW_HIDE);
    if (hadFocus && ListWindowOf(item))
        SetFocus(ListWindowOf(item));
}

// --- Path ---------------------------------------------------------------------------------------------

void CPropertyItemPath::DrawValue(HDC background, const RECT& valueRect, HDC text)
{
    DrawValueWithButton(background, valueRect, text, m_path);
}

void CPropertyItemPath::SetValue(PropertyValue value)
{
    // The text is copied, so the caller's buffer may go after the call. The pointer GetValue
    // returns is into this string and holds until the path changes.
    if (const char16_t* path = ValueText(value))
        m_path = path;
}

void CPropertyItemPath::OnActivate()
{
    // The chooser belongs to the window that holds the tree.
    CFileChooserDlg chooser(GetOwner() ? GetTopLevelWindow(GetOwner()->m_hWnd) : 0);
    // A folder chooser gets the old path as its current choice, a file chooser as the place to
    // start from. Any result but Done leaves m_path as it was.
    if (m_folderMode) {
        chooser.m_title = u"Select Folder for RSS data";
        chooser.m_path = m_path;
    } else {
        chooser.m_title = u"Select File";
        chooser.m_startPath = m_path;
        chooser.m_fileMode = 1;
        // Programs here carry no ".exe": every file is offered.
        chooser.m_filter = u"*";
    }
    if (chooser.DoModal() == kDialogAccepted)
        m_path = chooser.m_path;
    CommitChanges();
}

// --- Check ----------------------------------------------------------------------------------------------

void CPropertyItemCheck::DrawValue(HDC background, const RECT& valueRect, HDC)
{
    DrawCheckSquare(background, CellSquare(valueRect), m_value);
}

void CPropertyItemCheck::OnCommit()
{
    // The item is its own editor window, so it is passed twice: as the window to hide and as the
    // item whose list takes the focus.
    HideEditorWindow(*this, *this);
}

void CPropertyItemCheck::OnActivate()
{
    // Without a pop-up the activation ends here, and the flag is not flipped.
    if (!CreatePopup(*this, *this, 0))
        return;
    // The pop-up lies exactly over the cell and draws the same square, so further presses reach
    // its own WM_LBUTTONDOWN and flip the flag again.
    MoveWindow(ScreenValueRect(*this), FALSE);
    ShowWindow(SW_SHOWNA);
    SetFocus();
    Toggle();
}

void CPropertyItemCheck::Toggle()
{
    // Yields exactly TRUE or FALSE, as SetValue does, so GetValue returns 1 or 0.
    m_value = m_value ? FALSE : TRUE;
    CommitChanges();
}

void CPropertyItemCheck::OnPaint()
{
    PaintScope paint(m_hWnd);
    RECT client = GetClientRect();
    FillSolid(paint.Dc(), client, kWhite);
    // Takes off the extra pixel that ScreenValueRect added: a cell 100 wide has a pop-up 101 wide,
    // and only a width of 100 centres the square where the cell shows it.
    client.right -= 1;
    DrawCheckSquare(paint.Dc(), CellSquare(client), m_value);
}

LRESULT CPropertyItemCheck::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_LBUTTONDOWN:
        // A press that arrives while the pop-up is hidden is swallowed without flipping the flag.
        if (IsWindowVisible())
            Toggle();
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

// --- Colour ------------------------------------------------------------------------------------------------

const std::array<COLORREF, CPropertyItemColor::kSwatchCount> CPropertyItemColor::Palette {
    RGB(0, 0, 0), RGB(165, 42, 0), RGB(0, 64, 64), RGB(0, 85, 0), RGB(0, 0, 94), RGB(0, 0, 139), RGB(75, 0, 130),
    RGB(40, 40, 40),
    RGB(139, 0, 0), RGB(255, 104, 32), RGB(139, 139, 0), RGB(0, 147, 0), RGB(56, 142, 142), RGB(0, 0, 255),
    RGB(123, 123, 192), RGB(102, 102, 102),
    RGB(255, 0, 0), RGB(255, 173, 91), RGB(50, 205, 50), RGB(60, 179, 113), RGB(127, 255, 212), RGB(125, 158, 192),
    RGB(128, 0, 128), RGB(127, 127, 127),
    RGB(255, 192, 203), RGB(255, 215, 0), RGB(255, 255, 0), RGB(0, 255, 0), RGB(64, 224, 208), RGB(192, 255, 255),
    RGB(72, 0, 72), RGB(192, 192, 192),
    RGB(255, 228, 225), RGB(210, 180, 140), RGB(255, 255, 224), RGB(152, 251, 152), RGB(175, 238, 238),
    RGB(104, 131, 139), RGB(230, 230, 250), RGB(255, 255, 255),
};

// Rows fill from left to right. Index 10 is column 2 of row 1: left 3 + 18 * 2 = 39, top 3 + 18 =
// 21, so { 39, 21, 52, 34 }. The edge is drawn outside this rectangle.
RECT CPropertyItemColor::SwatchRect(int index)
{
    const int left = kSwatchMargin + kSwatchPitch * (index % kPaletteColumns);
    const int top = kSwatchMargin + kSwatchPitch * (index / kPaletteColumns);
    return RECT { left, top, left + kSwatchSize, top + kSwatchSize };
}

RECT CPropertyItemColor::CancelRect()
{
    return kCancelRect;
}

// The edge counts as part of its swatch. The first one with its edge covers x 1 to 17 and the next
// starts at 19, so no point belongs to two swatches, and one in the gap at 18 gives -1.
int CPropertyItemColor::SwatchAt(POINT point)
{
    for (int index = 0; index < kSwatchCount; ++index) {
        RECT swatch = SwatchRect(index);
        InflateRect(&swatch, kSwatchEdge, kSwatchEdge);
        if (PtInRect(&swatch, point))
            return index;
    }
    return -1;
}

void CPropertyItemColor::DrawValue(HDC background, const RECT& valueRect, HDC)
{
    RECT box = Inset(CellSquare(valueRect), kSquareInset);
    FillSolid(background, box, m_value);
    DrawEdge(background, &box, EDGE_SUNKEN, BF_RECT);
}

void CPropertyItemColor::OnCommit()
{
    HideEditorWindow(*this, *this);
}

void CPropertyItemColor::OnActivate()
{
    if (!CreatePopup(*this, *this, WS_DLGFRAME))
        return;
    // The window is reused, so the state of the last visit is cleared first; otherwise the swatch
    // tapped then would still look pressed.
    m_hoveredSwatch = -1;
    m_penOverCancel = FALSE;
    const RECT cell = ScreenValueRect(*this);
    // The width and height are those of the whole window, so the dialog frame takes its share from
    // the client area in which the swatches lie.
    MoveWindow(cell.left - kPaletteLeftShift, cell.top, kPaletteWidth, kPaletteHeight, FALSE);
    ShowWindow(SW_SHOWNA);
    Invalidate(FALSE);
    SetFocus();
}

void CPropertyItemColor::OnPaint()
{
    PaintScope paint(m_hWnd);
    HDC dc = paint.Dc();
    const RECT client = GetClientRect();
    FillSolid(dc, client, GetSysColor(COLOR_BTNFACE));
    for (int index = 0; index < kSwatchCount; ++index) {
        const RECT swatch = SwatchRect(index);
        FillSolid(dc, swatch, Palette[std::size_t(index)]);
        RECT edge = swatch;
        InflateRect(&edge, kSwatchEdge, kSwatchEdge);
        DrawEdge(dc, &edge, index == m_hoveredSwatch ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
    RECT cancel = kCancelRect;
    DrawEdge(dc, &cancel, m_penOverCancel ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    SelectedObject font(dc, GetNormalFont());
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkMode(dc, TRANSPARENT);
    cancel = kCancelRect;
    DrawText(dc, u"Cancel", &cancel, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CPropertyItemColor::OnPenMove(POINT point)
{
    const int swatch = SwatchAt(point);
    const BOOL overCancel = PtInRect(&kCancelRect, point);
    // The pen sends many moves within one swatch; only a change of swatch or of the Cancel state
    // repaints. The repaint needs no erasing, as OnPaint fills the whole client area.
    if (swatch == m_hoveredSwatch && overCancel == m_penOverCancel)
        return;
    m_hoveredSwatch = swatch;
    m_penOverCancel = overCancel;
    Invalidate(FALSE);
}

void CPropertyItemColor::OnTap(POINT point)
{
    // A pen can tap without having moved there first, so the hover state is brought up to date
    // before the tap is judged. A tap on neither a swatch nor Cancel leaves the palette open.
    OnPenMove(point);
    if (const int swatch = SwatchAt(point); swatch >= 0) {
        m_value = Palette[std::size_t(swatch)];
        CommitChanges();
    } else if (PtInRect(&kCancelRect, point)) {
        // Cancel commits too, but with m_value untouched, so the old colour stays.
        CommitChanges();
    }
}

LRESULT CPropertyItemColor::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_MOUSEMOVE:
        OnPenMove(PointOf(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        OnTap(PointOf(lParam));
        return 0;
    case WM_KILLFOCUS:
    case WM_CLOSE:
        // An item still active ends its edit with a commit; one that is not is just hidden, with
        // no further commit. WM_CLOSE is not passed on, as the default handling would destroy the
        // window that the next activation reuses.
        if (IsActive())
            CommitChanges();
        else
            HideEditorWindow(*this, *this);
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

// --- Static --------------------------------------------------------------------------------------------------

void CPropertyItemStatic::DrawValue(HDC, const RECT& valueRect, HDC text)
{
    DrawValueText(text, m_text, valueRect, DT_LEFT | DT_NOPREFIX);
}

void CPropertyItemStatic::SetValue(PropertyValue value)
{
    // Copied for the same reason as the path: the item's text must not depend on the caller's
    // buffer.
    if (const char16_t* text = ValueText(value))
        m_text = text;
}
