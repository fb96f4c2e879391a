// Edit, button and static controls, the scroll bar of WS_VSCROLL windows, and what every
// standard control shares.

#include "platform/ui/Controls.h"

#include "platform/ui/GdiQt.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowsInternal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <algorithm>

namespace ui {

void RegisterListControls();
void RegisterTreeControls();

// Sends WM_COMMAND to the parent with the control's id in the low word, the code in the high word
// and the handle in lParam. SendMessage runs the parent's handler before this returns, so a caller
// must have its own state settled first. A control without a parent notifies nobody.
void NotifyParent(HWND control, WORD code)
{
    HWND parent = GetParent(control);
    if (parent)
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(control)), code), LPARAM(control));
}

// For messages that need nothing beyond the notification, such as the edit's focus changes: the 0
// is the final answer and the message goes no further.
LRESULT NotifyParentOnly(HWND control, WORD code)
{
    NotifyParent(control, code);
    return 0;
}

// The last stop of the standard control procedures. Input that a control does not handle itself
// goes to its Qt widget here, the font is kept and applied, and the rest goes to DefWindowProc.
LRESULT ControlDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        PassInputToWidget(window, message, wParam, lParam);
        return 0;
    case WM_SETFONT:
        if (WindowRecord* record = FindRecord(window); record && record->widget) {
            // The handle is kept beside the widget's own font because WM_GETFONT must return the
            // HFONT that was set, which cannot be had back from a QFont.
            if (record->control)
                record->control->font = reinterpret_cast<HFONT>(wParam);
            record->widget->setFont(GdiQFont(reinterpret_cast<HFONT>(wParam)));
        }
        return 0;
    case WM_GETFONT:
        if (WindowRecord* record = FindRecord(window); record && record->control)
            return reinterpret_cast<LRESULT>(record->control->font);
        return 0;
    case WM_ERASEBKGND:
        // Nonzero means the background is done: the Qt widget paints its own, so nothing may be
        // erased under it.
        return 1;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

namespace {

// Copies up to wParam - 1 characters and a terminator into the buffer of WM_GETTEXT.
LRESULT CopyText(const QString& text, WPARAM size, LPARAM buffer)
{
    auto* target = reinterpret_cast<char16_t*>(buffer);
    // No buffer or no room means nothing is written, not even the terminator. The check also keeps
    // size - 1 below from wrapping round at 0.
    if (!target || size == 0)
        return 0;
    // One place is kept for the terminator: a text of 7 characters and a size of 5 copy 4, put the
    // zero at index 4 and return 4.
    std::size_t count = std::min<std::size_t>(std::size_t(text.size()), size - 1);
    std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), count, target);
    target[count] = u'\0';
    return LRESULT(count);
}

// --- Edit ----------------------------------------------------------------------------------------

struct EditData final : ControlData {
    // Exactly one of line and multi is set, by MakeEdit from ES_MULTILINE, and it stays so for the
    // control's life. The helpers below test line and otherwise take multi as present.
    QLineEdit* line = nullptr;
    QPlainTextEdit* multi = nullptr;
    bool modified = false;
    // While this is set, the widget's change handlers from MakeEdit neither mark the text as
    // modified nor send EN_CHANGE.
    bool quiet = false;   // a message that changes the text notifies once, itself
};

QString EditText(EditData& data)
{
    return data.line ? data.line->text() : data.multi->toPlainText();
}

// Both setters emit their signals before they return, so holding quiet just around the call is
// enough. Without it setPlainText would report the program's own text as an edit by the user.
void SetEditText(EditData& data, const QString& text)
{
    data.quiet = true;
    if (data.line)
        data.line->setText(text);
    else
        data.multi->setPlainText(text);
    data.quiet = false;
}

// Start and end of the selection in UTF-16 units, start first. With nothing selected both are the
// cursor position; the line edit needs its own branch for that, since its selectionStart is -1
// then.
std::pair<int, int> EditSelection(EditData& data)
{
    if (data.line) {
        if (!data.line->hasSelectedText())
            return { data.line->cursorPosition(), data.line->cursorPosition() };
        int start = data.line->selectionStart();
        return { start, start + int(data.line->selectedText().size()) };
    }
    QTextCursor cursor = data.multi->textCursor();
    return { cursor.selectionStart(), cursor.selectionEnd() };
}

// Follows EM_SETSEL: a negative start drops the selection and leaves the cursor at its end, and a
// negative or too large end means the end of the text. In a text of 5 characters, 0 and -1 select
// everything, and 2 and 99 select from 2 to 5.
void SetEditSelection(EditData& data, int start, int end)
{
    int length = int(EditText(data).size());
    if (start < 0) {
        start = end = EditSelection(data).second;
    } else if (end < 0 || end > length) {
        end = length;
    }
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (data.line) {
        // The length is negative when end lies before start: 4 and 1 give a start of 4 and a
        // length of -3, which leaves the cursor at 1. The multi-line branch does the same with its
        // anchor at start.
        data.line->setSelection(start, end - start);
        return;
    }
    QTextCursor cursor = data.multi->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    data.multi->setTextCursor(cursor);
}

bool EditReadOnly(EditData& data)
{
    return data.line ? data.line->isReadOnly() : data.multi->isReadOnly();
}

// Puts text in place of the selection, or at the cursor when nothing is selected. Both widgets do
// this in one call, so the old text needs no removing first.
void ReplaceSelection(EditData& data, const QString& text)
{
    if (data.line)
        data.line->insert(text);
    else
        data.multi->insertPlainText(text);
}

// Reads a message's lParam as zero-terminated UTF-16 text; a null pointer counts as the empty
// text.
std::u16string TextOfParameter(LPARAM lParam)
{
    return lParam ? std::u16string(reinterpret_cast<const char16_t*>(lParam)) : std::u16string();
}

// The modified flag is cleared before the parent hears of the change, so a handler that asks with
// EM_GETMODIFY gets FALSE. Nothing touches data after the notification, during which the parent
// may do as it likes with the control.
LRESULT OnEditSetText(HWND window, EditData& data, LPARAM text)
{
    SetEditText(data, ToQString(TextOfParameter(text)));
    data.modified = false;
    NotifyParent(window, EN_CHANGE);
    return TRUE;
}

// Either pointer may be null. The return value packs both ends into 16 bits each, so positions
// above 65535 come out whole only through the pointers.
LRESULT OnEditGetSelection(EditData& data, WPARAM startOut, LPARAM endOut)
{
    auto [start, end] = EditSelection(data);
    if (startOut)
        *reinterpret_cast<DWORD*>(startOut) = DWORD(start);
    if (endOut)
        *reinterpret_cast<DWORD*>(endOut) = DWORD(end);
    return MAKELPARAM(WORD(start), WORD(end));
}

LRESULT OnEditSetSelection(EditData& data, WPARAM start, LPARAM end)
{
    SetEditSelection(data, int(std::intptr_t(start)), int(end));
    return 0;
}

// Quiet keeps the widget's own signal from notifying as well, so the parent gets one EN_CHANGE for
// the whole replacement, after the new text is in place.
LRESULT OnEditReplaceSelection(HWND window, EditData& data, LPARAM text)
{
    data.quiet = true;
    ReplaceSelection(data, ToQString(TextOfParameter(text)));
    data.quiet = false;
    NotifyParent(window, EN_CHANGE);
    return 0;
}

LRESULT OnEditSetReadOnly(HWND window, EditData& data, WPARAM readOnly)
{
    if (data.line)
        data.line->setReadOnly(readOnly != 0);
    else
        data.multi->setReadOnly(readOnly != 0);
    // The style bit follows the widget, so that code reading the window's style finds the same
    // answer as EditReadOnly.
    if (WindowRecord* record = FindRecord(window))
        record->style = readOnly ? (record->style | ES_READONLY) : (record->style & ~ES_READONLY);
    return TRUE;
}

// Only whether the character is zero counts: any other turns masking on, with the style's own
// mark. A multi-line edit has no masking and ignores the message.
LRESULT OnEditSetPasswordChar(EditData& data, WPARAM character)
{
    if (data.line)
        data.line->setEchoMode(character ? QLineEdit::Password : QLineEdit::Normal);
    return 0;
}

// The character given to EM_SETPASSWORDCHAR is not kept, so a masked line answers with an asterisk
// whichever one was set.
LRESULT OnEditGetPasswordChar(EditData& data)
{
    return data.line && data.line->echoMode() == QLineEdit::Password ? u'*' : 0;
}

LRESULT OnEditGetModify(EditData& data)
{
    return data.modified ? TRUE : FALSE;
}

LRESULT OnEditSetModify(EditData& data, WPARAM modified)
{
    data.modified = modified != 0;
    return 0;
}

// A limit of 0 lifts the limit to 32767, the line edit's own default length. Multi-line edits take
// the message without effect.
LRESULT OnEditLimitText(EditData& data, WPARAM limit)
{
    if (data.line)
        data.line->setMaxLength(limit ? int(limit) : 32767);
    return 0;
}

LRESULT OnEditScrollCaret(EditData& data)
{
    if (data.line)
        data.line->setCursorPosition(data.line->cursorPosition());
    else
        data.multi->ensureCursorVisible();
    return TRUE;
}

LRESULT OnEditCopy(EditData& data)
{
    data.line ? data.line->copy() : data.multi->copy();
    return 0;
}

// Cut, paste and clear do nothing in a read-only edit, while copy stays possible.
LRESULT OnEditCut(EditData& data)
{
    if (!EditReadOnly(data))
        data.line ? data.line->cut() : data.multi->cut();
    return 0;
}

LRESULT OnEditPaste(EditData& data)
{
    if (!EditReadOnly(data))
        data.line ? data.line->paste() : data.multi->paste();
    return 0;
}

LRESULT OnEditClear(EditData& data)
{
    // The selection is tested because del on a line edit without one would delete the character
    // after the cursor, whereas WM_CLEAR removes selected text only.
    if (!EditReadOnly(data) && EditSelection(data).first != EditSelection(data).second)
        data.line ? data.line->del() : data.multi->textCursor().removeSelectedText();
    return 0;
}

LRESULT OnEditUndo(EditData& data)
{
    data.line ? data.line->undo() : data.multi->undo();
    return TRUE;
}

LRESULT OnEditGetDialogCode(HWND window, WPARAM key)
{
    WindowRecord* record = FindRecord(window);
    // Return is claimed from the dialog only by a multi-line edit that also has ES_WANTRETURN, and
    // only when the key asked about is Return itself. In other edits it stays with the dialog, for
    // its default button.
    bool wantsReturn = record && (record->style & ES_MULTILINE) && (record->style & ES_WANTRETURN);
    return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL | (wantsReturn && key == VK_RETURN ? DLGC_WANTALLKEYS : 0);
}

// The keyboard's menu key holds the pen at the caret, where a box with a menu opens it.
LRESULT OnEditContextMenu(HWND window, const EditData& data, LPARAM lParam)
{
    if (lParam != kContextMenuFromKeyboard)
        return 0;
    // Asking for the input method's cursor rectangle works on either widget type, so no separate
    // caret code is needed. The press lands at the caret's lower left corner.
    QWidget* box = data.line ? static_cast<QWidget*>(data.line) : static_cast<QWidget*>(data.multi);
    QRect caret = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    PressAndHold(window, POINT { caret.left(), caret.bottom() });
    return 0;
}

LRESULT EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The state is missing until MakeEdit has stored it in the record; messages arriving without
    // it get the plain window default. The button and static procedures start the same way.
    auto* data = ControlOf<EditData>(window);
    if (!data)
        return DefWindowProc(window, message, wParam, lParam);
    switch (message) {
    case WM_SETTEXT: return OnEditSetText(window, *data, lParam);
    case WM_GETTEXT: return CopyText(EditText(*data), wParam, lParam);
    case WM_GETTEXTLENGTH: return EditText(*data).size();
    case EM_GETSEL: return OnEditGetSelection(*data, wParam, lParam);
    case EM_SETSEL: return OnEditSetSelection(*data, wParam, lParam);
    case EM_REPLACESEL: return OnEditReplaceSelection(window, *data, lParam);
    case EM_SETREADONLY: return OnEditSetReadOnly(window, *data, wParam);
    case EM_SETPASSWORDCHAR: return OnEditSetPasswordChar(*data, wParam);
    case EM_GETPASSWORDCHAR: return OnEditGetPasswordChar(*data);
    case EM_GETMODIFY: return OnEditGetModify(*data);
    case EM_SETMODIFY: return OnEditSetModify(*data, wParam);
    case EM_LIMITTEXT: return OnEditLimitText(*data, wParam);
    case EM_SCROLLCARET: return OnEditScrollCaret(*data);
    case WM_COPY: return OnEditCopy(*data);
    case WM_CUT: return OnEditCut(*data);
    case WM_PASTE: return OnEditPaste(*data);
    case WM_CLEAR: return OnEditClear(*data);
    case WM_UNDO: return OnEditUndo(*data);
    case WM_GETDLGCODE: return OnEditGetDialogCode(window, wParam);
    case WM_SETFOCUS: return NotifyParentOnly(window, EN_SETFOCUS);
    case WM_KILLFOCUS: return NotifyParentOnly(window, EN_KILLFOCUS);
    case WM_CONTEXTMENU: return OnEditContextMenu(window, *data, lParam);
    default: return ControlDefault(window, message, wParam, lParam);
    }
}

// Builds the widget from the window's style and hooks up its signals. The text is set before the
// signal is connected, so creating the control sends no EN_CHANGE.
QWidget* MakeEdit(WindowRecord& record, QWidget* parent)
{
    auto data = std::make_unique<EditData>();
    HWND window = record.handle;
    QWidget* widget = nullptr;
    if (record.style & ES_MULTILINE) {
        data->multi = new QPlainTextEdit(parent);
        data->multi->setReadOnly(record.style & ES_READONLY);
        data->multi->setPlainText(ToQString(record.text));
        // The multi-line widget has only textChanged, which fires for the program's changes too,
        // so this handler relies on quiet. The handler holds the window handle, not the data, and
        // looks the data up each time: after the control is gone it finds nothing and does
        // nothing.
        QObject::connect(data->multi, &QPlainTextEdit::textChanged, [window] {
            if (auto* edit = ControlOf<EditData>(window); edit && !edit->quiet) {
                edit->modified = true;
                NotifyParent(window, EN_CHANGE);
            }
        });
        widget = data->multi;
    } else {
        data->line = new QLineEdit(parent);
        data->line->setReadOnly(record.style & ES_READONLY);
        data->line->setEchoMode((record.style & ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
        data->line->setFrame((record.style & WS_BORDER) || (record.exStyle & WS_EX_CLIENTEDGE));
        data->line->setAlignment((record.style & ES_RIGHT) ? Qt::AlignRight : (record.style & ES_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft);
        data->line->setText(ToQString(record.text));
        // textEdited reports editing and is not emitted by setText.
        QObject::connect(data->line, &QLineEdit::textEdited, [window] {
            if (auto* edit = ControlOf<EditData>(window); edit && !edit->quiet) {
                edit->modified = true;
                NotifyParent(window, EN_CHANGE);
            }
        });
        widget = data->line;
    }
    // From here on the widget holds the only copy of the text: WM_GETTEXT and WM_GETTEXTLENGTH
    // read it from there.
    record.text.clear();
    record.control = std::move(data);
    return widget;
}

// --- Buttons -------------------------------------------------------------------------------------

struct ButtonData final : ControlData {
    // A group box sets group and leaves button null; every other kind does the reverse. Handlers
    // therefore test button before using it.
    QAbstractButton* button = nullptr;
    QGroupBox* group = nullptr;
    DWORD kind = BS_PUSHBUTTON;
    // The check state noted at the press. Qt has already toggled the button when it emits clicked,
    // so the earlier state must be saved to be put back.
    bool checkedBeforeClick = false;
};

bool IsAutomatic(DWORD kind)
{
    return kind == BS_AUTOCHECKBOX || kind == BS_AUTORADIOBUTTON;
}

// Tells the dialog how to treat the button with the keyboard. The answer comes from the current
// kind, so it changes when OnButtonSetStyle swaps the default and the ordinary push button.
LRESULT ButtonDialogCode(const ButtonData& data)
{
    switch (data.kind) {
    case BS_PUSHBUTTON:
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON:
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
        return DLGC_STATIC;
    default:
        return DLGC_BUTTON;
    }
}

// A push button becomes the default one or an ordinary one; other kinds keep theirs.
LRESULT OnButtonSetStyle(HWND window, ButtonData& data, DWORD kind)
{
    // Null for check boxes and option buttons, and for a group box, whose button is null; the
    // message then changes nothing.
    auto* push = qobject_cast<QPushButton*>(data.button);
    const bool toPush = kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
    WindowRecord* record = FindRecord(window);
    if (!push || !toPush || !record)
        return 0;
    // The kind, the window's style and the widget's look change together, since the dialog code is
    // read from the first and the others are read on their own.
    data.kind = kind;
    record->style = (record->style & ~BS_TYPEMASK) | kind;
    push->setDefault(kind == BS_DEFPUSHBUTTON);
    return 0;
}

// An automatic radio button that is clicked is checked and the others of its group are not.
void CheckInGroup(HWND window, QAbstractButton& button)
{
    // Qt's exclusive groups are off, so a click on an option button that is already checked
    // unchecks it; this checks it again. The others are cleared by BM_SETCHECK, which emits no
    // clicked signal, so they send no BN_CLICKED.
    button.setChecked(true);
    for (HWND other : RadioGroupOf(window))
        if (other != window)
            SendMessage(other, BM_SETCHECK, BST_UNCHECKED, 0);
}

LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* data = ControlOf<ButtonData>(window);
    if (!data)
        return DefWindowProc(window, message, wParam, lParam);
    switch (message) {
    case WM_SETTEXT: {
        QString text = ToQString(lParam ? std::u16string(reinterpret_cast<const char16_t*>(lParam)) : std::u16string());
        if (data->group)
            data->group->setTitle(text);
        else
            data->button->setText(text);
        // The default must see the text as well: this procedure does not answer WM_GETTEXT, which
        // goes on to DefWindowProc too.
        return DefWindowProc(window, message, wParam, lParam);
    }
    case BM_GETCHECK:
        return data->button && data->button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        // Push buttons are not checkable and ignore the message. Only BST_CHECKED checks; any
        // other value unchecks.
        if (data->button && data->button->isCheckable())
            data->button->setChecked(wParam == BST_CHECKED);
        return 0;
    case BM_SETSTYLE:
        return OnButtonSetStyle(window, *data, DWORD(wParam));
    case BM_CLICK:
        if (data->button)
            data->button->click();
        return 0;
    case BM_SETIMAGE:
        if (data->button) {
            QImage* image = GdiBitmapImage(reinterpret_cast<HBITMAP>(lParam));
            // A null or unknown bitmap takes the icon away.
            data->button->setIcon(image ? QIcon(QPixmap::fromImage(*image)) : QIcon());
            if (image)
                data->button->setIconSize(image->size());
        }
        return 0;
    case WM_GETDLGCODE:
        return ButtonDialogCode(*data);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The focus entering or leaving a push button moves the dialog's default look.
        if (data->kind == BS_PUSHBUTTON || data->kind == BS_DEFPUSHBUTTON)
            ShowDefaultButton(GetTopLevelWindow(window));
        return 0;
    default:
        return ControlDefault(window, message, wParam, lParam);
    }
}

QWidget* MakeButton(WindowRecord& record, QWidget* parent)
{
    auto data = std::make_unique<ButtonData>();
    data->kind = record.style & BS_TYPEMASK;
    QString text = ToQString(record.text);
    HWND window = record.handle;
    QWidget* widget = nullptr;
    switch (data->kind) {
    case BS_GROUPBOX:
        data->group = new QGroupBox(text, parent);
        widget = data->group;
        break;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
        data->button = new QCheckBox(text, parent);
        break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        // The group is the dialog's (WS_GROUP), not Qt's: every option button of one parent.
        data->button = new QRadioButton(text, parent);
        data->button->setAutoExclusive(false);
        break;
    // Every style not listed above becomes a push button, though kind keeps the original value.
    default:
        data->button = new QPushButton(text, parent);
        static_cast<QPushButton*>(data->button)->setDefault(data->kind == BS_DEFPUSHBUTTON);
        break;
    }
    if (data->button) {
        widget = data->button;
        QObject::connect(data->button, &QAbstractButton::pressed, [window] {
            if (auto* button = ControlOf<ButtonData>(window))
                button->checkedBeforeClick = button->button->isChecked();
        });
        // Settles the check state first and notifies last, so the parent's handler reads the final
        // state. For a BS_CHECKBOX that was off, pressed saved false, Qt turned it on, and this
        // turns it off again before BN_CLICKED; the parent then decides with BM_SETCHECK.
        QObject::connect(data->button, &QAbstractButton::clicked, [window] {
            auto* button = ControlOf<ButtonData>(window);
            if (!button)
                return;
            // Buttons that are not automatic leave their state to the parent.
            if (button->button->isCheckable() && !IsAutomatic(button->kind))
                button->button->setChecked(button->checkedBeforeClick);
            if (button->kind == BS_AUTORADIOBUTTON)
                CheckInGroup(window, *button->button);
            NotifyParent(window, BN_CLICKED);
        });
    }
    record.control = std::move(data);
    return widget;
}

// --- Static --------------------------------------------------------------------------------------------

struct StaticData final : ControlData {
    QLabel* label = nullptr;
};

// Drops the ampersands that mark access keys, without showing an underline. "&File" becomes "File"
// and "A && B" becomes "A & B", since the character after an ampersand is taken as it is. An
// ampersand at the very end has nothing to mark and stays.
QString WithoutPrefixes(const QString& text)
{
    QString shown;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text[index] == u'&' && index + 1 < text.size()) {
            ++index;
        }
        shown += text[index];
    }
    return shown;
}

void ShowStaticText(HWND window, StaticData& data, const std::u16string& text)
{
    WindowRecord* record = FindRecord(window);
    bool noPrefix = record && (record->style & SS_NOPREFIX);
    data.label->setText(noPrefix ? ToQString(text) : WithoutPrefixes(ToQString(text)));
}

LRESULT StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* data = ControlOf<StaticData>(window);
    if (!data)
        return DefWindowProc(window, message, wParam, lParam);
    switch (message) {
    case WM_SETTEXT:
        ShowStaticText(window, *data, lParam ? std::u16string(reinterpret_cast<const char16_t*>(lParam)) : std::u16string());
        return DefWindowProc(window, message, wParam, lParam);
    case STM_SETIMAGE: {
        QImage* image = GdiBitmapImage(reinterpret_cast<HBITMAP>(lParam));
        // A null or unknown bitmap clears the picture.
        data->label->setPixmap(image ? QPixmap::fromImage(*image) : QPixmap());
        return 0;
    }
    case WM_LBUTTONDOWN:
        // Taps are reported only with SS_NOTIFY, and are never handed to the label.
        if (WindowRecord* record = FindRecord(window); record && (record->style & SS_NOTIFY))
            NotifyParent(window, STN_CLICKED);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    default:
        return ControlDefault(window, message, wParam, lParam);
    }
}

QWidget* MakeStatic(WindowRecord& record, QWidget* parent)
{
    auto data = std::make_unique<StaticData>();
    data->label = new QLabel(parent);
    // A static shows its text as typed: "<title>" is a word here, never markup.
    data->label->setTextFormat(Qt::PlainText);
    DWORD kind = record.style & SS_TYPEMASK;
    if (kind == SS_ETCHEDHORZ) {
        data->label->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    } else {
        Qt::Alignment horizontal = kind == SS_CENTER ? Qt::AlignHCenter : kind == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
        Qt::Alignment vertical = (record.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
        data->label->setAlignment(horizontal | vertical);
        data->label->setWordWrap(kind != SS_BITMAP);
    }
    QLabel* label = data->label;
    record.control = std::move(data);
    // The local pointer was moved from just above, so the data is reached through the record. An
    // etched line and a bitmap static do not show the window's text at creation.
    if (kind != SS_ETCHEDHORZ && kind != SS_BITMAP)
        ShowStaticText(record.handle, *static_cast<StaticData*>(record.control.get()), record.text);
    return label;
}

// --- Scroll bar of WS_VSCROLL windows ------------------------------------------------------------

struct ScrollState {
    int minimum = 0;
    // The range includes its maximum. A page of 0 means that no page size was given, and position
    // can then go up to the maximum itself.
    int maximum = 100;
    UINT page = 0;
    int position = 0;
    // Where the thumb was last dragged to, which position follows only if the window sets it.
    int trackPosition = 0;
};

// The bar is found by name among the widget's direct children, so the bar of a child window is not
// taken for this one's. Null until LayoutScrollBar has made it.
QScrollBar* BarOf(HWND window)
{
    WindowRecord* record = FindRecord(window);
    if (!record || !record->widget)
        return nullptr;
    return record->widget->findChild<QScrollBar*>(QStringLiteral("lumenfeedVerticalBar"), Qt::FindDirectChildrenOnly);
}

// Only for bars from MakeScrollBar, which stores the pointer; on any other bar there would be
// nothing to refer to.
ScrollState& StateOf(QScrollBar* bar)
{
    auto* state = static_cast<ScrollState*>(bar->property("lumenfeedScrollState").value<void*>());
    return *state;
}

void ApplyState(QScrollBar* bar)
{
    ScrollState& state = StateOf(bar);
    // The last position is the one that shows the final page. With a maximum of 99 and a page of
    // 10 it is 90, where 90 to 99 are in view. With a maximum of 9 it is 0, so everything fits and
    // the bar is disabled.
    int last = state.page > 0 ? state.maximum - int(state.page) + 1 : state.maximum;
    // Without the blocker, changing range and value here would emit signals as if the bar had been
    // used.
    QSignalBlocker quiet(bar);
    bar->setRange(state.minimum, std::max(state.minimum, last));
    bar->setPageStep(std::max<int>(int(state.page), 1));
    bar->setValue(state.position);
    bar->setEnabled(last > state.minimum);
}

void SendScroll(HWND window, WORD code, int position)
{
    // The message has 16 bits for the position: -5 is sent as 0 and 70000 as 65535. A window with
    // a longer range can read the full drag position with GetScrollInfo and SIF_TRACKPOS.
    SendMessage(window, WM_VSCROLL, MAKEWPARAM(code, WORD(std::clamp(position, 0, 0xFFFF))), 0);
}

QScrollBar* MakeScrollBar(HWND window, QWidget* owner)
{
    auto* bar = new QScrollBar(Qt::Vertical, owner);
    bar->setObjectName(QStringLiteral("lumenfeedVerticalBar"));
    auto* state = new ScrollState;
    bar->setProperty("lumenfeedScrollState", QVariant::fromValue<void*>(state));
    // Qt does not own what a void pointer property points to, so the state is freed when the bar
    // is destroyed.
    QObject::connect(bar, &QObject::destroyed, [state] { delete state; });
    QObject::connect(bar, &QAbstractSlider::actionTriggered, [window, bar](int action) {
        // The handheld's bar moves only when the window says so.
        ScrollState& current = StateOf(bar);
        // Qt emits actionTriggered after moving the slider position but before taking it over as
        // the value. Setting it back here cancels Qt's own step, and the window answers the
        // message below with SetScrollInfo or SetScrollPos if it wants to move.
        bar->setSliderPosition(current.position);
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            SendScroll(window, SB_LINEUP, current.position);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            SendScroll(window, SB_LINEDOWN, current.position);
            break;
        case QAbstractSlider::SliderPageStepSub:
            SendScroll(window, SB_PAGEUP, current.position);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            SendScroll(window, SB_PAGEDOWN, current.position);
            break;
        default:
            break;
        }
    });
    // The track position is stored before the message goes out, so the window can query it while
    // handling SB_THUMBTRACK. ApplyState then puts the thumb where the window's own position says,
    // so it stays put if the window ignored the drag.
    QObject::connect(bar, &QAbstractSlider::sliderMoved, [window, bar](int value) {
        StateOf(bar).trackPosition = value;
        SendScroll(window, SB_THUMBTRACK, value);
        ApplyState(bar);
    });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, [window, bar] {
        SendScroll(window, SB_THUMBPOSITION, StateOf(bar).trackPosition);
        SendScroll(window, SB_ENDSCROLL, 0);
    });
    ApplyState(bar);
    bar->show();
    return bar;
}

} // namespace

// Makes the bar on the first call and afterwards only places it. Built-in controls, whose record
// holds a ControlData, are left out even when they have WS_VSCROLL.
void LayoutScrollBar(WindowRecord& record)
{
    if (!(record.style & WS_VSCROLL) || !record.widget || dynamic_cast<ControlData*>(record.control.get()))
        return;
    QScrollBar* bar = BarOf(record.handle);
    if (!bar)
        bar = MakeScrollBar(record.handle, record.widget);
    int width = GetSystemMetrics(SM_CXVSCROLL);
    QSize size = record.widget->size();
    // The bar stops above the strip reserved at the bottom: in a window 320 high with a command
    // bar of 26 it is 294 high. A window lower than the strip gives a height of 0, not a negative
    // one.
    bar->setGeometry(size.width() - width, 0, width, std::max(size.height() - record.bottomReserved, 0));
}

void RegisterStandardControls()
{
    // The classes are registered once per process; later calls return at once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterBuiltinClass(BuiltinClass { WC_EDIT, 0, EditProcedure, MakeEdit });
    RegisterBuiltinClass(BuiltinClass { WC_BUTTON, 0, ButtonProcedure, MakeButton });
    RegisterBuiltinClass(BuiltinClass { WC_STATIC, 0, StaticProcedure, MakeStatic });
    RegisterListControls();
    RegisterTreeControls();
}

} // namespace ui

using namespace ui;

// Takes over only the fields named in the mask and returns the position that results. Only the
// vertical bar exists here, so any other, or a window without a bar, gives 0. The window is sent
// no WM_VSCROLL for a change made this way.
int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL)
{
    QScrollBar* scroll = bar == SB_VERT ? BarOf(window) : nullptr;
    if (!scroll || !info)
        return 0;
    ScrollState& state = StateOf(scroll);
    if (info->fMask & SIF_RANGE) {
        state.minimum = info->nMin;
        state.maximum = info->nMax;
    }
    if (info->fMask & SIF_PAGE)
        state.page = info->nPage;
    if (info->fMask & SIF_POS)
        state.position = info->nPos;
    int last = state.page > 0 ? state.maximum - int(state.page) + 1 : state.maximum;
    // Done even when only the range or page changed, since that can leave the old position
    // outside: with 0 to 99 and a page of 10, 95 becomes 90. The inner max keeps the upper bound
    // from falling below the lower one, which std::clamp requires.
    state.position = std::clamp(state.position, state.minimum, std::max(state.minimum, last));
    ApplyState(scroll);
    return state.position;
}

// Fills only the fields named in the mask and leaves the others as the caller had them.
BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info)
{
    QScrollBar* scroll = bar == SB_VERT ? BarOf(window) : nullptr;
    if (!scroll || !info)
        return FALSE;
    ScrollState& state = StateOf(scroll);
    if (info->fMask & SIF_RANGE) {
        info->nMin = state.minimum;
        info->nMax = state.maximum;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = state.page;
    if (info->fMask & SIF_POS)
        info->nPos = state.position;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = state.trackPosition;
    return TRUE;
}

int SetScrollPos(HWND window, int bar, int position, BOOL redraw)
{
    // Read before the change, because SetScrollInfo returns the new position and this call must
    // return the old one.
    int previous = GetScrollPos(window, bar);
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(window, bar, &info, redraw);
    return previous;
}

int GetScrollPos(HWND window, int bar)
{
    SCROLLINFO info;
    info.fMask = SIF_POS;
    return GetScrollInfo(window, bar, &info) ? info.nPos : 0;
}

// The page size stays as it was, and SetScrollInfo brings the position into the new range.
BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw)
{
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    info.nMin = minimum;
    info.nMax = maximum;
    return SetScrollInfo(window, bar, &info, redraw) >= 0 && BarOf(window) ? TRUE : FALSE;
}

// Sends the window what a use of the bar would, without going through the widget. Thumb codes
// carry the given position and store it for SIF_TRACKPOS; the other codes ignore it and carry the
// current position. No SB_ENDSCROLL follows by itself.
void PressScrollBar(HWND window, WORD code, int trackPosition)
{
    QScrollBar* bar = BarOf(window);
    if (!bar)
        return;
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION)
        StateOf(bar).trackPosition = trackPosition;
    SendScroll(window, code, code == SB_THUMBTRACK || code == SB_THUMBPOSITION ? trackPosition : StateOf(bar).position);
}
