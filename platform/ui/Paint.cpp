// Painting: each window paints into an image of its client area (WM_PAINT through
// BeginPaint, or GetDC), and its widget shows that image. Off-screen platforms render the
// same way, so tests read the pixels a person would see.

#include "platform/ui/WindowsInternal.h"

#include "platform/core/Files.h"
#include "platform/ui/GdiQt.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <map>

namespace ui {
namespace {

// Draws no window content of its own: it only copies the record's image to the screen. The widget
// is looked up on each paint, so one whose record is gone, or has no image yet, shows white.
class WindowWidget final : public QWidget {
public:
    explicit WindowWidget(QWidget* parent) : QWidget(parent)
    {
        // Qt does not clear the area before paintEvent with this attribute, so paintEvent has to
        // cover it itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        WindowRecord* record = FindRecord(WindowOfWidget(this));
        QPainter painter(this);
        if (!record || record->backing.isNull()) {
            painter.fillRect(event->rect(), Qt::white);
            return;
        }
        painter.drawImage(QPoint(0, 0), record->backing);
    }
};

// One painter per window image at a time; BeginPaint and GetDC share it.
struct ActivePainter {
    std::unique_ptr<QPainter> painter;
    // Contexts now sharing this painter; the last release ends it.
    int users = 0;
};
std::map<HWND, ActivePainter> g_painters;
// Painters of windows destroyed while painting: ended, kept until their contexts are released.
std::map<HWND, ActivePainter> g_retired;
// Lets ReleaseDC find the owning window from the context alone.
std::map<HDC, HWND> g_contexts;
// True from the posting of a paint pass until that pass begins.
bool g_paintScheduled = false;

// The first user creates the painter on the window's image, and only then is clip applied. A later
// user, such as GetDC between BeginPaint and EndPaint, gets the same painter with the clip it
// already has. Each non-null result counts one user and needs one ReleasePainter.
QPainter* AcquirePainter(WindowRecord& record, const QRect* clip)
{
    ActivePainter& active = g_painters[record.handle];
    if (!active.painter) {
        ResizeBacking(record);
        if (record.backing.isNull())
            return nullptr;
        active.painter = std::make_unique<QPainter>(&record.backing);
        if (clip)
            active.painter->setClipRect(*clip);
    }
    ++active.users;
    return active.painter.get();
}

// Retired painters are looked up first: their window is gone, so the last release just drops them
// and no widget is touched. Otherwise the last user ends the painter, and the widget is asked to
// show the changed image.
void ReleasePainter(HWND window)
{
    if (auto retired = g_retired.find(window); retired != g_retired.end()) {
        if (--retired->second.users <= 0)
            g_retired.erase(retired);
        return;
    }
    auto found = g_painters.find(window);
    if (found == g_painters.end())
        return;
    if (--found->second.users <= 0) {
        found->second.painter->end();
        g_painters.erase(found);
    }
    if (WindowRecord* record = FindRecord(window); record && record->widget)
        record->widget->update();
}

// Number of ancestors: 0 for a window without a parent, 2 for a grandchild.
int Depth(HWND window)
{
    int depth = 0;
    for (HWND walk = GetParent(window); walk; walk = GetParent(walk))
        ++depth;
    return depth;
}

// RECT excludes its right and bottom edges, while QRect built from two points includes the second
// one. So {0, 0, 10, 5} becomes the points (0, 0) and (9, 4), which is 10 by 5 pixels.
QRect ToQRect(const RECT& rect)
{
    return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
}

QImage GrabWindow(HWND window)
{
    // Window procedures run here and may destroy the window, so the record is looked up only
    // afterwards.
    PaintPending();
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget)
        return {};
    return record->widget->grab().toImage();
}

} // namespace

// Ends the painter while its image still exists, then moves it to g_retired. The move keeps the
// QPainter at the same address, so contexts that still point to it stay valid until ReleasePainter
// counts them down.
void ForgetWindowPainting(HWND window)
{
    auto found = g_painters.find(window);
    if (found == g_painters.end())
        return;
    found->second.painter->end();
    g_retired[window] = std::move(found->second);
    g_painters.erase(found);
}

QWidget* MakeWindowWidget(QWidget* parent)
{
    return new WindowWidget(parent);
}

void ResizeBacking(WindowRecord& record)
{
    RECT client {};
    GetClientRect(record.handle, &client);
    // At least 1 by 1, because a QImage with a zero side is null and could not be painted on.
    QSize size(std::max<int>(client.right, 1), std::max<int>(client.bottom, 1));
    if (record.backing.size() == size)
        return;
    if (g_painters.count(record.handle))
        return;   // resized while painting: the next paint takes the new size
    QImage grown(size, QImage::Format_RGB32);
    grown.fill(Qt::white);
    if (!record.backing.isNull()) {
        // This painter must end before grown is moved into the record, hence the inner scope. Old
        // pixels keep their place at the top left; new area stays white.
        QPainter copy(&grown);
        copy.drawImage(QPoint(0, 0), record.backing);
    }
    record.backing = std::move(grown);
    InvalidateRect(record.handle, nullptr, TRUE);
}

// Many invalidations lead to one queued pass, which runs once control is back in the event loop.
void SchedulePaint()
{
    if (g_paintScheduled)
        return;
    g_paintScheduled = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { PaintPending(); }, Qt::QueuedConnection);
}

void PaintPending()
{
    // Cleared before any procedure runs, so that an invalidation made during this pass can queue
    // another one.
    g_paintScheduled = false;
    // Handles are kept rather than records, since a WM_PAINT handler may destroy any window in the
    // list; each is looked up again before and after its message.
    std::vector<HWND> waiting;
    for (HWND window : AllWindows()) {
        WindowRecord* record = FindRecord(window);
        if (record && record->created && !IsRectEmpty(&record->invalid) && IsWindowVisible(window))
            waiting.push_back(window);
    }
    // Parents paint before their children; the stable sort keeps the order of AllWindows among
    // windows of equal depth.
    std::stable_sort(waiting.begin(), waiting.end(), [](HWND a, HWND b) { return Depth(a) < Depth(b); });
    for (HWND window : waiting) {
        WindowRecord* record = FindRecord(window);
        // An earlier window's handler may already have painted this one, for example through
        // UpdateWindow.
        if (!record || IsRectEmpty(&record->invalid))
            continue;
        DispatchMessage(window, WM_PAINT, 0, 0);
        // A procedure that does not paint must not be asked again and again.
        if ((record = FindRecord(window)) != nullptr) {
            SetRectEmpty(&record->invalid);
            record->eraseNeeded = false;
            if (record->widget)
                record->widget->update();
        }
    }
}

// Returns 1 only if the background was filled; without a brush or a context it returns 0.
// BeginPaint reads a nonzero answer to WM_ERASEBKGND as "already erased".
LRESULT EraseBackground(HWND window, HDC dc)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->background || !dc)
        return 0;
    RECT client {};
    GetClientRect(window, &client);
    FillRect(dc, &client, record->background);
    return 1;
}

} // namespace ui

using namespace ui;

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase)
{
    WindowRecord* record = FindRecord(window);
    if (!record)
        return FALSE;
    RECT client {};
    GetClientRect(window, &client);
    RECT area = client;
    // A null rect means the whole client area. With a client of 100 by 80, {90, 70, 120, 100} is
    // cut to {90, 70, 100, 80}.
    if (rect)
        IntersectRect(&area, rect, &client);
    if (!IsRectEmpty(&area)) {
        // The invalid area is one bounding rectangle: {0, 0, 10, 10} joined with {90, 70, 100, 80}
        // gives {0, 0, 100, 80}, including the space between.
        UnionRect(&record->invalid, &record->invalid, &area);
        // Once requested, erasing stays requested even if a later call passes FALSE.
        record->eraseNeeded = record->eraseNeeded || erase;
        SchedulePaint();
    }
    // Child windows that lie under the area show through in Qt, so they repaint too.
    if (record->widget)
        record->widget->update();
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect)
{
    WindowRecord* record = FindRecord(window);
    if (!record)
        return FALSE;
    if (!rect) {
        SetRectEmpty(&record->invalid);
        record->eraseNeeded = false;
        return TRUE;
    }
    RECT inside {};
    // A single rectangle cannot have a piece cut out, so it is emptied only when rect covers all
    // of it. With {0, 0, 10, 10} invalid, validating {0, 0, 5, 10} changes nothing.
    if (IntersectRect(&inside, rect, &record->invalid) && EqualRect(&inside, &record->invalid))
        SetRectEmpty(&record->invalid);
    return TRUE;
}

// Paints at once instead of waiting for the queued pass. The record is fetched again after the
// message because the handler may have destroyed the window.
BOOL UpdateWindow(HWND window)
{
    WindowRecord* record = FindRecord(window);
    if (!record)
        return FALSE;
    if (!IsRectEmpty(&record->invalid) && IsWindowVisible(window)) {
        DispatchMessage(window, WM_PAINT, 0, 0);
        if ((record = FindRecord(window)) != nullptr)
            SetRectEmpty(&record->invalid);
    }
    if (record && record->widget)
        record->widget->repaint();
    return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL)
{
    WindowRecord* record = FindRecord(window);
    if (!record)
        return FALSE;
    if (rect)
        *rect = record->invalid;
    return IsRectEmpty(&record->invalid) ? FALSE : TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !paint)
        return nullptr;
    RECT client {};
    GetClientRect(window, &client);
    // With nothing invalid, a direct BeginPaint still gets the whole client area to paint.
    RECT area = IsRectEmpty(&record->invalid) ? client : record->invalid;
    QRect clip = ToQRect(area);
    QPainter* painter = AcquirePainter(*record, &clip);
    if (!painter)
        return nullptr;
    paint->hdc = GdiCreatePainterDC(painter);
    paint->rcPaint = area;
    g_contexts[paint->hdc] = window;
    // The flag is saved and the invalid area emptied before WM_ERASEBKGND goes out, so nothing the
    // handler invalidates is wiped here.
    bool erase = record->eraseNeeded;
    SetRectEmpty(&record->invalid);
    record->eraseNeeded = false;
    paint->fErase = TRUE;
    if (erase && DispatchMessage(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0))
        paint->fErase = FALSE;
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc)
        return FALSE;
    // The context goes before the painter it draws with, which ReleasePainter may destroy.
    GdiDeletePainterDC(paint->hdc);
    g_contexts.erase(paint->hdc);
    ReleasePainter(window);
    return TRUE;
}

HDC GetDC(HWND window)
{
    WindowRecord* record = FindRecord(window);
    // This context belongs to no window and is not entered in g_contexts; ReleaseDC recognises it
    // by that and by its null window.
    if (!record)
        return CreateCompatibleDC(nullptr);   // the screen: a context that measures
    QPainter* painter = AcquirePainter(*record, nullptr);
    if (!painter)
        return nullptr;
    HDC dc = GdiCreatePainterDC(painter);
    g_contexts[dc] = window;
    return dc;
}

// The owner comes from g_contexts, not from the window argument. An unknown context is deleted
// only when window is null, as for the one GetDC(nullptr) returns; otherwise the result is 0.
int ReleaseDC(HWND window, HDC dc)
{
    auto found = g_contexts.find(dc);
    if (found == g_contexts.end()) {
        if (!window && dc)
            return DeleteDC(dc);
        return 0;
    }
    HWND owner = found->second;
    g_contexts.erase(found);
    GdiDeletePainterDC(dc);
    ReleasePainter(owner);
    return 1;
}

// Pending paints run first, so the pixel reflects every invalidation made before the call. Points
// outside the image give CLR_INVALID.
COLORREF GetWindowPixel(HWND window, int x, int y)
{
    QImage image = GrabWindow(window);
    if (image.isNull() || !image.rect().contains(x, y))
        return CLR_INVALID;
    return ColorRefFromRgb(image.pixel(x, y));
}

BOOL SaveWindowImage(HWND window, const std::u16string& pngPath)
{
    QImage image = GrabWindow(window);
    if (image.isNull())
        return FALSE;
    return image.save(ToQString(pngPath), "PNG") ? TRUE : FALSE;
}
