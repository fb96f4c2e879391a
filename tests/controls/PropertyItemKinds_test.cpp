// The eight property item kinds on a real tree: what each commit stores and reports, the
// editors' places, the time picker's box, the palette, the path item with the real file
// chooser on a temporary folder, number conversion in the C locale under a German process
// locale, and a picture of a grid with every kind.

#include "controls/CaptionBar.h"
#include "controls/FileChooserDlg.h"
#include "controls/PropertyItemKinds.h"
#include "controls/PropertyTree.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "platform/ui/CommandBar.h"
#include "tests/controls/ControlTestSupport.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Puts the property item kinds into a real CPropertyTree and follows the round of an edit: a tap
// on the value cell opens the kind's editor, then Enter, a choice or the loss of focus commits it,
// and the tree notifies its parent. The base fixture builds a tree with one expanded group, Add()
// inserts an item and lays it out, and TapValue() relies on that layout to find the row.
// Notifications gather in m_script, which the tests clear before the step they check. The combo,
// time, colour, list and path sections add their own set-up or tables, and the number tests also
// run under a changed process locale.
constexpr UINT kTreeId = 9;
// A column inside the value cells of the 240 wide tree, used for each tap.
constexpr int kValueX = 180;

class PropertyKindsTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_TRUE(m_tree.Create(WS_CHILD | WS_VISIBLE | PTS_NOTIFY, RECT { 0, 0, 240, 300 }, m_parent, kTreeId));
        auto group = std::make_unique<CPropertyItem>();
        group->SetLabel(u"General");
        // The tree takes ownership and hands back a plain pointer, which is good for as long as
        // the item is in the tree.
        m_group = m_tree.InsertItem(std::move(group));
        m_group->Expand(TRUE);
    }
    void TearDown() override
    {
        // The tree goes before the base fixture is torn down, the reverse of SetUp.
        m_tree.DestroyWindow();
        ControlTest::TearDown();
    }

    template <class Kind>
    Kind* Add(const std::u16string& label)
    {
        auto item = std::make_unique<Kind>();
        item->SetLabel(label);
        Kind* added = m_tree.InsertItem(std::move(item), m_group);
        // The row needs its place before a test can tap it, so the layout and a paint run here.
        // The script is cleared last, to drop anything these steps reported.
        m_tree.RefreshWindows();
        Paint();
        m_script.clear();
        return added;
    }
    HWND List() { return m_tree.GetListWindow().m_hWnd; }
    void Paint()
    {
        // UpdateWindow paints nothing unless some area is invalid, so the whole list is
        // invalidated first.
        InvalidateRect(List(), nullptr, FALSE);
        UpdateWindow(List());
    }
    // A tap on the row's value cell, as the pen gives it: focus, then the editor opens.
    void TapValue(const CPropertyItem* item)
    {
        m_clock.Advance(1000);
        // The item's location is counted from the top of the scrolled content. Taking off the
        // scroll origin and adding half a row hits the middle: with a location of 60, a scroll
        // origin of 20 and rows 18 high, y is 49.
        const POINT point { kValueX, item->GetLocation().y - m_tree.GetScrollOrigin() + m_tree.GetRowHeight() / 2 };
        SendMessage(List(), WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(point.x, point.y));
        SendMessage(List(), WM_LBUTTONUP, 0, MakePointParam(point.x, point.y));
    }
    // The focus goes somewhere else: the list window, as a tap on another row would do.
    void LeaveEditor() { SetFocus(List()); }
    int ValueChangedCount() const
    {
        // Counts one code and passes over the others, for tests whose tap has itself left focus or
        // activation notes in the script.
        return int(std::count_if(m_script.begin(), m_script.end(),
            [](const Note& note) { return note.code == TreeNotifyValueChanged; }));
    }
    // The value cell in the list window's coordinates, one pixel wider (where editors go).
    RECT ScreenCell(const CPropertyItem* item)
    {
        RECT cell = item->GetValueRect();
        POINT origin { 0, 0 };
        ClientToScreen(List(), &origin);
        // Moves the cell by the list's client origin into screen coordinates and leaves its size
        // as it is. The colour palette is a pop-up, whose window rectangle is in screen
        // coordinates too.
        OffsetRect(&cell, origin.x, origin.y);
        return cell;
    }
    RECT ChildRect(HWND child)
    {
        RECT rect {};
        GetWindowRect(child, &rect);
        POINT origin { 0, 0 };
        ClientToScreen(List(), &origin);
        // The opposite way to ScreenCell: from the screen back to the list's client area, so that
        // an editor can be compared with GetValueRect().
        OffsetRect(&rect, -origin.x, -origin.y);
        return rect;
    }

    CPropertyTree m_tree;
    CPropertyItem* m_group = nullptr;
};

// --- Edit ------------------------------------------------------------------------------------------------

TEST_F(PropertyKindsTest, EditOpensOverTheCellWithTheTextSelectedAndTheItemsId)
{
    auto* edit = Add<CPropertyItemEdit>(u"Name");
    edit->SetValue(TextValue(u"hello"));
    TapValue(edit);
    ASSERT_TRUE(edit->m_hWnd);
    EXPECT_TRUE(edit->IsWindowVisible());
    EXPECT_EQ(GetFocus(), edit->m_hWnd);
    EXPECT_EQ(GetDlgCtrlID(edit->m_hWnd), int(edit->GetId()));
    EXPECT_EQ(GetParent(edit->m_hWnd), List());
    EXPECT_EQ(reinterpret_cast<HFONT>(edit->SendMessage(WM_GETFONT)), GetNormalFont());
    EXPECT_EQ(edit->GetWindowText(), u"hello");
    // Both start at values that differ from the expected 0 and 5, so a message that wrote nothing
    // would fail the test.
    DWORD start = 1;
    DWORD end = 0;
    edit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 5u);
    const RECT placed = ChildRect(edit->m_hWnd);
    EXPECT_EQ(placed.left, edit->GetValueRect().left);
    EXPECT_EQ(placed.top, edit->GetValueRect().top);
    // With this flag a dialog leaves keys such as Enter to the box instead of handling them
    // itself.
    EXPECT_EQ(edit->SendMessage(WM_GETDLGCODE) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);
    // 0 means that no mask character is set.
    EXPECT_EQ(edit->SendMessage(EM_GETPASSWORDCHAR), 0);
}

TEST_F(PropertyKindsTest, EditCommitsOnceHowEverItIsLeft)
{
    struct Case {
        const char* name;
        bool enter;
        bool focusLoss;
    };
    const Case cases[] = {
        { "Enter then focus loss", true, true },
        { "Enter", true, false },
        { "focus loss", false, true },
    };
    auto* edit = Add<CPropertyItemEdit>(u"Name");
    for (const Case& leave : cases) {
        edit->SetValue(TextValue(u"old"));
        TapValue(edit);
        // The tap leaves notes of its own; from here on the script holds what leaving the editor
        // causes.
        m_script.clear();
        edit->SetWindowText(u"new text");
        if (leave.enter)
            InjectKey(edit->m_hWnd, VK_RETURN);
        if (leave.focusLoss)
            LeaveEditor();
        // Compares the whole script rather than a count. In the first case Enter has already
        // committed and hidden the box, and the focus loss after it must not report a second
        // change.
        EXPECT_EQ(m_script, (Script { { TreeNotifyValueChanged, edit->GetId() } })) << leave.name;
        EXPECT_EQ(std::u16string(ValueText(edit->GetValue())), u"new text") << leave.name;
        EXPECT_FALSE(edit->IsWindowVisible()) << leave.name;
        EXPECT_FALSE(edit->IsActive()) << leave.name;
    }
    EXPECT_EQ(GetFocus(), List()) << "after Enter the keys go back to the tree";
}

TEST_F(PropertyKindsTest, PasswordMasksTheCellAndTheBox)
{
    auto* edit = Add<CPropertyItemEdit>(u"Password");
    edit->SetPassword(TRUE);
    edit->SetValue(TextValue(u"secret"));
    TapValue(edit);
    EXPECT_EQ(edit->SendMessage(EM_GETPASSWORDCHAR), LRESULT(u'*'));
    LeaveEditor();
    // The mask is a matter of display; the stored value stays the plain text.
    EXPECT_EQ(std::u16string(ValueText(edit->GetValue())), u"secret");
}

// The conversions of the edit kind, as a table that runs under any process locale.
struct ConversionResult {
    std::u16string integerText;     // SetValue(-1234) with type integer
    std::u16string floatText;       // SetValue(&1.5f) with type float
    std::vector<PropertyValue> integers;
    std::vector<float> floats;
    // Lets a whole run be compared with another in one step. Exact comparison of the floats is
    // right here, because both runs read the same texts.
    bool operator==(const ConversionResult&) const = default;
};

// Reading stops at the first character that does not fit and skips blanks in front: "12ab" gives
// 12 and "  42" gives 42. Text without a number gives 0, and a number that is too large stops at
// 2147483647, the largest 32-bit integer.
const std::u16string kIntegerTexts[] = { u"12ab", u"", u"-7", u"  42", u"abc", u"99999999999", u"+5x" };
const PropertyValue kIntegers[] = { 12, 0, -7, 42, 0, 2147483647, 5 };
// The order matters: "abc" has no number and leaves the float of the text before it, -0.5, in
// place.
const std::u16string kFloatTexts[] = { u"2.25", u"2.25xyz", u"-0.5", u"abc", u"1e3" };
const float kFloats[] = { 2.25f, 2.25f, -0.5f, -0.5f, 1000.0f };   // "abc" keeps the float

// Sets the type before each value, so it can run again on the same item, as the locale test does.
// It leaves the item with type float.
ConversionResult Convert(CPropertyItemEdit& edit)
{
    ConversionResult result;
    edit.SetValueType(PropertyEditInteger);
    edit.SetValue(-1234);
    result.integerText = edit.GetText();
    for (const std::u16string& text : kIntegerTexts) {
        // Each text goes in while the type is text, and the number is read after the switch, so it
        // is the conversion from text that is tested.
        edit.SetValueType(PropertyEditText);
        edit.SetValue(TextValue(text.c_str()));
        edit.SetValueType(PropertyEditInteger);
        result.integers.push_back(edit.GetValue());
    }
    float number = 1.5f;
    edit.SetValueType(PropertyEditFloat);
    edit.SetValue(FloatValue(&number));
    result.floatText = edit.GetText();
    for (const std::u16string& text : kFloatTexts) {
        edit.SetValueType(PropertyEditText);
        edit.SetValue(TextValue(text.c_str()));
        edit.SetValueType(PropertyEditFloat);
        // The value refers to a float through a pointer, so the number itself is copied out before
        // the next round changes the item.
        result.floats.push_back(*ValueFloat(edit.GetValue()));
    }
    return result;
}

TEST_F(PropertyKindsTest, EditNumbersReadTheLeadingNumberOfTheText)
{
    auto* edit = Add<CPropertyItemEdit>(u"Priority");
    const ConversionResult result = Convert(*edit);
    EXPECT_EQ(result.integerText, u"-1234");
    // A float is written with six decimals, so 1.5 becomes 1.500000.
    EXPECT_EQ(result.floatText, u"1.500000");
    EXPECT_EQ(result.integers, std::vector<PropertyValue>(std::begin(kIntegers), std::end(kIntegers)));
    EXPECT_EQ(result.floats, std::vector<float>(std::begin(kFloats), std::end(kFloats)));

    edit->SetValueType(7);
    EXPECT_EQ(edit->GetValueType(), PropertyEditText) << "an unknown type is text";
    edit->SetValue(TextValue(u"kept"));
    // A null text leaves the earlier one in place rather than clearing it.
    edit->SetValue(TextValue(nullptr));
    EXPECT_EQ(edit->GetText(), u"kept");
    // Changing the type does not rewrite the text by itself, which is why "kept" can still be
    // expected after the null float.
    edit->SetValueType(PropertyEditFloat);
    edit->SetValue(FloatValue(nullptr));
    EXPECT_EQ(edit->GetText(), u"kept") << "a null float is ignored";
}

// Switches the process to a German locale (decimal comma) for a scope. When the system has
// none, one is compiled from the system's locale sources into a temporary folder.
class GermanLocale final {
public:
    GermanLocale()
    {
        // Copied into a string, because a later setlocale call may overwrite the text it returns.
        m_previous = std::setlocale(LC_ALL, nullptr);
        // setlocale gives null and changes nothing when the locale is not available.
        if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
            return;
        const std::string command = "localedef -i de_DE -f UTF-8 '" + m_folder.File("de_DE.UTF-8")
            + "' >/dev/null 2>&1";
        // If the locale cannot be compiled, the process keeps its old one and Active() says so.
        if (std::system(command.c_str()) != 0)
            return;
        // The C library looks in LOCPATH for compiled locales, so it has to be set before the
        // second try.
        m_path.emplace("LOCPATH", m_folder.Path().c_str());
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    // The old locale comes back first; then the members go in reverse order, the environment
    // variable before the folder it points to.
    ~GermanLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    // A copy would restore the locale a second time, at the end of its own scope.
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;
    bool Active() const
    {
        // Asks the C library for the locale in force, which covers both ways the constructor can
        // succeed. The numeric category is the one that decides the decimal mark.
        const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
        return numeric && std::string(numeric).starts_with("de_DE");
    }

private:
    std::string m_previous;
    TemporaryFolder m_folder;
    std::optional<ScopedEnvironment> m_path;
};

TEST_F(PropertyKindsTest, NumbersConvertTheSameUnderAGermanLocale)
{
    auto* edit = Add<CPropertyItemEdit>(u"Priority");
    // The reference run has to come before the locale is switched.
    const ConversionResult inC = Convert(*edit);
    GermanLocale german;
    if (!german.Active())
        GTEST_SKIP() << "no German locale on this system";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
    // Without this check, a German locale that still wrote a point would let the comparison pass
    // without proving anything.
    ASSERT_STREQ(buffer, "1,5") << "the process locale really writes a decimal comma";
    EXPECT_EQ(Convert(*edit), inC);
    EXPECT_EQ(CPropertyItemTime::FormatValue(90), u"(on)  01:30");
}

// --- Combo -----------------------------------------------------------------------------------------------------

class ComboKindTest : public PropertyKindsTest {
protected:
    void SetUp() override
    {
        PropertyKindsTest::SetUp();
        m_combo = Add<CPropertyItemCombo>(u"Mark Read After");
        // The item has to be in a tree by now, since the box is created in the tree's list window.
        ASSERT_TRUE(m_combo->CreateComboBox(CBS_DROPDOWNLIST));
        // The first entry names the pair type and the others follow it. CB_ADDSTRING returns the
        // index of the new entry, which is then given its data. Index and data differ for the last
        // one: entry 2 holds 5.
        for (auto [text, data] : { std::pair { u"never mark read", 0 }, { u"1 second", 1 }, { u"5 seconds", 5 } })
            m_combo->SendMessage(CB_SETITEMDATA, WPARAM(m_combo->SendMessage(CB_ADDSTRING, 0, TextValue(text))), data);
    }
    // What the combo box tells its parent when the user picks an entry.
    void Choose(int index)
    {
        // CB_SETCURSEL does not notify the parent, so the WM_COMMAND that a user's choice would
        // cause is sent by hand.
        m_combo->SendMessage(CB_SETCURSEL, WPARAM(index));
        SendMessage(List(), WM_COMMAND, MAKEWPARAM(WORD(m_combo->GetId()), CBN_SELENDOK), LPARAM(m_combo->m_hWnd));
    }

    CPropertyItemCombo* m_combo = nullptr;
};

TEST_F(ComboKindTest, CommitStoresTheChosenEntrysDataOrZero)
{
    struct Case {
        const char* name;
        PropertyValue value;
        int choose;             // -1: leave by focus loss without choosing
        PropertyValue stored;
        int shownEntry;         // selection when opened
    };
    // The value is entry data, not an index: 5 is shown as entry 2. 7 belongs to no entry, so the
    // box shows -1, and leaving it stores 0 although nothing was chosen. Choosing index 1 stores
    // its data, 1.
    const Case cases[] = {
        { "value of an entry, left as it is", 5, -1, 5, 2 },
        { "value of no entry, left as it is", 7, -1, 0, -1 },
        { "an entry chosen", 0, 1, 1, 0 },
        { "the first entry chosen", 5, 0, 0, 2 },
    };
    for (const Case& test : cases) {
        m_combo->SetValue(test.value);
        EXPECT_EQ(m_combo->SendMessage(CB_GETCURSEL), test.shownEntry) << test.name;
        EXPECT_EQ(m_combo->GetValue(), test.value) << test.name << ": the value is kept until a commit";
        TapValue(m_combo);
        EXPECT_TRUE(m_combo->IsWindowVisible()) << test.name;
        EXPECT_EQ(GetFocus(), m_combo->m_hWnd) << test.name;
        m_script.clear();
        if (test.choose >= 0)
            Choose(test.choose);
        else
            LeaveEditor();
        // After a choice the editor is already closed, and this further focus change must not add
        // a second note.
        LeaveEditor();
        EXPECT_EQ(m_script, (Script { { TreeNotifyValueChanged, m_combo->GetId() } })) << test.name;
        EXPECT_EQ(m_combo->GetValue(), test.stored) << test.name;
        EXPECT_FALSE(m_combo->IsWindowVisible()) << test.name;
    }
}

TEST_F(ComboKindTest, TheBoxOpensOverTheCellWithItsDropHeightAndDropsDown)
{
    m_combo->SetDropHeight(60);
    TapValue(m_combo);
    const RECT cell = m_combo->GetValueRect();
    const RECT placed = ChildRect(m_combo->m_hWnd);
    EXPECT_EQ(placed.left, cell.left);
    EXPECT_EQ(placed.top, cell.top);
    EXPECT_EQ(placed.right - placed.left, cell.right - cell.left + 1);
    // The drop height is added to the cell's own height: a cell 18 high would give a box 78 high.
    EXPECT_EQ(placed.bottom - placed.top, cell.bottom - cell.top + 60);
    EXPECT_TRUE(m_combo->SendMessage(CB_GETDROPPEDSTATE));
    LeaveEditor();
    EXPECT_FALSE(m_combo->SendMessage(CB_GETDROPPEDSTATE)) << "the commit closes the dropped list too";
    EXPECT_EQ(GetDlgCtrlID(m_combo->m_hWnd), int(m_combo->GetId()));
    EXPECT_TRUE(m_combo->GetStyle() & WS_VSCROLL);
}

TEST_F(ComboKindTest, FindItemDataAndTrueFalse)
{
    EXPECT_EQ(m_combo->FindItemData(5), 2);
    EXPECT_EQ(m_combo->FindItemData(6), -1);
    // Creates a new box in place of the first one, so the three entries from SetUp no longer
    // count.
    ASSERT_TRUE(m_combo->CreateTrueFalse());
    EXPECT_EQ(m_combo->SendMessage(CB_GETCOUNT), 2) << "the old box and its entries are gone";
    EXPECT_EQ(m_combo->FindItemData(0), 0) << "sorted: False first";
    EXPECT_EQ(m_combo->FindItemData(1), 1);
    // A value is set and painted first, so the box is emptied while one of its entries is the
    // current value.
    m_combo->SetValue(1);
    Paint();
    m_combo->SendMessage(CB_RESETCONTENT);
    EXPECT_EQ(m_combo->FindItemData(0), -1) << "an empty list finds nothing";

    CPropertyItemCombo loose;
    EXPECT_FALSE(loose.CreateComboBox(CBS_DROPDOWNLIST)) << "an item of no tree has no list window";
    EXPECT_EQ(loose.FindItemData(0), -1);
}

TEST_F(ComboKindTest, AParentThatDeletesTheItemOnTheCommitIsSafe)
{
    TapValue(m_combo);
    // The handler deletes the item in the middle of the item's own commit, so after the
    // notification the commit code must not touch the item again.
    m_onNotify = [this](LPARAM lParam) {
        const auto* notify = reinterpret_cast<const PropertyTreeNotify*>(lParam);
        if (notify->hdr.code == TreeNotifyValueChanged)
            m_tree.DeleteItem(notify->item);
    };
    Choose(1);
    // The pointer no longer refers to a live item; it serves as an address to look up and must not
    // be followed.
    EXPECT_FALSE(m_tree.OwnsItem(m_combo));
    m_onNotify = nullptr;
    LeaveEditor();
}

// --- Time -----------------------------------------------------------------------------------------------------------

TEST_F(PropertyKindsTest, TimeCommitFollowsThePickersBox)
{
    enum class Box { AsOpened, SwitchedOn, SwitchedOff };
    struct Case {
        int value;
        Box box;
        int stored;
        LRESULT openedState;
    };
    // The size of the value is the time in minutes after midnight and its sign is the box: 90 is
    // 01:30 switched on, -90 is 01:30 switched off. 0 has no sign, so midnight is opened as off
    // and stores 0 whichever way the box is set.
    const Case cases[] = {
        { 0, Box::AsOpened, 0, GDT_NONE },
        { 90, Box::AsOpened, 90, GDT_VALID },
        { -90, Box::AsOpened, -90, GDT_NONE },
        { 0, Box::SwitchedOn, 0, GDT_NONE },
        { 90, Box::SwitchedOff, -90, GDT_VALID },
        { -90, Box::SwitchedOff, -90, GDT_NONE },
        { -90, Box::SwitchedOn, 90, GDT_NONE },
        { 0, Box::SwitchedOff, 0, GDT_NONE },
    };
    auto* time = Add<CPropertyItemTime>(u"schedule at*");
    for (const Case& test : cases) {
        const std::string name = std::to_string(test.value) + " box " + std::to_string(int(test.box));
        time->SetValue(test.value);
        TapValue(time);
        ASSERT_TRUE(time->m_hWnd);
        EXPECT_EQ(GetFocus(), time->m_hWnd) << name;
        SYSTEMTIME shown {};
        // The picker fills in the time even when it answers GDT_NONE, so a switched-off item still
        // shows its time and can be switched on again without losing it.
        EXPECT_EQ(time->SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)), test.openedState) << name;
        EXPECT_EQ(shown.wHour * 60 + shown.wMinute, std::abs(test.value)) << name;
        if (test.box == Box::SwitchedOn)
            time->SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&shown));
        else if (test.box == Box::SwitchedOff)
            time->SendMessage(DTM_SETSYSTEMTIME, GDT_NONE, 0);
        m_script.clear();
        LeaveEditor();
        // A count is enough here, and leaving counts as a commit even if the box was not touched.
        EXPECT_EQ(ValueChangedCount(), 1) << name;
        EXPECT_EQ(time->GetValue(), test.stored) << name;
        EXPECT_FALSE(time->IsWindowVisible()) << name;
    }
    EXPECT_TRUE(time->GetStyle() & DTS_SHOWNONE);
    EXPECT_TRUE(time->GetStyle() & WS_BORDER);
}

TEST_F(PropertyKindsTest, TimeTakesTheTimeSetInThePicker)
{
    auto* time = Add<CPropertyItemTime>(u"schedule at*");
    // Starts switched off, to show that setting a time in the picker switches the item on as well.
    time->SetValue(-90);
    TapValue(time);
    SYSTEMTIME chosen {};
    // SYSTEMTIME needs a real date to be valid, but just the hour and the minute go into the
    // value: 23 * 60 + 45 is 1425.
    chosen.wYear = 2001;
    chosen.wMonth = 1;
    chosen.wDay = 1;
    chosen.wHour = 23;
    chosen.wMinute = 45;
    time->SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&chosen));
    LeaveEditor();
    EXPECT_EQ(time->GetValue(), 23 * 60 + 45);
}

TEST(PropertyTimeText, OnAndOffTextsKeepTheTime)
{
    // "(on)" is followed by two blanks and "(off)" by one, so the times start at the same
    // character. -1439 is 23:59, the last minute of a day, switched off.
    EXPECT_EQ(CPropertyItemTime::FormatValue(0), u"(off) 00:00");
    EXPECT_EQ(CPropertyItemTime::FormatValue(90), u"(on)  01:30");
    EXPECT_EQ(CPropertyItemTime::FormatValue(-90), u"(off) 01:30");
    EXPECT_EQ(CPropertyItemTime::FormatValue(1), u"(on)  00:01");
    EXPECT_EQ(CPropertyItemTime::FormatValue(-1439), u"(off) 23:59");
}

// --- Colour ------------------------------------------------------------------------------------------------------------

class ColourKindTest : public PropertyKindsTest {
protected:
    void SetUp() override
    {
        PropertyKindsTest::SetUp();
        m_colour = Add<CPropertyItemColor>(u"Link");
        m_colour->SetValue(RGB(1, 2, 3));
    }
    static POINT Centre(const RECT& rect) { return POINT { (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 }; }
    // Sends the press without a release: the palette acts when the pen goes down.
    void Tap(POINT point) { m_colour->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(point.x, point.y)); }
    void Move(POINT point) { m_colour->SendMessage(WM_MOUSEMOVE, 0, MakePointParam(point.x, point.y)); }

    CPropertyItemColor* m_colour = nullptr;
};

TEST_F(ColourKindTest, PaletteOpensLeftOfTheCellWithTheFocus)
{
    TapValue(m_colour);
    ASSERT_TRUE(m_colour->m_hWnd);
    EXPECT_TRUE(m_colour->IsWindowVisible());
    EXPECT_EQ(GetFocus(), m_colour->m_hWnd);
    // A pop-up is not placed inside the list window, so both rectangles are compared in screen
    // coordinates.
    const RECT palette = m_colour->GetWindowRect();
    const RECT cell = ScreenCell(m_colour);
    EXPECT_EQ(palette.left, cell.left - 50);
    EXPECT_EQ(palette.top, cell.top);
    EXPECT_EQ(palette.right - palette.left, 151);
    EXPECT_EQ(palette.bottom - palette.top, 120);
    EXPECT_TRUE(m_colour->GetStyle() & WS_POPUP);
}

TEST_F(ColourKindTest, CommitsOnceForASwatchCancelOrFocusLossAndNotForATapElsewhere)
{
    struct Case {
        const char* name;
        std::function<void()> leave;
        COLORREF stored;
    };
    // The second case taps one pixel to the left of the swatch's rectangle and still gets its
    // colour, so the area that takes a tap is larger than the rectangle. Cancel, focus loss and
    // close keep the old colour but still report a change.
    const Case cases[] = {
        { "swatch 13", [this] { Tap(Centre(CPropertyItemColor::SwatchRect(13))); }, RGB(0, 0, 255) },
        { "swatch 39, on its edge", [this] { Tap(POINT { CPropertyItemColor::SwatchRect(39).left - 1, 80 }); },
            RGB(255, 255, 255) },
        { "Cancel", [this] { Tap(Centre(CPropertyItemColor::CancelRect())); }, RGB(1, 2, 3) },
        { "focus loss", [this] { LeaveEditor(); }, RGB(1, 2, 3) },
        { "close", [this] { m_colour->SendMessage(WM_CLOSE); }, RGB(1, 2, 3) },
    };
    for (const Case& test : cases) {
        m_colour->SetValue(RGB(1, 2, 3));
        TapValue(m_colour);
        m_script.clear();
        // Both points lie inside the palette, yet on neither a swatch nor Cancel, so it has to
        // stay open and silent.
        Tap(POINT { 145, 110 });
        Tap(POINT { 20, 100 });
        EXPECT_TRUE(m_colour->IsWindowVisible()) << test.name << ": a tap beside the swatches does nothing";
        EXPECT_TRUE(m_script.empty()) << test.name;
        test.leave();
        // For the cases that have closed the palette already, this checks that the focus change
        // does not commit again.
        LeaveEditor();
        EXPECT_EQ(m_script, (Script { { TreeNotifyValueChanged, m_colour->GetId() } })) << test.name;
        EXPECT_EQ(COLORREF(m_colour->GetValue()), test.stored) << test.name;
        EXPECT_FALSE(m_colour->IsWindowVisible()) << test.name;
    }
}

TEST_F(ColourKindTest, ThePenLightsTheSwatchAndCancelUnderIt)
{
    TapValue(m_colour);
    Move(Centre(CPropertyItemColor::SwatchRect(9)));
    EXPECT_EQ(m_colour->GetHoveredSwatch(), 9);
    EXPECT_FALSE(m_colour->IsPenOverCancel());
    // Moving on to Cancel must also put out the swatch, so that one of them at most is lit.
    Move(Centre(CPropertyItemColor::CancelRect()));
    EXPECT_EQ(m_colour->GetHoveredSwatch(), -1);
    EXPECT_TRUE(m_colour->IsPenOverCancel());
    Move(Centre(CPropertyItemColor::SwatchRect(9)));
    // Paints what the last move left invalid, before the picture and the pixels are read.
    UpdateWindow(m_colour->m_hWnd);
    SavePicture(m_colour->m_hWnd, "property-colour-palette");
    for (int index : { 0, 9, 21, 39 }) {
        const POINT centre = Centre(CPropertyItemColor::SwatchRect(index));
        EXPECT_EQ(GetWindowPixel(m_colour->m_hWnd, centre.x, centre.y), CPropertyItemColor::Palette[std::size_t(index)])
            << index;
    }
    const RECT hovered = CPropertyItemColor::SwatchRect(9);
    const RECT plain = CPropertyItemColor::SwatchRect(10);
    // Two pixels outside the corner lies the frame, where a sunken and a raised edge differ in
    // colour; inside, the two swatches differ anyway and would prove nothing.
    EXPECT_NE(GetWindowPixel(m_colour->m_hWnd, hovered.left - 2, hovered.top - 2),
        GetWindowPixel(m_colour->m_hWnd, plain.left - 2, plain.top - 2))
        << "the hovered swatch is sunken, the others raised";
    EXPECT_EQ(CPropertyItemColor::Palette[9], RGB(255, 104, 32));
    LeaveEditor();
}

// --- Check -----------------------------------------------------------------------------------------------------------------

TEST_F(PropertyKindsTest, CheckFlipsAndCommitsOnEveryActivation)
{
    auto* check = Add<CPropertyItemCheck>(u"Show Images");
    check->SetValue(TRUE);
    TapValue(check);
    EXPECT_EQ(check->GetValue(), FALSE);
    EXPECT_FALSE(check->IsWindowVisible()) << "the commit hides the pop-up at once";
    EXPECT_EQ(GetFocus(), List());
    // The count of 2 further down shows that this focus change added no commit to those of the two
    // taps.
    LeaveEditor();
    TapValue(check);
    EXPECT_EQ(check->GetValue(), TRUE) << "two taps give the first value back";
    EXPECT_EQ(ValueChangedCount(), 2);
    // The value is reduced to a truth value: 5 comes back as TRUE.
    check->SetValue(5);
    EXPECT_EQ(check->GetValue(), TRUE);
}

// --- List ------------------------------------------------------------------------------------------------------------------

class ListKindTest : public PropertyKindsTest {
protected:
    void SetUp() override
    {
        PropertyKindsTest::SetUp();
        m_list = Add<CPropertyItemList>(u"View List");
        ASSERT_TRUE(m_list->CreateListBox(LBS_MULTIPLESEL));
        // The data runs from 6 to 8 while the indexes run from 0 to 2, so a test cannot mistake
        // one for the other.
        for (auto [text, data] : { std::pair { u"Sports", 6 }, { u"Science", 7 }, { u"Weather", 8 } })
            m_list->SendMessage(LB_SETITEMDATA, WPARAM(m_list->SendMessage(LB_ADDSTRING, 0, TextValue(text))), data);
    }
    CPropertyItemList* m_list = nullptr;
};

TEST_F(ListKindTest, OpensAboveTheRowAndCommitsOnFocusLossOnly)
{
    m_list->SetListHeight(60);
    TapValue(m_list);
    const RECT cell = m_list->GetValueRect();
    const RECT placed = ChildRect(m_list->m_hWnd);
    // The box is wider than the cell on the left by 40 and reaches 60 above it, with its lower
    // edge 2 below the row. Its height is thus the list height plus the height of the cell.
    EXPECT_EQ(placed.left, cell.left - 40);
    EXPECT_EQ(placed.top, cell.top + 2 - 60);
    EXPECT_EQ(placed.right, cell.right - 4);
    EXPECT_EQ(placed.bottom, cell.bottom + 2);
    EXPECT_EQ(GetFocus(), m_list->m_hWnd);
    m_script.clear();
    m_list->SendMessage(LB_SETCURSEL, 1);
    // Selecting by message does not notify the parent, so the note that a tap on an entry would
    // cause is sent here.
    SendMessage(List(), WM_COMMAND, MAKEWPARAM(WORD(m_list->GetId()), LBN_SELCHANGE), LPARAM(m_list->m_hWnd));
    EXPECT_TRUE(m_script.empty()) << "a change of selection alone does not commit";
    LeaveEditor();
    EXPECT_EQ(m_script, (Script { { TreeNotifyValueChanged, m_list->GetId() } }));
    EXPECT_EQ(m_list->GetValue(), 7);

    // An index of -1 applies to the whole list, so this clears each entry.
    m_list->SendMessage(LB_SETSEL, FALSE, -1);
    TapValue(m_list);
    LeaveEditor();
    EXPECT_EQ(m_list->GetValue(), 0) << "no entry chosen stores 0";
}

TEST_F(ListKindTest, RefreshesKeepTheHostsMultipleSelection)
{
    m_list->SendMessage(LB_SETSEL, TRUE, 0);
    m_list->SendMessage(LB_SETSEL, TRUE, 2);
    // 7 is the data of entry 1, which is not selected. In a multiple-selection list the value must
    // not replace the selection of entries 0 and 2 that the host has made.
    m_list->SetValue(7);
    m_tree.RefreshItems();
    // Adding a further item refreshes the tree's windows once more, after the plain refresh above.
    auto* other = Add<CPropertyItemStatic>(u"Other");
    other->SetValue(TextValue(u"x"));
    EXPECT_EQ(m_list->SendMessage(LB_GETSELCOUNT), 2);
    EXPECT_EQ(m_list->SendMessage(LB_GETSEL, 0), 1);
    EXPECT_EQ(m_list->SendMessage(LB_GETSEL, 2), 1);
    EXPECT_EQ(m_list->FindItemData(8), 2);
    EXPECT_EQ(m_list->FindItemData(9), -1);

    auto* single = Add<CPropertyItemList>(u"Single");
    ASSERT_TRUE(single->CreateListBox(0));
    single->SendMessage(LB_SETITEMDATA, WPARAM(single->SendMessage(LB_ADDSTRING, 0, TextValue(u"a"))), 3);
    single->SendMessage(LB_SETITEMDATA, WPARAM(single->SendMessage(LB_ADDSTRING, 0, TextValue(u"b"))), 4);
    single->SetValue(4);
    EXPECT_EQ(single->SendMessage(LB_GETCURSEL), 1) << "a single-selection list shows the value's entry";
}

// --- Static and path --------------------------------------------------------------------------------------------------------

TEST_F(PropertyKindsTest, StaticAndPathIgnoreANullText)
{
    auto* text = Add<CPropertyItemStatic>(u"Title");
    auto* path = Add<CPropertyItemPath>(u"Browser");
    // The casts give the list one element type and send both kinds through the base class.
    for (CPropertyItem* item : { static_cast<CPropertyItem*>(text), static_cast<CPropertyItem*>(path) }) {
        item->SetValue(TextValue(u"/usr/bin/reader"));
        item->SetValue(TextValue(nullptr));
        EXPECT_EQ(std::u16string(ValueText(item->GetValue())), u"/usr/bin/reader");
    }
}

class PathKindTest : public PropertyKindsTest {
protected:
    void SetUp() override
    {
        PropertyKindsTest::SetUp();
        // GTEST_SKIP leaves SetUp and keeps the test body from running, so m_path may stay null.
        // TearDown still runs.
        for (const std::u16string& component : Split(m_folder.Path16(), u'/'))
            if (!component.empty() && component.front() == u'.')
                GTEST_SKIP() << "the temporary folder lies in a hidden folder, which the chooser leaves out";
        CreateDirectory(m_folder.File16("Audio"));
        CreateDirectory(m_folder.File16("Audio/Cache"));
        WriteWholeFile(m_folder.File("reader"), "x");
        m_path = Add<CPropertyItemPath>(u"Browser");
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture, so it has to go before the fixture does.
        SetModalDialogHook(nullptr);
        PropertyKindsTest::TearDown();
    }
    // Runs the chooser that the tap opens with a script; records its title, mode and result.
    void TapAndRun(std::function<void(HWND)> script)
    {
        // Set before the tap, because the tap runs the chooser as a modal dialog and comes back
        // once it is closed.
        SetModalDialogHook([this, script](HWND dialog) {
            // The title is read before the script runs, since the script may close the dialog. The
            // cast gives null if the control is not a caption bar, and the title is then empty.
            auto* caption = dynamic_cast<CCaptionBar*>(CWnd::FromHandle(GetDlgItem(dialog, int(FileChooserCaptionId))));
            m_title = caption ? caption->GetTitle() : u"";
            m_clock.Advance(1000);   // the start path opens on a timer
            PumpMessages();
            RunDialogScript(dialog, script);
            // Ends the dialog if the script has not, as with the empty script of the cancelled
            // case; otherwise the modal loop would go on waiting.
            PostMessage(dialog, WM_COMMAND, FileChooserCommandCancel, 0);
        });
        TapValue(m_path);
    }
    static void Press(HWND dialog, UINT command) { CommandBar_PressButton(CommandBar_Of(dialog), command); }

    TemporaryFolder m_folder;
    CPropertyItemPath* m_path = nullptr;
    std::u16string m_title;
};

TEST_F(PathKindTest, FolderModeStartsAtThePathAndTakesTheChoice)
{
    m_path->m_folderMode = TRUE;
    m_path->SetValue(TextValue(m_folder.File16("Audio/Cache").c_str()));
    TapAndRun([](HWND dialog) { Press(dialog, FileChooserCommandDone); });
    EXPECT_EQ(m_title, u"Select Folder for RSS data");
    EXPECT_EQ(m_path->GetPath(), m_folder.File16("Audio/Cache"));
    // The order is part of the check: the row takes the focus, the item announces that it opens,
    // and the change follows when the chooser has closed.
    EXPECT_EQ(m_script, (Script { { TreeNotifyFocusChanged, m_path->GetId() }, { TreeNotifyActivating, m_path->GetId() },
                            { TreeNotifyValueChanged, m_path->GetId() } }));
}

TEST_F(PathKindTest, FileModeOffersAnyFileAndKeepsThePathWhenCancelled)
{
    m_path->SetValue(TextValue(m_folder.File16("reader").c_str()));
    // An empty script presses nothing, so the queued Cancel closes the chooser.
    TapAndRun([](HWND) {});
    EXPECT_EQ(m_title, u"Select File");
    EXPECT_EQ(m_path->GetPath(), m_folder.File16("reader"));
    EXPECT_EQ(ValueChangedCount(), 1) << "a cancelled chooser still commits";

    m_script.clear();
    TapAndRun([](HWND dialog) { Press(dialog, FileChooserCommandDone); });
    EXPECT_EQ(m_path->GetPath(), m_folder.File16("reader")) << "a file without an extension can be chosen";
    EXPECT_EQ(ValueChangedCount(), 1);
}

// --- Destruction with an open editor -------------------------------------------------------------------------------------

TEST_F(PropertyKindsTest, TheTreeGoesWhileEditorsAreOpen)
{
    auto* edit = Add<CPropertyItemEdit>(u"Name");
    auto* colour = Add<CPropertyItemColor>(u"Link");
    TapValue(colour);
    // This tap takes the focus from the palette, which closes on that, so the edit box is the one
    // still open when the tree goes.
    TapValue(edit);
    EXPECT_TRUE(edit->IsWindowVisible());
    // TearDown calls DestroyWindow again, so the tree has to cope with a second call after its
    // window is gone.
    m_tree.DestroyWindow();
    EXPECT_EQ(m_tree.m_hWnd, 0u);
}

// --- Picture -------------------------------------------------------------------------------------------------------------------

TEST_F(PropertyKindsTest, AGridWithEveryKindDrawsEachValue)
{
    for (BYTE vga : { BYTE(0), BYTE(1) }) {
        SCOPED_TRACE(vga ? "VGA" : "QVGA");
        // Set before the tree is created again, so that the new window and its rows are laid out
        // for this screen kind.
        VgaScreen = vga;
        m_tree.DestroyWindow();
        ASSERT_TRUE(m_tree.Create(WS_CHILD | WS_VISIBLE | PTS_NOTIFY, RECT { 0, 0, 240, 320 }, m_parent, kTreeId));
        auto group = std::make_unique<CPropertyItem>();
        group->SetLabel(u"Every kind");
        m_group = m_tree.InsertItem(std::move(group));
        m_group->Expand(TRUE);

        Add<CPropertyItemStatic>(u"Title")->SetValue(TextValue(u"News & Views"));
        Add<CPropertyItemEdit>(u"RSS Url")->SetValue(TextValue(u"https://example.org/feed.xml"));
        auto* password = Add<CPropertyItemEdit>(u"Password");
        password->SetPassword(TRUE);
        password->SetValue(TextValue(u"secret"));
        auto* priority = Add<CPropertyItemEdit>(u"Priority");
        priority->SetValueType(PropertyEditInteger);
        priority->SetValue(42);
        auto* path = Add<CPropertyItemPath>(u"Browser");
        path->SetValue(TextValue(u"/usr/bin/firefox"));
        auto* on = Add<CPropertyItemCheck>(u"Show Images");
        on->SetValue(TRUE);
        auto* off = Add<CPropertyItemCheck>(u"Auto-Read");
        auto* colour = Add<CPropertyItemColor>(u"Link");
        colour->SetValue(RGB(0, 0, 255));
        auto* combo = Add<CPropertyItemCombo>(u"Date Format");
        ASSERT_TRUE(combo->CreateComboBox(CBS_DROPDOWNLIST));
        combo->SendMessage(CB_SETITEMDATA, WPARAM(combo->SendMessage(CB_ADDSTRING, 0, TextValue(u"GMT"))), 0);
        combo->SendMessage(CB_SETITEMDATA, WPARAM(combo->SendMessage(CB_ADDSTRING, 0, TextValue(u"Local"))), 1);
        combo->SetValue(1);
        Add<CPropertyItemTime>(u"schedule at*")->SetValue(90);
        // 450 minutes is 07:30, and the minus sign shows it as switched off.
        Add<CPropertyItemTime>(u"schedule at*")->SetValue(-450);
        auto* list = Add<CPropertyItemList>(u"View List");
        ASSERT_TRUE(list->CreateListBox(LBS_MULTIPLESEL));
        // Add() has painted each item before its value was set, and the list box came even later,
        // so the tree is laid out and painted once more before the picture is taken.
        m_tree.RefreshWindows();
        Paint();
        SavePicture(m_tree.m_hWnd, vga ? "property-kinds-vga" : "property-kinds");

        auto pixel = [this](int x, int y) { return GetWindowPixel(List(), x, y); };
        auto middle = [&](const CPropertyItem* item) {
            const RECT& cell = item->GetValueRect();
            return pixel((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2 + 1);
        };
        EXPECT_EQ(middle(on), RGB(0, 255, 0)) << "on: green";
        EXPECT_EQ(middle(off), RGB(255, 255, 255)) << "off: white";
        EXPECT_EQ(middle(colour), RGB(0, 0, 255));
        EXPECT_EQ(pixel(path->GetValueRect().right - 6, path->GetValueRect().top + 5), RGB(0xC6, 0xC6, 0xC6))
            << "the path's button";
        // Looks for one pure black pixel, which text leaves in a cell and a plain background does
        // not. The scan starts a row below the top of the cell and stops at the first hit.
        auto inked = [&](const RECT& cell) {
            for (int x = cell.left; x < cell.right; ++x)
                for (int y = cell.top + 1; y < cell.bottom; ++y)
                    if (pixel(x, y) == RGB(0, 0, 0))
                        return true;
            return false;
        };
        EXPECT_TRUE(inked(combo->GetValueRect())) << "the chosen entry's text";
        EXPECT_TRUE(inked(list->GetValueRect())) << "View Items";
        EXPECT_TRUE(inked(priority->GetValueRect()));
    }
}

}  // namespace
