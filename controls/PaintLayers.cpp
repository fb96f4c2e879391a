/*
 * Builds a window's picture off screen from a background layer, a text layer that is twice as
 * large on a VGA screen, and a composite where the two are joined. Fit must come first, since Fill
 * and Compose do nothing without layers; then the layers are cleared, drawn on and put on the
 * window by Compose. Callers give text rectangles in window coordinates and the text helpers scale
 * them. White is the text layer's transparent colour, so pure white text would not show.
 */
#include "controls/PaintLayers.h"

#include "controls/DrawingHelpers.h"
#include "controls/ScreenMetrics.h"

#include <algorithm>

namespace {
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kVgaTextScale = 2;
}

void CPaintLayer::Make(int width, int height)
{
    Release();
    m_dc.emplace(nullptr);
    // A bitmap needs at least one pixel each way, while m_width and m_height keep the size asked
    // for.
    m_bitmap.Reset(CreateCompatibleBitmap(m_dc->Get(), std::max(width, 1), std::max(height, 1)));
    m_selected.emplace(m_dc->Get(), m_bitmap.Get());
    m_width = width;
    m_height = height;
}

void CPaintLayer::Release()
{
    if (!m_dc)
        return;
    // The order matters: GDI does not delete a bitmap that is still selected into a context, so it
    // is deselected first and the context goes last.
    m_selected.reset();
    m_bitmap.Reset();
    m_dc.reset();
    m_width = 0;
    m_height = 0;
}

void CPaintLayer::Fill(COLORREF color) const
{
    if (!m_dc)
        return;
    FillSolid(Dc(), RECT { 0, 0, m_width, m_height }, color);
}

void CPaintLayers::Fit(int width, int height, Remake remake)
{
    const int scale = TextLayerScale();
    // The text layer is compared at the current scale, so a change from 1 to 2 also counts as
    // larger. With WhenLarger, layers that are big enough are reused when the window shrinks.
    const bool larger = width > m_background.Width() || height > m_background.Height()
        || width * scale > m_text.Width() || height * scale > m_text.Height();
    if (remake == Remake::WhenLarger && Exist() && !larger)
        return;
    m_background.Make(width, height);
    m_text.Make(width * scale, height * scale);
    // On a VGA screen the composite keeps a white border of one pixel for the shrink.
    const int border = scale == 1 ? 0 : 2;
    m_composite.Make(width * scale + border, height * scale + border);
}

void CPaintLayers::Release()
{
    m_background.Release();
    m_text.Release();
    m_composite.Release();
}

void CPaintLayers::Clear() const
{
    m_background.Fill(kWhite);
    m_text.Fill(kWhite);
    m_composite.Fill(kWhite);
}

void CPaintLayers::Compose(HDC window, int width, int height) const
{
    if (!Exist())
        return;
    if (TextLayerScale() == 1) {
        BitBlt(m_composite.Dc(), 0, 0, width, height, m_background.Dc(), 0, 0, SRCCOPY);
        // White pixels of the text layer are skipped, which lets the background show around the
        // letters.
        TransparentImage(m_composite.Dc(), 0, 0, width, height, m_text.Dc(), 0, 0, width, height, kWhite);
        BitBlt(window, 0, 0, width, height, m_composite.Dc(), 0, 0, SRCCOPY);
        return;
    }
    const int scaledWidth = width * kVgaTextScale;
    const int scaledHeight = height * kVgaTextScale;
    // Drawn at 1, 1 to leave the border free. At width 100 the composite is 202 wide and the
    // picture fills columns 1 to 200; window column 0 then samples columns 1 and 2, and column 99
    // samples 199 and 200.
    StretchBlt(m_composite.Dc(), 1, 1, scaledWidth, scaledHeight, m_background.Dc(), 0, 0, width, height, SRCCOPY);
    TransparentImage(m_composite.Dc(), 1, 1, scaledWidth, scaledHeight, m_text.Dc(), 0, 0, scaledWidth, scaledHeight,
        kWhite);
    // The shrink keeps the darker pixels of every 2x2 block (black-on-white stretching), so
    // the thin strokes of the doubled text survive: each pass samples one pixel of the block
    // (nearest sampling takes the odd pixel, hence the border) and ANDs it in.
    const POINT passes[] = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } };
    for (const POINT& pass : passes) {
        // The first pass overwrites what the window held; the other three can only darken it.
        StretchBlt(window, 0, 0, width, height, m_composite.Dc(), pass.x, pass.y, scaledWidth, scaledHeight,
            pass.x == 0 && pass.y == 0 ? SRCCOPY : SRCAND);
    }
}

int TextLayerScale()
{
    return VgaScreen ? kVgaTextScale : 1;
}

RECT ToTextLayer(const RECT& rect)
{
    const int scale = TextLayerScale();
    return RECT { rect.left * scale, rect.top * scale, rect.right * scale, rect.bottom * scale };
}

RECT FromTextLayer(const RECT& rect)
{
    const int scale = TextLayerScale();
    // Integer division drops the odd pixel: at scale 2 a right edge of 75 becomes 37.
    return RECT { rect.left / scale, rect.top / scale, rect.right / scale, rect.bottom / scale };
}

int DrawLayerText(HDC text, std::u16string_view string, RECT* rect, UINT format)
{
    RECT scaled = ToTextLayer(*rect);
    const int height = DrawText(text, string, &scaled, format);
    // Only a measuring call changes the caller's rectangle; a drawing call leaves it as it was.
    if (format & DT_CALCRECT)
        *rect = FromTextLayer(scaled);
    return height / TextLayerScale();
}

int DrawLayerTextFitted(HDC text, std::u16string& string, const RECT& rect, UINT format, BOOL storeBack)
{
    RECT scaled = ToTextLayer(rect);
    return DrawTextFitted(text, string, &scaled, format, storeBack);
}

void ClipTextLayer(HDC text, const RECT& rect)
{
    const RECT scaled = ToTextLayer(rect);
    // This can only narrow the clip region, so a caller that needs the wider one again must save
    // and restore the context.
    IntersectClipRect(text, scaled.left, scaled.top, scaled.right, scaled.bottom);
}

void FillSolid(HDC dc, const RECT& rect, COLORREF color)
{
    OwnedBrush brush(CreateSolidBrush(color));
    FillRect(dc, &rect, brush.Get());
}

void DrawLine(HDC dc, int fromX, int fromY, int toX, int toY, COLORREF color)
{
    OwnedPen pen(CreatePen(PS_SOLID, 1, color));
    // Declared after the pen so that it is destroyed first and the pen is no longer selected when
    // it is deleted.
    SelectedObject selected(dc, pen.Get());
    MoveToEx(dc, fromX, fromY, nullptr);
    // LineTo leaves out the end point, so a line from x 0 to 10 colours pixels 0 to 9.
    LineTo(dc, toX, toY);
}
