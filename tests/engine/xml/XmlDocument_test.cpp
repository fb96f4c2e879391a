// CXmlDocument: the lenient scanner, paths, the cursor, loading and the writer.

#include "engine/xml/XmlDocument.h"

#include "platform/core/Strings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// A compact picture of a tree: name{attributes}/ for an empty element, 'text',
// ~inner markup~ and (children). Every top-level element appears, from the first.
void Describe(const CXmlNode& node, std::u16string& out)
{
    out += node.Name;
    if (!node.Attributes.empty()) {
        out += u'{';
        for (std::size_t i = 0; i < node.Attributes.size(); ++i) {
            // The comma goes before every attribute but the first.
            out += i ? u"," : u"";
            out += node.Attributes[i].Name;
            out += u'=';
            out += node.Attributes[i].Value;
        }
        out += u'}';
    }
    if (node.IsEmpty)
        out += u'/';
    if (!node.Text.empty())
        out.append(u"'").append(node.Text).append(u"'");
    if (!node.InnerMarkup().empty())
        out += u"~" + node.InnerMarkup() + u"~";
    if (!node.Children.empty()) {
        out += u'(';
        for (std::size_t i = 0; i < node.Children.size(); ++i) {
            if (i)
                out += u' ';
            // The recursion goes as deep as the tree, which suits the small tables here; the test
            // with 50,000 levels walks down in a loop instead.
            Describe(*node.Children[i], out);
        }
        out += u')';
    }
}

std::string DescribeDocument(const CXmlDocument& document)
{
    // The root is the last top-level element, so the walk first goes back to the earliest sibling.
    // For "<a/><b>x</b>" the root is b and the picture is "a/ b'x'".
    const CXmlNode* node = document.GetRoot();
    if (!node)
        return "(no root)";
    while (node->PrevSibling)
        node = node->PrevSibling;
    std::u16string out;
    for (; node; node = node->NextSibling) {
        if (!out.empty())
            out += u' ';
        Describe(*node, out);
    }
    return ToUtf8(out);
}

// One input for the scanner with the result of Parse and the tree it leaves. A tree is expected
// for failing inputs too, since what was scanned before the failure stays in the document.
struct ScanCase {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    const char16_t* input;
    BOOL result;
    const char* tree;
};

// Text is filled for elements without markup in their content; otherwise the content shows up as
// inner markup and children. An element ends at the first end tag of its own name: in
// "<a><a>x</a></a>" the outer a holds "<a>x" and the inner one "x". Without an end tag an element
// gets neither text nor children, so in "<r><a>1<b>2</b></r>" b becomes a sibling of a. In
// attribute values a tab turns into four blanks and a CRLF into one.
const ScanCase kScanCases[] = {
    {"EntitiesStayRaw", u"<rss version='2.0'><channel><title>A &amp; B</title></channel></rss>", TRUE,
     "rss{version=2.0}~<channel><title>A &amp; B</title></channel>~(channel~<title>A &amp; B</title>~(title'A &amp; B'))"},
    {"CDataIsKeptWhole", u"<description><![CDATA[<p>x</p>]]></description>", TRUE,
     "description'<![CDATA[<p>x</p>]]>'"},
    {"CDataFirstHidesLaterMarkup", u"<d><![CDATA[a<b]]> and <i>x</i></d>", TRUE,
     "d'<![CDATA[a<b]]> and <i>x</i>'"},
    {"CommentInTextMakesChildren", u"<title>a<!-- c -->b</title>", TRUE, "title~a<!-- c -->b~"},
    {"EmptyElementSibling", u"<item><title>x</title><br/></item>", TRUE,
     "item~<title>x</title><br/>~(title'x' br/)"},
    {"QuotedAttributesInOrder", u"<a href='x' title='it is'/>", TRUE, "a{href=x,title=it is}/"},
    {"BlankAfterEqualsIsNoAttribute", u"<a title = 'x'>", TRUE, "a"},
    {"OtherQuoteInsideValue", u"<a t=\"it's\" u='say \"hi\"' bare k = \"v\" w=\"open>", TRUE,
     "a{t=it's,u=say \"hi\"}"},
    {"LineBreaksAndTabsInTags", u"<p\r\nclass='a\tb'\nid=\"c\r\nd\">t</p>", TRUE, "p{class=a    b,id=c d}'t'"},
    {"DeclarationsAndCommentsSkipped", u"<?xml version='1.0'?><!-- c --><!DOCTYPE rss><rss/>", TRUE, "rss/"},
    {"NestedSameNameCutsAtFirstEndTag", u"<a><a>x</a></a>", TRUE, "a~<a>x~(a'x')"},
    {"MissingEndTag", u"<r><a>1<b>2</b></r>", TRUE, "r~<a>1<b>2</b>~(a b'2')"},
    {"EndTagIsCaseSensitive", u"<A><b>x</b></a></A>", TRUE, "A~<b>x</b></a>~(b'x' /a)"},
    {"StrayEndTagBecomesElement", u"<r></x></r>", TRUE, "r~</x>~(/x)"},
    {"TextBetweenChildrenOnlyInInnerMarkup", u"<a>t<b/>u</a>", TRUE, "a~t<b/>u~(b/)"},
    {"LastTopLevelElementIsRoot", u"<a/><b>x</b>", TRUE, "a/ b'x'"},
    {"UnterminatedCommentIsAnElement", u"<r><!-- x</r>", TRUE, "r~<!-- x~(!--)"},
    // Odd names holding "<": their end tags are found like any other, even overlapping.
    {"NameHoldingLessThanFindsItsEndTag", u"<r><a<b>x</a<b></r>", TRUE, "r~<a<b>x</a<b>~(a<b'x' b)"},
    {"OverlappingEndTagOfOddName", u"<r><a</b>y</</a</b></r>", TRUE, "r~<a</b>y</</a</b>~(a</b~y</~(/</a</b /r))"},
    {"LessThanWithoutGreaterThanFails", u"<r><a>x</a><b", FALSE, "r a'x'"},
    {"NoMarkupFails", u"just text", FALSE, "(no root)"},
    {"EmptyTextFails", u"", FALSE, "(no root)"},
};

// GoogleTest finds this overload through the namespace of ScanCase and uses it to print the
// parameter; without it a failure would show the raw bytes of the struct.
void PrintTo(const ScanCase& scan, std::ostream* out)
{
    *out << scan.name;
}

// Holds no state of its own; it only ties the ScanCase parameter to the test below.
class XmlScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(XmlScanTest, BuildsTheExpectedTree)
{
    const ScanCase& scan = GetParam();
    CXmlDocument document;
    EXPECT_EQ(document.Parse(scan.input), scan.result);
    EXPECT_EQ(DescribeDocument(document), scan.tree);
}

// The last argument names each instance after its case instead of its index, so one case can be
// selected with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, XmlScanTest, testing::ValuesIn(kScanCases),
                         [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(XmlDocumentTest, RootPartOfAPathIsCaseSensitiveTheRestIsNot)
{
    CXmlDocument document;
    ASSERT_TRUE(document.Parse(u"<rss version='2.0'><channel><title>A &amp; B</title></channel></rss>"));
    // Path parts are separated by backslashes, and the first one names the root itself.
    const CXmlNode* title = document.GetNode(u"rss\\channel\\title");
    ASSERT_NE(title, nullptr);
    // Entities stay as written in Text, so decoding them is left to the caller.
    EXPECT_EQ(title->Text, u"A &amp; B");
    EXPECT_EQ(document.GetNode(u"RSS\\channel"), nullptr);
    EXPECT_EQ(document.GetNode(u"rss\\CHANNEL\\TITLE"), title);
    // A trailing backslash adds an empty last part, which matches no element.
    EXPECT_EQ(document.GetNode(u"rss\\channel\\"), nullptr);
    EXPECT_EQ(document.GetNode(u""), nullptr);
    EXPECT_EQ(CXmlDocument::GetAttribute(document.GetRoot(), u"VERSION"), u"2.0");
    EXPECT_TRUE(CXmlDocument::HasAttribute(document.GetRoot(), u"Version", u"2.0"));
    // The name of an attribute ignores case, but its value has to match exactly, down to a
    // trailing blank.
    EXPECT_FALSE(CXmlDocument::HasAttribute(document.GetRoot(), u"version", u"2.0 "));
}

TEST(XmlDocumentTest, PathLookupDoesNotBacktrack)
{
    CXmlDocument document;
    // The lookup settles on the first channel, which is empty, and does not try the second one,
    // although that one holds an item.
    ASSERT_TRUE(document.Parse(u"<rss><channel/><channel><item/></channel></rss>"));
    EXPECT_EQ(document.GetNode(u"rss\\channel\\item"), nullptr);
}

TEST(XmlDocumentTest, NavigationAcceptsNullNodes)
{
    EXPECT_EQ(CXmlDocument::GetFirstChild(nullptr), nullptr);
    EXPECT_EQ(CXmlDocument::GetNextSibling(nullptr), nullptr);
    EXPECT_EQ(CXmlDocument::GetPreviousSibling(nullptr), nullptr);
    EXPECT_EQ(CXmlDocument::GetParent(nullptr), nullptr);
    // GetAttribute gives an empty text for a null node, while HasAttribute is false even when an
    // empty value is asked for; the first alone cannot tell a missing attribute from an empty one.
    EXPECT_EQ(CXmlDocument::GetAttribute(nullptr, u"a"), u"");
    EXPECT_FALSE(CXmlDocument::HasAttribute(nullptr, u"a", u""));
    // A document that has parsed nothing has no root, and both lookups must cope with that.
    CXmlDocument document;
    EXPECT_EQ(document.GetNode(u"rss"), nullptr);
    EXPECT_FALSE(document.FindFirst(u"rss"));
}

TEST(XmlDocumentTest, SiblingsAndParentsLinkUp)
{
    CXmlDocument document;
    ASSERT_TRUE(document.Parse(u"<r><a>1</a><b/><c>3</c></r>"));
    const CXmlNode* a = CXmlDocument::GetFirstChild(document.GetRoot());
    const CXmlNode* b = CXmlDocument::GetNextSibling(a);
    const CXmlNode* c = CXmlDocument::GetNextSibling(b);
    // One check covers the chain: GetNextSibling passes null on, so a missing a or b would also
    // leave c null.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Text, u"3");
    EXPECT_EQ(CXmlDocument::GetNextSibling(c), nullptr);
    EXPECT_EQ(CXmlDocument::GetPreviousSibling(b), a);
    EXPECT_EQ(CXmlDocument::GetPreviousSibling(a), nullptr);
    EXPECT_EQ(CXmlDocument::GetParent(b), document.GetRoot());
}

TEST(XmlDocumentTest, CursorWalksSameNamedSiblingsIgnoringCase)
{
    CXmlDocument document;
    ASSERT_TRUE(document.Parse(
        u"<rss><channel><item id='1'>one</item><x/><ITEM>two</ITEM><item>three</item></channel></rss>"));
    ASSERT_TRUE(document.FindFirst(u"rss\\channel\\item"));
    EXPECT_EQ(document.GetCursorText(), u"one");
    EXPECT_EQ(document.GetCursorAttribute(u"ID"), u"1");
    // FindNext skips the x element and accepts ITEM, because the names are compared without regard
    // to case.
    ASSERT_TRUE(document.FindNext());
    EXPECT_EQ(document.GetCursorText(), u"two");
    ASSERT_TRUE(document.FindNext());
    EXPECT_EQ(document.GetCursorText(), u"three");
    EXPECT_FALSE(document.FindNext());
    // Once the siblings are used up the cursor points to nothing: its text is empty, and calling
    // FindNext again fails without starting over.
    EXPECT_EQ(document.GetCursorText(), u"");
    EXPECT_FALSE(document.FindNext());

    EXPECT_TRUE(document.FindFirst(u"rss"));
    EXPECT_FALSE(document.FindNext());   // the root has no parent to walk
    EXPECT_FALSE(document.FindFirst(u"rss\\channel\\missing"));
    // After a failed FindFirst nothing from an earlier match may be readable through the cursor.
    EXPECT_EQ(document.GetCursorAttribute(u"id"), u"");
}

// --- Loading files ---------------------------------------------------------------------

TEST(XmlDocumentLoadTest, DecodesUtf8AndFallsBackToWindows1252)
{
    TemporaryFolder folder;
    // The two files hold the same text in two encodings: the closing quote U+2019 is E2 80 99 in
    // UTF-8 and the single byte 92 in Windows-1252. The byte-order mark must not keep the root
    // from being found.
    WriteWholeFile(folder.File("utf8.xml"), "\xEF\xBB\xBF<t>Caf\xC3\xA9 \xE2\x80\x99</t>");
    WriteWholeFile(folder.File("ansi.xml"), "<t>Caf\xE9 \x92</t>");
    // Valid UTF-8 would read differently as Windows-1252: the test is on the bytes alone.
    WriteWholeFile(folder.File("ambiguous.xml"), "<t>\xC3\xA9</t>");

    CXmlDocument document;
    ASSERT_TRUE(document.LoadFile(folder.File16("utf8.xml")));
    EXPECT_EQ(document.GetRoot()->Text, u"Caf\u00E9 \u2019");
    ASSERT_TRUE(document.LoadFile(folder.File16("ansi.xml")));
    EXPECT_EQ(document.GetRoot()->Text, u"Caf\u00E9 \u2019");
    ASSERT_TRUE(document.LoadFile(folder.File16("ambiguous.xml")));
    EXPECT_EQ(document.GetRoot()->Text, u"\u00E9");
}

TEST(XmlDocumentLoadTest, TheFirstElementIsReadFromTheFilesStartAlone)
{
    // The number of bytes the function may look at; the padding in the cases below is measured
    // against it.
    constexpr std::size_t kStart = 256;
    // An empty name is expected whenever the first element cannot be told from those bytes for
    // certain. With 252 blanks before "<lfbk>" only "<lfb" fits into the 256 bytes, and the answer
    // has to be empty rather than "lfb". Text before the first element also gives an empty name.
    // The UTF-16 case states its length of 12 because every second byte of its letters is zero.
    const struct {
        const char* name;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        { "root first", "<lfbk version=\"2.0\">\r\n  <views>", u"lfbk" },
        { "declaration, comments and a document type before it",
            "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- a <b> c -->\n<!DOCTYPE x>\t<lfbk/>", u"lfbk" },
        { "UTF-16 with a byte-order mark", std::string("\xFF\xFE<\0r\0s\0s\0>\0", 12), u"rss" },
        { "another root", "<rss version='2.0'><channel>", u"rss" },
        { "text before the first element", "junk <lfbk version=\"2.0\">", u"" },
        { "a comment that does not end in the start", "<!-- " + std::string(kStart, 'x') + " --><lfbk>", u"" },
        { "the first element beyond the start", std::string(kStart, ' ') + "<lfbk>", u"" },
        { "a start tag cut by the end of the start", std::string(kStart - 4, ' ') + "<lfbk>", u"" },
        { "binary bytes", std::string("\x01\x02<\x03\xFF", 5), u"" },
        { "an empty file", "", u"" },
    };
    TemporaryFolder folder;
    for (const auto& c : cases) {
        WriteWholeFile(folder.File("file.xml"), c.bytes);
        EXPECT_EQ(FirstElementNameOfFile(folder.File16("file.xml"), kStart), c.expected) << c.name;
    }
    EXPECT_EQ(FirstElementNameOfFile(folder.File16("missing.xml"), kStart), u"");
}

TEST(XmlDocumentLoadTest, UnreadableFileKeepsThePreviousTree)
{
    TemporaryFolder folder;
    WriteWholeFile(folder.File("a.xml"), "<a>x</a>");
    CXmlDocument document;
    ASSERT_TRUE(document.LoadFile(folder.File16("a.xml")));
    // A file that cannot be read leaves the tree alone, so the earlier root is still there.
    EXPECT_FALSE(document.LoadFile(folder.File16("missing.xml")));
    ASSERT_NE(document.GetRoot(), nullptr);
    EXPECT_EQ(document.GetRoot()->Text, u"x");

    WriteWholeFile(folder.File("empty.xml"), "");
    // An empty file can be read, so it does replace the tree, and then parsing it fails. A false
    // result from LoadFile therefore does not tell whether the old tree survived.
    EXPECT_FALSE(document.LoadFile(folder.File16("empty.xml")));
    EXPECT_EQ(document.GetRoot(), nullptr);
}

TEST(XmlDocumentLoadTest, EveryRealFeedLoadsWithARoot)
{
    const char* feeds[] = {"atom-customfields.atom", "content-encoded.rss", "encoding.rss", "feedburner.atom",
                           "guardian.rss", "heise.atom", "many-links.rss", "reddit.rss", "rss-1.rss",
                           "uolNoticias.rss", "giantbomb-podcast.rss"};
    for (const char* feed : feeds) {
        // Adds the feed's file name to each failure inside the loop.
        SCOPED_TRACE(feed);
        CXmlDocument document;
        ASSERT_TRUE(document.LoadFile(FromUtf8(RealFeedPath(feed))));
        ASSERT_NE(document.GetRoot(), nullptr);
        std::u16string root(document.GetRoot()->Name);
        // These are the root names of RSS, Atom and the RDF-based RSS 1.0. The prefix is part of
        // the name, as the scanner does not split "rdf:RDF".
        EXPECT_TRUE(root == u"rss" || root == u"feed" || root == u"rdf:RDF") << ToUtf8(root);
    }
    CXmlDocument document;
    ASSERT_TRUE(document.LoadFile(FromUtf8(RealFeedPath("encoding.rss"))));
    const CXmlNode* title = document.GetNode(u"rss\\channel\\title");
    ASSERT_NE(title, nullptr);
    // Compares accented letters, which a wrong choice of encoding would change while the tree
    // itself still looked right.
    EXPECT_EQ(title->Text, u"Jornal de Not\u00EDcias - \u00DAltimas Not\u00EDcias");
}

// On Linux ru_maxrss counts kilobytes and is a high-water mark: it does not fall when memory is
// freed. The difference between two calls is therefore growth of the peak, and a higher peak from
// earlier in the same process makes it look smaller.
std::size_t PeakMemoryKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::size_t(usage.ru_maxrss);
}

// A copy of the inner markup per element would need some 7 GB here.
TEST(XmlDocumentLoadTest, FiftyThousandDeepLoadsAndFreesInLinearMemory)
{
    constexpr int kDepth = 50000;
    std::u16string text;
    // Even levels are b with an attribute and odd levels are a, so the root is b and the innermost
    // element, number 49999, is a.
    for (int i = 0; i < kDepth; ++i)
        text += i % 2 ? u"<a>" : u"<b x='1'>";
    text += u"core";
    // The end tags are added in reverse order so that the elements nest properly.
    for (int i = kDepth - 1; i >= 0; --i)
        text += i % 2 ? u"</a>" : u"</b>";
    std::size_t before = PeakMemoryKilobytes();
    {
        CXmlDocument document;
        ASSERT_TRUE(document.Parse(text));
        const CXmlNode* node = document.GetRoot();
        int depth = 1;
        // Walks down in a loop, as recursion over 50,000 levels could overflow the stack of the
        // test itself.
        while (!node->Children.empty()) {
            node = node->Children.front();
            ++depth;
        }
        EXPECT_EQ(depth, kDepth);
        EXPECT_EQ(node->Text, u"core");
        // Three characters of "<a>" and six of "<b x='" make the nine that are compared. The view
        // refers to existing text, so looking at the root's large content needs no copy.
        EXPECT_EQ(document.GetRoot()->InnerMarkupView().substr(0, 9), u"<a><b x='");
        EXPECT_NE(document.GetRoot()->InnerMarkupView().find(u"core</a>"), std::u16string_view::npos);
        std::u16string written = CXmlDocument::Serialize(document.GetRoot(), FALSE);
        EXPECT_TRUE(written.ends_with(u"</b>\n"));
    }
    // Both sides are in kilobytes, so the bound is a growth of one gigabyte.
    EXPECT_LT(PeakMemoryKilobytes() - before, std::size_t(1024 * 1024));
}

// Each of these searched the rest of the text once per element before the end tags were
// indexed; 50,000 of them took minutes.
TEST(XmlDocumentLoadTest, ManyUnclosedElementsStayAtOneLevel)
{
    // The prefixes cover a plain name, a name that holds "<", and a comment that is not ended,
    // which the scanner takes for an element.
    for (const char16_t* prefix : {u"<e", u"<e<", u"<!-- <e"}) {
        std::u16string text = u"<r>";
        for (int i = 0; i < 50000; ++i)
            text += prefix + IntegerToText(i) + u">";
        text += u"</r>";
        CXmlDocument document;
        ASSERT_TRUE(document.Parse(text));
        EXPECT_EQ(document.GetRoot()->Children.size(), 50000u) << ToUtf8(prefix);
    }
}

// --- Writing -------------------------------------------------------------------------------

TEST(XmlDocumentWriteTest, SavesTheTreeAsBuiltWithCrlf)
{
    TemporaryFolder folder;
    CXmlDocument document;
    CXmlNode* root = document.CreateRoot(u"opml");
    EXPECT_TRUE(CXmlDocument::SetAttribute(root, u"version", u"1.0"));
    // A null parent means the root. The last argument chooses an empty element, written as one tag
    // ending in "/>", as for outline below.
    CXmlNode* head = document.AddChild(u"head", u"", nullptr, FALSE);
    document.AddChild(u"title", u"R&D", head, FALSE);
    CXmlNode* body = document.AddChild(u"body", u"", nullptr, FALSE);
    CXmlNode* outline = document.AddChild(u"outline", u"", body, TRUE);
    CXmlDocument::SetAttribute(outline, u"text", u"a");
    CXmlDocument::SetAttribute(outline, u"xmlUrl", u"b");
    CXmlDocument::SetAttribute(outline, u"TEXT", u"c");   // replaces, keeps the first name
    EXPECT_FALSE(CXmlDocument::SetAttribute(nullptr, u"a", u"b"));
    // AddChild has to link the siblings in both directions, as the parser does.
    EXPECT_EQ(head->NextSibling, body);
    EXPECT_EQ(body->PrevSibling, head);

    ASSERT_TRUE(document.SaveFile(folder.File16("out.opml"), FALSE));
    // Each tag and each text goes on a line of its own, and the line ends become CRLF. The text is
    // written as given, so "R&D" keeps its bare ampersand.
    EXPECT_EQ(ReadWholeFile(folder.File("out.opml")),
              "<opml version=\"1.0\">\r\n<head>\r\n<title>\r\nR&D\r\n</title>\r\n</head>\r\n<body>\r\n"
              "<outline text=\"c\" xmlUrl=\"b\"/>\r\n</body>\r\n</opml>\r\n");
    // The second argument selects single quotes around attribute values.
    ASSERT_TRUE(document.SaveFile(folder.File16("single.opml"), TRUE));
    EXPECT_NE(ReadWholeFile(folder.File("single.opml")).find("<outline text='c' xmlUrl='b'/>"), std::string::npos);

    CXmlDocument reread;
    ASSERT_TRUE(reread.LoadFile(folder.File16("out.opml")));
    EXPECT_EQ(CXmlDocument::GetAttribute(reread.GetNode(u"opml\\body\\outline"), u"xmlurl"), u"b");
    // Since the text was written on its own line, it comes back with the line breaks around it,
    // and the comparison has to trim them.
    EXPECT_EQ(Trim(reread.GetNode(u"opml\\head\\title")->Text), u"R&D");
}

TEST(XmlDocumentWriteTest, SerializeCanLeaveOutTheOwnTags)
{
    CXmlDocument document;
    document.CreateRoot(u"r");
    document.AddChild(u"a", u"x", nullptr, FALSE);
    // The third argument leaves out the tags of r itself, so only its children are written.
    // Serialize ends lines with LF; the CRLF seen in the saved file is not part of its result.
    EXPECT_EQ(CXmlDocument::Serialize(document.GetRoot(), FALSE, FALSE), u"<a>\nx\n</a>\n");
    EXPECT_EQ(document.AddChild(u"b", u"", nullptr, TRUE)->PrevSibling->Name, u"a");
}

TEST(XmlDocumentWriteTest, AddChildNeedsARootAndSaveFailsOnABadPath)
{
    TemporaryFolder folder;
    CXmlDocument document;
    // Without a root there is nothing to attach to, so AddChild returns null and adds nothing.
    EXPECT_EQ(document.AddChild(u"a", u"", nullptr, FALSE), nullptr);
    document.CreateRoot(u"r");
    EXPECT_FALSE(document.SaveFile(folder.File16("missing/out.xml"), FALSE));
}

TEST(XmlDocumentWriteTest, CreateRootFreesTheParsedTree)
{
    CXmlDocument document;
    ASSERT_TRUE(document.Parse(u"<rss><channel/></rss>"));
    // Places the cursor on a node that CreateRoot is about to free. The cursor has to be reset
    // along with the tree, or the checks below would read freed memory.
    ASSERT_TRUE(document.FindFirst(u"rss\\channel"));
    document.CreateRoot(u"ini");
    EXPECT_EQ(document.GetNode(u"rss"), nullptr);
    EXPECT_EQ(document.GetCursorText(), u"");
    EXPECT_FALSE(document.FindNext());
    EXPECT_EQ(document.GetRoot()->Name, u"ini");
}

// --- CXmlIniFile ---------------------------------------------------------------------------

TEST(XmlIniFileTest, ValuesRoundTripWhateverTheyHold)
{
    TemporaryFolder folder;
    CXmlIniFile ini;
    // The file does not exist yet; the first SetValue creates it.
    ini.SetFilePath(folder.File16("settings.xml"));
    // Values that would break an attribute if written raw, values that already look like entities
    // and must not be decoded once too often, and an empty one.
    const char16_t* values[] = {u"plain", u"say \"hi\"", u"it's", u"<b>bold</b>", u"R&D", u"&lt;", u"&amp;x", u""};
    int index = 0;
    for (const char16_t* value : values) {
        std::u16string key = u"k" + IntegerToText(index++);
        ASSERT_TRUE(ini.SetValue(u"General", key, value));
        // The empty value must come back empty: the default is for a key that is missing, not for
        // one that is blank.
        EXPECT_EQ(ini.GetValue(u"General", key, u"default"), value);
    }
    std::string stored = ReadWholeFile(folder.File("settings.xml"));
    EXPECT_NE(stored.find("<ini version=\"1.0\">"), std::string::npos);
    // Key k1 is the second value, index 1. Its quotes must be stored as entities, because the
    // attribute itself is enclosed in double quotes.
    EXPECT_NE(stored.find("<k1 value=\"say &quot;hi&quot;\"/>"), std::string::npos);
}

TEST(XmlIniFileTest, SectionsIgnoreCaseKeysDoNot)
{
    TemporaryFolder folder;
    CXmlIniFile ini;
    ini.SetFilePath(folder.File16("settings.xml"));
    ASSERT_TRUE(ini.SetValue(u"General", u"Key", u"1"));
    ASSERT_TRUE(ini.SetValue(u"Other", u"Key", u"2"));
    ASSERT_TRUE(ini.SetValue(u"general", u"Key", u"3"));   // updates the existing element
    EXPECT_EQ(ini.GetValue(u"GENERAL", u"Key", u"-"), u"3");
    // Differs from the stored key only in case, so the default is returned.
    EXPECT_EQ(ini.GetValue(u"General", u"key", u"-"), u"-");
    EXPECT_EQ(ini.GetValue(u"Other", u"Key", u"-"), u"2");
    EXPECT_EQ(ini.GetValue(u"Missing", u"Key", u"-"), u"-");

    CXmlDocument document;
    ASSERT_TRUE(document.LoadFile(folder.File16("settings.xml")));
    // One child shows that the write to "general" changed the existing key in General instead of
    // adding another beside it.
    EXPECT_EQ(document.GetNode(u"ini\\General")->Children.size(), 1u);
}

TEST(XmlIniFileTest, RefusesOtherDocumentsAndLeavesThemAlone)
{
    TemporaryFolder folder;
    CXmlIniFile ini;
    // No path has been set yet: reading falls back to the default and writing fails.
    EXPECT_EQ(ini.GetValue(u"a", u"b", u"none"), u"none");
    EXPECT_FALSE(ini.SetValue(u"a", u"b", u"c"));

    const std::string feed = "<rss version=\"2.0\"><channel/></rss>";
    WriteWholeFile(folder.File("feed.xml"), feed);
    ini.SetFilePath(folder.File16("feed.xml"));
    // The root is rss and not ini, so storing a value is refused, and the bytes of the file must
    // stay exactly as they were.
    EXPECT_FALSE(ini.SetValue(u"a", u"b", u"c"));
    EXPECT_EQ(ReadWholeFile(folder.File("feed.xml")), feed);

    WriteWholeFile(folder.File("v2.xml"), "<ini version=\"2.0\"><a><b value=\"x\"/></a></ini>");
    ini.SetFilePath(folder.File16("v2.xml"));
    // The root name fits but the version does not, so the value in the file is ignored and the
    // default is returned.
    EXPECT_EQ(ini.GetValue(u"a", u"b", u"none"), u"none");
}

TEST(XmlIniFileTest, ReadsValuesWrittenUnescapedBefore)
{
    TemporaryFolder folder;
    WriteWholeFile(folder.File("old.xml"), "<ini version=\"1.0\">\r\n<a>\r\n<b value=\"x &lt; y 'q'\"/>\r\n</a>\r\n</ini>\r\n");
    CXmlIniFile ini;
    ini.SetFilePath(folder.File16("old.xml"));
    // The entity is decoded, while the bare apostrophes, which are valid inside double quotes,
    // pass through unchanged.
    EXPECT_EQ(ini.GetValue(u"a", u"b", u"none"), u"x < y 'q'");
}

} // namespace

// A generated file of nothing but empty elements costs the tree some 35 times its size; the number
// of elements and attributes, not the file size, is what the parser bounds.
TEST(XmlDocumentLoadTest, ADocumentOfMoreElementsAndAttributesThanTheLimitFailsToParse)
{
    // The count includes r itself, which is why the loop starts at 1: a count of 3 gives
    // "<r><a/><a/></r>".
    const auto emptyElements = [](std::size_t count) {
        std::string text = "<r>";
        // The text takes 4 * count + 3 bytes, so one reservation covers it and the string does not
        // have to grow step by step.
        text.reserve(count * 4 + 8);
        for (std::size_t element = 1; element < count; ++element)
            text += "<a/>";
        return text + "</r>";
    };
    struct Case {
        const char* what;
        std::string bytes;
        BOOL parsed;
    } cases[] = {
        { "exactly the limit of elements", emptyElements(kMaximumXmlParts), TRUE },
        { "one element more", emptyElements(kMaximumXmlParts + 1), FALSE },
        { "one tag of too many attributes, which count too",
            "<r " + [] {
                std::string attributes;
                // The tag holds as many attributes as the limit allows parts, and the element
                // itself is one more, so the total exceeds the limit by one.
                for (std::size_t attribute = 0; attribute < kMaximumXmlParts; ++attribute)
                    attributes += "a=''";
                return attributes;
            }() + "/>",
            FALSE },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CXmlDocument document;
        EXPECT_EQ(document.LoadBytes(c.bytes), c.parsed);
        if (c.parsed) {
            ASSERT_NE(document.GetRoot(), nullptr);
            // The root counts towards the limit too, which leaves one fewer for its children.
            EXPECT_EQ(document.GetRoot()->Children.size(), kMaximumXmlParts - 1);
        }
    }
}
