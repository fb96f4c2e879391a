// Every dialog of the program on the reader's window at the handheld's two screen sizes: the
// dialog lies over its owner, and no control of it reaches into the command bar's strip at the
// bottom (where a button half under the bar could not be pressed and a text would be cut).

#include "app/dialogs/AboutDialog.h"
#include "app/dialogs/DatabaseOptionsDialog.h"
#include "app/dialogs/DatabaseSearchDialog.h"
#include "app/dialogs/FeedPropertiesDlg.h"
#include "app/dialogs/HtmlInfoDlg.h"
#include "app/dialogs/ItemPropertiesDlg.h"
#include "app/dialogs/NetworkDlg.h"
#include "app/dialogs/RssMappingDialog.h"
#include "app/dialogs/SettingsDialog.h"
#include "app/dialogs/ViewPropertiesDialog.h"
#include "app/wizard/ListingPages.h"
#include "app/wizard/MethodPage.h"
#include "app/wizard/SubscriptionPages.h"
#include "app/wizard/UrlPage.h"
#include "controls/FileChooserDlg.h"
#include "platform/core/Strings.h"
#include "platform/ui/CommandBar.h"
#include "tests/app/DialogTestSupport.h"

#include <memory>
#include <sstream>
#include <tuple>

namespace {

struct DialogKind {
    const char* name;
    std::function<std::unique_ptr<CDialog>(HWND owner)> make;
};

template <typename Dialog>
DialogKind Kind(const char* name)
{
    return DialogKind { name, [](HWND owner) { return std::unique_ptr<CDialog>(std::make_unique<Dialog>(owner)); } };
}

// Built on the first call and never changed, so the index in a test parameter, the suite's size
// and the test names agree, and the reference the test keeps stays valid.
const std::vector<DialogKind>& Kinds()
{
    static const std::vector<DialogKind> kinds {
        Kind<CFeedWizardMethodPage>("WizardMethod"),
        Kind<CFeedWizardUrlPage>("WizardUrl"),
        Kind<CFeedWizardListingPage>("WizardListing"),
        Kind<CFeedWizardSearchPage>("WizardSearch"),
        Kind<CFeedWizardSubscriptionPage>("WizardSubscription"),
        Kind<CFeedWizardReloadPage>("WizardReload"),
        Kind<CFeedPropertiesDlg>("FeedProperties"),
        Kind<CItemPropertiesDlg>("ItemProperties"),
        Kind<CViewPropertiesDialog>("ViewProperties"),
        Kind<CSettingsDialog>("Settings"),
        Kind<CNetworkDlg>("Network"),
        Kind<CRssMappingDialog>("RssMapping"),
        Kind<CDatabaseOptionsDialog>("DatabaseOptions"),
        Kind<CDatabaseSearchDialog>("DatabaseSearch"),
        DialogKind { "About", [](HWND) { return std::unique_ptr<CDialog>(std::make_unique<CAboutDialog>()); } },
        Kind<CHtmlInfoDlg>("HelpPage"),
        Kind<CFileChooserDlg>("FileChooser"),
    };
    return kinds;
}

// The window's place in screen coordinates as a readable text.
std::string Describe(const RECT& rect)
{
    std::ostringstream text;
    text << "(" << rect.left << ", " << rect.top << ")-(" << rect.right << ", " << rect.bottom << ")";
    return text.str();
}

// Edges may coincide, so a dialog exactly as large as its owner passes. With the owner at (60,
// 40)-(300, 360), a dialog at (0, 0)-(240, 320) fails because 0 is less than 60.
bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

class DialogLayoutTest : public AppDialogTest, public ::testing::WithParamInterface<std::tuple<std::size_t, int>> {
protected:
    void SetUp() override
    {
        AppDialogTest::SetUp();
        OpenDatabase();
    }
    void TearDown() override
    {
        DestroyWindow(m_owner);
        AppDialogTest::TearDown();
    }

    // Carries the class name that the owner is created with. As a member it outlives TearDown,
    // where the owner window is destroyed.
    RecordingWindows m_windows { u"ReaderWindowStandIn" };
    HWND m_owner = 0;
};

TEST_P(DialogLayoutTest, LiesOverItsOwnerWithEveryControlAboveTheCommandBar)
{
    const DialogKind& kind = Kinds()[std::get<0>(GetParam())];
    const int scale = std::get<1>(GetParam());
    // Away from the desktop's corner, where a dialog placed at the origin would stand out.
    m_owner = CreateWindowEx(0, u"ReaderWindowStandIn", u"Lumenfeed", WS_VISIBLE | WS_CAPTION, 60, 40, 240 * scale,
        320 * scale, 0, 0);
    ASSERT_NE(m_owner, 0u);
    RECT owner {};
    GetWindowRect(m_owner, &owner);
    std::unique_ptr<CDialog> dialog = kind.make(m_owner);
    // A dialog that never reached the callback would leave the checks in it unrun; this flag makes
    // that a failure.
    bool shown = false;
    Run(*dialog, [&](HWND window) {
        shown = true;
        RECT placed {};
        GetWindowRect(window, &placed);
        EXPECT_TRUE(Inside(placed, owner)) << kind.name << " at " << Describe(placed) << ", owner " << Describe(owner);
        HWND bar = CommandBar_Of(window);
        ASSERT_NE(bar, 0u) << kind.name;
        RECT strip {};
        GetWindowRect(bar, &strip);
        EXPECT_EQ(strip.bottom, placed.bottom) << kind.name << ": the bar sits at the bottom edge";
        // Visits direct children only, so windows nested inside a control are not measured. The
        // bar is skipped because its own bottom lies below the strip's top. Touching is allowed:
        // with the strip's top at 334, a control ending at 334 passes and one ending at 335 fails.
        for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (child == bar || !IsWindowVisible(child))
                continue;
            RECT control {};
            GetWindowRect(child, &control);
            EXPECT_LE(control.bottom, strip.top) << kind.name << ": control " << GetDlgCtrlID(child) << " ("
                                                 << ToUtf8(GetWindowText(child)) << ") at " << Describe(control)
                                                 << " reaches into the bar at " << Describe(strip);
        }
    });
    EXPECT_TRUE(shown) << kind.name << " did not open";
}

// Range leaves out its end, so the indexes run from 0 to 16 and the two scales make 34 tests. The
// suffix keeps the names of a pair apart, as in Settings and SettingsVga.
INSTANTIATE_TEST_SUITE_P(EveryDialog, DialogLayoutTest,
    ::testing::Combine(::testing::Range<std::size_t>(0, Kinds().size()), ::testing::Values(1, 2)),
    [](const auto& info) {
        return std::string(Kinds()[std::get<0>(info.param)].name) + (std::get<1>(info.param) == 2 ? "Vga" : "");
    });

} // namespace
