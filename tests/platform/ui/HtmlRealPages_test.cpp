// Real web pages (tests/fixtures/pages/real: each a page as its site served it, and the
// article a reader keeps of it, the shape of an item's body) are shown unchanged wherever the
// viewer lays them out fast, and within the budget where it does not. A page counts as laid
// out fast when its measured shape fits the budget. "Unchanged": the document Qt builds of the
// bound page holds the same text and formats as the one it builds of the page itself.
//
// The pages over the budget, with the CPU Qt spends raw on setting and laying one out:
// buzzfeed-1 (a run of 27,546 characters without a break, 0.5-0.75 s), lifehacker-working
// (runs of 14,145, 0.06 s), medicalnewstoday (1,106, 0.04 s), quanta-1 (4,827, 0.06 s),
// royal-road (26 font families, 0.09 s), videos-2 (71 deep, 0.07 s), wikipedia (1.1 million
// characters of text, 0.2 s) and yahoo-1 (a million, 0.09 s). Their styles are still checked.

#include "tests/fuzz/FuzzLayout.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "platform/ui/HtmlBounds.h"
#include "tests/support/TestSupport.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct RealPage {
    std::u16string name;
    std::string form;   // "source.html": the page fetched; "expected.html": an item's body
};

void PrintTo(const RealPage& page, std::ostream* out)
{
    *out << ToUtf8(page.name) << "/" << page.form;
}

std::vector<RealPage> RealPages()
{
    std::vector<RealPage> pages;
    for (const DirectoryEntry& entry : ListDirectory(FromUtf8(FixturePath("pages/real")))) {
        if (entry.isDirectory) {
            pages.push_back(RealPage { entry.name, "source.html" });
            pages.push_back(RealPage { entry.name, "expected.html" });
        }
    }
    return pages;
}

std::u16string PageText(const RealPage& page)
{
    const std::optional<std::string> bytes = ReadFileBytes(JoinPath(JoinPath(FromUtf8(FixturePath("pages/real")), page.name), FromUtf8(page.form)));
    return bytes ? FromUtf8(*bytes) : std::u16string();
}

// The document Qt builds of a page, as its HTML: every block's and fragment's format with the text.
std::string DocumentOf(std::u16string_view page)
{
    QTextDocument document;
    document.setHtml(QString::fromStdU16String(std::u16string(page)));
    return document.toHtml().toStdString();
}

// Where two documents part, with some of each around it.
std::string FirstDifference(const std::string& raw, const std::string& bound)
{
    std::size_t at = 0;
    while (at < raw.size() && at < bound.size() && raw[at] == bound[at])
        ++at;
    const std::size_t from = at > 80 ? at - 80 : 0;
    return "raw: ..." + raw.substr(from, 200) + "\nbound: ..." + bound.substr(from, 200);
}

class HtmlRealPagesTest : public testing::TestWithParam<RealPage> { };

// What the bound writes of style sheets, style attributes and lengths: a page within its
// budget keeps every selector and every length as written.
TEST_P(HtmlRealPagesTest, KeepsItsStylesAndLengthsWithinTheBudget)
{
    const std::u16string page = PageText(GetParam());
    ASSERT_FALSE(page.empty());
    const HtmlPageShape raw = MeasureHtmlPage(page);
    const HtmlPageShape bound = MeasureHtmlPage(BoundHtmlPage(page));
    EXPECT_TRUE(FitsHtmlPageBudget(bound)) << HtmlPageShapeText(bound);
    if (raw.styleMatching <= kHtmlPageBudget.styleMatching && raw.styleText <= kHtmlPageBudget.styleText
        && raw.styleSelectors <= kHtmlPageBudget.styleSelectors) {
        EXPECT_EQ(bound.styleSelectors, raw.styleSelectors) << "every rule is kept";
        EXPECT_EQ(bound.styleText, raw.styleText);
    }
    if (FitsHtmlPageBudget(raw)) {   // else elements and their lengths may be left out
        EXPECT_EQ(bound.length, raw.length) << "no length is cut";
        EXPECT_EQ(bound.width, raw.width);
        EXPECT_EQ(bound.lengths, raw.lengths);
    }
}

// The page shows in the item pane's viewer within the fixed ceilings, and where the page fits
// the budget, Qt builds the same document of the bound page as of the page itself.
TEST_P(HtmlRealPagesTest, ShowsAsWrittenWhereItFitsTheBudget)
{
    const std::u16string page = PageText(GetParam());
    const fuzz::LaidOutPage shown = fuzz::SharedLayoutViewer().Show(page);
    EXPECT_EQ(fuzz::CheckLaidOutPage(shown), "");
    if (!FitsHtmlPageBudget(MeasureHtmlPage(page)))
        return;   // over the budget: shown within it (above)
    const std::string raw = DocumentOf(page);
    const std::string bound = DocumentOf(BoundHtmlPage(page));
    EXPECT_TRUE(raw == bound) << FirstDifference(raw, bound);
}

std::string PageName(const testing::TestParamInfo<RealPage>& info)
{
    std::string name = ToUtf8(info.param.name) + "_" + info.param.form.substr(0, info.param.form.find('.'));
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Pages, HtmlRealPagesTest, testing::ValuesIn(RealPages()), PageName);

// The set is there: a folder that went missing would otherwise pass unnoticed.
TEST(HtmlRealPagesFolder, HoldsThePages)
{
    EXPECT_GE(RealPages().size(), 60u);
}

} // namespace
