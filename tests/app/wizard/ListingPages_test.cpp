// The online listing and the feed search against a loopback server: the method page's
// fetch and version check (and its status without an address), categories counted among
// "category" children only, entity-decoded addresses, Next's checks (no choice, a stored
// feed before any download), the search query (every character of the term encoded as
// UTF-8), and results without repeats.

#include "app/wizard/ListingPages.h"
#include "app/wizard/MethodPage.h"
#include "engine/text/TextHelpers.h"
#include "tests/app/wizard/WizardTestSupport.h"

#include <mutex>

namespace {

// Built to trip a careless parser. A note stands between the categories, so counting all children
// would shift the second category's index; "Category" with a capital C must not match; and the
// first address holds an encoded ampersand. The /feeds.xml route puts the server's address in
// place of HOST.
const std::string kListing = R"(<?xml version="1.0"?>
<feeds version="1">
  <category name="News">
    <feed label="Harbour News" url="HOST/feed.xml?a=1&amp;b=2" description="Boats and tides"/>
    <feed label="Market Report" url="http://market.example/rss" description="Prices"/>
  </category>
  <note text="listings are refreshed weekly"/>
  <Category name="Shifted"><feed label="Wrong" url="http://wrong.example/" description="x"/></Category>
  <category name="Science">
    <feed label="Star Notes" url="http://stars.example/rss" description="The night sky"/>
  </category>
</feeds>)";

// Five results of which three should be listed. The second repeats the first one's address under
// another title. Of the three Harbour Blog entries, two agree in title and description and count
// as one, while the third differs in its description and stays.
std::string SearchResults(const std::string& host)
{
    auto item = [](const std::string& title, const std::string& url, const std::string& description) {
        return "<item><title>" + title + "</title><description>" + description + "</description><source url=\"" + url
            + "\">s</source></item>";
    };
    // The first description is HTML escaped for XML. Parsing the XML turns it into "<b>Tides</b>
    // daily", and the tags are still to be removed before it is shown.
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Results</title>"
        + item("Tide &amp; Times", host + "/feed.xml", "&lt;b&gt;Tides&lt;/b&gt; daily")
        + item("Tide Copy", host + "/feed.xml", "same address")
        + item("Harbour Blog", "http://blog.example/a", "Boats")
        + item("Harbour Blog", "http://blog.example/b", "Boats")
        + item("Harbour Blog", "http://blog.example/c", "Other boats")
        + "</channel></rss>";
}

// The listing and search settings hold a base address, to which the pages add "/feeds.xml" or
// "/search.php". Choosing another base such as "/v2" or "/bad" is therefore enough to get another
// answer from the same server.
class ListingTest : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        m_server.Serve("/feed.xml", kFeedXml, 200, "application/rss+xml");
        m_server.Serve("/v2/feeds.xml", "<feeds version=\"2\"><category name=\"A\"/></feeds>");
        m_server.Serve("/bad/feeds.xml", "this is no listing");
        m_server.Serve("/bad/search.php", "<html><body>no results here</body></html>");
        // Served by a handler because the listing contains the server's own address, which is
        // known only once the port is open. A handler is not counted by itself, so it calls
        // CountHit to make Hits work for this path.
        m_server.Server().Get("/feeds.xml", [this](const httplib::Request&, httplib::Response& response) {
            m_server.CountHit("/feeds.xml");
            std::string listing = kListing;
            listing.replace(listing.find("HOST"), 4, m_server.Url(""));
            response.set_content(listing, "text/xml");
        });
        m_server.Server().Get("/search.php", [this](const httplib::Request& request, httplib::Response& response) {
            m_server.CountHit("/search.php");
            // httplib runs handlers on its own worker threads, while the test runs on another, so
            // the vector is filled under a lock.
            std::lock_guard lock(m_queryMutex);
            m_queries.push_back(request.params);
            response.set_content(SearchResults(m_server.Url("")), "text/xml");
        });
        m_server.Start();
        ASSERT_GT(m_server.Port(), 0);
    }
    // Set this before the page that uses it runs; an empty base means the root of the test server,
    // not a missing address.
    void UseListing(const std::string& base) { theSettings.SetString(u"Settings", u"FeedListingUrl", m_server.Url16(base)); }
    void UseSearch() { theSettings.SetString(u"Settings", u"FeedSearchUrl", m_server.Url16("")); }

    // The method page with the online listing chosen and Next pressed: its end code and status.
    std::pair<int, std::u16string> ChooseListing()
    {
        CFeedWizardMethodPage page(0);
        std::u16string status;
        int result = Run(page, [&](HWND window) {
            Click(window, MethodPageRadioIds[MethodOnlineListing]);
            Command(window, DialogCommandNext);
            // Worth reading only when Next failed and the page is still open. After a success the
            // page has closed, so callers compare the status only when the result is not
            // kDialogAccepted.
            status = Text(window, MethodPageDescriptionId);
        });
        return { result, status };
    }

    std::mutex m_queryMutex;
    std::vector<httplib::Params> m_queries;
};

TEST_F(ListingTest, MethodPageFetchesTheListingAndChecksItsVersion)
{
    struct ListingCase {
        const char* name;
        std::string base;   // empty: no address set
        int result;
        std::u16string status;
    };
    const std::vector<ListingCase> cases {
        { "no address", "", kDialogCancelled, u"Status: Failed to Download Feed Listing." },
        { "not found", "/nothing", kDialogCancelled, u"Status: Failed to Download Feed Listing." },
        { "not xml", "/bad", kDialogCancelled, u"Status: Failed to parse Online Feed Listing." },
        { "version 2", "/v2", kDialogCancelled, u"Status: Failed to parse Online Feed Listing." },
        { "version 1", "", kDialogAccepted, u"" },
    };
    for (const ListingCase& listing : cases) {
        SCOPED_TRACE(listing.name);
        // "no address" and "version 1" both have an empty base, so the name has to tell them
        // apart. Going by the base alone would send the first case to the working listing.
        if (std::string(listing.name) == "no address")
            theSettings.SetString(u"Settings", u"FeedListingUrl", u"");
        else
            UseListing(listing.base);
        auto [result, status] = ChooseListing();
        EXPECT_EQ(result, listing.result);
        if (result != kDialogAccepted) {
            EXPECT_EQ(status, listing.status);
        }
    }
    // One hit, although two cases have an empty base: the case without an address sent no request
    // to the server. The version 2 listing was fetched as well and refused only after reading.
    EXPECT_EQ(m_server.Hits("/feeds.xml"), 1);
    EXPECT_EQ(m_server.Hits("/v2/feeds.xml"), 1);
}

TEST_F(ListingTest, MethodPageShowsEachDescriptionAndRemembersTheChoice)
{
    CFeedWizardMethodPage page(0);
    // Set before the page opens, to show that the page checks the radio button of a method it is
    // given. The description still asks for an option until a button is clicked.
    page.m_method = MethodWebSubscription;
    int result = Run(page, [&](HWND window) {
        EXPECT_EQ(Text(window, MethodPageDescriptionId), u"Select an Option");
        EXPECT_EQ(SendMessage(GetDlgItem(window, int(MethodPageRadioIds[MethodWebSubscription])), BM_GETCHECK, 0, 0),
            BST_CHECKED);
        SavePicture(window, "wizard-method");
        for (int method = 0; method < FeedWizardMethodCount; ++method) {
            Click(window, MethodPageRadioIds[std::size_t(method)]);
            EXPECT_EQ(Text(window, MethodPageDescriptionId), CFeedWizardMethodPage::MethodDescription(method));
        }
        Click(window, MethodPageRadioIds[MethodFeedSearch]);
        Command(window, DialogCommandBack);
        EXPECT_TRUE(IsWindow(window)) << "Back does nothing on the first page";
        // IDOK ends the page as Next does, and m_method then holds the last button clicked, not
        // the one set at the start.
        Command(window, IDOK);
    });
    EXPECT_EQ(result, kDialogAccepted);
    EXPECT_EQ(page.m_method, MethodFeedSearch);
}

TEST_F(ListingTest, CategoriesCountOnlyCategoryChildrenAndAddressesAreDecoded)
{
    UseListing("");
    // Runs the method page first, as the wizard does, so the listing has been fetched before the
    // listing page opens.
    ASSERT_EQ(ChooseListing().first, kDialogAccepted);
    CFeedWizardListingPage page(0);
    Run(page, [&](HWND window) {
        EXPECT_EQ(page.Caption(), u"FW - Online Listing(Step 2 of 3)");
        HWND combo = GetDlgItem(window, int(ListingPageCategoryId));
        // Two of the four children of the root count. The choice of "Science" further down checks
        // the same rule by index: row 1 must lead to Star Notes and not to the note or the
        // capitalised element.
        EXPECT_EQ(ComboTexts(combo), (std::vector<std::u16string> { u"News", u"Science" }));
        HWND list = GetDlgItem(window, int(PickPageListId));
        EXPECT_EQ(ListTexts(list), (std::vector<std::u16string> { u"Harbour News", u"Market Report" }));
        // The listing has "a=1&amp;b=2". Left undecoded, the request would carry a parameter
        // called "amp;b" instead of "b".
        EXPECT_EQ(page.m_urls[0], m_server.Url16("/feed.xml?a=1&b=2"));
        EXPECT_EQ(Text(window, PickPageDescriptionId), u"Please Select a Feed");
        ChooseRow(window, PickPageListId, 1);
        EXPECT_EQ(Text(window, PickPageDescriptionId), u"Prices");
        SavePicture(window, "wizard-listing");
        // Changing the category refills the list and the address and description arrays together.
        // They run parallel to the rows, so an entry left over from "News" would give a row the
        // wrong address.
        ChooseRow(window, ListingPageCategoryId, 1, true);
        EXPECT_EQ(ListTexts(list), (std::vector<std::u16string> { u"Star Notes" }));
        EXPECT_EQ(page.m_urls, (std::vector<std::u16string> { u"http://stars.example/rss" }));
        EXPECT_EQ(page.m_descriptions, (std::vector<std::u16string> { u"The night sky" }));
    });
}

TEST_F(ListingTest, NextNeedsAChoiceRefusesAStoredFeedAndFetchesANewOne)
{
    UseListing("");
    ASSERT_EQ(ChooseListing().first, kDialogAccepted);
    // Same address as the listing's second feed, so choosing row 1 meets a feed that is already
    // stored.
    StoreFeed(u"http://market.example/rss");
    CFeedWizardListingPage page(0);
    int result = Run(page, [&](HWND window) {
        // Three tries in one visit: Next without a row, with the stored feed, and with a new one.
        // The first two each raise a box and leave the page open, which is what allows the next
        // try.
        Command(window, DialogCommandNext);
        ChooseRow(window, PickPageListId, 1);
        Command(window, DialogCommandNext);
        ChooseRow(window, PickPageListId, 0);
        Command(window, DialogCommandNext);
    });
    EXPECT_EQ(result, kDialogAccepted);
    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string> { u"Please Select a Feed.",
                              u"Please Enter a different Feed.\n\nThe current Feed already exists in the database." }));
    // Only the third try reaches the server. The request carries "?a=1&b=2", but the route and its
    // counter go by the path alone.
    EXPECT_EQ(m_server.Hits("/feed.xml"), 1);
    ASSERT_NE(page.m_newFeed, nullptr);
    // The title is the label from the listing. m_newFeed outlives the page's window, as the wizard
    // needs it for the properties page, while the arrays are emptied.
    EXPECT_EQ(page.m_newFeed->Title, u"Harbour News");
    EXPECT_EQ(page.m_newFeed->FeedUrl, m_server.Url16("/feed.xml?a=1&b=2"));
    EXPECT_TRUE(page.m_urls.empty()) << "closing empties the arrays";
}

TEST_F(ListingTest, SearchSendsTheWholeTermAndListsEachFeedOnce)
{
    UseSearch();
    CFeedWizardSearchPage page(0);
    // Each special character would do harm if sent raw: "&" starts another parameter, "#" cuts off
    // the rest as a fragment, "%" starts an escape, and the a-umlaut is outside ASCII. The server
    // decodes the query, so the term must arrive there exactly as typed, in UTF-8.
    const std::u16string term = u"tides & boats #1 100% f\u00E4hre";
    int result = Run(page, [&](HWND window) {
        EXPECT_EQ(page.Caption(), u"FW - Feedster\u2122 Search (Step 2 of 3)");
        EXPECT_EQ(Text(window, PickPageDescriptionId),
            u"To perform an online search, please enter a search term and then press \"Go\" button.");
        // Go without a term raises the box and sends nothing: a single query is expected at the
        // end, although Go is pressed twice.
        Click(window, SearchPageGoId);
        SetText(window, SearchPageTermId, term);
        Click(window, SearchPageGoId);
        HWND list = GetDlgItem(window, int(PickPageListId));
        EXPECT_EQ(ListTexts(list), (std::vector<std::u16string> { u"Tide & Times", u"Harbour Blog", u"Harbour Blog" }));
        EXPECT_EQ(Text(window, PickPageDescriptionId),
            u"Select a Feed from the listing above, to see a description of the feed.");
        ChooseRow(window, PickPageListId, 0);
        // The description passes through two decodings, first the XML entities and then
        // HtmlToText, which takes out the bold tags.
        EXPECT_EQ(Text(window, PickPageDescriptionId), HtmlToText(u"<b>Tides</b> daily"));
        SavePicture(window, "wizard-search");
        Command(window, DialogCommandNext);
    });
    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string> { u"Please enter a search term" }));
    ASSERT_EQ(m_queries.size(), 1u);
    const httplib::Params& query = m_queries[0];
    ASSERT_EQ(query.count("q"), 1u);
    EXPECT_EQ(query.find("q")->second, ToUtf8(term));
    EXPECT_EQ(query.find("limit")->second, "30");
    EXPECT_EQ(query.find("type")->second, "rss");
    // A raw "&" in the term would have split it in two and made this count nine.
    EXPECT_EQ(query.size(), 8u) << "nothing of the term became a parameter of its own";
    EXPECT_EQ(result, kDialogAccepted);
    ASSERT_NE(page.m_newFeed, nullptr);
    EXPECT_EQ(page.m_newFeed->FeedUrl, m_server.Url16("/feed.xml"));
}

TEST_F(ListingTest, SearchWithoutAnAddressOrAnswerSaysItCouldNotConnect)
{
    struct SearchCase {
        std::u16string address;
        std::u16string status;
    };
    // Covers three kinds of failure. With no address, or an address the server answers with "not
    // found", the page reports that it could not connect. A page that does arrive but holds no
    // results gives the parsing message. Each case gets a new page, so no status is left over from
    // the one before.
    for (const SearchCase& search : { SearchCase { u"", u"Could not connect to online search engine." },
             SearchCase { m_server.Url16("/nothing"), u"Could not connect to online search engine." },
             SearchCase { m_server.Url16("/bad"), u"Could not Parse Feed Search results." } }) {
        theSettings.SetString(u"Settings", u"FeedSearchUrl", search.address);
        CFeedWizardSearchPage page(0);
        Run(page, [&](HWND window) {
            SetText(window, SearchPageTermId, u"tides");
            Click(window, SearchPageGoId);
            EXPECT_EQ(Text(window, PickPageDescriptionId), search.status);
            EXPECT_TRUE(ListTexts(GetDlgItem(window, int(PickPageListId))).empty());
        });
    }
}

// The term is encoded byte by byte in UTF-8, so one character can give several escapes: U+00E4 is
// the bytes C3 A4 and becomes "%C3%A4", and U+2122 becomes three. A space turns into "%20" and not
// "+", and a real "+" into "%2B", so the two cannot be confused. The marks "-_.~" stay as they
// are.
TEST_F(ListingTest, PercentEncodingCoversEveryReservedCharacter)
{
    const std::vector<std::pair<std::u16string, std::u16string>> cases {
        { u"plain", u"plain" },
        { u"two words", u"two%20words" },
        { u"a&b=c#d+e?f/g", u"a%26b%3Dc%23d%2Be%3Ff%2Fg" },
        { u"100%", u"100%25" },
        { u"f\u00E4hre", u"f%C3%A4hre" },
        { u"\u2122", u"%E2%84%A2" },
        { u"-_.~", u"-_.~" },
    };
    for (const auto& [term, encoded] : cases)
        EXPECT_EQ(PercentEncode(term), encoded);
}

} // namespace
