#pragma once
// CButtonBar: a strip of 32x32 push buttons along an edge of a pane, laid out along its
// longer side, with the buttons from a split index on packed against the far end. Presses
// (100) and clicks (101, also each repeat step of a held auto-repeat button) go to the
// parent as WM_NOTIFY with the button's index as idFrom.

#include "controls/PaintLayers.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Wnd.h"

#include <memory>
#include <string>
#include <vector>

inline constexpr int ButtonBarNotifyPressed = 100;
inline constexpr int ButtonBarNotifyClicked = 101;
// The auto-repeat timer.
inline constexpr UINT kButtonBarRepeatTimer = 3;
inline constexpr UINT kButtonBarRepeatMs = 200;
// The height of a pane's bar along the bottom, its width along the right edge.
inline constexpr int kPaneButtonBarThickness = 40;

struct ButtonBarItem {
    HBITMAP bitmap = nullptr;   // null for a text button
    std::u16string label;
    RECT bounds {};             // set by the layout
    BYTE autoRepeat = 0;
    BYTE enabled = 1;
};

class CButtonBar final : public CWnd {
public:
    CButtonBar() = default;
    ~CButtonBar() override;

    BOOL Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    // Appends (index -1) or inserts before index; the bar takes the bitmap.
    void AddButton(const std::u16string& label, HBITMAP bitmap, BOOL autoRepeat, int index = -1);
    // Replaces a button's bitmap and deletes the old one; an index out of range is ignored.
    void SetButtonBitmap(int index, HBITMAP bitmap);
    // A disabled button is neither drawn nor hit; an index out of range is ignored.
    void EnableButton(int index, BOOL enable);
    // Buttons from this index on sit against the far end (-1: none).
    void SetSplitIndex(int index);
    // The shorter side of the client area while the bar is shown, else 0.
    int GetThickness() const;
    void ShowBar(BOOL show);
    // Stops the repeat and forgets the press, without repainting.
    void CancelPress();

    int GetButtonCount() const { return int(m_buttons.size()); }
    const ButtonBarItem* GetButton(int index) const;
    int GetPressedIndex() const { return m_pressedIndex; }
    // The length along a bar of this many buttons at which the far-end ones sit one step
    // after the others, as an even row: any shorter and the two groups overlap.
    static int MinimumLength(int buttonCount);
    // Lays the buttons out for the client area as it is now.
    void Layout();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnPaint();
    void OnSize(int width, int height);
    void OnLButtonDown(POINT point);
    void OnMouseMove(POINT point);
    void OnLButtonUp();
    void OnTimer(UINT id);
    void DrawButton(HDC dc, const ButtonBarItem& button) const;
    // False when the parent deleted the bar while it was told: the caller returns at once.
    [[nodiscard]] bool Notify(int code, int index);
    bool IsValidIndex(int index) const { return index >= 0 && index < GetButtonCount(); }

    CPaintLayer m_backBuffer;
    int m_pressedIndex = -1;
    std::vector<std::unique_ptr<ButtonBarItem>> m_buttons;
    int m_splitIndex = -1;
    BYTE m_repeatFired = 0;
    BYTE m_ownsBitmaps = 1;
    BYTE m_visible = 1;
    bool m_destroying = false;
};
