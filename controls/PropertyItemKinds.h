#pragma once
// The kinds of property-grid rows: each gives a CPropertyItem a typed value, draws it in the
// value cell and edits it. Every kind but the static and the path one is also the window of
// its editor: the combo box, list box, time picker and edit box are hidden children of the
// tree's list window with the item's id as control id; the check and colour editors are
// pop-up windows. An editor commits (CPropertyItem::CommitChanges) when it loses the focus,
// on Enter, or when a choice is made.
//
// Values travel as PropertyValue: numbers, flags and colours as they are, texts as a pointer
// to the item's own UTF-16 text (TextValue / ValueText), the float of a float edit as a
// pointer to it (FloatValue / ValueFloat). Numbers are always converted in the C locale.

#include "controls/ContextEdit.h"
#include "controls/PropertyItem.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Wnd.h"

#include <array>
#include <string>
#include <string_view>

inline PropertyValue TextValue(const char16_t* text) { return reinterpret_cast<PropertyValue>(text); }
inline const char16_t* ValueText(PropertyValue value) { return reinterpret_cast<const char16_t*>(value); }
inline PropertyValue FloatValue(float* number) { return reinterpret_cast<PropertyValue>(number); }
inline float* ValueFloat(PropertyValue value) { return reinterpret_cast<float*>(value); }

// One line of value text in the normal font, black, on the text layer; rect is in
// list-window coordinates.
void DrawValueText(HDC text, std::u16string_view string, const RECT& rect, UINT format);
// The cell of the path and list kinds: the text right-aligned, clear of a "..." button at the
// right end.
void DrawValueWithButton(HDC background, const RECT& valueRect, HDC text, std::u16string_view string);
// The tree's list window, which holds the editors (0 for an item of no tree).
HWND ListWindowOf(const CPropertyItem& item);
// Hides an item's editor window; when it held the focus, the tree's list window takes it
// back, so the keys go on working in the tree after Enter or a choice.
void HideEditorWindow(CWnd& editor, const CPropertyItem& item);

// --- Path ------------------------------------------------------------------------------------
// A file or folder chosen with the file chooser. Value: the path text; SetValue ignores null.
class CPropertyItemPath final : public CPropertyItem {
public:
    // TRUE chooses a folder, FALSE a file.
    BOOL m_folderMode = FALSE;

    void DrawValue(HDC background, const RECT& valueRect, HDC text) override;
    PropertyValue GetValue() override { return TextValue(m_path.c_str()); }
    void SetValue(PropertyValue value) override;
    // Runs the chooser, takes its path when it ends with Done, then commits either way.
    void OnActivate() override;

    const std::u16string& GetPath() const { return m_path; }

private:
    std::u16string m_path;
};

// --- Check ---------------------------------------------------------------------------------------
// A flag shown as a square; every activation flips it. Value: the BOOL.
class CPropertyItemCheck final : public CWnd, public CPropertyItem {
public:
    void DrawValue(HDC background, const RECT& valueRect, HDC text) override;
    PropertyValue GetValue() override { return m_value; }
    void SetValue(PropertyValue value) override { m_value = value ? TRUE : FALSE; }
    void OnCommit() override;
    void OnActivate() override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Toggle();
    void OnPaint();

    BOOL m_value = FALSE;
};

// --- Colour ----------------------------------------------------------------------------------------
// A colour chosen from a pop-up palette of 40 swatches. Value: the COLORREF.
class CPropertyItemColor final : public CWnd, public CPropertyItem {
public:
    static constexpr int kSwatchCount = 40;
    static const std::array<COLORREF, kSwatchCount> Palette;

    void DrawValue(HDC background, const RECT& valueRect, HDC text) override;
    PropertyValue GetValue() override { return PropertyValue(m_value); }
    void SetValue(PropertyValue value) override { m_value = COLORREF(value); }
    void OnCommit() override;
    void OnActivate() override;

    // Palette geometry, in the palette window's client coordinates.
    static RECT SwatchRect(int index);
    static RECT CancelRect();
    int GetHoveredSwatch() const { return m_hoveredSwatch; }
    BOOL IsPenOverCancel() const { return m_penOverCancel; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnPaint();
    void OnPenMove(POINT point);
    void OnTap(POINT point);
    static int SwatchAt(POINT point);

    COLORREF m_value = 0;
    int m_hoveredSwatch = -1;
    BOOL m_penOverCancel = FALSE;
};

// --- Combo -------------------------------------------------------------------------------------------
// A choice from a drop-down list. Value: the item data of the chosen entry (0 when none).
class CPropertyItemCombo final : public CWnd, public CPropertyItem {
public:
    // Makes the combo box again, hidden, as a child of the tree's list window (the style
    // without WS_VISIBLE, plus WS_CHILD | WS_VSCROLL). Call it after InsertItem.
    BOOL CreateComboBox(DWORD style);
    // A sorted drop-down list of "True" (1) and "False" (0).
    BOOL CreateTrueFalse();
    // Index of the first entry with this item data, or -1.
    int FindItemData(PropertyValue data) const;
    void SetDropHeight(int height) { m_dropHeight = height; }

    void DrawValue(HDC background, const RECT& valueRect, HDC text) override;
    PropertyValue GetValue() override { return PropertyValue(m_value); }
    // Also selects the entry of the value (none when no entry carries it).
    void SetValue(PropertyValue value) override;
    void OnMove() override;
    void OnRefresh() override;
    void OnCommit() override;
    void OnActivate() override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    RECT EditorRect() const;

    DWORD m_value = 0;
    int m_dropHeight = 100;
};

// --- Time ---------------------------------------------------------------------------------------------
// A time of day that can be switched off. Value: signed minutes since midnight; above 0 the
// time is on, 0 or below off, and the magnitude keeps the time.
class CPropertyItemTime final : public CWnd, public CPropertyItem {
public:
    void DrawValue(HDC background, const RECT& valueRect, HDC text) override;
    PropertyValue GetValue() override { return m_value; }
    void SetValue(PropertyValue value) override { m_value = int(value); }
    void OnMove() override;
    void OnCommit() override;
    void OnActivate() override;

    // "(off) 01:30" or "(on)  01:30".
    static std::u16string FormatValue(int minutes);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    BOOL CreatePicker();

    int m_value = 0;
};

// --- Edit -----------------------------------------------------------------------------------------------
// A text, integer or float typed into an edit box.
enum PropertyEditValueType : int { PropertyEditText = 0, PropertyEditInteger = 1, PropertyEditFloat = 2 };

class CPropertyItemEdit final : public CContextEdit, public CPropertyItem {
public:
    // 1 integer, 2 float, any other value text.
    void SetValueType(int type);
    int GetValueType() const { return m_valueType; }
    // Masks the text with "*" in the cell and in the box.
    void SetPassword(BOOL password) { m_password = password ? TRUE : FALSE; }
    const std::u16string& GetText() const { return m_text; }

    void DrawValue(HDC background, const RECT& valueRect, HDC text) override;
    // Integer: the leading number of the text (0 without one); float: a pointer to the float
    // read from the text; text: a pointer to the text.
    PropertyValue GetValue() override;
    // Integer: the number; float: a pointer to a float (null ignored); text: a pointer to
    // the text (null ignored).
    void SetValue(PropertyValue value) override;
    void OnMove() override;
    void OnRefresh() override;
    void OnCommit() override;
    void OnActivate() override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    BOOL CreateEditBox();

    std::u16string m_text;
    float m_number = 0;
    int m_valueType = PropertyEditText;
    BOOL m_password = FALSE;
};

// --- List -----------------------------------------------------------------------------------------------
// A choice from a list box that opens above the row. Value: the item data of the selected
// entry (0 when none). Hosts with a multiple-selection list read its selection from the
// window itself.
class CPropertyItemList final : public CWnd, public CPropertyItem {
public:
    // As CreateComboBox, with a list box (plus WS_CHILD | WS_BORDER | WS_VSCROLL).
    BOOL CreateListBox(DWORD style);
    int FindItemData(PropertyValue data) const;
    void SetListHeight(int height) { m_listHeight = height; }

    void DrawValue(HDC background, const RECT& valueRect, HDC text) override;
    PropertyValue GetValue() override { return PropertyValue(m_value); }
    // Also selects the entry of the value in a single-selection list.
    void SetValue(PropertyValue value) override;
    void OnMove() override;
    void OnRefresh() override;
    void OnCommit() override;
    void OnActivate() override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    RECT EditorRect() const;
    bool IsMultipleSelection() const;

    DWORD m_value = 0;
    int m_listHeight = 75;
};

// --- Static ----------------------------------------------------------------------------------------------
// A read-only text. Value: the text; SetValue ignores null.
class CPropertyItemStatic final : public CPropertyItem {
public:
    void DrawValue(HDC background, const RECT& valueRect, HDC text) override;
    PropertyValue GetValue() override { return TextValue(m_text.c_str()); }
    void SetValue(PropertyValue value) override;

private:
    std::u16string m_text;
};
