// Every dialog of the reader and of the Today item worked from the keyboard alone: each opens with
// the keyboard on the control it places it on itself (the grid's list window where it gives the
// grid the focus) or on its first tab stop, where the first keys work at once; Settings is
// changed and closed, and the wizard's first page chosen, by keys alone.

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
#include "controls/PropertyTree.h"
#include "platform/core/Registry.h"
#include "platform/core/Strings.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/engine/database/DatabaseTestSupport.h"

#include <memory>

namespace {

constexpr UINT kGridTreeId = 2002;   // the id every grid dialog gives its tree

// The grid's list window, or 0 when the dialog has no grid.
HWND GridListOf(HWND dialog)
{
    const HWND tree = GetDlgItem(dialog, int(kGridTreeId));
    return tree ? GetDlgItem(tree, int(kPropertyTreeListId)) : 0;
}

// The feed a Feed Properties dialog shows.
std::unique_ptr<FeedRecord> HarbourFeed()
{
    auto feed = std::make_unique<FeedRecord>();
    feed->FeedID = 7;
    feed->Title = u"Harbour News";
    feed->FeedUrl = u"http://harbour.example/rss";
    return feed;
}

struct OpeningCase {
    const char* name;
    std::function<std::unique_ptr<CDialog>(HWND owner)> make;
    std::function<CPropertyTree*(CDialog&)> grid;   // the grid that takes the keyboard, or none
    int settingsOnly = 0;                           // opened by the Today item
};

void PrintTo(const OpeningCase& value, std::ostream* out)
{
    *out << value.name;
}

template <typename Dialog>
OpeningCase Plain(const char* name)
{
    return OpeningCase { name, [](HWND owner) { return std::unique_ptr<CDialog>(std::make_unique<Dialog>(owner)); }, {} };
}

template <typename Dialog>
OpeningCase Grid(const char* name, int settingsOnly = 0, std::function<void(Dialog&)> prepare = {})
{
    return OpeningCase { name,
        [prepare](HWND owner) {
            auto dialog = std::make_unique<Dialog>(owner);
            if (prepare)
                prepare(*dialog);
            return std::unique_ptr<CDialog>(std::move(dialog));
        },
        [](CDialog& dialog) { return &static_cast<Dialog&>(dialog).Tree(); }, settingsOnly };
}

class DialogKeyboardTest : public AppDialogTest {
protected:
    void SetUp() override
    {
        AppDialogTest::SetUp();
        OpenDatabase();
        m_owner = CreateWindowEx(0, u"ReaderWindowStandIn", u"Lumenfeed", WS_VISIBLE | WS_CAPTION, 60, 40, 240, 320, 0, 0);
    }
    void TearDown() override
    {
        SettingsOnlyMode = 0;
        DestroyWindow(m_owner);
        AppDialogTest::TearDown();
    }

    RecordingWindows m_windows { u"ReaderWindowStandIn" };
    HWND m_owner = 0;
};

class DialogOpeningTest : public DialogKeyboardTest, public ::testing::WithParamInterface<OpeningCase> {};

// The keyboard starts where the dialog put it: a grid's Down moves its focused row at once,
// and what is typed in any other dialog lands in its first tab stop.
TEST_P(DialogOpeningTest, TheKeyboardStartsWhereTheDialogPutsIt)
{
    const OpeningCase& opening = GetParam();
    SettingsOnlyMode = opening.settingsOnly;
    std::unique_ptr<CDialog> dialog = opening.make(m_owner);
    bool shown = false;
    Run(*dialog, [&](HWND window) {
        shown = true;
        const HWND focus = GetFocus();
        ASSERT_TRUE(focus == window || IsChild(window, focus)) << "the keyboard is in the dialog";
        if (!opening.grid) {
            const HWND first = GetNextDlgTabItem(window, 0, FALSE);
            EXPECT_EQ(GridListOf(window), 0u);
            if (first) {
                EXPECT_EQ(focus, first) << "the first tab stop, control " << GetDlgCtrlID(first);
            }
            return;
        }
        CPropertyTree& tree = *opening.grid(*dialog);
        EXPECT_EQ(focus, GridListOf(window)) << "the grid's list window, not control " << GetDlgCtrlID(focus);
        const CPropertyItem* before = tree.GetFocusedItem();
        InjectTypedKey(window, VK_DOWN);
        EXPECT_NE(tree.GetFocusedItem(), before) << "Down moved the grid's focused row";
        EXPECT_NE(tree.GetFocusedItem(), nullptr);
    });
    EXPECT_TRUE(shown) << "the dialog did not open";
}

INSTANTIATE_TEST_SUITE_P(EveryDialog, DialogOpeningTest,
    ::testing::Values(Grid<CSettingsDialog>("Settings"), Grid<CSettingsDialog>("TodaysSettings", 1),
        Grid<CFeedPropertiesDlg>("FeedProperties", 0, [](CFeedPropertiesDlg& dialog) { dialog.m_feed = HarbourFeed(); }),
        Grid<CFeedPropertiesDlg>("WizardFeedProperties", 0,
            [](CFeedPropertiesDlg& dialog) {
                dialog.m_feed = HarbourFeed();
                dialog.m_wizardMode = TRUE;
            }),
        Grid<CItemPropertiesDlg>("ItemProperties"), Grid<CViewPropertiesDialog>("ViewProperties"),
        Plain<CNetworkDlg>("Network"), Plain<CRssMappingDialog>("RssMapping"),
        Plain<CDatabaseOptionsDialog>("DatabaseOptions"), Plain<CDatabaseSearchDialog>("DatabaseSearch"),
        OpeningCase { "About", [](HWND) { return std::unique_ptr<CDialog>(std::make_unique<CAboutDialog>()); }, {} },
        Plain<CHtmlInfoDlg>("HelpPage"), Plain<CFeedWizardMethodPage>("WizardMethod"),
        Plain<CFeedWizardUrlPage>("WizardUrl"), Plain<CFeedWizardListingPage>("WizardListing"),
        Plain<CFeedWizardSearchPage>("WizardSearch"), Plain<CFeedWizardSubscriptionPage>("WizardSubscription"),
        Plain<CFeedWizardReloadPage>("WizardReload"), Plain<CFileChooserDlg>("FileChooser")),
    [](const auto& info) { return std::string(info.param.name); });

// The first group opens by Space; Space opens the list of a row, where Down and Enter choose;
// Down reaches the group's tick box, Space ticks it and Enter is OK, which stores it; Enter on
// the tick-box row never flips it.
TEST_F(DialogKeyboardTest, SettingsAreChangedAndKeptByKeysAlone)
{
    CSettingsDialog dialog(m_owner);
    const int result = Run(dialog, [&](HWND window) {
        CPropertyTree& tree = dialog.Tree();
        InjectTypedKey(window, VK_DOWN);
        ASSERT_NE(tree.GetFocusedItem(), nullptr);
        EXPECT_EQ(tree.GetFocusedItem()->GetLabel(), u"General");
        InjectTypedKey(window, VK_SPACE);
        EXPECT_TRUE(tree.GetFocusedItem()->IsExpanded()) << "Space opened the group";
        InjectTypedKey(window, VK_DOWN);
        InjectTypedKey(window, VK_DOWN);
        CPropertyItem* fontSize = tree.GetFocusedItem();
        ASSERT_EQ(fontSize->GetLabel(), u"Font Size");
        const PropertyValue sizeBefore = fontSize->GetValue();
        InjectTypedKey(window, VK_SPACE);
        EXPECT_NE(GetFocus(), GridListOf(window)) << "Space opened the row's list";
        InjectTypedKey(window, VK_DOWN);
        InjectTypedKey(window, VK_RETURN);
        EXPECT_NE(fontSize->GetValue(), sizeBefore) << "Down and Enter chose another size";
        EXPECT_FALSE(RunningModalDialogs().empty()) << "Enter in the open list stayed there";
        EXPECT_EQ(GetFocus(), GridListOf(window));
        for (int row = 0; row < 3; ++row)
            InjectTypedKey(window, VK_DOWN);
        CPropertyItem* vga = tree.GetFocusedItem();
        ASSERT_NE(vga, nullptr);
        ASSERT_EQ(vga->GetLabel(), u"VGA device");
        ASSERT_EQ(vga->GetValue(), PropertyValue(FALSE));
        InjectTypedKey(window, VK_SPACE);
        EXPECT_EQ(vga->GetValue(), PropertyValue(TRUE)) << "Space ticked the box";
        EXPECT_EQ(GetFocus(), GridListOf(window)) << "the keyboard is back in the grid";
        InjectTypedKey(window, VK_RETURN);
    });
    EXPECT_EQ(result, kDialogAccepted) << "Enter on the tick-box row is OK";
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\General", u"IsVGA"), DWORD(1));
}

// Tab reaches the radio group at its checked button; Down twice moves the check with the focus,
// and Enter takes the page with the choice the keys made.
TEST_F(DialogKeyboardTest, TheWizardsMethodIsChosenByArrows)
{
    CFeedWizardMethodPage page(m_owner);
    const int result = Run(page, [&](HWND window) {
        const HWND add = GetDlgItem(window, int(MethodPageRadioIds[std::size_t(MethodAddFeed)]));
        EXPECT_EQ(GetFocus(), add) << "the checked button is the group's tab stop";
        InjectTypedKey(window, VK_TAB);
        EXPECT_EQ(GetFocus(), add) << "the group is the page's one tab stop";
        for (int step = 0; step < 3; ++step)
            InjectTypedKey(window, VK_DOWN);
        const HWND file = GetDlgItem(window, int(MethodPageRadioIds[std::size_t(MethodFileSubscription)]));
        EXPECT_EQ(GetFocus(), file);
        EXPECT_EQ(SendMessage(file, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
        EXPECT_EQ(SendMessage(add, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
        InjectTypedKey(window, VK_RETURN);
    });
    EXPECT_EQ(result, kDialogAccepted);
    EXPECT_EQ(page.m_method, MethodFileSubscription);
}

// The search term is typed at once; Enter on Go lists the hits, Space on a field box clears and
// sets it again, Space on Go searches again, and Enter from the box is OK, which keeps the
// search (OK refuses a dialog without hits).
TEST_F(DialogKeyboardTest, DatabaseSearchIsRunByKeysAlone)
{
    FeedRecord feed;
    feed.FeedID = 101;
    feed.Title = u"Harbour";
    feed.FeedUrl = u"http://127.0.0.1/harbour.xml";
    ASSERT_TRUE(Database().InsertFeed(feed, 0, 0));
    const std::string file = m_install.File("harbour.xml");
    WriteWholeFile(file,
        "<rss version=\"2.0\"><channel><title>Harbour</title><link>http://example.org/</link>"
        "<item><title>Ferry times change</title><link>http://example.org/1</link><description>New timetable</description></item>"
        "<item><title>Tides</title><link>http://example.org/2</link><description>Ferry delays</description></item>"
        "</channel></rss>");
    ASSERT_TRUE(Database().UpdateFeedFromFile(101, FromUtf8(file), nullptr));

    CDatabaseSearchDialog dialog(m_owner);
    const int result = Run(dialog, [&](HWND window) {
        const HWND list = GetDlgItem(window, int(SearchResultListId));
        for (UINT letter : { 'F', 'E', 'R', 'R', 'Y' })
            InjectTypedKey(window, letter);
        EXPECT_EQ(Text(window, SearchTermId), u"ferry");
        InjectTypedKey(window, VK_TAB);
        ASSERT_EQ(GetFocus(), GetDlgItem(window, int(SearchGoId)));
        InjectTypedKey(window, VK_RETURN);
        EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 2) << "Enter on Go listed the hits";
        EXPECT_TRUE(m_boxes.Boxes().empty()) << "and nothing else";
        InjectTypedKey(window, VK_TAB);
        const HWND titles = GetDlgItem(window, int(SearchTitleCheckId));
        ASSERT_EQ(GetFocus(), titles);
        InjectTypedKey(window, VK_SPACE);
        EXPECT_EQ(SendMessage(titles, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
        InjectTypedKey(window, VK_SPACE);
        EXPECT_EQ(SendMessage(titles, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
        InjectTypedKey(window, VK_TAB, MOD_SHIFT);
        InjectTypedKey(window, VK_SPACE);
        EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 2) << "Space on Go searched again";
        InjectTypedKey(window, VK_TAB);
        InjectTypedKey(window, VK_RETURN);
    });
    EXPECT_EQ(result, kDialogAccepted) << "Enter from the field box was OK";
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(Database().CountKeywordViewItems(SearchResultsViewId, 0), 2);
}

} // namespace
