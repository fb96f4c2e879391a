// Our own text layout: measuring, breaking, alignment and backgrounds.

#include "platform/ui/Gdi.h"
#include "tests/platform/ui/GdiCanvas.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Compares what DrawText reports and paints with the widths and heights the selected font gives,
// and with pixels read back from a canvas in memory. Most tests share a fixture that selects one
// font into its canvas; the measuring helpers read through that same context, so a test that
// selects another font changes what they return and has to put the first one back. Drawing tests
// look at the columns and rows that hold ink, which stay valid when glyph shapes differ a little.
// The last test works without the fixture and compares a clipped with an unclipped drawing.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

// A negative height asks for the height of the characters, a positive one for the height of the
// whole cell, as in GDI. The caller owns the font and has to delete it once it is no longer
// selected.
HFONT MakeFont(LONG height, LONG weight = FW_NORMAL)
{
    LOGFONT description;
    description.lfHeight = height;
    description.lfWeight = weight;
    description.lfFaceName = u"Tahoma";
    return CreateFontIndirect(&description);
}

// A canvas with a Tahoma font of 11 pixels selected.
class TextTest : public ::testing::Test {
protected:
    // The members are built in the order they are declared below: the selection needs both the
    // canvas and the font, so it has to stay last.
    TextTest() : canvas(200, 40), font(MakeFont(-11)), selected(canvas.Dc(), font) {}
    ~TextTest() override
    {
        // This body runs before the member that holds the selection is destroyed, so the font is
        // taken out of the context by hand. Without that it would still be selected when it is
        // deleted.
        SelectObject(canvas.Dc(), GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }

    // The extent call takes every character literally, '&' and line ends included, which makes it
    // the reference for the prefix and single line cases.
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
    // The rectangle starts away from the origin and without height, so a result that ignores left
    // or top shows up. Callers subtract 10 and 20 to get the size.
    RECT Measure(std::u16string_view text, int width, UINT format)
    {
        RECT rect{10, 20, 10 + width, 20};
        DrawText(canvas.Dc(), text, &rect, format | DT_CALCRECT);
        return rect;
    }

    GdiCanvas canvas;
    HFONT font;
    SelectedObject selected;
};

TEST_F(TextTest, CalculatedRectangleOfOneLineIsItsExtentAndIsRepeatable)
{
    const std::u16string text = u"Lumenfeed reader";
    // Guards the comparisons below: a font without any extent would satisfy them with zeros.
    ASSERT_GT(Width(text), 40);
    ASSERT_GT(LineHeight(), 8);
    // Width and height start at zero, so the expected right and bottom can only come from the
    // call.
    RECT rect{10, 20, 10, 20};
    EXPECT_EQ(DrawText(canvas.Dc(), text, &rect, DT_SINGLELINE | DT_CALCRECT), LineHeight());
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 10 + Width(text));
    EXPECT_EQ(rect.bottom, 20 + LineHeight());
    const RECT again = Measure(text, 0, DT_SINGLELINE);
    EXPECT_EQ(again.right, rect.right);
    EXPECT_EQ(again.bottom, rect.bottom);
    // DT_CALCRECT must measure without painting, so the whole canvas has to be as white as it was
    // created.
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x)
            ASSERT_EQ(canvas.Pixel(x, y), kWhite) << "measuring drew at " << x << "," << y;
    }
}

TEST_F(TextTest, LinesBreakAtLineEndsAndAtBlanksWithLongWordsKeptWhole)
{
    struct Case {
        std::u16string text;
        std::u16string fitsWidth;   // the rectangle is as wide as this text
        UINT format;
        int lines;
        // The line that decides the width of the calculated rectangle; blanks at a break do not
        // count towards it.
        std::u16string widest;
    };
    // Without DT_WORDBREAK the width of the rectangle is ignored, but line ends still break;
    // DT_SINGLELINE turns those off too. CR LF is one break and a lone CR is another, so
    // "aaa\r\nbb\rc" has three lines. A word wider than the rectangle widens it instead of being
    // split, "three   ab" loses the blanks before the break, and empty text still takes the height
    // of one line.
    const std::vector<Case> cases = {
        {u"aaa bbb ccc", u"aaa bbb", DT_WORDBREAK, 2, u"aaa bbb"},
        {u"aaa bbb ccc", u"aaa bbb", 0, 1, u"aaa bbb ccc"},
        {u"aaa aaa aaa", u"aaa", DT_WORDBREAK, 3, u"aaa"},
        {u"aaa\nbb", u"aaaaaaaaaa", 0, 2, u"aaa"},
        {u"aaa\r\nbb\rc", u"aaaaaaaaaa", DT_WORDBREAK, 3, u"aaa"},
        {u"aaa\nbb", u"aaaaaaaaaa", DT_SINGLELINE, 1, u"aaa\nbb"},
        {u"averyveryverylongword tail", u"a", DT_WORDBREAK, 2, u"averyveryverylongword"},
        {u"three   ab", u"three  ", DT_WORDBREAK, 2, u"three"},
        {u"", u"aaa", DT_WORDBREAK, 1, u""},
    };
    for (const Case& item : cases) {
        const RECT rect = Measure(item.text, Width(item.fitsWidth), item.format);
        const std::string name(item.text.begin(), item.text.end());
        EXPECT_EQ(rect.bottom - 20, item.lines * LineHeight()) << name;
        EXPECT_EQ(rect.right - 10, Width(item.widest)) << name;
    }
}

TEST_F(TextTest, AlignmentPlacesTheTextLeftCentredRightAndInTheMiddle)
{
    // Only the glyphs are to count as ink, so no background is painted.
    SetBkMode(canvas.Dc(), TRANSPARENT);
    RECT rect{0, 0, 200, 40};
    const std::u16string text = u"Wide";

    DrawText(canvas.Dc(), text, &rect, DT_SINGLELINE | DT_LEFT);
    // The first drawing also gives the ink rows of text at the top, the reference for the vertical
    // shift below.
    auto [left, unused] = canvas.InkColumns();
    auto [top, bottom] = canvas.InkRows();
    EXPECT_LE(left, 2);
    EXPECT_LT(bottom, LineHeight());

    canvas.Fill(kWhite);
    DrawText(canvas.Dc(), text, &rect, DT_SINGLELINE | DT_RIGHT);
    // The last column is 199; the few columns of tolerance leave room for the blank edge a glyph
    // may have.
    EXPECT_GE(canvas.InkColumns().second, 196);

    canvas.Fill(kWhite);
    DrawText(canvas.Dc(), text, &rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    auto [first, last] = canvas.InkColumns();
    // The middle of the ink is compared with the middle of the 200 pixel rectangle, again with
    // some room for blank glyph edges.
    EXPECT_LE(std::abs((first + last) / 2 - 100), 2);
    auto [centredTop, centredBottom] = canvas.InkRows();
    // Centring moves the ink down by half of the height left over: a line height of 14 would give
    // (40 - 14) / 2 = 13. First and last row must move alike.
    EXPECT_EQ(centredTop - top, (40 - LineHeight()) / 2);
    EXPECT_EQ(centredBottom - bottom, (40 - LineHeight()) / 2);
    (void)unused;
}

TEST_F(TextTest, OpaqueBackgroundCoversOnlyTheTextCell)
{
    SetBkColor(canvas.Dc(), kRed);
    RECT rect{0, 0, 200, 40};
    DrawText(canvas.Dc(), u"ab", &rect, DT_SINGLELINE);
    EXPECT_EQ(canvas.Pixel(0, 0), kRed);
    // The cell ends before its width and height, so this is its last pixel, and the two checked
    // next are the first ones outside it.
    EXPECT_EQ(canvas.Pixel(Width(u"ab") - 1, LineHeight() - 1), kRed);
    EXPECT_EQ(canvas.Pixel(Width(u"ab"), 0), kWhite);
    EXPECT_EQ(canvas.Pixel(0, LineHeight()), kWhite);

    canvas.Fill(kWhite);
    // The returned mode shows that a context starts out opaque. The background colour is still
    // red, so a white corner proves that the mode alone suppresses it.
    EXPECT_EQ(SetBkMode(canvas.Dc(), TRANSPARENT), OPAQUE);
    DrawText(canvas.Dc(), u"ab", &rect, DT_SINGLELINE);
    EXPECT_EQ(canvas.Pixel(0, 0), kWhite);
}

TEST_F(TextTest, PrefixMarksAreHiddenUnlessNoPrefixIsAsked)
{
    // A single '&' takes no width, a doubled one counts as one '&', and DT_NOPREFIX keeps it as an
    // ordinary character.
    EXPECT_EQ(Measure(u"&File", 0, DT_SINGLELINE).right - 10, Width(u"File"));
    EXPECT_EQ(Measure(u"a&&b", 0, DT_SINGLELINE).right - 10, Width(u"a&b"));
    EXPECT_EQ(Measure(u"&File", 0, DT_SINGLELINE | DT_NOPREFIX).right - 10, Width(u"&File"));

    SetBkMode(canvas.Dc(), TRANSPARENT);
    RECT rect{0, 0, 200, 40};
    DrawText(canvas.Dc(), u"&File", &rect, DT_SINGLELINE);
    // The same word without a mark serves as the reference: none of its letters reach below the
    // baseline, so lower ink can only be the underline.
    GdiCanvas plain(200, 40);
    // Declared after its canvas, so it goes first while the context still exists, and both are
    // gone before the fixture deletes the font.
    SelectedObject plainFont(plain.Dc(), font);
    SetBkMode(plain.Dc(), TRANSPARENT);
    DrawText(plain.Dc(), u"File", &rect, DT_SINGLELINE);
    EXPECT_GT(canvas.InkRows().second, plain.InkRows().second);   // the underline below F
}

TEST_F(TextTest, TextIsClippedToTheRectangleUnlessNoClipIsAsked)
{
    SetBkMode(canvas.Dc(), TRANSPARENT);
    // Ten pixels wide, so column 9 is the last one that may hold ink.
    RECT rect{0, 0, 10, 20};
    DrawText(canvas.Dc(), u"WWWWWWWW", &rect, DT_SINGLELINE);
    EXPECT_LE(canvas.InkColumns().second, 9);
    // No refill is needed in between, since this drawing only has to reach further right than the
    // clipped one.
    DrawText(canvas.Dc(), u"WWWWWWWW", &rect, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(canvas.InkColumns().second, 20);
}

TEST_F(TextTest, FontHeightsFollowTheDescription)
{
    HFONT doubled = MakeFont(-22, FW_BOLD);
    HFONT cell = MakeFont(20);
    // Taken while the fixture's font is still selected; after the next line the helper would
    // measure the doubled font.
    const int normal = LineHeight();
    SelectObject(canvas.Dc(), doubled);
    EXPECT_GE(LineHeight(), 2 * normal - 2);
    EXPECT_LE(LineHeight(), 2 * normal + 2);
    TEXTMETRIC metrics{};
    GetTextMetrics(canvas.Dc(), &metrics);
    EXPECT_EQ(metrics.tmWeight, FW_BOLD);
    SelectObject(canvas.Dc(), cell);
    EXPECT_NEAR(LineHeight(), 20, 1);
    // The fixture's font goes back in, so neither local font is selected when it is deleted.
    SelectObject(canvas.Dc(), font);

    LOGFONT description;
    // GetObject returns the number of bytes it wrote, so the size shows that the whole description
    // was filled in.
    ASSERT_EQ(GetObject(doubled, sizeof(description), &description), int(sizeof(LOGFONT)));
    EXPECT_EQ(description.lfHeight, -22);
    EXPECT_EQ(description.lfFaceName, u"Tahoma");
    DeleteObject(doubled);
    DeleteObject(cell);
}

}  // namespace

namespace {

// The fonts the controls use, at their sizes: a word is as wide as its pieces, so no pair
// of letters is drawn as a ligature that leaves a gap or overlaps its neighbour.
TEST_F(TextTest, WordsAreAsWideAsTheirPiecesInEveryFace)
{
    // Words with fi, fl, ff and their longer combinations, the pairs fonts usually join.
    const std::u16string words[] = { u"file", u"first", u"offline", u"fluffy", u"Office" };
    for (LONG height : { -11, -13, -16, -22 }) {
        for (LONG weight : { FW_NORMAL, FW_BOLD }) {
            HFONT face = MakeFont(height, weight);
            SelectedObject using_(canvas.Dc(), face);
            for (const std::u16string& word : words) {
                int pieces = 0;
                // A letter measured alone has no neighbour to join with, so the sum is the width
                // without ligatures. Kerning between letters would break the equality as well.
                for (char16_t letter : word)
                    pieces += Width(std::u16string(1, letter));
                EXPECT_EQ(Width(word), pieces) << "height " << height << " weight " << weight;
            }
            // The face is deleted before the scope of its selection ends, so it is replaced in the
            // context first.
            SelectObject(canvas.Dc(), font);
            DeleteObject(face);
        }
    }
}

// A line is as high as the tallest letter the font draws, from its own face or from the face
// Qt takes other scripts from: a row as high as the line cuts no accent and no ideograph.
TEST(TextLineTest, TallLettersOfEveryScriptFitTheLineTheyAreMeasuredIn)
{
    // Accents on capitals reach highest and the tails of the last text lowest; the texts between
    // them need scripts a Latin face may lack.
    const std::u16string texts[] = { u"\u00C5ngstr\u00F6m \u00C9t\u00C9", u"\u65B0\u95FB\u6C38\u9F8D", u"\u3042\u30A2\u6F22",
        u"\uD55C\uAD6D\uC5B4", u"gjpqy" };
    for (LONG height : { -11, -13, -22 }) {
        for (LONG weight : { FW_NORMAL, FW_BOLD }) {
            HFONT face = MakeFont(height, weight);
            for (const std::u16string& text : texts) {
                // The text is identified by its length, because its characters do not fit into a
                // char.
                SCOPED_TRACE(::testing::Message() << "height " << height << " weight " << weight << " text "
                                                  << std::string(text.begin(), text.end()).size());
                GdiCanvas clipped(200, 60);
                GdiCanvas free(200, 60);
                // Ten rows stay free above the line, so letters that rise above it leave ink there
                // in the unclipped drawing instead of being lost at the canvas edge.
                RECT line { 10, 10, 190, 10 };
                {
                    // The inner scopes end both selections before the face is deleted at the end
                    // of the loop.
                    SelectedObject selected(clipped.Dc(), face);
                    DrawText(clipped.Dc(), text, &line, DT_SINGLELINE | DT_CALCRECT);
                    DrawText(clipped.Dc(), text, &line, DT_SINGLELINE);
                }
                {
                    SelectedObject selected(free.Dc(), face);
                    // A copy of the measured rectangle puts the text in the same place, so the two
                    // drawings can differ only by the clipping.
                    RECT unclipped = line;
                    DrawText(free.Dc(), text, &unclipped, DT_SINGLELINE | DT_NOCLIP);
                }
                // Without any ink the first row is -1, and two empty canvases would compare as
                // equal.
                ASSERT_GE(free.InkRows().first, 0) << "something was drawn";
                EXPECT_EQ(clipped.InkRows(), free.InkRows()) << "the line's rectangle cut the letters";
                EXPECT_GE(free.InkRows().first, line.top);
                EXPECT_LT(free.InkRows().second, line.bottom);
            }
            DeleteObject(face);
        }
    }
}

} // namespace
