// Format detection and the three entry points of CFeedDocument.

#include "engine/xml/XmlDocument.h"
#include "engine/feeds/FeedDocument.h"
#include "platform/core/Strings.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Gives the UTF-16 path of a sample file in the feeds folder. The file need not exist: some cases
// pass a missing name on purpose.
std::u16string FeedFixture(const std::string& name)
{
    return FromUtf8(FixturePath("feeds/" + name));
}

// Every parse reads the mapping overrides from the registry: keep the developer's own away.
class FeedDocumentTest : public ::testing::Test {
protected:
    // Puts the given bytes into a file of the test's own folder and returns the path in the form
    // the parse methods take.
    std::u16string WriteFile(const std::string& name, const std::string& bytes)
    {
        WriteWholeFile(m_files.File(name), bytes);
        return m_files.File16(name);
    }

    // Not used by name. It has to exist before a test body runs, because parsing already looks at
    // the registry.
    TemporaryDeviceFolder m_device;
    TemporaryFolder m_files;
};

struct DetectionCase {
    const char* fixture;
    FeedFormat expected;
};

// Detection from a path has to answer for bad input too: a missing file gives the unknown format.
TEST_F(FeedDocumentTest, FixturesAreDetectedAsTheirFormat)
{
    // A search result is reported here as plain RSS 2.0. Only ParseSearchResult sets the search
    // result format, because detection does not know what the caller is looking for.
    const DetectionCase cases[] = {
        {"rss090.xml", FeedFormatRss090},
        {"rss091.xml", FeedFormatRss091},
        {"rss092.xml", FeedFormatRss092},
        {"rss10.xml", FeedFormatRss10},
        {"opml10.xml", FeedFormatOpml10},
        {"opml11.xml", FeedFormatOpml11},
        {"rss20.xml", FeedFormatRss20},
        {"rss093.xml", FeedFormatRss093},
        {"opml-sharpreader.xml", FeedFormatSharpReaderOpml},
        {"opml-generic.xml", FeedFormatGenericOpml},
        {"atom03.xml", FeedFormatAtom03},
        {"search-result.xml", FeedFormatRss20},   // a search result is only ever read as one
        {"atom10.xml", FeedFormatAtom10},
        {"rss-uppercase-root.xml", FeedFormatUnknown},
        {"atom10-prefixed.xml", FeedFormatUnknown},
        {"opml-empty-body.xml", FeedFormatUnknown},
        {"opml20-sharpreader.xml", FeedFormatSharpReaderOpml},
        {"no-such-file.xml", FeedFormatUnknown},
    };
    for (const DetectionCase& test : cases)
        EXPECT_EQ(CFeedDocument::DetectFeedFormatOfFile(FeedFixture(test.fixture)), test.expected) << test.fixture;
}

struct MarkupCase {
    const char* markup;
    FeedFormat expected;
};

// Works on inline markup, so each row differs from a recognised root in one detail and shows which
// details count.
TEST_F(FeedDocumentTest, RootNameVersionAndNamespaceDecideTheFormat)
{
    // Versions 0.94, 1.0, 2 and a missing version all fall back to RSS 2.0, yet 0.90 on an rss
    // root is refused. Attribute names match in any case, but rdf:rdf does not pass for rdf:RDF.
    // Namespace addresses must match to the last slash, and a prefixed xmlns:atom does not count.
    // The SharpReader title is compared with its capitals.
    const MarkupCase cases[] = {
        {"<rss version='2'><channel/></rss>", FeedFormatRss20},
        {"<rss version='0.94'><channel/></rss>", FeedFormatRss20},
        {"<rss version='1.0'><channel/></rss>", FeedFormatRss20},
        {"<rss VERSION='0.91'><channel/></rss>", FeedFormatRss091},
        {"<rss version='0.90'><channel/></rss>", FeedFormatUnknown},
        {"<rss><channel/></rss>", FeedFormatRss20},
        {"<rdf:RDF xmlns='http://purl.org/rss/1.0'><channel/></rdf:RDF>", FeedFormatUnknown},
        {"<rdf:rdf xmlns='http://purl.org/rss/1.0/'><channel/></rdf:rdf>", FeedFormatUnknown},
        {"<feed version='0.3'><title>t</title></feed>", FeedFormatAtom03},
        {"<feed XMLNS='http://www.w3.org/2005/Atom'><title>t</title></feed>", FeedFormatAtom10},
        {"<feed xmlns='http://www.w3.org/2005/Atom/'><title>t</title></feed>", FeedFormatUnknown},
        {"<feed xmlns:atom='http://www.w3.org/2005/Atom'><title>t</title></feed>", FeedFormatUnknown},
        {"<opml version='2.0'><head><title>sharpreader</title></head><body><outline/></body></opml>",
         FeedFormatGenericOpml},
        {"<opml version='2.0'><head><title>SharpReader</title></head><body/></opml>", FeedFormatSharpReaderOpml},
        {"<opml version='1.1'><head/><body/></opml>", FeedFormatOpml11},
        {"<html><body>Moved</body></html>", FeedFormatUnknown},
    };
    for (const MarkupCase& test : cases) {
        CXmlDocument document;
        // The markup must parse first; otherwise an unknown format could come from a broken
        // document and not from the detection rules.
        ASSERT_TRUE(document.Parse(FromUtf8(test.markup))) << test.markup;
        EXPECT_EQ(CFeedDocument::DetectFeedFormat(document), test.expected) << test.markup;
    }
}

// Lets a table row choose which of the three parse methods ParseWith calls.
enum class EntryPoint { Feed, SearchResult, Subscription };

// The format is expected even where accepted is false: a refused file still reports what it was
// detected as, while its format name stays empty.
struct EntryPointCase {
    const char* fixture;
    EntryPoint entryPoint;
    bool accepted;
    FeedFormat format;
    const char16_t* formatName;
};

// Maps the enumerator to the parse method and hands its result back unchanged. The final FALSE is
// reached only by a value outside the three enumerators.
BOOL ParseWith(CFeedDocument& document, EntryPoint entryPoint, const std::u16string& path)
{
    switch (entryPoint) {
    case EntryPoint::Feed: return document.ParseFeedFile(path);
    case EntryPoint::SearchResult: return document.ParseSearchResult(path);
    case EntryPoint::Subscription: return document.ParseSubscriptionFile(path);
    }
    return FALSE;
}

TEST_F(FeedDocumentTest, EachEntryPointAcceptsItsFormatsAndNamesTheReader)
{
    // The entry point changes the result for the same file. opml10.xml is named "OPML v1.0" as a
    // feed but gets the generic list name as a subscription, with the same Format.
    // search-result.xml keeps the name "RSS v2.0" both ways and differs in Format instead. An RSS
    // 0.91 or Atom file is refused as a search result, and an RSS file as a subscription.
    const EntryPointCase cases[] = {
        {"rss090.xml", EntryPoint::Feed, true, FeedFormatRss090, u"RSS v0.90"},
        {"rss091.xml", EntryPoint::Feed, true, FeedFormatRss091, u"RSS v0.91"},
        {"rss092.xml", EntryPoint::Feed, true, FeedFormatRss092, u"RSS v0.92"},
        {"rss093.xml", EntryPoint::Feed, true, FeedFormatRss093, u"RSS v0.93"},
        {"rss10.xml", EntryPoint::Feed, true, FeedFormatRss10, u"RSS v1.0"},
        {"rss20.xml", EntryPoint::Feed, true, FeedFormatRss20, u"RSS v2.0"},
        {"atom03.xml", EntryPoint::Feed, true, FeedFormatAtom03, u"ATOM v0.3"},
        {"atom10.xml", EntryPoint::Feed, true, FeedFormatAtom10, u"ATOM v1.0"},
        {"opml10.xml", EntryPoint::Feed, true, FeedFormatOpml10, u"OPML v1.0"},
        {"opml11.xml", EntryPoint::Feed, true, FeedFormatOpml11, u"OPML v1.1"},
        {"opml-sharpreader.xml", EntryPoint::Feed, true, FeedFormatSharpReaderOpml, u"OPML SharpReader"},
        {"opml-generic.xml", EntryPoint::Feed, true, FeedFormatGenericOpml, u"OPML Subscription (generic)"},
        {"search-result.xml", EntryPoint::Feed, true, FeedFormatRss20, u"RSS v2.0"},
        {"rss-uppercase-root.xml", EntryPoint::Feed, false, FeedFormatUnknown, u""},
        {"search-result.xml", EntryPoint::SearchResult, true, FeedFormatSearchResult, u"RSS v2.0"},
        {"rss091.xml", EntryPoint::SearchResult, false, FeedFormatRss091, u""},
        {"atom10.xml", EntryPoint::SearchResult, false, FeedFormatAtom10, u""},
        {"opml10.xml", EntryPoint::Subscription, true, FeedFormatOpml10, u"OPML Subscription (generic)"},
        {"opml11.xml", EntryPoint::Subscription, true, FeedFormatOpml11, u"OPML Subscription (generic)"},
        {"opml-generic.xml", EntryPoint::Subscription, true, FeedFormatGenericOpml, u"OPML Subscription (generic)"},
        {"opml-sharpreader.xml", EntryPoint::Subscription, true, FeedFormatSharpReaderOpml, u"OPML SharpReader"},
        {"rss20.xml", EntryPoint::Subscription, false, FeedFormatRss20, u""},
        {"no-such-file.xml", EntryPoint::Feed, false, FeedFormatUnknown, u""},
    };
    for (const EntryPointCase& test : cases) {
        SCOPED_TRACE(std::string(test.fixture) + " by entry point " + std::to_string(int(test.entryPoint)));
        // A new object for each row, so that fields expected to be empty were not merely cleared
        // from an earlier success, which the next test covers.
        CFeedDocument document;
        const std::u16string path = FeedFixture(test.fixture);
        // BOOL is an integer type; the conversion makes any non-zero result compare equal to true.
        EXPECT_EQ(bool(ParseWith(document, test.entryPoint, path)), test.accepted);
        EXPECT_EQ(document.Format, test.format);
        EXPECT_EQ(document.FormatName, test.formatName);
        // The path is recorded on success only, so a non-empty SourcePath tells that the document
        // holds a parsed file.
        EXPECT_EQ(document.SourcePath, test.accepted ? path : u"");
        if (test.accepted)
            EXPECT_FALSE(document.Title.empty());
        else
            EXPECT_TRUE(document.Title.empty() && document.Entries.empty());
    }
}

TEST_F(FeedDocumentTest, AFailedParseLeavesNothingOfThePreviousDocument)
{
    CFeedDocument document;
    ASSERT_TRUE(document.ParseFeedFile(FeedFixture("atom10.xml")));
    // Makes sure there is something to lose; otherwise the empty checks after the failed parse
    // would prove nothing.
    ASSERT_FALSE(document.Entries.empty());

    // The file is refused because of its format, and still the earlier content must go: a caller
    // that ignores the result finds an empty document and not the old feed.
    EXPECT_FALSE(document.ParseFeedFile(FeedFixture("rss-uppercase-root.xml")));
    EXPECT_TRUE(document.Title.empty());
    EXPECT_TRUE(document.Link.empty());
    EXPECT_TRUE(document.Description.empty());
    EXPECT_TRUE(document.Date.empty());
    EXPECT_TRUE(document.FormatName.empty());
    EXPECT_TRUE(document.SourcePath.empty());
    EXPECT_TRUE(document.Entries.empty());

    // The same object stays usable after a failure. One entry means that the new list replaces the
    // old one and is not added to it.
    ASSERT_TRUE(document.ParseFeedFile(FeedFixture("rss093.xml")));
    EXPECT_EQ(document.Entries.size(), 1u);
}

TEST_F(FeedDocumentTest, FilesWithoutUsableMarkupAreRefused)
{
    // Four ways to have no root element: no bytes, text without a tag, a declaration alone, and a
    // start tag that is cut off before its end.
    const char* const contents[] = {"", "just some words", "<?xml version='1.0'?>", "<rss version='2.0'"};
    int index = 0;
    for (const char* content : contents) {
        const std::u16string path = WriteFile("bad" + std::to_string(index++) + ".xml", content);
        // One object goes through all three entry points, so each refusal also has to leave it fit
        // for the next call.
        CFeedDocument document;
        EXPECT_FALSE(document.ParseFeedFile(path)) << content;
        EXPECT_FALSE(document.ParseSubscriptionFile(path)) << content;
        EXPECT_FALSE(document.ParseSearchResult(path)) << content;
        EXPECT_EQ(CFeedDocument::DetectFeedFormatOfFile(path), FeedFormatUnknown) << content;
    }
}

TEST_F(FeedDocumentTest, ABlankFeedTitleBecomesNoTitleWithANewIdentifier)
{
    CFeedDocument document;
    ASSERT_TRUE(document.ParseFeedFile(FeedFixture("rss20-blank-title.xml")));
    // The number is made anew for each document, so the test checks the shape only. The pattern
    // has to match the whole title, so stray blanks would fail it.
    EXPECT_THAT(ToUtf8(document.Title), ::testing::MatchesRegex("No Title: [0-9]+"));
    // The missing title is replaced without touching the rest of the channel.
    EXPECT_EQ(document.Link, u"http://untitled.example/");

    // The made-up title does not make the file a list: an RSS root is still refused as a
    // subscription.
    EXPECT_FALSE(document.ParseSubscriptionFile(FeedFixture("rss20-blank-title.xml")));
}

TEST_F(FeedDocumentTest, TitlesAreTrimmedAndABlankListTitleNamesASubscription)
{
    // The title holds only blanks and a line break, so trimming leaves nothing and the replacement
    // applies. A list gets the prefix "Subscription" where a feed gets "No Title".
    const std::u16string path = WriteFile("list.xml",
        "<opml version='2.0'><head><title>  \r\n </title></head>"
        "<body><outline text='A' xmlUrl='http://a.example/rss'/></body></opml>");
    CFeedDocument document;
    ASSERT_TRUE(document.ParseSubscriptionFile(path));
    EXPECT_THAT(ToUtf8(document.Title), ::testing::MatchesRegex("Subscription: [0-9]+"));
    ASSERT_EQ(document.Entries.size(), 1u);

    // Blanks, tabs and line breaks go from both ends, while the space between the two words stays.
    const std::u16string padded = WriteFile("padded.xml",
        "<rss version='0.91'><channel><title>\n  Padded title \t</title></channel></rss>");
    ASSERT_TRUE(document.ParseFeedFile(padded));
    EXPECT_EQ(document.Title, u"Padded title");
    // A channel without items is accepted as a feed with no entries, and the outline read from the
    // list before is gone.
    EXPECT_TRUE(document.Entries.empty());
}

TEST_F(FeedDocumentTest, ASearchResultIsReadAsOneWithItsFeedAddresses)
{
    CFeedDocument document;
    // This entry point puts the address of the found feed into Link, so that a result can be
    // subscribed to directly.
    ASSERT_TRUE(document.ParseSearchResult(FeedFixture("search-result.xml")));
    EXPECT_EQ(document.Title, u"Search results for lighthouse");
    // Asserted before the entries are indexed; a shorter list would otherwise be read past its
    // end.
    ASSERT_EQ(document.Entries.size(), 3u);
    EXPECT_EQ(document.Entries[0]->Link, u"http://keepers.example/rss.xml");
    EXPECT_EQ(document.Entries[0]->Content, u"A blog about lighthouses");
    EXPECT_EQ(document.Entries[1]->Title, u"Beacons Weekly");
    EXPECT_EQ(document.Entries[1]->Link, u"http://beacons.example/feed");
    // An entry that ends up without an address keeps its place in the list with an empty link, so
    // callers have to check Link before they use it.
    EXPECT_EQ(document.Entries[2]->Link, u"");

    // Read as an ordinary feed, the same file keeps its item links.
    ASSERT_TRUE(document.ParseFeedFile(FeedFixture("search-result.xml")));
    // The first entry shows the difference: /blog/ is the page of the item, while the search
    // result reading gave /rss.xml on the same host.
    EXPECT_EQ(document.Entries[0]->Link, u"http://keepers.example/blog/");
    EXPECT_EQ(document.Entries[1]->Link, u"http://beacons.example/");
}

} // namespace
