// The kinds edited in a child control of the tree's list window: combo, list, time and edit.

#include "controls/PropertyItemKinds.h"

#include "controls/PropertyTree.h"
#include "controls/ScreenMetrics.h"
#include "platform/core/Strings.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr int kListLeftReach = 40;   // the list opens this much left of the cell
constexpr int kListRightInset = 4;
constexpr int kListOverlap = 2;      // and reaches this far below the row's top and bottom
constexpr std::u16string_view kListCellText = u"View Items";
constexpr std::u16string_view kTimeFormat = u" HH:mm";
constexpr int kMinutesPerHour = 60;

void SetNormalFont(CWnd& window)
{
    window.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetNormalFont()), TRUE);
}

// Makes the child control of an item afresh: hidden, with the item's id, in the normal font.
BOOL CreateChildEditor(CWnd& editor, const CPropertyItem& item, const std::u16string& className, DWORD style)
{
    editor.DestroyWindow();
    HWND list = ListWindowOf(item);
    if (!list)
        return FALSE;
    if (!editor.CreateEx(0, className, u"", (style & ~WS_VISIBLE) | WS_CHILD, item.GetValueRect(), list, item.GetId()))
        return FALSE;
    SetNormalFont(editor);
    return TRUE;
}

void PlaceAndFocus(CWnd& editor, const RECT& rect)
{
    editor.MoveWindow(rect, FALSE);
    editor.ShowWindow(SW_SHOW);
    editor.SetFocus();
}

// Passes a message on to the control; a focus loss then commits the open editor (the item
// may be gone afterwards).
LRESULT PassOnCommittingOnFocusLoss(CWnd& editor, CPropertyItem& item, UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = editor.CWnd::WindowProc(message, wParam, lParam);
    if (message == WM_KILLFOCUS && item.IsActive())
        item.CommitChanges();
    return result;
}

// The text of an entry of a combo box, empty for none.
std::u16string ComboEntryText(HWND combo, LRESULT index)
{
    const LRESULT length = SendMessage(combo, CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (index < 0 || length < 0)
        return {};
    std::u16string text(std::size_t(length) + 1, u'\0');
    SendMessage(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

// The item data of the entry at index, or 0 for none.
DWORD EntryData(HWND control, LRESULT index, UINT getItemData)
{
    return index < 0 ? 0 : DWORD(SendMessage(control, getItemData, WPARAM(index), 0));
}

int FindEntryData(HWND control, PropertyValue data, UINT getCount, UINT getItemData)
{
    if (!control)
        return -1;
    const LRESULT count = SendMessage(control, getCount, 0, 0);
    for (LRESULT index = 0; index < count; ++index) {
        if (DWORD(SendMessage(control, getItemData, WPARAM(index), 0)) == DWORD(data))
            return int(index);
    }
    return -1;
}

}  // namespace

// --- Combo -------------------------------------------------------------------------------------------------

BOOL CPropertyItemCombo::CreateComboBox(DWORD style)
{
    return CreateChildEditor(*this, *this, WC_COMBOBOX, style | WS_VSCROLL);
}

BOOL CPropertyItemCombo::CreateTrueFalse()
{
    if (!CreateComboBox(CBS_DROPDOWNLIST | CBS_SORT))
        return FALSE;
    SendMessage(CB_SETITEMDATA, WPARAM(SendMessage(CB_ADDSTRING, 0, TextValue(u"True"))), 1);
    SendMessage(CB_SETITEMDATA, WPARAM(SendMessage(CB_ADDSTRING, 0, TextValue(u"False"))), 0);
    return TRUE;
}

int CPropertyItemCombo::FindItemData(PropertyValue data) const
{
    return FindEntryData(m_hWnd, data, CB_GETCOUNT, CB_GETITEMDATA);
}

RECT CPropertyItemCombo::EditorRect() const
{
    const RECT cell = GetValueRect();
    return RECT { cell.left, cell.top, cell.right + 1, cell.bottom + m_dropHeight };
}

void CPropertyItemCombo::DrawValue(HDC, const RECT& valueRect, HDC text)
{
    if (!m_hWnd)
        return;
    DrawValueText(text, ComboEntryText(m_hWnd, SendMessage(CB_GETCURSEL)), valueRect, DT_LEFT | DT_NOPREFIX);
}

void CPropertyItemCombo::SetValue(PropertyValue value)
{
    m_value = DWORD(value);
    OnRefresh();
}

void CPropertyItemCombo::OnMove()
{
    if (m_hWnd && IsWindowVisible())
        MoveWindow(EditorRect(), TRUE);
}

void CPropertyItemCombo::OnRefresh()
{
    if (m_hWnd)
        SendMessage(CB_SETCURSEL, WPARAM(FindItemData(m_value)));
}

void CPropertyItemCombo::OnCommit()
{
    if (!m_hWnd)
        return;
    m_value = EntryData(m_hWnd, SendMessage(CB_GETCURSEL), CB_GETITEMDATA);
    HideEditorWindow(*this, *this);
}

void CPropertyItemCombo::OnActivate()
{
    if (!m_hWnd)
        return;
    PlaceAndFocus(*this, EditorRect());
    if (SendMessage(CB_GETCOUNT) > 0)
        SendMessage(CB_SHOWDROPDOWN, TRUE);
}

LRESULT CPropertyItemCombo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == OCM_COMMAND) {
        if (HIWORD(wParam) == CBN_SELENDOK && IsActive())
            CommitChanges();
        return 0;
    }
    return PassOnCommittingOnFocusLoss(*this, *this, message, wParam, lParam);
}

// --- List ----------------------------------------------------------------------------------------------------

BOOL CPropertyItemList::CreateListBox(DWORD style)
{
    return CreateChildEditor(*this, *this, WC_LISTBOX, style | WS_BORDER | WS_VSCROLL);
}

int CPropertyItemList::FindItemData(PropertyValue data) const
{
    return FindEntryData(m_hWnd, data, LB_GETCOUNT, LB_GETITEMDATA);
}

bool CPropertyItemList::IsMultipleSelection() const
{
    return m_hWnd && (GetStyle() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

RECT CPropertyItemList::EditorRect() const
{
    const RECT cell = GetValueRect();
    return RECT { cell.left - kListLeftReach, cell.top + kListOverlap - m_listHeight, cell.right - kListRightInset,
        cell.bottom + kListOverlap };
}

void CPropertyItemList::DrawValue(HDC background, const RECT& valueRect, HDC text)
{
    if (m_hWnd)
        DrawValueWithButton(background, valueRect, text, kListCellText);
}

void CPropertyItemList::SetValue(PropertyValue value)
{
    m_value = DWORD(value);
    OnRefresh();
}

void CPropertyItemList::OnMove()
{
    if (m_hWnd && IsWindowVisible())
        MoveWindow(EditorRect(), TRUE);
}

// A multiple-selection list keeps the selection its host made: selecting "the entry of the
// value" there would clear every other choice (the handheld refuses it for such lists).
void CPropertyItemList::OnRefresh()
{
    if (m_hWnd && !IsMultipleSelection())
        SendMessage(LB_SETCURSEL, WPARAM(FindItemData(m_value)));
}

void CPropertyItemList::OnCommit()
{
    if (!m_hWnd)
        return;
    m_value = EntryData(m_hWnd, SendMessage(LB_GETCURSEL), LB_GETITEMDATA);
    HideEditorWindow(*this, *this);
}

void CPropertyItemList::OnActivate()
{
    if (m_hWnd)
        PlaceAndFocus(*this, EditorRect());
}

LRESULT CPropertyItemList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return PassOnCommittingOnFocusLoss(*this, *this, message, wParam, lParam);
}

// --- Time -------------------------------------------------------------------------------------------------------

std::u16string CPropertyItemTime::FormatValue(int minutes)
{
    const long long magnitude = minutes < 0 ? -static_cast<long long>(minutes) : minutes;
    const char* format = minutes < 1 ? "(off) %02lld:%02lld" : "(on)  %02lld:%02lld";
    return Format(format, magnitude / kMinutesPerHour, magnitude % kMinutesPerHour);
}

void CPropertyItemTime::DrawValue(HDC, const RECT& valueRect, HDC text)
{
    DrawValueText(text, FormatValue(m_value), valueRect, DT_LEFT | DT_NOPREFIX);
}

BOOL CPropertyItemTime::CreatePicker()
{
    if (m_hWnd)
        return TRUE;
    if (!CreateChildEditor(*this, *this, DATETIMEPICK_CLASS, WS_BORDER | DTS_TIMEFORMAT | DTS_SHOWNONE))
        return FALSE;
    SendMessage(DTM_SETFORMATW, 0, TextValue(std::u16string(kTimeFormat).c_str()));
    return TRUE;
}

void CPropertyItemTime::OnMove()
{
    if (m_hWnd)
        MoveWindow(GetValueRect(), TRUE);
}

// The box is set from the sign as well as the time: a time that is off must stay off when
// the picker is opened and left, not come back switched on.
void CPropertyItemTime::OnActivate()
{
    if (!CreatePicker())
        return;
    const long long magnitude = m_value < 0 ? -static_cast<long long>(m_value) : m_value;
    SYSTEMTIME time {};
    time.wYear = 2001;
    time.wMonth = 1;
    time.wDay = 1;
    time.wHour = WORD((magnitude / kMinutesPerHour) % 24);
    time.wMinute = WORD(magnitude % kMinutesPerHour);
    SendMessage(DTM_SETSYSTEMTIME, WPARAM(GDT_VALID), reinterpret_cast<LPARAM>(&time));
    if (m_value < 1)
        SendMessage(DTM_SETSYSTEMTIME, WPARAM(GDT_NONE), 0);
    PlaceAndFocus(*this, GetValueRect());
}

void CPropertyItemTime::OnCommit()
{
    if (!m_hWnd)
        return;
    HideEditorWindow(*this, *this);
    SYSTEMTIME time {};
    const LRESULT state = SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    if (state == GDT_NONE) {
        if (m_value > 0)
            m_value = -m_value;
    } else if (state == GDT_VALID) {
        m_value = time.wHour * kMinutesPerHour + time.wMinute;
    }
}

LRESULT CPropertyItemTime::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return PassOnCommittingOnFocusLoss(*this, *this, message, wParam, lParam);
}

// --- Edit -------------------------------------------------------------------------------------------------------

void CPropertyItemEdit::SetValueType(int type)
{
    m_valueType = type == PropertyEditInteger || type == PropertyEditFloat ? type : PropertyEditText;
}

void CPropertyItemEdit::DrawValue(HDC, const RECT& valueRect, HDC text)
{
    const std::u16string shown = m_password ? std::u16string(m_text.size(), u'*') : m_text;
    DrawValueText(text, shown, valueRect, DT_LEFT | DT_NOPREFIX);
}

// Numbers are read and written in the C locale whatever the process locale is, so a value
// stored as "1.5" reads back the same on every machine.
PropertyValue CPropertyItemEdit::GetValue()
{
    switch (m_valueType) {
    case PropertyEditInteger: {
        // The handheld's long: 32 bits, saturating.
        const std::int64_t number = ParseLeadingInteger(m_text).value_or(0);
        return PropertyValue(std::clamp<std::int64_t>(number, std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::max()));
    }
    case PropertyEditFloat:
        // A text without a number leaves the float as it was.
        if (const auto number = ParseDouble(m_text))
            m_number = float(*number);
        return FloatValue(&m_number);
    default:
        return TextValue(m_text.c_str());
    }
}

void CPropertyItemEdit::SetValue(PropertyValue value)
{
    switch (m_valueType) {
    case PropertyEditInteger:
        m_text = Format("%d", int(value));
        break;
    case PropertyEditFloat:
        if (const float* number = ValueFloat(value)) {
            m_number = *number;
            m_text = Format("%f", double(m_number));
        }
        break;
    default:
        if (const char16_t* text = ValueText(value))
            m_text = text;
        break;
    }
}

BOOL CPropertyItemEdit::CreateEditBox()
{
    if (m_hWnd)
        return TRUE;
    return CreateChildEditor(*this, *this, WC_EDIT, WS_BORDER | ES_AUTOHSCROLL);
}

void CPropertyItemEdit::OnMove()
{
    if (m_hWnd)
        MoveWindow(GetValueRect(), TRUE);
}

void CPropertyItemEdit::OnRefresh()
{
    if (m_hWnd)
        SetWindowText(m_text);
}

void CPropertyItemEdit::OnCommit()
{
    if (!m_hWnd)
        return;
    HideEditorWindow(*this, *this);
    m_text = GetWindowText();
}

void CPropertyItemEdit::OnActivate()
{
    if (!CreateEditBox())
        return;
    SendMessage(EM_SETPASSWORDCHAR, m_password ? WPARAM(u'*') : 0);
    SetWindowText(m_text);
    // The caret is scrolled into view before the selection is made: this platform's edit box
    // drops its selection when asked to scroll to the caret.
    SendMessage(EM_SCROLLCARET);
    SendMessage(EM_SETSEL, 0, -1);
    PlaceAndFocus(*this, GetValueRect());
}

LRESULT CPropertyItemEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        return CContextEdit::WindowProc(message, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        if (wParam != VK_RETURN)
            break;
        if (IsActive())
            CommitChanges();
        return 0;
    case WM_CHAR:
        if (wParam == u'\r')
            return 0;
        break;
    case WM_KILLFOCUS: {
        const LRESULT result = CContextEdit::WindowProc(message, wParam, lParam);
        if (IsActive())
            CommitChanges();
        return result;
    }
    default:
        break;
    }
    return CContextEdit::WindowProc(message, wParam, lParam);
}
