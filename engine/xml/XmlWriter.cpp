// CXmlDocument's writer (build a tree, serialise it to a file) and CXmlIniFile.

#include "engine/xml/XmlDocument.h"

#include "engine/text/TextFile.h"
#include "engine/text/TextHelpers.h"
#include "platform/core/Strings.h"

#include <algorithm>

// --- Building a tree ---------------------------------------------------------------------

CXmlNode* CXmlDocument::CreateRoot(std::u16string_view name)
{
    // Node pointers taken from an earlier tree must not be used once this has run.
    FreeTree();
    m_root = NewNode();
    m_root->Name = Keep(name);
    return m_root;
}

CXmlNode* CXmlDocument::AddChild(std::u16string_view name, std::u16string_view text, CXmlNode* parent,
                                 BOOL isEmpty)
{
    // A null parent means the root. With no root either, nothing is created and the caller gets
    // nullptr, so a tree has to exist first.
    if (!parent)
        parent = m_root;
    if (!parent)
        return nullptr;
    CXmlNode* node = NewNode();
    node->Name = Keep(name);
    node->Text = Keep(text);
    node->IsEmpty = isEmpty ? TRUE : FALSE;
    node->Parent = parent;
    // The sibling links mirror the order of Children. This runs before push_back, while back() is
    // still the previous last child; afterwards the node would be linked to itself.
    if (!parent->Children.empty()) {
        node->PrevSibling = parent->Children.back();
        node->PrevSibling->NextSibling = node;
    }
    parent->Children.push_back(node);
    return node;
}

BOOL CXmlDocument::SetAttribute(CXmlNode* node, std::u16string_view name, std::u16string_view value)
{
    if (!node)
        return FALSE;
    auto& attributes = node->Attributes;
    // Names match without regard to case: setting VERSION on a node that has version replaces the
    // value and keeps the stored spelling and position.
    auto found = std::find_if(attributes.begin(), attributes.end(),
                              [&](const XmlAttribute& attribute) { return EqualsNoCase(attribute.Name, name); });
    CXmlDocument& document = *node->m_document;
    if (found != attributes.end())
        found->Value = document.Keep(value);
    else
        attributes.push_back({document.Keep(name), document.Keep(value)});
    return TRUE;
}

// --- Serialising -------------------------------------------------------------------------

namespace {

// Names and values go out exactly as stored, so a value has to be escaped before it reaches
// SetAttribute, as CXmlIniFile::SetValue does.
void AppendStartTag(std::u16string& out, const CXmlNode& node, char16_t quote)
{
    out += u'<';
    out += node.Name;
    for (const XmlAttribute& attribute : node.Attributes) {
        out += u' ';
        out += attribute.Name;
        out += u'=';
        out += quote;
        out += attribute.Value;
        out += quote;
    }
    out += node.IsEmpty ? u"/>\n" : u">\n";
}

} // namespace

// An explicit stack instead of recursion, so a deep tree cannot exhaust the call stack.
std::u16string CXmlDocument::Serialize(const CXmlNode* node, BOOL singleQuotes, BOOL withOwnTags)
{
    std::u16string out;
    if (!node)
        return out;
    char16_t quote = singleQuotes ? u'\'' : u'"';
    struct Step {
        const CXmlNode* node;
        bool endTag;
    };
    std::vector<Step> pending{{node, false}};
    while (!pending.empty()) {
        Step step = pending.back();
        pending.pop_back();
        // Only the starting node can lose its tags; its text and its descendants, tags included,
        // are written either way.
        bool ownTags = withOwnTags || step.node != node;
        if (step.endTag) {
            out += u"</";
            out += step.node->Name;
            out += u">\n";
            continue;
        }
        if (ownTags)
            AppendStartTag(out, *step.node, quote);
        if (!step.node->Text.empty()) {
            out += step.node->Text;
            out += u'\n';
        }
        // The last step pushed is taken first, so the end tag goes below the children and the
        // children go on in reverse. For a node a with children b and c the stack holds end of a,
        // c, b: b and c are written before a is closed.
        if (ownTags && !step.node->IsEmpty)
            pending.push_back({step.node, true});
        for (auto child = step.node->Children.rbegin(); child != step.node->Children.rend(); ++child)
            pending.push_back({*child, false});
    }
    return out;
}

BOOL CXmlDocument::SaveFile(std::u16string_view path, BOOL singleQuotes)
{
    CTextFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite))
        return FALSE;
    file.WriteString(Serialize(m_root, singleQuotes));
    return file.Close() ? TRUE : FALSE;
}

// --- CXmlIniFile -------------------------------------------------------------------------

namespace {

constexpr std::u16string_view kIniRoot = u"ini";
constexpr std::u16string_view kIniVersion = u"1.0";
constexpr std::u16string_view kValueAttribute = u"value";

bool IsIniDocument(const CXmlDocument& document)
{
    const CXmlNode* root = document.GetRoot();
    return root && root->Name == kIniRoot && CXmlDocument::HasAttribute(root, u"version", kIniVersion);
}

// Compares exactly, case included, among direct children only; of duplicate keys the first one
// counts. The section must not be null.
CXmlNode* FindKey(CXmlNode* section, std::u16string_view key)
{
    for (CXmlNode* child : section->Children) {
        if (child->Name == key)
            return child;
    }
    return nullptr;
}

// Values are stored escaped (XmlEscape), so quotes, "<" and "&" in a value cannot break the
// file. The ampersand is decoded last, which makes reading the exact inverse of writing.
std::u16string DecodeIniValue(std::u16string_view stored)
{
    std::u16string value = UnescapeMarkup(std::u16string(stored));
    // A value typed as &lt; is stored as &amp;lt; and comes back as typed. Decoding the ampersand
    // first would turn it into a bare "<".
    ReplaceAll(value, u"&amp;", u"&");
    return value;
}

} // namespace

// Loads the file anew at each call, so changes made by others are seen. The default stands in for
// an empty path, a file that does not load or is no ini document, and a missing section or key.
std::u16string CXmlIniFile::GetValue(std::u16string_view section, std::u16string_view key,
                                     std::u16string_view defaultValue) const
{
    if (FilePath.empty())
        return std::u16string(defaultValue);
    CXmlDocument document;
    if (!document.LoadFile(FilePath) || !IsIniDocument(document))
        return std::u16string(defaultValue);
    CXmlNode* sectionNode = document.GetNode(std::u16string(kIniRoot) + u"\\" + std::u16string(section));
    CXmlNode* keyNode = sectionNode ? FindKey(sectionNode, key) : nullptr;
    if (!keyNode)
        return std::u16string(defaultValue);
    return DecodeIniValue(CXmlDocument::GetAttribute(keyNode, kValueAttribute));
}

BOOL CXmlIniFile::SetValue(std::u16string_view section, std::u16string_view key, std::u16string_view value)
{
    if (FilePath.empty())
        return FALSE;
    CXmlDocument document;
    // A file that does not load starts as a new tree. One that loads but has another root or
    // version is refused, so that foreign XML is not overwritten.
    if (!document.LoadFile(FilePath)) {
        CXmlDocument::SetAttribute(document.CreateRoot(kIniRoot), u"version", kIniVersion);
    } else if (!IsIniDocument(document)) {
        return FALSE;
    }
    CXmlNode* sectionNode = document.GetNode(std::u16string(kIniRoot) + u"\\" + std::u16string(section));
    // Both branches above leave a root in place, so the null parent resolves to it and the result
    // is not null. Sections get a start and an end tag, keys a single self-closed one.
    if (!sectionNode)
        sectionNode = document.AddChild(section, u"", nullptr, FALSE);
    CXmlNode* keyNode = FindKey(sectionNode, key);
    if (!keyNode)
        keyNode = document.AddChild(key, u"", sectionNode, TRUE);
    CXmlDocument::SetAttribute(keyNode, kValueAttribute, XmlEscape(std::u16string(value)));
    return document.SaveFile(FilePath, FALSE);
}
