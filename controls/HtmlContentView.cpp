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
constexpr ZoomStep kZoomSteps[] = {
    { 7, u"smallest", -1 },
    { 8, u"smaller", 0 },
    { 9, u"normal", 1 },
    { 10, u"larger", 2 },
    { 12, u"largest", 3 },
};
constexpr char16_t kNormalZoomWord[] = u"normal";
constexpr int kNormalZoomLevel = 1;

// The body goes: a body of megabytes is copied once, into the page, and not held twice after.
std::u16string PageOf(std::u16string body, COLORREF back, COLORREF text, COLORREF link)
{
    const std::u16string head = u"<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=utf-8\"><body bgcolor='#"
        + ColorToHex(back) + u"' text='#" + ColorToHex(text) + u"' link='#" + ColorToHex(link) + u"'>";
    constexpr std::u16string_view tail = u"</body></head></html>";
    std::u16string page;
    page.reserve(head.size() + body.size() + tail.size());
    page += head;
    page += body;
    page += tail;
    return page;
}

}  // namespace

// In place, in one pass: the text can be megabytes long.
std::u16string JoinLines(std::u16string text)
{
    std::size_t kept = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t c = text[at];
        if (c == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
            ++at;
        text[kept++] = c == u'\r' || c == u'\n' ? u' ' : c;
    }
    text.resize(kept);
    return text;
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

BOOL CHtmlContentView::ShowPage(std::u16string body)
{
    // A statement of its own: the body, PageOf's argument, goes at its end, not after the
    // viewer has laid the page out.
    std::u16string page = PageOf(JoinLines(std::move(body)), m_backColor, m_textColor, m_linkColor);
    SendPage(ZoomLevelOf(m_zoomWord), std::move(page));
    return TRUE;
}

BOOL CHtmlContentView::ShowText(std::u16string html, BOOL useZoomWord)
{
    SendPage(useZoomWord ? ZoomLevelOf(m_zoomWord) : kNormalZoomLevel, JoinLines(std::move(html)));
    return TRUE;
}

BOOL CHtmlContentView::ScrollToAnchor(const std::u16string& anchor)
{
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
void CHtmlContentView::SendPage(int zoomLevel, std::u16string page)
{
    m_shownPage = std::move(page);
    if (!m_hWnd)
        return;
    SendMessage(DTM_ZOOMLEVEL, 0, zoomLevel);
    SetWindowText(u"");
    ApplyViewerOptions();
    SendMessage(DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(m_shownPage.c_str()));
    SendMessage(DTM_ENDOFSOURCE, 0, 0);
}
