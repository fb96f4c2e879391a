// The standard controls as the dialogs and the property editors drive them: their messages,
// and the notifications that reach the parent (from the user, never from the messages).

#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Shell.h"

namespace {

// Tests create controls inside a recording parent window, drive them with messages or injected
// taps and keys, then compare the state read back from the control with the notifications the
// parent logged. The fixture supplies the parent, a factory that gives every control the
// identifier below, and a filter that turns the parent's log into a plain list of codes for that
// identifier. Controls created directly with other identifiers are therefore missing from that
// list. The tree view reports through WM_NOTIFY and is watched by a handler instead, and the
// scroll bar test records on a separate window that it creates and destroys itself.
constexpr UINT kControlId = 1025;

class ControlTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_parent = m_windows.Create(WS_VISIBLE, 0, 240, 300);
    }
    // Destroying a window takes its child windows with it, so controls left over by a test need no
    // cleanup of their own.
    void TearDown() override { DestroyWindow(m_parent); }

    // Position, width and identifier are fixed, so a test that needs two controls at once has to
    // call CreateWindowEx itself to tell them apart. The default height suits a one-line control;
    // list boxes and combo boxes pass a larger one.
    HWND Make(const std::u16string& className, DWORD style, const std::u16string& text = {}, int height = 24)
    {
        return CreateWindowEx(0, className, text, WS_CHILD | WS_VISIBLE | style, 10, 10, 200, height, m_parent, kControlId);
    }
    // Notification codes of WM_COMMAND from the control, in order.
    std::vector<WORD> Commands() const
    {
        // WM_COMMAND packs the control's identifier in the low word of wParam and the notification
        // code in the high word. Nothing here clears the log, so a second call in the same test
        // returns the earlier codes again, followed by any new ones.
        std::vector<WORD> codes;
        for (const auto& message : m_windows.Messages(WM_COMMAND))
            if (LOWORD(message.wParam) == kControlId)
                codes.push_back(HIWORD(message.wParam));
        return codes;
    }

    RecordingWindows m_windows { u"ControlParentClass" };
    HWND m_parent = 0;
};

// --- Edit ----------------------------------------------------------------------------------------------

TEST_F(ControlTest, EditSelectionAndClipboardCommands)
{
    HWND edit = Make(WC_EDIT, WS_BORDER, u"Hello world");
    // Positions count characters from 0 and the end is exclusive: in "Hello world", 6 to 11 covers
    // "world".
    SendMessage(edit, EM_SETSEL, 6, 11);
    DWORD start = 0;
    DWORD end = 0;
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 6u);
    EXPECT_EQ(end, 11u);

    // Copying leaves the selection alone, so the cut that follows acts on the same five
    // characters. The cut leaves the caret at position 6, and each paste moves it behind the
    // inserted text, which gives "Hello " + "world" + "world".
    SendMessage(edit, WM_COPY, 0, 0);
    EXPECT_EQ(GetClipboardText().value_or(u""), u"world");
    SendMessage(edit, WM_CUT, 0, 0);
    EXPECT_EQ(GetWindowText(edit), u"Hello ");
    SendMessage(edit, WM_PASTE, 0, 0);
    SendMessage(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(GetWindowText(edit), u"Hello worldworld");
    // An end of -1 selects up to the end of the text. WM_CLEAR then deletes the selection without
    // putting it on the clipboard.
    SendMessage(edit, EM_SETSEL, 0, -1);
    SendMessage(edit, WM_CLEAR, 0, 0);
    EXPECT_EQ(GetWindowTextLength(edit), 0);
    // The comparison is exact, so it also shows that selecting and copying send nothing. Editing
    // commands do report EN_CHANGE even though they arrive as messages.
    EXPECT_EQ(Commands(), std::vector<WORD>(4, EN_CHANGE)) << "cut, two pastes and the clear changed the text";
}

TEST_F(ControlTest, ReadOnlyEditCopiesButNeverChanges)
{
    HWND edit = Make(WC_EDIT, ES_READONLY, u"Fixed text");
    // Gives the paste something to insert; with an empty clipboard it would leave the text alone
    // even in a writable edit.
    SetClipboardText(u"pasted");
    SendMessage(edit, EM_SETSEL, 0, -1);
    SendMessage(edit, WM_CUT, 0, 0);
    SendMessage(edit, WM_CLEAR, 0, 0);
    SendMessage(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(GetWindowText(edit), u"Fixed text");
    // The copy comes after the three refused commands, so it also shows that the selection of the
    // whole text survived them. It replaces "pasted" on the clipboard.
    SendMessage(edit, WM_COPY, 0, 0);
    EXPECT_EQ(GetClipboardText().value_or(u""), u"Fixed text");
    EXPECT_TRUE(GetWindowLong(edit, GWL_STYLE) & ES_READONLY);
}

TEST_F(ControlTest, TypingNotifiesChangeAndTheTextIsReadBack)
{
    HWND edit = Make(WC_EDIT, 0);
    SetFocus(edit);
    // The argument is a key code, not a character: without Shift the A key types a lower-case "a".
    InjectKey(edit, 'A');
    InjectKey(edit, 'B');
    EXPECT_EQ(GetWindowText(edit), u"ab") << "each key typed once";
    auto codes = Commands();
    // Counted rather than compared as a whole list, because taking the focus puts EN_SETFOCUS into
    // the same log ahead of the changes.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 2);
    EXPECT_EQ(codes.front(), EN_SETFOCUS);
}

TEST_F(ControlTest, PasswordEditShowsStarsButKeepsTheText)
{
    HWND edit = Make(WC_EDIT, 0, u"secret");
    // The mask affects only what is drawn; GetWindowText must still return the real text to the
    // program.
    SendMessage(edit, EM_SETPASSWORDCHAR, u'*', 0);
    EXPECT_EQ(SendMessage(edit, EM_GETPASSWORDCHAR, 0, 0), u'*');
    EXPECT_EQ(GetWindowText(edit), u"secret");
    // Zero is the value for "no mask", so setting it turns the edit back into a plain one.
    SendMessage(edit, EM_SETPASSWORDCHAR, 0, 0);
    EXPECT_EQ(SendMessage(edit, EM_GETPASSWORDCHAR, 0, 0), 0);
}

// --- Buttons ---------------------------------------------------------------------------------------------

struct CheckCase {
    const char* name;
    DWORD style;
    // The state after one tap on an unchecked box: BST_CHECKED when the box toggles itself,
    // BST_UNCHECKED when it only notifies and leaves the change to its parent.
    WPARAM afterTap;
};

// Names the case in test listings.
void PrintTo(const CheckCase& value, std::ostream* out)
{
    *out << value.name;
}

// Joins the fixture with the test parameter, so each style runs against a fresh parent and an
// empty log.
class CheckBoxTest : public ControlTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckBoxTest, TapNotifiesAndOnlyAutomaticBoxesChangeThemselves)
{
    HWND box = Make(WC_BUTTON, GetParam().style, u"Show dates");
    // The point is relative to the control, not to the parent.
    InjectTap(box, POINT { 5, 10 });
    EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), GetParam().afterTap);
    EXPECT_EQ(Commands(), std::vector<WORD> { BN_CLICKED });
    // Setting the check by message must be silent: the log still holds just the one BN_CLICKED
    // from the tap.
    SendMessage(box, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(Commands().size(), 1u);
}

// The last argument builds the test name suffix from the case name, which must therefore be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Styles, CheckBoxTest,
    ::testing::Values(CheckCase { "Automatic", BS_AUTOCHECKBOX, BST_CHECKED }, CheckCase { "Manual", BS_CHECKBOX, BST_UNCHECKED }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlTest, OptionButtonsOfOneParentExcludeEachOther)
{
    // Created directly because the two need different identifiers and places. Both start
    // unchecked, and no group style is given, so being children of one parent is what links them.
    HWND first = CreateWindowEx(0, WC_BUTTON, u"One", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 10, 10, 100, 20, m_parent, 1);
    HWND second = CreateWindowEx(0, WC_BUTTON, u"Two", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 10, 40, 100, 20, m_parent, 2);
    InjectTap(first, POINT { 5, 10 });
    InjectTap(second, POINT { 5, 10 });
    EXPECT_EQ(SendMessage(first, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessage(second, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(ControlTest, PushButtonClickReachesTheParent)
{
    HWND button = Make(WC_BUTTON, BS_PUSHBUTTON, u"Connect");
    // BM_CLICK stands in for a user's click and so does notify, unlike BM_SETCHECK. One code is
    // expected from the message and one from the tap.
    SendMessage(button, BM_CLICK, 0, 0);
    InjectTap(button, POINT { 50, 10 });
    EXPECT_EQ(Commands(), (std::vector<WORD> { BN_CLICKED, BN_CLICKED }));
}

// --- List box -----------------------------------------------------------------------------------------------

TEST_F(ControlTest, SortedListKeepsItemDataWithItsText)
{
    HWND list = Make(WC_LISTBOX, LBS_SORT | LBS_NOTIFY, {}, 120);
    for (auto [text, data] : std::vector<std::pair<std::u16string, LPARAM>> { { u"pear", 3 }, { u"Apple", 1 }, { u"mango", 2 } }) {
        // In a sorted list the returned index is where the item landed, and it holds only until
        // the next insertion, so the data is attached at once. Here "pear" goes to 0, "Apple" to 0
        // (pear moves to 1), then "mango" to 1 (pear moves to 2). The data in final order is 1, 2,
        // 3, which is what index + 1 checks below.
        LRESULT index = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessage(list, LB_SETITEMDATA, WPARAM(index), data);
    }
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);
    for (LPARAM index = 0; index < 3; ++index)
        EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, WPARAM(index), 0), index + 1) << "sorted without regard to case";
    // The reported length, 5 for "mango", leaves out the terminator. LB_GETTEXT writes one as
    // well, and it falls on the terminator that the string keeps behind its last character.
    std::u16string text(std::size_t(SendMessage(list, LB_GETTEXTLEN, 1, 0)), u'\0');
    SendMessage(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text.data()));
    EXPECT_EQ(text, u"mango");
    // A start index of -1 searches from the first item. The match covers the whole text but
    // ignores case, so "PEAR" finds "pear" at 2.
    EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(u"PEAR")), 2);
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 7, 0), LB_ERR);
}

TEST_F(ControlTest, ListSelectionFromMessagesIsQuietAndFromTheUserNotifies)
{
    HWND list = Make(WC_LISTBOX, LBS_NOTIFY, {}, 120);
    for (const char16_t* text : { u"Alpha", u"Beta", u"Gamma" })
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    SendMessage(list, LB_SETCURSEL, 2, 0);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(Commands().empty());

    // A height of 5 falls in the first row, so the selection moves from 2 to 0. The code is
    // searched for rather than compared as a list, since a tap can also bring other notifications.
    InjectTap(list, POINT { 20, 5 });
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
    auto codes = Commands();
    EXPECT_NE(std::find(codes.begin(), codes.end(), LBN_SELCHANGE), codes.end());
}

// The parent may destroy the list from the handler of its own notification: the tap that
// caused it ends on a list that is gone, without touching its freed data.
TEST_F(ControlTest, ListDestroyedByItsOwnSelectionHandlerEndsTheTapSafely)
{
    HWND list = Make(WC_LISTBOX, LBS_NOTIFY, {}, 120);
    for (const char16_t* text : { u"Alpha", u"Beta" })
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    bool destroyed = false;
    // This handler runs while the list is still inside its own processing of the tap, which is the
    // situation under test. The flag keeps the window from being destroyed twice if the code
    // arrives again.
    m_windows.On(WM_COMMAND, [&](HWND, WPARAM wParam, LPARAM) -> LRESULT {
        if (HIWORD(wParam) == LBN_SELCHANGE && !destroyed)
            destroyed = DestroyWindow(list) != FALSE;
        return 0;
    });
    InjectTap(list, POINT { 20, 5 });
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(GetDlgItem(m_parent, int(kControlId)), HWND(0));
    // Messages are recorded even when a handler answers them, so the code is still in the log
    // after the list has gone.
    auto codes = Commands();
    EXPECT_NE(std::find(codes.begin(), codes.end(), LBN_SELCHANGE), codes.end());
}

TEST_F(ControlTest, MultipleSelectionListReportsEverySelectedItem)
{
    HWND list = Make(WC_LISTBOX, LBS_MULTIPLESEL, {}, 120);
    for (const char16_t* text : { u"A", u"B", u"C", u"D" })
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // For LB_SETSEL the state is in wParam and the item index in lParam, the reverse of what
    // LB_SETCURSEL might suggest.
    SendMessage(list, LB_SETSEL, TRUE, 1);
    SendMessage(list, LB_SETSEL, TRUE, 3);
    EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 2);
    int selected[4] = {};
    // The 4 is the capacity of the array in items. The result is how many indexes were written,
    // here 1 and 3 in ascending order.
    ASSERT_EQ(SendMessage(list, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(selected)), 2);
    EXPECT_EQ(selected[0], 1);
    EXPECT_EQ(selected[1], 3);
    // An index of -1 applies the state to every item, so this clears the whole selection.
    SendMessage(list, LB_SETSEL, FALSE, -1);
    EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 0);
}

// --- Combo box ----------------------------------------------------------------------------------------------

TEST_F(ControlTest, SortedDropDownListWithItemData)
{
    HWND combo = Make(WC_COMBOBOX, CBS_DROPDOWNLIST | CBS_SORT, {}, 121);
    LRESULT trueIndex = SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"True"));
    SendMessage(combo, CB_SETITEMDATA, WPARAM(trueIndex), 1);
    // "False" sorts before "True" and takes index 0, which pushes "True" to 1. The index stored in
    // trueIndex is stale from here on, so the checks below use literal positions.
    LRESULT falseIndex = SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"False"));
    SendMessage(combo, CB_SETITEMDATA, WPARAM(falseIndex), 0);

    EXPECT_EQ(falseIndex, 0);
    EXPECT_EQ(SendMessage(combo, CB_GETITEMDATA, 1, 0), 1) << "True moved below False with its data";
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR) << "nothing chosen until told";
    SendMessage(combo, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(GetWindowText(combo), u"True");
    EXPECT_TRUE(Commands().empty());
    // Selecting -1 removes the choice, and CB_GETCURSEL answers CB_ERR again as it did before
    // anything was chosen.
    SendMessage(combo, CB_SETCURSEL, WPARAM(-1), 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
}

TEST_F(ControlTest, DropDownTellsWhenItOpensAndCloses)
{
    HWND combo = Make(WC_COMBOBOX, CBS_DROPDOWNLIST, {}, 121);
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"smallest"));
    // Opening and closing the list notifies the parent even when a message asks for it, unlike
    // choosing an item with CB_SETCURSEL.
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(Commands(), (std::vector<WORD> { CBN_DROPDOWN, CBN_CLOSEUP }));
}

// --- Time picker ----------------------------------------------------------------------------------------------

TEST_F(ControlTest, TimePickerWithNoneBox)
{
    HWND picker = Make(DATETIMEPICK_CLASS, DTS_TIMEFORMAT | DTS_SHOWNONE | WS_BORDER);
    SendMessage(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u" HH:mm"));
    // The fields run year, month, day of week, day, hour, minute, second, millisecond, so this is
    // 01:30 on Monday, 1 January 2001.
    SYSTEMTIME time { 2001, 1, 1, 1, 1, 30, 0, 0 };
    SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
    SYSTEMTIME read {};
    EXPECT_EQ(SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&read)), GDT_VALID);
    EXPECT_EQ(read.wHour, 1);
    EXPECT_EQ(read.wMinute, 30);

    // GDT_NONE clears the check box of a DTS_SHOWNONE picker; no time goes with it, so the pointer
    // is null.
    SendMessage(picker, DTM_SETSYSTEMTIME, GDT_NONE, 0);
    EXPECT_EQ(SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&read)), GDT_NONE);
    EXPECT_EQ(read.wMinute, 30) << "the time is kept while switched off";
}

// --- Tree view --------------------------------------------------------------------------------------------------

HTREEITEM Insert(HWND tree, HTREEITEM parent, const std::u16string& text, int image, LPARAM data)
{
    // The mask states which item fields are filled in. The same image is used for both states, so
    // an item's icon does not change when it is selected, and TVI_LAST keeps siblings in the order
    // of the calls, which the walk in the test relies on.
    TVINSERTSTRUCT insert;
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.text = text;
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    insert.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
}

TEST_F(ControlTest, TreeViewWalksItsItemsAndTellsTheParentOfSelection)
{
    HWND tree = Make(WC_TREEVIEW, TVS_HASLINES | TVS_HASBUTTONS | TVS_SHOWSELALWAYS, {}, 200);
    void* bits = nullptr;
    // A strip 160 pixels wide holds ten 16-pixel images. AddMasked returns the index of the first
    // one added, 0, and the last is 9, the image the child items use.
    HBITMAP strip = CreateDIBSection32(160, 16, &bits);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_MASK, 10, 0);
    EXPECT_EQ(ImageList_AddMasked(images, strip, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(images), 10);
    SendMessage(tree, TVM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));

    HTREEITEM root = Insert(tree, TVI_ROOT, u"Device", 0, 0);
    HTREEITEM first = Insert(tree, root, u"Documents", 9, 1);
    HTREEITEM second = Insert(tree, root, u"Music", 9, 2);
    ASSERT_TRUE(root && first && second);
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root))), first);
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(first))), second);
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(second))), root);
    // The last sibling has no next item, so the walk ends with a null handle.
    EXPECT_EQ(SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(second)), 0);

    HTREEITEM newItem = nullptr;
    m_windows.On(WM_NOTIFY, [&](HWND, WPARAM, LPARAM lParam) {
        // Every notification starts with the same header, so the code may be read through this
        // type whatever was sent. The itemNew part is read only once the code shows that the
        // structure really is the tree view's.
        auto* notify = reinterpret_cast<const NMTREEVIEW*>(lParam);
        if (notify->hdr.code == TVN_SELCHANGED)
            newItem = notify->itemNew.hItem;
        return LRESULT(0);
    });
    // Selecting by message does notify here, unlike in the list box and the combo box.
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(second));
    EXPECT_EQ(newItem, second);
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), second);

    TVITEM item;
    item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE;
    item.hItem = second;
    ASSERT_TRUE(SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(item.text, u"Music");
    EXPECT_EQ(item.lParam, 2);
    EXPECT_EQ(item.iImage, 9);

    // Passing TVI_ROOT deletes all items, not just one branch.
    SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 0);
    // The tree view does not own the image list set on it, so the test frees it, and only after
    // the window that uses it has gone.
    DestroyWindow(tree);
    ImageList_Destroy(images);
    DeleteObject(strip);
}

// --- Scroll bar -------------------------------------------------------------------------------------------------

TEST_F(ControlTest, ScrollBarMovesOnlyWhenTheWindowSetsIt)
{
    RecordingWindows windows(u"ScrolledClass");
    HWND window = windows.Create(WS_VISIBLE | WS_VSCROLL, 0, 200, 100);
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // The maximum is inclusive: 0 to 299 is 300 units. With a page of 100 the last position is 299
    // - 100 + 1 = 200, so the requested 500 comes back as 200.
    info.nMax = 299;
    info.nPage = 100;
    info.nPos = 500;
    EXPECT_EQ(SetScrollInfo(window, SB_VERT, &info, TRUE), 200) << "clamped to the last page";

    // A press only sends WM_VSCROLL to the window. The position changes when the window itself
    // calls SetScrollPos or SetScrollInfo, as the next steps show.
    PressScrollBar(window, SB_LINEDOWN);
    auto scrolls = windows.Messages(WM_VSCROLL);
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(LOWORD(scrolls[0].wParam), SB_LINEDOWN);
    EXPECT_EQ(GetScrollPos(window, SB_VERT), 200);
    SetScrollPos(window, SB_VERT, 50, TRUE);
    EXPECT_EQ(GetScrollPos(window, SB_VERT), 50);

    // While the thumb is dragged its position travels in the high word of wParam, beside the
    // scroll code in the low word.
    PressScrollBar(window, SB_THUMBTRACK, 120);
    EXPECT_EQ(HIWORD(windows.Messages(WM_VSCROLL).back().wParam), 120);
    DestroyWindow(window);
}

} // namespace
