// Replays the layout fuzzer's seeds through the real viewer, as the item pane shows an item's
// body: the hostile pages kept in fuzz/layout (each once held the window's thread for seconds,
// found by hand or by the fuzzer) and the bound's own seeds in fuzz/html. Each page must be
// shown, and what the viewer lays out must stay under ceilings that no budget moves: they are
// counted, never timed (the time is measured in bench/HostilePages_bench.cpp).

#include "tests/fuzz/FuzzLayout.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Far above any real feed's item (the largest known lays out a few hundred lines), and far
// below what holds the window's thread for a second on a small machine.
constexpr std::size_t kMostBlocks = 20000;
constexpr std::size_t kMostLines = 100000;
constexpr std::size_t kMostCharacters = 1000000;
constexpr std::size_t kMostTableCells = 10000;
constexpr std::size_t kMostImages = 1000;

void ReplayThroughTheViewer(const std::string& folder)
{
    const std::u16string path = FromUtf8(FixturePath(folder));
    int replayed = 0;
    for (const DirectoryEntry& file : ListDirectory(path)) {
        if (file.isDirectory)
            continue;
        SCOPED_TRACE(ToUtf8(file.name));
        const std::optional<std::string> bytes = ReadFileBytes(JoinPath(path, file.name));
        ASSERT_TRUE(bytes.has_value());
        const fuzz::LaidOutPage page
            = fuzz::LayOutItemBody(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        EXPECT_FALSE(page.boundPage.empty()) << "the page was not shown";
        EXPECT_GE(page.blocks, 1u) << "the page was not shown";
        EXPECT_LE(page.blocks, kMostBlocks);
        EXPECT_LE(page.lines, kMostLines);
        EXPECT_LE(page.characters, kMostCharacters);
        EXPECT_LE(page.tableCells, kMostTableCells);
        EXPECT_LE(page.images, kMostImages);
        ++replayed;
    }
    EXPECT_GE(replayed, 5) << "the corpus in " << folder << " went missing";
}

TEST(HtmlLayoutCorpusTest, HostilePagesAreShownWithinFixedCeilings)
{
    ReplayThroughTheViewer("fuzz/layout");
}

TEST(HtmlLayoutCorpusTest, BoundSeedsAreShownWithinFixedCeilings)
{
    ReplayThroughTheViewer("fuzz/html");
}

} // namespace
