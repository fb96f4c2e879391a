/*
 * Runs one download at a time and shows its progress as a list of rows. A Begin method queues the
 * work through BeginRun and starts the downloader, which reports back in WM_USER_DOWNLOAD_PROGRESS
 * messages; OnDownloadEvent turns these into rows, statuses and captions. m_running follows the
 * start and finish events, not the call that asked for the run, and m_currentRow is the row that
 * status events change. What a finished run changed is kept in three flags until
 * RebuildChangedViews has dealt with it. Destroying the window stops the run and waits for its
 * end.
 */
#include "app/panes/DownloadPane.h"

#include "app/AppGlobals.h"
#include "engine/model/ModelTransaction.h"
#include "engine/model/HeadlineModel.h"
#include "platform/core/Strings.h"

namespace {

constexpr char16_t kStartTitle[] = u"Downloading Feed Data: 1 of 1";
constexpr char16_t kProgressTitle[] = u"Downloading Feed Data: ";
constexpr char16_t kCompleteTitle[] = u"Downloading Complete";
constexpr char16_t kCancellingTitle[] = u"Cancelling Download";

constexpr char16_t kStartingRow[] = u"Starting Download Process...";
constexpr char16_t kDownloadingStatus[] = u"- Status: Downloading Data...";
constexpr char16_t kBytesStatus[] = u"- Status: Downloading... ";
constexpr char16_t kProcessingStatus[] = u"- Status: Processing Data...";
constexpr char16_t kSuccessStatus[] = u"- Status: Done - Success";
constexpr char16_t kProcessFailedStatus[] = u"- Status: Done - Failed To Process";
constexpr char16_t kDownloadFailedStatus[] = u"- Status: Done - Failed To Download";
constexpr char16_t kCompleteRow[] = u"Downloading Complete";
constexpr char16_t kOkStatus[] = u"- Status: OK";
constexpr char16_t kFeedsFailedSuffix[] = u" feeds failed";
constexpr char16_t kLostStatus[] = u"- Status: Lost Network Connection";
constexpr char16_t kCancelledStatus[] = u"Status: Cancelled by User";
constexpr char16_t kCancelHintRow[] = u"If downloading does not stop,";
constexpr char16_t kCancelHintStatus[] = u"in a few minutes. Press \"Cancel\", again.";

constexpr char16_t kDownloadErrorCaption[] = u"Download Error";
constexpr char16_t kNoListingText[] = u"Could not Build Download Listing";
constexpr char16_t kNoConnectionText[] = u"Could not establish an Internet connection.";
constexpr char16_t kDownloadNoticeCaption[] = u"Download Notice";
constexpr char16_t kAudioRejectedText[] = u"Cannot download Audio Content\n\nReason(s)...\n";
constexpr char16_t kAudioRejectedAdvice[] = u"\nVerify your Lumenfeed Settings.";
constexpr char16_t kNoAudioText[] = u"No Audio Content available for download.";

constexpr char16_t kBusyCaption[] = u"Busy Notice";
// The three answers explained here have to match the cases in OnBusy.
constexpr char16_t kBusyQuestion[] = u"Background Download operation is currently in progress."
                                     u"\n\nDo you want to send a request to cancel background downloading?"
                                     u"\n\nOptions...\nYes - Force Download to terminate, now."
                                     u"\nNo - Let background download continue."
                                     u"\nCancel - Send request to cancel download.";
constexpr char16_t kNoticeCaption[] = u"Notice";
constexpr char16_t kRequestSentText[] = u"Your request has been sent.\n\nYou may now resume using Lumenfeed";
constexpr char16_t kTerminatedText[] = u"Background Download has been terminated.\n\nYou may now resume using Lumenfeed";

struct RejectionLine {
    DWORD bit;
    const char16_t* text;
};
// Each bit adds its own line, in table order: a mask with the item size and storage bits set gives
// the first and third lines.
constexpr RejectionLine kRejectionLines[] = {
    { AudioRejectedItemSize, u"- content over Item Limit\n" },
    { AudioRejectedTotalSize, u"- content over Total Limit\n" },
    { AudioRejectedNoStorage, u"- not enough storage space\n" },
    { AudioRejectedTooSmall, u"- content has invalid size\n" },
};

} // namespace

CDownloadPane::CDownloadPane(PaneHost& host) : m_host(host) {}

// Destroying the window here sends WM_DESTROY while the members still exist, so StopForClose can
// use the downloader.
CDownloadPane::~CDownloadPane()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CDownloadPane::Create(HWND view, const RECT& rect)
{
    return CreateEx(0, AfxRegisterWndClass(0, GetSysColorBrush(COLOR_WINDOW)), kDownloadPaneTitle,
        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, view, UINT(kDownloadPaneId));
}

LRESULT CDownloadPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // A result of -1 from OnCreate makes the window creation fail, so Create then returns
        // FALSE.
        return OnCreate();
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_SETFOCUS:
        OnSetFocus();
        return 0;
    case WM_DESTROY:
        // Comes before the default handling and does not return until the downloader has finished
        // with this window.
        StopForClose();
        return DefWindowProc(message, wParam, lParam);
    case WM_USER_DOWNLOAD_PROGRESS:
        return OnDownloadEvent(wParam, lParam);
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_DOWNLOAD_CANCEL) {
            (void)CancelDownload();
            return 0;
        }
        return DefWindowProc(message, wParam, lParam);
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}

int CDownloadPane::OnCreate()
{
    const RECT client = GetClientRect();
    if (!m_caption.Create(WS_CHILD | WS_VISIBLE, RECT { 0, 0, client.right, kPaneCaptionHeight }, m_hWnd,
            kDownloadCaptionId))
        return -1;
    m_caption.SetTitle(kStartTitle);
    m_caption.m_baseColor = kDownloadCaptionColor;
    m_caption.SetHasButton(FALSE);
    // The lower edge never rises above the caption: with a client height of 0 the list gets height
    // 0 instead of a negative one.
    const RECT listRect { 0, kPaneCaptionHeight, client.right, std::max(client.bottom, LONG(kPaneCaptionHeight)) };
    if (!m_list.Create(WS_CHILD | WS_VISIBLE | PTS_NOTIFY, listRect, m_hWnd, kDownloadListId))
        return -1;
    m_list.m_listMode = TRUE;
    m_list.ShowDescription(FALSE);
    // Two lines for each row: AddRow gives it a label and, as its description, a status.
    m_list.SetLinesPerRow(2);
    return 0;
}

// The pane hands the keyboard on to its list, where the keys the D-pad lacks are taken.
void CDownloadPane::OnSetFocus()
{
    m_list.GetListWindow().SetFocus();
}

void CDownloadPane::OnSize(int width, int height)
{
    // Nothing is laid out until both child windows exist, as after a failed OnCreate one may be
    // missing.
    if (!m_caption.m_hWnd || !m_list.m_hWnd)
        return;
    m_caption.MoveWindow(0, 0, width, kPaneCaptionHeight);
    m_list.MoveWindow(0, kPaneCaptionHeight, width, std::max(height - kPaneCaptionHeight, 0));
}

// Translates a hot key into the matching WM_KEYDOWN and sends it straight to the list window,
// whether or not that has the focus. An identifier outside the table does nothing.
void CDownloadPane::OnDPadKey(int hotKeyId)
{
    static constexpr struct {
        int hotKey;
        UINT key;
    } kKeys[] = { { kHotKeyUp, VK_UP }, { kHotKeyDown, VK_DOWN }, { kHotKeyLeft, VK_LEFT }, { kHotKeyRight, VK_RIGHT },
        { kHotKeyReturn, VK_RETURN } };
    for (const auto& entry : kKeys) {
        if (entry.hotKey == hotKeyId && m_list.GetListWindow().m_hWnd)
            m_list.GetListWindow().SendMessage(WM_KEYDOWN, entry.key, 0);
    }
}

// --- Beginning a run ----------------------------------------------------------------------------

template <typename Build>
BOOL CDownloadPane::BeginRun(RunKind kind, Build build)
{
    // m_running is set by the run-started event, so this refuses a second run from that event
    // until the finish event.
    if (m_running)
        return FALSE;
    m_list.DeleteAllItems();
    // The row it pointed to went with DeleteAllItems. While it is null, OnDownloadEvent skips the
    // events that would change a row.
    m_currentRow = nullptr;
    m_cancelRequested = FALSE;
    // Settings and notify window are in place before anything is queued or started, since progress
    // and refusals are reported to that window.
    m_downloader.LoadSettings();
    m_downloader.notifyWindow = m_hWnd;
    // A false result means there is nothing to start. For audio the downloader's rejection bits
    // say why; for feeds there is just the one message.
    if (!build()) {
        if (kind == RunKind::Audio)
            ReportAudioRejections();
        else
            MessageBox(m_hWnd, kNoListingText, kDownloadErrorCaption, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    // The downloader's refusals have been told through its events meanwhile.
    return m_downloader.StartBackgroundDownload() == StartDownloadStarted;
}

BOOL CDownloadPane::BeginDownloadAll(DWORD feedId)
{
    // The lambda is called inside BeginRun, after the old rows are gone and the settings loaded,
    // so capturing the parameter by reference is enough.
    return BeginRun(RunKind::Feeds, [&] { return m_downloader.QueueAllFeeds(feedId); });
}

BOOL CDownloadPane::BeginAudioDownload(DWORD feedId, DWORD feedItemId)
{
    return BeginRun(RunKind::Audio, [&] { return m_downloader.QueueAudio(feedId, feedItemId); });
}

BOOL CDownloadPane::BeginViewDownload(DWORD viewId)
{
    return BeginRun(RunKind::Feeds, [&] { return m_downloader.QueueViewFeeds(viewId); });
}

void CDownloadPane::ReportAudioRejections()
{
    const DWORD rejections = m_downloader.audioRejections;
    // No bit set means that nothing was turned down: there was simply no audio to fetch.
    if (rejections == 0) {
        MessageBox(m_hWnd, kNoAudioText, kDownloadNoticeCaption, MB_OK);
        return;
    }
    std::u16string text = kAudioRejectedText;
    for (const RejectionLine& line : kRejectionLines) {
        if (rejections & line.bit)
            text += line.text;
    }
    MessageBox(m_hWnd, text + kAudioRejectedAdvice, kDownloadNoticeCaption, MB_OK);
}

// --- Events ---------------------------------------------------------------------------------------

LRESULT CDownloadPane::OnDownloadEvent(WPARAM code, LPARAM value)
{
    // Job and finish events count only while m_running is set, so one arriving outside a run
    // changes nothing. Those that alter a row also need m_currentRow, because SetCurrentStatus
    // dereferences it unchecked.
    switch (code) {
    case DownloadEventBusy:
        OnBusy();
        break;
    case DownloadEventRunStarted:
        OnRunStarted(value);
        break;
    case DownloadEventQueueLength:
        // Replaces the total given at the start, so the next job's caption shows the new "of"
        // number.
        m_jobCount = int(value);
        break;
    case DownloadEventJobStarted:
        if (m_running)
            OnJobStarted();
        break;
    case DownloadEventChunk:
        if (m_running && m_currentRow)
            OnChunk(value);
        break;
    case DownloadEventJobDownloaded:
        if (m_running && m_currentRow)
            SetCurrentStatus(kProcessingStatus, kDownloadIconBusy);
        break;
    case DownloadEventJobDone:
        if (m_running && m_currentRow)
            OnJobDone(value);
        break;
    case DownloadEventRunFinished:
        if (m_running)
            OnRunFinished(value);
        break;
    case DownloadEventNoConnection:
        MessageBox(m_hWnd, kNoConnectionText, kDownloadErrorCaption, MB_OK | MB_ICONERROR);
        break;
    default:
        break;
    }
    return 1;
}

void CDownloadPane::OnBusy()
{
    switch (MessageBox(m_hWnd, kBusyQuestion, kBusyCaption, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    // Cancel only asks the background run to stop, while Yes forces it. No, or closing the box,
    // leaves it running.
    case IDCANCEL:
        m_downloader.StopBackgroundDownload(FALSE);
        MessageBox(m_hWnd, kRequestSentText, kNoticeCaption, MB_OK);
        break;
    case IDYES:
        m_downloader.StopBackgroundDownload(TRUE);
        MessageBox(m_hWnd, kTerminatedText, kNoticeCaption, MB_OK);
        break;
    default:
        break;
    }
}

void CDownloadPane::OnRunStarted(LPARAM jobCount)
{
    // This first row stands for the run until a job starts; OnJobStarted then moves m_currentRow
    // on to the job's own row.
    m_currentRow = AddRow(kStartingRow, u"");
    m_jobIndex = 0;
    m_running = TRUE;
    m_jobCount = int(jobCount);
}

void CDownloadPane::OnJobStarted()
{
    // Counted up before the caption is built, so the first of three jobs reads "Downloading Feed
    // Data: 1 of 3".
    ++m_jobIndex;
    m_currentRow = AddRow(m_downloader.currentTitle.Get(), kDownloadingStatus);
    SetCaption(kProgressTitle + IntegerToText(m_jobIndex) + u" of " + IntegerToText(m_jobCount));
}

void CDownloadPane::OnChunk(LPARAM bytes)
{
    // Bytes are shown in units of 1024: 1536 is passed on as 1.5, to be formatted with 2 decimals.
    SetCurrentStatus(kBytesStatus + Trim(DoubleToText(double(bytes) / 1024.0, 2)) + u"Kb", kDownloadIconBusy);
}

void CDownloadPane::OnJobDone(LPARAM result)
{
    // 1 is success and -1 means the data arrived but could not be processed; any other value, such
    // as 0, is shown as a failed download.
    if (result == 1)
        SetCurrentStatus(kSuccessStatus, kDownloadIconSucceeded);
    else if (result == -1)
        SetCurrentStatus(kProcessFailedStatus, kDownloadIconFailed);
    else
        SetCurrentStatus(kDownloadFailedStatus, kDownloadIconFailed);
}

void CDownloadPane::OnRunFinished(LPARAM reason)
{
    m_jobIndex = 0;
    m_jobCount = 0;
    // Any reason other than completed or connection lost is shown as cancelled by the user.
    std::u16string status = reason == DownloadRunCompleted ? CompletedStatus()
        : reason == DownloadRunConnectionLost              ? kLostStatus
                                                           : kCancelledStatus;
    m_currentRow = AddRow(kCompleteRow, status);
    SetCaption(kCompleteTitle);
    // From here on BeginRun accepts a new run, and late job events are ignored.
    m_running = FALSE;
    MarkTodayChanged(theSettings);
    m_host.ShowDownloadEndedToolbar();
    // Added to what an earlier run left to rebuild.
    m_audioChanged |= m_downloader.audioChanged.load();
    m_extendedChanged |= m_downloader.extendedChanged.load();
    m_itemsChanged |= m_downloader.itemsChanged.load();
}

// A completed run in which feeds failed says how many: the rows alone would leave "OK"
// standing over a run whose every feed failed.
std::u16string CDownloadPane::CompletedStatus() const
{
    const int failed = m_downloader.feedsFailed;
    if (failed == 0)
        return kOkStatus;
    // With 2 failures in 5 feeds this gives "- Status: OK, 2 of 5 feeds failed". The parentheses
    // are needed because two character arrays cannot be added; one side must already be a string.
    return kOkStatus + (u", " + IntegerToText(failed)) + u" of " + IntegerToText(m_downloader.feedsTried)
        + kFeedsFailedSuffix;
}

// --- Cancel and the end ---------------------------------------------------------------------------

BOOL CDownloadPane::CancelDownload()
{
    if (!m_running)
        return FALSE;
    // The first call asks the downloader to stop and shows the hint; a second call in the same run
    // forces it. BeginRun clears the request, so each run starts with the gentle step.
    if (!m_cancelRequested) {
        m_downloader.StopBackgroundDownload(FALSE);
        m_cancelRequested = TRUE;
        // The new row is not made current: the job being cancelled may still report, and its
        // status belongs on its own row.
        AddRow(kCancelHintRow, kCancelHintStatus);
        SetCaption(kCancellingTitle);
        return TRUE;
    }
    m_downloader.StopBackgroundDownload(TRUE);
    // Switched at once after a forced stop; after a plain request the toolbar waits for
    // OnRunFinished.
    m_host.ShowDownloadEndedToolbar();
    return TRUE;
}

BOOL CDownloadPane::RebuildChangedViews()
{
    // FALSE is returned only here, when no rebuild is owed; TRUE does not promise that one was
    // stored.
    if (!m_itemsChanged && !m_audioChanged && !m_extendedChanged)
        return FALSE;
    // Without a model the flags stay set, so the rebuild is still owed at the next call.
    if (!g_pHeadlineModel)
        return TRUE;
    WaitCursor wait;
    // Carries the flags in and brings back those still owed. The call below needs its leading ::
    // because this method hides the free function of the same name.
    ChangedViews views { m_itemsChanged != FALSE, m_audioChanged != FALSE, m_extendedChanged != FALSE };
    ::RebuildChangedViews(views);
    // A rebuild that was not stored stays owed: the end of the next run tries again.
    m_itemsChanged = views.items;
    m_audioChanged = views.audio;
    m_extendedChanged = views.extended;
    return TRUE;
}

void CDownloadPane::StopForClose()
{
    // Reached from WM_DESTROY, when the window handle is still valid, so events sent to it during
    // the wait can be answered.
    if (m_downloader.IsRunning())
        m_downloader.StopBackgroundDownload(TRUE);
    // The worker may still be ending its run: committing, giving the database back, clearing
    // the marks. Its last events are answered meanwhile, and the window goes only after the
    // end was announced (the downloader is no longer busy).
    WaitServingSends([this] { return !m_downloader.IsRunning() && !m_downloader.busy; });
}

// --- Rows -----------------------------------------------------------------------------------------

CPropertyItem* CDownloadPane::AddRow(const std::u16string& label, const std::u16string& status)
{
    // The list takes ownership of the row. The returned pointer is only borrowed and holds until
    // BeginRun empties the list.
    auto row = std::make_unique<CPropertyItem>();
    row->SetLabel(label);
    row->SetDescription(status);
    return m_list.InsertItem(std::move(row), nullptr, 0);
}

void CDownloadPane::SetCurrentStatus(const std::u16string& status, int icon)
{
    // Callers must have checked m_currentRow. Label and icon are changed on the item itself, so
    // the list is refreshed afterwards to show them.
    m_currentRow->SetDescription(status);
    m_currentRow->m_iconIndex = icon;
    m_list.RefreshWindows();
}

void CDownloadPane::SetCaption(const std::u16string& title)
{
    m_caption.SetTitle(title);
    // Requests a repaint so that the new title appears while the run goes on.
    m_caption.Invalidate();
}
