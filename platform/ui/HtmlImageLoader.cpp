#include "platform/ui/HtmlImageLoader.h"

#include "platform/core/Messages.h"
#include "platform/core/Strings.h"
#include "platform/net/Internet.h"
#include "platform/ui/GdiQt.h"
#include "platform/ui/HtmlViewer.h"

#include <algorithm>
#include <memory>
#include <optional>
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
std::optional<std::string> FetchBody(HINTERNET session, const std::u16string& address)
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
        if (!InternetReadFile(request.get(), chunk.data(), kReadChunkBytes, &read))
            return std::nullopt;
        if (read == 0)
            return body;
        if (body.size() + read > kMaximumHtmlImageBytes)
            return std::nullopt;
        body.append(chunk.data(), read);
    }
}

} // namespace

HtmlImageLoader::~HtmlImageLoader()
{
    Cancel();
}

std::vector<HtmlImageLoader::Job> HtmlImageLoader::JobsOf(const std::vector<HtmlImageRequest>& requests)
{
    std::vector<Job> jobs;
    for (const HtmlImageRequest& request : requests) {
        if (!IsWebAddress(request.address))
            continue;
        auto same = std::find_if(jobs.begin(), jobs.end(), [&](const Job& job) { return job.address == request.address; });
        if (same != jobs.end()) {
            same->cookies.push_back(request.cookie);
        } else if (jobs.size() < kMaximumHtmlImagesPerPage) {
            jobs.push_back(Job { request.address, { request.cookie } });
        }
    }
    return jobs;
}

std::size_t HtmlImageLoader::Load(const std::vector<HtmlImageRequest>& requests, const HtmlImageConnection& connection)
{
    Cancel();
    std::vector<Job> jobs = JobsOf(requests);
    if (jobs.empty())
        return 0;
    const std::size_t count = jobs.size();
    m_worker = std::thread([this, jobs = std::move(jobs), connection] { Run(jobs, connection); });
    return count;
}

void HtmlImageLoader::Cancel()
{
    m_cancel = TRUE;
    if (m_worker.joinable())
        m_worker.join();
    m_cancel = FALSE;
    std::lock_guard lock(m_mutex);
    m_arrived.clear();
}

std::vector<HtmlArrivedImage> HtmlImageLoader::TakeArrived()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_arrived, {});
}

void HtmlImageLoader::Run(const std::vector<Job>& jobs, const HtmlImageConnection& connection)
{
    InternetHandle session = OpenSession(connection, m_cancel);
    if (!session)
        return;
    for (const Job& job : jobs) {
        if (m_cancel)
            return;
        std::optional<std::string> body = FetchBody(session.get(), job.address);
        QImage image = body ? DecodeImageData(*body) : QImage();
        if (image.isNull())
            continue;
        {
            std::lock_guard lock(m_mutex);
            m_arrived.push_back(HtmlArrivedImage { job.cookies, std::move(image) });
        }
        PostMessage(m_viewer, kHtmlImagesArrived, 0, 0);
    }
}

} // namespace ui
