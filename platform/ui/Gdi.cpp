// Device contexts, objects, selection and clipping.

#include "platform/ui/GdiInternal.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// Handles may be used until the very end of the process, so the table is never destroyed.
struct HandleTable {
    // Guards lastHandle and both maps. It is held just while the table is read or changed, and it
    // is not recursive, so nothing that registers or destroys an object may be called while
    // holding it.
    std::mutex mutex;
    // Handles start high so that the small numbers stay free for (HBRUSH)(COLOR_xxx + 1).
    std::uintptr_t lastHandle = 0x10000;
    // Objects and contexts share one counter but have separate maps, so a context handle passed to
    // an object function finds nothing, and the other way round.
    std::unordered_map<std::uintptr_t, GdiObject*> objects;
    std::unordered_map<std::uintptr_t, GdiDeviceContext*> contexts;

    // The caller must hold the mutex. The counter moves on before it is used, so the first handle
    // is 0x10004. It doesn't go back, so the handle of a destroyed object isn't given to a new
    // one.
    std::uintptr_t NextHandle() { return lastHandle += 4; }
};

HandleTable& Handles()
{
    // Made on the first call, which lets static initialisers elsewhere create objects before this
    // file's own globals are set up.
    static auto* table = new HandleTable;
    return *table;
}

std::uintptr_t Key(const void* handle)
{
    return reinterpret_cast<std::uintptr_t>(handle);
}

// The table keeps the raw pointer, and the object lives until Destroy. The typed pointer is handed
// back so that callers can go on using it or read its handle.
template <class T>
T* Register(T* object)
{
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    const std::uintptr_t handle = table.NextHandle();
    object->handle = reinterpret_cast<HGDIOBJ>(handle);
    table.objects.emplace(handle, object);
    return object;
}

// Callers must have made sure that no context holds the object: DeleteObject checks the count
// first, while Hold and Drop come here when the count reaches 0.
void Destroy(GdiObject* object)
{
    {
        HandleTable& table = Handles();
        std::lock_guard lock(table.mutex);
        table.objects.erase(Key(object->handle));
    }
    delete object;
}

std::atomic<int> screenDpiX{96};
std::atomic<int> screenDpiY{96};
// Both stay 0 until a size is set; GdiScreenSize then looks for another source.
std::atomic<int> screenWidth{0};
std::atomic<int> screenHeight{0};

// The fixed system colours: a light grey face with blue selection.
constexpr std::array<COLORREF, 29> kSystemColors = {
    RGB(200, 200, 200),  // COLOR_SCROLLBAR
    RGB(0, 78, 152),     // COLOR_BACKGROUND
    RGB(0, 84, 227),     // COLOR_ACTIVECAPTION
    RGB(122, 150, 223),  // COLOR_INACTIVECAPTION
    RGB(255, 255, 255),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(49, 106, 197),   // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(216, 228, 248),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),     // COLOR_3DDKSHADOW
    RGB(212, 208, 200),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(212, 208, 200),  // COLOR_STATIC
    RGB(0, 0, 0),        // COLOR_STATICTEXT
    RGB(61, 149, 255),   // COLOR_GRADIENTACTIVECAPTION
    RGB(157, 185, 235),  // COLOR_GRADIENTINACTIVECAPTION
};

struct StockObjects {
    // Indexes for which Stock makes nothing stay null, the fonts among them; GetStockObject
    // answers those from SystemFont.
    std::array<GdiObject*, 18> byIndex{};
    std::array<GdiBrush*, kSystemColors.size()> systemBrushes{};
    GdiBitmap* defaultBitmap = nullptr;
};

template <class T>
T* MakeStock(T* object)
{
    // Marked before it is registered, so the handle can't be found without the flag that makes
    // DeleteObject leave the object alone.
    object->stock = true;
    return Register(object);
}

// Made once and never deleted: contexts hold them from the start.
const StockObjects& Stock()
{
    static const StockObjects* stock = [] {
        auto* made = new StockObjects;
        auto brush = [](std::optional<COLORREF> color) { return MakeStock(new GdiBrush(color)); };
        made->byIndex[WHITE_BRUSH] = brush(RGB(255, 255, 255));
        made->byIndex[LTGRAY_BRUSH] = brush(RGB(192, 192, 192));
        made->byIndex[GRAY_BRUSH] = brush(RGB(128, 128, 128));
        made->byIndex[DKGRAY_BRUSH] = brush(RGB(64, 64, 64));
        made->byIndex[BLACK_BRUSH] = brush(RGB(0, 0, 0));
        // A brush without a colour paints nothing; ResolveBrush reports it as found, with an empty
        // colour.
        made->byIndex[NULL_BRUSH] = brush(std::nullopt);
        made->byIndex[WHITE_PEN] = MakeStock(new GdiPen(PS_SOLID, 1, RGB(255, 255, 255)));
        made->byIndex[BLACK_PEN] = MakeStock(new GdiPen(PS_SOLID, 1, RGB(0, 0, 0)));
        made->byIndex[NULL_PEN] = MakeStock(new GdiPen(PS_NULL, 1, RGB(0, 0, 0)));
        for (std::size_t i = 0; i < kSystemColors.size(); ++i)
            made->systemBrushes[i] = brush(kSystemColors[i]);
        // A new memory context holds this single black pixel until the program selects a bitmap of
        // its own.
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.fill(Qt::black);
        made->defaultBitmap = MakeStock(new GdiBitmap(pixel, 1));
        return made;
    }();
    return *stock;
}

// Swaps the object held in a context slot, keeps the selection counts and returns the
// handle of the object it replaced (which may be gone by then).
template <class T>
HGDIOBJ Hold(T*& slot, T* object)
{
    // Puts object into the slot, counting it before the old one is released. Selecting the same
    // object again thus takes its count from 1 to 2 and back to 1, not through 0. The old handle
    // is read first because Destroy may delete its object.
    T* previous = slot;
    const HGDIOBJ previousHandle = HandleOf(previous);
    ++object->selections;
    slot = object;
    // The last context to let go of an object carries out a DeleteObject that came while it was
    // still selected.
    if (previous && --previous->selections == 0 && previous->deletePending)
        Destroy(previous);
    return previousHandle;
}

// Releases a slot without a replacement, for a context that is going away. An empty slot is
// allowed, such as the font of a context that had none selected.
template <class T>
void Drop(T*& slot)
{
    if (slot && --slot->selections == 0 && slot->deletePending)
        Destroy(slot);
    slot = nullptr;
}

GdiDeviceContext* RegisterContext(GdiDeviceContext* context)
{
    // Fetched before the lock is taken: the first call to Stock registers its objects, which locks
    // the same mutex, and would deadlock if done below. The font slot is left empty, which stands
    // for the system font.
    const StockObjects& stock = Stock();
    Hold(context->pen, static_cast<GdiPen*>(stock.byIndex[BLACK_PEN]));
    Hold(context->brush, static_cast<GdiBrush*>(stock.byIndex[WHITE_BRUSH]));
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    const std::uintptr_t handle = table.NextHandle();
    context->handle = reinterpret_cast<HDC>(handle);
    table.contexts.emplace(handle, context);
    return context;
}

// The handle goes out of the table first, so the context can't be looked up while it is taken
// apart. The lock must end before the drops, since dropping a deleted object calls Destroy, which
// locks again.
void DestroyContext(GdiDeviceContext* context)
{
    {
        HandleTable& table = Handles();
        std::lock_guard lock(table.mutex);
        table.contexts.erase(Key(context->handle));
    }
    Drop(context->pen);
    Drop(context->brush);
    Drop(context->font);
    Drop(context->bitmap);
    delete context;
}

int RegionType(const QRegion& region)
{
    if (region.isEmpty())
        return NULLREGION;
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Takes corners in either order and turns the exclusive right and bottom edges into the inclusive
// ones QRect uses. Left 10 and right 0 give columns 0 to 9, a width of 10; equal edges give a
// width of 0, an empty rectangle.
QRect RectFrom(int left, int top, int right, int bottom)
{
    return QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                 QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1));
}

// The whole drawing surface in logical coordinates.
QRect ContextBounds(GdiDeviceContext& context)
{
    QPoint origin;
    // The origin is where logical (0, 0) falls in the image, so the bounds are shifted back by it.
    // With a 240 x 320 image and an origin of (0, 20), logical y runs from -20 to 299.
    if (QImage* image = ContextImage(context, &origin))
        return image->rect().translated(-origin);
    // With no image to measure, the range of signed 16-bit coordinates stands for an unlimited
    // surface.
    return QRect(QPoint(-32768, -32768), QPoint(32767, 32767));
}

// Copies the region into the context, so it needs no selection count and the region may be deleted
// straight afterwards. What comes back is the region type dressed as a handle, not a previous
// object to select again.
HGDIOBJ SelectRegion(GdiDeviceContext& context, GdiRegion& region)
{
    context.clip = region.region;
    return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(RegionType(region.region)));
}

}  // namespace

// --- Handle lookup and painters ------------------------------------------------------------

GdiObject* RegisterObject(GdiObject* object)
{
    return Register(object);
}

// Gives null for a null, unknown or already deleted handle. The pointer is borrowed and is good
// until the context is destroyed.
GdiDeviceContext* LiveContext(HDC dc)
{
    if (!dc)
        return nullptr;
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    auto found = table.contexts.find(Key(dc));
    return found == table.contexts.end() ? nullptr : found->second;
}

GdiObject* LiveObject(HGDIOBJ object)
{
    if (!object)
        return nullptr;
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    auto found = table.objects.find(Key(object));
    // An object deleted while selected is gone for callers at once, though the contexts holding it
    // go on drawing with it through their own pointers.
    if (found == table.objects.end() || found->second->deletePending)
        return nullptr;
    return found->second;
}

// Prepares a painter for one drawing operation. When there is nothing to draw on, m_painter stays
// null. It should be short-lived: on a memory context it occupies the bitmap's image until it is
// destroyed.
ContextPainter::ContextPainter(GdiDeviceContext& context)
{
    if (context.painter) {
        if (!context.painter->isActive())
            return;
        m_painter = context.painter;
        // The painter belongs to someone else, so its state is saved here and restored by the
        // destructor. The clip is intersected with the one already set, because replacing it would
        // let drawing escape the owner's limits.
        m_painter->save();
        if (context.clip)
            m_painter->setClipRegion(*context.clip, Qt::IntersectClip);
    } else {
        if (!context.bitmap || context.bitmap->image.isNull())
            return;
        // Fails when another painter is already active on the same image, as Qt allows one at a
        // time.
        if (!m_own.begin(&context.bitmap->image))
            return;
        m_painter = &m_own;
        if (context.clip)
            m_own.setClipRegion(*context.clip);
    }
    // GDI drawing has hard edges, so smoothing is turned off whatever the painter's owner had
    // chosen.
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Ends the painter it started itself, which frees the image for the next one, or gives a borrowed
// painter its earlier clip and hints back.
ContextPainter::~ContextPainter()
{
    if (m_painter == &m_own)
        m_own.end();
    else if (m_painter)
        m_painter->restore();
}

// Finds the pixels behind a context for code that works on them directly. The origin is written on
// every path, so it must not be null; it is (0, 0) for a memory context.
QImage* ContextImage(GdiDeviceContext& context, QPoint* origin)
{
    *origin = QPoint(0, 0);
    if (context.IsMemory())
        return context.bitmap ? &context.bitmap->image : nullptr;
    QPaintDevice* device = context.painter->device();
    // A painter may draw on something other than a QImage, and then there are no pixels to hand
    // out. Past this check the cast below is valid.
    if (!context.painter->isActive() || !device || device->devType() != QInternal::Image)
        return nullptr;
    *origin = context.painter->combinedTransform().map(QPointF(0, 0)).toPoint();
    return static_cast<QImage*>(device);
}

// --- Screen ----------------------------------------------------------------------------

void GdiSetScreenDpi(int dpiX, int dpiY)
{
    screenDpiX = dpiX;
    screenDpiY = dpiY;
}

// Both values must be positive to count; setting either to 0 makes GdiScreenSize fall back to the
// real screen.
void GdiSetScreenSize(int width, int height)
{
    screenWidth = width;
    screenHeight = height;
}

SIZE GdiScreenSize()
{
    if (screenWidth > 0 && screenHeight > 0)
        return SIZE{screenWidth, screenHeight};
    // The cast yields null when there is no application or only a console one, in which case the
    // screen can't be asked and the fixed size below is used.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            return SIZE{screen->geometry().width(), screen->geometry().height()};
    }
    return SIZE{240, 320};
}

void GdiEnsureApplication()
{
    // Without the lock two threads could each find no application and both create one, while Qt
    // allows a single instance.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (QCoreApplication::instance())
        return;
    // QApplication keeps referring to argc and argv for as long as it lives, so they must be
    // static rather than locals.
    static int argc = 1;
    static char name[] = "Lumenfeed";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);  // lives as long as the process
    (void)application;
}

// --- Device contexts -------------------------------------------------------------------

HDC GdiCreatePainterDC(QPainter* painter)
{
    // The context borrows the painter, which must outlive it. Such a context holds no bitmap and
    // is ended with GdiDeletePainterDC, as DeleteDC refuses it.
    if (!painter)
        return nullptr;
    auto* context = new GdiDeviceContext;
    context->painter = painter;
    return RegisterContext(context)->handle;
}

void GdiDeletePainterDC(HDC dc)
{
    if (GdiDeviceContext* context = LiveContext(dc); context && !context->IsMemory())
        DestroyContext(context);
}

HDC CreateCompatibleDC(HDC dc)
{
    // A null dc is accepted, but a dead one is refused. Nothing is copied from the given context.
    if (dc && !LiveContext(dc))
        return nullptr;
    auto* context = new GdiDeviceContext;
    Hold(context->bitmap, Stock().defaultBitmap);
    return RegisterContext(context)->handle;
}

// Only for memory contexts. Objects still selected are released rather than deleted, except those
// on which DeleteObject was already called.
BOOL DeleteDC(HDC dc)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context || !context->IsMemory())
        return FALSE;
    DestroyContext(context);
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index)
{
    if (!LiveContext(dc))
        return 0;
    switch (index) {
    case LOGPIXELSX: return screenDpiX;
    case LOGPIXELSY: return screenDpiY;
    case HORZRES: return GdiScreenSize().cx;
    case VERTRES: return GdiScreenSize().cy;
    // Fixed, whatever bitmap is selected, since the bitmaps created here use 32-bit pixels.
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    default: return 0;
    }
}

// Returns what the slot held before, so that the caller can select it back. If that object was
// deleted meanwhile, its handle is dead and selecting it again fails with null.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    GdiDeviceContext* context = LiveContext(dc);
    GdiObject* found = LiveObject(object);
    if (!context || !found)
        return nullptr;
    switch (found->kind) {
    case GdiKind::Pen: return Hold(context->pen, static_cast<GdiPen*>(found));
    case GdiKind::Brush: return Hold(context->brush, static_cast<GdiBrush*>(found));
    case GdiKind::Font: {
        // An empty font slot means the system font, so the first selection reports that font's
        // handle and the caller has something to restore.
        const HGDIOBJ previous = Hold(context->font, static_cast<GdiFont*>(found));
        return previous ? previous : HandleOf(SystemFont());
    }
    case GdiKind::Bitmap:
        // A painter context draws on its painter's device, so it has no place for a bitmap.
        if (!context->IsMemory())
            return nullptr;
        return Hold(context->bitmap, static_cast<GdiBitmap*>(found));
    case GdiKind::Region: return SelectRegion(*context, *static_cast<GdiRegion*>(found));
    }
    return nullptr;
}

// Regions have no case, because a context keeps a copy of the clip and not the region's handle.
HGDIOBJ GetCurrentObject(HDC dc, UINT type)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context)
        return nullptr;
    switch (type) {
    case OBJ_PEN: return HandleOf(context->pen);
    case OBJ_BRUSH: return HandleOf(context->brush);
    case OBJ_FONT: return HandleOf(context->font ? context->font : SystemFont());
    case OBJ_BITMAP: return HandleOf(context->bitmap);
    default: return nullptr;
    }
}

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context)
        return CLR_INVALID;
    // The top byte is cut off, so a colour set here can't be mistaken for CLR_INVALID when it is
    // returned later.
    return std::exchange(context->textColor, color & 0xFFFFFF);
}

COLORREF GetTextColor(HDC dc)
{
    GdiDeviceContext* context = LiveContext(dc);
    return context ? context->textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context)
        return CLR_INVALID;
    return std::exchange(context->backgroundColor, color & 0xFFFFFF);
}

COLORREF GetBkColor(HDC dc)
{
    GdiDeviceContext* context = LiveContext(dc);
    return context ? context->backgroundColor : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode)
{
    GdiDeviceContext* context = LiveContext(dc);
    // 0 means failure, and neither accepted mode has that value, so the returned old mode is
    // unambiguous.
    if (!context || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(context->backgroundMode, mode);
}

int GetBkMode(HDC dc)
{
    GdiDeviceContext* context = LiveContext(dc);
    return context ? context->backgroundMode : 0;
}

COLORREF GetSysColor(int index)
{
    // Out of range gives black, which a caller can't tell from a colour that really is black.
    if (index < 0 || std::size_t(index) >= kSystemColors.size())
        return RGB(0, 0, 0);
    return kSystemColors[std::size_t(index)];
}

bool ResolveBrush(HBRUSH brush, std::optional<COLORREF>* color)
{
    const std::uintptr_t value = Key(brush);
    // Small values are system colours written as (HBRUSH)(COLOR_xxx + 1): value 6 is index 5,
    // COLOR_WINDOW, white. Real handles lie above 0x10000, so the two can't clash. On failure the
    // output is left untouched.
    if (value >= 1 && value <= kSystemColors.size()) {
        *color = kSystemColors[value - 1];
        return true;
    }
    auto* found = LiveObjectOf<GdiBrush>(brush, GdiKind::Brush);
    if (!found)
        return false;
    *color = found->color;
    return true;
}

HBRUSH GetSysColorBrush(int index)
{
    if (index < 0 || std::size_t(index) >= kSystemColors.size())
        return nullptr;
    // The same shared brush is returned on each call; deleting it succeeds without effect.
    return HandleOf(Stock().systemBrushes[std::size_t(index)]);
}

// --- Objects ---------------------------------------------------------------------------

HGDIOBJ GetStockObject(int index)
{
    if (index == SYSTEM_FONT || index == DEFAULT_GUI_FONT)
        return HandleOf(SystemFont());
    // The sign is tested before the conversion to std::size_t, which would turn a negative index
    // into a huge one.
    if (index < 0 || std::size_t(index) >= Stock().byIndex.size())
        return nullptr;
    return HandleOf(Stock().byIndex[std::size_t(index)]);
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL)
        return nullptr;
    return Register(new GdiPen(style, width, color & 0xFFFFFF))->handle;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    return Register(new GdiBrush(color & 0xFFFFFF))->handle;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    // The context only has to be live; the bitmap's format doesn't depend on it.
    if (!LiveContext(dc) || width <= 0 || height <= 0)
        return nullptr;
    return CreateDIBSection32(width, height, nullptr);
}

HBITMAP CreateDIBSection32(int width, int height, void** bits)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    QImage image(width, height, QImage::Format_RGB32);
    // The image is null when its memory can't be allocated.
    if (image.isNull())
        return nullptr;
    // A new QImage has undefined content, so it is cleared before anyone can read it.
    image.fill(Qt::black);
    auto* bitmap = Register(new GdiBitmap(std::move(image)));
    // Taken from the image in its final place, since QImage shares its data and bits() makes a
    // private copy when another image shares it. The pointer belongs to the bitmap and must not be
    // used once that is destroyed.
    if (bits)
        *bits = bitmap->image.bits();
    return bitmap->handle;
}

HBITMAP GdiCreateBitmapFromImage(const QImage& image)
{
    if (image.isNull())
        return nullptr;
    // RGB32 has no transparency, so the picture is laid over white: clear pixels turn white and
    // half-transparent black turns mid grey.
    QImage pixels(image.size(), QImage::Format_RGB32);
    pixels.fill(Qt::white);
    {
        // The inner block ends the painter before the image is moved away, as a paint device must
        // not go while it is being painted on.
        QPainter painter(&pixels);
        painter.drawImage(0, 0, image);
    }
    return Register(new GdiBitmap(std::move(pixels)))->handle;
}

QImage* GdiBitmapImage(HBITMAP bitmap)
{
    GdiBitmap* found = LiveObjectOf<GdiBitmap>(bitmap, GdiKind::Bitmap);
    // Borrowed from the bitmap: it must not be deleted by the caller or kept beyond the bitmap's
    // life.
    return found ? &found->image : nullptr;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    // Equal edges make an empty region, which still gets a valid handle and can serve as the
    // destination of CombineRgn.
    return Register(new GdiRegion(QRegion(RectFrom(left, top, right, bottom))))->handle;
}

int CombineRgn(HRGN destination, HRGN first, HRGN second, int mode)
{
    auto* target = LiveObjectOf<GdiRegion>(destination, GdiKind::Region);
    auto* a = LiveObjectOf<GdiRegion>(first, GdiKind::Region);
    auto* b = LiveObjectOf<GdiRegion>(second, GdiKind::Region);
    // RGN_COPY reads only the first region, so the second may be null for it. The destination must
    // exist beforehand, and it may also be one of the sources because each result is computed
    // before it is assigned.
    if (!target || !a || (mode != RGN_COPY && !b))
        return ERROR;
    switch (mode) {
    case RGN_AND: target->region = a->region.intersected(b->region); break;
    case RGN_OR: target->region = a->region.united(b->region); break;
    case RGN_XOR: target->region = a->region.xored(b->region); break;
    case RGN_DIFF: target->region = a->region.subtracted(b->region); break;
    case RGN_COPY: target->region = a->region; break;
    default: return ERROR;
    }
    return RegionType(target->region);
}

BOOL DeleteObject(HGDIOBJ object)
{
    GdiObject* found = LiveObject(object);
    if (!found)
        return FALSE;
    if (found->stock)
        return TRUE;
    // Still held by a context, so only marked; Hold or Drop frees it when the count reaches 0. The
    // handle is dead from now on, and a second DeleteObject on it returns FALSE.
    if (found->selections > 0) {
        found->deletePending = true;
        return TRUE;
    }
    Destroy(found);
    return TRUE;
}

UINT GetObjectType(HGDIOBJ object)
{
    GdiObject* found = LiveObject(object);
    if (!found)
        return 0;
    switch (found->kind) {
    case GdiKind::Pen: return OBJ_PEN;
    case GdiKind::Brush: return OBJ_BRUSH;
    case GdiKind::Font: return OBJ_FONT;
    case GdiKind::Bitmap: return OBJ_BITMAP;
    case GdiKind::Region: return OBJ_REGION;
    }
    return 0;
}

int GetObject(HGDIOBJ object, int size, BITMAP* out)
{
    auto* bitmap = LiveObjectOf<GdiBitmap>(object, GdiKind::Bitmap);
    // A larger buffer is accepted, but only sizeof(BITMAP) bytes are written. The fields not
    // filled in below stay zero.
    if (!bitmap || !out || size < int(sizeof(BITMAP)))
        return 0;
    *out = BITMAP{};
    out->bmWidth = bitmap->image.width();
    out->bmHeight = bitmap->image.height();
    out->bmPlanes = 1;
    out->bmBitsPixel = WORD(bitmap->bitsPerPixel);
    out->bmWidthBytes = LONG(bitmap->image.bytesPerLine());
    return int(sizeof(BITMAP));
}

int GetObject(HGDIOBJ object, int size, LOGFONT* out)
{
    auto* font = LiveObjectOf<GdiFont>(object, GdiKind::Font);
    if (!font || !out || size < int(sizeof(LOGFONT)))
        return 0;
    *out = font->description;
    return int(sizeof(LOGFONT));
}

// --- Clipping --------------------------------------------------------------------------

int SelectClipRgn(HDC dc, HRGN region)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context)
        return ERROR;
    // A null region removes the clip altogether, which is the way to widen it again after
    // IntersectClipRect or ExcludeClipRect.
    if (!region) {
        context->clip.reset();
        return SIMPLEREGION;
    }
    auto* found = LiveObjectOf<GdiRegion>(region, GdiKind::Region);
    if (!found)
        return ERROR;
    // A copy, so later changes to the region, or its deletion, don't affect the context.
    context->clip = found->region;
    return RegionType(*context->clip);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context)
        return ERROR;
    // Without a clip the whole surface is the starting point. Intersecting with (0, 0, 100, 50)
    // and then (50, 0, 200, 50) leaves columns 50 to 99, so repeated calls can only shrink the
    // clip.
    QRegion current = context->clip ? *context->clip : QRegion(ContextBounds(*context));
    context->clip = current.intersected(RectFrom(left, top, right, bottom));
    return RegionType(*context->clip);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context)
        return ERROR;
    // Subtracting needs something to subtract from, hence the surface bounds when no clip is set.
    // Cutting a hole in the middle leaves several rectangles, reported as COMPLEXREGION.
    QRegion current = context->clip ? *context->clip : QRegion(ContextBounds(*context));
    context->clip = current.subtracted(RectFrom(left, top, right, bottom));
    return RegionType(*context->clip);
}

int GetClipBox(HDC dc, RECT* out)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context || !out)
        return ERROR;
    // QRect's right() and bottom() are inclusive, so the edges are computed from the size instead:
    // columns 50 to 99 give left 50 and right 100. An empty clip gives an all-zero rectangle and
    // NULLREGION.
    QRect box = context->clip ? context->clip->boundingRect() : ContextBounds(*context);
    *out = RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
    return context->clip ? RegionType(*context->clip) : SIMPLEREGION;
}
