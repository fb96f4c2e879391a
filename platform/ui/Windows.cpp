// The window table: classes, creation and destruction, window data, geometry, relations,
// focus and activation.

#include "platform/ui/Wnd.h"
#include "platform/ui/WindowsInternal.h"
#include "platform/ui/GdiQt.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWindow>

#include <algorithm>
#include <cassert>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace ui {
namespace {

struct ClassEntry {
    WNDCLASS windowClass;
    std::function<QWidget*(WindowRecord&, QWidget*)> makeWidget;
};

std::map<std::u16string, ClassEntry>& Classes()
{
    static std::map<std::u16string, ClassEntry> classes;
    return classes;
}

std::u16string ClassKey(const std::u16string& name)
{
    std::u16string key = name;
    for (auto& c : key)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return key;
}

// The table itself is used on the window thread; the set of live handles is also read
// by IsWindow from other threads.
std::unordered_map<HWND, std::unique_ptr<WindowRecord>>& Table()
{
    static std::unordered_map<HWND, std::unique_ptr<WindowRecord>> table;
    return table;
}
std::mutex g_liveMutex;
std::unordered_set<HWND> g_live;

HWND g_focus = 0;
HWND g_active = 0;

const char* kHandleProperty = "lumenfeedWindow";

QWidget* ParentWidget(HWND parent)
{
    WindowRecord* record = FindRecord(parent);
    return record ? record->widget.data() : nullptr;
}

void SendSize(WindowRecord& record)
{
    if (!(record.style & WS_CHILD)) {
        const HWND window = record.handle;
        ApplyMinimumTrackSize(window);
        if (FindRecord(window) != &record)
            return;
    }
    LayoutScrollBar(record);
    LayoutCommandBar(record);
    RECT client {};
    GetClientRect(record.handle, &client);
    ResizeBacking(record);
    if (record.widget)
        record.sentSize = record.widget->size();
    DispatchMessage(record.handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(client.right), WORD(client.bottom)));
}

// A top-level window with an owner (a dialog, a box, a pop-up of a control).
bool IsOwnedTopLevel(const WindowRecord& record)
{
    return !(record.style & WS_CHILD) && FindRecord(record.parent);
}

void DestroyTree(HWND window, std::vector<HWND>& order)
{
    WindowRecord* record = FindRecord(window);
    if (!record || record->destroying)
        return;
    record->destroying = true;
    if (g_focus == window)
        g_focus = 0;
    ForgetWindowTimers(window);
    ForgetWindowHotKeys(window);
    ForgetWindowInput(window);
    // Owned popups go before their owner, as on the handheld.
    for (HWND popup : std::vector<HWND>(record->owned))
        DestroyWindow(popup);
    if ((record = FindRecord(window)) == nullptr)
        return;
    DispatchMessage(window, WM_DESTROY, 0, 0);
    if ((record = FindRecord(window)) == nullptr)
        return;
    for (HWND child : std::vector<HWND>(record->children))
        DestroyTree(child, order);
    order.push_back(window);
}

} // namespace

WindowRecord* FindRecord(HWND window)
{
    auto found = Table().find(window);
    return found == Table().end() ? nullptr : found->second.get();
}

HWND WindowOfWidget(const QWidget* widget)
{
    if (!widget)
        return 0;
    QVariant value = widget->property(kHandleProperty);
    return value.isValid() ? HWND(value.toUInt()) : 0;
}

std::vector<HWND> AllWindows()
{
    std::vector<HWND> windows;
    for (auto& [handle, record] : Table())
        windows.push_back(handle);
    std::sort(windows.begin(), windows.end());
    return windows;
}

// Set while MoveWindow resizes a widget: MoveWindow sends WM_MOVE and WM_SIZE itself, in
// that order.
static bool g_moving = false;

// Qt keeps the widget at least that large, whoever resizes it.
void ApplyMinimumTrackSize(HWND window)
{
    MINMAXINFO info;
    DispatchMessage(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    WindowRecord* record = FindRecord(window);
    // An owned window keeps the fixed size its program gave it (no maximising either).
    if (record && record->widget && !IsOwnedTopLevel(*record))
        record->widget->setMinimumSize(std::max(int(info.ptMinTrackSize.x), 0), std::max(int(info.ptMinTrackSize.y), 0));
}

void NoteTopLevelResized(HWND window)
{
    if (g_moving)
        return;
    WindowRecord* record = FindRecord(window);
    if (!record || !record->created || record->destroying || !record->widget || (record->style & WS_CHILD))
        return;
    if (record->widget->size() == record->sentSize)
        return;
    SendSize(*record);
    if (FindRecord(window))
        InvalidateRect(window, nullptr, TRUE);
}

bool IsLiveLocalWindow(HWND window)
{
    std::lock_guard lock(g_liveMutex);
    return g_live.count(window) != 0;
}

void AdoptInnerWidget(HWND window, QWidget* inner)
{
    inner->setProperty(kHandleProperty, uint(window));
    AttachInput(inner);
}

void RegisterBuiltinClass(BuiltinClass builtin)
{
    WNDCLASS windowClass;
    windowClass.style = builtin.classStyle;
    windowClass.lpfnWndProc = builtin.procedure;
    windowClass.lpszClassName = builtin.name;
    Classes()[ClassKey(builtin.name)] = ClassEntry { windowClass, std::move(builtin.makeWidget) };
}

QString ToQString(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

std::u16string FromQString(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
}

namespace {

// The windows that a top-level window owns, directly or through a child window inside it (a
// dialog whose parent is the reader's view belongs to the reader's window), in creation order
// per owner.
std::vector<HWND> OwnedWindowsOf(const WindowRecord& record)
{
    std::vector<HWND> owned = record.owned;
    for (HWND child : record.children)
        if (const WindowRecord* childRecord = FindRecord(child)) {
            const std::vector<HWND> ownedByChild = OwnedWindowsOf(*childRecord);
            owned.insert(owned.end(), ownedByChild.begin(), ownedByChild.end());
        }
    return owned;
}

// The window the user works in over a top-level window: the last shown, enabled window that
// it owns, followed down (a help page over Settings over the reader), else the window itself.
HWND InnermostOwnedWindow(HWND top)
{
    WindowRecord* record = FindRecord(top);
    if (!record)
        return 0;
    const std::vector<HWND> owned = OwnedWindowsOf(*record);
    for (auto each = owned.rbegin(); each != owned.rend(); ++each) {
        WindowRecord* ownedRecord = FindRecord(*each);
        if (ownedRecord && !ownedRecord->destroying && ownedRecord->widget && ownedRecord->widget->isVisible()
            && (ownedRecord->widget->isEnabled() || !OwnedWindowsOf(*ownedRecord).empty()))
            return InnermostOwnedWindow(*each);
    }
    return top;
}

// Where the activation of a window goes: to its top-level window, unless a modal dialog keeps
// that disabled; then to the dialog, where the user works.
HWND ActivationTarget(HWND window)
{
    const HWND top = GetTopLevelWindow(window);
    WindowRecord* record = FindRecord(top);
    return record && record->widget && !record->widget->isEnabled() ? InnermostOwnedWindow(top) : top;
}

// Asks the desktop to put a top-level window on top with the focus in it, back from the
// taskbar first: a dialog minimised with its owner may still be there when the owner is back.
void RaiseAndActivate(HWND window)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget)
        return;
    if (record->widget->isMinimized()) {
        record->widget->setWindowState(record->widget->windowState() & ~Qt::WindowMinimized);
        record->widget->show();
    }
    record->widget->raise();
    record->widget->activateWindow();
}

} // namespace

// A second start, or the Today item, asks for the program's window: it comes back from the
// taskbar if the user minimised it, goes on top, and the focus goes where the user works in
// it, which is the modal dialog the window may have open.
void ActivateLocalWindow(HWND window)
{
    HWND top = GetTopLevelWindow(window);
    WindowRecord* record = FindRecord(top);
    if (!record)
        return;
    RaiseAndActivate(top);
    const HWND working = ActivationTarget(top);
    if (working != top)
        RaiseAndActivate(working);
    SetActiveWindow(working);
}

HWND WorkingWindowOf(HWND window)
{
    return ActivationTarget(window);
}

void MarkModal(HWND window)
{
    WindowRecord* record = FindRecord(window);
    if (record && record->widget && IsOwnedTopLevel(*record))
        record->widget->setWindowModality(Qt::WindowModal);
}

} // namespace ui

using namespace ui;

// --- Classes --------------------------------------------------------------------------

BOOL RegisterClass(const WNDCLASS& windowClass)
{
    if (windowClass.lpszClassName.empty() || !windowClass.lpfnWndProc)
        return FALSE;
    auto key = ClassKey(windowClass.lpszClassName);
    if (Classes().count(key))
        return FALSE;
    Classes()[key] = ClassEntry { windowClass, nullptr };
    return TRUE;
}

BOOL UnregisterClass(const std::u16string& className)
{
    return Classes().erase(ClassKey(className)) ? TRUE : FALSE;
}

BOOL GetClassInfo(const std::u16string& className, WNDCLASS* windowClass)
{
    auto found = Classes().find(ClassKey(className));
    if (found == Classes().end())
        return FALSE;
    if (windowClass)
        *windowClass = found->second.windowClass;
    return TRUE;
}

// --- Creation and destruction ------------------------------------------------------------

namespace {

std::unique_ptr<WindowRecord> MakeRecord(const ClassEntry& entry, DWORD exStyle, const std::u16string& title,
    DWORD style, HWND parent, UINT id)
{
    auto record = std::make_unique<WindowRecord>();
    record->handle = AllocateHandle();
    record->className = entry.windowClass.lpszClassName;
    record->classStyle = entry.windowClass.style;
    record->background = entry.windowClass.hbrBackground;
    record->procedure = entry.windowClass.lpfnWndProc;
    record->object = CWnd::TakeWindowBeingCreated();
    record->parent = FindRecord(parent) ? parent : 0;
    record->style = style & ~WS_VISIBLE;
    record->exStyle = exStyle;
    record->id = (style & WS_CHILD) ? id : 0;
    record->text = title;
    if (record->object)
        record->object->m_hWnd = record->handle;
    return record;
}

// A top-level window of its own (no owner) that asks for the handheld's screen origin, or
// for no place at all, is placed by the desktop: the window manager keeps its title bar on
// the screen and a second program's window off the first one.
bool DesktopPlaces(DWORD style, HWND parent, int x, int y)
{
    return !(style & WS_CHILD) && !FindRecord(parent) && ((x == 0 && y == 0) || x == CW_USEDEFAULT || y == CW_USEDEFAULT);
}

// A top-level window with an owner belongs to the owner's top-level window, as on the
// handheld: the window manager keeps it above that window (a transient of it), treats it as a
// dialog, offers neither minimising nor maximising it, and gives it the focus when the user
// clicks the owner while it runs modally. The owner is not the widget's Qt parent, whose
// disabling by a modal run would disable the dialog with it.
void MakeOwned(QWidget* widget, HWND owner)
{
    WindowRecord* ownerRecord = FindRecord(GetTopLevelWindow(owner));
    widget->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (!ownerRecord || !ownerRecord->widget)
        return;
    ownerRecord->widget->winId();
    widget->winId();
    widget->windowHandle()->setTransientParent(ownerRecord->widget->windowHandle());
}

// An owned window takes the size its program gives it; the user does not resize it.
void PlaceWidget(const WindowRecord& record, const QRect& geometry)
{
    if (IsOwnedTopLevel(record))
        record.widget->setFixedSize(geometry.size());
    record.widget->setGeometry(geometry);
}

QWidget* MakeWidget(const ClassEntry& entry, WindowRecord& record, QRect geometry, bool desktopPlaces)
{
    QWidget* parentWidget = (record.style & WS_CHILD) ? ParentWidget(record.parent) : nullptr;
    QWidget* widget = entry.makeWidget ? entry.makeWidget(record, parentWidget) : nullptr;
    if (widget) {
        // Controls speak in the platform's dialog font until WM_SETFONT says otherwise.
        widget->setFont(GdiQFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))));
    } else {
        widget = MakeWindowWidget(parentWidget);
    }
    widget->setProperty(kHandleProperty, uint(record.handle));
    if (IsOwnedTopLevel(record))
        MakeOwned(widget, record.parent);
    if (!(record.style & WS_CHILD))
        widget->setWindowTitle(ToQString(record.text));
    record.widget = widget;
    if (desktopPlaces)
        widget->resize(geometry.size());
    else
        PlaceWidget(record, geometry);
    widget->setEnabled(!(record.style & WS_DISABLED));
    AttachInput(widget);
    return widget;
}

// Enters the window in the table and its parent's lists.
void Enter(std::unique_ptr<WindowRecord> owned)
{
    HWND handle = owned->handle;
    HWND parent = owned->parent;
    bool child = owned->style & WS_CHILD;
    Table()[handle] = std::move(owned);
    {
        std::lock_guard lock(g_liveMutex);
        g_live.insert(handle);
    }
    if (WindowRecord* parentRecord = FindRecord(parent))
        (child ? parentRecord->children : parentRecord->owned).push_back(handle);
}

// WM_NCCREATE, WM_CREATE and the first WM_SIZE; false when the window refused or went.
bool RunCreation(HWND handle, CREATESTRUCT& create)
{
    ResizeBacking(*FindRecord(handle));
    if (!DispatchMessage(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) || !FindRecord(handle))
        return false;
    if (DispatchMessage(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1 || !FindRecord(handle))
        return false;
    FindRecord(handle)->created = true;
    SendSize(*FindRecord(handle));
    return FindRecord(handle) != nullptr;
}

} // namespace

HWND CreateWindowEx(DWORD exStyle, const std::u16string& className, const std::u16string& title, DWORD style,
    int x, int y, int width, int height, HWND parent, UINT id, void* createParams)
{
    EnsureApplication();
    assert(IsUserInterfaceThread());
    RegisterStandardControls();
    auto found = Classes().find(ClassKey(className));
    if (found == Classes().end() || ((style & WS_CHILD) && !FindRecord(parent)))
        return 0;
    if (width == CW_USEDEFAULT || height == CW_USEDEFAULT) {
        width = GetSystemMetrics(SM_CXSCREEN);
        height = GetSystemMetrics(SM_CYSCREEN);
    }
    const bool desktopPlaces = DesktopPlaces(style, parent, x, y);
    if (x == CW_USEDEFAULT || y == CW_USEDEFAULT)
        x = y = 0;

    auto owned = MakeRecord(found->second, exStyle, title, style, parent, id);
    owned->widget = MakeWidget(found->second, *owned, QRect(x, y, std::max(width, 0), std::max(height, 0)), desktopPlaces);
    LayoutScrollBar(*owned);
    HWND handle = owned->handle;
    Enter(std::move(owned));

    CREATESTRUCT create;
    create.lpCreateParams = createParams;
    create.hwndParent = FindRecord(handle)->parent;
    create.x = x;
    create.y = y;
    create.cx = width;
    create.cy = height;
    create.style = style;
    create.lpszName = title;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    if (!RunCreation(handle, create)) {
        DestroyWindow(handle);
        return 0;
    }
    if (!(style & WS_CHILD))
        PublishTopLevelWindows();
    if (style & WS_VISIBLE)
        ShowWindow(handle, SW_SHOW);
    return handle;
}

BOOL DestroyWindow(HWND window)
{
    WindowRecord* record = FindRecord(window);
    if (!record || record->destroying)
        return FALSE;
    bool topLevel = !(record->style & WS_CHILD);
    QPointer<QWidget> widget = record->widget;
    if (widget)
        widget->hide();
    std::vector<HWND> order;   // children before their parents
    DestroyTree(window, order);
    if (WindowRecord* parentRecord = FindRecord(FindRecord(window) ? FindRecord(window)->parent : 0)) {
        std::erase(parentRecord->children, window);
        std::erase(parentRecord->owned, window);
    }
    for (HWND handle : order) {
        DispatchMessage(handle, WM_NCDESTROY, 0, 0);
        WindowRecord* gone = FindRecord(handle);
        if (!gone)
            continue;
        CWnd* object = gone->object;
        gone->object = nullptr;
        if (g_active == handle)
            g_active = 0;
        {
            std::lock_guard lock(g_liveMutex);
            g_live.erase(handle);
        }
        ForgetWindowPainting(handle);
        auto owned = std::move(Table()[handle]);
        Table().erase(handle);
        if (owned->widget)
            owned->widget->setProperty(kHandleProperty, QVariant());
        if (object) {
            object->m_hWnd = 0;
            object->PostNcDestroy();
        }
    }
    // Qt deletes the child widgets with their parent; the widget may be handling an event
    // right now, so it goes when control returns to the event loop.
    if (widget)
        widget->deleteLater();
    if (topLevel)
        PublishTopLevelWindows();
    return TRUE;
}

LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return procedure ? procedure(window, message, wParam, lParam) : DefWindowProc(window, message, wParam, lParam);
}

// --- Window data -------------------------------------------------------------------------------

std::intptr_t GetWindowLong(HWND window, int index)
{
    WindowRecord* record = FindRecord(window);
    if (!record)
        return 0;
    switch (index) {
    case GWL_WNDPROC:
        return reinterpret_cast<std::intptr_t>(record->procedure);
    case GWL_ID:
        return record->id;
    case GWL_STYLE:
        return std::intptr_t(record->style | (IsWindowVisible(window) ? WS_VISIBLE : 0)
            | (record->widget && !record->widget->isEnabled() ? WS_DISABLED : 0));
    case GWL_EXSTYLE:
        return record->exStyle;
    case GWL_USERDATA:
        return record->userData;
    case DWL_MSGRESULT:
        return record->messageResult;
    default:
        return 0;
    }
}

std::intptr_t SetWindowLong(HWND window, int index, std::intptr_t value)
{
    WindowRecord* record = FindRecord(window);
    if (!record)
        return 0;
    std::intptr_t previous = GetWindowLong(window, index);
    switch (index) {
    case GWL_WNDPROC:
        record->procedure = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_ID:
        record->id = UINT(value);
        break;
    case GWL_STYLE:
        record->style = DWORD(value) & ~(WS_VISIBLE | WS_DISABLED);
        if (record->widget)
            record->widget->setEnabled(!(value & WS_DISABLED));
        break;
    case GWL_EXSTYLE:
        record->exStyle = DWORD(value);
        break;
    case GWL_USERDATA:
        record->userData = value;
        break;
    case DWL_MSGRESULT:
        record->messageResult = value;
        break;
    default:
        return 0;
    }
    return previous;
}

BOOL SetWindowText(HWND window, const std::u16string& text)
{
    if (!FindRecord(window))
        return FALSE;
    return DispatchMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) ? TRUE : FALSE;
}

std::u16string GetWindowText(HWND window)
{
    int length = GetWindowTextLength(window);
    if (length <= 0)
        return {};
    std::u16string buffer(std::size_t(length) + 1, u'\0');
    LRESULT copied = DispatchMessage(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(std::size_t(std::clamp<LRESULT>(copied, 0, length)));
    return buffer;
}

int GetWindowTextLength(HWND window)
{
    return int(DispatchMessage(window, WM_GETTEXTLENGTH, 0, 0));
}

std::u16string GetClassName(HWND window)
{
    WindowRecord* record = FindRecord(window);
    return record ? record->className : std::u16string();
}

// --- Show, move and geometry ------------------------------------------------------------------

BOOL ShowWindow(HWND window, int command)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget)
        return FALSE;
    BOOL wasVisible = record->widget->isVisibleTo(record->widget->parentWidget()) ? TRUE : FALSE;
    const bool topLevel = !(record->style & WS_CHILD);
    const bool minimise = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED;
    // A minimised top-level window is still shown, on the taskbar; a child cannot be minimised.
    bool show = command != SW_HIDE && !(minimise && !topLevel);
    if (show != bool(wasVisible))
        DispatchMessage(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if ((record = FindRecord(window)) == nullptr || !record->widget)
        return wasVisible;
    record->widget->setVisible(show);
    // A top-level window may be minimised, maximised and restored; a resize reaches it as WM_SIZE.
    const bool restore = command == SW_RESTORE || command == SW_SHOWNORMAL;
    if (topLevel && minimise)
        record->widget->showMinimized();
    else if (topLevel && command == SW_SHOWMAXIMIZED)
        record->widget->showMaximized();
    else if (topLevel && restore && (record->widget->isMaximized() || record->widget->isMinimized()))
        record->widget->showNormal();
    if ((record = FindRecord(window)) == nullptr || !record->widget)
        return wasVisible;
    if (show) {
        InvalidateRect(window, nullptr, TRUE);
        bool activate = topLevel && !minimise && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
        if (activate)
            SetActiveWindow(window);
    }
    if ((!show || minimise) && topLevel && g_active == window)
        SetActiveWindow(0);
    return wasVisible;
}

BOOL IsWindowVisible(HWND window)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget)
        return FALSE;
    for (WindowRecord* walk = record; walk; walk = FindRecord(walk->parent)) {
        if (!walk->widget || walk->widget->isHidden())
            return FALSE;
        if (!(walk->style & WS_CHILD))
            break;
    }
    return TRUE;
}

// Minimised by the program or by the user through the window manager.
BOOL IsIconic(HWND window)
{
    WindowRecord* record = FindRecord(window);
    return record && record->widget && !(record->style & WS_CHILD) && record->widget->isMinimized() ? TRUE : FALSE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget)
        return FALSE;
    QRect before = record->widget->geometry();
    QRect after(x, y, std::max(width, 0), std::max(height, 0));
    if (before == after)
        return TRUE;
    g_moving = true;
    PlaceWidget(*record, after);
    g_moving = false;
    if (before.topLeft() != after.topLeft())
        DispatchMessage(window, WM_MOVE, 0, MakePointParam(x, y));
    if ((record = FindRecord(window)) != nullptr && before.size() != after.size())
        SendSize(*record);
    if (FindRecord(window) && repaint)
        InvalidateRect(window, nullptr, TRUE);
    DispatchMessage(window, WM_WINDOWPOSCHANGED, 0, 0);
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget)
        return FALSE;
    QRect now = record->widget->geometry();
    if (flags & SWP_NOMOVE) {
        x = now.x();
        y = now.y();
    }
    if (flags & SWP_NOSIZE) {
        width = now.width();
        height = now.height();
    }
    MoveWindow(window, x, y, width, height, TRUE);
    if (!(flags & SWP_NOZORDER) && FindRecord(window) && FindRecord(window)->widget)
        FindRecord(window)->widget->raise();
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(window, SW_HIDE);
    return TRUE;
}

BOOL BringWindowToTop(HWND window)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget)
        return FALSE;
    record->widget->raise();
    if (!(record->style & WS_CHILD))
        SetActiveWindow(window);
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget || !rect)
        return FALSE;
    QSize size = record->widget->size();
    int width = size.width();
    if (record->style & WS_VSCROLL)
        width -= GetSystemMetrics(SM_CXVSCROLL);
    *rect = RECT { 0, 0, std::max(width, 0), std::max(size.height() - record->bottomReserved, 0) };
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget || !rect)
        return FALSE;
    QPoint origin = record->widget->mapToGlobal(QPoint(0, 0));
    QSize size = record->widget->size();
    *rect = RECT { origin.x(), origin.y(), origin.x() + size.width(), origin.y() + size.height() };
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget || !point)
        return FALSE;
    QPoint global = record->widget->mapToGlobal(QPoint(point->x, point->y));
    *point = POINT { global.x(), global.y() };
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget || !point)
        return FALSE;
    QPoint local = record->widget->mapFromGlobal(QPoint(point->x, point->y));
    *point = POINT { local.x(), local.y() };
    return TRUE;
}

int GetSystemMetrics(int index)
{
    SIZE screen = GdiScreenSize();
    switch (index) {
    case SM_CXSCREEN:
        return screen.cx;
    case SM_CYSCREEN:
        return screen.cy;
    case SM_CXVSCROLL:
        return 13;
    default:
        return 0;
    }
}

// --- Relations -------------------------------------------------------------------------------

HWND GetParent(HWND window)
{
    WindowRecord* record = FindRecord(window);
    return record ? record->parent : 0;
}

HWND GetDlgItem(HWND parent, int id)
{
    WindowRecord* record = FindRecord(parent);
    if (!record)
        return 0;
    for (HWND child : record->children) {
        WindowRecord* childRecord = FindRecord(child);
        if (childRecord && !childRecord->destroying && int(childRecord->id) == id)
            return child;
    }
    return 0;
}

int GetDlgCtrlID(HWND window)
{
    WindowRecord* record = FindRecord(window);
    return record ? int(record->id) : 0;
}

HWND GetWindow(HWND window, UINT relation)
{
    WindowRecord* record = FindRecord(window);
    if (!record)
        return 0;
    if (relation == GW_CHILD)
        return record->children.empty() ? 0 : record->children.front();
    if (relation == GW_HWNDNEXT) {
        WindowRecord* parent = FindRecord(record->parent);
        if (!parent)
            return 0;
        auto at = std::find(parent->children.begin(), parent->children.end(), window);
        if (at == parent->children.end() || ++at == parent->children.end())
            return 0;
        return *at;
    }
    return 0;
}

BOOL IsChild(HWND parent, HWND window)
{
    for (WindowRecord* walk = FindRecord(window); walk && (walk->style & WS_CHILD); walk = FindRecord(walk->parent))
        if (walk->parent == parent)
            return TRUE;
    return FALSE;
}

HWND GetTopLevelWindow(HWND window)
{
    WindowRecord* record = FindRecord(window);
    while (record && (record->style & WS_CHILD) && FindRecord(record->parent))
        record = FindRecord(record->parent);
    return record ? record->handle : 0;
}

HWND FindWindow(const std::u16string& className, const std::u16string& title)
{
    for (HWND handle : AllWindows()) {
        WindowRecord* record = FindRecord(handle);
        if (!record || record->destroying || (record->style & WS_CHILD))
            continue;
        if (!className.empty() && ClassKey(className) != ClassKey(record->className))
            continue;
        if (!title.empty() && title != record->text)
            continue;
        return handle;
    }
    return FindWindowOfOtherProcess(className, title);
}

HWND GetDesktopWindow()
{
    return FindWindow(u"DesktopExplorerWindow", {});
}

// --- Focus, enable, activation ----------------------------------------------------------------

HWND SetFocus(HWND window)
{
    HWND previous = g_focus;
    WindowRecord* record = FindRecord(window);
    if (window && !record)
        return previous;
    if (window == previous)
        return previous;
    g_focus = window;
    if (previous && FindRecord(previous))
        DispatchMessage(previous, WM_KILLFOCUS, window, 0);
    if (g_focus != window)
        return previous;   // the kill-focus handler moved the focus itself
    if (window && (record = FindRecord(window)) != nullptr) {
        if (record->widget) {
            QWidget* target = record->widget->focusProxy() ? record->widget->focusProxy() : record->widget.data();
            if (target->focusPolicy() == Qt::NoFocus)
                target->setFocusPolicy(Qt::StrongFocus);
            target->setFocus(Qt::OtherFocusReason);
        }
        DispatchMessage(window, WM_SETFOCUS, previous, 0);
    }
    return previous;
}

HWND GetFocus()
{
    return FindRecord(g_focus) ? g_focus : 0;
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget)
        return FALSE;
    BOOL wasDisabled = record->widget->isEnabled() ? FALSE : TRUE;
    if (bool(enable) == !wasDisabled)
        return wasDisabled;
    record->widget->setEnabled(enable != FALSE);
    if (!enable && (g_focus == window || IsChild(window, g_focus)))
        SetFocus(0);
    DispatchMessage(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    InvalidateRect(window, nullptr, TRUE);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window)
{
    WindowRecord* record = FindRecord(window);
    return record && record->widget && record->widget->isEnabled() ? TRUE : FALSE;
}

HWND GetActiveWindow()
{
    return FindRecord(g_active) ? g_active : 0;
}

namespace {

HWND ChangeActiveWindow(HWND window, bool askQt)
{
    HWND previous = GetActiveWindow();
    HWND top = window ? ActivationTarget(window) : 0;
    if (top == previous)
        return previous;
    g_active = top;
    if (previous)
        DispatchMessage(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), LPARAM(top));
    if (top && FindRecord(top)) {
        if (WindowRecord* record = FindRecord(top); askQt && record->widget && record->widget->isVisible())
            record->widget->activateWindow();
        DispatchMessage(top, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), LPARAM(previous));
    }
    return previous;
}

} // namespace

// The desktop gave the focus to a window that a modal dialog keeps disabled (the user clicked
// it, or it came back from the taskbar before its dialog did): the dialog takes the focus on.
void ui::NoteWindowActivated(HWND window)
{
    const HWND top = GetTopLevelWindow(window);
    const HWND working = ActivationTarget(top);
    if (working != top)
        RaiseAndActivate(working);
    ChangeActiveWindow(working, false);
}

HWND SetActiveWindow(HWND window)
{
    return ChangeActiveWindow(window, true);
}

BOOL SetForegroundWindow(HWND window)
{
    if (FindRecord(window)) {
        ActivateLocalWindow(window);
        return TRUE;
    }
    return ActivateWindowOfOtherProcess(window);
}

HWND GetForegroundWindow()
{
    return GetActiveWindow();
}

bool SetProgramIcon(const std::u16string& file)
{
    EnsureApplication();
    const QImage picture(QString::fromStdU16String(file));
    if (picture.isNull())
        return false;
    // The application's icon is the one of every window that has none of its own.
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(picture)));
    return true;
}
