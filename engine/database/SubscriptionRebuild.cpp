// CFeedDatabase::RebuildSubscription: keeps a subscription's feeds in step with its list, and
// the dates of the rebuild types.

#include "engine/database/SubscriptionRebuild.h"

#include "engine/text/TextHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "engine/database/FeedDatabase.h"
#include "engine/database/FeedDatabaseInternal.h"
#include "engine/feeds/FeedDocument.h"
#include "platform/core/Clock.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"

#include <unordered_map>

namespace {

constexpr std::size_t kFeedTitleLength = 255;

// The tables that hold rows of a feed dropped from its subscription, in the order they are
// emptied.
constexpr std::u16string_view kDroppedFeedTables[] = { u"SubscriptionFeeds", u"Feeds", u"ViewFeeds",
    u"ViewFeedItems", u"FeedItems", u"FeedItemShortData", u"FeedItemLongData", u"FeedItemAudioData" };

int DaysUntilNextRebuild(std::int16_t rebuildType)
{
    switch (rebuildType) {
    case RebuildDaily:
        return 1;
    case RebuildWeekly:
        return 7;
    case RebuildMonthly:
        return 30;
    default:
        return 0;
    }
}

// The first characters of a text, never ending inside a surrogate pair.
std::u16string Shortened(std::u16string_view text, std::size_t length)
{
    return std::u16string(text.substr(0, WholeCharactersLength(text, length)));
}

struct LinkedFeed {
    DWORD FeedID = 0;
    std::u16string FeedUrl;
};

std::vector<LinkedFeed> ReadLinkedFeeds(CFeedDatabase& database, DWORD subscriptionId)
{
    DatabaseStatement statement(database,
        u"Select Feeds.FeedID,Feeds.FeedUrl From Feeds Inner Join SubscriptionFeeds On Feeds.FeedID = "
        u"SubscriptionFeeds.FeedID Where SubscriptionFeeds.SubscriptionID = "
            + SqlId(subscriptionId));
    std::vector<LinkedFeed> feeds;
    while (statement.Next())
        feeds.push_back({ static_cast<DWORD>(statement->GetInt(0)), statement->GetText(1) });
    return feeds;
}

// Empties the Link of every entry that names one of the feeds, and returns the feeds that no
// entry names. Links are compared as InsertFeed stored them: decoded once, CDATA stripped.
// Each link is decoded once and found by hashing, so a list of n entries against m feeds
// costs n + m. The first feed of an address takes all its entries; a second feed of the same
// address then finds none and is dropped.
IdList MatchListedFeeds(const std::vector<LinkedFeed>& feeds, CFeedDocument& list)
{
    std::unordered_map<std::u16string, std::vector<FeedEntry*>> entriesByAddress;
    for (auto& entry : list.Entries) {
        if (!entry->Link.empty())
            entriesByAddress[StripCData(DecodeHtmlEntities(entry->Link))].push_back(entry.get());
    }
    IdList dropped;
    for (const LinkedFeed& feed : feeds) {
        auto named = entriesByAddress.find(feed.FeedUrl);
        if (named == entriesByAddress.end()) {
            dropped.push_back(feed.FeedID);
            continue;
        }
        for (FeedEntry* entry : named->second)
            entry->Link.clear();
        entriesByAddress.erase(named);
    }
    return dropped;
}

void StoreRebuildDate(CFeedDatabase& database, DWORD subscriptionId, std::int16_t rebuildType, const SYSTEMTIME& date)
{
    DatabaseStatement statement(database,
        u"Update Subscriptions Set RebuildType = ?,NextRebuildDate = ? Where SubscriptionID = " + SqlId(subscriptionId));
    statement->BindShort(0, rebuildType);
    statement->BindDate(1, date);
    statement.Execute();
}

}

// --- Dates ------------------------------------------------------------------------------------

std::optional<SYSTEMTIME> SubscriptionFileTime(std::u16string_view path)
{
    const std::optional<std::int64_t> modified = FileModifiedTime(path);
    if (!modified)
        return std::nullopt;
    return UnixToLocalFields(*modified);
}

SYSTEMTIME NextRebuildDate(std::int16_t rebuildType, bool isFromFile, std::u16string_view listPath)
{
    if (rebuildType == RebuildOnFileChange && isFromFile) {
        if (const auto stamp = SubscriptionFileTime(listPath))
            return *stamp;
    }
    const COleDateTime next = COleDateTime::GetCurrentTime() + COleDateTimeSpan(DaysUntilNextRebuild(rebuildType), 0, 0, 0);
    return next.GetFields();
}

bool IsSubscriptionDue(const SubscriptionRecord& subscription)
{
    const LONG next = SystemTimeToSeconds(subscription.NextRebuildDate);
    switch (subscription.RebuildType) {
    case RebuildDaily:
    case RebuildWeekly:
    case RebuildMonthly:
        return next != 0 && next < SystemTimeToSeconds(GetLocalTime());
    case RebuildOnFileChange: {
        if (!subscription.IsFromFile)
            return false;
        const auto stamp = SubscriptionFileTime(subscription.SubscriptionUrl);
        return stamp && SystemTimeToSeconds(*stamp) != next;
    }
    default:
        return false;
    }
}

// --- The rebuild --------------------------------------------------------------------------------

bool CFeedDatabase::RebuildSubscription(DWORD subscriptionId, std::u16string_view listPath, std::int16_t rebuildType)
{
    CFeedDocument list;
    if (!list.ParseSubscriptionFile(listPath))
        return false;
    // One hold and one transaction for the whole rebuild, so the other program never sees a
    // half-rebuilt subscription, and a rebuild whose feeds were not stored says so.
    return RunOperation(false, [&] {
        const std::unique_ptr<SubscriptionRecord> subscription = GetSubscription(subscriptionId);
        const DWORD viewId = subscription ? subscription->ViewID : 0;
        const bool isFromFile = subscription && subscription->IsFromFile;
        DatabaseTransaction transaction(*this);
        StoreRebuildDate(*this, subscriptionId, rebuildType, NextRebuildDate(rebuildType, isFromFile, listPath));
        for (DWORD feedId : MatchListedFeeds(ReadLinkedFeeds(*this, subscriptionId), list)) {
            // The enclosure files of a dropped feed stay on disk.
            for (std::u16string_view table : kDroppedFeedTables)
                DeleteRowsOf(table, u"FeedID", feedId);
        }
        for (const auto& entry : list.Entries) {
            if (entry->Link.empty())
                continue;
            FeedRecord feed;
            feed.FeedID = NewUniqueId();
            feed.Title = Shortened(entry->Title, kFeedTitleLength);
            feed.FeedUrl = entry->Link;
            if (!InsertFeed(feed, viewId, subscriptionId))
                return false;
        }
        return transaction.Commit();
    });
}
