// Tree view and image lists.

#include "platform/ui/Controls.h"

#include "platform/ui/GdiQt.h"
#include "platform/ui/WindowsInternal.h"

#include <QPixmap>
#include <QTreeWidget>

#include <algorithm>
#include <set>

// Implements the tree view control over a QTreeWidget, together with the image lists that supply
// its icons. Window messages enter at TreeProcedure, which passes each tree message to its
// handler; ItemOf turns a caller's handle into a Qt item and HandleOf turns an item into a handle.
// Qt's selection and expansion signals travel the other way and reach the parent window as
// WM_NOTIFY. An image list's handle is its address, and a set of live addresses is checked before
// a list handed in by a caller is used. RegisterTreeControls supplies the window class with its
// procedure and its widget maker.
struct ImageListObject {
    int width = 16;
    int height = 16;
    std::vector<QImage> images;
    COLORREF background = CLR_INVALID;
};

// What an HTREEITEM points at. TreeData::handles owns it, and it does not own the Qt item.
struct TreeItemObject {
    QTreeWidgetItem* item = nullptr;
};

namespace ui {
namespace {

constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;

// --- Image lists and tree view ----------------------------------------------------------------------------

std::set<HIMAGELIST>& LiveImageLists()
{
    // Membership is tested by address alone, so a null, destroyed or foreign handle is turned down
    // without being dereferenced.
    static std::set<HIMAGELIST> lists;
    return lists;
}

struct TreeData final : ControlData {
    QTreeWidget* tree = nullptr;
    HIMAGELIST images = nullptr;
    // Each object has its own allocation, so handles already given out stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<TreeItemObject>> handles;
    // While true, the signal handlers in MakeTree return early: no icon update and no notification
    // to the parent.
    bool quiet = false;
};

// Handles are made on first request and remembered on the item under Qt::UserRole + 3, so asking
// again gives the same handle. That role must stay apart from the three roles named above.
HTREEITEM HandleOf(TreeData& data, QTreeWidgetItem* item)
{
    if (!item)
        return nullptr;
    QVariant stored = item->data(0, Qt::UserRole + 3);
    if (stored.isValid())
        return static_cast<HTREEITEM>(stored.value<void*>());
    data.handles.push_back(std::make_unique<TreeItemObject>(TreeItemObject { item }));
    HTREEITEM handle = data.handles.back().get();
    item->setData(0, Qt::UserRole + 3, QVariant::fromValue<void*>(handle));
    return handle;
}

// Searches the owned handles by address and never dereferences the argument, so special values
// such as TVI_SORT and handles of deleted items simply give null. The cost grows with the number
// of handles made so far.
QTreeWidgetItem* ItemOf(TreeData& data, HTREEITEM handle)
{
    if (!handle || handle == TVI_ROOT)
        return nullptr;
    for (const auto& owned : data.handles)
        if (owned.get() == handle)
            return owned->item;
    return nullptr;
}

// Drops the handles of the item and its whole subtree. It must run while the items still exist,
// since it walks their children.
void ForgetItem(TreeData& data, QTreeWidgetItem* item)
{
    for (int child = 0; child < item->childCount(); ++child)
        ForgetItem(data, item->child(child));
    std::erase_if(data.handles, [item](const auto& owned) { return owned->item == item; });
}

// Picks the icon by the item's current selection state, so it has to run again whenever that state
// changes. With no list, or an index outside it, the icon already on the item stays.
void ShowItemImage(TreeData& data, QTreeWidgetItem* item)
{
    if (!data.images)
        return;
    int image = (item->isSelected() ? item->data(0, kSelectedImageRole) : item->data(0, kImageRole)).toInt();
    if (image >= 0 && std::size_t(image) < data.images->images.size())
        item->setIcon(0, QIcon(QPixmap::fromImage(data.images->images[std::size_t(image)])));
}

// Changes only what the mask names; for the state, stateMask further selects which bits count, so
// a bit set in state alone has no effect.
void ApplyItem(TreeData& data, QTreeWidgetItem* item, const TVITEM& values)
{
    if (values.mask & TVIF_TEXT)
        item->setText(0, ToQString(values.text));
    if (values.mask & TVIF_IMAGE)
        item->setData(0, kImageRole, values.iImage);
    if (values.mask & TVIF_SELECTEDIMAGE)
        item->setData(0, kSelectedImageRole, values.iSelectedImage);
    if (values.mask & TVIF_PARAM)
        item->setData(0, kDataRole, qlonglong(values.lParam));
    if (values.mask & TVIF_STATE) {
        if (values.stateMask & TVIS_EXPANDED)
            item->setExpanded(values.state & TVIS_EXPANDED);
        if (values.stateMask & TVIS_SELECTED)
            item->setSelected(values.state & TVIS_SELECTED);
    }
    // Comes last because both the image numbers and the selection set above decide the icon.
    ShowItemImage(data, item);
}

// Fills the fields the mask asks for, except that state is written whatever the mask says. The
// child count comes from the real children, not from a stored value.
void ReadItem(QTreeWidgetItem* item, TVITEM& values)
{
    if (values.mask & TVIF_TEXT)
        values.text = FromQString(item->text(0));
    if (values.mask & TVIF_IMAGE)
        values.iImage = item->data(0, kImageRole).toInt();
    if (values.mask & TVIF_SELECTEDIMAGE)
        values.iSelectedImage = item->data(0, kSelectedImageRole).toInt();
    if (values.mask & TVIF_PARAM)
        values.lParam = LPARAM(item->data(0, kDataRole).toLongLong());
    if (values.mask & TVIF_CHILDREN)
        values.cChildren = item->childCount();
    values.state = (item->isExpanded() ? TVIS_EXPANDED : 0) | (item->isSelected() ? TVIS_SELECTED : 0);
}

LRESULT InsertTreeItem(TreeData& data, const TVINSERTSTRUCT& insert)
{
    QTreeWidgetItem* parent = ItemOf(data, insert.hParent);
    // A null parent or TVI_ROOT means top level; any other handle that matches no item fails with
    // 0 before anything is created.
    if (insert.hParent != TVI_ROOT && insert.hParent != nullptr && !parent)
        return 0;
    auto* item = new QTreeWidgetItem;
    item->setData(0, kImageRole, 0);
    item->setData(0, kSelectedImageRole, 0);
    item->setData(0, kDataRole, qlonglong(0));
    int count = parent ? parent->childCount() : data.tree->topLevelItemCount();
    // Appending is the default, and also what an hInsertAfter that matches no item falls back to.
    int at = count;
    if (insert.hInsertAfter == TVI_FIRST) {
        at = 0;
    } else if (QTreeWidgetItem* after = ItemOf(data, insert.hInsertAfter)) {
        // After the sibling at index 2 the new item goes to 3. An item that is not among this
        // parent's children has index -1, which puts the new one at 0.
        at = (parent ? parent->indexOfChild(after) : data.tree->indexOfTopLevelItem(after)) + 1;
    }
    if (parent)
        parent->insertChild(at, item);
    else
        data.tree->insertTopLevelItem(at, item);
    ApplyItem(data, item, insert.item);
    // Sorting waits until ApplyItem has set the text, which is what the order is based on. It
    // reorders the existing siblings too, not just the new item.
    if (insert.hInsertAfter == TVI_SORT) {
        if (parent)
            parent->sortChildren(0, Qt::AscendingOrder);
        else
            data.tree->sortItems(0, Qt::AscendingOrder);
    }
    return reinterpret_cast<LRESULT>(HandleOf(data, item));
}

// A null item stands for the root with TVGN_CHILD, giving the first top-level item; the parent and
// sibling relations give null for it.
QTreeWidgetItem* NextItem(TreeData& data, WPARAM relation, QTreeWidgetItem* item)
{
    QTreeWidget* tree = data.tree;
    switch (relation) {
    case TVGN_ROOT:
        return tree->topLevelItem(0);
    case TVGN_CARET:
        // Clearing the selection leaves Qt's current item in place, so being current is not enough
        // to be the caret.
        return tree->currentItem() && tree->currentItem()->isSelected() ? tree->currentItem() : nullptr;
    case TVGN_CHILD:
        return item ? item->child(0) : tree->topLevelItem(0);
    case TVGN_PARENT:
        return item ? item->parent() : nullptr;
    case TVGN_FIRSTVISIBLE:
        return tree->itemAt(QPoint(0, 0));
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
        if (!item)
            return nullptr;
        int step = relation == TVGN_NEXT ? 1 : -1;
        QTreeWidgetItem* parent = item->parent();
        // Stepping off either end needs no check: among three siblings, next from index 2 asks for
        // 3 and previous from 0 asks for -1, and Qt returns null for both.
        int index = (parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item)) + step;
        return parent ? parent->child(index) : tree->topLevelItem(index);
    }
    default:
        return nullptr;
    }
}

// Sends synchronously with a record on this stack frame, so the parent must copy whatever it wants
// to keep. Either item may be null, and its half of the record then carries no item.
void SendTreeNotify(HWND window, int code, UINT action, QTreeWidgetItem* oldItem, QTreeWidgetItem* newItem, LRESULT* reply)
{
    auto* data = ControlOf<TreeData>(window);
    HWND parent = GetParent(window);
    if (!data || !parent)
        return;
    NMTREEVIEW notify;
    notify.hdr = NMHDR { window, std::uintptr_t(GetDlgCtrlID(window)), code };
    notify.action = action;
    // Text is not among the fields, so a parent that needs it asks with TVM_GETITEM and the hItem
    // given here.
    notify.itemOld.mask = notify.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    if (oldItem) {
        notify.itemOld.hItem = HandleOf(*data, oldItem);
        ReadItem(oldItem, notify.itemOld);
    }
    if (newItem) {
        notify.itemNew.hItem = HandleOf(*data, newItem);
        ReadItem(newItem, notify.itemNew);
    }
    LRESULT result = SendMessage(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID(window)), reinterpret_cast<LPARAM>(&notify));
    if (reply)
        *reply = result;
}

LRESULT OnTreeInsertItem(TreeData& data, LPARAM insert)
{
    return insert ? InsertTreeItem(data, *reinterpret_cast<const TVINSERTSTRUCT*>(insert)) : 0;
}

LRESULT OnTreeDeleteItem(HWND window, TreeData& data, HTREEITEM handle)
{
    QuietControl quiet(window, data);
    // Null is treated like TVI_ROOT and empties the whole tree. An unknown handle deletes nothing,
    // yet the answer is still TRUE.
    if (handle == TVI_ROOT || handle == nullptr) {
        data.tree->clear();
        data.handles.clear();
    } else if (QTreeWidgetItem* item = ItemOf(data, handle)) {
        // The handles go first: deleting the item also deletes its children, after which the
        // subtree could no longer be walked.
        ForgetItem(data, item);
        delete item;
    }
    return TRUE;
}

LRESULT OnTreeExpand(TreeData& data, WPARAM action, HTREEITEM handle)
{
    QTreeWidgetItem* item = ItemOf(data, handle);
    if (!item)
        return FALSE;
    // Any action other than TVE_EXPAND, or TVE_TOGGLE on a collapsed item, collapses it.
    bool expand = action == TVE_EXPAND || (action == TVE_TOGGLE && !item->isExpanded());
    item->setExpanded(expand);
    return TRUE;
}

// Counts items at every depth, including those under collapsed parents, by walking the whole tree.
LRESULT OnTreeGetCount(TreeData& data)
{
    int count = 0;
    for (QTreeWidgetItemIterator walk(data.tree); *walk; ++walk)
        ++count;
    return count;
}

// Returns the list used before, and does not delete it. A handle that is not a live list counts as
// none.
LRESULT OnTreeSetImageList(TreeData& data, LPARAM images)
{
    HIMAGELIST previous = data.images;
    data.images = LiveImageLists().count(reinterpret_cast<HIMAGELIST>(images)) ? reinterpret_cast<HIMAGELIST>(images) : nullptr;
    if (data.images)
        data.tree->setIconSize(QSize(data.images->width, data.images->height));
    // Items inserted before the list was set hold only image numbers, so their icons are made now.
    for (QTreeWidgetItemIterator walk(data.tree); *walk; ++walk)
        ShowItemImage(data, *walk);
    return reinterpret_cast<LRESULT>(previous);
}

LRESULT OnTreeGetNextItem(TreeData& data, WPARAM relation, HTREEITEM handle)
{
    return reinterpret_cast<LRESULT>(HandleOf(data, NextItem(data, relation, ItemOf(data, handle))));
}

LRESULT OnTreeSelectItem(TreeData& data, HTREEITEM handle)
{
    QTreeWidgetItem* item = ItemOf(data, handle);
    // Lets the selection change made here reach the parent as TVN_SELCHANGED. Qt signals only a
    // change of current item, so choosing the one already current sends nothing.
    data.quiet = false;
    if (item)
        data.tree->setCurrentItem(item);
    else
        data.tree->clearSelection();
    // Null is a valid request to select nothing; an unknown handle also clears the selection but
    // reports FALSE.
    return item || !handle ? TRUE : FALSE;
}

LRESULT OnTreeSortChildren(TreeData& data, HTREEITEM handle)
{
    if (QTreeWidgetItem* item = ItemOf(data, handle))
        item->sortChildren(0, Qt::AscendingOrder);
    else
        data.tree->sortItems(0, Qt::AscendingOrder);
    return TRUE;
}

LRESULT OnTreeEnsureVisible(TreeData& data, HTREEITEM handle)
{
    if (QTreeWidgetItem* item = ItemOf(data, handle))
        data.tree->scrollToItem(item);
    return TRUE;
}

LRESULT OnTreeGetItem(TreeData& data, LPARAM valuesOut)
{
    auto* values = reinterpret_cast<TVITEM*>(valuesOut);
    QTreeWidgetItem* item = values ? ItemOf(data, values->hItem) : nullptr;
    if (!item)
        return FALSE;
    ReadItem(item, *values);
    return TRUE;
}

LRESULT OnTreeSetItem(TreeData& data, LPARAM valuesIn)
{
    auto* values = reinterpret_cast<TVITEM*>(valuesIn);
    QTreeWidgetItem* item = values ? ItemOf(data, values->hItem) : nullptr;
    if (!item)
        return FALSE;
    ApplyItem(data, item, *values);
    return TRUE;
}

LRESULT TreeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* data = ControlOf<TreeData>(window);
    if (!data)
        return DefWindowProc(window, message, wParam, lParam);
    // Only meaningful for messages whose lParam is an item handle; the others read lParam in their
    // own way.
    auto* handle = reinterpret_cast<HTREEITEM>(lParam);
    switch (message) {
    case TVM_INSERTITEM: return OnTreeInsertItem(*data, lParam);
    case TVM_DELETEITEM: return OnTreeDeleteItem(window, *data, handle);
    case TVM_EXPAND: return OnTreeExpand(*data, wParam, handle);
    case TVM_GETCOUNT: return OnTreeGetCount(*data);
    case TVM_SETIMAGELIST: return OnTreeSetImageList(*data, lParam);
    case TVM_GETNEXTITEM: return OnTreeGetNextItem(*data, wParam, handle);
    case TVM_SELECTITEM: return OnTreeSelectItem(*data, handle);
    case TVM_SORTCHILDREN: return OnTreeSortChildren(*data, handle);
    case TVM_ENSUREVISIBLE: return OnTreeEnsureVisible(*data, handle);
    case TVM_GETITEM: return OnTreeGetItem(*data, lParam);
    case TVM_SETITEM: return OnTreeSetItem(*data, lParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default: return ControlDefault(window, message, wParam, lParam);
    }
}

QWidget* MakeTree(WindowRecord& record, QWidget* parent)
{
    auto data = std::make_unique<TreeData>();
    data->tree = new QTreeWidget(parent);
    data->tree->setHeaderHidden(true);
    data->tree->setColumnCount(1);
    data->tree->setRootIsDecorated(record.style & (TVS_LINESATROOT | TVS_HASBUTTONS));
    data->tree->setFrameShape((record.style & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
    // The signal handlers capture the window handle rather than the data and look the data up each
    // time, so a signal that finds no control data is ignored.
    HWND window = record.handle;
    QObject::connect(data->tree, &QTreeWidget::currentItemChanged, [window](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        auto* tree = ControlOf<TreeData>(window);
        if (!tree || tree->quiet)
            return;
        if (before)
            ShowItemImage(*tree, before);
        if (now) {
            // Selecting before the icon and the notification makes the selected image show and
            // TVIS_SELECTED appear in the new item's state.
            now->setSelected(true);
            ShowItemImage(*tree, now);
        }
        SendTreeNotify(window, TVN_SELCHANGED, TVC_UNKNOWN, before, now, nullptr);
    });
    QObject::connect(data->tree, &QTreeWidget::itemExpanded, [window](QTreeWidgetItem* item) {
        if (auto* tree = ControlOf<TreeData>(window); tree && !tree->quiet)
            SendTreeNotify(window, TVN_ITEMEXPANDED, UINT(TVE_EXPAND), nullptr, item, nullptr);
    });
    // Taken before the move below, which leaves data empty.
    QTreeWidget* tree = data->tree;
    record.control = std::move(data);
    // In a Qt scroll area the viewport, not the outer widget, receives the mouse and paint events.
    AdoptInnerWidget(record.handle, tree->viewport());
    return tree;
}

} // namespace

void RegisterTreeControls()
{
    RegisterBuiltinClass(BuiltinClass { WC_TREEVIEW, CS_DBLCLKS, TreeProcedure, MakeTree });
}

} // namespace ui

using namespace ui;

// Only the size of one image matters; the remaining arguments are ignored, since the list grows as
// images are added. The caller ends it with ImageList_Destroy.
HIMAGELIST ImageList_Create(int width, int height, UINT, int, int)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto* list = new ImageListObject;
    list->width = width;
    list->height = height;
    LiveImageLists().insert(list);
    return list;
}

BOOL ImageList_Destroy(HIMAGELIST list)
{
    // Erasing doubles as the validity check, so a second destroy of the same handle returns FALSE
    // and deletes nothing.
    if (!LiveImageLists().erase(list))
        return FALSE;
    delete list;
    return TRUE;
}

// Cuts the bitmap into images of the list's width and returns the index of the first one added, or
// -1 when nothing could be. A list holding 4 images that gains 3 returns 4.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask)
{
    QImage* strip = GdiBitmapImage(bitmap);
    if (!LiveImageLists().count(list) || !strip || strip->width() < list->width)
        return -1;
    int first = int(list->images.size());
    // Alpha is masked off here and in the comparison below, so pixels match by colour alone.
    QRgb key = RgbFromColorRef(mask) & 0xFFFFFF;
    // Only whole images are taken: a strip 50 wide with images 16 wide gives those at 0, 16 and
    // 32, and the last 2 columns are dropped.
    for (int x = 0; x + list->width <= strip->width(); x += list->width) {
        // The format needs an alpha channel so that the matching pixels can become transparent. A
        // strip lower than the list's height gives lower images.
        QImage image = strip->copy(x, 0, list->width, std::min(list->height, strip->height())).convertToFormat(QImage::Format_ARGB32);
        for (int row = 0; row < image.height(); ++row)
            for (int column = 0; column < image.width(); ++column)
                if ((image.pixel(column, row) & 0xFFFFFF) == key)
                    image.setPixel(column, row, 0);
        list->images.push_back(image);
    }
    return first;
}

int ImageList_GetImageCount(HIMAGELIST list)
{
    return LiveImageLists().count(list) ? int(list->images.size()) : 0;
}

// CLR_INVALID comes back both for an unknown list and for one whose colour was not set before.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color)
{
    if (!LiveImageLists().count(list))
        return CLR_INVALID;
    COLORREF previous = list->background;
    list->background = color;
    return previous;
}
