#include "app/MainFrame.h"

#include "app/AppGlobals.h"
#include "app/LumenfeedView.h"
#include "controls/ImageBitmap.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GdiOwners.h"
#include "platform/ui/Shell.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kWideButtonWidth = 50;
constexpr int kNarrowButtonWidth = 30;
constexpr int kButtonHeight = 15;

struct ToolbarButton {
    UINT command;
    const char16_t* picture;   // file in InstallFolder/images/toolbar
    const char16_t* label;     // shown when the picture cannot be read
};

const ToolbarButton kPaneButtons[] = {
    { ID_TOOL_OPTIONS, u"tb_options.bmp", u"Options" },
    { 0, nullptr, nullptr },
    { ID_TOOL_RSS, u"tb_rss.bmp", u"RSS" },
    { ID_TOOL_VIEW, u"tb_view.bmp", u"View" },
    { 0, nullptr, nullptr },
    { ID_TOOL_RELOAD, u"tb_reload.bmp", u"Reload" },
    { ID_TOOL_INFORMATION, u"tb_info.bmp", u"i" },
};
const ToolbarButton kCancelButton = { ID_TOOL_CANCEL, u"tb_cancel.bmp", u"Cancel" };
const ToolbarButton kCloseButton = { ID_TOOL_CLOSE, u"tb_close.bmp", u"Close" };

// Tool tip index (into m_toolTips) of each command of toolbars 132 and 133.
int ToolTipIndex(UINT command)
{
    switch (command) {
    case ID_TOOL_OPTIONS:
        return 1;
    case ID_TOOL_RSS:
        return 2;
    case ID_TOOL_VIEW:
        return 3;
    case ID_TOOL_RELOAD:
        return 4;
    case ID_TOOL_INFORMATION:
        return 5;
    default:
        return 0;
    }
}

HBITMAP LoadToolbarPicture(HWND window, const char16_t* file)
{
    WindowDC dc(window);
    CImageBitmap image;
    image.LoadFromFile(dc.Get(), InstallFolder + u"/images/toolbar/" + file);
    return image.GetBitmap();
}

CommandBarButton MakeButton(HWND window, const ToolbarButton& button, int width)
{
    CommandBarButton made;
    made.command = button.command;
    if (!button.command)
        return made;
    made.label = button.label;
    made.picture = LoadToolbarPicture(window, button.picture);
    made.width = width;
    made.height = kButtonHeight;
    return made;
}

std::vector<CommandBarButton> MakeToolbar(const CMainFrame& frame, UINT toolbarId)
{
    std::vector<CommandBarButton> buttons;
    switch (toolbarId) {
    case kToolbarItemPane:
    case kToolbarFeedList:
        for (const ToolbarButton& button : kPaneButtons) {
            CommandBarButton made = MakeButton(frame.m_hWnd, button, kNarrowButtonWidth);
            made.pressed = button.command == (toolbarId == kToolbarItemPane ? ID_TOOL_VIEW : ID_TOOL_RSS);
            made.toolTip = frame.m_toolTips[std::size_t(ToolTipIndex(button.command))];
            buttons.push_back(std::move(made));
        }
        break;
    case kToolbarDownloading:
        buttons.push_back(MakeButton(frame.m_hWnd, kCancelButton, kWideButtonWidth));
        break;
    case kToolbarDownloadEnded:
        buttons.push_back(MakeButton(frame.m_hWnd, kCloseButton, kWideButtonWidth));
        break;
    default:
        break;
    }
    return buttons;
}

} // namespace

void SetFrameToolbar(CMainFrame* frame, UINT toolbarId)
{
    if (!frame || !frame->m_commandBar)
        return;
    std::vector<CommandBarButton> buttons = MakeToolbar(*frame, toolbarId);
    // The bar keeps copies of the pictures: the made ones go with this scope.
    std::vector<OwnedBitmap> pictures;
    for (const CommandBarButton& button : buttons)
        pictures.emplace_back(button.picture);
    CommandBar_SetButtons(frame->m_commandBar, {});
    CommandBar_SetButtons(frame->m_commandBar, buttons);
    frame->m_toolbarId = toolbarId;
}

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame()
{
    if (m_hWnd)
        DestroyWindow();
    if (TheMainFrame == this)
        TheMainFrame = nullptr;
}

BOOL CMainFrame::CreateFrame()
{
    static const std::u16string frameClass = [] {
        WNDCLASS windowClass;
        windowClass.lpfnWndProc = ::DefWindowProc;
        windowClass.lpszClassName = kMainFrameClass;
        RegisterClass(windowClass);
        return std::u16string(kMainFrameClass);
    }();
    const int scale = IsVgaSetting ? 2 : 1;
    const RECT rect { 0, 0, kScreenWidth * scale, kScreenHeight * scale };
    return CreateEx(0, frameClass, kMainWindowTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, rect, 0, 0);
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate();
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_ACTIVATE:
        OnActivate(LOWORD(wParam));
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_USER_ACTIVATE_INSTANCE:
        return OnActivateInstance();
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}

int CMainFrame::OnCreate()
{
    TheMainFrame = this;
    m_toolTips = { u"", u"Options", u"RSS Mode", u"View Mode", u"Reload", u"Information" };
    m_commandBar = CommandBar_Create(m_hWnd, kCommandBarId);
    if (!m_commandBar)
        return -1;
    SetFrameToolbar(this, kToolbarItemPane);
    m_view = std::make_unique<CLumenfeedView>();
    if (!m_view->Create(m_hWnd, GetClientRect()))
        return -1;
    return 0;
}

void CMainFrame::OnSize(int width, int height)
{
    if (m_view && m_view->m_hWnd)
        m_view->MoveWindow(0, 0, width, height);
}

// Below this the panes' buttons, or the command bar's, would lie over one another. The
// command bar is measured as it is; it is asked again whenever its buttons change.
void CMainFrame::OnGetMinMaxInfo(MINMAXINFO& info) const
{
    const int side = CLumenfeedView::MinimumSide();
    info.ptMinTrackSize = POINT { std::max(side, CommandBar_GetMinimumWidth(m_commandBar)), side + kCommandBarHeight };
}

// Commands of the command bar and the menus are the view's; the frame's own handler of the
// Options command does nothing.
LRESULT CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (m_view && m_view->m_hWnd)
        return m_view->SendMessage(WM_COMMAND, wParam, lParam);
    return 0;
}

void CMainFrame::OnActivate(WORD state)
{
    if (!TheMainView || TheMainView->m_dpadFirstTry)
        return;
    if (state != WA_INACTIVE)
        TheMainView->RegisterDPadKeys();
    else
        TheMainView->UnregisterDPadKeys();
}

// Closing the window ends the program; a download run still going on is stopped cleanly
// first, so the worker never outlives the pane and the database it writes to.
void CMainFrame::OnClose()
{
    if (!RunningModalDialogs().empty())
        return;
    if (m_view)
        m_view->StopDownloadForClose();
    DestroyWindow();
}

void CMainFrame::OnDestroy()
{
    if (m_view)
        m_view->StopDownloadForClose();
    if (IsVgaSetting && FontSmoothingSuspended)
        SetFontSmoothing(TRUE);
    if (TheMainFrame == this)
        TheMainFrame = nullptr;
    PostQuitMessage(0);
}

// A second start of the program. While a modal dialog of this instance is open (the
// Settings dialog among them), the window is only raised: a second dialog on top of it
// could reset the settings-only state of a "-t" run under the first one.
LRESULT CMainFrame::OnActivateInstance()
{
    if (IsIconic(m_hWnd))
        ShowWindow(SW_RESTORE);
    SetForegroundWindow(m_hWnd);
    if (!RunningModalDialogs().empty() || SettingsOnlyMode == 1) {
        theSettings.SetInt(Setting::GeneralStartMode, 0);
        return 1;
    }
    if (theSettings.GetInt(Setting::GeneralStartMode) == 1 && TheMainView) {
        SettingsOnlyMode = 1;
        TheMainView->RunSettingsDialog();
        SettingsOnlyMode = 0;
    }
    theSettings.SetInt(Setting::GeneralStartMode, 0);
    return 1;
}
