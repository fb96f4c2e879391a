/*
 * Carries out the downloads, parsing and duplicate tests shared by the wizard pages. Feeds and web
 * subscriptions are downloaded into one fixed file and parsed from there, so each download
 * replaces the one before. Callers pass a painter that receives the status of each stage, and a
 * failure comes back as null or an empty optional after its status was painted. The search and
 * listing addresses are built from settings, and an empty setting gives an empty address, which
 * DownloadToFile refuses.
 */
#include "app/wizard/WizardDownload.h"

#include "app/AppGlobals.h"
#include "app/dialogs/FeedPropertiesDlg.h"
#include "engine/download/BackgroundDownloader.h"
#include "engine/feeds/FeedDocument.h"
#include "engine/model/HeadlineModel.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"

namespace {

// Plain ASCII ranges keep the result independent of the locale, and bytes of 0x80 and above are
// never unreserved.
bool IsUnreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-'
        || byte == '_' || byte == '.' || byte == '~';
}

std::u16string AddressSetting(const TextSetting& address)
{
    std::u16string base = Trim(theSettings.GetString(address));
    // Trailing slashes go so that the appended path alone decides the separator: " host/x// "
    // becomes "host/x".
    while (!base.empty() && base.back() == u'/')
        base.pop_back();
    return base;
}

} // namespace


bool DownloadToFile(const std::u16string& url, const std::u16string& path)
{
    if (url.empty())
        return false;
    WaitCursor wait;
    CBackgroundDownloader downloader;
    downloader.LoadSettings();
    // The result is known before this returns, so callers can parse the file at once.
    return downloader.DownloadNow(url, path) != FALSE;
}

std::u16string FeedListingAddress()
{
    std::u16string base = AddressSetting(Setting::SettingsFeedListingUrl);
    // An empty base stays empty rather than becoming a bare path.
    return base.empty() ? base : base + std::u16string(FeedListingPath);
}

std::u16string FeedSearchAddress(const std::u16string& term)
{
    std::u16string base = AddressSetting(Setting::SettingsFeedSearchUrl);
    return base.empty() ? base : base + std::u16string(FeedSearchPath) + PercentEncode(term);
}

std::u16string PercentEncode(const std::u16string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::u16string encoded;
    // Encoding works on UTF-8 bytes, so one character may give several escapes: "é" is C3 A9 and
    // becomes "%C3%A9", while a space becomes "%20". The unsigned type keeps the shift below
    // within 0 to 15.
    for (unsigned char byte : ToUtf8(text)) {
        if (IsUnreserved(byte)) {
            encoded += char16_t(byte);
            continue;
        }
        encoded += u'%';
        encoded += char16_t(kHex[byte >> 4]);
        encoded += char16_t(kHex[byte & 0x0F]);
    }
    return encoded;
}

bool IsStoredFeedUrl(const std::u16string& url)
{
    CFeedDatabase* database = ProcessDatabase();
    if (!database)
        return false;
    // Held while the cache is loaded and searched, so that it cannot change under the loop.
    auto hold = database->LockOperations();
    database->LoadFeeds(false);
    // The comparison is exact, so addresses differing in case or a final slash count as different
    // feeds.
    for (const auto& feed : database->FeedCache())
        if (feed->FeedUrl == url)
            return true;
    return false;
}

bool IsStoredSubscriptionUrl(const std::u16string& url)
{
    // Without a database nothing counts as stored, so the caller goes on to the fetch.
    CFeedDatabase* database = ProcessDatabase();
    if (!database)
        return false;
    auto hold = database->LockOperations();
    database->LoadSubscriptions();
    for (const auto& subscription : database->SubscriptionCache())
        if (subscription->SubscriptionUrl == url)
            return true;
    return false;
}

std::unique_ptr<FeedRecord> FetchNewFeed(const std::u16string& url, const StatusPainter& paint)
{
    WaitCursor wait;
    const std::u16string file = InstallFile(WizardFeedFile);
    paint(StatusDownloading);
    if (!DownloadToFile(url, file)) {
        paint(StatusDownloadFailed);
        return nullptr;
    }
    paint(StatusProcessing);
    CFeedDocument document;
    if (!document.ParseFeedFile(file)) {
        paint(StatusParseFeedFailed);
        return nullptr;
    }
    paint(StatusSuccess);
    auto feed = std::make_unique<FeedRecord>();
    feed->FeedID = NewUniqueId();
    feed->Title = document.Title;
    feed->Description = document.Description;
    feed->LinkUrl = document.Link;
    // The address that was asked for, while LinkUrl is what the document states.
    feed->FeedUrl = url;
    feed->FeedType = document.Format;
    return feed;
}

std::u16string SubscriptionSource(const std::u16string& address, bool fromFile)
{
    // Only names the file and downloads nothing, so for a web address the content is whatever was
    // last fetched.
    return fromFile ? address : InstallFile(WizardFeedFile);
}

std::optional<std::u16string> FetchSubscriptionTitle(const std::u16string& address, bool fromFile,
    const StatusPainter& paint)
{
    WaitCursor wait;
    const std::u16string source = SubscriptionSource(address, fromFile);
    // A file subscription is parsed where it lies, so it skips the download.
    if (!fromFile) {
        paint(StatusDownloading);
        if (!DownloadToFile(address, source)) {
            paint(StatusDownloadFailed);
            return std::nullopt;
        }
    }
    paint(StatusProcessing);
    CFeedDocument document;
    if (!document.ParseSubscriptionFile(source)) {
        paint(StatusParseSubscriptionFailed);
        return std::nullopt;
    }
    return document.Title;
}

std::u16string FirstCharacters(const std::u16string& text, std::size_t length)
{
    // Counts UTF-16 units. Text shorter than the limit comes back whole.
    return text.substr(0, std::min(length, text.size()));
}
