#pragma once
// What stands behind the drawing handles. Only the drawing layer's own sources include it.

#include "platform/ui/GdiQt.h"

#include <QPainter>
#include <QRegion>

#include <optional>

enum class GdiKind { Pen, Brush, Font, Bitmap, Region };

struct GdiObject {
    explicit GdiObject(GdiKind objectKind) : kind(objectKind) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    const GdiKind kind;
    HGDIOBJ handle = nullptr;   // given by the handle table
    bool stock = false;
    int selections = 0;         // contexts that hold it selected
    bool deletePending = false; // DeleteObject came while it was selected
};

struct GdiPen final : GdiObject {
    GdiPen(int penStyle, int penWidth, COLORREF penColor)
        : GdiObject(GdiKind::Pen), style(penStyle), width(penWidth < 1 ? 1 : penWidth), color(penColor) {}
    int style;
    int width;
    COLORREF color;
};

struct GdiBrush final : GdiObject {
    explicit GdiBrush(std::optional<COLORREF> brushColor) : GdiObject(GdiKind::Brush), color(brushColor) {}
    std::optional<COLORREF> color;  // none: the null brush
};

struct GdiFont final : GdiObject {
    GdiFont(const LOGFONT& fontDescription, const QFont& qtFont)
        : GdiObject(GdiKind::Font), description(fontDescription), font(qtFont) {}
    LOGFONT description;
    QFont font;
};

struct GdiBitmap final : GdiObject {
    explicit GdiBitmap(QImage bitmapImage, int bits = 32)
        : GdiObject(GdiKind::Bitmap), image(std::move(bitmapImage)), bitsPerPixel(bits) {}
    QImage image;       // Format_RGB32
    int bitsPerPixel;   // 1 for the stock bitmap of a fresh memory context
};

struct GdiRegion final : GdiObject {
    explicit GdiRegion(const QRegion& shape) : GdiObject(GdiKind::Region), region(shape) {}
    QRegion region;
};

struct GdiDeviceContext {
    HDC handle = nullptr;         // given by the handle table
    QPainter* painter = nullptr;  // a painter context's (not owned)
    GdiBitmap* bitmap = nullptr;  // a memory context's selected bitmap
    GdiPen* pen = nullptr;
    GdiBrush* brush = nullptr;
    GdiFont* font = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF backgroundColor = RGB(255, 255, 255);
    int backgroundMode = OPAQUE;
    POINT position;
    std::optional<QRegion> clip;  // logical coordinates; none: unclipped

    bool IsMemory() const { return painter == nullptr; }
};

// Enters a new object into the table of live handles and gives it its handle. Handles are
// numbers that are never used twice, so a stale handle can never reach a newer object.
GdiObject* RegisterObject(GdiObject* object);
inline HGDIOBJ HandleOf(const GdiObject* object)
{
    return object ? object->handle : nullptr;
}

// Live handles only; nullptr for dead handles and for objects of another kind.
GdiDeviceContext* LiveContext(HDC dc);
GdiObject* LiveObject(HGDIOBJ object);
template <class T>
T* LiveObjectOf(HGDIOBJ object, GdiKind kind)
{
    GdiObject* found = LiveObject(object);
    return found && found->kind == kind ? static_cast<T*>(found) : nullptr;
}

// The colour of a live brush (none for the null brush), or of a system colour given as
// (HBRUSH)(COLOR_xxx + 1); false for anything else.
bool ResolveBrush(HBRUSH brush, std::optional<COLORREF>* color);

// The painter of one drawing operation: for a memory context a painter on its bitmap, for
// a painter context the caller's painter with its state saved; the context's clip applies.
class ContextPainter final {
public:
    explicit ContextPainter(GdiDeviceContext& context);
    ~ContextPainter();
    ContextPainter(const ContextPainter&) = delete;
    ContextPainter& operator=(const ContextPainter&) = delete;

    bool IsActive() const { return m_painter && m_painter->isActive(); }
    QPainter& operator*() { return *m_painter; }
    QPainter* operator->() { return m_painter; }

private:
    QPainter m_own;
    QPainter* m_painter = nullptr;
};

// The pixels under a context's logical rectangle (for reading), and the device offset of
// its logical origin; nullptr when the context paints onto something that is not an image.
QImage* ContextImage(GdiDeviceContext& context, QPoint* origin);

// The system font (the stock DEFAULT_GUI_FONT) and the registration of Tahoma.
GdiFont* SystemFont();
QFont QtFontFromDescription(const LOGFONT& description);
