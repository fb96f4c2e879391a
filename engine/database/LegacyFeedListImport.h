#pragma once
// CLegacyFeedListImport: reads the feed list that release 1.x kept (root "lumenfeed",
// version "1.0" or "2.0") and writes it into a database as views, subscriptions and feeds.
// Nothing is downloaded; the user reloads the feeds afterwards.
//
// Groups become views (nested as in the list), subscriptions become subscriptions with a
// view of their own, and feeds are filed under the view and subscription that held them.
// Paths in the list join labels with "~": a group's key is path~label (its label alone at
// the top), a feed's or subscription's parentPath is the key of what holds it.

#include "platform/core/Types.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Two feeds of the vendor moved host; lists of release 1.x still name the old addresses.
inline constexpr std::u16string_view kFormerVendorFeedHost = u"http://www.orrinvale.example";
inline constexpr std::u16string_view kCurrentVendorFeedHost = u"http://feeds.orrinvale.example";
inline constexpr std::u16string_view kMovedVendorFeedFolder = u"/Orrincore";
inline constexpr std::u16string_view kMovedVendorFeedNames[] = { u"/orrinproducts.rss", u"/orrinfeeds.rss" };

// The two top groups that a version "1.0" list (which has no groups) is filed under.
inline constexpr std::u16string_view kLegacyFeedsGroup = u"MyFeeds";
inline constexpr std::u16string_view kLegacySubscriptionsGroup = u"MySubscriptions";

struct LegacyGroup {
    std::u16string Label;
    std::u16string Path;    // the key of the parent group; empty at the top
    int IsActive = 0;
};

struct LegacySubscription {
    std::u16string Label;
    std::u16string Url;
    std::u16string File;
    int IsToday = 0;
    int IsActive = 0;
    int FromFile = 0;
    std::u16string ParentPath;   // the key of its group
};

struct LegacyFeed {
    std::u16string Label;
    std::u16string Url;
    std::u16string File;
    std::u16string Link;
    int IsActive = 0;
    int IsToday = 0;
    std::u16string ParentPath;   // the key of its group, or of its subscription when IsChild
    int IsChild = 0;
    int Priority = 1;
    std::u16string RefreshDate;
};

class CLegacyFeedListImport final {
public:
    CLegacyFeedListImport() = default;
    ~CLegacyFeedListImport();
    CLegacyFeedListImport(const CLegacyFeedListImport&) = delete;
    CLegacyFeedListImport& operator=(const CLegacyFeedListImport&) = delete;

    // Reads the list into memory (cleared first). False when the file cannot be read as XML,
    // has no root "lumenfeed", or its version is neither "1.0" nor "2.0". In selection mode
    // only feeds are read: those both active and shown on the Today screen into Feeds(),
    // every active one into ActiveFeeds().
    [[nodiscard]] BOOL ParseLegacyFeedList(std::u16string_view filePath, BOOL selectionMode);
    // Writes the lists into the database file at databasePath through a database object of
    // its own. False when the file could not be opened or any view, subscription or feed
    // could not be stored; the entries that could be stored stay.
    [[nodiscard]] BOOL ImportLegacyFeedList(std::u16string_view databasePath);
    void Clear();

    const std::vector<std::unique_ptr<LegacyGroup>>& Groups() const { return m_groups; }
    const std::vector<std::unique_ptr<LegacySubscription>>& Subscriptions() const { return m_subscriptions; }
    const std::vector<std::unique_ptr<LegacyFeed>>& Feeds() const { return m_feeds; }
    const std::vector<std::unique_ptr<LegacyFeed>>& ActiveFeeds() const { return m_activeFeeds; }
    bool Parsed() const { return m_parsed; }
    const std::u16string& FilePath() const { return m_filePath; }

private:
    struct ParseContext;
    void ParseVersion1(const ParseContext& context);
    void ParseVersion2(const ParseContext& context);
    void AddFeed(std::unique_ptr<LegacyFeed> feed, bool selectionMode);

    std::vector<std::unique_ptr<LegacyGroup>> m_groups;
    std::vector<std::unique_ptr<LegacySubscription>> m_subscriptions;
    std::vector<std::unique_ptr<LegacyFeed>> m_feeds;
    std::vector<std::unique_ptr<LegacyFeed>> m_activeFeeds;
    bool m_parsed = false;
    std::u16string m_filePath;
};
