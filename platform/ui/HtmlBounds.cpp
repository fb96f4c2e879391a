#include "platform/ui/HtmlBounds.h"

#include "platform/core/Strings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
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

std::u16string Lowered(std::u16string_view text)
{
    std::u16string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), LowerAscii);
    return lowered;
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
    // Attributes past the most an element may keep are read past, not kept.
    TagReader(std::u16string_view page, std::size_t mostAttributes) : m_page(page), m_mostAttributes(mostAttributes) {}

    std::size_t Position() const { return m_position; }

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
            const std::u16string_view name = ReadWord();
            if (name.empty())
                return;
            std::u16string_view value = u"1";
            SkipSpace();
            if (At(u'=')) {
                ++m_position;
                SkipSpace();
                value = ReadWord();
            }
            if (!value.empty() && attributes.size() < m_mostAttributes)
                attributes.push_back(Attribute { Lowered(name), value });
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

    std::u16string_view m_page;
    const std::size_t m_mostAttributes;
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
enum Nearest : std::size_t {
    kNearestBlock, kNearestList, kNearestTable, kNearestRow, kNearestRowParent, kNearestCell, kNearestDl, kNearestDlOrDt, kNearestKinds
};

bool IsOfKind(Nearest kind, Id id, unsigned flags)
{
    switch (kind) {
    case kNearestBlock: return (flags & kBlock) != 0;
    case kNearestList: return id == Id::Ul || id == Id::Ol;
    case kNearestTable: return id == Id::Table;
    case kNearestRow: return id == Id::Tr;
    case kNearestRowParent: return id == Id::Table || IsSection(id);
    case kNearestCell: return id == Id::Td || id == Id::Th;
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
    std::int64_t weight = 1;   // what a cell costs: three times over for each table around this one
    std::int64_t columnInRow = 0;
    bool rowFull = false;      // a cell of the row was refused: so is every later one
    std::vector<Span> spans;   // by column: the last cell placed there

    std::int64_t Cells() const { return rows * columns; }

    // Whether a cell of a row above still holds the column in the last row.
    bool Held(std::int64_t column) const
    {
        return column < std::int64_t(spans.size()) && spans[std::size_t(column)].row + spans[std::size_t(column)].rows > rows - 1;
    }

    // The first column a cell of this span takes and the one past its last. It stops before a
    // column a cell above still holds: the viewer merges no cells that overlap, so its walk
    // through the cells would miss the row's later cells, whose words (and tables) would then
    // land in the cell before.
    std::pair<std::int64_t, std::int64_t> Place(std::int64_t columnSpan, std::size_t& steps) const
    {
        std::int64_t column = columnInRow;
        while (Held(column)) {
            column += spans[std::size_t(column)].columns;
            ++steps;
        }
        const std::int64_t known = std::min(column + columnSpan, std::int64_t(spans.size()));
        std::int64_t end = column + 1;
        for (; end < known && !Held(end); ++end)
            ++steps;
        return { column, end >= known ? column + columnSpan : end };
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


// --- Formats the viewer tells apart ------------------------------------------------------------
//
// The viewer keeps each distinct character or block format once and finds a new one's twin by
// comparing it with the formats before it; values it cannot hash (lists of anchor names, of
// font families) make that a walk through all of them. So every value that makes a format of
// its own is counted once a page, and past the budget the attribute that would add one is left
// out (its element and text stay).
class DistinctFormats final {
public:
    DistinctFormats(const HtmlPageShape& budget, HtmlPageShape& shape) : m_budget(budget), m_shape(shape) {}

    // Whether a format made by this value fits: one met before always does. `kind` tells apart
    // what the value is of ("name", "href", "title", "family").
    [[nodiscard]] bool Fits(std::u16string_view kind, std::u16string_view value) const
    {
        return m_shape.formats < m_budget.formats || m_values.contains(Key(kind, value));
    }

    // Counts the value, once written out.
    void Add(std::u16string_view kind, std::u16string_view value)
    {
        // The style's font-family lists count into the same dimension.
        m_shape.formats += m_values.insert(Key(kind, value)).second;
    }

private:
    static std::u16string Key(std::u16string_view kind, std::u16string_view value)
    {
        std::u16string key(kind);
        key += u'\0';
        key += value;
        return key;
    }

    const HtmlPageShape& m_budget;
    HtmlPageShape& m_shape;
    std::unordered_set<std::u16string> m_values;
};

// --- Style: sheets, style attributes, fonts and lengths ---------------------------------------
//
// The viewer matches a page's style rules against every element, and again against each of its
// ancestors for the properties it inherits, looks every new font family up among the machine's
// fonts, and adds lengths up down the page in a number that overflows past a few tens of
// millions of pixels. So sheets are rewritten rule by rule, each priced by the matching it
// makes on this page (the page's elements counted by a first pass), and every declaration is
// written out again clean, its lengths left as written unless they pass what the page can
// lay out, and left out when its font or its lengths do not fit.

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The characters of an attribute's value that looking at its element covers (real pages' classes
// are shorter).
constexpr std::size_t kAttributeTextLookedAtOnce = 64;

// What the viewer's style matching meets on the page: its kept elements by name, id and class,
// counted by a first pass before the sheets (which stand before the elements) are written.
struct StyleCensus {
    struct Count {
        std::size_t elements = 0;
        // Each element once, and once more for each element inside it: the viewer matches the
        // rules against an element for itself and again for each element inside it, for the
        // properties those inherit.
        std::size_t weight = 0;
    };
    std::unordered_map<std::u16string, Count> names;   // lower case
    std::unordered_map<std::u16string, Count> ids;
    std::unordered_map<std::u16string, Count> classes;
    // Characters of each attribute's values by its name (lower case) past the first
    // kAttributeTextLookedAtOnce: the viewer looks through the value for each attribute
    // selector (a class is one) it tries on the element, and the look at the element covers a
    // short value (measured: a page's class of 2,600 characters around 2,000 elements costs
    // far less than once for each of them).
    std::unordered_map<std::u16string, std::size_t> attributeText;
    Count all;
    std::size_t depth = 0;    // the deepest element
    std::size_t widest = 0;   // the most children of one element
    std::size_t text = 0;     // characters of text
    std::size_t elements = 0; // all of them, each line end of preformatted text among them
    std::size_t lineEnds = 0; // in the text shown, preformatted or not

    static Count Of(const std::unordered_map<std::u16string, Count>& counts, const std::u16string& key)
    {
        const auto found = counts.find(key);
        return found == counts.end() ? Count {} : found->second;
    }
};

// What writing a style adds to the page's budget, counted before it is known to fit.
struct StyleCost {
    std::vector<std::u16string> families;   // not named before on the page
    std::vector<std::u16string> familyLists;
    std::size_t lengths = 0;                // pixels
    std::size_t longest = 0;                // pixels down the page or of lines
    std::size_t widest = 0;                 // pixels across
};

// How the viewer lays a property's lengths out.
enum class LengthKind {
    Unused,    // not a length the viewer lays anything out by (top, flex-basis, a colour)
    Across,    // widths and indents: they shape a line, and add up nowhere
    Down,      // heights, margins, paddings, borders: they add up down the page
    OfLines,   // font sizes, line heights and spacing: they count once per line of their text
};

// An image's width attribute, which counts down the page.
constexpr std::u16string_view kImageWidth = u"image width";

LengthKind LengthKindOf(std::u16string_view property)
{
    static constexpr std::u16string_view kAcross[] = { u"width", u"min-width", u"max-width", u"text-indent", u"margin-left",
        u"margin-right", u"padding-left", u"padding-right", u"hspace" };
    static constexpr std::u16string_view kDown[] = { kImageWidth, u"height", u"min-height", u"max-height", u"margin", u"margin-top",
        u"margin-bottom", u"padding", u"padding-top", u"padding-bottom", u"vspace", u"size", u"cellpadding", u"cellspacing",
        u"border-spacing" };
    static constexpr std::u16string_view kOfLines[] = { u"font-size", u"font", u"line-height", u"letter-spacing", u"word-spacing" };
    const auto in = [&](const auto& names) { return std::find(std::begin(names), std::end(names), property) != std::end(names); };
    if (in(kAcross))
        return LengthKind::Across;
    if (in(kOfLines))
        return LengthKind::OfLines;
    if (in(kDown) || property.starts_with(u"border") || property.starts_with(u"-qt-"))
        return LengthKind::Down;
    return LengthKind::Unused;
}

// Where the layout's numbers run out: a page laid out taller than about 2^23 pixels is laid
// out again and again for good. Lengths are held to half of that, and counted against the
// budget of lengths added up, which is sixteen times stricter.
constexpr double kTallestPageInLengths = 16;
// The narrowest line the item pane lays text out in, and a letter's width for a font's size.
constexpr double kNarrowestLine = 240;
constexpr double kLetterWidth = 0.6;
// The most a line height in proportion to its font (150%, 1.5, 1.5em) may make a line of the
// font's size: fonts are held as if every line were this tall, since the two multiply.
constexpr double kTallestLineOfAFont = 3;
constexpr double kDefaultFontSize = 16;

// The largest length in pixels a property may give where the page holds this much text and
// this many elements (each may start a line). Sizes
// of lines and spacing count once per line of the text they apply to: they are held so that
// all of the page's text at that size stays within the tallest page, one line for each of
// the most elements and the rest as wrapped lines; spacing leaves at least two letters on a
// line. A table's padding and spacing count once
// per row of the largest grid.
double LargestPixels(std::u16string_view property, LengthKind kind, double text, double lines, const HtmlPageShape& budget)
{
    const double largest = double(kind == LengthKind::Across ? budget.width : budget.length);
    const double tallest = kTallestPageInLengths * double(budget.lengths);
    lines = std::max(lines, 1.0);
    double pixels = largest;
    if (property == u"font-size" || property == u"font") {
        // (lines + text * letter * size / narrowest) * line * size <= tallest, solved for size
        const double a = text * kLetterWidth * kTallestLineOfAFont / kNarrowestLine;
        const double b = lines * kTallestLineOfAFont;
        pixels = a > 0 ? (std::sqrt(b * b + 4 * a * tallest) - b) / (2 * a) : tallest / b;
    } else if (property == u"line-height") {
        // spacing may leave as few as two letters on a line
        pixels = tallest / (lines + text / 2);
    } else if (property == u"letter-spacing" || property == u"word-spacing") {
        pixels = kNarrowestLine / 2 - kLetterWidth * kDefaultFontSize;
    } else if (property == u"cellpadding" || property == u"cellspacing" || property == u"border") {
        pixels = tallest / (2 * double(budget.tableCells));
    }
    return std::min(pixels, largest);
}

// Pixels in one of the unit, or 0 where the number is no length (a colour's, a weight's).
// Sizes that compound down nested elements (em, %) count as a generous font's.
double PixelsPerUnit(std::u16string_view unit, std::u16string_view property)
{
    if (unit.empty()) {
        if (property.find(u"color") != std::u16string_view::npos || property == u"font-weight" || property == u"z-index")
            return 0;
        return property == u"line-height" || property.starts_with(u"-qt-") ? 16 : 1;
    }
    struct Unit {
        std::u16string_view name;
        double pixels;
    };
    const bool ofTheFont = property == u"font-size" || property == u"line-height";
    if (unit == u"%" && ofTheFont)
        return 0.16;
    static constexpr Unit kUnits[] = { { u"px", 1 }, { u"pt", 4.0 / 3 }, { u"pc", 16 }, { u"in", 96 }, { u"cm", 37.8 },
        { u"mm", 3.78 }, { u"q", 0.95 }, { u"em", 16 }, { u"rem", 16 }, { u"ex", 8 }, { u"ch", 8 }, { u"%", 2.56 } };
    for (const Unit& known : kUnits)
        if (known.name == unit)
            return known.pixels;
    return 16;
}

std::u16string_view Trimmed(std::u16string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::u16string WholeNumberText(std::uint64_t value)
{
    std::u16string digits;
    do {
        digits.insert(digits.begin(), char16_t(u'0' + value % 10));
        value /= 10;
    } while (value > 0);
    return digits;
}

// Style text with the entities decoded that could spell what the style is read for (numbers,
// names, quotes, the signs of its syntax): the viewer decodes them before it reads the style.
std::u16string DecodedStyle(std::u16string_view text)
{
    static constexpr std::pair<std::u16string_view, char16_t> kNamed[] = {
        { u"quot", u'"' }, { u"amp", u'&' }, { u"lt", u'<' }, { u"gt", u'>' }, { u"apos", u'\'' } };
    std::u16string decoded;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != u'&') {
            decoded += text[at];
            continue;
        }
        std::size_t end = at + 1;
        while (end < text.size() && end - at < 12 && (IsAsciiLetter(text[end]) || IsDigit(text[end]) || text[end] == u'#'))
            ++end;
        const std::u16string_view name = text.substr(at + 1, end - at - 1);
        const std::size_t past = end < text.size() && text[end] == u';' ? end + 1 : end;
        char32_t value = 0;
        if (name.size() > 1 && name[0] == u'#') {
            const bool hex = name[1] == u'x' || name[1] == u'X';
            for (char16_t c : name.substr(hex ? 2 : 1)) {
                const int digit = IsDigit(c) ? c - u'0' : hex && IsAsciiLetter(c) && LowerAscii(c) <= u'f' ? LowerAscii(c) - u'a' + 10 : -1;
                value = digit < 0 ? 0xFFFD : std::min<char32_t>(value * (hex ? 16 : 10) + char32_t(digit), 0x110000);
            }
            value = value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ? 0xFFFD : value;
        } else {
            for (const auto& [known, c] : kNamed)
                if (known == name)
                    value = c;
        }
        if (value == 0) {
            decoded += u'&';
            continue;
        }
        if (value >= 0x10000) {
            decoded += char16_t(0xD800 + ((value - 0x10000) >> 10));
            decoded += char16_t(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            decoded += char16_t(value);
        }
        at = past - 1;
    }
    return decoded;
}

// The index past a string or comment that starts at `at` in style text, or `at` itself.
std::size_t PastStringOrComment(std::u16string_view text, std::size_t at)
{
    if (text[at] == u'"' || text[at] == u'\'') {
        const std::size_t end = text.find(text[at], at + 1);
        return end == std::u16string_view::npos ? text.size() : end + 1;
    }
    if (text.substr(at).starts_with(u"/*")) {
        const std::size_t end = text.find(u"*/", at + 2);
        return end == std::u16string_view::npos ? text.size() : end + 2;
    }
    return at;
}

// A selector as the viewer matches it: the rules of a sheet are filed by the id, else the name,
// of the element a selector picks (its last part), and each is tried on the elements of that
// id or name, or on every element where it names neither. Where the last part matches, each
// step to another element is walked: a descendant step up through the ancestors, a child step
// to the parent, a sibling step to the one before, which the viewer finds by looking through
// the parent's children (and an indirect one through all siblings before).
struct SelectorWalk {
    std::u16string name;                  // the last part's: lower case, "" for any
    std::u16string id;
    std::vector<std::u16string> classes;
    std::vector<std::u16string> attributes;   // of every part: "class" for each class
    bool descendant = false;
    std::size_t children = 0;
    std::size_t adjacent = 0;
    std::size_t siblings = 0;
};

// What the viewer's reader of sheets reads no further than.
constexpr std::u16string_view kSheetStop = u"@media (stop){}";

class StyleWriter final {
public:
    // `census`: the page's elements, or nullptr where they are not known yet (every rule is
    // then priced as if it met the most the budget lets through).
    StyleWriter(const HtmlPageShape& budget, HtmlPageShape& shape, std::size_t& steps, const StyleCensus* census, std::size_t pageLength)
        : m_budget(budget), m_shape(shape), m_steps(steps), m_census(census),
          m_text(double(census ? census->text : std::min(budget.text, pageLength))),
          m_lines(double(census ? census->elements : std::min(budget.elements, pageLength))),
          m_lineEndsFit(census && census->elements + census->lineEnds <= budget.elements)
    {
    }

    // "name:value;..." written out clean: each declaration that fits, its lengths cut where
    // they pass what the page can lay out.
    std::u16string Declarations(std::u16string_view text, StyleCost& cost)
    {
        std::u16string written;
        std::u16string declaration;
        std::size_t parentheses = 0;   // a ";" inside them ("url(data:image/png;base64,...)") ends nothing
        for (std::size_t at = 0; at <= text.size(); ++at) {
            ++m_steps;
            if (at == text.size() || (text[at] == u';' && parentheses == 0)) {
                AddDeclaration(declaration, written, cost);
                declaration.clear();
                parentheses = 0;
                continue;
            }
            parentheses += text[at] == u'(';
            parentheses -= text[at] == u')' && parentheses > 0;
            const std::size_t past = PastStringOrComment(text, at);
            if (past != at) {
                if (text[at] != u'/')
                    AddString(text.substr(at, past - at), declaration);
                else
                    declaration += u' ';
                m_steps += past - at;
                at = past - 1;
                continue;
            }
            AddPlain(text[at], declaration);
        }
        return written;
    }

    // A string stays quoted as written, but for what would end it or the sheet early.
    static void AddString(std::u16string_view string, std::u16string& declaration)
    {
        const char16_t quote = string.front();
        declaration += quote;
        for (char16_t c : string.substr(1, string.size() > 1 && string.back() == quote ? string.size() - 2 : string.size() - 1)) {
            if (c != u'\\' && c != u'<' && c != u'>' && c != u'\n' && c != u'\r' && c != u'\f')
                declaration += c;
        }
        declaration += quote;
    }

    // Characters that would end the declaration, the rule or the tag early go, and so does a
    // "*" that would open a comment.
    static void AddPlain(char16_t c, std::u16string& declaration)
    {
        const bool opensComment = c == u'*' && !declaration.empty() && declaration.back() == u'/';
        if (c != u'{' && c != u'}' && c != u'<' && c != u'>' && c != u'\\' && c != u'"' && c != u'\'' && !opensComment)
            declaration += c;
    }

    // An attribute that gives a length: its number cut where it passes what the page can lay
    // out; "" when it does not fit.
    std::u16string Length(std::u16string_view name, std::u16string_view value, StyleCost& cost)
    {
        std::u16string written = Lengths(name, value, cost);
        return Fits(cost) ? written : std::u16string();
    }

    // A font family named by an attribute; "" when a new one does not fit.
    std::u16string Face(std::u16string_view value, StyleCost& cost)
    {
        return AddFamilies(value, cost) ? std::u16string(value) : std::u16string();
    }

    // A style sheet written out again rule by rule: at-rules other than media blocks go, and so
    // do rules past the budget.
    std::u16string Sheet(std::u16string_view sheet)
    {
        m_inSheet = true;
        m_stopped = false;
        m_guessed = m_guessed || !m_census;
        std::u16string written = Rules(sheet);
        // Where the viewer's reader stops, the rules read before it are matched otherwise (in
        // no fixed order): the written sheet stops it there too.
        if (m_stopped && m_shape.styleText + kSheetStop.size() <= m_budget.styleText) {
            written += kSheetStop;
            m_shape.styleText += kSheetStop.size();
        }
        m_inSheet = false;
        return written;
    }

    // Whether a style keeps the blanks and line ends of the text as written: each line end of
    // such text is a block of its own.
    static bool IsPreformatted(std::u16string_view declarations)
    {
        const std::size_t at = declarations.find(u"white-space:");
        return at != std::u16string_view::npos && declarations.substr(at + 12).starts_with(u"pre");
    }

    void Commit(const StyleCost& cost)
    {
        for (const std::u16string& family : cost.families)
            m_families.insert(family);
        for (const std::u16string& list : cost.familyLists)
            m_familyLists.insert(list);
        m_shape.fontFamilies = m_families.size();
        m_shape.formats += cost.familyLists.size();
        m_shape.lengths += cost.lengths;
        m_shape.length = std::max(m_shape.length, cost.longest);
        m_shape.width = std::max(m_shape.width, cost.widest);
    }

    bool Guessed() const { return m_guessed; }

private:
    std::u16string Rules(std::u16string_view sheet)
    {
        std::u16string written;
        std::size_t at = 0;
        while (at < sheet.size() && !m_stopped) {
            const std::size_t preludeStart = at;
            const std::size_t open = FindOutside(sheet, at, u'{');
            m_steps += open - at;
            if (open >= sheet.size())
                break;
            const std::size_t close = BlockEnd(sheet, open + 1);
            m_steps += close - open;
            bool strayEnd = false;
            const std::u16string prelude = RulePrelude(sheet.substr(preludeStart, open - preludeStart), strayEnd);
            const std::u16string_view block = sheet.substr(open + 1, std::min(close, sheet.size()) - open - 1);
            m_stopped = strayEnd || StopsReading(prelude, block);
            if (m_stopped)
                break;
            if (prelude.find(u'@') == std::u16string::npos)
                written += Rule(prelude, block);
            else if (!m_inMedia && IsMediaPrelude(prelude))
                written += Media(prelude, block);
            at = close + 1;
        }
        return written;
    }

    // Where the viewer's reader of sheets meets what it cannot read, it reads no more of the
    // sheet: a media query, a selector with a function, a bar or an empty part, a declaration
    // whose name is no word or whose value holds a ":" or a "!" but "!important". The rest of
    // the sheet is left out here too, as the viewer leaves it.
    bool StopsReading(std::u16string_view prelude, std::u16string_view block) const
    {
        if (prelude.find(u'@') != std::u16string_view::npos)
            return Lowered(Trimmed(prelude)).starts_with(u"@media") && !IsMediaPrelude(prelude);
        for (std::u16string_view listed : SelectorList(prelude)) {
            const std::u16string_view selector = Trimmed(listed);
            const std::size_t dot = selector.find(u'.');
            if (selector.empty() || selector.find_first_of(u"(|") != std::u16string_view::npos
                || (dot != std::u16string_view::npos && dot + 1 < selector.size() && IsDigit(selector[dot + 1])))
                return true;
        }
        std::size_t declaration = 0;
        std::size_t parentheses = 0;
        for (std::size_t at = 0; at <= block.size(); ++at) {
            const std::size_t past = at < block.size() ? PastStringOrComment(block, at) : at;
            if (past != at) {
                at = past - 1;
                continue;
            }
            if (at < block.size()) {
                parentheses += block[at] == u'(';
                parentheses -= block[at] == u')' && parentheses > 0;
            }
            if (at < block.size() && (block[at] != u';' || parentheses > 0))
                continue;
            if (UnreadableDeclaration(block.substr(declaration, at - declaration)))
                return true;
            declaration = at + 1;
        }
        return false;
    }

    static bool UnreadableDeclaration(std::u16string_view declaration)
    {
        const std::size_t colon = declaration.find(u':');
        if (colon == std::u16string_view::npos)
            return false;
        std::u16string_view name = declaration.substr(0, colon);
        if (const std::size_t comment = name.rfind(u"*/"); comment != std::u16string_view::npos)
            name.remove_prefix(comment + 2);
        name = Trimmed(name);
        if (!name.empty() && name.front() == u'-')
            name.remove_prefix(1);
        const bool word = !name.empty() && (IsAsciiLetter(name.front()) || name.front() == u'_')
            && std::all_of(name.begin(), name.end(), [](char16_t c) { return IsAsciiLetter(c) || IsDigit(c) || c == u'-' || c == u'_'; });
        if (!word)
            return true;
        const std::u16string_view value = declaration.substr(colon + 1);
        std::size_t parentheses = 0;
        for (std::size_t at = 0; at < value.size(); ++at) {
            const std::size_t past = PastStringOrComment(value, at);
            if (past != at) {
                at = past - 1;
                continue;
            }
            parentheses += value[at] == u'(';
            parentheses -= value[at] == u')' && parentheses > 0;
            if (parentheses == 0 && (value[at] == u':' || value[at] == u'@'))
                return true;
            if (value[at] == u'!' && !Lowered(Trimmed(value.substr(at + 1))).starts_with(u"important"))
                return true;
        }
        return false;
    }

    // "@media screen, print": a list of media types, which the viewer reads (and matches its
    // rules against every element, filed by nothing); anything else after "@media" it does not.
    static bool IsMediaPrelude(std::u16string_view prelude)
    {
        prelude = Trimmed(prelude);
        if (!Lowered(prelude).starts_with(u"@media") || prelude.size() == 6 || !IsSpace(prelude[6]))
            return false;
        return std::all_of(prelude.begin() + 6, prelude.end(),
            [](char16_t c) { return IsAsciiLetter(c) || IsDigit(c) || c == u'-' || c == u',' || IsSpace(c); });
    }

    std::u16string Media(std::u16string_view prelude, std::u16string_view block)
    {
        m_inMedia = true;
        const std::u16string rules = Rules(block);
        m_inMedia = false;
        const std::u16string media = SelectorText(Trimmed(prelude)) + u"{" + rules + u"}";
        if (rules.empty() || m_shape.styleText + media.size() - rules.size() > m_budget.styleText)
            return {};
        m_shape.styleText += media.size() - rules.size();
        return media;
    }

    bool Fits(const StyleCost& cost) const
    {
        return m_shape.lengths + cost.lengths <= m_budget.lengths
            && m_families.size() + cost.families.size() <= m_budget.fontFamilies
            && m_shape.formats + cost.familyLists.size() <= m_budget.formats;
    }

    // The selectors before a block: comments go, and whatever a ";" ended before them (an
    // at-rule without a block). `strayEnd`: a ";" or "}" ended something else, where the
    // viewer's reader stops.
    std::u16string RulePrelude(std::u16string_view text, bool& strayEnd)
    {
        std::u16string prelude;
        for (std::size_t at = 0; at < text.size(); ++at) {
            ++m_steps;
            const std::size_t past = PastStringOrComment(text, at);
            if (past != at) {
                prelude += text.substr(at, past - at).starts_with(u"/*") ? u" " : text.substr(at, past - at);
                at = past - 1;
            } else if (text.substr(at).starts_with(u"<!--") || text.substr(at).starts_with(u"-->")) {
                prelude += u' ';   // the marks that hid a sheet from old browsers read as nothing
                at += text[at] == u'<' ? 3 : 2;
            } else if (text[at] == u';' || text[at] == u'}') {
                const std::u16string_view statement = Trimmed(prelude);
                strayEnd = strayEnd || text[at] == u'}' || statement.empty() || statement.front() != u'@';
                prelude.clear();
            } else {
                prelude += text[at];
            }
        }
        return prelude;
    }

    // The first `c` at or after `at` outside strings and comments, or the end.
    std::size_t FindOutside(std::u16string_view text, std::size_t at, char16_t c) const
    {
        while (at < text.size() && text[at] != c) {
            const std::size_t past = PastStringOrComment(text, at);
            at = past == at ? at + 1 : past;
        }
        return at;
    }

    // The "}" that closes the block whose content starts at `at`, or the end.
    std::size_t BlockEnd(std::u16string_view text, std::size_t at) const
    {
        std::size_t depth = 1;
        while (at < text.size()) {
            const std::size_t past = PastStringOrComment(text, at);
            if (past != at) {
                at = past;
                continue;
            }
            if (text[at] == u'{')
                ++depth;
            else if (text[at] == u'}' && --depth == 0)
                return at;
            ++at;
        }
        return text.size();
    }

    // Blanks inside a selector run together into one space.
    static std::u16string SelectorText(std::u16string_view selector)
    {
        std::u16string text;
        for (char16_t c : selector) {
            if (!IsSpace(c))
                text += c;
            else if (!text.empty() && text.back() != u' ')
                text += u' ';
        }
        return text;
    }

    // The steps of a selector and the keys of its last part; nullopt for one that could be
    // read otherwise than it is counted here (escapes, signs of the sheet's syntax), which
    // is left out.
    static std::optional<SelectorWalk> WalkOf(std::u16string_view selector)
    {
        if (selector.empty())
            return std::nullopt;
        SelectorWalk walk;
        std::u16string* key = &walk.name;
        std::size_t brackets = 0;
        char16_t quote = 0;
        for (std::size_t at = 0; at < selector.size(); ++at) {
            const char16_t c = selector[at];
            if (c == u'\\' || c == u'{' || c == u'}' || c == u';' || c == u'@' || c == u'<' || c == u'!' || c == u'/')
                return std::nullopt;
            if (quote != 0 || brackets > 0) {
                quote = c == quote ? 0 : quote == 0 && (c == u'"' || c == u'\'') ? c : quote;
                brackets -= quote == 0 && (c == u']' || c == u')');
                brackets += quote == 0 && (c == u'[' || c == u'(');
                continue;
            }
            const bool combinator = c == u' ' || c == u'>' || c == u'+' || c == u'~';
            if (combinator) {
                const std::size_t next = selector.find_first_not_of(u" >+~", at);
                const std::u16string_view step = selector.substr(at, std::min(next, selector.size()) - at);
                walk.adjacent += step.find(u'+') != std::u16string_view::npos;
                walk.siblings += step.find(u'~') != std::u16string_view::npos;
                walk.children += step.find(u'>') != std::u16string_view::npos;
                walk.descendant = walk.descendant || Trimmed(step).empty();
                walk.name.clear();
                walk.id.clear();
                walk.classes.clear();
                key = &walk.name;
                at = std::min(next, selector.size()) - 1;
            } else if (c == u'#') {
                walk.id.clear();
                key = &walk.id;
            } else if (c == u'.') {
                key = &walk.classes.emplace_back();
                walk.attributes.emplace_back(u"class");
            } else if (c == u'[' || c == u'(') {
                if (c == u'[') {
                    const std::size_t nameEnd = std::min(selector.find_first_of(u"=~|^$*] ", at + 1), selector.size());
                    walk.attributes.push_back(Lowered(selector.substr(at + 1, nameEnd - at - 1)));
                }
                ++brackets;
                key = nullptr;
            } else if (c == u':') {
                key = nullptr;
            } else if (c == u'"' || c == u'\'' || c == u']' || c == u')' || c == u',') {
                return std::nullopt;
            } else if (key) {
                *key += key == &walk.name ? LowerAscii(c) : c;
            }
        }
        if (quote != 0 || brackets != 0)
            return std::nullopt;
        if (walk.name == u"*")
            walk.name.clear();
        return walk;
    }

    // What the viewer's matching of a selector costs on this page, in elements looked at: each
    // element it is tried on, and for each element its last part matches, each step walked and
    // each declaration gathered (counted sixteen times: the viewer gathers it into a list of its
    // own for the element and for each element inside it), for the element itself and again for each element
    // inside it. Without the page's elements, as if it met the most the budget lets through.
    std::size_t MatchingOf(const SelectorWalk& walk, std::size_t declarations, std::size_t& matchedElements) const
    {
        const StyleCensus::Count everything = Everything();
        StyleCensus::Count tried = everything;
        if (m_census && !m_inMedia && !walk.id.empty())
            tried = StyleCensus::Of(m_census->ids, walk.id);
        else if (m_census && !m_inMedia && !walk.name.empty())
            tried = StyleCensus::Of(m_census->names, walk.name);
        StyleCensus::Count matched = tried;
        const auto narrow = [&](const StyleCensus::Count& count) {
            if (count.weight < matched.weight)
                matched = count;
        };
        if (m_census) {
            if (!walk.id.empty())
                narrow(StyleCensus::Of(m_census->ids, walk.id));
            if (!walk.name.empty())
                narrow(StyleCensus::Of(m_census->names, walk.name));
            for (const std::u16string& name : walk.classes)
                narrow(StyleCensus::Of(m_census->classes, name));
        }
        // A step up to the ancestors walks at most all of them: as many as the page's elements
        // have on the mean.
        const std::size_t depth = m_census ? (everything.weight + everything.elements - 1) / std::max<std::size_t>(everything.elements, 1)
                                           : m_budget.depth;
        const std::size_t widest = std::min<std::size_t>(m_census ? m_census->widest : m_budget.elements, 1 << 20);
        const std::size_t steps = (walk.descendant ? depth : 0) + walk.children + walk.adjacent * widest + walk.siblings * widest * widest;
        std::size_t attributeText = 0;
        for (const std::u16string& name : walk.attributes) {
            if (!m_census) {
                attributeText += m_budget.markup * m_budget.depth;
            } else if (const auto found = m_census->attributeText.find(name); found != m_census->attributeText.end()) {
                attributeText += found->second;
            }
        }
        matchedElements = matched.elements;
        return tried.weight + attributeText / kAttributeCharactersPerLook + matched.weight * (steps + kDeclarationMatching * declarations);
    }

    static constexpr std::size_t kDeclarationMatching = 16;
    // Characters of an attribute's value the viewer looks through (splits into words, or
    // searches) in the time it looks at an element: measured at 3 ns each.
    static constexpr std::size_t kAttributeCharactersPerLook = 16;

    // The page's elements, or the most the budget lets through where they are not known yet.
    StyleCensus::Count Everything() const
    {
        return m_census ? m_census->all : StyleCensus::Count { m_budget.elements, m_budget.elements * m_budget.depth };
    }

public:
    // A style sheet is looked through for each element, and again for each element inside it,
    // whatever rules it holds: false when another does not fit the budget of matching.
    bool AdmitSheet()
    {
        m_guessed = m_guessed || !m_census;
        const StyleCensus::Count everything = Everything();
        const std::size_t cost = everything.elements + kSheetLookWeight * everything.weight;
        if (m_shape.styleMatching + cost > m_budget.styleMatching)
            return false;
        m_shape.styleMatching += cost;
        return true;
    }

private:
    // Elements looked at for each element of the page, by weight, that a sheet costs besides its
    // rules' matching (measured: 28 sheets of one rule over 14,000 elements in 40 divs, 574,000
    // by weight, take 0.8 s more than one sheet of the 28 rules).
    static constexpr std::size_t kSheetLookWeight = 2;

    // A rule is kept with the selectors the viewer reads, if its matching fits the budget.
    std::u16string Rule(std::u16string_view prelude, std::u16string_view block)
    {
        std::vector<std::pair<std::u16string, SelectorWalk>> selectors;
        for (std::u16string_view listed : SelectorList(prelude)) {
            std::u16string selector = SelectorText(Trimmed(listed));
            if (std::optional<SelectorWalk> walk = WalkOf(selector))
                selectors.emplace_back(std::move(selector), std::move(*walk));
        }
        if (selectors.empty() || m_shape.styleSelectors + selectors.size() > m_budget.styleSelectors)
            return {};
        StyleCost cost;
        std::size_t declarations = 0;
        const std::u16string written = Declarations(block, cost, declarations);
        std::u16string rule;
        std::size_t matching = 0;
        std::size_t matchedElements = 0;
        for (const auto& [selector, walk] : selectors) {
            std::size_t matched = 0;
            matching += MatchingOf(walk, declarations, matched);
            matchedElements += matched;
            rule += (rule.empty() ? u"" : u",") + selector;
        }
        rule += u"{" + written + u"}";
        // The lengths that add up down the page, once for each element the rule matches.
        cost.lengths *= std::max<std::size_t>(m_census ? matchedElements : m_budget.elements, 1);
        if (written.empty() || m_shape.styleText + rule.size() > m_budget.styleText
            || m_shape.styleMatching + matching > m_budget.styleMatching || !Fits(cost))
            return {};
        m_shape.styleSelectors += selectors.size();
        m_shape.styleMatching += matching;
        m_shape.styleText += rule.size();
        Commit(cost);
        return rule;
    }

    // The selectors of a list, parted by the commas outside brackets and parentheses
    // ("a:not(b,c)" is one), in one pass over the prelude.
    std::vector<std::u16string_view> SelectorList(std::u16string_view prelude) const
    {
        m_steps += prelude.size();
        std::vector<std::u16string_view> selectors;
        std::size_t start = 0;
        std::ptrdiff_t open = 0;
        for (std::size_t at = 0; at <= prelude.size(); ++at) {
            if (at < prelude.size() && (prelude[at] != u',' || open > 0)) {
                open += (prelude[at] == u'[' || prelude[at] == u'(') - (prelude[at] == u']' || prelude[at] == u')');
                continue;
            }
            selectors.push_back(prelude.substr(start, at - start));
            start = at + 1;
            open = 0;
        }
        return selectors;
    }

    std::u16string Declarations(std::u16string_view text, StyleCost& cost, std::size_t& declarations)
    {
        const std::u16string written = Declarations(text, cost);
        declarations = written.empty() ? 0 : std::size_t(std::count(written.begin(), written.end(), u';')) + 1;
        return written;
    }

    void AddDeclaration(std::u16string_view declaration, std::u16string& written, StyleCost& cost)
    {
        const std::size_t colon = declaration.find(u':');
        if (colon == std::u16string_view::npos)
            return;
        const std::u16string name = Lowered(Trimmed(declaration.substr(0, colon)));
        const std::u16string_view value = Trimmed(declaration.substr(colon + 1));
        const bool plainName = !name.empty() && std::all_of(name.begin(), name.end(), [](char16_t c) {
            return IsAsciiLetter(c) || IsDigit(c) || c == u'-';
        });
        // A sheet keeps the text's line ends only where all of the page's could be blocks of their
        // own within the budget: the tree was built without them.
        const bool keepsLineEnds = m_inSheet && name == u"white-space" && Lowered(value).starts_with(u"pre");
        if (!plainName || value.empty() || (keepsLineEnds && !m_lineEndsFit))
            return;
        StyleCost added = cost;
        const std::u16string cut = Lengths(name, value, added);
        if (name == u"font-family" && !AddFamilies(cut, added))
            return;
        if (name == u"font" && !AddFamilies(FamiliesOfFont(cut), added))
            return;
        if (!Fits(added))
            return;
        cost = std::move(added);
        written += (written.empty() ? u"" : u";") + name + u":" + cut;
    }

    // The families of the font shorthand: what follows its size.
    static std::u16string_view FamiliesOfFont(std::u16string_view value)
    {
        std::size_t lastNumber = std::u16string_view::npos;
        for (std::size_t at = 0; at < value.size(); ++at)
            if (IsDigit(value[at]))
                lastNumber = at;
        if (lastNumber == std::u16string_view::npos)
            return value;
        const std::size_t blank = value.find(u' ', lastNumber);
        return blank == std::u16string_view::npos ? std::u16string_view() : value.substr(blank);
    }

    // Each family of a list counts once a page, and so does each distinct list: the viewer
    // tells the character formats of two lists apart. False when a new one does not fit.
    bool AddFamilies(std::u16string_view list, StyleCost& cost)
    {
        std::u16string families;
        std::size_t start = 0;
        for (std::size_t at = 0; at <= list.size(); ++at) {
            if (at < list.size() && list[at] != u',')
                continue;
            // The viewer looks a family up as written: names that differ in case are two look-ups.
            std::u16string family(Trimmed(list.substr(start, at - start)));
            std::erase_if(family, [](char16_t c) { return c == u'"' || c == u'\''; });
            start = at + 1;
            families += family + u",";
            if (family.empty() || m_families.contains(family)
                || std::find(cost.families.begin(), cost.families.end(), family) != cost.families.end())
                continue;
            if (m_families.size() + cost.families.size() >= m_budget.fontFamilies)
                return false;
            cost.families.push_back(std::move(family));
        }
        if (m_familyLists.contains(families) || std::find(cost.familyLists.begin(), cost.familyLists.end(), families) != cost.familyLists.end())
            return true;
        if (m_shape.formats + cost.familyLists.size() >= m_budget.formats)
            return false;
        cost.familyLists.push_back(std::move(families));
        return true;
    }

    // The value with every length the viewer lays out cut where it passes what the page can
    // lay out, and those that add up added to the cost.
    std::u16string Lengths(std::u16string_view property, std::u16string_view value, StyleCost& cost)
    {
        const LengthKind kind = LengthKindOf(property);
        std::u16string written;
        std::size_t at = 0;
        while (at < value.size()) {
            ++m_steps;
            const char16_t c = value[at];
            const bool startsNumber = IsDigit(c) || (c == u'.' && at + 1 < value.size() && IsDigit(value[at + 1]));
            if (c == u'#' || IsAsciiLetter(c) || c == u'_') {
                const std::size_t start = at++;
                while (at < value.size() && (IsAsciiLetter(value[at]) || IsDigit(value[at]) || value[at] == u'-' || value[at] == u'_'))
                    ++at;
                written += value.substr(start, at - start);
                m_steps += at - start;
            } else if (startsNumber && kind != LengthKind::Unused) {
                at = AddNumber(property, kind, value, at, written, cost);
            } else {
                written += c;
                ++at;
            }
        }
        return written;
    }

    // The viewer reads "1e9px" as a number with an exponent, and "1e4096px" as one without end.
    static std::size_t AddExponent(std::u16string_view value, std::size_t at, double& number)
    {
        std::size_t digits = at + 1;
        const bool negative = digits < value.size() && value[digits] == u'-';
        if (digits < value.size() && (value[digits] == u'+' || negative))
            ++digits;
        if (at >= value.size() || LowerAscii(value[at]) != u'e' || digits >= value.size() || !IsDigit(value[digits]))
            return at;
        double exponent = 0;
        for (at = digits; at < value.size() && IsDigit(value[at]); ++at)
            exponent = std::min(exponent * 10 + (value[at] - u'0'), 1000.0);
        number = std::min(number * std::pow(10.0, negative ? -exponent : exponent), 1e12);
        return at;
    }

    std::size_t AddNumber(std::u16string_view property, LengthKind kind, std::u16string_view value, std::size_t at,
        std::u16string& written, StyleCost& cost)
    {
        const std::size_t start = at;
        double number = 0;
        while (at < value.size() && IsDigit(value[at]))
            number = std::min(number * 10 + (value[at++] - u'0'), 1e12);
        if (at + 1 < value.size() && value[at] == u'.' && IsDigit(value[at + 1])) {
            double scale = 0.1;
            for (++at; at < value.size() && IsDigit(value[at]); ++at, scale /= 10)
                number += (value[at] - u'0') * scale;
        }
        at = AddExponent(value, at, number);
        const std::size_t unitStart = at;
        while (at < value.size() && (IsAsciiLetter(value[at]) || value[at] == u'%'))
            ++at;
        m_steps += at - start;
        const std::u16string unit = Lowered(value.substr(unitStart, at - unitStart));
        const double pixels = PixelsPerUnit(unit, property);
        if (pixels == 0) {
            written += value.substr(start, at - start);
            return at;
        }
        double largest = LargestPixels(property, kind, m_text, m_lines, m_budget) / pixels;
        const bool ofTheFont = unit.empty() || unit == u"%" || unit == u"em" || unit == u"ex" || unit == u"ch" || unit == u"rem";
        if (property == u"line-height" && ofTheFont)
            largest = std::min(largest, kTallestLineOfAFont * kDefaultFontSize / pixels);
        if (number > largest) {
            m_guessed = m_guessed || (!m_census && kind == LengthKind::OfLines);
            number = std::floor(largest);
            written += WholeNumberText(std::uint64_t(number));
            written += value.substr(unitStart, at - unitStart);
        } else {
            written += value.substr(start, at - start);
        }
        const std::size_t length = std::size_t(std::ceil(number * pixels - 1e-6));
        if (kind == LengthKind::Down)
            cost.lengths += length;
        std::size_t& longest = kind == LengthKind::Across ? cost.widest : cost.longest;
        longest = std::max(longest, length);
        return at;
    }

    const HtmlPageShape& m_budget;
    HtmlPageShape& m_shape;
    std::size_t& m_steps;
    const StyleCensus* m_census;
    const double m_text;                                  // characters of text the page may show
    const double m_lines;                                 // elements, each of which may start a line
    const bool m_lineEndsFit;                             // every line end of the text may be a block
    std::unordered_set<std::u16string> m_families;
    std::unordered_set<std::u16string> m_familyLists;
    bool m_inSheet = false;   // a sheet's declarations apply to every element they match
    bool m_inMedia = false;
    bool m_guessed = false;   // styles were written without the page's elements known
    bool m_stopped = false;   // the viewer's reader reads no more of the sheet
};

// --- Building the tree under the budget --------------------------------------------------------

// A place to break a line that shows nothing.
constexpr char16_t kLineBreak = 0x200B;
constexpr char16_t kNoBreakSpace = 0x00A0;
// What the viewer makes a block of wherever it stands.
constexpr char16_t kParagraphSeparator = 0x2029;
// What a turn of the text's direction adds to the length of a word.
constexpr std::size_t kDirectionTurnLength = 16;
// And what it adds to the text: each run of one direction is laid out on its own.
constexpr std::size_t kDirectionTurnText = 4;
// What a tab of preformatted text adds to the text.
constexpr std::size_t kPreformattedTabText = 7;

// What laying a table's cells out costs, against laying their text out outside any table.
constexpr double kTableLayoutCost = 1.8;

// Decoded text written out again: its "&" as an entity, so that it reads back the same.
std::u16string EncodedAmpersands(std::u16string_view text)
{
    std::u16string encoded;
    for (char16_t c : text) {
        if (c == u'&')
            encoded += u"&amp;";
        else
            encoded += c;
    }
    return encoded;
}

// An element as the viewer's reader places it, kept or left out. Small, as a hostile page opens
// a hundred thousand of them inside each other.
struct Open {
    std::uint32_t name = 0;         // in PageBuilder::m_names
    Id id = Id::Other;
    std::uint8_t flags = 0;
    bool kept = true;
    bool silent = false;            // left out and hidden: nothing inside it is written
    bool styleText = false;         // what is written inside it lands in a style sheet
    bool preformatted = false;      // inside a kept pre or a kept style that keeps line ends
    bool hidden = false;            // inside a kept element the viewer never shows
    bool noWrap = false;            // inside a kept inline element whose blanks break no line
    std::uint32_t outStart = 0;     // where its start tag is written
    std::uint32_t laidTables = 0;   // a kept table's: the tables the viewer lays it out in, itself included
    std::uint32_t depth = 0;
    std::uint32_t tables = 0;       // tables on the way from the root, this one included
    std::uint32_t items = 0;        // a list's items (the root's: items outside any list)
    std::uint32_t grid = 0;         // a kept table's, in PageBuilder::m_grids (0: none)
    std::uint32_t children = 0;     // kept elements placed in it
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
    // `census`: the page's elements as a first pass counted them, or nullptr.
    PageBuilder(std::u16string_view page, const HtmlPageShape& budget, const StyleCensus* census, HtmlSourceEnd end)
        : m_page(page), m_budget(budget), m_sourceEnd(end), m_style(m_budget, m_shape, m_steps, census, page.size())
    {
        // A page of many megabytes is mostly cut: what is kept is reserved, not the page.
        m_open.reserve(std::min<std::size_t>(page.size() / 8, 1 << 16));
        m_open.emplace_back();   // the root
        m_names.emplace_back();
        m_openNames.push_back(0);
        m_nameKept.push_back(true);
        m_grids.emplace_back();
        m_out.reserve(std::min<std::size_t>(page.size() + page.size() / 8, 1 << 22));
    }

    void Run()
    {
        TagReader reader(m_page, m_budget.attributes);
        Token token;
        while (!m_cut && reader.Next(token)) {
            m_steps += reader.Position() - m_read;
            m_read = reader.Position();
            switch (token.kind) {
            case TokenKind::Text: WriteText(token.text); break;
            case TokenKind::Markup: WriteMarkup(token.blankFollows); break;
            case TokenKind::EndTag: End(token.name); break;
            case TokenKind::StartTag: Start(token); break;
            }
        }
        // A page cut short before the bound, or one that lost hidden text to the budget, says
        // so, like one cut.
        if ((m_sourceEnd == HtmlSourceEnd::CutShort || m_hiddenTextLeftOut) && !m_noteSeen)
            EndWithNote(m_out.size());
        while (m_open.size() > 1)
            Close();
        m_steps += m_out.size();
    }

    std::u16string TakePage() { return std::move(m_out); }
    // Whether styles were written without the page's elements known: its sheets, or the sizes
    // of its lines as if it held the most text the budget lets through.
    bool Guessed() const { return m_style.Guessed(); }
    StyleCensus TakeCensus()
    {
        m_census.depth = m_shape.depth;
        m_census.text = m_shape.text;
        m_census.elements = m_shape.elements;
        return std::move(m_census);
    }
    const HtmlPageShape& Shape() const { return m_shape; }
    std::size_t Steps() const { return m_steps; }

private:
    const Open& Top() const { return m_open.back(); }

    // Whether what the innermost element holds is written as the text the viewer lays out: a tag
    // that parts words parts them only there.
    bool WritesText() const { return !Top().silent && !Top().styleText && !Top().hidden; }

    // A style sheet is written out when it ends (the text of elements left out inside it
    // included); the text of the page counts against the budget until the cut.
    void WriteText(std::u16string_view text)
    {
        if (Top().silent || m_cut)
            return;
        if (Top().styleText) {
            m_sheet += text;
            return;
        }
        if (Top().hidden) {
            WriteHiddenText(text);
            return;
        }
        if (!m_noteSeen && m_open.size() == 1 && text == kHtmlPageCutNote) {
            m_noteSeen = true;   // the note of a page cut before counts for nothing
            WriteNote();
            return;
        }
        const std::size_t start = m_out.size();
        const bool blankAfterMarkup = m_markupBeforeBlank && !text.empty() && IsSpace(text.front());
        if (blankAfterMarkup || (!text.empty() && EndsInOpenReference()))
            m_out += u"<!---->";
        m_markupBeforeBlank = false;
        WriteWords(text, start);
        m_textWrittenLast = !text.empty();
    }

    // Text the viewer never lays out costs it about a twentieth of what shown text costs: it
    // counts as markup, and a run of it goes whole where that budget is spent.
    void WriteHiddenText(std::u16string_view text)
    {
        if (text.empty())
            return;
        if (m_shape.markup + text.size() > m_budget.markup) {
            m_hiddenTextLeftOut = true;
            return;
        }
        m_shape.markup += text.size();
        m_markupBeforeBlank = false;
        m_out += text;
        m_textWrittenLast = true;
    }

    // A blank after a blank, which the viewer runs together with it outside preformatted text.
    bool IsCollapsedBlank(char16_t c) const
    {
        const auto blank = [](char16_t each) { return each == u' ' || (each >= u'\t' && each <= u'\r'); };
        return blank(c) && !Top().preformatted && !m_out.empty() && blank(m_out.back());
    }

    // Where a place to break goes so that it splits no entity or character reference: before the
    // "&" of one still open among the last characters written ("&nbs", "&#12", "&#x1F").
    std::size_t BreakPlace(std::size_t textStart) const
    {
        constexpr std::size_t kLongestReference = 12;   // the viewer reads no longer one
        const std::size_t from = std::max(textStart, m_out.size() > kLongestReference ? m_out.size() - kLongestReference : 0);
        for (std::size_t at = m_out.size(); at > from; --at) {
            const char16_t c = m_out[at - 1];
            if (c == u'&')
                return at - 1;
            if (c == u';' || BreaksLine(c))
                break;
        }
        return m_out.size();
    }

    // Where text may break a line: a run longer than the budget gets a zero-width space.
    static bool BreaksLine(char16_t c)
    {
        return c == u' ' || (c >= u'\t' && c <= u'\r') || c == kLineBreak;
    }

    // Text costs its characters once for every time it is laid out: a table lays its cells out
    // for their narrowest and widest, then for real, which was measured to cost about 1.8 times
    // the text's own layout for each table around it.
    static std::size_t TextWeight(std::size_t tables)
    {
        return std::size_t(std::lround(std::pow(kTableLayoutCost, double(std::min<std::size_t>(tables, 64)))));
    }

    // Whether the page written so far ends in text with a character reference not yet ended
    // ("&#1"): text written next must not join it where a tag left out stood between them.
    bool EndsInOpenReference() const
    {
        if (!m_textWrittenLast)
            return false;
        const std::size_t from = m_out.size() > 32 ? m_out.size() - 32 : 0;
        for (std::size_t at = m_out.size(); at > from; --at) {
            const char16_t c = m_out[at - 1];
            if (c == u'&')
                return true;
            if (c == u';' || c == u'<' || c == u'>' || IsSpace(c))
                return false;
        }
        return false;
    }

    // `start`: where the text and the empty comment before it, if any, begin.
    void WriteWords(std::u16string_view text, std::size_t start)
    {
        const std::size_t textStart = m_out.size();
        const std::size_t weight = TextWeight(m_cursorTables);
        for (std::size_t at = 0; at < text.size(); ++at) {
            char16_t c = text[at];
            m_census.lineEnds += LineEndLengthOf(text, at, true) != 0;
            if (IsCollapsedBlank(c)) {
                if (m_shape.markup < m_budget.markup) {
                    ++m_shape.markup;
                    NoteBlank(m_out.size());
                    m_out += c;
                }
                continue;
            }
            if (IsLineEnd(text, at) && !AdmitLineEnd()) {
                at += LineEndLength(text, at) - 1;
                c = u' ';
            }
            const bool breaks = BreaksAt(c);
            const std::size_t length = breaks ? 0 : WordLengthOf(c);
            const bool tooLong = !breaks && m_wordLength > 0 && m_wordLength + length > m_budget.wordLength;
            const std::size_t cost = TextCostOf(c, length);
            if (m_shape.text + weight * (cost + tooLong) > m_budget.text)
                return Cut(start, textStart);
            if (tooLong && Top().preformatted && IsPreformattedBlank(c))
                continue;   // no place to break a run of blanks: what passes the budget goes
            if (tooLong)
                InsertBreak(textStart, length);
            m_wordLength = breaks ? 0 : m_wordLength + length;
            m_shape.wordLength = std::max(m_shape.wordLength, m_wordLength);
            m_recentLengths[m_out.size() % m_recentLengths.size()] = std::uint8_t(length);
            if (BreaksLine(c))
                NoteBlank(m_out.size());
            m_out += c;
            m_shape.text += weight * cost;
        }
    }

    // The last place the cut may fall; the end tags written after it are kept track of.
    void NoteBlank(std::size_t at)
    {
        m_lastBlank = at;
        m_closedAfterBlank.clear();
    }

    // A zero-width place to break before the letter about to be written, or before the
    // reference it would end; the word after it is as long as what follows the break (only a
    // budget of a word shorter than a reference splits one).
    void InsertBreak(std::size_t textStart, std::size_t length)
    {
        std::size_t place = BreakPlace(textStart);
        std::size_t after = 0;
        for (std::size_t at = place; at < m_out.size(); ++at)
            after += m_recentLengths[at % m_recentLengths.size()];
        if (after + length > m_budget.wordLength) {
            place = m_out.size();
            after = 0;
        }
        for (std::size_t at = m_out.size(); at > place; --at)
            m_recentLengths[at % m_recentLengths.size()] = m_recentLengths[(at - 1) % m_recentLengths.size()];
        m_recentLengths[place % m_recentLengths.size()] = 0;
        m_out.insert(m_out.begin() + std::ptrdiff_t(place), kLineBreak);
        NoteBlank(place);
        m_wordLength = after;
        m_shape.text += TextWeight(m_cursorTables);
    }

    // Whether a line may break before the character. Preformatted text keeps its blanks, and
    // a run of them is no place to break: the line breaks after the run, but not always (not
    // after an opening bracket, nor before a closing one), so the run goes on past it. A
    // zero-width space breaks before the next character that is no blank.
    bool BreaksAt(char16_t c)
    {
        if (Top().noWrap && !Top().preformatted)
            return c == kLineBreak;
        if (!Top().preformatted)
            return BreaksLine(c);
        const bool blank = IsPreformattedBlank(c);
        if (m_afterLineBreak && !blank && c != kLineBreak)
            m_wordLength = 0;
        m_afterLineBreak = c == kLineBreak || (m_afterLineBreak && blank);
        return !blank && c != kLineBreak && BreaksLine(c);
    }

    static bool IsPreformattedBlank(char16_t c) { return c == u' ' || c == u'\t'; }

    // What a character adds to the text: a tab of preformatted text costs the viewer about
    // seven blanks to lay out (measured), a turn of the text's direction a few letters.
    std::size_t TextCostOf(char16_t c, std::size_t length) const
    {
        if (c == u'\t' && Top().preformatted)
            return kPreformattedTabText;
        return length == kDirectionTurnLength ? kDirectionTurnText : 1;
    }

    // A letter counts one towards the length of its word, and many more where the direction
    // of the text turns: the viewer lays a word out again for each run of one direction in it.
    // A blank turns nothing.
    std::size_t WordLengthOf(char16_t c)
    {
        if (IsPreformattedBlank(c))
            return 1;
        if (c == kLineBreak)
            return 0;
        const bool control = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F;
        const bool rightToLeft = (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)
            || c == 0xD802 || c == 0xD803 || c == 0xD83A || c == 0xD83B;
        const bool turns = control || rightToLeft != m_rightToLeft;
        m_rightToLeft = rightToLeft;
        return turns ? kDirectionTurnLength : 1;
    }

    // A line end, as written or as a character reference: a paragraph separator anywhere, a
    // line's end in preformatted text. The viewer makes each a block.
    bool IsLineEnd(std::u16string_view text, std::size_t at) const { return LineEndLength(text, at) != 0; }

    std::size_t LineEndLength(std::u16string_view text, std::size_t at) const
    {
        return LineEndLengthOf(text, at, Top().preformatted);
    }

    // A paragraph separator ends a line anywhere, a line end only in preformatted text.
    static std::size_t LineEndLengthOf(std::u16string_view text, std::size_t at, bool preformatted)
    {
        if (text[at] == kParagraphSeparator || (preformatted && (text[at] == u'\n' || text[at] == u'\r')))
            return 1;
        if (!text.substr(at).starts_with(u"&#"))
            return 0;
        const bool hex = at + 2 < text.size() && (text[at + 2] == u'x' || text[at + 2] == u'X');
        std::size_t end = at + (hex ? 3 : 2);
        std::uint32_t value = 0;
        while (end < text.size() && end - at < 16) {
            const char16_t c = LowerAscii(text[end]);
            const int digit = IsDigit(c) ? c - u'0' : hex && c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
            if (digit < 0)
                break;
            value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + std::uint32_t(digit), 0x110000);
            ++end;
        }
        if (value != kParagraphSeparator && (!preformatted || (value != 10 && value != 13)))
            return 0;
        return end < text.size() && text[end] == u';' ? end + 1 - at : end - at;
    }

    // Each line end of preformatted text is a block of its own, counted as an element; past the
    // budget it becomes a blank.
    bool AdmitLineEnd()
    {
        if (m_shape.elements >= m_budget.elements)
            return false;
        ++m_shape.elements;
        return true;
    }

    // The text stops at the last blank before the budget ends, whatever elements stand between
    // (a word in its own bold is no more split than any other); every element is closed and the
    // note stands on a line of its own after them.
    void Cut(std::size_t start, std::size_t textStart)
    {
        std::size_t end = m_lastBlank;
        if (end == kNoBlank) {   // one word from the start: it is split, but not in a reference
            end = BreakPlace(textStart);
            if (end > textStart && m_out[end - 1] >= 0xD800 && m_out[end - 1] <= 0xDBFF)
                --end;
            if (end == textStart)
                end = start;   // no text left for the comment before it to stand before
        }
        EndWithNote(end);
    }

    // The page ends at `end` with the note, where the viewer shows it: whatever began there or
    // later goes, and so does every element the viewer hides that is still open (a head, a
    // script), text after which it would hide as well; the rest is closed before the note.
    void EndWithNote(std::size_t end)
    {
        m_cut = m_noteSeen = true;   // nothing more is written, the blanks of the elements closed here included
        for (std::size_t index = 1; index < m_open.size(); ++index) {
            if (m_open[index].hidden && m_open[index].kept) {
                end = std::min<std::size_t>(end, m_open[index].outStart);
                break;
            }
        }
        m_out.resize(end);
        while (m_out.ends_with(u"<!---->"))
            m_out.resize(m_out.size() - 7);
        // Elements begun before the cut and ended after it are ended again, innermost first.
        for (const Ended& ended : m_closedAfterBlank)
            if (ended.startTag < end && ended.endTag >= end)
                m_out += u"</" + m_names[ended.name] + u">";
        while (m_open.size() > 1 && m_open.back().outStart >= end) {
            ReleaseName(m_open.back().name);
            m_open.pop_back();
        }
        while (m_open.size() > 1)
            Close();
        WriteNote();
    }

    // An empty comment keeps the note a text of its own when the page is read again.
    void WriteNote()
    {
        m_markupBeforeBlank = false;
        m_out += u"<!---->";
        m_out += kHtmlPageCutNote;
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
        // A blank written on the way may cut the page, which closes everything.
        while (!m_cut && m_open.back().name != found->second)
            Close();
        if (!m_cut)
            Close();
    }

    void Start(const Token& token)
    {
        if (token.name.empty())
            return;
        StartTag tag { SafeName(token.name), KnownOf(token.name), token.attributes };
        m_steps += token.attributes.size();
        ReadSpans(tag);
        std::size_t parent = PlaceImpliedParents(tag.known.id);
        if (m_cut)
            return;
        parent = ParentOf(tag.known.id, parent);
        if (tag.known.id == Id::Table && OutsideCells(parent))
            parent = ParentIndex(m_open[parent].nearest[kNearestTable]);
        CloseAbove(parent);
        if (m_cut)
            return;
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
        if (OutsideCells(top))
            CloseAbove(ParentIndex(Top().nearest[kNearestTable]));
        if (m_cut)
            return 0;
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

    // Whether the element stands inside a table but in none of its cells (a row, a section, or
    // whatever stands between rows). The viewer lays a table out where its cursor stands, and
    // there that is the last cell laid out: the table after a row nests in the last cell of the
    // table before it, and the next such table in that one, one level more each. So a table
    // met there, an implied one as well, starts after the table around it instead.
    bool OutsideCells(std::size_t index) const
    {
        const Open& element = m_open[index];
        return element.nearest[kNearestTable] != 0 && element.nearest[kNearestCell] < element.nearest[kNearestTable];
    }

    // Where the viewer's cursor stands once a kept table ends: in the cell of the table around
    // it that holds it, at the end of the page outside all tables, and elsewhere where it
    // stood, in the last cell the table laid out (or deeper).
    void LeaveTable(std::size_t index)
    {
        const Open& parent = m_open[ParentIndex(index)];
        const std::size_t around = parent.nearest[kNearestTable];
        if (around == 0)
            m_cursorTables = 0;
        else if (parent.nearest[kNearestCell] > around)
            m_cursorTables = m_open[around].laidTables;
    }

    // The names of kept elements stay for the page; the name of an element left out only while
    // one of that name is open (an end tag may still close it), so that a page of endless
    // distinct names left out holds no more of them than are open at once.
    // Past this many open elements, one left out that neither parts words nor hides anything,
    // of a name none open has, is not kept open at all: only an end tag of its name could tell,
    // and that would end no more than elements left out (a page of endless distinct unclosed
    // tags would otherwise hold them all).
    static constexpr std::size_t kMostOpenLeftOut = 4096;

    bool IsOpen(const std::u16string& name) const
    {
        const auto found = m_nameIndex.find(name);
        return found != m_nameIndex.end() && m_openNames[found->second] != 0;
    }

    std::uint32_t NameIndex(const std::u16string& name, bool kept)
    {
        auto found = m_nameIndex.find(name);
        if (found == m_nameIndex.end()) {
            std::uint32_t index = std::uint32_t(m_names.size());
            if (m_freeNames.empty()) {
                m_names.emplace_back();
                m_openNames.push_back(0);
                m_nameKept.push_back(false);
            } else {
                index = m_freeNames.back();
                m_freeNames.pop_back();
            }
            m_names[index] = name;
            found = m_nameIndex.emplace(name, index).first;
        }
        m_nameKept[found->second] = m_nameKept[found->second] || kept;
        return found->second;
    }

    // One element of the name fewer is open: the name of none kept goes with the last.
    void ReleaseName(std::uint32_t index)
    {
        if (--m_openNames[index] != 0 || m_nameKept[index])
            return;
        m_nameIndex.erase(m_names[index]);
        m_names[index] = std::u16string();
        m_freeNames.push_back(index);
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
        element.id = tag.known.id;
        element.flags = tag.known.flags;
        element.depth = Top().depth + 1;
        element.tables = Top().tables + (tag.known.id == Id::Table);
        for (std::size_t kind = 0; kind < kNearestKinds; ++kind)
            element.nearest[kind] = IsOfKind(Nearest(kind), element.id, element.flags) ? std::uint32_t(parentIndex + 1) : Top().nearest[kind];
        element.kept = Top().kept && !Top().styleText && Admit(element, tag);
        if (!element.kept && element.id == Id::Other && element.flags == 0 && m_open.size() > kMostOpenLeftOut && !IsOpen(tag.name))
            return;
        element.name = element.kept || !closesAtOnce ? NameIndex(tag.name, element.kept) : 0;   // 0: no end tag can find it
        element.hidden = Top().hidden || (element.flags & kHidden) != 0;
        element.outStart = std::uint32_t(m_out.size());
        element.silent = Top().silent || (!element.kept && (element.flags & kHidden) != 0);
        element.styleText = element.kept ? element.id == Id::Style : Top().styleText;
        // The viewer lays a table out where its cursor stands, and moves the cursor into each
        // cell it meets.
        if (element.id == Id::Table && element.kept) {
            element.grid = std::uint32_t(m_grids.size());
            m_grids.emplace_back();
            m_grids.back().weight = std::int64_t(TextWeight(m_cursorTables));
            element.laidTables = std::uint32_t(m_cursorTables + 1);
        }
        if ((element.id == Id::Td || element.id == Id::Th) && element.kept)
            m_cursorTables = m_open[element.nearest[kNearestTable]].laidTables;
        if ((element.flags & kPartsWords) != 0 && WritesText())
            m_wordLength = 0;
        // The text of an element left out lands in the one around it, and keeps its line ends.
        element.preformatted = Top().preformatted || (element.kept && tag.name == u"pre");
        if (element.kept)
            element.preformatted = WriteStartTag(tag) || element.preformatted;
        else if ((element.flags & kPartsWords) != 0)
            WritePartingBlank();
        // The viewer lays the words of an inline element kept whole (nobr, white-space:nowrap)
        // out as one run, in time that grows with its square; a block kept whole costs no more
        // than another.
        element.noWrap = Top().noWrap
            || (element.kept && (element.flags & kPartsWords) == 0
                && (tag.name == u"nobr" || std::u16string_view(m_out).substr(element.outStart).find(u"white-space:nowrap") != std::u16string_view::npos));
        if (element.kept)
            Count(tag);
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
        if (m_shape.markup + MarkupOfName(tag.name) > m_budget.markup)
            return false;
        if (element.tables > m_budget.tableNesting || (element.id == Id::Table && m_cursorTables + 1 > m_budget.tableNesting))
            return false;
        if (element.id == Id::Img && m_shape.images >= m_budget.images)
            return false;
        if (element.id == Id::Li && m_open[Top().nearest[kNearestList]].items >= m_budget.listItems)
            return false;
        if ((element.id == Id::Tr || element.id == Id::Td || element.id == Id::Th) && !AdmitToGrid(element.id, tag))
            return false;
        if (element.id == Id::Style && !m_style.AdmitSheet())
            return false;
        if (element.id == Id::Li)
            m_shape.listItems = std::max<std::size_t>(m_shape.listItems, ++m_open[Top().nearest[kNearestList]].items);
        m_shape.images += element.id == Id::Img;
        m_shape.markup += MarkupOfName(tag.name);
        ++m_shape.elements;
        m_shape.depth = std::max<std::size_t>(m_shape.depth, element.depth);
        m_shape.tableNesting = std::max<std::size_t>(m_shape.tableNesting, element.tables);
        if (element.id == Id::Table)
            m_shape.tableNesting = std::max(m_shape.tableNesting, m_cursorTables + 1);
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
            if (GridCells() + grid->columns * grid->weight > std::int64_t(m_budget.tableCells))
                return false;
            ++grid->rows;
            grid->columnInRow = 0;
            grid->rowFull = false;
            m_gridCells += grid->columns * grid->weight;
            m_shape.tableCells = std::size_t(m_gridCells);
            return true;
        }
        // A cell too wide or too tall for the budget spans one column and row where that fits:
        // a row's first cell left out would take its words out of sight. Once one is refused,
        // the grid can only have grown, so every later cell of the row is refused at once.
        if (grid->rowFull)
            return false;
        if (!FitsGrid(*grid, tag.columnSpan)) {
            if (!FitsGrid(*grid, 1)) {
                grid->rowFull = true;
                return false;
            }
            tag.columnSpan = tag.rowSpan = 1;
        }
        const auto [first, end] = grid->Place(tag.columnSpan, m_steps);
        tag.columnSpan = end - first;
        const std::int64_t columns = std::max(grid->columns, end);
        m_gridCells += grid->rows * (columns - grid->columns) * grid->weight;
        grid->columns = columns;
        grid->columnInRow = end;
        grid->spans.resize(std::size_t(columns));
        for (std::int64_t column = first; column < end; ++column)
            grid->spans[std::size_t(column)] = Grid::Span { grid->rows - 1, tag.rowSpan, tag.columnSpan };
        m_shape.tableCells = std::size_t(m_gridCells);
        return true;
    }

    std::int64_t GridCells() const { return m_gridCells; }

    bool FitsGrid(const Grid& grid, std::int64_t columnSpan)
    {
        const std::int64_t columns = std::max(grid.columns, grid.Place(columnSpan, m_steps).second);
        return GridCells() + grid.rows * (columns - grid.columns) * grid.weight <= std::int64_t(m_budget.tableCells);
    }

    // The blank that stands for an element left out is text of the element around it.
    void Close()
    {
        const Open& element = m_open.back();
        const bool closeTag = element.kept && (element.flags & kVoid) == 0;
        const bool blank = !element.kept && (element.flags & (kPartsWords | kVoid)) == kPartsWords;
        if (element.kept && element.id == Id::Style) {
            m_out += EncodedAmpersands(m_style.Sheet(DecodedStyle(m_sheet)));
            m_sheet.clear();
        }
        if (closeTag) {
            m_markupBeforeBlank = false;
            m_closedAfterBlank.push_back(Ended { element.name, element.outStart, std::uint32_t(m_out.size()) });
            m_out += u"</" + m_names[element.name] + u">";
            m_textWrittenLast = false;
        }
        const bool partsWords = (element.flags & kPartsWords) != 0;
        if (element.kept)
            Uncount();
        if (element.kept && element.id == Id::Table)
            LeaveTable(m_open.size() - 1);
        ReleaseName(element.name);
        m_open.pop_back();
        ++m_steps;
        if (partsWords && WritesText())
            m_wordLength = 0;
        if (blank)
            WritePartingBlank();
    }

    // The blank that stands for an element left out parts the words around it: in preformatted
    // text, where a blank parts none, as a no-break space after a zero-width one.
    void WritePartingBlank()
    {
        static constexpr char16_t kPreformattedBlank[] = { kLineBreak, kNoBreakSpace, 0 };
        WriteText(Top().preformatted ? kPreformattedBlank : u" ");
    }

    // The census of what style rules meet: a kept element counts by its name, id and classes
    // once it closes, when the elements inside it are known.
    void Count(const StartTag& tag)
    {
        Counted counted { &m_census.names[tag.name], nullptr, m_countedClasses.size(), m_countedAttributes.size(), m_shape.elements };
        m_census.widest = std::max<std::size_t>(m_census.widest, ++m_open.back().children);
        for (const Attribute& attribute : tag.attributes) {
            m_steps += attribute.value.size();
            if (attribute.value.size() > kAttributeTextLookedAtOnce)
                m_countedAttributes.emplace_back(&m_census.attributeText[attribute.name], attribute.value.size() - kAttributeTextLookedAtOnce);
            if (attribute.name == u"id")
                counted.id = &m_census.ids[std::u16string(attribute.value)];
            if (attribute.name != u"class")
                continue;
            std::size_t start = 0;
            for (std::size_t at = 0; at <= attribute.value.size(); ++at) {
                if (at < attribute.value.size() && !IsSpace(attribute.value[at]))
                    continue;
                if (at > start)
                    m_countedClasses.push_back(&m_census.classes[std::u16string(attribute.value.substr(start, at - start))]);
                start = at + 1;
            }
        }
        m_counted.push_back(counted);
    }

    void Uncount()
    {
        const Counted& counted = m_counted.back();
        const std::size_t weight = 1 + m_shape.elements - counted.elementsBefore;
        const auto add = [weight](StyleCensus::Count* count) {
            if (count) {
                ++count->elements;
                count->weight += weight;
            }
        };
        add(counted.name);
        add(counted.id);
        add(&m_census.all);
        for (std::size_t index = counted.classes; index < m_countedClasses.size(); ++index)
            add(m_countedClasses[index]);
        m_countedClasses.resize(counted.classes);
        for (std::size_t index = counted.attributes; index < m_countedAttributes.size(); ++index)
            *m_countedAttributes[index].first += m_countedAttributes[index].second;
        m_countedAttributes.resize(counted.attributes);
        m_counted.pop_back();
    }

    // Its start and end tags, counted when the element is admitted.
    static std::size_t MarkupOfName(std::u16string_view name) { return 2 * name.size() + 5; }

    // Whether the style written keeps the text's line ends.
    bool WriteStartTag(const StartTag& tag)
    {
        bool preformatted = false;
        m_markupBeforeBlank = false;
        m_out += u'<';
        m_textWrittenLast = false;
        m_out += tag.name;
        const Attribute* lastColumnSpan = LastOf(tag, u"colspan");
        const Attribute* lastRowSpan = LastOf(tag, u"rowspan");
        m_steps += 2 * tag.attributes.size();
        std::size_t written = 0;
        for (const Attribute& attribute : tag.attributes) {
            if (written == m_budget.attributes)
                break;
            const std::size_t before = m_out.size();
            const bool span = (tag.known.id == Id::Td || tag.known.id == Id::Th) && (attribute.name == u"colspan" || attribute.name == u"rowspan");
            if (span && &attribute != lastColumnSpan && &attribute != lastRowSpan)
                continue;
            const std::u16string_view formatKind = FormatKindOf(tag, attribute);
            const std::u16string formatValue = formatKind.empty() ? std::u16string() : ValueAsWritten(attribute.value);
            if (!formatKind.empty() && !m_formats.Fits(formatKind, formatValue))
                continue;
            if (span)
                WriteAttributeText(attribute.name, WholeNumberText(std::uint64_t(attribute.name == u"colspan" ? tag.columnSpan : tag.rowSpan)), {});
            else
                preformatted = WriteAttribute(tag, attribute) || preformatted;
            if (!formatKind.empty() && m_out.size() != before)
                m_formats.Add(formatKind, formatValue);
            written += m_out.size() != before;
        }
        m_shape.attributes = std::max(m_shape.attributes, written);
        m_out += u'>';
        return preformatted;
    }

    // Styles, lengths and fonts are written out as the style bound leaves them (nothing where
    // it leaves nothing), other values as written; names the reader might read otherwise are
    // left out.
    bool WriteAttribute(const StartTag& tag, const Attribute& attribute)
    {
        if (SafeName(attribute.name) != attribute.name)
            return false;
        static constexpr std::u16string_view kLengths[] = { u"width", u"height", u"border", u"cellpadding", u"cellspacing",
            u"hspace", u"vspace", u"size" };
        StyleCost cost;
        if (attribute.name == u"style") {
            const std::u16string style = m_style.Declarations(DecodedStyle(attribute.value), cost);
            if (!style.empty())
                return WriteAttributeText(attribute.name, EncodedAmpersands(style), cost) && StyleWriter::IsPreformatted(style);
        } else if (std::find(std::begin(kLengths), std::end(kLengths), attribute.name) != std::end(kLengths)) {
            // An image as wide as it likes is as tall: the viewer scales its height with its width.
            const bool imageWidth = tag.name == u"img" && attribute.name == u"width";
            const std::u16string length = m_style.Length(imageWidth ? kImageWidth : std::u16string_view(attribute.name),
                DecodedStyle(attribute.value), cost);
            if (!length.empty())
                WriteAttributeText(attribute.name, EncodedAmpersands(length), cost);
        } else if (attribute.name == u"face") {
            const std::u16string face = m_style.Face(DecodedStyle(attribute.value), cost);
            if (!face.empty())
                WriteAttributeText(attribute.name, EncodedAmpersands(face), cost);
        } else {
            WriteAttributeText(attribute.name, attribute.value, cost);
        }
        return false;
    }

    // What makes a format of its own: anchor names (an id names one too), link targets, titles.
    static std::u16string_view FormatKindOf(const StartTag& tag, const Attribute& attribute)
    {
        if (attribute.name == u"id" || (tag.name == u"a" && attribute.name == u"name"))
            return u"name";
        if (attribute.name == u"title" || (tag.name == u"a" && attribute.name == u"href"))
            return attribute.name;
        return {};
    }

    // Values are quoted, with no "<" or ">" in them, so that a tag ends at its only ">"; written
    // again, such a value stays as it is.
    static std::u16string ValueAsWritten(std::u16string_view value)
    {
        std::u16string written;
        for (char16_t c : value) {
            if (c == u'"')
                written += u"&quot;";
            else if (c == u'<')
                written += u"&lt;";
            else if (c == u'>')
                written += u"&gt;";
            else
                written += c;
        }
        return written;
    }

    // One that does not fit the budget of markup is left out.
    bool WriteAttributeText(std::u16string_view name, std::u16string_view value, const StyleCost& cost)
    {
        std::u16string written = u" " + std::u16string(name) + u"=\"" + ValueAsWritten(value) + u"\"";
        m_steps += written.size();
        if (m_shape.markup + written.size() > m_budget.markup)
            return false;
        m_shape.markup += written.size();
        m_style.Commit(cost);
        m_out += written;
        return true;
    }

    static const Attribute* LastOf(const StartTag& tag, std::u16string_view name)
    {
        const Attribute* last = nullptr;
        for (const Attribute& attribute : tag.attributes)
            if (attribute.name == name)
                last = &attribute;
        return last;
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
    const HtmlSourceEnd m_sourceEnd;
    HtmlPageShape m_shape;
    std::size_t m_steps = 0;
    std::size_t m_read = 0;                                      // characters read so far
    StyleWriter m_style;
    DistinctFormats m_formats { m_budget, m_shape };
    std::u16string m_sheet;                                      // the open style sheet's text
    std::size_t m_wordLength = 0;                                // since the last place to break
    std::array<std::uint8_t, 16> m_recentLengths {};             // of the last letters written, by place
    static constexpr std::size_t kNoBlank = std::size_t(-1);
    std::size_t m_lastBlank = kNoBlank;                          // where the last place to break of the text is written
    struct Ended {
        std::uint32_t name = 0;
        std::uint32_t startTag = 0;   // where in the page written
        std::uint32_t endTag = 0;
    };
    std::vector<Ended> m_closedAfterBlank;                       // kept elements ended since
    bool m_rightToLeft = false;                                  // the direction of the last letter
    bool m_afterLineBreak = false;                               // in preformatted text, a zero-width space and blanks since
    bool m_textWrittenLast = false;                              // nothing but text since the last tag
    bool m_cut = false;                                          // the text passed its budget
    bool m_noteSeen = false;
    bool m_hiddenTextLeftOut = false;                            // past the budget of markup
    std::vector<Open> m_open;                                    // from the root to the innermost
    std::vector<std::u16string> m_names;                         // of kept elements, and of open ones
    std::unordered_map<std::u16string, std::uint32_t> m_nameIndex;
    std::vector<std::uint32_t> m_openNames;                      // open elements by name
    std::vector<bool> m_nameKept;                                // the name of a kept element
    std::vector<std::uint32_t> m_freeNames;                      // indexes of names let go
    std::vector<Grid> m_grids;                                   // the kept tables'
    StyleCensus m_census;
    struct Counted {
        StyleCensus::Count* name;
        StyleCensus::Count* id;
        std::size_t classes;                                     // its first in m_countedClasses
        std::size_t attributes;                                  // its first in m_countedAttributes
        std::size_t elementsBefore;
    };
    std::vector<Counted> m_counted;                              // the open kept elements'
    std::vector<StyleCensus::Count*> m_countedClasses;
    std::vector<std::pair<std::size_t*, std::size_t>> m_countedAttributes;   // characters of each value
    std::int64_t m_gridCells = 0;
    std::size_t m_cursorTables = 0;                              // tables around the viewer's cursor
    bool m_markupBeforeBlank = false;
    std::u16string m_out;
};

// A page whose styles depend on its elements is built twice: first to count the elements, then
// to write its styles priced by them. `use` gets the builder and the steps of a first pass.
template <typename Use>
auto BuiltPage(std::u16string_view page, const HtmlPageShape& budget, HtmlSourceEnd end, Use use)
{
    auto first = std::make_unique<PageBuilder>(page, budget, nullptr, end);
    first->Run();
    if (!first->Guessed())
        return use(*first, 0);
    const std::size_t steps = first->Steps();
    const StyleCensus census = first->TakeCensus();
    first.reset();
    PageBuilder second(page, budget, &census, end);
    second.Run();
    return use(second, steps);
}

} // namespace

bool FitsHtmlPageBudget(const HtmlPageShape& shape, const HtmlPageShape& budget)
{
    return std::all_of(kHtmlPageDimensions.begin(), kHtmlPageDimensions.end(),
        [&](const HtmlPageDimension& dimension) { return shape.*dimension.field <= budget.*dimension.field; });
}

std::string HtmlPageShapeText(const HtmlPageShape& shape)
{
    std::string text;
    for (const HtmlPageDimension& dimension : kHtmlPageDimensions)
        text += (text.empty() ? "" : ", ") + std::string(dimension.name) + " " + std::to_string(shape.*dimension.field);
    return text;
}

std::u16string BoundHtmlPage(std::u16string_view page, const HtmlPageShape& budget, HtmlSourceEnd end)
{
    return BuiltPage(page, budget, end, [](PageBuilder& builder, std::size_t) { return builder.TakePage(); });
}

HtmlPageShape MeasureHtmlPage(std::u16string_view page)
{
    return BuiltPage(page, kHtmlPageUnbounded, HtmlSourceEnd::Whole, [](PageBuilder& builder, std::size_t) { return builder.Shape(); });
}

std::size_t CountHtmlBoundSteps(std::u16string_view page, const HtmlPageShape& budget)
{
    return BuiltPage(page, budget, HtmlSourceEnd::Whole, [](PageBuilder& builder, std::size_t steps) { return steps + builder.Steps(); });
}

std::size_t HtmlSourcePrefixLength(std::u16string_view source, std::size_t limit)
{
    if (limit >= source.size())
        return source.size();
    std::size_t length = WholeCharactersLength(source, limit);
    // A reference is "&", then "#" and digits or letters and digits: at most a few dozen.
    constexpr std::size_t kLongestReference = 40;
    for (std::size_t at = length; at > 0 && length - at < kLongestReference; --at) {
        const char16_t c = source[at - 1];
        if (c == u'&')
            return at - 1;
        const bool inReference = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'#';
        if (!inReference)
            break;
    }
    return length;
}
