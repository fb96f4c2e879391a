// Modal dialogs (end codes for Enter, Escape, closing, Cancel and Back; checks that keep the
// dialog open; write-back before DoModal returns), message boxes answered by the scripted
// responder, and popup menus answered by the scripted menu responder.

#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/CommandBar.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Menus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>

namespace {

constexpr UINT kNameEdit = 1026;
constexpr UINT kNotesEdit = 1027;
constexpr UINT kCommandCancel = 32779;
constexpr UINT kCommandBack = 32783;

// A dialog as the program builds them: OK checks the name and says so when it is empty.
class NameDialog final : public CDialog {
public:
    explicit NameDialog(HWND parent)
        : CDialog(DialogTemplate { u"Name", 0, 0, 150, 120, 0,
              { DialogItem { WC_EDIT, u"", kNameEdit, 5, 5, 100, 12, WS_BORDER | WS_TABSTOP },
                  DialogItem { WC_EDIT, u"", kNotesEdit, 5, 25, 100, 40, ES_MULTILINE | ES_WANTRETURN } } },
              parent)
    {
    }

    BOOL OnInitDialog() override
    {
        ::SetFocus(GetDlgItem(int(kNameEdit)));
        return FALSE;
    }
    void OnOK() override
    {
        std::u16string name = ::GetWindowText(GetDlgItem(int(kNameEdit)));
        if (name.empty()) {
            MessageBox(m_hWnd, u"Sorry, enter a Save As name.", u"Notice", MB_OK);
            return;
        }
        m_accepted = true;
        EndDialog(kDialogAccepted);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND && LOWORD(wParam) == kCommandCancel) {
            EndDialog(kDialogCancelled);
            return 0;
        }
        if (message == WM_COMMAND && LOWORD(wParam) == kCommandBack) {
            EndDialog(kDialogBack);
            return 0;
        }
        if (message == WM_DESTROY && m_accepted)
            writtenBack = ::GetWindowText(GetDlgItem(int(kNameEdit)));
        return CDialog::WindowProc(message, wParam, lParam);
    }

    bool m_accepted = false;
    std::u16string writtenBack;
};

class DialogTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        SetMessageBoxResponder(&m_boxes);
        m_owner = m_windows.Create();
    }
    void TearDown() override
    {
        SetModalDialogHook(nullptr);
        SetMessageBoxResponder(nullptr);
        DestroyWindow(m_owner);
    }
    int Run(CDialog& dialog, std::function<void(HWND)> script)
    {
        SetModalDialogHook(std::move(script));
        return dialog.DoModal();
    }

    RecordingWindows m_windows { u"DialogOwnerClass" };
    ScriptedResponder m_boxes;
    HWND m_owner = 0;
};

TEST_F(DialogTest, EnterRunsTheChecksAndAcceptsOnlyWhenTheyPass)
{
    NameDialog dialog(m_owner);
    int result = Run(dialog, [](HWND window) {
        HWND name = GetDlgItem(window, int(kNameEdit));
        InjectKey(name, VK_RETURN);            // empty: the check says so, the dialog stays
        ASSERT_FALSE(RunningModalDialogs().empty());
        InjectKey(name, 'A');
        InjectKey(name, VK_RETURN);
    });

    EXPECT_EQ(result, kDialogAccepted);
    auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Notice");
    EXPECT_EQ(boxes[0].text, u"Sorry, enter a Save As name.");
    EXPECT_EQ(dialog.writtenBack, u"a") << "written back in the destroy handler, before DoModal returned";
    EXPECT_EQ(dialog.m_hWnd, 0u);
    EXPECT_TRUE(IsWindowEnabled(m_owner)) << "the owner works again";
}

TEST_F(DialogTest, EnterInAnEditThatWantsReturnStaysInTheEdit)
{
    NameDialog dialog(m_owner);
    int result = Run(dialog, [](HWND window) {
        HWND notes = GetDlgItem(window, int(kNotesEdit));
        SetFocus(notes);
        InjectKey(notes, 'X');
        InjectKey(notes, VK_RETURN);
        ASSERT_FALSE(RunningModalDialogs().empty()) << "the multi-line edit took the key";
        EXPECT_EQ(GetWindowText(notes).size(), 2u);
        SendMessage(window, WM_COMMAND, kCommandCancel, 0);
    });
    EXPECT_EQ(result, kDialogCancelled);
}

struct EndCase {
    const char* name;
    std::function<void(HWND)> script;
    int expected;
};

// Names the case in test listings.
void PrintTo(const EndCase& value, std::ostream* out)
{
    *out << value.name;
}

class DialogEndTest : public DialogTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DialogEndTest, EndsWithTheCodeOfTheWayOut)
{
    NameDialog dialog(m_owner);
    int result = Run(dialog, [&](HWND window) {
        SetWindowText(GetDlgItem(window, int(kNameEdit)), u"kept");
        GetParam().script(window);
    });
    EXPECT_EQ(result, GetParam().expected);
    EXPECT_EQ(dialog.m_accepted, GetParam().expected == kDialogAccepted);
    EXPECT_EQ(dialog.writtenBack.empty(), GetParam().expected != kDialogAccepted);
}

INSTANTIATE_TEST_SUITE_P(WaysOut, DialogEndTest,
    ::testing::Values(
        EndCase { "Escape", [](HWND window) { InjectKey(GetDlgItem(window, int(kNameEdit)), VK_ESCAPE); }, kDialogCancelled },
        EndCase { "Close", [](HWND window) { SendMessage(window, WM_CLOSE, 0, 0); }, kDialogCancelled },
        EndCase { "CancelCommand", [](HWND window) { SendMessage(window, WM_COMMAND, kCommandCancel, 0); }, kDialogCancelled },
        EndCase { "BackCommand", [](HWND window) { SendMessage(window, WM_COMMAND, kCommandBack, 0); }, kDialogBack },
        EndCase { "OkCommand", [](HWND window) { SendMessage(window, WM_COMMAND, IDOK, 0); }, kDialogAccepted },
        EndCase { "CommandBarButton", [](HWND window) {
            HWND bar = CommandBar_Create(window, 0xE800);
            CommandBarButton cancel;
            cancel.command = kCommandCancel;
            cancel.label = u"Cancel";
            CommandBarButton ok;
            ok.command = IDOK;
            ok.label = u"OK";
            CommandBar_SetButtons(bar, { cancel, CommandBarButton {}, ok });
            CommandBar_PressButton(bar, IDOK);
        }, kDialogAccepted }),
    [](const auto& info) { return std::string(info.param.name); });

// The owner and the dialog both ask to be activated when they are shown; handling those
// requests must not make the two take turns for ever, or the running loop never ends.
TEST_F(DialogTest, DialogEndedFromItsRunningLoopReturns)
{
    NameDialog dialog(m_owner);
    int result = Run(dialog, [](HWND window) { PostMessage(window, WM_COMMAND, kCommandBack, 0); });
    EXPECT_EQ(result, kDialogBack);
    EXPECT_EQ(GetActiveWindow(), m_owner);
}

TEST_F(DialogTest, DestroyingTheOwnerEndsTheDialogAsCancelled)
{
    NameDialog dialog(m_owner);
    HWND owner = m_owner;
    int result = Run(dialog, [owner](HWND) { DestroyWindow(owner); });
    EXPECT_EQ(result, kDialogCancelled);
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_TRUE(RunningModalDialogs().empty());
    m_owner = 0;
}

TEST_F(DialogTest, ControlsArePlacedInDialogUnits)
{
    NameDialog dialog(m_owner);
    Run(dialog, [](HWND window) {
        RECT edit {};
        GetWindowRect(GetDlgItem(window, int(kNameEdit)), &edit);
        POINT origin { 0, 0 };
        ClientToScreen(window, &origin);
        EXPECT_EQ(edit.left - origin.x, DialogUnitsToPixelsX(5));
        EXPECT_EQ(edit.right - edit.left, DialogUnitsToPixelsX(100));
        EXPECT_EQ(edit.bottom - edit.top, DialogUnitsToPixelsY(12));
        SendMessage(window, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(DialogUnitsToPixelsX(4), 6);
    EXPECT_EQ(DialogUnitsToPixelsY(8), 13);
}

TEST_F(DialogTest, CommandBarTakesItsHeightFromTheClientArea)
{
    RECT before {};
    GetClientRect(m_owner, &before);
    HWND bar = CommandBar_Create(m_owner, 0xE800);
    ASSERT_NE(bar, 0u);
    RECT after {};
    GetClientRect(m_owner, &after);
    EXPECT_EQ(after.bottom, before.bottom - kCommandBarHeight);
    RECT barRect {};
    GetWindowRect(bar, &barRect);
    POINT origin { 0, 0 };
    ClientToScreen(m_owner, &origin);
    EXPECT_EQ(barRect.top - origin.y, after.bottom);
    EXPECT_EQ(CommandBar_Of(m_owner), bar);
}

// The Qt window that stands for a top-level window of the platform.
QWidget* TopLevelWidgetOf(HWND window)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->property("lumenfeedWindow").toUInt() == window)
            return widget;
    return nullptr;
}

// --- Keyboard focus ------------------------------------------------------------------------------------

constexpr UINT kFirstControl = 1101;
constexpr UINT kSecondControl = 1102;
constexpr UINT kThirdControl = 1103;

// A dialog of the test's controls and initialisation, which records the control that
// WM_INITDIALOG names for the focus and runs a function when its button is clicked.
class FocusDialog final : public CDialog {
public:
    FocusDialog(HWND parent, std::vector<DialogItem> items, std::function<BOOL(HWND)> init = {})
        : CDialog(DialogTemplate { u"Focus", 0, 0, 150, 100, 0, std::move(items) }, parent), m_init(std::move(init))
    {
    }
    BOOL OnInitDialog() override { return m_init ? m_init(m_hWnd) : TRUE; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_INITDIALOG)
            named = HWND(wParam);
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && onClick)
            onClick(m_hWnd);
        return CDialog::WindowProc(message, wParam, lParam);
    }

    HWND named = 0;
    std::function<void(HWND)> onClick;

private:
    std::function<BOOL(HWND)> m_init;
};

DialogItem Label(UINT id)
{
    return DialogItem { WC_STATIC, u"Label", id, 5, 5, 60, 10, SS_LEFT };
}

DialogItem Edit(UINT id, const std::u16string& text, DWORD style = WS_TABSTOP)
{
    return DialogItem { WC_EDIT, text, id, 5, 5 + 15 * int(id - kFirstControl), 100, 12, WS_BORDER | style };
}

DialogItem Button(UINT id)
{
    return DialogItem { WC_BUTTON, u"Go", id, 110, 5, 30, 12, BS_PUSHBUTTON | WS_TABSTOP };
}

struct FocusCase {
    const char* name;
    std::vector<DialogItem> items;
    std::function<BOOL(HWND)> init;
    UINT named;          // the control WM_INITDIALOG names
    UINT focused;        // the control with the focus once the dialog shows
    std::u16string typed;   // its text after a Q is typed at once
};

void PrintTo(const FocusCase& value, std::ostream* out)
{
    *out << value.name;
}

class DialogFocusTest : public DialogTest, public ::testing::WithParamInterface<FocusCase> {};

// A dialog opens with the focus where the user types first, as the handheld's dialog manager
// gives it: what is typed at once lands in that control, replacing the text the dialog put
// into an edit.
TEST_P(DialogFocusTest, OpensWithTheFocusOnItsFirstControlThatTakesIt)
{
    const FocusCase& focusCase = GetParam();
    FocusDialog dialog(m_owner, focusCase.items, focusCase.init);
    Run(dialog, [&](HWND window) {
        EXPECT_EQ(dialog.named, GetDlgItem(window, int(focusCase.named)));
        const HWND expected = GetDlgItem(window, int(focusCase.focused));
        EXPECT_EQ(GetFocus(), expected);
        InjectTypedKey(window, 'Q');
        EXPECT_EQ(GetWindowText(expected), focusCase.typed);
        SendMessage(window, WM_CLOSE, 0, 0);
    });
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogFocusTest,
    ::testing::Values(
        FocusCase { "EditAfterALabel", { Label(kFirstControl), Edit(kSecondControl, u"http://www."), Button(kThirdControl) },
            {}, kSecondControl, kSecondControl, u"q" },
        FocusCase { "HiddenAndDisabledControlsAreSkipped",
            { Edit(kFirstControl, u""), Button(kSecondControl), Edit(kThirdControl, u"") },
            [](HWND window) {
                ShowWindow(GetDlgItem(window, int(kFirstControl)), SW_HIDE);
                EnableWindow(GetDlgItem(window, int(kSecondControl)), FALSE);
                return TRUE;
            },
            kFirstControl, kThirdControl, u"q" },
        FocusCase { "AFocusTheInitialisationSetsIsKept",
            { Edit(kFirstControl, u""), Edit(kSecondControl, u""), Edit(kThirdControl, u"kept") },
            [](HWND window) {
                SetFocus(GetDlgItem(window, int(kThirdControl)));
                return FALSE;
            },
            kFirstControl, kThirdControl, u"keptq" },
        FocusCase { "AFocusTheInitialisationSetsIsKeptAlsoWhenItAnswersTrue",
            { Edit(kFirstControl, u""), Edit(kSecondControl, u"kept") },
            [](HWND window) {
                SetFocus(GetDlgItem(window, int(kSecondControl)));
                return TRUE;
            },
            kFirstControl, kSecondControl, u"keptq" },
        FocusCase { "WithoutTabStopsTheFirstShownControl",
            { Edit(kFirstControl, u"", 0), Edit(kSecondControl, u"", 0) },
            [](HWND window) {
                ShowWindow(GetDlgItem(window, int(kFirstControl)), SW_HIDE);
                return TRUE;
            },
            kFirstControl, kSecondControl, u"q" }),
    [](const auto& info) { return std::string(info.param.name); });

// Tab moves the focus through the controls with a tab stop, wrapping at the end, and Shift+Tab
// back; an edit it reaches has its text selected, so what is typed replaces it.
TEST_F(DialogTest, TabMovesTheFocusThroughTheControlsWithATabStop)
{
    FocusDialog dialog(m_owner,
        { Edit(kFirstControl, u""), Label(kSecondControl), Button(kThirdControl), Edit(kThirdControl + 1, u"old") }, {});
    Run(dialog, [&](HWND window) {
        const HWND first = GetDlgItem(window, int(kFirstControl));
        const HWND button = GetDlgItem(window, int(kThirdControl));
        const HWND last = GetDlgItem(window, int(kThirdControl + 1));
        ASSERT_EQ(GetFocus(), first);
        const struct {
            UINT modifiers;
            HWND focused;
        } steps[] = { { 0, button }, { 0, last }, { 0, first }, { MOD_SHIFT, last }, { MOD_SHIFT, button } };
        for (const auto& step : steps) {
            InjectTypedKey(window, VK_TAB, step.modifiers);
            EXPECT_EQ(GetFocus(), step.focused);
        }
        InjectTypedKey(window, VK_TAB);
        InjectTypedKey(window, 'Q');
        EXPECT_EQ(GetWindowText(last), u"q");
        EXPECT_EQ(GetWindowText(first), u"");
        SendMessage(window, WM_CLOSE, 0, 0);
    });
}

// --- The dialog manager's keys ----------------------------------------------------------------------

constexpr UINT kTermEdit = 1201;
constexpr UINT kGoButton = 1202;
constexpr UINT kFieldCheck = 1203;
constexpr UINT kFirstRadio = 1204;
constexpr UINT kSecondRadio = 1205;
constexpr UINT kThirdRadio = 1206;
constexpr UINT kFindButton = 1207;
constexpr UINT kRemarksEdit = 1208;

// A search box with its Go button and a field check box; a radio group of three automatic
// buttons (the third without a tab stop); the default button "Find"; a multi-line edit that
// wants Enter. Every click that reaches the dialog is recorded; OK and Cancel only record.
class KeysDialog final : public CDialog {
public:
    KeysDialog(HWND parent, UINT checkedRadio)
        : CDialog(DialogTemplate { u"Keys", 0, 0, 150, 150, 0,
              { DialogItem { WC_EDIT, u"term", kTermEdit, 5, 5, 100, 12, WS_BORDER | WS_TABSTOP | WS_GROUP },
                  DialogItem { WC_BUTTON, u"Go", kGoButton, 110, 5, 30, 12, BS_PUSHBUTTON | WS_TABSTOP },
                  DialogItem { WC_BUTTON, u"Titles", kFieldCheck, 5, 20, 100, 10, BS_AUTOCHECKBOX | WS_TABSTOP },
                  DialogItem { WC_BUTTON, u"One", kFirstRadio, 5, 35, 100, 10, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP },
                  DialogItem { WC_BUTTON, u"Two", kSecondRadio, 5, 47, 100, 10, BS_AUTORADIOBUTTON | WS_TABSTOP },
                  DialogItem { WC_BUTTON, u"Three", kThirdRadio, 5, 59, 100, 10, BS_AUTORADIOBUTTON },
                  DialogItem { WC_BUTTON, u"Find", kFindButton, 5, 75, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP },
                  DialogItem { WC_EDIT, u"", kRemarksEdit, 5, 95, 100, 40, ES_MULTILINE | ES_WANTRETURN | WS_TABSTOP } } },
              parent),
          m_checkedRadio(checkedRadio)
    {
    }
    BOOL OnInitDialog() override
    {
        CheckRadio(m_checkedRadio);
        return TRUE;
    }
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
            clicks.push_back(LOWORD(wParam));
        return CDialog::WindowProc(message, wParam, lParam);
    }
    void CheckRadio(UINT checked) const
    {
        for (UINT radio : { kFirstRadio, kSecondRadio, kThirdRadio })
            ::SendMessage(GetDlgItem(int(radio)), BM_SETCHECK, radio == checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    std::vector<UINT> Checked() const
    {
        std::vector<UINT> checked;
        for (UINT id : { kFieldCheck, kFirstRadio, kSecondRadio, kThirdRadio })
            if (::SendMessage(GetDlgItem(int(id)), BM_GETCHECK, 0, 0) == BST_CHECKED)
                checked.push_back(id);
        return checked;
    }

    std::vector<UINT> clicks;

private:
    UINT m_checkedRadio;
};

struct KeyCase {
    const char* name;
    UINT focused;                 // the control with the keyboard when the key is pressed
    UINT key;
    UINT modifiers;
    UINT focusAfter;
    std::vector<UINT> clicks;     // what reached the dialog
    std::vector<UINT> checked;    // the check box and radio buttons checked afterwards
    UINT checkedRadio = kFirstRadio;
};

void PrintTo(const KeyCase& value, std::ostream* out)
{
    *out << value.name;
}

class DialogKeyTest : public DialogTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeyTest, TheKeyDoesWhatTheFocusedControlKindAsks)
{
    const KeyCase& keyCase = GetParam();
    KeysDialog dialog(m_owner, keyCase.checkedRadio);
    Run(dialog, [&](HWND window) {
        SetFocus(GetDlgItem(window, int(keyCase.focused)));
        dialog.clicks.clear();
        InjectTypedKey(window, keyCase.key, keyCase.modifiers);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), int(keyCase.focusAfter));
        EXPECT_EQ(dialog.clicks, keyCase.clicks);
        EXPECT_EQ(dialog.Checked(), keyCase.checked);
        EXPECT_FALSE(RunningModalDialogs().empty());
        PostMessage(window, WM_CLOSE, 0, 0);
        dialog.EndDialog(kDialogCancelled);
    });
}

INSTANTIATE_TEST_SUITE_P(Keys, DialogKeyTest,
    ::testing::Values(
        KeyCase { "EnterOnAPushButtonPressesIt", kGoButton, VK_RETURN, 0, kGoButton, { kGoButton }, { kFirstRadio } },
        KeyCase { "EnterOnAnEditPressesTheDefaultButton", kTermEdit, VK_RETURN, 0, kTermEdit, { kFindButton }, { kFirstRadio } },
        KeyCase { "EnterOnACheckBoxPressesTheDefaultButton", kFieldCheck, VK_RETURN, 0, kFieldCheck, { kFindButton },
            { kFirstRadio } },
        KeyCase { "EnterOnARadioButtonPressesTheDefaultButton", kSecondRadio, VK_RETURN, 0, kSecondRadio, { kFindButton },
            { kFirstRadio } },
        KeyCase { "EnterInAMultiLineEditStaysThere", kRemarksEdit, VK_RETURN, 0, kRemarksEdit, {}, { kFirstRadio } },
        KeyCase { "EscapeIsCancel", kGoButton, VK_ESCAPE, 0, kGoButton, { IDCANCEL }, { kFirstRadio } },
        KeyCase { "SpaceOnAPushButtonPressesIt", kGoButton, VK_SPACE, 0, kGoButton, { kGoButton }, { kFirstRadio } },
        KeyCase { "SpaceOnACheckBoxTogglesIt", kFieldCheck, VK_SPACE, 0, kFieldCheck, { kFieldCheck },
            { kFieldCheck, kFirstRadio } },
        KeyCase { "SpaceOnARadioButtonChoosesIt", kSecondRadio, VK_SPACE, 0, kSecondRadio, { kSecondRadio }, { kSecondRadio } },
        KeyCase { "DownInARadioGroupMovesTheCheckWithTheFocus", kFirstRadio, VK_DOWN, 0, kSecondRadio, { kSecondRadio },
            { kSecondRadio } },
        KeyCase { "DownFromAnUncheckedRadioButtonChoosesToo", kSecondRadio, VK_DOWN, 0, kThirdRadio, { kThirdRadio },
            { kThirdRadio } },
        KeyCase { "UpFromTheFirstRadioButtonWrapsToTheLast", kFirstRadio, VK_UP, 0, kThirdRadio, { kThirdRadio },
            { kThirdRadio } },
        KeyCase { "RightFromTheLastRadioButtonWrapsToTheFirst", kThirdRadio, VK_RIGHT, 0, kFirstRadio, { kFirstRadio },
            { kFirstRadio }, kSecondRadio },
        KeyCase { "DownOnACheckBoxGoesRoundTheTabStopsOfItsGroup", kFieldCheck, VK_DOWN, 0, kTermEdit, {}, { kFirstRadio } },
        KeyCase { "TabIntoARadioGroupLandsOnItsCheckedButton", kFieldCheck, VK_TAB, 0, kSecondRadio, {}, { kSecondRadio },
            kSecondRadio },
        KeyCase { "TabOutOfARadioGroupLeavesItAsOneStop", kFirstRadio, VK_TAB, 0, kFindButton, {}, { kFirstRadio } },
        KeyCase { "ShiftTabIntoARadioGroupLandsOnItsCheckedButton", kFindButton, VK_TAB, MOD_SHIFT, kThirdRadio, {},
            { kThirdRadio }, kThirdRadio }),
    [](const auto& info) { return std::string(info.param.name); });

// Without a default button Enter is OK; a push button with the focus is the default one while
// it has it, and the dialog's own default button is again once the focus has gone on.
TEST_F(DialogTest, APushButtonIsTheDefaultWhileItHasTheFocus)
{
    KeysDialog dialog(m_owner, kFirstRadio);
    Run(dialog, [&](HWND window) {
        const HWND go = GetDlgItem(window, int(kGoButton));
        const HWND find = GetDlgItem(window, int(kFindButton));
        auto isDefault = [](HWND button) { return (SendMessage(button, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0; };
        ASSERT_EQ(GetDlgCtrlID(GetFocus()), int(kTermEdit));
        EXPECT_TRUE(isDefault(find));
        EXPECT_FALSE(isDefault(go));
        InjectTypedKey(window, VK_TAB);
        ASSERT_EQ(GetFocus(), go);
        EXPECT_TRUE(isDefault(go));
        EXPECT_FALSE(isDefault(find));
        InjectTypedKey(window, VK_TAB);
        EXPECT_TRUE(isDefault(find));
        EXPECT_FALSE(isDefault(go));
        SendMessage(window, DM_SETDEFID, kGoButton, 0);
        EXPECT_EQ(SendMessage(window, DM_GETDEFID, 0, 0), LRESULT(MAKELPARAM(kGoButton, DC_HASDEFID)));
        SetFocus(GetDlgItem(window, int(kTermEdit)));
        dialog.clicks.clear();
        InjectTypedKey(window, VK_RETURN);
        EXPECT_EQ(dialog.clicks, std::vector<UINT> { kGoButton });
        dialog.EndDialog(kDialogCancelled);
    });
}

// The control with the keyboard shows it: a check box looks otherwise with the focus than
// without, from the moment the dialog opens.
TEST_F(DialogTest, TheControlWithTheKeyboardShowsAFocusFrame)
{
    KeysDialog dialog(m_owner, kFirstRadio);
    Run(dialog, [&](HWND window) {
        QWidget* top = TopLevelWidgetOf(window);
        ASSERT_NE(top, nullptr);
        const HWND check = GetDlgItem(window, int(kFieldCheck));
        QWidget* box = nullptr;
        for (QWidget* child : top->findChildren<QWidget*>())
            if (child->property("lumenfeedWindow").toUInt() == check)
                box = child;
        ASSERT_NE(box, nullptr);
        // The off-screen platform activates nothing by itself; a control shows the focus only
        // in the active window.
        QApplication::setActiveWindow(top);
        const QImage without = box->grab().toImage();
        SetFocus(check);
        const QImage with = box->grab().toImage();
        EXPECT_NE(with, without) << "the focus frame shows";
        dialog.EndDialog(kDialogCancelled);
    });
}

// While a dialog runs, its owner is disabled and never holds the keyboard, also when the dialog
// belongs to it through a child window (the reader's view): the desktop may give the owner its
// focus at a click, but the activation goes on to the dialog and keys that reach the owner
// land in the dialog.
TEST_F(DialogTest, KeysThatReachTheDisabledOwnerGoToItsDialog)
{
    const HWND view = CreateWindowEx(0, u"DialogOwnerClass", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, m_owner, 0);
    NameDialog dialog(view);
    const int result = Run(dialog, [&](HWND window) {
        QEvent activation(QEvent::WindowActivate);
        QCoreApplication::sendEvent(TopLevelWidgetOf(m_owner), &activation);
        EXPECT_EQ(GetActiveWindow(), window);

        InjectKey(view, 'A');
        EXPECT_EQ(GetWindowText(GetDlgItem(window, int(kNameEdit))), u"a");
        InjectKey(m_owner, VK_ESCAPE);
        // Dropped when the key ended the dialog; otherwise it ends the run.
        PostMessage(window, WM_COMMAND, kCommandBack, 0);
    });
    EXPECT_EQ(result, kDialogCancelled) << "Escape on the owner cancelled the dialog";
    EXPECT_TRUE(m_windows.Messages(WM_KEYDOWN).empty()) << "no key reached the disabled owner";
    DestroyWindow(view);
}

// A push button's click opens a second dialog while the button still handles its release:
// that dialog takes its keys as any other, Enter included.
TEST_F(DialogTest, ADialogOpenedByAButtonsClickTakesItsKeys)
{
    FocusDialog outer(m_owner, { Button(kFirstControl) });
    int nestedResult = -1;
    outer.onClick = [&](HWND window) {
        NameDialog nested(window);
        nestedResult = nested.DoModal();
    };
    int shown = 0;
    Run(outer, [&](HWND window) {
        if (++shown == 1) {
            InjectTap(GetDlgItem(window, int(kFirstControl)), POINT { 5, 5 });
            SendMessage(window, WM_CLOSE, 0, 0);
            return;
        }
        const HWND name = GetDlgItem(window, int(kNameEdit));
        InjectKey(name, 'A');
        InjectKey(name, VK_RETURN);
        PostMessage(window, WM_COMMAND, kCommandBack, 0);
    });
    EXPECT_EQ(shown, 2) << "the click opened the second dialog";
    EXPECT_EQ(nestedResult, kDialogAccepted) << "Enter accepted the second dialog";
}

// --- Placement ----------------------------------------------------------------------------------------

// A dialog of a template size (0 x 0: full screen) that makes its command bar while it starts,
// as the program's dialogs do.
class PlacedDialog final : public CDialog {
public:
    PlacedDialog(int width, int height, HWND parent)
        : CDialog(DialogTemplate { u"Placed", 0, 0, width, height, 0, {} }, parent)
    {
    }
    BOOL OnInitDialog() override
    {
        CommandBar_Create(m_hWnd, 0xE800);
        return TRUE;
    }
};

struct PlacementCase {
    const char* name;
    RECT owner;             // the owner's client area on the screen
    bool ownerIsAControl;   // the dialog's parent is a control inside the owner
    int templateWidth;      // dialog units; 0: full screen
    int templateHeight;
    RECT expected;          // the dialog's window on the screen
    // Pushed onto the desktop: its left and top edges may move further in by the height of
    // the platform's window decoration.
    bool pushedOnDesktop = false;
};

void PrintTo(const PlacementCase& value, std::ostream* out)
{
    *out << value.name;
}

class DialogPlacementTest : public DialogTest, public ::testing::WithParamInterface<PlacementCase> {};

// The handheld's screen is the owner's window: a full-screen dialog covers exactly that, a
// dialog of a template size keeps it (its command bar below the template's area) and is
// centred there, and neither leaves the desktop's top-left corner.
TEST_P(DialogPlacementTest, LiesOverItsOwnersWindow)
{
    const PlacementCase& place = GetParam();
    HWND owner = CreateWindowEx(0, u"DialogOwnerClass", u"Owner", WS_VISIBLE | WS_CAPTION, place.owner.left, place.owner.top,
        place.owner.right - place.owner.left, place.owner.bottom - place.owner.top, 0, 0);
    ASSERT_NE(owner, 0u);
    HWND parent = place.ownerIsAControl ? m_windows.Create(WS_CHILD | WS_VISIBLE, owner, 50, 20, 7) : owner;
    PlacedDialog dialog(place.templateWidth, place.templateHeight, parent);
    RECT placed {};
    RECT client {};
    SetModalDialogHook([&](HWND window) {
        GetWindowRect(window, &placed);
        GetClientRect(window, &client);
        SendMessage(window, WM_CLOSE, 0, 0);
    });
    dialog.DoModal();
    DestroyWindow(owner);
    RECT compared = placed;
    if (place.pushedOnDesktop) {
        EXPECT_GE(placed.top, place.expected.top);
        OffsetRect(&compared, 0, place.expected.top - placed.top);
    }
    EXPECT_TRUE(EqualRect(&compared, &place.expected))
        << "(" << placed.left << ", " << placed.top << ")-(" << placed.right << ", " << placed.bottom << ")";
    if (place.templateWidth > 0) {
        EXPECT_EQ(client.right, DialogUnitsToPixelsX(place.templateWidth));
        EXPECT_EQ(client.bottom, DialogUnitsToPixelsY(place.templateHeight)) << "the command bar has a strip of its own";
    }
}

// A template of 150 x 120 units is 225 x 195 pixels, 221 high with the command bar.
INSTANTIATE_TEST_SUITE_P(Table, DialogPlacementTest,
    ::testing::Values(PlacementCase { "FullScreenTakesTheOwnersWindow", { 130, 90, 370, 410 }, false, 0, 0, { 130, 90, 370, 410 } },
        PlacementCase { "FullScreenOfAResizedOwner", { 130, 90, 630, 390 }, false, 0, 0, { 130, 90, 630, 390 } },
        PlacementCase { "ParentInsideTheOwner", { 130, 90, 370, 410 }, true, 0, 0, { 130, 90, 370, 410 } },
        PlacementCase { "TemplateSizeCentred", { 130, 90, 370, 410 }, false, 150, 120, { 137, 139, 362, 360 } },
        PlacementCase { "TemplateLargerThanASmallOwnerAtTheCorner", { 10, 10, 110, 110 }, false, 150, 120, { 0, 0, 225, 221 }, true }),
    [](const auto& info) { return std::string(info.param.name); });

// A full-screen dialog owned by a small dialog (a help page over the About box, which has no
// owner and lies over the active window) fills the program's window, not the small dialog.
TEST_F(DialogTest, FullScreenDialogOverASmallDialogFillsTheProgramsWindow)
{
    for (bool smallHasOwner : { true, false }) {
        HWND owner = CreateWindowEx(0, u"DialogOwnerClass", u"Owner", WS_VISIBLE | WS_CAPTION, 130, 90, 240, 320, 0, 0);
        ASSERT_EQ(GetActiveWindow(), owner);
        PlacedDialog small(150, 120, smallHasOwner ? owner : 0);
        RECT smallPlace {};
        RECT fullPlace {};
        SetModalDialogHook([&](HWND window) {
            if (EqualRect(&smallPlace, &fullPlace)) {
                GetWindowRect(window, &smallPlace);
                PlacedDialog full(0, 0, window);
                full.DoModal();
            } else {
                GetWindowRect(window, &fullPlace);
            }
            SendMessage(window, WM_CLOSE, 0, 0);
        });
        small.DoModal();
        DestroyWindow(owner);
        const RECT expectedSmall { 137, 139, 362, 360 };
        const RECT expectedFull { 130, 90, 370, 410 };
        EXPECT_TRUE(EqualRect(&smallPlace, &expectedSmall)) << smallHasOwner;
        EXPECT_TRUE(EqualRect(&fullPlace, &expectedFull)) << smallHasOwner << ": (" << fullPlace.left << ", "
                                                          << fullPlace.top << ")-(" << fullPlace.right << ", "
                                                          << fullPlace.bottom << ")";
    }
}

TEST_F(DialogTest, DialogWithoutAWindowTakesTheHandheldSizeCentredOnTheDesktop)
{
    DestroyWindow(m_owner);
    m_owner = 0;
    ASSERT_EQ(GetActiveWindow(), 0u);
    SetHandheldScreenSize(480, 640);
    PlacedDialog dialog(0, 0, 0);
    RECT placed {};
    SetModalDialogHook([&](HWND window) {
        GetWindowRect(window, &placed);
        SendMessage(window, WM_CLOSE, 0, 0);
    });
    dialog.DoModal();
    SetHandheldScreenSize(240, 320);
    EXPECT_EQ(placed.right - placed.left, 480);
    EXPECT_EQ(placed.bottom - placed.top, 640);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(placed.left, std::max(0, (screenWidth - 480) / 2));
    EXPECT_EQ(placed.top, std::max(0, (screenHeight - 640) / 2));
}

// --- Ownership ---------------------------------------------------------------------------------------

// What the window system is told about a dialog: it is a dialog (no minimise or maximise
// button) transient for its owner's top-level window, even when a child window of it is
// the parent, modal, sized by the program only, and titled with its caption.
TEST_F(DialogTest, DialogBelongsToItsOwnersWindowAsAModalFixedSizeDialog)
{
    const HWND view = CreateWindowEx(0, u"DialogOwnerClass", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, m_owner, 0);
    NameDialog dialog(view);
    Run(dialog, [&](HWND window) {
        EXPECT_EQ(GetParent(window), view);
        EXPECT_FALSE(IsWindowEnabled(m_owner));
        QWidget* widget = TopLevelWidgetOf(window);
        QWidget* owner = TopLevelWidgetOf(m_owner);
        ASSERT_NE(widget, nullptr);
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(widget->windowType(), Qt::Dialog);
        EXPECT_FALSE(widget->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        ASSERT_NE(widget->windowHandle(), nullptr);
        EXPECT_EQ(widget->windowHandle()->transientParent(), owner->windowHandle());
        EXPECT_EQ(widget->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(widget->isEnabled()) << "disabling the owner leaves its dialog working";
        EXPECT_EQ(widget->windowTitle(), "Name");
        EXPECT_EQ(widget->minimumSize(), widget->size());
        EXPECT_EQ(widget->maximumSize(), widget->size());
        // The program still sizes it as it likes.
        MoveWindow(window, 10, 10, 200, 180, TRUE);
        RECT rect {};
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.right - rect.left, 200);
        EXPECT_EQ(rect.bottom - rect.top, 180);
        EXPECT_EQ(widget->maximumSize(), QSize(200, 180));
        SendMessage(window, WM_CLOSE, 0, 0);
    });
    EXPECT_TRUE(IsWindowEnabled(m_owner));
    DestroyWindow(view);
}

// A dialog given no parent belongs to the program's active window, which it disables while it
// runs, as on the handheld; a window of its own would fall behind the program's at a click.
TEST_F(DialogTest, DialogWithoutAParentBelongsToTheActiveWindow)
{
    SetActiveWindow(m_owner);
    ASSERT_EQ(GetActiveWindow(), m_owner);
    NameDialog dialog(0);
    Run(dialog, [&](HWND window) {
        EXPECT_EQ(GetParent(window), m_owner);
        EXPECT_FALSE(IsWindowEnabled(m_owner));
        QWidget* widget = TopLevelWidgetOf(window);
        ASSERT_NE(widget, nullptr);
        ASSERT_NE(widget->windowHandle(), nullptr);
        EXPECT_EQ(widget->windowHandle()->transientParent(), TopLevelWidgetOf(m_owner)->windowHandle());
        SendMessage(window, WM_CLOSE, 0, 0);
    });
    EXPECT_TRUE(IsWindowEnabled(m_owner));
}

// A second start asks for the program's window while a dialog runs over it, minimised: the
// window comes back and the dialog, where the user works, gets the focus.
TEST_F(DialogTest, ActivatingTheOwnerRestoresItAndActivatesItsRunningDialog)
{
    NameDialog dialog(m_owner);
    Run(dialog, [&](HWND window) {
        ShowWindow(m_owner, SW_MINIMIZE);
        EXPECT_TRUE(IsIconic(m_owner));
        EXPECT_TRUE(SetForegroundWindow(m_owner));
        EXPECT_FALSE(IsIconic(m_owner));
        EXPECT_EQ(GetActiveWindow(), window);
        SendMessage(window, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(GetActiveWindow(), m_owner);
}

// --- Message boxes -----------------------------------------------------------------------------------

TEST_F(DialogTest, MessageBoxesAreAnsweredByTheScriptAndRecorded)
{
    m_boxes.QueueAnswers({ IDYES, IDCANCEL });
    EXPECT_EQ(MessageBox(m_owner, u"Do you want import your Lumenfeed v1.42 feeds?", u"First Time Use", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBox(m_owner, u"Save?", u"Confirm", MB_YESNOCANCEL | MB_ICONQUESTION), IDCANCEL);
    EXPECT_EQ(MessageBox(m_owner, u"Done", u"Notice", MB_OK | MB_ICONINFORMATION), IDOK);

    auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption, u"First Time Use");
    EXPECT_EQ(boxes[1].type, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(boxes[2].owner, m_owner);
}

TEST_F(DialogTest, MessageBoxFromAWorkerIsAnsweredWhileTheWorkerWaits)
{
    m_boxes.QueueAnswers({ IDNO });
    std::atomic<int> answer { 0 };
    std::thread worker([&] { answer = MessageBox(0, u"Stop?", u"Confirm", MB_YESNO); });
    PumpMessagesUntil([&] { return answer.load() != 0; }, kEventWaitMilliseconds);
    worker.join();
    EXPECT_EQ(answer.load(), IDNO);
}

// --- Popup menus ------------------------------------------------------------------------------------------

class MenuTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        SetMenuResponder(&m_menus);
        m_menu = CreatePopupMenu();
        HMENU searchMenu = CreatePopupMenu();
        AppendMenu(searchMenu, MF_STRING, 4002, u"Search...");
        AppendMenu(searchMenu, MF_STRING | MF_GRAYED, 4012, u"Search Results");
        AppendMenu(m_menu, MF_POPUP, reinterpret_cast<std::uintptr_t>(searchMenu), u"Special");
        AppendMenu(m_menu, MF_STRING | MF_CHECKED, 4011, u"What's New");
        AppendMenu(m_menu, MF_SEPARATOR, 0);
        AppendMenu(m_menu, MF_STRING, 3000, u"Cancel");
    }
    void TearDown() override
    {
        DestroyMenu(m_menu);
        SetMenuResponder(nullptr);
        DialogTest::TearDown();
    }
    ScriptedMenuResponder m_menus;
    HMENU m_menu = nullptr;
};

TEST_F(MenuTest, ReturnsTheChosenCommandFromASubmenu)
{
    m_menus.QueueChoices({ std::u16string(u"Search...") });
    UINT chosen = TrackPopupMenu(m_menu, TPM_RIGHTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, 240, 22, 0, m_owner, nullptr);
    EXPECT_EQ(chosen, 4002u);

    auto requests = m_menus.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].flags, TPM_RIGHTALIGN | TPM_TOPALIGN | TPM_RETURNCMD);
    EXPECT_EQ(requests[0].point.x, 240);
    const auto& entries = requests[0].entries;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].text, u"Special");
    ASSERT_EQ(entries[0].submenu.size(), 2u);
    EXPECT_TRUE(entries[0].submenu[1].grayed);
    EXPECT_TRUE(entries[1].checked);
    EXPECT_TRUE(entries[2].separator);
}

TEST_F(MenuTest, GreyedEntriesAndDismissalChooseNothing)
{
    m_menus.QueueChoices({ UINT(4012) });
    EXPECT_EQ(TrackPopupMenu(m_menu, TPM_RETURNCMD, 0, 0, 0, m_owner, nullptr), 0u);
    EXPECT_EQ(TrackPopupMenu(m_menu, TPM_RETURNCMD, 0, 0, 0, m_owner, nullptr), 0u) << "nothing queued: dismissed";
}

TEST_F(MenuTest, WithoutReturnCommandTheChoiceIsPostedToTheOwner)
{
    m_menus.QueueChoices({ UINT(4011) });
    EXPECT_TRUE(TrackPopupMenu(m_menu, TPM_LEFTALIGN, 10, 10, 0, m_owner, nullptr));
    PumpMessages();
    auto commands = m_windows.Messages(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), 4011);
}

TEST_F(MenuTest, EntriesChangeStateByCommand)
{
    EXPECT_EQ(CheckMenuItem(m_menu, 4011, MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(EnableMenuItem(m_menu, 4012, MF_ENABLED), MF_GRAYED) << "found inside the submenu";
    EXPECT_EQ(GetMenuItemCount(m_menu), 4);
    EXPECT_EQ(GetMenuItemID(m_menu, 1), 4011u);
    EXPECT_EQ(GetMenuItemID(m_menu, 0), UINT(-1));
    m_menus.QueueChoices({ UINT(4012) });
    EXPECT_EQ(TrackPopupMenu(m_menu, TPM_RETURNCMD, 0, 0, 0, m_owner, nullptr), 4012u);
}

TEST_F(MenuTest, OwnerDrawnKitGivesEntriesIconsAndTheMenuItsFont)
{
    void* bits = nullptr;
    HBITMAP icon = CreateDIBSection32(16, 16, &bits);
    EXPECT_TRUE(SetMenuItemIcon(m_menu, 4012, icon, RGB(255, 0, 0))) << "found inside the submenu";
    EXPECT_FALSE(SetMenuItemIcon(m_menu, 9999, icon));
    DeleteObject(icon);
    LOGFONT description;
    description.lfHeight = -11;
    description.lfFaceName = u"Tahoma";
    HFONT font = CreateFontIndirect(&description);
    EXPECT_TRUE(SetMenuFont(m_menu, font));
    DeleteObject(font);

    m_menus.QueueChoices({ UINT(3000) });
    TrackPopupMenu(m_menu, TPM_RETURNCMD, 0, 0, 0, m_owner, nullptr);
    auto requests = m_menus.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& entries = requests[0].entries;
    EXPECT_TRUE(entries[0].submenu[1].hasIcon) << "the icon is a copy, kept after the bitmap went";
    EXPECT_FALSE(entries[1].hasIcon);
}

TEST_F(MenuTest, MenuButtonOfTheCommandBarSendsTheChoice)
{
    HWND bar = CommandBar_Create(m_owner, 0xE800);
    CommandBarButton options;
    options.command = 32772;
    options.menu = m_menu;
    CommandBar_SetButtons(bar, { options });
    m_menus.QueueChoices({ UINT(3000) });
    CommandBar_PressButton(bar, 32772);

    auto commands = m_windows.Messages(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), 3000);
}

// F10, or Alt let go alone, gives the keyboard to the command bar as to a menu bar: the arrows
// go round its buttons (past the separator, round from the last to the first), Enter, Space
// and Down press one, Escape presses none; then the keyboard is back in the field it came from.
struct BarKeyCase {
    const char* name;
    std::vector<int> keys;   // Qt keys; a negative one is let go, every other one pressed and let go
    UINT command;            // 0: none
};

class CommandBarKeyTest : public MenuTest, public ::testing::WithParamInterface<BarKeyCase> {
};

// A key as the desktop sends it to the window's focus: a letter types itself unless Alt is held.
void PressQtKey(HWND top, int key, bool down, bool altHeld)
{
    QWidget* focus = TopLevelWidgetOf(top)->focusWidget();
    ASSERT_NE(focus, nullptr);
    const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
    QString text = letter && !altHeld ? QString(QChar(u'a' + (key - Qt::Key_A))) : QString();
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key, altHeld ? Qt::AltModifier : Qt::NoModifier, text);
    QCoreApplication::sendEvent(focus, &event);
}

TEST_P(CommandBarKeyTest, KeysOnTheBarPressItsButtonsAndGiveTheKeyboardBack)
{
    HWND edit = CreateWindowEx(0, WC_EDIT, {}, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 20, m_owner, kNameEdit);
    HWND bar = CommandBar_Create(m_owner, 0xE800);
    CommandBarButton options;
    options.command = 32772;
    options.menu = m_menu;
    CommandBarButton reload;
    reload.command = 32776;
    reload.label = u"Reload";
    CommandBarButton information;
    information.command = 32775;
    information.label = u"i";
    CommandBar_SetButtons(bar, { options, CommandBarButton {}, reload, information });
    SetFocus(edit);
    m_menus.QueueChoices({ UINT(3000) });

    bool altHeld = false;
    for (int key : GetParam().keys) {
        if (key < 0) {
            altHeld = false;
            PressQtKey(m_owner, -key, false, altHeld);
            continue;
        }
        PressQtKey(m_owner, key, true, altHeld);
        if (key == Qt::Key_Alt)
            altHeld = true;
        else
            PressQtKey(m_owner, key, false, altHeld);
    }
    PumpMessages();

    // Commands, not the field's notifications (which name the field).
    std::vector<RecordedMessage> commands;
    for (const RecordedMessage& message : m_windows.Messages(WM_COMMAND))
        if (message.lParam == 0)
            commands.push_back(message);
    if (GetParam().command == 0) {
        EXPECT_TRUE(commands.empty());
    } else {
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(LOWORD(commands[0].wParam), GetParam().command);
    }
    InjectTypedKey(m_owner, 'A');
    EXPECT_EQ(::GetWindowText(edit), u"a") << "the keyboard is back in the field";
}

INSTANTIATE_TEST_SUITE_P(Keys, CommandBarKeyTest,
    ::testing::Values(BarKeyCase { "F10ThenEnterOpensTheFirstMenu", { Qt::Key_F10, Qt::Key_Return }, 3000 },
        BarKeyCase { "RightPassesTheSeparatorAndSpacePresses", { Qt::Key_F10, Qt::Key_Right, Qt::Key_Space }, 32776 },
        BarKeyCase { "LeftGoesRoundToTheLastAndDownPresses", { Qt::Key_F10, Qt::Key_Left, Qt::Key_Down }, 32775 },
        BarKeyCase { "RightGoesRoundToTheFirst", { Qt::Key_F10, Qt::Key_Left, Qt::Key_Right, Qt::Key_Return }, 3000 },
        BarKeyCase { "EscapePressesNothing", { Qt::Key_F10, Qt::Key_Right, Qt::Key_Escape }, 0 },
        BarKeyCase { "LettersStayOnTheBar", { Qt::Key_F10, Qt::Key_B, Qt::Key_Escape }, 0 },
        BarKeyCase { "AltAloneTakesTheKeyboard", { Qt::Key_Alt, -Qt::Key_Alt, Qt::Key_Right, Qt::Key_Return }, 32776 },
        BarKeyCase { "AltWithAnotherKeyDoesNot", { Qt::Key_Alt, Qt::Key_X, -Qt::Key_Alt, Qt::Key_Escape }, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// The bar's button with the keyboard is framed in the highlight colour, which shows on a
// picture button of any colour (the red "cancel").
TEST_F(MenuTest, TheBarButtonWithTheKeyboardIsFramed)
{
    HWND bar = CommandBar_Create(m_owner, 0xE800);
    void* bits = nullptr;
    HBITMAP red = CreateDIBSection32(50, 15, &bits);
    std::fill_n(static_cast<std::uint32_t*>(bits), 50 * 15, 0xFFFF0000u);
    CommandBarButton cancel;
    cancel.command = 32779;
    cancel.picture = red;
    CommandBar_SetButtons(bar, { cancel });
    DeleteObject(red);
    QWidget* top = TopLevelWidgetOf(m_owner);
    ASSERT_NE(top, nullptr);
    QApplication::setActiveWindow(top);
    const auto buttons = top->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 1);
    const QColor highlight = buttons[0]->palette().color(QPalette::Highlight);
    auto framed = [&] {
        const QImage picture = buttons[0]->grab().toImage();
        return QColor(picture.pixel(0, picture.height() / 2)) == highlight
            && QColor(picture.pixel(picture.width() / 2, 0)) == highlight;
    };
    EXPECT_FALSE(framed()) << "no frame without the keyboard";
    ASSERT_TRUE(CommandBar_TakeKeyboard(bar));
    EXPECT_TRUE(framed());
}

} // namespace
