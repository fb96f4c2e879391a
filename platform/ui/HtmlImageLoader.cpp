#include "platform/ui/HtmlImageLoader.h"

#include "platform/core/Messages.h"
#include "platform/core/Strings.h"
#include "platform/net/Internet.h"
#include "platform/ui/GdiQt.h"
#include "platform/ui/HtmlViewer.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace ui {
namespace {

constexpr DWORD kReadChunkBytes = 16 * 1024;
constexpr DWORD kFirstFailingStatus = 400;

bool IsWebAddress(const std::u16string& address)
{
    const std::u16string lower = ToLower(Trim(address));
    return lower.starts_with(u"http://") || lower.starts_with(u"https://");
}

struct InternetCloser {
    void operator()(InternetObject* handle) const { InternetCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<InternetObject, InternetCloser>;

void SetNumberOption(HINTERNET handle, DWORD option, DWORD value)
{
    InternetSetOption(handle, option, &value, sizeof value);
}

InternetHandle OpenSession(const HtmlImageConnection& connection, const std::atomic<BOOL>& cancel)
{
    const DWORD access = connection.proxy.empty() ? INTERNET_OPEN_TYPE_PRECONFIG : INTERNET_OPEN_TYPE_PROXY;
    InternetHandle session(InternetOpen(connection.userAgent, access, connection.proxy, u"", 0));
    if (!session)
        return session;
    SetNumberOption(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, kHtmlImageConnectTimeoutMs);
    SetNumberOption(session.get(), INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, kHtmlImageSilenceTimeoutMs);
    InternetSetCancelFlag(session.get(), &cancel);
    return session;
}

// The body of a successful answer of at most kMaximumHtmlImageBytes, or nothing.
std::optional<std::string> FetchBody(HINTERNET session, const std::u16string& address, const std::atomic<BOOL>& cancel)
{
    InternetHandle request(InternetOpenUrl(session, Trim(address), u"", INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
    if (!request || HttpQueryNumber(request.get(), HTTP_QUERY_STATUS_CODE).value_or(0) >= kFirstFailingStatus)
        return std::nullopt;
    if (HttpQueryNumber(request.get(), HTTP_QUERY_CONTENT_LENGTH).value_or(0) > kMaximumHtmlImageBytes)
        return std::nullopt;
    std::string body;
    std::string chunk(kReadChunkBytes, '\0');
    for (;;) {
        DWORD read = 0;
        if (cancel || !InternetReadFile(request.get(), chunk.data(), kReadChunkBytes, &read))
            return std::nullopt;
        if (read == 0)
            return body;
        if (body.size() + read > kMaximumHtmlImageBytes)
            return std::nullopt;
        body.append(chunk.data(), read);
    }
}

// The bytes of a fetched image as the decoder reads them: once the page is left, the next read
// fails, which ends the decode in progress.
class CancellableBody final : public QBuffer {
public:
    CancellableBody(QByteArray* bytes, const std::atomic<BOOL>& cancel) : QBuffer(bytes), m_cancel(cancel) {}

protected:
    qint64 readData(char* data, qint64 size) override { return m_cancel ? -1 : QBuffer::readData(data, size); }

private:
    const std::atomic<BOOL>& m_cancel;
};

std::uint64_t PixelsOf(QSize size)
{
    return std::uint64_t(std::max(size.width(), 0)) * std::uint64_t(std::max(size.height(), 0));
}

// The size to decode an image of this header size to, within the budgets; empty to refuse it.
QSize DecodeSizeWithin(QSize header, int widest, std::uint64_t pixelsLeft)
{
    if (header.isEmpty() || PixelsOf(header) > kMaximumHtmlImagePixels)
        return {};
    QSize decoded = header;
    if (widest > 0 && header.width() > widest)
        decoded = QSize(widest, std::max(1, int(std::int64_t(header.height()) * widest / header.width())));
    if (PixelsOf(decoded) > pixelsLeft)
        return {};
    return decoded;
}

std::mutex g_decodeHookMutex;
std::function<void(SIZE, SIZE)> g_decodeHook;

// Under the lock, so that a hook being replaced is not in use any more.
void CallDecodeHook(QSize header, QSize decoded)
{
    std::lock_guard lock(g_decodeHookMutex);
    if (g_decodeHook)
        g_decodeHook(SIZE { header.width(), header.height() }, SIZE { decoded.width(), decoded.height() });
}

} // namespace

struct HtmlImageFetch {
    struct Job {
        std::u16string address;
        std::vector<DWORD> cookies;
    };

    HWND viewer = 0;
    std::vector<Job> jobs;
    HtmlImageConnection connection;
    int widest = 0;
    std::atomic<BOOL> cancel { FALSE };
    std::atomic<bool> ended { false };
    std::atomic<std::size_t> settled { 0 };
    std::atomic<std::size_t> decoded { 0 };
    std::mutex mutex;
    std::vector<HtmlArrivedImage> arrived;

    void Run();
    QImage Decode(const std::string& body, std::uint64_t pixelsLeft);
};

namespace {

// The workers of the loaders, each kept until it has ended: the window's thread joins only
// workers that are over, and the process's exit joins the ones still stopping.
//
// At exit, what the process made goes in the reverse order of its making, so the reaper first
// makes everything a worker uses that goes at exit (the HTTP library's global state, whose TLS
// library cleans itself up then, and Qt's image readers) and only then registers the step that
// cancels and joins the workers: that step runs before any of those go, whichever of them
// another part of the program made earlier. The reaper itself is never destroyed, so a viewer
// that goes after the step (a window still open when main returns) still finds it.
class WorkerReaper final {
public:
    WorkerReaper()
    {
        InternetPrepareProcess();
        PrepareImageReaders();
    }
    WorkerReaper(const WorkerReaper&) = delete;
    WorkerReaper& operator=(const WorkerReaper&) = delete;

    // False once the process is ending: the fetch is not started.
    bool Start(const std::shared_ptr<HtmlImageFetch>& fetch)
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        JoinEnded();
        m_workers.push_back(Worker { std::thread([fetch] { fetch->Run(); }), fetch });
        return true;
    }
    void JoinEndedWorkers()
    {
        std::lock_guard lock(m_mutex);
        JoinEnded();
    }
    // The process's exit step. A worker reads its cancel flag between reads and between the
    // waits of a transfer (a stalled TLS handshake included), so none keeps the exit long.
    void CancelAndJoinAll()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        for (Worker& worker : m_workers)
            worker.fetch->cancel = TRUE;
        for (Worker& worker : m_workers)
            worker.thread.join();
        m_workers.clear();
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<HtmlImageFetch> fetch;
    };

    // A worker that has said it ended has only its return left, so joining it does not wait.
    void JoinEnded()
    {
        std::erase_if(m_workers, [](Worker& worker) {
            if (!worker.fetch->ended)
                return false;
            worker.thread.join();
            return true;
        });
    }

    // Decodes a small image of each format Qt writes, so the readers and their plug-ins exist.
    static void PrepareImageReaders()
    {
        QImage sample(2, 2, QImage::Format_RGB32);
        sample.fill(Qt::white);
        for (const char* format : { "png", "jpeg", "bmp" }) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            if (buffer.open(QIODevice::WriteOnly) && sample.save(&buffer, format))
                DecodeImageData(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        }
        QImageReader::supportedImageFormats();
    }

    std::mutex m_mutex;
    std::vector<Worker> m_workers;
    bool m_closed = false;
};

WorkerReaper& Reaper();

void CancelAndJoinWorkersAtExit()
{
    Reaper().CancelAndJoinAll();
}

WorkerReaper& Reaper()
{
    static WorkerReaper& reaper = *[] {
        auto* made = new WorkerReaper;
        std::atexit(CancelAndJoinWorkersAtExit);
        return made;
    }();
    return reaper;
}

std::vector<HtmlImageFetch::Job> JobsOf(const std::vector<HtmlImageRequest>& requests)
{
    std::vector<HtmlImageFetch::Job> jobs;
    for (const HtmlImageRequest& request : requests) {
        if (!IsWebAddress(request.address))
            continue;
        auto same = std::find_if(jobs.begin(), jobs.end(), [&](const auto& job) { return job.address == request.address; });
        if (same != jobs.end()) {
            same->cookies.push_back(request.cookie);
        } else if (jobs.size() < kMaximumHtmlImagesPerPage) {
            jobs.push_back(HtmlImageFetch::Job { request.address, { request.cookie } });
        }
    }
    return jobs;
}

} // namespace

void HtmlImageFetch::Run()
{
    std::uint64_t pixelsLeft = kMaximumHtmlPagePixels;
    if (InternetHandle session = OpenSession(connection, cancel)) {
        for (const Job& job : jobs) {
            if (cancel)
                break;
            std::optional<std::string> body = FetchBody(session.get(), job.address, cancel);
            QImage image = body ? Decode(*body, pixelsLeft) : QImage();
            if (!image.isNull() && !cancel) {
                pixelsLeft -= std::min(pixelsLeft, PixelsOf(image.size()));
                {
                    std::lock_guard lock(mutex);
                    arrived.push_back(HtmlArrivedImage { job.cookies, std::move(image) });
                }
                ++decoded;
            }
            // Counted before it is posted, so the viewer that hears of the last one sees them all.
            ++settled;
            if (!cancel)
                PostMessage(viewer, kHtmlImageSettled, 0, 0);
        }
    }
    ended = true;
}

QImage HtmlImageFetch::Decode(const std::string& body, std::uint64_t pixelsLeft)
{
    QByteArray bytes = QByteArray::fromRawData(body.data(), qsizetype(body.size()));
    CancellableBody device(&bytes, cancel);
    if (!device.open(QIODevice::ReadOnly))
        return {};
    QImage image = DecodeMeasuredImage(device, [&](QSize header) {
        const QSize size = DecodeSizeWithin(header, widest, pixelsLeft);
        if (size.isEmpty())
            return QSize();
        CallDecodeHook(header, size);
        return cancel ? QSize() : size;
    });
    return cancel ? QImage() : image;
}

HtmlImageLoader::~HtmlImageLoader()
{
    Cancel();
}

std::size_t HtmlImageLoader::Load(const std::vector<HtmlImageRequest>& requests, const HtmlImageConnection& connection, int widest)
{
    Cancel();
    std::vector<HtmlImageFetch::Job> jobs = JobsOf(requests);
    if (jobs.empty())
        return 0;
    auto fetch = std::make_shared<HtmlImageFetch>();
    fetch->viewer = m_viewer;
    fetch->jobs = std::move(jobs);
    fetch->connection = connection;
    fetch->widest = widest;
    if (!Reaper().Start(fetch))
        return 0;
    m_fetch = fetch;
    return m_fetch->jobs.size();
}

void HtmlImageLoader::Cancel()
{
    if (!m_fetch)
        return;
    m_fetch->cancel = TRUE;
    m_fetch.reset();
    Reaper().JoinEndedWorkers();
}

std::vector<HtmlArrivedImage> HtmlImageLoader::TakeArrived()
{
    if (!m_fetch)
        return {};
    std::lock_guard lock(m_fetch->mutex);
    return std::exchange(m_fetch->arrived, {});
}

std::size_t HtmlImageLoader::Settled() const
{
    return m_fetch ? m_fetch->settled.load() : 0;
}

std::size_t HtmlImageLoader::Decoded() const
{
    return m_fetch ? m_fetch->decoded.load() : 0;
}

} // namespace ui

void SetHtmlImageDecodeHook(std::function<void(SIZE header, SIZE decoded)> hook)
{
    std::lock_guard lock(ui::g_decodeHookMutex);
    ui::g_decodeHook = std::move(hook);
}
