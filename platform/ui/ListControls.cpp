// List box, combo box and time picker.

#include "platform/ui/Controls.h"

#include "platform/core/Strings.h"
#include "platform/ui/GdiQt.h"
#include "platform/ui/WindowsInternal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QTimeEdit>

#include <algorithm>

namespace ui {
namespace {

// Lets a program drive Qt list, combo and time widgets through Win32 messages. A class's make
// function builds the widget, stores its data in the window record and connects Qt signals; the
// class's procedure then looks that data up by handle and turns each message into calls on the
// widget. Changes travel the other way, from signal handlers to notifications for the parent. For
// lists and combos a shared quiet flag separates the two directions: it mutes selection notices
// while a message is changing the widget, and is cleared again before a message goes to the common
// default handling.
constexpr int kDataRole = Qt::UserRole;

// Reads a message parameter as null-terminated UTF-16 text. A zero parameter becomes empty text,
// because building a string from a null pointer is undefined.
std::u16string TextParameter(LPARAM lParam)
{
    return lParam ? std::u16string(reinterpret_cast<const char16_t*>(lParam)) : std::u16string();
}

// Copies the text plus a terminator and returns the length without it, so "abc" writes four units
// and returns 3. Nothing here knows the buffer's size: the caller must have room for the length
// plus one. Lengths count UTF-16 units, not visible characters. A null buffer gives -1, the same
// value as LB_ERR and CB_ERR.
LRESULT CopyItemText(const QString& text, LPARAM buffer)
{
    auto* target = reinterpret_cast<char16_t*>(buffer);
    if (!target)
        return -1;
    std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), target);
    target[text.size()] = u'\0';
    return text.size();
}

// Where a sorted list puts a new text: after every entry that does not sort after it.
int SortedIndex(const std::vector<QString>& texts, const QString& text)
{
    int index = 0;
    for (const QString& existing : texts) {
        // The comparison ignores case and stops only at a strictly greater entry, so equal texts
        // keep their order of arrival. With "apple" and "Pear" present, "pear" gets index 2. The
        // result is meaningful only if the existing entries are already in this order.
        if (CompareNoCase(FromQString(existing), FromQString(text)) > 0)
            break;
        ++index;
    }
    return index;
}

// Searches circularly, starting just behind the given index and ending with that entry itself.
// With three entries and after = 2 the order is 0, 1, 2; with after = -1 it is also 0, 1, 2, which
// is how a search from the top is asked for. A list with no entries skips the loop, so the modulo
// never divides by zero.
int FindText(const std::vector<QString>& texts, int after, const QString& text, bool exact)
{
    int count = int(texts.size());
    for (int step = 1; step <= count; ++step) {
        int index = (after + step) % count;
        // The remainder of a negative number is negative in C++, so a start below -1 needs
        // shifting back into range: after = -3 with three entries gives -2 at the first step,
        // which becomes 1.
        if (index < 0)
            index += count;
        std::u16string candidate = FromQString(texts[std::size_t(index)]);
        std::u16string wanted = FromQString(text);
        // Without exact, the wanted text only has to match the beginning: "ja" finds "January".
        // The size test comes first so that a shorter candidate is rejected without being cut.
        bool match = exact ? EqualsNoCase(candidate, wanted)
                           : candidate.size() >= wanted.size() && EqualsNoCase(candidate.substr(0, wanted.size()), wanted);
        if (match)
            return index;
    }
    return -1;
}

// --- List box -----------------------------------------------------------------------------------

struct ListData final : ControlData {
    QListWidget* list = nullptr;
    // While set, the selection handler in MakeList sends no LBN_SELCHANGE.
    bool quiet = false;
};

std::vector<QString> ListTexts(QListWidget* list)
{
    std::vector<QString> texts;
    for (int index = 0; index < list->count(); ++index)
        texts.push_back(list->item(index)->text());
    return texts;
}

// The unsigned parameter is read as signed, so a caller's -1 is seen as negative and refused
// instead of as a huge index. Handlers call this before using item(), which returns null for a row
// that does not exist.
bool ValidRow(QListWidget* list, WPARAM index)
{
    return std::intptr_t(index) >= 0 && std::intptr_t(index) < list->count();
}

// An index outside 0 to count means append; LB_ADDSTRING relies on this by passing -1. With
// LBS_SORT the sorted position replaces whatever index was given. The caller must use the returned
// index, since it can differ from the one requested.
LRESULT InsertListText(HWND window, ListData& data, int index, const QString& text)
{
    WindowRecord* record = FindRecord(window);
    if (index < 0 || index > data.list->count())
        index = data.list->count();
    if (record && (record->style & LBS_SORT))
        index = SortedIndex(ListTexts(data.list), text);
    auto* item = new QListWidgetItem(text);
    // The program's value is kept as a 64-bit integer, wide enough for a pointer passed as LPARAM.
    // OnListGetItemData reads it back as the same type.
    item->setData(kDataRole, qlonglong(0));
    data.list->insertItem(index, item);
    return index;
}

LRESULT OnListDeleteString(QListWidget* list, WPARAM index)
{
    if (!ValidRow(list, index))
        return LB_ERR;
    // takeItem removes the row and hands ownership of the item to the caller, so without the
    // delete it would leak.
    delete list->takeItem(int(index));
    return list->count();
}

LRESULT OnListResetContent(QListWidget* list)
{
    list->clear();
    return 0;
}

LRESULT OnListGetText(QListWidget* list, WPARAM index, LPARAM buffer)
{
    return ValidRow(list, index) ? CopyItemText(list->item(int(index))->text(), buffer) : LB_ERR;
}

LRESULT OnListGetTextLength(QListWidget* list, WPARAM index)
{
    return ValidRow(list, index) ? list->item(int(index))->text().size() : LB_ERR;
}

LRESULT OnListGetItemData(QListWidget* list, WPARAM index)
{
    return ValidRow(list, index) ? LRESULT(list->item(int(index))->data(kDataRole).toLongLong()) : LB_ERR;
}

LRESULT OnListSetItemData(QListWidget* list, WPARAM index, LPARAM value)
{
    if (!ValidRow(list, index))
        return LB_ERR;
    list->item(int(index))->setData(kDataRole, qlonglong(value));
    return 0;
}

LRESULT OnListSetCurrentSelection(QListWidget* list, WPARAM index)
{
    if (!ValidRow(list, index)) {
        // Qt keeps the selection and the current row separately. Both are dropped here, for any
        // invalid index as well as for -1.
        list->clearSelection();
        list->setCurrentRow(-1);
        return std::intptr_t(index) == -1 ? 0 : LB_ERR;
    }
    list->setCurrentRow(int(index), QItemSelectionModel::ClearAndSelect);
    return LRESULT(index);
}

LRESULT OnListGetCurrentSelection(QListWidget* list)
{
    // A row can be current without being selected, for instance after it was toggled off, so both
    // are checked. The row test comes first because currentItem() is null when there is no current
    // row.
    return list->currentRow() >= 0 && list->currentItem()->isSelected() ? list->currentRow() : LB_ERR;
}

LRESULT OnListSetSelection(QListWidget* list, WPARAM selected, LPARAM index)
{
    // Index -1 addresses every row at once. Here the index arrives in lParam and the on/off state
    // in wParam, the reverse of what most handlers above expect.
    if (index == -1) {
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setSelected(selected != 0);
        return 0;
    }
    if (!ValidRow(list, WPARAM(index)))
        return LB_ERR;
    list->item(int(index))->setSelected(selected != 0);
    return 0;
}

LRESULT OnListGetSelection(QListWidget* list, WPARAM index)
{
    return ValidRow(list, index) ? (list->item(int(index))->isSelected() ? 1 : 0) : LB_ERR;
}

LRESULT OnListGetSelectionCount(QListWidget* list)
{
    return LRESULT(list->selectedItems().size());
}

// Writes row numbers in ascending order and stops when the caller's room is used up. With rows 1,
// 3 and 4 selected and room for two, it stores 1 and 3 and returns 2.
LRESULT OnListGetSelectedItems(QListWidget* list, WPARAM room, LPARAM buffer)
{
    auto* indexes = reinterpret_cast<int*>(buffer);
    int stored = 0;
    for (int index = 0; index < list->count() && stored < int(room); ++index)
        if (list->item(index)->isSelected())
            indexes[stored++] = index;
    return stored;
}

LRESULT OnListFindString(QListWidget* list, WPARAM after, LPARAM text, bool exact)
{
    return FindText(ListTexts(list), int(std::intptr_t(after)), ToQString(TextParameter(text)), exact);
}

LRESULT OnListGetTopIndex(QListWidget* list)
{
    // The top row is found by asking which item lies just inside the viewport's upper left corner.
    // An empty list has no item there and answers 0.
    return list->count() ? list->row(list->itemAt(2, 2)) : 0;
}

LRESULT OnListSetTopIndex(QListWidget* list, WPARAM index)
{
    if (!ValidRow(list, index))
        return LB_ERR;
    // Qt cannot scroll past the end, so a row near the bottom may end up lower than the top edge.
    list->scrollToItem(list->item(int(index)), QAbstractItemView::PositionAtTop);
    return 0;
}

LRESULT OnListOtherMessage(HWND window, ListData& data, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages without a case of their own may carry user input, and selection changes that result
    // from it must reach the parent. The flag set in ListProcedure is therefore lifted before the
    // default handling runs.
    data.quiet = false;
    return ControlDefault(window, message, wParam, lParam);
}

LRESULT ListProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* data = ControlOf<ListData>(window);
    // There is no list data until MakeList has stored it in the record, so earlier messages get
    // the plain default.
    if (!data)
        return DefWindowProc(window, message, wParam, lParam);
    QListWidget* list = data->list;
    // Covers the whole switch: itemSelectionChanged also fires when a message such as LB_SETCURSEL
    // or LB_DELETESTRING changes the selection, and a program is not told of changes it made
    // itself.
    QuietControl quiet(window, *data);
    switch (message) {
    case LB_ADDSTRING: return InsertListText(window, *data, -1, ToQString(TextParameter(lParam)));
    case LB_INSERTSTRING: return InsertListText(window, *data, int(std::intptr_t(wParam)), ToQString(TextParameter(lParam)));
    case LB_DELETESTRING: return OnListDeleteString(list, wParam);
    case LB_RESETCONTENT: return OnListResetContent(list);
    case LB_GETCOUNT: return list->count();
    case LB_GETTEXT: return OnListGetText(list, wParam, lParam);
    case LB_GETTEXTLEN: return OnListGetTextLength(list, wParam);
    case LB_GETITEMDATA: return OnListGetItemData(list, wParam);
    case LB_SETITEMDATA: return OnListSetItemData(list, wParam, lParam);
    case LB_SETCURSEL: return OnListSetCurrentSelection(list, wParam);
    case LB_GETCURSEL: return OnListGetCurrentSelection(list);
    case LB_SETSEL: return OnListSetSelection(list, wParam, lParam);
    case LB_GETSEL: return OnListGetSelection(list, wParam);
    case LB_GETSELCOUNT: return OnListGetSelectionCount(list);
    case LB_GETSELITEMS: return OnListGetSelectedItems(list, wParam, lParam);
    case LB_FINDSTRING: return OnListFindString(list, wParam, lParam, false);
    case LB_FINDSTRINGEXACT: return OnListFindString(list, wParam, lParam, true);
    case LB_GETTOPINDEX: return OnListGetTopIndex(list);
    case LB_SETTOPINDEX: return OnListSetTopIndex(list, wParam);
    case WM_SETFOCUS: return NotifyParentOnly(window, LBN_SETFOCUS);
    case WM_KILLFOCUS: return NotifyParentOnly(window, LBN_KILLFOCUS);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default: return OnListOtherMessage(window, *data, message, wParam, lParam);
    }
}

QWidget* MakeList(WindowRecord& record, QWidget* parent)
{
    auto data = std::make_unique<ListData>();
    data->list = new QListWidget(parent);
    // Either multiple-selection style gives Qt's MultiSelection mode, in which a click toggles one
    // row and leaves the others alone.
    bool multiple = record.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
    data->list->setSelectionMode(multiple ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    data->list->setFrameShape((record.style & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
    HWND window = record.handle;
    // The handler captures the handle, not the data pointer, and looks both records up each time
    // it fires, so a signal arriving when the control's data is gone does nothing. The parent is
    // told only if the list has LBS_NOTIFY.
    QObject::connect(data->list, &QListWidget::itemSelectionChanged, [window] {
        auto* list = ControlOf<ListData>(window);
        WindowRecord* current = FindRecord(window);
        if (list && !list->quiet && current && (current->style & LBS_NOTIFY))
            NotifyParent(window, LBN_SELCHANGE);
    });
    // Needs no quiet check, because a double click comes from the user and not from a message
    // handled above.
    QObject::connect(data->list, &QListWidget::itemDoubleClicked, [window] {
        WindowRecord* current = FindRecord(window);
        if (current && (current->style & LBS_NOTIFY))
            NotifyParent(window, LBN_DBLCLK);
    });
    // The pointer is copied out first, because data is empty once it has been moved into the
    // record.
    QListWidget* list = data->list;
    record.control = std::move(data);
    // In a Qt item view the mouse events arrive at the viewport, not at the list widget, so the
    // viewport is what gets tied to the window.
    AdoptInnerWidget(record.handle, list->viewport());
    return list;
}

// --- Combo box ---------------------------------------------------------------------------------------

struct ComboData final : ControlData {
    // The frame fills the whole window and the combo sits inside it, so messages that concern
    // text, entries or font go to the combo.
    QWidget* frame = nullptr;
    QComboBox* combo = nullptr;
    bool quiet = false;
};

std::vector<QString> ComboTexts(QComboBox* combo)
{
    std::vector<QString> texts;
    for (int index = 0; index < combo->count(); ++index)
        texts.push_back(combo->itemText(index));
    return texts;
}

bool ValidEntry(QComboBox* combo, WPARAM index)
{
    return std::intptr_t(index) >= 0 && std::intptr_t(index) < combo->count();
}

// Chooses the position as InsertListText does, then repairs the current choice so that it still
// names the same entry.
LRESULT InsertComboText(HWND window, ComboData& data, int index, const QString& text)
{
    WindowRecord* record = FindRecord(window);
    if (index < 0 || index > data.combo->count())
        index = data.combo->count();
    if (record && (record->style & CBS_SORT))
        index = SortedIndex(ComboTexts(data.combo), text);
    // Read before inserting, because Qt may change the current index itself, for example by
    // choosing the first entry added to an empty combo.
    int current = data.combo->currentIndex();
    data.combo->insertItem(index, text, qlonglong(0));
    // A new entry never becomes the choice by itself.
    data.combo->setCurrentIndex(current >= index && current >= 0 ? current + 1 : current);
    return index;
}

LRESULT OnComboDeleteString(QComboBox* combo, WPARAM index)
{
    if (!ValidEntry(combo, index))
        return CB_ERR;
    combo->removeItem(int(index));
    return combo->count();
}

LRESULT OnComboResetContent(QComboBox* combo)
{
    combo->clear();
    return 0;
}

LRESULT OnComboGetCurrentSelection(QComboBox* combo)
{
    return combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
}

LRESULT OnComboSetCurrentSelection(QComboBox* combo, WPARAM index)
{
    // An invalid index, -1 included, clears the choice and answers CB_ERR. The quiet flag keeps
    // the resulting index change from being reported as CBN_SELCHANGE.
    combo->setCurrentIndex(ValidEntry(combo, index) ? int(index) : -1);
    return ValidEntry(combo, index) ? LRESULT(index) : CB_ERR;
}

LRESULT OnComboGetText(QComboBox* combo, WPARAM index, LPARAM buffer)
{
    return ValidEntry(combo, index) ? CopyItemText(combo->itemText(int(index)), buffer) : CB_ERR;
}

LRESULT OnComboGetTextLength(QComboBox* combo, WPARAM index)
{
    return ValidEntry(combo, index) ? combo->itemText(int(index)).size() : CB_ERR;
}

LRESULT OnComboGetItemData(QComboBox* combo, WPARAM index)
{
    return ValidEntry(combo, index) ? LRESULT(combo->itemData(int(index)).toLongLong()) : CB_ERR;
}

LRESULT OnComboSetItemData(QComboBox* combo, WPARAM index, LPARAM value)
{
    if (!ValidEntry(combo, index))
        return CB_ERR;
    combo->setItemData(int(index), qlonglong(value));
    return 0;
}

LRESULT OnComboFindString(QComboBox* combo, WPARAM after, LPARAM text, bool exact)
{
    return FindText(ComboTexts(combo), int(std::intptr_t(after)), ToQString(TextParameter(text)), exact);
}

// Dropping the list down or closing it is reported to the parent, as a user's would be.
LRESULT OnComboShowDropDown(ComboData& data, WPARAM show)
{
    // ComboProcedure has set the flag by now; clearing it lets a choice made while the list is
    // open be reported.
    data.quiet = false;
    if (show)
        data.combo->showPopup();
    else
        data.combo->hidePopup();
    return TRUE;
}

LRESULT OnComboGetDroppedState(QComboBox* combo)
{
    return combo->view() && combo->view()->isVisible() ? TRUE : FALSE;
}

// An open list takes Enter and Escape itself: they choose or close it, not the dialog.
LRESULT OnComboGetDialogCode(QComboBox* combo, WPARAM key)
{
    const bool closesList = key == VK_RETURN || key == VK_ESCAPE;
    return DLGC_WANTARROWS | (closesList && OnComboGetDroppedState(combo) ? DLGC_WANTALLKEYS : 0);
}

LRESULT OnComboGetWindowText(QComboBox* combo, WPARAM size, LPARAM buffer)
{
    // An editable combo can hold typed text that matches no entry, so a missing choice means no
    // text only for the fixed kind.
    if (combo->currentIndex() < 0 && !combo->isEditable())
        return 0;
    // The size given includes the terminator. With size 5, "Monday" is cut to "Mond", five units
    // are written and 4 is returned.
    return CopyItemText(combo->currentText().left(std::max<int>(int(size) - 1, 0)), buffer);
}

LRESULT OnComboFocusChange(HWND window, ComboData& data, WORD code)
{
    // Cleared before the parent is told, so that selection changes made during the focus change
    // are not muted.
    data.quiet = false;
    return NotifyParentOnly(window, code);
}

LRESULT OnComboSetFont(ComboData& data, WPARAM font)
{
    // Set on the inner combo, which draws the text. The handle is also remembered in the shared
    // control data.
    data.combo->setFont(GdiQFont(reinterpret_cast<HFONT>(font)));
    data.font = reinterpret_cast<HFONT>(font);
    return 0;
}

LRESULT OnComboOtherMessage(HWND window, ComboData& data, UINT message, WPARAM wParam, LPARAM lParam)
{
    data.quiet = false;
    return ControlDefault(window, message, wParam, lParam);
}

LRESULT ComboProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* data = ControlOf<ComboData>(window);
    if (!data)
        return DefWindowProc(window, message, wParam, lParam);
    QComboBox* combo = data->combo;
    // Inserting, removing and choosing entries all can raise currentIndexChanged. The flag marks
    // those changes as the program's own.
    QuietControl quiet(window, *data);
    switch (message) {
    case CB_ADDSTRING: return InsertComboText(window, *data, -1, ToQString(TextParameter(lParam)));
    case CB_INSERTSTRING: return InsertComboText(window, *data, int(std::intptr_t(wParam)), ToQString(TextParameter(lParam)));
    case CB_DELETESTRING: return OnComboDeleteString(combo, wParam);
    case CB_RESETCONTENT: return OnComboResetContent(combo);
    case CB_GETCOUNT: return combo->count();
    case CB_GETCURSEL: return OnComboGetCurrentSelection(combo);
    case CB_SETCURSEL: return OnComboSetCurrentSelection(combo, wParam);
    case CB_GETLBTEXT: return OnComboGetText(combo, wParam, lParam);
    case CB_GETLBTEXTLEN: return OnComboGetTextLength(combo, wParam);
    case CB_GETITEMDATA: return OnComboGetItemData(combo, wParam);
    case CB_SETITEMDATA: return OnComboSetItemData(combo, wParam, lParam);
    case CB_FINDSTRING: return OnComboFindString(combo, wParam, lParam, false);
    case CB_FINDSTRINGEXACT: return OnComboFindString(combo, wParam, lParam, true);
    case CB_SHOWDROPDOWN: return OnComboShowDropDown(*data, wParam);
    case CB_GETDROPPEDSTATE: return OnComboGetDroppedState(combo);
    case WM_GETTEXT: return OnComboGetWindowText(combo, wParam, lParam);
    case WM_GETTEXTLENGTH: return combo->currentText().size();
    case WM_SETFOCUS: return OnComboFocusChange(window, *data, CBN_SETFOCUS);
    case WM_KILLFOCUS: return OnComboFocusChange(window, *data, CBN_KILLFOCUS);
    case WM_GETDLGCODE: return OnComboGetDialogCode(combo, wParam);
    case WM_SETFONT: return OnComboSetFont(*data, wParam);
    default: return OnComboOtherMessage(window, *data, message, wParam, lParam);
    }
}

// Tells the parent when the list drops down and closes up again.
class NotifyingComboBox final : public QComboBox {
public:
    using QComboBox::QComboBox;
    // The parent is told before the list opens, which gives it the chance to fill in entries that
    // will then be shown.
    void showPopup() override
    {
        if (HWND window = WindowOfWidget(this))
            NotifyParent(window, CBN_DROPDOWN);
        QComboBox::showPopup();
    }
    // The order is reversed on closing: the list is already hidden when the parent hears of it.
    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (HWND window = WindowOfWidget(this))
            NotifyParent(window, CBN_CLOSEUP);
    }
};

// The combo shows one line at the top of its window; the rest of the window is where
// its list drops down.
class ComboFrame final : public QWidget {
public:
    // Fills in the caller's pointer through the reference, so ComboData has its combo as soon as
    // the frame exists. The focus proxy passes focus given to the frame on to the combo.
    ComboFrame(QWidget* parent, QComboBox*& combo) : QWidget(parent)
    {
        combo = new NotifyingComboBox(this);
        m_combo = combo;
        setFocusProxy(combo);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The combo takes its natural height, but no more than the window has and at least one
        // pixel. With a natural height of 24, a window of 200 gives 24, one of 10 gives 10 and one
        // of 0 gives 1.
        int height = std::min(m_combo->sizeHint().height(), std::max(this->height(), 1));
        m_combo->setGeometry(0, 0, width(), height);
    }

private:
    QComboBox* m_combo;
};

QWidget* MakeCombo(WindowRecord& record, QWidget* parent)
{
    auto data = std::make_unique<ComboData>();
    auto* frame = new ComboFrame(parent, data->combo);
    data->frame = frame;
    // The two low style bits hold one number, not separate flags: CBS_SIMPLE is 1, CBS_DROPDOWN is
    // 2 and CBS_DROPDOWNLIST is 3. Testing single bits would make the fixed list editable too,
    // hence the comparison.
    DWORD kind = record.style & 0x3;
    data->combo->setEditable(kind == CBS_DROPDOWN || kind == CBS_SIMPLE);
    // Otherwise pressing Enter in an editable combo would add the typed text as an entry and shift
    // the indexes the program relies on.
    data->combo->setInsertPolicy(QComboBox::NoInsert);
    data->combo->setCurrentIndex(-1);
    HWND window = record.handle;
    // activated fires only for a choice by the user, even when the same entry is picked again, so
    // it needs no quiet check.
    QObject::connect(data->combo, &QComboBox::activated, [window](int) {
        NotifyParent(window, CBN_SELENDOK);
    });
    // This signal also fires for changes made in code, so the flag decides whether the parent
    // hears of it.
    QObject::connect(data->combo, &QComboBox::currentIndexChanged, [window](int) {
        if (auto* combo = ControlOf<ComboData>(window); combo && !combo->quiet)
            NotifyParent(window, CBN_SELCHANGE);
    });
    QComboBox* combo = data->combo;
    record.control = std::move(data);
    AdoptInnerWidget(record.handle, combo);
    return frame;
}

// --- Time picker -----------------------------------------------------------------------------------------

struct TimeData final : ControlData {
    QWidget* frame = nullptr;
    QCheckBox* none = nullptr;   // only with DTS_SHOWNONE
    QTimeEdit* time = nullptr;
    // The widget edits only a time, while SYSTEMTIME carries a date too. The last valid date set
    // by the program is kept here and handed back with the time.
    QDate date = QDate(2001, 1, 1);
};

// Called from the signal handlers in MakeTime. The value counts as GDT_NONE only if there is a
// check box and it is cleared.
void NotifyTimeChange(HWND window)
{
    auto* data = ControlOf<TimeData>(window);
    HWND parent = GetParent(window);
    if (!data || !parent)
        return;
    NMDATETIMECHANGE change;
    change.nmhdr = NMHDR { window, std::uintptr_t(GetDlgCtrlID(window)), DTN_DATETIMECHANGE };
    change.dwFlags = DWORD(data->none && !data->none->isChecked() ? GDT_NONE : GDT_VALID);
    // The structure lives on this function's stack, so it has to be sent, not posted: SendMessage
    // returns only after the parent has handled it.
    SendMessage(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID(window)), reinterpret_cast<LPARAM>(&change));
}

LRESULT TimeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* data = ControlOf<TimeData>(window);
    if (!data)
        return DefWindowProc(window, message, wParam, lParam);
    switch (message) {
    case DTM_GETSYSTEMTIME: {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!out)
            return GDT_ERROR;
        // The date comes from the stored field and the time from the widget. Qt numbers Monday 1
        // to Sunday 7, SYSTEMTIME has Sunday as 0, so the remainder by 7 turns 7 into 0 and leaves
        // the rest. The initial date, a Monday, gives 1.
        QTime time = data->time->time();
        *out = SYSTEMTIME { WORD(data->date.year()), WORD(data->date.month()), WORD(data->date.dayOfWeek() % 7),
            WORD(data->date.day()), WORD(time.hour()), WORD(time.minute()), WORD(time.second()), 0 };
        return data->none && !data->none->isChecked() ? GDT_NONE : GDT_VALID;
    }
    case DTM_SETSYSTEMTIME: {
        // Blocks timeChanged until the end of this case, so a time set by the program sends no
        // DTN_DATETIMECHANGE.
        QSignalBlocker quietTime(data->time);
        if (data->none) {
            QSignalBlocker quietBox(data->none);
            data->none->setChecked(std::intptr_t(wParam) == GDT_VALID);
        }
        if (auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam); in && std::intptr_t(wParam) == GDT_VALID) {
            // The remainders bring each field into the range QTime accepts: hour 25 becomes 1. An
            // invalid date is ignored and the earlier one stays.
            data->time->setTime(QTime(in->wHour % 24, in->wMinute % 60, in->wSecond % 60));
            if (QDate date(in->wYear, in->wMonth, in->wDay); date.isValid())
                data->date = date;
        }
        // The toggled handler normally enables or disables the time field, but its signal was
        // blocked above, so it is done here.
        data->time->setEnabled(!data->none || data->none->isChecked());
        return TRUE;
    }
    case DTM_SETFORMATW:
        data->time->setDisplayFormat(ToQString(TextParameter(lParam)).trimmed());
        return TRUE;
    default:
        return ControlDefault(window, message, wParam, lParam);
    }
}

QWidget* MakeTime(WindowRecord& record, QWidget* parent)
{
    auto data = std::make_unique<TimeData>();
    data->frame = new QWidget(parent);
    auto* layout = new QHBoxLayout(data->frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    HWND window = record.handle;
    if (record.style & DTS_SHOWNONE) {
        data->none = new QCheckBox(data->frame);
        // Checked before the signal is connected, so building the control sends no notification.
        data->none->setChecked(true);
        layout->addWidget(data->none);
    }
    data->time = new QTimeEdit(data->frame);
    data->time->setDisplayFormat(QStringLiteral("HH:mm"));
    layout->addWidget(data->time, 1);
    data->frame->setFocusProxy(data->time);
    if (data->none) {
        QTimeEdit* time = data->time;
        // The time field is switched before the parent is told, so the parent finds the control in
        // its new state.
        QObject::connect(data->none, &QCheckBox::toggled, [window, time](bool on) {
            time->setEnabled(on);
            NotifyTimeChange(window);
        });
        AdoptInnerWidget(window, data->none);
    }
    QObject::connect(data->time, &QTimeEdit::timeChanged, [window](const QTime&) { NotifyTimeChange(window); });
    AdoptInnerWidget(window, data->time);
    QWidget* frame = data->frame;
    record.control = std::move(data);
    return frame;
}

} // namespace

// Ties each window class name to the procedure that answers its messages and the function that
// builds its widget.
void RegisterListControls()
{
    RegisterBuiltinClass(BuiltinClass { WC_LISTBOX, 0, ListProcedure, MakeList });
    RegisterBuiltinClass(BuiltinClass { WC_COMBOBOX, 0, ComboProcedure, MakeCombo });
    RegisterBuiltinClass(BuiltinClass { DATETIMEPICK_CLASS, 0, TimeProcedure, MakeTime });
}

} // namespace ui

using namespace ui;
