// The run of CBackgroundDownloader: its start, the worker that downloads and stores each job,
// retries, the commits every kJobsPerTransaction jobs, the end of the run, the stops, and the
// single synchronous DownloadNow.

#include "engine/download/BackgroundDownloader.h"

#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "engine/text/TextHelpers.h"
#include "engine/database/FeedDatabase.h"
#include "engine/download/DownloadSchedule.h"
#include "platform/core/DateTime.h"
#include "platform/core/Files.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"

#include <chrono>
#include <system_error>

namespace {

// How long a forced stop waits for the worker to end the run before it leaves the rest to it.
constexpr auto kForcedStopWait = std::chrono::milliseconds(1000);

std::u16string NowSecondsText()
{
    return Format("%ld", static_cast<long>(NowSeconds()));
}

} // namespace

CBackgroundDownloader::CBackgroundDownloader(CFeedDatabase& database)
    : CBackgroundDownloader(&database)
{
}

CBackgroundDownloader::CBackgroundDownloader()
    : CBackgroundDownloader(nullptr)
{
}

CBackgroundDownloader::CBackgroundDownloader(CFeedDatabase* database)
    : m_database(database)
{
    OpenProductSettings(settings);
    // A desktop connection that is up already is not a new one.
    deviceWasConnected = IsDeviceConnected();
}

CBackgroundDownloader::~CBackgroundDownloader()
{
    // The owner's window is going away: nothing more is sent to it.
    HWND window = notifyWindow.exchange(0);
    if (window != 0)
        DownloadProgressWindow.compare_exchange_strong(window, 0);
    if (m_runOpen) {
        cancelled = TRUE;
        m_forcedStop = true;
        DownloadCancelRequested = TRUE;
        if (!workerThread.joinable())
            FinishBackgroundDownload();
    }
    JoinWorker();
}

// --- Small helpers -------------------------------------------------------------------------

void CBackgroundDownloader::SendEvent(DownloadEvent code, LPARAM value)
{
    const HWND window = notifyWindow;
    // After a forced stop the worker stays silent: the owner may be waiting for it.
    if (window == 0 || (m_forcedStop && OnWorkerThread()))
        return;
    SendMessage(window, WM_USER_DOWNLOAD_PROGRESS, code, value);
}

bool CBackgroundDownloader::OnWorkerThread() const
{
    return m_workerId.load() == std::this_thread::get_id();
}

void CBackgroundDownloader::JoinWorker()
{
    if (workerThread.joinable() && workerThread.get_id() != std::this_thread::get_id()) {
        // The worker may be blocked in a send to this very thread's window: answer it.
        WaitServingSends([this] { return m_workerEnded.load(); });
        workerThread.join();
        m_workerId = std::thread::id();
    }
}

int CBackgroundDownloader::ReadStatusMark() const
{
    return settings.GetInt(Setting::AutoReloadBackgroundStatus);
}

void CBackgroundDownloader::RefreshRunMark() const
{
    // Jobs end many times a second: within the second already written the other program
    // would read the very same mark, so the registry is written once a second at most.
    const std::u16string mark = NowSecondsText();
    if (mark == m_writtenRunMark)
        return;
    settings.SetString(Setting::AutoReloadBackgroundStarted, mark);
    m_writtenRunMark = mark;
}

// A run of either program is marked, running or asked to stop, and its mark is fresh. A stop
// request (2) counts too: a new run would overwrite it while the other run goes on.
bool CBackgroundDownloader::OtherRunMarked() const
{
    return IsBackgroundRunMarked(settings);
}

// Takes the database mutex for the whole run and opens its transaction. Either failing ends
// the start: a run without them would write outside the lock.
bool CBackgroundDownloader::OwnsDatabaseForRun()
{
    CFeedDatabase* database = Database();
    if (!database || !database->IsOpen())
        return false;
    if (!database->IsConnected() && !database->ConnectDatabase())
        return false;
    database->holdLock = true;
    if (!database->AcquireDatabaseLock()) {
        database->holdLock = false;
        return false;
    }
    if (!database->BeginTransaction()) {
        database->holdLock = false;
        database->ReleaseDatabaseLock();
        return false;
    }
    m_transactionLossesSeen = database->TransactionsEndedBySqlite();
    m_uncommittedJobs.clear();
    return true;
}

// --- Start -----------------------------------------------------------------------------------

int CBackgroundDownloader::StartBackgroundDownload()
{
    if (busy)
        return StartDownloadBusy;
    audioChanged = extendedChanged = itemsChanged = audioTimeDue = FALSE;
    m_feedStored.clear();
    feedsTried = feedsFailed = 0;
    DownloadCancelRequested = FALSE;
    if (QueueLength() == 0) {
        SendEvent(DownloadEventNothingQueued, 0);
        return StartDownloadNothingQueued;
    }
    if (OtherRunMarked()) {
        SendEvent(DownloadEventBusy, 0);
        return StartDownloadOtherRunMarked;
    }
    if (busy.exchange(TRUE))
        return StartDownloadBusy;
    WriteNextReload();
    if (!PrepareConnection(connection, useProxy, proxyAddress, proxyPort)) {
        busy = FALSE;
        SendEvent(DownloadEventNoConnection, 0);
        return StartDownloadNoConnection;
    }
    // The other program holds the database: it is as busy as a marked run.
    if (!OwnsDatabaseForRun()) {
        ReleaseConnection(connection);
        busy = FALSE;
        SendEvent(DownloadEventBusy, 0);
        return StartDownloadOtherRunMarked;
    }
    MarkBackgroundRunOfThisProcess(settings);
    m_writtenRunMark.clear();   // the other program may have marked a run since
    RefreshRunMark();
    JoinWorker();
    cancelled = lostConnection = FALSE;
    m_forcedStop = false;
    {
        std::lock_guard lock(m_finishMutex);
        m_finishedSilently = false;
        m_callerWaiting = false;
    }
    currentTitle.Set({});
    lastTitle.Set({});
    m_runOpen = true;
    running = downloadRequested = TRUE;
    processRequested = FALSE;
    CloseCachedInternetHandle();
    KeepInternetHandle = settings.GetInt(Setting::SpecialCachedHandle) == 1 ? TRUE : FALSE;
    // One failure of the preconfigured access must not decide every later run.
    ResetPreferDirectAccess();
    DownloadProgressWindow = notifyWindow.load();

    SendEvent(DownloadEventRunStarted, static_cast<LPARAM>(QueueLength()));
    // A forced stop from a handler of an event of the start has ended the run already and
    // emptied the queue.
    if (!m_runOpen)
        return StartDownloadStarted;
    currentIndex = 0;
    {
        std::lock_guard lock(m_queueMutex);
        current = queue.front();
    }
    currentTitle.Set(current.Title);
    SendEvent(DownloadEventJobStarted, 0);
    if (!m_runOpen)
        return StartDownloadStarted;
    try {
        m_workerEnded = false;
        workerThread = std::thread(&CBackgroundDownloader::DownloadWorker, this);
    } catch (const std::system_error&) {
        running = FALSE;
        cancelled = TRUE;
        FinishBackgroundDownload();
    }
    return StartDownloadStarted;
}

// --- The worker ----------------------------------------------------------------------------

void CBackgroundDownloader::DownloadWorker()
{
    m_workerId = std::this_thread::get_id();
    while (running) {
        if (downloadRequested.exchange(FALSE))
            OnJobDownloaded(DownloadCurrent());
        else if (processRequested.exchange(FALSE))
            OnJobDone(!m_forcedStop && ProcessCurrent() ? 1 : -1);
        else
            break;
    }
    m_workerEnded = true;
}

// The most bytes a job may bring: kMaximumDocumentBytes for a feed or a page; for an
// enclosure its item limit, and the free space of its folder less the reserve (0 when there is
// no room at all).
std::uint64_t CBackgroundDownloader::TransferLimit() const
{
    if (!current.IsAudio)
        return kMaximumDocumentBytes;
    std::uint64_t limit = current.MaximumBytes;
    if (const std::optional<double> freeKB = MeasureFreeKB(FolderOf(current.LocalPath))) {
        const double roomKB = *freeKB - static_cast<double>(kReservedStorageKB);
        if (roomKB < 1.0)
            return 0;
        const auto roomBytes = static_cast<std::uint64_t>(std::min(roomKB, 9.0e15) * 1024.0);
        if (limit == kNoDownloadLimit || roomBytes < limit)
            limit = roomBytes;
    }
    return limit;
}

BOOL CBackgroundDownloader::DownloadCurrent()
{
    if (m_forcedStop)
        return FALSE;
    RefreshRunMark();
    // Room for an enclosure is made only now that it is really fetched.
    for (const std::u16string& path : current.FilesToFree)
        DeleteFile(path);
    const std::uint64_t limit = TransferLimit();
    if (current.IsAudio && limit == 0)
        return FALSE;
    return DownloadUrlToFile(current.Url, current.LocalPath, useProxy, JoinProxy(proxyAddress, proxyPort), FALSE, limit);
}

BOOL CBackgroundDownloader::ProcessCurrent()
{
    CFeedDatabase* database = Database();
    if (!database)
        return FALSE;
    if (current.IsAudio)
        return database->SetAudioStatus(current.FeedItemID, 1) ? TRUE : FALSE;
    if (current.FeedItemID != 0)
        return database->StoreExtendedData(current.FeedID, current.FeedItemID, current.LocalPath, current.Url) ? TRUE
                                                                                                                : FALSE;
    return database->UpdateFeedFromFile(current.FeedID, current.LocalPath, this) ? TRUE : FALSE;
}

void CBackgroundDownloader::OnJobDownloaded(BOOL ok)
{
    lastTitle.Set(current.Title);
    DownloadCancelRequested = FALSE;
    if (!ok || m_forcedStop) {
        OnJobDone(0);
        return;
    }
    SendEvent(DownloadEventJobDownloaded, 1);
    processRequested = TRUE;
}

void CBackgroundDownloader::RecordChange(const DownloadJob& job)
{
    if (job.IsAudio) {
        audioChanged = TRUE;
    } else if (job.FeedItemID != 0) {
        extendedChanged = TRUE;
    } else {
        itemsChanged = TRUE;
        auto feed = m_feedHasAudio.find(job.FeedID);
        if (feed != m_feedHasAudio.end() && feed->second)
            audioChanged = TRUE;
    }
}

void CBackgroundDownloader::RecordFeedOutcome(const DownloadJob& job, bool stored)
{
    if (!job.IsAudio && job.FeedItemID == 0)
        m_feedStored[job.FeedID] = stored;
}

void CBackgroundDownloader::CountFeedOutcomes()
{
    int failed = 0;
    for (const auto& [feedId, stored] : m_feedStored)
        failed += stored ? 0 : 1;
    feedsTried = static_cast<int>(m_feedStored.size());
    feedsFailed = failed;
}

void CBackgroundDownloader::RetryCurrent()
{
    --current.RetriesLeft;
    AppendJob(current);
    SendEvent(DownloadEventQueueLength, static_cast<LPARAM>(QueueLength()));
}

void CBackgroundDownloader::OnJobDone(int result)
{
    const bool transactionLost = RunTransactionLost();
    // The job's writes may have gone with the transaction; a retry of a stored feed finds it
    // unchanged and costs little.
    if (transactionLost && result == 1)
        result = -1;
    lastTitle.Set(current.Title);
    DownloadCancelRequested = FALSE;
    RecordFeedOutcome(current, result == 1);
    SendEvent(DownloadEventJobDone, result);
    if (m_forcedStop || ReadStatusMark() == RunStatusStopRequested)
        cancelled = TRUE;
    if (!IsConnected(connection))
        cancelled = lostConnection = TRUE;
    if (result == 1)
        RecordChange(current);
    else if (!cancelled && current.RetriesLeft > 0)
        RetryCurrent();
    if (transactionLost)
        RecoverLostTransaction();
    else if (result == 1)
        m_uncommittedJobs.push_back(current);

    ++currentIndex;
    if (cancelled || static_cast<std::size_t>(currentIndex) >= QueueLength()) {
        running = FALSE;
        FinishBackgroundDownload();
        return;
    }
    {
        std::lock_guard lock(m_queueMutex);
        current = queue[static_cast<std::size_t>(currentIndex)];
    }
    if (currentIndex % kJobsPerTransaction == 0) {
        if (CFeedDatabase* database = Database()) {
            // A failed commit keeps the transaction open for the next commit to try again,
            // unless SQLite ended it by itself.
            if (database->CommitTransaction()) {
                m_uncommittedJobs.clear();
                if (!database->BeginTransaction())
                    cancelled = TRUE;
            } else if (RunTransactionLost()) {
                RecoverLostTransaction();
            }
        }
    }
    currentTitle.Set(current.Title);
    SendEvent(DownloadEventJobStarted, currentIndex);
    running = downloadRequested = TRUE;
}

// --- A transaction that SQLite ended ---------------------------------------------------------

// SQLite ends a transaction by itself on a full disk, an I/O error or a damaged file; what the
// jobs since the run's last commit stored went with it.
bool CBackgroundDownloader::RunTransactionLost() const
{
    CFeedDatabase* database = Database();
    return database && database->TransactionsEndedBySqlite() != m_transactionLossesSeen;
}

// Those jobs were reported stored: each is reported again as not stored (event 6 with -1) and,
// while the run goes on, retried as a failed job is.
void CBackgroundDownloader::ReportLostJobs(RetryLostJobs retry)
{
    if (CFeedDatabase* database = Database())
        m_transactionLossesSeen = database->TransactionsEndedBySqlite();
    std::vector<DownloadJob> lost = std::move(m_uncommittedJobs);
    m_uncommittedJobs.clear();
    const std::u16string title = lastTitle.Get();
    for (DownloadJob& job : lost) {
        lastTitle.Set(job.Title);
        RecordFeedOutcome(job, false);
        SendEvent(DownloadEventJobDone, -1);
        if (retry == RetryLostJobs::Yes && !cancelled && job.RetriesLeft > 0) {
            --job.RetriesLeft;
            AppendJob(job);
            SendEvent(DownloadEventQueueLength, static_cast<LPARAM>(QueueLength()));
        }
    }
    lastTitle.Set(title);
}

// The run goes on in a new transaction; one that cannot begin ends the run.
void CBackgroundDownloader::RecoverLostTransaction()
{
    ReportLostJobs(RetryLostJobs::Yes);
    CFeedDatabase* database = Database();
    if (!database || !database->BeginTransaction())
        cancelled = TRUE;
}

// --- The end of a run ------------------------------------------------------------------------

// Ends the run once, whoever gets here first: commits, gives the database and the connection
// back and clears the marks. Event 4 follows from AnnounceFinish.
void CBackgroundDownloader::FinishBackgroundDownload()
{
    if (!m_runOpen.exchange(false))
        return;
    if (CFeedDatabase* database = Database()) {
        // A failed commit is retried as the lock goes (commit, else roll back).
        if (!database->CommitTransaction() && RunTransactionLost())
            ReportLostJobs(RetryLostJobs::No);
        m_uncommittedJobs.clear();
        database->holdLock = false;
        database->ReleaseDatabaseLock();
    }
    CountFeedOutcomes();
    if (KeepInternetHandle.exchange(FALSE))
        CloseCachedInternetHandle();
    DownloadProgressWindow = 0;
    ReleaseConnection(connection);
    DownloadCancelRequested = FALSE;
    {
        std::lock_guard lock(m_queueMutex);
        queue.clear();
    }
    // The marks go before event 4, so the owner sees the run ended when it hears of it.
    settings.SetInt(Setting::AutoReloadBackgroundStatus, RunStatusIdle);
    // A mark written later without an owner (by an earlier release) must not inherit this one.
    settings.SetInt(Setting::AutoReloadBackgroundProcess, 0);
    settings.SetString(Setting::AutoReloadBackgroundProcessStart, Setting::AutoReloadBackgroundProcessStart.defaultText);
    settings.SetString(Setting::AutoReloadBackgroundLastRefresh, NowSecondsText());
    settings.SetString(Setting::AutoReloadLastRefreshDate, FormatTimeMdy(CTime::GetCurrentTime()));
    if (OnWorkerThread()) {
        // Decided under the lock the stopping owner takes, so that exactly one of the two
        // announces the end.
        std::lock_guard lock(m_finishMutex);
        if (m_forcedStop && m_callerWaiting) {
            m_finishedSilently = true;
            m_finishChanged.notify_all();
            return;   // the stopping owner announces the end on its own thread
        }
    }
    AnnounceFinish();
}

void CBackgroundDownloader::AnnounceFinish()
{
    const LPARAM result = lostConnection ? DownloadRunConnectionLost
        : cancelled                      ? DownloadRunCancelled
                                         : DownloadRunCompleted;
    if (const HWND window = notifyWindow)
        SendMessage(window, WM_USER_DOWNLOAD_PROGRESS, DownloadEventRunFinished, result);
    cancelled = FALSE;
    busy = FALSE;
}

// --- Stops -----------------------------------------------------------------------------------

void CBackgroundDownloader::StopBackgroundDownload(BOOL force)
{
    if (m_runOpen)
        DownloadCancelRequested = TRUE;
    if (!force && !cancelled) {
        RequestStopOfMarkedRun();
        cancelled = TRUE;
        return;
    }
    cancelled = TRUE;
    if (m_runOpen) {
        ForcedStopOfOwnRun();
        return;
    }
    // The run is the other program's: it can only be asked, never ended from here.
    RequestStopOfMarkedRun();
}

// "Set 2 only while 1" in one registry transaction: read and written in two calls, a run that
// ends in between would find its 0 replaced by a 2 with a fresh start time, and both programs
// would refuse every run until the mark went stale.
void CBackgroundDownloader::RequestStopOfMarkedRun() const
{
    settings.CompareAndSetInt(Setting::AutoReloadBackgroundStatus, RunStatusRunning, RunStatusStopRequested);
}

// Aborts the transfer in progress and lets the worker end the run at its next step: it stores
// nothing more, commits what was stored and releases the database. The caller waits a moment
// for that, so that event 4 comes from its own thread; a worker that is itself waiting for the
// caller (a blocking send in flight) is left to finish and announce the end afterwards.
void CBackgroundDownloader::ForcedStopOfOwnRun()
{
    // The worker never reads workerThread, which the owner assigns while the worker starts.
    if (OnWorkerThread()) {
        m_forcedStop = true;
        DownloadCancelRequested = TRUE;
        return;
    }
    // No worker yet (a handler of the start's events stops the run): the run ends here.
    if (!workerThread.joinable()) {
        m_forcedStop = true;
        DownloadCancelRequested = TRUE;
        FinishBackgroundDownload();
        return;
    }
    bool finished = false;
    {
        std::unique_lock lock(m_finishMutex);
        m_forcedStop = true;
        DownloadCancelRequested = TRUE;
        // A worker that ended the run before this point announces the end itself; waiting
        // for it, or joining it while its blocking send waits for this thread, would be wrong.
        if (!m_runOpen)
            return;
        m_callerWaiting = true;
        finished = m_finishChanged.wait_for(lock, kForcedStopWait, [this] { return m_finishedSilently; });
        m_callerWaiting = false;
    }
    if (!finished)
        return;
    JoinWorker();
    AnnounceFinish();
}

// --- DownloadNow -----------------------------------------------------------------------------

BOOL CBackgroundDownloader::DownloadNow(const std::u16string& url, const std::u16string& filePath)
{
    if (busy.exchange(TRUE))
        return FALSE;
    DownloadCancelRequested = FALSE;
    if (!PrepareConnection(connection, useProxy, proxyAddress, proxyPort)) {
        busy = FALSE;
        return FALSE;
    }
    const BOOL downloaded = DownloadUrlToFile(url, filePath, useProxy, JoinProxy(proxyAddress, proxyPort), FALSE);
    busy = FALSE;
    ReleaseConnection(connection);
    return downloaded;
}
