// The HTML viewer: a page handed over in pieces, its body colours, images asked of the
// parent and shown only when the parent hands them over, links reported raw, selection.

#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/HtmlViewer.h"

namespace {

// Puts one viewer inside a recording parent window and checks what it paints, what text it hands
// out and what it tells the parent. The fixture turns each WM_NOTIFY into a stored notice, a page
// goes in as two pieces followed by the end of the source, and the tests then read pixels, plain
// text or the stored notices. The notices pile up through a test and are not cleared between
// pages, so the counts expected later in a test include the earlier ones.
constexpr UINT kViewerId = 2014;

// Keeps its own copy of the target, so a test can read it after the notification's structure is
// gone.
struct Notice {
    int code = 0;
    std::u16string target;
    DWORD cookie = 0;
};

class HtmlViewerTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(InitHTMLControl());
        m_windows.On(WM_NOTIFY, [this](HWND, WPARAM, LPARAM lParam) {
            auto* notify = reinterpret_cast<const NM_HTMLVIEW*>(lParam);
            // A null target becomes an empty string, because a std::u16string can't be built from
            // a null pointer.
            m_notices.push_back(Notice { notify->hdr.code, notify->szTarget ? notify->szTarget : u"", notify->dwCookie });
            return m_reply;
        });
        m_parent = m_windows.Create(WS_VISIBLE, 0, 240, 200);
        m_viewer = CreateWindowEx(0, WC_HTML, u"VC_DETAILS", WS_CHILD | WS_VISIBLE, 0, 0, 240, 200, m_parent, kViewerId);
        ASSERT_NE(m_viewer, 0u);
    }
    void TearDown() override { DestroyWindow(m_parent); }

    // The empty window text drops the page before, so a test can show several in turn. The break
    // between the pieces falls inside the body, so the viewer has to carry its state from one to
    // the next. The pump lets posted work, such as painting, finish before a test looks.
    void Show(const std::u16string& first, const std::u16string& rest)
    {
        SetWindowText(m_viewer, u"");
        SendMessage(m_viewer, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(first.c_str()));
        SendMessage(m_viewer, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(rest.c_str()));
        SendMessage(m_viewer, DTM_ENDOFSOURCE, 0, 0);
        PumpMessages();
    }
    std::vector<Notice> Notices(int code) const
    {
        std::vector<Notice> found;
        for (const Notice& notice : m_notices)
            if (notice.code == code)
                found.push_back(notice);
        return found;
    }

    RecordingWindows m_windows { u"HtmlParentClass" };
    HWND m_parent = 0;
    HWND m_viewer = 0;
    std::vector<Notice> m_notices;
    // Nonzero tells the viewer that the parent takes the images on itself; with 0 the viewer would
    // set out to fetch web addresses.
    LRESULT m_reply = -1;
};

const std::u16string kBodyStart = u"<html><head></head><body bgcolor='#C8C800' text='#000000' link='#0000FF'>";

TEST_F(HtmlViewerTest, BodyColoursOfThePageApply)
{
    Show(kBodyStart, u"Plain words</body></html>");
    EXPECT_EQ(GetHtmlBackgroundColor(m_viewer), RGB(0xC8, 0xC8, 0x00));
    EXPECT_EQ(GetHtmlLinkColor(m_viewer), RGB(0, 0, 0xFF));
    // The point lies near the bottom right corner of the 240 x 200 viewer, far from the single
    // line of text, so only the background can colour it.
    EXPECT_EQ(GetWindowPixel(m_viewer, 230, 190), RGB(0xC8, 0xC8, 0x00)) << "the page background is painted";
    EXPECT_EQ(GetHtmlPlainText(m_viewer), u"Plain words");
}

TEST_F(HtmlViewerTest, TappedLinkReachesTheParentAsWrittenInThePage)
{
    // The bare & and the %20 would both change if the viewer decoded or re-encoded the address.
    const std::u16string link = u"http://example.org/item?id=5&x=%20y";
    Show(kBodyStart, u"Go <a href='" + link + u"'>to the item page</a> now</body></html>");
    RECT where {};
    ASSERT_TRUE(GetHtmlLinkRect(m_viewer, link, &where));

    InjectTap(m_viewer, POINT { (where.left + where.right) / 2, (where.top + where.bottom) / 2 });

    auto hotSpots = Notices(int(NM_HOTSPOT));
    ASSERT_EQ(hotSpots.size(), 1u);
    EXPECT_EQ(hotSpots[0].target, link);
}

TEST_F(HtmlViewerTest, TapBesideALinkIsNoHotSpot)
{
    Show(kBodyStart, u"<a href='http://example.org/'>x</a><br><br><br>far below</body></html>");
    InjectTap(m_viewer, POINT { 200, 150 });
    EXPECT_TRUE(Notices(int(NM_HOTSPOT)).empty());
}

TEST_F(HtmlViewerTest, ImagesAreAskedOfTheParentAndShownOnlyWhenHandedOver)
{
    Show(kBodyStart, u"<img src='images/pic.png' width='20' height='10'><img src=\"second.gif\"></body></html>");
    auto asked = Notices(int(NM_INLINE_IMAGE));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].target, u"images/pic.png");
    EXPECT_EQ(asked[1].target, u"second.gif");
    // The cookie is all that ties an answer to its image, so two images of a page can't share one.
    EXPECT_NE(asked[0].cookie, asked[1].cookie);
    EXPECT_NE(GetWindowPixel(m_viewer, 10, 8), RGB(255, 0, 0)) << "nothing is fetched by the viewer";

    void* bits = nullptr;
    HBITMAP red = CreateDIBSection32(20, 10, &bits);
    // A 32-bit bitmap's pixel is 0x00RRGGBB, so this is red, while the COLORREF that RGB(255, 0,
    // 0) makes is 0x000000FF.
    std::fill_n(static_cast<std::uint32_t*>(bits), 20 * 10, 0x00FF0000u);
    // The height comes before the width here, and the last TRUE passes the bitmap to the viewer,
    // so the test must not delete it.
    INLINEIMAGEINFO image { asked[0].cookie, 10, 20, red, TRUE };
    SendMessage(m_viewer, DTM_SETIMAGE, 0, reinterpret_cast<LPARAM>(&image));
    SendMessage(m_viewer, DTM_IMAGEFAIL, 0, LPARAM(asked[1].cookie));
    PumpMessages();

    EXPECT_EQ(GetWindowPixel(m_viewer, 10, 8), RGB(255, 0, 0));
    EXPECT_EQ(GetObjectType(red), 0u) << "the viewer owned the bitmap and deleted it";
}

TEST_F(HtmlViewerTest, SelectAllHandsOutTheTextOfThePage)
{
    Show(kBodyStart, u"<p>First line</p><p>Second line</p></body></html>");
    SendMessage(m_viewer, DTM_SELECTALL, 0, 0);
    std::u16string selected;
    EXPECT_GT(SendMessage(m_viewer, DTM_GETSELECTEDTEXT, 0, reinterpret_cast<LPARAM>(&selected)), 0);
    // The paragraphs are joined by one CR LF, with none after the last.
    EXPECT_EQ(selected, u"First line\r\nSecond line");
}

TEST_F(HtmlViewerTest, ScriptIsNeverRun)
{
    // The word stands in the script's own source too, so the check also fails if the script is
    // shown as text.
    Show(kBodyStart, u"<script>document.write('injected')</script>Visible</body></html>");
    EXPECT_EQ(GetHtmlPlainText(m_viewer).find(u"injected"), std::u16string::npos);
}

// A right-click is the desktop's hold: with the viewer's own menu off, the parent is asked.
TEST_F(HtmlViewerTest, ARightClickAsksTheParentForAMenu)
{
    Show(kBodyStart, u"Some words of the page</body></html>");
    SendMessage(m_viewer, DTM_ENABLECONTEXTMENU, 0, FALSE);
    InjectRightClick(m_viewer, POINT { 30, 10 });
    PumpMessages();
    EXPECT_EQ(Notices(int(NM_CONTEXTMENU)).size(), 1u);
    EXPECT_TRUE(Notices(int(NM_HOTSPOT)).empty());
    // A tap is no hold.
    SendMessage(m_viewer, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(30, 10));
    SendMessage(m_viewer, WM_LBUTTONUP, 0, MakePointParam(30, 10));
    EXPECT_EQ(Notices(int(NM_CONTEXTMENU)).size(), 1u);
    // The Menu key asks the same, at the text cursor inside the page.
    SetFocus(m_viewer);
    InjectKey(m_viewer, VK_APPS);
    PumpMessages();
    EXPECT_EQ(Notices(int(NM_CONTEXTMENU)).size(), 2u);
    // The message position is in screen coordinates packed into one value, so it is unpacked as
    // signed halves and converted before it is compared with the viewer's size.
    POINT pen { GET_X_LPARAM(LPARAM(GetMessagePos())), GET_Y_LPARAM(LPARAM(GetMessagePos())) };
    ScreenToClient(m_viewer, &pen);
    EXPECT_GE(pen.x, 0);
    EXPECT_GE(pen.y, 0);
    EXPECT_LT(pen.x, 240);
    EXPECT_LT(pen.y, 200);
}

// The widths of the blank runs between inked columns in the top text line.
std::vector<int> BlankRunsOfFirstLine(HWND viewer, int width, int height)
{
    // One channel below 160 is enough for ink, which needs a light background: on kBodyStart's
    // #C8C800 the blue of 0 would make every pixel ink.
    auto inked = [&](int x, int y) {
        const COLORREF pixel = GetWindowPixel(viewer, x, y);
        return GetRValue(pixel) < 160 || GetGValue(pixel) < 160 || GetBValue(pixel) < 160;
    };
    int top = 0;
    // Skips the rows without ink. On a blank page top reaches height, no column is marked and the
    // result is empty.
    while (top < height && [&] { for (int x = 0; x < width; ++x) if (inked(x, top)) return false; return true; }())
        ++top;
    std::vector<bool> column(std::size_t(width), false);
    for (int y = top; y < std::min(height, top + 12); ++y)
        for (int x = 0; x < width; ++x)
            column[std::size_t(x)] = column[std::size_t(x)] || inked(x, y);
    std::vector<int> runs;
    // At -1 the left margin isn't counted, and the blank after the last ink is never pushed. With
    // # as ink, the columns .#...#. give a single run of 3.
    int run = -1;   // no ink seen yet
    for (int x = 0; x < width; ++x) {
        if (!column[std::size_t(x)])
            run = run < 0 ? run : run + 1;
        else {
            if (run > 0)
                runs.push_back(run);
            run = 0;
        }
    }
    return runs;
}

// The bundled face has no italic of its own: slanted words must still end before the blank.
TEST_F(HtmlViewerTest, TheBlankAfterSlantedWordsStaysAsWideAsOtherBlanks)
{
    for (BOOL smooth : { FALSE, TRUE }) {
        SendMessage(m_viewer, DTM_ENABLECLEARTYPE, 0, smooth);
        Show(u"<html><body bgcolor='#FFFFFF' text='#000000'>",
            u"nn nn <i>txt</i> nn <em>kit</em> nn</body></html>");
        // Letters of a word stand at most two columns apart; words further.
        std::vector<int> blanks;
        for (int run : BlankRunsOfFirstLine(m_viewer, 240, 200))
            if (run >= 3)
                blanks.push_back(run);
        // Must stop the test on failure, as the indexes below rely on it: blanks[0] lies between
        // two upright words, blanks[2] follows "txt" and blanks[4] follows "kit".
        ASSERT_EQ(blanks.size(), 5u) << "five blanks between six words, smooth " << smooth;
        const int upright = blanks[0];
        EXPECT_GE(blanks[2], upright - 1) << "after <i>, smooth " << smooth;
        EXPECT_GE(blanks[4], upright - 1) << "after <em>, smooth " << smooth;
    }
}

// Marking the slanted runs is one change of the laid-out document however many runs there
// are: a change per run laid the whole paragraph out again each time (runs times its length).
TEST_F(HtmlViewerTest, SlantedRunsAreMarkedInOneChangeOfTheDocumentHoweverManyThereAre)
{
    auto page = [](int slanted) {
        std::u16string body = u"upright words ";
        for (int run = 0; run < slanted; ++run)
            body += u"<i>x</i> ";
        return body + u"</body></html>";
    };
    Show(kBodyStart, page(0));
    // The page without slanted words gives the baseline. It serves all three pages below, so the
    // count has to be that of the current page, not a running total.
    const std::size_t import = GetHtmlDocumentChanges(m_viewer);
    ASSERT_GE(import, 1u);
    for (int slanted : { 1, 10, 1000 }) {
        Show(kBodyStart, page(slanted));
        EXPECT_EQ(GetHtmlDocumentChanges(m_viewer), import + 1) << slanted << " slanted runs";
    }
}

} // namespace
