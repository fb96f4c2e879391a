// A program that ends while its HTML viewer's image worker is in a transfer, as a real second
// process: whether it returns from main with the viewer still open or closes it first, and
// whether the image is fetched over http or https (its worker's session the first of the
// process, so the TLS library is made on the worker), it ends with 0 every time.

#include "tests/platform/core/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// The timing of the end against the worker differs from run to run.
constexpr int kRunsPerCase = 5;

// A server on 127.0.0.1 that takes each connection and never answers: an https fetch waits in
// its TLS handshake, an http one for the response's headers.
class SilentServer final {
public:
    SilentServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(m_listener, 16) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen");
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        Drop();
        ::close(m_listener);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string Url(const std::string& scheme) const
    {
        return scheme + "://127.0.0.1:" + std::to_string(m_port) + "/image.png";
    }

    // Takes the next connection and waits until its client has sent something (a TLS client
    // hello, or the request), so the client is inside its transfer.
    bool AwaitClientTalking()
    {
        pollfd listening { m_listener, POLLIN, 0 };
        if (::poll(&listening, 1, kEventWaitMilliseconds) != 1)
            return false;
        m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        pollfd talking { m_connection, POLLIN, 0 };
        return m_connection >= 0 && ::poll(&talking, 1, kEventWaitMilliseconds) == 1;
    }

    void Drop()
    {
        if (m_connection >= 0)
            ::close(m_connection);
        m_connection = -1;
    }

private:
    int m_listener = -1;
    int m_connection = -1;
    int m_port = 0;
};

struct EndCase {
    const char* mode;     // HtmlViewerExit_child's: "open" or "closed"
    const char* scheme;
};

TEST(HtmlViewerExit, AProgramEndingWhileAnImageLoadsExitsCleanlyEveryTime)
{
    const EndCase cases[] = { { "open", "https" }, { "closed", "https" }, { "open", "http" }, { "closed", "http" } };
    SilentServer server;
    for (const EndCase& end : cases) {
        for (int run = 0; run < kRunsPerCase; ++run) {
            SCOPED_TRACE(std::string(end.mode) + " " + end.scheme + " run " + std::to_string(run));
            ChildProcess program(ChildProgramPath("HtmlViewerExit_child"), { end.mode, server.Url(end.scheme) });
            ASSERT_EQ(program.ReadLine(), "loading");
            ASSERT_TRUE(server.AwaitClientTalking());
            program.Send("end");
            EXPECT_EQ(program.Wait(), 0);
            server.Drop();
        }
    }
}

} // namespace
