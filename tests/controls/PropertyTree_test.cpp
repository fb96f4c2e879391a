// The property tree as a grid and as a list: notification scripts with their vetoes, the row
// list after deletions, scrolling, the splitter, and what it paints.

#include "controls/PropertyTree.h"
#include "platform/core/Strings.h"
#include "tests/controls/ControlTestSupport.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The tree's control id, which comes back as wParam of the WM_NOTIFY messages the parent gets.
constexpr UINT kTreeId = 7;
// In a tree 240 pixels wide the splitter stands between these two columns, so a press at the first
// hits a label and one at the second a value.
constexpr int kLabelX = 60;
constexpr int kValueX = 180;
// Posted to the parent window by Hold, to run an action on the window's own thread while a press
// is still going on.
constexpr UINT kDeleteRows = WM_USER + 5;

// Counts the calls the tree makes on a row. The overrides do nothing else, so no edit control gets
// in the way of the scripts.
class RecordingItem final : public CPropertyItem {
public:
    void OnActivate() override { ++activations; }
    void OnCommit() override { ++commits; }
    void OnRefresh() override { ++refreshes; }
    int activations = 0;
    int commits = 0;
    int refreshes = 0;
};

class PropertyTreeTest : public ControlTest {
protected:
    // The tree goes before the base fixture is taken down, so its items are destroyed while the
    // fixture's windows and script still exist.
    void TearDown() override
    {
        m_tree.DestroyWindow();
        ControlTest::TearDown();
    }
    // The mode is set after the window exists but before an item is inserted, so the rows of a
    // test belong to one mode from the start.
    void Create(BOOL listMode, DWORD style = WS_CHILD | WS_VISIBLE | PTS_NOTIFY, int width = 240)
    {
        ASSERT_TRUE(m_tree.Create(style, RECT { 0, 0, width, 300 }, m_parent, kTreeId));
        m_tree.m_listMode = listMode;
    }
    // Without a parent argument the item becomes a child of the root, which makes it a group in
    // grid mode and a plain row in list mode. The insertion is reported to the parent, so fixtures
    // clear the script afterwards.
    CPropertyItem* AddGroup(const std::u16string& label)
    {
        auto item = std::make_unique<CPropertyItem>();
        item->SetLabel(label);
        return m_tree.InsertItem(std::move(item));
    }
    RecordingItem* AddRow(CPropertyItem* parent, const std::u16string& label, int index = -1)
    {
        auto item = std::make_unique<RecordingItem>();
        item->SetLabel(label);
        return m_tree.InsertItem(std::move(item), parent, index);
    }
    HWND List() { return m_tree.GetListWindow().m_hWnd; }
    // A point on the row in list-window coordinates, at column x.
    POINT At(const CPropertyItem* item, int x) const
    {
        // Content coordinates less the scroll origin give window coordinates. The second row of 21
        // pixels starts at 21, so its point is at 21 + 10 = 31, or at 10 once the list is scrolled
        // by 21. A point is good until rows open, close or scroll, which is why tests compute it
        // at the moment of the press.
        return POINT { x, item->GetLocation().y - m_tree.GetScrollOrigin() + m_tree.GetRowHeight() / 2 };
    }
    // Centre of a rectangle of content coordinates, in list-window coordinates.
    POINT Centre(const RECT& rect) const
    {
        return POINT { (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 - m_tree.GetScrollOrigin() };
    }
    // A press and release made by code: never held, never a double tap.
    void Press(POINT point)
    {
        m_clock.Advance(1000);
        // SendMessage returns when the list has handled the message, so the script is complete
        // once Press returns.
        SendMessage(List(), WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(point.x, point.y));
        SendMessage(List(), WM_LBUTTONUP, 0, MakePointParam(point.x, point.y));
    }
    // Sends the double-click message alone, without the first tap that a real pen would make, so
    // the script shows what this one message causes.
    void DoubleTap(POINT point)
    {
        SendMessage(List(), WM_LBUTTONDBLCLK, MK_LBUTTON, MakePointParam(point.x, point.y));
    }
    void Key(UINT key) { InjectKey(List(), key); }
    void Paint()
    {
        InvalidateRect(List(), nullptr, FALSE);
        UpdateWindow(List());
    }

    CPropertyTree m_tree;
};

// --- Grid mode ------------------------------------------------------------------------------------

// Two groups: General (1) with Name (2) and Size (3), Display (4) with Colour (5).
class PropertyGridTest : public PropertyTreeTest {
protected:
    // Ids follow the order of insertion, which is where the numbers in the expected scripts come
    // from. Both groups start closed, and the reports of the five insertions are dropped.
    void Build(DWORD style = WS_CHILD | WS_VISIBLE | PTS_NOTIFY)
    {
        Create(FALSE, style);
        m_general = AddGroup(u"General");
        m_name = AddRow(m_general, u"Name");
        m_size = AddRow(m_general, u"Size");
        m_display = AddGroup(u"Display");
        m_colour = AddRow(m_display, u"Colour");
        m_script.clear();
    }
    // Opens the group by a call instead of a tap, so the focus stays where it was. The refresh
    // comes before tests take points and rectangles from the rows, and the script starts empty
    // again.
    void OpenGeneral()
    {
        m_general->Expand(TRUE);
        m_tree.RefreshWindows();
        m_script.clear();
    }

    // Borrowed from the tree, which owns the items. After a deletion they may be compared with
    // what the tree returns, but not followed.
    CPropertyItem* m_general = nullptr;
    RecordingItem* m_name = nullptr;
    RecordingItem* m_size = nullptr;
    CPropertyItem* m_display = nullptr;
    RecordingItem* m_colour = nullptr;
};

// Numbers run over groups and rows alike: General 1, Name 2, Display 3. An empty unique_ptr is
// refused with a null result.
TEST_F(PropertyGridTest, InsertedItemsAreNumberedAndReported)
{
    Create(FALSE);
    CPropertyItem* general = AddGroup(u"General");
    AddRow(general, u"Name");
    AddGroup(u"Display");
    EXPECT_EQ(m_script, (Script { { TreeNotifyInserted, 1 }, { TreeNotifyInserted, 2 }, { TreeNotifyInserted, 3 } }));
    m_tree.DeleteAllItems();
    EXPECT_EQ(m_tree.GetRootItem()->GetFirstChild(), nullptr);
    EXPECT_EQ(AddGroup(u"Again")->GetId(), 1u) << "DeleteAllItems starts the ids again";
    EXPECT_EQ(m_tree.InsertItem(std::unique_ptr<CPropertyItem>()), nullptr);
}

// The pane takes 50 of the tree's 300 pixels and the list ends where the pane begins, which leaves
// it the 250 pixels that the paging and scrolling tests count with. Hiding the pane gives the list
// the whole height.
TEST_F(PropertyGridTest, TheTreeIsMadeOfAListWindowAndADescriptionPane)
{
    Create(FALSE);
    EXPECT_EQ(GetWindowText(List()), u"PropTreeList");
    EXPECT_EQ(GetDlgCtrlID(List()), 100);
    EXPECT_EQ(GetDlgCtrlID(m_tree.GetInfoWindow().m_hWnd), 65535);
    EXPECT_TRUE(GetWindowLong(List(), GWL_STYLE) & WS_VSCROLL);
    const RECT pane = m_tree.GetInfoWindow().GetWindowRect();
    EXPECT_EQ(pane.bottom - pane.top, 50);
    EXPECT_EQ(m_tree.GetListWindow().GetWindowRect().bottom, pane.top);
    m_tree.ShowDescription(FALSE);
    const RECT list = m_tree.GetListWindow().GetWindowRect();
    EXPECT_EQ(list.bottom - list.top, 300);
}

// SendNotify filters before it sends: codes it does not pass on, and an Open without an item,
// return 0 and leave no trace in the script.
TEST_F(PropertyGridTest, OnlyTheTreesOwnCodesWithAnItemReachTheParent)
{
    Create(FALSE);
    CPropertyItem* item = AddGroup(u"Item");
    m_script.clear();
    for (int code : { TreeNotifyClick, -1100, -1104, -1111, -1115 })
        EXPECT_EQ(m_tree.SendNotify(code, item), 0) << code;
    EXPECT_EQ(m_tree.SendNotify(TreeNotifySplitterDrag, nullptr), 0) << "the drag code comes without an item";
    m_replies[TreeNotifyOpen] = 7;
    // A double click reaches the parent as Open, so the reply set for Open, 7, is what the call
    // returns and the script shows Open for item 1.
    EXPECT_EQ(m_tree.SendNotify(TreeNotifyDoubleClick, item), 7);
    EXPECT_EQ(m_tree.SendNotify(TreeNotifyOpen, nullptr), 0);
    EXPECT_EQ(m_script, (Script { { TreeNotifyOpen, 1 } }));
    auto messages = m_windows.Messages(WM_NOTIFY);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().wParam, kTreeId);
}

// The group's children go from b to ab (index 0), abd (-1, at the end), abde (99 is past the end,
// so last) and abcde (index 2, before d).
TEST_F(PropertyGridTest, InsertItemPutsTheItemBeforeTheIndexedChildOrLast)
{
    Create(FALSE);
    CPropertyItem* group = AddGroup(u"Group");
    AddRow(group, u"b");
    AddRow(group, u"a", 0);
    AddRow(group, u"d", -1);
    AddRow(group, u"e", 99);
    AddRow(group, u"c", 2);
    std::u16string order;
    for (CPropertyItem* child = group->GetFirstChild(); child; child = child->GetNextSibling())
        order += child->GetLabel();
    EXPECT_EQ(order, u"abcde");
}

// The focus is reported before the tree asks about the expansion, so a veto stops the expansion
// but not the move of the focus. Closing the other group is not announced on its own, and it
// happens only once the new group may open: after the veto Display is still open.
TEST_F(PropertyGridTest, TappingGroupsWorksLikeAnAccordionAndAVetoKeepsTheGroupAsItIs)
{
    Build();
    Press(At(m_general, kLabelX));
    EXPECT_EQ(m_script, (Script { { TreeNotifyFocusChanged, 1 }, { TreeNotifyExpanding, 1 } }));
    EXPECT_TRUE(m_general->IsExpanded());
    EXPECT_TRUE(m_general->IsSelected());

    m_script.clear();
    Press(At(m_display, kLabelX));
    EXPECT_EQ(m_script, (Script { { TreeNotifyFocusChanged, 4 }, { TreeNotifyExpanding, 4 } }));
    EXPECT_TRUE(m_display->IsExpanded());
    EXPECT_FALSE(m_general->IsExpanded()) << "opening one group closes the others";
    EXPECT_FALSE(m_general->IsSelected());

    m_script.clear();
    m_replies[TreeNotifyExpanding] = 1;
    Press(At(m_general, kLabelX));
    EXPECT_EQ(m_script, (Script { { TreeNotifyFocusChanged, 1 }, { TreeNotifyExpanding, 1 } }));
    EXPECT_FALSE(m_general->IsExpanded());
    EXPECT_TRUE(m_display->IsExpanded());
}

TEST_F(PropertyGridTest, TappingAValueAsksBeforeTheEditorOpens)
{
    struct Case {
        const char* name;
        LRESULT reply;
        bool readOnly;
        int activations;
    };
    const Case cases[] = {
        { "allowed", 0, false, 1 },
        { "vetoed", 1, false, 0 },
        { "read-only", 0, true, 0 },
    };
    Build();
    OpenGeneral();
    for (const Case& item : cases) {
        // Closes the editor that the allowed case leaves open, so that IsActive tells about the
        // present case.
        m_name->CommitChanges();
        m_name->activations = 0;
        m_name->ReadOnly(item.readOnly);
        m_replies[TreeNotifyActivating] = item.reply;
        // Without this the row would still be focused from the case before, and the tap would
        // report no change of focus.
        m_tree.SetFocusedItem(nullptr);
        m_script.clear();
        Press(At(m_name, kValueX));
        EXPECT_EQ(m_script, (Script { { TreeNotifyFocusChanged, 2 }, { TreeNotifyActivating, 2 } })) << item.name;
        EXPECT_EQ(m_name->activations, item.activations) << item.name;
        EXPECT_EQ(m_name->IsActive(), item.activations > 0) << item.name;
    }
    m_script.clear();
    m_replies.clear();
    // The read-only case before left no editor open, so no value report mixes into this script.
    // The tap lands on an open group and asks to close it.
    Press(At(m_general, kValueX));
    EXPECT_EQ(m_script, (Script { { TreeNotifyFocusChanged, 1 }, { TreeNotifyExpanding, 1 } }))
        << "a group's value column opens no editor";
}

// Enter sends Open whether or not the editor was allowed: Activating decides about the editor
// alone. A read of the script therefore shows both codes in the vetoed case too, while the
// activation count stays at 1.
TEST_F(PropertyGridTest, EnterAsksBeforeTheEditorOpensAndThenOpensTheRow)
{
    Build();
    OpenGeneral();
    m_tree.SetFocusedItem(m_name);
    Key(VK_RETURN);
    EXPECT_EQ(m_script, (Script { { TreeNotifyActivating, 2 }, { TreeNotifyOpen, 2 } }));
    EXPECT_EQ(m_name->activations, 1);

    m_script.clear();
    m_replies[TreeNotifyActivating] = 1;
    Key(VK_RETURN);
    EXPECT_EQ(m_script, (Script { { TreeNotifyActivating, 2 }, { TreeNotifyOpen, 2 } }));
    EXPECT_EQ(m_name->activations, 1) << "the veto keeps the editor closed";

    m_script.clear();
    // Setting the focus by a call reports nothing, so what follows in the script comes from Enter.
    m_tree.SetFocusedItem(m_general);
    Key(VK_RETURN);
    EXPECT_EQ(m_script, (Script { { TreeNotifyOpen, 1 } })) << "a group has no editor to ask about";
}

// A tap on the box neither moves the focus nor opens the editor; two presses leave two reports and
// the bit as it was.
TEST_F(PropertyGridTest, CheckBoxTapsToggleTheBitAndReport)
{
    Build();
    m_name->ShowCheckBox(TRUE);
    OpenGeneral();
    const POINT box = Centre(m_name->GetCheckRect());
    Press(box);
    EXPECT_TRUE(m_name->IsChecked());
    Press(box);
    EXPECT_FALSE(m_name->IsChecked());
    EXPECT_EQ(m_script, (Script { { TreeNotifyCheckToggled, 2 }, { TreeNotifyCheckToggled, 2 } }));
    EXPECT_EQ(m_tree.HitTest(box), TreeHitCheck);
}

// On the expand box a double tap toggles the group and leaves the focus alone, whereas on the
// label it focuses the group first. That is why the first script has one entry and the second has
// two.
TEST_F(PropertyGridTest, DoubleTapsToggleGroupsAndLeaveLeavesAlone)
{
    Build();
    OpenGeneral();
    DoubleTap(At(m_name, kLabelX));
    DoubleTap(At(m_name, kValueX));
    EXPECT_TRUE(m_script.empty()) << "rows without children ignore double taps";

    DoubleTap(Centre(m_general->GetExpandRect()));
    EXPECT_EQ(m_script, (Script { { TreeNotifyExpanding, 1 } }));
    EXPECT_FALSE(m_general->IsExpanded());
    EXPECT_EQ(m_tree.GetFocusedItem(), nullptr);

    m_script.clear();
    DoubleTap(At(m_display, kLabelX));
    EXPECT_EQ(m_script, (Script { { TreeNotifyFocusChanged, 4 }, { TreeNotifyExpanding, 4 } }));
    EXPECT_TRUE(m_display->IsExpanded());
    EXPECT_TRUE(m_general->IsExpanded() == FALSE);
}

// The test does not move the clock between the taps, so they come as a quick pair. Both toggle the
// group, and the focus is reported once because the second tap finds it already there.
TEST_F(PropertyGridTest, TwoQuickTapsOnAGroupOpenAndCloseIt)
{
    Build();
    InjectTap(List(), At(m_general, kLabelX));
    InjectTap(List(), At(m_general, kLabelX));
    EXPECT_EQ(m_script,
        (Script { { TreeNotifyFocusChanged, 1 }, { TreeNotifyExpanding, 1 }, { TreeNotifyExpanding, 1 } }));
    EXPECT_FALSE(m_general->IsExpanded());
}

TEST_F(PropertyGridTest, TheWheelScrollsTheGridByThreeRowsANotchAndPageKeysMoveTheFocusOverThePage)
{
    Build();
    for (int number = 0; number < 30; ++number)
        AddRow(m_general, u"Row " + IntegerToText(number));
    OpenGeneral();
    RECT client {};
    GetClientRect(List(), &client);
    const POINT middle { client.right / 2, client.bottom / 2 };
    // One notch down is three rows, 63 pixels; the 40 sent afterwards is a third of 120 and takes
    // one row back, to 42.
    InjectWheel(List(), middle, -120);
    EXPECT_EQ(m_tree.GetScrollOrigin(), 3 * m_tree.GetRowHeight());
    // A fine-grained wheel: a third of a notch is a line.
    InjectWheel(List(), middle, 40);
    EXPECT_EQ(m_tree.GetScrollOrigin(), 2 * m_tree.GetRowHeight());
    // The last row wholly shown (the twelfth of 250 pixels from Size down), then the first.
    InjectKey(List(), VK_NEXT);
    ASSERT_NE(m_tree.GetFocusedItem(), nullptr);
    // General, Name and Size take the first 63 pixels, so Row 9 covers 252 to 273. The view runs
    // from 42 to 292, which cuts Row 10 off at 294. Five items were there before the thirty rows,
    // so Row 9 has id 15.
    EXPECT_EQ(m_tree.GetFocusedItem()->GetLabel(), u"Row 9");
    EXPECT_EQ(m_tree.GetScrollOrigin(), 2 * m_tree.GetRowHeight()) << "the page stays";
    InjectKey(List(), VK_PRIOR);
    EXPECT_EQ(m_tree.GetFocusedItem(), m_size);
    EXPECT_EQ(m_tree.GetScrollOrigin(), 2 * m_tree.GetRowHeight());
    EXPECT_EQ(m_script, (Script { { TreeNotifyFocusChanged, 15 }, { TreeNotifyFocusChanged, 3 } }));
}

// The reply of 1 would veto whatever the parent was asked. Since nothing is sent without
// PTS_NOTIFY, the group opens, the editor activates twice and the deletion goes through.
TEST_F(PropertyGridTest, WithoutTheNotifyStyleNothingIsSentAndNothingCanBeVetoed)
{
    Build(WS_CHILD | WS_VISIBLE);
    m_reply = [](const NMHDR&) -> LRESULT { return 1; };
    Press(At(m_general, kLabelX));
    EXPECT_TRUE(m_general->IsExpanded());
    Press(At(m_name, kValueX));
    EXPECT_EQ(m_name->activations, 1);
    Key(VK_RETURN);
    EXPECT_EQ(m_name->activations, 2);
    m_name->CommitChanges();
    m_tree.DeleteItem(m_display);
    // The item is gone by now, so the test just hands the old pointer to the tree and does not
    // follow it.
    EXPECT_FALSE(m_tree.OwnsItem(m_display));
    AddGroup(u"More");
    EXPECT_TRUE(m_script.empty());
    EXPECT_TRUE(m_windows.Messages(WM_NOTIFY).empty());
}

// Once the parent is going there is nobody left to answer, so the veto set for Deleting must not
// hold items back: they have to go with the tree's window.
TEST_F(PropertyGridTest, AParentThatIsBeingDestroyedIsToldNothing)
{
    Build();
    m_replies[TreeNotifyDeleting] = 1;
    DestroyWindow(m_parent);
    EXPECT_TRUE(m_script.empty());
    EXPECT_EQ(m_tree.m_hWnd, 0u);
    EXPECT_EQ(m_tree.GetRootItem()->GetFirstChild(), nullptr) << "the items went with the window, veto or not";
}

// A commit counts only while the item is active: the second CommitChanges finds it closed and
// neither calls OnCommit nor reports. Activate called from code does not ask the parent, as the
// script shows.
TEST_F(PropertyGridTest, EachActivationCommitsAndReportsOnce)
{
    Build();
    m_name->Activate();
    EXPECT_TRUE(m_name->IsActive());
    m_name->CommitChanges();
    m_name->CommitChanges();
    EXPECT_FALSE(m_name->IsActive());
    EXPECT_EQ(m_name->commits, 1);
    EXPECT_EQ(m_script, (Script { { TreeNotifyValueChanged, 2 } }));
    EXPECT_GE(m_name->refreshes, 1) << "the commit refreshes the items from the committed one";
    m_name->Activate();
    m_name->CommitChanges();
    EXPECT_EQ(m_name->commits, 2);
    EXPECT_EQ(m_script.size(), 2u);
}

// The tree asks for the group first, then for each of its children, and goes on after a refusal.
// With Name kept, Size is deleted and General has to stay as Name's parent.
TEST_F(PropertyGridTest, ADeletionVetoKeepsTheItemAndEveryAncestorOfIt)
{
    Build();
    m_reply = [](const NMHDR& header) -> LRESULT { return header.code == TreeNotifyDeleting && header.idFrom == 2; };
    m_tree.DeleteItem(m_general);
    EXPECT_EQ(m_script, (Script { { TreeNotifyDeleting, 1 }, { TreeNotifyDeleting, 2 }, { TreeNotifyDeleting, 3 } }));
    EXPECT_TRUE(m_tree.OwnsItem(m_general)) << "a group stays while a child of it is kept";
    EXPECT_EQ(m_general->GetFirstChild(), m_name);
    EXPECT_EQ(m_name->GetNextSibling(), nullptr);
    EXPECT_EQ(m_name->GetParent(), m_general);

    // A refusal for the group itself protects what is below it too: Colour stays although the
    // parent did not refuse it. General, kept earlier for the sake of Name, goes this time.
    m_reply = [](const NMHDR& header) -> LRESULT { return header.code == TreeNotifyDeleting && header.idFrom == 4; };
    m_tree.DeleteAllItems();
    EXPECT_TRUE(m_tree.OwnsItem(m_display));
    EXPECT_TRUE(m_tree.OwnsItem(m_colour));
    EXPECT_FALSE(m_tree.OwnsItem(m_general));
    EXPECT_EQ(m_tree.GetRootItem()->GetFirstChild(), m_display);
}

// Deletion can be entered again from its own notification. The inner call removes the group whose
// children the outer one is still walking, so the outer one must not go on with pointers it took
// before it told the parent.
TEST_F(PropertyGridTest, AParentThatDeletesTheGroupWhileARowOfItIsDeletedLeavesNothingBehind)
{
    Build();
    bool deletedGroup = false;
    m_onNotify = [&](LPARAM lParam) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code != TreeNotifyDeleting || header->idFrom != 2 || deletedGroup)
            return;
        // Set before the inner call, because that call can report Name again and would otherwise
        // start another deletion from here.
        deletedGroup = true;
        m_tree.DeleteItem(m_general);
    };
    m_tree.DeleteItem(m_general);
    // The handler refers to local variables of this test, so it is removed before they go.
    m_onNotify = nullptr;
    EXPECT_TRUE(deletedGroup);
    EXPECT_FALSE(m_tree.OwnsItem(m_general));
    EXPECT_FALSE(m_tree.OwnsItem(m_size));
    EXPECT_EQ(m_tree.GetRootItem()->GetFirstChild(), m_display);
    EXPECT_EQ(m_display->GetNextSibling(), nullptr);
}

// The focused row leaves the view when its group closes. The tree gives the focus up instead of
// passing it to the group, and the script holds nothing but the question about the expansion.
TEST_F(PropertyGridTest, ClosingTheGroupOfTheFocusedRowDropsTheFocusWithoutTelling)
{
    Build();
    OpenGeneral();
    Press(At(m_size, kLabelX));
    ASSERT_EQ(m_tree.GetFocusedItem(), m_size);
    m_script.clear();
    DoubleTap(Centre(m_general->GetExpandRect()));
    EXPECT_EQ(m_script, (Script { { TreeNotifyExpanding, 1 } }));
    EXPECT_EQ(m_tree.GetFocusedItem(), nullptr);
    EXPECT_FALSE(m_size->IsSelected());
}

// A grid opens with the keyboard and no row focused: the rows' area wears the focus frame then,
// so the user sees where the keys go; without the keyboard it wears none.
TEST_F(PropertyGridTest, WithTheKeyboardAndNoFocusedRowTheRowsAreaIsFramed)
{
    Build();
    TemporaryFolder folder;
    // Dark pixels down the rows' left edge, in the empty part below the rows.
    auto darkOnTheLeftEdge = [&](const std::string& name) {
        Paint();
        const std::string path = folder.File(name + ".png");
        // The path is widened character by character, which is right for plain ASCII names.
        EXPECT_TRUE(SaveWindowImage(List(), std::u16string(path.begin(), path.end())));
        const QImage picture(QString::fromStdString(path));
        int dark = 0;
        // Ten pixels of one column, from the middle of the picture down. With both groups closed
        // the rows end at 42, far above. A dotted line darkens about half of the ten, hence the
        // limit of 4 below.
        for (int y = picture.height() / 2; y < picture.height() / 2 + 10; ++y)
            dark += qGray(picture.pixel(16, y)) < 128 ? 1 : 0;
        return dark;
    };
    ASSERT_EQ(m_tree.GetFocusedItem(), nullptr);
    EXPECT_EQ(darkOnTheLeftEdge("without"), 0);
    SetFocus(List());
    EXPECT_GE(darkOnTheLeftEdge("with"), 4) << "a dotted line";
    Key(VK_DOWN);
    EXPECT_EQ(darkOnTheLeftEdge("on-a-row"), 0) << "the focused row wears the frame instead";
}

// Closed groups hide their rows from the arrow keys, so after General opens the way is 1, 2, 3, 4.
// Right and Left first ask to open or close a group; when that is refused they act as Down and Up.
TEST_F(PropertyGridTest, KeysMoveTheFocusOverTheShownRowsAndOpenAndCloseGroups)
{
    Build();
    Key(VK_DOWN);   // nothing focused: the first row
    Key(VK_RIGHT);  // opens General
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_DOWN);   // Display is the last row: nothing past the end
    EXPECT_EQ(m_script,
        (Script { { TreeNotifyFocusChanged, 1 }, { TreeNotifyExpanding, 1 }, { TreeNotifyFocusChanged, 2 },
            { TreeNotifyFocusChanged, 3 }, { TreeNotifyFocusChanged, 4 } }));
    EXPECT_EQ(m_tree.GetFocusedItem(), m_display);
    EXPECT_TRUE(m_display->IsSelected());
    EXPECT_FALSE(m_size->IsSelected()) << "a grid keeps one row selected";

    m_script.clear();
    m_replies[TreeNotifyExpanding] = 1;
    Key(VK_RIGHT);  // vetoed: moves on instead, and there is nothing after Display
    Key(VK_HOME);
    // General is the first row, so the step back has nowhere to go and the script ends with the
    // question.
    Key(VK_LEFT);   // General is open, but the veto holds: the focus moves back instead
    EXPECT_EQ(m_script,
        (Script { { TreeNotifyExpanding, 4 }, { TreeNotifyFocusChanged, 1 }, { TreeNotifyExpanding, 1 } }));
    EXPECT_TRUE(m_general->IsExpanded());
    EXPECT_FALSE(m_display->IsExpanded());

    m_script.clear();
    m_replies.clear();
    Key(VK_END);
    Key(VK_UP);
    EXPECT_EQ(m_script, (Script { { TreeNotifyFocusChanged, 4 }, { TreeNotifyFocusChanged, 3 } }));
}

// With painting suspended, no paint comes along to put the row list right. The deletion itself has
// to take the row out, or the keys would step onto an item that no longer exists.
TEST_F(PropertyGridTest, DeletingRowsWithoutAPaintLeavesNoRowBehind)
{
    Build();
    m_tree.GetListWindow().m_suspendPaint = 1;
    OpenGeneral();
    Press(At(m_size, kLabelX));
    m_tree.DeleteItem(m_size);
    EXPECT_EQ(m_tree.GetFocusedItem(), nullptr);
    EXPECT_FALSE(m_tree.IsRowShown(m_size));
    Key(VK_UP);
    EXPECT_EQ(m_tree.GetFocusedItem(), m_display) << "from no focus, Up takes the last row";
    // From Display the next row up is Name, since Size is no longer between them.
    Key(VK_UP);
    EXPECT_EQ(m_tree.GetFocusedItem(), m_name);

    m_tree.DeleteAllItems();
    EXPECT_EQ(m_tree.GetFirstRow(), nullptr);
    // With no rows left, keys, taps, scrolling to a row and hit tests must cope with a null first
    // row and a null focus.
    for (UINT key : { VK_DOWN, VK_UP, VK_HOME, VK_END, VK_LEFT, VK_RIGHT, VK_RETURN })
        Key(key);
    Press(POINT { kLabelX, 10 });
    m_tree.EnsureVisible(m_tree.GetFirstVisible());
    EXPECT_EQ(m_tree.GetFocusedItem(), nullptr);
    EXPECT_EQ(m_tree.FindItemAt(POINT { kLabelX, 10 }), nullptr);
    EXPECT_EQ(m_tree.HitTest(POINT { kLabelX, 10 }), TreeHitNothing);
}

// The splitter can be grabbed up to 5 pixels to its right, and the value begins at the sixth. A
// group has no splitter, so the same column counts as its label. The four rows in view end at 84,
// which leaves y 200 empty.
TEST_F(PropertyGridTest, HitTestNamesThePartOfTheRowUnderThePoint)
{
    Build();
    m_name->ShowCheckBox(TRUE);
    OpenGeneral();
    const int splitter = m_tree.GetSplitter();
    const struct {
        const char* name;
        POINT point;
        int expected;
    } cases[] = {
        { "group expand box", Centre(m_general->GetExpandRect()), TreeHitExpand },
        { "group label", At(m_general, kLabelX), TreeHitLabel },
        { "group at the splitter", At(m_general, splitter), TreeHitLabel },
        { "row at the splitter", At(m_size, splitter + 5), TreeHitSplitter },
        { "row value", At(m_size, splitter + 6), TreeHitValue },
        { "row label", At(m_size, kLabelX), TreeHitLabel },
        { "check box", Centre(m_name->GetCheckRect()), TreeHitCheck },
        { "below the rows", POINT { kLabelX, 200 }, TreeHitNothing },
    };
    for (const auto& item : cases)
        EXPECT_EQ(m_tree.HitTest(item.point), item.expected) << item.name;
}

// The splitter stops 16 pixels from either edge: a pen at 2 leaves it at 16, and one at width + 30
// leaves it at width - 16. The width is read from the list's client area, as the scroll bar may
// take part of the 240 pixels.
TEST_F(PropertyGridTest, TheSplitterFollowsThePenAndKeepsClearOfTheEdges)
{
    Build();
    OpenGeneral();
    const int width = m_tree.GetListWindow().GetClientRect().right;
    const int y = At(m_name, 0).y;
    InjectPen(List(), PenAction::Down, POINT { m_tree.GetSplitter(), y });
    InjectPen(List(), PenAction::Move, POINT { 90, y });
    InjectPen(List(), PenAction::Move, POINT { 2, y });
    InjectPen(List(), PenAction::Up, POINT { 2, y });
    EXPECT_EQ(m_tree.GetSplitter(), 16);
    // Keeps the second press apart in time from the first drag. It goes down at 16, where the
    // splitter now stands.
    m_clock.Advance(1000);
    InjectPen(List(), PenAction::Down, POINT { 16, y });
    InjectPen(List(), PenAction::Move, POINT { width + 30, y });
    InjectPen(List(), PenAction::Up, POINT { width + 30, y });
    EXPECT_EQ(m_tree.GetSplitter(), width - 16);
    EXPECT_EQ(m_name->GetValueRect().left, width - 16 + 5);
    EXPECT_TRUE(m_script.empty()) << "a drag tells the parent nothing";
}

// Twenty closed groups take 420 pixels, so the new row covers 420 to 441 and lies outside the
// 250-pixel list. Focusing it by a call opens its group and scrolls without asking or telling the
// parent.
TEST_F(PropertyGridTest, FocusingAHiddenRowOpensItsGroupAndScrollsItIntoView)
{
    Create(FALSE);
    std::vector<CPropertyItem*> groups;
    for (int i = 0; i < 20; ++i)
        groups.push_back(AddGroup(u"Group"));
    RecordingItem* deep = AddRow(groups.back(), u"Deep");
    m_script.clear();
    m_tree.SetFocusedItem(deep);
    EXPECT_TRUE(groups.back()->IsExpanded());
    ASSERT_TRUE(m_tree.IsRowShown(deep));
    const int height = m_tree.GetListWindow().GetClientRect().bottom;
    const int top = deep->GetLocation().y - m_tree.GetScrollOrigin();
    EXPECT_GE(top, 0);
    EXPECT_LE(top + m_tree.GetRowHeight(), height);
    EXPECT_TRUE(m_script.empty());
    m_tree.SetFocusedItem(groups.front());
    EXPECT_EQ(m_tree.GetScrollOrigin(), 0);
}

// --- Scrolling -------------------------------------------------------------------------------------------

class PropertyScrollTest : public PropertyTreeTest {
protected:
    void SetUp() override
    {
        PropertyTreeTest::SetUp();
        Create(TRUE);
        for (int i = 0; i < 40; ++i)
            m_rows.push_back(AddGroup(u"Row"));
        m_script.clear();
    }
    // The page counts one pixel more than the client height: 251 for a list of 250.
    int Page() { return m_tree.GetListWindow().GetClientRect().bottom + 1; }
    // The scroll range is one row longer than the rows. For 40 rows that is 21 * 41 = 861, so the
    // origin stops at 861 - 251 = 610; the last row then ends at 230 in the window with 20 pixels
    // empty below it.
    int Content() { return m_tree.GetRowHeight() * (int(m_rows.size()) + 1); }
    // The pointer is dropped right after the tree deletes its item, so m_rows holds live rows and
    // Content follows the new count.
    void DeleteLast(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            m_tree.DeleteItem(m_rows.back());
            m_rows.pop_back();
        }
    }
    std::vector<CPropertyItem*> m_rows;
};

// A line is 21 pixels and a page 251, so the origin goes 0, 21, 272 and then stops at 610, however
// many pages follow. From 100 a page up would give -151 and stops at 0.
TEST_F(PropertyScrollTest, TheScrollBarMovesTheOriginWithinTheRows)
{
    PressScrollBar(List(), SB_LINEDOWN);
    EXPECT_EQ(m_tree.GetScrollOrigin(), 21);
    PressScrollBar(List(), SB_PAGEDOWN);
    EXPECT_EQ(m_tree.GetScrollOrigin(), 21 + Page());
    for (int i = 0; i < 10; ++i)
        PressScrollBar(List(), SB_PAGEDOWN);
    EXPECT_EQ(m_tree.GetScrollOrigin(), Content() - Page());
    EXPECT_EQ(GetScrollPos(List(), SB_VERT), m_tree.GetScrollOrigin());
    PressScrollBar(List(), SB_THUMBTRACK, 100);
    EXPECT_EQ(m_tree.GetScrollOrigin(), 100);
    PressScrollBar(List(), SB_PAGEUP);
    EXPECT_EQ(m_tree.GetScrollOrigin(), 0);
    EXPECT_EQ(m_tree.FindItemAt(POINT { kLabelX, 5 }), m_rows[0]);
}

// Deleting must pull the origin back at once. The thumb position of 5000 is cut to 610; with 30
// rows left the limit is 651 - 251 = 400, and with 5 rows the content of 126 is shorter than a
// page, so the origin falls to 0.
TEST_F(PropertyScrollTest, DeletingRowsWhileScrolledKeepsTheOriginInsideTheRows)
{
    PressScrollBar(List(), SB_THUMBTRACK, 5000);
    ASSERT_EQ(m_tree.GetScrollOrigin(), Content() - Page());
    DeleteLast(10);
    EXPECT_EQ(m_tree.GetScrollOrigin(), Content() - Page()) << "no longer past the end";
    EXPECT_EQ(m_tree.FindItemAt(POINT { kLabelX, Page() - 30 }), m_rows.back());
    DeleteLast(25);
    ASSERT_LT(Content(), Page());
    EXPECT_EQ(m_tree.GetScrollOrigin(), 0);
    PressScrollBar(List(), SB_LINEDOWN);
    PressScrollBar(List(), SB_THUMBTRACK, 40);
    EXPECT_EQ(m_tree.GetScrollOrigin(), 0) << "a list shorter than the window does not scroll, not even below 0";
}

// --- Paging --------------------------------------------------------------------------------------------

// A row as tall as the given number of ordinary rows (a headline with more lines).
class TallItem final : public CPropertyItem {
public:
    explicit TallItem(int rows) : m_rows(rows) {}
    // Multiplies the base height instead of a fixed number, so a tall row follows the tree's row
    // height: TallItem(2) is 42 pixels when a row is 21.
    int GetHeight() override { return m_rows * CPropertyItem::GetHeight(); }

private:
    int m_rows;
};

// A list of rows numbered by their ids (1, 2, ...), 250 pixels high: eleven ordinary rows of 21
// pixels fit whole, the twelfth shows in part.
class PropertyPagingTest : public PropertyTreeTest {
protected:
    // Rows of the given heights, in ordinary rows.
    void Build(const std::vector<int>& heights)
    {
        Create(TRUE);
        for (int height : heights) {
            CPropertyItem* row = m_tree.InsertItem(std::make_unique<TallItem>(height));
            row->SetLabel(u"Row " + IntegerToText(int(row->GetId())));
            m_rows.push_back(row);
        }
        m_tree.RefreshWindows();
        // The origins in the tables below are worked out for these two numbers, so a different
        // layout is caught here and not as a puzzling failure in a case.
        ASSERT_EQ(Height(), 250);
        ASSERT_EQ(m_tree.GetRowHeight(), 21);
        m_script.clear();
    }
    int Height() { return m_tree.GetListWindow().GetClientRect().bottom; }
    // Row number (from 0) of the focused row, -1 for none.
    int Focused() const
    {
        // Compares pointers, so it works for a null focus too: nothing in m_rows matches and the
        // result is -1.
        const auto found = std::find(m_rows.begin(), m_rows.end(), m_tree.GetFocusedItem());
        return found == m_rows.end() ? -1 : int(found - m_rows.begin());
    }
    // The focused row is wholly shown, the top row is a whole row, and a scrolled list leaves
    // less than a row empty below its last row.
    void ExpectAWholePageAroundTheFocus()
    {
        const int origin = m_tree.GetScrollOrigin();
        CPropertyItem* focused = m_tree.GetFocusedItem();
        ASSERT_NE(focused, nullptr);
        EXPECT_GE(focused->GetLocation().y, origin) << "the focused row's top shows";
        EXPECT_LE(focused->GetLocation().y + focused->GetHeight(), origin + Height()) << "the focused row's bottom shows";
        EXPECT_TRUE(std::any_of(m_rows.begin(), m_rows.end(), [&](CPropertyItem* row) { return row->GetLocation().y == origin; }))
            << "the top row is a whole row: " << origin;
        CPropertyItem* last = m_rows.back();
        const int empty = origin + Height() - (last->GetLocation().y + last->GetHeight());
        // An unscrolled list may end well above the bottom of the window, so the limit applies
        // only once it is scrolled.
        if (origin > 0) {
            EXPECT_LT(empty, last->GetHeight()) << "an empty row past the end";
        }
        EXPECT_EQ(GetScrollPos(List(), SB_VERT), origin);
        for (CPropertyItem* row : m_rows)
            EXPECT_EQ(row->IsSelected() != FALSE, row == focused) << "only the focused row is selected";
    }
    std::vector<CPropertyItem*> m_rows;
};

// Paging has two steps. While the focus is not yet on the last whole row (or the first, going up)
// it moves there and the view stays; from there the focused row becomes the opposite edge of a new
// page. From row 10 at 210, the page runs to 460 and row 20, ending at 441, is its last whole row.
TEST_F(PropertyPagingTest, PageKeysMoveTheFocusToTheEdgeOfThePageAndThenAPageOfWholeRowsOn)
{
    const std::vector<int> forty(40, 1);
    const std::vector<int> five(5, 1);
    // Rows 0-9 single, then double rows 10-19 (at 210, 252, ... 588), then single rows 20-29 from 630.
    std::vector<int> mixed(10, 1);
    mixed.insert(mixed.end(), 10, 2);
    mixed.insert(mixed.end(), 10, 1);
    constexpr int kNone = -1;
    struct Case {
        const char* name;
        std::vector<int> heights;
        int focus;      // row focused first, kNone for none
        int origin;     // thumb position first
        // The key is sent after the thumb, so the start may have the focus outside the view. With
        // row 30 focused and the origin at 0, Page Down goes on from row 30 and is held at the
        // last row, with the origin at 609, where row 29 begins, the last start of a whole row
        // within the limit of 610.
        UINT key;
        int expectedFocus;
        int expectedOrigin;
    } cases[] = {
        { "top: to the last whole row", forty, 0, 0, VK_NEXT, 10, 0 },
        { "on the last whole row: a page on", forty, 10, 0, VK_NEXT, 20, 210 },
        { "middle, up: to the first whole row", forty, 20, 210, VK_PRIOR, 10, 210 },
        { "on the first whole row: a page back", forty, 10, 210, VK_PRIOR, 0, 0 },
        { "a part row at the top: the view shows whole rows", forty, 3, 10, VK_NEXT, 11, 21 },
        { "nothing focused, down", forty, kNone, 0, VK_NEXT, 10, 0 },
        { "nothing focused, up", forty, kNone, 210, VK_PRIOR, 10, 210 },
        { "focus scrolled away above: to the page shown", forty, 2, 420, VK_NEXT, 30, 420 },
        { "focus scrolled away below: a page on from it", forty, 30, 0, VK_NEXT, 39, 609 },
        { "near the end: no empty row past it", forty, 30, 420, VK_NEXT, 39, 609 },
        { "on the last row: it stays", forty, 39, 609, VK_NEXT, 39, 609 },
        { "on the first row: it stays", forty, 0, 0, VK_PRIOR, 0, 0 },
        { "short list, down", five, 0, 0, VK_NEXT, 4, 0 },
        { "short list, up", five, 4, 0, VK_PRIOR, 0, 0 },
        { "taller rows: a page holds fewer", mixed, 9, 0, VK_NEXT, 14, 189 },
        { "taller rows, back up", mixed, 14, 189, VK_PRIOR, 9, 189 },
        { "taller rows, a page back", mixed, 9, 189, VK_PRIOR, 0, 0 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new tree for each case, so no focus, selection or origin carries over. The old row
        // pointers are cleared as the items go with the window.
        m_tree.DestroyWindow();
        m_rows.clear();
        Build(test.heights);
        if (test.focus != kNone)
            m_tree.FocusRow(m_rows[std::size_t(test.focus)], CPropertyTree::KeepOthers::No);
        // Comes after the focus, since focusing a row may scroll the list; the check below makes
        // sure that the case starts from the origin it names.
        PressScrollBar(List(), SB_THUMBTRACK, test.origin);
        ASSERT_EQ(m_tree.GetScrollOrigin(), test.origin);
        m_script.clear();
        Key(test.key);
        EXPECT_EQ(Focused(), test.expectedFocus);
        EXPECT_EQ(m_tree.GetScrollOrigin(), test.expectedOrigin);
        ExpectAWholePageAroundTheFocus();
        // A key that leaves the focus on the same row must report nothing. Otherwise the row
        // number from 0 becomes an id from 1, so row 10 is reported as 11.
        const Script told = test.expectedFocus == test.focus
            ? Script {}
            : Script { { TreeNotifyFocusChanged, UINT(test.expectedFocus + 1) } };
        EXPECT_EQ(m_script, told) << "the parent hears of the move as of an arrow key's";
    }
}

// Down takes row 0, and two pages lead over row 10 to row 20, whose id is 21. Enter opens that row
// and Down goes on to 22, so paging leaves a focus that the other keys continue from.
TEST_F(PropertyPagingTest, EnterAndTheArrowKeysGoOnFromTheRowThatPagingFocused)
{
    Build(std::vector<int>(40, 1));
    Key(VK_DOWN);
    Key(VK_NEXT);
    Key(VK_NEXT);
    ASSERT_EQ(Focused(), 20);
    Key(VK_RETURN);
    ExpectAWholePageAroundTheFocus();
    Key(VK_DOWN);
    EXPECT_EQ(m_script,
        (Script { { TreeNotifyFocusChanged, 1 }, { TreeNotifyFocusChanged, 11 }, { TreeNotifyFocusChanged, 21 },
            { TreeNotifyOpen, 21 }, { TreeNotifyFocusChanged, 22 } }));
    // End leaves a part row at the top (an arrow key's view); the page counts from whole rows.
    Key(VK_END);
    ASSERT_NE(m_tree.GetScrollOrigin() % m_tree.GetRowHeight(), 0);
    Key(VK_PRIOR);
    // Row 29 begins at 609 and is the first whole row near the end. One page further up it becomes
    // the last whole row, and row 19, from 399, is the first that fits together with it, as 399 +
    // 250 reaches past its end at 630.
    EXPECT_EQ(Focused(), 29);
    ExpectAWholePageAroundTheFocus();
    Key(VK_PRIOR);
    EXPECT_EQ(Focused(), 19);
    ExpectAWholePageAroundTheFocus();
}

// With no rows the keys find nothing to focus and report nothing. In a list of 10 pixels no row of
// 21 fits whole, so the page size has to be held at one row, or the focus would stay where it is.
TEST_F(PropertyPagingTest, PagingAnEmptyListOrAWindowShorterThanARowDoesNoHarm)
{
    Build({});
    Key(VK_NEXT);
    Key(VK_PRIOR);
    EXPECT_EQ(m_tree.GetFocusedItem(), nullptr);
    EXPECT_TRUE(m_script.empty());

    m_tree.DestroyWindow();
    Build({ 1, 1, 1 });
    m_tree.MoveWindow(0, 0, 240, 60);   // a 10-pixel list under the description pane
    ASSERT_EQ(Height(), 10);
    Key(VK_NEXT);
    EXPECT_EQ(Focused(), 0) << "no row shows whole: the one at the top";
    Key(VK_NEXT);
    EXPECT_EQ(Focused(), 1) << "a page is at least a row";
    Key(VK_PRIOR);
    EXPECT_EQ(Focused(), 0);
}

// --- List mode -------------------------------------------------------------------------------------------

constexpr int kIconSize = 16;
constexpr COLORREF kLeftIconColour = RGB(0, 128, 0);
constexpr COLORREF kRightIconColour = RGB(200, 120, 0);

// Three list rows with record keys 100, 101, 102, a left and a right icon each.
class PropertyListTest : public PropertyTreeTest {
protected:
    // The trees read their icons from this shared array. Entry 0 is the left icon and entry 1 the
    // right one, matching the indices that Build gives its rows.
    void SetUp() override
    {
        PropertyTreeTest::SetUp();
        ListIconBitmaps[0] = MakeIcon(kLeftIconColour);
        ListIconBitmaps[1] = MakeIcon(kRightIconColour);
    }
    void TearDown() override
    {
        // The tree is destroyed first, so no row can still draw with a bitmap when it is deleted.
        // The entries are set to null because the array outlives the test.
        PropertyTreeTest::TearDown();
        for (HBITMAP& icon : ListIconBitmaps) {
            if (icon)
                DeleteObject(icon);
            icon = nullptr;
        }
    }
    static HBITMAP MakeIcon(COLORREF colour)
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP icon = CreateCompatibleBitmap(dc, kIconSize, kIconSize);
        HGDIOBJ previous = SelectObject(dc, icon);
        FillSolid(dc, RECT { 0, 0, kIconSize, kIconSize }, colour);
        SetPixel(dc, 0, 0, RGB(255, 0, 0));   // the transparent colour
        // A bitmap has to be out of one device context before another can select it, so the old
        // one goes back in before the context is deleted. The caller owns the result.
        SelectObject(dc, previous);
        DeleteDC(dc);
        return icon;
    }
    void Build(DWORD style = WS_CHILD | WS_VISIBLE | PTS_NOTIFY, int width = 240)
    {
        Create(TRUE, style, width);
        for (UINT key = 100; key < 103; ++key) {
            auto row = std::make_unique<CPropertyItem>();
            row->SetLabel(u"Headline " + IntegerToText(key));
            row->SetDescription(u"What the headline is about");
            row->m_iconIndex = 0;
            row->m_rightIconIndex = 1;
            CPropertyItem* inserted = m_tree.InsertItem(std::move(row));
            // Insertion gives the row a number of its own, so the record key is set afterwards.
            // From here on the scripts show 100 to 102.
            inserted->SetId(key);
            m_rows.push_back(inserted);
        }
        m_tree.RefreshWindows();
        m_script.clear();
    }
    POINT RightIcon(const CPropertyItem* row) const { return Centre(row->GetRightIconRect()); }
    // In list mode the rectangle of the expand box holds the left icon.
    POINT LeftIcon(const CPropertyItem* row) const { return Centre(row->GetExpandRect()); }

    // Holds the pen on the row; meanwhile the parent runs the action (posted to it, so it
    // runs while the recogniser waits), then the test clock moves on until the hold is over.
    void Hold(const CPropertyItem* row, std::function<void()> whileHeld = {})
    {
        // Without an action there is nothing to wait for, so the flag starts as true.
        std::atomic<bool> done = !whileHeld;
        std::atomic<bool> released = false;
        m_windows.On(kDeleteRows, [&](HWND, WPARAM, LPARAM) -> LRESULT {
            whileHeld();
            done = true;
            return 0;
        });
        // Taken before the press, because the action may delete the row.
        const POINT point = At(row, kLabelX);
        std::thread hand([&] {
            // Gives the press time to begin, so the posted action is handled during the hold and
            // not before it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (whileHeld)
                PostMessage(m_parent, kDeleteRows, 0, 0);
            // Waits at most 500 times 10 ms, about 5 seconds, so an action that does not run fails
            // the test instead of hanging it.
            for (int wait = 0; wait < 500 && !done; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Repeats until the press returns, as one step of 600 might come before the list has
            // begun to measure the hold.
            while (!released) {
                m_clock.Advance(600);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        m_clock.Advance(1000);
        InjectPen(List(), PenAction::Down, point);
        released = true;
        // The thread uses local variables of this method, so it has to end before they do.
        hand.join();
        InjectPen(List(), PenAction::Up, point);
        PumpMessages();
    }

    std::vector<CPropertyItem*> m_rows;
};

// Each tap focuses its row first. The label does no more than that, the left icon also opens the
// row and the right icon sends its own code.
TEST_F(PropertyListTest, TapsOnTheLabelAndOnEitherIconAreReported)
{
    Build();
    EXPECT_EQ(m_tree.HitTest(LeftIcon(m_rows[1])), TreeHitExpand);
    EXPECT_EQ(m_tree.HitTest(RightIcon(m_rows[2])), TreeHitExtra);
    Press(At(m_rows[0], kLabelX));
    Press(LeftIcon(m_rows[1]));
    Press(RightIcon(m_rows[2]));
    EXPECT_EQ(m_script,
        (Script { { TreeNotifyFocusChanged, 100 }, { TreeNotifyFocusChanged, 101 }, { TreeNotifyOpen, 101 },
            { TreeNotifyFocusChanged, 102 }, { TreeNotifyExtraTap, 102 } }));
    EXPECT_EQ(m_tree.GetFocusedItem(), m_rows[2]);
    EXPECT_FALSE(m_rows[1]->IsSelected()) << "the previously focused row lets go";
    m_script.clear();
    Press(At(m_rows[2], kLabelX));
    EXPECT_TRUE(m_script.empty()) << "the focus did not change";
}

// In list mode a double tap focuses and selects the row but reports just Open, unlike a double tap
// on a group's label in a grid. A double tap below the rows adds nothing.
TEST_F(PropertyListTest, ADoubleTapOpensTheRow)
{
    Build();
    DoubleTap(At(m_rows[1], kLabelX));
    EXPECT_EQ(m_script, (Script { { TreeNotifyOpen, 101 } }));
    EXPECT_EQ(m_tree.GetFocusedItem(), m_rows[1]);
    EXPECT_TRUE(m_rows[1]->IsSelected());
    DoubleTap(POINT { kLabelX, 250 });
    EXPECT_EQ(m_script.size(), 1u);
}

// Leaving out the style silences the reports but not the list: the focus still follows the taps
// and ends on the row that was held.
TEST_F(PropertyListTest, WithoutTheNotifyStyleTapsDoubleTapsAndHoldsSendNothing)
{
    Build(WS_CHILD | WS_VISIBLE);
    Press(At(m_rows[0], kLabelX));
    Press(LeftIcon(m_rows[1]));
    Press(RightIcon(m_rows[2]));
    DoubleTap(At(m_rows[0], kLabelX));
    Hold(m_rows[1]);
    EXPECT_TRUE(m_windows.Messages(WM_NOTIFY).empty());
    EXPECT_EQ(m_tree.GetFocusedItem(), m_rows[1]);
}

TEST_F(PropertyListTest, HoldingARowAsksForItsMenu)
{
    Build();
    Hold(m_rows[1]);
    EXPECT_EQ(m_script, (Script { { TreeNotifyFocusChanged, 101 }, { TreeNotifyContextMenu, 101 } }));
}

// Where the pen was at the last pen message, in the list window's coordinates.
POINT PenInClient(HWND window)
{
    // The position is one value with two signed 16-bit screen coordinates. The LPARAM macros keep
    // the sign, which matters for a point left of or above the screen's origin.
    const DWORD position = GetMessagePos();
    POINT point { GET_X_LPARAM(LPARAM(position)), GET_Y_LPARAM(LPARAM(position)) };
    ScreenToClient(window, &point);
    return point;
}

TEST_F(PropertyListTest, ARightClickOpensTheRowsMenuAtOnceAtThePointer)
{
    Build();
    const POINT point = At(m_rows[1], kLabelX + 7);
    InjectRightClick(List(), point);
    EXPECT_EQ(m_script, (Script { { TreeNotifyFocusChanged, 101 }, { TreeNotifyContextMenu, 101 } }))
        << "no time passed, yet the menu came as after a hold";
    EXPECT_EQ(PenInClient(List()).x, point.x);
    EXPECT_EQ(PenInClient(List()).y, point.y);
    m_script.clear();
    // The release went with the menu; the next tap is an ordinary tap again.
    Press(At(m_rows[2], kLabelX));
    EXPECT_EQ(m_script, (Script { { TreeNotifyFocusChanged, 102 } }));
}

// What the menu then does (a command that opens a dialog, say) gets ordinary presses again.
TEST_F(PropertyListTest, PressesWhileTheRightClicksMenuIsHandledAreOrdinaryPresses)
{
    Build();
    bool pressed = false;
    m_onNotify = [&](LPARAM lParam) {
        if (reinterpret_cast<const NMHDR*>(lParam)->code != TreeNotifyContextMenu || pressed)
            return;
        pressed = true;
        Press(At(m_rows[2], kLabelX));
    };
    InjectRightClick(List(), At(m_rows[1], kLabelX));
    m_onNotify = nullptr;
    EXPECT_EQ(m_script,
        (Script { { TreeNotifyFocusChanged, 101 }, { TreeNotifyContextMenu, 101 }, { TreeNotifyFocusChanged, 102 } }));
}

struct MenuKeyCase {
    const char* name;
    UINT key;
    UINT modifiers;
    bool opensMenu;
};

// GoogleTest finds this by the argument's type and prints the case's name where it would otherwise
// show the raw bytes.
void PrintTo(const MenuKeyCase& value, std::ostream* out)
{
    *out << value.name;
}

class PropertyListMenuKeyTest : public PropertyListTest, public ::testing::WithParamInterface<MenuKeyCase> {};

TEST_P(PropertyListMenuKeyTest, TheMenuKeyOpensTheFocusedRowsMenuOnThatRow)
{
    Build();
    Press(At(m_rows[0], kLabelX));
    // Two steps down from the first row put the focus on row 102, away from the last press, so a
    // menu at the old pen position would be noticed.
    Key(VK_DOWN);
    Key(VK_DOWN);
    m_script.clear();
    InjectKey(List(), GetParam().key, GetParam().modifiers);
    // Runs what the key may have posted, so the script is complete in the case that expects no
    // menu as well.
    PumpMessages();
    if (!GetParam().opensMenu) {
        EXPECT_TRUE(m_script.empty());
        return;
    }
    EXPECT_EQ(m_script, (Script { { TreeNotifyContextMenu, 102 } }));
    EXPECT_EQ(m_tree.FindItemAt(PenInClient(List())), m_rows[2]) << "the menu opens on the focused row";
    EXPECT_EQ(m_tree.HitTest(PenInClient(List())), TreeHitLabel);
}

// The last argument turns the case's name into part of the test's name, which may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, PropertyListMenuKeyTest,
    ::testing::Values(MenuKeyCase { "MenuKey", VK_APPS, 0, true }, MenuKeyCase { "ShiftF10", VK_F1 + 9, MOD_SHIFT, true },
        MenuKeyCase { "F10Alone", VK_F1 + 9, 0, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PropertyListTest, TheMenuKeyWithoutAFocusedRowOpensNothing)
{
    Build();
    InjectKey(List(), VK_APPS);
    PumpMessages();
    EXPECT_TRUE(m_script.empty());
}

// The deletion runs between the focus report and the end of the hold, so the tree has to check
// that the row it was pressed on still exists. If a row above goes, the held row slides from under
// the pen, yet the menu is still asked for row 101; if the held row goes, no menu follows.
TEST_F(PropertyListTest, RowsDeletedDuringAHoldAreNeverTouched)
{
    struct Case {
        const char* name;
        std::vector<std::size_t> deleted;
        Script expected;
    };
    const Case cases[] = {
        { "a row above", { 0 }, { { TreeNotifyFocusChanged, 101 }, { TreeNotifyDeleting, 100 }, { TreeNotifyContextMenu, 101 } } },
        { "the held row", { 1 }, { { TreeNotifyFocusChanged, 101 }, { TreeNotifyDeleting, 101 } } },
        { "every row", { 0, 1, 2 },
            { { TreeNotifyFocusChanged, 101 }, { TreeNotifyDeleting, 100 }, { TreeNotifyDeleting, 101 },
                { TreeNotifyDeleting, 102 } } },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        m_tree.DestroyWindow();
        m_rows.clear();
        Build();
        std::vector<CPropertyItem*> going;
        for (std::size_t index : item.deleted)
            going.push_back(m_rows[index]);
        Hold(m_rows[1], [&] {
            for (CPropertyItem* row : going)
                m_tree.DeleteItem(row);
        });
        EXPECT_EQ(m_script, item.expected);
        // Moving the focus and painting walk the row list, so a deleted row left in it would be
        // used here.
        Key(VK_DOWN);
        Key(VK_UP);
        Paint();
    }
}

// The shortening is worked out when the row is painted and kept apart from the label itself. A
// label cut for 100 pixels must therefore be worked out again after the window has grown to 600.
TEST_F(PropertyListTest, AShortenedLabelGrowsAgainWhenTheWindowWidens)
{
    Build(WS_CHILD | WS_VISIBLE | PTS_NOTIFY, 100);
    const std::u16string label = u"A headline long enough to need shortening";
    m_rows[0]->SetLabel(label);
    Paint();
    const std::u16string narrow = m_rows[0]->GetDisplayLabel();
    ASSERT_LT(narrow.size(), label.size());
    EXPECT_EQ(narrow.substr(narrow.size() - 3), u"...");
    EXPECT_EQ(m_rows[0]->GetLabel(), label);
    m_tree.MoveWindow(0, 0, 600, 300);
    Paint();
    EXPECT_EQ(m_rows[0]->GetDisplayLabel(), label);
}

// The height follows the number of lines but has a floor, so zero lines still give a row that can
// be seen and tapped.
TEST_F(PropertyListTest, TwoLinesPerRowShowTheDescriptionOnTheSecondLine)
{
    Build();
    const int oneLine = m_tree.GetRowHeight();
    m_tree.SetLinesPerRow(2);
    EXPECT_GT(m_tree.GetRowHeight(), oneLine);
    m_tree.SetLinesPerRow(0);
    EXPECT_EQ(m_tree.GetRowHeight(), 18) << "never lower than 18";
}

// --- Pictures ----------------------------------------------------------------------------------------------

constexpr COLORREF kGroupBand = RGB(0xDC, 0xDC, 0xDC);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Any pixel of the colour in the rectangle of the window.
bool HasColour(HWND window, const RECT& rect, COLORREF colour)
{
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            if (GetWindowPixel(window, x, y) == colour)
                return true;
        }
    }
    return false;
}

TEST_F(PropertyGridTest, PaintsGroupsRowsSplitterAndDescription)
{
    for (BYTE vga : { BYTE(0), BYTE(1) }) {
        SCOPED_TRACE(vga ? "VGA" : "QVGA");
        // Set before the tree is built, so that its windows are created for the screen being
        // tested.
        VgaScreen = vga;
        m_tree.DestroyWindow();
        Build();
        m_name->ShowCheckBox(TRUE);
        m_name->Check(TRUE);
        m_name->SetDescription(u"The name shown in the list of feeds.");
        OpenGeneral();
        m_tree.SetFocusedItem(m_name);
        m_name->Select(TRUE);
        Paint();
        // Paint covers the list alone; the description pane is a window of its own and has to be
        // brought up to date before the picture is taken.
        UpdateWindow(m_tree.GetInfoWindow().m_hWnd);
        SavePicture(m_parent, vga ? "tree-grid-vga" : "tree-grid");
        const int groupY = At(m_display, 0).y;
        EXPECT_EQ(GetWindowPixel(List(), 200, groupY), kGroupBand) << "group band";
        EXPECT_EQ(GetWindowPixel(List(), 5, 150), kGroupBand) << "left column";
        const int sizeY = At(m_size, 0).y;
        EXPECT_EQ(GetWindowPixel(List(), m_tree.GetSplitter(), sizeY), GetSysColor(COLOR_BTNSHADOW)) << "splitter";
        EXPECT_EQ(GetWindowPixel(List(), 200, 150), kWhite) << "below the rows";
        EXPECT_TRUE(HasColour(List(), RECT { 60, groupY - 8, 110, groupY + 8 }, GetSysColor(COLOR_BTNTEXT)))
            << "the group's label";
        EXPECT_TRUE(HasColour(m_tree.GetInfoWindow().m_hWnd, RECT { 4, 4, 120, 20 }, GetSysColor(COLOR_BTNTEXT)))
            << "the description pane repeats the label";
    }
}

TEST_F(PropertyListTest, PaintsIconsLabelsAndSeparators)
{
    for (BYTE vga : { BYTE(0), BYTE(1) }) {
        SCOPED_TRACE(vga ? "VGA" : "QVGA");
        VgaScreen = vga;
        m_tree.DestroyWindow();
        m_rows.clear();
        Build();
        m_tree.SetLinesPerRow(2);
        m_rows[1]->Select(TRUE);
        // An index of -1 means no icon, and the row's right icon rectangle then comes out empty.
        m_rows[2]->m_rightIconIndex = -1;
        Paint();
        SavePicture(m_parent, vga ? "tree-list-vga" : "tree-list");
        const POINT left = LeftIcon(m_rows[0]);
        EXPECT_EQ(GetWindowPixel(List(), left.x, left.y), kLeftIconColour);
        const POINT right = RightIcon(m_rows[0]);
        EXPECT_EQ(GetWindowPixel(List(), right.x, right.y), kRightIconColour);
        EXPECT_TRUE(IsRectEmpty(&m_rows[2]->GetRightIconRect()));
        EXPECT_EQ(GetWindowPixel(List(), 0, m_rows[1]->GetLocation().y), RGB(100, 100, 255)) << "separator";
        EXPECT_TRUE(HasColour(List(), RECT { 20, At(m_rows[0], 0).y - 10, 120, At(m_rows[0], 0).y + 10 },
            GetSysColor(COLOR_BTNTEXT)));
        // Runs from the middle of the first row to the middle of the second, which takes in the
        // first row's second line, where the description stands in the grey text colour.
        EXPECT_TRUE(HasColour(List(), RECT { 20, At(m_rows[0], 0).y, 200, At(m_rows[1], 0).y },
            GetSysColor(COLOR_GRAYTEXT))) << "the second line";
    }
}

}  // namespace
