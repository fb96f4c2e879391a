// Shapes, pixels, blits, edges and frame controls with the platform's pixel rules.

#include "platform/ui/GdiInternal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A RECT's pixels: right and bottom are exclusive.
QRect PixelsOf(const RECT& rect)
{
    // RECT{2, 3, 10, 7} becomes 8 by 4 pixels whose last column is 9 and last row 6. An inverted
    // RECT gives a negative size, which the isEmpty() checks in FillPixels, DrawFrame and
    // DrawBorder turn into "nothing to draw".
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// Draws through a ContextPainter of its own that ends with the call, so a caller can chain several
// fills without keeping a painter open. An empty rectangle or an inactive painter draws nothing
// and reports nothing.
void FillPixels(GdiDeviceContext& context, const QRect& pixels, COLORREF color)
{
    if (pixels.isEmpty())
        return;
    ContextPainter painter(context);
    if (painter.IsActive())
        painter->fillRect(pixels, ColorFromColorRef(color));
}

// Bresenham from one point towards another; the end point itself is left out.
std::vector<QPoint> LinePixels(QPoint from, QPoint to)
{
    // The start pixel is included and the end pixel is not, so equal points give an empty list.
    // From (0,0) to (3,1) the result is (0,0), (1,0), (2,1).
    std::vector<QPoint> pixels;
    const int dx = std::abs(to.x() - from.x());
    // dy is kept negative so that one error term serves both axes: a step in x adds dy, a step in
    // y adds dx.
    const int dy = -std::abs(to.y() - from.y());
    const int stepX = from.x() < to.x() ? 1 : -1;
    const int stepY = from.y() < to.y() ? 1 : -1;
    int error = dx + dy;
    QPoint at = from;
    while (at != to) {
        pixels.push_back(at);
        // Taken once before both tests, because the first branch changes error; a diagonal step
        // needs both decisions made on the same value.
        const int doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            at.rx() += stepX;
        }
        if (doubled <= dx) {
            error += dx;
            at.ry() += stepY;
        }
    }
    return pixels;
}

// The index counts pixels from the start of one line, so the pattern begins anew with each
// DrawLine call. For PS_DASH, indices 0 to 17 are drawn, 18 to 23 are skipped and 24 starts the
// next dash.
bool PenPatternOn(int style, std::size_t index)
{
    switch (style) {
    case PS_DOT: return index % 2 == 0;
    case PS_DASH: return index % 24 < 18;
    default: return true;
    }
}

// Shared by LineTo, Polyline and the patterned outline of Rectangle. The line is set pixel by
// pixel from LinePixels, so the end pixel stays out and the pattern can be applied by index.
void DrawLine(GdiDeviceContext& context, QPoint from, QPoint to)
{
    const GdiPen& pen = *context.pen;
    if (pen.style == PS_NULL || from == to)
        return;
    ContextPainter painter(context);
    if (!painter.IsActive())
        return;
    const QColor color = ColorFromColorRef(pen.color);
    // Wide pens go to Qt and are always solid, whatever their style. The flat cap keeps the stroke
    // from running on past its end points by half the pen width.
    if (pen.width > 1) {
        painter->setPen(QPen(color, pen.width, Qt::SolidLine, Qt::FlatCap));
        painter->drawLine(from, to);
        return;
    }
    const std::vector<QPoint> pixels = LinePixels(from, to);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (PenPatternOn(pen.style, i))
            painter->fillRect(QRect(pixels[i], QSize(1, 1)), color);
    }
}

// Draws the four sides as filled bars that lie wholly inside the outline; the corners are covered
// twice, which does not show as the colour is the same.
void DrawFrame(GdiDeviceContext& context, const QRect& outline, COLORREF color, int width)
{
    if (outline.isEmpty())
        return;
    ContextPainter painter(context);
    if (!painter.IsActive())
        return;
    const QColor qtColor = ColorFromColorRef(color);
    // A pen wider than the outline is cut to its size, so the bars never reach outside it: width 8
    // on an outline 5 pixels high gives bars of 5 rows.
    const int horizontal = std::min(width, outline.height());
    const int vertical = std::min(width, outline.width());
    painter->fillRect(QRect(outline.left(), outline.top(), outline.width(), horizontal), qtColor);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With rows 0 to 9 and a
    // width of 3 the bar starts at 9 - 3 + 1 = 7 and covers rows 7 to 9.
    painter->fillRect(QRect(outline.left(), outline.bottom() - horizontal + 1, outline.width(), horizontal), qtColor);
    painter->fillRect(QRect(outline.left(), outline.top(), vertical, outline.height()), qtColor);
    painter->fillRect(QRect(outline.right() - vertical + 1, outline.top(), vertical, outline.height()), qtColor);
}

// --- Blits -----------------------------------------------------------------------------

bool UsesSource(DWORD rop)
{
    return rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT || rop == NOTSRCCOPY;
}

bool UsesDestination(DWORD rop)
{
    return rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT || rop == DSTINVERT || rop == PATINVERT;
}

bool UsesPattern(DWORD rop)
{
    return rop == PATCOPY || rop == PATINVERT;
}

// Stretch refuses codes that fail here, which keeps them from reaching the default branch of
// Combine and being painted black.
bool KnownRop(DWORD rop)
{
    return UsesSource(rop) || UsesDestination(rop) || UsesPattern(rop) || rop == BLACKNESS || rop == WHITENESS;
}

// Works on 0x00RRGGBB values. The inversions also set the top byte, so the caller has to mask the
// result. BLACKNESS is served by the default branch.
QRgb Combine(DWORD rop, QRgb source, QRgb destination, QRgb pattern)
{
    switch (rop) {
    case SRCCOPY: return source;
    case SRCPAINT: return source | destination;
    case SRCAND: return source & destination;
    case SRCINVERT: return source ^ destination;
    case NOTSRCCOPY: return ~source;
    case DSTINVERT: return ~destination;
    case PATCOPY: return pattern;
    case PATINVERT: return pattern ^ destination;
    case WHITENESS: return 0xFFFFFF;
    default: return 0;
    }
}

// A negative extent runs from the start pixel backwards; reports whether it did.
bool Normalise(int& start, int& extent)
{
    if (extent >= 0)
        return false;
    // The start pixel itself belongs to the run: start 10 with extent -3 becomes start 8 with
    // extent 3, that is pixels 8 to 10.
    start += extent + 1;
    extent = -extent;
    return true;
}

// Pixels of a logical rectangle of a context; outside its surface they are black.
std::optional<QImage> ReadPixels(GdiDeviceContext& context, const QRect& rect)
{
    QPoint origin;
    // The origin leads from the context's logical coordinates to those of the image behind it, so
    // it must be added before any pixel is addressed.
    QImage* image = ContextImage(context, &origin);
    if (!image)
        return std::nullopt;
    // copy() makes separate pixels, so a blit within one surface may overlap itself: what is drawn
    // later cannot change what was read. The fixed 32-bit format lets ScaleNearest and Compose
    // read scan lines as QRgb.
    return image->copy(rect.translated(origin)).convertToFormat(QImage::Format_RGB32);
}

// Nearest source pixel for every destination pixel, sampled at pixel centres.
QImage ScaleNearest(const QImage& source, int width, int height, bool mirrorX, bool mirrorY)
{
    // At equal size and without mirroring the image is handed back as it is, so a plain BitBlt
    // does no sampling.
    if (source.width() == width && source.height() == height && !mirrorX && !mirrorY)
        return source;
    QImage result(width, height, QImage::Format_RGB32);
    // The source column for each x is worked out once and reused for every row.
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        // Takes the source pixel under the centre of destination pixel x. From 2 columns to 4 the
        // samples are 0, 0, 1, 1; from 3 to 2 they are 0 and 2. The result stays below
        // source.width() as long as the source is not empty, which the callers ensure.
        const int sample = int((std::int64_t(2 * x + 1) * source.width()) / (2 * std::int64_t(width)));
        // Mirroring counts from the far edge, so the samples 0, 0, 1, 1 become 1, 1, 0, 0.
        columns[std::size_t(x)] = mirrorX ? source.width() - 1 - sample : sample;
    }
    for (int y = 0; y < height; ++y) {
        int row = int((std::int64_t(2 * y + 1) * source.height()) / (2 * std::int64_t(height)));
        row = mirrorY ? source.height() - 1 - row : row;
        // Reading as QRgb requires a source with 32 bits per pixel, which ReadPixels and
        // SourceFromBitmap deliver.
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(row));
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = in[columns[std::size_t(x)]];
    }
    return result;
}

// Carries one blit from Stretch to Compose. An empty optional means that the part plays no role in
// the operation, and Compose then counts it as 0 or skips it.
struct BlitRequest {
    QRect target;                     // destination, logical, normalised
    std::optional<QImage> source;     // already at the destination size
    DWORD rop = SRCCOPY;
    std::optional<COLORREF> colorKey; // source pixels of this colour are left out
    std::optional<COLORREF> pattern;  // the brush colour for pattern operations
};

// Works out every destination pixel and draws the result through the context's painter,
// so the clip applies; left-out pixels are fully transparent and keep what is there.
bool Compose(GdiDeviceContext& context, const BlitRequest& request)
{
    std::optional<QImage> destination;
    // The old pixels are fetched before anything is drawn. A context whose image cannot be had
    // fails here, while operations that ignore the destination go on.
    if (UsesDestination(request.rop)) {
        destination = ReadPixels(context, request.target);
        if (!destination)
            return false;
    }
    // The key is cut to 24 bits because the source pixels are compared without their top byte. The
    // 0 used when there is no key is never compared, since the loop asks for colorKey first.
    const QRgb key = request.colorKey ? RgbFromColorRef(*request.colorKey) & 0xFFFFFF : 0;
    const QRgb pattern = request.pattern ? RgbFromColorRef(*request.pattern) : 0;
    // The image starts with undefined contents, so the loop has to write every pixel. It writes
    // either 0 or a fully opaque colour, and both are valid premultiplied values.
    QImage result(request.target.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < result.height(); ++y) {
        const auto* in = request.source ? reinterpret_cast<const QRgb*>(request.source->constScanLine(y)) : nullptr;
        const auto* under = destination ? reinterpret_cast<const QRgb*>(destination->constScanLine(y)) : nullptr;
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb source = in ? in[x] & 0xFFFFFF : 0;
            if (request.colorKey && source == key) {
                out[x] = 0;
                continue;
            }
            const QRgb below = under ? under[x] & 0xFFFFFF : 0;
            // Masking and then forcing the alpha makes the pixel opaque whatever Combine left in
            // the top byte. DSTINVERT over white: ~0xFFFFFF is 0xFF000000, masked 0, stored as
            // 0xFF000000, opaque black.
            out[x] = 0xFF000000 | (Combine(request.rop, source, below, pattern) & 0xFFFFFF);
        }
    }
    ContextPainter painter(context);
    if (!painter.IsActive())
        return false;
    painter->drawImage(request.target.topLeft(), result);
    return true;
}

// Gives the colour of the selected brush when the operation needs one. An empty result has two
// meanings, told apart by drawNothing: the operation takes no pattern, or the brush is a null
// brush and the whole blit is to be left out.
std::optional<COLORREF> PatternOf(GdiDeviceContext& context, DWORD rop, bool* drawNothing)
{
    *drawNothing = false;
    if (!UsesPattern(rop))
        return std::nullopt;
    if (!context.brush->color)
        *drawNothing = true;
    return context.brush->color;
}

// Common end of PatBlt, StretchBlt and both TransparentImage functions. Callers must have run
// Normalise on the target, and sourcePixels must already hold just the source rectangle; here it
// is brought to the target size and passed to Compose.
BOOL Stretch(HDC destinationDc, int x, int y, int width, int height, const std::optional<QImage>& sourcePixels,
             bool mirrorX, bool mirrorY, DWORD rop, std::optional<COLORREF> colorKey)
{
    GdiDeviceContext* destination = LiveContext(destinationDc);
    if (!destination || !KnownRop(rop))
        return FALSE;
    // An empty target counts as success, but only after the handle and the operation have been
    // checked.
    if (width == 0 || height == 0)
        return TRUE;
    bool drawNothing = false;
    BlitRequest request;
    request.target = QRect(x, y, width, height);
    request.rop = rop;
    request.colorKey = colorKey;
    request.pattern = PatternOf(*destination, rop, &drawNothing);
    // A pattern operation with a null brush succeeds and leaves the destination as it was.
    if (drawNothing)
        return TRUE;
    if (sourcePixels)
        request.source = ScaleNearest(*sourcePixels, width, height, mirrorX, mirrorY);
    return Compose(*destination, request) ? TRUE : FALSE;
}

// Source rectangle pixels of a context or bitmap, or nothing when there is no source.
std::optional<QImage> SourceFromContext(HDC source, const QRect& rect)
{
    GdiDeviceContext* context = LiveContext(source);
    if (!context)
        return std::nullopt;
    return ReadPixels(*context, rect);
}

// Takes the rectangle in the bitmap's own coordinates, with no origin to add, and needs no context
// into which the bitmap is selected.
std::optional<QImage> SourceFromBitmap(HBITMAP source, const QRect& rect)
{
    QImage* image = GdiBitmapImage(source);
    if (!image)
        return std::nullopt;
    return image->copy(rect).convertToFormat(QImage::Format_RGB32);
}

// --- Edges -----------------------------------------------------------------------------

struct EdgeColors {
    COLORREF light;  // top and left
    COLORREF dark;   // bottom and right
};

// BF_MONO is tested before BF_FLAT, and both before the edge bits, so with either flag there is an
// outer line whatever edge says. Otherwise a raised border wins if both outer bits are set, and no
// outer bit means no line.
std::optional<EdgeColors> OuterColors(UINT edge, UINT flags)
{
    if (flags & BF_MONO)
        return EdgeColors{GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME)};
    if (flags & BF_FLAT)
        return EdgeColors{GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW)};
    if (edge & BDR_RAISEDOUTER)
        return EdgeColors{GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW)};
    if (edge & BDR_SUNKENOUTER)
        return EdgeColors{GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT)};
    return std::nullopt;
}

// Unlike the outer line, the inner one needs an inner bit even with BF_MONO or BF_FLAT; it then
// takes a fill colour, so only the outer line stands out. EDGE_ETCHED shows how the pairs combine:
// shadow then highlight at top and left, highlight then shadow at bottom and right, which looks
// like a groove.
std::optional<EdgeColors> InnerColors(UINT edge, UINT flags)
{
    if (flags & (BF_MONO | BF_FLAT)) {
        if (!(edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)))
            return std::nullopt;
        const COLORREF fill = GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE);
        return EdgeColors{fill, fill};
    }
    if (edge & BDR_RAISEDINNER)
        return EdgeColors{GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW)};
    if (edge & BDR_SUNKENINNER)
        return EdgeColors{GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT)};
    return std::nullopt;
}

// One border line on each chosen side; the rectangle shrinks by the sides drawn.
void DrawBorder(GdiDeviceContext& context, RECT& rect, const EdgeColors& colors, UINT flags)
{
    const QRect area = PixelsOf(rect);
    // Returning without shrinking stops a tiny rectangle from being turned inside out further by
    // each border.
    if (area.isEmpty())
        return;
    // The light lines stop one pixel short, leaving the top-right and bottom-left corners to the
    // dark sides. In a 4 by 3 area the top covers columns 0 to 2, the left rows 0 to 1, while the
    // bottom and right run their full length.
    if (flags & BF_TOP)
        FillPixels(context, QRect(area.left(), area.top(), area.width() - 1, 1), colors.light);
    if (flags & BF_LEFT)
        FillPixels(context, QRect(area.left(), area.top(), 1, area.height() - 1), colors.light);
    if (flags & BF_BOTTOM)
        FillPixels(context, QRect(area.left(), area.bottom(), area.width(), 1), colors.dark);
    if (flags & BF_RIGHT)
        FillPixels(context, QRect(area.right(), area.top(), 1, area.height()), colors.dark);
    // The next border, or the fill of the middle, starts inside the sides just drawn; sides that
    // were not asked for keep their position.
    rect.left += (flags & BF_LEFT) ? 1 : 0;
    rect.top += (flags & BF_TOP) ? 1 : 0;
    rect.right -= (flags & BF_RIGHT) ? 1 : 0;
    rect.bottom -= (flags & BF_BOTTOM) ? 1 : 0;
}

// --- Frame controls ---------------------------------------------------------------------

// A tick in the lower-left to upper-right shape, scaled to the box's inside.
void DrawTick(GdiDeviceContext& context, const QRect& inside, COLORREF color)
{
    // With 9 pixels inside at (0,0) the thickness is 1, start is (1,4), bottom is (3,5) and end is
    // (8,0). The tick falls from (1,4), turns at (3,5) and rises at 45 degrees to (7,1), as the
    // end pixel is left out.
    const int size = std::min(inside.width(), inside.height());
    if (size < 3)
        return;
    const int thickness = std::max(1, size / 5);
    const QPoint start(inside.left() + size / 5, inside.top() + size / 2 - thickness / 2);
    const QPoint bottom(inside.left() + size * 2 / 5, start.y() + size / 5);
    // The rise equals the horizontal distance from bottom to end, which makes the long stroke an
    // exact diagonal at every size.
    const QPoint end(inside.left() + size * 4 / 5 + 1, bottom.y() - (size * 4 / 5 + 1 - size * 2 / 5));
    ContextPainter painter(context);
    if (!painter.IsActive())
        return;
    // The copies stacked for thickness could reach past the box, so drawing is limited to the
    // inside. Intersecting keeps the clip already in force.
    painter->setClipRect(inside, Qt::IntersectClip);
    const QColor qtColor = ColorFromColorRef(color);
    for (int k = 0; k < thickness; ++k) {
        // The falling stroke leaves out its last pixel and the rising one begins with it, so the
        // turning point appears exactly once. Each k repeats the shape one row lower.
        std::vector<QPoint> pixels = LinePixels(start + QPoint(0, k), bottom + QPoint(0, k));
        std::vector<QPoint> rising = LinePixels(bottom + QPoint(0, k), end + QPoint(0, k));
        pixels.insert(pixels.end(), rising.begin(), rising.end());
        for (const QPoint& pixel : pixels)
            painter->fillRect(QRect(pixel, QSize(1, 1)), qtColor);
    }
}

BOOL DrawCheckBox(GdiDeviceContext& context, HDC dc, const RECT& rect, UINT state)
{
    // The box is the largest square that fits, placed at the left and centred vertically: in a
    // rectangle 13 wide and 20 high starting at 0 it is 13 by 13 with its top at (20 - 13) / 2 =
    // 3.
    const int side = std::min(rect.right - rect.left, rect.bottom - rect.top);
    if (side <= 0)
        return TRUE;
    const int top = rect.top + (rect.bottom - rect.top - side) / 2;
    RECT box{rect.left, top, rect.left + side, top + side};
    // Either branch leaves in box only what lies inside the border: one pixel less on each side
    // when flat, two with the sunken edge, whose BF_ADJUST does the shrinking. The fill and the
    // tick below rely on that.
    if (state & DFCS_FLAT) {
        DrawFrame(context, PixelsOf(box), GetSysColor(COLOR_BTNSHADOW), 1);
        box = RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    } else {
        DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    }
    // A pressed box gets the grey inside of a disabled one, but its tick keeps the normal text
    // colour; only DFCS_INACTIVE greys the tick.
    const bool dimmed = state & (DFCS_INACTIVE | DFCS_PUSHED);
    FillPixels(context, PixelsOf(box), GetSysColor(dimmed ? COLOR_BTNFACE : COLOR_WINDOW));
    if (state & DFCS_CHECKED)
        DrawTick(context, PixelsOf(box), GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    return TRUE;
}

}  // namespace

// --- Shapes and pixels -----------------------------------------------------------------

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    GdiDeviceContext* context = LiveContext(dc);
    std::optional<COLORREF> color;
    if (!context || !rect || !ResolveBrush(brush, &color))
        return FALSE;
    // A brush that resolves without a colour is a null brush: nothing is drawn, yet the call
    // succeeds.
    if (color)
        FillPixels(*context, PixelsOf(*rect), *color);
    return TRUE;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    GdiDeviceContext* context = LiveContext(dc);
    std::optional<COLORREF> color;
    if (!context || !rect || !ResolveBrush(brush, &color))
        return FALSE;
    if (color)
        DrawFrame(*context, PixelsOf(*rect), *color, 1);
    return TRUE;
}

BOOL InvertRect(HDC dc, const RECT* rect)
{
    // Checked here because the rectangle is read at once; the context handle is checked further
    // down, in Stretch.
    if (!rect)
        return FALSE;
    return PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}

// The outline is the pen's width inside the rectangle. Without a pen the fill ends one
// pixel before the right and bottom edges, as on the platform.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context)
        return FALSE;
    // The corners may come in any order. This QRect constructor takes an inclusive bottom-right
    // point, hence the - 1: Rectangle(0, 0, 10, 10) covers 0 to 9, and with a null pen the fill
    // ends at 8.
    const QRect area = QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                             QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1));
    const GdiPen& pen = *context->pen;
    const std::optional<COLORREF> fill = context->brush->color;
    if (pen.style == PS_NULL) {
        if (fill)
            FillPixels(*context, area.adjusted(0, 0, -1, -1), *fill);
        return TRUE;
    }
    // The fill leaves room for the outline: with a one-pixel pen on 0 to 9 it covers 1 to 8. If
    // the pen takes up the whole area the adjusted rectangle is empty and FillPixels skips it.
    if (fill)
        FillPixels(*context, area.adjusted(pen.width, pen.width, -pen.width, -pen.width), *fill);
    // Wide pens are drawn solid even when styled, as in DrawLine.
    if (pen.style == PS_SOLID || pen.width > 1) {
        DrawFrame(*context, area, pen.color, pen.width);
        return TRUE;
    }
    // Walking round the outline makes up for the missing end pixel of each line: the next side
    // starts on it. The pattern starts afresh at each corner.
    const QPoint corners[] = {area.topLeft(), area.topRight(), area.bottomRight(), area.bottomLeft(), area.topLeft()};
    for (int i = 0; i < 4; ++i)
        DrawLine(*context, corners[i], corners[i + 1]);
    return TRUE;
}

// Sets the position from which the next LineTo starts; previous may be null.
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context)
        return FALSE;
    if (previous)
        *previous = context->position;
    context->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context)
        return FALSE;
    DrawLine(*context, QPoint(context->position.x, context->position.y), QPoint(x, y));
    // The position moves on even if the pen is null and nothing was drawn. As the end pixel is
    // left out, the next LineTo begins on it and joined lines do not paint it twice.
    context->position = POINT{x, y};
    return TRUE;
}

// Neither uses nor moves the current position. The last point is not painted, because every
// segment leaves out its end.
BOOL Polyline(HDC dc, const POINT* points, int count)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context || !points || count < 2)
        return FALSE;
    for (int i = 1; i < count; ++i)
        DrawLine(*context, QPoint(points[i - 1].x, points[i - 1].y), QPoint(points[i].x, points[i].y));
    return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context)
        return CLR_INVALID;
    const QPoint at(x, y);
    // Tested by hand because the memory branch below writes without a painter, which would
    // otherwise apply the clip.
    if (context->clip && !context->clip->contains(at))
        return CLR_INVALID;
    // Dropping the top byte also ensures that a returned colour can never equal CLR_INVALID.
    color &= 0xFFFFFF;
    if (context->IsMemory()) {
        // Written straight into the bitmap: fills of thin lines set thousands of pixels.
        QImage& image = context->bitmap->image;
        if (!image.rect().contains(at))
            return CLR_INVALID;
        image.setPixel(at, RgbFromColorRef(color));
        return color;
    }
    FillPixels(*context, QRect(at, QSize(1, 1)), color);
    return color;
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context)
        return CLR_INVALID;
    // The clip is in logical coordinates, so it is tested before the origin is added; the bounds
    // test below needs the image's coordinates.
    if (context->clip && !context->clip->contains(QPoint(x, y)))
        return CLR_INVALID;
    QPoint origin;
    QImage* image = ContextImage(*context, &origin);
    const QPoint at = QPoint(x, y) + origin;
    if (!image || !image->rect().contains(at))
        return CLR_INVALID;
    return ColorRefFromRgb(image->pixel(at));
}

// --- Blits -----------------------------------------------------------------------------

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop)
{
    // There is no source context here, so operations that need one are refused; unknown codes are
    // refused in Stretch.
    if (UsesSource(rop))
        return FALSE;
    // The direction reported by Normalise is ignored, since neither a single colour nor an
    // inversion in place has anything to mirror.
    Normalise(x, width);
    Normalise(y, height);
    return Stretch(dc, x, y, width, height, std::nullopt, false, false, rop, std::nullopt);
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height,
            HDC source, int sourceX, int sourceY, DWORD rop)
{
    // Passing the same extents twice means that a negative size flips both sides alike, so BitBlt
    // neither scales nor mirrors.
    return StretchBlt(destination, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

BOOL StretchBlt(HDC destination, int x, int y, int width, int height,
                HDC source, int sourceX, int sourceY, int sourceWidth, int sourceHeight, DWORD rop)
{
    // The image is mirrored only if exactly one side runs backwards. Both Normalise calls must
    // run, since they also correct the coordinates; != evaluates both operands, where a
    // short-circuit operator might skip one.
    const bool mirrorX = Normalise(x, width) != Normalise(sourceX, sourceWidth);
    const bool mirrorY = Normalise(y, height) != Normalise(sourceY, sourceHeight);
    std::optional<QImage> pixels;
    // For operations without a source the handle is not looked at, so BLACKNESS or PATCOPY work
    // with a null source.
    if (UsesSource(rop)) {
        // An empty source has no pixel to sample, so the call succeeds only if the target is empty
        // too.
        if (sourceWidth == 0 || sourceHeight == 0)
            return width == 0 || height == 0;
        pixels = SourceFromContext(source, QRect(sourceX, sourceY, sourceWidth, sourceHeight));
        if (!pixels)
            return FALSE;
    }
    return Stretch(destination, x, y, width, height, pixels, mirrorX, mirrorY, rop, std::nullopt);
}

BOOL TransparentImage(HDC destination, int x, int y, int width, int height,
                      HDC source, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                      COLORREF transparent)
{
    const bool mirrorX = Normalise(x, width) != Normalise(sourceX, sourceWidth);
    const bool mirrorY = Normalise(y, height) != Normalise(sourceY, sourceHeight);
    // Stricter than StretchBlt: an empty source fails even when the target is empty.
    if (sourceWidth == 0 || sourceHeight == 0)
        return FALSE;
    std::optional<QImage> pixels = SourceFromContext(source, QRect(sourceX, sourceY, sourceWidth, sourceHeight));
    if (!pixels)
        return FALSE;
    // The key is compared after scaling. That works because nearest-pixel sampling never blends
    // colours, so key pixels keep their exact value.
    return Stretch(destination, x, y, width, height, pixels, mirrorX, mirrorY, SRCCOPY, transparent);
}

BOOL TransparentImage(HDC destination, int x, int y, int width, int height,
                      HBITMAP source, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                      COLORREF transparent)
{
    // Same course as the overload above, except that the pixels come straight from a bitmap
    // handle.
    const bool mirrorX = Normalise(x, width) != Normalise(sourceX, sourceWidth);
    const bool mirrorY = Normalise(y, height) != Normalise(sourceY, sourceHeight);
    if (sourceWidth == 0 || sourceHeight == 0)
        return FALSE;
    std::optional<QImage> pixels = SourceFromBitmap(source, QRect(sourceX, sourceY, sourceWidth, sourceHeight));
    if (!pixels)
        return FALSE;
    return Stretch(destination, x, y, width, height, pixels, mirrorX, mirrorY, SRCCOPY, transparent);
}

// --- Edges and frame controls ---------------------------------------------------------------

BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context || !rect)
        return FALSE;
    // Works on a copy, so the caller's rectangle changes only with BF_ADJUST. For EDGE_RAISED with
    // BF_RECT, (0, 0, 20, 10) ends as (2, 2, 18, 8).
    RECT inside = *rect;
    if (std::optional<EdgeColors> outer = OuterColors(edge, flags))
        DrawBorder(*context, inside, *outer, flags);
    if (std::optional<EdgeColors> inner = InnerColors(edge, flags))
        DrawBorder(*context, inside, *inner, flags);
    if (flags & BF_MIDDLE)
        FillPixels(*context, PixelsOf(inside), GetSysColor(COLOR_BTNFACE));
    if (flags & BF_ADJUST)
        *rect = inside;
    return TRUE;
}

BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context || !rect || type != DFC_BUTTON)
        return FALSE;
    if (state & DFCS_BUTTONPUSH) {
        // The face is a copy and the edge is drawn without BF_ADJUST, so the caller's rectangle
        // stays as it was.
        RECT face = *rect;
        FillPixels(*context, PixelsOf(face), GetSysColor(COLOR_BTNFACE));
        return DrawEdge(dc, &face, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
    // The low byte names the kind of button, the higher bits its state. After push buttons are
    // dealt with only 0, the check box, is accepted.
    if ((state & 0x00FF) != DFCS_BUTTONCHECK)
        return FALSE;
    return DrawCheckBox(*context, dc, *rect, state);
}
