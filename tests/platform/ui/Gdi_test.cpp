// The platform's pixel rules, checked on rendered bitmaps.

#include "platform/ui/Gdi.h"
#include "tests/platform/ui/GdiCanvas.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Picture = std::vector<std::string>;

// Pins down which pixels the platform's drawing calls set, mostly on canvases of a few pixels
// whose content is compared with a picture of one character per pixel. Shapes, clipping, copying,
// edges and system colours are checked that way, while the object tests follow handles through
// selection and deletion. Pens and brushes made by a test are deselected before deletion, except
// where the lifetime of a selected object is the point. Screen resolution is set outside any
// context, so the test that changes it sets it back.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Draws with an object selected for the scope and deleted afterwards.
class Brush final {
public:
    explicit Brush(COLORREF color) : m_brush(CreateSolidBrush(color)) {}
    ~Brush() { DeleteObject(m_brush); }
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;
    // Lets a temporary be passed straight to a drawing call: it lives until the full expression
    // ends, so the brush is deleted only after the call has returned.
    operator HBRUSH() const { return m_brush; }

private:
    HBRUSH m_brush;
};

TEST(GdiShapes, RectangleWithNullPenFillsOnePixelShort)
{
    GdiCanvas canvas(6, 5);
    SelectedObject pen(canvas.Dc(), GetStockObject(NULL_PEN));
    SelectedObject brush(canvas.Dc(), GetStockObject(BLACK_BRUSH));
    // The rectangle spans columns 1 to 4 and rows 1 to 3. Its last column and row belong to the
    // outline, which the null pen does not draw, so the fill stops at column 3 and row 2.
    Rectangle(canvas.Dc(), 1, 1, 5, 4);
    EXPECT_EQ(canvas.Picture(kBlackOnWhite), (Picture{
        "......",
        ".###..",
        ".###..",
        "......",
        "......",
    }));
}

TEST(GdiShapes, RectangleWithPenOutlinesInsideAndFillsTheRest)
{
    GdiCanvas canvas(6, 5);
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    {
        // The scope ends the selection before the pen is deleted.
        SelectedObject pen(canvas.Dc(), red);
        SelectedObject brush(canvas.Dc(), GetStockObject(BLACK_BRUSH));
        // The outline lies inside the bounds: columns 0 to 4 and rows 0 to 3 are covered, and the
        // brush gets what is left within.
        Rectangle(canvas.Dc(), 0, 0, 5, 4);
    }
    DeleteObject(red);
    EXPECT_EQ(canvas.Picture({{kRed, 'r'}, {kBlack, '#'}, {kWhite, '.'}}), (Picture{
        "rrrrr.",
        "r###r.",
        "r###r.",
        "rrrrr.",
        "......",
    }));
}

TEST(GdiShapes, FillRectAndFrameRectStopBeforeRightAndBottom)
{
    GdiCanvas canvas(6, 5);
    RECT fill{1, 1, 3, 3};
    FillRect(canvas.Dc(), &fill, Brush(kBlack));
    // Drawn second over columns 2 to 5, so its left side replaces the fill's column 2 and only
    // column 1 stays black.
    RECT frame{2, 0, 6, 5};
    FrameRect(canvas.Dc(), &frame, Brush(kRed));
    EXPECT_EQ(canvas.Picture({{kRed, 'r'}, {kBlack, '#'}, {kWhite, '.'}}), (Picture{
        "..rrrr",
        ".#r..r",
        ".#r..r",
        "..r..r",
        "..rrrr",
    }));
}

TEST(GdiShapes, LineToLeavesOutItsEndPixel)
{
    GdiCanvas canvas(6, 6);
    POINT previous{};
    MoveToEx(canvas.Dc(), 0, 0, nullptr);
    LineTo(canvas.Dc(), 5, 0);    // horizontal
    // The position handed back is (5, 0), the end of the line before: the current point moves
    // there although that pixel was not set.
    MoveToEx(canvas.Dc(), 5, 1, &previous);
    LineTo(canvas.Dc(), 5, 5);    // vertical
    MoveToEx(canvas.Dc(), 0, 1, nullptr);
    // Sets (0, 1), (1, 2), (2, 3) and (3, 4), and leaves out (4, 5).
    LineTo(canvas.Dc(), 4, 5);    // diagonal
    EXPECT_EQ(previous.x, 5);
    EXPECT_EQ(previous.y, 0);
    EXPECT_EQ(canvas.Picture(kBlackOnWhite), (Picture{
        "#####.",
        "#....#",
        ".#...#",
        "..#..#",
        "...#.#",
        "......",
    }));
}

TEST(GdiShapes, DottedPenSetsEverySecondPixel)
{
    GdiCanvas canvas(7, 1);
    HPEN dotted = CreatePen(PS_DOT, 1, kBlack);
    {
        SelectedObject pen(canvas.Dc(), dotted);
        MoveToEx(canvas.Dc(), 0, 0, nullptr);
        // The end at 7 lies outside the canvas, so all seven pixels are covered and the dots fall
        // on 0, 2, 4 and 6.
        LineTo(canvas.Dc(), 7, 0);
    }
    DeleteObject(dotted);
    EXPECT_EQ(canvas.Picture(kBlackOnWhite), (Picture{"#.#.#.#"}));
}

TEST(GdiPixels, SetPixelKeepsTheExactColourAndRefusesOutside)
{
    GdiCanvas canvas(3, 3);
    EXPECT_EQ(SetPixel(canvas.Dc(), 1, 2, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(canvas.Dc(), 1, 2), RGB(1, 2, 3));
    // Valid coordinates run from 0 to 2, so 3 is the first one refused, and so is -1.
    EXPECT_EQ(SetPixel(canvas.Dc(), 3, 0, kBlack), CLR_INVALID);
    EXPECT_EQ(GetPixel(canvas.Dc(), -1, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(canvas.Dc(), 0, 3), CLR_INVALID);
}

TEST(GdiClip, DrawingStaysInsideTheClipUntilItIsRemoved)
{
    GdiCanvas canvas(5, 3);
    // Leaves columns 1 and 2 open; the right side is excluded as with other rectangles.
    IntersectClipRect(canvas.Dc(), 1, 0, 3, 3);
    RECT all{0, 0, 5, 3};
    FillRect(canvas.Dc(), &all, Brush(kBlack));
    EXPECT_EQ(GetPixel(canvas.Dc(), 0, 0), CLR_INVALID);   // clipped away
    RECT box{};
    EXPECT_EQ(GetClipBox(canvas.Dc(), &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.right, 3);
    // A null region removes the clip. It has to go before the picture is taken, because clipped
    // pixels read as invalid and would show as '?'.
    SelectClipRgn(canvas.Dc(), nullptr);
    EXPECT_EQ(canvas.Picture(kBlackOnWhite), (Picture{".##..", ".##..", ".##.."}));

    // A region of the single pixel (4, 1), the only one the second fill may add.
    HRGN region = CreateRectRgn(4, 1, 5, 2);
    SelectClipRgn(canvas.Dc(), region);
    DeleteObject(region);   // the context keeps its own copy
    FillRect(canvas.Dc(), &all, Brush(kBlack));
    SelectClipRgn(canvas.Dc(), nullptr);
    EXPECT_EQ(canvas.Picture(kBlackOnWhite), (Picture{".##..", ".##.#", ".##.."}));
}

// A 2x2 source: red, blue / black, a near-red that is not the key.
class BlitTest : public ::testing::Test {
protected:
    BlitTest() : source(2, 2)
    {
        SetPixel(source.Dc(), 0, 0, kRed);
        SetPixel(source.Dc(), 1, 0, kBlue);
        SetPixel(source.Dc(), 0, 1, kBlack);
        SetPixel(source.Dc(), 1, 1, RGB(254, 0, 0));
    }
    // The near-red has a letter of its own, so a copy or a key comparison that is off by one shows
    // up in the picture.
    const std::map<COLORREF, char> legend = {
        {kRed, 'r'}, {kBlue, 'b'}, {kBlack, '#'}, {RGB(254, 0, 0), 'n'}, {kWhite, '.'}, {RGB(0, 255, 0), 'g'}};
    GdiCanvas source;
};

TEST_F(BlitTest, BitBltCopiesExactColours)
{
    GdiCanvas target(4, 3);
    BitBlt(target.Dc(), 1, 1, 2, 2, source.Dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(target.Picture(legend), (Picture{"....", ".rb.", ".#n."}));
}

TEST_F(BlitTest, StretchBltRepeatsPixelsAndMirrorsOnNegativeWidth)
{
    GdiCanvas doubled(4, 4);
    // Each source pixel becomes a block of two by two.
    StretchBlt(doubled.Dc(), 0, 0, 4, 4, source.Dc(), 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(doubled.Picture(legend), (Picture{"rrbb", "rrbb", "##nn", "##nn"}));

    GdiCanvas mirrored(2, 2);
    // With a negative width the target starts at column 1 and runs left to column 0, so the first
    // source column ends up on the right.
    StretchBlt(mirrored.Dc(), 1, 0, -2, 2, source.Dc(), 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(mirrored.Picture(legend), (Picture{"br", "n#"}));

    GdiCanvas halved(1, 1);
    StretchBlt(halved.Dc(), 0, 0, 1, 1, doubled.Dc(), 0, 0, 4, 4, SRCCOPY);
    EXPECT_EQ(halved.Pixel(0, 0), RGB(254, 0, 0));   // the pixel under the centre, (2, 2)
}

TEST_F(BlitTest, TransparentImageLeavesOutOnlyTheExactKey)
{
    GdiCanvas target(4, 4, RGB(0, 255, 0));
    // Only the block from the pure red pixel keeps the green background; the near-red differs from
    // the key by one and is copied.
    TransparentImage(target.Dc(), 0, 0, 4, 4, source.Dc(), 0, 0, 2, 2, kRed);
    EXPECT_EQ(target.Picture(legend), (Picture{"ggbb", "ggbb", "##nn", "##nn"}));

    GdiCanvas fromBitmap(2, 2, RGB(0, 255, 0));
    // The source is a bitmap here instead of a context, and the key is now the near-red, so pure
    // red is the one that gets copied.
    TransparentImage(fromBitmap.Dc(), 0, 0, 2, 2, source.Bitmap(), 0, 0, 2, 2, RGB(254, 0, 0));
    EXPECT_EQ(fromBitmap.Picture(legend), (Picture{"rb", "#g"}));
}

TEST_F(BlitTest, RasterOperationsCombineSourceAndDestination)
{
    // Three different channel values make every operation visible. AND with red keeps 0x0F and
    // clears the rest, OR with blue raises only 0x33 to 0xFF, and inverting gives 0xF0, 0x0F and
    // 0xCC.
    GdiCanvas target(2, 2, RGB(0x0F, 0xF0, 0x33));
    BitBlt(target.Dc(), 0, 0, 1, 1, source.Dc(), 0, 0, SRCAND);      // with red
    BitBlt(target.Dc(), 1, 0, 1, 1, source.Dc(), 1, 0, SRCPAINT);    // with blue
    BitBlt(target.Dc(), 0, 1, 1, 1, source.Dc(), 0, 1, NOTSRCCOPY);  // not black
    PatBlt(target.Dc(), 1, 1, 1, 1, DSTINVERT);
    EXPECT_EQ(target.Pixel(0, 0), RGB(0x0F, 0, 0));
    EXPECT_EQ(target.Pixel(1, 0), RGB(0x0F, 0xF0, 0xFF));
    EXPECT_EQ(target.Pixel(0, 1), kWhite);
    EXPECT_EQ(target.Pixel(1, 1), RGB(0xF0, 0x0F, 0xCC));
}

TEST(GdiObjects, SelectObjectReturnsWhatWasSelectedBefore)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HBRUSH brush = CreateSolidBrush(kBlue);
    // A fresh context starts with the black pen and the white brush.
    EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
    // This takes the red pen out of the context, which is why deleting it below takes effect at
    // once.
    EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_PEN)), pen);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);

    BITMAP info{};
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 7, 3);
    HGDIOBJ original = SelectObject(dc, bitmap);
    ASSERT_NE(original, nullptr);
    ASSERT_EQ(GetObject(original, sizeof(info), &info), int(sizeof(info)));
    EXPECT_EQ(info.bmWidth, 1);   // the 1x1 monochrome bitmap of a fresh context
    EXPECT_EQ(info.bmBitsPixel, 1);
    ASSERT_EQ(GetObject(bitmap, sizeof(info), &info), int(sizeof(info)));
    EXPECT_EQ(info.bmWidth, 7);
    EXPECT_EQ(info.bmHeight, 3);
    // Putting the original back hands out the bitmap again, so it is free when it is deleted at
    // the end.
    EXPECT_EQ(SelectObject(dc, original), bitmap);

    EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
    DeleteObject(pen);
    DeleteObject(brush);   // still selected: goes when the context lets go of it
    EXPECT_EQ(GetObjectType(pen), 0u);
    DeleteDC(dc);
    DeleteObject(bitmap);
    EXPECT_EQ(GetObjectType(bitmap), 0u);
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_PEN)), nullptr);   // dead context
}

TEST(GdiObjects, AnObjectDeletedWhileSelectedStaysUsableUntilDeselected)
{
    GdiCanvas canvas(2, 1);
    HBRUSH red = CreateSolidBrush(kRed);
    HGDIOBJ previous = SelectObject(canvas.Dc(), red);
    SelectObject(canvas.Dc(), GetStockObject(NULL_PEN));
    // Deleting succeeds although the brush is selected, but the context can still paint with it.
    EXPECT_TRUE(DeleteObject(red));
    Rectangle(canvas.Dc(), 0, 0, 2, 2);   // the null pen fills the first pixel only
    EXPECT_EQ(canvas.Pixel(0, 0), kRed);
    EXPECT_EQ(canvas.Pixel(1, 0), kWhite);
    // Selecting another brush releases the deleted one, and only now does its handle stop being an
    // object.
    SelectObject(canvas.Dc(), previous);
    EXPECT_EQ(GetObjectType(red), 0u);
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));   // stock objects stay
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH);
}

TEST(GdiDevice, ReportsTheLogicalResolutionThatIsSet)
{
    // Made before the resolution changes, so the new values show that a context looks them up when
    // asked and does not keep those from its creation.
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    GdiSetScreenDpi(192, 192);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 192);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 192);
    // The setting reaches beyond this context, and other tests expect 96.
    GdiSetScreenDpi(96, 96);
    GdiSetScreenSize(480, 640);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 480);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 640);
    GdiSetScreenSize(0, 0);
    DeleteDC(dc);
}

TEST(GdiEdges, SunkenOuterEdgeIsDarkAboveAndLightBelowWithFarCornersLight)
{
    // A background that neither edge colour uses, so untouched pixels can be told apart as blanks.
    GdiCanvas canvas(4, 3, RGB(1, 1, 1));
    RECT rect{0, 0, 4, 3};
    // BF_ADJUST shrinks the rectangle by the edge just drawn, one pixel on each side, leaving
    // columns 1 and 2 of row 1.
    DrawEdge(canvas.Dc(), &rect, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    const std::map<COLORREF, char> legend = {
        {GetSysColor(COLOR_BTNSHADOW), 's'}, {GetSysColor(COLOR_BTNHIGHLIGHT), 'h'}, {RGB(1, 1, 1), ' '}};
    // The light sides own the top right and bottom left corners, so the dark ones stop one pixel
    // short there.
    EXPECT_EQ(canvas.Picture(legend), (Picture{"sssh", "s  h", "hhhh"}));
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 1);
    EXPECT_EQ(rect.right, 3);
    EXPECT_EQ(rect.bottom, 2);
}

TEST(GdiEdges, CheckBoxShowsATickOnlyWhenChecked)
{
    GdiCanvas unchecked(14, 14);
    GdiCanvas checked(14, 14);
    RECT box{0, 0, 14, 14};
    DrawFrameControl(unchecked.Dc(), &box, DFC_BUTTON, DFCS_BUTTONCHECK);
    DrawFrameControl(checked.Dc(), &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
    int tickPixels = 0;
    // Columns and rows 2 to 11 lie inside the box's two pixel edge, where only the background and
    // the tick may appear.
    for (int y = 2; y < 12; ++y) {
        for (int x = 2; x < 12; ++x) {
            EXPECT_EQ(unchecked.Pixel(x, y), GetSysColor(COLOR_WINDOW));
            tickPixels += checked.Pixel(x, y) == GetSysColor(COLOR_WINDOWTEXT) ? 1 : 0;
        }
    }
    // A lower bound instead of an exact picture leaves the shape of the tick open.
    EXPECT_GT(tickPixels, 10);
    EXPECT_EQ(checked.Pixel(0, 0), GetSysColor(COLOR_BTNSHADOW));   // the sunken edge
    EXPECT_FALSE(DrawFrameControl(checked.Dc(), &box, 3, 0));
}

TEST(GdiColours, SystemColourBrushesPaintTheirFixedColour)
{
    GdiCanvas canvas(1, 1);
    RECT all{0, 0, 1, 1};
    for (int index : {COLOR_HIGHLIGHT, COLOR_BTNFACE, COLOR_GRAYTEXT}) {
        FillRect(canvas.Dc(), &all, GetSysColorBrush(index));
        EXPECT_EQ(canvas.Pixel(0, 0), GetSysColor(index));
    }
    // If these colours were equal, brushes that ignore their index could pass the loop above.
    EXPECT_NE(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_BTNFACE));
    // A small number in place of a handle stands for a system colour plus one; the added one keeps
    // index 0 apart from a null brush.
    FillRect(canvas.Dc(), &all, reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1));
    EXPECT_EQ(canvas.Pixel(0, 0), GetSysColor(COLOR_INFOBK));
    // A number beyond the system colours is no brush, and the fill has to report failure.
    EXPECT_FALSE(FillRect(canvas.Dc(), &all, reinterpret_cast<HBRUSH>(std::uintptr_t(100))));
}

}  // namespace
