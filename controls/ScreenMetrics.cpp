/*
 * Measures the screen and builds the fonts that the controls share through global state. The
 * normal, bold and small fonts take their face and base size from globals, so a change to those
 * shows only once the fonts are created again. Each creator goes through CreatePair, which deletes
 * the old pair first, so a handle fetched earlier from a getter must not be used after that. The
 * getters only read FontSet and give null before creation and after DeleteFonts.
 */
#include "controls/ScreenMetrics.h"

#include "platform/core/Registry.h"
#include "platform/ui/GdiOwners.h"
#include "platform/ui/Windows.h"

#include <optional>

int ScreenDpiX = 0;
int ScreenDpiY = 0;
BYTE VgaScreen = 0;
std::u16string FontFaceName = u"Tahoma";
int BaseFontSize = 8;
int BaseFontWeight = FW_NORMAL;
FontSetFonts FontSet;

namespace {

constexpr int kVgaDpi = 192;
constexpr int kDefaultDpi = 96;
constexpr int kLowestDpi = 48;
constexpr int kMenuFontPoints = 8;

// A context for reading a resolution: the window's, or a screen-compatible one.
class ResolutionContext final {
public:
    explicit ResolutionContext(HWND window)
    {
        if (window)
            m_window.emplace(window);
        // Get() picks its source by whether m_window holds a value, so a window context that could
        // not be obtained has to be reset, not just left unused.
        if (!m_window || !*m_window) {
            m_window.reset();
            m_memory.emplace(nullptr);
        }
    }

    HDC Get() const { return m_window ? m_window->Get() : m_memory->Get(); }

private:
    std::optional<WindowDC> m_window;
    std::optional<MemoryDC> m_memory;
};

// Nulls the callers' own handles, so a second call does nothing and no getter returns a deleted
// font.
void DeletePair(HFONT& font, HFONT& twin)
{
    if (font)
        DeleteObject(font);
    if (twin)
        DeleteObject(twin);
    font = nullptr;
    twin = nullptr;
}

// The font and its twin of twice the height; everything else in the description is zero.
void CreatePair(HDC dc, HFONT& font, HFONT& twin, int points, int weight, const std::u16string& face)
{
    DeletePair(font, twin);
    LOGFONT description;
    description.lfHeight = FontHeightFromPoints(points, GetDeviceCaps(dc, LOGPIXELSY));
    description.lfWeight = weight;
    description.lfFaceName = face;
    font = CreateFontIndirect(&description);
    // Doubles the rounded height instead of converting twice the points: 8 points at 96 dpi give
    // -11 and -22, where 16 points would give -21.
    description.lfHeight *= 2;
    twin = CreateFontIndirect(&description);
}

}  // namespace

BOOL IsVgaDevice()
{
    ScopedRegistryKey key;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Drivers\\Display\\GPE", 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
        return FALSE;
    DWORD pixels = kDefaultDpi;
    DWORD type = REG_NONE;
    DWORD size = sizeof(pixels);
    // The type and length are checked as well, because a value of another kind may already have
    // overwritten the default in pixels.
    if (RegQueryValueEx(key.Get(), u"LogicalPixelsX", nullptr, &type, reinterpret_cast<BYTE*>(&pixels), &size)
            != ERROR_SUCCESS
        || type != REG_DWORD || size != sizeof(pixels))
        pixels = kDefaultDpi;
    return pixels == kVgaDpi ? TRUE : FALSE;
}

void InitScreenDpi()
{
    // ScreenDpiX doubles as the "already read" mark; the fallback below is non-zero too, so it
    // also ends further reads.
    if (ScreenDpiX != 0)
        return;
    ResolutionContext screen(0);
    ScreenDpiX = GetDeviceCaps(screen.Get(), LOGPIXELSX);
    ScreenDpiY = GetDeviceCaps(screen.Get(), LOGPIXELSY);
    if (ScreenDpiX < kLowestDpi || ScreenDpiY < kLowestDpi) {
        ScreenDpiX = kDefaultDpi;
        ScreenDpiY = kDefaultDpi;
    }
}

LONG FontHeightFromPoints(int points, int dpi)
{
    // A negative height asks GDI for the character height without the internal leading. The cast
    // truncates, so adding 0.5 rounds to the nearest: 8 points at 192 dpi are 21.33, giving -21.
    return -LONG(double(points) * double(dpi) / 72.0 + 0.5);
}

void CreateFonts(HWND window)
{
    ResolutionContext context(window);
    CreateMenuFont(context.Get());
    CreateNormalFont(context.Get());
    CreateBoldFont(context.Get());
    CreateSmallFont(context.Get(), 1);
}

void CreateMenuFont(HDC dc)
{
    CreatePair(dc, FontSet.MenuFont, FontSet.MenuFontScaled, kMenuFontPoints, FW_NORMAL, u"Tahoma");
}

void CreateNormalFont(HDC dc)
{
    CreatePair(dc, FontSet.NormalFont, FontSet.NormalFontScaled, BaseFontSize, BaseFontWeight, FontFaceName);
}

void CreateBoldFont(HDC dc)
{
    CreatePair(dc, FontSet.BoldFont, FontSet.BoldFontScaled, BaseFontSize, FW_BOLD, FontFaceName);
}

void CreateSmallFont(HDC dc, int points)
{
    // points is taken off the base size: 1 with a base of 8 gives a 7 point font. It must stay
    // below BaseFontSize, since a height of 0 makes GDI choose a default size.
    CreatePair(dc, FontSet.SmallFont, FontSet.SmallFontScaled, BaseFontSize - points, BaseFontWeight, FontFaceName);
}

void DeleteFonts()
{
    DeletePair(FontSet.MenuFont, FontSet.MenuFontScaled);
    DeletePair(FontSet.NormalFont, FontSet.NormalFontScaled);
    DeletePair(FontSet.BoldFont, FontSet.BoldFontScaled);
    DeletePair(FontSet.SmallFont, FontSet.SmallFontScaled);
}

HFONT GetNormalFont() { return FontSet.NormalFont; }
HFONT GetBoldFont() { return FontSet.BoldFont; }
HFONT GetSmallFont() { return FontSet.SmallFont; }
// Both fonts of a pair exist whatever VgaScreen holds, so the flag can change without creating the
// fonts again.
HFONT GetNormalFontScaled() { return VgaScreen ? FontSet.NormalFontScaled : FontSet.NormalFont; }
HFONT GetBoldFontScaled() { return VgaScreen ? FontSet.BoldFontScaled : FontSet.BoldFont; }
HFONT GetSmallFontScaled() { return VgaScreen ? FontSet.SmallFontScaled : FontSet.SmallFont; }
