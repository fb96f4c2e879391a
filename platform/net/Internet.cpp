/*
 * Fetches web resources with HTTP GET through libcurl and gives callers opaque handles, blocking
 * calls and a per-thread error code. Opening a session registers an object holding agent, proxy,
 * options and shared caches; opening a URL copies those options into a request and drives it until
 * the final response's headers are in. Later reads drive the same transfer further on the reader's
 * own thread, since no background thread exists here. Handles resolve through one mutex-guarded
 * table whose shared references keep an object alive while a call uses it. Closing a request
 * handle removes it from the table and wakes a read that is still waiting.
 */
#include "platform/net/Internet.h"

#include "platform/core/Strings.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// The handle table keys on this type; requests and internet handles derive from it.
struct InternetObject {
    // The virtual destructor also makes the type polymorphic, which the dynamic casts from table
    // entries to sessions and requests depend on.
    virtual ~InternetObject() = default;
};

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr long kMaximumRedirects = 10;
// How long one wait for network activity lasts before cancel flags and limits are checked.
constexpr int kPollSliceMs = 50;
constexpr DWORD kNoLimit = 0xFFFFFFFF;
constexpr long kMinimumCurlBuffer = 1024;
constexpr long kMaximumCurlBuffer = 512 * 1024;

// Written only by Fail, so a successful call leaves the previous error standing. It means
// something only straight after a failure, read on the thread that failed.
thread_local DWORD t_lastError = 0;

// Returns FALSE so that a caller can record the error and leave in one statement; functions
// returning bool use it the same way, while those returning handles call it and then return
// nullptr.
BOOL Fail(DWORD error)
{
    t_lastError = error;
    return FALSE;
}

// The one place where libcurl's results become this layer's errors; it also logs them.
DWORD TranslateCurlResult(CURLcode result, const char* detail)
{
    // The detail is the request's error buffer, which stays empty when libcurl had nothing to add;
    // the separator is then dropped as well.
    std::fprintf(stderr, "internet: %s (%d)%s%s\n", curl_easy_strerror(result), static_cast<int>(result),
        detail && *detail ? ": " : "", detail ? detail : "");
    switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION: return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return ERROR_INTERNET_SECURE_FAILURE;
    case CURLE_TOO_MANY_REDIRECTS: return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_ABORTED_BY_CALLBACK: return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR: return ERROR_INTERNET_CONNECTION_ABORTED;
    // Results without a case of their own end here, so the log line above is the only place that
    // still tells them apart.
    default: return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

void InitializeCurlOnce()
{
    // Sessions may be opened from several threads at once; call_once makes the latecomers wait
    // until the global setup has finished instead of racing past it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// prefix is lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    // Only the text is lowered, so a prefix with a capital letter would never match. The size test
    // comes first because std::equal reads as many characters from the text as the prefix has. The
    // cast to unsigned char keeps bytes above 127 from reaching tolower as negative values, which
    // is undefined.
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(),
            [](char prefixChar, char textChar) { return std::tolower(static_cast<unsigned char>(textChar)) == prefixChar; });
}

bool IsHttpUrl(std::string_view url)
{
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

// Returns a view into the argument, so the result is valid only as long as the underlying text. A
// line holding nothing but its CRLF comes back empty, which is how OnHeader recognises the end of
// a header block.
std::string_view TrimmedLine(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return line;
}

// A session holds one set as the template for its requests. InternetOpenUrl copies it, so a later
// change on the session reaches only requests opened afterwards.
struct Options {
    DWORD connectTimeoutMs = 60000;
    DWORD connectRetries = 1;
    DWORD receiveTimeoutMs = 60000;
    DWORD readBufferSize = 4096;
    // Borrowed, not owned: PumpOnce loads it on every round, so the flag must outlive each request
    // that carries the pointer.
    const std::atomic<BOOL>* cancelFlag = nullptr;
};

// The DNS and TLS-session caches of one internet handle, shared by its requests so a kept
// handle saves look-ups and handshakes. (Connections are not shared here, libcurl does not
// support that across threads; a session hands its finished requests' handles on instead.)
class CurlShare final {
public:
    CurlShare() : m_share(curl_share_init())
    {
        // Without a share object the session still works: Configure then leaves the share option
        // alone and each libcurl handle uses its own caches.
        if (!m_share)
            return;
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &CurlShare::Lock);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &CurlShare::Unlock);
        // The lock callbacks get this address back, so the object must stay where it was built;
        // that is why copying is deleted below.
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~CurlShare()
    {
        // Runs while m_locks still exists, which matters because libcurl calls the lock callbacks
        // during the clean-up.
        if (m_share)
            curl_share_cleanup(m_share);
    }
    CurlShare(const CurlShare&) = delete;
    CurlShare& operator=(const CurlShare&) = delete;

    CURLSH* Get() const { return m_share; }

private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        // Each kind of shared data has its own mutex, so a DNS look-up in one request does not
        // hold up another that is touching the TLS sessions. The remainder keeps the index inside
        // the array.
        static_cast<CurlShare*>(self)->m_locks[static_cast<std::size_t>(data) % CURL_LOCK_DATA_LAST].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self)
    {
        static_cast<CurlShare*>(self)->m_locks[static_cast<std::size_t>(data) % CURL_LOCK_DATA_LAST].unlock();
    }

    CURLSH* m_share;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_locks;
};

struct CurlEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The libcurl handles of one transfer. The multi handle holds the open connections, so a
// request that takes over the handles of a finished one reuses its connection to the server.
struct CurlHandles {
    // Declared first so that it is destroyed last: members die in reverse order, and the easy
    // handle has to be cleaned up before the multi handle.
    std::unique_ptr<CURLM, CurlMultiDeleter> multi;
    std::unique_ptr<CURL, CurlEasyDeleter> easy;
};

class InternetSession final : public InternetObject {
public:
    std::string agent;
    DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG;
    std::string proxy;
    // Requests hold this pointer too, so the caches outlive the session when its handle is closed
    // before theirs.
    std::shared_ptr<CurlShare> share = std::make_shared<CurlShare>();

    // The handles a finished request of this session left, as the handheld's session handle
    // keeps its connections; new ones when none are free (also for a second request running
    // at the same time).
    CurlHandles TakeHandles()
    {
        // Requests on different threads may start together. The pair is moved out under the lock,
        // so exactly one of them gets it and the others find null pointers.
        std::lock_guard lock(m_mutex);
        CurlHandles handles = std::move(m_idleHandles);
        m_idleHandles = {};
        return handles;
    }
    void KeepHandles(CurlHandles handles)
    {
        std::lock_guard lock(m_mutex);
        // One idle pair is enough for requests that follow each other. When two parallel requests
        // finish, the first pair is stored and the second is freed on return, along with its
        // connections.
        if (!m_idleHandles.multi)
            m_idleHandles = std::move(handles);
    }

    Options CopyOptions() const
    {
        // Returns a copy because another thread may change the options as soon as the lock is
        // released.
        std::lock_guard lock(m_mutex);
        return m_options;
    }
    template <typename Change>
    void ChangeOptions(Change change)
    {
        std::lock_guard lock(m_mutex);
        change(m_options);
    }

private:
    // Guards both the options and the idle handles; agent, proxy and access type need no lock
    // because InternetOpen fills them in before the session is registered.
    mutable std::mutex m_mutex;
    Options m_options;
    CurlHandles m_idleHandles;
};

// One GET, driven by libcurl's multi interface on the thread that opens or reads it.
// The body is held back (the transfer paused) once one read buffer's worth is waiting.
class InternetRequest final : public InternetObject {
public:
    InternetRequest(const Options& options, const std::shared_ptr<InternetSession>& session)
        : m_session(session), m_share(session->share), m_options(options)
    {
    }
    // The handles go back to the session for its next request. A transfer still running has
    // its connection closed as it is removed, so only whole responses leave one open.
    ~InternetRequest() override
    {
        // Start may have failed before both handles existed; there is then nothing to detach or
        // hand back.
        if (!m_multi || !m_easy)
            return;
        // The order matters: the transfer must leave the multi handle before its options are
        // wiped, and both must happen before another request can pick the pair up.
        curl_multi_remove_handle(m_multi.get(), m_easy.get());
        // The options point into this request: none may outlive it.
        curl_easy_reset(m_easy.get());
        // If the session is already gone, the pointers stay here and the member destructors free
        // them, the easy handle before the multi handle.
        if (std::shared_ptr<InternetSession> session = m_session.lock())
            session->KeepHandles({ std::move(m_multi), std::move(m_easy) });
    }

    bool Start(InternetSession& session, const std::string& url, const std::string& headers);
    // Runs the transfer until the final response's headers are in.
    bool WaitForHeaders();
    BOOL Read(void* buffer, DWORD bytesToRead, DWORD* bytesRead);

    void Abort()
    {
        // Called from the closing thread while another may be inside Read. The flag is set before
        // the wake-up so that the reader, once roused, finds it at the start of its next round.
        // Nothing clears it again.
        m_aborted = true;
        if (m_multi)
            curl_multi_wakeup(m_multi.get());
    }
    // A request's options, like its reads, belong to the thread that uses it.
    template <typename Change>
    void ChangeOptions(Change change)
    {
        change(m_options);
    }
    const Options& CurrentOptions() const { return m_options; }

    long StatusCode() const;
    std::string StatusText() const;
    const std::string& RawHeaders() const { return m_rawHeaders; }
    std::optional<std::string> ResponseHeader(std::string_view name) const;
    std::string EffectiveUrl() const;
    std::string HostHeader() const;

private:
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    bool Configure(const InternetSession& session, const std::string& url, const std::string& headers);
    // One round of the transfer: runs libcurl, then waits a slice for the network when
    // nothing happened. False with the thread's error set when the request must give up.
    bool PumpOnce();
    bool SilenceExceeded() const;
    void CollectFinished();
    std::size_t Available() const { return m_pending.size() - m_pendingOffset; }

    // Weak, so an open request does not keep a closed session alive; it is needed only to return
    // the handles.
    std::weak_ptr<InternetSession> m_session;
    // Declared before the easy handle, which uses them until it is cleaned up.
    std::shared_ptr<CurlShare> m_share;
    std::unique_ptr<curl_slist, CurlListDeleter> m_headerList;
    std::array<char, CURL_ERROR_SIZE> m_errorText {};
    std::unique_ptr<CURLM, CurlMultiDeleter> m_multi;
    std::unique_ptr<CURL, CurlEasyDeleter> m_easy;
    // This request's own copy. A new read buffer size changes how much body OnBody holds back, but
    // not libcurl's buffer, which Configure sets once at the start.
    Options m_options;
    std::atomic<bool> m_aborted { false };

    // Body bytes received but not yet read. Those before m_pendingOffset have already been handed
    // out, so the offset never passes the size; OnBody drops them once everything has been
    // consumed.
    std::string m_pending;
    std::size_t m_pendingOffset = 0;
    // Set when OnBody refused a chunk. The transfer then stands still until Read resumes it.
    bool m_paused = false;
    bool m_done = false;
    CURLcode m_result = CURLE_OK;
    bool m_bodyStarted = false;
    bool m_headersComplete = false;
    bool m_responseHasLocation = false;
    std::string m_rawHeaders;
    // Counts header lines and accepted body chunks. PumpOnce compares it before and after a round
    // to learn whether anything arrived.
    std::uint64_t m_activityCount = 0;
    SteadyClock::time_point m_lastActivity = SteadyClock::now();
};

bool InternetRequest::Start(InternetSession& session, const std::string& url, const std::string& headers)
{
    CurlHandles handles = session.TakeHandles();
    // A kept pair already carries open connections. Taking both or neither matters, as a
    // connection belongs to the multi handle and would not follow the easy handle alone.
    if (handles.multi && handles.easy) {
        m_multi = std::move(handles.multi);
        m_easy = std::move(handles.easy);
    } else {
        m_multi.reset(curl_multi_init());
        m_easy.reset(curl_easy_init());
    }
    if (!m_multi || !m_easy)
        return Fail(ERROR_INTERNET_OUT_OF_HANDLES);
    if (!Configure(session, url, headers))
        return Fail(ERROR_INTERNET_INVALID_URL);
    // This only queues the transfer; network traffic begins when WaitForHeaders first pumps it.
    if (curl_multi_add_handle(m_multi.get(), m_easy.get()) != CURLM_OK)
        return Fail(ERROR_INTERNET_INTERNAL_ERROR);
    return true;
}

bool InternetRequest::Configure(const InternetSession& session, const std::string& url, const std::string& headers)
{
    CURL* easy = m_easy.get();
    for (std::string_view rest = headers; !rest.empty();) {
        // Splits at either character, so a CRLF yields an empty piece between its two halves,
        // which is skipped below. When no break is left, npos is cut down to the remaining size
        // and the last line is taken whole.
        const std::size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
        const std::string line(TrimmedLine(rest.substr(0, end)));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (!line.empty())
            m_headerList.reset(curl_slist_append(m_headerList.release(), line.c_str()));
    }
    // The upper limit is applied while the value is still unsigned; otherwise 0xFFFFFFFF could
    // turn negative where long has 32 bits. A setting of 100 becomes 1024, 4096 stays, and
    // 0xFFFFFFFF becomes 524288.
    const long bufferSize = std::clamp<long>(static_cast<long>(std::min<DWORD>(m_options.readBufferSize, kMaximumCurlBuffer)),
        kMinimumCurlBuffer, kMaximumCurlBuffer);
    // Only these three settings decide the result, which Start reports as an invalid URL. The
    // redirect list matters as much as the first one: without it a server could send the transfer
    // on to another protocol.
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK
        && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
        && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaximumRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Requests run on whichever thread calls in, and libcurl must not use signals for its timeouts
    // in a program with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);   // a proxy's tunnel reply is no response
    curl_easy_setopt(easy, CURLOPT_USERAGENT, session.agent.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
        m_options.connectTimeoutMs == kNoLimit ? 0L : static_cast<long>(m_options.connectTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, bufferSize);
    // libcurl keeps this pointer, as it does the header list and the callback data set below; the
    // destructor resets the handle before any of them goes away.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorText.data());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &InternetRequest::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &InternetRequest::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headerList.get());
    if (m_share->Get())
        curl_easy_setopt(easy, CURLOPT_SHARE, m_share->Get());
    if (session.accessType == INTERNET_OPEN_TYPE_DIRECT)
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    else if (session.accessType == INTERNET_OPEN_TYPE_PROXY)
        curl_easy_setopt(easy, CURLOPT_PROXY, session.proxy.c_str());
    // INTERNET_OPEN_TYPE_PRECONFIG leaves the proxy unset: libcurl then reads the environment.
    return ok;
}

std::size_t InternetRequest::OnHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& request = *static_cast<InternetRequest*>(self);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    request.m_lastActivity = SteadyClock::now();
    ++request.m_activityCount;
    // Each response of a redirect chain starts over, so only the final one's headers stay.
    if (StartsWithNoCase(line, "http/")) {
        request.m_rawHeaders.clear();
        request.m_responseHasLocation = false;
    }
    if (StartsWithNoCase(line, "location:"))
        request.m_responseHasLocation = true;
    request.m_rawHeaders.append(line);
    if (TrimmedLine(line).empty()) {
        long code = 0;
        // The status line has been parsed by the time the blank line arrives, so the code belongs
        // to the block that just ended.
        curl_easy_getinfo(request.m_easy.get(), CURLINFO_RESPONSE_CODE, &code);
        // Mirrors what libcurl is about to do. A 301 with a Location is followed, so its headers
        // do not count as final; a 301 without one is the final answer, and so is a 304. Interim
        // replies such as 100 fail the test for 200 below and the wait goes on.
        const bool followed = code >= 300 && code < 400 && code != 304 && request.m_responseHasLocation;
        if (code >= 200 && !followed)
            request.m_headersComplete = true;
    }
    return length;
}

std::size_t InternetRequest::OnBody(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& request = *static_cast<InternetRequest*>(self);
    const std::size_t length = size * count;
    // The limit is tested before the chunk is added, so the buffer can exceed it by one chunk:
    // with a size of 4096, 4000 waiting bytes still accept 1024 more and reach 5024, and the next
    // chunk is refused. The minimum of 1 lets an empty buffer accept data even when the option is
    // 0; otherwise the transfer would pause for ever.
    if (request.Available() >= std::max<DWORD>(request.m_options.readBufferSize, 1)) {
        request.m_paused = true;
        // libcurl keeps the refused chunk and delivers it again after the transfer is resumed, so
        // nothing is lost and nothing may be stored here.
        return CURL_WRITEFUNC_PAUSE;
    }
    // Reuses the storage once the reader has caught up; bytes still unread are never moved.
    if (request.m_pendingOffset == request.m_pending.size()) {
        request.m_pending.clear();
        request.m_pendingOffset = 0;
    }
    request.m_pending.append(data, length);
    request.m_bodyStarted = true;
    // Body data can only belong to the final response, because libcurl does not pass on the body
    // of a redirect it follows.
    request.m_headersComplete = true;
    request.m_lastActivity = SteadyClock::now();
    ++request.m_activityCount;
    return length;
}

void InternetRequest::CollectFinished()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
        // The multi handle drives a single transfer, so a finished message is always this
        // request's. The result is copied at once because libcurl owns the message.
        if (message->msg == CURLMSG_DONE) {
            m_done = true;
            m_result = message->data.result;
        }
    }
}

bool InternetRequest::SilenceExceeded() const
{
    const Options& options = m_options;
    // Both 0 and 0xFFFFFFFF switch the limit off.
    if (options.receiveTimeoutMs == 0 || options.receiveTimeoutMs == kNoLimit)
        return false;
    // Until the first body byte, the connect time is allowed on top: with the defaults that is
    // 60000 + 60000 = 120000 ms of silence, and 60000 ms from then on. The 64-bit type keeps the
    // sum of two large DWORDs from wrapping.
    std::int64_t limit = options.receiveTimeoutMs;
    if (!m_bodyStarted && options.connectTimeoutMs != kNoLimit)
        limit += options.connectTimeoutMs;
    const auto silence = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - m_lastActivity);
    return silence.count() > limit;
}

bool InternetRequest::PumpOnce()
{
    // Checked at the start of each round, before libcurl runs, so a cancelled request does no
    // further work. The wait below lasts at most one slice, which bounds how long a raised cancel
    // flag goes unnoticed there.
    if (m_aborted || (m_options.cancelFlag && m_options.cancelFlag->load()))
        return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    const std::uint64_t activityBefore = m_activityCount;
    int running = 0;
    if (curl_multi_perform(m_multi.get(), &running) != CURLM_OK)
        return Fail(ERROR_INTERNET_INTERNAL_ERROR);
    CollectFinished();
    // Returns without waiting when something happened, so the caller can use the new data
    // immediately instead of sleeping through a slice first.
    if (m_done || m_activityCount != activityBefore)
        return true;
    if (SilenceExceeded()) {
        std::fprintf(stderr, "internet: no data for %u ms\n", static_cast<unsigned>(m_options.receiveTimeoutMs));
        return Fail(ERROR_INTERNET_TIMEOUT);
    }
    curl_multi_poll(m_multi.get(), nullptr, 0, kPollSliceMs, nullptr);
    return true;
}

bool InternetRequest::WaitForHeaders()
{
    m_lastActivity = SteadyClock::now();
    while (!m_headersComplete && !m_done) {
        if (!PumpOnce())
            return false;
    }
    // An error after the headers is not reported here: the open succeeds, and Read returns the
    // failure once the buffered bytes are used up.
    if (m_done && m_result != CURLE_OK && !m_headersComplete)
        return Fail(TranslateCurlResult(m_result, m_errorText.data()));
    return true;
}

BOOL InternetRequest::Read(void* buffer, DWORD bytesToRead, DWORD* bytesRead)
{
    auto* target = static_cast<char*>(buffer);
    std::size_t copied = 0;
    // Silence is counted from the moment the reader asks: the time the caller spends between
    // reads is not the server's.
    m_lastActivity = SteadyClock::now();
    // Loops until the request is filled or the body ends, so a short count means the end. With
    // 4096-byte reads, a 10000-byte body gives 4096, 4096, 1808 and then 0, each time with TRUE.
    while (copied < bytesToRead) {
        const std::size_t take = std::min<std::size_t>(Available(), bytesToRead - copied);
        std::memcpy(target + copied, m_pending.data() + m_pendingOffset, take);
        m_pendingOffset += take;
        copied += take;
        if (copied == bytesToRead)
            break;
        // Reached only with the buffer drained. This must come before pumping, since a paused
        // transfer delivers nothing and the wait would run into the timeout.
        if (m_paused) {
            // Cleared before resuming, not after: the resume can call OnBody, which may pause
            // again, and a later reset would wipe out that new pause.
            m_paused = false;
            curl_easy_pause(m_easy.get(), CURLPAUSE_CONT);   // may deliver the held-back data at once
            continue;
        }
        if (m_done) {
            if (m_result != CURLE_OK)
                return Fail(TranslateCurlResult(m_result, m_errorText.data()));
            break;
        }
        if (!PumpOnce())
            return FALSE;
    }
    *bytesRead = static_cast<DWORD>(copied);
    return TRUE;
}

long InternetRequest::StatusCode() const
{
    long code = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

std::string InternetRequest::StatusText() const
{
    // The stored block begins with the status line. In "HTTP/1.1 404 Not Found" the spaces at 8
    // and 12 frame the code, and the text starts at 13. HTTP/2 has no reason phrase, so the result
    // is then empty.
    const std::string_view headers = m_rawHeaders;
    const std::string_view statusLine = headers.substr(0, headers.find('\n'));
    const std::size_t codeStart = statusLine.find(' ');
    if (codeStart == std::string_view::npos)
        return {};
    const std::size_t textStart = statusLine.find(' ', codeStart + 1);
    return textStart == std::string_view::npos ? std::string() : std::string(TrimmedLine(statusLine.substr(textStart + 1)));
}

std::optional<std::string> InternetRequest::ResponseHeader(std::string_view name) const
{
    // The name must be lower case. The first matching line wins when a header is repeated.
    std::string_view rest = m_rawHeaders;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const std::size_t colon = line.find(':');
        // Requiring the colon right behind the name rules out longer names: for "content-type" it
        // must stand at position 12, so "Content-Type-Extra:" does not match.
        if (colon == name.size() && StartsWithNoCase(line, name))
            return std::string(TrimmedLine(line.substr(colon + 1)));
    }
    return std::nullopt;
}

std::string InternetRequest::EffectiveUrl() const
{
    char* url = nullptr;
    curl_easy_getinfo(m_easy.get(), CURLINFO_EFFECTIVE_URL, &url);
    // The string belongs to the libcurl handle, so it is copied. After redirects it is the address
    // of the last hop.
    return url ? std::string(url) : std::string();
}

std::string InternetRequest::HostHeader() const
{
    // Rebuilds the value from the effective URL, so after a redirect it names the final host. A
    // port is added only when the URL spells one out: "host:8080" keeps it, while a plain "host"
    // stays as it is.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, EffectiveUrl().c_str(), 0) != CURLUE_OK)
        return {};
    std::string host;
    char* part = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = part;
        // curl_url_get allocates each part, and the caller has to release it.
        curl_free(part);
    }
    if (curl_url_get(parsed.get(), CURLUPART_PORT, &part, 0) == CURLUE_OK) {
        host += std::string(":") + part;
        curl_free(part);
    }
    return host;
}

// --- The handle table ----------------------------------------------------------------------

std::mutex g_tableMutex;
// Holds one reference per open handle. A call in progress holds another, so erasing an entry does
// not destroy an object in use.
std::unordered_map<HINTERNET, std::shared_ptr<InternetObject>> g_objects;

HINTERNET Register(std::shared_ptr<InternetObject> object)
{
    // The object's address serves as the handle, and must be read before the pointer is moved into
    // the table. It stays unique while the object lives, but may come up again for a new object
    // after that.
    HINTERNET handle = object.get();
    std::lock_guard lock(g_tableMutex);
    g_objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<InternetObject> FindObject(HINTERNET handle)
{
    // The lock covers the look-up only. The returned reference keeps the object alive, so a long
    // read does not block calls on other handles.
    std::lock_guard lock(g_tableMutex);
    auto found = g_objects.find(handle);
    return found == g_objects.end() ? nullptr : found->second;
}

template <typename T>
std::shared_ptr<T> Find(HINTERNET handle)
{
    // Separates an unknown handle from one of the wrong kind, such as a session passed to a read,
    // and records a different error for each.
    std::shared_ptr<InternetObject> object = FindObject(handle);
    if (!object) {
        Fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (!typed)
        Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return typed;
}

// --- Results into the caller's buffer -----------------------------------------------------

BOOL WriteText(std::u16string_view text, void* buffer, DWORD* bufferLength)
{
    if (!bufferLength)
        return Fail(ERROR_INVALID_PARAMETER);
    // Lengths are in bytes and the two outcomes differ: a buffer that is too small gets the size
    // including the terminator, success the size without it. For "text/html" that is 20 needed and
    // 18 reported.
    const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    if (!buffer || *bufferLength < needed) {
        *bufferLength = needed;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    const char16_t terminator = 0;
    // Copied bytewise because the caller's buffer is untyped and need not be aligned for char16_t.
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    std::memcpy(static_cast<char*>(buffer) + text.size() * sizeof(char16_t), &terminator, sizeof terminator);
    *bufferLength = needed - sizeof(char16_t);
    return TRUE;
}

BOOL WriteNumber(DWORD value, void* buffer, DWORD* bufferLength)
{
    if (!bufferLength)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!buffer || *bufferLength < sizeof(DWORD)) {
        *bufferLength = sizeof(DWORD);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, &value, sizeof value);
    *bufferLength = sizeof value;
    return TRUE;
}

std::optional<DWORD> ParseNumber(std::string_view text)
{
    std::optional<std::int64_t> value = ParseLeadingInteger(FromBytes(text));
    // Values that do not fit a DWORD count as absent instead of being cut off; 5000000000 gives
    // nothing, while 4294967295 still passes.
    if (!value || *value < 0 || *value > 0xFFFFFFFFLL)
        return std::nullopt;
    return static_cast<DWORD>(*value);
}

// The DWORD option of an option number; nullptr for an unknown one.
DWORD* OptionField(Options& options, DWORD option)
{
    switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: return &options.connectTimeoutMs;
    case INTERNET_OPTION_CONNECT_RETRIES: return &options.connectRetries;
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT: return &options.receiveTimeoutMs;
    case INTERNET_OPTION_READ_BUFFER_SIZE: return &options.readBufferSize;
    default: return nullptr;
    }
}

// The text of a proxy handle's proxy, or nothing when it names no host.
std::optional<std::string> ProxyText(std::u16string_view proxy)
{
    // A trailing colon is taken as a missing port: "host:" becomes "host". Both ":8080" and a lone
    // ":" name no host and give nothing.
    std::string text = ToUtf8(Trim(proxy));
    if (!text.empty() && text.back() == ':')
        text.pop_back();
    if (text.empty() || text.front() == ':')
        return std::nullopt;
    return text;
}

} // namespace

HINTERNET InternetOpen(std::u16string_view agent, DWORD accessType, std::u16string_view proxy,
    std::u16string_view /*proxyBypass*/, DWORD /*flags*/)
{
    // Has to come before the session is built, because its constructor already creates a libcurl
    // share object.
    InitializeCurlOnce();
    if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT
        && accessType != INTERNET_OPEN_TYPE_PROXY) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto session = std::make_shared<InternetSession>();
    session->agent = ToUtf8(agent);
    session->accessType = accessType;
    if (accessType == INTERNET_OPEN_TYPE_PROXY) {
        std::optional<std::string> proxyText = ProxyText(proxy);
        if (!proxyText) {
            Fail(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        session->proxy = std::move(*proxyText);
    }
    return Register(std::move(session));
}

void InternetPrepareProcess()
{
    // Lets the process do libcurl's global setup ahead of the first InternetOpen, for instance
    // before it starts other threads. Calling it again has no effect.
    InitializeCurlOnce();
}

BOOL InternetSetOption(HINTERNET handle, DWORD option, const void* buffer, DWORD bufferLength)
{
    std::shared_ptr<InternetObject> object = FindObject(handle);
    if (!object)
        return Fail(ERROR_INVALID_HANDLE);
    // A throwaway set, used only to learn whether the option number is known, so the change below
    // can dereference the field without a check.
    Options probe;
    if (!OptionField(probe, option))
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    if (!buffer || bufferLength != sizeof(DWORD))
        return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
    DWORD value = 0;
    std::memcpy(&value, buffer, sizeof value);
    const auto change = [&](Options& options) { *OptionField(options, option) = value; };
    // A session applies the change under its lock. A request has none, so its options may be set
    // only by the thread that also reads it.
    if (auto session = std::dynamic_pointer_cast<InternetSession>(object))
        session->ChangeOptions(change);
    else if (auto request = std::dynamic_pointer_cast<InternetRequest>(object))
        request->ChangeOptions(change);
    return TRUE;
}

BOOL InternetQueryOption(HINTERNET handle, DWORD option, void* buffer, DWORD* bufferLength)
{
    std::shared_ptr<InternetObject> object = FindObject(handle);
    if (!object)
        return Fail(ERROR_INVALID_HANDLE);
    auto request = std::dynamic_pointer_cast<InternetRequest>(object);
    if (option == INTERNET_OPTION_URL) {
        if (!request)
            return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        // The URL went out as UTF-8, so it comes back as UTF-8 (headers are bytes, below).
        return WriteText(DecodeText(request->EffectiveUrl()), buffer, bufferLength);
    }
    // The session cast cannot fail here, as the table holds only sessions and requests.
    Options options = request ? request->CurrentOptions()
                              : std::dynamic_pointer_cast<InternetSession>(object)->CopyOptions();
    DWORD* field = OptionField(options, option);
    if (!field)
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    return WriteNumber(*field, buffer, bufferLength);
}

HINTERNET InternetOpenUrl(HINTERNET internet, std::u16string_view url, std::u16string_view headers,
    DWORD /*flags*/, DWORD_PTR /*context*/)
{
    std::shared_ptr<InternetSession> session = Find<InternetSession>(internet);
    if (!session)
        return nullptr;
    // libcurl refuses a blank in a URL, which enclosure addresses often carry; like the
    // handheld's client we send it encoded.
    const std::string narrowUrl = ToUtf8(Replaced(url, u" ", u"%20"));
    if (!IsHttpUrl(narrowUrl)) {
        Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return nullptr;
    }
    // One snapshot serves all attempts, so a change made meanwhile by another thread does not
    // split them.
    const Options options = session->CopyOptions();
    const std::string narrowHeaders = ToUtf8(headers);
    // Counts attempts in total, not repeats after the first: 0 and 1 both mean a single try, and
    // 50 is cut to 10.
    const DWORD attempts = std::clamp<DWORD>(options.connectRetries, 1, 10);
    for (DWORD attempt = 1; attempt <= attempts; ++attempt) {
        // Each attempt gets a fresh request. The failed one is destroyed at the end of the loop
        // body and returns its libcurl handles, so the next attempt can pick them up.
        auto request = std::make_shared<InternetRequest>(options, session);
        if (!request->Start(*session, narrowUrl, narrowHeaders))
            return nullptr;
        if (request->WaitForHeaders())
            return Register(std::move(request));
        // Only a refused or failed connection is worth repeating. Timeouts, name errors and
        // cancellation end the loop, and their error code stays in place for the caller.
        if (InternetLastError() != ERROR_INTERNET_CANNOT_CONNECT)
            break;
    }
    return nullptr;
}

BOOL HttpQueryInfo(HINTERNET handle, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD* index)
{
    std::shared_ptr<InternetRequest> request = Find<InternetRequest>(handle);
    if (!request)
        return FALSE;
    // One value is offered per header, so asking for a second one ends an enumeration with "not
    // found".
    if (index && *index != 0)
        return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    const bool asNumber = (infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
    const bool ofRequest = (infoLevel & HTTP_QUERY_FLAG_REQUEST_HEADERS) != 0;
    std::optional<std::string> answer;
    // The low 16 bits select the item; the flags tested above are masked off.
    switch (infoLevel & 0xFFFF) {
    case HTTP_QUERY_STATUS_CODE:
        if (!ofRequest && request->StatusCode() > 0)
            answer = std::to_string(request->StatusCode());
        break;
    case HTTP_QUERY_STATUS_TEXT: if (!ofRequest) answer = request->StatusText(); break;
    case HTTP_QUERY_RAW_HEADERS_CRLF: if (!ofRequest) answer = request->RawHeaders(); break;
    case HTTP_QUERY_CONTENT_TYPE: if (!ofRequest) answer = request->ResponseHeader("content-type"); break;
    case HTTP_QUERY_CONTENT_LENGTH: if (!ofRequest) answer = request->ResponseHeader("content-length"); break;
    case HTTP_QUERY_LOCATION: if (!ofRequest) answer = request->ResponseHeader("location"); break;
    case HTTP_QUERY_HOST: if (ofRequest) answer = request->HostHeader(); break;
    default: break;
    }
    // An empty status text is a valid answer, as with HTTP/2, while any other empty value counts
    // as a missing header.
    if (!answer || (answer->empty() && (infoLevel & 0xFFFF) != HTTP_QUERY_STATUS_TEXT))
        return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    if (!asNumber)
        return WriteText(FromBytes(*answer), buffer, bufferLength);
    std::optional<DWORD> number = ParseNumber(*answer);
    if (!number)
        return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    return WriteNumber(*number, buffer, bufferLength);
}

BOOL InternetReadFile(HINTERNET handle, void* buffer, DWORD bytesToRead, DWORD* bytesRead)
{
    // Zeroed before anything can fail, so a caller that looks only at the count never sees a stale
    // one.
    if (bytesRead)
        *bytesRead = 0;
    std::shared_ptr<InternetRequest> request = Find<InternetRequest>(handle);
    if (!request)
        return FALSE;
    // A null buffer is accepted for a read of zero bytes, which copies nothing and succeeds.
    if (!bytesRead || (!buffer && bytesToRead > 0))
        return Fail(ERROR_INVALID_PARAMETER);
    return request->Read(buffer, bytesToRead, bytesRead);
}

BOOL InternetCloseHandle(HINTERNET handle)
{
    // Declared outside the locked block so that the last reference is dropped after the table is
    // unlocked; destroying a request can close connections, and other threads need not wait for
    // that.
    std::shared_ptr<InternetObject> object;
    {
        std::lock_guard lock(g_tableMutex);
        auto found = g_objects.find(handle);
        if (found == g_objects.end())
            return Fail(ERROR_INVALID_HANDLE);
        object = std::move(found->second);
        g_objects.erase(found);
    }
    // A read on another thread holds its own reference; it sees the abort and lets go.
    if (auto request = std::dynamic_pointer_cast<InternetRequest>(object))
        request->Abort();
    return TRUE;
}

DWORD InternetLastError()
{
    return t_lastError;
}

BOOL InternetSetCancelFlag(HINTERNET handle, const std::atomic<BOOL>* cancelFlag)
{
    std::shared_ptr<InternetObject> object = FindObject(handle);
    if (!object)
        return Fail(ERROR_INVALID_HANDLE);
    // Only the pointer is stored. On a session it applies to requests opened later, on a request
    // from its next round; nullptr removes the flag.
    const auto change = [&](Options& options) { options.cancelFlag = cancelFlag; };
    if (auto session = std::dynamic_pointer_cast<InternetSession>(object))
        session->ChangeOptions(change);
    else if (auto request = std::dynamic_pointer_cast<InternetRequest>(object))
        request->ChangeOptions(change);
    return TRUE;
}

std::optional<DWORD> HttpQueryNumber(HINTERNET request, DWORD infoLevel)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    // Every failure, from a bad handle to a header that is no number, becomes an empty result;
    // InternetLastError still tells which it was.
    if (!HttpQueryInfo(request, infoLevel | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr))
        return std::nullopt;
    return value;
}
