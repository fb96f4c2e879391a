#pragma once
// The connection of a download run: CConnectionManager asks the platform's Connection
// Manager for a connection to the network a URL needs and watches it on a status thread;
// PrepareConnection, ReleaseConnection and IsConnected drive it around a run.
//
// Calling order for a run: PrepareConnection once, any number of DownloadUrlToFile calls with
// the proxy values it returned, then ReleaseConnection. IsConnected may be asked between
// transfers.

#include "platform/core/Handle.h"
#include "platform/core/Types.h"
#include "platform/net/ConnectionManager.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// The public web address whose network a run asks for; it is mapped, never fetched.
inline constexpr std::u16string_view kConnectionProbeUrl = u"http://www.example.com/";

class CConnectionManager {
public:
    CConnectionManager() = default;
    // Stops and joins the status thread. A subclass must call StopStatusThread in its own
    // destructor, as the thread calls the virtual handlers.
    virtual ~CConnectionManager();
    CConnectionManager(const CConnectionManager&) = delete;
    CConnectionManager& operator=(const CConnectionManager&) = delete;

    // The quick connect: 0 when a connection was up within a second (it is not held
    // afterwards), 1 when it came up in another state, else an error.
    HRESULT ConnectSync(std::u16string_view url, BOOL useProxy);
    // The dialling connect: starts the status thread and polls every 500 ms, for at most
    // DownloadConnectTimeoutMs / 500 + 1 polls; 0 once it is connected, else E_FAIL. The status
    // thread goes on either way until StopStatusThread.
    HRESULT ConnectAsync(std::u16string_view url, BOOL useProxy);
    // The mapping result, or an error; ends a previous status thread first.
    HRESULT StartStatusThread(std::u16string_view url, BOOL useProxy);
    // Tells the status thread to end and waits until it has (it releases its request as it
    // ends). Returns 0.
    HRESULT StopStatusThread();
    // Replaces url when one is given, then maps it to destination.
    HRESULT MapUrl(std::optional<std::u16string_view> newUrl);
    // Asks the connection for its HTTP proxy; hasProxy. The user name and password of the
    // answer are cleared at once.
    BOOL ReadProxyConfig(HANDLE connectionHandle);
    // The proxy server text of the last proxy answer ("host" or "host:port").
    std::u16string ProxyServer() const;

    // Status handlers, called on the status thread; non-zero ends the watch.
    virtual HRESULT OnStatus(DWORD status);
    virtual HRESULT OnStart();
    virtual HRESULT OnFailed();
    virtual HRESULT OnConnected();
    virtual HRESULT OnDisconnected();
    virtual HRESULT OnWaiting();
    virtual HRESULT OnThreadEnd();

    std::u16string url;
    std::atomic<BOOL> useProxy { FALSE };
    std::atomic<HANDLE> connection { nullptr };   // the status thread's request
    std::atomic<BOOL> cacheOnRelease { FALSE };
    ConnMgrIdentifier destination;
    std::atomic<HRESULT> lastStatus { 0 };        // last status or query error of the thread
    std::atomic<BOOL> hasProxy { FALSE };
    std::atomic<BOOL> connected { FALSE };
    std::atomic<BOOL> useConnectionManager { FALSE };
    std::atomic<BOOL> alreadyConnected { FALSE };

private:
    // The stop signal of the status thread (an auto-reset event).
    class StopEvent final {
    public:
        void Set();
        void Reset();
        // True when the event was set within milliseconds; the wait resets it.
        bool WaitFor(int milliseconds);

    private:
        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_set = false;
    };

    void StatusThreadMain();
    void WatchConnection();
    DWORD PollStatus();

    StopEvent stopEvent;
    std::thread statusThread;
    mutable std::mutex proxyMutex;
    PROXY_CONFIG proxyConfig;
};

// The proxy text of an address and a port: "address:port", the address alone when the port is
// empty, and empty without an address.
std::u16string JoinProxy(const std::u16string& address, const std::u16string& port);

// Reads the proxy settings and, when the Connection Manager is used, brings up a connection.
// TRUE when the transfers may start; the proxy outputs are then those to use.
[[nodiscard]] BOOL PrepareConnection(CConnectionManager& connection, BOOL& useProxy, std::u16string& proxyAddress,
    std::u16string& proxyPort);
// Lets a connection go that PrepareConnection brought up; always TRUE.
BOOL ReleaseConnection(CConnectionManager& connection);
BOOL IsConnected(const CConnectionManager& connection);
