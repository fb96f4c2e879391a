// The queue builds of CBackgroundDownloader: feeds, the feeds of a view, audio enclosures
// within their size limits, and the item pages the feed update asks for during a run.

#include "engine/download/BackgroundDownloader.h"

#include "engine/storage/Records.h"
#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "engine/database/FeedDatabase.h"
#include "engine/model/HeadlineModel.h"
#include "platform/core/Files.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

constexpr double kBytesPerMB = 1048576.0;
constexpr std::int16_t kItemLocked = 3;
constexpr std::int16_t kFeedInactive = 1;

std::mutex g_webDataMutex;
std::u16string g_webDataFile;

std::mutex g_freeSpaceMutex;
CBackgroundDownloader::FreeSpaceQuery g_freeSpaceQuery;

} // namespace

std::optional<double> CBackgroundDownloader::MeasureFreeKB(std::u16string_view folder)
{
    FreeSpaceQuery query;
    {
        std::lock_guard lock(g_freeSpaceMutex);
        query = g_freeSpaceQuery;
    }
    return query ? query(folder) : QueryFreeDiskKB(folder);
}

CFeedDatabase* CBackgroundDownloader::Database() const
{
    if (m_database)
        return m_database;
    return ProcessDatabase();
}

void SetWebDataFile(std::u16string path)
{
    std::lock_guard lock(g_webDataMutex);
    g_webDataFile = std::move(path);
}

std::u16string GetWebDataFile()
{
    std::lock_guard lock(g_webDataMutex);
    return g_webDataFile.empty() ? GetProgramFolder() + u"/webData.htm" : g_webDataFile;
}

void CBackgroundDownloader::SetFreeSpaceQuery(FreeSpaceQuery query)
{
    std::lock_guard lock(g_freeSpaceMutex);
    g_freeSpaceQuery = std::move(query);
}

void DownloadJob::Clear()
{
    *this = DownloadJob();
}

// The frame of every build: refused while busy; the queue emptied first; at the end the
// keyword views loaded for the feed update and the answer whether a job was queued.
class CBackgroundDownloader::BuildScope final {
public:
    explicit BuildScope(CBackgroundDownloader& downloader) : m_downloader(downloader)
    {
        m_entered = !m_downloader.busy.exchange(TRUE);
        if (!m_entered)
            return;
        m_downloader.audioRejections = 0;
        std::lock_guard lock(m_downloader.m_queueMutex);
        m_downloader.queue.clear();
    }
    ~BuildScope()
    {
        if (m_entered)
            m_downloader.busy = FALSE;
    }
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

    bool Entered() const { return m_entered; }
    BOOL Finish()
    {
        if (CFeedDatabase* database = m_downloader.Database())
            database->LoadKeywordViews();
        return m_downloader.QueueLength() > 0 ? TRUE : FALSE;
    }

private:
    CBackgroundDownloader& m_downloader;
    bool m_entered = false;
};

std::size_t CBackgroundDownloader::QueueLength() const
{
    std::lock_guard lock(m_queueMutex);
    return queue.size();
}

DownloadJobArray CBackgroundDownloader::Queue() const
{
    std::lock_guard lock(m_queueMutex);
    return queue;
}

void CBackgroundDownloader::AppendJob(DownloadJob job)
{
    std::lock_guard lock(m_queueMutex);
    queue.push_back(std::move(job));
}

DownloadJob CBackgroundDownloader::FeedJob(const std::u16string& url, const std::u16string& title, DWORD feedId) const
{
    DownloadJob job;
    job.Url = url;
    job.LocalPath = GetWebDataFile();
    job.Title = title;
    job.FeedID = feedId;
    job.RetriesLeft = retries;
    return job;
}

// Loads the feeds by priority and keeps which of them keep audio, for the run's change flags.
void CBackgroundDownloader::RememberFeedsOfRun()
{
    m_feedHasAudio.clear();
    CFeedDatabase* database = Database();
    if (!database)
        return;
    // Held across the load and the reading of its cache, which no other thread may reload
    // in between; the builds read the same load afterwards under their own hold.
    auto operations = database->LockOperations();
    if (!database->LoadFeeds(true))
        return;
    for (const auto& feed : database->FeedCache())
        if (feed->Status != kFeedInactive)
            m_feedHasAudio[feed->FeedID] = feed->HasAudio;
}

BOOL CBackgroundDownloader::QueueAllFeeds(DWORD feedId)
{
    BuildScope build(*this);
    if (!build.Entered())
        return FALSE;
    if (CFeedDatabase* database = Database()) {
        auto operations = database->LockOperations();
        RememberFeedsOfRun();
        for (const auto& feed : database->FeedCache()) {
            if (feed->Status == kFeedInactive || (feedId != 0 && feed->FeedID != feedId))
                continue;
            AppendJob(FeedJob(feed->FeedUrl, feed->Title, feed->FeedID));
        }
    }
    return build.Finish();
}

BOOL CBackgroundDownloader::QueueViewFeeds(DWORD viewId)
{
    BuildScope build(*this);
    if (!build.Entered())
        return FALSE;
    if (CFeedDatabase* database = Database()) {
        auto operations = database->LockOperations();
        RememberFeedsOfRun();
        // The loaded feeds by identifier, so the view's list costs one look-up per feed.
        std::unordered_map<DWORD, const FeedRecord*> activeFeeds;
        for (const auto& feed : database->FeedCache())
            if (feed->Status != kFeedInactive)
                activeFeeds.try_emplace(feed->FeedID, feed.get());
        for (DWORD feedId : database->FeedIdsOfView(viewId)) {
            auto found = activeFeeds.find(feedId);
            if (found != activeFeeds.end())
                AppendJob(FeedJob(found->second->FeedUrl, found->second->Title, feedId));
        }
    }
    return build.Finish();
}

BOOL CBackgroundDownloader::QueueAudio(DWORD feedId, DWORD itemId)
{
    BuildScope build(*this);
    if (!build.Entered())
        return FALSE;
    CFeedDatabase* database = Database();
    if (!database)
        return build.Finish();
    const std::u16string folder = GetAudioFolder();
    const double freeKB = MeasureFreeKB(folder).value_or(0.0);
    // 64 bits: the free KB of a large disk do not fit 32.
    freeSpaceKB = static_cast<std::int64_t>(std::min(freeKB, 9.0e15)) - kReservedStorageKB;
    maxItemMB = settings.GetInt(Setting::AudioMaxItemSize);
    maxTotalMB = settings.GetInt(Setting::AudioMaxTotalSize);
    queuedMB = 0;
    m_enclosures.clear();
    {
        auto operations = database->LockOperations();
        if (database->LoadAudio(3, true))
            for (const auto& record : database->AudioCache())
                m_enclosures.push_back(*record);
    }
    evictIndex = static_cast<int>(m_enclosures.size()) - 1;
    const std::vector<AudioRecord> rows = m_enclosures;
    for (const AudioRecord& row : rows) {
        if (!(row.Status == 0 || itemId != 0) || (feedId != 0 && row.FeedID != feedId)
            || (itemId != 0 && row.FeedItemID != itemId))
            continue;
        QueueAudioEnclosure(row.FeedID, row.FeedItemID, row.Link, row.Size, u"Audio Content - " + row.FeedTitle,
            row.FeedTitle);
    }
    return build.Finish();
}

bool CBackgroundDownloader::IsLockedItem(DWORD feedItemId) const
{
    CFeedDatabase* database = Database();
    if (!database)
        return true;
    const std::unique_ptr<FeedItemRecord> item = database->GetItem(feedItemId);
    return item && item->Status == kItemLocked;
}

// The stored enclosure files, oldest item first from evictIndex on, whose deletion makes room
// for sizeMB more; nothing when even all of them are not enough. Files of locked items are
// never chosen. The files are deleted just before the transfer, so a build that never runs
// loses nothing.
std::optional<std::vector<std::u16string>> CBackgroundDownloader::PlanEviction(double sizeMB)
{
    std::vector<std::u16string> files;
    const int firstIndex = evictIndex;
    const std::int64_t freeBefore = freeSpaceKB;
    while (queuedMB + sizeMB > static_cast<double>(freeSpaceKB) / 1024.0) {
        if (evictIndex < 0) {
            // Refused: the files looked at stay available to the enclosures after this one.
            evictIndex = firstIndex;
            freeSpaceKB = freeBefore;
            return std::nullopt;
        }
        const AudioRecord& row = m_enclosures[static_cast<std::size_t>(evictIndex)];
        --evictIndex;
        const std::u16string path = AudioFilePath(row.Link, row.FeedTitle, row.FeedItemID);
        const auto sizeKB = static_cast<std::int64_t>(FileSizeKB(path));
        if (sizeKB <= 0 || IsLockedItem(row.FeedItemID))
            continue;
        files.push_back(path);
        freeSpaceKB += sizeKB;
    }
    return files;
}

BOOL CBackgroundDownloader::QueueAudioEnclosure(DWORD feedId, DWORD itemId, const std::u16string& url,
    std::int64_t sizeBytes, const std::u16string& jobTitle, const std::u16string& feedTitle)
{
    const std::u16string target = AudioFilePath(url, feedTitle, itemId);
    CreateDirectory(FolderOf(target));
    if (sizeBytes < 0 || (sizeBytes >= 1 && sizeBytes <= 1023)) {
        audioRejections |= AudioRejectedTooSmall;
        return FALSE;
    }
    const double sizeMB = sizeBytes == 0 ? kUnknownEnclosureMB : static_cast<double>(sizeBytes) / kBytesPerMB;
    if (sizeMB > maxItemMB) {
        audioRejections |= AudioRejectedItemSize;
        return FALSE;
    }
    if (queuedMB + sizeMB > maxTotalMB) {
        audioRejections |= AudioRejectedTotalSize;
        return FALSE;
    }
    std::optional<std::vector<std::u16string>> filesToFree = PlanEviction(sizeMB);
    if (!filesToFree) {
        audioRejections |= AudioRejectedNoStorage;
        return FALSE;
    }
    queuedMB += sizeMB;
    DownloadJob job;
    job.Url = url;
    job.LocalPath = target;
    job.Title = jobTitle;
    job.FeedID = feedId;
    job.FeedItemID = itemId;
    job.IsAudio = 1;
    job.RetriesLeft = retries;
    job.FilesToFree = std::move(*filesToFree);
    job.MaximumBytes = static_cast<std::uint64_t>(std::max(maxItemMB, 0)) * 1048576u;
    AppendJob(std::move(job));
    SendEvent(DownloadEventQueueLength, static_cast<LPARAM>(QueueLength()));
    return TRUE;
}

BOOL CBackgroundDownloader::QueueExtendedData(DWORD feedId, DWORD feedItemId, const std::u16string& url,
    const std::u16string& title)
{
    DownloadJob job = FeedJob(url, title, feedId);
    job.FeedItemID = feedItemId;
    AppendJob(std::move(job));
    SendEvent(DownloadEventQueueLength, static_cast<LPARAM>(QueueLength()));
    return TRUE;
}
