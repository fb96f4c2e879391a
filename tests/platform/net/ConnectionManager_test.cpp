#include "platform/net/ConnectionManager.h"

#include "platform/core/Strings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>

namespace {

class SwitchableNetwork final : public NetworkStateProbe {
public:
    explicit SwitchableNetwork(bool up) : m_up(up) { SetNetworkStateProbe(this); }
    ~SwitchableNetwork() override { SetNetworkStateProbe(nullptr); }
    bool IsNetworkUp() const override { return m_up; }
    void Set(bool up) { m_up = up; }

private:
    std::atomic<bool> m_up;
};

HANDLE Establish()
{
    CONNMGR_CONNECTIONINFO info;
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    info.guidDestNet = IID_DestNetInternet;
    HANDLE connection = nullptr;
    EXPECT_EQ(ConnMgrEstablishConnection(&info, &connection), S_OK);
    return connection;
}

DWORD StatusOf(HANDLE connection)
{
    DWORD status = 0xFFFF;
    EXPECT_EQ(ConnMgrConnectionStatus(connection, &status), S_OK);
    return status;
}

} // namespace

TEST(ConnectionManager, ARequestIsSignalledAtEachChangeOfStatus)
{
    SwitchableNetwork network(true);
    HANDLE connection = Establish();
    EXPECT_EQ(WaitForSingleObject(connection, 0), WAIT_OBJECT_0);
    EXPECT_EQ(StatusOf(connection), CONNMGR_STATUS_CONNECTED);
    EXPECT_EQ(WaitForSingleObject(connection, 0), WAIT_TIMEOUT) << "nothing changed since";

    network.Set(false);
    EXPECT_EQ(WaitForSingleObject(connection, kEventWaitMilliseconds), WAIT_OBJECT_0);
    EXPECT_EQ(StatusOf(connection), CONNMGR_STATUS_DISCONNECTED);
    EXPECT_EQ(ConnMgrReleaseConnection(connection, TRUE), S_OK);
    DWORD status = 0;
    EXPECT_EQ(ConnMgrConnectionStatus(connection, &status), E_INVALIDARG) << "released";
}

TEST(ConnectionManager, ARequestWaitsWhileNoNetworkIsUp)
{
    SwitchableNetwork network(false);
    HANDLE connection = Establish();
    EXPECT_EQ(StatusOf(connection), CONNMGR_STATUS_WAITINGCONNECTION);
    network.Set(true);
    EXPECT_EQ(WaitForSingleObject(connection, kEventWaitMilliseconds), WAIT_OBJECT_0);
    EXPECT_EQ(StatusOf(connection), CONNMGR_STATUS_CONNECTED);
    ConnMgrReleaseConnection(connection, FALSE);
}

TEST(ConnectionManager, OnlyWebAddressesMapToTheInternet)
{
    ConnMgrIdentifier destination;
    EXPECT_EQ(ConnMgrMapURL(u"http://www.example.com/", &destination, nullptr), S_OK);
    EXPECT_EQ(destination, IID_DestNetInternet);
    EXPECT_EQ(ConnMgrMapURL(u"HTTPS://feeds.example/rss", &destination, nullptr), S_OK);
    EXPECT_EQ(ConnMgrMapURL(u"file:///etc/passwd", &destination, nullptr), E_INVALIDARG);

    CONNMGR_CONNECTIONINFO info;
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;   // with a zero destination
    HANDLE connection = nullptr;
    EXPECT_EQ(ConnMgrEstablishConnection(&info, &connection), E_INVALIDARG);
}

TEST(ConnectionManager, TheProxyComesFromTheSettingsElseTheEnvironment)
{
    SwitchableNetwork network(true);
    ScopedEnvironment httpProxy("http_proxy", "http://reader:secret@envproxy.example:3128/");
    ScopedEnvironment httpProxyUpper("HTTP_PROXY", nullptr);
    ScopedEnvironment httpsProxy("https_proxy", nullptr);
    ScopedEnvironment httpsProxyUpper("HTTPS_PROXY", nullptr);
    HANDLE connection = Establish();
    const auto ask = [&](const ConnMgrIdentifier& provider, PROXY_CONFIG& answer) {
        return ConnMgrProviderMessage(connection, &provider, nullptr, 0, 0, reinterpret_cast<BYTE*>(&answer),
            sizeof answer);
    };

    PROXY_CONFIG answer;
    ConnMgrConfigureProxy(u"proxy.example:8080");
    ASSERT_EQ(ask(IID_ConnPrv_Proxy, answer), S_OK);
    EXPECT_EQ(answer.dwType, CONNMGR_PROXY_TYPE_HTTP);
    EXPECT_EQ(std::u16string(answer.szProxyServer), u"proxy.example:8080");

    ConnMgrConfigureProxy(u"");
    ASSERT_EQ(ask(IID_ConnPrv_Proxy, answer), S_OK);
    EXPECT_EQ(std::u16string(answer.szProxyServer), u"envproxy.example:3128");
    EXPECT_EQ(std::u16string(answer.szUsername), u"reader");

    {
        // The credentials of a variable that names no proxy never go to the next one's proxy.
        ScopedEnvironment hostless("http_proxy", "http://reader:secret@/");
        ScopedEnvironment other("https_proxy", "http://other.example:3128");
        PROXY_CONFIG fresh;
        ASSERT_EQ(ask(IID_ConnPrv_Proxy, fresh), S_OK);
        EXPECT_EQ(std::u16string(fresh.szProxyServer), u"other.example:3128");
        EXPECT_EQ(std::u16string(fresh.szUsername), u"");
        EXPECT_EQ(std::u16string(fresh.szPassword), u"");
    }

    EXPECT_EQ(ask(IID_DestNetInternet, answer), E_INVALIDARG) << "another provider";
    {
        ScopedEnvironment noProxy("http_proxy", nullptr);
        EXPECT_EQ(ask(IID_ConnPrv_Proxy, answer), E_FAIL);
    }
    ConnMgrReleaseConnection(connection, FALSE);
}

TEST(ConnectionManager, ReadsTheServerOfAnEnvironmentProxy)
{
    struct Case {
        const char* value;
        const char16_t* server;
        const char16_t* user;
    };
    const Case cases[] = {
        { "http://proxy:3128", u"proxy:3128", u"" },
        { "http://proxy:3128/", u"proxy:3128", u"" },
        { "proxy", u"proxy", u"" },
        { "HTTPS://u:p@[::1]:8443/path", u"[::1]:8443", u"u" },
        { "socks5://proxy:1080", u"", u"" },
        { "  ", u"", u"" },
        { "http://:3128", u"", u"" },
        { "http://u:p@:3128", u"", u"" },   // no proxy, so no credentials either
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.value);
        std::u16string user;
        std::u16string password;
        EXPECT_EQ(ProxyServerOfEnvironmentValue(test.value, &user, &password), test.server);
        EXPECT_EQ(user, test.user);
    }
}

TEST(ConnectionManager, OnlyAnInterfaceThatIsUpWithAnAddressCounts)
{
    sockaddr_in ipv4 {};
    ipv4.sin_family = AF_INET;
    sockaddr_in6 ipv6 {};
    ipv6.sin6_family = AF_INET6;
    sockaddr link {};
    link.sa_family = AF_PACKET;
    const auto entry = [](const char* name, unsigned flags, sockaddr* address) {
        ifaddrs item {};
        item.ifa_name = const_cast<char*>(name);
        item.ifa_flags = flags;
        item.ifa_addr = address;
        return item;
    };
    struct Case {
        const char* what;
        ifaddrs item;
        bool counts;
    };
    const unsigned running = IFF_UP | IFF_RUNNING;
    const Case cases[] = {
        { "loopback", entry("lo", running | IFF_LOOPBACK, reinterpret_cast<sockaddr*>(&ipv4)), false },
        { "up with IPv4", entry("eth0", running, reinterpret_cast<sockaddr*>(&ipv4)), true },
        { "up with IPv6", entry("wlan0", running, reinterpret_cast<sockaddr*>(&ipv6)), true },
        { "up without carrier", entry("eth1", IFF_UP, reinterpret_cast<sockaddr*>(&ipv4)), false },
        { "down", entry("eth2", 0, reinterpret_cast<sockaddr*>(&ipv4)), false },
        { "up, link address only", entry("eth3", running, &link), false },
        { "up, no address", entry("tun0", running, nullptr), false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ifaddrs loopback = entry("lo", running | IFF_LOOPBACK, reinterpret_cast<sockaddr*>(&ipv6));
        ifaddrs item = test.item;
        loopback.ifa_next = &item;
        EXPECT_EQ(HasNonLoopbackInterfaceUp(&loopback), test.counts);
    }
    EXPECT_FALSE(HasNonLoopbackInterfaceUp(nullptr));
}
