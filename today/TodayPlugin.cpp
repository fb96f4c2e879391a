/*
 * Connects two kinds of host to one shared TodayItem: the exported functions build the library's
 * state on first use, then forward each request to that item. The first export called runs
 * InitInstance, which reads the settings, fills the process-wide globals and creates the headline
 * model and then the item. Later calls reach the item through theTodayItem and check it for null
 * first. Unloading runs ExitInstance, which stops the item's work and tears both objects down in
 * reverse order.
 */
#include "today/TodayPlugin.h"

#include "controls/ScreenMetrics.h"
#include "engine/database/FeedDatabase.h"
#include "engine/download/BackgroundDownloader.h"
#include "engine/model/HeadlineModel.h"
#include "engine/system/StartupRules.h"
#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "today/TodayItem.h"

#define TODAY_EXPORT extern "C" __attribute__((visibility("default")))

CSettingsStore theSettings;
std::u16string InstallFolder;
TodayItem* theTodayItem = nullptr;
BOOL TabMode = FALSE;
BOOL CriticalStartFlag = FALSE;
BOOL ItemSelected = FALSE;
int ItemScale = 1;
AlphaBlendFunction AlphaBlendProc = nullptr;
HINSTANCE TodayInstance = nullptr;

TODAY_EXPORT HWND TodayItemEntry(TODAYLISTITEM* item, HWND parent);

namespace {

TodayPluginApp theApp;

} // namespace

TodayPluginApp::TodayPluginApp() = default;
// Defined here rather than in the header, which only forward-declares the two owned classes:
// unique_ptr needs the complete type to delete its object.
TodayPluginApp::~TodayPluginApp() = default;

BOOL TodayPluginApp::InitInstance()
{
    EnsureApplication();
    OpenProductSettings(theSettings);
    const std::u16string libraryFolder = GetProgramFolder();
    // Needs theSettings already open; the web data and audio paths below are in turn built from
    // InstallFolder.
    InstallFolder = ResolveInstallFolder(theSettings, libraryFolder);
    const std::u16string webDataFile = InstallFolder + u"/webData2.htm";
    SetWebDataFile(webDataFile);
    SetAudioFolder(PrepareAudioFolder(theSettings, InstallFolder));
    AutoPurgeFeedData = theSettings.GetInt(Setting::GeneralAutoPurgeFD) != 0;
    VgaScreen = IsVgaDevice() ? 1 : 0;
    // The address of a function in this library identifies the library's own module, not the host
    // executable that loaded it.
    TodayInstance = GetModuleHandleOf(reinterpret_cast<const void*>(&TodayItemEntry));
    m_headlineModel = std::make_unique<CHeadlineModel>();
    // Set before the item is constructed, so code running from the item's constructor onwards can
    // already find the model.
    g_pHeadlineModel = m_headlineModel.get();
    m_todayItem = std::make_unique<TodayItem>();
    theTodayItem = m_todayItem.get();
    return TRUE;
}

int TodayPluginApp::ExitInstance()
{
    // The worker uses the item's downloader and the model's database: it ends before either goes.
    if (m_todayItem)
        m_todayItem->StopRunAndWait();
    // Each global is cleared before its object is destroyed, so nothing can pick up a pointer to a
    // dying object. While the item is being destroyed, g_pHeadlineModel is still valid.
    theTodayItem = nullptr;
    m_todayItem.reset();
    g_pHeadlineModel = nullptr;
    m_headlineModel.reset();
    return 0;
}

namespace {

// The application object's life: begun by the first call into the library, once every static
// object of the library and of its engine copy exists, and ended when the library is unloaded.
struct TodayLibraryLifetime {
    TodayLibraryLifetime() { theApp.InitInstance(); }
    ~TodayLibraryLifetime() { theApp.ExitInstance(); }
};

void EnsureInitialized()
{
    // A function-local static is constructed once, even if several threads arrive together; the
    // others wait. InitInstance must therefore not call an export on its own thread, as that would
    // re-enter this initialization. Being constructed after theApp, it is also destroyed before
    // it.
    static TodayLibraryLifetime lifetime;
}

} // namespace

// --- Entry points ------------------------------------------------------------------------------

TODAY_EXPORT HWND TodayItemEntry(TODAYLISTITEM* item, HWND parent)
{
    EnsureInitialized();
    // A disabled item gets no window, though the library is initialized by then.
    if (!item || !item->fEnabled || !theTodayItem)
        return 0;
    return theTodayItem->CreateTodayWindow(item, parent);
}

// The tab host may call any of these before the item exists or after it failed: they then do
// nothing and report 0.
TODAY_EXPORT HWND fnCreateTab(HWND host, int x, int y, int width, int height, int stripX, int stripY,
    int stripWidth, int stripHeight, HWND* strip, BYTE)
{
    EnsureInitialized();
    if (!theTodayItem)
        return 0;
    return theTodayItem->CreateTab(host, x, y, width, height, stripX, stripY, stripWidth, stripHeight, strip);
}

TODAY_EXPORT void fnDestroyTab()
{
    EnsureInitialized();
    if (theTodayItem)
        theTodayItem->DestroyTab();
}

TODAY_EXPORT void fnShowTab()
{
    EnsureInitialized();
    if (theTodayItem)
        theTodayItem->ShowTab(TRUE);
}

TODAY_EXPORT void fnHideTab()
{
    EnsureInitialized();
    if (theTodayItem)
        theTodayItem->ShowTab(FALSE);
}

TODAY_EXPORT BOOL fnMoveWindow(int x, int y, int width, int height)
{
    EnsureInitialized();
    if (!theTodayItem)
        return 0;
    return theTodayItem->MoveTab(x, y, width, height);
}

TODAY_EXPORT BYTE fnDoHotKeyDown(BYTE pressed)
{
    EnsureInitialized();
    if (pressed && theTodayItem)
        theTodayItem->NextHeadline();
    // The result is 1 whether or not the selection moved, so pressed == 0 also returns 1 but has
    // no other effect.
    return 1;
}

TODAY_EXPORT BYTE fnDoHotKeyUp(BYTE pressed)
{
    EnsureInitialized();
    if (pressed && theTodayItem)
        theTodayItem->PreviousHeadline();
    return 1;
}

TODAY_EXPORT BYTE fnDoHotKeyEnter(BYTE pressed)
{
    EnsureInitialized();
    if (pressed && theTodayItem)
        theTodayItem->OpenSelection();
    return 1;
}

TODAY_EXPORT void fnShowAbout()
{
    EnsureInitialized();
    if (theTodayItem)
        theTodayItem->ShowAboutInline();
}

TODAY_EXPORT void fnShowSettings()
{
    EnsureInitialized();
    if (theTodayItem)
        theTodayItem->LaunchMainProgramSettings();
}

TODAY_EXPORT int fnGetAPIVersion()
{
    EnsureInitialized();
    return kTabInterfaceVersion;
}
