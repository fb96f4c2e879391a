// The text, entity and markup helpers, as tables of input and expected output.

#include "engine/text/TextHelpers.h"

#include "platform/core/Strings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Null-terminated literals, so an input with an embedded zero character cannot be expressed in
// these tables.
struct TextCase {
    const char16_t* input;
    const char16_t* expected;
};

// Runs one helper over a table. std::function lets helpers with differing parameter types, and
// lambdas, share the loop, and comparing as UTF-8 makes a failure print as readable text.
void ExpectAll(const std::function<std::u16string(std::u16string)>& function, std::initializer_list<TextCase> cases)
{
    for (const TextCase& item : cases)
        EXPECT_EQ(ToUtf8(function(item.input)), ToUtf8(item.expected)) << "input: " << ToUtf8(item.input);
}

TEST(TextHelpersTest, EscapingAndUnescaping)
{
    // XmlEscape escapes every ampersand, even one that already begins an entity, so applying it
    // twice changes the text twice.
    ExpectAll(XmlEscape, {
        {u"a<b & 'c'", u"a&lt;b &amp; &#039;c&#039;"},
        {u"\"x\">", u"&quot;x&quot;&gt;"},
        {u"&lt;", u"&amp;lt;"},
    });
    // EscapeMarkup leaves the ampersand alone, and UnescapeMarkup below mirrors that by leaving
    // "&amp;" as it is.
    ExpectAll(EscapeMarkup, {
        {u"R&D <x>", u"R&D &lt;x&gt;"},
        {u"'\"", u"&#039;&quot;"},
    });
    ExpectAll(UnescapeMarkup, {
        {u"&amp;lt;", u"&amp;lt;"},
        {u"&lt;b&gt; &#039;&quot;", u"<b> '\""},
    });
}

TEST(TextHelpersTest, DecodeHtmlEntities)
{
    // Decoding is a single pass: "&amp;lt;" becomes "&lt;" and not "<". The case of a name counts
    // where both forms exist, so "&Eacute;" and "&eacute;" differ, while an odd form such as
    // "&EACUTE;" gives the small letter. Unknown names stay as written. A number is read up to the
    // first character that is no digit, so "&#65x;" is "A". Zero, negative and empty numbers and
    // surrogates (55296 is D800 hexadecimal) stay, and so does 128512 in either notation, though
    // 99999 is decoded.
    ExpectAll(DecodeHtmlEntities, {
        {u"Caf&eacute; &amp; Bar", u"Caf\u00E9 & Bar"},
        {u"&frac12; &frac14; &frac34;", u"\u00BD \u00BC \u00BE"},
        {u"20&deg;C", u"20\u00B0C"},
        {u"&iexcl;&yuml;&THORN;&AElig;&Eacute;", u"\u00A1\u00FF\u00DE\u00C6\u00C9"},
        {u"&EACUTE; &AMP; &NBSP;|", u"\u00E9 &  |"},
        {u"&sp;&excl;&bsol;&lsqb;&hyphen;&percnt;", u" !\\[-%"},
        {u"&thetasym; &hellip; &rsquo;", u"&thetasym; &hellip; &rsquo;"},
        {u"AT&T rocks; yes", u"AT&T rocks; yes"},
        {u"&amp;lt;", u"&lt;"},
        {u"&a&amp;", u"&a&"},
        {u"&&&; & no end", u"&&&; & no end"},
        // Numeric references.
        {u"&#65;&#66;", u"AB"},
        {u"&#039;&#8217;", u"'\u2019"},
        {u"&#65x;", u"A"},
        {u"&#x2019;&#X41;&#xe9;", u"\u2019A\u00E9"},
        {u"&#66000;&#99999;", u"\U000101D0\U0001869F"},
        {u"&#0;&#x0;&#-5;&#;&#x;&#xyz;&a#65;", u"&#0;&#x0;&#-5;&#;&#x;&#xyz;&a#65;"},
        {u"&#55296;&#xD800;&#xDFFF;", u"&#55296;&#xD800;&#xDFFF;"},
        {u"&#128512;&#x1F600;", u"&#128512;&#x1F600;"},
    });
}

TEST(TextHelpersTest, StripCData)
{
    // The lambda is needed because a default argument does not survive conversion to
    // std::function. By default a section without its end marker stays untouched, markers match in
    // either case, and entities and tags inside a section are kept as content.
    ExpectAll([](std::u16string text) { return StripCData(std::move(text)); }, {
        {u"Title <![CDATA[ Hello ]]>", u"Title Hello"},
        {u"<![CDATA[x]]>", u"x"},
        {u"<![CDATA[a]]> and <![CDATA[b]]>", u"a and b"},
        {u"x <![CDATA[open", u"x <![CDATA[open"},
        {u"<![cdata[lower]]>", u"lower"},
        {u"<![CDATA[<p>&amp;</p>]]>", u"<p>&amp;</p>"},
        {u"  a  ", u"a"},
    });
    // A text cut short inside a section: what there is of it is its content.
    ExpectAll([](std::u16string text) { return StripCData(std::move(text), UnendedCData::EndsWithText); }, {
        {u"x <![CDATA[open", u"x open"},
        {u"<![CDATA[a]]> b <![CDATA[<p>c ", u"a b <p>c"},
        {u"<![CDATA[a]]>", u"a"},
        {u"x <![CDATA[", u"x"},
    });
}

TEST(TextHelpersTest, HtmlToText)
{
    // Tags turn into blanks, so "One" and "Two" do not run together, and the ends are trimmed. A
    // "<" that opens no tag stays, as in "5 < 6".
    ExpectAll(HtmlToText, {
        {u"<p>One</p><p>Two</p>", u"One Two"},
        {u"5 < 6", u"5 < 6"},
        {u"<br/><hr>", u""},
        {u"a <b>bold</b> text", u"a bold  text"},
        {u"<![CDATA[<i>x</i>]]>", u"x"},
        {u"a\tb<br>\t", u"a b"},
    });
    // Decoding has to come first: HtmlToText removes real tags, and here they exist only once
    // "&lt;" has become "<".
    EXPECT_EQ(HtmlToText(DecodeHtmlEntities(u"&lt;b&gt;x&lt;/b&gt;")), u"x");
}

TEST(TextHelpersTest, CollapseWhitespace)
{
    // Three blanks shrink to one, but this is not repeated on the result: six leave two, and a
    // pair such as the one from "\r\r" stays a pair.
    ExpectAll(CollapseWhitespace, {
        {u"a\r\nb\tc", u"a b c"},
        {u"a      b", u"a  b"},
        {u"a   b", u"a b"},
        {u"a\r\rb", u"a  b"},
    });
}

// The examples of RFC 3986 section 5.4.
TEST(TextHelpersTest, ResolveUrlFollowsTheRfcExamples)
{
    // A relative path replaces what follows the last slash of the base path, so "../g" is joined
    // as "/b/c/../g" and becomes "/b/g". Surplus ".." parts stop at the root, and dots after "?"
    // or "#" are plain text. A reference with its own scheme, even "http:g", is returned
    // unchanged.
    const std::u16string base = u"http://a/b/c/d;p?q";
    const TextCase cases[] = {
        {u"g:h", u"g:h"},
        {u"g", u"http://a/b/c/g"},
        {u"./g", u"http://a/b/c/g"},
        {u"g/", u"http://a/b/c/g/"},
        {u"/g", u"http://a/g"},
        {u"//g", u"http://g"},
        {u"?y", u"http://a/b/c/d;p?y"},
        {u"g?y", u"http://a/b/c/g?y"},
        {u"#s", u"http://a/b/c/d;p?q#s"},
        {u"g#s", u"http://a/b/c/g#s"},
        {u"g?y#s", u"http://a/b/c/g?y#s"},
        {u";x", u"http://a/b/c/;x"},
        {u"g;x?y#s", u"http://a/b/c/g;x?y#s"},
        {u"", u"http://a/b/c/d;p?q"},
        {u".", u"http://a/b/c/"},
        {u"./", u"http://a/b/c/"},
        {u"..", u"http://a/b/"},
        {u"../g", u"http://a/b/g"},
        {u"../..", u"http://a/"},
        {u"../../g", u"http://a/g"},
        {u"../../../../g", u"http://a/g"},
        {u"/./g", u"http://a/g"},
        {u"/../g", u"http://a/g"},
        {u"g.", u"http://a/b/c/g."},
        {u"..g", u"http://a/b/c/..g"},
        {u"./../g", u"http://a/b/g"},
        {u"./g/.", u"http://a/b/c/g/"},
        {u"g/../h", u"http://a/b/c/h"},
        {u"g;x=1/../y", u"http://a/b/c/y"},
        {u"g?y/../x", u"http://a/b/c/g?y/../x"},
        {u"g#s/../x", u"http://a/b/c/g#s/../x"},
        {u"http:g", u"http:g"},
    };
    for (const TextCase& item : cases)
        EXPECT_EQ(ToUtf8(ResolveUrl(base, item.input)), ToUtf8(item.expected)) << "reference: " << ToUtf8(item.input);
    // A base without a path gets the missing slash; a base without a scheme, as in the next line,
    // leaves the reference unresolved.
    EXPECT_EQ(ResolveUrl(u"http://host", u"img/a.png"), u"http://host/img/a.png");
    EXPECT_EQ(ResolveUrl(u"no-scheme/page", u"img/a.png"), u"img/a.png");
}

TEST(TextHelpersTest, AbsolutizeLinks)
{
    // Links are rewritten only where a small-letter src or href is directly followed by "=" and a
    // quoted value that ends. Values with a scheme and those that are only a fragment stay, since
    // a fragment points into the page itself.
    const std::u16string base = u"http://host/news/item.html";
    const TextCase cases[] = {
        {u"<img src='img/a.png'>", u"<img src='http://host/news/img/a.png'>"},
        {u"<a href=\"a.html\"><img src=\"b.png\">", u"<a href=\"http://host/news/a.html\"><img src=\"http://host/news/b.png\">"},
        {u"<a href=\"/a\">", u"<a href=\"http://host/a\">"},
        {u"<script src=\"//cdn.example/x.js\">", u"<script src=\"http://cdn.example/x.js\">"},
        {u"<a href=\"?page=2\">", u"<a href=\"http://host/news/item.html?page=2\">"},
        {u"<a href='../up/./b.html#c'>", u"<a href='http://host/up/b.html#c'>"},
        {u"<a href=\"https://x/y\"><a href=\"#top\"><a href=\"mailto:me@x\">",
         u"<a href=\"https://x/y\"><a href=\"#top\"><a href=\"mailto:me@x\">"},
        {u"<A HREF=\"a.png\"><a href = \"a.png\"><a href=\"open", u"<A HREF=\"a.png\"><a href = \"a.png\"><a href=\"open"},
    };
    for (const TextCase& item : cases)
        EXPECT_EQ(ToUtf8(AbsolutizeLinks(item.input, base)), ToUtf8(item.expected)) << "page: " << ToUtf8(item.input);
    EXPECT_EQ(AbsolutizeLinks(u"<img src='img/a.png'>", u"http://host"), u"<img src='http://host/img/a.png'>");
    // A base that ends in a slash keeps its last folder, whereas "item.html" above was dropped.
    EXPECT_EQ(AbsolutizeLinks(u"<img src='a.png'>", u"http://host/news/"), u"<img src='http://host/news/a.png'>");
    EXPECT_EQ(AbsolutizeLinks(u"<img src='a.png'>", u"host/news"), u"<img src='a.png'>");
}

} // namespace

// Leading white space and one sign are accepted, and reading stops at the first character that is
// no digit. Without digits the result is 0, and a value out of range is clamped to INT_MAX or
// INT_MIN instead of wrapping.
TEST(NumberTexts, ParseIntReadsALeadingInteger)
{
    struct Case {
        std::u16string text;
        int value;
    } cases[] = {
        { u"  42abc", 42 }, { u"", 0 }, { u"abc", 0 }, { u"-17", -17 }, { u"+5 ", 5 }, { u" 12 34", 12 },
        { u"-", 0 }, { u"2147483647", INT_MAX }, { u"99999999999999999999999", INT_MAX },
        { u"-2147483648", INT_MIN }, { u"-99999999999", INT_MIN }, { u"\t\r\n7", 7 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseInt(c.text), c.value) << ToUtf8(c.text);
}

TEST(NumberTexts, NumbersFormatInTheCLocale)
{
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus applies.
    EXPECT_EQ(IntToString(-2147483647 - 1), u"-2147483648");
    EXPECT_EQ(IntToString(0), u"0");
    EXPECT_EQ(DoubleToString(3.14159), u"3.14");
    EXPECT_EQ(DoubleToString(-2.5), u"-2.50");
    EXPECT_EQ(DoubleToString(1234567890123.456), u"1234567890123.46");
    // Large values are written out in full, without an exponent and with two decimals.
    EXPECT_EQ(DoubleToString(1e20), u"100000000000000000000.00");
}
