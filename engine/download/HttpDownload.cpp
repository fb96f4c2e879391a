/*
 * Fetches one URL through the WinINet calls into a local file. DownloadUrlToFile takes the
 * transfer lock and hands over to Transfer, which leases an internet handle, opens the request,
 * judges the response, stores the body and, when asked, goes through the same steps once more for
 * a meta refresh target. Progress, the cancel flag and the kept handle are process-wide atomics,
 * so other threads can watch or stop a transfer. LoadDownloadSettings should run before the first
 * transfer, or the built-in values apply.
 */
#include "engine/download/HttpDownload.h"

#include "engine/system/SettingsStore.h"
#include "engine/system/SystemHelpers.h"
#include "platform/core/Files.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <memory>
#include <vector>

std::atomic<int> DownloadConnectTimeoutMs { 3000 };
std::atomic<int> DownloadChunkSize { 4096 };
std::atomic<BOOL> SkipHttpHeaders { TRUE };
std::atomic<int> DownloadReceiveTimeoutMs { kDownloadReceiveTimeoutMs };
std::atomic<BOOL> KeepInternetHandle { FALSE };
std::atomic<HINTERNET> CachedInternetHandle { nullptr };
std::atomic<BOOL> PreferDirectAccess { FALSE };
std::atomic<HWND> DownloadProgressWindow { 0 };
std::atomic<BOOL> DownloadCancelRequested { FALSE };
SharedText CurrentDownloadPath;
std::atomic<CFile*> CurrentDownloadFile { nullptr };
std::atomic<std::int64_t> CurrentDownloadBytes { 0 };

namespace {

constexpr int kDefaultChunkSize = 4096;
constexpr int kMaximumChunkKB = 32;
constexpr int kDefaultConnectTimeoutSeconds = Setting::SpecialConnectionTimeout.defaultNumber;

// One transfer at a time: the values above describe the transfer in progress.
std::mutex g_transferMutex;

struct RequestCloser {
    void operator()(InternetObject* request) const { InternetCloseHandle(request); }
};
using RequestHandle = std::unique_ptr<InternetObject, RequestCloser>;

// The size is a process-wide value that other code can set, so it is bounded again here: 0 or less
// gives 4096, and 100000 gives 32768.
int ChunkSize()
{
    const int size = DownloadChunkSize;
    return size > 0 ? std::min(size, kMaximumChunkKB * 1024) : kDefaultChunkSize;
}

void SetNumberOption(HINTERNET handle, DWORD option, int value)
{
    const DWORD number = static_cast<DWORD>(std::max(value, 0));
    InternetSetOption(handle, option, &number, sizeof number);
}

HINTERNET OpenConfiguredHandle(DWORD accessType, const std::u16string& proxy)
{
    HINTERNET handle = InternetOpen(kDownloadUserAgent, accessType,
        accessType == INTERNET_OPEN_TYPE_PROXY ? proxy : std::u16string(), u"", 0);
    if (!handle)
        return nullptr;
    // These options belong to the handle, so a kept handle goes on with the timeouts and buffer
    // size it was opened with; later changes reach new handles only.
    SetNumberOption(handle, INTERNET_OPTION_CONNECT_RETRIES, 1);
    SetNumberOption(handle, INTERNET_OPTION_CONNECT_TIMEOUT, DownloadConnectTimeoutMs);
    SetNumberOption(handle, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, DownloadReceiveTimeoutMs);
    SetNumberOption(handle, INTERNET_OPTION_READ_BUFFER_SIZE, ChunkSize());
    // A stop request also ends a wait for a silent server, not only the chunk loop.
    InternetSetCancelFlag(handle, &DownloadCancelRequested);
    return handle;
}

HINTERNET OpenInternetHandle(BOOL useProxy, const std::u16string& proxy)
{
    // Order of choice: the kept handle, whatever the proxy arguments say; then the given proxy;
    // then preconfigured access, with direct access as the alternative on PlatformVersion4OrLater.
    if (KeepInternetHandle)
        if (HINTERNET cached = CachedInternetHandle)
            return cached;
    if (useProxy)
        return OpenConfiguredHandle(INTERNET_OPEN_TYPE_PROXY, proxy);
    if (PlatformKind != PlatformVersion4OrLater)
        return OpenConfiguredHandle(INTERNET_OPEN_TYPE_PRECONFIG, proxy);
    if (PreferDirectAccess)
        return OpenConfiguredHandle(INTERNET_OPEN_TYPE_DIRECT, proxy);
    if (HINTERNET handle = OpenConfiguredHandle(INTERNET_OPEN_TYPE_PRECONFIG, proxy))
        return handle;
    return OpenConfiguredHandle(INTERNET_OPEN_TYPE_DIRECT, proxy);
}

// The internet handle of one transfer: kept as CachedInternetHandle while KeepInternetHandle
// is set, otherwise closed when the transfer ends.
class InternetHandleLease final {
public:
    explicit InternetHandleLease(HINTERNET handle) : m_handle(handle) {}
    ~InternetHandleLease() { Release(); }
    InternetHandleLease(const InternetHandleLease&) = delete;
    InternetHandleLease& operator=(const InternetHandleLease&) = delete;

    HINTERNET Get() const { return m_handle; }
    // Called only after a request has opened, so a handle that never worked is not kept.
    void Keep()
    {
        if (KeepInternetHandle)
            CachedInternetHandle = m_handle;
    }
    // Closes the handle even when it is the kept one, and forgets it there.
    void Discard()
    {
        // The exchange clears the kept value only if it is this very handle, and does so before
        // the close so that no later transfer picks up a closed one. It may overwrite its first
        // argument, hence the local copy.
        HINTERNET expected = m_handle;
        CachedInternetHandle.compare_exchange_strong(expected, nullptr);
        InternetCloseHandle(m_handle);
        m_handle = nullptr;
    }
    void Replace(HINTERNET handle)
    {
        Release();
        m_handle = handle;
    }

private:
    void Release()
    {
        // The kept handle has to outlive the lease, as the next transfer takes it from
        // CachedInternetHandle.
        if (m_handle && !(KeepInternetHandle && CachedInternetHandle == m_handle))
            InternetCloseHandle(m_handle);
        m_handle = nullptr;
    }

    HINTERNET m_handle;
};

RequestHandle OpenRequest(HINTERNET internet, const std::u16string& url)
{
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
    if (ToLower(url).find(u"https://") != std::u16string::npos)
        flags |= INTERNET_FLAG_SECURE;
    return RequestHandle(InternetOpenUrl(internet, url, u"", flags, 0));
}

// Opens the URL, falling back once to direct access when that fails on a current platform.
RequestHandle OpenWithFallback(InternetHandleLease& internet, const std::u16string& url, const std::u16string& proxy)
{
    if (RequestHandle request = OpenRequest(internet.Get(), url)) {
        internet.Keep();
        return request;
    }
    // The failed handle goes even if it was the kept one; otherwise the next transfer would be
    // given it again.
    internet.Discard();
    // A cancel can make the open fail too, and must not set off a second attempt.
    if (PlatformKind != PlatformVersion4OrLater || DownloadCancelRequested)
        return nullptr;
    internet.Replace(OpenConfiguredHandle(INTERNET_OPEN_TYPE_DIRECT, proxy));
    if (!internet.Get())
        return nullptr;
    RequestHandle request = OpenRequest(internet.Get(), url);
    if (!request)
        return nullptr;
    // Set only once a direct request has opened, so a server that cannot be reached either way
    // does not change how later handles are opened.
    PreferDirectAccess = TRUE;
    internet.Keep();
    return request;
}

std::u16string QueryText(HINTERNET request, DWORD infoLevel)
{
    // The first call has no buffer and only yields the size in bytes. For 24 bytes the text gets
    // 24 / 2 + 1 = 13 characters; the size left by the second call then cuts it to what was
    // written.
    DWORD size = 0;
    HttpQueryInfo(request, infoLevel, nullptr, &size, nullptr);
    if (size == 0)
        return {};
    std::u16string text(size / sizeof(char16_t) + 1, u'\0');
    if (!HttpQueryInfo(request, infoLevel, text.data(), &size, nullptr))
        return {};
    text.resize(size / sizeof(char16_t));
    return text;
}

std::u16string FinalUrl(HINTERNET request)
{
    // Asks twice, as QueryText does. The answer is the address after any redirects, which relative
    // refresh targets need.
    DWORD size = 0;
    InternetQueryOption(request, INTERNET_OPTION_URL, nullptr, &size);
    std::u16string url(size / sizeof(char16_t) + 1, u'\0');
    if (size == 0 || !InternetQueryOption(request, INTERNET_OPTION_URL, url.data(), &size))
        return {};
    url.resize(size / sizeof(char16_t));
    return url;
}

// Whether the response is the document asked for. A status of 400 or more never is; with the
// header checks on only 200 is, and the raw headers must be readable.
bool ResponseAccepted(HINTERNET request, bool checkHeaders, std::uint64_t maximumBytes)
{
    const std::optional<DWORD> status = HttpQueryNumber(request, HTTP_QUERY_STATUS_CODE);
    if (status && *status >= 400)
        return false;
    // A declared length saves fetching a body that is too long. It may be missing or wrong, so
    // CopyBody counts the bytes as well.
    const std::optional<DWORD> length = HttpQueryNumber(request, HTTP_QUERY_CONTENT_LENGTH);
    if (maximumBytes != kNoDownloadLimit && length && *length > maximumBytes)
        return false;
    if (!checkHeaders)
        return true;
    if (status && *status != 200)
        return false;
    DWORD size = 0;
    HttpQueryInfo(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr);
    if (size == 0)
        return true;
    std::vector<char> headers(size + 1);
    return HttpQueryInfo(request, HTTP_QUERY_RAW_HEADERS_CRLF, headers.data(), &size, nullptr);
}

void NotifyProgress(std::int64_t bytes)
{
    // SendMessage returns only when the window has handled the event, so a slow handler slows the
    // transfer, and a cancel set there is seen right after the chunk.
    if (HWND window = DownloadProgressWindow)
        SendMessage(window, WM_USER_DOWNLOAD_PROGRESS, DownloadEventChunk, static_cast<LPARAM>(bytes));
}

// Copies the body into the file chunk by chunk; false on a failed read or write, a body past
// maximumBytes, or a cancel request seen after a chunk.
bool CopyBody(HINTERNET request, CFile& file, std::uint64_t maximumBytes)
{
    const int chunkSize = ChunkSize();
    std::vector<char> buffer(static_cast<std::size_t>(chunkSize) + 1);
    NotifyProgress(0);
    while (true) {
        DWORD read = 0;
        if (!InternetReadFile(request, buffer.data(), static_cast<DWORD>(chunkSize), &read))
            return false;
        if (read == 0)
            return true;
        // Checked before writing, so the file never passes the limit: with a limit of 10000 and
        // full reads of 4096, the third would reach 12288 and fails with 8192 bytes written.
        if (maximumBytes != kNoDownloadLimit && static_cast<std::uint64_t>(CurrentDownloadBytes) + read > maximumBytes)
            return false;
        if (!file.Write(buffer.data(), read))
            return false;
        CurrentDownloadBytes += read;
        NotifyProgress(CurrentDownloadBytes);
        // A cancel seen after the last data still fails the transfer, since the end of the body
        // shows only at the following empty read.
        if (DownloadCancelRequested)
            return false;
    }
}

// Writes the body to a temporary file beside filePath and renames it over filePath when whole.
bool StoreBody(HINTERNET request, const std::u16string& filePath, std::uint64_t maximumBytes)
{
    const std::u16string temporaryPath = TemporaryPathBeside(filePath);
    CurrentDownloadPath.Set(temporaryPath);
    CFile file;
    if (!file.Open(temporaryPath, CFile::modeCreate | CFile::modeWrite))
        return false;
    CurrentDownloadFile = &file;
    bool complete = CopyBody(request, file, maximumBytes);
    CurrentDownloadFile = nullptr;
    // Close stands first so that it also runs after a failed copy. Its own failure counts, as
    // buffered data may be written only then, and the file must be closed before it is renamed or
    // deleted.
    complete = file.Close() && complete;
    if (complete && MoveFile(temporaryPath, filePath))
        return true;
    DeleteFile(temporaryPath);
    return false;
}

// What a relative refresh target is resolved against; filled while the request is still open.
struct PageOrigin {
    std::u16string hostHeader;
    std::u16string finalUrl;
};

std::optional<std::u16string> MetaRefreshOfFile(const std::u16string& filePath, const PageOrigin& origin)
{
    std::optional<std::string> bytes = ReadFileBytes(filePath);
    if (!bytes)
        return std::nullopt;
    return FindMetaRefreshTarget(ToLower(DecodeText(*bytes)), origin.hostHeader, origin.finalUrl);
}

BOOL Transfer(const std::u16string& url, const std::u16string& filePath, BOOL useProxy, const std::u16string& proxy,
    BOOL followMetaRefresh, std::uint64_t maximumBytes)
{
    // CopyBody counts on from this value, so each transfer, the second one of a meta refresh
    // included, has to start it at 0.
    CurrentDownloadBytes = 0;
    CurrentDownloadPath.Set({});
    InternetHandleLease internet(OpenInternetHandle(useProxy, proxy));
    if (!internet.Get())
        return FALSE;
    // Declared after the lease and so destroyed before it: a request is closed before the internet
    // handle it came from.
    RequestHandle request = OpenWithFallback(internet, url, proxy);
    if (!request)
        return FALSE;
    PageOrigin origin;
    if (followMetaRefresh) {
        origin.hostHeader = QueryText(request.get(), HTTP_QUERY_HOST | HTTP_QUERY_FLAG_REQUEST_HEADERS);
        origin.finalUrl = FinalUrl(request.get());
    }
    // A page searched for a refresh has to be a real 200 answer, so following one turns the checks
    // on even while SkipHttpHeaders is set.
    const bool checkHeaders = !SkipHttpHeaders || followMetaRefresh;
    if (!ResponseAccepted(request.get(), checkHeaders, maximumBytes))
        return FALSE;
    const bool stored = StoreBody(request.get(), filePath, maximumBytes);
    request.reset();
    if (!stored)
        return FALSE;
    if (!followMetaRefresh)
        return TRUE;
    std::optional<std::u16string> target = MetaRefreshOfFile(filePath, origin);
    // No refresh, or a stored file that cannot be read back, still counts as success, as the page
    // itself was stored.
    if (!target)
        return TRUE;
    // Calls Transfer and not DownloadUrlToFile, because this thread already holds the transfer
    // lock. Passing FALSE ends it after this hop, so two pages that refresh to each other cannot
    // loop.
    return Transfer(*target, filePath, useProxy, proxy, FALSE, maximumBytes);
}

} // namespace

void LoadDownloadSettings(const CSettingsStore& settings)
{
    const int timeoutSeconds = settings.GetInt(Setting::SpecialConnectionTimeout);
    // Seconds outside 1 to 3600 give the default, which also keeps the product small enough for an
    // int: at most 3600000.
    DownloadConnectTimeoutMs = (timeoutSeconds > 0 && timeoutSeconds <= 3600 ? timeoutSeconds : kDefaultConnectTimeoutSeconds) * 1000;
    const int bufferKB = settings.GetInt(Setting::SpecialDownloadBuffer);
    // Limited before the multiplication, so a huge setting cannot overflow: 64 gives 32 * 1024 =
    // 32768 bytes.
    DownloadChunkSize = bufferKB > 0 ? std::min(bufferKB, kMaximumChunkKB) * 1024 : kDefaultChunkSize;
    SkipHttpHeaders = settings.GetInt(Setting::SpecialDownloadSkipHeaders) != 0 ? TRUE : FALSE;
}

void ResetPreferDirectAccess()
{
    PreferDirectAccess = FALSE;
}

void CloseCachedInternetHandle()
{
    // The exchange hands the handle to one caller, so two calls at once do not both close it. No
    // transfer lock is taken, so call this between transfers.
    if (HINTERNET handle = CachedInternetHandle.exchange(nullptr))
        InternetCloseHandle(handle);
}

BOOL DownloadUrlToFile(std::u16string url, std::u16string filePath, BOOL useProxy, std::u16string proxy,
    BOOL followMetaRefresh, std::uint64_t maximumBytes)
{
    std::unique_lock transfer(g_transferMutex, std::try_to_lock);
    if (!transfer.owns_lock())
        return FALSE;
    return Transfer(url, filePath, useProxy, proxy, followMetaRefresh, maximumBytes);
}

std::thread DownloadUrlToFileAsync(std::u16string url, std::u16string filePath, HWND notifyWindow)
{
    AsyncDownloadRequest request { std::move(url), std::move(filePath), notifyWindow };
    return std::thread([request = std::move(request)] {
        const BOOL ok = DownloadUrlToFile(request.url, request.filePath, FALSE, u"", TRUE);
        // Posted, not sent, so this thread can end without an answer from the window, even while
        // the window's thread waits to join it.
        if (request.notifyWindow)
            PostMessage(request.notifyWindow, WM_USER_DOWNLOAD_DONE, ok ? 1 : 0, 0);
    });
}

std::optional<std::u16string> FindMetaRefreshTarget(std::u16string_view lowerText, std::u16string_view hostHeader,
    std::u16string_view finalUrl)
{
    constexpr std::u16string_view kRefreshForms[] = {
        u"http-equiv=refresh", u"http-equiv=\"refresh\"", u"http-equiv='refresh'" };
    if (std::none_of(std::begin(kRefreshForms), std::end(kRefreshForms),
            [&](std::u16string_view form) { return lowerText.find(form) != std::u16string_view::npos; }))
        return std::nullopt;
    // The mark that opens the content value also ends the address inside it; double quotes are
    // tried first.
    char16_t closingMark = u'"';
    std::size_t content = lowerText.find(u"content=\"");
    if (content == std::u16string_view::npos) {
        closingMark = u'\'';
        content = lowerText.find(u"content='");
    }
    if (content == std::u16string_view::npos)
        return std::nullopt;
    const std::size_t urlStart = lowerText.find(u"url=", content);
    if (urlStart == std::u16string_view::npos)
        return std::nullopt;
    const std::size_t targetStart = urlStart + 4;
    const std::size_t targetEnd = lowerText.find(closingMark, targetStart);
    if (targetEnd == std::u16string_view::npos)
        return std::nullopt;
    const std::u16string target = Trim(lowerText.substr(targetStart, targetEnd - targetStart));
    if (target.starts_with(u"http"))
        return target;
    if (target.starts_with(u"/"))
        return u"http://" + std::u16string(hostHeader) + target;
    // Any other target is relative to the page's directory: a final address ending in
    // /news/index.htm and the target today.htm give one ending in /news/today.htm.
    const std::size_t lastSlash = finalUrl.rfind(u'/');
    if (lastSlash == std::u16string_view::npos)
        return std::u16string(finalUrl) + u"/" + target;
    return std::u16string(finalUrl.substr(0, lastSlash)) + u"/" + target;
}
