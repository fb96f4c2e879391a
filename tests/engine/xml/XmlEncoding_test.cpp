// The character encoding of a feed file: UTF-16 by its byte-order mark or byte pattern, the
// encoding its XML declaration names, else UTF-8 when valid and Windows-1252 otherwise.
// Each fixture holds a channel title and one item title written in its encoding.

#include "engine/xml/XmlDocument.h"
#include "engine/xml/XmlEncoding.h"
#include "engine/feeds/FeedDocument.h"
#include "platform/core/Strings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct EncodingCase {
    const char* fixture;
    const char* title;       // UTF-8
    const char* itemTitle;   // UTF-8
};

TEST(XmlEncodingTest, FeedsAreReadInTheEncodingTheyDeclare)
{
    TemporaryDeviceFolder device;
    const EncodingCase cases[] = {
        { "gb2312.xml", "中文新闻标题", "今日要闻" },
        // Sites that say gb2312 write GBK characters too.
        { "gbk-characters-declared-gb2312.xml", "王喆的新闻", "镕基访谈" },
        { "iso-8859-1.xml", "Notícias de São Paulo", "Açúcar à venda" },
        { "koi8-r.xml", "Новости дня", "Погода" },
        { "windows-1251.xml", "Новости дня", "Погода" },
        { "shift_jis.xml", "日本語のニュース", "天気予報" },
        { "utf-16le-bom.xml", "Ελληνικά νέα", "Καιρός 🌤" },
        { "utf-16be-bom.xml", "Ελληνικά νέα", "Καιρός 🌤" },
        { "utf-16le.xml", "Ελληνικά νέα", "Καιρός 🌤" },
        { "utf-16be.xml", "Ελληνικά νέα", "Καιρός 🌤" },
        // UTF-8 under an old declaration is still UTF-8.
        { "mislabelled-utf-8.xml", "Café déjà vu", "Crème brûlée" },
        { "mislabelled-koi8-r.xml", "Новости дня", "Погода" },
        // A name nobody knows: the ordinary rule, here Windows-1252.
        { "unknown-name.xml", "Café", "Crème" },
        // A byte the declared table cannot read is one replacement character, nothing more.
        { "gb2312-broken-byte.xml", "中文新闻标题", "今\xEF\xBF\xBD要闻" },
    };
    for (const EncodingCase& test : cases) {
        SCOPED_TRACE(test.fixture);
        CFeedDocument feed;
        ASSERT_TRUE(feed.ParseFeedFile(FromUtf8(FixturePath(std::string("feeds/encoding/") + test.fixture))));
        EXPECT_EQ(ToUtf8(feed.Title), test.title);
        ASSERT_EQ(feed.Entries.size(), 1u);
        EXPECT_EQ(ToUtf8(feed.Entries[0]->Title), test.itemTitle);
        EXPECT_EQ(feed.Link, u"http://example.test/");
    }
}

TEST(XmlEncodingTest, FilesWithoutAnEncodingOfTheirOwnAreLeftToTheOrdinaryRule)
{
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        { "no declaration", "<a>caf\xC3\xA9</a>" },
        { "declared UTF-8", "<?xml version='1.0' encoding='UTF-8'?><a>x</a>" },
        { "UTF-8 byte-order mark", "\xEF\xBB\xBF<?xml version='1.0' encoding='gb2312'?><a>caf\xC3\xA9</a>" },
        { "Latin-1 label", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>" },
        { "Windows-1252 label", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x93q\x94</a>" },
        { "unknown label", "<?xml version=\"1.0\" encoding=\"klingon\"?><a>x</a>" },
        { "UTF-16 label on single bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>x</a>" },
        { "declaration not at the start", "<a><?xml encoding=\"koi8-r\"?>\xF0</a>" },
    };
    for (const Case& test : cases)
        EXPECT_FALSE(DecodeDeclaredEncoding(test.bytes).has_value()) << test.name;
    // The ordinary rule then reads the Windows-1252 quotes as quotes.
    CXmlDocument document;
    ASSERT_TRUE(document.LoadBytes(cases[4].bytes));
    EXPECT_EQ(document.GetNode(u"a")->Text, u"\u201Cq\u201D");
}

TEST(XmlEncodingTest, DeclarationsAreReadInTheirUsualSpellings)
{
    struct Case {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        { "<?xml version='1.0' encoding='KOI8-R'?><a>\xF0</a>", u"<?xml version='1.0' encoding='KOI8-R'?><a>\u041F</a>" },
        { "<?xml version=\"1.0\"\r\n  encoding = \"koi8-r\" standalone=\"yes\"?><a/>",
          u"<?xml version=\"1.0\"\r\n  encoding = \"koi8-r\" standalone=\"yes\"?><a/>" },
        // A multi-byte sequence cut off by the end of the file.
        { "<?xml version='1.0' encoding='gb2312'?><a/>\xD6", u"<?xml version='1.0' encoding='gb2312'?><a/>\uFFFD" },
        // A UTF-16 file with an odd last byte loses that byte only.
        { std::string("<\0a\0/\0>\0\x01", 9), u"<a/>" },
    };
    for (const Case& test : cases) {
        std::optional<std::u16string> text = DecodeDeclaredEncoding(test.bytes);
        ASSERT_TRUE(text.has_value()) << test.bytes;
        EXPECT_EQ(*text, test.text) << test.bytes;
    }
}

} // namespace
