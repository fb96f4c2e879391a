#pragma once
// The drawing layer as the rest of platform/ui sees it in Qt terms: colour conversion,
// the image behind a bitmap, the font behind a font handle.

#include "platform/ui/Gdi.h"

#include <QColor>
#include <QFont>
#include <QIODevice>
#include <QImage>

#include <functional>
#include <string_view>

// The one place where COLORREF (0x00BBGGRR) meets Qt colours; the byte above blue is ignored.
inline QColor ColorFromColorRef(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}
inline QRgb RgbFromColorRef(COLORREF color)
{
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}
inline COLORREF ColorRefFromRgb(QRgb rgb)
{
    return RGB(BYTE(qRed(rgb)), BYTE(qGreen(rgb)), BYTE(qBlue(rgb)));
}
inline COLORREF ColorRefFromColor(const QColor& color)
{
    return ColorRefFromRgb(color.rgb());
}

// The decoder of DecodeImage in Qt terms: a null image for what DecodeImage refuses. Safe on
// any thread once the application exists.
QImage DecodeImageData(std::string_view bytes);
// Decodes an image of one of the formats DecodeImage reads, measured before it is decoded:
// decodeSize gets the size the header gives and answers the size to decode it to (scaled
// while it is read), or an empty size to leave it undecoded. A null image when the header
// gives no size, or the image read is larger than the size asked for.
QImage DecodeMeasuredImage(QIODevice& device, const std::function<QSize(QSize)>& decodeSize);

// The pixels of a live bitmap (Format_RGB32), or nullptr. Valid while the bitmap lives.
QImage* GdiBitmapImage(HBITMAP bitmap);
// A new bitmap holding a copy of the image, converted to Format_RGB32; transparent pixels
// are laid on white.
HBITMAP GdiCreateBitmapFromImage(const QImage& image);
// The Qt font of a live font handle; the system font for anything else.
QFont GdiQFont(HFONT font);
// The font selected into a context (the system font when the context is not alive).
HFONT GdiSelectedFont(HDC dc);
