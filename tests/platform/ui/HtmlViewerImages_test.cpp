// The HTML viewer fetching the page's images itself when its parent leaves them to it: from a
// real server on 127.0.0.1, each address once, in the background while the page is already
// shown, with oversize images dropped, and a viewer that can go away while a fetch hangs.

#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/HttpTestServer.h"

#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Images.h"

#include <chrono>
#include <functional>
#include <memory>

namespace {

constexpr UINT kViewerId = 2014;
const std::u16string kBodyStart = u"<html><head></head><body bgcolor='#FFFFFF' text='#000000' link='#0000FF'>";
const COLORREF kRed = RGB(255, 0, 0);

// Pumps the window thread until done() holds, at most for the patience of every event wait.
bool PumpUntil(const std::function<bool()>& done)
{
    return PumpMessagesUntil(done, kEventWaitMilliseconds);
}

class HtmlViewerImagesTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(InitHTMLControl());
        // The parent leaves every image to the viewer, as the item pane does with images on.
        m_windows.On(WM_NOTIFY, [this](HWND, WPARAM, LPARAM lParam) {
            if (reinterpret_cast<const NMHDR*>(lParam)->code == int(NM_INLINE_IMAGE))
                ++m_asked;
            return LRESULT(0);
        });
        m_parent = m_windows.Create(WS_VISIBLE, 0, 240, 200);
        m_viewer = CreateWindowEx(0, WC_HTML, u"VC_DETAILS", WS_CHILD | WS_VISIBLE, 0, 0, 240, 200, m_parent, kViewerId);
        ASSERT_NE(m_viewer, 0u);
        SetHtmlImageConnection(m_viewer, u"LumenfeedTest", u"");
    }
    void TearDown() override { DestroyWindow(m_parent); }

    void Show(const std::u16string& body)
    {
        const std::u16string page = kBodyStart + body + u"</body></html>";
        SetWindowText(m_viewer, u"");
        SendMessage(m_viewer, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(page.c_str()));
        SendMessage(m_viewer, DTM_ENDOFSOURCE, 0, 0);
    }

    // A 20 x 10 red PNG.
    std::string RedPng()
    {
        void* bits = nullptr;
        HBITMAP red = CreateDIBSection32(20, 10, &bits);
        std::fill_n(static_cast<std::uint32_t*>(bits), 20 * 10, 0x00FF0000u);
        EXPECT_TRUE(SaveBitmapToFile(red, m_folder.File16("red.png")));
        DeleteObject(red);
        return ReadWholeFile(m_folder.File("red.png"));
    }

    std::u16string Image(const std::string& path) const
    {
        return u"<img src='" + m_server.Url16(path) + u"' width='20' height='10'>";
    }

    bool RedAt(int x) { return GetWindowPixel(m_viewer, x, 8) == kRed; }

    TemporaryFolder m_folder;
    HttpTestServer m_server;
    RecordingWindows m_windows { u"HtmlImagesParentClass" };
    HWND m_parent = 0;
    HWND m_viewer = 0;
    int m_asked = 0;
};

TEST_F(HtmlViewerImagesTest, AnImageLeftToTheViewerIsFetchedOnceAndShownWhenItArrives)
{
    m_server.Serve("/red.png", RedPng(), 200, "image/png");
    m_server.Start();
    ASSERT_GT(m_server.Port(), 0);

    Show(Image("/red.png") + Image("/red.png") + u" words");

    EXPECT_EQ(m_asked, 2) << "the parent is still asked for each image";
    EXPECT_EQ(GetHtmlImagesFetched(m_viewer), 1u);
    ASSERT_TRUE(PumpUntil([&] { return RedAt(10) && RedAt(30); })) << "both places show the one image";
    EXPECT_EQ(m_server.Hits("/red.png"), 1);
}

TEST_F(HtmlViewerImagesTest, APageStaysShownWhileAnImageHangsAndTheViewerCanGoMeanwhile)
{
    m_server.Server().Get("/hang.png", [this](const httplib::Request&, httplib::Response& response) {
        m_server.CountHit("/hang.png");
        m_server.Pause(std::chrono::minutes(10));
        response.set_content("", "image/png");
    });
    m_server.Start();
    ASSERT_GT(m_server.Port(), 0);

    Show(u"Before " + Image("/hang.png") + u" after");

    ASSERT_TRUE(PumpUntil([&] { return m_server.Hits("/hang.png") == 1; }));
    const std::u16string text = GetHtmlPlainText(m_viewer);
    EXPECT_NE(text.find(u"Before"), std::u16string::npos);
    EXPECT_NE(text.find(u"after"), std::u16string::npos);
    // The fetch is still waiting on the server: the viewer's end must stop it, not wait it out.
    EXPECT_TRUE(DestroyWindow(m_viewer));
    m_viewer = 0;
}

struct OversizeCase {
    const char* name;
    bool declaresLength;
};

// A body past the limit is dropped whether the server says its length first or streams it.
TEST_F(HtmlViewerImagesTest, AnImageLargerThanTheLimitIsDropped)
{
    const std::string red = RedPng();
    // A real image followed by padding: a decoder would show it, so only the limit keeps it out.
    const auto oversize = std::make_shared<const std::string>(red + std::string(kMaximumHtmlImageBytes, '\0'));
    m_server.Serve("/big.png", *oversize, 200, "image/png");
    m_server.Server().Get("/streamed.png", [oversize](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("image/png", [oversize](std::size_t offset, httplib::DataSink& sink) {
            const std::size_t piece = std::min<std::size_t>(64 * 1024, oversize->size() - offset);
            sink.write(oversize->data() + offset, piece);
            if (offset + piece == oversize->size())
                sink.done();
            return true;
        });
    });
    m_server.Serve("/red.png", red, 200, "image/png");
    m_server.Start();
    ASSERT_GT(m_server.Port(), 0);

    for (const OversizeCase& c : { OversizeCase { "length given", true }, OversizeCase { "streamed", false } }) {
        SCOPED_TRACE(c.name);
        // The small image comes after the large one, so once it shows the large one is done.
        Show(Image(c.declaresLength ? "/big.png" : "/streamed.png") + Image("/red.png"));
        ASSERT_TRUE(PumpUntil([&] { return RedAt(30); }));
        EXPECT_FALSE(RedAt(10));
    }
}

TEST_F(HtmlViewerImagesTest, OnlyWebAddressesAreFetchedAndOnlySoManyPerPage)
{
    for (std::size_t n = 0; n <= kMaximumHtmlImagesPerPage; ++n)
        m_server.Serve("/n" + std::to_string(n) + ".png", "", 404);
    m_server.Start();
    ASSERT_GT(m_server.Port(), 0);
    std::u16string body = u"<img src='images/local.png'><img src='file:///etc/passwd'><img src='ftp://127.0.0.1/x.png'>";
    for (std::size_t n = 0; n <= kMaximumHtmlImagesPerPage; ++n)
        body += Image("/n" + std::to_string(n) + ".png");

    Show(body);

    EXPECT_EQ(GetHtmlImagesFetched(m_viewer), kMaximumHtmlImagesPerPage);
    ASSERT_TRUE(PumpUntil([&] { return m_server.Hits("/n" + std::to_string(kMaximumHtmlImagesPerPage - 1) + ".png") == 1; }));
    EXPECT_EQ(m_server.Hits("/n" + std::to_string(kMaximumHtmlImagesPerPage) + ".png"), 0);
}

} // namespace
