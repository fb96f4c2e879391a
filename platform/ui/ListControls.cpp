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

constexpr int kDataRole = Qt::UserRole;

std::u16string TextParameter(LPARAM lParam)
{
    return lParam ? std::u16string(reinterpret_cast<const char16_t*>(lParam)) : std::u16string();
}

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
        if (CompareNoCase(FromQString(existing), FromQString(text)) > 0)
            break;
        ++index;
    }
    return index;
}

int FindText(const std::vector<QString>& texts, int after, const QString& text, bool exact)
{
    int count = int(texts.size());
    for (int step = 1; step <= count; ++step) {
        int index = (after + step) % count;
        if (index < 0)
            index += count;
        std::u16string candidate = FromQString(texts[std::size_t(index)]);
        std::u16string wanted = FromQString(text);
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
    bool quiet = false;
};

std::vector<QString> ListTexts(QListWidget* list)
{
    std::vector<QString> texts;
    for (int index = 0; index < list->count(); ++index)
        texts.push_back(list->item(index)->text());
    return texts;
}

bool ValidRow(QListWidget* list, WPARAM index)
{
    return std::intptr_t(index) >= 0 && std::intptr_t(index) < list->count();
}

LRESULT InsertListText(HWND window, ListData& data, int index, const QString& text)
{
    WindowRecord* record = FindRecord(window);
    if (index < 0 || index > data.list->count())
        index = data.list->count();
    if (record && (record->style & LBS_SORT))
        index = SortedIndex(ListTexts(data.list), text);
    auto* item = new QListWidgetItem(text);
    item->setData(kDataRole, qlonglong(0));
    data.list->insertItem(index, item);
    return index;
}

LRESULT ListProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* data = ControlOf<ListData>(window);
    if (!data)
        return DefWindowProc(window, message, wParam, lParam);
    QListWidget* list = data->list;
    struct Quiet {
        ListData& data;
        explicit Quiet(ListData& d) : data(d) { data.quiet = true; }
        ~Quiet() { data.quiet = false; }
    } quiet(*data);
    switch (message) {
    case LB_ADDSTRING:
        return InsertListText(window, *data, -1, ToQString(TextParameter(lParam)));
    case LB_INSERTSTRING:
        return InsertListText(window, *data, int(std::intptr_t(wParam)), ToQString(TextParameter(lParam)));
    case LB_DELETESTRING:
        if (!ValidRow(list, wParam))
            return LB_ERR;
        delete list->takeItem(int(wParam));
        return list->count();
    case LB_RESETCONTENT:
        list->clear();
        return 0;
    case LB_GETCOUNT:
        return list->count();
    case LB_GETTEXT:
        return ValidRow(list, wParam) ? CopyItemText(list->item(int(wParam))->text(), lParam) : LB_ERR;
    case LB_GETTEXTLEN:
        return ValidRow(list, wParam) ? list->item(int(wParam))->text().size() : LB_ERR;
    case LB_GETITEMDATA:
        return ValidRow(list, wParam) ? LRESULT(list->item(int(wParam))->data(kDataRole).toLongLong()) : LB_ERR;
    case LB_SETITEMDATA:
        if (!ValidRow(list, wParam))
            return LB_ERR;
        list->item(int(wParam))->setData(kDataRole, qlonglong(lParam));
        return 0;
    case LB_SETCURSEL:
        if (!ValidRow(list, wParam)) {
            list->clearSelection();
            list->setCurrentRow(-1);
            return std::intptr_t(wParam) == -1 ? 0 : LB_ERR;
        }
        list->setCurrentRow(int(wParam), QItemSelectionModel::ClearAndSelect);
        return LRESULT(wParam);
    case LB_GETCURSEL:
        return list->currentRow() >= 0 && list->currentItem()->isSelected() ? list->currentRow() : LB_ERR;
    case LB_SETSEL:
        if (lParam == -1) {
            for (int index = 0; index < list->count(); ++index)
                list->item(index)->setSelected(wParam != 0);
            return 0;
        }
        if (!ValidRow(list, WPARAM(lParam)))
            return LB_ERR;
        list->item(int(lParam))->setSelected(wParam != 0);
        return 0;
    case LB_GETSEL:
        return ValidRow(list, wParam) ? (list->item(int(wParam))->isSelected() ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT:
        return LRESULT(list->selectedItems().size());
    case LB_GETSELITEMS: {
        auto* indexes = reinterpret_cast<int*>(lParam);
        int stored = 0;
        for (int index = 0; index < list->count() && stored < int(wParam); ++index)
            if (list->item(index)->isSelected())
                indexes[stored++] = index;
        return stored;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return FindText(ListTexts(list), int(std::intptr_t(wParam)), ToQString(TextParameter(lParam)), message == LB_FINDSTRINGEXACT);
    case LB_GETTOPINDEX:
        return list->count() ? list->row(list->itemAt(2, 2)) : 0;
    case LB_SETTOPINDEX:
        if (!ValidRow(list, wParam))
            return LB_ERR;
        list->scrollToItem(list->item(int(wParam)), QAbstractItemView::PositionAtTop);
        return 0;
    case WM_SETFOCUS:
        NotifyParent(window, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        NotifyParent(window, LBN_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        data->quiet = false;
        return ControlDefault(window, message, wParam, lParam);
    }
}

QWidget* MakeList(WindowRecord& record, QWidget* parent)
{
    auto data = std::make_unique<ListData>();
    data->list = new QListWidget(parent);
    bool multiple = record.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
    data->list->setSelectionMode(multiple ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    data->list->setFrameShape((record.style & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
    HWND window = record.handle;
    QObject::connect(data->list, &QListWidget::itemSelectionChanged, [window] {
        auto* list = ControlOf<ListData>(window);
        WindowRecord* current = FindRecord(window);
        if (list && !list->quiet && current && (current->style & LBS_NOTIFY))
            NotifyParent(window, LBN_SELCHANGE);
    });
    QObject::connect(data->list, &QListWidget::itemDoubleClicked, [window] {
        WindowRecord* current = FindRecord(window);
        if (current && (current->style & LBS_NOTIFY))
            NotifyParent(window, LBN_DBLCLK);
    });
    QListWidget* list = data->list;
    record.control = std::move(data);
    AdoptInnerWidget(record.handle, list->viewport());
    return list;
}

// --- Combo box ---------------------------------------------------------------------------------------

struct ComboData final : ControlData {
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

LRESULT InsertComboText(HWND window, ComboData& data, int index, const QString& text)
{
    WindowRecord* record = FindRecord(window);
    if (index < 0 || index > data.combo->count())
        index = data.combo->count();
    if (record && (record->style & CBS_SORT))
        index = SortedIndex(ComboTexts(data.combo), text);
    int current = data.combo->currentIndex();
    data.combo->insertItem(index, text, qlonglong(0));
    // A new entry never becomes the choice by itself.
    data.combo->setCurrentIndex(current >= index && current >= 0 ? current + 1 : current);
    return index;
}

LRESULT ComboProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* data = ControlOf<ComboData>(window);
    if (!data)
        return DefWindowProc(window, message, wParam, lParam);
    QComboBox* combo = data->combo;
    data->quiet = true;
    LRESULT result = 0;
    switch (message) {
    case CB_ADDSTRING:
        result = InsertComboText(window, *data, -1, ToQString(TextParameter(lParam)));
        break;
    case CB_INSERTSTRING:
        result = InsertComboText(window, *data, int(std::intptr_t(wParam)), ToQString(TextParameter(lParam)));
        break;
    case CB_DELETESTRING:
        if (!ValidEntry(combo, wParam)) {
            result = CB_ERR;
            break;
        }
        combo->removeItem(int(wParam));
        result = combo->count();
        break;
    case CB_RESETCONTENT:
        combo->clear();
        break;
    case CB_GETCOUNT:
        result = combo->count();
        break;
    case CB_GETCURSEL:
        result = combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
        break;
    case CB_SETCURSEL:
        combo->setCurrentIndex(ValidEntry(combo, wParam) ? int(wParam) : -1);
        result = ValidEntry(combo, wParam) ? LRESULT(wParam) : CB_ERR;
        break;
    case CB_GETLBTEXT:
        result = ValidEntry(combo, wParam) ? CopyItemText(combo->itemText(int(wParam)), lParam) : CB_ERR;
        break;
    case CB_GETLBTEXTLEN:
        result = ValidEntry(combo, wParam) ? combo->itemText(int(wParam)).size() : CB_ERR;
        break;
    case CB_GETITEMDATA:
        result = ValidEntry(combo, wParam) ? LRESULT(combo->itemData(int(wParam)).toLongLong()) : CB_ERR;
        break;
    case CB_SETITEMDATA:
        if (ValidEntry(combo, wParam))
            combo->setItemData(int(wParam), qlonglong(lParam));
        else
            result = CB_ERR;
        break;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        result = FindText(ComboTexts(combo), int(std::intptr_t(wParam)), ToQString(TextParameter(lParam)), message == CB_FINDSTRINGEXACT);
        break;
    case CB_SHOWDROPDOWN:
        data->quiet = false;
        if (wParam)
            combo->showPopup();
        else
            combo->hidePopup();
        result = TRUE;
        break;
    case CB_GETDROPPEDSTATE:
        result = combo->view() && combo->view()->isVisible() ? TRUE : FALSE;
        break;
    case WM_GETTEXT:
        result = combo->currentIndex() >= 0 || combo->isEditable()
            ? CopyItemText(combo->currentText().left(std::max<int>(int(wParam) - 1, 0)), lParam)
            : 0;
        break;
    case WM_GETTEXTLENGTH:
        result = combo->currentText().size();
        break;
    case WM_SETFOCUS:
        data->quiet = false;
        NotifyParent(window, CBN_SETFOCUS);
        break;
    case WM_KILLFOCUS:
        data->quiet = false;
        NotifyParent(window, CBN_KILLFOCUS);
        break;
    case WM_GETDLGCODE:
        result = DLGC_WANTARROWS;
        break;
    case WM_SETFONT:
        combo->setFont(GdiQFont(reinterpret_cast<HFONT>(wParam)));
        data->font = reinterpret_cast<HFONT>(wParam);
        break;
    default:
        data->quiet = false;
        return ControlDefault(window, message, wParam, lParam);
    }
    if (ControlOf<ComboData>(window))
        data->quiet = false;
    return result;
}

// Tells the parent when the list drops down and closes up again.
class NotifyingComboBox final : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override
    {
        if (HWND window = WindowOfWidget(this))
            NotifyParent(window, CBN_DROPDOWN);
        QComboBox::showPopup();
    }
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
    ComboFrame(QWidget* parent, QComboBox*& combo) : QWidget(parent)
    {
        combo = new NotifyingComboBox(this);
        m_combo = combo;
        setFocusProxy(combo);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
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
    DWORD kind = record.style & 0x3;
    data->combo->setEditable(kind == CBS_DROPDOWN || kind == CBS_SIMPLE);
    data->combo->setInsertPolicy(QComboBox::NoInsert);
    data->combo->setCurrentIndex(-1);
    HWND window = record.handle;
    QObject::connect(data->combo, &QComboBox::activated, [window](int) {
        NotifyParent(window, CBN_SELENDOK);
    });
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
    QDate date = QDate(2001, 1, 1);
};

void NotifyTimeChange(HWND window)
{
    auto* data = ControlOf<TimeData>(window);
    HWND parent = GetParent(window);
    if (!data || !parent)
        return;
    NMDATETIMECHANGE change;
    change.nmhdr = NMHDR { window, std::uintptr_t(GetDlgCtrlID(window)), DTN_DATETIMECHANGE };
    change.dwFlags = DWORD(data->none && !data->none->isChecked() ? GDT_NONE : GDT_VALID);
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
        QTime time = data->time->time();
        *out = SYSTEMTIME { WORD(data->date.year()), WORD(data->date.month()), WORD(data->date.dayOfWeek() % 7),
            WORD(data->date.day()), WORD(time.hour()), WORD(time.minute()), WORD(time.second()), 0 };
        return data->none && !data->none->isChecked() ? GDT_NONE : GDT_VALID;
    }
    case DTM_SETSYSTEMTIME: {
        QSignalBlocker quietTime(data->time);
        if (data->none) {
            QSignalBlocker quietBox(data->none);
            data->none->setChecked(std::intptr_t(wParam) == GDT_VALID);
        }
        if (auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam); in && std::intptr_t(wParam) == GDT_VALID) {
            data->time->setTime(QTime(in->wHour % 24, in->wMinute % 60, in->wSecond % 60));
            if (QDate date(in->wYear, in->wMonth, in->wDay); date.isValid())
                data->date = date;
        }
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
        data->none->setChecked(true);
        layout->addWidget(data->none);
    }
    data->time = new QTimeEdit(data->frame);
    data->time->setDisplayFormat(QStringLiteral("HH:mm"));
    layout->addWidget(data->time, 1);
    data->frame->setFocusProxy(data->time);
    if (data->none) {
        QTimeEdit* time = data->time;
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

void RegisterListControls()
{
    RegisterBuiltinClass(BuiltinClass { WC_LISTBOX, 0, ListProcedure, MakeList });
    RegisterBuiltinClass(BuiltinClass { WC_COMBOBOX, 0, ComboProcedure, MakeCombo });
    RegisterBuiltinClass(BuiltinClass { DATETIMEPICK_CLASS, 0, TimeProcedure, MakeTime });
}

} // namespace ui

using namespace ui;
