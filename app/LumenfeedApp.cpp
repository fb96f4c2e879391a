#include "app/LumenfeedApp.h"

#include "app/AppGlobals.h"
#include "app/LumenfeedView.h"
#include "app/MainFrame.h"
#include "app/dialogs/DialogFrame.h"
#include "controls/ScreenMetrics.h"
#include "engine/database/FeedDatabase.h"
#include "engine/download/BackgroundDownloader.h"
#include "engine/download/HttpDownload.h"
#include "engine/model/HeadlineModel.h"
#include "engine/system/StartupRules.h"
#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"

// --- Command line ------------------------------------------------------------------------------

void CLumenfeedCommandLineInfo::ParseParam(std::u16string_view param, BOOL isSwitch, BOOL)
{
    if (!isSwitch)
        return;
    for (char16_t letter : param) {
        if (!m_acceptSwitches)
            return;
        if (letter == u't')
            m_settingsOnly = TRUE;
        else
            m_acceptSwitches = FALSE;
    }
}

void CLumenfeedCommandLineInfo::ParseCommandLine(const std::vector<std::u16string>& arguments)
{
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::u16string& argument = arguments[index];
        const bool isSwitch = !argument.empty() && (argument[0] == u'-' || argument[0] == u'/');
        ParseParam(isSwitch ? std::u16string_view(argument).substr(1) : std::u16string_view(argument),
            isSwitch ? TRUE : FALSE, index + 1 == arguments.size() ? TRUE : FALSE);
    }
}

// --- Application ----------------------------------------------------------------------------------

CLumenfeedApp::CLumenfeedApp() = default;

CLumenfeedApp::~CLumenfeedApp()
{
    m_mainFrame.reset();
    ReleaseModel();
}

// The start ends only when the hand-over reached a reader (see CStartHandOver): a frame whose
// process does not answer for it (a reader that was killed, or is closing) is none, and this
// start goes on.
BOOL CLumenfeedApp::HandOverToRunningInstance()
{
    return m_start.HandOver(kMainFrameClass, kMainWindowTitle, { WM_USER_ACTIVATE_INSTANCE, 0, 0 }) ? TRUE : FALSE;
}

void CLumenfeedApp::ReadStartupSettings()
{
    OpenProductSettings(theSettings);
    const std::u16string programFolder = GetProgramFolder();
    DetectPlatform();
    InstallFolder = ResolveInstallFolder(theSettings, programFolder);
    SetProgramIcon(InstallFile(kProgramIconFile));
    WebDataFile = InstallFolder + u"/webData.htm";
    SetWebDataFile(WebDataFile);
    AudioFolder = PrepareAudioFolder(theSettings, InstallFolder);
    SetAudioFolder(AudioFolder);

    AutoPurgeFeedData = theSettings.GetInt(Setting::GeneralAutoPurgeFD) != 0;
    IsVgaSetting = theSettings.GetInt(Setting::GeneralIsVGA) != 0;
    // What a dialog takes while the program has no window to lie over.
    SetHandheldScreenSize(kScreenWidth * (IsVgaSetting ? 2 : 1), kScreenHeight * (IsVgaSetting ? 2 : 1));
    LoadDownloadSettings(theSettings);
    VgaScreen = IsVgaDevice();
    theSettings.SetInt(Setting::GeneralStartMode, 0);
    BaseFontSize = theSettings.GetInt(Setting::GeneralFontSize);
    InitScreenDpi();
}

BOOL CLumenfeedApp::InitInstance(const std::vector<std::u16string>& arguments)
{
    ReadStartupSettings();
    m_headlineModel.reset(new (std::nothrow) CHeadlineModel());
    g_pHeadlineModel = m_headlineModel.get();
    CLumenfeedCommandLineInfo commandLine;
    commandLine.ParseCommandLine(arguments);
    SettingsOnlyMode = commandLine.m_settingsOnly ? 1 : 0;
    InstallHelpPageViewer();

    m_mainFrame = std::make_unique<CMainFrame>();
    const BOOL created = m_mainFrame->CreateFrame();
    // The frame is in the window table now (or never will be): other starts may look.
    m_start.Release();
    if (!created) {
        m_mainFrame.reset();
        return FALSE;
    }
    m_mainFrame->ShowWindow(SW_SHOW);
    m_mainFrame->UpdateWindow();
    return TRUE;
}

int CLumenfeedApp::ExitInstance()
{
    // The frame, its view and the panes (and a run's worker) go before the model they use.
    m_mainFrame.reset();
    ReleaseModel();
    return 0;
}

void CLumenfeedApp::ReleaseModel()
{
    if (g_pHeadlineModel == m_headlineModel.get())
        g_pHeadlineModel = nullptr;
    m_headlineModel.reset();
}

namespace {

// The session ends (SIGTERM, SIGINT, SIGHUP): the reader closes as closing its window does,
// so its run stops and clears its marks, and its window table goes as the process ends.
void CloseForTermination()
{
    if (TheMainFrame && TheMainFrame->m_hWnd)
        TheMainFrame->SendMessage(WM_CLOSE);
    else
        PostQuitMessage(0);
}

} // namespace

int RunLumenfeed(const std::vector<std::u16string>& arguments)
{
    EnsureApplication();
    CLumenfeedApp app;
    if (app.HandOverToRunningInstance())
        return 0;
    SetTerminationHandler(CloseForTermination);
    if (!app.InitInstance(arguments)) {
        app.ExitInstance();
        return 0;
    }
    const int exitCode = RunMessageLoop();
    app.ExitInstance();
    return exitCode;
}
