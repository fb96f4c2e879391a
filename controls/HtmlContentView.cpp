/*
 * Turns a body or a complete document into one block of text and feeds it to the HTML viewer
 * window. ShowPage and ShowText measure how much the viewer will read, join the lines, pick a zoom
 * level and pass the result to SendPage, which keeps the text in m_shownPage and sends the
 * messages in a fixed order. SetFontSize only stores a zoom word, so a new size shows with the
 * next page sent.
 */
#include "controls/HtmlContentView.h"

#include "engine/system/SystemHelpers.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"

namespace {

struct ZoomStep {
    int points;
    const char16_t* word;
    int level;
};
// Read in both directions: SetFontSize goes from points to word, ZoomLevelOf from word to level. A
// size between rows, such as 11, matches none and stays at the normal word.
constexpr ZoomStep kZoomSteps[] = {
    { 7, u"smallest", -1 },
    { 8, u"smaller", 0 },
    { 9, u"normal", 1 },
    { 10, u"larger", 2 },
    { 12, u"largest", 3 },
};
// These two must agree with the 9 point row, since they are the fallback when a lookup finds no
// row.
constexpr char16_t kNormalZoomWord[] = u"normal";
constexpr int kNormalZoomLevel = 1;

constexpr std::u16string_view kPageTail = u"</body></head></html>";

std::u16string PageHead(COLORREF back, COLORREF text, COLORREF link)
{
    return u"<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=utf-8\"><body bgcolor='#"
        + ColorToHex(back) + u"' text='#" + ColorToHex(text) + u"' link='#" + ColorToHex(link) + u"'>";
}

// Appends the text with every line break (CR LF, CR, LF) made one blank, a run at a time.
void AppendJoinedLines(std::u16string& out, std::u16string_view text)
{
    std::size_t copied = 0;
    // For "a\r\nb\nc" the first break is at 1 and copied moves to 3, the next is at 4 and copied
    // moves to 5, and the tail gives "a b c". Taking CR LF as two characters keeps it from
    // becoming two blanks.
    for (std::size_t at = FindEitherCharacter(text, u'\r', u'\n'); at != std::u16string_view::npos;
         at = FindEitherCharacter(text, u'\r', u'\n', copied)) {
        out.append(text.substr(copied, at - copied));
        out += u' ';
        copied = at + (text.substr(at).starts_with(u"\r\n") ? 2 : 1);
    }
    out.append(text.substr(copied));
}

}  // namespace

std::u16string JoinLines(std::u16string_view text)
{
    std::u16string joined;
    // Joining never lengthens the text, so this one reservation is enough.
    joined.reserve(text.size());
    AppendJoinedLines(joined, text);
    return joined;
}

int ZoomLevelOf(const std::u16string& zoomWord)
{
    for (const ZoomStep& step : kZoomSteps)
        if (zoomWord == step.word)
            return step.level;
    return kNormalZoomLevel;
}

CHtmlContentView::~CHtmlContentView()
{
    // The window goes first, while m_shownPage, whose buffer was handed to it, still exists.
    DestroyWindow();
}

BOOL CHtmlContentView::Create(const std::u16string& className, const std::u16string& title, DWORD style,
    const RECT& rect, HWND parent, UINT id)
{
    if (!InitHTMLControl()) {
        MessageBox(parent, kHtmlInitErrorText, kHtmlInitErrorCaption, MB_OK);
        return FALSE;
    }
    if (!CWnd::Create(className, title, style, rect, parent, id))
        return FALSE;
    ApplyViewerOptions();
    return TRUE;
}

void CHtmlContentView::SetFontSize(int points)
{
    m_zoomWord = kNormalZoomWord;
    for (const ZoomStep& step : kZoomSteps)
        if (points == step.points)
            m_zoomWord = step.word;
}

// The page is written once, at its final size, from as much of the body as the viewer reads.
BOOL CHtmlContentView::ShowPage(std::u16string_view body, HtmlSourceEnd end)
{
    const std::u16string head = PageHead(m_backColor, m_textColor, m_linkColor);
    // The head and tail count against the limit too: if they take 150 characters, the body gets
    // 150 fewer. The cut is made before the lines are joined, which can only shorten the page
    // further.
    const std::size_t shown = HtmlSourcePrefixLength(body, kHtmlPageSourceLimit - head.size() - kPageTail.size());
    std::u16string page;
    page.reserve(head.size() + shown + kPageTail.size());
    page += head;
    AppendJoinedLines(page, body.substr(0, shown));
    page += kPageTail;
    // A cut made here overrides the caller's value; otherwise the caller's own word on the source
    // is passed on.
    SendPage(ZoomLevelOf(m_zoomWord), std::move(page), shown < body.size() ? HtmlSourceEnd::CutShort : end);
    return TRUE;
}

BOOL CHtmlContentView::ShowText(std::u16string_view html, BOOL useZoomWord, HtmlSourceEnd end)
{
    const std::size_t shown = HtmlSourcePrefixLength(html);
    SendPage(useZoomWord ? ZoomLevelOf(m_zoomWord) : kNormalZoomLevel, JoinLines(html.substr(0, shown)),
        shown < html.size() ? HtmlSourceEnd::CutShort : end);
    return TRUE;
}

BOOL CHtmlContentView::ScrollToAnchor(const std::u16string& anchor)
{
    // TRUE says only that the request was sent, not that the anchor was found.
    SendMessage(DTM_ANCHORW, 0, reinterpret_cast<LPARAM>(anchor.c_str()));
    return TRUE;
}

// The viewer forgets nothing of these between pages, but they are sent with every page as
// the handheld's viewer needed; shrinking is asked twice for the same reason.
void CHtmlContentView::ApplyViewerOptions()
{
    SendMessage(DTM_ENABLECLEARTYPE, 0, TRUE);
    SendMessage(DTM_ENABLECONTEXTMENU, 0, FALSE);
    SendMessage(DTM_ENABLESHRINK, 0, TRUE);
    SendMessage(DTM_ENABLESHRINK, 0, TRUE);
}

// The zoom goes first so that it applies to the new page.
void CHtmlContentView::SendPage(int zoomLevel, std::u16string page, HtmlSourceEnd end)
{
    // Stored before the window check, so GetShownPage also answers when no window exists, and the
    // pointer sent below refers to a member that outlives this call.
    m_shownPage = std::move(page);
    if (!m_hWnd)
        return;
    SendMessage(DTM_ZOOMLEVEL, 0, zoomLevel);
    // Empties the viewer, because DTM_ADDTEXTW appends and the new page would otherwise follow the
    // old one.
    SetWindowText(u"");
    ApplyViewerOptions();
    SendMessage(DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(m_shownPage.c_str()));
    if (end == HtmlSourceEnd::CutShort)
        SendMessage(DTM_SOURCECUTSHORT);
    SendMessage(DTM_ENDOFSOURCE, 0, 0);
}
