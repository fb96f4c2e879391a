#pragma once
// CMainFrame: the main window of the reader. It holds the command bar with the toolbar of
// the shown pane, gives the D-pad hot keys to the view while it is active, answers a second
// start of the program, and ends the program when it is closed. The view fills the rest of
// its client area.
//
// On a desktop the frame is an ordinary top-level window that opens at the handheld's screen
// size and may be resized; the panes lay themselves out for portrait or landscape from it.

#include "platform/ui/CommandBar.h"
#include "platform/ui/Wnd.h"

#include <array>
#include <memory>
#include <string>

class CLumenfeedView;

// Sent by a second start of the program to the running main window; both parameters 0,
// answered with 1.
inline constexpr UINT WM_USER_ACTIVATE_INSTANCE = WM_USER + 28;

// The main window's title, which the single-instance test looks for with the frame's class.
inline constexpr char16_t kMainWindowTitle[] = u"Lumenfeed";
inline constexpr char16_t kMainFrameClass[] = u"LumenfeedMainFrame";

// Client area of the window at start: the handheld's screen, doubled with General\IsVGA.
inline constexpr int kScreenWidth = 240;
inline constexpr int kScreenHeight = 320;

// Toolbars of the command bar and their commands.
inline constexpr UINT kToolbarItemPane = 132;
inline constexpr UINT kToolbarFeedList = 133;
inline constexpr UINT kToolbarDownloading = 143;
inline constexpr UINT kToolbarDownloadEnded = 150;

inline constexpr UINT ID_TOOL_OPTIONS = 32772;
inline constexpr UINT ID_TOOL_RSS = 32773;
inline constexpr UINT ID_TOOL_VIEW = 32774;
inline constexpr UINT ID_TOOL_INFORMATION = 32775;
inline constexpr UINT ID_TOOL_RELOAD = 32776;
inline constexpr UINT ID_TOOL_CANCEL = 32781;
inline constexpr UINT ID_TOOL_CLOSE = 32784;

inline constexpr UINT kCommandBarId = 0xE800;
inline constexpr UINT kViewId = 0xE900;

class CMainFrame final : public CWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

    // Makes the top-level window (WM_CREATE makes the command bar and the view). FALSE when
    // a creation step failed.
    BOOL CreateFrame();

    HWND m_commandBar = 0;
    // Element 0 empty; 1 to 5 the tool tips of toolbars 132 and 133.
    std::array<std::u16string, 6> m_toolTips;
    // The toolbar the command bar shows now.
    UINT m_toolbarId = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int OnCreate();
    void OnSize(int width, int height);
    void OnGetMinMaxInfo(MINMAXINFO& info) const;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
    void OnActivate(WORD state);
    void OnClose();
    void OnDestroy();
    LRESULT OnActivateInstance();

    std::unique_ptr<CLumenfeedView> m_view;
};

// Clears the command bar and loads the toolbar into it; 132 and 133 get the tool tips.
void SetFrameToolbar(CMainFrame* frame, UINT toolbarId);
