#pragma once
// The remote images of the page an HTML viewer shows, fetched and decoded on a worker thread
// so the page stays responsive while they come. Not for use outside platform/ui.
//
// Thread contract: Load, Cancel and TakeArrived are called on the window's thread, and none of
// them waits for a worker. Each page gets a worker of its own that fetches the page's addresses
// one after the other through the platform's HTTP layer, measures each image from its header
// before it decodes it (within the budgets of HtmlViewer.h), keeps each decoded image until the
// window takes it, and only posts kHtmlImageSettled to the viewer. A worker uses nothing of
// the loader or the viewer: what it works on (the page's fetch) it shares with the loader, so a
// page left behind lets its worker run on until its next look at the cancel flag (between
// reads, before and after each decode; the flag also ends a transfer waiting on a silent
// server), after which it posts nothing more. The loaders' reaper joins a worker once it has
// ended, and at the process's exit joins those still stopping before anything they use goes.

#include "platform/ui/Windows.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace ui {

// Posted to the viewer when an address of the page has settled: its image arrived or was given up.
inline constexpr UINT kHtmlImageSettled = WM_APP + 0x2A0;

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

struct HtmlImageFetch;

class HtmlImageLoader final {
public:
    explicit HtmlImageLoader(HWND viewer) : m_viewer(viewer) {}
    ~HtmlImageLoader();
    HtmlImageLoader(const HtmlImageLoader&) = delete;
    HtmlImageLoader& operator=(const HtmlImageLoader&) = delete;

    // Drops the page before and starts fetching the http and https addresses among these,
    // each once, at most kMaximumHtmlImagesPerPage of them; an image wider than widest (when
    // above 0) is scaled down to it while it is decoded. Returns how many it fetches.
    std::size_t Load(const std::vector<HtmlImageRequest>& requests, const HtmlImageConnection& connection, int widest);
    // Drops the page: its worker stops on its own and nothing it brought is taken any more.
    void Cancel();
    // The images that arrived since the last call.
    std::vector<HtmlArrivedImage> TakeArrived();
    // Of the page's addresses, how many have ended (decoded or given up), and how many of
    // those were decoded. Read Settled before TakeArrived: the images of the addresses it
    // counts have all arrived by then.
    std::size_t Settled() const;
    std::size_t Decoded() const;

private:
    HWND m_viewer = 0;
    std::shared_ptr<HtmlImageFetch> m_fetch;
};

} // namespace ui
