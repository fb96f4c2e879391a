// CXmlDocument: loading, the tag scanner, path lookup, navigation and the find cursor.

#include "engine/xml/XmlDocument.h"

#include "engine/xml/XmlEncoding.h"
#include "engine/xml/XmlEndTagIndex.h"

#include "platform/core/File.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

constexpr std::size_t npos = std::u16string_view::npos;
constexpr std::u16string_view kCDataStart = u"<![CDATA[";
constexpr std::u16string_view kCommentEnd = u"-->";

// What one pass over a tag shows. The loop has no early exit, so it stays cheap for the
// short tags that make up most of a feed.
struct TagShape {
    bool hasBreakOrTab = false;
    bool hasEquals = false;   // may hold attributes
};

TagShape ShapeOf(std::u16string_view tag)
{
    TagShape shape;
    for (char16_t c : tag) {
        if (c > u'=')
            continue;
        shape.hasEquals |= c == u'=';
        shape.hasBreakOrTab |= c == u'\r' || c == u'\n' || c == u'\t';
    }
    return shape;
}

// "\r\n", "\r" and "\n" become one blank each, a tab four blanks.
std::u16string_view NormalizeBlanks(std::u16string_view tag, std::u16string& storage)
{
    std::u16string& out = storage;
    out.clear();
    out.reserve(tag.size());
    for (std::size_t i = 0; i < tag.size(); ++i) {
        char16_t c = tag[i];
        if (c == u'\r') {
            out += u' ';
            if (i + 1 < tag.size() && tag[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += u' ';
        } else if (c == u'\t') {
            out.append(4, u' ');
        } else {
            out += c;
        }
    }
    return out;
}

bool IsDeclaration(std::u16string_view tag)
{
    if (tag.empty() || (tag[0] != u'?' && tag[0] != u'!'))
        return false;
    return tag.starts_with(u"?") || tag.starts_with(u"!DOCTYPE") || tag.starts_with(u"!ATTLIST")
        || tag.starts_with(u"!ELEMENT") || tag.starts_with(u"!ENTITY");
}

// The element name of a normalised start tag: up to the first blank, without the "/" of
// an empty-element tag.
std::u16string_view ElementName(std::u16string_view normalized)
{
    std::size_t start = normalized.find_first_not_of(u' ');
    if (start == npos)
        return {};
    std::u16string_view name = normalized.substr(start);
    name = name.substr(0, name.find(u' '));
    if (name.ends_with(u'/'))
        name.remove_suffix(1);
    return name;
}

// Attributes are name="value" or name='value' with no blank after the "="; a bare word
// is not an attribute. One pass, so a long tag costs linear time. At most maximum are read;
// false when the tag holds more. The attributes are views into tag.
bool ReadAttributes(std::u16string_view tag, std::vector<XmlAttribute>& attributes, std::size_t maximum)
{
    std::size_t from = 0;
    for (std::size_t i = 0; i + 1 < tag.size(); ++i) {
        if (tag[i] != u'=' || (tag[i + 1] != u'"' && tag[i + 1] != u'\''))
            continue;
        std::size_t close = tag.find(tag[i + 1], i + 2);
        if (close == npos)
            return true;
        std::u16string_view before = tag.substr(from, i - from);
        while (!before.empty() && before.back() == u' ')
            before.remove_suffix(1);
        std::size_t blank = before.rfind(u' ');
        std::u16string_view name = blank == npos ? before : before.substr(blank + 1);
        if (!name.empty()) {
            if (attributes.size() == maximum)
                return false;
            attributes.push_back({name, tag.substr(i + 2, close - i - 2)});
        }
        from = close + 1;
        i = close;
    }
    return true;
}

// The text of an XML file's bytes: UTF-16 by its byte-order mark or pattern, an encoding the
// XML declaration names, else UTF-8 when the whole input is valid UTF-8 (strict UTF-8 accepts
// exactly the inputs whose decoded text converts back to the same bytes), else Windows-1252,
// which every byte string is. A byte-order mark is kept as a character.
std::u16string DecodeXmlBytes(std::string_view bytes)
{
    if (std::optional<std::u16string> declared = DecodeDeclaredEncoding(bytes))
        return std::move(*declared);
    std::optional<std::u16string> utf8 = FromUtf8Strict(bytes);
    if (utf8 && !utf8->empty())
        return std::move(*utf8);
    return FromWindows1252(bytes);
}

} // namespace

// Walks the document's text from one "<" to the next and builds the tree.
class XmlScanner final {
public:
    explicit XmlScanner(CXmlDocument& document)
        : m_document(document), m_text(document.m_text), m_endTags(*document.m_endTags)
    {
    }

    BOOL Run()
    {
        const BOOL parsed = Scan();
        while (!m_open.empty())
            CloseInnermost();
        return parsed;
    }

private:
    BOOL Scan()
    {
        std::size_t at = FindCharacter(m_text, u'<');
        if (at == npos)
            return FALSE;
        while (at != npos) {
            std::size_t close = FindCharacter(m_text, u'>', at);
            if (close == npos)
                return FALSE;
            std::u16string_view tag = m_text.substr(at + 1, close - at - 1);
            std::size_t commentEnd = tag.starts_with(u"!--") ? FindCommentEnd(at) : npos;
            std::size_t next;
            if (commentEnd != npos)
                next = commentEnd + kCommentEnd.size();
            else if (IsDeclaration(tag))
                next = close + 1;
            else
                next = HandleTag(tag, close);
            if (m_overBudget)
                return FALSE;
            at = FindCharacter(m_text, u'<', next);
        }
        return TRUE;
    }

    // Returns where scanning goes on.
    std::size_t HandleTag(std::u16string_view tag, std::size_t close)
    {
        const TagShape shape = ShapeOf(tag);
        std::u16string_view normalized = shape.hasBreakOrTab ? NormalizeBlanks(tag, m_normalized) : tag;
        if (ClosesOpenElement(normalized)) {
            CXmlNode* closed = CloseInnermost();
            m_parent = m_open.empty() ? nullptr : m_open.back();
            m_previous = m_open.empty() ? nullptr : closed;
            return close + 1;
        }
        // The nodes' views must outlive the scanner's buffer.
        if (shape.hasBreakOrTab)
            normalized = m_document.Keep(normalized);
        CXmlNode* node = StartElement(normalized, shape.hasEquals);
        if (tag.ends_with(u'/')) {
            node->IsEmpty = TRUE;
            return close + 1;
        }
        // Nesting is not counted: the first end tag with the name ends the content. Most
        // elements hold text alone, so the next "<" is usually that end tag.
        const std::size_t firstMarkup = FindCharacter(m_text, u'<', close + 1);
        if (firstMarkup == npos)
            return close + 1;
        if (m_endTags.IsEndTagAt(firstMarkup, node->Name)) {
            node->Text = m_text.substr(close + 1, firstMarkup - close - 1);
            return firstMarkup + 1;
        }
        std::size_t endTag = npos;
        if (!m_endTags.Exists(node->Name, firstMarkup, &endTag))
            return close + 1;
        if (m_text.substr(firstMarkup).starts_with(kCDataStart)) {
            // Text is kept exactly as written and its end tag is not scanned again.
            if (endTag == npos)
                endTag = m_endTags.FindAhead(node->Name, firstMarkup);
            node->Text = m_text.substr(close + 1, endTag - close - 1);
            return endTag + 1;
        }
        // Where the content ends is looked up when somebody asks for it.
        node->m_innerStart = close + 1;
        node->m_innerLength = endTag == npos ? CXmlNode::kEndUnknown : endTag - close - 1;
        m_open.push_back(node);
        m_childrenStart.push_back(m_children.size());
        m_parent = node;
        m_previous = nullptr;
        return close + 1;
    }

    // The children of an open element wait on one shared stack and move into the element,
    // in one allocation, when it closes.
    CXmlNode* CloseInnermost()
    {
        CXmlNode* closed = m_open.back();
        const auto first = m_children.begin() + std::ptrdiff_t(m_childrenStart.back());
        closed->Children.assign(first, m_children.end());
        m_children.erase(first, m_children.end());
        m_open.pop_back();
        m_childrenStart.pop_back();
        return closed;
    }

    bool ClosesOpenElement(std::u16string_view normalized) const
    {
        if (m_open.empty() || !normalized.starts_with(u'/'))
            return false;
        std::u16string_view name = normalized.substr(1);
        return name.substr(0, name.find(u' ')) == m_open.back()->Name;
    }

    CXmlNode* StartElement(std::u16string_view normalized, bool mayHaveAttributes)
    {
        CXmlNode* node = m_document.NewNode();
        node->Name = ElementName(normalized);
        if (m_partsLeft == 0
            || (mayHaveAttributes && !ReadAttributes(normalized, node->Attributes, m_partsLeft - 1)))
            m_overBudget = true;
        else
            m_partsLeft -= 1 + node->Attributes.size();
        node->Parent = m_parent;
        node->PrevSibling = m_previous;
        if (m_previous)
            m_previous->NextSibling = node;
        if (m_parent)
            m_children.push_back(node);
        else
            m_document.m_root = node;   // the last top-level element wins
        m_previous = node;
        return node;
    }

    // The first "-->" at or after at. An unterminated comment would otherwise make every
    // later "<!--" search to the end of the text again.
    std::size_t FindCommentEnd(std::size_t at)
    {
        bool known = m_commentSearchedFrom <= at && (m_commentEnd == npos || m_commentEnd >= at);
        if (!known) {
            m_commentSearchedFrom = at;
            m_commentEnd = m_text.find(kCommentEnd, at);
        }
        return m_commentEnd;
    }

    CXmlDocument& m_document;
    std::u16string_view m_text;
    XmlEndTagIndex& m_endTags;          // the document's, kept for its inner markups
    std::vector<CXmlNode*> m_open;      // elements whose end tag is still ahead
    std::vector<std::size_t> m_childrenStart;   // for each, where its children begin
    std::vector<CXmlNode*> m_children;          // the children of the open elements
    CXmlNode* m_parent = nullptr;
    CXmlNode* m_previous = nullptr;
    std::size_t m_commentSearchedFrom = npos;
    std::size_t m_commentEnd = npos;
    // Elements and attributes the document may still have. Each costs a fixed amount of
    // memory however short its markup, so their number, not the file size, bounds the tree.
    std::size_t m_partsLeft = kMaximumXmlParts;
    bool m_overBudget = false;
    std::u16string m_normalized;        // a tag with line breaks or tabs, rewritten
};

// --- CXmlNode ----------------------------------------------------------------------------

std::u16string_view CXmlNode::InnerMarkupView() const
{
    if (m_innerLength == 0)
        return {};
    if (m_innerLength == kEndUnknown)
        m_innerLength = m_document->EndTagAfter(Name, m_innerStart) - m_innerStart;
    return m_document->DecodedText().substr(m_innerStart, m_innerLength);
}

std::u16string CXmlNode::InnerMarkup() const
{
    return std::u16string(InnerMarkupView());
}

// --- CXmlDocument: life cycle and loading ------------------------------------------------

CXmlDocument::CXmlDocument() = default;

// Nodes are owned by a flat list, so freeing a deep tree needs no recursion.
CXmlDocument::~CXmlDocument() = default;

std::size_t CXmlDocument::EndTagAfter(std::u16string_view name, std::size_t from) const
{
    return m_endTags->Find(name, from);
}

void CXmlDocument::FreeTree()
{
    m_endTags.reset();
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_usedInLastBlock = 0;
    m_keptTexts.clear();
    m_root = nullptr;
    m_text.clear();
    m_text.shrink_to_fit();
    InvalidateCursor();
}

void CXmlDocument::InvalidateCursor()
{
    cursorInvalid = TRUE;
    cursorNode = nullptr;
    cursorParent = nullptr;
    cursorIndex = -1;
    cursorName.clear();
}

// Blocks grow from 16 nodes to 4,096, so a small document stays small and a large one
// costs one allocation per few thousand nodes.
CXmlNode* CXmlDocument::NewNode()
{
    if (m_blocks.empty() || m_usedInLastBlock == m_lastBlockSize) {
        m_lastBlockSize = std::size_t(16) << std::min<std::size_t>(m_blocks.size(), 8);
        m_blocks.push_back(std::make_unique<CXmlNode[]>(m_lastBlockSize));
        m_usedInLastBlock = 0;
    }
    CXmlNode* node = &m_blocks.back()[m_usedInLastBlock++];
    node->m_document = this;
    return node;
}

std::u16string_view CXmlDocument::Keep(std::u16string_view text)
{
    if (text.empty())
        return {};
    return m_keptTexts.emplace_back(text);
}

BOOL CXmlDocument::LoadFile(std::u16string_view path)
{
    std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes)
        return FALSE;
    return LoadBytes(*bytes);
}

BOOL CXmlDocument::LoadBytes(std::string_view bytes)
{
    return Parse(DecodeXmlBytes(bytes));
}

BOOL CXmlDocument::Parse(std::u16string text)
{
    FreeTree();
    m_text = std::move(text);
    m_endTags = std::make_unique<XmlEndTagIndex>(m_text);
    XmlScanner scanner(*this);
    return scanner.Run();
}

std::u16string FirstElementNameOfFile(std::u16string_view path, std::size_t maximumBytes)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead))
        return {};
    std::string start(maximumBytes, '\0');
    std::optional<std::size_t> got = file.Read(start.data(), start.size());
    if (!got)
        return {};
    // An even count, so a UTF-16 start is not cut inside a character.
    start.resize(*got & ~std::size_t(1));
    const std::u16string text = DecodeXmlBytes(start);
    std::u16string_view rest = text;
    for (;;) {
        const std::size_t markup = rest.find_first_not_of(u" \t\r\n\uFEFF");
        if (markup == npos || rest[markup] != u'<')
            return {};
        rest.remove_prefix(markup);
        const std::u16string_view end = rest.starts_with(u"<?") ? u"?>" : rest.starts_with(u"<!--") ? kCommentEnd
            : rest.starts_with(u"<!") ? u">" : u"";
        if (end.empty())
            break;
        const std::size_t close = rest.find(end, 2);
        if (close == npos)
            return {};
        rest.remove_prefix(close + end.size());
    }
    const std::size_t nameEnd = rest.find_first_of(u" \t\r\n/>", 1);
    if (nameEnd == npos)
        return {};
    return std::u16string(rest.substr(1, nameEnd - 1));
}

// --- Paths and navigation ----------------------------------------------------------------

CXmlNode* CXmlDocument::ResolvePath(std::u16string_view path, CXmlNode** lastParent, int* lastIndex) const
{
    if (!m_root)
        return nullptr;
    CXmlNode* node = nullptr;
    std::size_t start = 0;
    while (true) {
        std::size_t separator = path.find(u'\\', start);
        std::u16string_view part = path.substr(start, separator == npos ? npos : separator - start);
        if (part.empty())
            return nullptr;
        if (!node) {
            if (part != m_root->Name)
                return nullptr;
            node = m_root;
        } else {
            auto& children = node->Children;
            auto found = std::find_if(children.begin(), children.end(),
                                      [&](const CXmlNode* child) { return EqualsNoCase(child->Name, part); });
            if (found == children.end())
                return nullptr;
            if (lastParent)
                *lastParent = node;
            if (lastIndex)
                *lastIndex = int(found - children.begin());
            node = *found;
        }
        if (separator == npos)
            return node;
        start = separator + 1;
    }
}

const CXmlNode* CXmlDocument::GetNode(std::u16string_view path) const
{
    return ResolvePath(path, nullptr, nullptr);
}

CXmlNode* CXmlDocument::GetNode(std::u16string_view path)
{
    return ResolvePath(path, nullptr, nullptr);
}

const CXmlNode* CXmlDocument::GetFirstChild(const CXmlNode* node)
{
    if (!node || node->Children.empty())
        return nullptr;
    return node->Children.front();
}

const CXmlNode* CXmlDocument::GetNextSibling(const CXmlNode* node)
{
    return node ? node->NextSibling : nullptr;
}

const CXmlNode* CXmlDocument::GetPreviousSibling(const CXmlNode* node)
{
    return node ? node->PrevSibling : nullptr;
}

const CXmlNode* CXmlDocument::GetParent(const CXmlNode* node)
{
    return node ? node->Parent : nullptr;
}

std::u16string CXmlDocument::GetAttribute(const CXmlNode* node, std::u16string_view name)
{
    if (!node)
        return {};
    for (const XmlAttribute& attribute : node->Attributes) {
        if (EqualsNoCase(attribute.Name, name))
            return std::u16string(attribute.Value);
    }
    return {};
}

BOOL CXmlDocument::HasAttribute(const CXmlNode* node, std::u16string_view name, std::u16string_view value)
{
    if (!node)
        return FALSE;
    for (const XmlAttribute& attribute : node->Attributes) {
        if (EqualsNoCase(attribute.Name, name) && attribute.Value == value)
            return TRUE;
    }
    return FALSE;
}

// --- The find cursor ---------------------------------------------------------------------

BOOL CXmlDocument::FindFirst(std::u16string_view path)
{
    InvalidateCursor();
    CXmlNode* parent = nullptr;
    int index = -1;
    CXmlNode* node = ResolvePath(path, &parent, &index);
    if (!node)
        return FALSE;
    cursorNode = node;
    cursorParent = parent;
    cursorIndex = index;
    std::size_t separator = path.rfind(u'\\');
    cursorName = separator == npos ? path : path.substr(separator + 1);
    cursorInvalid = FALSE;
    return TRUE;
}

BOOL CXmlDocument::FindNext()
{
    if (cursorInvalid || !cursorParent)
        return FALSE;
    const auto& children = cursorParent->Children;
    for (std::size_t i = std::size_t(cursorIndex + 1); i < children.size(); ++i) {
        if (EqualsNoCase(children[i]->Name, cursorName)) {
            cursorNode = children[i];
            cursorIndex = int(i);
            return TRUE;
        }
    }
    InvalidateCursor();
    return FALSE;
}

std::u16string CXmlDocument::GetCursorAttribute(std::u16string_view name) const
{
    return cursorInvalid ? std::u16string() : GetAttribute(cursorNode, name);
}

std::u16string CXmlDocument::GetCursorText() const
{
    return cursorInvalid || !cursorNode ? std::u16string() : std::u16string(cursorNode->Text);
}
