// Colour functions, the two fills and text fitted with "...".

#include "controls/DrawingHelpers.h"
#include "tests/platform/ui/GdiCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the colour functions and the two fills pixel by pixel on a small in-memory canvas, and
// fitted text by comparing whole pictures. A fill starts from a canvas in a marker colour, so
// pixels the fill must leave alone show up as well as those it must paint. For fitted text the
// expected string is drawn on a second canvas with plain DrawText, and rectangles are measured
// with the same font that draws.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
// The three channels differ, so a function that swapped two of them would give a different result.
constexpr COLORREF kBase = RGB(100, 150, 200);
// Not a result of either fill in these tests, so a pixel that still has it was not painted.
constexpr COLORREF kUntouched = RGB(1, 2, 3);

TEST(Colours, LightenAndDarkenMoveEachChannelAndIgnoreFactorsOutOfRange)
{
    // Lightening moves a channel by its share of the distance to 255 and drops the fraction: 100 +
    // 155 * 0.5 = 177.5 gives 177. Darkening by 0.5 halves it. A factor below 0 or above 1 returns
    // the colour as it came, and bits above the three channels do not reach a lightened result.
    const struct {
        COLORREF (*function)(COLORREF, double);
        COLORREF color;
        double f;
        COLORREF expected;
    } cases[] = {
        {LightenColor, kBlack, 1.0, kWhite},
        {LightenColor, kBase, 0.5, RGB(177, 202, 227)},
        {LightenColor, kBase, 0.0, kBase},
        {LightenColor, kBase, -0.5, kBase},
        {LightenColor, kBase, 1.5, kBase},
        {LightenColor, kBase | 0x01000000, 0.5, RGB(177, 202, 227)},
        {DarkenColor, kBase, 0.5, RGB(50, 75, 100)},
        {DarkenColor, kBase, 1.0, kBlack},
        {DarkenColor, kWhite, 1.0, kBlack},
        {DarkenColor, kBase, 0.0, kBase},
        {DarkenColor, kBase, 2.0, kBase},
    };
    for (const auto& item : cases)
        EXPECT_EQ(item.function(item.color, item.f), item.expected) << std::hex << item.color << " " << item.f;
}

// The colour of each row of column 0 after a fill.
std::vector<COLORREF> Column(const GdiCanvas& canvas, int x)
{
    // Index in the vector equals the row, which lets the expected lists below be read from top to
    // bottom.
    std::vector<COLORREF> column;
    for (int y = 0; y < canvas.Height(); ++y)
        column.push_back(canvas.Pixel(x, y));
    return column;
}

TEST(ShineFill, BrightensTowardsTheCentreAndLeavesTheLastRowAndColumn)
{
    GdiCanvas canvas(5, 8, kUntouched);
    RECT rect{0, 0, 5, 8};
    EXPECT_TRUE(ShineFill(canvas.Dc(), &rect, kBase, 0.4f));
    // Each row away from the edge adds a quarter of the factor: 0.1, 0.2, then 0.3 at row 3, the
    // middle of the seven painted rows. The step is computed in float because the colours are
    // compared exactly.
    auto lighter = [](int i) { return LightenColor(kBase, std::fabs(float(i) * (0.4f / 4.0f))); };
    const std::vector<COLORREF> expected = {kBase, lighter(1), lighter(2), lighter(3), lighter(2), lighter(1), kBase, kUntouched};
    EXPECT_EQ(Column(canvas, 0), expected);
    EXPECT_EQ(Column(canvas, 3), expected);
    EXPECT_EQ(Column(canvas, 4), std::vector<COLORREF>(8, kUntouched));
    // Makes sure the gradient is a real one; were the lightened colour equal to the base, the
    // checks above would pass for a flat fill.
    EXPECT_NE(lighter(3), kBase);
}

TEST(ShineFill, RectanglesOfOneToThreeRowsGetOnlyTheBaseColour)
{
    for (int height = 1; height <= 3; ++height) {
        GdiCanvas canvas(3, height, kUntouched);
        RECT rect{0, 0, 3, height};
        ShineFill(canvas.Dc(), &rect, kBase, 1.0f);
        // One row leaves nothing to paint, since the last row is kept out; two rows paint row 0
        // and three paint rows 0 and 1, in the plain base colour despite the factor of 1.0.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < 3; ++x) {
                const bool filled = x < 2 && y < height - 1;
                EXPECT_EQ(canvas.Pixel(x, y), filled ? kBase : kUntouched) << height << " rows, " << x << "," << y;
            }
        }
    }
}

TEST(StripeFill, DrawsFullWidthLinesEveryThirdRowFromTheThird)
{
    // 0.05f widened to double is not the same number as 0.05, and a channel cut to a whole number
    // could differ by one.
    const COLORREF dark = DarkenColor(kBase, 0.05f);   // the factor arrives as a float
    const COLORREF light = LightenColor(kBase, 0.05f);
    const struct {
        int height;
        float f;
        std::vector<COLORREF> column4;   // the last column, which only the lines reach
        std::vector<COLORREF> column0;
    } cases[] = {
        {2, 0.05f, {kUntouched, kUntouched}, {kBase, kUntouched}},
        {3, 0.05f, {kUntouched, kUntouched, dark}, {kBase, kBase, dark}},
        {9, 0.05f, {kUntouched, kUntouched, dark, kUntouched, kUntouched, dark, kUntouched, kUntouched, dark},
         {kBase, kBase, dark, kBase, kBase, dark, kBase, kBase, dark}},
        {4, -0.05f, {kUntouched, kUntouched, light, kUntouched}, {kBase, kBase, light, kUntouched}},
    };
    // The base fill stops short of the last row and column, but the lines do not. At height 4 the
    // fill covers rows 0 to 2, the line overwrites row 2 across the full width, and row 3 stays
    // untouched. A negative factor makes the lines lighter instead of darker.
    for (const auto& item : cases) {
        GdiCanvas canvas(5, item.height, kUntouched);
        RECT rect{0, 0, 5, item.height};
        EXPECT_TRUE(StripeFill(canvas.Dc(), &rect, kBase, item.f));
        EXPECT_EQ(Column(canvas, 4), item.column4) << item.height;
        EXPECT_EQ(Column(canvas, 0), item.column0) << item.height;
    }
}

// Fitting on a canvas with Tahoma of 11 pixels; rectangles are sized by measured texts, so
// the cases hold whatever the exact glyph widths are.
class FittedTest : public ::testing::Test {
protected:
    FittedTest() : canvas(600, 60)
    {
        LOGFONT description;
        // A negative height asks GDI for the height of the characters, not of the whole line cell.
        description.lfHeight = -11;
        description.lfFaceName = u"Tahoma";
        font = CreateFontIndirect(&description);
        SelectObject(canvas.Dc(), font);
        SetBkMode(canvas.Dc(), TRANSPARENT);
    }
    ~FittedTest() override
    {
        // A font must not be deleted while it is selected into a device context, so the stock font
        // takes its place first.
        SelectObject(canvas.Dc(), GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
    int Width(std::u16string_view text)
    {
        SIZE size{};
        GetTextExtentPoint32(canvas.Dc(), text, &size);
        return size.cx;
    }
    int LineHeight()
    {
        TEXTMETRIC metrics{};
        GetTextMetrics(canvas.Dc(), &metrics);
        return metrics.tmHeight;
    }

    GdiCanvas canvas;
    HFONT font = nullptr;
};

std::u16string Letters(std::size_t count)
{
    std::u16string text;
    // The sum is an int and needs the cast back. After "z" the letters start again, so position 26
    // is "a".
    for (std::size_t i = 0; i < count; ++i)
        text += char16_t(u'a' + i % 26);
    return text;
}

TEST_F(FittedTest, ShortensToTheLongestFittingPrefixAndDrawsWhatItReturns)
{
    const UINT single = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER;
    const UINT wrapped = DT_WORDBREAK | DT_NOPREFIX;
    const std::u16string letters250 = Letters(250);
    const std::u16string letters150 = Letters(150);
    const std::u16string words = u"one two three four five six";
    struct Case {
        const char* name;
        std::u16string text;
        int width;
        int height;
        UINT format;
        std::u16string drawn;
        // Length of the prefix that fitted before the dots were put in. It is 0 when the whole
        // text fits, but also when not even one line does, so it does not tell these two apart.
        int result;
    };
    // The dots replace the last three characters of the fitting prefix, after its trailing blanks
    // are dropped. In the multi-line case 19 characters fit, "one two three four " with its blank;
    // without the blank 18 remain, and cutting three gives "one two three f...".
    const std::vector<Case> cases = {
        {"fits", u"Short title", 300, 20, single, u"Short title", 0},
        {"cut", u"abcdefghij", Width(u"abcdef"), 20, single, u"abc...", 6},
        {"trailing blanks", u"abcdef   ghijk", Width(u"abcdef   "), 20, single, u"abc...", 9},
        {"fewer than three kept", u"abcdefgh", Width(u"ab"), 20, single, u"...", 2},
        {"nothing fits", u"abcdefgh", 300, LineHeight() - 1, wrapped, u"...", 0},
        {"more than 100 characters", letters250, Width(letters250.substr(0, 150)), 20, single,
         letters250.substr(0, 147) + u"...", 150},
        {"between two steps of 100", letters150, Width(letters150.substr(0, 120)), 20, single,
         letters150.substr(0, 117) + u"...", 120},
        {"multi-line by height", words, Width(u"three four"), 2 * LineHeight(), wrapped, u"one two three f...", 19},
    };
    for (const Case& item : cases) {
        for (BOOL storeBack : {FALSE, TRUE}) {
            canvas.Fill(kWhite);
            // A fresh copy for each run, because the call may write the shortened text back into
            // it.
            std::u16string text = item.text;
            RECT rect{5, 5, 5 + item.width, 5 + item.height};
            EXPECT_EQ(DrawTextFitted(canvas.Dc(), text, &rect, item.format, storeBack), item.result) << item.name;
            EXPECT_EQ(text, storeBack ? item.drawn : item.text) << item.name;

            GdiCanvas expected(canvas.Width(), canvas.Height());
            SelectedObject expectedFont(expected.Dc(), font);
            SetBkMode(expected.Dc(), TRANSPARENT);
            // A rectangle of its own, so nothing the fitted call did to the first one can shift
            // the expected picture.
            RECT same{5, 5, 5 + item.width, 5 + item.height};
            DrawText(expected.Dc(), item.drawn, &same, item.format);
            EXPECT_TRUE(canvas.SamePixelsAs(expected)) << item.name;
        }
    }
}

}  // namespace
