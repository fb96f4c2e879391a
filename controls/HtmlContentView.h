#pragma once
// CHtmlContentView: the window of the platform's HTML viewer, as the item pane and the help
// dialog use it. It wraps a body in a small page with the user's colours, turns a point
// size into the viewer's zoom level, and hands the page over as one block of text. Link taps
// (NM_HOTSPOT) and image requests (NM_INLINE_IMAGE) go to the parent window, which decides.

#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Wnd.h"

#include <string>

inline constexpr char16_t kHtmlInitErrorText[] = u"Unable to initialize HTML control";
inline constexpr char16_t kHtmlInitErrorCaption[] = u"Error";

class CHtmlContentView final : public CWnd {
public:
    CHtmlContentView() = default;
    ~CHtmlContentView() override;

    // Page colours (0x00BBGGRR); the hosts set them from their settings.
    COLORREF m_backColor = 0x00C8C8;
    COLORREF m_textColor = 0;
    COLORREF m_linkColor = 0xFF0000;

    // Initialises the viewer (every call) and creates the window of the viewer's class.
    // When the viewer cannot be initialised, tells the user over the parent and creates
    // nothing.
    BOOL Create(const std::u16string& className, const std::u16string& title, DWORD style, const RECT& rect,
        HWND parent, UINT id);

    // 7 "smallest", 8 "smaller", 9 "normal", 10 "larger", 12 "largest"; any other size "normal".
    void SetFontSize(int points);
    const std::u16string& GetZoomWord() const { return m_zoomWord; }

    // Shows the body inside the page of the colours above. Of a body longer than the viewer
    // reads (kHtmlPageSourceLimit) only that much is copied, and the page ends in the cut note,
    // as it does when the caller says the body was cut short already.
    BOOL ShowPage(std::u16string_view body, HtmlSourceEnd end = HtmlSourceEnd::Whole);
    // Shows a complete document as it stands (line breaks made blanks), cut as ShowPage cuts
    // the body; without the zoom word the page is shown at the normal zoom.
    BOOL ShowText(std::u16string_view html, BOOL useZoomWord, HtmlSourceEnd end = HtmlSourceEnd::Whole);
    BOOL ScrollToAnchor(const std::u16string& anchor);

    // The page as last handed to the viewer.
    const std::u16string& GetShownPage() const { return m_shownPage; }

private:
    void ApplyViewerOptions();
    void SendPage(int zoomLevel, std::u16string page, HtmlSourceEnd end);

    std::u16string m_zoomWord = u"normal";
    std::u16string m_shownPage;
};

// Every line break (CR LF, CR, LF) made one blank, so a word split across lines is joined
// by a blank.
std::u16string JoinLines(std::u16string_view text);
// -1 for "smallest", 0 "smaller", 2 "larger", 3 "largest", 1 for anything else.
int ZoomLevelOf(const std::u16string& zoomWord);
