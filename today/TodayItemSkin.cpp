// Skins (a skin folder over a default folder, normal and high resolution), the bitmap drawers,
// and the actions that leave the item: About, Help and the main program.

#include "today/TodayItem.h"

#include "controls/ImageBitmap.h"
#include "controls/ScreenMetrics.h"
#include "engine/system/HelpPages.h"
#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Files.h"
#include "platform/ui/GdiOwners.h"
#include "today/TodayPlugin.h"

#include <utility>

namespace {

// Loads, draws and frees the item's bitmaps, and starts the programs and pages that lie outside
// the item. LoadTodaySkin and LoadTabSkin settle ItemScale and highResSkin first, then fill the
// bitmap members through LoadSkinBitmap, which looks in the skin folder before the default one.
// The drawing methods read those two values to decide whether a bitmap is stretched, so a skin has
// to be loaded before its bitmaps can appear. The same red marks transparent pixels in skin files
// and in the pieces built in memory.
constexpr COLORREF kTransparentRed = RGB(255, 0, 0);
constexpr int kVgaScreenSide = 640;

// The strip's bitmaps that the library carries itself: the menu button and the three pieces
// of the label field, drawn on red.
HBITMAP MakeStripResource(int id)
{
    const bool button = id == MenuButtonResource;
    // The label pieces are 5 wide, the step at which PaintStripField lays them side by side; a
    // change to one needs the other.
    const int width = button ? 34 : 5;
    const int height = 20;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection32(width, height, &bits);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    // The same red as kTransparentRed in another byte order: a 32-bit DIB pixel is 0xRRGGBB, while
    // a COLORREF keeps red in its lowest byte.
    const std::uint32_t red = 0xFF0000;
    const std::uint32_t edge = 0x28468C;
    const std::uint32_t field = button ? 0x5A82D2 : 0xD7E1F5;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t colour = field;
            const bool top = y == 1 || y == height - 2;
            const bool outside = y == 0 || y == height - 1;
            // Tested first, so rows 0 and 19 stay transparent over the full width and the side
            // edges below do not reach into them.
            if (outside)
                colour = red;
            else if (top)
                colour = edge;
            else if ((id == FieldLeftResource && x == 0) || (id == FieldRightResource && x == width - 1))
                colour = edge;
            else if (button && (x == 0 || x == width - 1))
                colour = edge;
            else if (button && (y == 6 || y == 10 || y == 14) && x >= 6 && x < 18)
                colour = 0xFFFFFF;
            pixels[y * width + x] = colour;
        }
    }
    return bitmap;
}

} // namespace

// --- Loading ---------------------------------------------------------------------------------------

HBITMAP TodayItem::LoadSkinBitmap(HDC dc, const std::u16string& file, const std::u16string& defaultFolder,
    const std::u16string& skinFolder, COLORREF* colour)
{
    // Without a skin folder the default folder is the first choice, and the comparison further
    // down then avoids trying the same file twice.
    const std::u16string& folder = skinFolder.empty() ? defaultFolder : skinFolder;
    CImageBitmap image;
    bool loaded = image.LoadFromFile(dc, JoinPath(folder, file)) && image.GetBitmap();
    if (!loaded && folder != defaultFolder)
        loaded = image.LoadFromFile(dc, JoinPath(defaultFolder, file)) && image.GetBitmap();
    if (!loaded)
        return nullptr;
    // Written only when a bitmap was found, so the caller's colour keeps its earlier value on
    // failure.
    if (colour)
        *colour = image.GetPixel(0, 0);
    return image.GetBitmap();
}

void TodayItem::UpdateRealVga()
{
    const SIZE screen = GdiScreenSize();
    // Either side may be the 640 one, so the test holds in portrait and in landscape.
    const bool side = screen.cx == kVgaScreenSide || screen.cy == kVgaScreenSide;
    // (dpi + 48) / 96 rounds to the nearest whole factor: 96 and 131 give 1, 144 and 192 give 2.
    // realVga is thus a 640 screen whose DPI asks for no enlargement.
    realVga = side && (ScreenDpiX + 48) / 96 == 1 ? TRUE : FALSE;
}

void TodayItem::LoadTodaySkin()
{
    HDC dc = GetDC(itemWindow);
    const std::u16string defaultFolder = InstallFolder + u"/images/today";
    const std::u16string skinFolder = InstallFolder + u"/images/today/skin";
    UpdateRealVga();
    if ((ScreenDpiX + 48) / 96 > 1) {
        ItemScale = 2;
        // The menu button serves as the probe for a high-resolution skin. If it is missing,
        // ItemScale stays 2 but the normal files are loaded, and DrawSkinBitmap stretches them to
        // double size.
        menuButtonBitmap.Reset(LoadSkinBitmap(dc, u"menuButton_high.bmp", defaultFolder, skinFolder));
        highResSkin = menuButtonBitmap ? TRUE : FALSE;
    }
    const char16_t* suffix = highResSkin ? u"_high.bmp" : u".bmp";
    auto load = [&](const std::u16string& stem) { return LoadSkinBitmap(dc, stem + suffix, defaultFolder, skinFolder); };
    upBitmap.Reset(load(u"up"));
    downBitmap.Reset(load(u"down"));
    scrollerTopBitmap.Reset(load(u"scroller_top"));
    scrollerMiddleBitmap.Reset(load(u"scroller_middle"));
    scrollerBottomBitmap.Reset(load(u"scroller_bottom"));
    // The high-resolution back button has always been looked for under this name.
    backBitmap.Reset(LoadSkinBitmap(dc, highResSkin ? u"back.bmp_high" : u"back.bmp", defaultFolder, skinFolder));
    // In the high-resolution case the probe above has already filled this bitmap.
    if (!highResSkin)
        menuButtonBitmap.Reset(load(u"menuButton"));
    webLinkBitmap.Reset(load(u"webLink"));
    ReleaseDC(itemWindow, dc);
}

void TodayItem::LoadTabSkin()
{
    alphaBlendLibrary = LoadLibrary(InstallFolder + u"/SBSHAlphaBlend.dll");
    // AlphaBlendProc without a value is the signal to do without blending: PaintStripField then
    // uses the built-in pieces and PaintHeadline the plain link icon. The pointer is valid only
    // while the library stays loaded.
    if (alphaBlendLibrary)
        AlphaBlendProc = reinterpret_cast<AlphaBlendFunction>(GetProcAddress(alphaBlendLibrary, "fnAlphaBlend"));
    HDC dc = GetDC(itemWindow);
    // Black, unless one of the colour files below supplies another colour.
    tabTextColor = 0;
    CSettingsStore host;
    host.OpenKey(u"Software\\SBSH", HKEY_CURRENT_USER);
    const std::u16string skinName = host.GetString(u"PocketBreeze", u"dSelectedSkin", {});
    const int vgaMode = host.GetInt(u"PocketBreeze", u"MyVgaMode", 0);
    const std::u16string defaultFolder = InstallFolder + u"/images/pb";
    // Stays empty when the host names no skin, which makes LoadSkinBitmap use the default folder
    // alone.
    std::u16string skinFolder;
    if (!skinName.empty()) {
        CSettingsStore items;
        items.Open(u"Microsoft", u"Today\\Items");
        std::u16string hostFolder = items.GetString(u"PocketBreeze", u"InstallPath", {});
        if (hostFolder.empty())
            hostFolder = u"/Program Files";
        // The skin name comes from the registry and becomes part of a path, so it goes through
        // SanitizeFileName first.
        skinFolder = hostFolder + u"/SBSH/PocketBreeze/Skins/" + SanitizeFileName(skinName);
    }
    UpdateRealVga();
    // Unlike LoadTodaySkin, this also doubles the scale on a 640 screen with normal DPI if the
    // host's own VGA setting is on.
    if ((ScreenDpiX + 48) / 96 > 1 || (realVga && vgaMode != 0)) {
        menuButtonBitmap.Reset(LoadSkinBitmap(dc, u"lf_menuButton_high.bmp", defaultFolder, skinFolder));
        highResSkin = menuButtonBitmap ? TRUE : FALSE;
        ItemScale = 2;
    }
    const char16_t* suffix = highResSkin ? u"_high.bmp" : u".bmp";
    auto load = [&](const std::u16string& stem) { return LoadSkinBitmap(dc, stem + suffix, defaultFolder, skinFolder); };
    if (!highResSkin)
        menuButtonBitmap.Reset(load(u"lf_menuButton"));
    menuButtonMask.Reset(load(u"lf_menuButtonMSK"));
    blankLeftBitmap.Reset(load(u"lf_blankLeft"));
    blankLeftMask.Reset(load(u"lf_blankLeftMSK"));
    blankMiddleBitmap.Reset(load(u"lf_blankMiddle"));
    blankMiddleMask.Reset(load(u"lf_blankMiddleMSK"));
    blankRightBitmap.Reset(load(u"lf_blankRight"));
    blankRightMask.Reset(load(u"lf_blankRightMSK"));
    upBitmap.Reset(load(u"up"));
    downBitmap.Reset(load(u"down"));
    scrollerTopBitmap.Reset(load(u"scroller_top"));
    scrollerMiddleBitmap.Reset(load(u"scroller_middle"));
    scrollerBottomBitmap.Reset(load(u"scroller_bottom"));
    backBitmap.Reset(load(u"lf_back"));
    webLinkBitmap.Reset(load(u"lf_webLink"));
    webLinkMask.Reset(load(u"lf_webLinkMSK"));
    // The first file found wins. LoadSkinBitmap tries both folders for one name before the loop
    // moves on, so lf_text_color.bmp in the default folder comes before text_color.bmp in the
    // skin.
    const std::vector<std::u16string> colourFiles = highResSkin
        ? std::vector<std::u16string> { u"lf_text_color_high.bmp", u"lf_text_color.bmp", u"text_color_high.bmp", u"text_color.bmp" }
        : std::vector<std::u16string> { u"lf_text_color.bmp", u"text_color.bmp" };
    for (const std::u16string& file : colourFiles) {
        // The bitmap is needed just for its corner pixel, which LoadSkinBitmap writes to
        // tabTextColor; the owner frees it at the end of the if statement.
        if (const OwnedBitmap colour { LoadSkinBitmap(dc, file, defaultFolder, skinFolder, &tabTextColor) })
            break;
    }
    ReleaseDC(itemWindow, dc);
}

// Releases the bitmaps that both modes share; FreeTabSkin calls it too and then frees the masks
// and label pieces of its own.
void TodayItem::FreeTodaySkin()
{
    for (OwnedBitmap* bitmap : { &upBitmap, &downBitmap, &scrollerTopBitmap, &scrollerMiddleBitmap,
             &scrollerBottomBitmap, &backBitmap, &menuButtonBitmap, &webLinkBitmap })
        bitmap->Reset();
}

void TodayItem::FreeTabSkin()
{
    if (alphaBlendLibrary)
        FreeLibrary(alphaBlendLibrary);
    alphaBlendLibrary = nullptr;
    // Cleared along with the library, since the address points into it and the paint code tests
    // this pointer before calling.
    AlphaBlendProc = nullptr;
    FreeTodaySkin();
    for (OwnedBitmap* bitmap : { &blankLeftBitmap, &blankMiddleBitmap, &blankRightBitmap, &blankLeftMask,
             &blankMiddleMask, &blankRightMask, &menuButtonMask, &webLinkMask })
        bitmap->Reset();
}

// --- Drawing --------------------------------------------------------------------------------------

void TodayItem::DrawResourceBitmap(HDC dc, int id, int x, int y)
{
    const OwnedBitmap bitmap(MakeStripResource(id));
    BITMAP info;
    GetObject(bitmap.Get(), sizeof(info), &info);
    // These pieces exist in one size only, so they are stretched by ItemScale even when
    // highResSkin is set.
    TransparentImage(dc, x, y, info.bmWidth * ItemScale, info.bmHeight * ItemScale, bitmap.Get(), 0, 0, info.bmWidth,
        info.bmHeight, kTransparentRed);
}

void TodayItem::DrawSkinBitmap(HDC dc, const OwnedBitmap& bitmap, int x, int y)
{
    // A bitmap that could not be loaded is skipped, so an incomplete skin leaves a gap and the
    // rest of the picture is still drawn.
    if (!bitmap)
        return;
    BITMAP info;
    if (!GetObject(bitmap.Get(), sizeof(info), &info))
        return;
    // High-resolution files already have their final size. A normal bitmap 20 high is drawn 40
    // high at ItemScale 2.
    const int scale = highResSkin ? 1 : ItemScale;
    TransparentImage(dc, x, y, info.bmWidth * scale, info.bmHeight * scale, bitmap.Get(), 0, 0, info.bmWidth,
        info.bmHeight, kTransparentRed);
}

void TodayItem::DrawBlendedBitmap(HDC dc, const OwnedBitmap& bitmap, const OwnedBitmap& mask, int x, int y, int width,
    int height)
{
    if (!bitmap || !AlphaBlendProc)
        return;
    // Width and height are given in unscaled units. Either way the result covers width *
    // ItemScale: at scale 2 a width of 38 is blended at 76 in high resolution, or blended at 38
    // and stretched to 76.
    const int workWidth = highResSkin ? width * ItemScale : width;
    const int workHeight = highResSkin ? height * ItemScale : height;
    MemoryDC memory(dc);
    const OwnedBitmap background(CreateCompatibleBitmap(dc, workWidth, workHeight));
    SelectedObject selected(memory.Get(), background.Get());
    // What is already on the target is copied in first, so that the blend has the watermark
    // beneath it.
    BitBlt(memory.Get(), 0, 0, workWidth, workHeight, dc, x, y, SRCCOPY);
    AlphaBlendProc(memory.Get(), 0, 0, workWidth, workHeight, bitmap.Get(), workWidth, workHeight, mask.Get());
    if (highResSkin)
        BitBlt(dc, x, y, workWidth, workHeight, memory.Get(), 0, 0, SRCCOPY);
    else
        StretchBlt(dc, x, y, workWidth * ItemScale, workHeight * ItemScale, memory.Get(), 0, 0, workWidth, workHeight,
            SRCCOPY);
}

// --- Actions -----------------------------------------------------------------------------------------

void TodayItem::ShowAboutInline()
{
    tickCounter = -4;
    // Must equal kAboutStatus. A status text that is not empty switches InMessageMode on, and
    // MessageText replaces this word with the About page, unless a critical start or a storage
    // warning comes first.
    statusText = u"ABOUT";
    Redraw();
}

void TodayItem::OpenHelp()
{
    SHELLEXECUTEINFO info;
    info.lpVerb = u"open";
    info.lpFile = InstallFolder + u"/help/" + std::u16string(HelpPageName(HelpPage::Main));
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteEx(&info);
}

void TodayItem::LaunchMainProgram(const std::u16string& parameters)
{
    SHELLEXECUTEINFO info;
    info.lpVerb = u"open";
    info.lpFile = InstallFolder + u"/Lumenfeed.exe";
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteEx(&info);
}

void TodayItem::LaunchMainProgramSettings()
{
    // Set before the launch, so that the new process does not start ahead of the setting.
    theSettings.SetInt(Setting::GeneralStartMode, 1);
    LaunchMainProgram(u"-t");
}
