/*
 * Answers connection requests by polling the network state rather than by dialling.
 * ConnMgrEstablishConnection puts a ConnectionRequest behind a handle, and the later calls find it
 * again through FindRequest, which turns away handles of other objects. A request looks at the
 * installed probe when it is created, waited for or asked for its status; no background thread
 * watches the network. The probe and the configured proxy are shared by all requests, while status
 * and signal belong to each request alone.
 */
#include "platform/net/ConnectionManager.h"

#include "platform/core/Strings.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Waiting ignores the timeout and uses nothing up, so every wait on this handle succeeds at once.
class ReadyEvent final : public KernelObject {
public:
    DWORD Wait(DWORD) override { return WAIT_OBJECT_0; }
};

class InterfaceProbe final : public NetworkStateProbe {
public:
    bool IsNetworkUp() const override
    {
        ifaddrs* interfaces = nullptr;
        // A failed query counts as no network, and there is no list to free in that case.
        if (getifaddrs(&interfaces) != 0)
            return false;
        const bool up = HasNonLoopbackInterfaceUp(interfaces);
        freeifaddrs(interfaces);
        return up;
    }
};

const InterfaceProbe g_interfaceProbe;
// Atomic, so that a probe can be exchanged while other threads refresh their requests. It does not
// own the probe, which must outlive every use.
std::atomic<const NetworkStateProbe*> g_probe { &g_interfaceProbe };

// Guards g_configuredProxy; held just long enough to copy or replace the text.
std::mutex g_proxyMutex;
std::u16string g_configuredProxy;

// A connection request: signalled whenever the status it last reported has changed.
class ConnectionRequest final : public KernelObject {
public:
    // The first refresh always moves the status away from CONNMGR_STATUS_UNKNOWN and so sets the
    // signal: the first wait on a new request returns at once, with or without a network.
    ConnectionRequest()
    {
        std::lock_guard lock(m_mutex);
        Refresh();
    }

    // Behaves like an auto-reset event: a successful wait uses up the signal, so one change wakes
    // one waiter. Changes that come and go between two looks are not noticed.
    DWORD Wait(DWORD milliseconds) override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (true) {
            {
                // The lock ends with this block, before the sleep, so Status and other waiters are
                // not held up.
                std::lock_guard lock(m_mutex);
                Refresh();
                if (m_signalled) {
                    m_signalled = false;
                    return WAIT_OBJECT_0;
                }
            }
            const auto now = std::chrono::steady_clock::now();
            // Tested after the look at the network, so a wait of 0 ms still reports a pending
            // change.
            if (milliseconds != INFINITE && now >= deadline)
                return WAIT_TIMEOUT;
            auto pause = std::chrono::milliseconds(kNetworkPollMs);
            // The cast cuts off fractions, so one millisecond is added to wake past the deadline
            // instead of spinning just before it: 50.4 ms left gives a pause of 51 ms, 300 ms left
            // gives the full 200.
            if (milliseconds != INFINITE)
                pause = std::min(pause, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1));
            std::this_thread::sleep_for(pause);
        }
    }

    // Leaves the signal alone, so a change first noticed here still wakes the next wait.
    DWORD Status()
    {
        std::lock_guard lock(m_mutex);
        Refresh();
        return m_status;
    }

private:
    // The caller holds m_mutex.
    void Refresh()
    {
        // Without a network the history decides: a request that was never up reports waiting, one
        // that was up reports disconnected. Down, up, down gives 0x40, 0x10, 0x20, and each step
        // sets the signal.
        const bool up = g_probe.load()->IsNetworkUp();
        DWORD status = CONNMGR_STATUS_WAITINGCONNECTION;
        if (up)
            status = CONNMGR_STATUS_CONNECTED;
        else if (m_everConnected)
            status = CONNMGR_STATUS_DISCONNECTED;
        m_everConnected = m_everConnected || up;
        if (status != m_status) {
            m_status = status;
            m_signalled = true;
        }
    }

    std::mutex m_mutex;
    DWORD m_status = CONNMGR_STATUS_UNKNOWN;
    bool m_signalled = false;
    bool m_everConnected = false;
};

// Null for an unknown handle and for a handle of another kind, such as the ready event. The shared
// pointer keeps the request alive during a call even if its handle is closed meanwhile.
std::shared_ptr<ConnectionRequest> FindRequest(HANDLE connection)
{
    return std::dynamic_pointer_cast<ConnectionRequest>(FindHandle(connection));
}

bool IsHttpUrl(std::u16string_view url)
{
    const std::u16string lower = ToLower(url.substr(0, 8));
    return lower.starts_with(u"http://") || lower.starts_with(u"https://");
}

template <std::size_t N>
void CopyText(char16_t (&field)[N], std::u16string_view text)
{
    // Leaves room for the terminator: a 32-character field takes at most 31 characters, and longer
    // text is cut.
    const std::size_t count = std::min(text.size(), N - 1);
    std::copy_n(text.begin(), count, field);
    field[count] = 0;
}

std::u16string EnvironmentProxy(std::u16string* user, std::u16string* password)
{
    for (const char* name : { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY" }) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::u16string server = ProxyServerOfEnvironmentValue(value, user, password);
        if (!server.empty())
            return server;
    }
    return {};
}

} // namespace

HANDLE ConnMgrApiReadyEvent()
{
    return OpenHandle(std::make_shared<ReadyEvent>());
}

HRESULT ConnMgrMapURL(std::u16string_view url, ConnMgrIdentifier* destination, DWORD* index)
{
    if (!destination || !IsHttpUrl(url))
        return E_INVALIDARG;
    *destination = IID_DestNetInternet;
    if (index)
        *index = 0;
    return S_OK;
}

HRESULT ConnMgrEstablishConnection(const CONNMGR_CONNECTIONINFO* info, HANDLE* connection)
{
    // Only requests that name the internet destination and mark that field as set in dwParams are
    // taken; on failure the caller's handle is not written.
    if (!info || !connection || info->cbSize != sizeof(CONNMGR_CONNECTIONINFO)
        || !(info->dwParams & CONNMGR_PARAM_GUIDDESTNET) || !(info->guidDestNet == IID_DestNetInternet))
        return E_INVALIDARG;
    *connection = OpenHandle(std::make_shared<ConnectionRequest>());
    return S_OK;
}

HRESULT ConnMgrConnectionStatus(HANDLE connection, DWORD* status)
{
    std::shared_ptr<ConnectionRequest> request = FindRequest(connection);
    if (!request || !status)
        return E_INVALIDARG;
    *status = request->Status();
    return S_OK;
}

HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG /*cache*/)
{
    // Checked before closing, so a handle that is not a connection request is refused and stays
    // open.
    if (!FindRequest(connection))
        return E_INVALIDARG;
    CloseHandle(connection);
    return S_OK;
}

HRESULT ConnMgrProviderMessage(HANDLE connection, const ConnMgrIdentifier* provider, DWORD* /*index*/,
    DWORD /*reserved1*/, DWORD /*reserved2*/, BYTE* params, ULONG paramsSize)
{
    if (!FindRequest(connection) || !provider || !(*provider == IID_ConnPrv_Proxy) || !params
        || paramsSize != sizeof(PROXY_CONFIG))
        return E_INVALIDARG;
    std::u16string user;
    std::u16string password;
    std::u16string server;
    {
        std::lock_guard lock(g_proxyMutex);
        server = g_configuredProxy;
    }
    // A configured proxy goes before the environment and is reported with empty user name and
    // password.
    if (server.empty())
        server = EnvironmentProxy(&user, &password);
    if (server.empty())
        return E_FAIL;
    PROXY_CONFIG config;
    config.dwType = CONNMGR_PROXY_TYPE_HTTP;
    config.dwEnable = TRUE;
    CopyText(config.szProxyServer, server);
    CopyText(config.szUsername, user);
    CopyText(config.szPassword, password);
    // Copied as bytes, because params is a plain byte buffer that need not be aligned for the
    // record. It is written only on success.
    std::memcpy(params, &config, sizeof config);
    return S_OK;
}

void ConnMgrConfigureProxy(std::u16string_view server)
{
    // Trimmed and measured before the lock is taken. An empty result makes ConnMgrProviderMessage
    // fall back to the environment.
    std::u16string text = Trim(server);
    // A server text that does not fit the proxy record is no proxy at all.
    if (text.size() >= std::size(PROXY_CONFIG {}.szProxyServer))
        text.clear();
    std::lock_guard lock(g_proxyMutex);
    g_configuredProxy = std::move(text);
}

void SetNetworkStateProbe(const NetworkStateProbe* probe)
{
    g_probe = probe ? probe : &g_interfaceProbe;
}

bool HasNonLoopbackInterfaceUp(const ifaddrs* interfaces)
{
    // Both flags are required: an interface that is switched on but has no link is not counted.
    constexpr unsigned kUpAndRunning = IFF_UP | IFF_RUNNING;
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        if ((entry->ifa_flags & kUpAndRunning) != kUpAndRunning || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        // The list has an entry per address, and an entry may have none. A link-layer entry is
        // passed over, while an IPv4 entry of the same interface can still match.
        if (entry->ifa_addr && (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6))
            return true;
    }
    return false;
}

std::u16string ProxyServerOfEnvironmentValue(std::string_view value, std::u16string* user, std::u16string* password)
{
    std::u16string text = Trim(FromUtf8(value));
    const std::size_t schemeEnd = text.find(u"://");
    if (schemeEnd != std::u16string::npos) {
        const std::u16string scheme = ToLower(text.substr(0, schemeEnd));
        if (scheme != u"http" && scheme != u"https")
            return {};
        text.erase(0, schemeEnd + 3);
    }
    // Has to follow the removal of the scheme, whose own slashes would otherwise end the text.
    text = text.substr(0, text.find(u'/'));
    std::u16string credentials;
    // The last "@" separates, so a password may contain one: "u:p@x@host" gives the credentials
    // "u:p@x".
    const std::size_t at = text.rfind(u'@');
    if (at != std::u16string::npos) {
        credentials = text.substr(0, at);
        text.erase(0, at + 1);
    }
    // ":3128" has no host, and a server of 256 characters or more would not fit the record with
    // its terminator; it is refused, not cut.
    if (text.empty() || text.front() == u':' || text.size() >= std::size(PROXY_CONFIG {}.szProxyServer))
        return {};
    // Only the credentials of a proxy that is used: the caller may go on to the next variable.
    const std::size_t colon = credentials.find(u':');
    // The first colon splits, so "u:a:b" gives user "u" and password "a:b". Without a colon the
    // whole text is the user, and without credentials both outputs become empty.
    if (user)
        *user = credentials.substr(0, colon);
    if (password)
        *password = colon == std::u16string::npos ? std::u16string() : credentials.substr(colon + 1);
    return text;
}
