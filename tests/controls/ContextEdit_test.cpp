// The edit box's tap-and-hold menu: which entries are greyed, what each entry does when
// reached through a real hold (which must keep the selection), and a quick tap that stays an
// ordinary tap.

#include "controls/ContextEdit.h"
#include "platform/ui/Shell.h"
#include "tests/controls/ControlTestSupport.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

// Runs a CContextEdit, subclassed onto a real edit control, through its popup menu and compares
// the recorded menu requests with the text, selection and clipboard left afterwards. Most cases
// open the menu by an injected pen, mouse or key gesture; the greying cases call ShowContextMenu
// directly. A responder installed for the test takes the place of the user at the menu, so a
// choice has to be queued before the gesture that opens it. Time is a test clock, which a second
// thread moves on while the window thread is still inside the press.
constexpr UINT kEditId = 1026;
// Client coordinates of the box, inside its 200 by 22 area. Tests that compare it with a menu
// request convert it to screen coordinates first.
constexpr POINT kInBox { 150, 10 };

class ContextEditTest : public ControlTest {
protected:
    void SetUp() override
    {
        // The base runs first because it makes m_parent, which Create passes as the box's parent.
        ControlTest::SetUp();
        SetMenuResponder(&m_menus);
    }
    void TearDown() override
    {
        // The responder is a member of this fixture, so its address is withdrawn before the
        // fixture goes away.
        SetMenuResponder(nullptr);
        // Comes before the base destroys the parent window. It is also reached when a test never
        // attached m_edit, as in the test that deletes its own box.
        m_edit.DestroyWindow();
        ControlTest::TearDown();
    }
    void Create(const std::u16string& text, DWORD style = 0)
    {
        HWND edit = CreateWindowEx(0, WC_EDIT, text, WS_CHILD | WS_VISIBLE | WS_BORDER | style, 10, 10, 200, 22,
            m_parent, kEditId);
        // A failed ASSERT leaves Create but not the test that called it, so the test body still
        // goes on with an unattached m_edit.
        ASSERT_TRUE(m_edit.SubclassWindow(edit));
    }
    // An end of -1 reaches to the end of the text: Select(0, -1) on "Hello world" selects 0 to 11.
    void Select(int start, int end) { m_edit.SendMessage(EM_SETSEL, WPARAM(start), LPARAM(end)); }
    std::pair<DWORD, DWORD> Selection() const
    {
        DWORD start = 0;
        DWORD end = 0;
        m_edit.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return { start, end };
    }
    // Holds the pen on the box as a user would: the clock moves on while the recogniser waits.
    void HoldPen(POINT point) { HoldPen(m_edit.m_hWnd, point); }
    void HoldPen(HWND window, POINT point)
    {
        // The clock moves on until the press has been answered: the recogniser starts its wait
        // when the press reaches it, which on a loaded machine may be after a first step.
        std::atomic<bool> answered = false;
        // The press is injected on this thread and does not return while the recogniser waits, so
        // another thread has to move the clock. Each round takes 30 ms of real time and advances
        // the clock by 500.
        std::thread hand([this, &answered] {
            while (!answered) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                m_clock.Advance(500);
            }
        });
        InjectPen(window, PenAction::Down, point);
        // Set once the press has returned, which stops the clock thread. The join before the pen
        // goes up means the clock stands still by then and that no thread outlives the local flag
        // it reads.
        answered = true;
        hand.join();
        InjectPen(window, PenAction::Up, point);
        PumpMessages();
    }
    static void SetClipboard(const std::optional<std::u16string>& text)
    {
        if (text)
            SetClipboardText(*text);
        else
            EmptyClipboard();
    }

    CContextEdit m_edit;
    // Records each menu request and answers with the queued choices. The tests that queue nothing
    // count on the menu being dismissed.
    ScriptedMenuResponder m_menus;
};

// --- Greying ---------------------------------------------------------------------------------------

struct GreyingCase {
    const char* name;
    std::u16string text;
    int selectionStart;
    // May be -1 for the end of the text; the final check turns that into the text's length.
    int selectionEnd;
    DWORD style;
    bool clipboardHasText;
    // Greyed: Copy, Cut, Paste, Delete, Select All.
    std::vector<bool> greyed;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const GreyingCase& value, std::ostream* out)
{
    *out << value.name;
}

class ContextEditGreyingTest : public ContextEditTest, public ::testing::WithParamInterface<GreyingCase> {};

TEST_P(ContextEditGreyingTest, EntriesAreGreyedByTheBoxAndTheClipboard)
{
    const GreyingCase& given = GetParam();
    Create(given.text, given.style);
    Select(given.selectionStart, given.selectionEnd);
    // The optional type is spelled out because a bare string literal and std::nullopt have no
    // common type for the conditional.
    SetClipboard(given.clipboardHasText ? std::optional<std::u16string>(u"clip") : std::nullopt);

    m_edit.ShowContextMenu();

    auto requests = m_menus.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& entries = requests[0].entries;
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_TRUE(entries[4].separator);
    std::vector<bool> greyed;
    // Index 4 is the separator and is passed over, so the five flags line up with the order given
    // at the greyed field.
    for (std::size_t index : { 0, 1, 2, 3, 5 })
        greyed.push_back(entries[index].grayed);
    EXPECT_EQ(greyed, given.greyed);
    EXPECT_EQ(GetFocus(), m_edit.m_hWnd) << "the box takes the focus before the menu";
    // For "AllSelected" the given range 0 to -1 on 11 characters must read back as (0, 11).
    EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>(DWORD(given.selectionStart), given.selectionEnd < 0
        ? DWORD(given.text.size()) : DWORD(given.selectionEnd)))) << "a dismissed menu changes nothing";
}

// The rows follow from four rules. Copy needs a selection; Cut and Delete need a selection in a
// writable box; Paste needs clipboard text and a writable box; Select All needs text that is not
// yet wholly selected. So "ReadOnlyPartSelected" leaves just Copy and Select All usable.
INSTANTIATE_TEST_SUITE_P(Table, ContextEditGreyingTest,
    ::testing::Values(
        GreyingCase { "EmptyBoxClipboardText", u"", 0, 0, 0, true, { true, true, false, true, true } },
        GreyingCase { "EmptyBoxEmptyClipboard", u"", 0, 0, 0, false, { true, true, true, true, true } },
        GreyingCase { "CaretOnly", u"Hello world", 3, 3, 0, true, { true, true, false, true, false } },
        GreyingCase { "PartSelected", u"Hello world", 6, 11, 0, true, { false, false, false, false, false } },
        GreyingCase { "PartSelectedEmptyClipboard", u"Hello world", 0, 5, 0, false,
            { false, false, true, false, false } },
        GreyingCase { "AllSelected", u"Hello world", 0, -1, 0, true, { false, false, false, false, true } },
        GreyingCase { "ReadOnlyPartSelected", u"Fixed text", 0, 5, ES_READONLY, true,
            { false, true, true, true, false } },
        GreyingCase { "ReadOnlyAllSelected", u"Fixed text", 0, -1, ES_READONLY, true,
            { false, true, true, true, true } },
        GreyingCase { "ReadOnlyCaretOnly", u"Fixed text", 2, 2, ES_READONLY, true, { true, true, true, true, false } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContextEditTest, EntriesHaveTheirTextsAndCommandsInOrder)
{
    Create(u"Hello");
    m_edit.ShowContextMenu();
    auto requests = m_menus.Requests();
    ASSERT_EQ(requests.size(), 1u);
    std::vector<std::pair<UINT, std::u16string>> entries;
    for (const auto& entry : requests[0].entries)
        entries.emplace_back(entry.id, entry.text);
    // Copy stands before Cut although its number is the higher one, so the order cannot be derived
    // from the ids. The separator shows up as id 0 with an empty text.
    EXPECT_EQ(entries, (std::vector<std::pair<UINT, std::u16string>> { { 0x301, u"&Copy" }, { 0x300, u"Cu&t" },
                           { 0x302, u"&Paste" }, { 0x303, u"&Delete" }, { 0, u"" }, { 0x7400, u"Select &All" } }));
}

// --- A hold and the chosen command ----------------------------------------------------------------

struct CommandCase {
    const char* name;
    // The entry's text as the menu holds it, ampersand included. The "Dismissed" row stands for
    // closing the menu without a choice.
    std::u16string choice;
    std::u16string text;
    // What the clipboard holds after the command; it starts as "news" in every row.
    std::u16string clipboard;
    std::pair<DWORD, DWORD> selection;
};

void PrintTo(const CommandCase& value, std::ostream* out)
{
    *out << value.name;
}

class ContextEditCommandTest : public ContextEditTest, public ::testing::WithParamInterface<CommandCase> {};

// "world" is selected in "Hello world" and the clipboard holds "news" when the pen is held.
TEST_P(ContextEditCommandTest, HoldKeepsTheSelectionAndTheChosenEntryActsOnIt)
{
    Create(u"Hello world");
    Select(6, 11);
    SetClipboardText(u"news");
    m_menus.QueueChoices({ GetParam().choice });

    HoldPen(kInBox);

    auto requests = m_menus.Requests();
    ASSERT_EQ(requests.size(), 1u) << "the hold opened the menu";
    POINT pen = kInBox;
    ClientToScreen(m_edit.m_hWnd, &pen);
    EXPECT_EQ(requests[0].point.x, pen.x) << "the menu opens at the pen";
    EXPECT_EQ(requests[0].point.y, pen.y);
    EXPECT_EQ(m_edit.GetWindowText(), GetParam().text);
    EXPECT_EQ(GetClipboardText().value_or(u""), GetParam().clipboard);
    EXPECT_EQ(Selection(), GetParam().selection);
}

// Paste puts the 4 characters of "news" over positions 6 to 11, so the caret ends at 6 + 4 = 10.
// Cut and Delete leave it at 6, where the selection began. The clipboard changes for Copy and Cut
// alone.
INSTANTIATE_TEST_SUITE_P(Table, ContextEditCommandTest,
    ::testing::Values(
        CommandCase { "Copy", u"&Copy", u"Hello world", u"world", { 6, 11 } },
        CommandCase { "Cut", u"Cu&t", u"Hello ", u"world", { 6, 6 } },
        CommandCase { "Paste", u"&Paste", u"Hello news", u"news", { 10, 10 } },
        CommandCase { "Delete", u"&Delete", u"Hello ", u"news", { 6, 6 } },
        CommandCase { "SelectAll", u"Select &All", u"Hello world", u"news", { 0, 11 } },
        CommandCase { "Dismissed", u"", u"Hello world", u"news", { 6, 11 } }),
    [](const auto& info) { return std::string(info.param.name); });

// The desktop's gestures for the same menu: a right-click at the pointer, the Menu key and
// Shift+F10 at the caret. Each keeps the selection the menu acts on.
TEST_F(ContextEditTest, ARightClickOpensTheMenuAtOnceAtThePointer)
{
    Create(u"Hello world");
    Select(6, 11);
    // Copy makes the result visible: the clipboard goes from "news" to "world" if the click kept
    // the selection.
    m_menus.QueueChoices({ u"&Copy" });
    SetClipboardText(u"news");

    InjectRightClick(m_edit.m_hWnd, kInBox);
    PumpMessages();

    auto requests = m_menus.Requests();
    ASSERT_EQ(requests.size(), 1u) << "no time passed, yet the menu came";
    POINT pen = kInBox;
    ClientToScreen(m_edit.m_hWnd, &pen);
    EXPECT_EQ(requests[0].point.x, pen.x);
    EXPECT_EQ(requests[0].point.y, pen.y);
    EXPECT_EQ(GetClipboardText().value_or(u""), u"world");
    EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD> { 6, 11 }));
}

TEST_F(ContextEditTest, TheMenuKeysOpenTheMenuAtTheCaret)
{
    Create(u"Hello world");
    // VK_F1 + 9 is F10, which together with the shift modifier gives Shift+F10.
    const std::pair<UINT, UINT> keys[] = { { VK_APPS, 0 }, { VK_F1 + 9, MOD_SHIFT } };
    for (const auto& [key, modifiers] : keys) {
        // Selected afresh in each round, so the second key does not depend on what the first one
        // left.
        Select(0, 5);
        m_edit.SetFocus();
        InjectKey(m_edit.m_hWnd, key, modifiers);
        PumpMessages();
        EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD> { 0, 5 })) << key;
    }
    auto requests = m_menus.Requests();
    ASSERT_EQ(requests.size(), 2u);
    RECT box;
    GetWindowRect(m_edit.m_hWnd, &box);
    // The caret's exact place depends on the font, so the points are merely held to the box. The
    // lower edge itself is allowed, which admits a menu hanging from the bottom of the box.
    for (const MenuRequest& request : requests) {
        EXPECT_GE(request.point.x, box.left);
        EXPECT_LT(request.point.x, box.right);
        EXPECT_GE(request.point.y, box.top);
        EXPECT_LE(request.point.y, box.bottom);
    }
}

TEST_F(ContextEditTest, QuickTapPlacesTheCaretAndShowsNoMenu)
{
    Create(u"Hello world");
    // With everything selected, a tap that did nothing would leave start and end apart and fail
    // the check below.
    Select(0, -1);
    // The pen is lifted on the window thread while the recogniser waits.
    m_windows.On(WM_APP + 1, [this](HWND, WPARAM, LPARAM) {
        InjectPen(m_edit.m_hWnd, PenAction::Up, kInBox);
        return LRESULT(0);
    });
    // The press keeps the window thread busy, so the lift is posted from here and handled while
    // the recogniser waits. The test clock is not advanced, so the press does not grow into a
    // hold.
    std::thread hand([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        PostMessage(m_parent, WM_APP + 1, 0, 0);
    });
    InjectPen(m_edit.m_hWnd, PenAction::Down, kInBox);
    hand.join();
    PumpMessages();

    EXPECT_TRUE(m_menus.Requests().empty());
    auto [start, end] = Selection();
    EXPECT_EQ(start, end) << "the tap put the caret into the text";
    EXPECT_GT(start, 0u);
}

// The owner deletes the box while its menu is open (a window closed by a posted message, say);
// the entry chosen afterwards must not reach the deleted object.
class DeletingMenuResponder final : public MenuResponder {
public:
    UINT Choose(const MenuRequest&) override
    {
        // Destroys the box while its own menu call is still running further up the stack.
        box.reset();
        // A real command is returned, so code that went on to use the box would have something to
        // carry out.
        return ContextEditCommandSelectAll;
    }
    std::unique_ptr<CContextEdit> box;
};

TEST_F(ContextEditTest, ABoxDeletedWhileItsMenuIsOpenIsLeftAlone)
{
    // Create is not used here: it attaches the fixture's member, while this box must be owned by a
    // pointer that the responder can reset.
    HWND edit = CreateWindowEx(0, WC_EDIT, u"feed", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 22, m_parent,
        kEditId);
    DeletingMenuResponder responder;
    responder.box = std::make_unique<CContextEdit>();
    ASSERT_TRUE(responder.box->SubclassWindow(edit));
    SetMenuResponder(&responder);
    // The plain window handle is passed because the box object no longer exists when the pen is
    // lifted.
    HoldPen(edit, kInBox);
    SetMenuResponder(&m_menus);
    EXPECT_EQ(responder.box, nullptr) << "the menu was shown";
    EXPECT_FALSE(IsWindow(edit));
}

} // namespace
