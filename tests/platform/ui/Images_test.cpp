// The image decoder: the four formats in, exact pixels out, bad data refused.

#include "platform/ui/Images.h"
#include "tests/platform/ui/GdiCanvas.h"
#include "tests/support/TestSupport.h"

#include "platform/core/Strings.h"

#include <gtest/gtest.h>

namespace {

// COLORREF keeps red in the lowest byte, so kRed is 0x0000FF and kBlue is 0xFF0000. A decoder that
// swapped the two channels would turn each into the other.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A 2x1 GIF: a red pixel and a blue one.
const char kRedBlueGifBytes[] =
    "GIF89a\x02\x00\x01\x00\x80\x00\x00"
    "\xFF\x00\x00\x00\x00\xFF"
    "\x2C\x00\x00\x00\x00\x02\x00\x01\x00\x00"
    "\x02\x02\x44\x0A\x00\x3B";
// The explicit length carries the zero bytes inside the data, where a pointer alone would end the
// string. The minus one drops the literal's own terminator.
const std::string kRedBlueGif(kRedBlueGifBytes, sizeof(kRedBlueGifBytes) - 1);

// A 2x1 PNG with alpha: a fully transparent red pixel and an opaque blue one.
const char kTransparentPngBytes[] =
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
    "\x00\x01\x08\x06\x00\x00\x00\xF4\x22\x7F\x8A\x00\x00\x00\x0F\x49\x44\x41\x54\x78\x9C\x63"
    "\xF8\xCF\x00\x02\xFF\xFF\x03\x00\x0A\xFE\x02\xFE\x5F\x2D\x82\x35\x00\x00\x00\x00\x49\x45"
    "\x4E\x44\xAE\x42\x60\x82";
const std::string kTransparentPng(kTransparentPngBytes, sizeof(kTransparentPngBytes) - 1);

// The headers of a 24-bit BMP that claims to be 20000 pixels wide and 1 high.
const char kHugeBmpBytes[] =
    "BM\x00\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00"
    "\x28\x00\x00\x00\x20\x4E\x00\x00\x01\x00\x00\x00\x01\x00\x18\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00";
const std::string kHugeBmp(kHugeBmpBytes, sizeof(kHugeBmpBytes) - 1);

// Reads through a temporary memory DC. GDI allows a bitmap in one DC at a time, so the bitmap must
// not be selected elsewhere during the call.
COLORREF PixelOf(HBITMAP bitmap, int x, int y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    const COLORREF color = GetPixel(dc, x, y);
    // The bitmap leaves the DC before the DC goes, so the next call can select it and the test can
    // delete it.
    SelectObject(dc, previous);
    DeleteDC(dc);
    return color;
}

SIZE SizeOf(HBITMAP bitmap)
{
    // Zeroed first, so a failed GetObject reads as 0 by 0 and fails the size check.
    BITMAP info{};
    GetObject(bitmap, sizeof(info), &info);
    return SIZE{info.bmWidth, info.bmHeight};
}

TEST(Images, GifDecodesToItsExactColours)
{
    HBITMAP bitmap = DecodeImage(kRedBlueGif);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(SizeOf(bitmap).cx, 2);
    EXPECT_EQ(SizeOf(bitmap).cy, 1);
    EXPECT_EQ(PixelOf(bitmap, 0, 0), kRed);
    EXPECT_EQ(PixelOf(bitmap, 1, 0), kBlue);
    DeleteObject(bitmap);
}

TEST(Images, TransparentPixelsAreLaidOnWhite)
{
    HBITMAP bitmap = DecodeImage(kTransparentPng);
    ASSERT_NE(bitmap, nullptr);
    // Dropping the alpha would show red here, and an unfilled background would probably show
    // black.
    EXPECT_EQ(PixelOf(bitmap, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(bitmap, 1, 0), kBlue);
    DeleteObject(bitmap);
}

TEST(Images, SavedPngBmpAndJpegDecodeBack)
{
    TemporaryFolder folder;
    GdiCanvas picture(8, 6, kRed);
    RECT blue{0, 3, 8, 6};
    FillRect(picture.Dc(), &blue, GetSysColorBrush(COLOR_HIGHLIGHT));
    // One odd pixel in the top right corner reveals a mirrored or flipped picture, and its three
    // different channel values reveal swapped colours.
    SetPixel(picture.Dc(), 7, 0, RGB(1, 2, 3));
    for (const char* name : {"picture.png", "picture.bmp", "picture.jpg"}) {
        const std::u16string path = folder.File16(name);
        ASSERT_TRUE(SaveBitmapToFile(picture.Bitmap(), path)) << name;
        // The decoder gets bytes without a name, so it has to recognise the format from the
        // content.
        HBITMAP decoded = DecodeImage(ReadWholeFile(folder.File(name)));
        ASSERT_NE(decoded, nullptr) << name;
        EXPECT_EQ(SizeOf(decoded).cx, 8);
        EXPECT_EQ(SizeOf(decoded).cy, 6);
        if (std::string(name) != "picture.jpg") {
            EXPECT_EQ(PixelOf(decoded, 7, 0), RGB(1, 2, 3)) << name;
            EXPECT_EQ(PixelOf(decoded, 0, 5), GetSysColor(COLOR_HIGHLIGHT)) << name;
        } else {
            EXPECT_GT(GetRValue(PixelOf(decoded, 1, 1)), 200);   // lossy, but still red
            EXPECT_GT(GetBValue(PixelOf(decoded, 1, 5)), 150);
        }
        DeleteObject(decoded);
    }
    // The same bitmap was saved three times above, so the refusal comes from the file name's
    // extension.
    EXPECT_FALSE(SaveBitmapToFile(picture.Bitmap(), folder.File16("picture.tiff")));
}

TEST(Images, DataThatIsNoImageOfTheFourFormatsGivesNoBitmap)
{
    const std::string xpm = "/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #FF0000\", \"a\"};\n";
    // The cut GIF still starts with a valid signature, and the XPM is a real image outside the
    // four formats.
    for (const std::string& bytes : {std::string(), std::string("just some text"), kRedBlueGif.substr(0, 20), kHugeBmp, xpm})
        EXPECT_EQ(DecodeImage(bytes), nullptr) << bytes.size() << " bytes";
}

}  // namespace
