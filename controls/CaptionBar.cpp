/*
 * Paints a title strip in layers and turns pen presses on its button into notifications to the
 * parent. Creation and resizing refit the layers, painting fills them and composes them onto the
 * window, and the mouse handlers share m_pressed, which a press sets and a release or a slide off
 * the button clears. ButtonRect gives the same area to painting and hit testing, so the two agree.
 * Because the parent may delete the bar while it is being told, Notify comes last in its handlers
 * and WindowProc checks an alive flag before it uses the object again.
 */
#include "controls/CaptionBar.h"

#include "controls/DrawingHelpers.h"
#include "controls/ScreenMetrics.h"

namespace {

constexpr int kButtonWidth = 40;
constexpr int kWideButtonWidth = 60;
constexpr int kTitleRightMargin = 5;
constexpr int kSlideOffInset = 2;
constexpr double kTitleLighten = 0.75;
constexpr double kButtonLighten = 0.4;
constexpr float kShine = 0.3f;
// The chevron: four pairs of lines, the first black, the others a pale blue shadow.
constexpr int kChevronLines = 4;
constexpr int kChevronOuter = 11;
constexpr int kChevronInner = 21;
constexpr int kChevronTop = 7;
constexpr int kChevronBottom = 17;
constexpr COLORREF kChevronColor = RGB(0, 0, 0);
constexpr COLORREF kChevronShadow = RGB(200, 200, 255);

}  // namespace

CCaptionBar::CCaptionBar() : m_baseColor(GetSysColor(COLOR_HIGHLIGHT)), m_buttonWidth(kButtonWidth) {}

CCaptionBar::~CCaptionBar()
{
    // Destroyed here rather than left to the base destructor, so that WM_DESTROY can still reach
    // this class's WindowProc while its members exist.
    DestroyWindow();
}

BOOL CCaptionBar::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CWnd::Create(AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW), u"", style, rect, parent, id);
}

LRESULT CCaptionBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the mouse cases use this; for other messages lParam holds something else.
    const POINT point { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
    switch (message) {
    case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        m_layers.Fit(create->cx, create->cy, CPaintLayers::Remake::Always);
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
        const auto alive = AliveFlag();
        if (message == WM_LBUTTONDOWN)
            OnLButtonDown(point);
        else
            OnLButtonUp(point);
        // The flag is held in a local, so it can be read after the parent has deleted the bar;
        // DefWindowProc must not run on a dead object.
        if (!*alive)
            return 0;
        break;
    }
    case WM_MOUSEMOVE:
        OnMouseMove(point);
        break;
    case WM_DESTROY:
        m_destroying = true;
        break;
    default:
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}

void CCaptionBar::SetHasButton(BOOL hasButton)
{
    m_hasButton = hasButton ? 1 : 0;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CCaptionBar::SetWideButton(BOOL wide)
{
    m_buttonWidth = wide ? kWideButtonWidth : kButtonWidth;
    if (!m_hWnd)
        return;
    const RECT client = GetClientRect();
    m_layers.Fit(client.right, client.bottom, CPaintLayers::Remake::Always);
    Invalidate(FALSE);
}

RECT CCaptionBar::ButtonRect() const
{
    if (!m_hasButton || !m_hWnd)
        return RECT {};
    RECT button = GetClientRect();
    // In a client area 240 wide a 40-pixel button spans x from 200 up to, but not including, 240.
    button.left = button.right - m_buttonWidth;
    return button;
}

void CCaptionBar::OnSize(int width, int height)
{
    m_layers.Fit(width, height, CPaintLayers::Remake::Always);
}

void CCaptionBar::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    const RECT client = GetClientRect();
    // BeginPaint and EndPaint run even when nothing can be drawn; without them the area would stay
    // invalid and WM_PAINT would keep coming.
    if (dc && m_layers.Exist() && client.right > 0 && client.bottom > 0) {
        m_layers.Clear();
        HDC background = m_layers.Background();
        RECT title = client;
        if (m_hasButton) {
            const RECT button = ButtonRect();
            title.right = button.left;
            ShineFill(background, &button, LightenColor(m_baseColor, kButtonLighten), kShine);
            if (m_buttonActive)
                DrawChevron(background, button);
            if (m_pressed) {
                RECT edge = button;
                DrawEdge(background, &edge, BDR_SUNKENOUTER, BF_RECT);
            }
        }
        ShineFill(background, &title, LightenColor(m_baseColor, kTitleLighten), kShine);
        HDC text = m_layers.Text();
        SetTextColor(text, GetSysColor(COLOR_BTNTEXT));
        SetBkMode(text, OPAQUE);
        SelectedObject font(text, GetBoldFontScaled());
        RECT titleText = title;
        titleText.right -= kTitleRightMargin;
        // A copy is passed, so fitting the text cannot shorten m_title itself.
        std::u16string shown = m_title;
        DrawLayerTextFitted(text, shown, titleText, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, FALSE);
        m_layers.Compose(dc, client.right, client.bottom);
    }
    EndPaint(m_hWnd, &paint);
}

void CCaptionBar::DrawChevron(HDC background, const RECT& button) const
{
    // In a 40-pixel button the black strokes run from x 11 to 21 and from 29 to 19, forming a V.
    // Each later pair starts one pixel further in and ends one higher, so the shadow lies inside
    // it.
    for (int i = 0; i < kChevronLines; ++i) {
        const COLORREF color = i == 0 ? kChevronColor : kChevronShadow;
        DrawLine(background, button.left + kChevronOuter + i, button.top + kChevronTop, button.left + kChevronInner,
            button.top + kChevronBottom - i, color);
        DrawLine(background, button.right - kChevronOuter - i, button.top + kChevronTop, button.right - kChevronInner,
            button.top + kChevronBottom - i, color);
    }
}

void CCaptionBar::OnLButtonDown(POINT point)
{
    const RECT button = ButtonRect();
    if (!m_hasButton || !m_buttonActive || !PtInRect(&button, point)) {
        m_pressed = 0;
        return;
    }
    m_pressed = 1;
    Invalidate(FALSE);
    Notify(CaptionBarNotifyPressed);
}

void CCaptionBar::OnMouseMove(POINT point)
{
    if (!m_pressed)
        return;
    RECT button = ButtonRect();
    // A button spanning x 200 to 240 and y 0 to 22 keeps its press only while the pen moves within
    // x 202 to 237 and y 2 to 19.
    InflateRect(&button, -kSlideOffInset, -kSlideOffInset);
    if (PtInRect(&button, point))
        return;
    m_pressed = 0;
    Invalidate(FALSE);
}

void CCaptionBar::OnLButtonUp(POINT point)
{
    if (!m_pressed)
        return;
    // Cleared before the parent is told, so IsPressed is already 0 in its handler and no member is
    // written after a possible deletion.
    m_pressed = 0;
    Invalidate(FALSE);
    const RECT button = ButtonRect();
    if (m_hasButton && m_buttonActive && PtInRect(&button, point))
        Notify(CaptionBarNotifyClicked);
}

void CCaptionBar::Notify(int code)
{
    HWND parent = GetParent();
    if (m_destroying || !parent)
        return;
    NMHDR header;
    header.hwndFrom = m_hWnd;
    header.idFrom = std::uintptr_t(GetDlgCtrlID());
    header.code = code;
    ::SendMessage(parent, WM_NOTIFY, WPARAM(header.idFrom), reinterpret_cast<LPARAM>(&header));
}
