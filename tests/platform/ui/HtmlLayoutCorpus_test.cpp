// Replays the layout fuzzer's seeds through the real viewer, as the item pane shows an item's
// body: the hostile pages kept in fuzz/layout (each once held the window's thread for seconds
// or for good, written by hand or found by the fuzzer) and the bound's own seeds in fuzz/html.
// Each page is a test of its own, so that one that never ends shows by its name. Each must be
// shown, and what the viewer lays out must stay under the ceilings of tests/fuzz/FuzzLayout.h,
// which are the page bound's budget (HtmlBounds_test keeps the budget within what was measured
// affordable): counted, never timed (bench/HostilePages_bench.cpp measures the time).

#include "tests/fuzz/FuzzLayout.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Seed {
    std::string folder;
    std::u16string name;
};

void PrintTo(const Seed& seed, std::ostream* out)
{
    *out << seed.folder << "/" << ToUtf8(seed.name);
}

std::vector<Seed> SeedsIn(const std::string& folder)
{
    std::vector<Seed> seeds;
    for (const DirectoryEntry& file : ListDirectory(FromUtf8(FixturePath(folder)))) {
        if (!file.isDirectory)
            seeds.push_back(Seed { folder, file.name });
    }
    return seeds;
}

std::vector<Seed> AllSeeds()
{
    std::vector<Seed> seeds = SeedsIn("fuzz/layout");
    for (Seed& seed : SeedsIn("fuzz/html"))
        seeds.push_back(std::move(seed));
    return seeds;
}

class HtmlLayoutCorpusTest : public testing::TestWithParam<Seed> { };

TEST_P(HtmlLayoutCorpusTest, IsShownWithinFixedCeilings)
{
    const Seed& seed = GetParam();
    const std::optional<std::string> bytes = ReadFileBytes(JoinPath(FromUtf8(FixturePath(seed.folder)), seed.name));
    ASSERT_TRUE(bytes.has_value());
    const fuzz::LaidOutPage page = fuzz::LayOutItemBody(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    EXPECT_EQ(fuzz::CheckLaidOutPage(page), "");
}

std::string SeedName(const testing::TestParamInfo<Seed>& info)
{
    std::string name = info.param.folder.substr(info.param.folder.rfind('/') + 1) + "_" + ToUtf8(info.param.name);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Seeds, HtmlLayoutCorpusTest, testing::ValuesIn(AllSeeds()), SeedName);

// The corpora are there: a folder that went missing would otherwise pass unnoticed.
TEST(HtmlLayoutCorpusFolders, HoldTheirSeeds)
{
    EXPECT_GE(SeedsIn("fuzz/layout").size(), 5u);
    EXPECT_GE(SeedsIn("fuzz/html").size(), 5u);
}

} // namespace
