// The HTML viewer fetching the page's images itself when its parent leaves them to it: from a
// real server on 127.0.0.1, each address once, in the background while the page is already
// shown, with oversize images dropped, images measured before they are decoded and kept within
// the pixel budgets, arrivals (fetched or handed over by the parent) sharing a few layouts, and
// a viewer that never waits for its worker, whether a fetch hangs or a decode is in progress.

#include "tests/platform/core/ChildProcess.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/HttpTestServer.h"

#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Images.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

constexpr UINT kViewerId = 2014;
const std::u16string kBodyStart = u"<html><head></head><body bgcolor='#FFFFFF' text='#000000' link='#0000FF'>";
const COLORREF kRed = RGB(255, 0, 0);

// Pumps the window thread until done() holds, at most for the patience of every event wait.
bool PumpUntil(const std::function<bool()>& done)
{
    return PumpMessagesUntil(done, kEventWaitMilliseconds);
}

// A red PNG, made once per size for the whole program: the large ones take a while to write.
const std::string& RedPngOfSize(int width, int height)
{
    static std::map<std::pair<int, int>, std::string> made;
    std::string& png = made[{ width, height }];
    if (png.empty()) {
        TemporaryFolder folder;
        void* bits = nullptr;
        HBITMAP red = CreateDIBSection32(width, height, &bits);
        std::fill_n(static_cast<std::uint32_t*>(bits), std::size_t(width) * std::size_t(height), 0x00FF0000u);
        EXPECT_TRUE(SaveBitmapToFile(red, folder.File16("red.png")));
        DeleteObject(red);
        png = ReadWholeFile(folder.File("red.png"));
    }
    return png;
}

// Stands in the image worker's way just before each decode: records the sizes, and when it
// holds, keeps each decode waiting until the test lets it through. A decode held for longer
// than kEventWait goes on by itself, and the gate remembers that it had to.
class DecodeGate final {
public:
    enum class Hold { No, Yes };
    explicit DecodeGate(Hold hold) : m_hold(hold == Hold::Yes)
    {
        SetHtmlImageDecodeHook([this](SIZE header, SIZE decoded) { Pass(header, decoded); });
    }
    ~DecodeGate()
    {
        {
            std::lock_guard lock(m_mutex);
            m_hold = false;
        }
        m_changed.notify_all();
        SetHtmlImageDecodeHook(nullptr);   // waits for a decode still inside the gate
    }
    DecodeGate(const DecodeGate&) = delete;
    DecodeGate& operator=(const DecodeGate&) = delete;

    // Lets the held decodes through up to the count-th one that came to the gate.
    void Release(std::size_t count)
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = count;
        }
        m_changed.notify_all();
    }
    bool WaitUntilCame(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kEventWait, [&] { return m_came.size() >= count; });
    }
    // Whether a decode is waiting at the gate now, and none had to go on by itself.
    bool Holding()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting > 0 && !m_waitedOut;
    }
    std::vector<std::pair<SIZE, SIZE>> Came()
    {
        std::lock_guard lock(m_mutex);
        return m_came;
    }

private:
    void Pass(SIZE header, SIZE decoded)
    {
        std::unique_lock lock(m_mutex);
        m_came.emplace_back(header, decoded);
        const std::size_t ticket = m_came.size();
        ++m_waiting;
        m_changed.notify_all();
        if (!m_changed.wait_for(lock, kEventWait, [&] { return !m_hold || m_released >= ticket; }))
            m_waitedOut = true;
        --m_waiting;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_hold = false;
    std::size_t m_released = 0;
    std::size_t m_waiting = 0;
    bool m_waitedOut = false;
    std::vector<std::pair<SIZE, SIZE>> m_came;
};

class HtmlViewerImagesTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(InitHTMLControl());
        // The parent leaves every image to the viewer, as the item pane does with images on,
        // unless a test has it take them on.
        m_windows.On(WM_NOTIFY, [this](HWND, WPARAM, LPARAM lParam) {
            const auto* notify = reinterpret_cast<const NM_HTMLVIEW*>(lParam);
            if (notify->hdr.code != int(NM_INLINE_IMAGE))
                return LRESULT(0);
            ++m_asked;
            return m_onImage ? m_onImage(notify->dwCookie) : LRESULT(0);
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
    static std::string RedPng() { return RedPngOfSize(20, 10); }

    std::u16string Image(const std::string& path) const
    {
        return u"<img src='" + m_server.Url16(path) + u"' width='20' height='10'>";
    }
    // count images of the one path, each at an address of its own.
    std::u16string Images(const std::string& path, std::size_t count) const
    {
        std::u16string images;
        for (std::size_t n = 0; n < count; ++n)
            images += Image(path + "?n=" + std::to_string(n));
        return images;
    }
    HtmlImageProgress Progress() const { return GetHtmlImageProgress(m_viewer); }

    bool RedAt(int x) { return GetWindowPixel(m_viewer, x, 8) == kRed; }

    // The parent hands the image over as a red 20 x 10 bitmap that the viewer owns.
    void HandOver(DWORD cookie)
    {
        void* bits = nullptr;
        HBITMAP red = CreateDIBSection32(20, 10, &bits);
        std::fill_n(static_cast<std::uint32_t*>(bits), 20 * 10, 0x00FF0000u);
        INLINEIMAGEINFO image { cookie, 10, 20, red, TRUE };
        SendMessage(m_viewer, DTM_SETIMAGE, 0, reinterpret_cast<LPARAM>(&image));
    }

    HttpTestServer m_server;
    RecordingWindows m_windows { u"HtmlImagesParentClass" };
    HWND m_parent = 0;
    HWND m_viewer = 0;
    int m_asked = 0;
    // The parent's answer to NM_INLINE_IMAGE for the cookie; none leaves every image to the viewer.
    std::function<LRESULT(DWORD cookie)> m_onImage;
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

struct BudgetCase {
    const char* name;
    int width;
    int height;
    std::size_t copies;
    std::size_t decoded;
};

std::string PathOf(const BudgetCase& c)
{
    return "/" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
}

// An image is measured from its header: one over the budget is never decoded (the gate sees
// every decode), a wide one is decoded at the viewer's width, and a page stops decoding before
// its images together pass the page's budget.
TEST_F(HtmlViewerImagesTest, ImagesAreDecodedOnlyWithinTheBudgets)
{
    const BudgetCase cases[] = {
        { "over the budget of an image", 5000, 5000, 1, 0 },
        { "wider than the viewer", 1200, 600, 1, 1 },
        { "past the budget of the page", 200, 30000, 3, 2 },
    };
    const std::size_t pagePixels = 200 * 30000;
    static_assert(2 * pagePixels <= kMaximumHtmlPagePixels && 3 * pagePixels > kMaximumHtmlPagePixels);
    for (const BudgetCase& c : cases)
        m_server.Serve(PathOf(c), RedPngOfSize(c.width, c.height), 200, "image/png");
    m_server.Start();
    ASSERT_GT(m_server.Port(), 0);
    const RECT client = [&] { RECT r; GetClientRect(m_viewer, &r); return r; }();

    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeGate gate(DecodeGate::Hold::No);
        Show(Images(PathOf(c), c.copies));
        ASSERT_TRUE(PumpUntil([&] { return Progress().settled == c.copies; }));
        EXPECT_EQ(Progress().decoded, c.decoded);
        ASSERT_EQ(gate.Came().size(), c.decoded);
        std::uint64_t pixels = 0;
        for (const auto& [header, decoded] : gate.Came()) {
            EXPECT_EQ(header.cx, c.width);
            EXPECT_LE(std::uint64_t(header.cx) * std::uint64_t(header.cy), kMaximumHtmlImagePixels);
            EXPECT_LE(decoded.cx, client.right - client.left);
            EXPECT_EQ(decoded.cy, std::max<LONG>(1, c.height * decoded.cx / c.width)) << "the shape is kept";
            pixels += std::uint64_t(decoded.cx) * std::uint64_t(decoded.cy);
        }
        EXPECT_LE(pixels, kMaximumHtmlPagePixels);
    }
}

// With a standing clock only the clock's move or the last image settling lays the page out:
// the first image shows once it has waited a moment for its neighbours, the next ones wait
// together for a later layout, and the last shows at once with those still waiting.
TEST_F(HtmlViewerImagesTest, TheFirstImageShowsSoonTheNextShareALayoutAndTheLastShowsAtOnce)
{
    constexpr std::size_t kImages = 4;
    m_server.Serve("/red.png", RedPng(), 200, "image/png");
    m_server.Start();
    ASSERT_GT(m_server.Port(), 0);
    DecodeGate gate(DecodeGate::Hold::Yes);

    Show(Images("/red.png", kImages));
    ASSERT_EQ(Progress().layouts, 1u);
    gate.Release(1);
    ASSERT_TRUE(PumpUntil([&] { return Progress().taken == 1; }));
    EXPECT_EQ(Progress().shown, 0u);
    m_clock.Advance(kHtmlImageFirstLayoutWaitMs);
    ASSERT_TRUE(PumpUntil([&] { return Progress().shown == 1; })) << "the first image shows soon";
    EXPECT_EQ(Progress().layouts, 2u);

    for (std::size_t n = 2; n < kImages; ++n) {
        gate.Release(n);
        ASSERT_TRUE(PumpUntil([&] { return Progress().taken == n; }));
    }
    m_clock.Advance(kHtmlImageFirstLayoutWaitMs);
    PumpMessages();
    EXPECT_EQ(Progress().shown, 1u) << "a later layout waits longer after the one before";

    gate.Release(kImages);
    ASSERT_TRUE(PumpUntil([&] { return Progress().shown == kImages; })) << "the last shows without the clock";
    EXPECT_EQ(Progress().layouts, 3u);
    EXPECT_TRUE(RedAt(20 * int(kImages) - 10));
}

enum class ImageSource { Fetched, HandedOver };

struct ArrivalCase {
    const char* name;
    ImageSource source;
    std::size_t images;
    std::int64_t apartMs;
    bool lastGivenUp;          // the last address answers 404, or the parent refuses the last image
    std::size_t mostLayouts;   // the page's own, one per doubling of the wait within the span, the last
};

// Images arrive one by one on the test clock, fetched by the viewer (each decode held until its
// moment) or handed over by the parent: the page is laid out a few times however many images
// come and however slowly, once for images that come together, and it shows every image at the
// end without the clock moving on.
TEST_F(HtmlViewerImagesTest, ArrivingImagesShareAFewLayoutsAndAllAreShownAtTheEnd)
{
    const ArrivalCase cases[] = {
        { "32 fetched together", ImageSource::Fetched, 32, 0, false, 2 },
        { "32 fetched 300 ms apart", ImageSource::Fetched, 32, 300, false, 8 },
        { "32 fetched 2 s apart, over a minute", ImageSource::Fetched, 32, 2000, false, 11 },
        { "8 fetched 300 ms apart, the last given up", ImageSource::Fetched, 8, 300, true, 6 },
        { "32 handed over together", ImageSource::HandedOver, 32, 0, false, 2 },
        { "32 handed over 300 ms apart, the last refused", ImageSource::HandedOver, 32, 300, true, 8 },
    };
    m_server.Serve("/red.png", RedPng(), 200, "image/png");
    m_server.Serve("/missing.png", "", 404);
    m_server.Start();
    ASSERT_GT(m_server.Port(), 0);

    for (const ArrivalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool fetched = c.source == ImageSource::Fetched;
        const std::size_t shown = c.images - (c.lastGivenUp ? 1 : 0);
        DecodeGate gate(DecodeGate::Hold::Yes);
        m_onImage = [fetched](DWORD) { return LRESULT(fetched ? 0 : 1); };
        Show(Images("/red.png", shown) + (c.lastGivenUp ? Image("/missing.png") : u""));

        for (std::size_t n = 1; n <= c.images; ++n) {
            m_clock.Advance(c.apartMs);
            const bool givenUp = c.lastGivenUp && n == c.images;
            if (fetched && !givenUp)
                gate.Release(n);
            else if (!fetched && !givenUp)
                HandOver(DWORD(n));
            else if (!fetched)
                SendMessage(m_viewer, DTM_IMAGEFAIL, 0, LPARAM(n));
            // A missing address is not held by the gate: its 404 may settle at any step.
            const std::size_t mostSettled = fetched ? n + (c.lastGivenUp && n < c.images ? 1 : 0) : 0;
            ASSERT_TRUE(PumpUntil([&] {
                const HtmlImageProgress progress = Progress();
                return progress.taken == std::min(n, shown) && progress.settled >= (fetched ? n : 0) && progress.settled <= mostSettled;
            }));
        }

        EXPECT_EQ(Progress().shown, shown) << "the page was laid out with the last image at once";
        EXPECT_LE(Progress().layouts, c.mostLayouts);
        EXPECT_TRUE(RedAt(10));
    }
}

// A parent that hands its images over while it is asked (as the help pages' dialog does) gets
// one layout for all of them, once the last is handed over or refused.
TEST_F(HtmlViewerImagesTest, ImagesHandedOverWhileAskedAreLaidOutOnce)
{
    constexpr DWORD kImages = 6;
    m_onImage = [this](DWORD cookie) {
        if (cookie < kImages)
            HandOver(cookie);
        else
            SendMessage(m_viewer, DTM_IMAGEFAIL, 0, LPARAM(cookie));
        return LRESULT(1);
    };

    Show(Images("/red.png", kImages));
    PumpMessages();

    EXPECT_EQ(GetHtmlImagesFetched(m_viewer), 0u);
    EXPECT_EQ(Progress().shown, kImages - 1);
    EXPECT_EQ(Progress().layouts, 2u);
    EXPECT_TRUE(RedAt(10));
    EXPECT_TRUE(RedAt(20 * int(kImages - 1) - 10));
    EXPECT_FALSE(RedAt(20 * int(kImages) - 10)) << "the refused image keeps its empty frame";
}

// The worker is held inside its decode while the viewer leaves the page, in each way it can:
// the window's thread must come back while the decode is still held (a viewer that waited
// for its worker would only come back once the gate gave up holding).
TEST_F(HtmlViewerImagesTest, LeavingAPageNeverWaitsForAnImageBeingDecoded)
{
    m_server.Serve("/red.png", RedPng(), 200, "image/png");
    m_server.Start();
    ASSERT_GT(m_server.Port(), 0);
    const struct {
        const char* name;
        std::function<void()> leave;
    } ways[] = {
        { "another page", [this] { Show(u"Another page"); } },
        { "the viewer goes", [this] { EXPECT_TRUE(DestroyWindow(m_viewer)); } },
    };

    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        DecodeGate gate(DecodeGate::Hold::Yes);
        Show(u"First page " + Image("/red.png"));
        ASSERT_TRUE(gate.WaitUntilCame(1));

        way.leave();

        EXPECT_TRUE(gate.Holding()) << "the page was left while the decode was held";
        gate.Release(1);
    }
    EXPECT_FALSE(IsWindow(m_viewer));
}

struct MemoryCase {
    const char* name;
    int side;
    std::size_t decoded;
};

// A page of 32 large images, shown by a second process that measures its own peak memory:
// it grows by little, whether the images are over the budget (and never decoded) or decoded
// at the viewer's width.
TEST_F(HtmlViewerImagesTest, APageOfLargeImagesGrowsTheProcessByLittle)
{
    constexpr long kMostGrowthKilobytes = 200 * 1024;
    constexpr std::size_t kImages = 32;
    const MemoryCase cases[] = { { "over the budget", 5000, 0 }, { "within the budget", 2048, kImages } };
    for (const MemoryCase& c : cases)
        m_server.Serve("/" + std::to_string(c.side) + ".png", RedPngOfSize(c.side, c.side), 200, "image/png");
    m_server.Start();
    ASSERT_GT(m_server.Port(), 0);
    ChildProcess child(ChildProgramPath("HtmlViewerImages_child"), {});

    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string said = child.Ask("page " + m_server.Url("/" + std::to_string(c.side) + ".png") + " " + std::to_string(kImages));
        std::istringstream answer(said);
        std::string grew, decoded, shown;
        long growthKilobytes = -1;
        std::size_t decodedCount = 0, shownCount = 0;
        answer >> grew >> growthKilobytes >> decoded >> decodedCount >> shown >> shownCount;
        ASSERT_EQ(grew, "grew");
        EXPECT_GE(growthKilobytes, 0);
        EXPECT_LT(growthKilobytes, kMostGrowthKilobytes);
        EXPECT_EQ(decodedCount, c.decoded);
        EXPECT_EQ(shownCount, c.decoded);
    }
}

} // namespace
