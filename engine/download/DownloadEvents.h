#pragma once
// The progress events of downloads: WM_USER_DOWNLOAD_PROGRESS carries an event code in
// wParam and its value in lParam, sent with a blocking send to the run's notify window.

#include "platform/core/Types.h"

inline constexpr UINT WM_USER_DOWNLOAD_PROGRESS = WM_USER + 27;   // 0x41B
// Posted by DownloadUrlToFileAsync when its transfer ends: wParam 1 success, 0 failure.
inline constexpr UINT WM_USER_DOWNLOAD_DONE = 0x60B;

enum DownloadEvent : WPARAM {
    DownloadEventBusy = 1,             // another run is marked running; lParam 0
    DownloadEventRunStarted = 3,       // lParam: number of queued jobs
    DownloadEventRunFinished = 4,      // lParam: DownloadRunResult
    DownloadEventJobStarted = 5,       // lParam: 0-based index of the job
    DownloadEventJobDone = 6,          // lParam: 1 stored, -1 downloaded but not stored, 0 failed
    DownloadEventJobDownloaded = 7,    // lParam 1: the file is complete, processing follows
    DownloadEventQueueLength = 8,      // lParam: the new number of queued jobs
    DownloadEventNothingQueued = 9,    // lParam 0
    DownloadEventNoConnection = 10,    // lParam 0
    DownloadEventChunk = 11,           // lParam: 0 before the first chunk, then bytes written so far
};

// lParam of DownloadEventRunFinished.
enum DownloadRunResult : LPARAM {
    DownloadRunCompleted = 0,
    DownloadRunCancelled = 1,
    DownloadRunConnectionLost = 2,
};
