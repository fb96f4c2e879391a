// The button bar: layout along either side with a split, presses, clicks and auto-repeat on
// the test clock, disabled buttons, and what it paints.

#include "controls/ButtonBar.h"
#include "controls/DrawingHelpers.h"
#include "tests/controls/ControlTestSupport.h"

namespace {

constexpr UINT kBarId = 3001;
constexpr COLORREF kIconColour = RGB(0, 120, 60);
constexpr COLORREF kBarColour = RGB(0xDC, 0xDC, 0xDC);

// Tests inject pen input into a real bar window, move the test clock by hand and compare the
// notifications recorded in m_script, each a code with a button index.
class ButtonBarTest : public ControlTest {
protected:
    void TearDown() override
    {
        // The bar goes first, while the parent window that the base class looks after is still
        // there.
        m_bar.reset();
        ControlTest::TearDown();
    }
    // A new bar each time: buttons belong to the object, not to its window.
    void Create(int width, int height, int buttons = 5)
    {
        m_bar = std::make_unique<CButtonBar>();
        ASSERT_TRUE(m_bar->Create(WS_CHILD | WS_VISIBLE, RECT { 0, 0, width, height }, m_parent, kBarId));
        // Button 2 is the one with auto-repeat. Tests rely on this: they use index 2 for repeating
        // and the others for plain clicks.
        for (int i = 0; i < buttons; ++i)
            m_bar->AddButton(u"B" + std::u16string(1, char16_t(u'0' + i)), nullptr, i == 2);
    }
    // The index must name an existing button, since the result of GetButton is used unchecked.
    // Button 0 runs from 3 to 35, so its centre is at 19.
    POINT Centre(int index) const
    {
        const RECT& bounds = m_bar->GetButton(index)->bounds;
        return POINT { (bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2 };
    }
    std::vector<int> Lefts() const
    {
        std::vector<int> lefts;
        for (int i = 0; i < m_bar->GetButtonCount(); ++i)
            lefts.push_back(m_bar->GetButton(i)->bounds.left);
        return lefts;
    }
    std::vector<int> Tops() const
    {
        std::vector<int> tops;
        for (int i = 0; i < m_bar->GetButtonCount(); ++i)
            tops.push_back(m_bar->GetButton(i)->bounds.top);
        return tops;
    }
    // Moving the clock only makes timers due. Their messages reach the bar when the queue is
    // pumped, so both steps are needed.
    void Tick(int milliseconds)
    {
        m_clock.Advance(milliseconds);
        PumpMessages();
    }
    HWND Bar() const { return m_bar->m_hWnd; }
    // The icon is a green square inside a red border 6 pixels wide. Red is the colour the bar
    // treats as transparent, so the border must vanish when painted. The bitmap is handed to the
    // caller.
    static HBITMAP MakeIcon()
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP icon = CreateCompatibleBitmap(dc, 32, 32);
        HGDIOBJ previous = SelectObject(dc, icon);
        FillSolid(dc, RECT { 0, 0, 32, 32 }, RGB(255, 0, 0));
        FillSolid(dc, RECT { 6, 6, 26, 26 }, kIconColour);
        // The bitmap must be selected out of the device context before that is deleted, or it
        // would still be in use when the bar gets it.
        SelectObject(dc, previous);
        DeleteDC(dc);
        return icon;
    }

    std::unique_ptr<CButtonBar> m_bar;
};

TEST_F(ButtonBarTest, ButtonsLineUpAlongTheLongerSideWithTheSplitOnesAtTheFarEnd)
{
    struct Case {
        const char* name;
        int width;
        int height;
        int split;
        std::vector<int> offsets;
    };
    // Buttons are 32 long with 6 between them, so they start 38 apart, 3 from the end. The far
    // group is counted back from the other end: in 240 the last starts at 240 - 3 - 32 = 205, then
    // 167 and 129. With split 0 all five are there, so the first is at 205 - 4 * 38 = 53. A split
    // of -1 or past the last button leaves one group at the near end.
    const Case cases[] = {
        { "horizontal, split 2", 240, 38, 2, { 3, 41, 129, 167, 205 } },
        { "vertical, split 2", 38, 240, 2, { 3, 41, 129, 167, 205 } },
        { "no split", 240, 38, -1, { 3, 41, 79, 117, 155 } },
        { "split past the end", 240, 38, 9, { 3, 41, 79, 117, 155 } },
        { "split 0", 240, 38, 0, { 53, 91, 129, 167, 205 } },
        { "square is horizontal", 38, 38, -1, { 3, 41, 79, 117, 155 } },
    };
    for (const Case& item : cases) {
        Create(item.width, item.height);
        m_bar->SetSplitIndex(item.split);
        // A tie counts as horizontal, which the square case checks.
        const bool horizontal = item.height <= item.width;
        EXPECT_EQ(horizontal ? Lefts() : Tops(), item.offsets) << item.name;
        // Across the bar each button starts 3 from the edge, which centres 32 in a thickness of
        // 38.
        EXPECT_EQ(horizontal ? Tops() : Lefts(), std::vector<int>(5, 3)) << item.name;
        EXPECT_EQ(m_bar->GetButton(0)->bounds.right - m_bar->GetButton(0)->bounds.left, 32);
    }
    m_bar->MoveWindow(0, 0, 300, 38);
    EXPECT_EQ(Lefts(), (std::vector<int> { 3, 41, 79, 117, 155 })) << "the layout follows the size";
}

TEST_F(ButtonBarTest, ATapSendsPressThenClickWithTheButtonIndex)
{
    Create(240, 38);
    m_bar->SetSplitIndex(2);
    InjectTap(Bar(), Centre(3));
    EXPECT_EQ(m_script, (Script { { ButtonBarNotifyPressed, 3 }, { ButtonBarNotifyClicked, 3 } }));
    auto messages = m_windows.Messages(WM_NOTIFY);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].wParam, kBarId);
    Tick(1000);
    // With the split at 2, button 1 ends at 73 and button 2 starts at 129, so 100 hits neither.
    InjectTap(Bar(), POINT { 100, 20 });   // between the groups
    EXPECT_EQ(m_script.size(), 2u);
}

TEST_F(ButtonBarTest, HoldingAnAutoRepeatButtonClicksEvery200MillisecondsAndNotOnRelease)
{
    Create(240, 38);
    InjectPen(Bar(), PenAction::Down, Centre(2));
    // One millisecond short of the interval there is only the press. The next tick brings the
    // first click at 200, and two more follow at 400 and 600.
    Tick(199);
    EXPECT_EQ(m_script, (Script { { ButtonBarNotifyPressed, 2 } }));
    Tick(1);
    Tick(200);
    Tick(200);
    InjectPen(Bar(), PenAction::Up, Centre(2));
    // A timer still running after the release would add clicks during this second.
    Tick(1000);
    EXPECT_EQ(m_script,
        (Script { { ButtonBarNotifyPressed, 2 }, { ButtonBarNotifyClicked, 2 }, { ButtonBarNotifyClicked, 2 },
            { ButtonBarNotifyClicked, 2 } }));
    EXPECT_EQ(m_bar->GetPressedIndex(), -1);
}

TEST_F(ButtonBarTest, SlidingOffAPressedButtonCancelsIt)
{
    Create(240, 38);
    // Button 0 clicks on release and button 2 by its timer, so both ways of clicking are shown to
    // be cancelled.
    for (int index : { 0, 2 }) {
        m_script.clear();
        Tick(1000);
        const POINT centre = Centre(index);
        // Button 0 has its centre at 19 and ends at 35. The first move goes to 29 and keeps the
        // press. The second goes to 34, still within the bounds but too near the edge, and cancels
        // it.
        InjectPen(Bar(), PenAction::Down, centre);
        InjectPen(Bar(), PenAction::Move, POINT { centre.x + 10, centre.y });   // still inside the inset
        EXPECT_EQ(m_bar->GetPressedIndex(), index);
        InjectPen(Bar(), PenAction::Move, POINT { centre.x + 15, centre.y });   // 1 pixel from the edge
        // Long enough for five repeats, so a timer left running by the cancel would show up in the
        // script.
        Tick(1000);
        InjectPen(Bar(), PenAction::Up, POINT { centre.x + 15, centre.y });
        EXPECT_EQ(m_script, (Script { { ButtonBarNotifyPressed, std::uintptr_t(index) } })) << index;
    }
}

TEST_F(ButtonBarTest, AReleaseWhileThePressIsReportedStopsTheRepeat)
{
    Create(240, 38);
    m_onNotify = [this](LPARAM lParam) {
        // The release arrives while the bar is still inside its press notification. It counts as
        // the one click, and the bar must notice on return that the press is over and not start
        // repeating.
        if (reinterpret_cast<const NMHDR*>(lParam)->code == ButtonBarNotifyPressed)
            SendMessage(Bar(), WM_LBUTTONUP, 0, MakePointParam(Centre(2).x, Centre(2).y));
    };
    InjectPen(Bar(), PenAction::Down, Centre(2));
    InjectPen(Bar(), PenAction::Up, Centre(2));
    Tick(200);
    Tick(200);
    EXPECT_EQ(m_script, (Script { { ButtonBarNotifyPressed, 2 }, { ButtonBarNotifyClicked, 2 } }));
    EXPECT_EQ(m_bar->GetPressedIndex(), -1);
}

TEST_F(ButtonBarTest, CancelPressDuringARepeatStepEndsTheRepeat)
{
    Create(240, 38);
    m_onNotify = [this](LPARAM lParam) {
        if (reinterpret_cast<const NMHDR*>(lParam)->code == ButtonBarNotifyClicked)
            m_bar->CancelPress();
    };
    InjectPen(Bar(), PenAction::Down, Centre(2));
    Tick(200);
    Tick(200);
    InjectPen(Bar(), PenAction::Up, Centre(2));
    EXPECT_EQ(m_script, (Script { { ButtonBarNotifyPressed, 2 }, { ButtonBarNotifyClicked, 2 } }));
}

TEST_F(ButtonBarTest, AParentMayDeleteTheBarWhileItIsTold)
{
    const struct {
        const char* name;
        int deleteOn;
        int button;
    } cases[] = {
        { "the press", ButtonBarNotifyPressed, 2 },
        { "the click on release", ButtonBarNotifyClicked, 0 },
        { "a repeated click", ButtonBarNotifyClicked, 2 },
    };
    // The cases delete the bar at each point where it calls its parent: on the press, on a plain
    // button's release and in a timer step. After such a call the bar may not touch its own
    // members.
    for (const auto& test : cases) {
        Create(240, 38);
        m_script.clear();
        m_onNotify = [this, &test](LPARAM lParam) {
            if (int(reinterpret_cast<const NMHDR*>(lParam)->code) == test.deleteOn)
                m_bar.reset();
        };
        const POINT centre = Centre(test.button);
        // The handle is kept aside because the bar object is gone by the time it is checked.
        const HWND bar = Bar();
        InjectPen(bar, PenAction::Down, centre);
        Tick(200);
        // The release is sent only if the bar survived so far. That is the button 0 case, where
        // waiting brings no click and the release does.
        if (m_bar)
            InjectPen(bar, PenAction::Up, centre);
        Tick(1000);
        m_onNotify = nullptr;
        EXPECT_EQ(m_bar, nullptr) << test.name;
        EXPECT_FALSE(IsWindow(bar)) << test.name;
        ASSERT_FALSE(m_script.empty()) << test.name;
        EXPECT_EQ(m_script.back().code, test.deleteOn) << test.name << ": nothing is sent after the deletion";
    }
}

TEST_F(ButtonBarTest, ADisabledButtonIsNeitherHitNorDrawnAndBadIndexesAreIgnored)
{
    Create(240, 38);
    // Of the indexes used here only 1 exists among the five buttons. The others must change
    // nothing, which the loop at the end confirms for the remaining buttons.
    m_bar->EnableButton(1, FALSE);
    m_bar->EnableButton(7, FALSE);
    m_bar->EnableButton(-1, FALSE);
    m_bar->SetButtonBitmap(9, nullptr);
    InjectTap(Bar(), Centre(1));
    EXPECT_TRUE(m_script.empty());
    EXPECT_EQ(m_bar->GetPressedIndex(), -1);
    m_bar->UpdateWindow();
    // Row 4 is just inside the buttons, which start at 3. The same row over button 0 serves as the
    // comparison, so the check cannot pass merely because nothing was painted.
    EXPECT_EQ(GetWindowPixel(Bar(), Centre(1).x, 4), kBarColour) << "the bar shows through";
    EXPECT_NE(GetWindowPixel(Bar(), Centre(0).x, 4), kBarColour);
    for (int i : { 0, 2, 3, 4 })
        EXPECT_TRUE(m_bar->GetButton(i)->enabled) << i;
}

TEST_F(ButtonBarTest, ThicknessIsTheShorterSideWhileShown)
{
    Create(240, 38);
    EXPECT_EQ(m_bar->GetThickness(), 38);
    m_bar->ShowBar(FALSE);
    // A hidden bar reports no thickness, and showing it again restores the old value.
    EXPECT_EQ(m_bar->GetThickness(), 0);
    EXPECT_FALSE(m_bar->IsWindowVisible());
    m_bar->ShowBar(TRUE);
    EXPECT_EQ(m_bar->GetThickness(), 38);
}

TEST_F(ButtonBarTest, PaintsStripesButtonsBitmapsAndThePressedEdge)
{
    for (int dpi : { 96, 192 }) {
        SCOPED_TRACE(dpi);
        ScreenDpiX = dpi;
        ScreenDpiY = dpi;
        // Three plain buttons take indexes 0 to 2, so the icons get 3 and 4 and, with the split at
        // 3, start at 167 and 205.
        Create(240, 38, 3);
        m_bar->AddButton(u"", MakeIcon(), FALSE);
        m_bar->AddButton(u"", MakeIcon(), FALSE);
        m_bar->SetButtonBitmap(4, MakeIcon());   // the old one is deleted
        m_bar->SetSplitIndex(3);
        // The pen stays down while the bar is painted, so that button 1 shows its sunken edge.
        InjectPen(Bar(), PenAction::Down, Centre(1));
        m_bar->UpdateWindow();
        SavePicture(Bar(), dpi == 96 ? "button-bar" : "button-bar-192dpi");
        EXPECT_EQ(GetWindowPixel(Bar(), 1, 2), DarkenColor(kBarColour, 0.05f)) << "stripe";
        EXPECT_EQ(GetWindowPixel(Bar(), 1, 3), kBarColour);
        const RECT& icon = m_bar->GetButton(3)->bounds;
        // Offset 14 lies in the green square at both scales: it covers 6 to 25 at 96 dpi and 12 to
        // 51 at 192.
        EXPECT_EQ(GetWindowPixel(Bar(), icon.left + 14, icon.top + 14), kIconColour);
        // Offset 2 lies in the red border at both scales. It is compared with a pixel in the same
        // row because the stripes make the background differ from row to row.
        EXPECT_EQ(GetWindowPixel(Bar(), icon.left + 2, icon.top + 2), GetWindowPixel(Bar(), icon.left - 1, icon.top + 2))
            << "red is transparent";
        // The last green column is offset 25, or 51 when doubled, which is column 192 or 218 here.
        // The limit of 239 keeps the pixel inside the bar.
        const int scaledEnd = icon.left + (dpi == 96 ? 26 : 52);
        EXPECT_EQ(GetWindowPixel(Bar(), std::min(scaledEnd - 1, 239), icon.top + 14), kIconColour)
            << "scaled to the screen";
        const RECT& pressed = m_bar->GetButton(1)->bounds;
        EXPECT_EQ(GetWindowPixel(Bar(), pressed.left, pressed.top + 5), GetSysColor(COLOR_BTNSHADOW)) << "sunken";
        InjectPen(Bar(), PenAction::Up, Centre(1));
        Tick(1000);
    }
}

}  // namespace
