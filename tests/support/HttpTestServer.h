#pragma once
// A real HTTP (or HTTPS) server on 127.0.0.1 for the network tests, on a port the system
// picks, with per-path endpoints and hit counts.
//
// Register the endpoints on Server() first, then Start(). A handler that stalls waits with
// Pause(), which ends early when the server is being destroyed, so a test never waits for a
// stalled handler to finish its stall.

#include "platform/core/Strings.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class HttpTestServer final {
public:
    HttpTestServer() : m_server(std::make_unique<httplib::Server>()) { Configure(); }
    // An HTTPS server with the given certificate and key files.
    HttpTestServer(const std::string& certificatePath, const std::string& keyPath)
        : m_server(std::make_unique<httplib::SSLServer>(certificatePath.c_str(), keyPath.c_str()))
        , m_secure(true)
    {
        Configure();
    }
    ~HttpTestServer()
    {
        m_stopping = true;
        m_server->stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    httplib::Server& Server() { return *m_server; }
    bool IsValid() const { return m_server->is_valid(); }

    // Binds to a free port of 127.0.0.1 and serves on a thread of its own; Port() is 0 or
    // less when that failed.
    void Start()
    {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return;
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        while (!m_server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const
    {
        return std::string(m_secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::u16string Url16(const std::string& path) const { return FromUtf8(Url(path)); }

    // A GET endpoint that answers body with status, counting its hits.
    void Serve(const std::string& path, std::string body, int status = 200,
        std::string contentType = "text/html")
    {
        m_server->Get(path, [this, path, body = std::move(body), status, contentType](const httplib::Request&,
                                 httplib::Response& response) {
            CountHit(path);
            response.status = status;
            response.set_content(body, contentType.c_str());
        });
    }
    // A GET endpoint whose body stalls: head at once, then one more byte after silence (never,
    // when the server goes first). Its length is announced, so a reader waits for that byte.
    void ServeStall(const std::string& path, std::string head, std::chrono::milliseconds silence,
        std::string contentType = "application/rss+xml")
    {
        m_server->Get(path, [this, head = std::move(head), silence, contentType](const httplib::Request&,
                                 httplib::Response& response) {
            response.set_content_provider(head.size() + 1, contentType.c_str(),
                [this, head, silence](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset == 0)
                        return sink.write(head.data(), head.size());
                    return Pause(silence) && sink.write(" ", 1);
                });
        });
    }
    // A GET endpoint that redirects to another URL.
    void Redirect(const std::string& path, const std::string& target, int status = 302)
    {
        m_server->Get(path, [this, path, target, status](const httplib::Request&, httplib::Response& response) {
            CountHit(path);
            response.set_redirect(target, status);
        });
    }

    void CountHit(const std::string& path)
    {
        std::lock_guard lock(m_mutex);
        ++m_hits[path];
    }
    int Hits(const std::string& path) const
    {
        std::lock_guard lock(m_mutex);
        auto found = m_hits.find(path);
        return found == m_hits.end() ? 0 : found->second;
    }

    // Waits up to duration; false when it ended early because the server is going away.
    bool Pause(std::chrono::milliseconds duration) const
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            if (m_stopping)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !m_stopping;
    }

private:
    void Configure()
    {
        // One request per connection, so stopping never waits for an idle keep-alive.
        m_server->set_keep_alive_max_count(1);
    }

    std::unique_ptr<httplib::Server> m_server;
    bool m_secure = false;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_hits;
};

// A port on 127.0.0.1 where nothing listens (a server that was there has gone).
inline int ClosedPort()
{
    HttpTestServer gone;
    gone.Start();
    return gone.Port();
}
