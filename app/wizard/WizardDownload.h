#pragma once
// What the Feed Wizard's pages share: the synchronous download of one address into one file
// of the install folder, the duplicate test of a feed address, and the new feed record made
// from a downloaded feed file.

#include "engine/storage/Records.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The paths added to the addresses of the online listing and of the feed search service
// (Setting::SettingsFeedListingUrl, SettingsFeedSearchUrl: empty until set, and the pages
// then report a failed download).
inline constexpr std::u16string_view FeedListingPath = u"/feeds.xml";
inline constexpr std::u16string_view FeedSearchPath =
    u"/search.php?sort=&ie=&hl=&content=full&type=rss&limit=30&db=feeds&q=";

// Files of the install folder the wizard downloads into (the new feed's file, WizardFeedFile,
// is the properties step's).
inline constexpr std::u16string_view WizardListingFile = u"onlineFeeds.xml";
inline constexpr std::u16string_view WizardSearchFile = u"feedster.xml";

// Status texts of a feed fetch.
inline constexpr std::u16string_view StatusDownloading = u"Downloading Data...";
inline constexpr std::u16string_view StatusProcessing = u"Processing Data...";
inline constexpr std::u16string_view StatusDownloadFailed = u"Status: Failed to Download";
inline constexpr std::u16string_view StatusParseFeedFailed = u"Status: Failed to Parse Feed";
inline constexpr std::u16string_view StatusParseSubscriptionFailed = u"Status: Failed to Parse Subscription file";
inline constexpr std::u16string_view StatusSuccess = u"Status: Success";

// Titles of new records are cut to this many characters.
inline constexpr std::size_t WizardTitleLength = 100;

// Downloads url into the file under the wait cursor with a short-lived downloader that
// reads the download settings first. FALSE when the address is empty or the download failed.
bool DownloadToFile(const std::u16string& url, const std::u16string& path);

// The listing's address (FeedListingUrl + "/feeds.xml"), empty without the setting.
std::u16string FeedListingAddress();
// The search query for a term (FeedSearchUrl + the query path + the term percent-encoded as
// UTF-8), empty without the setting.
std::u16string FeedSearchAddress(const std::u16string& term);
// Every byte of the UTF-8 form but letters, digits and "-_.~" as %XX.
std::u16string PercentEncode(const std::u16string& text);

// A stored feed has exactly this address (letter case counts).
bool IsStoredFeedUrl(const std::u16string& url);
// A stored subscription has exactly this address or path.
bool IsStoredSubscriptionUrl(const std::u16string& url);

using StatusPainter = std::function<void(std::u16string_view status)>;
// Downloads the feed into rssTemp.xml, parses it and makes the new record, painting each
// status; null after a failure, whose status was the last one painted.
std::unique_ptr<FeedRecord> FetchNewFeed(const std::u16string& url, const StatusPainter& paint);

// Reads an OPML subscription: a web one is downloaded into rssTemp.xml first, a file one is
// read where it lies. Paints the statuses up to the parse; the list's title after success,
// nothing after a failure (whose status was the last one painted).
std::optional<std::u16string> FetchSubscriptionTitle(const std::u16string& address, bool fromFile,
    const StatusPainter& paint);
// The file a subscription is read from: its own path, or rssTemp.xml for a web one.
std::u16string SubscriptionSource(const std::u16string& address, bool fromFile);

// The first `length` characters.
std::u16string FirstCharacters(const std::u16string& text, std::size_t length);
