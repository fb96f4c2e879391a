/*
 * Draws a strip of buttons inside a single window and reports presses and clicks to the parent
 * through WM_NOTIFY. Layout gives every button a rectangle, which painting and hit testing then
 * share; painting goes through a back buffer to avoid flicker. The pressed index and the repeat
 * flag link the mouse, timer and focus handlers: a press ends in a click, in a series of repeated
 * clicks, or in nothing when it is cancelled. The parent may destroy the bar while handling a
 * notification, so code that runs after one first checks that the object still exists.
 */
#include "controls/ButtonBar.h"

#include "controls/DrawingHelpers.h"
#include "controls/ScreenMetrics.h"

#include <algorithm>

namespace {

constexpr int kMargin = 3;          // from the bar's edges to the first button
constexpr int kButtonSize = 32;
constexpr int kButtonPitch = 38;    // from one button to the next
// Button size plus margin, 32 + 3, so the last button keeps the same distance from the far edge as
// the first one from the near edge.
constexpr int kFarEndInset = 35;    // the last packed button starts this far before the far end
constexpr int kSlideOffInset = 2;
constexpr int kLabelInset = 2;
constexpr int kLogicalDpi = 96;
constexpr COLORREF kBarColor = RGB(0xDC, 0xDC, 0xDC);
constexpr float kStripe = 0.05f;
constexpr double kButtonLighten = 0.75;
constexpr double kFrameLighten = 0.2;
constexpr float kShine = 0.3f;
// Bitmap pixels of exactly this colour are left undrawn and show the bar behind them.
constexpr COLORREF kTransparent = RGB(255, 0, 0);

// w x dpi / 96, rounded, in integer arithmetic.
int ScaledToScreen(int size, int dpi)
{
    // Adding 48 before the division rounds halves up: 25 at 144 dpi is 37.5 and gives 3648 / 96 =
    // 38.
    return (size * dpi + kLogicalDpi / 2) / kLogicalDpi;
}

}  // namespace

CButtonBar::~CButtonBar()
{
    // Done first, because destroying the window still sends messages to WindowProc, which needs
    // the members. When the bar owns its bitmaps, no two buttons may share one, or it would be
    // deleted twice.
    DestroyWindow();
    if (m_ownsBitmaps) {
        for (const auto& button : m_buttons) {
            if (button->bitmap)
                DeleteObject(button->bitmap);
        }
    }
}

BOOL CButtonBar::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CWnd::Create(AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW), u"", style, rect, parent, id);
}

LRESULT CButtonBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const POINT point { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
    switch (message) {
    case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        m_backBuffer.Make(create->cx, create->cy);
        break;
    }
    case WM_SIZE:
        OnSize(LOWORD(std::uintptr_t(lParam)), HIWORD(std::uintptr_t(lParam)));
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
        // The flag is fetched before the handler runs, since the parent may delete the bar
        // meanwhile. In that case even DefWindowProc must not be reached, as it is a call on this
        // object.
        const auto alive = AliveFlag();
        if (message == WM_LBUTTONDOWN)
            OnLButtonDown(point);
        else
            OnLButtonUp();
        if (!*alive)
            return 0;
        break;
    }
    case WM_MOUSEMOVE:
        OnMouseMove(point);
        break;
    case WM_TIMER:
        // Needs no alive check here: nothing of the object is used after the call.
        OnTimer(UINT(wParam));
        return 0;
    case WM_KILLFOCUS:
        CancelPress();
        break;
    case WM_DESTROY:
        // From here on Notify sends nothing, so the parent hears no more from a bar that is going
        // away.
        m_destroying = true;
        break;
    default:
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}

// --- Buttons ---------------------------------------------------------------------------------

void CButtonBar::AddButton(const std::u16string& label, HBITMAP bitmap, BOOL autoRepeat, int index)
{
    auto button = std::make_unique<ButtonBarItem>();
    button->bitmap = bitmap;
    button->label = label;
    button->autoRepeat = autoRepeat ? 1 : 0;
    // Any index outside the existing buttons, such as -1 or the count itself, appends.
    const bool inserted = index >= 0 && index < GetButtonCount();
    m_buttons.insert(inserted ? m_buttons.begin() + index : m_buttons.end(), std::move(button));
    Layout();
}

void CButtonBar::SetButtonBitmap(int index, HBITMAP bitmap)
{
    if (!IsValidIndex(index))
        return;
    ButtonBarItem& button = *m_buttons[std::size_t(index)];
    // Setting the same bitmap again must not delete it, or the button would keep a dead handle.
    if (button.bitmap && button.bitmap != bitmap && m_ownsBitmaps)
        DeleteObject(button.bitmap);
    button.bitmap = bitmap;
    if (m_hWnd)
        Invalidate(FALSE);
}

// A disabled button is neither painted nor hit, but it keeps its place, so the others do not move.
void CButtonBar::EnableButton(int index, BOOL enable)
{
    if (!IsValidIndex(index))
        return;
    m_buttons[std::size_t(index)]->enabled = enable ? 1 : 0;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CButtonBar::SetSplitIndex(int index)
{
    m_splitIndex = index;
    Layout();
}

const ButtonBarItem* CButtonBar::GetButton(int index) const
{
    return IsValidIndex(index) ? m_buttons[std::size_t(index)].get() : nullptr;
}

// The shorter side of the bar, whichever way it runs, or 0 while it is hidden or has no window, so
// that it takes up no room.
int CButtonBar::GetThickness() const
{
    if (!m_visible || !m_backBuffer.Exists() || !m_hWnd)
        return 0;
    const RECT client = GetClientRect();
    return std::min(client.right - client.left, client.bottom - client.top);
}

void CButtonBar::ShowBar(BOOL show)
{
    m_visible = show ? 1 : 0;
    if (m_hWnd)
        ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Drops the press without a click. Clearing the index also stops OnTimer and OnLButtonDown from
// starting the repeat timer again if this happens inside a notification.
void CButtonBar::CancelPress()
{
    if (m_hWnd)
        KillTimer(kButtonBarRepeatTimer);
    m_pressedIndex = -1;
    m_repeatFired = 0;
}

// --- Layout and painting -----------------------------------------------------------------------

void CButtonBar::Layout()
{
    if (!m_hWnd)
        return;
    const RECT client = GetClientRect();
    const bool horizontal = client.bottom - client.top <= client.right - client.left;
    const int count = GetButtonCount();
    // Buttons from the split index on are packed against the far end. A negative index, or one
    // past the last button, leaves them all at the near end.
    const int split = m_splitIndex < 0 ? count : std::min(m_splitIndex, count);
    auto place = [horizontal](ButtonBarItem& button, int offset) {
        button.bounds = horizontal ? RECT { offset, kMargin, offset + kButtonSize, kMargin + kButtonSize }
                                   : RECT { kMargin, offset, kMargin + kButtonSize, offset + kButtonSize };
    };
    for (int i = 0; i < split; ++i)
        place(*m_buttons[std::size_t(i)], kMargin + kButtonPitch * i);
    const int farEnd = horizontal ? client.right : client.bottom;
    // Placed backwards from the far edge: with 5 buttons, split 3 and a length of 240, button 4
    // starts at 205 and button 3 at 167.
    for (int i = count - 1; i >= split; --i)
        place(*m_buttons[std::size_t(i)], farEnd - kFarEndInset - kButtonPitch * (count - 1 - i));
}

int CButtonBar::MinimumLength(int buttonCount)
{
    // Four buttons need 3 + 38 * 3 + 35 = 152: the last starts at 117, ends at 149 and leaves the
    // margin of 3.
    return buttonCount > 0 ? kMargin + kButtonPitch * (buttonCount - 1) + kFarEndInset : 0;
}

void CButtonBar::OnSize(int width, int height)
{
    m_backBuffer.Make(width, height);
    Layout();
}

void CButtonBar::OnPaint()
{
    PAINTSTRUCT paint;
    // BeginPaint and EndPaint run even when there is nothing to draw, since they validate the
    // window; otherwise WM_PAINT would keep coming.
    HDC dc = BeginPaint(m_hWnd, &paint);
    const RECT client = GetClientRect();
    if (dc && m_backBuffer.Exists()) {
        HDC buffer = m_backBuffer.Dc();
        StripeFill(buffer, &client, kBarColor, kStripe);
        for (const auto& button : m_buttons) {
            if (button->enabled)
                DrawButton(buffer, *button);
        }
        // GetButton returns null for -1, so no edge is drawn without a press. It comes after the
        // buttons to lie on top of them.
        if (const ButtonBarItem* pressed = GetButton(m_pressedIndex)) {
            RECT edge = pressed->bounds;
            DrawEdge(buffer, &edge, BDR_SUNKENOUTER, BF_RECT);
        }
        BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
    }
    EndPaint(m_hWnd, &paint);
}

void CButtonBar::DrawButton(HDC dc, const ButtonBarItem& button) const
{
    const RECT& bounds = button.bounds;
    if (button.bitmap) {
        BITMAP description;
        // The bitmap's own size is needed for scaling; if it can't be read, nothing is drawn. A
        // bitmap replaces fill, label and frame altogether.
        if (GetObject(button.bitmap, sizeof(description), &description)) {
            TransparentImage(dc, bounds.left, bounds.top, ScaledToScreen(description.bmWidth, ScreenDpiX),
                ScaledToScreen(description.bmHeight, ScreenDpiY), button.bitmap, 0, 0, description.bmWidth,
                description.bmHeight, kTransparent);
        }
        return;
    }
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    ShineFill(dc, &bounds, LightenColor(highlight, kButtonLighten), kShine);
    if (!button.label.empty()) {
        SelectedObject font(dc, GetBoldFont());
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        SetBkMode(dc, TRANSPARENT);
        RECT label = bounds;
        InflateRect(&label, -kLabelInset, -kLabelInset);
        DrawText(dc, button.label, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    OwnedGdiObject frame(CreateSolidBrush(LightenColor(highlight, kFrameLighten)));
    FrameRect(dc, &bounds, frame.Get());
}

// --- Pen and timer ------------------------------------------------------------------------------

void CButtonBar::OnLButtonDown(POINT point)
{
    m_pressedIndex = -1;
    for (int i = 0; i < GetButtonCount(); ++i) {
        const ButtonBarItem& button = *m_buttons[std::size_t(i)];
        if (button.enabled && PtInRect(&button.bounds, point)) {
            m_pressedIndex = i;
            break;
        }
    }
    if (m_pressedIndex < 0)
        return;
    const int pressed = m_pressedIndex;
    Invalidate(FALSE);
    // False means that the bar was deleted during the call, so no member may be touched any more.
    if (!Notify(ButtonBarNotifyPressed, pressed))
        return;
    // The pen may have been lifted while the parent handled the press: repeat only while
    // the same button is still held.
    if (m_hWnd && m_pressedIndex == pressed && m_buttons[std::size_t(pressed)]->autoRepeat)
        SetTimer(kButtonBarRepeatTimer, kButtonBarRepeatMs);
}

void CButtonBar::OnTimer(UINT id)
{
    if (id != kButtonBarRepeatTimer)
        return;
    // Stopped while the parent handles the click, so a slow handler can't be called again by the
    // same timer. The next interval starts only once it has returned.
    KillTimer(kButtonBarRepeatTimer);
    if (m_pressedIndex < 0)
        return;
    // Set before the notification, so that lifting the pen during or after it does not add another
    // click.
    m_repeatFired = 1;
    if (!Notify(ButtonBarNotifyClicked, m_pressedIndex))
        return;
    if (m_hWnd && m_pressedIndex >= 0)
        SetTimer(kButtonBarRepeatTimer, kButtonBarRepeatMs);
}

void CButtonBar::OnMouseMove(POINT point)
{
    const ButtonBarItem* pressed = GetButton(m_pressedIndex);
    if (!pressed)
        return;
    RECT inner = pressed->bounds;
    // The pen must stay 2 pixels inside the button: the first one of a horizontal bar spans x 3 to
    // 34, and moving to x 4 already cancels the press without a click.
    InflateRect(&inner, -kSlideOffInset, -kSlideOffInset);
    if (PtInRect(&inner, point))
        return;
    KillTimer(kButtonBarRepeatTimer);
    m_repeatFired = 0;
    m_pressedIndex = -1;
    Invalidate(FALSE);
}

void CButtonBar::OnLButtonUp()
{
    KillTimer(kButtonBarRepeatTimer);
    if (m_pressedIndex >= 0) {
        const int pressed = m_pressedIndex;
        // A press that has repeated has already sent its clicks, so lifting the pen sends one only
        // if the timer never fired. The index is cleared afterwards and still names the button
        // while the parent handles the click.
        if (!m_repeatFired && !Notify(ButtonBarNotifyClicked, pressed))
            return;
        m_pressedIndex = -1;
        if (m_hWnd)
            Invalidate(FALSE);
    }
    m_repeatFired = 0;
}

// Returns whether the bar still exists, not whether the parent reacted; with no parent, or during
// destruction, nothing is sent and the result is true.
bool CButtonBar::Notify(int code, int index)
{
    HWND parent = GetParent();
    if (m_destroying || !parent)
        return true;
    NMHDR header;
    header.hwndFrom = m_hWnd;
    // The button index travels in idFrom, while wParam carries the control ID of the bar itself.
    header.idFrom = std::uintptr_t(index);
    header.code = code;
    const auto alive = AliveFlag();
    ::SendMessage(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&header));
    return *alive;
}
