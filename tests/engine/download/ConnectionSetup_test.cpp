/*
 * Prepares, holds and releases a connection against a fake network state, and checks which proxy
 * comes out of it. The fixture's tests write settings, call PrepareConnection through Prepare and
 * compare its result with its three output values. The later tests drive CConnectionManager
 * directly, once through a live watch and once by handing it statuses. The network probe and the
 * connect timeout are shared by the whole process, so a test sets them before it connects and they
 * are put back afterwards.
 */
#include "engine/download/ConnectionSetup.h"

#include "engine/system/SettingsStore.h"
#include "engine/download/HttpDownload.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Installs itself as the process's network probe for as long as it lives. Two at once would not
// nest: the first to go resets the probe to null for both.
class SwitchableNetwork final : public NetworkStateProbe {
public:
    explicit SwitchableNetwork(bool up) : m_up(up) { SetNetworkStateProbe(this); }
    ~SwitchableNetwork() override { SetNetworkStateProbe(nullptr); }
    bool IsNetworkUp() const override { return m_up; }
    void Set(bool up) { m_up = up; }

private:
    // Atomic because one thread flips it while another may be reading it: the dialling test sets
    // it from a helper thread, and a status thread watches it for a drop.
    std::atomic<bool> m_up;
};

// Waits for a condition that a status thread brings about.
template <typename Condition>
bool Eventually(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + kEventWait;
    // The condition is tested before the deadline, so one that already holds returns without
    // sleeping, and one that comes true during the last sleep still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class ConnectionSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_settings.Open(u"Orrinvale", u"Lumenfeed");
        DownloadConnectTimeoutMs = 0;   // the dialling connect polls once
    }
    void TearDown() override
    {
        // The timeout and the configured proxy outlive the fixture, so both are reset here; a test
        // that raised the timeout would otherwise slow the failing dials of later ones.
        DownloadConnectTimeoutMs = 3000;
        ConnMgrConfigureProxy(u"");
    }
    void SetProxySettings(int useProxy, const char16_t* address, const char16_t* port)
    {
        m_settings.SetInt(u"Settings", u"UseProxy", useProxy);
        m_settings.SetString(u"Settings", u"ProxyAddress", address);
        m_settings.SetString(u"Settings", u"ProxyPort", port);
    }

    // The outputs start as FALSE and empty, so a test that expects TRUE or an address passes only
    // if PrepareConnection really wrote it.
    struct Prepared {
        BOOL result = FALSE;
        BOOL useProxy = FALSE;
        std::u16string address;
        std::u16string port;
    };
    Prepared Prepare()
    {
        Prepared prepared;
        prepared.result = PrepareConnection(m_connection, prepared.useProxy, prepared.address, prepared.port);
        return prepared;
    }

    TemporaryDeviceFolder m_device;
    // A null value means the variable is unset. Both spellings are removed so that a proxy of the
    // machine running the tests cannot leak into the expected addresses.
    ScopedEnvironment m_noHttpProxy { "http_proxy", nullptr };
    ScopedEnvironment m_noHttpProxyUpper { "HTTP_PROXY", nullptr };
    ScopedEnvironment m_noHttpsProxy { "https_proxy", nullptr };
    ScopedEnvironment m_noHttpsProxyUpper { "HTTPS_PROXY", nullptr };
    CSettingsStore m_settings;
    // Declared last and so destroyed first, while the settings and the device folder still exist.
    CConnectionManager m_connection;
};

TEST_F(ConnectionSetupTest, WithoutTheConnectionManagerTheSettingsStand)
{
    // The network is down on purpose: with UseCM at 0 the preparation must succeed without
    // consulting it, and the proxy comes straight from the settings.
    SwitchableNetwork network(false);
    m_settings.SetInt(u"Settings", u"UseCM", 0);
    SetProxySettings(1, u"proxy.example", u"8080");
    const Prepared prepared = Prepare();
    EXPECT_TRUE(prepared.result);
    EXPECT_TRUE(IsConnected(m_connection));
    EXPECT_TRUE(prepared.useProxy);
    EXPECT_EQ(prepared.address, u"proxy.example");
    EXPECT_EQ(prepared.port, u"8080");
    EXPECT_TRUE(ReleaseConnection(m_connection));
}

TEST_F(ConnectionSetupTest, TheProxyOfAnUpConnectionReplacesTheSettings)
{
    SwitchableNetwork network(true);
    struct Case {
        const char* what;
        int useProxy;
        const char16_t* address;
        const char16_t* port;
        const char* environment;   // http_proxy, or nullptr
        BOOL expectedUse;
        const char16_t* expectedAddress;
        const char16_t* expectedPort;
    };
    const Case cases[] = {
        { "the settings' proxy", 1, u"proxy.example", u"8080", "http://envproxy:3128", TRUE, u"proxy.example", u"8080" },
        { "the environment's proxy", 0, u"proxy.example", u"8080", "http://envproxy:3128/", TRUE, u"envproxy", u"3128" },
        { "a proxy without a port", 0, u"", u"9000", "envproxy", TRUE, u"envproxy", u"9000" },
        { "no proxy anywhere", 0, u"proxy.example", u"8080", nullptr, FALSE, u"", u"" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        SetProxySettings(test.useProxy, test.address, test.port);
        // Scoped to one pass of the loop, so the variable of one case is gone before the next.
        ScopedEnvironment environment("http_proxy", test.environment);
        const Prepared prepared = Prepare();
        EXPECT_TRUE(prepared.result);
        EXPECT_TRUE(m_connection.alreadyConnected.load());
        EXPECT_EQ(prepared.useProxy, test.expectedUse);
        EXPECT_EQ(prepared.address, test.expectedAddress);
        EXPECT_EQ(prepared.port, test.expectedPort);
        EXPECT_TRUE(ReleaseConnection(m_connection));
        EXPECT_TRUE(IsConnected(m_connection)) << "a connection that was up already is left alone";
    }
}

TEST_F(ConnectionSetupTest, NoNetworkFailsWhetherOrNotItMayDial)
{
    SwitchableNetwork network(false);
    // UseCM is left unset here, unlike in the first test. With the timeout at 0 the dialling pass
    // gives up after one poll instead of waiting.
    for (int autoConnect : { 0, 1 }) {
        SCOPED_TRACE(autoConnect);
        m_settings.SetInt(u"Settings", u"UseAutoConnect", autoConnect);
        EXPECT_FALSE(Prepare().result);
        EXPECT_FALSE(IsConnected(m_connection));
    }
}

TEST_F(ConnectionSetupTest, ADialledConnectionIsHeldUntilReleased)
{
    SwitchableNetwork network(false);
    // SetUp's 0 would give up before the helper thread brings the network up 200 ms later.
    DownloadConnectTimeoutMs = kEventWaitMilliseconds;
    m_settings.SetInt(u"Settings", u"UseAutoConnect", 1);
    SetProxySettings(1, u"proxy.example", u"8080");
    std::thread dialling([&] {
        std::this_thread::sleep_for(200ms);
        network.Set(true);
    });
    const Prepared prepared = Prepare();
    // Joined before the checks, because the thread refers to the local network object.
    dialling.join();
    EXPECT_TRUE(prepared.result);
    // The network was down when the request began, so this connection belongs to the request. That
    // is why the release below ends it although the network is still up, whereas a connection
    // found up stays connected.
    EXPECT_FALSE(m_connection.alreadyConnected.load());
    EXPECT_TRUE(IsConnected(m_connection));
    EXPECT_TRUE(prepared.useProxy);
    EXPECT_EQ(prepared.address, u"proxy.example");
    EXPECT_EQ(prepared.port, u"8080");
    EXPECT_TRUE(ReleaseConnection(m_connection));
    EXPECT_FALSE(IsConnected(m_connection));
    EXPECT_EQ(m_connection.connection.load(), nullptr) << "the request was released";
}

TEST(ConnectionManagerClient, TheWatchEndsWhenTheConnectionDrops)
{
    SwitchableNetwork network(true);
    // Held by pointer so that the test can destroy it at a chosen moment, while its watch is still
    // running.
    auto connection = std::make_unique<CConnectionManager>();
    ASSERT_EQ(connection->ConnectAsync(kConnectionProbeUrl, TRUE), S_OK);
    EXPECT_TRUE(connection->connected.load());
    EXPECT_FALSE(connection->useProxy.load()) << "the dialled request never asks for a proxy path";

    network.Set(false);
    EXPECT_TRUE(Eventually([&] { return !connection->connected; }));
    EXPECT_TRUE(Eventually([&] { return connection->connection.load() == nullptr; })) << "released as it ended";
    // Read once without polling: the status thread must have stored these before it cleared the
    // connection that was awaited above.
    EXPECT_EQ(connection->lastStatus.load(), static_cast<HRESULT>(CONNMGR_STATUS_DISCONNECTED));
    EXPECT_TRUE(connection->cacheOnRelease.load());

    // A watch still going when its object goes is ended and joined first.
    network.Set(true);
    // The same object connects again after its first watch has ended by itself.
    ASSERT_EQ(connection->ConnectAsync(kConnectionProbeUrl, TRUE), S_OK);
    connection.reset();
}

// Records which handler each status reaches.
class RecordingConnection final : public CConnectionManager {
public:
    // The thread has to stop here, not in the base destructor: by then the handlers vector and
    // these overrides are gone, and a late status would reach a partly destroyed object.
    ~RecordingConnection() override { StopStatusThread(); }
    HRESULT OnFailed() override { return Record("failed", CConnectionManager::OnFailed()); }
    // Answers S_OK without calling the base handler; the other overrides pass on the base's
    // result, which decides whether the watch ends.
    HRESULT OnConnected() override { return Record("connected", S_OK); }
    HRESULT OnDisconnected() override { return Record("disconnected", CConnectionManager::OnDisconnected()); }
    HRESULT OnWaiting() override { return Record("waiting", CConnectionManager::OnWaiting()); }
    HRESULT Record(const char* handler, HRESULT result)
    {
        handlers.push_back(handler);
        return result;
    }
    std::vector<std::string> handlers;
};

TEST(ConnectionManagerClient, StatusesReachTheirHandlers)
{
    struct Case {
        DWORD status;
        const char* handler;   // nullptr: none
        bool endsWatch;
        BOOL cacheOnRelease;
    };
    // Only the disconnected and failed statuses end the watch, and only disconnected sets
    // cacheOnRelease. An unknown status reaches no handler and the watch goes on.
    const Case cases[] = {
        { CONNMGR_STATUS_CONNECTED, "connected", false, FALSE },
        { CONNMGR_STATUS_WAITINGCONNECTION, "waiting", false, FALSE },
        { 0x41, "waiting", false, FALSE },
        { CONNMGR_STATUS_DISCONNECTED, "disconnected", true, TRUE },
        { CONNMGR_STATUS_CONNECTIONFAILED, "failed", true, FALSE },
        { CONNMGR_STATUS_UNKNOWN, nullptr, false, FALSE },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.status);
        // A new object per case, since recorded handlers and cacheOnRelease would carry over.
        RecordingConnection connection;
        // A result other than S_OK is the signal to stop watching.
        EXPECT_EQ(connection.OnStatus(test.status) != S_OK, test.endsWatch);
        EXPECT_EQ(connection.handlers, test.handler ? std::vector<std::string> { test.handler } : std::vector<std::string> {});
        EXPECT_EQ(connection.cacheOnRelease.load(), test.cacheOnRelease);
    }
}

} // namespace
