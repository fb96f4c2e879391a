#pragma once
// The remote images of the page an HTML viewer shows, fetched on a worker thread so the page
// stays responsive while they come. Not for use outside platform/ui.
//
// Thread contract: Load, Cancel and TakeArrived are called on the window's thread. The worker
// fetches the page's addresses one after the other through the platform's HTTP layer, keeps
// each decoded image until the window takes it, and only posts kHtmlImagesArrived to the
// viewer: it never sends, so the window's thread can always wait for it. A new page, Cancel
// and the destructor set the cancel flag (which also ends a transfer waiting on a silent
// server) and join the worker before anything it uses goes away.

#include "platform/ui/Windows.h"

#include <QImage>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ui {

// Posted to the viewer when an image has arrived.
inline constexpr UINT kHtmlImagesArrived = WM_APP + 0x2A0;

struct HtmlImageRequest {
    DWORD cookie = 0;
    std::u16string address;
};

// One fetched address and the images of the page that show it.
struct HtmlArrivedImage {
    std::vector<DWORD> cookies;
    QImage image;
};

// How the worker reaches the network: the user agent and "host:port" of a proxy, or no proxy
// for the machine's own set-up.
struct HtmlImageConnection {
    std::u16string userAgent;
    std::u16string proxy;
};

class HtmlImageLoader final {
public:
    explicit HtmlImageLoader(HWND viewer) : m_viewer(viewer) {}
    ~HtmlImageLoader();
    HtmlImageLoader(const HtmlImageLoader&) = delete;
    HtmlImageLoader& operator=(const HtmlImageLoader&) = delete;

    // Drops the page before and starts fetching the http and https addresses among these,
    // each once, at most kMaximumHtmlImagesPerPage of them. Returns how many it fetches.
    std::size_t Load(const std::vector<HtmlImageRequest>& requests, const HtmlImageConnection& connection);
    // Stops the transfer in progress, waits for the worker and forgets what it brought.
    void Cancel();
    // The images that arrived since the last call.
    std::vector<HtmlArrivedImage> TakeArrived();

private:
    struct Job {
        std::u16string address;
        std::vector<DWORD> cookies;
    };
    static std::vector<Job> JobsOf(const std::vector<HtmlImageRequest>& requests);
    void Run(const std::vector<Job>& jobs, const HtmlImageConnection& connection);

    HWND m_viewer = 0;
    std::thread m_worker;
    std::atomic<BOOL> m_cancel { FALSE };
    std::mutex m_mutex;
    std::vector<HtmlArrivedImage> m_arrived;
};

} // namespace ui
