// Loading a 5 MB RSS feed with CXmlDocument, turning its item texts into plain text, and the
// memory a file of empty elements costs the tree.

#include "engine/text/TextHelpers.h"
#include "engine/xml/XmlDocument.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t kFeedBytes = 5 * 1024 * 1024;

// A feed of the usual shape: escaped and CDATA descriptions, entities, accented letters.
std::string MakeFeed()
{
    std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n<channel>\n"
                       "<title>Bench &amp; Co \xC3\xA9" "dition</title>\n<link>http://example.com/</link>\n";
    for (int item = 0; feed.size() < kFeedBytes; ++item) {
        std::string number = std::to_string(item);
        feed += "<item>\n<title>Item " + number + " &#8211; caf&eacute; &amp; more</title>\n"
                "<link>http://example.com/news/" + number + ".html</link>\n"
                "<guid isPermaLink=\"false\">tag:example.com,2024:" + number + "</guid>\n"
                "<pubDate>Tue, 10 Jun 2024 04:00:00 GMT</pubDate>\n"
                "<dc:creator>Ren\xC3\xA9 Dupont</dc:creator>\n"
                "<description><![CDATA[<p>First paragraph of item " + number + " with <a href=\"rel/"
                + number + ".html\">a link</a> and <img src='img/" + number + ".png'/>.</p>"
                "<p>Second paragraph &ndash; \xE2\x80\x9Cquoted\xE2\x80\x9D text.</p>]]></description>\n"
                "<content:encoded>&lt;p&gt;Escaped &lt;b&gt;markup&lt;/b&gt; for item " + number +
                "&lt;/p&gt;</content:encoded>\n"
                "<enclosure url=\"http://example.com/audio/" + number + ".mp3\" length=\"123456\" "
                "type=\"audio/mpeg\"/>\n</item>\n";
    }
    return feed + "</channel>\n</rss>\n";
}

class FeedFile final {
public:
    FeedFile()
    {
        char folder[] = "/tmp/lumenfeed-bench-XXXXXX";
        m_folder = mkdtemp(folder) ? folder : "";
        m_path = FromUtf8(m_folder + "/feed.xml");
        std::string feed = MakeFeed();
        m_bytes = feed.size();
        if (m_folder.empty() || !WriteFileAtomically(m_path, feed))
            std::abort();
    }
    ~FeedFile()
    {
        DeleteFile(m_path);
        RemoveDirectory(FromUtf8(m_folder));
    }
    const std::u16string& Path() const { return m_path; }
    std::size_t Bytes() const { return m_bytes; }

private:
    std::string m_folder;
    std::u16string m_path;
    std::size_t m_bytes = 0;
};

const FeedFile& Feed()
{
    static FeedFile file;
    return file;
}

void BM_LoadFeedFile(benchmark::State& state)
{
    const FeedFile& feed = Feed();
    for (auto _ : state) {
        CXmlDocument document;
        if (!document.LoadFile(feed.Path()))
            state.SkipWithError("the feed did not load");
        benchmark::DoNotOptimize(document.GetRoot());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(feed.Bytes()));
}
BENCHMARK(BM_LoadFeedFile)->Unit(benchmark::kMillisecond);

// What the feed update does with every item: decode entities, unwrap CDATA, drop tags.
void BM_ItemTextsToPlainText(benchmark::State& state)
{
    CXmlDocument document;
    if (!document.LoadFile(Feed().Path()))
        std::abort();
    std::int64_t characters = 0;
    for (auto _ : state) {
        characters = 0;
        for (const CXmlNode* item = document.GetNode(u"rss\\channel\\item"); item; item = item->NextSibling) {
            for (const CXmlNode* child : item->Children) {
                std::u16string plain = HtmlToText(DecodeHtmlEntities(std::u16string(child->Text)));
                characters += std::int64_t(child->Text.size());
                benchmark::DoNotOptimize(plain);
            }
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * characters * 2);
}
BENCHMARK(BM_ItemTextsToPlainText)->Unit(benchmark::kMillisecond);

// The resident memory of the process in bytes.
std::int64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0;
    std::int64_t resident = 0;
    statm >> pages >> resident;
    return resident * std::int64_t(::sysconf(_SC_PAGESIZE));
}

// A file of nothing but empty elements, the worst case for the tree: the memory the load
// adds to the process, per element and per byte of the file. Past kMaximumXmlParts elements
// the load fails, so the larger files cost no more than the limit.
void BM_LoadEmptyElements(benchmark::State& state)
{
    const std::size_t elements = std::size_t(state.range(0));
    std::string bytes = "<r>";
    bytes.reserve(elements * 4 + 8);
    for (std::size_t element = 1; element < elements; ++element)
        bytes += "<a/>";
    bytes += "</r>";
    std::int64_t added = 0;
    bool parsed = false;
    for (auto _ : state) {
        const std::int64_t before = ResidentBytes();
        CXmlDocument document;
        parsed = document.LoadBytes(bytes);
        added = ResidentBytes() - before;
        benchmark::DoNotOptimize(document.GetRoot());
    }
    state.counters["parsed"] = parsed ? 1 : 0;
    state.counters["MB added"] = double(added) / 1048576.0;
    state.counters["bytes per file byte"] = double(added) / double(bytes.size());
}
BENCHMARK(BM_LoadEmptyElements)->Arg(250'000)->Arg(1'000'000)->Arg(13'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
