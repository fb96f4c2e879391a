// CFeedDatabase: the rebuilds of the views that list single items (ViewFeedItems rows) rather
// than feeds: the keyword views and the built-in views 1 "Whats New", 3 "Extended Data" and
// 4 "Audio Data".
//
// Each rebuild clears the view and refills it under one hold of the lock and in one
// transaction, so a rebuild that cannot take the lock leaves the view as it was.

#include "engine/database/FeedDatabase.h"

#include "engine/database/FeedDatabaseInternal.h"
#include "platform/core/Strings.h"

#include <optional>
#include <utility>

namespace {

constexpr DWORD kWhatsNewViewId = 1;
constexpr DWORD kExtendedViewId = 3;
constexpr DWORD kAudioViewId = 4;
// A built-in view holds the newest items only.
constexpr int kBuiltInViewLimit = 50;
// The priority a keyword row gets when its feed has no row.
constexpr std::int16_t kMissingFeedPriority = 1;

struct ListedItem {
    DWORD FeedItemID = 0;
    DWORD FeedID = 0;
};

void InsertViewItems(CFeedDatabase& database, DWORD viewId, const std::vector<ListedItem>& items,
    const std::vector<std::int16_t>& priorities)
{
    DatabaseStatement insert(database, u"Insert Into ViewFeedItems(ViewID,FeedID,FeedItemID,Priority) Values(?,?,?,?)");
    for (std::size_t i = 0; i < items.size(); ++i) {
        insert->BindInt(0, static_cast<std::int32_t>(viewId));
        insert->BindInt(1, static_cast<std::int32_t>(items[i].FeedID));
        insert->BindInt(2, static_cast<std::int32_t>(items[i].FeedItemID));
        insert->BindShort(3, priorities[i]);
        insert.Execute();
    }
}

// The newest visible items that the join admits; an item joined with two rows comes twice.
std::vector<ListedItem> NewestItems(CFeedDatabase& database, std::u16string_view join)
{
    DatabaseStatement select(database,
        u"Select FeedItems.FeedItemID,FeedItems.FeedID From FeedItems" + std::u16string(join)
            + u" Where FeedItems.Status <> 0 Order By FeedItems.ItemDate Desc,FeedItems.FeedItemID Desc Limit "
            + IntegerToText(kBuiltInViewLimit));
    std::vector<ListedItem> items;
    while (select.Next())
        items.push_back({ static_cast<DWORD>(select->GetInt(0)), static_cast<DWORD>(select->GetInt(1)) });
    return items;
}

// The pieces of a view's Keywords: split at ",", trimmed of blanks, empty pieces dropped.
std::vector<std::u16string> KeywordsOf(std::u16string_view keywords)
{
    std::vector<std::u16string> pieces;
    for (const std::u16string& piece : Split(keywords, u',')) {
        std::u16string keyword = Trim(piece, u" \t");
        if (!keyword.empty())
            pieces.push_back(std::move(keyword));
    }
    return pieces;
}

void Require(bool succeeded, const char* what)
{
    if (!succeeded)
        throw DatabaseTrouble(what);
}

}

bool CFeedDatabase::ClearViewItems(DWORD viewId)
{
    return RunOperation(false, [this, viewId] {
        DatabaseTransaction transaction(*this);
        DeleteRowsOf(u"ViewFeeds", u"ViewID", viewId);
        DeleteRowsOf(u"ViewFeedItems", u"ViewID", viewId);
        return transaction.Commit();
    });
}

bool CFeedDatabase::RebuildKeywordView(DWORD viewId, bool inTitle, bool inKeywords, bool inText)
{
    if (viewId == kWhatsNewViewId || viewId == kExtendedViewId || viewId == kAudioViewId)
        return false;
    return RunOperation(false, [&] {
        const std::unique_ptr<ViewRecord> view = GetView(viewId);
        if (!view || !view->HasKeywords)
            return false;
        DatabaseTransaction transaction(*this);
        Require(ClearViewItems(viewId), "the view could not be cleared");
        IdList itemIds;
        IdList feedIds;
        std::vector<std::u16string> titles;
        // SearchItems adds an item only once, whichever keyword or field found it first.
        for (const std::u16string& keyword : KeywordsOf(view->Keywords))
            Require(SearchItems(keyword, itemIds, feedIds, titles, inTitle, inKeywords, inText, false),
                "the items could not be searched");
        std::vector<ListedItem> items;
        std::vector<std::int16_t> priorities;
        std::optional<DWORD> feedOfPriority;
        std::int16_t priority = kMissingFeedPriority;
        for (std::size_t i = 0; i < itemIds.size(); ++i) {
            // The feed is read once for each run of items of the same feed.
            if (feedOfPriority != feedIds[i]) {
                const std::unique_ptr<FeedRecord> feed = GetFeed(feedIds[i]);
                priority = feed ? feed->Priority : kMissingFeedPriority;
                feedOfPriority = feedIds[i];
            }
            items.push_back({ itemIds[i], feedIds[i] });
            priorities.push_back(priority);
        }
        InsertViewItems(*this, viewId, items, priorities);
        return transaction.Commit();
    });
}

bool CFeedDatabase::RebuildWhatsNewView()
{
    return RunOperation(false, [this] {
        DatabaseTransaction transaction(*this);
        Require(ClearViewItems(kWhatsNewViewId), "the view could not be cleared");
        const std::vector<ListedItem> items = NewestItems(*this, u"");
        InsertViewItems(*this, kWhatsNewViewId, items, std::vector<std::int16_t>(items.size(), 0));
        return transaction.Commit();
    });
}

bool CFeedDatabase::RebuildExtendedView()
{
    return RunOperation(false, [this] {
        DatabaseTransaction transaction(*this);
        Require(ClearViewItems(kExtendedViewId), "the view could not be cleared");
        const std::vector<ListedItem> items = NewestItems(*this,
            u" Inner Join FeedItemLongData On FeedItemLongData.FeedItemID = FeedItems.FeedItemID And "
            u"FeedItemLongData.LinkOrder = 1");
        InsertViewItems(*this, kExtendedViewId, items, std::vector<std::int16_t>(items.size(), 0));
        return transaction.Commit();
    });
}

bool CFeedDatabase::RebuildAudioView()
{
    return RunOperation(false, [this] {
        // The deletes find the enclosure files through this list later.
        Require(LoadAudio(3, false), "the enclosures could not be listed");
        DatabaseTransaction transaction(*this);
        Require(ClearViewItems(kAudioViewId), "the view could not be cleared");
        const std::vector<ListedItem> items = NewestItems(*this,
            u" Inner Join FeedItemAudioData On FeedItemAudioData.FeedItemID = FeedItems.FeedItemID");
        InsertViewItems(*this, kAudioViewId, items, std::vector<std::int16_t>(items.size(), 0));
        return transaction.Commit();
    });
}
