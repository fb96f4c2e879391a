// XmlEndTagIndex: every way it answers (the short searches near an element and near the end
// of the text, the index past their budget) must give what a plain search of the text gives.

#include "engine/xml/XmlEndTagIndex.h"

#include "engine/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t npos = std::u16string_view::npos;

std::size_t PlainSearch(std::u16string_view text, std::u16string_view name, std::size_t from)
{
    return text.find(u"</" + std::u16string(name) + u">", from);
}

// Markup pieces with end tags of several names, near misses ("</a", "</ab>") and long runs
// of text, so that end tags lie both inside and far beyond the short searches.
std::u16string RandomText(std::mt19937& random, std::size_t pieces, std::size_t longestRun)
{
    static const std::vector<std::u16string> kPieces = {
        u"<a>", u"</a>", u"<b x='1'>", u"</b>", u"</a", u"</ab>", u"<![CDATA[", u"]]>", u"<", u">", u"</c>",
    };
    std::u16string text;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        if (random() % 4 == 0)
            text.append(random() % longestRun, u'x');
        else
            text += kPieces[random() % kPieces.size()];
    }
    return text;
}

TEST(XmlEndTagIndexTest, EveryAnswerIsThatOfAPlainSearch)
{
    std::mt19937 random(20261217);
    const std::u16string_view names[] = {u"a", u"b", u"ab", u"c", u"d"};
    struct Shape {
        std::size_t pieces;
        std::size_t longestRun;
    } shapes[] = {{200, 40}, {400, 3000}, {60, 40000}, {3000, 200}};
    for (const Shape& shape : shapes) {
        for (int round = 0; round < 6; ++round) {
            const std::u16string text = RandomText(random, shape.pieces, shape.longestRun);
            SCOPED_TRACE(testing::Message() << "text of " << text.size() << " characters, round " << round);
            const auto check = [&](XmlEndTagIndex& index, std::u16string_view name, std::size_t from) {
                const std::size_t expected = PlainSearch(text, name, from);
                std::size_t first = 0;
                ASSERT_EQ(index.Exists(name, from, &first), expected != npos) << "from " << from;
                if (first != npos) {
                    ASSERT_EQ(first, expected) << "from " << from;
                }
                if (expected != npos) {
                    ASSERT_EQ(index.FindAhead(name, from), expected) << "from " << from;
                }
                ASSERT_EQ(index.Find(name, from), expected) << "from " << from;
            };
            // The scanner asks from ever later positions; so does this, in uneven steps.
            XmlEndTagIndex index(text);
            for (std::size_t from = 0; from <= text.size(); from += 1 + random() % 997)
                check(index, names[random() % std::size(names)], from);
            // The first question about a name may come from anywhere, also just before the
            // part of the text the search from the end looks at.
            for (int question = 0; question < 80; ++question) {
                XmlEndTagIndex fresh(text);
                const std::size_t beforeTheWindow = XmlEndTagIndex::kSearchWindow + 1 + random() % 64;
                const std::size_t from = question % 2 || text.size() < beforeTheWindow
                    ? random() % (text.size() + 1) : text.size() - beforeTheWindow;
                check(fresh, names[random() % std::size(names)], from);
            }
        }
    }
}

// End tags just inside and just outside the part of the text each short search looks at.
TEST(XmlEndTagIndexTest, AnswersAtTheEdgesOfTheSearches)
{
    constexpr std::size_t kWindow = XmlEndTagIndex::kSearchWindow;
    const std::u16string filler(kWindow, u'x');
    struct Case {
        const char* what;
        std::u16string text;
        std::size_t from;
    } cases[] = {
        {"just before the part searched from the end", u"</a>" + filler, 0},
        {"first in that part", u"</a>" + filler.substr(4), 0},
        {"cut by its start", u"</a" + std::u16string(u">") + filler.substr(2), 1},
        {"just beyond the search ahead", u"<a>" + filler + u"</a>" + filler + filler, 3},
        {"at the end of the search ahead", u"<a>" + filler.substr(4) + u"</a>" + filler + filler, 3},
        {"behind the position asked from", u"</a>" + filler + u"</a>" + filler, kWindow + 5},
        {"none at all", filler + filler, 7},
        {"asked from the end", u"</a>", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t expected = PlainSearch(c.text, u"a", c.from);
        XmlEndTagIndex index(c.text);
        std::size_t first = 0;
        EXPECT_EQ(index.Exists(u"a", c.from, &first), expected != npos);
        EXPECT_TRUE(first == npos || first == expected);
        EXPECT_EQ(index.Find(u"a", c.from), expected);
    }
}

// Elements whose end tags lie far from their start and from the end of the text: the tree,
// texts and inner markups are those of the first end tag with each name.
TEST(XmlEndTagIndexTest, FarEndTagsGiveTheSameTreeAsNearOnes)
{
    const std::u16string padding(20000, u'p');
    const std::u16string text = u"<rss><channel><title>T</title>"
        u"<item><description><![CDATA[" + padding + u"</item> inside ]]></description><link>L</link></item>"
        u"<item><title>A <b>bold</b> one</title>" + padding + u"</item>"
        u"<image><url>U</url></image>"
        u"<open>" + padding + u"<x>never closed"
        u"</channel>" + padding + u"<tail>end</tail></rss>";
    CXmlDocument document;
    ASSERT_TRUE(document.Parse(text));
    const CXmlNode* channel = document.GetNode(u"rss\\channel");
    ASSERT_NE(channel, nullptr);
    const std::u16string_view inner = channel->InnerMarkupView();
    EXPECT_TRUE(inner.starts_with(u"<title>T</title>"));
    EXPECT_TRUE(inner.ends_with(u"<x>never closed"));

    const CXmlNode* first = document.GetNode(u"rss\\channel\\item");
    ASSERT_NE(first, nullptr);
    // The CDATA text ends at the first "</description>", the item at the "</item>" inside it.
    const CXmlNode* description = first->Children.at(0);
    EXPECT_EQ(description->Text.size(), 9 + padding.size() + 18);
    EXPECT_TRUE(first->InnerMarkupView().ends_with(padding));
    // The real end tag, unseen by the search, still closes the item after its link.
    ASSERT_EQ(first->Children.size(), 2u);
    EXPECT_EQ(first->Children[1]->Text, u"L");

    const CXmlNode* second = first->NextSibling;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Name, u"item");
    const CXmlNode* title = second->Children.at(0);
    EXPECT_EQ(title->InnerMarkupView(), u"A <b>bold</b> one");
    EXPECT_EQ(document.GetNode(u"rss\\channel\\image\\url")->Text, u"U");
    EXPECT_EQ(document.GetNode(u"rss\\tail")->Text, u"end");
}

} // namespace
