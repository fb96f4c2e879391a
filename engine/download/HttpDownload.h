#pragma once
// DownloadUrlToFile: every byte the system fetches from the network goes through it, an HTTP
// GET of one URL written chunk by chunk into a local file, with progress events to a
// window and a cancel flag that stops the transfer after its current chunk.
//
// Differences from a plain reading of the routine, on purpose:
// - A status of 400 or more is a failed download even when header checks are skipped, so an
//   error or captive-portal page is never stored as the feed, the page or the enclosure.
// - The body is written to a temporary file beside the target and renamed over it only when
//   complete, so a failed download keeps the earlier good file.
// - A transfer that would grow past a byte limit fails: kMaximumDocumentBytes unless the
//   caller gives another.
// - One transfer runs at a time in a process: a second one started meanwhile (another thread)
//   fails at once rather than sharing the process-wide transfer values.

#include "engine/download/DownloadEvents.h"
#include "platform/core/File.h"
#include "platform/core/Types.h"
#include "platform/net/Internet.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

class CSettingsStore;

// A text read and written by several threads.
class SharedText final {
public:
    std::u16string Get() const
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    void Set(std::u16string text)
    {
        std::lock_guard lock(m_mutex);
        m_text = std::move(text);
    }

private:
    mutable std::mutex m_mutex;
    std::u16string m_text;
};

inline constexpr std::u16string_view kDownloadUserAgent =
    u"Mozilla/2.0 (compatible; MSIE 3.02; Windows CE; PPC; 240x320)";
// How long a transfer may go without receiving a byte.
inline constexpr int kDownloadReceiveTimeoutMs = 10000;
inline constexpr std::uint64_t kNoDownloadLimit = 0;
// The most a feed, page or list download may bring unless the caller gives a limit of its
// own (enclosures do): far above any real feed, yet an endless or runaway body ends here
// rather than filling the disk and the parser's memory.
inline constexpr std::uint64_t kMaximumDocumentBytes = 32u * 1024 * 1024;

// --- Process-wide values of every transfer ---------------------------------------------

extern std::atomic<int> DownloadConnectTimeoutMs;     // 3000 until the settings are read
extern std::atomic<int> DownloadChunkSize;            // bytes per read; 4096 until read
extern std::atomic<BOOL> SkipHttpHeaders;             // TRUE until read
// The silence limit given to every new internet handle; kDownloadReceiveTimeoutMs.
extern std::atomic<int> DownloadReceiveTimeoutMs;
extern std::atomic<BOOL> KeepInternetHandle;
extern std::atomic<HINTERNET> CachedInternetHandle;
// Set once a direct handle succeeded where the preconfigured one failed; later handles then
// open direct at once, until ResetPreferDirectAccess.
extern std::atomic<BOOL> PreferDirectAccess;
extern std::atomic<HWND> DownloadProgressWindow;      // receiver of DownloadEventChunk; 0 none
extern std::atomic<BOOL> DownloadCancelRequested;
// The file being written by the transfer in progress: the temporary file beside the target.
// Deleting it never touches the target.
extern SharedText CurrentDownloadPath;
// The open output file of the transfer in progress, owned by that transfer; other threads
// may only test it for null.
extern std::atomic<CFile*> CurrentDownloadFile;
extern std::atomic<std::int64_t> CurrentDownloadBytes;

// Reads Special\ConnectionTimeout (seconds, default 5), Special\DownloadBuffer (KB, default 4,
// 0 gives 4 KB; kept within 1 to 32 KB) and Special\DownloadSkipHeaders (default 1).
void LoadDownloadSettings(const CSettingsStore& settings);
// Lets the next handles try the preconfigured access again (called at the start of a run).
void ResetPreferDirectAccess();
// Closes and forgets CachedInternetHandle, if any.
void CloseCachedInternetHandle();

// TRUE when the whole body is in filePath. proxy: "address:port", used only with useProxy.
// followMetaRefresh: after the download, follow one meta refresh of the page (one hop).
// maximumBytes: a transfer that grows past it fails and keeps the earlier file
// (kNoDownloadLimit for none).
// Blocks the calling thread; sends DownloadEventChunk to DownloadProgressWindow.
[[nodiscard]] BOOL DownloadUrlToFile(std::u16string url, std::u16string filePath, BOOL useProxy,
    std::u16string proxy, BOOL followMetaRefresh, std::uint64_t maximumBytes = kMaximumDocumentBytes);

struct AsyncDownloadRequest {
    std::u16string url;
    std::u16string filePath;
    HWND notifyWindow = 0;
};
// Runs DownloadUrlToFile (url, filePath, FALSE, "", TRUE) on a thread of its own, then posts
// WM_USER_DOWNLOAD_DONE (wParam 1 success, 0 failure, lParam 0) to notifyWindow when it is
// not 0. The caller owns the thread and joins it.
[[nodiscard]] std::thread DownloadUrlToFileAsync(std::u16string url, std::u16string filePath, HWND notifyWindow);

// The address a page's meta refresh leads to, or nothing when it has none. lowerText is the
// page lower-cased; the result is lower case too. hostHeader and finalUrl are those of the
// request that fetched the page (for relative targets).
std::optional<std::u16string> FindMetaRefreshTarget(std::u16string_view lowerText, std::u16string_view hostHeader,
    std::u16string_view finalUrl);
