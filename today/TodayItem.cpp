// The item window: creation, its messages, the start-up timer and the one-second tick, the
// progress events of the item's runs and the menu commands.

#include "today/TodayItem.h"

#include "controls/ScreenMetrics.h"
#include "engine/database/FeedDatabase.h"
#include "engine/download/HttpDownload.h"
#include "engine/model/HeadlineModel.h"
#include "engine/model/ModelTransaction.h"
#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Clock.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/Strings.h"
#include "today/TodayPlugin.h"

#include <thread>

namespace {

// Drives the item from window messages. The start-up timer loads the skin and the data, then a
// one-second tick picks the first thing due: a scheduled run, a reload, or the next headline.
// Progress messages of a run move downloading, runActive and statusText; while downloading is set
// the tick does nothing, and the run-finished event reloads the view and starts the tick again.
// Commands and pen input change the same mode flags and headlineIndex, then redraw. A run may
// outlive its window, so a new window takes it over instead of resetting its state.
constexpr int kInitialPosition = 0x1001F;
constexpr int kInitialWidth = 150;
constexpr int kInitialHeight = 100;
constexpr int kSleepSeconds = 5 * 60;
constexpr LONG kScheduleTriggerGapSeconds = 300;
constexpr int kTicksBeforeScheduledStart = 10;
constexpr int kTicksOfBubble = 30;
// Stored negated in tickCounter when a run ends: from -3, three ticks bring it to 0 and the result
// text is cleared.
constexpr int kResultTicks = 3;
constexpr int kViewLoadPauseMs = 100;

constexpr char16_t kBuildingViewText[] = u"Building View Listing...";
constexpr char16_t kBuildingFeedListText[] = u"Building Feed Listing...";
constexpr char16_t kFeedListLabel[] = u"Feed List";
constexpr char16_t kCancellingText[] = u"Download is being cancelled";


// The class needs a plain function, so this forwards to the one global item; while there is none,
// messages get the default handling.
LRESULT TodayItemWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!theTodayItem)
        return DefWindowProc(window, message, wParam, lParam);
    return theTodayItem->TodayItemWindowProc(window, message, wParam, lParam);
}

// Negative when the clock was set back between the two times, so such a jump never counts as a
// long gap in OnTick.
std::int64_t SecondsBetween(const SYSTEMTIME& earlier, const SYSTEMTIME& later)
{
    return LocalFieldsToUnix(later) - LocalFieldsToUnix(earlier);
}

} // namespace

// The downloader exists from the start because methods such as ResetWindowFields and OnTick's
// helpers use it without a null test.
TodayItem::TodayItem() : downloader(std::make_unique<CBackgroundDownloader>())
{
    height = tabHeight = kDefaultHeight * ItemScale;
    lastTickTime = GetLocalTime();
}

// The run is stopped before the downloader is dropped; StopRunAndWait leaves a fresh idle one
// behind, which the reset then destroys.
TodayItem::~TodayItem()
{
    theSettings.SetInt(Setting::TodayHWND, 0);
    RemoveNotification();
    FreeRows();
    StopRunAndWait();
    downloader.reset();
    DeleteMenus();
}

// Leaves the item usable: an idle downloader replaces the old one, so the pointer is null
// afterwards only if it was null before.
void TodayItem::StopRunAndWait()
{
    if (!downloader)
        return;
    // Cleared before the stop, so that the ending run no longer has this item's window as the
    // target of its progress messages.
    downloader->notifyWindow = 0;
    if (downloader->IsRunning())
        downloader->StopBackgroundDownload(FALSE);
    // Ends what is left of the run without killing anything and joins the worker.
    downloader = std::make_unique<CBackgroundDownloader>();
}

// --- Creation ------------------------------------------------------------------------------

void TodayItem::MarkCriticalStart()
{
    // The setting is 1 from here until it is cleared after a load or by OnDestroy. Finding 1 means
    // the last start got to neither: this start is then flagged critical and 0 is stored. After
    // one crash the sequence is flag TRUE with 0 stored, then at the next start flag FALSE with 1
    // stored, so two starts in a row are never both critical unless something else sets the
    // marker.
    CriticalStartFlag = theSettings.GetInt(Setting::SettingsCriticalError) == 1 ? TRUE : FALSE;
    theSettings.SetInt(Setting::SettingsCriticalError, CriticalStartFlag ? 0 : 1);
    m_loadCompleted = false;
}

// Prepares the same item object for another window. View, list mode and headline position are not
// touched here, so they carry over from the previous window.
void TodayItem::ResetWindowFields(int newHeight)
{
    itemWindow = stripWindow = 0;
    needsRedraw = TRUE;
    hostDeactivated = paused = painting = paintingStrip = FALSE;
    // A run that outlives the window it reported to goes on; the new window takes it over.
    if (!downloader->IsRunning())
        downloading = runActive = FALSE;
    active = TRUE;
    height = newHeight;
    showDescription = TRUE;
    fontSizeName = u"normal";
    delayTicks = 3;
    tickCounter = 0;
    tickRunning = FALSE;
}

// A class of this name left by an earlier window is removed first, since registering a name that
// already exists fails.
void TodayItem::RegisterItemClass()
{
    UnregisterClass(kItemClassName);
    WNDCLASS windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &TodayItemWndProc;
    windowClass.lpszClassName = kItemClassName;
    RegisterClass(windowClass);
}

// Redirects the progress messages to the new window. It must follow the window's creation, because
// it needs the handle; runActive and downloading were kept by ResetWindowFields.
void TodayItem::TakeOverRunningDownload()
{
    if (!downloader->IsRunning())
        return;
    downloader->notifyWindow = itemWindow;
    DownloadProgressWindow = itemWindow;
}

HWND TodayItem::CreateTodayWindow(TODAYLISTITEM* /*item*/, HWND parent)
{
    MarkCriticalStart();
    TabMode = FALSE;
    ResetWindowFields(kDefaultHeight * ItemScale);
    DetectPlatform();
    drawWatermark = TRUE;
    RegisterItemClass();
    // WM_CREATE is handled before this call returns, so OnCreate already works with the fields set
    // above; they can't be moved below it.
    itemWindow = CreateWindowEx(0, kItemClassName, kItemWindowTitle, WS_CHILD | WS_VISIBLE, kInitialPosition,
        kInitialPosition, kInitialWidth, kInitialHeight, parent, 0);
    theSettings.SetInt(Setting::TodayHWND, int(itemWindow));
    TakeOverRunningDownload();
    needsRedraw = TRUE;
    if (!runActive)
        statusText.clear();
    return itemWindow;
}

// --- The window procedure --------------------------------------------------------------------

LRESULT TodayItem::TodayItemWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Cases that break still go on to DefWindowProc; those that return give the host or sender the
    // item's own answer.
    switch (message) {
    case WM_CREATE: OnCreate(window); break;
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_ACTIVATE: OnActivate(wParam); break;
    case WM_TODAYCUSTOM_HOSTDEACTIVATED: OnHostDeactivated(); break;
    case WM_PAINT: PaintTodayItem(window); break;
    // Claims the background as erased, so the system doesn't fill it before WM_PAINT draws the
    // item.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: OnPenDown(lParam); break;
    case WM_MOUSEMOVE: OnPenMove(lParam); break;
    case WM_LBUTTONUP: dragging = FALSE; break;
    case WM_MEASUREITEM:
    case WM_DRAWITEM: return OnMenuMessage();
    case WM_COMMAND: OnCommand(LOWORD(wParam)); break;
    case WM_TIMER: OnTimer(UINT(wParam)); break;
    case WM_USER_DOWNLOAD_PROGRESS: return OnDownloadProgress(wParam, lParam);
    case WM_USER_RELEASE_DATABASE: return OnReleaseDatabase();
    case WM_TODAYCUSTOM_QUERYREFRESHCACHE: return OnQueryRefreshCache(reinterpret_cast<TODAYLISTITEM*>(lParam));
    case WM_TODAYCUSTOM_RECEIVEDSELECTION: return OnReceivedSelection(wParam);
    case WM_TODAYCUSTOM_LOSTSELECTION: ItemSelected = FALSE; Redraw(); return TRUE;
    case WM_TODAYCUSTOM_USERNAVIGATION: return OnUserNavigation(wParam);
    case WM_TODAYCUSTOM_ACTION: if (ItemSelected) OpenSelection(); break;
    default: break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// Runs inside CreateWindowEx, hence the handle is stored here and not only by the caller. Skin and
// data are left to the start-up timer, so creation doesn't wait for them.
void TodayItem::OnCreate(HWND window)
{
    itemWindow = window;
    std::u16string className = theSettings.GetString(Setting::TodayTopLevelClassName);
    const std::u16string title = theSettings.GetString(Setting::TodayTopLevelWindowName);
    if (className.empty())
        className = std::u16string(kTodayScreenClassName);
    // TickHandshake compares the foreground window with this handle. If the stored class and title
    // find nothing, the standard Today class is tried without a title.
    desktopWindow = FindWindow(className, title);
    if (!desktopWindow)
        desktopWindow = FindWindow(std::u16string(kTodayScreenClassName), {});
    InitScreenDpi();
    if (!runActive)
        statusText = kBuildingViewText;
    SetTimer(window, kStartupTimer, UINT(theSettings.GetInt(Setting::TodayStartupDelay)));
}

// The handle is zeroed last: StopTick needs it to kill the timer.
void TodayItem::OnDestroy()
{
    DeleteMenus();
    if (!TabMode)
        FreeTodaySkin();
    StopTick();
    UnregisterClass(kItemClassName);
    if (TabMode)
        UnregisterClass(kStripClassName);
    theSettings.SetInt(Setting::TodayHWND, 0);
    // An orderly end is no crash, even when the first load never came.
    if (!m_loadCompleted && !CriticalStartFlag)
        theSettings.SetInt(Setting::SettingsCriticalError, 0);
    itemWindow = 0;
}

// Any activation message ends a host deactivation, even WA_INACTIVE. The counter restarts only if
// the tick was stopped, so a tick that kept running does not lose its place in the rotation or in
// the result display.
void TodayItem::OnActivate(WPARAM wParam)
{
    if (LOWORD(wParam) != WA_INACTIVE || hostDeactivated) {
        hostDeactivated = FALSE;
        if (!tickRunning) {
            tickCounter = 0;
            StartTick();
        }
        return;
    }
    StopTickUnlessScheduled();
}

void TodayItem::OnHostDeactivated()
{
    if (hostDeactivated)
        return;
    hostDeactivated = TRUE;
    StopTickUnlessScheduled();
}

void TodayItem::OnPenDown(LPARAM lParam)
{
    dragging = FALSE;
    lastPenY = GET_Y_LPARAM(lParam);
    // A right-click (the desktop's hold) opens the item's menu where it was made; a tap acts
    // at pen-down as always.
    const POINT point { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
    if (IsHeldPress() && SHRecognizeGesture(itemWindow, point) == GN_CONTEXTMENU) {
        ShowMainMenu();
        return;
    }
    OnTap(point.x, point.y);
}

// Moves of up to 2 pixels are ignored without updating lastPenY, so slow movement adds up: from
// 100, a move to 102 does nothing, and one to 103 is handled as a tap there.
void TodayItem::OnPenMove(LPARAM lParam)
{
    const int y = GET_Y_LPARAM(lParam);
    if (!dragging || std::abs(y - lastPenY) <= 2)
        return;
    lastPenY = y;
    OnTap(GET_X_LPARAM(lParam), y);
}

LRESULT TodayItem::OnMenuMessage()
{
    // Menus are drawn by the window layer; nothing is owner-drawn here.
    return 1;
}

LRESULT TodayItem::OnReleaseDatabase()
{
    // The item's own run works on the connection: it is released when the run has ended.
    if (runActive || downloader->IsRunning()) {
        // OnRunFinished does the release once it has rebuilt and loaded the views. The answer is 2
        // either way, so the sender can't tell a release from a postponed one.
        m_releasePending = true;
        return 2;
    }
    CFeedDatabase& database = g_pHeadlineModel->Database();
    database.keepConnected = false;
    database.DisconnectDatabase();
    return 2;
}

LRESULT TodayItem::OnReceivedSelection(WPARAM key)
{
    // Up, down and 0 select the item; any other key declines the selection, and the return value
    // tells the host so.
    ItemSelected = key == VK_UP || key == VK_DOWN || key == 0 ? TRUE : FALSE;
    Redraw();
    return ItemSelected;
}

// TRUE keeps the selection in the item: up and down step through headlines and left opens the
// menu. Other keys give the selection up, and FALSE lets the host move it on.
LRESULT TodayItem::OnUserNavigation(WPARAM key)
{
    if (ItemSelected) {
        switch (key) {
        case VK_UP: PreviousHeadline(); return TRUE;
        case VK_DOWN: NextHeadline(); return TRUE;
        case VK_LEFT: ShowMainMenu(); return TRUE;
        default: break;
        }
    }
    ItemSelected = FALSE;
    Redraw();
    return FALSE;
}

// --- Timers --------------------------------------------------------------------------------------

void TodayItem::StartTick()
{
    // Setting a timer id that is already running restarts it, so repeated calls never give two
    // ticks per second.
    if (itemWindow)
        SetTimer(itemWindow, kTickTimer, kTickMilliseconds);
    tickRunning = TRUE;
}

void TodayItem::StopTick()
{
    if (itemWindow)
        KillTimer(itemWindow, kTickTimer);
    tickRunning = FALSE;
}

void TodayItem::StopTickUnlessScheduled()
{
    // With a schedule the tick goes on, so that scheduled runs start behind other windows.
    if (!hasSchedule)
        StopTick();
}

void TodayItem::OnTimer(UINT id)
{
    if (id == kStartupTimer)
        OnStartupTimer();
    else if (id == kTickTimer)
        OnTick();
}

void TodayItem::OnStartupTimer()
{
    // Timers repeat until killed; killing it first makes the start-up load happen once.
    KillTimer(itemWindow, kStartupTimer);
    if (TabMode)
        LoadTabSkin();
    else
        LoadTodaySkin();
    if (runActive) {
        // The run that this window took over brings its own end.
        Redraw();
        return;
    }
    LoadSettingsAndData();
    StartTick();
    Redraw();
}

// Does at most one job per tick, in order of priority: each step that reports true ends the tick.
// A pending scheduled start therefore also holds back reloads and the headline rotation.
void TodayItem::OnTick()
{
    if (downloading)
        return;
    if (TickScheduledTrigger())
        return;
    const SYSTEMTIME now = GetLocalTime();
    // A gap of 301 seconds since the last tick that got this far sets the flag, one of 300 does
    // not.
    if (SecondsBetween(lastTickTime, now) > kSleepSeconds)
        theSettings.SetInt(Setting::AutoReloadResetNextReload, 1);
    lastTickTime = now;
    if (TickSchedule())
        return;
    if (m_retryLoad) {
        // The other program held the database at the last try; while it still does, the tick
        // goes on without waiting for it.
        if (DatabaseLockedElsewhere())
            return;
        LoadSettingsAndData();
        Redraw();
        return;
    }
    if (TickHandshake())
        return;
    TickRotation();
}

// Probes with a zero wait and gives the lock back at once, so the answer holds only for that
// moment and the load after it must take the lock itself. If the mutex can't be created, the
// database counts as free and the load is tried.
bool TodayItem::DatabaseLockedElsewhere() const
{
    HANDLE mutex = CreateMutex(kDatabaseMutexName);
    if (!mutex)
        return false;
    const bool obtained = WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0;
    if (obtained)
        ReleaseMutex(mutex);
    CloseHandle(mutex);
    return !obtained;
}

// Works through a pending scheduled start; notificationTicks 0 means there is none. State 1 starts
// the run without asking, state 2 lets the bubble lapse, 3 and 4 are the user's yes and no.
// TickSchedule sets the count to 1, so state 1 starts nine ticks later, at 10, and state 2 is
// dropped at 30.
bool TodayItem::TickScheduledTrigger()
{
    if (notificationTicks <= 0)
        return false;
    ++notificationTicks;
    const bool start = (notificationState == 1 && notificationTicks >= kTicksBeforeScheduledStart)
        || notificationState == 3;
    const bool drop = (notificationState == 2 && notificationTicks >= kTicksOfBubble) || notificationState == 4;
    if (start || drop) {
        RemoveNotification();
        notificationTicks = 0;
        notificationState = 0;
        if (start)
            StartTodayDownload(1);
    }
    return true;
}

// Only opens the countdown; TickScheduledTrigger starts the run or drops it. After a trigger at
// second 1000 the next is possible from 1301, so a start that was dropped doesn't come back at
// once while the reload is still due.
bool TodayItem::TickSchedule()
{
    if (storageWarning || !hasSchedule || !downloader->IsReloadDue())
        return false;
    if (NowSeconds() - lastScheduleTrigger <= kScheduleTriggerGapSeconds)
        return false;
    if (theSettings.GetInt(Setting::WarningAutoReload) == 0)
        notificationState = 1;
    else
        ShowScheduledDownloadNotification();
    notificationTicks = 1;
    lastScheduleTrigger = NowSeconds();
    return true;
}

// Reloads when the shared setting reports a change, but only with the Today screen or no window in
// front. Until then the flag stays set and a later tick picks it up.
bool TodayItem::TickHandshake()
{
    if (!active)
        return false;
    const HWND foreground = GetForegroundWindow();
    if (foreground != 0 && foreground != desktopWindow)
        return false;
    if (theSettings.GetInt(Setting::TodayTodayHasChanged) == 0)
        return false;
    StopTick();
    // Cleared before the load, so that a change reported while loading sets it again and is not
    // lost.
    theSettings.SetInt(Setting::TodayTodayHasChanged, 0);
    LoadSettingsAndData();
    StartTick();
    Redraw();
    return true;
}

// tickCounter has two meanings. Below 0 it counts up to the end of the result text; from 0 it
// counts towards delayTicks, so a delay of 3 changes the headline at every third tick. List mode,
// a pause or a delay below 1 stops the rotation.
void TodayItem::TickRotation()
{
    bool changed = false;
    if (tickCounter < 0) {
        if (++tickCounter == 0) {
            statusText.clear();
            changed = true;
        }
    } else if (!listMode && delayTicks >= 1 && !paused) {
        if (++tickCounter >= delayTicks) {
            tickCounter = 0;
            const int count = int(g_pHeadlineModel->Headlines().size());
            // Wraps at the end: with 5 headlines, index 4 is followed by 0. An empty list gives 0
            // and avoids a division by zero.
            headlineIndex = count > 0 ? (headlineIndex + 1) % count : 0;
            changed = true;
        }
    }
    if (changed || needsRedraw) {
        needsRedraw = FALSE;
        Redraw();
    }
}

// --- Progress of the item's runs ------------------------------------------------------------------

std::u16string TodayItem::JobProgressText(const std::u16string& action, const std::u16string& detail) const
{
    // Job 2 of 5 gives "Downloading Data (2 of 5)... ", then the detail, with the feed's current
    // title on a second line.
    return action + u" (" + IntegerToText(jobIndex) + u" of " + IntegerToText(jobCount) + u")... " + detail + u"\n"
        + downloader->currentTitle.Get();
}

// Job, chunk and finish events count only between a run's start and its end, so a late one can't
// bring back progress text or finish a run twice.
LRESULT TodayItem::OnDownloadProgress(WPARAM code, LPARAM value)
{
    switch (code) {
    case DownloadEventRunStarted:
        m_cancelling = false;
        runActive = downloading = TRUE;
        statusText = u"Starting Background Downloading...";
        jobIndex = 0;
        jobCount = int(value);
        Redraw();
        break;
    // Replaces the total and keeps jobIndex; the new total shows with the next progress text.
    case DownloadEventQueueLength: jobCount = int(value); break;
    case DownloadEventJobStarted:
        if (!downloading)
            break;
        // Counted even while cancelling, so the position stays right although the text isn't
        // rewritten.
        ++jobIndex;
        // The cancel text stays until the run's end replaces it.
        if (m_cancelling)
            break;
        statusText = JobProgressText(u"Downloading Data", {});
        Redraw();
        break;
    case DownloadEventChunk:
        if (!downloading || m_cancelling)
            break;
        statusText = JobProgressText(u"Downloading Data", u"(" + DoubleToText(double(value) / 1024.0, 2) + u"Kb)");
        Redraw();
        break;
    case DownloadEventJobDownloaded:
        if (!downloading || m_cancelling)
            break;
        statusText = JobProgressText(u"Processing Data", {});
        Redraw();
        break;
    case DownloadEventRunFinished:
        if (downloading)
            OnRunFinished(value);
        break;
    default: break;
    }
    return 1;
}

// The order matters: changed views are rebuilt before the current one is loaded from them, and a
// postponed database release comes after both, since they work on the connection.
void TodayItem::OnRunFinished(LPARAM value)
{
    m_cancelling = false;
    jobIndex = jobCount = 0;
    // Any value other than completed or connection lost is shown as cancelled.
    statusText = value == DownloadRunCompleted ? u"Downloading Complete"
        : value == DownloadRunConnectionLost   ? u"Downloading Stopped: Lost Network Connection"
                                               : u"Download Cancelled by User";
    downloading = runActive = FALSE;
    Redraw();
    CFeedDatabase& database = g_pHeadlineModel->Database();
    m_viewsToRebuild.Add(downloader->itemsChanged, downloader->audioChanged, downloader->extendedChanged);
    RebuildChangedViews(m_viewsToRebuild);
    LoadCurrentView();
    headlineIndex = 0;
    tickCounter = -kResultTicks;
    SetHeight(headlineMode && !listMode ? kHeadlineModeHeight * ItemScale : FullHeight());
    if (m_releasePending) {
        m_releasePending = false;
        database.keepConnected = false;
        database.DisconnectDatabase();
    }
    StartTick();
}

// A zero height is the host's first query and gets the full height. Later queries answer TRUE only
// once after SetHeight recorded a change.
LRESULT TodayItem::OnQueryRefreshCache(TODAYLISTITEM* item)
{
    if (!item)
        return FALSE;
    if (item->cyp == 0) {
        height = FullHeight();
        item->cyp = DWORD(height);
        return TRUE;
    }
    if (!heightChanged)
        return FALSE;
    heightChanged = FALSE;
    item->cyp = DWORD(height);
    Redraw();
    return TRUE;
}

// --- Heights and redraws ----------------------------------------------------------------------------

int TodayItem::FullHeight() const
{
    // tabHeight is already scaled, while the stored Today height is not.
    if (TabMode)
        return tabHeight;
    return theSettings.GetInt(Setting::TodayVSize) * ItemScale;
}

// Only records the change; the host learns of it at its next refresh query.
void TodayItem::SetHeight(int newHeight)
{
    if (newHeight == height)
        return;
    height = newHeight;
    heightChanged = TRUE;
}

void TodayItem::Redraw()
{
    // In tab mode the strip shows the view's label and the item window everything else: both
    // follow a change.
    for (HWND window : { itemWindow, TabMode ? stripWindow : HWND(0) }) {
        if (window) {
            // UpdateWindow paints at once instead of waiting for the message loop. The view
            // commands rely on this: their "Building" text must be on screen before the load
            // blocks the loop.
            InvalidateRect(window, nullptr, FALSE);
            UpdateWindow(window);
        }
    }
}

// --- Commands --------------------------------------------------------------------------------------

void TodayItem::OnCommand(UINT id)
{
    // OnViewCommand looks the id up in m_viewMenuIds after this, so deleting the menus must not
    // empty that map.
    DeleteMenus();
    if (id >= CommandFirstView) {
        OnViewCommand(id);
        return;
    }
    // The id offset is the table index: 2012 picks entry 2, "normal", and 2015 entry 5, "VGA -
    // 16pt". The new size shows at the next tick's redraw, through needsRedraw.
    if (id >= CommandFontSmallest && id <= CommandFontVga) {
        fontSizeName = kFontSizes[id - CommandFontSmallest].name;
        theSettings.SetString(Setting::TodayFontSize, fontSizeName);
        reloadTextMetrics = reloadListMetrics = TRUE;
        needsRedraw = TRUE;
        return;
    }
    switch (id) {
    // This and the cancel below only set the state; TickScheduledTrigger acts on it at the next
    // tick of the countdown.
    case CommandDownloadNow: notificationState = 3; break;
    case CommandNotificationCancel: notificationState = 4; break;
    case CommandHelp: OpenHelp(); break;
    case CommandUpdateAll: StartTodayDownload(1); break;
    case CommandSettings: LaunchMainProgramSettings(); break;
    case CommandLaunch: LaunchMainProgram({}); break;
    case CommandAbout: ShowAboutInline(); break;
    case CommandUpdateActive: StartTodayDownload(2); break;
    case CommandResume:
    case CommandPause:
    case CommandBackToList: OpenSelection(); break;
    case CommandPreviousItem: OnStepCommand(-1); break;
    case CommandNextItem: OnStepCommand(1); break;
    case CommandMarkRead: MarkHeadline(TRUE); break;
    case CommandMarkUnread: MarkHeadline(FALSE); break;
    case CommandFeedListMode: OnFeedListModeCommand(); break;
    case CommandListMode: OnListModeCommand(); break;
    case CommandHeadlineMode: OnHeadlineModeCommand(); break;
    case CommandCancelDownloading:
        statusText = kCancellingText;
        // Set only during a run, because it is the run's end, or the next start, that clears it
        // again.
        m_cancelling = runActive;
        Redraw();
        // Every press asks the same polite stop; the run ends at its next step.
        downloader->StopBackgroundDownload(FALSE);
        break;
    default: break;
    }
}

void TodayItem::OnStepCommand(int step)
{
    if (listMode && !itemOpen) {
        if (step > 0)
            NextHeadline();
        else
            PreviousHeadline();
        return;
    }
    const int count = int(g_pHeadlineModel->Headlines().size());
    if (count == 0)
        return;
    // Adding count keeps a step back from going negative, as % keeps the sign: with 5 headlines,
    // index 0 and step -1 give (-1 + 5) % 5 = 4.
    headlineIndex = ((headlineIndex + step) % count + count) % count;
    // A step by hand stops the rotation, so the chosen headline stays.
    paused = TRUE;
    scrollOffset = scrollMax = scrollEndCount = 0;
    if (autoRead)
        MarkHeadline(TRUE);
    needsRedraw = TRUE;
    Redraw();
}

void TodayItem::OnViewCommand(UINT id)
{
    // The menu recorded which view each entry stood for; the list may have changed since.
    const auto entry = m_viewMenuIds.find(id);
    if (entry == m_viewMenuIds.end())
        return;
    const DWORD viewId = entry->second;
    const auto& views = g_pHeadlineModel->Views();
    int index = -1;
    for (std::size_t i = 0; i < views.size(); ++i)
        if (views[i]->ViewID == viewId)
            index = int(i);
    // The view was removed since the menu opened: nothing has been changed yet, and the current
    // view stays.
    if (index < 0)
        return;
    feedListMode = FALSE;
    theSettings.SetInt(Setting::TodayFeedList, 0);
    viewIndex = index;
    viewLabel = views[std::size_t(index)]->Label;
    theSettings.SetInt(Setting::TodayCurrentViewID, int(viewId));
    statusText = kBuildingViewText;
    Redraw();
    std::this_thread::sleep_for(std::chrono::milliseconds(kViewLoadPauseMs));
    LoadViewHeadlines(viewId);
    headlineIndex = 0;
    // Rows refer to headlines by index, so they are rebuilt after every change of the headline
    // list.
    if (listMode)
        BuildList();
    statusText.clear();
    needsRedraw = TRUE;
    Redraw();
}

void TodayItem::OnFeedListModeCommand()
{
    viewLabel = kFeedListLabel;
    itemOpen = paused = FALSE;
    listMode = feedListMode = TRUE;
    SetHeight(FullHeight());
    statusText = kBuildingFeedListText;
    Redraw();
    std::this_thread::sleep_for(std::chrono::milliseconds(kViewLoadPauseMs));
    LoadCurrentView();
    statusText.clear();
    // Both modes are stored after the load has returned; if it never does, the settings keep the
    // earlier modes.
    theSettings.SetInt(Setting::TodayListMode, 1);
    theSettings.SetInt(Setting::TodayFeedList, 1);
    Redraw();
}

// Leaving the list also drops a pause and an open item, so the headline rotation can go on. The
// height then depends on headline mode; the list itself uses the full height.
void TodayItem::OnListModeCommand()
{
    listMode = !listMode;
    if (!listMode) {
        FreeRows();
        paused = FALSE;
        itemOpen = FALSE;
        SetHeight(headlineMode ? kHeadlineModeHeight * ItemScale : FullHeight());
    } else {
        SetHeight(FullHeight());
        BuildList();
    }
    theSettings.SetInt(Setting::TodayListMode, listMode ? 1 : 0);
    Redraw();
}

// The one-line height applies only while headlines rotate: the list and a paused headline keep the
// full height even with the mode on.
void TodayItem::OnHeadlineModeCommand()
{
    headlineMode = !headlineMode;
    if (!headlineMode || listMode || paused)
        SetHeight(FullHeight());
    else
        SetHeight(kHeadlineModeHeight * ItemScale);
    theSettings.SetInt(Setting::TodayHeadlineMode, headlineMode ? 1 : 0);
    Redraw();
}
