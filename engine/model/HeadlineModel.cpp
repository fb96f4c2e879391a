// CHeadlineModel: the display records of views, feeds and headlines over the process's
// database.

#include "engine/model/HeadlineModel.h"

#include "engine/system/SettingsStore.h"
#include "engine/system/SystemHelpers.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <unordered_map>

// Builds the display lists from the database's caches. A load empties its list, has the database
// fill a cache under its lock and copies the rows into records, so a load that fails leaves an
// empty list. m_allFeeds owns the feed records and m_shownFeeds only points into it, so the feeds
// must be loaded before one of the show methods picks among them, and the pointers must go before
// the records. Headlines start without their texts, which GetHeadline reads on demand. Deletes
// change the database first and the lists only after that succeeded.
CHeadlineModel* g_pHeadlineModel = nullptr;

CFeedDatabase* ProcessDatabase()
{
    return g_pHeadlineModel ? &g_pHeadlineModel->Database() : nullptr;
}

namespace {

// Opens the settings store anew for each read and keeps no value. The model reads its two database
// settings once, in the constructor, but the display settings at every use.
int ReadSetting(const NumberSetting& entry)
{
    CSettingsStore settings;
    OpenProductSettings(settings);
    return settings.GetInt(entry);
}

FeedSummaryRecord SummaryOf(const FeedRecord& feed)
{
    FeedSummaryRecord summary;
    summary.FeedID = feed.FeedID;
    summary.Title = feed.Title;
    summary.Status = feed.Status;
    summary.Priority = feed.Priority;
    summary.HasAudio = feed.HasAudio;
    summary.ExtendedData = feed.ExtendedData;
    summary.LastFeedDate = feed.LastFeedDate;
    return summary;
}

// The part of a feed that a headline carries.
FeedSummaryRecord HeadlineFeedOf(const FeedRecord& feed)
{
    // HasAudio, ExtendedData and both counts keep their defaults here, so a false or 0 in a
    // headline's Feed says nothing about the feed itself.
    FeedSummaryRecord summary;
    summary.FeedID = feed.FeedID;
    summary.Title = feed.Title;
    summary.Status = feed.Status;
    summary.Priority = feed.Priority;
    summary.LastFeedDate = feed.LastFeedDate;
    return summary;
}

// Copies only what the item row holds. MakeHeadlines adds the view, the feed, the enclosure and a
// substitute for an empty title; TextLoaded stays 0 until GetHeadline reads the texts.
std::unique_ptr<HeadlineRecord> HeadlineOf(const FeedItemRecord& item)
{
    auto headline = std::make_unique<HeadlineRecord>();
    headline->FeedItemID = item.FeedItemID;
    headline->Title = item.Title;
    headline->Status = item.Status;
    headline->ItemDate = item.ItemDate;
    headline->LinkUrl = item.LinkUrl;
    headline->HasDescription = item.HasDescription;
    headline->HasExtended = item.HasExtended;
    return headline;
}

void AddAudio(HeadlineRecord& headline, const AudioRecord& audio)
{
    headline.HasAudio = true;
    // The path is worked out from the link, the feed title and the item id, not read from the row.
    headline.AudioPath = AudioFilePath(audio.Link, audio.FeedTitle, audio.FeedItemID);
    headline.AudioStatus = audio.Status;
    headline.AudioSize = audio.Size;
    // Changes only the display record: a row with status 1 whose file has size 0 is shown with
    // status 2, while the row itself is not written. The file is looked at again at the next load.
    if (headline.AudioStatus == AudioDownloaded && FileSizeKB(headline.AudioPath) == 0)
        headline.AudioStatus = AudioNotToDownload;
}

// The first enclosure row of every item.
std::unordered_map<DWORD, const AudioRecord*> FirstAudioOfItems(const std::vector<std::unique_ptr<AudioRecord>>& audio)
{
    // emplace leaves an existing key alone, so the earliest row of an item wins. The pointers lead
    // into the database's audio cache and must not be used after that cache is refilled.
    std::unordered_map<DWORD, const AudioRecord*> first;
    for (const auto& record : audio)
        first.emplace(record->FeedItemID, record.get());
    return first;
}

}

CHeadlineModel::CHeadlineModel()
    : m_database(std::make_unique<CFeedDatabase>())
{
    m_database->verifyDatabase = ReadSetting(Setting::SpecialVerifyDatabase) != 0;
    m_database->lockDatabase = ReadSetting(Setting::SpecialLockDatabase) != 0;
}

CHeadlineModel::~CHeadlineModel()
{
    m_views.clear();
    // The pointers are dropped before the records they lead to.
    m_shownFeeds.clear();
    m_allFeeds.clear();
    m_headlines.clear();
    m_database->CloseDatabase();
}

// --- Views and feeds ---------------------------------------------------------------------------

bool CHeadlineModel::LoadViews()
{
    m_views.clear();
    // Held until the return, so that the load and the copying of its cache are one step.
    auto operations = m_database->LockOperations();
    if (!m_database->LoadViews())
        return false;
    for (const auto& view : m_database->ViewCache()) {
        auto summary = std::make_unique<ViewSummaryRecord>();
        summary->ViewID = view->ViewID;
        summary->Label = view->Label;
        summary->Status = view->Status;
        m_views.push_back(std::move(summary));
    }
    return true;
}

bool CHeadlineModel::LoadFeeds()
{
    m_shownFeeds.clear();
    m_allFeeds.clear();
    auto operations = m_database->LockOperations();
    if (!m_database->LoadFeeds(false))
        return false;
    for (const auto& feed : m_database->FeedCache()) {
        m_allFeeds.push_back(std::make_unique<FeedSummaryRecord>(SummaryOf(*feed)));
        // The pointer stays good while m_allFeeds grows, because the vector moves its unique_ptrs
        // and not the records.
        m_shownFeeds.push_back(m_allFeeds.back().get());
    }
    return true;
}

bool CHeadlineModel::ShowAllFeeds()
{
    m_shownFeeds.clear();
    for (const auto& feed : m_allFeeds)
        m_shownFeeds.push_back(feed.get());
    if (!ShowUnreadCounts())
        return true;
    // One hold for the whole loop: when the other program has the database, the counts keep
    // their values after one refused wait instead of a wait of 3000 ms for every feed.
    DatabaseLockGuard lock(*m_database);
    if (lock)
        ReadShownCounts();
    return true;
}

bool CHeadlineModel::ShowFeedsOfView(DWORD viewId)
{
    DatabaseLockGuard lock(*m_database);
    const IdList feedIds = lock ? m_database->FeedIdsOfView(viewId) : IdList {};
    // Counts the links and then walks m_allFeeds, so the shown feeds keep that list's order and
    // not the order of the links. With links 7, 3, 7 and all feeds in the order 3, 7, the result
    // is 3, 7, 7. A linked id that is not in m_allFeeds is passed over.
    std::unordered_map<DWORD, int> linksOfFeed;
    for (DWORD feedId : feedIds)
        ++linksOfFeed[feedId];
    m_shownFeeds.clear();
    for (const auto& feed : m_allFeeds) {
        const auto links = linksOfFeed.find(feed->FeedID);
        for (int i = 0; links != linksOfFeed.end() && i < links->second; ++i)
            m_shownFeeds.push_back(feed.get());
    }
    if (lock && ShowUnreadCounts())
        ReadShownCounts();
    return true;
}

bool CHeadlineModel::ShowUnreadCounts()
{
    return ReadSetting(Setting::GeneralShowUnread) != 0;
}

void CHeadlineModel::ReadShownCounts()
{
    IdList feedIds;
    for (const FeedSummaryRecord* feed : m_shownFeeds)
        feedIds.push_back(feed->FeedID);
    // One call covers all shown feeds, rather than one per feed. A feed shown twice is one record,
    // which simply gets the same counts twice.
    const auto counts = m_database->CountItemsOfFeeds(feedIds);
    for (FeedSummaryRecord* feed : m_shownFeeds) {
        const auto found = counts.find(feed->FeedID);
        // A feed without an entry in the result is set to zeros, which replaces counts left from
        // an earlier reading.
        const FeedItemCounts feedCounts = found != counts.end() ? found->second : FeedItemCounts {};
        feed->UnreadCount = feedCounts.unread;
        feed->ItemCount = feedCounts.visible;
    }
}

// --- Headlines --------------------------------------------------------------------------------------

bool CHeadlineModel::LoadFeedHeadlines(DWORD feedId)
{
    m_headlines.clear();
    // One hold for the loads and the reading of their caches.
    DatabaseLockGuard lock(*m_database);
    if (!lock || !m_database->LoadFeedItems(feedId, kFeedHeadlineLimit))
        return false;
    // Works on the items just loaded, so it has to follow LoadFeedItems and come before
    // MakeHeadlines, which reads the audio cache.
    m_database->LoadFirstAudioOfLoadedItems();
    std::unique_ptr<FeedRecord> feed = m_database->GetFeed(feedId);
    if (!feed)
        return false;
    // A map of one feed lets MakeHeadlines serve feed lists and view lists alike.
    FeedsById feeds;
    feeds.emplace(feedId, std::move(feed));
    MakeHeadlines(feeds, 0);
    m_database->ClearTextCache();
    return true;
}

bool CHeadlineModel::LoadViewHeadlines(DWORD viewId, bool hideRead)
{
    m_headlines.clear();
    DatabaseLockGuard lock(*m_database);
    if (!lock || !m_database->LoadViewItems(viewId, hideRead))
        return false;
    m_database->LoadFirstAudioOfLoadedItems();
    // Each feed of the list is read once, not again at every change of feed between headlines.
    MakeHeadlines(m_database->GetFeedsOfLoadedItems(), viewId);
    m_database->ClearTextCache();
    return true;
}

void CHeadlineModel::MakeHeadlines(const FeedsById& feeds, DWORD viewId)
{
    const bool hideBareHeadlines = ReadSetting(Setting::GeneralHideHeadlines) != 0;
    const auto audioOfItem = FirstAudioOfItems(m_database->AudioCache());
    // If the second of three items is hidden and the third has no title, the third is still called
    // "No Title: Item #3".
    int position = 0;
    for (const auto& item : m_database->ItemCache()) {
        // Positions count every loaded item, also those dropped below.
        ++position;
        auto headline = HeadlineOf(*item);
        headline->ViewID = viewId;
        // An item whose feed is not in the map is listed all the same, with an empty Feed whose
        // FeedID is 0.
        if (auto feed = feeds.find(item->FeedID); feed != feeds.end())
            headline->Feed = HeadlineFeedOf(*feed->second);
        if (auto audio = audioOfItem.find(item->FeedItemID); audio != audioOfItem.end())
            AddAudio(*headline, *audio->second);
        if (headline->Title.empty())
            headline->Title = u"No Title: Item #" + IntegerToText(position);
        // Tested after AddAudio, since an enclosure alone is enough to keep a headline in the
        // list.
        if (hideBareHeadlines && !headline->HasDescription && !headline->HasExtended && !headline->HasAudio)
            continue;
        m_headlines.push_back(std::move(headline));
    }
}

// --- Finding ------------------------------------------------------------------------------------------

ViewSummaryRecord* CHeadlineModel::FindView(DWORD viewId) const
{
    for (const auto& view : m_views) {
        if (view->ViewID == viewId)
            return view.get();
    }
    return nullptr;
}

FeedSummaryRecord* CHeadlineModel::FindFeed(DWORD feedId) const
{
    for (const auto& feed : m_allFeeds) {
        if (feed->FeedID == feedId)
            return feed.get();
    }
    return nullptr;
}

HeadlineRecord* CHeadlineModel::GetHeadline(DWORD feedItemId, bool loadText, std::size_t textLimit)
{
    auto found = std::find_if(m_headlines.begin(), m_headlines.end(),
        [feedItemId](const auto& headline) { return headline->FeedItemID == feedItemId; });
    if (found == m_headlines.end())
        return nullptr;
    HeadlineRecord& headline = **found;
    // Texts read up to 1000 characters, one of them cut, serve a request for 500 as they are; a
    // request for 4000 reads both again. If neither was cut, a higher limit reads nothing.
    const bool cutShorter = (headline.ShortTextCut || headline.LongTextCut) && textLimit > headline.TextLimit;
    if (!loadText || (headline.TextLoaded != 0 && !cutShorter))
        return &headline;
    // The texts count as loaded only once they could be read: a lock time-out leaves them to
    // be tried again at the next call rather than empty until the next reload.
    DatabaseLockGuard lock(*m_database);
    // On a repeated read the shorter texts from before stay in place.
    if (!lock)
        return &headline;
    // The second argument selects the text: 0 the description, 1 the fetched page. Both are read
    // under the same hold of the lock.
    ItemTextBeginning description = m_database->GetItemTextUpTo(feedItemId, 0, textLimit);
    ItemTextBeginning page = m_database->GetItemTextUpTo(feedItemId, 1, textLimit);
    headline.ShortText = std::move(description.Text);
    headline.ShortTextCut = description.MoreStored;
    headline.LongText = std::move(page.Text);
    headline.LongTextCut = page.MoreStored;
    // Kept for the comparison with the limit of the next call.
    headline.TextLimit = textLimit;
    headline.TextLoaded = 1;
    return &headline;
}

// --- Deletes --------------------------------------------------------------------------------------------

bool CHeadlineModel::DeleteView(DWORD viewId)
{
    auto found = std::find_if(
        m_views.begin(), m_views.end(), [viewId](const auto& view) { return view->ViewID == viewId; });
    // A view that is not in the list is refused before the database is asked, and a failed delete
    // leaves the list as it was.
    if (found == m_views.end() || !m_database->DeleteView(viewId))
        return false;
    m_views.erase(found);
    return true;
}

bool CHeadlineModel::DeleteFeed(DWORD feedId)
{
    if (!FindFeed(feedId) || !m_database->DeleteFeed(feedId))
        return false;
    // A feed linked twice to a view is shown twice; no pointer to it may stay behind.
    std::erase_if(m_shownFeeds, [feedId](const FeedSummaryRecord* feed) { return feed->FeedID == feedId; });
    // Comes after the shown list, because the test there reads FeedID through the pointers and
    // needs the records alive.
    std::erase_if(m_allFeeds, [feedId](const auto& feed) { return feed->FeedID == feedId; });
    return true;
}

bool CHeadlineModel::DeleteItem(DWORD feedItemId)
{
    auto found = std::find_if(m_headlines.begin(), m_headlines.end(),
        [feedItemId](const auto& headline) { return headline->FeedItemID == feedItemId; });
    if (found == m_headlines.end() || !m_database->DeleteItem(feedItemId))
        return false;
    m_headlines.erase(found);
    return true;
}

bool CHeadlineModel::DeleteAudio(DWORD feedItemId)
{
    // Asked without texts, so that finding the headline takes no database lock.
    HeadlineRecord* headline = GetHeadline(feedItemId, false);
    if (!headline || !m_database->DeleteAudio(feedItemId))
        return false;
    // AudioStatus and AudioSize keep their old values, so HasAudio has to be checked before they
    // are used.
    headline->HasAudio = false;
    headline->AudioPath.clear();
    return true;
}
