#pragma once
// CHeadlineModel: the per-process cache that the user interface reads. It owns the process's
// long-lived CFeedDatabase, through which every part of a program reaches the database, and
// keeps small display records of the views, the feeds (all of them and the ones shown) and
// the headlines of one feed or one view.
//
// The lists and their records belong to the model. A returned record stays valid until the
// next load of its list or the matching delete; callers read and change its fields directly.
// The model is used from the user-interface thread; a download worker uses its database but
// never its lists.

#include "engine/database/FeedDatabase.h"
#include "platform/core/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A visible view, copied from its ViewRecord.
struct ViewSummaryRecord {
    DWORD ViewID = 0;
    std::u16string Label;
    std::int16_t Status = 0;
};

// A visible feed as the feed list shows it.
struct FeedSummaryRecord {
    DWORD FeedID = 0;
    std::u16string Title;
    std::int16_t Status = 0;
    std::int16_t Priority = 0;
    bool HasAudio = false;
    bool ExtendedData = false;
    SYSTEMTIME LastFeedDate;
    // Filled by ShowAllFeeds and ShowFeedsOfView when General\ShowUnread is on.
    std::int32_t UnreadCount = 0;   // items with Status 1
    std::int32_t ItemCount = 0;     // items with Status other than 0
};

// The enclosure states of a headline.
enum HeadlineAudioStatus : std::int16_t {
    AudioQueued = 0,
    AudioDownloaded = 1,
    AudioNotToDownload = 2,   // also a downloaded enclosure whose file is missing or empty
};

// One listed item.
struct HeadlineRecord {
    DWORD FeedItemID = 0;
    std::u16string Title;         // "No Title: Item #" + its position when the item has none
    std::int16_t Status = 0;      // 1 Unread, 2 Read, 3 Locked
    SYSTEMTIME ItemDate;
    std::int16_t TextLoaded = 0;  // ShortText and LongText were read
    std::u16string ShortText;     // the description, loaded by GetHeadline
    std::u16string LinkUrl;
    std::u16string LongText;      // the fetched page, loaded by GetHeadline
    // The most characters of each text GetHeadline read, and which of them goes on further in
    // the database.
    std::size_t TextLimit = kWholeItemText;
    bool ShortTextCut = false;
    bool LongTextCut = false;
    // The item's feed: FeedID, Title, Status, Priority and LastFeedDate are filled.
    FeedSummaryRecord Feed;
    DWORD ViewID = 0;             // the view it was listed through; 0 for a feed's list
    bool HasAudio = false;        // the item has an enclosure row
    std::u16string AudioPath;     // the local file of the enclosure
    std::int16_t AudioStatus = AudioNotToDownload;
    std::int32_t AudioSize = 0;   // announced length in bytes
    bool HasExtended = false;     // the item's page was fetched
    bool HasDescription = false;
};

class CHeadlineModel final {
public:
    // Creates the database object (not yet opened) and gives it Special\VerifyDatabase and
    // Special\LockDatabase.
    CHeadlineModel();
    // Empties the lists, closes and deletes the database.
    virtual ~CHeadlineModel();
    CHeadlineModel(const CHeadlineModel&) = delete;
    CHeadlineModel& operator=(const CHeadlineModel&) = delete;

    // The process's database; the callers also use it directly.
    CFeedDatabase& Database() const { return *m_database; }

    // The visible views, by Label.
    bool LoadViews();
    // Every visible feed, by Title, into all feeds and shown feeds (counts 0).
    bool LoadFeeds();
    // Shows every feed, then reads the counts when General\ShowUnread is on. Always true.
    bool ShowAllFeeds();
    // Shows the feeds linked to the view (a feed linked twice is shown twice), then reads the
    // counts as ShowAllFeeds does. Always true.
    bool ShowFeedsOfView(DWORD viewId);
    // The 50 newest visible items of the feed.
    bool LoadFeedHeadlines(DWORD feedId);
    // The items the view lists through its own filters, limit and order.
    bool LoadViewHeadlines(DWORD viewId, bool hideRead);

    ViewSummaryRecord* FindView(DWORD viewId) const;
    // From all feeds.
    FeedSummaryRecord* FindFeed(DWORD feedId) const;
    // With loadText, reads the item's two texts the first time they are asked for, each up to
    // textLimit characters; again when more is asked of a text that was cut.
    HeadlineRecord* GetHeadline(DWORD feedItemId, bool loadText, std::size_t textLimit = kWholeItemText);

    // Each deletes in the database and, when that succeeded, from the lists.
    bool DeleteView(DWORD viewId);
    bool DeleteFeed(DWORD feedId);
    bool DeleteItem(DWORD feedItemId);
    // The headline stays, without its enclosure.
    bool DeleteAudio(DWORD feedItemId);

    const std::vector<std::unique_ptr<ViewSummaryRecord>>& Views() const { return m_views; }
    // Point into AllFeeds.
    const std::vector<FeedSummaryRecord*>& ShownFeeds() const { return m_shownFeeds; }
    const std::vector<std::unique_ptr<HeadlineRecord>>& Headlines() const { return m_headlines; }
    const std::vector<std::unique_ptr<FeedSummaryRecord>>& AllFeeds() const { return m_allFeeds; }

    // The most headlines a feed lists.
    static constexpr int kFeedHeadlineLimit = 50;

private:
    static bool ShowUnreadCounts();
    // Runs under the caller's hold of the database lock.
    void ReadShownCounts();
    // Turns the database's item cache into headlines, each with its feed from feeds.
    void MakeHeadlines(const FeedsById& feeds, DWORD viewId);

    std::unique_ptr<CFeedDatabase> m_database;
    std::vector<std::unique_ptr<ViewSummaryRecord>> m_views;
    std::vector<FeedSummaryRecord*> m_shownFeeds;
    std::vector<std::unique_ptr<HeadlineRecord>> m_headlines;
    std::vector<std::unique_ptr<FeedSummaryRecord>> m_allFeeds;
};

// The model of the process: made by the program or the plug-in at start, deleted at exit.
extern CHeadlineModel* g_pHeadlineModel;
// The process's database, the model's; null while there is no model. Every part of the
// process that stores or reads beside the model reaches the database through this.
CFeedDatabase* ProcessDatabase();
