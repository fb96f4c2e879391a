// The OPML readers of CFeedDocument. Two read an outline document as a feed whose items
// are its top-level outlines; the others read subscription lists whose entries are the
// listed feeds. The walks use explicit stacks: an outline list is outside input and may be
// nested deeper than the call stack could follow.

#include "engine/feeds/FeedDocument.h"

#include "engine/text/TextHelpers.h"
#include "engine/xml/XmlDocument.h"
#include "platform/core/Strings.h"

#include <utility>

namespace {

enum class TitleText { Raw, WithoutCData };
enum class DateCreated { Ignored, Counts };

constexpr std::u16string_view kFirstBodyOutline = u"opml\\body\\outline";

std::u16string AttributeOf(const CXmlNode* node, std::u16string_view name)
{
    return CXmlDocument::GetAttribute(node, name);
}

bool IsOutline(const CXmlNode* node)
{
    return node->Name == u"outline";
}

void ReadOpmlHead(CFeedDocument& feed, const CXmlDocument& document, TitleText titleRule, DateCreated dateCreated)
{
    const CXmlNode* head = document.GetNode(u"opml\\head");
    if (!head)
        return;
    for (const CXmlNode* child : head->Children) {
        const std::u16string n = ToLower(child->Name);
        if (n == u"title")
            feed.Title = titleRule == TitleText::WithoutCData ? StripCData(std::u16string(child->Text)) : std::u16string(child->Text);
        else if (n == u"link")
            feed.Link = child->Text;
        else if (n == u"description")
            feed.Description = child->Text;
        else if (n == u"lastbuilddate")
            feed.Date = child->Text;
        else if ((n == u"dc:date" || (n == u"datecreated" && dateCreated == DateCreated::Counts)) && feed.Date.empty())
            feed.Date = child->Text;
    }
}

// Pushes the "outline" children of parent so that the first is popped first.
void PushOutlines(std::vector<std::pair<const CXmlNode*, int>>& pending, const CXmlNode& parent, int depth)
{
    for (auto child = parent.Children.rbegin(); child != parent.Children.rend(); ++child) {
        if (IsOutline(*child))
            pending.emplace_back(*child, depth);
    }
}

// For every nested outline in document order: depth dashes, a blank, its text, a line end.
std::u16string OutlineTreeText(const CXmlNode& parent, int depth)
{
    std::u16string text;
    std::vector<std::pair<const CXmlNode*, int>> pending;
    PushOutlines(pending, parent, depth);
    while (!pending.empty()) {
        const auto [node, nodeDepth] = pending.back();
        pending.pop_back();
        text.append(std::size_t(nodeDepth), u'-');
        text += u' ';
        text += AttributeOf(node, u"text");
        text += u'\n';
        PushOutlines(pending, *node, nodeDepth + 1);
    }
    return text;
}

// Each child outline on a line of its own: "- text: description", then its subtree.
std::u16string OutlineListText(const CXmlNode& parent)
{
    std::u16string text;
    for (const CXmlNode* child : parent.Children) {
        if (!IsOutline(child))
            continue;
        const std::u16string label = AttributeOf(child, u"text");
        const std::u16string description = AttributeOf(child, u"description");
        text += u"\n-";
        if (!label.empty() && !description.empty())
            text += u" " + label + u": " + description;
        else if (!label.empty() || !description.empty())
            text += u" " + label + description;
        text += OutlineTreeText(*child, 2);
    }
    return text;
}

// The entry a subscription list makes of one outline, or null.
using OutlineEntryMaker = std::unique_ptr<FeedEntry> (*)(const CXmlNode& node);

std::unique_ptr<FeedEntry> GenericListEntry(const CXmlNode& node)
{
    auto entry = std::make_unique<FeedEntry>();
    entry->Title = AttributeOf(&node, u"title");
    entry->Link = AttributeOf(&node, u"xmlUrl");
    entry->Content = AttributeOf(&node, u"description");
    if (entry->Title.empty())
        entry->Title = AttributeOf(&node, u"text");
    // Outlines written with an end tag are taken as well as empty-element ones: only the
    // feed address and a name decide, or such lists would lose their feeds.
    if (entry->Title.empty() || entry->Link.empty())
        return nullptr;
    return entry;
}

std::unique_ptr<FeedEntry> SharpReaderListEntry(const CXmlNode& node)
{
    if (AttributeOf(&node, u"type") != u"rss")
        return nullptr;
    // An outline written with an end tag counts when it names a feed address.
    if (!node.IsEmpty && AttributeOf(&node, u"xmlUrl").empty())
        return nullptr;
    auto entry = std::make_unique<FeedEntry>();
    entry->Title = AttributeOf(&node, u"title");
    entry->Link = AttributeOf(&node, u"xmlUrl");
    entry->Content = AttributeOf(&node, u"description");
    return entry;
}

// Visits every element from first on in document order, descending into the elements that
// were not written as empty-element tags; element names play no part.
void WalkSubscriptionOutlines(CFeedDocument& feed, const CXmlNode* first, OutlineEntryMaker makeEntry)
{
    std::vector<const CXmlNode*> resume;
    const CXmlNode* node = first;
    while (node || !resume.empty()) {
        if (!node) {
            node = resume.back();
            resume.pop_back();
            continue;
        }
        if (auto entry = makeEntry(*node))
            feed.Entries.push_back(std::move(entry));
        if (!node->IsEmpty && !node->Children.empty()) {
            if (node->NextSibling)
                resume.push_back(node->NextSibling);
            node = node->Children.front();
        } else {
            node = node->NextSibling;
        }
    }
}

// Appends the entry makeEntry gives for every top-level outline of the body.
template<typename EntryMaker>
void AppendTopLevelOutlines(CFeedDocument& feed, const CXmlDocument& document, EntryMaker makeEntry)
{
    for (const CXmlNode* node = document.GetNode(kFirstBodyOutline); node; node = node->NextSibling) {
        if (IsOutline(node))
            feed.Entries.push_back(makeEntry(*node));
    }
}

} // namespace

BOOL CFeedDocument::ReadOpml10(const CXmlDocument& document)
{
    return ReadOpmlAsFeed(document, u"OPML v1.0", FeedFormatOpml10);
}

BOOL CFeedDocument::ReadOpml11(const CXmlDocument& document)
{
    return ReadOpmlAsFeed(document, u"OPML v1.1", FeedFormatOpml11);
}

BOOL CFeedDocument::ReadOpmlAsFeed(const CXmlDocument& document, std::u16string_view formatName, FeedFormat format)
{
    if (!document.GetNode(u"opml"))
        return TRUE;
    const bool version11 = format == FeedFormatOpml11;
    FormatName = formatName;
    Title = u"Opml Data";
    ReadOpmlHead(*this, document, version11 ? TitleText::WithoutCData : TitleText::Raw, DateCreated::Ignored);
    AppendTopLevelOutlines(*this, document, [version11](const CXmlNode& node) {
        auto entry = std::make_unique<FeedEntry>();
        entry->Title = AttributeOf(&node, u"text");
        entry->Link = AttributeOf(&node, u"htmlUrl");
        entry->Content = version11 ? AttributeOf(&node, u"description") + OutlineListText(node)
                                   : OutlineTreeText(node, 1);
        return entry;
    });
    return TRUE;
}

bool CFeedDocument::BeginSubscriptionList(const CXmlDocument& document, std::u16string_view formatName)
{
    if (!document.GetNode(u"opml"))
        return false;
    FormatName = formatName;
    Title = u"Subscription: " + NewIdText();
    return true;
}

BOOL CFeedDocument::ReadOpml11Flat(const CXmlDocument& document)
{
    if (!BeginSubscriptionList(document, u"OPML v1.1"))
        return TRUE;
    ReadOpmlHead(*this, document, TitleText::WithoutCData, DateCreated::Counts);
    AppendTopLevelOutlines(*this, document, [](const CXmlNode& node) {
        auto entry = std::make_unique<FeedEntry>();
        entry->Title = AttributeOf(&node, u"title");
        entry->Link = AttributeOf(&node, u"xmlUrl");
        entry->Content = AttributeOf(&node, u"type");
        return entry;
    });
    return TRUE;
}

BOOL CFeedDocument::ReadGenericOpml(const CXmlDocument& document)
{
    if (!BeginSubscriptionList(document, u"OPML Subscription (generic)"))
        return TRUE;
    ReadOpmlHead(*this, document, TitleText::WithoutCData, DateCreated::Counts);
    WalkSubscriptionOutlines(*this, document.GetNode(kFirstBodyOutline), GenericListEntry);
    return TRUE;
}

BOOL CFeedDocument::ReadSharpReaderOpml(const CXmlDocument& document)
{
    if (!BeginSubscriptionList(document, u"OPML SharpReader"))
        return TRUE;
    if (const CXmlNode* title = document.GetNode(u"opml\\head\\title"))
        Title = title->Text;
    WalkSubscriptionOutlines(*this, document.GetNode(kFirstBodyOutline), SharpReaderListEntry);
    return TRUE;
}
