// Contexts over a window's painter: drawing, reading back and copying its pixels.

#include "platform/ui/Gdi.h"
#include "platform/ui/Windows.h"
#include "tests/platform/ui/GdiCanvas.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Follows one window from class registration to destruction: it draws through the window's
// context, copies from there to a canvas, and reads the window again after the context is
// released. The class must be registered before the window is created, and the window is updated
// before its context is taken, so that the white background is there to compare with.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

LRESULT PlainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(window, message, wParam, lParam);
}

TEST(GdiOnWindows, AWindowContextDrawsReadsAndCopiesTheWindowImage)
{
    TemporaryDeviceFolder device;
    EnsureApplication();
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = PlainProcedure;
    windowClass.lpszClassName = u"GdiWindowTest";
    // The white checks below rely on this background.
    windowClass.hbrBackground = GetStockObject(WHITE_BRUSH);
    ASSERT_TRUE(RegisterClass(windowClass));
    HWND window = CreateWindowEx(0, u"GdiWindowTest", u"", WS_VISIBLE, 0, 0, 60, 40, 0, 0);
    ASSERT_NE(window, 0u);
    UpdateWindow(window);

    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    HBRUSH red = CreateSolidBrush(kRed);
    // Covers pixels 10 to 19 in both directions; 20 is already outside.
    RECT square{10, 10, 20, 20};
    FillRect(dc, &square, red);
    DeleteObject(red);
    EXPECT_EQ(GetPixel(dc, 10, 10), kRed);
    EXPECT_EQ(GetPixel(dc, 20, 20), kWhite);

    GdiCanvas copy(20, 20);
    // Copying starts at (5, 5), so the square's corner at (10, 10) lands on (5, 5) and its last
    // pixel on (14, 14).
    BitBlt(copy.Dc(), 0, 0, 20, 20, dc, 5, 5, SRCCOPY);
    EXPECT_EQ(copy.Pixel(5, 5), kRed);
    EXPECT_EQ(copy.Pixel(4, 4), kWhite);
    EXPECT_EQ(copy.Pixel(15, 15), kWhite);

    EXPECT_EQ(SelectObject(dc, copy.Bitmap()), nullptr);   // bitmaps go into memory contexts only
    EXPECT_FALSE(DeleteDC(dc));                            // window contexts go back with ReleaseDC
    ReleaseDC(window, dc);
    // Read through the window rather than the context: the drawing has to outlast the release.
    EXPECT_EQ(GetWindowPixel(window, 19, 19), kRed);
    EXPECT_EQ(GetWindowPixel(window, 20, 19), kWhite);

    // The window goes first, since a class cannot be unregistered while a window still uses it.
    DestroyWindow(window);
    UnregisterClass(u"GdiWindowTest");
}

}  // namespace
