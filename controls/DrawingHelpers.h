#pragma once
// Colour functions, the two decorative fills and text shortened with "..." to fit.

#include "platform/core/Types.h"
#include "platform/ui/Gdi.h"

#include <string>

// Each channel moved towards white by f (0 < f <= 1); any other f leaves the colour as it is.
COLORREF LightenColor(COLORREF color, double f);
// Each channel moved towards black by f (0 < f <= 1); any other f leaves the colour as it is.
COLORREF DarkenColor(COLORREF color, double f);

// A band that brightens towards its horizontal centre line. Fills as Rectangle does with a
// null pen, so the last column and row stay as they were. Always TRUE.
BOOL ShineFill(HDC dc, const RECT* rect, COLORREF color, float f);
// A flat fill with thin horizontal lines in rows top + 2, top + 5, ... (lightened by -f when
// f < 0, else darkened by f). Always TRUE.
BOOL StripeFill(HDC dc, const RECT* rect, COLORREF color, float f);

// Draws text into rect with format; when it does not fit (by width with DT_SINGLELINE, else
// by height) the longest fitting prefix, trailing blanks removed and its last three
// characters replaced by "...", is drawn instead ("..." alone when fewer remain or nothing
// fits). With storeBack the drawn text replaces text. Returns 0 when the text fitted,
// else the length of the longest fitting prefix.
int DrawTextFitted(HDC dc, std::u16string& text, RECT* rect, UINT format, BOOL storeBack);
