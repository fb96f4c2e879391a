#include "platform/ui/HtmlBounds.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t npos = std::u16string_view::npos;
constexpr std::u16string_view kLeftOut = u" ";

// What a tag does to the nesting. Only blocks, lists and table parts count.
enum class Kind {
    Other,
    Block,        // div, blockquote, lists and their items, headings...
    Paragraph,    // p: ended by the next block, as browsers read it
    Table,
    TablePart,    // thead, tbody, tfoot, tr, caption
    Cell,         // td, th
    Image,
};

struct NamedKind {
    std::u16string_view name;
    Kind kind;
};

constexpr std::array kKinds = {
    NamedKind { u"address", Kind::Block }, NamedKind { u"article", Kind::Block }, NamedKind { u"aside", Kind::Block },
    NamedKind { u"blockquote", Kind::Block }, NamedKind { u"caption", Kind::TablePart }, NamedKind { u"center", Kind::Block },
    NamedKind { u"dd", Kind::Block }, NamedKind { u"details", Kind::Block }, NamedKind { u"dir", Kind::Block },
    NamedKind { u"div", Kind::Block }, NamedKind { u"dl", Kind::Block }, NamedKind { u"dt", Kind::Block },
    NamedKind { u"fieldset", Kind::Block }, NamedKind { u"figcaption", Kind::Block }, NamedKind { u"figure", Kind::Block },
    NamedKind { u"footer", Kind::Block }, NamedKind { u"form", Kind::Block }, NamedKind { u"h1", Kind::Block },
    NamedKind { u"h2", Kind::Block }, NamedKind { u"h3", Kind::Block }, NamedKind { u"h4", Kind::Block },
    NamedKind { u"h5", Kind::Block }, NamedKind { u"h6", Kind::Block }, NamedKind { u"header", Kind::Block },
    NamedKind { u"img", Kind::Image }, NamedKind { u"li", Kind::Block }, NamedKind { u"main", Kind::Block },
    NamedKind { u"menu", Kind::Block }, NamedKind { u"nav", Kind::Block }, NamedKind { u"ol", Kind::Block },
    NamedKind { u"p", Kind::Paragraph }, NamedKind { u"pre", Kind::Block }, NamedKind { u"section", Kind::Block },
    NamedKind { u"table", Kind::Table }, NamedKind { u"tbody", Kind::TablePart }, NamedKind { u"td", Kind::Cell },
    NamedKind { u"tfoot", Kind::TablePart }, NamedKind { u"th", Kind::Cell }, NamedKind { u"thead", Kind::TablePart },
    NamedKind { u"tr", Kind::TablePart }, NamedKind { u"ul", Kind::Block },
};

Kind KindOf(std::u16string_view name)
{
    for (const NamedKind& named : kKinds)
        if (named.name == name)
            return named.kind;
    return Kind::Other;
}

bool IsNameCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

struct Tag {
    std::u16string name;   // lower case
    Kind kind = Kind::Other;
    bool isEnd = false;
    std::size_t end = 0;   // just after the ">"
};

// The tag whose "<" is at at, or nothing when that "<" opens no tag. The tag ends at the
// first ">", even inside a quoted value: where the viewer would read further, this sees more
// tags, never fewer, so the bounds still hold. lastClose is the page's last ">", so that a
// page of "<" without ">" is not searched to its end at every "<".
std::optional<Tag> ReadTag(std::u16string_view page, std::size_t at, std::size_t lastClose)
{
    Tag tag;
    std::size_t position = at + 1;
    if (position < page.size() && page[position] == u'/') {
        tag.isEnd = true;
        ++position;
    }
    const std::size_t nameStart = position;
    while (position < page.size() && IsNameCharacter(page[position]))
        tag.name += char16_t(page[position++] | 0x20);
    if (position == nameStart || lastClose == npos || position > lastClose)
        return std::nullopt;
    tag.kind = KindOf(tag.name);
    tag.end = page.find(u'>', position) + 1;
    return tag;
}

// Walks the page's tags once, keeping the nesting as given out so far.
class PageBounder final {
public:
    explicit PageBounder(std::u16string_view page)
        : m_page(page), m_lastClose(page.rfind(u'>')), m_lastCommentEnd(page.rfind(u"-->"))
    {
        m_out.reserve(page.size());
    }

    std::u16string Run()
    {
        std::size_t copied = 0;
        for (std::size_t at = m_page.find(u'<'); at != npos; at = m_page.find(u'<', at)) {
            const std::u16string_view rest = m_page.substr(at);
            if (rest.starts_with(u"<!") || rest.starts_with(u"<?")) {
                at = EndOfSpecialMarkup(at);
                continue;
            }
            const std::optional<Tag> tag = ReadTag(m_page, at, m_lastClose);
            if (!tag) {
                ++at;
                continue;
            }
            if (!Keep(*tag)) {
                m_out.append(m_page.substr(copied, at - copied));
                m_out.append(kLeftOut);
                copied = tag->end;
            }
            at = tag->end;
        }
        m_out.append(m_page.substr(copied));
        return std::move(m_out);
    }

private:
    // Where the comment, declaration or processing instruction at at ends. An unterminated
    // comment ends at its first ">", so what follows is still looked at.
    std::size_t EndOfSpecialMarkup(std::size_t at) const
    {
        const bool comment = m_page.substr(at).starts_with(u"<!--");
        if (comment && m_lastCommentEnd != npos && m_lastCommentEnd >= at + 4)
            return m_page.find(u"-->", at + 4) + 3;
        if (m_lastClose == npos || m_lastClose < at)
            return m_page.size();
        return m_page.find(u'>', at) + 1;
    }

    struct Open {
        std::u16string name;
        Kind kind;
    };

    bool Keep(const Tag& tag)
    {
        if (tag.kind == Kind::Image)
            return tag.isEnd || ++m_images <= kMaximumHtmlImages;
        if (tag.kind == Kind::Other)
            return true;
        return tag.isEnd ? KeepEnd(tag) : KeepStart(tag);
    }

    // The implied ends of a start tag apply only when it is kept, so that what is counted as
    // open is always what the page given out has open.
    bool KeepStart(const Tag& tag)
    {
        const std::size_t openAfter = OpenAfterImpliedEnds(tag);
        if (!Admits(tag.kind, openAfter)) {
            ++m_leftOut[tag.name];
            return false;
        }
        m_open.resize(openAfter);
        m_cells += tag.kind == Kind::Cell;
        m_open.push_back(Open { tag.name, tag.kind });
        return true;
    }

    // Whether a start tag of this kind fits inside the bounds. The rows and cells of a table
    // left out go with it.
    bool Admits(Kind kind, std::size_t open) const
    {
        if (open >= kMaximumHtmlNesting)
            return false;
        const bool tablePart = kind == Kind::TablePart || kind == Kind::Cell;
        if (tablePart && (m_cells >= kMaximumHtmlTableCells || InsideLeftOutTable()))
            return false;
        return kind != Kind::Table || OpenTables(open) < kMaximumHtmlTableNesting;
    }

    // An end tag whose start tag was left out goes too. Otherwise it closes the innermost open
    // element of its name with everything inside it; one that closes nothing stays, as the
    // viewer ignores it anyway.
    bool KeepEnd(const Tag& tag)
    {
        auto leftOut = m_leftOut.find(tag.name);
        if (leftOut != m_leftOut.end() && leftOut->second > 0) {
            --leftOut->second;
            return false;
        }
        for (std::size_t index = m_open.size(); index-- > 0;) {
            if (m_open[index].name == tag.name) {
                m_open.resize(index);
                break;
            }
        }
        return true;
    }

    // How many elements stay open once a start tag has ended those it ends without their end
    // tags, as browsers read it: an item ends the item before it, a cell the cell before it, a
    // row the open cell and row, a table section the open cell, row and section, and any other
    // block an open paragraph. Only paragraphs may lie between; where browsers end more, more
    // is counted here.
    std::size_t OpenAfterImpliedEnds(const Tag& tag) const
    {
        static const std::map<std::u16string_view, std::vector<std::vector<std::u16string_view>>> kEnds = {
            { u"li", { { u"li" } } },
            { u"dt", { { u"dt", u"dd" } } },
            { u"dd", { { u"dt", u"dd" } } },
            { u"td", { { u"td", u"th" } } },
            { u"th", { { u"td", u"th" } } },
            { u"tr", { { u"td", u"th" }, { u"tr" } } },
            { u"thead", { { u"td", u"th" }, { u"tr" }, { u"thead", u"tbody", u"tfoot" } } },
            { u"tbody", { { u"td", u"th" }, { u"tr" }, { u"thead", u"tbody", u"tfoot" } } },
            { u"tfoot", { { u"td", u"th" }, { u"tr" }, { u"thead", u"tbody", u"tfoot" } } },
        };
        std::size_t open = m_open.size();
        auto ends = kEnds.find(tag.name);
        if (ends == kEnds.end())
            return open > 0 && m_open[open - 1].kind == Kind::Paragraph ? open - 1 : open;
        for (const auto& names : ends->second) {
            std::size_t inner = open;
            while (inner > 0 && m_open[inner - 1].kind == Kind::Paragraph)
                --inner;
            if (inner > 0 && std::find(names.begin(), names.end(), m_open[inner - 1].name) != names.end())
                open = inner - 1;
        }
        return open;
    }

    // Tables among the outermost open elements.
    std::size_t OpenTables(std::size_t open) const
    {
        return std::size_t(std::count_if(m_open.begin(), m_open.begin() + std::ptrdiff_t(open),
            [](const Open& element) { return element.kind == Kind::Table; }));
    }

    bool InsideLeftOutTable() const
    {
        auto tables = m_leftOut.find(u"table");
        return tables != m_leftOut.end() && tables->second > 0;
    }

    std::u16string_view m_page;
    const std::size_t m_lastClose;        // npos when the page has no ">"
    const std::size_t m_lastCommentEnd;   // npos when it has no "-->"
    std::u16string m_out;
    std::vector<Open> m_open;                           // at most kMaximumHtmlNesting
    std::map<std::u16string, std::size_t> m_leftOut;    // start tags left out, by name
    std::size_t m_images = 0;
    std::size_t m_cells = 0;
};

} // namespace

std::u16string BoundHtmlPage(std::u16string_view page)
{
    return PageBounder(page).Run();
}
