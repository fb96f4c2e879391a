#pragma once
// CXmlDocument: the system's own lenient XML reader and small writer.
//
// It is a tag scanner, not a conforming parser: the whole file becomes one UTF-16 text,
// the scanner walks it from one "<" to the next and builds a tree of CXmlNode elements.
// Element text stays exactly as written (no character or entity references decoded, CDATA
// wrappers kept), so every consumer decodes what it reads itself (TextHelpers.h).
// Elements are found by backslash paths such as "rss\channel\item" and by walking
// children and siblings.
//
// The document keeps one copy of the loaded text. Names, texts and attributes of a node are
// views into it (or into strings the document keeps for what was written or changed), so a
// load copies no text and memory stays linear in the file size however deep the nesting.
// Nodes are owned by the document, allocated in blocks and freed with it, without recursion.
// Every view a node holds is valid as long as its document is and until the next load,
// parse or CreateRoot.

#include "platform/core/Types.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The most elements and attributes, together, a document may have. Each costs about 140
// bytes in the tree even when written in 4 ("<a/>"), so a file of nothing but empty elements
// would need 35 times its size; real feeds spend 30 bytes or more on each part, so this
// admits any feed of the download limit. A document with more fails to parse.
inline constexpr std::size_t kMaximumXmlParts = 1'000'000;

struct XmlAttribute {
    std::u16string_view Name;    // as written
    std::u16string_view Value;   // raw: quotes removed, nothing decoded
};

class CXmlDocument;
class XmlEndTagIndex;

// One element. Created and owned by its CXmlDocument.
class CXmlNode final {
public:
    CXmlNode() = default;
    CXmlNode(const CXmlNode&) = delete;
    CXmlNode& operator=(const CXmlNode&) = delete;

    // For an element with child elements: the raw text between its start tag and the first
    // following end tag with its name; empty otherwise.
    std::u16string InnerMarkup() const;
    std::u16string_view InnerMarkupView() const;

    // Set through CXmlDocument only, which keeps what they refer to.
    std::u16string_view Name;   // as in the start tag, namespace prefix included
    std::u16string_view Text;   // raw content of an element without child elements
    BOOL IsEmpty = FALSE;       // written as an empty-element tag
    std::vector<XmlAttribute> Attributes;
    std::vector<CXmlNode*> Children;
    CXmlNode* Parent = nullptr;
    CXmlNode* PrevSibling = nullptr;
    CXmlNode* NextSibling = nullptr;

private:
    friend class CXmlDocument;
    friend class XmlScanner;
    // An element whose end tag the scanner did not need to find gets its inner length when
    // it is first asked for.
    static constexpr std::size_t kEndUnknown = ~std::size_t(0);
    CXmlDocument* m_document = nullptr;
    std::size_t m_innerStart = 0;
    mutable std::size_t m_innerLength = 0;
};

class CXmlDocument {
public:
    CXmlDocument();
    virtual ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Reads, decodes and parses a file. False when it cannot be read (the tree is then left
    // as it was) or when the parse fails (what was built before the failure stays), which a
    // document of more than kMaximumXmlParts elements and attributes does.
    [[nodiscard]] BOOL LoadFile(std::u16string_view path);
    // The same for bytes already in memory: UTF-16 by its byte-order mark or pattern, an
    // encoding the XML declaration names (XmlEncoding.h), else UTF-8 when the whole input is
    // valid UTF-8, else Windows-1252.
    [[nodiscard]] BOOL LoadBytes(std::string_view bytes);
    // Parses text that is already decoded.
    [[nodiscard]] BOOL Parse(std::u16string text);

    // The decoded text of the last load or parse, which the nodes' inner markup refers to.
    std::u16string_view DecodedText() const { return m_text; }

    // The document element; null until a parse or CreateRoot.
    const CXmlNode* GetRoot() const { return m_root; }
    CXmlNode* GetRoot() { return m_root; }
    // "a\b\c": the first part must equal the root's name exactly, each further part selects
    // the first child whose name equals it ignoring letter case. Null on the first mismatch.
    const CXmlNode* GetNode(std::u16string_view path) const;
    CXmlNode* GetNode(std::u16string_view path);

    // Navigation; every node argument may be null and then gives null.
    static const CXmlNode* GetFirstChild(const CXmlNode* node);
    static const CXmlNode* GetNextSibling(const CXmlNode* node);
    static const CXmlNode* GetPreviousSibling(const CXmlNode* node);
    static const CXmlNode* GetParent(const CXmlNode* node);
    // The value of the first attribute whose name matches ignoring letter case; empty
    // when there is none or the node is null.
    static std::u16string GetAttribute(const CXmlNode* node, std::u16string_view name);
    // An attribute matching the name ignoring letter case with exactly this value.
    static BOOL HasAttribute(const CXmlNode* node, std::u16string_view name, std::u16string_view value);

    // The find cursor: FindFirst positions it on the element of a path, FindNext moves it to
    // the next element of the same name (ignoring letter case) under the same parent.
    BOOL FindFirst(std::u16string_view path);
    BOOL FindNext();
    std::u16string GetCursorAttribute(std::u16string_view name) const;
    std::u16string GetCursorText() const;

    // Writing. CreateRoot frees the tree and starts a new one. AddChild appends under
    // parent (the root when null) and returns the new node; null when there is no root.
    CXmlNode* CreateRoot(std::u16string_view name);
    CXmlNode* AddChild(std::u16string_view name, std::u16string_view text, CXmlNode* parent, BOOL isEmpty);
    // Replaces the first attribute matching ignoring letter case, or appends one.
    static BOOL SetAttribute(CXmlNode* node, std::u16string_view name, std::u16string_view value);
    // Writes the tree through CTextFile (UTF-8, CRLF). Names, values and text are written
    // as they stand. False when the file cannot be opened or stored.
    [[nodiscard]] BOOL SaveFile(std::u16string_view path, BOOL singleQuotes);
    // The serialised form of node and everything below it, as SaveFile writes it (with "\n"
    // line ends); withOwnTags FALSE leaves out the node's own start and end tag.
    static std::u16string Serialize(const CXmlNode* node, BOOL singleQuotes, BOOL withOwnTags = TRUE);

private:
    void FreeTree();
    void InvalidateCursor();
    CXmlNode* NewNode();
    // A lasting copy of text the caller gives, for the views of written or changed nodes.
    std::u16string_view Keep(std::u16string_view text);
    // The first "</name>" at or after from in the parsed text, by the end-tag index the scan
    // used (which builds its full index on demand); a document is used by one thread at a time.
    std::size_t EndTagAfter(std::u16string_view name, std::size_t from) const;
    CXmlNode* ResolvePath(std::u16string_view path, CXmlNode** lastParent, int* lastIndex) const;

    BOOL cursorInvalid = TRUE;
    CXmlNode* cursorNode = nullptr;
    CXmlNode* cursorParent = nullptr;
    int cursorIndex = -1;
    std::u16string cursorName;
    CXmlNode* m_root = nullptr;

    std::u16string m_text;                              // the one copy of the parsed text
    std::vector<std::unique_ptr<CXmlNode[]>> m_blocks;  // every node, in creation order
    std::size_t m_lastBlockSize = 0;
    std::size_t m_usedInLastBlock = 0;
    std::deque<std::u16string> m_keptTexts;             // never moved once added
    std::unique_ptr<XmlEndTagIndex> m_endTags;          // made by every parse

    friend class XmlScanner;
    friend class CXmlNode;
};

// The name of a file's first element, read from its first maximumBytes bytes alone and decoded
// as LoadFile decodes; only an XML declaration, comments, a document type and blanks may come
// before it. Empty when that start holds no such element or the file cannot be read. Lets a
// caller refuse a file of another kind without reading it whole.
std::u16string FirstElementNameOfFile(std::u16string_view path, std::size_t maximumBytes);

// Section/key/value settings in an XML file: root "ini" with version "1.0", one child per
// section, one empty child per key holding the attribute "value".
class CXmlIniFile {
public:
    CXmlIniFile() = default;
    virtual ~CXmlIniFile() = default;

    void SetFilePath(std::u16string_view path) { FilePath = path; }
    std::u16string GetValue(std::u16string_view section, std::u16string_view key,
                            std::u16string_view defaultValue) const;
    // False when no path is set, the file holds another kind of document, or it cannot be
    // written.
    [[nodiscard]] BOOL SetValue(std::u16string_view section, std::u16string_view key, std::u16string_view value);

    std::u16string FilePath;
};
