#include "platform/net/Internet.h"

#include "tests/support/HttpTestServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct HandleCloser {
    void operator()(InternetObject* handle) const { InternetCloseHandle(handle); }
};
using Handle = std::unique_ptr<InternetObject, HandleCloser>;

constexpr std::u16string_view kAgent = u"LumenfeedTest/1.0";

void SetNumber(HINTERNET handle, DWORD option, DWORD value)
{
    ASSERT_TRUE(InternetSetOption(handle, option, &value, sizeof value));
}

std::optional<std::u16string> QueryText(HINTERNET request, DWORD infoLevel)
{
    DWORD size = 0;
    if (HttpQueryInfo(request, infoLevel, nullptr, &size, nullptr) || InternetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return std::nullopt;
    std::u16string text(size / 2, u'\0');
    if (!HttpQueryInfo(request, infoLevel, text.data(), &size, nullptr))
        return std::nullopt;
    text.resize(size / 2);
    return text;
}

std::u16string FinalUrl(HINTERNET request)
{
    DWORD size = 0;
    EXPECT_FALSE(InternetQueryOption(request, INTERNET_OPTION_URL, nullptr, &size));
    std::u16string url(size / 2, u'\0');
    EXPECT_TRUE(InternetQueryOption(request, INTERNET_OPTION_URL, url.data(), &size));
    url.resize(size / 2);
    return url;
}

// Every read's size until the end of the body; nothing when a read fails.
std::optional<std::vector<DWORD>> ReadSizes(HINTERNET request, DWORD chunk, std::string* body = nullptr)
{
    std::vector<DWORD> sizes;
    std::vector<char> buffer(chunk);
    while (true) {
        DWORD read = 0;
        if (!InternetReadFile(request, buffer.data(), chunk, &read))
            return std::nullopt;
        if (read == 0)
            return sizes;
        sizes.push_back(read);
        if (body)
            body->append(buffer.data(), read);
    }
}

class InternetTest : public ::testing::Test {
protected:
    // Opens an internet handle whose limits a loaded machine never reaches; the tests of the
    // limits set short ones and stall the server for far longer.
    Handle Open(DWORD accessType = INTERNET_OPEN_TYPE_DIRECT, std::u16string_view proxy = u"",
        DWORD receiveTimeoutMs = kEventWaitMilliseconds)
    {
        Handle internet(InternetOpen(kAgent, accessType, proxy, u"", 0));
        EXPECT_TRUE(internet);
        if (internet) {
            SetNumber(internet.get(), INTERNET_OPTION_CONNECT_TIMEOUT, kEventWaitMilliseconds);
            SetNumber(internet.get(), INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, receiveTimeoutMs);
        }
        return internet;
    }
    Handle OpenUrl(HINTERNET internet, const std::string& path)
    {
        return Handle(InternetOpenUrl(internet, m_server.Url16(path), u"", INTERNET_FLAG_RELOAD, 0));
    }
    // A body of size bytes that stops after sent bytes and stays silent for a while.
    void ServeStall(const std::string& path, std::size_t size, std::size_t sent, std::chrono::milliseconds silence)
    {
        m_server.Server().Get(path, [this, size, sent, silence](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(size, "text/plain",
                [this, sent, silence](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset == 0) {
                        const std::string start(sent, 'a');
                        return sink.write(start.data(), start.size());
                    }
                    return m_server.Pause(silence) && sink.write("z", 1);
                });
        });
    }

    ScopedEnvironment m_noHttpProxy { "http_proxy", nullptr };
    ScopedEnvironment m_noHttpProxyUpper { "HTTP_PROXY", nullptr };
    ScopedEnvironment m_noHttpsProxy { "https_proxy", nullptr };
    ScopedEnvironment m_noAllProxy { "ALL_PROXY", nullptr };
    ScopedEnvironment m_noAllProxyLower { "all_proxy", nullptr };
    ScopedEnvironment m_noNoProxy { "no_proxy", nullptr };
    ScopedEnvironment m_noNoProxyUpper { "NO_PROXY", nullptr };
    HttpTestServer m_server;
};

TEST_F(InternetTest, ReadsTheBodyInChunksOfAtMostTheAskedSize)
{
    std::string userAgent;
    m_server.Server().Get("/feed", [&](const httplib::Request& request, httplib::Response& response) {
        userAgent = request.get_header_value("User-Agent");
        response.set_content(std::string(10000, 'x'), "application/rss+xml");
    });
    m_server.Start();
    Handle internet = Open();
    Handle request = OpenUrl(internet.get(), "/feed");
    ASSERT_TRUE(request);

    EXPECT_EQ(HttpQueryNumber(request.get(), HTTP_QUERY_STATUS_CODE), 200u);
    EXPECT_EQ(HttpQueryNumber(request.get(), HTTP_QUERY_CONTENT_LENGTH), 10000u);
    EXPECT_EQ(QueryText(request.get(), HTTP_QUERY_CONTENT_TYPE), u"application/rss+xml");
    std::string body;
    EXPECT_EQ(ReadSizes(request.get(), 4096, &body), (std::vector<DWORD> { 4096, 4096, 1808 }));
    EXPECT_EQ(body, std::string(10000, 'x'));
    EXPECT_EQ(userAgent, ToUtf8(kAgent));
}

TEST_F(InternetTest, ReportsTheFinalResponseOfARedirectChain)
{
    m_server.Redirect("/old", "/middle", 301);
    m_server.Redirect("/middle", "/new", 302);
    m_server.Serve("/new", "moved here");
    m_server.Start();
    Handle internet = Open();
    Handle request = OpenUrl(internet.get(), "/old");
    ASSERT_TRUE(request);

    EXPECT_EQ(HttpQueryNumber(request.get(), HTTP_QUERY_STATUS_CODE), 200u);
    EXPECT_EQ(FinalUrl(request.get()), m_server.Url16("/new"));
    EXPECT_EQ(QueryText(request.get(), HTTP_QUERY_HOST | HTTP_QUERY_FLAG_REQUEST_HEADERS),
        u"127.0.0.1:" + IntegerToText(m_server.Port()));
    const std::optional<std::u16string> headers = QueryText(request.get(), HTTP_QUERY_RAW_HEADERS_CRLF);
    ASSERT_TRUE(headers);
    EXPECT_TRUE(headers->starts_with(u"HTTP/1.1 200")) << ToUtf8(*headers);
    EXPECT_EQ(headers->find(u"30"), std::u16string::npos) << "only the final response's headers";
    std::string body;
    ASSERT_TRUE(ReadSizes(request.get(), 4096, &body));
    EXPECT_EQ(body, "moved here");
    EXPECT_EQ(m_server.Hits("/old"), 1);
    EXPECT_EQ(m_server.Hits("/new"), 1);
}

// A session keeps its connection for its next request, as the handheld's session handle does;
// another session, or a request while the first still runs, opens its own.
TEST_F(InternetTest, ASessionReusesItsConnectionForItsNextRequest)
{
    m_server.Server().set_keep_alive_max_count(100);
    m_server.Server().set_keep_alive_timeout(1);
    m_server.Server().Get("/port", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(std::to_string(request.remote_port), "text/plain");
    });
    m_server.Start();
    auto clientPort = [this](HINTERNET internet) {
        Handle request = OpenUrl(internet, "/port");
        std::string body;
        EXPECT_TRUE(request && ReadSizes(request.get(), 64, &body));
        return body;
    };
    Handle first = Open();
    Handle second = Open();
    const std::string port = clientPort(first.get());
    ASSERT_FALSE(port.empty());
    EXPECT_EQ(clientPort(first.get()), port);
    EXPECT_EQ(clientPort(first.get()), port);
    EXPECT_NE(clientPort(second.get()), port);

    Handle running = OpenUrl(first.get(), "/port");
    ASSERT_TRUE(running);
    EXPECT_NE(clientPort(first.get()), port);
    std::string body;
    ASSERT_TRUE(ReadSizes(running.get(), 64, &body));
    EXPECT_EQ(body, port);
}

TEST_F(InternetTest, AnErrorStatusIsAResponseWithItsBody)
{
    m_server.Serve("/missing", "<html>not here</html>", 404);
    m_server.Start();
    Handle internet = Open();
    Handle request = OpenUrl(internet.get(), "/missing");
    ASSERT_TRUE(request);
    EXPECT_EQ(HttpQueryNumber(request.get(), HTTP_QUERY_STATUS_CODE), 404u);
    std::string body;
    ASSERT_TRUE(ReadSizes(request.get(), 4096, &body));
    EXPECT_EQ(body, "<html>not here</html>");
}

TEST_F(InternetTest, RefusesEverySchemeButHttpAndHttps)
{
    Handle internet = Open();
    for (std::u16string_view url : { u"file:///etc/passwd", u"ftp://127.0.0.1/feed.xml", u"gopher://127.0.0.1/",
             u"127.0.0.1/feed.xml", u"" }) {
        EXPECT_EQ(InternetOpenUrl(internet.get(), url, u"", 0, 0), nullptr) << ToUtf8(url);
        EXPECT_EQ(InternetLastError(), ERROR_INTERNET_UNRECOGNIZED_SCHEME) << ToUtf8(url);
    }
}

TEST_F(InternetTest, FollowsNoRedirectToAnotherSchemeOrInACircle)
{
    m_server.Redirect("/to-file", "file:///etc/passwd");
    m_server.Redirect("/loop", "/loop");
    m_server.Start();
    Handle internet = Open();
    EXPECT_FALSE(OpenUrl(internet.get(), "/to-file"));
    EXPECT_FALSE(OpenUrl(internet.get(), "/loop"));
    EXPECT_EQ(InternetLastError(), ERROR_HTTP_REDIRECT_FAILED);
    EXPECT_EQ(m_server.Hits("/loop"), 11) << "the first request and ten redirects";
}

TEST_F(InternetTest, AReadFailsWhenTheBodyFallsSilent)
{
    // The stall outlasts the test's patience: only the silence limit can end the read.
    ServeStall("/stall", 1000, 100, 2 * kEventWait);
    m_server.Start();
    Handle internet = Open(INTERNET_OPEN_TYPE_DIRECT, u"", 300);
    Handle request = OpenUrl(internet.get(), "/stall");
    ASSERT_TRUE(request);
    EXPECT_FALSE(ReadSizes(request.get(), 4096));
    EXPECT_EQ(InternetLastError(), ERROR_INTERNET_TIMEOUT);
}

TEST_F(InternetTest, ASlowButSteadyBodyIsNotSilence)
{
    m_server.Server().Get("/trickle", [this](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [this](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= 120) {
                sink.done();
                return true;
            }
            return m_server.Pause(100ms) && sink.write("0123456789", 10);
        });
    });
    m_server.Start();
    Handle internet = Open(INTERNET_OPEN_TYPE_DIRECT, u"", 3000);
    Handle request = OpenUrl(internet.get(), "/trickle");
    ASSERT_TRUE(request);
    std::string body;
    ASSERT_TRUE(ReadSizes(request.get(), 4096, &body)) << "1.2 s in all, never 3 s without a byte";
    EXPECT_EQ(body.size(), 120u);
}

TEST_F(InternetTest, TheServerHasTheSilenceLimitToStartItsAnswer)
{
    m_server.Server().Get("/late", [this](const httplib::Request&, httplib::Response& response) {
        m_server.Pause(2 * kEventWait);
        response.set_content("late", "text/plain");
    });
    m_server.Start();
    Handle internet = Open(INTERNET_OPEN_TYPE_DIRECT, u"", 300);
    SetNumber(internet.get(), INTERNET_OPTION_CONNECT_TIMEOUT, 2000);
    EXPECT_FALSE(OpenUrl(internet.get(), "/late"));
    EXPECT_EQ(InternetLastError(), ERROR_INTERNET_TIMEOUT);
}

TEST_F(InternetTest, ACancelFlagOrACloseFromAnotherThreadEndsAWaitingRead)
{
    // Nothing but the cancel flag or the close can end these reads within the test's patience.
    ServeStall("/stall", 1000, 10, 2 * kEventWait);
    m_server.Start();
    Handle internet = Open();

    std::atomic<BOOL> cancel { FALSE };
    Handle cancelled = OpenUrl(internet.get(), "/stall");
    ASSERT_TRUE(cancelled);
    ASSERT_TRUE(InternetSetCancelFlag(cancelled.get(), &cancel));
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        cancel = TRUE;
    });
    EXPECT_FALSE(ReadSizes(cancelled.get(), 4096));
    EXPECT_EQ(InternetLastError(), ERROR_INTERNET_OPERATION_CANCELLED);
    canceller.join();

    HINTERNET closed = InternetOpenUrl(internet.get(), m_server.Url16("/stall"), u"", 0, 0);
    ASSERT_TRUE(closed);
    std::thread closer([&] {
        std::this_thread::sleep_for(200ms);
        EXPECT_TRUE(InternetCloseHandle(closed));
    });
    EXPECT_FALSE(ReadSizes(closed, 4096));
    closer.join();
    EXPECT_FALSE(InternetCloseHandle(closed)) << "already closed";
    EXPECT_EQ(InternetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(InternetTest, RefusesACertificateThatDoesNotVerify)
{
    HttpTestServer secure(FixturePath("net/self-signed-cert.pem"), FixturePath("net/self-signed-key.pem"));
    if (!secure.IsValid())
        GTEST_SKIP() << "the HTTPS test server could not load its certificate";
    secure.Serve("/feed", "secret");
    secure.Start();
    ASSERT_GT(secure.Port(), 0);
    Handle internet = Open();
    EXPECT_EQ(InternetOpenUrl(internet.get(), secure.Url16("/feed"), u"", INTERNET_FLAG_SECURE, 0), nullptr);
    EXPECT_EQ(InternetLastError(), ERROR_INTERNET_INVALID_CA);
    EXPECT_EQ(secure.Hits("/feed"), 0);
}

TEST_F(InternetTest, AccessTypesDecideWhetherTheProxyIsUsed)
{
    HttpTestServer proxy;
    std::string proxiedTarget;
    proxy.Server().Get("(.*)", [&](const httplib::Request& request, httplib::Response& response) {
        proxiedTarget = request.target;
        response.set_content("from the proxy", "text/plain");
    });
    proxy.Start();
    m_server.Serve("/feed", "from the origin");
    m_server.Start();
    const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    ScopedEnvironment environmentProxy("http_proxy", ("http://" + proxyAddress).c_str());

    const auto bodyThrough = [&](DWORD accessType, std::u16string_view proxyText) {
        Handle internet = Open(accessType, proxyText);
        Handle request = OpenUrl(internet.get(), "/feed");
        std::string body;
        if (request)
            ReadSizes(request.get(), 4096, &body);
        return body;
    };
    EXPECT_EQ(bodyThrough(INTERNET_OPEN_TYPE_PROXY, FromUtf8(proxyAddress)), "from the proxy");
    EXPECT_EQ(proxiedTarget, m_server.Url("/feed"));
    EXPECT_EQ(bodyThrough(INTERNET_OPEN_TYPE_PRECONFIG, u""), "from the proxy");
    EXPECT_EQ(bodyThrough(INTERNET_OPEN_TYPE_DIRECT, u""), "from the origin");
    EXPECT_EQ(InternetOpen(kAgent, INTERNET_OPEN_TYPE_PROXY, u":", u"", 0), nullptr) << "a proxy without a host";
}

TEST_F(InternetTest, HandlesAreCheckedBeforeUse)
{
    DWORD read = 0;
    char buffer[16];
    EXPECT_FALSE(InternetReadFile(nullptr, buffer, sizeof buffer, &read));
    EXPECT_EQ(InternetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    Handle internet = Open();
    EXPECT_FALSE(InternetReadFile(internet.get(), buffer, sizeof buffer, &read));
    EXPECT_EQ(InternetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    DWORD value = 0;
    DWORD size = sizeof value;
    ASSERT_TRUE(InternetQueryOption(internet.get(), INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, &value, &size));
    EXPECT_EQ(value, static_cast<DWORD>(kEventWaitMilliseconds)) << "the value the handle was given";
}



TEST_F(InternetTest, AddressesWithBlanksAndNonAsciiLettersAreFetchedAndReportedAsGiven)
{
    std::string target;
    m_server.Server().Get("(.*)", [&](const httplib::Request& request, httplib::Response& response) {
        target = request.target;
        response.set_content("episode", "audio/mpeg");
    });
    m_server.Start();
    Handle internet = Open();
    Handle request(InternetOpenUrl(internet.get(), m_server.Url16("/caf\u00e9/My Episode.mp3"), u"", 0, 0));
    ASSERT_TRUE(request) << "a blank in an enclosure address is no reason to fail";
    EXPECT_TRUE(EqualsNoCase(FromUtf8(target), u"/caf%C3%A9/My%20Episode.mp3")) << target;
    EXPECT_EQ(FinalUrl(request.get()), m_server.Url16("/caf\u00e9/My%20Episode.mp3"));
}

} // namespace
