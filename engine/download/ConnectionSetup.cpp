/*
 * Brings up the network connection for a download run and works out which proxy applies to it.
 * PrepareConnection reads the settings, tries a short ConnectSync first, and dials through
 * ConnectAsync only when the settings allow it. Dialling runs on a status thread that holds the
 * connection handle and follows its state while the caller polls, so the two share the handle, the
 * connected flag and the proxy answer. After PrepareConnection returns TRUE, ReleaseConnection
 * must follow to end that thread; after FALSE there is nothing to release.
 */
#include "engine/download/ConnectionSetup.h"

#include "engine/system/SettingsStore.h"
#include "engine/download/HttpDownload.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace {

constexpr DWORD kApiReadyWaitMs = 2000;
constexpr DWORD kQuickConnectWaitMs = 1000;
constexpr ULONG kQuickConnectLatencyMs = 4000;
constexpr int kConnectPollMs = 500;
// How often the status thread looks at its connection between stop checks.
constexpr int kWatchSliceMs = 100;

CONNMGR_CONNECTIONINFO ConnectionRecord(const ConnMgrIdentifier& destination, BOOL useProxy)
{
    CONNMGR_CONNECTIONINFO info;
    info.dwFlags = useProxy ? CONNMGR_FLAG_PROXY_HTTP : 0;
    info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
    info.guidDestNet = destination;
    return info;
}

} // namespace

// --- Stop event ------------------------------------------------------------------------------

void CConnectionManager::StopEvent::Set()
{
    {
        // The flag changes under the mutex, so a waiter cannot miss it between testing the flag
        // and going to sleep.
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_changed.notify_all();
}

void CConnectionManager::StopEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

// Returns TRUE when a stop was set, including one set before the call, because the flag is tested
// before sleeping. The flag is cleared on the way out, so each Set ends one wait.
bool CConnectionManager::StopEvent::WaitFor(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    const bool set = m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_set; });
    m_set = false;
    return set;
}

// --- Connecting ------------------------------------------------------------------------------

CConnectionManager::~CConnectionManager()
{
    StopStatusThread();
}

HRESULT CConnectionManager::ConnectSync(std::u16string_view newUrl, BOOL withProxy)
{
    connected = FALSE;
    HANDLE ready = ConnMgrApiReadyEvent();
    if (!ready)
        return E_FAIL;
    const DWORD readyWait = WaitForSingleObject(ready, kApiReadyWaitMs);
    // Closed before the wait result is examined, so a timeout releases the handle too.
    CloseHandle(ready);
    if (readyWait != WAIT_OBJECT_0)
        return E_FAIL;
    HRESULT result = MapUrl(newUrl);
    useProxy = withProxy;
    if (FAILED(result))
        return result;
    CONNMGR_CONNECTIONINFO info = ConnectionRecord(destination, withProxy);
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET | CONNMGR_PARAM_MAXCONNLATENCY;
    info.ulMaxConnLatency = kQuickConnectLatencyMs;
    HANDLE handle = nullptr;
    result = ConnMgrEstablishConnection(&info, &handle);
    if (FAILED(result))
        return result;
    const DWORD wait = WaitForSingleObject(handle, kQuickConnectWaitMs);
    if (wait == WAIT_OBJECT_0) {
        DWORD status = CONNMGR_STATUS_UNKNOWN;
        // 1 passes SUCCEEDED but is not S_OK. PrepareConnection compares with S_OK, so a signalled
        // request that is not connected counts as a failed probe.
        result = 1;
        if (SUCCEEDED(ConnMgrConnectionStatus(handle, &status)) && status == CONNMGR_STATUS_CONNECTED) {
            ReadProxyConfig(handle);
            connected = TRUE;
            result = S_OK;
        }
    } else if (wait == WAIT_TIMEOUT) {
        result = E_FAIL;
    }
    // The probe keeps no handle and starts no thread: once this request is given back, nothing
    // here updates connected until the next attempt.
    ConnMgrReleaseConnection(handle, FALSE);
    return result;
}

HRESULT CConnectionManager::ConnectAsync(std::u16string_view newUrl, BOOL /*withProxy*/)
{
    // The dialled request never asks for a proxy path, whatever the caller wants.
    if (StartStatusThread(newUrl, FALSE) != S_OK)
        return E_FAIL;
    // A timeout of 10000 gives 10000 / 500 + 1 = 21 polls, about 10.5 seconds. Zero or a negative
    // timeout still gives one poll.
    const int polls = std::max(DownloadConnectTimeoutMs.load(), 0) / kConnectPollMs + 1;
    DWORD status = CONNMGR_STATUS_UNKNOWN;
    for (int poll = 0; poll < polls; ++poll) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kConnectPollMs));
        status = PollStatus();
        // Connected counts once the status thread has handled it, so its proxy answer is in.
        if (status == CONNMGR_STATUS_CONNECTED && connected)
            return S_OK;
        // UNKNOWN must not end the loop, since PollStatus also returns it while the status thread
        // has not stored its handle yet. A final state such as disconnected ends the wait early.
        if (status != CONNMGR_STATUS_UNKNOWN && status != CONNMGR_STATUS_WAITINGCONNECTION
            && status != CONNMGR_STATUS_CONNECTED)
            break;
    }
    return E_FAIL;
}

DWORD CConnectionManager::PollStatus()
{
    DWORD status = CONNMGR_STATUS_UNKNOWN;
    // The member is read once into a local, so the null test and the query use the same handle
    // even if the status thread clears the member in between.
    if (HANDLE handle = connection; !handle || FAILED(ConnMgrConnectionStatus(handle, &status)))
        return CONNMGR_STATUS_UNKNOWN;
    return status;
}

HRESULT CConnectionManager::StartStatusThread(std::u16string_view newUrl, BOOL withProxy)
{
    const HRESULT result = MapUrl(newUrl);
    useProxy = withProxy;
    if (FAILED(result))
        return result;
    // The earlier thread has to be joined first, because assigning to a std::thread that is still
    // joinable terminates the program. The Reset then drops a stop request that a thread which had
    // already ended never consumed.
    StopStatusThread();
    stopEvent.Reset();
    try {
        statusThread = std::thread(&CConnectionManager::StatusThreadMain, this);
    } catch (const std::system_error&) {
        return E_FAIL;
    }
    return result;
}

// Does nothing when no thread is joinable, so repeated calls and the destructor can use it freely.
// It must not be called on the status thread, which would be joining itself.
HRESULT CConnectionManager::StopStatusThread()
{
    if (statusThread.joinable()) {
        stopEvent.Set();
        statusThread.join();
    }
    return S_OK;
}

// Without a new URL the stored one is mapped again. The result lands in destination, which both
// kinds of connection request read, so mapping comes before either.
HRESULT CConnectionManager::MapUrl(std::optional<std::u16string_view> newUrl)
{
    if (newUrl)
        url = std::u16string(*newUrl);
    return ConnMgrMapURL(url, &destination, nullptr);
}

BOOL CConnectionManager::ReadProxyConfig(HANDLE connectionHandle)
{
    PROXY_CONFIG answer;
    const HRESULT result = ConnMgrProviderMessage(connectionHandle, &IID_ConnPrv_Proxy, nullptr, 0, 0,
        reinterpret_cast<BYTE*>(&answer), sizeof answer);
    // No proxy credentials stay in memory.
    std::fill(std::begin(answer.szUsername), std::end(answer.szUsername), u'\0');
    std::fill(std::begin(answer.szPassword), std::end(answer.szPassword), u'\0');
    const bool found = SUCCEEDED(result) && answer.dwType == CONNMGR_PROXY_TYPE_HTTP;
    {
        std::lock_guard lock(proxyMutex);
        // A failed query or another proxy type stores an empty record, so the server of an earlier
        // connection does not linger. The record is written before hasProxy is raised.
        proxyConfig = found ? answer : PROXY_CONFIG {};
    }
    hasProxy = found ? TRUE : FALSE;
    return hasProxy;
}

std::u16string CConnectionManager::ProxyServer() const
{
    std::lock_guard lock(proxyMutex);
    return std::u16string(proxyConfig.szProxyServer);
}

// --- The status thread ---------------------------------------------------------------------

void CConnectionManager::StatusThreadMain()
{
    CONNMGR_CONNECTIONINFO info = ConnectionRecord(destination, useProxy);
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    info.ulMaxConnLatency = static_cast<ULONG>(std::max(DownloadConnectTimeoutMs.load(), 0));
    HANDLE handle = nullptr;
    if (FAILED(ConnMgrEstablishConnection(&info, &handle))) {
        OnFailed();
        cacheOnRelease = FALSE;
    } else {
        connection = handle;
        OnStart();
        WatchConnection();
    }
    OnThreadEnd();
    // The exchange empties the member before the release, so later polls find null. OnThreadEnd
    // has already lowered connected by then.
    if (HANDLE held = connection.exchange(nullptr))
        ConnMgrReleaseConnection(held, cacheOnRelease);
}

// Runs until the handle fails, a status ends the connection or a stop is set. A signalled handle
// is read and checked again at once; the stop event is looked at only when no status is pending,
// and its wait also paces the loop.
void CConnectionManager::WatchConnection()
{
    while (true) {
        const DWORD wait = WaitForSingleObject(connection, 0);
        if (wait == WAIT_FAILED)
            return;
        if (wait == WAIT_OBJECT_0) {
            DWORD status = CONNMGR_STATUS_UNKNOWN;
            const HRESULT query = ConnMgrConnectionStatus(connection, &status);
            lastStatus = SUCCEEDED(query) ? static_cast<HRESULT>(status) : query;
            if (FAILED(query) || OnStatus(status) != S_OK)
                return;
            continue;
        }
        if (stopEvent.WaitFor(kWatchSliceMs))
            return;
    }
}

HRESULT CConnectionManager::OnStatus(DWORD status)
{
    // The failure codes share the DISCONNECTED bit: a plain 0x20 is an orderly end and lets the
    // connection be cached on release, while 0x21, connection failed, goes to OnFailed uncached.
    // Both return E_FAIL, which ends the watch.
    if (status & CONNMGR_STATUS_DISCONNECTED) {
        cacheOnRelease = status == CONNMGR_STATUS_DISCONNECTED ? TRUE : FALSE;
        return status == CONNMGR_STATUS_DISCONNECTED ? OnDisconnected() : OnFailed();
    }
    if (status == CONNMGR_STATUS_CONNECTED)
        return OnConnected();
    if (status & CONNMGR_STATUS_WAITINGCONNECTION)
        return OnWaiting();
    return S_OK;
}

HRESULT CConnectionManager::OnStart()
{
    return S_OK;
}

HRESULT CConnectionManager::OnFailed()
{
    return E_FAIL;
}

HRESULT CConnectionManager::OnConnected()
{
    // The proxy answer is in before anyone can see the connection as up.
    ReadProxyConfig(connection);
    connected = TRUE;
    return S_OK;
}

HRESULT CConnectionManager::OnDisconnected()
{
    connected = FALSE;
    return E_FAIL;
}

HRESULT CConnectionManager::OnWaiting()
{
    return S_OK;
}

// Runs on every way out of the thread, so a lost or failed connection shows up as connected being
// FALSE, which IsConnected reports to the run.
HRESULT CConnectionManager::OnThreadEnd()
{
    connected = FALSE;
    return S_OK;
}

// --- Around a run ----------------------------------------------------------------------------

std::u16string JoinProxy(const std::u16string& address, const std::u16string& port)
{
    // "proxy" and "8080" give "proxy:8080". A port without an address gives an empty text, meaning
    // no proxy.
    if (address.empty())
        return {};
    return port.empty() ? address : address + u":" + port;
}

namespace {

// The connection's proxy replaces the settings'; a server text without a port keeps the
// port of the settings.
void TakeConnectionProxy(const CConnectionManager& connection, BOOL& useProxy, std::u16string& proxyAddress,
    std::u16string& proxyPort)
{
    useProxy = connection.hasProxy;
    if (!useProxy) {
        proxyAddress.clear();
        proxyPort.clear();
        return;
    }
    proxyAddress = connection.ProxyServer();
    // "proxy:3128" becomes address "proxy" and port "3128". The port is copied out first because
    // the resize cuts it off.
    const std::size_t colon = proxyAddress.rfind(u':');
    if (colon != std::u16string::npos) {
        proxyPort = proxyAddress.substr(colon + 1);
        proxyAddress.resize(colon);
    }
}

} // namespace

BOOL PrepareConnection(CConnectionManager& connection, BOOL& useProxy, std::u16string& proxyAddress,
    std::u16string& proxyPort)
{
    CSettingsStore settings;
    OpenProductSettings(settings);
    useProxy = settings.GetInt(Setting::SettingsUseProxy) != 0 ? TRUE : FALSE;
    proxyAddress = settings.GetString(Setting::SettingsProxyAddress);
    proxyPort = settings.GetString(Setting::SettingsProxyPort);
    connection.useConnectionManager = settings.GetInt(Setting::SettingsUseCM) != 0 ? TRUE : FALSE;
    connection.connected = FALSE;
    connection.alreadyConnected = FALSE;
    // Without the connection manager the connection is taken as up, and the proxy from the
    // settings stays in force.
    if (!connection.useConnectionManager) {
        connection.connected = TRUE;
        return TRUE;
    }
    // The program's own proxy is this platform's proxy set-up; the connection reports it back.
    ConnMgrConfigureProxy(useProxy ? JoinProxy(proxyAddress, proxyPort) : std::u16string());
    if (connection.ConnectSync(kConnectionProbeUrl, TRUE) == S_OK) {
        connection.alreadyConnected = TRUE;
    } else {
        if (settings.GetInt(Setting::SettingsUseAutoConnect) == 0)
            return FALSE;
        if (connection.ConnectAsync(kConnectionProbeUrl, TRUE) != S_OK) {
            // Nobody releases a connection that never came up; its watch would go on idle.
            connection.StopStatusThread();
            return FALSE;
        }
    }
    TakeConnectionProxy(connection, useProxy, proxyAddress, proxyPort);
    return TRUE;
}

BOOL ReleaseConnection(CConnectionManager& connection)
{
    // Only a dialled connection has a status thread to stop. One that was already up, or that
    // bypasses the manager, is left alone and its connected flag stays TRUE.
    if (connection.useConnectionManager && !connection.alreadyConnected) {
        connection.StopStatusThread();
        connection.connected = FALSE;
    }
    return TRUE;
}

// Can turn FALSE during a run only for a dialled connection, as no thread watches the other kinds.
BOOL IsConnected(const CConnectionManager& connection)
{
    return connection.connected;
}
