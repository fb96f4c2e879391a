// The Database Options dialog and the view's database actions on real database files, the
// search dialog, and the item and view properties dialogs.

#include "app/DatabaseActions.h"
#include "app/dialogs/DatabaseOptionsDialog.h"
#include "app/dialogs/DatabaseSearchDialog.h"
#include "app/dialogs/ItemPropertiesDlg.h"
#include "app/dialogs/ViewPropertiesDialog.h"
#include "controls/PropertyItemKinds.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Registry.h"
#include "platform/core/Strings.h"
#include "platform/ui/Controls.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/engine/database/DatabaseTestSupport.h"

#include <algorithm>

namespace {

// Runs the database dialogs and the database actions against real files in the test's install
// folder, then checks what ended up in the database, the registry, the settings and the message
// boxes. The shared fixture opens a database, fills two feeds from small RSS files and loads the
// model, so the expected counts in the tests follow from those four items. Dialog tests act inside
// a callback that runs while the dialog is open and check the stored result after Run returns.
// Action tests call an action with a path and compare the calls it made on the recording host,
// order included. Answers to questions have to be queued before the action that asks them.
constexpr char16_t kProductKey[] = u"SOFTWARE\\Orrinvale\\Lumenfeed\\";

// Reads the registry value itself instead of asking theSettings, so a check sees what was really
// stored. An empty optional is unequal to every number: an expected 0u passes only when a value of
// 0 was read, not when there was nothing to read.
std::optional<DWORD> Stored(const char16_t* section, const char16_t* value)
{
    return RegistryReadDword(HKEY_LOCAL_MACHINE, kProductKey + std::u16string(section), value);
}

// Records what the actions ask of the view.
class RecordingHost final : public DatabaseActionHost {
public:
    // These tests have no view window, so the actions get a null owner.
    HWND ActionOwner() const override { return 0; }
    void RefillFeedListPane() override { calls.push_back("refill"); }
    void ReloadItemPane() override { calls.push_back("reload"); }
    void ShowFeedListPane() override { calls.push_back("show feeds"); }
    void LoadPaneSettings() override { calls.push_back("settings"); }
    void RegisterDPadKeys() override { calls.push_back("register"); }
    void UnregisterDPadKeys() override { calls.push_back("unregister"); }
    void CloseMainWindow() override { calls.push_back("close"); }
    // Tests compare the whole list, so a missing, extra or reordered call fails as well as a wrong
    // one.
    std::vector<std::string> calls;
};

// A database with two feeds of two items each ("Alpha ..." and "Beta ...").
class DatabaseDialogTest : public AppDialogTest {
protected:
    // The order matters: the database must be open before feeds go in, and the model is loaded
    // last so that it holds both feeds when a dialog or action asks for them.
    void SetUp() override
    {
        AppDialogTest::SetUp();
        OpenDatabase();
        AddFeed(101, u"Alpha Feed", "alpha");
        AddFeed(102, u"Beta Feed", "beta");
        g_pHeadlineModel->LoadViews();
        g_pHeadlineModel->LoadFeeds();
    }

    // Inserts the feed record first, because the update that follows finds its feed by this ID,
    // and then takes the two items from an RSS file written for the purpose. The word is used for
    // the file name, the item titles and the descriptions.
    void AddFeed(DWORD feedId, const std::u16string& title, const std::string& word)
    {
        FeedRecord feed;
        feed.FeedID = feedId;
        feed.Title = title;
        // The URL is only stored, as the items come from the local file. The purge test looks for
        // it in the backup.
        feed.FeedUrl = u"http://127.0.0.1/" + FromUtf8(word) + u".xml";
        ASSERT_TRUE(Database().InsertFeed(feed, 0, 0));
        const std::string file = m_install.File(word + ".xml");
        // The texts decide the counts expected further down: "alpha" or "beta" matches two items,
        // "alpha one" matches one, and "story" matches all four but stands only in the
        // descriptions.
        WriteWholeFile(file,
            "<rss version=\"2.0\"><channel><title>" + word + "</title><link>http://example.org/</link>"
            "<item><title>" + word + " one</title><link>http://example.org/" + word + "/1</link>"
            "<description>first " + word + " story</description><pubDate>Tue, 10 Jun 2025 04:00:00 GMT</pubDate></item>"
            "<item><title>" + word + " two</title><link>http://example.org/" + word + "/2</link>"
            "<description>second " + word + " story</description><pubDate>Wed, 11 Jun 2025 04:00:00 GMT</pubDate></item>"
            "</channel></rss>");
        ASSERT_TRUE(Database().UpdateFeedFromFile(feedId, FromUtf8(file), nullptr));
    }

    // Asks the database file directly with SQL, because the item IDs are given out during the feed
    // update and a test can't know them beforehand.
    DWORD ItemId(const std::u16string& title)
    {
        return DWORD(QueryInt(Database().DatabasePath(), u"SELECT FeedItemID FROM FeedItems WHERE Title = '" + title + u"'"));
    }

    // Declared before the actions, which are constructed from it: members are built in the order
    // of their declaration.
    RecordingHost m_host;
    CDatabaseActions m_actions { m_host };
};

// --- Database options ------------------------------------------------------------------------------

TEST_F(DatabaseDialogTest, EachOptionButtonGivesItsChoice)
{
    // Pairs of button ID and expected choice. The IDs don't run in the order of the choices: 1010
    // gives 2, 1012 gives 3, 1011 gives 4 and 1009 comes last with 5.
    const std::pair<UINT, int> options[] = { {1007, 0}, {1008, 1}, {1010, 2}, {1012, 3}, {1011, 4}, {1009, 5} };
    for (const auto& [control, choice] : options) {
        SCOPED_TRACE(control);
        // A new dialog for each button, so that no choice is left over from the round before.
        CDatabaseOptionsDialog dialog(0);
        ASSERT_EQ(Run(dialog, [&](HWND window) {
            // BM_SETCHECK changes just this one button and sends no click notification. The other
            // five are therefore cleared by hand below, and the click is sent separately.
            SendMessage(GetDlgItem(window, int(control)), BM_SETCHECK, BST_CHECKED, 0);
            for (const auto& [other, index] : options) {
                if (other != control)
                    SendMessage(GetDlgItem(window, int(other)), BM_SETCHECK, BST_UNCHECKED, 0);
            }
            // This is the notification a real click would send to the parent, with the button's
            // handle in lParam.
            SendMessage(window, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED), LPARAM(GetDlgItem(window, int(control))));
            Command(window, DialogCommandNext);
        }), kDialogAccepted);
        EXPECT_EQ(dialog.m_choice, choice);
        EXPECT_TRUE(dialog.m_accepted);
    }
}

// No option is clicked, so the description that is read comes from the dialog's own start-up. It
// is read inside the callback, while the window still exists.
TEST_F(DatabaseDialogTest, TheDialogOpensOnTheFirstOptionAndCancelChoosesNothing)
{
    CDatabaseOptionsDialog dialog(0);
    std::u16string description;
    ASSERT_EQ(Run(dialog, [&](HWND window) {
        description = Text(window, DatabaseOptionsDescriptionId);
        SavePicture(window, "database-options");
        Command(window, DialogCommandCancel);
    }), kDialogCancelled);
    EXPECT_EQ(description, u"Option for opening an existing Lumenfeed database (*.rsdb).");
    EXPECT_FALSE(dialog.m_accepted);
}

// --- Database actions ------------------------------------------------------------------------------

TEST_F(DatabaseDialogTest, OpeningAFileThatIsNoDatabaseKeepsTheCurrentOneOpen)
{
    // Taken before the attempt, so the check at the end compares with the path that was open and
    // not with whatever is open afterwards.
    const std::u16string current = Database().DatabasePath();
    // The file exists and has the right extension. Only its content is wrong, so the refusal can't
    // come from a missing file.
    WriteWholeFile(m_install.File("notes.rsdb"), "these are not the feeds you are looking for");

    m_actions.OpenDatabasePath(m_install.File16("notes.rsdb"));

    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, u"Could not Open the Lumenfeed Database.\n\nPlease select a different database.");
    EXPECT_TRUE(Database().IsOpen());
    EXPECT_EQ(Database().DatabasePath(), current);
    EXPECT_EQ(Database().CountFeedItems(101, 0), 2);
    // The panes are filled again even though the open failed, but "settings" is absent: that call
    // belongs to a successful open, as the next test shows.
    EXPECT_EQ(m_host.calls, (std::vector<std::string> { "refill", "reload" }));
}

TEST_F(DatabaseDialogTest, OpeningAnotherDatabaseRecordsItAndResetsTheCurrentViews)
{
    const std::u16string other = m_install.File16("other.rsdb");
    ASSERT_TRUE(CFeedDatabase::CreateDatabase(other, false, false));
    // A value other than 0, so that the 0 found afterwards must have been written by the open.
    theSettings.SetInt(u"ItemView", u"CurrentViewID", 7);

    m_actions.OpenDatabasePath(other);

    EXPECT_EQ(Database().DatabasePath(), other);
    EXPECT_EQ(theSettings.GetString(u"General", u"Database", u""), other);
    EXPECT_EQ(Stored(u"ItemView", u"CurrentViewID"), 0u);
    EXPECT_EQ(Stored(u"Today", u"TodayHasChanged"), 1u);
    // The pane settings are loaded before the panes are filled.
    EXPECT_EQ(m_host.calls, (std::vector<std::string> { "settings", "refill", "reload" }));
}

TEST_F(DatabaseDialogTest, CreatingOverTheOpenDatabaseIsRefused)
{
    std::u16string path = Database().DatabasePath();
    // CreateDatabasePath adds ".rsdb" itself, so the extension is cut off here. With it left on,
    // the action would be given the name of a different file and the clash with the open one would
    // not arise.
    path.resize(path.size() - std::u16string(u".rsdb").size());

    m_actions.CreateDatabasePath(path);

    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].caption, u"Create Error");
    EXPECT_EQ(Database().CountFeedItems(101, 0), 2) << "the open file was left alone";
    // Checks the file as a whole, since the two items counted above could still be readable in a
    // damaged file.
    EXPECT_EQ(IntegrityCheck(Database().DatabasePath()), u"ok");
}

TEST_F(DatabaseDialogTest, CreatingANewDatabaseOpensItAndSaysSo)
{
    // The name is given without an extension, and the database that opens is "fresh.rsdb".
    m_actions.CreateDatabasePath(m_install.File16("fresh"));

    EXPECT_EQ(Database().DatabasePath(), m_install.File16("fresh.rsdb"));
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].caption, u"New Database");
    // Creating differs from opening by one call: the feed list pane is shown after the settings
    // are loaded and before the panes are filled.
    EXPECT_EQ(m_host.calls, (std::vector<std::string> { "settings", "show feeds", "refill", "reload" }));
}

TEST_F(DatabaseDialogTest, CompactMeasuresTheOpenDatabaseNotTheSetting)
{
    // The setting and the open database now name different files. An action that measured the file
    // in the setting would find none and never get as far as the question.
    theSettings.SetString(u"General", u"Database", u"/nowhere/missing.rsdb");
    // Queued first because the question is asked, and answered, inside the call below.
    m_boxes.QueueAnswers({IDNO});

    m_actions.CompactDatabaseCmd(TRUE);

    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].caption, u"Confirm") << "the open file fits; the question is asked";
    EXPECT_TRUE(m_host.calls.empty()) << "No leaves the database as it was";
}

TEST_F(DatabaseDialogTest, PurgingKeepsASafetyBackupOfTheFeeds)
{
    // The purge asks before it deletes, and this answer lets it go on.
    m_boxes.QueueAnswers({IDYES});

    m_actions.PurgeDatabase();

    EXPECT_EQ(Database().CountFeedItems(101, 0), 0);
    // The backup is read as plain text and searched for both feed URLs. It covers the feeds, while
    // the count above shows that the items are gone.
    const std::string backup = ReadWholeFile(ToUtf8(InstallFolder + u"/rssAutoBAK.lfbk"));
    EXPECT_NE(backup.find("http://127.0.0.1/alpha.xml"), std::string::npos);
    EXPECT_NE(backup.find("http://127.0.0.1/beta.xml"), std::string::npos);
    EXPECT_EQ(Stored(u"Today", u"TodayHasChanged"), 1u);
}

// The extension is added without looking at the name: "mine.lfbk" becomes "mine.lfbk.lfbk", and
// the message has to show that full name.
TEST_F(DatabaseDialogTest, ABackupNameAlwaysGetsItsExtension)
{
    m_actions.SaveBackupPath(m_install.File16("mine.lfbk"));

    EXPECT_TRUE(FileExists(m_install.File16("mine.lfbk.lfbk")));
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].caption, u"Backup Created");
    EXPECT_EQ(m_boxes.Boxes()[0].text, u"A Lumenfeed Backup file has been created...\n" + m_install.File16("mine.lfbk.lfbk"));
}

// --- Search ----------------------------------------------------------------------------------------

TEST_F(DatabaseDialogTest, OkBeforeGoIsRefusedAndGoThenOkKeepsTheSearch)
{
    CDatabaseSearchDialog dialog(0);
    std::vector<std::u16string> notices;
    ASSERT_EQ(Run(dialog, [&](HWND window) {
        SetText(window, SearchTermId, u"alpha");
        // With no search made yet, OK must show a notice and leave the dialog open, or the Go
        // below would have no window to work on.
        Command(window, DialogCommandOk);
        // An empty text stands in when no box appeared, so the test fails on the comparison below
        // and not on reading from an empty list.
        notices.push_back(m_boxes.Boxes().empty() ? u"" : m_boxes.Boxes().back().text);
        SendMessage(window, WM_COMMAND, MAKEWPARAM(SearchGoId, BN_CLICKED), 0);
        // Both "alpha" items are listed.
        EXPECT_EQ(SendMessage(GetDlgItem(window, SearchResultListId), LB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(Text(window, SearchStatusId), u"Press \"Ok\", to view your search results.");
        SavePicture(window, "search");
        Command(window, DialogCommandOk);
    }), kDialogAccepted);

    EXPECT_EQ(notices, std::vector<std::u16string> { u"No Matching Items found.  Try again." });
    // OK keeps the search as a stored view with a fixed ID: the term becomes its keywords and the
    // listed items become its contents.
    const auto view = Database().GetView(SearchResultsViewId);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Keywords, u"alpha");
    EXPECT_EQ(Database().CountKeywordViewItems(SearchResultsViewId, 0), 2);
}

TEST_F(DatabaseDialogTest, AChangedTermNeedsGoAgainBeforeOk)
{
    CDatabaseSearchDialog dialog(0);
    ASSERT_EQ(Run(dialog, [&](HWND window) {
        SetText(window, SearchTermId, u"alpha");
        SendMessage(window, WM_COMMAND, MAKEWPARAM(SearchGoId, BN_CLICKED), 0);
        // The list still shows the "alpha" items, so accepting now would store a term that doesn't
        // belong to them.
        SetText(window, SearchTermId, u"beta");
        Command(window, DialogCommandOk);
        // Counted while the dialog is open: a refusal is one box and no end of the dialog.
        EXPECT_EQ(m_boxes.Boxes().size(), 1u) << "refused";
        SendMessage(window, WM_COMMAND, MAKEWPARAM(SearchGoId, BN_CLICKED), 0);
        Command(window, DialogCommandOk);
    }), kDialogAccepted);

    EXPECT_EQ(Database().GetView(SearchResultsViewId)->Keywords, u"beta");
}

// "story" is only in the descriptions: the four items are found while that box is ticked.
// A box changed after "Go" would make OK keep another search than the one listed.
TEST_F(DatabaseDialogTest, AChangedFieldBoxNeedsGoAgainBeforeOk)
{
    const UINT boxes[] = { SearchTitleCheckId, SearchKeywordsCheckId, SearchDescriptionCheckId };
    for (const UINT box : boxes) {
        SCOPED_TRACE(box);
        // The recorder belongs to the test and keeps its boxes over all three rounds, so each
        // round compares with the count at its start: 0 to 1, then 1 to 2, then 2 to 3.
        const std::size_t boxesBefore = m_boxes.Boxes().size();
        CDatabaseSearchDialog dialog(0);
        LRESULT listed = 0;
        ASSERT_EQ(Run(dialog, [&](HWND window) {
            SetText(window, SearchTermId, u"story");
            SendMessage(window, WM_COMMAND, MAKEWPARAM(SearchGoId, BN_CLICKED), 0);
            listed = SendMessage(GetDlgItem(window, int(SearchResultListId)), LB_GETCOUNT, 0, 0);
            // BM_SETCHECK sends no click notification, so the dialog has to notice the difference
            // when OK is pressed.
            SendMessage(GetDlgItem(window, int(box)), BM_SETCHECK, BST_UNCHECKED, 0);
            Command(window, DialogCommandOk);
            ASSERT_EQ(m_boxes.Boxes().size(), boxesBefore + 1) << "refused";
            EXPECT_EQ(m_boxes.Boxes().back().caption, u"Notice");
            EXPECT_EQ(m_boxes.Boxes().back().text, u"The search term or the fields to search have changed.\n\n"
                                                   u"Press \"Go\" to search again before pressing \"Ok\".");
            // Ticking the box again restores the fields that were searched, and OK is then
            // accepted without a second Go. What counts is whether the boxes match the last
            // search, not whether one was touched.
            SendMessage(GetDlgItem(window, int(box)), BM_SETCHECK, BST_CHECKED, 0);
            Command(window, DialogCommandOk);
        }), kDialogAccepted);

        EXPECT_EQ(listed, 4);
        EXPECT_EQ(Database().GetView(SearchResultsViewId)->Keywords, u"story");
        EXPECT_EQ(Database().CountKeywordViewItems(SearchResultsViewId, 0), listed) << "the view keeps the list shown";
    }
}

TEST_F(DatabaseDialogTest, CancelAfterASearchLeavesTheResultsViewAlone)
{
    CDatabaseSearchDialog dialog(0);
    Run(dialog, [&](HWND window) {
        SetText(window, SearchTermId, u"beta");
        SendMessage(window, WM_COMMAND, MAKEWPARAM(SearchGoId, BN_CLICKED), 0);
        Command(window, DialogCommandCancel);
    });
    // Go has listed the items, but the stored view still has its empty keywords: the search is
    // kept on OK and not before. The view itself exists without any search, so the pointer can be
    // used directly.
    EXPECT_EQ(Database().GetView(SearchResultsViewId)->Keywords, u"");
}

// --- Item properties -------------------------------------------------------------------------------

TEST_F(DatabaseDialogTest, ItemPropertiesStoreTheKeywordsAndKeepAMarkMadeMeanwhile)
{
    const DWORD item = ItemId(u"alpha one");
    CItemPropertiesDlg dialog(0);
    dialog.FeedItemID = item;
    dialog.FeedTitle = u"Alpha Feed";
    ASSERT_EQ(Run(dialog, [&](HWND window) {
        // Goes by position: the second group under the root, and its first row, which is the
        // keywords box. The cast below is unchecked, so a change in the order of groups or rows
        // has to be followed here.
        CPropertyItem* settings = dialog.Tree().GetRootItem()->GetFirstChild()->GetNextSibling();
        static_cast<CPropertyItemEdit*>(settings->GetFirstChild())->SetValue(TextValue(u"space, rockets"));
        // Changes the status behind the open dialog, after it has loaded the item. If OK wrote
        // back the whole record as loaded, this mark would be lost.
        ASSERT_TRUE(Database().SetItemStatus(item, 2));
        SavePicture(window, "item-properties");
        Command(window, DialogCommandOk);
    }), kDialogAccepted);

    const auto stored = Database().GetItem(item);
    EXPECT_EQ(stored->Keywords, u"space, rockets");
    EXPECT_EQ(stored->Status, 2) << "the mark-read made while the dialog was open stays";
}

TEST_F(DatabaseDialogTest, ItemPropertiesOfAMissingItemSayItIsGone)
{
    CItemPropertiesDlg dialog(0);
    dialog.FeedItemID = 999999;
    // Cancelled is also the result of a dialog that the callback leaves open, so it is the message
    // box below that shows the missing item was noticed.
    EXPECT_EQ(Run(dialog, [](HWND) {}), kDialogCancelled);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, u"This Feed Item is no longer valid.\n\nPlease restart Lumenfeed.");
    EXPECT_EQ(m_boxes.Boxes()[0].caption, u"Invalid Database Record");
}

// --- View properties -------------------------------------------------------------------------------

class ViewPropertiesTest : public DatabaseDialogTest {
protected:
    // Looks through the rows of each group and returns the first with exactly this label, so the
    // tests don't depend on row positions. A label that isn't found is named in the failure before
    // null is returned.
    static CPropertyItem* Row(CViewPropertiesDialog& dialog, const std::u16string& label)
    {
        for (CPropertyItem* group = dialog.Tree().GetRootItem()->GetFirstChild(); group; group = group->GetNextSibling()) {
            for (CPropertyItem* row = group->GetFirstChild(); row; row = row->GetNextSibling()) {
                if (row->GetLabel() == label)
                    return row;
            }
        }
        ADD_FAILURE() << ToUtf8(label);
        return nullptr;
    }

    // A stored view of feed 101, shown as the feed list shows it.
    DWORD StoreView(const std::u16string& keywords)
    {
        ViewRecord view;
        // A fixed ID, so a test can store one such view. The raw SQL in the test of settings alone
        // uses the same number.
        view.ViewID = 5000;
        view.Label = u"Mine";
        view.Keywords = keywords;
        view.HasKeywords = !keywords.empty();
        // EXPECT is used because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(Database().InsertView(view));
        // The view is linked to feed 101 whatever its keywords are. With "beta" the links and the
        // found items therefore point to different feeds, which the dynamic mode test relies on.
        EXPECT_TRUE(Database().SetViewFeeds(view.ViewID, {101}));
        // A view without keywords is a plain feed view and has no search results to build.
        if (!keywords.empty()) {
            EXPECT_TRUE(Database().RebuildKeywordView(view.ViewID, true, true, true));
        }
        // Loaded again after the writes, so that the model knows the new view before it is asked
        // to show its feeds.
        g_pHeadlineModel->LoadViews();
        g_pHeadlineModel->ShowFeedsOfView(view.ViewID);
        return view.ViewID;
    }

    // Runs the edit on the open dialog and then presses OK, so a test of Cancel can't use it. A
    // view ID of 0 asks for a new view.
    int RunEdit(DWORD viewId, const std::function<void(CViewPropertiesDialog&)>& edit)
    {
        CViewPropertiesDialog dialog(0);
        dialog.ViewID = viewId;
        const int result = Run(dialog, [&](HWND window) {
            edit(dialog);
            Command(window, DialogCommandOk);
        });
        // For a new view the ID is known only once the dialog has stored it, and the dialog object
        // is gone when this function returns.
        m_lastViewId = dialog.ViewID;
        return result;
    }

    DWORD m_lastViewId = 0;
};

TEST_F(ViewPropertiesTest, ANewViewKeepsItsDefaultNameAndTrimmedKeywords)
{
    ASSERT_EQ(RunEdit(0, [&](CViewPropertiesDialog& dialog) {
        Row(dialog, u"Dynamic Mode")->SetValue(TRUE);
        Row(dialog, u"Keywords")->SetValue(TextValue(u"  beta  "));
    }), kDialogAccepted);

    const auto view = Database().GetView(m_lastViewId);
    ASSERT_TRUE(view);
    // The name row was not touched, so its placeholder text is stored as the name.
    EXPECT_EQ(view->Label, u"<enter name>");
    EXPECT_EQ(view->Keywords, u"beta");
    EXPECT_EQ(Database().CountKeywordViewItems(m_lastViewId, 0), 2);
}

TEST_F(ViewPropertiesTest, SettingsAloneWriteNoFeedLinks)
{
    const DWORD viewId = StoreView(u"");
    // Removes the link after the model has shown the view with feed 101. If OK wrote the shown
    // feeds back, 101 would turn up again in the check below.
    ExecuteRaw(Database().DatabasePath(), {u"DELETE FROM ViewFeeds WHERE ViewID = 5000"});
    ASSERT_EQ(RunEdit(viewId, [&](CViewPropertiesDialog& dialog) { Row(dialog, u"Hide Read")->SetValue(TRUE); }),
        kDialogAccepted);

    EXPECT_TRUE(Database().GetView(viewId)->HideRead);
    EXPECT_TRUE(Database().FeedIdsOfView(viewId).empty()) << "the feeds were not written again";
}

TEST_F(ViewPropertiesTest, SwitchingDynamicModeOffMakesTheViewAFeedViewAgain)
{
    // The link stored here is to feed 101, while the keyword items come from feed 102. The 102
    // expected at the end can therefore not be left over from the old link.
    const DWORD viewId = StoreView(u"beta");
    ASSERT_EQ(Database().CountKeywordViewItems(viewId, 0), 2);

    ASSERT_EQ(RunEdit(viewId, [&](CViewPropertiesDialog& dialog) { Row(dialog, u"Dynamic Mode")->SetValue(FALSE); }),
        kDialogAccepted);

    const auto view = Database().GetView(viewId);
    EXPECT_EQ(view->Keywords, u"");
    EXPECT_FALSE(view->HasKeywords);
    // The feeds the view listed while it was dynamic become its feeds.
    EXPECT_EQ(Database().FeedIdsOfView(viewId), (IdList { 102 }));
}

TEST_F(ViewPropertiesTest, ChangedKeywordsAreSearchedAgain)
{
    const DWORD viewId = StoreView(u"beta");
    ASSERT_EQ(RunEdit(viewId, [&](CViewPropertiesDialog& dialog) {
        Row(dialog, u"Keywords")->SetValue(TextValue(u"alpha one"));
    }), kDialogAccepted);

    EXPECT_EQ(Database().GetView(viewId)->Keywords, u"alpha one");
    // "alpha two" doesn't count, so matching "alpha" alone is not enough. The two "beta" items
    // found before must be gone as well.
    EXPECT_EQ(Database().CountKeywordViewItems(viewId, 0), 1);
}

TEST_F(ViewPropertiesTest, CancelStoresNothing)
{
    const DWORD viewId = StoreView(u"");
    // Built directly because RunEdit would press OK.
    CViewPropertiesDialog dialog(0);
    dialog.ViewID = viewId;
    Run(dialog, [&](HWND window) {
        Row(dialog, u"Name")->SetValue(TextValue(u"Renamed"));
        SavePicture(window, "view-properties");
        Command(window, DialogCommandCancel);
    });
    EXPECT_EQ(Database().GetView(viewId)->Label, u"Mine");
}

}   // namespace

// The search opens with the focus in its box: a term typed at once lands there.
TEST_F(DatabaseDialogTest, ATermTypedAtOnceLandsInTheSearchBox)
{
    CDatabaseSearchDialog dialog(0);
    Run(dialog, [&](HWND window) {
        // The virtual key codes of letters equal their capitals. No Shift is pressed, so the box
        // receives "alpha" in small letters. Nothing here sets the focus: the keys go wherever the
        // dialog has put it.
        for (UINT key : { 'A', 'L', 'P', 'H', 'A' })
            InjectTypedKey(window, key);
        EXPECT_EQ(Text(window, SearchTermId), u"alpha");
    });
}
