#pragma once
// The screen's resolution, the VGA flag and the one shared set of fonts that every
// owner-drawn control uses. Each deliverable carries its own copy of these globals.

#include "platform/core/Types.h"
#include "platform/ui/Gdi.h"

#include <string>

extern int ScreenDpiX;                 // 0 until InitScreenDpi
extern int ScreenDpiY;
extern BYTE VgaScreen;                 // the start-up stores IsVgaDevice() here
extern std::u16string FontFaceName;    // "Tahoma"
extern int BaseFontSize;               // points of the normal and bold fonts, 8
extern int BaseFontWeight;             // 400

// Each font has a twin of twice the height for the double-size text layer of VGA screens.
struct FontSetFonts {
    HFONT MenuFont = nullptr;
    HFONT MenuFontScaled = nullptr;
    HFONT NormalFont = nullptr;
    HFONT NormalFontScaled = nullptr;
    HFONT BoldFont = nullptr;
    HFONT BoldFontScaled = nullptr;
    HFONT SmallFont = nullptr;
    HFONT SmallFontScaled = nullptr;
};
extern FontSetFonts FontSet;   // owned: DeleteFonts deletes them

// TRUE when HKEY_LOCAL_MACHINE\Drivers\Display\GPE "LogicalPixelsX" is 192. Only reads:
// a missing key gives FALSE, a missing or unreadable value counts as 96.
BOOL IsVgaDevice();
// Reads the screen's logical resolution once; values below 48 become 96 on both axes.
void InitScreenDpi();

// The height field of a font of the given points: -(int)(points * dpi / 72 + 0.5).
LONG FontHeightFromPoints(int points, int dpi);

// (Re)creates all eight fonts for the vertical resolution of the window's context (without a
// window, the screen's: every context of this platform has the screen's resolution).
void CreateFonts(HWND window = 0);
void CreateMenuFont(HDC dc);
void CreateNormalFont(HDC dc);
void CreateBoldFont(HDC dc);
// BaseFontSize - points.
void CreateSmallFont(HDC dc, int points);
void DeleteFonts();

HFONT GetNormalFont();
HFONT GetBoldFont();
HFONT GetSmallFont();
// The twins when VgaScreen is set, else the plain fonts.
HFONT GetNormalFontScaled();
HFONT GetBoldFontScaled();
HFONT GetSmallFontScaled();
