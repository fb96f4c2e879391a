#include "controls/DrawingHelpers.h"

#include "platform/core/Strings.h"
#include "platform/ui/GdiOwners.h"

#include <cmath>

namespace {

constexpr std::size_t kPrefixStep = 100;
constexpr std::u16string_view kEllipsis = u"...";

template <class Channel>
COLORREF MapChannels(COLORREF color, double f, Channel channel)
{
    if (!(f > 0.0 && f <= 1.0))
        return color;
    return RGB(BYTE(channel(GetRValue(color), f) & 0xFF), BYTE(channel(GetGValue(color), f) & 0xFF),
               BYTE(channel(GetBValue(color), f) & 0xFF));
}

// Fills the rectangle as Rectangle does with a null pen, then puts pen and brush back.
void FillWithoutOutline(HDC dc, const RECT& rect, COLORREF color)
{
    OwnedBrush brush(CreateSolidBrush(color));
    SelectedObject pen(dc, GetStockObject(NULL_PEN));
    SelectedObject selectedBrush(dc, brush.Get());
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
}

bool Fits(HDC dc, std::u16string_view text, const RECT& rect, UINT format)
{
    RECT measured = rect;
    DrawText(dc, text, &measured, format | DT_CALCRECT);
    if (format & DT_SINGLELINE)
        return measured.right <= rect.right;
    return measured.bottom <= rect.bottom;
}

// The first (length of the trimmed prefix - 3) characters followed by "...".
std::u16string Shortened(std::u16string_view text, std::size_t prefixLength)
{
    const std::u16string trimmed = TrimRight(text.substr(0, prefixLength));
    const std::size_t kept = trimmed.size() > kEllipsis.size() ? trimmed.size() - kEllipsis.size() : 0;
    return std::u16string(text.substr(0, kept)) + std::u16string(kEllipsis);
}

}  // namespace

COLORREF LightenColor(COLORREF color, double f)
{
    return MapChannels(color, f, [](BYTE x, double factor) { return unsigned((255 - x) * factor + x); });
}

COLORREF DarkenColor(COLORREF color, double f)
{
    return MapChannels(color, f, [](BYTE x, double factor) { return unsigned(x - x * factor); });
}

BOOL ShineFill(HDC dc, const RECT* rect, COLORREF color, float f)
{
    if (!rect)
        return TRUE;
    RECT band = *rect;
    const int half = (band.bottom - band.top) / 2;
    FillWithoutOutline(dc, band, color);
    if (half <= 1)
        return TRUE;
    const float step = f / float(half);
    for (int i = 1; i < half; ++i) {
        band.top += 1;
        band.bottom -= 1;
        FillWithoutOutline(dc, band, LightenColor(color, std::fabs(float(i) * step)));
    }
    return TRUE;
}

BOOL StripeFill(HDC dc, const RECT* rect, COLORREF color, float f)
{
    if (!rect)
        return TRUE;
    FillWithoutOutline(dc, *rect, color);
    const COLORREF line = f < 0 ? LightenColor(color, -f) : DarkenColor(color, f);
    for (int y = rect->top + 2; y < rect->bottom; y += 3) {
        for (int x = rect->left; x < rect->right; ++x)
            SetPixel(dc, x, y, line);
    }
    return TRUE;
}

// Prefixes grow by 100 characters until one does not fit (the whole text counts as the
// last prefix, so a text that does not fit is always shortened), then shrink one character
// at a time until one fits. The empty prefix ends the search, drawing "..." alone.
int DrawTextFitted(HDC dc, std::u16string& text, RECT* rect, UINT format, BOOL storeBack)
{
    if (!rect)
        return 0;
    std::u16string drawn = text;
    std::size_t n = 0;
    if (!Fits(dc, text, *rect, format)) {
        n = std::min(kPrefixStep, text.size());
        while (n < text.size() && Fits(dc, std::u16string_view(text).substr(0, n), *rect, format))
            n = std::min(n + kPrefixStep, text.size());
        while (n > 0 && !Fits(dc, std::u16string_view(text).substr(0, --n), *rect, format)) {
        }
        drawn = Shortened(text, n);
    }
    DrawText(dc, drawn, rect, format);
    if (storeBack)
        text = drawn;
    return int(n);
}
