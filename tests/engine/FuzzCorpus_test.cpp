// Replays the fuzzers' seed corpora (and any input a fuzzer once failed on, kept beside
// them) through the same entry functions the fuzz targets call.

#include "tests/fuzz/FuzzEntries.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Entry = std::function<std::string(const std::uint8_t*, std::size_t)>;

// Passes each file directly inside the folder to entry; subfolders are skipped, not searched. An
// unreadable file ends the replay, because ASSERT returns from this void function, while a bad
// result is only recorded and the remaining files still run.
void ReplayCorpus(const std::string& folder, const Entry& entry)
{
    std::u16string path = FromUtf8(FixturePath(folder));
    auto files = ListDirectory(path);
    int replayed = 0;
    for (const DirectoryEntry& file : files) {
        if (file.isDirectory)
            continue;
        std::optional<std::string> bytes = ReadFileBytes(JoinPath(path, file.name));
        ASSERT_TRUE(bytes.has_value()) << ToUtf8(file.name);
        EXPECT_EQ(entry(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), "")
            << ToUtf8(file.name);
        ++replayed;
    }
    // Without a lower bound an empty corpus would pass, since the loop would then check nothing.
    // Subfolders do not count towards the five.
    EXPECT_GE(replayed, 5) << "the corpus in " << folder << " went missing";
}

TEST(FuzzCorpusTest, XmlDocumentCorpusLoadsCleanly)
{
    ReplayCorpus("fuzz/xml", fuzz::FuzzXmlDocumentLoad);
}

TEST(FuzzCorpusTest, FeedCorpusReadsCleanlyAlongTheWholeReadingPath)
{
    TemporaryDeviceFolder device;
    ReplayCorpus("fuzz/feeds", fuzz::FuzzFeedReading);
}

TEST(FuzzCorpusTest, HtmlCorpusIsBoundCleanly)
{
    ReplayCorpus("fuzz/html", fuzz::FuzzHtmlBound);
}

TEST(FuzzCorpusTest, EntityCorpusDecodesCleanly)
{
    ReplayCorpus("fuzz/entities", fuzz::FuzzEntityDecoding);
}

} // namespace
