// The item pane: the item page, listing with its counts and caption, the mark-read timer,
// status changes, D-pad moves, the two modes and the layout.

#include "tests/app/panes/ItemPaneTestSupport.h"
#include "tests/support/HttpTestServer.h"

#include "engine/feeds/FeedDocument.h"
#include "engine/text/TextHelpers.h"
#include "platform/core/Files.h"
#include "platform/ui/HtmlBounds.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// The literal 77 in the expected RefreshFeedListRow request and in the ViewFeedItems insert below
// stands for this identifier, so the two have to change together with it.
constexpr DWORD kFeed = kTestFeed;

// --- The item page ----------------------------------------------------------------------------

struct PageCase {
    const char* name;
    std::u16string title;
    std::u16string link;
    LONG date;                  // 0: no date
    std::u16string description;
    // Compared with the whole body, from the feed's title to the end of the description, so an
    // extra or a missing break also fails the case.
    std::u16string expectedBody;
};

// Builds the headline in memory, without a store. A date of 0 still passes through
// SecondsToSystemTime, and the cases without a date expect the page to leave out the italic date
// for that result.
HeadlineRecord HeadlineOf(const PageCase& page)
{
    HeadlineRecord headline;
    headline.Feed.Title = u"News & Views";
    headline.Title = page.title;
    headline.LinkUrl = page.link;
    headline.ItemDate = SecondsToSystemTime(page.date, false);
    headline.ShortText = page.description;
    headline.TextLoaded = 1;
    return headline;
}

// The three feed-supplied parts are treated differently. The title is plain text, so its markup
// characters become entities. The link sits in a single-quoted attribute, so quotes and angle
// brackets are percent-encoded while an ampersand stays. The description is meant to be markup, so
// its entities are decoded. A link whose scheme is not accepted leaves the title without an
// anchor.
TEST(ItemPage, BodiesEscapeFeedTextAndKeepTheDescriptionAsMarkup)
{
    // The escaped form of the title that HeadlineOf gives each headline; the two breaks stand
    // between it and the item's title.
    const std::u16string feed = u"News &amp; Views<br><br>";
    const LONG date = 700'000'000;
    // The page builds its date by FormatGmtDate for date format 0, which is the format this test
    // passes. Other formats take the friendly date, as a later test shows.
    const std::u16string dateText = u"<br><i>" + FormatGmtDate(SecondsToSystemTime(date, false)) + u"</i>";
    // One tab becomes three non-breaking spaces, and the opening of a CDATA section becomes a
    // single space, which is why the last case expects a blank before its paragraph.
    const PageCase cases[] = {
        { "plain", u"Plain", u"http://example.org/a", date, u"Text.",
            feed + u"<a href='http://example.org/a'>Plain</a>" + dateText + u"<br>Text." },
        { "title with markup characters", u"Fish & <Chips> \"now\"", u"", 0, u"x",
            feed + u"Fish &amp; &lt;Chips&gt; &quot;now&quot;<br>x" },
        { "link with quotes", u"T", u"http://example.org/a'onmouseover='x\"", 0, u"x",
            feed + u"<a href='http://example.org/a%27onmouseover=%27x%22'>T</a><br>x" },
        { "link with ampersand", u"T", u"https://example.org/?a=1&b=2", 0, u"x",
            feed + u"<a href='https://example.org/?a=1&b=2'>T</a><br>x" },
        { "link breaking out of the tag", u"T", u"http://e.org/'><script>x</script>", 0, u"x",
            feed + u"<a href='http://e.org/%27%3E%3Cscript%3Ex%3C/script%3E'>T</a><br>x" },
        { "ftp link", u"T", u"ftp://example.org/file", 0, u"x", feed + u"<a href='ftp://example.org/file'>T</a><br>x" },
        { "script link is no link", u"T", u"javascript:alert(1)", 0, u"x", feed + u"T<br>x" },
        { "file link is no link", u"T", u"file:///etc/passwd", 0, u"x", feed + u"T<br>x" },
        { "without date", u"T", u"", 0, u"x", feed + u"T<br>x" },
        { "empty description", u"T", u"", 0, u"", feed + u"T<br> - no description" },
        { "tabbed description", u"T", u"", 0, u"a\tb", feed + u"T<br>a&nbsp;&nbsp;&nbsp;b" },
        { "entities decoded into markup", u"T", u"", 0, u"&lt;b&gt;Bold&lt;/b&gt; &amp; more",
            feed + u"T<br><b>Bold</b> & more" },
        { "CDATA description", u"T", u"", 0, u"<![CDATA[<p>Inside</p>]]>", feed + u"T<br> <p>Inside</p>" },
    };
    for (const PageCase& page : cases) {
        EXPECT_EQ(ItemPageBody(HeadlineOf(page), 0).body, page.expectedBody) << page.name;
    }
}

// The headline has no feed title either, so the body starts directly with the two breaks that
// otherwise follow it.
TEST(ItemPage, AnItemStoredWithoutADateShowsNone)
{
    HeadlineRecord headline;
    headline.Title = u"T";
    // With true as the second argument, zero seconds give a date in the year 1900. The assertion
    // below holds that precondition: if the conversion gave another year, the checks after it
    // would no longer be about the stored form of a missing date.
    headline.ItemDate = SecondsToSystemTime(0, true);
    ASSERT_EQ(headline.ItemDate.wYear, 1900);
    EXPECT_EQ(ItemPageBody(headline, 1).body, u"<br><br>T<br> - no description");
    EXPECT_EQ(ItemDateText(headline.ItemDate, 0), u"");
}

TEST(ItemPage, FriendlyDatesForEveryFormatButZero)
{
    PageCase page { "friendly", u"T", u"", 700'000'000, u"x", u"" };
    // Format 1 stands in for the formats other than 0. The date is searched for together with its
    // break and italic tags, so a bare date elsewhere in the body would not satisfy the test.
    const std::u16string body = ItemPageBody(HeadlineOf(page), 1).body;
    EXPECT_NE(body.find(u"<br><i>" + FriendlyDate(SecondsToSystemTime(700'000'000, false)) + u"</i>"), std::u16string::npos);
}

// The viewer bounds every page it is given; real items must reach it whole: every element
// within the budget, so that the page written out again leaves nothing out.
TEST(ItemPage, EveryItemOfTheRealFeedsIsWithinTheViewersBudget)
{
    // Counts the items really checked. Without the lower bound at the end, an empty folder or a
    // parser that refuses the files would let the test pass with nothing examined.
    std::size_t items = 0;
    for (const auto& file : std::filesystem::directory_iterator(FixturePath("feeds/real"))) {
        const std::string name = file.path().filename().string();
        CFeedDocument document;
        // A file that does not parse as a feed is passed over, not failed; the final count is what
        // notices if too many are.
        if (!document.ParseFeedFile(FromUtf8(file.path().string())))
            continue;
        for (const auto& entry : document.Entries) {
            HeadlineRecord headline;
            headline.Feed.Title = document.Title;
            headline.Title = entry->Title;
            headline.LinkUrl = entry->Link;
            headline.ShortText = entry->Content;
            headline.TextLoaded = 1;
            const ItemPageSource page = ItemPageBody(headline, 1);
            const std::u16string& body = page.body;
            // Three separate limits are checked: the source text was not cut while the body was
            // built, the finished body measures within the budget, and bounding it gives the same
            // text as writing it out with no bound.
            EXPECT_EQ(page.end, HtmlSourceEnd::Whole) << name << ": " << ToUtf8(entry->Title);
            EXPECT_TRUE(FitsHtmlPageBudget(MeasureHtmlPage(body))) << name << ": " << ToUtf8(entry->Title);
            EXPECT_EQ(BoundHtmlPage(body), BoundHtmlPage(body, kHtmlPageUnbounded)) << name << ": " << ToUtf8(entry->Title);
            ++items;
        }
    }
    EXPECT_GT(items, 1000u) << "the real feeds were read";
}

// A description of tabs grows eighteen times over as markup: its tabs are expanded only as far
// as the page reads, in whole pieces, and the page is cut short there.
TEST(ItemPage, TabsAreExpandedOnlyOnThePartShown)
{
    HeadlineRecord headline;
    headline.Title = u"T";
    // Half the limit in tabs fits the page as source text, but at 3 x 6 = 18 characters for a tab
    // it becomes about nine times the limit as markup. The cut therefore comes from the expansion
    // and not from the length of the description.
    headline.ShortText = u"start\t" + std::u16string(kHtmlPageSourceLimit / 2, u'\t');
    const ItemPageSource page = ItemPageBody(headline, 0);
    // Four entities in a row are more than the three of a single tab, so this also shows that the
    // expansion went on past the first one.
    EXPECT_TRUE(page.body.starts_with(u"<br><br>T<br>start&nbsp;&nbsp;&nbsp;&nbsp;"));
    EXPECT_LE(page.body.size(), kHtmlPageSourceLimit);
    // A tab that no longer fits is left out whole, so the body may miss the limit by at most 17
    // characters. A larger gap would mean that expansion stopped too early.
    EXPECT_GT(page.body.size(), kHtmlPageSourceLimit - 18);
    // Ending in complete entities shows that the cut did not fall in the middle of one, which
    // would leave a fragment such as "&nb" on the page.
    EXPECT_TRUE(page.body.ends_with(u"&nbsp;&nbsp;&nbsp;"));
    EXPECT_EQ(page.end, HtmlSourceEnd::CutShort);
}

// A description that the store read only the beginning of (or that is longer than a page
// reads) may end inside a CDATA section: what there is of its content is shown as content.
TEST(ItemPage, ADescriptionCutInsideACDataSectionShowsWhatThereIsOfIt)
{
    // The flag and the text are set separately, so that the same unended description can be tried
    // both as cut by the store and as stored whole.
    struct CutCase {
        const char* name;
        std::u16string description;
        bool storedLonger;
        std::u16string expectedBody;
        HtmlSourceEnd expectedEnd;
    };
    const std::u16string longer = std::u16string(kHtmlPageSourceLimit, u'w');
    // Both cases hold the same text and differ in the flag alone. When the store cut the
    // description, the missing end of the section is explained by the cut, so the opening is
    // removed and the content shown. When it was stored whole, the opening is the feed's own text
    // and stays as written.
    const CutCase cases[] = {
        { "cut by the store", u"<![CDATA[<b>bold</b> words", true, u"<br><br>T<br> <b>bold</b> words", HtmlSourceEnd::CutShort },
        { "unended, stored whole", u"<![CDATA[<b>bold</b> words", false, u"<br><br>T<br><![CDATA[<b>bold</b> words",
            HtmlSourceEnd::Whole },
    };
    for (const CutCase& cut : cases) {
        HeadlineRecord headline;
        headline.Title = u"T";
        headline.ShortText = cut.description;
        headline.ShortTextCut = cut.storedLonger;
        const ItemPageSource page = ItemPageBody(headline, 0);
        EXPECT_EQ(page.body, cut.expectedBody) << cut.name;
        EXPECT_EQ(page.end, cut.expectedEnd) << cut.name;
    }
    // The third way to lose the section's end: ShortTextCut is left unset, and the text alone
    // exceeds what a page reads. The body builder has to notice its own cut and then treat the
    // section as in the first case above.
    HeadlineRecord headline;
    headline.Title = u"T";
    headline.ShortText = u"<![CDATA[<i>" + longer;
    const ItemPageSource page = ItemPageBody(headline, 0);
    EXPECT_TRUE(page.body.starts_with(u"<br><br>T<br> <i>www")) << "longer than a page reads";
    EXPECT_EQ(page.end, HtmlSourceEnd::CutShort);
}

// The rule is narrower than the one for anchors in the page: an ftp address still becomes a link
// in ItemPageBody but is refused here. Scheme case and leading blanks do not matter, while a
// scheme with nothing after it is refused.
TEST(ItemPage, LinksTheBrowserMayBeGiven)
{
    EXPECT_TRUE(IsBrowserLink(u"http://example.org/"));
    EXPECT_TRUE(IsBrowserLink(u"HTTPS://example.org/a b"));
    EXPECT_TRUE(IsBrowserLink(u"  http://example.org/"));
    EXPECT_FALSE(IsBrowserLink(u"ftp://example.org/"));
    // The link is handed to the browser as a program argument, so text that starts with a dash
    // could be taken for an option. A web address later in the text does not make up for that.
    EXPECT_FALSE(IsBrowserLink(u"-new-window http://example.org/"));
    EXPECT_FALSE(IsBrowserLink(u"--help"));
    EXPECT_FALSE(IsBrowserLink(u"javascript:alert(1)"));
    EXPECT_FALSE(IsBrowserLink(u"http://"));
    // A line break inside the address refuses the whole link, although the part before it would be
    // accepted alone; a blank inside is accepted, as shown above.
    EXPECT_FALSE(IsBrowserLink(u"http://example.org/\nrm"));
    EXPECT_FALSE(IsBrowserLink(u""));
}

TEST(ItemPage, EnclosureSizesAreAlwaysMegabytesWithTwoDecimals)
{
    struct SizeCase {
        bool hasAudio;
        std::int32_t bytes;
        std::u16string expected;
    };
    // The sizes sit around the rounding steps. Half of a hundredth of a megabyte is 5242.88 bytes,
    // so 5243 is the smallest size shown as 0.01, while 1024 bytes are about 0.001 and show as
    // 0.00. One byte less than a megabyte rounds up to 1.00. Without audio the text is empty
    // whatever size is recorded.
    const SizeCase cases[] = {
        { true, 0, u"   (0.00MB)" },
        { true, 1, u"   (0.00MB)" },
        { true, 500, u"   (0.00MB)" },
        { true, 1023, u"   (0.00MB)" },
        { true, 1024, u"   (0.00MB)" },
        { true, 5243, u"   (0.01MB)" },
        { true, 1048575, u"   (1.00MB)" },
        { true, 1048576, u"   (1.00MB)" },
        { true, 1572864, u"   (1.50MB)" },
        { true, 3 * 1048576, u"   (3.00MB)" },
        { false, 500, u"" },
    };
    for (const SizeCase& size : cases) {
        HeadlineRecord headline;
        headline.HasAudio = size.hasAudio;
        headline.AudioSize = size.bytes;
        EXPECT_EQ(EnclosureSizeText(headline), size.expected) << size.bytes << " bytes";
    }
}

class ItemPanePageTest : public ItemPaneTest {};

// Follows one item from the store through the page builder and the viewer to the started browser.
TEST_F(ItemPanePageTest, TheShownPageReadsAsTheFeedWroteIt)
{
    CItemPane& pane
        = ListItem(u"Fish & Chips", TestItem { 1, u"A < B & C", 1, 0, u"First&lt;br&gt;second", u"http://example.org/x'y", {} });
    OpenFocused();
    ASSERT_TRUE(pane.IsDetailMode());
    // The title's markup characters come back as the reader should see them, while the encoded
    // break in the description has become a real line break. The blank line comes from the two
    // breaks after the feed's title.
    EXPECT_EQ(GetHtmlPlainText(pane.GetHtmlView().m_hWnd), u"Fish & Chips\n\nA < B & C\nFirst\nsecond");
    RECT link {};
    // The viewer knows the link by the address written in the page, so the lookup uses the encoded
    // quote and not the address as the feed gave it.
    ASSERT_TRUE(GetHtmlLinkRect(pane.GetHtmlView().m_hWnd, u"http://example.org/x%27y", &link));
    // Tapping the middle of the link's rectangle keeps the test independent of font metrics.
    InjectTap(pane.GetHtmlView().m_hWnd, POINT { (link.left + link.right) / 2, (link.top + link.bottom) / 2 });
    // An assertion, because the next line indexes the list and must not run when nothing was
    // started.
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0].arguments, std::vector<std::u16string>({ u"http://example.org/x%27y" }));
}

TEST_F(ItemPanePageTest, TheStoredWebPageIsShownAsItStandsWhenExtendedDataIsOn)
{
    Setting(u"HtmlView", u"ShowExtended", 1);
    TestItem item { 1, u"Title", 1, 0, u"Short", u"http://example.org/", {} };
    item.page = u"<html><body><h1>Stored</h1>\r\npage</body></html>";
    CItemPane& pane = ListItem(u"Feed", item);
    OpenFocused();
    // The stored page replaces the whole built page, so neither the feed's title nor the item's
    // appears. The line break between the heading and the text is expected as one blank.
    EXPECT_EQ(pane.GetHtmlView().GetShownPage(), u"<html><body><h1>Stored</h1> page</body></html>");

    Setting(u"HtmlView", u"ShowExtended", 0);
    // Writing the setting does not change the pane by itself; the pane takes it over here, and the
    // item is then shown again so that the page is built from the short description.
    pane.LoadItemPaneSettings(FALSE);
    pane.ShowItemDetail(1);
    // Looking for the closing body tag right after the text shows that the description ends the
    // page and that nothing of the stored web page follows it.
    EXPECT_NE(pane.GetHtmlView().GetShownPage().find(u"<br>Short</body>"), std::u16string::npos);
}

// A description or a fetched page stored in rows as the feed update stores them, three times
// as long as a page reads: the pane reads only the rows a page takes, and the page shows the
// text's beginning as written and ends in the cut note, once.
class LongItemTextTest : public ItemPanePageTest {
protected:
    // Shared by both tests below. The flag chooses the table that receives the extra rows, the
    // setting that makes the pane read it, and the model fields checked at the end, so the two
    // kinds of text are held to the same rules.
    void ExpectBeginningAndNote(bool extended)
    {
        Setting(u"HtmlView", u"ShowExtended", extended ? 1 : 0);
        TestItem item { 1, u"Title", 1, 0, u"<p>The beginning</p>", u"", {} };
        if (extended)
            item.page = u"<html><body><p>The beginning</p>";
        CItemPane& pane = ListItem(u"Feed", item);
        std::u16string chunk;
        // Fills the chunk with whole words up to the row length: the loop stops when five more
        // characters would exceed it. The text has no quote character, so it can go into the SQL
        // statement as it is.
        while (chunk.size() + 5 <= kTextChunkLength)
            chunk += u"word ";
        std::vector<std::u16string> rows;
        // Numbering starts at 2 because the item's own text is the first row. The condition counts
        // the chunks added so far, so the rows end less than one chunk short of three times the
        // page limit.
        for (std::size_t order = 2; (order - 1) * chunk.size() < 3 * kHtmlPageSourceLimit; ++order) {
            rows.push_back(u"Insert Into " + std::u16string(extended ? u"FeedItemLongData" : u"FeedItemShortData")
                + u"(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(1," + IntegerToText(kFeed) + u","
                + IntegerToText(std::int64_t(order)) + u",0,'" + chunk + u"')");
        }
        // The rows are added after the item was listed and before it is opened. The checks below
        // can therefore succeed only if the text is read at opening and not kept from the listing.
        ExecuteRaw(m_path, rows);
        OpenFocused();

        const std::u16string text = GetHtmlPlainText(pane.GetHtmlView().m_hWnd);
        // The bound leaves room for the short feed and item titles that precede a description. A
        // missing beginning fails as well, because find then returns a value far above 32. The
        // match also shows that the second row follows the first.
        EXPECT_LT(text.find(u"The beginning\nword word"), 32u) << ToUtf8(text.substr(0, 64));
        const std::size_t note = text.find(kHtmlPageCutNote);
        ASSERT_NE(note, std::u16string::npos);
        EXPECT_EQ(text.find(kHtmlPageCutNote, note + 1), std::u16string::npos) << "one note";
        // Trailing white space is ignored; apart from that the page must stop exactly where the
        // note stops.
        EXPECT_EQ(TrimRight(text).size(), note + kHtmlPageCutNote.size()) << "the note ends the page";
        EXPECT_LE(pane.GetHtmlView().GetShownPage().size(), kHtmlPageSourceLimit);
        // The model's copy is checked too: it has to remember that the text was cut, since the
        // page builder relies on that flag, and it must not hold more than a page can use.
        const HeadlineRecord* headline = g_pHeadlineModel->GetHeadline(1, false);
        EXPECT_TRUE(extended ? headline->LongTextCut : headline->ShortTextCut);
        EXPECT_LE((extended ? headline->LongText : headline->ShortText).size(), kHtmlPageSourceLimit);
    }
};

TEST_F(LongItemTextTest, ADescriptionLongerThanAPageReadsShowsItsBeginningAndEndsInTheNote)
{
    ExpectBeginningAndNote(false);
}

TEST_F(LongItemTextTest, AFetchedPageLongerThanAPageReadsShowsItsBeginningAndEndsInTheNote)
{
    ExpectBeginningAndNote(true);
}

TEST_F(ItemPanePageTest, InlineImagesAreRefusedUnlessImagesAreSwitchedOn)
{
    CItemPane& pane = ListItem(u"Feed", TestItem { 1, u"T", 1, 0, u"<img src='http://example.org/track.gif'>", u"", {} });
    // Kept in a variable of its own because the request holds a bare pointer into it and is sent
    // twice.
    std::u16string source = u"http://example.org/track.gif";
    NM_HTMLVIEW request;
    request.hdr = NMHDR { pane.GetHtmlView().m_hWnd, kItemHtmlViewId, int(NM_INLINE_IMAGE) };
    request.szTarget = source.c_str();
    request.dwCookie = 1;
    // The notification is sent by hand in the viewer's name, so the pane's answer is tested
    // without any page or network. An answer of -1 refuses the image and 0 leaves the request to
    // the viewer.
    EXPECT_EQ(SendMessage(pane.m_hWnd, WM_NOTIFY, kItemHtmlViewId, reinterpret_cast<LPARAM>(&request)), -1);

    Setting(u"HtmlView", u"ShowImages", 1);
    pane.LoadItemPaneSettings(FALSE);
    EXPECT_EQ(SendMessage(pane.m_hWnd, WM_NOTIFY, kItemHtmlViewId, reinterpret_cast<LPARAM>(&request)), 0);
}

// The request left to the viewer is really made: an image of the page is fetched from the
// network only while images are switched on.
TEST_F(ItemPanePageTest, ThePagesImagesAreFetchedOnlyWithImagesSwitchedOn)
{
    // A local server counts the requests that arrive, which shows real traffic and not just the
    // pane's answer to the notification.
    HttpTestServer server;
    server.Serve("/pic.png", "picture", 200, "image/png");
    server.Start();
    ASSERT_GT(server.Port(), 0);
    const std::u16string body = u"Words <img src='" + server.Url16("/pic.png") + u"'>";
    CItemPane& pane = ListItem(u"Feed", TestItem { 1, u"T", 1, 0, body, u"", {} });
    const HWND viewer = pane.GetHtmlView().m_hWnd;

    OpenFocused();
    // The viewer's own count is checked beside the server's, because a request could still be on
    // its way when the server is asked.
    EXPECT_EQ(GetHtmlImagesFetched(viewer), 0u);
    EXPECT_EQ(server.Hits("/pic.png"), 0);

    Setting(u"HtmlView", u"ShowImages", 1);
    pane.LoadItemPaneSettings(FALSE);
    pane.ShowItemDetail(1);
    EXPECT_EQ(GetHtmlImagesFetched(viewer), 1u);
    // The fetch finishes in the background, so messages are pumped until the server has seen it or
    // the wait runs out. The exact count after that shows that the image was asked for once.
    ASSERT_TRUE(PumpMessagesUntil([&] { return server.Hits("/pic.png") != 0; }, kEventWaitMilliseconds));
    EXPECT_EQ(server.Hits("/pic.png"), 1);
}

// The Settings dialog's end reloads the pane's settings: the open page is laid out again under
// the new Show Images, without being opened again.
TEST_F(ItemPanePageTest, ChangingShowImagesRedrawsTheOpenPage)
{
    // No server is started here: the viewer's count is about requests made for the page, so the
    // test does not depend on a picture arriving.
    CItemPane& pane = ListItem(u"Feed", TestItem { 1, u"T", 1, 0, u"Words <img src='http://127.0.0.1:9/pic.png'>", u"", {} });
    const HWND viewer = pane.GetHtmlView().m_hWnd;
    OpenFocused();
    ASSERT_TRUE(pane.IsDetailMode());
    EXPECT_EQ(GetHtmlImagesFetched(viewer), 0u);

    Setting(u"HtmlView", u"ShowImages", 1);
    // TRUE makes the pane apply changed settings to what it shows. No ShowItemDetail follows,
    // unlike in the test above, so the new layout can come only from this call.
    pane.LoadItemPaneSettings(TRUE);
    EXPECT_EQ(GetHtmlImagesFetched(viewer), 1u) << "the page asked for its image under the new setting";
    pane.LoadItemPaneSettings(TRUE);
    EXPECT_EQ(GetHtmlImagesFetched(viewer), 1u) << "an unchanged setting leaves the page as it is";
}

// --- Listing --------------------------------------------------------------------------------------

class ItemPaneListTest : public ItemPaneTest {};

TEST_F(ItemPaneListTest, AFeedListsItsHeadlinesWithIconsDatesAndCounts)
{
    AddFeed(kFeed, u"Daily");
    // The items get the identifiers 10 to 13 in the order of the list, with titles counted from 0
    // and dates one minute apart going back from 700,000,000 seconds. Status 1 is unread, 2 read
    // and 3 locked, and the same number is the row's icon index.
    AddStatusItems(kFeed, 10, { 1, 2, 3, 1 });
    // The last two arguments are the enclosure's state and its size in bytes: state 0 leads to the
    // queued icon below and state 2 to the broken one.
    AddEnclosure(12, kFeed, u"http://example.org/a.mp3", 0, 3 * 1048576);
    AddEnclosure(13, kFeed, u"http://example.org/b.mp3", 2, 0);
    LoadModel();
    CItemPane& pane = CreatePane();
    pane.LoadFeedItems(kFeed);

    auto rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]->GetId(), 10u);
    EXPECT_EQ(rows[0]->GetLabel(), u"Item 0");
    EXPECT_EQ(rows[0]->m_iconIndex, 1);
    EXPECT_EQ(rows[1]->m_iconIndex, 2);
    EXPECT_EQ(rows[2]->m_iconIndex, 3);
    EXPECT_EQ(rows[0]->m_rightIconIndex, kItemIconDetail);
    EXPECT_EQ(rows[2]->m_rightIconIndex, kItemIconAudioQueued);
    EXPECT_EQ(rows[3]->m_rightIconIndex, kItemIconAudioBroken);
    const std::u16string date = FriendlyDate(SecondsToSystemTime(700'000'000 - 2 * 60, false));
    EXPECT_EQ(rows[2]->GetDescription(), date + u"   (3.00MB)");
    // An enclosure of unknown size still gets its size text, as zero megabytes.
    EXPECT_EQ(rows[3]->GetDescription(), FriendlyDate(SecondsToSystemTime(700'000'000 - 3 * 60, false)) + u"   (0.00MB)");
    // The caption gives unread items and then all items. The locked item counts in the total but
    // not as unread, hence 2 of 4.
    EXPECT_EQ(Caption(), u"Feed: Daily [2|4]");
    EXPECT_EQ(pane.GetTree().GetFocusedItem(), rows[0]);
    EXPECT_EQ(pane.GetCurrentFeedId(), kFeed);
    EXPECT_EQ(pane.GetCurrentViewId(), 0u);
    // The listed feed is also written to the settings, where other code can read it without the
    // pane.
    EXPECT_EQ(theSettings.GetInt(u"ItemView", u"CurrentFeedID", 0), int(kFeed));
}

// An identifier that matches nothing has to end in an empty list with its own caption, both for a
// feed and for a view.
TEST_F(ItemPaneListTest, UnknownFeedsAndViewsListNothing)
{
    LoadModel();
    CItemPane& pane = CreatePane();
    pane.LoadFeedItems(12345);
    EXPECT_EQ(Caption(), u"No View Available");
    EXPECT_TRUE(Rows().empty());
    pane.LoadViewItems(999);
    EXPECT_EQ(Caption(), u"No View Available");
}

TEST_F(ItemPaneListTest, ViewZeroIsTheModelsFirstViewAndAViewSetsItsOwnReadingRules)
{
    AddFeed(kFeed, u"Daily");
    AddStatusItems(kFeed, 10, { 1, 1 });
    // The last two arguments are the view's reading rules: do not skip read rows, and mark an item
    // read after 3 seconds. The checks below expect these values to be in force while the view is
    // listed.
    AddView(20, u"AAA Mine", kFeed, false, 3);
    LoadModel();
    CItemPane& pane = CreatePane();
    // Zero is not kept as the current view: the pane resolves it to a real identifier, which the
    // next line reads back.
    pane.LoadViewItems(0);
    EXPECT_EQ(pane.GetCurrentViewId(), 20u);
    EXPECT_EQ(pane.GetReadAfter(), 3);
    EXPECT_FALSE(pane.GetDPadSkipRead());
    EXPECT_EQ(Caption(), u"AAA Mine [2|2]");
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(ItemPaneListTest, WithoutUnreadCountsTheCaptionIsTheNameAlone)
{
    Setting(u"General", u"ShowUnread", 0);
    AddFeed(kFeed, u"Daily");
    AddStatusItems(kFeed, 10, { 1 });
    LoadModel();
    CreatePane().LoadFeedItems(kFeed);
    EXPECT_EQ(Caption(), u"Feed: Daily");
}

TEST_F(ItemPaneListTest, WithoutDatesRowsWrapAndAChangedSettingListsAgain)
{
    CItemPane& pane = ListFeed({ 1 });
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_FALSE(Rows()[0]->GetDescription().empty());
    // With a date below it the label stays on one line; without the date the row has room, and the
    // label may wrap.
    EXPECT_EQ(Rows()[0]->m_wrapLabel, 0);

    Setting(u"General", u"ShowIVDates", 0);
    pane.LoadItemPaneSettings(TRUE);
    // The rows are asked for anew after the settings were reloaded, because listing again replaces
    // what the pane held before.
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_TRUE(Rows()[0]->GetDescription().empty());
    EXPECT_EQ(Rows()[0]->m_wrapLabel, 1);
}

TEST_F(ItemPaneListTest, TheAudioDataViewCountsMegabytes)
{
    AddFeed(kFeed, u"Casts");
    AddStatusItems(kFeed, 10, { 1, 1 });
    // The first enclosure is still queued, and the second has state 1 and a file on disk.
    AddEnclosure(10, kFeed, u"http://example.org/a.mp3", 0, 2 * 1048576);
    AddEnclosure(11, kFeed, u"http://example.org/b.mp3", 1, 1048576);
    // The path comes from the program's own function, so the file lies where the view looks for
    // it. It is made half a megabyte long on purpose, different from the 1 MB recorded for the
    // enclosure.
    const std::u16string file = AudioFilePath(u"http://example.org/b.mp3", u"Casts", 11);
    ASSERT_TRUE(CreateDirectories(FolderOf(file)));
    WriteWholeFile(ToUtf8(file), std::string(512 * 1024, 'x'));
    LoadModel();
    CItemPane& pane = CreatePane();
    pane.LoadViewItems(kAudioViewId);
    // The first number is the 2 MB still queued. The second is 512 x 1024 bytes = 0.50 MB, the
    // size of the file found and not the recorded size.
    EXPECT_EQ(Caption(), u"Audio Data [2.00|0.50|20]");
}

// --- The mark-read timer ------------------------------------------------------------------------

class ItemPaneTimerTest : public ItemPaneTest {};

TEST_F(ItemPaneTimerTest, AnOpenedItemIsMarkedReadAfterTheFeedsDelay)
{
    ListFeed({ 1, 1 });
    OpenFocused();
    // The two steps lie on either side of a delay of ten seconds: nothing is stored after 9.9, and
    // the item is read after 10.1 in all.
    AdvanceSeconds(9.9);
    EXPECT_EQ(StoredStatus(10), 1);
    AdvanceSeconds(0.2);
    EXPECT_EQ(StoredStatus(10), 2);
    EXPECT_EQ(Rows()[0]->m_iconIndex, 2);
    EXPECT_EQ(Caption(), u"Feed: Daily [1|2]");
    EXPECT_EQ(m_host.Routes(), PaneRequests { u"RefreshFeedListRow 77" }) << "the feed list counts the feed again";
    AdvanceSeconds(60);
    EXPECT_EQ(StoredStatus(11), 1) << "the timer fires once";
}

TEST_F(ItemPaneTimerTest, LeavingForTheFeedListClosesTheItemAndAsksForTheFeedList)
{
    // The second argument is the delay in seconds before an opened item is marked read. Advancing
    // ten seconds at the end goes far beyond it, so a timer left running would show.
    CItemPane& pane = ListFeed({ 1 }, 2);
    OpenFocused();
    ASSERT_TRUE(pane.IsDetailMode());
    pane.ShowFeedList();
    EXPECT_FALSE(pane.IsDetailMode());
    EXPECT_EQ(m_host.Routes(), PaneRequests { u"ShowFeedListPane" });
    AdvanceSeconds(10);
    EXPECT_EQ(StoredStatus(10), 1);
}

TEST_F(ItemPaneTimerTest, ReadAfterZeroNeverMarks)
{
    CItemPane& pane = ListFeed({ 1 }, 0);
    OpenFocused();
    ASSERT_TRUE(pane.IsDetailMode());
    // A delay of zero switches the marking off; it does not mean at once. An hour makes sure that
    // no long default took its place.
    AdvanceSeconds(3600);
    EXPECT_EQ(StoredStatus(10), 1);
}

TEST_F(ItemPaneTimerTest, ALockedItemIsNeverMarked)
{
    // The delay of one second does run out while the item is open, so it is the status that
    // protects the item and not a missing timer.
    ListFeed({ 3 }, 1);
    OpenFocused();
    AdvanceSeconds(5);
    EXPECT_EQ(StoredStatus(10), 3);
    EXPECT_EQ(Rows()[0]->m_iconIndex, 3);
}

TEST_F(ItemPaneTimerTest, GoingBackToTheListStopsTheTimer)
{
    CItemPane& pane = ListFeed({ 1 }, 2);
    OpenFocused();
    // Leaves the item by the pane's own toggle, while the earlier test leaves it through the
    // request for the feed list; both ways have to stop the timer.
    pane.ToggleDetail();
    EXPECT_FALSE(pane.IsDetailMode());
    AdvanceSeconds(10);
    EXPECT_EQ(StoredStatus(10), 1);
}

TEST_F(ItemPaneTimerTest, DeletingTheShownItemStopsTheTimerLeavesDetailModeAndCorrectsTheCounts)
{
    CItemPane& pane = ListFeed({ 1, 1, 2 }, 2);
    OpenFocused();
    ASSERT_TRUE(pane.IsDetailMode());
    ASSERT_EQ(Caption(), u"Feed: Daily [2|3]");
    // The answer has to be waiting before the command is sent, because the confirmation is asked
    // while the command runs.
    m_responder->QueueAnswers({ IDYES });

    EXPECT_TRUE(pane.ItemPaneOnCommand(kCmdDeleteItem));

    EXPECT_FALSE(pane.IsDetailMode());
    // The pane must let go of the shown row, which no longer exists once the item is deleted.
    EXPECT_EQ(pane.GetCurrentRow(), nullptr);
    // The deleted item was unread, so both numbers drop by one.
    EXPECT_EQ(Caption(), u"Feed: Daily [1|2]");
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From FeedItems Where FeedItemID=10"), 0);
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(pane.GetTree().GetFocusedItem(), rows[0]) << "the next row takes the focus";
    // The focus is now on an unread item, the one that a timer left running would be most likely
    // to mark by mistake.
    AdvanceSeconds(10);
    EXPECT_EQ(StoredStatus(11), 1) << "the timer of the deleted item marks nothing";
    EXPECT_EQ(m_responder->Boxes().back().caption, u"Confirm Delete");
}

TEST_F(ItemPaneTimerTest, DeleteAnsweredNoChangesNothing)
{
    CItemPane& pane = ListFeed({ 1 }, 2);
    OpenFocused();
    m_responder->QueueAnswers({ IDNO });
    pane.ItemPaneOnCommand(kCmdDeleteItem);
    EXPECT_TRUE(pane.IsDetailMode());
    EXPECT_EQ(Rows().size(), 1u);
    // After the refusal the item is still open and its two-second timer still counts, so the item
    // becomes read as usual.
    AdvanceSeconds(3);
    EXPECT_EQ(StoredStatus(10), 2);
}

// --- Status and counts ----------------------------------------------------------------------------

struct StatusCase {
    int before;
    UINT command;
    int after;
    // The change expected in the caption's first number. It follows from whether the item enters
    // or leaves status 1; moves between read and locked leave it at zero.
    int unreadDelta;
};

TEST_F(ItemPaneListTest, StatusCommandsKeepDatabaseIconsAndCaptionInStep)
{
    // Unlocking gives read and not the status from before the lock, so an unread item that is
    // locked and unlocked again ends up read.
    const StatusCase cases[] = {
        { 2, kCmdMarkUnread, 1, +1 },
        { 1, kCmdMarkRead, 2, -1 },
        { 1, kCmdLockItem, 3, -1 },
        { 3, kCmdUnlockItem, 2, 0 },
        { 2, kCmdLockItem, 3, 0 },
    };
    // Each case has a feed of its own, from 101 on, so no case sees the changes of another. Item
    // identifiers are ten times the feed's, which leaves room for the two items: feed 102 has 1020
    // and 1021. The second item is unread throughout and keeps the expected count above zero.
    DWORD feedId = 100;
    for (const StatusCase& change : cases) {
        ++feedId;
        AddFeed(feedId, u"F" + IntegerToText(feedId));
        AddStatusItems(feedId, feedId * 10, { change.before, 1 });
    }
    LoadModel();
    CItemPane& pane = CreatePane();
    // The numbering starts over so that the second loop meets the feeds in the order in which the
    // first one wrote them.
    feedId = 100;
    for (const StatusCase& change : cases) {
        ++feedId;
        SCOPED_TRACE(testing::Message() << "from " << change.before << " by " << change.command);
        pane.LoadFeedItems(feedId);
        const int unread = pane.GetUnreadCount();
        // The command acts on the focused row, which after a listing is the first one, the item
        // with the status under test. For feed 102 the unread count goes from 2 to 1 and the
        // caption becomes "Feed: F102 [1|2]".
        EXPECT_TRUE(pane.ItemPaneOnCommand(change.command));
        EXPECT_EQ(StoredStatus(feedId * 10), change.after);
        EXPECT_EQ(g_pHeadlineModel->GetHeadline(feedId * 10, false)->Status, change.after);
        EXPECT_EQ(Rows()[0]->m_iconIndex, change.after);
        EXPECT_EQ(pane.GetUnreadCount(), unread + change.unreadDelta);
        EXPECT_EQ(Caption(),
            u"Feed: F" + IntegerToText(feedId) + u" [" + IntegerToText(unread + change.unreadDelta) + u"|2]");
    }
}

TEST_F(ItemPaneListTest, MarkAllReadAndUnreadChangeOnlyTheirRows)
{
    CItemPane& pane = ListFeed({ 1, 2, 3, 1 });
    // The locked item keeps its status in both directions. Marking all unread therefore gives 3 of
    // 4, including the item that was already read at the start.
    pane.ItemPaneOnCommand(kCmdMarkAllRead);
    EXPECT_EQ(std::vector<int>({ StoredStatus(10), StoredStatus(11), StoredStatus(12), StoredStatus(13) }),
        std::vector<int>({ 2, 2, 3, 2 }));
    EXPECT_EQ(Caption(), u"Feed: Daily [0|4]");
    pane.ItemPaneOnCommand(kCmdMarkAllUnread);
    EXPECT_EQ(std::vector<int>({ StoredStatus(10), StoredStatus(11), StoredStatus(12), StoredStatus(13) }),
        std::vector<int>({ 1, 1, 3, 1 }));
    EXPECT_EQ(Caption(), u"Feed: Daily [3|4]");
}

TEST_F(ItemPaneListTest, MarkAllWhoseCommitIsBlockedStoresNothingAndShowsWhatIsStored)
{
    CItemPane& pane = ListFeed({ 2, 2, 3, 2 });
    // A reader of another connection keeps the file past the busy time-out.
    SqliteDatabase reader;
    ASSERT_TRUE(reader.Open(m_path, false, SqliteDatabase::OpenMode::ExistingOnly));
    ASSERT_TRUE(reader.Exec(u"Begin Transaction"));
    // Begin alone takes no lock in SQLite. This read takes the shared lock, and the open
    // transaction holds it, so the pane's writes can be prepared but not committed.
    ASSERT_TRUE(reader.Exec(u"Select Count(*) From FeedItems"));
    ::testing::internal::CaptureStderr();
    pane.ItemPaneOnCommand(kCmdMarkAllUnread);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The lock is released before the assertions, so a failing one does not leave the transaction
    // open.
    ASSERT_TRUE(reader.Exec(u"Rollback Transaction"));

    EXPECT_NE(log.find("commit failed"), std::string::npos) << log;
    EXPECT_EQ(std::vector<int>({ StoredStatus(10), StoredStatus(11), StoredStatus(12), StoredStatus(13) }),
        std::vector<int>({ 2, 2, 3, 2 }));
    // The icons are compared with the stored statuses because a pane that changed its rows before
    // the commit would show unread items that the database does not have.
    std::vector<int> icons;
    for (const CPropertyItem* row : Rows())
        icons.push_back(row->m_iconIndex);
    EXPECT_EQ(icons, std::vector<int>({ 2, 2, 3, 2 }));
    EXPECT_EQ(Caption(), u"Feed: Daily [0|4]");
}

TEST_F(ItemPaneListTest, AStatusChangeInTheAudioDataViewLeavesTheCaptionAlone)
{
    AddFeed(kFeed, u"Casts");
    AddStatusItems(kFeed, 10, { 1 });
    AddEnclosure(10, kFeed, u"http://example.org/a.mp3", 0, 0);
    // Puts the item into the view directly, so that the view has a row to which the command can
    // apply.
    ExecuteRaw(m_path, { u"Insert Into ViewFeedItems(ViewID,FeedID,FeedItemID,Priority) Values(4,77,10,1)" });
    LoadModel();
    CItemPane& pane = CreatePane();
    pane.LoadViewItems(kAudioViewId);
    ASSERT_EQ(Rows().size(), 1u);
    // This view's caption holds amounts of audio data and not unread counts, so correcting it by
    // one after a status change would spoil it. The text is remembered and must come back
    // unchanged.
    const std::u16string caption = Caption();
    pane.ItemPaneOnCommand(kCmdMarkRead);
    EXPECT_EQ(StoredStatus(10), 2);
    EXPECT_EQ(Caption(), caption);
}

// --- D-pad moves ------------------------------------------------------------------------------------

struct MoveCase {
    const char* name;
    bool skipRead;
    bool detail;
    int start;
    UINT key;             // VK_UP: previous, VK_DOWN: next
    // A row index, checked in list mode and in detail mode alike.
    int expectedFocus;
    bool expectedDetail;
};

TEST_F(ItemPaneListTest, DPadMovesAsATable)
{
    // Rows:               0  1  2  3  4  5
    const std::vector<int> statuses = { 2, 1, 2, 2, 1, 2 };
    const MoveCase cases[] = {
        { "list next skips read rows", true, false, 1, VK_DOWN, 4, false },
        { "list previous skips read rows", true, false, 4, VK_UP, 1, false },
        { "list next stops on the last row even when read", true, false, 4, VK_DOWN, 5, false },
        { "list previous stops on the first row even when read", true, false, 1, VK_UP, 0, false },
        { "list next without skipping", false, false, 1, VK_DOWN, 2, false },
        { "list next at the bottom stays", true, false, 5, VK_DOWN, 5, false },
        { "detail next shows the next unread row", true, true, 1, VK_DOWN, 4, true },
        { "detail next without skipping", false, true, 1, VK_DOWN, 2, true },
        { "detail previous on the first row goes back to the list", true, true, 0, VK_UP, 0, false },
        { "detail next on the last row goes back to the list", false, true, 5, VK_DOWN, 5, false },
        { "detail next past read rows to the end goes back to the list", true, true, 4, VK_DOWN, 5, false },
    };
    AddFeed(kFeed, u"Daily", 0);
    // Views list by identifier, newest first: the items are written in reverse.
    AddStatusItems(kFeed, 10, std::vector<int>(statuses.rbegin(), statuses.rend()));
    // Two views of the same feed differ only in whether read rows are skipped. Their delay of 0
    // keeps opened items from being marked read, so the statuses stay as the table says from case
    // to case.
    AddView(30, u"Skip", kFeed, true, 0);
    AddView(31, u"NoSkip", kFeed, false, 0);
    LoadModel();
    CItemPane& pane = CreatePane();
    for (const MoveCase& move : cases) {
        SCOPED_TRACE(move.name);
        // Lists again for each case, because the case before may have ended in detail mode or with
        // the focus elsewhere. The row pointers are taken after this for the same reason.
        pane.LoadViewItems(move.skipRead ? 30 : 31);
        const auto rows = Rows();
        ASSERT_EQ(rows.size(), statuses.size());
        Focus(rows[std::size_t(move.start)]);
        if (move.detail)
            OpenFocused();
        ASSERT_EQ(bool(pane.IsDetailMode()), move.detail);
        if (move.key == VK_UP)
            pane.SelectPrevious();
        else
            pane.SelectNext();
        // Turns the focused row into its index. A focus on none of the rows gives 6, which matches
        // no expected value.
        EXPECT_EQ(std::find(rows.begin(), rows.end(), pane.GetTree().GetFocusedItem()) - rows.begin(), move.expectedFocus);
        EXPECT_EQ(bool(pane.IsDetailMode()), move.expectedDetail);
        if (move.expectedDetail) {
            EXPECT_EQ(pane.GetCurrentRow(), rows[std::size_t(move.expectedFocus)]) << "the page of the new row is shown";
        }
    }
}

class ItemPaneModeTest : public ItemPaneTest {};

TEST_F(ItemPaneModeTest, TheButtonsFollowTheMode)
{
    CItemPane& pane = ListFeed({ 1, 1 });
    CButtonBar& bar = pane.GetButtonBar();
    EXPECT_FALSE(bar.GetButton(kButtonWeb)->enabled) << "the web button is off in list mode";
    // The list and the viewer take the same place in the pane, so one has to be hidden whenever
    // the other is shown.
    EXPECT_TRUE(pane.GetTree().IsWindowVisible());
    EXPECT_FALSE(pane.GetHtmlView().IsWindowVisible());
    OpenFocused();
    EXPECT_EQ(pane.GetActiveChild(), int(kItemHtmlViewId));
    EXPECT_TRUE(bar.GetButton(kButtonWeb)->enabled);
    EXPECT_FALSE(pane.GetTree().IsWindowVisible());
    EXPECT_TRUE(pane.GetHtmlView().IsWindowVisible());
    pane.ToggleDetail();
    EXPECT_EQ(pane.GetActiveChild(), int(kItemTreeId));
    EXPECT_FALSE(bar.GetButton(kButtonWeb)->enabled);
}

TEST_F(ItemPaneModeTest, ANewListingLeavesDetailMode)
{
    CItemPane& pane = ListFeed({ 1 });
    OpenFocused();
    // Listing again replaces the rows, including the one whose page is open, so the pane has to
    // return to the list.
    pane.ReloadItems();
    EXPECT_FALSE(pane.IsDetailMode());
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(ItemPaneModeTest, HiddenButtonsComeBackInDetailModeOnly)
{
    Setting(u"General", u"ShowIVButtons", 0);
    CItemPane& pane = ListFeed({ 1 });
    EXPECT_FALSE(pane.GetButtonBar().IsWindowVisible());
    // With the buttons hidden the list reaches down to the pane's bottom edge; its height is the
    // pane's 268 less the caption alone.
    EXPECT_EQ(pane.GetTree().GetWindowRect().bottom - pane.GetTree().GetWindowRect().top, 268 - kPaneCaptionHeight);
    OpenFocused();
    EXPECT_TRUE(pane.GetButtonBar().IsWindowVisible());
    pane.ToggleDetail();
    EXPECT_FALSE(pane.GetButtonBar().IsWindowVisible());
}

TEST_F(ItemPaneModeTest, FontSmoothingIsOffWhileAnItemIsOpenOnAVgaLayout)
{
    IsVgaSetting = TRUE;
    // Smoothing starts switched on so that there is something to suspend and to restore. Both it
    // and the layout flag are state outside the pane, which the pane has to put back when the item
    // is closed.
    SetFontSmoothing(TRUE);
    CItemPane& pane = ListFeed({ 1 });
    OpenFocused();
    EXPECT_FALSE(GetFontSmoothing());
    EXPECT_TRUE(FontSmoothingSuspended);
    pane.ToggleDetail();
    EXPECT_TRUE(GetFontSmoothing());
    EXPECT_FALSE(FontSmoothingSuspended);
}

// The rectangles are in the pane's client coordinates, as ChildRect returns them.
struct LayoutCase {
    int width;
    int height;
    RECT caption;
    RECT tree;
    RECT html;
    RECT bar;
};

// GetWindowRect answers in screen coordinates, so the screen position of the parent's client
// corner is subtracted. Without that the result would depend on where the test window happens to
// stand.
RECT ChildRect(HWND parent, HWND child)
{
    RECT rect {};
    GetWindowRect(child, &rect);
    POINT origin { 0, 0 };
    ClientToScreen(parent, &origin);
    OffsetRect(&rect, -origin.x, -origin.y);
    return rect;
}

TEST_F(ItemPaneModeTest, PortraitAndLandscapeLayouts)
{
    LoadModel();
    // The bar is 40 pixels thick in both layouts. In portrait it lies along the bottom: 268 - 40 =
    // 228 ends the list. In landscape it stands at the right over the full height, so the caption
    // too is narrowed to 320 - 40 = 280.
    const LayoutCase cases[] = {
        { 240, 268, { 0, 0, 240, 22 }, { 0, 22, 240, 228 }, { 0, 22, 240, 228 }, { 0, 228, 240, 268 } },
        { 320, 188, { 0, 0, 280, 22 }, { 0, 22, 280, 188 }, { 0, 22, 280, 188 }, { 280, 0, 320, 188 } },
    };
    for (const LayoutCase& layout : cases) {
        SCOPED_TRACE(testing::Message() << layout.width << "x" << layout.height);
        CItemPane& pane = CreatePane(layout.width, layout.height);
        // A pane counts as landscape when it is wider than it is high.
        EXPECT_EQ(bool(pane.IsLandscape()), layout.height < layout.width);
        const RECT caption = ChildRect(pane.m_hWnd, pane.GetCaption().m_hWnd);
        EXPECT_TRUE(EqualRect(&layout.caption, &caption));
        const RECT tree = ChildRect(pane.m_hWnd, pane.GetTree().m_hWnd);
        const RECT html = ChildRect(pane.m_hWnd, pane.GetHtmlView().m_hWnd);
        const RECT bar = ChildRect(pane.m_hWnd, pane.GetButtonBar().m_hWnd);
        EXPECT_TRUE(EqualRect(&layout.tree, &tree)) << tree.left << "," << tree.top << "," << tree.right << "," << tree.bottom;
        EXPECT_TRUE(EqualRect(&layout.html, &html)) << html.left << "," << html.top << "," << html.right << "," << html.bottom;
        EXPECT_TRUE(EqualRect(&layout.bar, &bar)) << bar.left << "," << bar.top << "," << bar.right << "," << bar.bottom;
    }
}

}  // namespace
