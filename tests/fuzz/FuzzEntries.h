#pragma once
// Entry functions shared by the libFuzzer targets and the corpus replay test. Each runs one
// input through the code under test and returns a description of the first broken
// invariant, or an empty string when all hold.

#include "engine/feeds/FeedDocument.h"
#include "engine/system/TimeHelpers.h"
#include "engine/text/TextHelpers.h"
#include "engine/xml/XmlDocument.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "platform/ui/HtmlBounds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace fuzz {

// The inner markup of an element ends right before the first end tag with its name.
inline std::string CheckInnerMarkupEnd(const CXmlDocument& document, const CXmlNode& node)
{
    std::u16string_view text = document.DecodedText();
    std::u16string_view inner = node.InnerMarkupView();
    std::size_t start = std::size_t(inner.data() - text.data());
    std::size_t end = start + inner.size();
    if (start > text.size() || end > text.size())
        return "the inner markup lies outside the text";
    std::u16string endTag = u"</" + std::u16string(node.Name) + u">";
    if (text.find(endTag, start) != end)
        return "the inner markup does not end at the first end tag";
    return {};
}

inline std::string CheckNodeLinks(const CXmlNode& node)
{
    const auto& children = node.Children;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const CXmlNode* child = children[i];
        if (child->Parent != &node)
            return "a child does not point back to its parent";
        if (child->PrevSibling != (i > 0 ? children[i - 1] : nullptr))
            return "a previous-sibling link skips a child";
        if (child->NextSibling != (i + 1 < children.size() ? children[i + 1] : nullptr))
            return "a next-sibling link skips a child";
    }
    if (!children.empty() && !node.Text.empty())
        return "an element has both text and children";
    return {};
}

// Loads the bytes as a document, checks the tree's links and sizes without recursion, and
// exercises paths, the cursor, the serialiser and the text helpers on what it found.
inline std::string FuzzXmlDocumentLoad(const std::uint8_t* data, std::size_t size)
{
    CXmlDocument document;
    (void)document.LoadBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    const CXmlNode* root = document.GetRoot();
    if (!root)
        return {};
    if (root->Parent)
        return "the root has a parent";
    const CXmlNode* first = root;
    while (first->PrevSibling)
        first = first->PrevSibling;
    std::vector<const CXmlNode*> pending;
    for (const CXmlNode* top = first; top; top = top->NextSibling)
        pending.push_back(top);
    std::size_t visited = 0;
    std::size_t checkedEnds = 0;
    constexpr std::size_t kMaxCheckedEnds = 200;   // each check searches the text
    while (!pending.empty()) {
        const CXmlNode* node = pending.back();
        pending.pop_back();
        if (++visited > size)
            return "more elements than input bytes";
        if (std::string problem = CheckNodeLinks(*node); !problem.empty())
            return problem;
        if (node->InnerMarkupView().size() > size || node->Text.size() > size)
            return "a text is longer than the input";
        if (!node->Children.empty() && node->InnerMarkupView().empty())
            return "an element with children has no inner markup";
        if (!node->Children.empty() && ++checkedEnds <= kMaxCheckedEnds) {
            if (std::string problem = CheckInnerMarkupEnd(document, *node); !problem.empty())
                return problem;
        }
        std::u16string plain = HtmlToText(DecodeHtmlEntities(std::u16string(node->Text)));
        if (plain.size() > node->Text.size())
            return "plain text grew";
        for (const CXmlNode* child : node->Children)
            pending.push_back(child);
    }
    if (!root->Name.empty() && root->Name.find(u'\\') == std::u16string::npos) {
        if (document.GetNode(root->Name) != root)
            return "the root's own name does not find it";
        if (const CXmlNode* child = CXmlDocument::GetFirstChild(root);
            child && !child->Name.empty() && child->Name.find(u'\\') == std::u16string::npos) {
            std::size_t found = 0;
            for (BOOL more = document.FindFirst(std::u16string(root->Name) + u"\\" + std::u16string(child->Name)); more; more = document.FindNext()) {
                if (++found > root->Children.size())
                    return "the cursor visits more elements than there are";
            }
            if (found == 0)
                return "the cursor misses the first child";
        }
    }
    (void)CXmlDocument::Serialize(root, FALSE);
    return {};
}

// The input's bytes, two at a time, are UTF-16 code units (lone surrogates included).
inline std::string FuzzEntityDecoding(const std::uint8_t* data, std::size_t size)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text += char16_t(data[i] | (data[i + 1] << 8));
    std::u16string decoded = DecodeHtmlEntities(text);
    if (decoded.size() > text.size())
        return "decoding made the text longer";
    if (DecodeHtmlEntities(XmlEscape(text)) != text)
        return "decoding does not undo XmlEscape";
    if (text.find(u'&') == std::u16string::npos && UnescapeMarkup(EscapeMarkup(text)) != text)
        return "UnescapeMarkup does not undo EscapeMarkup";
    if (StripCData(text).size() > text.size() || HtmlToText(text).size() > text.size())
        return "unwrapping made the text longer";
    if (CollapseWhitespace(text).size() > text.size())
        return "collapsing made the text longer";
    std::u16string reference = text.substr(0, text.find(u'\n'));
    std::u16string resolved = ResolveUrl(u"http://host/news/item.html?x=1", reference);
    if (resolved != reference && !resolved.starts_with(u"http:"))
        return "a resolved reference lost the base's scheme";
    (void)AbsolutizeLinks(text, u"http://host/news/item.html");
    return {};
}

// What the feed update makes of one entry's texts: titles decoded twice and made plain,
// links decoded and unwrapped, contents decoded, dates read. Checks that none of it grows.
inline std::string CheckEntryTexts(const FeedEntry& entry)
{
    std::u16string title = HtmlToText(DecodeHtmlEntities(DecodeHtmlEntities(entry.Title)));
    if (title.size() > entry.Title.size())
        return "a plain title is longer than the raw one";
    std::u16string link = StripCData(DecodeHtmlEntities(entry.Link));
    if (link.size() > entry.Link.size())
        return "a decoded link is longer than the raw one";
    std::u16string content = DecodeHtmlEntities(entry.Content);
    if (content.size() > entry.Content.size() || CollapseWhitespace(HtmlToText(content)).size() > content.size())
        return "a decoded content grew";
    (void)ParseFeedDate(entry.Date);
    (void)ResolveUrl(link, StripCData(DecodeHtmlEntities(entry.EnclosureUrl)));
    return {};
}

inline std::string CheckFeedDocument(const CFeedDocument& document, BOOL parsed, std::size_t size)
{
    if (!parsed)
        return document.Entries.empty() ? std::string() : "a failed parse kept entries";
    if (document.Title.empty())
        return "a parsed document has no title";
    if (document.Entries.size() > size)
        return "more entries than input bytes";
    for (const auto& entry : document.Entries) {
        if (std::string problem = CheckEntryTexts(*entry); !problem.empty())
            return problem;
    }
    (void)ParseFeedDate(document.Date);
    (void)HtmlToText(DecodeHtmlEntities(DecodeHtmlEntities(document.Title)));
    return {};
}

// The whole reading path of a downloaded file: bytes, the XML tree, the format detection,
// the entry readers of the three entry points, and the texts of every entry. The entry points
// read files, so the bytes go to a file of this process in the device folder first.
inline std::string FuzzFeedReading(const std::uint8_t* data, std::size_t size)
{
    const std::u16string path = JoinPath(DeviceFolder(), u"fuzz-" + FromUtf8(std::to_string(::getpid())) + u".xml");
    if (!WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data), size)))
        return "the input could not be written";
    CXmlDocument tree;
    const FeedFormat detected = tree.LoadFile(path) ? CFeedDocument::DetectFeedFormat(tree) : FeedFormatUnknown;
    if (CFeedDocument::DetectFeedFormatOfFile(path) != detected)
        return "the format of the file and of its tree differ";

    CFeedDocument feed;
    const BOOL feedParsed = feed.ParseFeedFile(path);
    if (feedParsed && detected == FeedFormatUnknown)
        return "a file of no known format was read as a feed";
    if (std::string problem = CheckFeedDocument(feed, feedParsed, size); !problem.empty())
        return "feed: " + problem;

    CFeedDocument search;
    const BOOL searchParsed = search.ParseSearchResult(path);
    if (searchParsed && detected != FeedFormatRss20)
        return "a search result that is not RSS 2.0 was read";
    if (std::string problem = CheckFeedDocument(search, searchParsed, size); !problem.empty())
        return "search result: " + problem;

    CFeedDocument list;
    const BOOL listParsed = list.ParseSubscriptionFile(path);
    if (std::string problem = CheckFeedDocument(list, listParsed, size); !problem.empty())
        return "subscription list: " + problem;
    return {};
}

// A budget small enough for short inputs to reach every one of its limits.
inline constexpr HtmlPageShape kFuzzHtmlBudget { .depth = 4, .elements = 12, .listItems = 3, .tableCells = 6,
    .tableNesting = 2, .images = 2, .styleText = 40, .styleSelectors = 3, .styleMatching = 200, .fontFamilies = 2, .formats = 3, .text = 200,
    .wordLength = 8, .attributes = 3, .markup = 200, .length = 100, .width = 100, .lengths = 300 };
static_assert(std::all_of(kHtmlPageDimensions.begin(), kHtmlPageDimensions.end(),
                  [](const HtmlPageDimension& dimension) { return kFuzzHtmlBudget.*dimension.field != 0; }),
    "every dimension has a small budget in the fuzzer's");

inline std::string CheckHtmlBound(std::u16string_view page, const HtmlPageShape& budget)
{
    const std::u16string bounded = BoundHtmlPage(page, budget);
    if (!FitsHtmlPageBudget(MeasureHtmlPage(bounded), budget))
        return "the page written out, read again, exceeds the budget";
    if (BoundHtmlPage(bounded, budget) != bounded)
        return "bounding the written page again changes it";
    if (bounded.size() > 16 * page.size() + 64)
        return "the page written out grew out of proportion";
    return {};
}

// The input's bytes are the page's characters (Latin-1, so that the non-ASCII blanks occur).
// What the bound writes out, read again by its own reader, keeps within the budget, and
// bounding it again changes nothing: under the viewer's budget and under a tiny one.
inline std::string FuzzHtmlBound(const std::uint8_t* data, std::size_t size)
{
    const std::u16string page(data, data + size);
    if (std::string problem = CheckHtmlBound(page, kHtmlPageBudget); !problem.empty())
        return problem;
    if (std::string problem = CheckHtmlBound(page, kFuzzHtmlBudget); !problem.empty())
        return "tiny budget: " + problem;
    const HtmlPageShape read = MeasureHtmlPage(page);
    const HtmlPageShape readAgain = MeasureHtmlPage(BoundHtmlPage(page, kHtmlPageUnbounded));
    if (!FitsHtmlPageBudget(read, readAgain) || !FitsHtmlPageBudget(readAgain, read))
        return "the page written out with no budget reads as another tree";
    return {};
}

} // namespace fuzz
