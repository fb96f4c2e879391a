// The caption bar: its button's press and click, sliding off, a bar without a button, the
// fitted title, and what it paints.

#include "controls/CaptionBar.h"
#include "controls/DrawingHelpers.h"
#include "tests/controls/ControlTestSupport.h"

namespace {

constexpr UINT kBarId = 1001;
constexpr int kWidth = 240;
constexpr int kHeight = 22;

// One bar object serves the whole test while its window can be destroyed and created again. The
// window is destroyed before the base class cleans up.
class CaptionBarTest : public ControlTest {
protected:
    void TearDown() override
    {
        m_bar.DestroyWindow();
        ControlTest::TearDown();
    }
    void Create()
    {
        ASSERT_TRUE(m_bar.Create(WS_CHILD | WS_VISIBLE, RECT { 0, 0, kWidth, kHeight }, m_parent, kBarId));
        // The base colour is fixed here so that the paint test can work out the shades it expects
        // from it.
        m_bar.m_baseColor = RGB(0, 80, 160);
        m_bar.SetTitle(u"Feeds");
    }
    void Paint()
    {
        // Invalidating marks the whole bar and updating paints it at once, so pixels read
        // afterwards show the current state.
        m_bar.Invalidate(FALSE);
        m_bar.UpdateWindow();
    }
    HWND Bar() const { return m_bar.m_hWnd; }

    CCaptionBar m_bar;
};

// The usual button is 40 wide and covers columns 200 to 239, so this point at 220 is its middle.
constexpr POINT kOnButton { kWidth - 20, 11 };
constexpr POINT kOnTitle { 100, 11 };

TEST_F(CaptionBarTest, PressAndReleaseOnTheButtonReportBoth)
{
    Create();
    InjectPen(Bar(), PenAction::Down, kOnButton);
    EXPECT_TRUE(m_bar.IsPressed());
    InjectPen(Bar(), PenAction::Up, kOnButton);
    EXPECT_FALSE(m_bar.IsPressed());
    // The second value is the bar's id here, since there is just one button and no index to
    // report.
    EXPECT_EQ(m_script, (Script { { CaptionBarNotifyPressed, kBarId }, { CaptionBarNotifyClicked, kBarId } }));
    auto messages = m_windows.Messages(WM_NOTIFY);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].wParam, kBarId);
}

TEST_F(CaptionBarTest, AParentMayDeleteTheBarWhileItIsTold)
{
    for (int deleteOn : { CaptionBarNotifyPressed, CaptionBarNotifyClicked }) {
        // This test needs a bar on the heap that its handler can delete in the middle of a
        // notification. The window handle is kept so that the window's end can be checked too.
        auto bar = std::make_unique<CCaptionBar>();
        ASSERT_TRUE(bar->Create(WS_CHILD | WS_VISIBLE, RECT { 0, 0, kWidth, kHeight }, m_parent, kBarId));
        const HWND window = bar->m_hWnd;
        m_onNotify = [&](LPARAM lParam) {
            if (int(reinterpret_cast<const NMHDR*>(lParam)->code) == deleteOn)
                bar.reset();
        };
        m_clock.Advance(1000);
        InjectPen(window, PenAction::Down, kOnButton);
        if (bar)
            InjectPen(window, PenAction::Up, kOnButton);
        // The handler refers to locals of this loop round, so it is removed before they go out of
        // scope.
        m_onNotify = nullptr;
        EXPECT_EQ(bar, nullptr) << deleteOn;
        EXPECT_FALSE(IsWindow(window)) << deleteOn;
    }
}

TEST_F(CaptionBarTest, SlidingOffTheButtonCancelsTheClick)
{
    Create();
    m_clock.Advance(1000);
    InjectPen(Bar(), PenAction::Down, kOnButton);
    // The button starts at 200, so this point at 201 is one pixel inside it.
    InjectPen(Bar(), PenAction::Move, POINT { kWidth - 39, 11 });   // inside, but within 2 of the edge
    EXPECT_FALSE(m_bar.IsPressed());
    // Coming back before the release does not revive the press: the script still holds no click.
    InjectPen(Bar(), PenAction::Move, kOnButton);
    InjectPen(Bar(), PenAction::Up, kOnButton);
    EXPECT_EQ(m_script, (Script { { CaptionBarNotifyPressed, kBarId } }));
}

TEST_F(CaptionBarTest, TheTitleAreaAndAnInactiveOrMissingButtonNeverNotify)
{
    Create();
    InjectTap(Bar(), kOnTitle);
    m_bar.SetButtonActive(FALSE);
    m_clock.Advance(1000);
    InjectTap(Bar(), kOnButton);
    m_bar.SetButtonActive(TRUE);
    m_bar.SetHasButton(FALSE);
    m_clock.Advance(1000);
    InjectTap(Bar(), kOnButton);
    // One check covers the three taps: on the title, on the inactive button and where the removed
    // button had been.
    EXPECT_TRUE(m_script.empty());
    // IsRectEmpty takes a pointer, so the returned rectangle needs a name.
    const RECT button = m_bar.ButtonRect();
    EXPECT_TRUE(IsRectEmpty(&button));
}

TEST_F(CaptionBarTest, AWideButtonTakesSixtyPixels)
{
    Create();
    EXPECT_EQ(m_bar.ButtonRect().left, kWidth - 40);
    m_bar.SetWideButton(TRUE);
    EXPECT_EQ(m_bar.ButtonRect().left, kWidth - 60);
    // Column 185 lies outside the usual button, which starts at 200, but inside the wide one,
    // which starts at 180.
    InjectTap(Bar(), POINT { kWidth - 55, 11 });
    EXPECT_EQ(m_script, (Script { { CaptionBarNotifyPressed, kBarId }, { CaptionBarNotifyClicked, kBarId } }));
}

// The columns left of the button that hold title text in row y.
std::pair<int, int> TextColumns(HWND bar, int y)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < kWidth - 40; ++x) {
        // Only pixels of exactly the text colour count, so blended edges of letters are passed
        // over. A row without text gives -1 for both ends.
        if (GetWindowPixel(bar, x, y) == GetSysColor(COLOR_BTNTEXT)) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return { first, last };
}

TEST_F(CaptionBarTest, PaintsShadingChevronAndARightAlignedTitle)
{
    for (BYTE vga : { BYTE(0), BYTE(1) }) {
        SCOPED_TRACE(vga ? "VGA" : "QVGA");
        VgaScreen = vga;
        // Create is called once per screen kind on the same object, so the window of the previous
        // round has to go first.
        m_bar.DestroyWindow();
        Create();
        m_bar.SetTitle(u"Lumenfeed");
        // The pen is held down during painting because the pressed edge is checked below.
        InjectPen(Bar(), PenAction::Down, kOnButton);
        Paint();
        SavePicture(Bar(), vga ? "caption-bar-vga" : "caption-bar");
        const COLORREF titleBase = LightenColor(m_bar.m_baseColor, 0.75);
        const COLORREF buttonBase = LightenColor(m_bar.m_baseColor, 0.4);
        EXPECT_EQ(GetWindowPixel(Bar(), 10, 0), titleBase) << "top row of the shine";
        // Row 3 is three steps of 0.3 / 11 lighter than the button's base, about 0.082 in all.
        EXPECT_EQ(GetWindowPixel(Bar(), kWidth - 30, 3), LightenColor(buttonBase, 3 * (0.3f / 11))) << "button shine";
        const int buttonLeft = kWidth - 40;
        EXPECT_EQ(GetWindowPixel(Bar(), buttonLeft + 11, 7), RGB(0, 0, 0)) << "the chevron's first line";
        EXPECT_EQ(GetWindowPixel(Bar(), buttonLeft + 12, 7), RGB(200, 200, 255)) << "its shadow";
        EXPECT_EQ(GetWindowPixel(Bar(), buttonLeft, 5), GetSysColor(COLOR_BTNSHADOW)) << "pressed edge";
        bool inked = false;
        int right = -1;
        // The rows are taken together, since a single row may miss the letters or their rightmost
        // strokes.
        for (int y = 4; y < 18; ++y) {
            auto [first, last] = TextColumns(Bar(), y);
            inked = inked || first >= 0;
            right = std::max(right, last);
        }
        EXPECT_TRUE(inked);
        // The button starts at 200, so the last text column must lie between 191 and 195: clear of
        // the button, yet close to it.
        EXPECT_LE(right, buttonLeft - 5);
        EXPECT_GE(right, buttonLeft - 9) << "the title sits against the right of its area";
        // The press is ended before the next round destroys the window.
        InjectPen(Bar(), PenAction::Up, kOnButton);
    }
}

TEST_F(CaptionBarTest, ALongTitleIsShortenedOnScreenOnly)
{
    Create();
    const std::u16string title = u"A title much too long to fit into the caption bar of a handheld";
    m_bar.SetTitle(title);
    Paint();
    // Read after painting, the title is still whole, so shortening works on what is drawn and not
    // on the stored text.
    EXPECT_EQ(m_bar.GetTitle(), title);
    SavePicture(Bar(), "caption-bar-long");
}

}  // namespace
