// The HTML content view: the page it wraps around a body, the zoom it derives from a point
// size, and the order in which it talks to the viewer.

#include "controls/HtmlContentView.h"

#include "tests/controls/ControlTestSupport.h"

namespace {

// Drives CHtmlContentView in two ways: over the real viewer, where the shown page, colours and
// text are read back, and over a recording window class, where the messages are read back in
// order. A table test between them checks the zoom derived from a point size without creating a
// window. The recording tests call Record() before Create, because creation already sends
// messages, and those that look at a later step clear both parallel lists first.
constexpr UINT kViewId = 2014;

class HtmlContentViewTest : public ControlTest {
protected:
    // A view over the real viewer.
    CHtmlContentView& CreateView()
    {
        // EXPECT rather than ASSERT: ASSERT_TRUE leaves with a plain return, which does not
        // compile in a function that returns a reference.
        EXPECT_TRUE(m_view.Create(WC_HTML, u"VC_DETAILS", WS_CHILD | WS_VISIBLE, RECT { 0, 0, 240, 200 }, m_parent, kViewId));
        return m_view;
    }

    CHtmlContentView m_view;
};

TEST_F(HtmlContentViewTest, DefaultColoursGoIntoTheBodyTagAsRedGreenBlue)
{
    CreateView().ShowPage(u"Hello");
    EXPECT_EQ(m_view.GetShownPage(),
        u"<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=utf-8\">"
        u"<body bgcolor='#C8C800' text='#000000' link='#0000FF'>Hello</body></head></html>");
    EXPECT_EQ(GetHtmlBackgroundColor(m_view.m_hWnd), RGB(0xC8, 0xC8, 0x00));
    EXPECT_EQ(GetHtmlLinkColor(m_view.m_hWnd), RGB(0, 0, 0xFF));
    EXPECT_EQ(GetHtmlPlainText(m_view.m_hWnd), u"Hello");
}

TEST_F(HtmlContentViewTest, HostColoursAreWrittenRedFirst)
{
    CreateView();
    // A COLORREF keeps red in its lowest byte, so this value is 0x00563412; written as one
    // hexadecimal number it would come out as 563412 instead of 123456.
    m_view.m_backColor = RGB(0x12, 0x34, 0x56);
    m_view.m_textColor = RGB(0xAB, 0xCD, 0xEF);
    // Components below 16 must keep their leading zero: 1, 2, 3 become 010203.
    m_view.m_linkColor = RGB(1, 2, 3);
    m_view.ShowPage(u"x");
    EXPECT_NE(m_view.GetShownPage().find(u"bgcolor='#123456' text='#ABCDEF' link='#010203'"), std::u16string::npos);
    EXPECT_EQ(GetHtmlTextColor(m_view.m_hWnd), RGB(0xAB, 0xCD, 0xEF));
}

TEST_F(HtmlContentViewTest, EveryLineBreakBecomesOneBlank)
{
    // The pair \r\n counts as one break, and so do a lone \r and a lone \n.
    CreateView().ShowPage(u"hal\r\nves and\rmore\nwords");
    EXPECT_EQ(GetHtmlPlainText(m_view.m_hWnd), u"hal ves and more words");
    // Two breaks in a row give two blanks, so a run is not folded into one.
    EXPECT_EQ(JoinLines(u"a\r\n\r\nb"), u"a  b");
}

struct ZoomCase {
    int points;
    const char16_t* word;
    int level;
};

TEST(HtmlContentViewZoom, PointSizesGiveZoomWordsAndLevels)
{
    // The word does not grow steadily with the size: 10 is larger, 11 falls back to normal and 12
    // is largest. Sizes outside the table, such as 0 and 72, also give normal, level 1.
    const ZoomCase cases[] = {
        { 7, u"smallest", -1 }, { 8, u"smaller", 0 }, { 9, u"normal", 1 }, { 10, u"larger", 2 },
        { 11, u"normal", 1 }, { 12, u"largest", 3 }, { 0, u"normal", 1 }, { 72, u"normal", 1 },
    };
    for (const ZoomCase& zoom : cases) {
        CHtmlContentView view;
        view.SetFontSize(zoom.points);
        EXPECT_EQ(view.GetZoomWord(), zoom.word) << zoom.points;
        EXPECT_EQ(ZoomLevelOf(view.GetZoomWord()), zoom.level) << zoom.points;
    }
}

// A view made over a window class of the test records what it sends, in order.
class HtmlContentViewMessagesTest : public ControlTest {
protected:
    std::vector<std::pair<UINT, LPARAM>> Sent() const
    {
        std::vector<std::pair<UINT, LPARAM>> sent;
        // The size of the result before the new pair is added is the index of the matching value;
        // at() throws if the two lists have drifted apart.
        for (UINT message : m_order)
            sent.emplace_back(message, m_values.at(sent.size()));
        return sent;
    }

    void Record()
    {
        // The cast gives the braced list a single element type, which the loop needs.
        for (UINT message : { UINT(WM_SETTEXT), DTM_ZOOMLEVEL, DTM_ENABLECLEARTYPE, DTM_ENABLECONTEXTMENU, DTM_ENABLESHRINK,
                 DTM_ADDTEXTW, DTM_ENDOFSOURCE, DTM_ANCHORW }) {
            m_viewerClass.On(message, [this, message](HWND, WPARAM, LPARAM lParam) -> LRESULT {
                m_order.push_back(message);
                // Parameters that are pointers are recorded as 0, since an address cannot be
                // compared with a fixed expectation; their text is copied below.
                m_values.push_back(message == WM_SETTEXT || message == DTM_ADDTEXTW || message == DTM_ANCHORW ? 0 : lParam);
                if (message == DTM_ADDTEXTW)
                    m_text = reinterpret_cast<const char16_t*>(lParam);
                if (message == DTM_ANCHORW)
                    m_anchor = reinterpret_cast<const char16_t*>(lParam);
                return TRUE;
            });
        }
    }

    // Declared before the lists and the view, so it is destroyed last: the handlers and the lists
    // they write to outlive the view.
    RecordingWindows m_viewerClass { u"RecordingViewerClass" };
    std::vector<UINT> m_order;
    std::vector<LPARAM> m_values;
    std::u16string m_text;
    std::u16string m_anchor;
    CHtmlContentView m_view;
};

TEST_F(HtmlContentViewMessagesTest, CreationSwitchesTheViewerOptionsAndShrinkingTwice)
{
    Record();
    ASSERT_TRUE(m_view.Create(u"RecordingViewerClass", u"VC_DETAILS", WS_CHILD, RECT { 0, 0, 100, 100 }, m_parent, kViewId));
    // Creation sends no zoom level and no text, just the options, with shrinking sent twice.
    const std::vector<std::pair<UINT, LPARAM>> expected = {
        { DTM_ENABLECLEARTYPE, TRUE }, { DTM_ENABLECONTEXTMENU, FALSE }, { DTM_ENABLESHRINK, TRUE }, { DTM_ENABLESHRINK, TRUE },
    };
    EXPECT_EQ(Sent(), expected);
}

TEST_F(HtmlContentViewMessagesTest, ZoomGoesBeforeTheViewerIsClearedAndThePageFollowsInOneBlock)
{
    Record();
    ASSERT_TRUE(m_view.Create(u"RecordingViewerClass", u"VC_DETAILS", WS_CHILD, RECT { 0, 0, 100, 100 }, m_parent, kViewId));
    // Drops what creation sent. Both lists go together because Sent() pairs them by index.
    m_order.clear();
    m_values.clear();
    m_view.SetFontSize(12);
    m_view.ShowPage(u"body");
    // 12 points means largest, level 3. WM_SETTEXT is followed by the same four option messages as
    // creation, and the page then goes in one DTM_ADDTEXTW before the end of the source.
    const std::vector<std::pair<UINT, LPARAM>> expected = {
        { DTM_ZOOMLEVEL, 3 }, { WM_SETTEXT, 0 }, { DTM_ENABLECLEARTYPE, TRUE }, { DTM_ENABLECONTEXTMENU, FALSE },
        { DTM_ENABLESHRINK, TRUE }, { DTM_ENABLESHRINK, TRUE }, { DTM_ADDTEXTW, 0 }, { DTM_ENDOFSOURCE, 0 },
    };
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(m_text, m_view.GetShownPage());
}

TEST_F(HtmlContentViewMessagesTest, ShowTextSendsTheDocumentUnwrappedAtTheNormalZoomWithoutTheWord)
{
    Record();
    ASSERT_TRUE(m_view.Create(u"RecordingViewerClass", u"VC_DETAILS", WS_CHILD, RECT { 0, 0, 100, 100 }, m_parent, kViewId));
    // 7 points would be level -1; the first call below still sends 1 because it passes FALSE,
    // while the second passes TRUE and sends -1.
    m_view.SetFontSize(7);
    m_order.clear();
    m_values.clear();
    m_view.ShowText(u"<html><body>a\r\nb</body></html>", FALSE);
    ASSERT_FALSE(m_order.empty());
    EXPECT_EQ(Sent().front(), std::make_pair(DTM_ZOOMLEVEL, LPARAM(1)));
    EXPECT_EQ(m_text, u"<html><body>a b</body></html>");

    m_order.clear();
    m_values.clear();
    m_view.ShowText(u"<p>x</p>", TRUE);
    EXPECT_EQ(Sent().front(), std::make_pair(DTM_ZOOMLEVEL, LPARAM(-1)));
}

TEST_F(HtmlContentViewMessagesTest, ScrollToAnchorNamesTheAnchor)
{
    Record();
    ASSERT_TRUE(m_view.Create(u"RecordingViewerClass", u"VC_DETAILS", WS_CHILD, RECT { 0, 0, 100, 100 }, m_parent, kViewId));
    EXPECT_TRUE(m_view.ScrollToAnchor(u"part2"));
    EXPECT_EQ(m_anchor, u"part2");
}

}  // namespace
