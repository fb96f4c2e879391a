#pragma once
// The HTML viewer control (window class "DISPLAYCLASS"). The page arrives as text through
// DTM_ADDTEXTW and is shown at DTM_ENDOFSOURCE. The viewer runs no script. Each image is
// asked of the parent with NM_INLINE_IMAGE: a parent that handles it (a non-zero answer)
// hands the image over with DTM_SETIMAGE or refuses it with DTM_IMAGEFAIL; one that leaves it
// to the viewer (answer 0) lets the viewer fetch an http or https address itself, in the
// background, and show the image when it arrives. A tapped link goes to the parent as
// NM_HOTSPOT with the link exactly as the page wrote it. The body's bgcolor, text and link
// colours apply.

#include "platform/ui/Controls.h"
#include "platform/ui/HtmlBounds.h"
#include "platform/ui/Windows.h"

#include <cstdint>
#include <functional>
#include <string>

inline const std::u16string WC_HTML = u"DISPLAYCLASS";

inline constexpr UINT NM_HOTSPOT = WM_USER + 101;
inline constexpr UINT NM_INLINE_IMAGE = WM_USER + 102;
// The page was held (on a desktop: right-clicked) while the viewer's own menu is off; the
// parent may open a menu of its own at the message position.
inline constexpr UINT NM_CONTEXTMENU = WM_USER + 107;

inline constexpr UINT DTM_ADDTEXTW = WM_USER + 102;           // lParam: const char16_t*
inline constexpr UINT DTM_SETIMAGE = WM_USER + 103;           // lParam: INLINEIMAGEINFO*
inline constexpr UINT DTM_ENDOFSOURCE = WM_USER + 104;
inline constexpr UINT DTM_ANCHORW = WM_USER + 106;            // lParam: const char16_t* name
inline constexpr UINT DTM_ENABLESHRINK = WM_USER + 107;       // lParam: BOOL
inline constexpr UINT DTM_IMAGEFAIL = WM_USER + 109;          // lParam: the cookie
inline constexpr UINT DTM_ENABLECONTEXTMENU = WM_USER + 110;  // lParam: BOOL
inline constexpr UINT DTM_SELECTALL = WM_USER + 111;
inline constexpr UINT DTM_ENABLECLEARTYPE = WM_USER + 115;    // lParam: BOOL
inline constexpr UINT DTM_ZOOMLEVEL = WM_USER + 116;          // lParam: -1 (smallest) to 3 (largest)
// The selected text: lParam points to a std::u16string that receives it; returns its length.
inline constexpr UINT DTM_GETSELECTEDTEXT = WM_USER + 119;
// The text added so far is the beginning of a longer page, which ends in kHtmlPageCutNote.
// The viewer itself keeps no more than kHtmlPageSourceLimit characters of what is added.
inline constexpr UINT DTM_SOURCECUTSHORT = WM_USER + 125;

// lParam of WM_NOTIFY from the viewer (NM_HOTSPOT, NM_INLINE_IMAGE). The texts live for the
// duration of the notification.
struct NM_HTMLVIEW {
    NMHDR hdr;
    const char16_t* szTarget = nullptr;   // the link or the image source
    const char16_t* szData = nullptr;
    DWORD dwCookie = 0;                   // the image's number, for DTM_SETIMAGE / DTM_IMAGEFAIL
};

struct INLINEIMAGEINFO {
    DWORD dwCookie = 0;
    int iOrigHeight = 0;
    int iOrigWidth = 0;
    HBITMAP hbm = nullptr;
    BOOL bOwnBitmap = FALSE;   // TRUE: the viewer deletes the bitmap (it keeps a copy either way)
};

// The images the viewer fetches for a page: at most this many addresses, each at most this
// large (a larger one is dropped), each given up after this long without a connection or
// without a byte arriving.
inline constexpr std::size_t kMaximumHtmlImagesPerPage = 32;
inline constexpr std::size_t kMaximumHtmlImageBytes = 2 * 1024 * 1024;
inline constexpr DWORD kHtmlImageConnectTimeoutMs = 10000;
inline constexpr DWORD kHtmlImageSilenceTimeoutMs = 15000;
// Every image is measured from its header before it is decoded: one of more pixels than this
// is never decoded, one wider than the viewer is decoded at the viewer's width, and the images
// of a page together keep at most this many pixels (an image that would pass it is dropped).
inline constexpr std::uint64_t kMaximumHtmlImagePixels = 4096 * 4096;
inline constexpr std::uint64_t kMaximumHtmlPagePixels = 16 * 1024 * 1024;
// Images that arrive while the page is shown, fetched by the viewer or handed over by the
// parent, share layouts: the first of them waits kHtmlImageFirstLayoutWaitMs for those that
// come with it, and each later layout for images waits twice as long after the one before as
// that one did (at most kHtmlImageLongestLayoutWaitMs), so a page whose images trickle in for
// a minute is laid out about ten times. Once every image of the page has settled (arrived,
// refused or given up) the page is laid out at once with those it does not show yet.
inline constexpr UINT kHtmlImageFirstLayoutWaitMs = 100;
inline constexpr UINT kHtmlImageLongestLayoutWaitMs = 60000;

// Registers the viewer's window class; TRUE when it can be used.
BOOL InitHTMLControl();

// The user agent and proxy ("host:port"; empty for the machine's own set-up) of the images
// the viewer fetches from then on.
BOOL SetHtmlImageConnection(HWND viewer, const std::u16string& userAgent, const std::u16string& proxy);
// How many addresses the viewer set out to fetch for the shown page (tests).
std::size_t GetHtmlImagesFetched(HWND viewer);
// What became of the images of the shown page (tests).
struct HtmlImageProgress {
    std::size_t fetched = 0;    // addresses the viewer set out to fetch
    std::size_t settled = 0;    // of those, the ones that ended, decoded or given up
    std::size_t decoded = 0;    // of those, the ones decoded
    std::size_t taken = 0;      // images the page holds: decoded ones the window has received,
                                // and the ones the parent handed over
    std::size_t shown = 0;      // of those, the ones the page was last laid out with
    std::size_t layouts = 0;    // times the page was laid out since it was set
};
HtmlImageProgress GetHtmlImageProgress(HWND viewer);
// Called on the image worker just before it decodes an image, with the size its header gives
// and the size it is decoded to; nullptr for none (tests: a hook may count decodes or hold one).
// A call in progress ends before the hook is replaced.
void SetHtmlImageDecodeHook(std::function<void(SIZE header, SIZE decoded)> hook);

// How many changes the viewer's document reported while the page was last laid out: the
// page's import and each pass of ours that changed it afterwards. The document's layout lays
// the changed blocks out again for each, so the count must not grow with the page (tests).
std::size_t GetHtmlDocumentChanges(HWND viewer);
// Where a link of the shown page is, in the viewer's client coordinates (tests tap it there).
BOOL GetHtmlLinkRect(HWND viewer, const std::u16string& href, RECT* rect);
// The page as the viewer lays it out: every page is first cut to the budget of HtmlBounds.h,
// which keeps the window's thread from laying out a hostile page for minutes (tests).
std::u16string GetHtmlLaidOutPage(HWND viewer);
// What the viewer's document holds (tests): its tables' nesting and grids, its longest list,
// its images, and its blocks as elements; depth is the nesting of its frames.
HtmlPageShape GetHtmlDocumentShape(HWND viewer);
// The page's text as shown (tests).
std::u16string GetHtmlPlainText(HWND viewer);
// The colours the page is shown in (tests).
COLORREF GetHtmlBackgroundColor(HWND viewer);
COLORREF GetHtmlTextColor(HWND viewer);
COLORREF GetHtmlLinkColor(HWND viewer);
