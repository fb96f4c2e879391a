#pragma once
// CBackgroundDownloader: a request to reload feeds becomes a run, a queue of download jobs
// (feeds, item pages, audio enclosures) worked off one after another on a worker thread,
// each downloaded with DownloadUrlToFile and then stored through the process's database.
// Progress goes to notifyWindow as WM_USER_DOWNLOAD_PROGRESS events (DownloadEvents.h).
//
// One class over three files: BackgroundQueue.cpp (the queue builds and the enclosure
// limits), BackgroundRun.cpp (the run, its worker, stops, DownloadNow) and
// DownloadSchedule.cpp (LoadSettings, IsReloadDue, HasReloadSchedule).
//
// Threads: the owner's window thread builds queues, starts and stops runs and asks the
// schedule; the worker downloads and stores. Events are sent with a blocking send, so the
// owner handles each one on its own thread while the worker waits.
//
// Runs of the two programs coordinate through AutoReload\BackgroundStatus (0 idle, 1 running,
// 2 stop requested), AutoReload\BackgroundStarted (NowSeconds of the run, refreshed at every
// job) and AutoReload\BackgroundProcess (the process of the run). A live mark of either kind
// keeps another run from starting; when it is live is said once, in BackgroundRunMark.h.

#include "engine/database/ExtendedDataQueue.h"
#include "engine/download/ConnectionSetup.h"
#include "engine/download/DownloadEvents.h"
#include "engine/download/HttpDownload.h"
#include "engine/system/BackgroundRunMark.h"
#include "engine/system/SettingsStore.h"
#include "platform/core/Types.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct AudioRecord;
class CFeedDatabase;

// The file that feed and page jobs download into: the install folder + "/webData.htm" in the
// main program, + "/webData2.htm" in the Today plug-in. The programs set it at start; until
// then it is the program folder + "/webData.htm".
void SetWebDataFile(std::u16string path);
std::u16string GetWebDataFile();

// One queue entry, copied by value.
struct DownloadJob {
    std::u16string Url;
    std::u16string LocalPath;
    std::u16string Title;
    DWORD FeedID = 0;
    DWORD FeedItemID = 0;   // 0: the whole feed
    BYTE IsAudio = 0;
    int RetriesLeft = 0;
    // Enclosure jobs: stored enclosure files to delete just before the transfer, to make room
    // for this one, and the most bytes the transfer may bring.
    std::vector<std::u16string> FilesToFree;
    std::uint64_t MaximumBytes = kNoDownloadLimit;

    void Clear();
};
using DownloadJobArray = std::vector<DownloadJob>;

// Results of StartBackgroundDownload.
enum StartDownloadResult : int {
    StartDownloadStarted = 1,
    StartDownloadBusy = 0,
    StartDownloadNothingQueued = -1,
    StartDownloadOtherRunMarked = -2,
    StartDownloadNoConnection = -3,
};

// Bits of audioRejections.
enum AudioRejection : DWORD {
    AudioRejectedItemSize = 0x2,
    AudioRejectedTotalSize = 0x4,
    AudioRejectedNoStorage = 0x8,
    AudioRejectedTooSmall = 0x10,   // 1 to 1023 bytes, or a negative length
};

inline constexpr int kJobsPerTransaction = 15;
inline constexpr double kUnknownEnclosureMB = 5.0;
inline constexpr std::int64_t kReservedStorageKB = 1024;

class CBackgroundDownloader final : public ExtendedDataQueue {
public:
    // The runs, queue builds and stores of this object go to database, which must outlive it.
    explicit CBackgroundDownloader(CFeedDatabase& database);
    // Without a database of its own the object uses the headline model's (g_pHeadlineModel),
    // when there is one; enough for LoadSettings and DownloadNow, which need none.
    CBackgroundDownloader();
    // Ends a run that still goes on (as a forced stop) and joins the worker.
    ~CBackgroundDownloader() override;
    CBackgroundDownloader(const CBackgroundDownloader&) = delete;
    CBackgroundDownloader& operator=(const CBackgroundDownloader&) = delete;

    // --- Queue builds (owner's thread); FALSE at once while busy ----------------------------
    // Every feed (feedId 0) or the one feed, Status not 1, by priority.
    BOOL QueueAllFeeds(DWORD feedId);
    // The view's feeds, Status not 1, by view priority.
    BOOL QueueViewFeeds(DWORD viewId);
    // Enclosures not yet downloaded (itemId 0) of every feed (feedId 0) or one feed, or the one
    // item whatever its state; audioRejections tells what was refused.
    BOOL QueueAudio(DWORD feedId, DWORD itemId);
    // Appends a page job to the running queue (called by the feed update on the worker).
    BOOL QueueExtendedData(DWORD feedId, DWORD feedItemId, const std::u16string& url,
        const std::u16string& title) override;
    // Appends an enclosure job within the size limits of the build in progress. sizeBytes 0 is
    // an unknown size; a negative one is refused.
    BOOL QueueAudioEnclosure(DWORD feedId, DWORD itemId, const std::u16string& url, std::int64_t sizeBytes,
        const std::u16string& jobTitle, const std::u16string& feedTitle);

    // --- The run (owner's thread) -------------------------------------------------------------
    // A StartDownloadResult. Blocks while it takes the database lock (at most 3000 ms).
    [[nodiscard]] int StartBackgroundDownload();
    // Polite: the run (of either program) ends after its current job. Forced, or a second
    // request: this process's run ends at once (the transfer is aborted, the job not stored,
    // the work so far committed); the other program's run is only asked to stop.
    void StopBackgroundDownload(BOOL force);
    // One synchronous download without events, registry marks or database work; FALSE while
    // busy.
    BOOL DownloadNow(const std::u16string& url, const std::u16string& filePath);

    // --- The schedule (DownloadSchedule.cpp, owner's thread) ---------------------------------
    BOOL LoadSettings();
    BOOL IsReloadDue();
    BOOL HasReloadSchedule();

    // --- What the owners set and read ----------------------------------------------------------
    std::atomic<HWND> notifyWindow { 0 };
    // Read after event 4; kept until the next StartBackgroundDownload.
    std::atomic<BOOL> audioChanged { FALSE };
    std::atomic<BOOL> extendedChanged { FALSE };
    std::atomic<BOOL> itemsChanged { FALSE };
    std::atomic<DWORD> audioRejections { 0 };
    // Read after event 4: the feeds the run tried and how many of them it did not store (a
    // feed tried again counts by its last try).
    std::atomic<int> feedsTried { 0 };
    std::atomic<int> feedsFailed { 0 };
    std::atomic<BOOL> audioTimeDue { FALSE };
    std::atomic<BOOL> cancelled { FALSE };
    std::atomic<BOOL> lostConnection { FALSE };
    std::atomic<BOOL> busy { FALSE };
    SharedText currentTitle;
    SharedText lastTitle;

    bool IsRunning() const { return m_runOpen; }
    std::size_t QueueLength() const;
    // A copy of the queue as it stands.
    DownloadJobArray Queue() const;

    // Replaces how the free KB of the audio folder are measured (nothing: the query failed);
    // nullptr restores the real measurement.
    using FreeSpaceQuery = std::function<std::optional<double>(std::u16string_view folder)>;
    static void SetFreeSpaceQuery(FreeSpaceQuery query);

private:
    explicit CBackgroundDownloader(CFeedDatabase* database);
    CFeedDatabase* Database() const;
    static std::optional<double> MeasureFreeKB(std::u16string_view folder);

    // --- Queue builds (BackgroundQueue.cpp) ---
    class BuildScope;
    void AppendJob(DownloadJob job);
    DownloadJob FeedJob(const std::u16string& url, const std::u16string& title, DWORD feedId) const;
    void RememberFeedsOfRun();
    std::optional<std::vector<std::u16string>> PlanEviction(double sizeMB);
    bool IsLockedItem(DWORD feedItemId) const;

    // --- The run (BackgroundRun.cpp) ---
    [[nodiscard]] bool OwnsDatabaseForRun();
    void DownloadWorker();
    BOOL DownloadCurrent();
    BOOL ProcessCurrent();
    void OnJobDownloaded(BOOL ok);
    void OnJobDone(int result);
    void RecordChange(const DownloadJob& job);
    void RecordFeedOutcome(const DownloadJob& job, bool stored);
    void CountFeedOutcomes();
    void RetryCurrent();
    void FinishBackgroundDownload();
    void AnnounceFinish();
    void SendEvent(DownloadEvent code, LPARAM value);
    [[nodiscard]] bool OtherRunMarked() const;
    void ForcedStopOfOwnRun();
    std::uint64_t TransferLimit() const;
    void JoinWorker();
    bool OnWorkerThread() const;
    int ReadStatusMark() const;
    void RefreshRunMark() const;
    void RequestStopOfMarkedRun() const;
    [[nodiscard]] bool RunTransactionLost() const;
    enum class RetryLostJobs { No, Yes };
    void ReportLostJobs(RetryLostJobs retry);
    void RecoverLostTransaction();
    // The BackgroundStarted text this run wrote last (worker thread, and the start before it).
    mutable std::u16string m_writtenRunMark;

    // --- The schedule (DownloadSchedule.cpp) ---
    void WriteNextReload() const;

    CFeedDatabase* const m_database = nullptr;   // none: the headline model's
    DownloadJob current;
    BOOL useProxy = FALSE;
    std::u16string proxyAddress;
    std::u16string proxyPort;
    std::atomic<BOOL> running { FALSE };
    std::atomic<BOOL> downloadRequested { FALSE };
    std::atomic<BOOL> processRequested { FALSE };
    CSettingsStore settings;
    std::thread workerThread;
    // Set by the worker itself as it starts, so it never reads workerThread while the owner
    // assigns it.
    std::atomic<std::thread::id> m_workerId {};
    // Set by the worker as its last act, so the owner can wait for it while answering its sends.
    std::atomic<bool> m_workerEnded { false };
    BOOL deviceWasConnected = FALSE;
    BOOL reloadOnActiveSync = FALSE;
    std::array<int, 6> reloadTimes { -1, -1, -1, -1, -1, -1 };
    int audioTime = -1;
    mutable std::mutex m_queueMutex;
    DownloadJobArray queue;
    int currentIndex = 0;
    CConnectionManager connection;
    // The enclosure list of the build in progress, newest item first, and the next entry
    // (counting down, oldest first) that may give its file for room.
    std::vector<AudioRecord> m_enclosures;
    int evictIndex = 0;
    std::int64_t freeSpaceKB = 0;
    int maxItemMB = 5;
    int maxTotalMB = 20;
    double queuedMB = 0;
    int retries = 0;
    // Feeds of the run that keep audio (a stored feed job then changes the audio view).
    std::map<DWORD, bool> m_feedHasAudio;
    // Whether the last try of each feed job of the run stored the feed.
    std::map<DWORD, bool> m_feedStored;

    // The jobs stored since the run's last commit, and the count of transactions that SQLite
    // had ended by itself when the run's current transaction began.
    std::vector<DownloadJob> m_uncommittedJobs;
    unsigned m_transactionLossesSeen = 0;

    // A run holds the database lock and its transaction: set from the start to the end.
    std::atomic<bool> m_runOpen { false };
    // A forced stop of this process's run: the worker sends no more events, skips the
    // processing and ends the run.
    std::atomic<bool> m_forcedStop { false };
    // Hand-over of event 4 after a forced stop: the caller announces the end when the worker
    // finished while it waited, else the worker does.
    std::mutex m_finishMutex;
    std::condition_variable m_finishChanged;
    bool m_finishedSilently = false;
    bool m_callerWaiting = false;
};

// TRUE while a desktop connection is up (HKEY_LOCAL_MACHINE keys Comm\Tcpip\Hosts\ppp_peer or
// dtpt_peer exist).
BOOL IsDeviceConnected();
