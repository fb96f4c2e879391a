#include "platform/ui/HtmlBounds.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

// --- Reading the page as the viewer's HTML import reads it ------------------------------------
//
// Every "<" opens a tag, whatever follows it: blanks after "<" are skipped, "<!" opens a
// comment (to "-->", else to the end of the page) or a declaration (to the first ">"), "</"
// an end tag and anything else a start tag, whose name is its first word. A word ends at a
// blank, "<", "=", ">" or "/>" unless it is quoted; a quoted one runs to its closing quote,
// ">" and all. A tag runs to the first ">" after its attributes; a "/" on the way closes it.
// Names compare in lower case. Text keeps its entities as written.

// Whitespace as the reader knows it (Unicode's separators and the controls among them).
bool IsSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char16_t LowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

struct Attribute {
    std::u16string name;          // lower case
    std::u16string_view value;    // as written, entities and all
};

enum class TokenKind { Text, StartTag, EndTag, Markup };

struct Token {
    TokenKind kind = TokenKind::Text;
    std::u16string_view text;            // Text
    std::u16string name;                 // StartTag, EndTag: lower case
    std::vector<Attribute> attributes;   // StartTag
    bool closed = false;                 // StartTag: "<b/>"
    bool blankFollows = false;           // Markup: the reader skips the blanks after it
};

class TagReader final {
public:
    explicit TagReader(std::u16string_view page) : m_page(page) {}

    bool Next(Token& token)
    {
        if (m_position >= m_page.size())
            return false;
        token.attributes.clear();
        token.closed = token.blankFollows = false;
        if (m_page[m_position] != u'<') {
            const std::size_t start = m_position;
            m_position = std::min(m_page.find(u'<', start), m_page.size());
            token.kind = TokenKind::Text;
            token.text = m_page.substr(start, m_position - start);
            return true;
        }
        ++m_position;
        SkipSpace();
        if (At(u'!'))
            ReadMarkup(token);
        else if (At(u'/'))
            ReadEndTag(token);
        else
            ReadStartTag(token);
        return true;
    }

private:
    bool At(char16_t c) const { return m_position < m_page.size() && m_page[m_position] == c; }

    void SkipSpace()
    {
        while (m_position < m_page.size() && IsSpace(m_page[m_position]))
            ++m_position;
    }

    void SkipPast(char16_t c)
    {
        m_position = std::min(m_page.find(c, m_position), m_page.size() - 1) + 1;
    }

    void ReadMarkup(Token& token)
    {
        ++m_position;
        if (m_page.substr(m_position).starts_with(u"--")) {
            const std::size_t end = m_page.find(u"-->", m_position + 2);
            m_position = end == std::u16string_view::npos ? m_page.size() : end + 3;
        } else {
            SkipPast(u'>');
        }
        token.kind = TokenKind::Markup;
        token.blankFollows = m_position < m_page.size() && IsSpace(m_page[m_position]);
    }

    void ReadEndTag(Token& token)
    {
        ++m_position;
        token.kind = TokenKind::EndTag;
        token.name = Lowered(ReadWord());
        SkipPast(u'>');
    }

    void ReadStartTag(Token& token)
    {
        token.kind = TokenKind::StartTag;
        token.name = Lowered(ReadWord());
        if (m_position < m_page.size() && IsSpace(m_page[m_position]))
            ReadAttributes(token.attributes);
        while (m_position < m_page.size() && m_page[m_position] != u'>')
            token.closed = m_page[m_position++] == u'/' || token.closed;
        m_position = std::min(m_position + 1, m_page.size());
    }

    // A name without "=" counts as set to "1"; one set to nothing does not count.
    void ReadAttributes(std::vector<Attribute>& attributes)
    {
        while (m_position < m_page.size()) {
            SkipSpace();
            if (At(u'>') || At(u'/'))
                return;
            std::u16string name = Lowered(ReadWord());
            if (name.empty())
                return;
            std::u16string_view value = u"1";
            SkipSpace();
            if (At(u'=')) {
                ++m_position;
                SkipSpace();
                value = ReadWord();
            }
            if (!value.empty())
                attributes.push_back(Attribute { std::move(name), value });
        }
    }

    std::u16string_view ReadWord()
    {
        if (At(u'"') || At(u'\'')) {
            const char16_t quote = m_page[m_position++];
            const std::size_t start = m_position;
            const std::size_t end = std::min(m_page.find(quote, start), m_page.size());
            m_position = std::min(end + 1, m_page.size());
            return m_page.substr(start, end - start);
        }
        const std::size_t start = m_position;
        while (m_position < m_page.size()) {
            const char16_t c = m_page[m_position];
            const bool closing = c == u'/' && m_position + 1 < m_page.size() && m_page[m_position + 1] == u'>';
            if (c == u'>' || c == u'<' || c == u'=' || closing || IsSpace(c))
                break;
            ++m_position;
        }
        return m_page.substr(start, m_position - start);
    }

    static std::u16string Lowered(std::u16string_view word)
    {
        std::u16string lowered(word);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), LowerAscii);
        return lowered;
    }

    std::u16string_view m_page;
    std::size_t m_position = 0;
};

// --- The elements the viewer knows ------------------------------------------------------------

// The elements whose place in the tree the viewer decides by rule; all others are Other.
enum class Id : std::uint8_t {
    Other, P, Li, Ul, Ol, Dl, Dt, Dd, Table, Tr, Td, Th, Thead, Tbody, Tfoot, Caption, Body, Head, Img, Style,
};

enum Flags : unsigned {
    kBlock = 1,        // stops the search of a paragraph for the paragraph it ends
    kHidden = 2,       // never shown, nor is anything inside it
    kVoid = 4,         // ends at once
    kPartsWords = 8,   // left out, it leaves a blank
};

struct Known {
    std::u16string_view name;
    Id id;
    unsigned flags;
};

constexpr unsigned kBlockFlags = kBlock | kPartsWords;
constexpr std::array kKnown = {
    Known { u"blockquote", Id::Other, kBlockFlags }, Known { u"body", Id::Body, kBlockFlags },
    Known { u"br", Id::Other, kVoid | kPartsWords }, Known { u"caption", Id::Caption, kBlockFlags },
    Known { u"center", Id::Other, kBlockFlags }, Known { u"dd", Id::Dd, kBlockFlags },
    Known { u"div", Id::Other, kBlockFlags }, Known { u"dl", Id::Dl, kBlockFlags },
    Known { u"dt", Id::Dt, kBlockFlags }, Known { u"h1", Id::Other, kBlockFlags },
    Known { u"h2", Id::Other, kBlockFlags }, Known { u"h3", Id::Other, kBlockFlags },
    Known { u"h4", Id::Other, kBlockFlags }, Known { u"h5", Id::Other, kBlockFlags },
    Known { u"h6", Id::Other, kBlockFlags }, Known { u"head", Id::Head, kHidden },
    Known { u"hr", Id::Other, kBlockFlags | kVoid }, Known { u"img", Id::Img, kVoid | kPartsWords },
    Known { u"li", Id::Li, kBlockFlags }, Known { u"link", Id::Other, kHidden },
    Known { u"meta", Id::Other, kHidden | kVoid }, Known { u"ol", Id::Ol, kBlockFlags },
    Known { u"p", Id::P, kBlockFlags }, Known { u"pre", Id::Other, kBlockFlags },
    Known { u"qt", Id::Body, kBlockFlags }, Known { u"script", Id::Other, kHidden },
    Known { u"style", Id::Style, kHidden }, Known { u"table", Id::Table, kPartsWords },
    Known { u"tbody", Id::Tbody, kPartsWords }, Known { u"td", Id::Td, kBlockFlags },
    Known { u"tfoot", Id::Tfoot, kPartsWords }, Known { u"th", Id::Th, kBlockFlags },
    Known { u"thead", Id::Thead, kPartsWords }, Known { u"title", Id::Other, kHidden },
    Known { u"tr", Id::Tr, kPartsWords }, Known { u"ul", Id::Ul, kBlockFlags },
};

Known KnownOf(std::u16string_view name)
{
    for (const Known& known : kKnown)
        if (known.name == name)
            return known;
    return Known { name, Id::Other, 0 };
}

bool IsSection(Id id)
{
    return id == Id::Thead || id == Id::Tbody || id == Id::Tfoot;
}

// The nearest open element of each kind the placing rules look for.
enum Nearest : std::size_t { kNearestBlock, kNearestList, kNearestTable, kNearestRow, kNearestRowParent, kNearestDl, kNearestDlOrDt, kNearestKinds };

bool IsOfKind(Nearest kind, Id id, unsigned flags)
{
    switch (kind) {
    case kNearestBlock: return (flags & kBlock) != 0;
    case kNearestList: return id == Id::Ul || id == Id::Ol;
    case kNearestTable: return id == Id::Table;
    case kNearestRow: return id == Id::Tr;
    case kNearestRowParent: return id == Id::Table || IsSection(id);
    case kNearestDl: return id == Id::Dl;
    case kNearestDlOrDt: return id == Id::Dl || id == Id::Dt;
    default: return false;
    }
}

// Where a row or cell lands in its table's grid, as the viewer lays tables out: a cell takes
// the next column that no span from the rows above still holds.
struct Grid {
    struct Span {
        std::int64_t row = 0;
        std::int64_t rows = 0;
        std::int64_t columns = 0;
    };
    std::int64_t rows = 0;
    std::int64_t columns = 0;
    std::int64_t columnInRow = 0;
    std::vector<Span> spans;   // by column: the last cell placed there

    std::int64_t Cells() const { return rows * columns; }

    // The columns a cell of these spans would take, and the first of them.
    std::pair<std::int64_t, std::int64_t> Place(std::int64_t columnSpan) const
    {
        std::int64_t column = columnInRow;
        const std::int64_t row = rows - 1;
        while (column < std::int64_t(spans.size()) && spans[std::size_t(column)].row + spans[std::size_t(column)].rows > row)
            column += spans[std::size_t(column)].columns;
        return { column, column + columnSpan };
    }
};

// Cells span at most what the viewer allows; a rewritten span keeps the grid as counted.
constexpr std::int64_t kMaximumColumnSpan = 20480;
constexpr std::int64_t kMaximumRowSpan = 65534;

// A whole number as the viewer reads one (blanks around it, a sign) within [1, maximum], or 0
// when it reads none.
std::int64_t SpanValue(std::u16string_view text, std::int64_t maximum)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 10)
        return 0;
    std::int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c - u'0');
    }
    if (value > 0x7FFFFFFF)
        return 0;
    return std::clamp<std::int64_t>(negative ? -value : value, 1, maximum);
}

// --- Building the tree under the budget --------------------------------------------------------

// An element as the viewer's reader places it, kept or left out. Small, as a hostile page opens
// a hundred thousand of them inside each other.
struct Open {
    std::uint32_t name = 0;         // in PageBuilder::m_names
    Id id = Id::Other;
    std::uint8_t flags = 0;
    bool kept = true;
    bool silent = false;            // left out and hidden: nothing inside it is written
    bool styleText = false;         // what is written inside it lands in a style sheet
    std::uint32_t depth = 0;
    std::uint32_t tables = 0;       // tables on the way from the root, this one included
    std::uint32_t items = 0;        // a list's items (the root's: items outside any list)
    std::uint32_t grid = 0;         // a kept table's, in PageBuilder::m_grids (0: none)
    std::array<std::uint32_t, kNearestKinds> nearest {};   // 0: none (the root)
};

struct StartTag {
    std::u16string name;
    Known known;
    std::vector<Attribute> attributes;
    std::int64_t columnSpan = 1;
    std::int64_t rowSpan = 1;
};

class PageBuilder final {
public:
    PageBuilder(std::u16string_view page, const HtmlPageShape& budget) : m_page(page), m_budget(budget)
    {
        m_open.reserve(page.size() / 8);
        m_open.emplace_back();   // the root
        m_names.emplace_back();
        m_openNames.push_back(0);
        m_grids.emplace_back();
        m_out.reserve(page.size() + page.size() / 8);
    }

    void Run()
    {
        TagReader reader(m_page);
        Token token;
        while (reader.Next(token)) {
            switch (token.kind) {
            case TokenKind::Text: WriteText(token.text); break;
            case TokenKind::Markup: WriteMarkup(token.blankFollows); break;
            case TokenKind::EndTag: End(token.name); break;
            case TokenKind::StartTag: Start(token); break;
            }
        }
        while (m_open.size() > 1)
            Close();
    }

    std::u16string TakePage() { return std::move(m_out); }
    const HtmlPageShape& Shape() const { return m_shape; }

private:
    const Open& Top() const { return m_open.back(); }

    // A style sheet counts against the budget (each rule is matched against every element),
    // the text of elements left out inside it included; what does not fit is left out.
    void WriteText(std::u16string_view text)
    {
        if (Top().silent)
            return;
        if (Top().styleText) {
            if (m_shape.styleText + text.size() > m_budget.styleText)
                return;
            m_shape.styleText += text.size();
        }
        if (m_markupBeforeBlank && !text.empty() && IsSpace(text.front()))
            m_out += u"<!---->";
        m_markupBeforeBlank = false;
        m_out += text;
    }

    // Only an empty comment is written, where the reader would skip the blanks after it: before
    // the text that follows, if that is written and starts with them.
    void WriteMarkup(bool blankFollows)
    {
        m_markupBeforeBlank = blankFollows && !Top().silent;
    }

    // An end tag ends the innermost open element of its name with all inside it, and nothing
    // when none is open.
    void End(const std::u16string& endName)
    {
        if (endName.empty())
            return;
        auto found = m_nameIndex.find(SafeName(endName));
        if (found == m_nameIndex.end() || m_openNames[found->second] == 0)
            return;
        while (m_open.back().name != found->second)
            Close();
        Close();
    }

    void Start(const Token& token)
    {
        if (token.name.empty())
            return;
        StartTag tag { SafeName(token.name), KnownOf(token.name), token.attributes };
        ReadSpans(tag);
        std::size_t parent = PlaceImpliedParents(tag.known.id);
        parent = ParentOf(tag.known.id, parent);
        CloseAbove(parent);
        const bool closesAtOnce = (tag.known.flags & kVoid) != 0 || token.closed;
        Push(tag, closesAtOnce);
    }

    void ReadSpans(StartTag& tag)
    {
        if (tag.known.id != Id::Td && tag.known.id != Id::Th)
            return;
        // A value the viewer cannot read leaves the one before it.
        for (const Attribute& attribute : tag.attributes) {
            const bool columns = attribute.name == u"colspan";
            if (!columns && attribute.name != u"rowspan")
                continue;
            std::int64_t& span = columns ? tag.columnSpan : tag.rowSpan;
            const std::int64_t value = SpanValue(attribute.value, columns ? kMaximumColumnSpan : kMaximumRowSpan);
            if (value != 0)
                span = value;
        }
    }

    // A cell outside any row gets a table and a row of its own, and a row outside any table a
    // table, placed where the cell or row stands.
    std::size_t PlaceImpliedParents(Id id)
    {
        const std::size_t top = m_open.size() - 1;
        const bool cellWithoutRow = (id == Id::Td || id == Id::Th) && Top().nearest[kNearestRow] == 0;
        const bool rowWithoutTable = id == Id::Tr && Top().nearest[kNearestTable] == 0;
        if (!cellWithoutRow && !rowWithoutTable)
            return top;
        Push(StartTag { u"table", KnownOf(u"table"), {} }, false);
        if (cellWithoutRow)
            Push(StartTag { u"tr", KnownOf(u"tr"), {} }, false);
        return m_open.size() - 1;
    }

    // The open element the new one goes into, as the viewer's reader decides: a paragraph ends
    // the paragraph that holds it through inline elements only, an item or paragraph is no
    // child of its own kind, and table parts and definitions go into their own containers.
    std::size_t ParentOf(Id id, std::size_t parent) const
    {
        if (id == Id::P) {
            const std::size_t block = m_open[parent].nearest[kNearestBlock];
            if (block != 0 && m_open[block].id == Id::P)
                parent = block;
        }
        if ((id == Id::P || id == Id::Li) && m_open[parent].id == id)
            parent = ParentIndex(parent);
        switch (id) {
        case Id::Td:
        case Id::Th: return m_open[parent].nearest[kNearestRow];
        case Id::Tr: return m_open[parent].nearest[kNearestRowParent];
        case Id::Thead:
        case Id::Tbody:
        case Id::Tfoot:
        case Id::Caption: return m_open[parent].nearest[kNearestTable];
        case Id::Dt: return m_open[parent].nearest[kNearestDl];
        case Id::Dd: return m_open[parent].nearest[kNearestDlOrDt];
        case Id::Body:
            while (parent != 0 && m_open[parent].id == Id::Head)
                parent = ParentIndex(parent);
            return parent;
        default: return parent;
        }
    }

    static std::size_t ParentIndex(std::size_t index) { return index == 0 ? 0 : index - 1; }

    std::uint32_t NameIndex(const std::u16string& name)
    {
        auto [found, added] = m_nameIndex.try_emplace(name, std::uint32_t(m_names.size()));
        if (added) {
            m_names.push_back(name);
            m_openNames.push_back(0);
        }
        return found->second;
    }

    void CloseAbove(std::size_t parent)
    {
        while (m_open.size() - 1 > parent)
            Close();
    }

    void Push(StartTag tag, bool closesAtOnce)
    {
        const std::size_t parentIndex = m_open.size() - 1;
        Open element;
        element.name = NameIndex(tag.name);
        element.id = tag.known.id;
        element.flags = tag.known.flags;
        element.depth = Top().depth + 1;
        element.tables = Top().tables + (tag.known.id == Id::Table);
        for (std::size_t kind = 0; kind < kNearestKinds; ++kind)
            element.nearest[kind] = IsOfKind(Nearest(kind), element.id, element.flags) ? std::uint32_t(parentIndex + 1) : Top().nearest[kind];
        element.kept = Top().kept && Admit(element, tag);
        element.silent = Top().silent || (!element.kept && (element.flags & kHidden) != 0);
        element.styleText = element.kept ? element.id == Id::Style : Top().styleText;
        if (element.id == Id::Table && element.kept) {
            element.grid = std::uint32_t(m_grids.size());
            m_grids.emplace_back();
        }
        if (element.kept)
            WriteStartTag(tag);
        else if ((element.flags & kPartsWords) != 0)
            WriteText(u" ");
        ++m_openNames[element.name];
        m_open.push_back(std::move(element));
        if (closesAtOnce)
            Close();
    }

    // Whether the element fits the budget, counting it when it does.
    bool Admit(const Open& element, StartTag& tag)
    {
        if (element.depth > m_budget.depth || m_shape.elements >= m_budget.elements)
            return false;
        if (element.tables > m_budget.tableNesting)
            return false;
        if (element.id == Id::Img && m_shape.images >= m_budget.images)
            return false;
        if (element.id == Id::Li && m_open[Top().nearest[kNearestList]].items >= m_budget.listItems)
            return false;
        if ((element.id == Id::Tr || element.id == Id::Td || element.id == Id::Th) && !AdmitToGrid(element.id, tag))
            return false;
        if (element.id == Id::Li)
            m_shape.listItems = std::max<std::size_t>(m_shape.listItems, ++m_open[Top().nearest[kNearestList]].items);
        m_shape.images += element.id == Id::Img;
        ++m_shape.elements;
        m_shape.depth = std::max<std::size_t>(m_shape.depth, element.depth);
        m_shape.tableNesting = std::max<std::size_t>(m_shape.tableNesting, element.tables);
        return true;
    }

    // The table whose grid a row or cell joins: a row's parent is a table or a section of one, a
    // cell's parent a row.
    Grid* GridOf(Id id)
    {
        std::size_t holder = m_open.size() - 1;
        if (id != Id::Tr)
            holder = ParentIndex(holder);
        if (holder != 0 && IsSection(m_open[holder].id))
            holder = ParentIndex(holder);
        return holder != 0 && m_open[holder].grid != 0 ? &m_grids[m_open[holder].grid] : nullptr;
    }

    bool AdmitToGrid(Id id, StartTag& tag)
    {
        Grid* grid = GridOf(id);
        if (!grid)
            return true;
        if (id == Id::Tr) {
            if (GridCells() + grid->columns > std::int64_t(m_budget.tableCells))
                return false;
            ++grid->rows;
            grid->columnInRow = 0;
            m_gridCells += grid->columns;
            m_shape.tableCells = std::size_t(m_gridCells);
            return true;
        }
        // A cell too wide or too tall for the budget spans one column and row where that fits:
        // a row's first cell left out would take its words out of sight.
        if (!FitsGrid(*grid, tag.columnSpan)) {
            if (!FitsGrid(*grid, 1))
                return false;
            tag.columnSpan = tag.rowSpan = 1;
        }
        const auto [first, end] = grid->Place(tag.columnSpan);
        const std::int64_t columns = std::max(grid->columns, end);
        const std::int64_t added = grid->rows * (columns - grid->columns);
        m_gridCells += added;
        grid->columns = columns;
        grid->columnInRow = end;
        grid->spans.resize(std::size_t(columns));
        for (std::int64_t column = first; column < end; ++column)
            grid->spans[std::size_t(column)] = Grid::Span { grid->rows - 1, tag.rowSpan, tag.columnSpan };
        m_shape.tableCells = std::size_t(m_gridCells);
        return true;
    }

    std::int64_t GridCells() const { return m_gridCells; }

    bool FitsGrid(const Grid& grid, std::int64_t columnSpan) const
    {
        const std::int64_t columns = std::max(grid.columns, grid.Place(columnSpan).second);
        return GridCells() + grid.rows * (columns - grid.columns) <= std::int64_t(m_budget.tableCells);
    }

    // The blank that stands for an element left out is text of the element around it.
    void Close()
    {
        const Open& element = m_open.back();
        const bool closeTag = element.kept && (element.flags & kVoid) == 0;
        const bool blank = !element.kept && (element.flags & (kPartsWords | kVoid)) == kPartsWords;
        if (closeTag) {
            m_markupBeforeBlank = false;
            m_out += u"</" + m_names[element.name] + u">";
        }
        --m_openNames[element.name];
        m_open.pop_back();
        if (blank)
            WriteText(u" ");
    }

    void WriteStartTag(const StartTag& tag)
    {
        m_markupBeforeBlank = false;
        m_out += u'<';
        m_out += tag.name;
        for (const Attribute& attribute : tag.attributes)
            WriteAttribute(tag, attribute);
        m_out += u'>';
    }

    // Spans are written as counted; names the reader might read otherwise are left out. Values
    // are quoted, with no "<" or ">" in them, so that a tag ends at its only ">".
    void WriteAttribute(const StartTag& tag, const Attribute& attribute)
    {
        if (SafeName(attribute.name) != attribute.name)
            return;
        const bool span = (tag.known.id == Id::Td || tag.known.id == Id::Th) && (attribute.name == u"colspan" || attribute.name == u"rowspan");
        if (span && attribute.name == u"colspan" && &attribute != LastOf(tag, u"colspan"))
            return;
        if (span && attribute.name == u"rowspan" && &attribute != LastOf(tag, u"rowspan"))
            return;
        m_out += u' ';
        m_out += attribute.name;
        m_out += u"=\"";
        if (span) {
            const std::int64_t value = attribute.name == u"colspan" ? tag.columnSpan : tag.rowSpan;
            m_out += NumberText(value);
        } else {
            for (char16_t c : attribute.value) {
                if (c == u'"')
                    m_out += u"&quot;";
                else if (c == u'<')
                    m_out += u"&lt;";
                else if (c == u'>')
                    m_out += u"&gt;";
                else
                    m_out += c;
            }
        }
        m_out += u'"';
    }

    static const Attribute* LastOf(const StartTag& tag, std::u16string_view name)
    {
        const Attribute* last = nullptr;
        for (const Attribute& attribute : tag.attributes)
            if (attribute.name == name)
                last = &attribute;
        return last;
    }

    static std::u16string NumberText(std::int64_t value)
    {
        std::u16string digits;
        do {
            digits.insert(digits.begin(), char16_t(u'0' + value % 10));
            value /= 10;
        } while (value > 0);
        return digits;
    }

    // A name as written out: letters, digits and "-_.:" stay, anything else becomes "-", so the
    // reader reads back the name that was counted.
    static std::u16string SafeName(std::u16string_view name)
    {
        std::u16string safe(name);
        for (char16_t& c : safe) {
            const bool plain = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'.' || c == u':';
            if (!plain)
                c = u'-';
        }
        return safe;
    }

    std::u16string_view m_page;
    const HtmlPageShape m_budget;
    HtmlPageShape m_shape;
    std::vector<Open> m_open;                                    // from the root to the innermost
    std::vector<std::u16string> m_names;                         // every name seen
    std::unordered_map<std::u16string, std::uint32_t> m_nameIndex;
    std::vector<std::uint32_t> m_openNames;                      // open elements by name
    std::vector<Grid> m_grids;                                   // the kept tables'
    std::int64_t m_gridCells = 0;
    bool m_markupBeforeBlank = false;
    std::u16string m_out;
};

} // namespace

bool FitsHtmlPageBudget(const HtmlPageShape& shape, const HtmlPageShape& budget)
{
    return shape.depth <= budget.depth && shape.elements <= budget.elements && shape.listItems <= budget.listItems
        && shape.tableCells <= budget.tableCells && shape.tableNesting <= budget.tableNesting
        && shape.images <= budget.images && shape.styleText <= budget.styleText;
}

std::u16string BoundHtmlPage(std::u16string_view page, const HtmlPageShape& budget)
{
    PageBuilder builder(page, budget);
    builder.Run();
    return builder.TakePage();
}

HtmlPageShape MeasureHtmlPage(std::u16string_view page)
{
    PageBuilder builder(page, kHtmlPageUnbounded);
    builder.Run();
    return builder.Shape();
}
