// Real feeds captured from public sites (tests/fixtures/feeds/real, with their LICENSE.txt): every one loads without a crash, is detected as its format, and gives
// the titles, links and items a reader would expect.

#include "engine/text/TextHelpers.h"
#include "engine/feeds/FeedDocument.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Strings.h"
#include "tests/engine/database/DatabaseTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

struct RealFeed {
    const char* file;
    FeedFormat format;
    const char16_t* title;   // "No Title: " stands for the name given to an untitled feed
    const char16_t* link;
    std::size_t entries;
    int withDate;
    int withContent;
    int withEnclosure;
    // The first entry as a consumer sees it, CDATA unwrapped.
    const char16_t* firstTitle;
    const char16_t* firstLink;
    // Where the feed was downloaded from, when its links need it; else none.
    const char16_t* address = u"";
    // Entries that repeat an earlier one (same key and title) and are stored once.
    std::size_t repeated = 0;
};

const RealFeed kRealFeeds[] = {
    // text only in content:encoded
    {"content-encoded.rss", FeedFormatRss20, u"Food in Invironment on Medium",
     u"https://medium.com/invironment/tagged/food?source=rss----d12c403d4976--food", 7, 7, 7, 0,
     u"THE CREATIVE FORAGER", u"https://medium.com/invironment/the-creative-forager-125af37d838f?source=rss----d12c403d4976--food"},
    // RSS 1.0, CDATA titles holding markup
    {"craigslist.rss", FeedFormatRss10, u"craigslist SF bay area | apts/housing for rent search",
     u"https://sfbay.craigslist.org/search/apa", 25, 25, 25, 0,
     u"Bright, Spacious Beautiful Victorian (oakland north / temescal) &#x0024;4300 3bd 1930ft<sup>2</sup>", u"http://sfbay.craigslist.org/eby/apa/6186664607.html"},
    // description wrapped in CDATA with surrounding blanks
    {"customfields.rss", FeedFormatRss20, u"Varthabharathi : Kanrnataka's Leading Kannada News Portal",
     u"http://www.varthabahrati.in", 15, 15, 15, 0,
     u"ISUZU launches the ‘mu-X’ premium full-size 7 seater SUV in Bengaluru", u"http://www.varthabharati.in/article/english/74450"},
    // ISO-8859-1 bytes, dates with trailing line breaks
    {"encoding.rss", FeedFormatRss20, u"Jornal de Notícias - Últimas Notícias",
     u"http://www.jn.pt", 40, 40, 40, 0,
     u"Mãe de utente é a nova presidente da Raríssimas", u"http://feeds.jn.pt/~r/JN-ULTIMAS/~3/UBnb8Ra3Q1U/sonia-laig-e-a-nova-presidente-da-rarissimas-9021600.html"},
    // 1.6 MB, 730 items, every one with an MP3 enclosure
    {"giantbomb-podcast.rss", FeedFormatRss20, u"Giant Bombcast",
     u"https://www.giantbomb.com", 730, 730, 730, 730,
     u"Giant Bombcast 603: Call of Tuesday", u"https://www.giantbomb.com/shows/603-call-of-tuesday/2970-19653/free-podcast"},
    // dc:date on the channel, escaped HTML descriptions
    {"guardian.rss", FeedFormatRss20, u"The Guardian",
     u"https://www.theguardian.com/us", 55, 55, 55, 0,
     u"Trump State of the Union address promised unity but emphasized discord", u"https://www.theguardian.com/us-news/2018/jan/31/donald-trump-state-of-the-union-address-unity-discord"},
    // RSS 0.92 with enclosures and no item dates
    {"heraldsun.rss", FeedFormatRss092, u"RSS0.92 Example",
     u"http://www.oreilly.com/example/index.html", 2, 0, 2, 2,
     u"The First Item", u"http://www.oreilly.com/example/001.html"},
    // content:encoded beside description
    {"instant-article.rss", FeedFormatRss20, u"Instant Article Test",
     u"https://localhost:8000", 1, 1, 1, 0,
     u"My first Instant Article", u"https://localhost:8000"},
    // enclosure URL with an escaped query
    {"item-itunes-episodeType.rss", FeedFormatRss20, u"Baywatch Berlin",
     u"https://baywatch-berlin.podigee.io/", 1, 1, 1, 1,
     u"Trailer", u"https://baywatch-berlin.podigee.io/t1-trailer"},
    // enclosure URL with .mp3 inside a redirect
    {"itunes-category.rss", FeedFormatRss20, u"Taverncast - Happy Hour in Your Head - Since 2005",
     u"http://www.taverncast.com/", 1, 1, 1, 1,
     u"Taverncast 62 - Temporal Anomaly", u"http://taverncast.com/"},
    // every text starts with a line break
    {"itunes-href.rss", FeedFormatRss20, u"Transfermarkt",
     u"http://www.transfermarkt.de/rss/news", 10, 10, 10, 0,
     u"Manager bewertet Transfers | Eberl lobt BVB für Pulisic-Deal – Hudson-Odoi kostet „fast so viel wie mein Kader“", u"http://www.transfermarkt.de/eberl-lobt-bvb-fur-pulisic-deal-ndash-hudson-odoi-kostet-bdquo-fast-so-viel-wie-mein-kader-ldquo-/view/news/326649?rss"},
    {"itunes-keywords-array.rss", FeedFormatRss20, u"SWR2 Impuls - Wissen aktuell",
     u"https://www.swr.de/swr2/programm/SWR2-Wissen-Impuls-Podcast,swr2-impuls-podcast-100.html", 1, 1, 1, 1,
     u"Ostafrika stellt sich auf die nächste Heuschreckenplage ein", u"https://www.swr.de/swr2/wissen/Hungersnot-Ostafrika-stellt-sich-auf-die-naechste-Heuschreckenplage-ein,ostafrika-stellt-sich-auf-naechste-heuschreckenplage-ein-100.html"},
    {"itunes-keywords-astext.rss", FeedFormatRss20, u"Endorphine für Delfine",
     u"https://www.dasding.de/podcasts/endorphine-fuer-delfine-100.html", 32, 32, 32, 32,
     u"Die mit Alice Merton und der Wespen-Taschen Psychologie", u"https://www.dasding.de/podcasts/die-mit-alice-merton-und-der-wespen-taschen-psychologie-102.html"},
    {"itunes-keywords.rss", FeedFormatRss20, u"Taverncast - Happy Hour in Your Head - Since 2005",
     u"http://www.taverncast.com/", 1, 1, 1, 1,
     u"Taverncast 62 - Temporal Anomaly", u"http://taverncast.com/"},
    {"itunes-missing-image.rss", FeedFormatRss20, u"Taverncast - Happy Hour in Your Head - Since 2005",
     u"http://www.taverncast.com/", 131, 131, 131, 131,
     u"Taverncast 62 - Temporal Anomaly", u"http://taverncast.com/"},
    // Atom 1.0 from a blog host: five links per entry, only one alternate
    {"many-links.rss", FeedFormatAtom10, u"Google Testing Blog",
     u"http://testing.googleblog.com/", 25, 25, 25, 0,
     u"Code Health: Providing Context with Commit Messages and Bug Reports", u"http://feedproxy.google.com/~r/blogspot/RLXA/~3/lTnHFI_mRTg/code-health-providing-context-with.html"},
    {"narro.rss", FeedFormatRss20, u"foobar on Narro",
     u"http://on.narro.co/f", 1, 1, 1, 1,
     u"FAQ for Narro", u"https://www.narro.co/article/54e703933058540300000069"},
    // atom:link paging elements in an RSS channel
    {"pagination-links.rss", FeedFormatRss20, u"New Show - With Episode Block",
     u"https://example.test/shows/new-show-1", 1, 1, 1, 1,
     u"The First Episode", u"https://example.test/episode?id=283843"},
    // description written as raw markup: its inner markup is the content
    {"reddit-atom.rss", FeedFormatRss20, u"reddit: the front page of the internet",
     u"https://www.reddit.com/", 24, 24, 24, 0,
     u"The Difficulties in Space", u"https://www.reddit.com/r/space/comments/42babr/the_difficulties_in_space/"},
    // Atom 1.0 with links without rel
    {"reddit-home.rss", FeedFormatAtom10, u"reddit: the front page of the internet",
     u"https://www.reddit.com/.rss", 24, 24, 24, 0,
     u"How the British as seen by Americans and Europeans", u"https://www.reddit.com/r/funny/comments/42tizy/how_the_british_as_seen_by_americans_and_europeans/"},
    // one line of 35 kB
    {"reddit.rss", FeedFormatRss20, u"reddit: the front page of the internet",
     u"https://www.reddit.com/", 24, 24, 24, 0,
     u"The water is too deep, so he improvises", u"https://www.reddit.com/r/funny/comments/3skxqc/the_water_is_too_deep_so_he_improvises/"},
    {"rss-1.rss", FeedFormatRss10, u"Science twis",
     u"http://science.sciencemag.org", 69, 69, 69, 0,
     u"Food for fungi", u"http://science.sciencemag.org/cgi/content/short/356/6343/1134-a?rss=1"},
    // an HTML redirect page, not a feed
    {"unrecognized.rss", FeedFormatUnknown, u"",
     u"", 0, 0, 0, 0,
     u"", u""},
    // rss root without a version attribute, read as RSS 2.0; ISO-8859-1 bytes, CDATA texts
    {"uolNoticias.rss", FeedFormatRss20, u"UOL Noticias",
     u"http://noticias.uol.com.br/", 15, 15, 11, 0,
     u"Ibope: Bolsonaro perde de Haddad, Ciro e Alckmin em simulações de 2º turno", u"https://noticias.uol.com.br/politica/eleicoes/2018/noticias/2018/09/24/ibope-bolsonaro-perde-de-haddad-ciro-e-alckmin-em-simulacoes-de-2-turno.htm",
     u"", 1},
    {"xml2js-options.rss", FeedFormatRss10, u"Science twis",
     u"http://science.sciencemag.org", 69, 69, 69, 0,
     u"Food for fungi", u"http://science.sciencemag.org/cgi/content/short/356/6343/1134-a?rss=1"},
    // video feed whose text is in media:description only
    {"atom-customfields.atom", FeedFormatAtom10, u"L2inc",
     u"https://www.youtube.com/channel/UCBcRF18a7Qf58cCRy5xuWwQ", 15, 15, 0, 0,
     u"Buy Now, Bitches*", u"https://www.youtube.com/watch?v=lR-w1h5ONOY"},
    {"feedburner.atom", FeedFormatAtom10, u"Google Ads Developer Blog",
     u"http://googleadsdeveloper.blogspot.com/search/label/adwords_api", 25, 25, 25, 0,
     u"AdWords and DFP Java client library will soon require Java 7+", u"http://feedproxy.google.com/~r/blogspot/lQlzL/~3/Zjf41PDVLAc/adwords-and-dfp-java-client-library.html"},
    // entry links relative to the feed's own address (its rel="self" link)
    {"gulp-atom.atom", FeedFormatAtom10, u"Release notes from gulp",
     u"https://github.com/gulpjs/gulp/releases", 10, 10, 10, 0,
     u"v3.9.0", u"https://github.com/gulpjs/gulp/releases/tag/v3.9.0", u"https://github.com/gulpjs/gulp/releases.atom"},
    // summary followed by CDATA content
    {"heise.atom", FeedFormatAtom10, u"heise developer neueste Meldungen",
     u"http://www.heise.de/developer/", 15, 15, 15, 0,
     u"Java-Anwendungsserver: Red Hat gibt WildFly 10 frei", u"http://www.heise.de/developer/meldung/Java-Anwendungsserver-Red-Hat-gibt-WildFly-10-frei-3088438.html?wt_mc=rss.developer.beitrag.atom"},
    // an entry without any field
    {"incomplete-fields.atom", FeedFormatAtom10, u"No Title: ",
     u"", 1, 0, 0, 0,
     u"", u""},
    // an entry with only an id
    {"missing-fields.atom", FeedFormatAtom10, u"No Title: ",
     u"", 1, 0, 0, 0,
     u"", u""},
};

std::u16string RealFeedFile(const char* file)
{
    return FromUtf8(RealFeedPath(file));
}

int CountEntries(const CFeedDocument& feed, std::u16string FeedEntry::*field)
{
    return int(std::count_if(feed.Entries.begin(), feed.Entries.end(),
                             [field](const auto& entry) { return !((*entry).*field).empty(); }));
}

// The bytes of a text read as Windows-1252, when every character is one of that code page.
std::optional<std::string> AsWindows1252(std::u16string_view text)
{
    static const std::u16string high = [] {
        std::string bytes;
        for (int byte = 0x80; byte <= 0x9F; ++byte)
            bytes += char(byte);
        return FromWindows1252(bytes);
    }();
    std::string bytes;
    for (char16_t c : text) {
        const std::size_t index = high.find(c);
        if (c >= 0xA0 && c <= 0xFF)
            bytes += char(c);
        else if (index != std::u16string::npos)
            bytes += char(0x80 + index);
        else if (c < 0x80)
            bytes += char(c);
        else
            return std::nullopt;
    }
    return bytes;
}

// "CafÃ©": UTF-8 bytes that were read as Windows-1252.
bool IsMisreadUtf8(std::u16string_view text)
{
    const std::optional<std::string> bytes = AsWindows1252(text);
    return bytes && std::any_of(bytes->begin(), bytes->end(), [](char c) { return (c & 0x80) != 0; })
        && FromUtf8Strict(*bytes).has_value();
}

void ExpectCleanText(const std::u16string& text, const char* what)
{
    EXPECT_EQ(text.find(u'\uFFFD'), std::u16string::npos) << what << ": " << ToUtf8(text);
    EXPECT_FALSE(IsMisreadUtf8(text)) << what << ": " << ToUtf8(text);
}

void ExpectOpenableLink(const std::u16string& link, const char* what)
{
    ExpectCleanText(link, what);
    EXPECT_TRUE(link.empty() || link.starts_with(u"http://") || link.starts_with(u"https://")) << what << ": "
                                                                                               << ToUtf8(link);
}

class RealFeedsTest : public ::testing::Test {
protected:
    TemporaryDeviceFolder m_device;
};

TEST_F(RealFeedsTest, TheTableCoversEveryCapturedFeed)
{
    std::size_t files = 0;
    for (const auto& item : std::filesystem::directory_iterator(RealFeedPath("")))
        files += item.path().filename() != "LICENSE.txt";
    EXPECT_EQ(files, std::size(kRealFeeds));
}

TEST_F(RealFeedsTest, EveryFeedIsDetectedAndReadSensibly)
{
    for (const RealFeed& expected : kRealFeeds) {
        SCOPED_TRACE(expected.file);
        const std::u16string path = RealFeedFile(expected.file);
        EXPECT_EQ(CFeedDocument::DetectFeedFormatOfFile(path), expected.format);

        CFeedDocument feed;
        const bool accepted = feed.ParseFeedFile(path, expected.address);
        ASSERT_EQ(accepted, expected.format != FeedFormatUnknown);
        if (!accepted)
            continue;
        EXPECT_EQ(feed.Format, expected.format);
        if (std::u16string_view(expected.title) == u"No Title: ")
            EXPECT_THAT(ToUtf8(feed.Title), ::testing::MatchesRegex("No Title: [0-9]+"));
        else
            EXPECT_EQ(feed.Title, expected.title);
        EXPECT_EQ(feed.Link, expected.link);
        ASSERT_EQ(feed.Entries.size(), expected.entries);
        EXPECT_EQ(CountEntries(feed, &FeedEntry::Date), expected.withDate);
        EXPECT_EQ(CountEntries(feed, &FeedEntry::Content), expected.withContent);
        EXPECT_EQ(CountEntries(feed, &FeedEntry::EnclosureUrl), expected.withEnclosure);
        EXPECT_EQ(StripCData(feed.Entries[0]->Title), expected.firstTitle);
        EXPECT_EQ(StripCData(feed.Entries[0]->Link), expected.firstLink);
    }
}

TEST_F(RealFeedsTest, EnclosuresAreMp3AddressesWithTheirLength)
{
    for (const RealFeed& expected : kRealFeeds) {
        if (expected.withEnclosure == 0)
            continue;
        SCOPED_TRACE(expected.file);
        CFeedDocument feed;
        ASSERT_TRUE(feed.ParseFeedFile(RealFeedFile(expected.file)));
        for (const auto& entry : feed.Entries) {
            if (entry->EnclosureUrl.empty())
                continue;
            EXPECT_NE(entry->EnclosureUrl.find(u".mp3"), std::u16string::npos) << ToUtf8(entry->EnclosureUrl);
            EXPECT_GT(entry->EnclosureLength, 0);
        }
    }
}

// Each feed stored by the feed update as a reader would meet it: clean titles, links that
// open, bodies where the feed has them, dates between the feed's era and now.
TEST_F(RealFeedsTest, EveryFeedIsStoredCleanlyByTheFeedUpdate)
{
    // The check itself tells the two readings apart.
    ASSERT_TRUE(IsMisreadUtf8(u"Caf\u00C3\u00A9 \u00E2\u20AC\u201C"));
    ASSERT_FALSE(IsMisreadUtf8(u"Caf\u00E9 S\u00E3o \u2013 \u65B0"));
    ScopedResponder responder;
    const std::u16string path = m_device.Folder().File16("rss.rsdb");
    ASSERT_TRUE(CFeedDatabase::CreateDatabase(path, false, false));
    CFeedDatabase database;
    ASSERT_EQ(database.OpenDatabase(path, true), OpenDatabaseResult::Opened);
    SYSTEMTIME earliest {};
    earliest.wYear = 1995;
    earliest.wMonth = 1;
    earliest.wDay = 1;
    const LONG oldest = SystemTimeToSeconds(earliest);
    const LONG newest = SystemTimeToSeconds(GetUtcNow()) + 86400;

    DWORD feedId = 1000;
    for (const RealFeed& expected : kRealFeeds) {
        if (expected.format == FeedFormatUnknown)
            continue;
        SCOPED_TRACE(expected.file);
        FeedRecord feed;
        feed.FeedID = ++feedId;
        feed.Title = u"Real feed";
        feed.FeedUrl = *expected.address ? std::u16string(expected.address) : u"http://feeds.example/" + FromUtf8(expected.file);
        feed.MaxItems = 1000;
        ASSERT_TRUE(database.InsertFeed(feed, 0, 0));
        ASSERT_TRUE(database.UpdateFeedFromFile(feed.FeedID, RealFeedFile(expected.file), nullptr));

        const std::u16string id = IntegerToText(feed.FeedID);
        const Row stored = QueryRows(path, u"Select Title,LinkUrl From Feeds Where FeedID = " + id).at(0);
        if (std::u16string_view(expected.title) != u"No Title: ") {
            EXPECT_EQ(stored[0], expected.title);
        }
        ExpectCleanText(stored[0], "feed title");
        ExpectOpenableLink(stored[1], "feed link");
        const std::vector<Row> items = QueryRows(path,
            u"Select Title,LinkUrl || LinkUrl2,ItemDate,HasDescription From FeedItems Where FeedID = " + id);
        EXPECT_EQ(items.size(), expected.entries - expected.repeated);
        int withBody = 0;
        for (const Row& item : items) {
            ExpectCleanText(item[0], "item title");
            ExpectOpenableLink(item[1], "item link");
            const std::int64_t date = ParseLeadingInteger(item[2]).value_or(0);
            EXPECT_GE(date, oldest) << ToUtf8(item[0]);
            EXPECT_LE(date, newest) << ToUtf8(item[0]);
            withBody += item[3] == u"1";
        }
        EXPECT_EQ(withBody, expected.withContent);
    }
}

} // namespace
