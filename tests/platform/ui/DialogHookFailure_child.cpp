// A test program whose dialog hooks fail on purpose, for DialogHookFailure_test: a hook that
// fails an ASSERT on a dialog that takes no Cancel, a failing hook of a dialog opened from
// another dialog's hook, and a script that throws. Each must end its dialogs and fail at once,
// and the test after them must still run.

#include "tests/platform/ui/UiTestSupport.h"

#include <stdexcept>

namespace {

// A dialog that only its hook could end: Cancel and Close do nothing.
class StubbornDialog final : public CDialog {
public:
    explicit StubbornDialog(HWND parent = 0) : CDialog(DialogTemplate { u"Stubborn", 0, 0, 100, 60, 0, {} }, parent) {}
    void OnCancel() override {}
};

class HookFailureTest : public WindowTest {
protected:
    void TearDown() override { SetModalDialogHook(nullptr); }
};

TEST_F(HookFailureTest, AssertionFailingInTheHook)
{
    SetModalDialogHook([](HWND) { ASSERT_TRUE(false) << "deliberate"; });
    StubbornDialog dialog;
    EXPECT_EQ(dialog.DoModal(), kDialogCancelled);
}

TEST_F(HookFailureTest, AssertionFailingInTheHookOfAnInnerDialog)
{
    int shown = 0;
    SetModalDialogHook([&](HWND outer) {
        if (++shown > 1) {
            ASSERT_TRUE(false) << "deliberate, in the inner dialog";
        }
        StubbornDialog inner(outer);
        inner.DoModal();
    });
    StubbornDialog dialog;
    EXPECT_EQ(dialog.DoModal(), kDialogCancelled);
    EXPECT_EQ(shown, 2);
}

TEST_F(HookFailureTest, ScriptThrowing)
{
    SetModalDialogHook([](HWND window) {
        RunDialogScript(window, [](HWND) { throw std::runtime_error("deliberate"); });
    });
    StubbornDialog dialog;
    EXPECT_EQ(dialog.DoModal(), kDialogCancelled);
}

TEST_F(HookFailureTest, AfterTheFailures)
{
    SetModalDialogHook([](HWND window) { PostMessage(window, WM_CLOSE, 0, 0); });
    CDialog dialog(DialogTemplate { u"Plain", 0, 0, 100, 60, 0, {} }, 0);
    EXPECT_EQ(dialog.DoModal(), kDialogCancelled);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
