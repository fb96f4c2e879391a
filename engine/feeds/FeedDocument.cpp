// CFeedDocument: format detection and the three entry points. The readers themselves are
// in FeedReaders.cpp (feeds) and OpmlReaders.cpp (outline lists).

#include "engine/feeds/FeedDocument.h"

#include "engine/system/TimeHelpers.h"
#include "engine/xml/XmlDocument.h"
#include "platform/core/Strings.h"

namespace {

// Identifies a feed or outline list by its root element and runs the reader that suits both the
// detected format and the entry point called. The three parse entry points differ only in the
// reader and title prefix they pass to ParseWith, which clears, loads, detects, reads and then
// settles the title. Format is the state they share: it is set before the reader runs, and the
// reader accepts or refuses the document by it. Detection itself is static and changes no
// document.
constexpr std::u16string_view kRss10Namespace = u"http://purl.org/rss/1.0/";
constexpr std::u16string_view kRss090Namespace = u"http://my.netscape.com/rdf/simple/0.9/";
constexpr std::u16string_view kAtom10Namespace = u"http://www.w3.org/2005/Atom";

// Both RDF versions have the same root name, so only the default namespace tells them apart.
FeedFormat DetectRdf(const CXmlNode* root)
{
    if (CXmlDocument::HasAttribute(root, u"xmlns", kRss10Namespace))
        return FeedFormatRss10;
    if (CXmlDocument::HasAttribute(root, u"xmlns", kRss090Namespace))
        return FeedFormatRss090;
    return FeedFormatUnknown;
}

// Separates a missing version from an empty one: without the attribute the feed counts as RSS 2.0,
// while version="" matches no known number and ends as unknown.
bool HasVersionAttribute(const CXmlNode* root)
{
    for (const XmlAttribute& attribute : root->Attributes) {
        if (EqualsNoCase(attribute.Name, u"version"))
            return true;
    }
    return false;
}

FeedFormat DetectRss(const CXmlNode* root)
{
    // Sites that leave the version out publish RSS 2.0; refusing them lost the whole feed.
    if (!HasVersionAttribute(root))
        return FeedFormatRss20;
    const std::u16string version = CXmlDocument::GetAttribute(root, u"version");
    if (version == u"0.91")
        return FeedFormatRss091;
    if (version == u"0.92")
        return FeedFormatRss092;
    if (version == u"0.93")
        return FeedFormatRss093;
    // A "1.0" under an "rss" root is not the RDF-based RSS 1.0, whose root is rdf:RDF, so it goes
    // to the RSS 2.0 reader. The match is exact: "2.0.1" is unknown.
    if (version == u"2.0" || version == u"2" || version == u"0.94" || version == u"1.0")
        return FeedFormatRss20;
    return FeedFormatUnknown;
}

FeedFormat DetectAtom(const CXmlNode* root)
{
    // The version is tested first, so a feed with version 0.3 stays Atom 0.3 whatever namespace it
    // declares.
    if (CXmlDocument::GetAttribute(root, u"version") == u"0.3")
        return FeedFormatAtom03;
    if (CXmlDocument::HasAttribute(root, u"xmlns", kAtom10Namespace))
        return FeedFormatAtom10;
    return FeedFormatUnknown;
}

FeedFormat DetectOpml(const CXmlDocument& document, const CXmlNode* root)
{
    // The version outranks the title: a SharpReader list marked 1.1 is reported as OPML 1.1.
    const std::u16string version = CXmlDocument::GetAttribute(root, u"version");
    if (version == u"1.0")
        return FeedFormatOpml10;
    if (version == u"1.1")
        return FeedFormatOpml11;
    const CXmlNode* title = document.GetNode(u"opml\\head\\title");
    if (title && title->Text.find(u"SharpReader") != std::u16string::npos)
        return FeedFormatSharpReaderOpml;
    // Any other version, such as 2.0, needs at least one top-level outline; an empty list is
    // accepted only as 1.0 or 1.1.
    if (document.GetNode(u"opml\\body\\outline"))
        return FeedFormatGenericOpml;
    return FeedFormatUnknown;
}

} // namespace

CFeedDocument::~CFeedDocument()
{
    Clear();
}

// Destroys the entries, so pointers to them held by a caller end here.
void CFeedDocument::Clear()
{
    SourcePath.clear();
    Format = FeedFormatUnknown;
    FormatName.clear();
    Title.clear();
    Link.clear();
    Description.clear();
    Date.clear();
    Entries.clear();
    m_address.clear();
}

FeedFormat CFeedDocument::DetectFeedFormat(const CXmlDocument& document)
{
    const CXmlNode* root = document.GetRoot();
    if (!root)
        return FeedFormatUnknown;
    if (root->Name == u"rdf:RDF")
        return DetectRdf(root);
    if (root->Name == u"rss")
        return DetectRss(root);
    if (root->Name == u"feed")
        return DetectAtom(root);
    if (root->Name == u"opml")
        return DetectOpml(document, root);
    return FeedFormatUnknown;
}

FeedFormat CFeedDocument::DetectFeedFormatOfFile(std::u16string_view path)
{
    CXmlDocument document;
    if (!document.LoadFile(path))
        return FeedFormatUnknown;
    return DetectFeedFormat(document);
}

BOOL CFeedDocument::ParseFeedFile(std::u16string_view path, std::u16string_view address)
{
    return ParseWith(path, &CFeedDocument::RunFeedReader, u"No Title: ", address);
}

BOOL CFeedDocument::ParseSearchResult(std::u16string_view path)
{
    return ParseWith(path, &CFeedDocument::RunSearchResultReader, u"No Title: ");
}

BOOL CFeedDocument::ParseSubscriptionFile(std::u16string_view path)
{
    return ParseWith(path, &CFeedDocument::RunSubscriptionReader, u"Subscription: ");
}

BOOL CFeedDocument::ParseWith(std::u16string_view path, DocumentReader reader, std::u16string_view titlePrefix,
                              std::u16string_view address)
{
    // Must come before the address is stored, since Clear empties that too. Neither argument may
    // view this document's own texts.
    Clear();
    m_address = address;
    CXmlDocument document;
    // Nothing has been read yet, so a plain FALSE leaves the document empty with an unknown
    // format.
    if (!document.LoadFile(path))
        return FALSE;
    Format = DetectFeedFormat(document);
    if (!(this->*reader)(document))
        return Fail();
    FinishTitle(titlePrefix);
    SourcePath = path;
    return TRUE;
}

BOOL CFeedDocument::RunSearchResultReader(const CXmlDocument& document)
{
    if (Format != FeedFormatRss20)
        return FALSE;
    // Has to precede ReadRss20, which checks Format to choose the search-result rules; the code
    // also stays as the document's final format.
    Format = FeedFormatSearchResult;
    ReadRss20(document);
    return TRUE;
}

BOOL CFeedDocument::RunSubscriptionReader(const CXmlDocument& document)
{
    switch (Format) {
    // As subscriptions these three share one reader; RunFeedReader instead reads 1.0 and 1.1
    // outlines as items.
    case FeedFormatOpml10:
    case FeedFormatOpml11:
    case FeedFormatGenericOpml:
        ReadGenericOpml(document);
        return TRUE;
    case FeedFormatSharpReaderOpml:
        ReadSharpReaderOpml(document);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CFeedDocument::RunFeedReader(const CXmlDocument& document)
{
    switch (Format) {
    case FeedFormatRss090: return ReadRss090(document);
    case FeedFormatRss091: return ReadRss091(document);
    case FeedFormatRss092: return ReadRss092(document);
    case FeedFormatRss093: return ReadRss093(document);
    case FeedFormatRss10: return ReadRss10(document);
    case FeedFormatRss20: return ReadRss20(document);
    case FeedFormatAtom03: return ReadAtom03(document);
    case FeedFormatAtom10: return ReadAtom10(document);
    case FeedFormatOpml10: return ReadOpml10(document);
    case FeedFormatOpml11: return ReadOpml11(document);
    case FeedFormatSharpReaderOpml: return ReadSharpReaderOpml(document);
    case FeedFormatGenericOpml: return ReadGenericOpml(document);
    default: return FALSE;
    }
}

BOOL CFeedDocument::Fail()
{
    // Saved because Clear resets it. An Atom 1.0 file given to ParseSubscriptionFile thus fails
    // with Format still FeedFormatAtom10 and no entries.
    const FeedFormat detected = Format;
    Clear();
    Format = detected;
    return FALSE;
}

void CFeedDocument::FinishTitle(std::u16string_view prefix)
{
    // Trimming first makes a title of only spaces count as missing, so it too gets the prefix and
    // a new number.
    Title = Trim(Title);
    if (Title.empty())
        Title = std::u16string(prefix) + NewIdText();
}

std::u16string CFeedDocument::NewIdText()
{
    return IntegerToText(std::int64_t(NewUniqueId()));
}
