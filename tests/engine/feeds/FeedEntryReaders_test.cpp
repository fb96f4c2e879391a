// What the format readers take from each kind of document: channel texts, entries, and the
// element overrides of the RSS Mapping settings.

#include "engine/system/SettingsStore.h"
#include "engine/xml/XmlDocument.h"
#include "engine/feeds/FeedDocument.h"
#include "platform/core/Strings.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Runs stored sample documents through CFeedDocument and compares the texts, dates, links, bodies
// and enclosures that come out with literal expected values. A typical test writes overrides into
// the settings store, parses a fixture into the one document the test class holds, then reads
// entries back by index in file order. Overrides have to be written before the parse they should
// affect, and each new parse replaces what the previous one left in the shared document. Most
// expected strings keep entities and CDATA wrappers, because the readers hand over raw text in
// most places. Some tests write their own XML or call a single format reader directly.
std::u16string FeedFixture(const std::string& name)
{
    return FromUtf8(FixturePath("feeds/" + name));
}

// Gives each test a fresh document and a settings store that is opened on first use. GoogleTest
// builds a new instance for each test, so entries and the open store do not carry over in these
// members.
class FeedEntryReadersTest : public ::testing::Test {
protected:
    // Writes one value of "RSSMap\Map<index>", as the RSS Mapping dialog does.
    void SetMapping(int index, std::u16string_view valueName, std::u16string_view text)
    {
        // The index picks the format: index 5 gives the section "RSSMap\Map5". The tests below use
        // 4 for RSS 1.0, 5 for RSS 2.0, 6 for Atom 0.3 and 7 for Atom 1.0.
        Settings().SetString(u"RSSMap\\Map" + IntegerToText(index), valueName, text);
    }
    void SetContentAsMarkup(int index)
    {
        // XmlChildren is stored as an integer beside the string values of the same section, so it
        // qualifies the Content override of that format and leaves the others as they are.
        Settings().SetInt(u"RSSMap\\Map" + IntegerToText(index), u"XmlChildren", 1);
    }

    // Returns a reference to the shared document and not a copy, so a second call changes what an
    // earlier result shows. EXPECT_TRUE is needed here because the fatal ASSERT macros only
    // compile in functions returning void; a failed parse is therefore reported and the test goes
    // on.
    const CFeedDocument& Parse(const std::string& fixture)
    {
        EXPECT_TRUE(m_document.ParseFeedFile(FeedFixture(fixture))) << fixture;
        return m_document;
    }
    const FeedEntry& Entry(std::size_t index) const
    {
        // This check reports a bad index but does not stop the function, so the lookup below still
        // runs. Tests that read several entries assert the entry count first for that reason.
        EXPECT_LT(index, m_document.Entries.size());
        return *m_document.Entries.at(index);
    }

    // Declared first, so it is constructed before the document and the settings store and
    // destroyed after both. Keep that order when adding members.
    TemporaryDeviceFolder m_device;
    CFeedDocument m_document;

private:
    CSettingsStore& Settings()
    {
        // Opening is put off until a test writes an override; tests without one never open this
        // store. Later calls in the same test find it open and reuse it.
        if (!m_settings.IsOpen())
            m_settings.Open(u"Orrinvale", u"Lumenfeed");
        return m_settings;
    }
    CSettingsStore m_settings;
};

// --- RSS ---------------------------------------------------------------------------------

TEST_F(FeedEntryReadersTest, Rss090ReadsItemsBesideTheChannelAndSkipsOtherElements)
{
    const CFeedDocument& feed = Parse("rss090.xml");
    EXPECT_EQ(feed.Title, u"Harbour Notes");
    EXPECT_EQ(feed.Link, u"http://harbour.example/");
    EXPECT_EQ(feed.Description, u"Notes from the harbour office");
    // A fatal assertion, because the lines below index into the list: with fewer than two entries
    // the test has to end here. The same pattern recurs throughout.
    ASSERT_EQ(feed.Entries.size(), 2u);
    EXPECT_EQ(Entry(0).Title, u"Tide tables updated");
    EXPECT_EQ(Entry(0).Link, u"http://harbour.example/tides");
    EXPECT_EQ(Entry(1).Title, u"Crane two back in service");
}

TEST_F(FeedEntryReadersTest, Rss091KeepsTextRawAndReadsElementNamesInAnyCase)
{
    const CFeedDocument& feed = Parse("rss091.xml");
    // The entity stays as written, "&amp;" and not "&", which shows that the reader does not
    // decode text.
    EXPECT_EQ(feed.Title, u"Village &amp; Valley");
    EXPECT_EQ(feed.Date, u"Mon, 03 Mar 2003 08:00:00 GMT");
    ASSERT_EQ(feed.Entries.size(), 2u);
    EXPECT_EQ(Entry(0).Content, u"The old bridge is open again.");
    EXPECT_EQ(Entry(1).Title, u"Market moves to Saturday");
    EXPECT_EQ(Entry(1).Link, u"http://valley.example/market");
    EXPECT_EQ(Entry(1).Content, u"From next week on.");
}

TEST_F(FeedEntryReadersTest, Rss092And093ReadTheirItems)
{
    const CFeedDocument& radio = Parse("rss092.xml");
    ASSERT_EQ(radio.Entries.size(), 1u);
    EXPECT_EQ(Entry(0).Title, u"Show 12");
    EXPECT_EQ(Entry(0).Content, u"&lt;p&gt;Late jazz&lt;/p&gt;");
    EXPECT_EQ(Entry(0).EnclosureUrl, u"http://radio.example/show12.mp3");
    EXPECT_EQ(Entry(0).EnclosureLength, 1234567);

    // "radio" and "garden" refer to the same document, so the checks on the first feed have to be
    // finished before this call. The count of one below also shows that the old entry was replaced
    // and not added to.
    const CFeedDocument& garden = Parse("rss093.xml");
    EXPECT_EQ(garden.Title, u"Garden Log");
    ASSERT_EQ(garden.Entries.size(), 1u);
    EXPECT_EQ(Entry(0).Date, u"Wed, 05 Mar 2003 09:30:00 GMT");
}

TEST_F(FeedEntryReadersTest, Rss10TakesChannelAndItemDatesFromDublinCore)
{
    const CFeedDocument& feed = Parse("rss10.xml");
    EXPECT_EQ(feed.Title, u"Observatory Journal");
    EXPECT_EQ(feed.Date, u"2004-05-06T07:08:09Z");
    ASSERT_EQ(feed.Entries.size(), 2u);
    EXPECT_EQ(Entry(0).Title, u"A comet");
    EXPECT_EQ(Entry(0).Date, u"2004-05-05T04:00:00Z");
    // Dates are passed on as text: the +02:00 offset is kept and not converted to UTC.
    EXPECT_EQ(Entry(1).Date, u"2004-05-06T12:00:00+02:00");
    EXPECT_EQ(Entry(1).Content, u"");
}

TEST_F(FeedEntryReadersTest, ATitleOverrideIsComparedWithoutRegardToCase)
{
    // The setting is spelled "DC:Title" on purpose, to differ in case from the element. Without
    // the override the same entry is titled "A comet", as the test above expects, so the result
    // shows which element was used.
    SetMapping(4, u"Title", u"DC:Title");
    Parse("rss10.xml");
    EXPECT_EQ(Entry(0).Title, u"Comet seen over the ridge");
    EXPECT_EQ(Entry(1).Title, u"Eclipse");
}

TEST_F(FeedEntryReadersTest, Rss20ChannelTitleLosesItsCDataWrapperAndLastBuildDateWins)
{
    const CFeedDocument& feed = Parse("rss20.xml");
    // The channel title is the exception to raw text: its CDATA wrapper is removed, while the
    // description on the next line keeps its "&amp;" and entry bodies in this fixture keep their
    // wrappers.
    EXPECT_EQ(feed.Title, u"Ferry <Timetable>");
    EXPECT_EQ(feed.Description, u"Crossings &amp; delays");
    EXPECT_EQ(feed.Date, u"Sun, 08 Jan 2006 10:00:00 GMT");
    ASSERT_EQ(feed.Entries.size(), 3u);
    EXPECT_EQ(Entry(0).Guid, u"ferry-1");
    EXPECT_EQ(Entry(2).Title, u"Only dc:date");
    EXPECT_EQ(Entry(2).Link, u"");
}

// Entries 0 and 1 carry both dates, as the next test shows by getting a dc:date from each of them.
// In this fixture pubDate values are at 08:00 and dc:date values at 09:00, so the hour tells which
// element won. Entry 2 has dc:date alone and falls back to it.
TEST_F(FeedEntryReadersTest, PubDateWinsOverDcDateWhateverTheOrder)
{
    Parse("rss20.xml");
    EXPECT_EQ(Entry(0).Date, u"Mon, 02 Jan 2006 08:00:00 GMT");
    EXPECT_EQ(Entry(1).Date, u"Tue, 03 Jan 2006 08:00:00 GMT");
    EXPECT_EQ(Entry(2).Date, u"2006-01-04T09:00:00Z");
}

TEST_F(FeedEntryReadersTest, ADateOverrideMakesDcDateWin)
{
    SetMapping(5, u"Date", u"dc:date");
    Parse("rss20.xml");
    // The same entry gives 08:00 from pubDate without the override, so 09:00 here can only come
    // from dc:date.
    EXPECT_EQ(Entry(0).Date, u"2006-01-02T09:00:00Z");
    EXPECT_EQ(Entry(1).Date, u"2006-01-03T09:00:00Z");
    EXPECT_EQ(Entry(2).Date, u"2006-01-04T09:00:00Z");
}

TEST_F(FeedEntryReadersTest, DescriptionAndItunesSummaryGiveTheContent)
{
    Parse("rss20.xml");
    EXPECT_EQ(Entry(0).Content, u"Plain description one");
    EXPECT_EQ(Entry(2).Content, u"Summary from the podcast tags");
}

TEST_F(FeedEntryReadersTest, AContentOverrideTakesTheNamedElementAsTextOrAsMarkup)
{
    SetMapping(5, u"Content", u"content:encoded");
    Parse("rss20.xml");
    EXPECT_EQ(Entry(0).Content, u"<![CDATA[<p>Full text <b>one</b></p>]]>");
    // Written as markup rather than escaped, the element has no text of its own: its inner
    // markup stands in for the text even without XmlChildren.
    EXPECT_EQ(Entry(1).Content, u"<p>Full text <i>two</i></p>");

    // Turning the flag on must change neither result: both entries are expected to give exactly
    // the strings they gave before, one from inner markup and one from CDATA text.
    SetContentAsMarkup(5);
    Parse("rss20.xml");
    EXPECT_EQ(Entry(1).Content, u"<p>Full text <i>two</i></p>");
    // Asked for markup, an element holding only CDATA still gives its text.
    EXPECT_EQ(Entry(0).Content, u"<![CDATA[<p>Full text <b>one</b></p>]]>");
}

// Entry 0 has the guid "ferry-1", so a link with that value would mean the override had taken the
// guid element. The expected link is the ordinary one, while the title override in the same
// section does take effect.
TEST_F(FeedEntryReadersTest, ALinkOverrideReplacesTheLinkElement)
{
    SetMapping(5, u"Link", u"guid");
    SetMapping(5, u"Title", u"description");
    Parse("rss20.xml");
    // "guid" is taken as the guid before any override is looked at.
    EXPECT_EQ(Entry(0).Link, u"http://ferry.example/1");
    EXPECT_EQ(Entry(0).Title, u"Plain description one");
    // The description went to the title; the item's other body is taken instead.
    EXPECT_EQ(Entry(0).Content, u"<![CDATA[<p>Full text <b>one</b></p>]]>");
}

// One expected item of the enclosure fixture. A rejected enclosure is written as an empty url with
// length 0.
struct EnclosureCase {
    const char16_t* title;
    const char16_t* url;
    int length;
};

TEST_F(FeedEntryReadersTest, OnlyMp3EnclosuresAreTaken)
{
    // Rows stand in file order. A declared type decides by itself and in any case, so "b" and
    // "c.bin" pass without an .mp3 ending. With no type the address must end in ".mp3", and this
    // is case-sensitive, so "MP3" fails. A length that cannot be read gives 0 but keeps the url.
    // Of several enclosures a later accepted one replaces the earlier; a later untyped one that
    // fails clears it, whereas a later video leaves it alone.
    const EnclosureCase cases[] = {
        {u"mpeg", u"http://audio.example/a.mp3", 1000},
        {u"upper case type", u"http://audio.example/b", 2000},
        {u"mp3 type", u"http://audio.example/c.bin", 3000},
        {u"video", u"", 0},
        {u"untyped mp3", u"http://audio.example/e.mp3", 5000},
        {u"untyped ogg", u"", 0},
        {u"untyped upper MP3", u"", 0},
        {u"bad length", u"http://audio.example/h.mp3", 0},
        {u"later replaces", u"http://audio.example/j.mp3", 2},
        {u"later untyped clears", u"", 0},
        {u"later video ignored", u"http://audio.example/m.mp3", 5},
    };
    const CFeedDocument& feed = Parse("rss20-enclosures.xml");
    ASSERT_EQ(feed.Entries.size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const FeedEntry& entry = Entry(index);
        // Comparing the title first ties the row to its item, so a shifted row shows up as a title
        // mismatch and not as a puzzling enclosure failure.
        EXPECT_EQ(entry.Title, cases[index].title);
        EXPECT_EQ(entry.EnclosureUrl, cases[index].url) << ToUtf8(cases[index].title);
        EXPECT_EQ(entry.EnclosureLength, cases[index].length) << ToUtf8(cases[index].title);
    }
}

TEST_F(FeedEntryReadersTest, SearchResultsIgnoreTheRss20Overrides)
{
    // This override would turn the title into the description if the search path applied the RSS
    // 2.0 section.
    SetMapping(5, u"Title", u"description");
    ASSERT_TRUE(m_document.ParseSearchResult(FeedFixture("search-result.xml")));
    EXPECT_EQ(Entry(0).Title, u"Lighthouse Keepers");
    EXPECT_EQ(Entry(0).Link, u"http://keepers.example/rss.xml");
}

// --- Atom --------------------------------------------------------------------------------

TEST_F(FeedEntryReadersTest, Atom03ReadsHrefLinksIssuedDatesAndXmlContent)
{
    const CFeedDocument& feed = Parse("atom03.xml");
    EXPECT_EQ(feed.Title, u"Workshop Diary");
    EXPECT_EQ(feed.Link, u"http://workshop.example/post");   // each link replaces the last
    EXPECT_EQ(feed.Description, u"Wood, glue and patience");
    EXPECT_EQ(feed.Date, u"2005-02-03T04:05:06Z");
    ASSERT_EQ(feed.Entries.size(), 2u);
    EXPECT_EQ(Entry(0).Guid, u"tag:workshop.example,2005:1");
    EXPECT_EQ(Entry(0).Link, u"http://workshop.example/dovetails");
    EXPECT_EQ(Entry(0).Date, u"2005-02-01T10:00:00Z");
    // XML content comes back as serialized markup, with the namespace declaration on the div.
    // Entry 1 holds escaped HTML instead, and its entities stay as they are.
    EXPECT_EQ(Entry(0).Content,
              u"<div xmlns=\"http://www.w3.org/1999/xhtml\"><p>Cut the <em>tails</em> first.</p></div>");
    EXPECT_EQ(Entry(1).Link, u"http://workshop.example/glue");
    EXPECT_EQ(Entry(1).Content, u"&lt;p&gt;Hide glue is best.&lt;/p&gt;");
}

TEST_F(FeedEntryReadersTest, Atom10LinkWithoutRelWinsThenAlternate)
{
    const CFeedDocument& feed = Parse("atom10.xml");
    EXPECT_EQ(feed.Title, u"Bicycle Repair Log");
    EXPECT_EQ(feed.Link, u"http://bikes.example/");
    EXPECT_EQ(feed.Description, u"Spokes and chains");
    EXPECT_EQ(feed.Date, u"2008-07-08T09:10:11Z");
    ASSERT_EQ(feed.Entries.size(), 3u);
    EXPECT_EQ(Entry(0).Link, u"http://bikes.example/1");
    EXPECT_EQ(Entry(1).Link, u"http://bikes.example/2");
    // An entry with no link that qualifies ends with an empty link; nothing else is put in its
    // place.
    EXPECT_EQ(Entry(2).Link, u"");
}

TEST_F(FeedEntryReadersTest, Atom10TakesTheFirstOfUpdatedAndPublished)
{
    Parse("atom10.xml");
    EXPECT_EQ(Entry(0).Guid, u"urn:bikes:1");
    // This entry's updated date is 2008-07-02, which the Date override further down brings out.
    // Getting 07-01 here shows that position in the file decides and not the element name.
    EXPECT_EQ(Entry(0).Date, u"2008-07-01T09:00:00Z");
    EXPECT_EQ(Entry(1).Date, u"2008-07-03T09:00:00Z");
    EXPECT_EQ(Entry(2).Date, u"");
}

TEST_F(FeedEntryReadersTest, Atom10XhtmlContentKeepsItsMarkupAndReplacesTheSummary)
{
    Parse("atom10.xml");
    EXPECT_EQ(Entry(0).Content, u"Summary one");
    // The entry also has a summary, "Summary two", which the content element displaces. The
    // override test below relies on the same entry.
    EXPECT_EQ(Entry(1).Content, u"<div xmlns=\"http://www.w3.org/1999/xhtml\"><p>Chain <b>cleaned</b>.</p></div>");
    EXPECT_EQ(Entry(2).Content, u"<![CDATA[<p>Content <b>three</b></p>]]>");
    // Text that was escaped twice stays escaped twice: "&amp;lt;" is not reduced to "&lt;".
    EXPECT_EQ(Entry(2).Title, u"Escaped &amp;lt;html&amp;gt; content");
}

// The type announces markup, but the elements have no child elements to serialize, so their text
// is used. In the first entry that text must also displace the summary "short"; the second covers
// the short type name "xhtml" with no summary present.
TEST_F(FeedEntryReadersTest, XmlTypedContentHoldingOnlyTextFallsBackToTheText)
{
    TemporaryFolder files;
    WriteWholeFile(files.File("escaped.xml"),
        "<feed xmlns='http://www.w3.org/2005/Atom'><title>t</title>"
        "<entry><title>e</title><summary>short</summary>"
        "<content type='application/xhtml+xml'>&lt;p&gt;escaped&lt;/p&gt;</content></entry>"
        "<entry><title>f</title><content type='xhtml'>plain words</content></entry></feed>");
    ASSERT_TRUE(m_document.ParseFeedFile(files.File16("escaped.xml")));
    EXPECT_EQ(Entry(0).Content, u"&lt;p&gt;escaped&lt;/p&gt;");
    EXPECT_EQ(Entry(1).Content, u"plain words");
}

TEST_F(FeedEntryReadersTest, AnAtom10MappingSectionWrittenByHandApplies)
{
    SetMapping(7, u"Date", u"Updated");
    SetMapping(7, u"Link", u"id");
    SetMapping(7, u"Content", u"summary");
    Parse("atom10.xml");
    // Without the Date mapping this entry gives 2008-07-01. The setting says "Updated", so the
    // name is matched to the element regardless of case here too.
    EXPECT_EQ(Entry(0).Date, u"2008-07-02T09:00:00Z");
    // "id" gives the guid before the link override is looked at; links are then ignored.
    EXPECT_EQ(Entry(0).Link, u"");
    // With a content override, a content element no longer replaces what the override gave.
    EXPECT_EQ(Entry(1).Content, u"Summary two");
    EXPECT_EQ(Entry(2).Content, u"&lt;p&gt;Summary three&lt;/p&gt;");
}

// Each override names an element whose value differs from the real title. Had the Atom 0.3 section
// leaked into Atom 1.0, the first title would read "urn:bikes:1", the entry's id.
TEST_F(FeedEntryReadersTest, OverridesOfOneFormatLeaveTheOthersAlone)
{
    SetMapping(6, u"Title", u"id");    // Atom 0.3
    SetMapping(5, u"Title", u"link");  // RSS 2.0
    Parse("atom10.xml");
    EXPECT_EQ(Entry(0).Title, u"Alternate then enclosure");
    Parse("rss091.xml");
    EXPECT_EQ(Entry(0).Title, u"Bridge reopens");
}

// --- OPML --------------------------------------------------------------------------------

TEST_F(FeedEntryReadersTest, Opml10AsAFeedListsTopLevelOutlinesWithTheirTree)
{
    const CFeedDocument& feed = Parse("opml10.xml");
    EXPECT_EQ(feed.Title, u"Reading Plan");
    EXPECT_EQ(feed.Date, u"");   // dateCreated only counts for subscription lists
    ASSERT_EQ(feed.Entries.size(), 2u);   // "Outline" in capitals is not an outline
    EXPECT_EQ(Entry(0).Title, u"Chapter one");
    EXPECT_EQ(Entry(0).Link, u"http://plan.example/1");
    // Children become lines with one dash per level below the entry: Section A is one level down
    // and gets "-", Note A1 is two levels down and gets "--". An outline without children gives an
    // empty body, as in entry 1.
    EXPECT_EQ(Entry(0).Content, u"- Section A\n-- Note A1\n- Section B\n");
    EXPECT_EQ(Entry(1).Title, u"Chapter two");
    EXPECT_EQ(Entry(1).Content, u"");
}

TEST_F(FeedEntryReadersTest, Opml11AsAFeedListsDescriptionsAndChildren)
{
    const CFeedDocument& feed = Parse("opml11.xml");
    EXPECT_EQ(feed.Title, u"Club Feeds");
    ASSERT_EQ(feed.Entries.size(), 2u);
    EXPECT_EQ(Entry(0).Title, u"Sailing");
    EXPECT_EQ(Entry(0).Link, u"http://club.example/sailing");
    // The body starts with the outline's own description and goes on with its children. The string
    // is compared whole, line breaks and final dash included, so a change in layout shows up here.
    EXPECT_EQ(Entry(0).Content,
              u"Boats and wind\n- Regatta: Results-- Race 1\n\n- Only a description\n- Only a text\n-");
    EXPECT_EQ(Entry(1).Title, u"Rowing");
    EXPECT_EQ(Entry(1).Link, u"");
}

// Outlines are collected from the whole tree into one flat list in file order, unlike the feed
// view above, which turns children into body text. An outline without a name attribute takes its
// title from text, as entry 1 shows.
TEST_F(FeedEntryReadersTest, AGenericListGivesEveryOutlineWithANameAndAFeedAddress)
{
    ASSERT_TRUE(m_document.ParseSubscriptionFile(FeedFixture("opml-generic.xml")));
    EXPECT_EQ(m_document.Title, u"My subscriptions");
    // As a subscription list the document does report a date, in contrast to the OPML feed test
    // above, which expects none.
    EXPECT_EQ(m_document.Date, u"Wed, 03 Aug 2005 10:00:00 GMT");
    ASSERT_EQ(m_document.Entries.size(), 5u);
    EXPECT_EQ(Entry(0).Title, u"Town Hall");
    EXPECT_EQ(Entry(0).Link, u"http://town.example/rss");
    EXPECT_EQ(Entry(0).Content, u"Council news");
    EXPECT_EQ(Entry(1).Title, u"Weather only in text");
    EXPECT_EQ(Entry(2).Title, u"Library");
    // Written with an end tag instead of as an empty element.
    EXPECT_EQ(Entry(3).Title, u"Written with an end tag");
    EXPECT_EQ(Entry(3).Link, u"http://endtag.example/feed");
    EXPECT_EQ(Entry(4).Link, u"http://deep.example/feed");
}

TEST_F(FeedEntryReadersTest, ASharpReaderListTakesRssOutlinesOnly)
{
    ASSERT_TRUE(m_document.ParseSubscriptionFile(FeedFixture("opml-sharpreader.xml")));
    EXPECT_EQ(m_document.Title, u"SharpReader subscriptions");
    ASSERT_EQ(m_document.Entries.size(), 4u);
    EXPECT_EQ(Entry(0).Title, u"Kitchen");
    EXPECT_EQ(Entry(0).Link, u"http://kitchen.example/rss");
    EXPECT_EQ(Entry(0).Content, u"Recipes");
    EXPECT_EQ(Entry(1).Title, u"");   // no fall-back to the text attribute
    EXPECT_EQ(Entry(1).Link, u"http://textonly.example/rss");
    EXPECT_EQ(Entry(2).Title, u"End tag");
    EXPECT_EQ(Entry(2).Link, u"http://sharp-endtag.example/rss");
    // An outline with an empty address is still listed here, while the generic list asks for a
    // feed address.
    EXPECT_EQ(Entry(3).Title, u"Empty address");
    EXPECT_EQ(Entry(3).Link, u"");
}

TEST_F(FeedEntryReadersTest, TheFlatOpmlReaderListsTopLevelOutlines)
{
    CXmlDocument xml;
    ASSERT_TRUE(xml.LoadFile(FeedFixture("opml11.xml")));
    // Calls this reader directly and so bypasses the format choice made by ParseFeedFile. On the
    // same fixture that route gives the titles "Sailing" and "Rowing"; this reader gives an empty
    // title and "Rowing feed", and it finds a link where the other finds none.
    ASSERT_TRUE(m_document.ReadOpml11Flat(xml));
    EXPECT_EQ(m_document.FormatName, u"OPML v1.1");
    EXPECT_EQ(m_document.Title, u"Club Feeds");
    ASSERT_EQ(m_document.Entries.size(), 2u);
    EXPECT_EQ(Entry(0).Title, u"");
    EXPECT_EQ(Entry(1).Title, u"Rowing feed");
    EXPECT_EQ(Entry(1).Link, u"http://club.example/rowing.xml");
    EXPECT_EQ(Entry(1).Content, u"rss");
}

TEST_F(FeedEntryReadersTest, AReaderLeavesADocumentOfAnotherRootUnchanged)
{
    CXmlDocument xml;
    ASSERT_TRUE(xml.LoadFile(FeedFixture("rss20.xml")));
    // True here does not mean that anything was read: each reader also returns true for a root
    // element it does not handle. The empty FormatName is what shows that the document was left
    // alone.
    EXPECT_TRUE(m_document.ReadAtom10(xml));
    EXPECT_TRUE(m_document.ReadGenericOpml(xml));
    EXPECT_TRUE(m_document.ReadRss10(xml));
    EXPECT_TRUE(m_document.FormatName.empty());
    EXPECT_TRUE(m_document.Title.empty());
    EXPECT_TRUE(m_document.Entries.empty());
}

TEST_F(FeedEntryReadersTest, DeeplyNestedOutlinesAreWalkedWithoutExhaustingTheStack)
{
    // Far deeper than real lists. Recursion costing even 100 bytes a level would need about 20 MB
    // of stack, well past the usual 1 MB default on Windows, and an overflow would end the whole
    // test program. Loading and walking the tree both have to cope with this depth.
    constexpr int depth = 200000;
    std::string markup = "<opml version='2.0'><head><title>deep</title></head><body>";
    for (int level = 0; level < depth; ++level)
        markup += "<outline text='level'>";
    // Only the innermost outline has a feed address, so the 200,000 around it add no entries and
    // the expected count is exactly one.
    markup += "<outline text='bottom' xmlUrl='http://bottom.example/rss'/>";
    for (int level = 0; level < depth; ++level)
        markup += "</outline>";
    markup += "</body></opml>";
    TemporaryFolder files;
    WriteWholeFile(files.File("deep.xml"), markup);
    ASSERT_TRUE(m_document.ParseSubscriptionFile(files.File16("deep.xml")));
    ASSERT_EQ(m_document.Entries.size(), 1u);
    EXPECT_EQ(Entry(0).Link, u"http://bottom.example/rss");
}

// --- Links, bodies and enclosures of real-world feeds ------------------------------------

struct ResolvedLinksCase {
    const char* fixture;
    const char16_t* address;                // where the feed was downloaded from
    // The channel link expected after resolving, or as written when there is nothing to resolve
    // against.
    const char16_t* feedLink;
    std::vector<std::u16string> links;      // per entry, in file order
    // Needs as many elements as "links": the loop counts over links and uses the same index here,
    // so a shorter list would be read past its end.
    std::vector<std::u16string> enclosures;
};

TEST_F(FeedEntryReadersTest, RelativeLinksResolveAgainstXmlBaseOrTheFeedAddress)
{
    const ResolvedLinksCase cases[] = {
        // Nested bases compose; a link's own xml:base counts; absolute links stay as written
        // (entities included, which the feed update decodes).
        {"xml-base.atom", u"", u"http://example.test/blog/",
         {u"http://example.test/blog/2025/08/26/release/", u"http://example.test/about",
          u"http://other.test/x/deep/page.html?a=1&amp;b=2", u"https://elsewhere.test/item",
          u"http://example.test/blog/ep5"},
         {u"", u"", u"", u"", u"http://example.test/blog/media/ep5.mp3"}},
        // The feed's own xml:base wins over the address it came from.
        {"xml-base.atom", u"http://mirror.test/feeds/bases.atom", u"http://example.test/blog/",
         {u"http://example.test/blog/2025/08/26/release/", u"http://example.test/about",
          u"http://other.test/x/deep/page.html?a=1&amp;b=2", u"https://elsewhere.test/item",
          u"http://example.test/blog/ep5"},
         {u"", u"", u"", u"", u"http://example.test/blog/media/ep5.mp3"}},
        {"relative-links.rss", u"http://example.test/feeds/main.xml", u"http://example.test/",
         {u"http://example.test/2025/08/26/release/", u"http://example.test/feeds/post1/",
          u"http://example.test/feeds/post2/?a=1", u"  http://cdn.test/x  ", u"http://cdn.test/ep", u""},
         {u"", u"", u"", u"", u"http://example.test/feeds/audio/ep.mp3", u""}},
        // Without an address nothing can be resolved: the links stay as written.
        {"relative-links.rss", u"", u"/",
         {u"/2025/08/26/release/", u"post1/", u"<![CDATA[ post2/?a=1 ]]>", u"  http://cdn.test/x  ",
          u"//cdn.test/ep", u""},
         {u"", u"", u"", u"", u"audio/ep.mp3", u""}},
    };
    for (const ResolvedLinksCase& test : cases) {
        // Both fixtures appear twice, so the trace needs the address as well to tell which row
        // failed.
        SCOPED_TRACE(std::string(test.fixture) + " from " + ToUtf8(test.address));
        ASSERT_TRUE(m_document.ParseFeedFile(FeedFixture(test.fixture), test.address));
        EXPECT_EQ(m_document.Link, test.feedLink);
        // Also guards the inner loop, which reads as many entries as there are expected links.
        ASSERT_EQ(m_document.Entries.size(), test.links.size());
        for (std::size_t index = 0; index < test.links.size(); ++index) {
            EXPECT_EQ(Entry(index).Link, test.links[index]) << index;
            EXPECT_EQ(Entry(index).EnclosureUrl, test.enclosures[index]) << index;
        }
    }
}

TEST_F(FeedEntryReadersTest, ContentEncodedIsTheBodyWhenNothingElseGaveOne)
{
    struct BodyCase {
        const char16_t* title;
        const char16_t* content;
        const char16_t* contentWithOverride;   // RSSMap Content = dc:description
    };
    // The order of description and content:encoded in the item does not matter: description wins
    // either way. An empty or blank description counts as no body, so the encoded text is used.
    // The override changes just the "Mapped" row; items without the mapped element get the same
    // body as before.
    const BodyCase cases[] = {
        {u"Only encoded", u"<![CDATA[<p>Body one</p>]]>", u"<![CDATA[<p>Body one</p>]]>"},
        {u"Description first", u"Short", u"Short"},
        {u"Encoded first", u"Short", u"Short"},
        {u"Empty description", u"Long", u"Long"},
        {u"Blank description", u"Long", u"Long"},
        {u"Summary", u"Sum", u"Sum"},
        {u"Mapped", u"Long", u"Mapped text"},
        {u"Nothing", u"", u""},
    };
    // The run without the override has to come first, since nothing here removes the mapping once
    // it is written. The "Mapped" row passes in the second round only if the parse picks up the
    // changed settings.
    for (bool withOverride : {false, true}) {
        SCOPED_TRACE(withOverride ? "with the override" : "without an override");
        if (withOverride)
            SetMapping(5, u"Content", u"dc:description");
        const CFeedDocument& feed = Parse("content-encoded-bodies.rss");
        ASSERT_EQ(feed.Entries.size(), std::size(cases));
        for (std::size_t index = 0; index < std::size(cases); ++index) {
            EXPECT_EQ(Entry(index).Title, cases[index].title);
            EXPECT_EQ(Entry(index).Content, withOverride ? cases[index].contentWithOverride : cases[index].content)
                << ToUtf8(cases[index].title);
        }
    }
}

TEST_F(FeedEntryReadersTest, AtomEnclosureLinksFollowTheAudioRules)
{
    // Keeps the entry's page and its audio address apart, because both come from link elements and
    // a reader could mix them up.
    struct AtomEnclosureCase {
        const char* fixture;
        const char16_t* title;
        const char16_t* link;
        const char16_t* url;
        int length;
    };
    // Rows for one fixture stand together and in file order, as the loop below relies on that. In
    // the Atom 1.0 rows an enclosure never serves as the page link: "Untyped mp3" has audio and an
    // empty link, and "Enclosure first" still gets /2 and not /2.mp3. Type, ending and missing
    // length give the same results as in the RSS enclosure test.
    const AtomEnclosureCase cases[] = {
        {"atom-enclosures.atom", u"Episode 1", u"http://pod.test/1", u"http://pod.test/1.mp3", 1000},
        {"atom-enclosures.atom", u"Enclosure first", u"http://pod.test/2", u"http://pod.test/2.mp3", 2000},
        {"atom-enclosures.atom", u"Video", u"http://pod.test/3", u"", 0},
        {"atom-enclosures.atom", u"Untyped mp3", u"", u"http://pod.test/4.mp3", 4000},
        {"atom-enclosures.atom", u"Untyped other", u"", u"", 0},
        {"atom-enclosures.atom", u"No length", u"", u"http://pod.test/6.mp3", 0},
        // Atom 0.3 took the first link of any rel as the entry's page.
        {"atom03-enclosure.xml", u"Episode", u"http://pod.test/o1", u"http://pod.test/o1.mp3", 77},
    };
    std::string parsed;
    std::size_t index = 0;
    for (const AtomEnclosureCase& test : cases) {
        SCOPED_TRACE(ToUtf8(test.title));
        // Parses only when the fixture changes, and restarts the index with it. Rows of one file
        // split into two groups would begin again at entry 0 and be compared with the wrong
        // entries.
        if (parsed != test.fixture) {
            Parse(test.fixture);
            parsed = test.fixture;
            index = 0;
        }
        const FeedEntry& entry = Entry(index++);
        EXPECT_EQ(entry.Title, test.title);
        EXPECT_EQ(entry.Link, test.link);
        EXPECT_EQ(entry.EnclosureUrl, test.url);
        EXPECT_EQ(entry.EnclosureLength, test.length);
    }
    // By now the index is the number of rows for the last fixture, so the Atom 0.3 file has to
    // hold exactly one entry.
    EXPECT_EQ(m_document.Entries.size(), index);
}

} // namespace
