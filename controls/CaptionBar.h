#pragma once
// CCaptionBar: the title strip along the top of pages, dialogs and panes: a shaded band with
// the title in bold, right-aligned, and an optional chevron button at the right end whose
// press (100) and click (101) go to the parent as WM_NOTIFY.

#include "controls/PaintLayers.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Wnd.h"

#include <string>

inline constexpr int CaptionBarNotifyPressed = 100;   // the button went down
inline constexpr int CaptionBarNotifyClicked = 101;   // the button was released over itself
// The height every pane gives its caption bar.
inline constexpr int kPaneCaptionHeight = 22;

class CCaptionBar final : public CWnd {
public:
    CCaptionBar();
    ~CCaptionBar() override;

    // Base colour of the shading; hosts set it right after Create.
    COLORREF m_baseColor;

    BOOL Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    // The host repaints.
    void SetTitle(const std::u16string& title) { m_title = title; }
    const std::u16string& GetTitle() const { return m_title; }
    void SetHasButton(BOOL hasButton);
    // A button of 60 pixels instead of 40.
    void SetWideButton(BOOL wide);
    void SetButtonActive(BOOL active) { m_buttonActive = active ? 1 : 0; }
    BOOL IsPressed() const { return m_pressed; }
    // The button area: the rightmost button width of the client area (empty without one).
    RECT ButtonRect() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnPaint();
    void OnSize(int width, int height);
    void OnLButtonDown(POINT point);
    void OnMouseMove(POINT point);
    void OnLButtonUp(POINT point);
    void DrawChevron(HDC background, const RECT& button) const;
    // The parent may delete the bar while it is told: nothing may follow a call of this.
    void Notify(int code);

    CPaintLayers m_layers;
    BYTE m_pressed = 0;
    int m_buttonWidth;
    std::u16string m_title;
    BYTE m_buttonActive = 1;
    BYTE m_hasButton = 1;
    bool m_destroying = false;
};
