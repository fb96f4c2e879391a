#pragma once
// Drawing in the handheld's vocabulary: device contexts, pens, brushes, fonts, bitmaps,
// regions, blits and text, on QPainter.
//
// A device context either paints through a QPainter that the window layer owns (a window's
// backing image) or is a memory context that paints into the bitmap selected into it.
// Every context starts with the platform's defaults: black pen, white brush, the system
// font, black text on an opaque white background, no clip, and (memory contexts) a 1x1
// stock bitmap. Pixel rules are those of the platform: right and bottom edges of a
// rectangle are exclusive, LineTo leaves out its end pixel, Rectangle with a null pen
// fills one pixel short on the right and bottom, and blits copy colours exactly.
//
// Handles are opaque numbers in pointer form, never used twice in a process. As on the
// platform without strict handle types, every kind of object shares one handle type, so
// results of SelectObject need no casts; calls check at run time that a handle is alive and
// of the right kind, and fail softly otherwise.
// Fonts and text need the process's Qt application; the layer creates one when none exists.

#include "platform/core/Types.h"

#include <string>
#include <string_view>

class QPainter;

struct GdiObject;
struct GdiDeviceContext;

using HGDIOBJ = GdiObject*;
using HBITMAP = GdiObject*;
using HPEN = GdiObject*;
using HBRUSH = GdiObject*;
using HFONT = GdiObject*;
using HRGN = GdiObject*;
using HDC = GdiDeviceContext*;

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// --- Stock objects ---------------------------------------------------------------------

inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;

// --- Object types (GetObjectType, GetCurrentObject) ----------------------------------------

inline constexpr UINT OBJ_PEN = 1;
inline constexpr UINT OBJ_BRUSH = 2;
inline constexpr UINT OBJ_FONT = 6;
inline constexpr UINT OBJ_BITMAP = 7;
inline constexpr UINT OBJ_REGION = 8;

// --- Pens, background modes ----------------------------------------------------------------

inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;   // 18 pixels on, 6 off
inline constexpr int PS_DOT = 2;    // every second pixel
inline constexpr int PS_NULL = 5;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// --- Raster operations ---------------------------------------------------------------------

inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

// --- Device capabilities -------------------------------------------------------------------

inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

// --- Regions and clipping -------------------------------------------------------------------

inline constexpr int ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

// --- System colours --------------------------------------------------------------------

inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_DESKTOP = COLOR_BACKGROUND;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_INACTIVEBORDER = 11;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_3DFACE = COLOR_BTNFACE;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
inline constexpr int COLOR_STATIC = 25;
inline constexpr int COLOR_STATICTEXT = 26;
inline constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
inline constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;

// The colour of a fixed table (the same on every machine); black for an unknown index.
COLORREF GetSysColor(int index);
// A stock solid brush of that colour (never deleted).
HBRUSH GetSysColorBrush(int index);

// --- Structures ------------------------------------------------------------------------

inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;

inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE ANTIALIASED_QUALITY = 4;
inline constexpr BYTE CLEARTYPE_QUALITY = 5;

struct LOGFONT {
    LONG lfHeight = 0;   // < 0: character height in pixels; > 0: cell height; 0: default
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;   // 0 means 400
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;  // text is drawn without anti-aliasing unless it asks for it
    BYTE lfPitchAndFamily = 0;
    std::u16string lfFaceName;  // empty means "Tahoma"
};

struct TEXTMETRIC {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    LONG tmOverhang = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
};

struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 0;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;
};

// --- Screen ----------------------------------------------------------------------------

// Logical resolution that every device context reports (96 by default). Tests set 192
// for a VGA device, or 0 for a device that reports nothing.
void GdiSetScreenDpi(int dpiX, int dpiY);
// Size of the screen in pixels: the value set here, else the primary screen of the Qt
// application, else 240 x 320. HORZRES and VERTRES report it.
void GdiSetScreenSize(int width, int height);
SIZE GdiScreenSize();
// Creates the process's Qt application (a widgets application) when there is none yet.
void GdiEnsureApplication();

// --- Device contexts -------------------------------------------------------------------

// A context that paints through a painter the caller owns and keeps active until
// GdiDeletePainterDC. The painter's own clip and translation stay in force.
HDC GdiCreatePainterDC(QPainter* painter);
void GdiDeletePainterDC(HDC dc);

// A memory context; nullptr makes it compatible with the screen. It holds a 1x1 stock
// bitmap until one is selected.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);

int GetDeviceCaps(HDC dc, int index);

// Selects a pen, brush, font or bitmap (bitmaps into memory contexts only) and returns the
// object it replaces, or nullptr on failure. A region is selected as the clip (a copy) and
// the result is the region type cast to a handle, as on the platform.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);

// Selects an object for a scope and puts the previous one back.
class SelectedObject final {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(SelectObject(dc, object)) {}
    ~SelectedObject()
    {
        if (m_previous)
            SelectObject(m_dc, m_previous);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

COLORREF SetTextColor(HDC dc, COLORREF color);  // returns the previous colour
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);               // returns the previous mode, 0 on error
int GetBkMode(HDC dc);

// --- Objects ---------------------------------------------------------------------------

HGDIOBJ GetStockObject(int index);
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateFontIndirect(const LOGFONT* description);
// A 32-bit colour bitmap, black, whatever the context holds (no monochrome trap).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A 32-bit top-down bitmap whose pixels (0x00RRGGBB, rows of width * 4 bytes) the caller
// may write through bits while the bitmap lives. Starts black.
HBITMAP CreateDIBSection32(int width, int height, void** bits);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
int CombineRgn(HRGN destination, HRGN first, HRGN second, int mode);

// A selected object is deleted when the last context lets go of it. Stock objects are
// never deleted. FALSE for a handle that is not alive.
BOOL DeleteObject(HGDIOBJ object);
UINT GetObjectType(HGDIOBJ object);   // 0 when not alive
int GetObject(HGDIOBJ object, int size, BITMAP* out);    // bytes written, 0 on error
int GetObject(HGDIOBJ object, int size, LOGFONT* out);

// --- Clipping --------------------------------------------------------------------------

int SelectClipRgn(HDC dc, HRGN region);     // nullptr removes the clip
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int GetClipBox(HDC dc, RECT* out);

// --- Shapes and pixels -----------------------------------------------------------------

// Both also take a system colour as (HBRUSH)(COLOR_xxx + 1), as the platform does.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);   // CLR_INVALID outside
COLORREF GetPixel(HDC dc, int x, int y);                   // CLR_INVALID outside or clipped

// --- Blits -----------------------------------------------------------------------------

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
BOOL BitBlt(HDC destination, int x, int y, int width, int height,
            HDC source, int sourceX, int sourceY, DWORD rop);
// Nearest pixel, so colours stay exact; a negative width or height mirrors.
BOOL StretchBlt(HDC destination, int x, int y, int width, int height,
                HDC source, int sourceX, int sourceY, int sourceWidth, int sourceHeight, DWORD rop);
// Stretches like StretchBlt and leaves out every source pixel of exactly the colour key.
BOOL TransparentImage(HDC destination, int x, int y, int width, int height,
                      HDC source, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                      COLORREF transparent);
BOOL TransparentImage(HDC destination, int x, int y, int width, int height,
                      HBITMAP source, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                      COLORREF transparent);

// --- Edges and frame controls -----------------------------------------------------------

inline constexpr UINT BDR_RAISEDOUTER = 0x0001;
inline constexpr UINT BDR_SUNKENOUTER = 0x0002;
inline constexpr UINT BDR_RAISEDINNER = 0x0004;
inline constexpr UINT BDR_SUNKENINNER = 0x0008;
inline constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;

inline constexpr UINT BF_LEFT = 0x0001;
inline constexpr UINT BF_TOP = 0x0002;
inline constexpr UINT BF_RIGHT = 0x0004;
inline constexpr UINT BF_BOTTOM = 0x0008;
inline constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
inline constexpr UINT BF_MIDDLE = 0x0800;
inline constexpr UINT BF_SOFT = 0x1000;
inline constexpr UINT BF_ADJUST = 0x2000;
inline constexpr UINT BF_FLAT = 0x4000;
inline constexpr UINT BF_MONO = 0x8000;

// Outer border first, then inner; top and left in the light colour of each border, bottom
// and right (which own the far corners) in the dark one. BF_ADJUST shrinks rect by the
// borders drawn.
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);

inline constexpr UINT DFC_BUTTON = 4;
inline constexpr UINT DFCS_BUTTONCHECK = 0x0000;
inline constexpr UINT DFCS_BUTTONPUSH = 0x0010;
inline constexpr UINT DFCS_INACTIVE = 0x0100;
inline constexpr UINT DFCS_PUSHED = 0x0200;
inline constexpr UINT DFCS_CHECKED = 0x0400;
inline constexpr UINT DFCS_FLAT = 0x4000;

// Check boxes (a sunken or flat square, white inside, a tick when checked) and push
// buttons of DFC_BUTTON. Other types fail.
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state);

// --- Text ------------------------------------------------------------------------------

inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;

// Our own layout on the font's metrics, so measuring is the same on every machine.
// Lines break at CR, LF and CR LF unless DT_SINGLELINE; DT_WORDBREAK wraps at blanks
// (a word wider than the rectangle stays whole and overflows); DT_VCENTER and DT_BOTTOM
// apply to single lines; without DT_NOPREFIX "&&" shows "&" and "&x" underlines x.
// DT_CALCRECT draws nothing and sets rect->right to left + the widest line and
// rect->bottom to top + the height of all lines (an empty text is one empty line).
// The opaque background covers each line's text only. Returns the height of the text.
int DrawText(HDC dc, std::u16string_view text, RECT* rect, UINT format);

inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;

// Text with its cell's top-left at (x, y).
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, std::u16string_view text);
BOOL TextOut(HDC dc, int x, int y, std::u16string_view text);
BOOL GetTextExtentPoint32(HDC dc, std::u16string_view text, SIZE* size);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
