// The feed properties dialog on a real database: the rows it shows, what Done stores
// (priority clamped to 0-100, view links only when the choice changed), the purge question
// only when Extended Data is switched on, an empty or already stored address refused, a
// feed that is gone, Cancel storing nothing, and the wizard's new feed with and without its
// items.

#include "app/dialogs/FeedPropertiesDlg.h"
#include "app/dialogs/HtmlInfoDlg.h"
#include "engine/model/HeadlineModel.h"
#include "tests/app/wizard/WizardTestSupport.h"

namespace {

// Runs the feed properties dialog against a database holding one feed with two items, then reads
// the database back to see what was stored. SetUp builds that state, and Edit opens the dialog on
// the feed, lets a lambda change rows and sends the closing command. Rows are found by label with
// a depth-first search below a start item, which gives null when no label matches. The wizard
// tests bypass Edit and hand the dialog a record that is not stored yet. Message boxes are
// answered and recorded by a responder, so tests can check their number and text.
CPropertyItem* FindRow(CPropertyItem* start, const std::u16string& label)
{
    for (CPropertyItem* item = start ? start->GetFirstChild() : nullptr; item; item = item->GetNextSibling()) {
        if (item->GetLabel() == label)
            return item;
        if (CPropertyItem* found = FindRow(item, label))
            return found;
    }
    return nullptr;
}

// A missing row becomes a readable text, so a comparison fails with a message instead of
// dereferencing null.
std::u16string RowText(CPropertyItem* row)
{
    return row ? std::u16string(ValueText(row->GetValue())) : u"<missing>";
}

class FeedPropertiesTest : public WizardTest {
protected:
    // The order matters: the feed is linked to the Sports view, so that view must have its id
    // first, and the feed file must be on disk before the update reads the items from it. The
    // views are loaded into the model last, once both are stored.
    void SetUp() override
    {
        WizardTest::SetUp();
        m_sports = StoreView(u"Sports");
        m_science = StoreView(u"Science");
        m_feedId = StoreFeed(u"http://harbour.example/rss", m_sports, 7);
        WriteWholeFile(m_install.File("rssTemp.xml"), kFeedXml);
        ASSERT_TRUE(Database().UpdateFeedFromFile(m_feedId, InstallFile(WizardFeedFile), nullptr));
        g_pHeadlineModel->LoadViews();
    }

    // Opens the stored feed, lets edit change the rows, then ends with command.
    int Edit(const std::function<void(CFeedPropertiesDlg&)>& edit, UINT command = DialogCommandOk)
    {
        // The feed id must be set before Run, which opens the dialog. The edit runs on the open
        // window and the command follows it. When the command does not end the dialog, as with a
        // refused Done, the tests expect kDialogCancelled as the result.
        CFeedPropertiesDlg dialog(0);
        dialog.m_feedId = m_feedId;
        return Run(dialog, [&](HWND window) {
            edit(dialog);
            Command(window, command);
        });
    }
    // Gives null for an unknown label. Many tests dereference the result at once, so renaming a
    // row in the dialog means changing its label here too.
    CPropertyItem* Row(CFeedPropertiesDlg& dialog, const std::u16string& label)
    {
        return FindRow(dialog.Tree().GetRootItem(), label);
    }
    // The cast gives null both for a missing row and for a row of another type.
    CPropertyItemList* ViewRow(CFeedPropertiesDlg& dialog) { return dynamic_cast<CPropertyItemList*>(Row(dialog, u"View List")); }
    // Reads the database anew on each call, so a test sees what was saved and not what the dialog
    // still holds.
    std::unique_ptr<FeedRecord> Stored() { return Database().GetFeed(m_feedId); }
    int ItemCount() { return Database().CountFeedItems(m_feedId, 0); }

    DWORD m_sports = 0;
    DWORD m_science = 0;
    DWORD m_feedId = 0;
};

TEST_F(FeedPropertiesTest, StoredFeedShowsItsRowsWithStatusOpen)
{
    // A third view beside Sports and Science; the model must be loaded again before the dialog
    // opens, or it would not know this one.
    StoreView(u"Weather");
    g_pHeadlineModel->LoadViews();
    CFeedPropertiesDlg dialog(0);
    dialog.m_feedId = m_feedId;
    Run(dialog, [&](HWND window) {
        EXPECT_EQ(dialog.Caption(), u"Feed Properties");
        EXPECT_EQ(dialog.Toolbar(), ToolbarCancelOkHelp);
        EXPECT_EQ(RowText(Row(dialog, u"Title")), u"Harbour News");
        EXPECT_EQ(RowText(Row(dialog, u"RSS Url")), u"http://harbour.example/rss");
        EXPECT_EQ(RowText(Row(dialog, u"Version")), u"RSS 2.0");
        EXPECT_EQ(RowText(Row(dialog, u"Unread Items")), u"2");
        EXPECT_EQ(RowText(Row(dialog, u"Total Items")), u"2");
        EXPECT_EQ(Row(dialog, u"Priority")->GetValue(), 7);
        EXPECT_EQ(Row(dialog, u"Mark Read After")->GetValue(), 5);
        EXPECT_TRUE(Row(dialog, u"Status")->IsExpanded());
        EXPECT_FALSE(Row(dialog, u"Settings")->IsExpanded());
        EXPECT_EQ(dialog.Tree().GetDescriptionHeight(), 75);
        CPropertyItemList* views = ViewRow(dialog);
        ASSERT_NE(views, nullptr);
        std::vector<std::pair<DWORD, bool>> listed;
        // LB_GETSEL answers above zero for a selected entry, 0 for an unselected one and a
        // negative value on error, so an error counts as not selected.
        for (LRESULT index = 0; index < views->SendMessage(LB_GETCOUNT); ++index)
            listed.emplace_back(DWORD(views->SendMessage(LB_GETITEMDATA, WPARAM(index))),
                views->SendMessage(LB_GETSEL, WPARAM(index)) > 0);
        for (const auto& [viewId, selected] : listed) {
            EXPECT_GT(viewId, 5u) << "the built-in views are not offered";
            EXPECT_EQ(selected, viewId == m_sports);
        }
        // Sports, Science and Weather. The count also keeps the loop above from passing on an
        // empty list.
        EXPECT_EQ(listed.size(), 3u);
        SavePicture(window, "feed-properties");
        Row(dialog, u"Settings")->Expand(TRUE);
        Row(dialog, u"Status")->Expand(FALSE);
        dialog.Tree().RebuildRowList();
        dialog.Tree().RefreshWindows();
        SavePicture(window, "feed-properties-settings");
    });
    // The callback sent no closing command, so the dialog ended without Done.
    EXPECT_EQ(Stored()->Priority, 7) << "Cancel";
}

TEST_F(FeedPropertiesTest, PriorityIsClampedToZeroToHundred)
{
    // The cases run on the same feed, one after the other: 150 is stored as 100, and then -5 has
    // to replace that 100 with 0. Both limits are themselves valid values.
    const std::vector<std::pair<int, int>> cases { { 150, 100 }, { -5, 0 }, { 0, 0 }, { 100, 100 }, { 42, 42 } };
    for (const auto& [typed, stored] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(Edit([&](CFeedPropertiesDlg& dialog) { Row(dialog, u"Priority")->SetValue(typed); }), kDialogAccepted);
        EXPECT_EQ(Stored()->Priority, stored);
    }
}

TEST_F(FeedPropertiesTest, SettingsAreStoredAndViewLinksOnlyWhenTheChoiceChanged)
{
    Edit([&](CFeedPropertiesDlg& dialog) {
        Row(dialog, u"Mark Read After")->SetValue(20);
        Row(dialog, u"Max Items")->SetValue(25);
        Row(dialog, u"Audio Data")->SetValue(3);
    });
    auto feed = Stored();
    EXPECT_EQ(feed->ReadAfter, 20);
    EXPECT_EQ(feed->MaxItems, 25);
    EXPECT_EQ(feed->ExtendedAudio, 3);
    // The count alone would not show a link that was deleted and inserted again, so the link's own
    // Priority is compared with the 7 it got in SetUp.
    EXPECT_EQ(QueryNumber(u"Select Priority From ViewFeeds"), 7) << "the same views: the link was not written again";
    EXPECT_EQ(QueryNumber(u"Select Count(*) From ViewFeeds"), 1);

    Edit([&](CFeedPropertiesDlg& dialog) {
        CPropertyItemList* views = ViewRow(dialog);
        for (LRESULT index = 0; index < views->SendMessage(LB_GETCOUNT); ++index)
            views->SendMessage(LB_SETSEL, TRUE, index);
    });
    // Sports was linked already and Science is new, so two links are expected and not three.
    EXPECT_EQ(QueryNumber(u"Select Count(*) From ViewFeeds"), 2);
    EXPECT_EQ(Database().ViewIdsOfFeed(m_feedId).size(), 2u);

    // An index of -1 makes LB_SETSEL apply to the whole list, so this clears the selection in one
    // message.
    Edit([&](CFeedPropertiesDlg& dialog) { ViewRow(dialog)->SendMessage(LB_SETSEL, FALSE, -1); });
    EXPECT_EQ(QueryNumber(u"Select Count(*) From ViewFeeds"), 0);
}

TEST_F(FeedPropertiesTest, SwitchingExtendedDataOnAsksAboutPurging)
{
    const std::u16string question = u"You have enabled \"Extended Data\" for this Feed.\n\nDo you want to remove any "
                                    u"previously cached data for this Feed, so that the \"Extended Data\" will download "
                                    u"on the next Feed update?";
    // The answers are used up in the order the boxes appear, and boxes is the number expected.
    // Answering Yes brings a second box, the notice, which needs an answer of its own.
    struct PurgeCase {
        const char* name;
        bool before;
        bool after;
        std::vector<int> answers;
        int boxes;
        int itemsLeft;
    };
    // The Yes case must stay last: it empties the feed, while the cases before it expect both
    // items to be there still.
    const std::vector<PurgeCase> cases {
        { "off to off", false, false, {}, 0, 2 },
        { "off to on, No", false, true, { IDNO }, 1, 2 },
        { "on to on", true, true, {}, 0, 2 },
        { "on to off", true, false, {}, 0, 2 },
        { "off to on, Yes", false, true, { IDYES, IDOK }, 2, 0 },
    };
    for (const PurgeCase& purge : cases) {
        SCOPED_TRACE(purge.name);
        // Writes the starting state straight to the database, because the case before has left its
        // own value behind.
        auto feed = Stored();
        feed->ExtendedData = purge.before;
        ASSERT_TRUE(Database().UpdateFeedSettings(*feed));
        ScriptedResponder boxes;
        boxes.QueueAnswers(purge.answers);
        SetMessageBoxResponder(&boxes);
        Edit([&](CFeedPropertiesDlg& dialog) { Row(dialog, u"Extended Data")->SetValue(purge.after); });
        EXPECT_EQ(Stored()->ExtendedData, purge.after);
        // Stops here on a wrong count, since the checks below index into the recorded boxes.
        ASSERT_EQ(int(boxes.Boxes().size()), purge.boxes);
        if (purge.boxes > 0) {
            EXPECT_EQ(boxes.Boxes()[0].text, question);
            EXPECT_EQ(boxes.Boxes()[0].caption, u"Confirm");
        }
        if (purge.boxes > 1) {
            EXPECT_EQ(boxes.Boxes()[1].caption, u"Notice");
        }
        EXPECT_EQ(ItemCount(), purge.itemsLeft);
    }
}

TEST_F(FeedPropertiesTest, DoneRefusesAnEmptyOrAlreadyStoredAddress)
{
    StoreFeed(u"http://market.example/rss");
    struct AddressCase {
        std::u16string typed;
        std::u16string message;   // empty: accepted
        std::u16string stored;
    };
    // The refused cases come first because they expect the priority from SetUp, 7, which the first
    // accepted case replaces with 50. The feed's own unchanged address is no duplicate, and the
    // comparison respects case: Market is accepted although market is stored.
    const std::vector<AddressCase> cases {
        { u"", u"Please Enter a valid Url", u"http://harbour.example/rss" },
        { u"   ", u"Please Enter a valid Url", u"http://harbour.example/rss" },
        { u"http://market.example/rss",
            u"Please Enter a different Feed Url.\n\nThe current Feed already exists in the database.",
            u"http://harbour.example/rss" },
        { u"http://harbour.example/rss", u"", u"http://harbour.example/rss" },
        { u"http://Market.example/rss", u"", u"http://Market.example/rss" },
    };
    for (const AddressCase& address : cases) {
        SCOPED_TRACE(std::string(address.typed.begin(), address.typed.end()));
        ScriptedResponder boxes;
        SetMessageBoxResponder(&boxes);
        int result = Edit([&](CFeedPropertiesDlg& dialog) {
            Row(dialog, u"RSS Url")->SetValue(TextValue(address.typed.c_str()));
            // Changed along with the address, to show that a refusal holds back the whole record
            // and not just the bad field.
            Row(dialog, u"Priority")->SetValue(50);
        });
        EXPECT_EQ(result, address.message.empty() ? kDialogAccepted : kDialogCancelled);
        if (address.message.empty()) {
            EXPECT_TRUE(boxes.Boxes().empty());
        } else {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, address.message);
        }
        EXPECT_EQ(Stored()->FeedUrl, address.stored);
        EXPECT_EQ(Stored()->Priority, address.message.empty() ? 50 : 7) << "a refused Done stores nothing";
    }
}

TEST_F(FeedPropertiesTest, CancelAfterChangesStoresNothing)
{
    // Both ways of cancelling are tried on the same feed, so the second pass also relies on the
    // first having stored nothing. Extended Data is switched on here without a box appearing: the
    // purge question belongs to Done.
    for (UINT command : { DialogCommandCancel, UINT(IDCANCEL) }) {
        int result = Edit(
            [&](CFeedPropertiesDlg& dialog) {
                Row(dialog, u"Priority")->SetValue(90);
                Row(dialog, u"RSS Url")->SetValue(TextValue(u"http://changed.example/"));
                Row(dialog, u"Extended Data")->SetValue(TRUE);
                ViewRow(dialog)->SendMessage(LB_SETSEL, FALSE, -1);
            },
            command);
        EXPECT_EQ(result, kDialogCancelled);
        auto feed = Stored();
        EXPECT_EQ(feed->Priority, 7);
        EXPECT_EQ(feed->FeedUrl, u"http://harbour.example/rss");
        EXPECT_FALSE(feed->ExtendedData);
        EXPECT_EQ(QueryNumber(u"Select Count(*) From ViewFeeds"), 1);
        EXPECT_TRUE(m_boxes.Boxes().empty());
    }
}

TEST_F(FeedPropertiesTest, FeedThatIsGoneEndsTheDialogWithAMessage)
{
    CFeedPropertiesDlg dialog(0);
    dialog.m_feedId = 12345;
    bool shown = false;
    // DoModal is called directly, with a hook that merely notes whether a dialog came up, because
    // this one has to end before it is shown.
    SetModalDialogHook([&](HWND) { shown = true; });
    EXPECT_EQ(dialog.DoModal(), kDialogCancelled);
    EXPECT_FALSE(shown);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, u"This Feed is no longer valid.\n\nPlease restart Lumenfeed.");
    EXPECT_EQ(m_boxes.Boxes()[0].caption, u"Invalid Database Record");
}

TEST_F(FeedPropertiesTest, WizardStepInsertsTheNewFeedWithOrWithoutItsItems)
{
    for (BYTE later : { BYTE(0), BYTE(1) }) {
        SCOPED_TRACE(int(later));
        auto feed = std::make_unique<FeedRecord>();
        feed->FeedID = NewUniqueId();
        // The title is escaped twice and has to be decoded twice: &amp;amp; becomes &amp; and then
        // &. The address is escaped once. The description decodes to a p element, whose tags are
        // then dropped, leaving Boats.
        feed->Title = u"Harbour &amp;amp; Sea";
        // The pass number is part of the address, so the second pass does not repeat the one the
        // first has stored.
        feed->FeedUrl = u"http://new.example/rss?a=1&amp;later=" + IntegerToText(later);
        feed->Description = u"&lt;p&gt;Boats&lt;/p&gt;";
        feed->FeedType = 7;
        feed->ExtendedAudio = 0;
        // Copied now, because the record is moved into the dialog below and can no longer be read
        // through this pointer.
        const DWORD id = feed->FeedID;
        CFeedPropertiesDlg dialog(0);
        dialog.m_wizardMode = TRUE;
        dialog.m_downloadLater = later;
        dialog.m_feed = std::move(feed);
        int result = Run(dialog, [&](HWND window) {
            EXPECT_EQ(dialog.Caption(), u"FW - Feed Properties (Step 3 of 3)");
            EXPECT_EQ(dialog.Toolbar(), ToolbarLastPage);
            EXPECT_TRUE(Row(dialog, u"Settings")->IsExpanded());
            EXPECT_EQ(RowText(Row(dialog, u"Title")), u"Harbour & Sea");
            EXPECT_EQ(RowText(Row(dialog, u"Description")), u"Boats");
            EXPECT_EQ(RowText(Row(dialog, u"RSS Url")), u"http://new.example/rss?a=1&later=" + IntegerToText(later));
            EXPECT_EQ(RowText(Row(dialog, u"Version")), u"RSS 2.0");
            for (LRESULT index = 0; index < ViewRow(dialog)->SendMessage(LB_GETCOUNT); ++index)
                EXPECT_EQ(ViewRow(dialog)->SendMessage(LB_GETSEL, WPARAM(index)), 0);
            // A new feed starts with no view selected; choosing one here accounts for the single
            // link expected after the dialog closes.
            ViewRow(dialog)->SendMessage(LB_SETSEL, TRUE, 0);
            Row(dialog, u"Audio Data")->SetValue(5);
            if (later)
                SavePicture(window, "wizard-feed-properties");
            Command(window, DialogCommandNext);
        });
        EXPECT_EQ(result, kDialogAccepted);
        EXPECT_EQ(dialog.m_feedId, id);
        auto stored = Database().GetFeed(id);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->FeedUrl, u"http://new.example/rss?a=1&later=" + IntegerToText(later));
        EXPECT_EQ(stored->ExtendedAudio, 5);
        // Download later leaves the feed empty; otherwise it gets two items, as many as the feed
        // from SetUp has.
        EXPECT_EQ(Database().CountFeedItems(id, 0), later ? 0 : 2);
        EXPECT_EQ(Database().ViewIdsOfFeed(id).size(), 1u);
        EXPECT_EQ(dialog.m_feed, nullptr) << "freed with the window";
    }
}

TEST_F(FeedPropertiesTest, WizardStepCancelAndBackStoreNothing)
{
    for (UINT command : { DialogCommandCancel, DialogCommandBack }) {
        auto feed = std::make_unique<FeedRecord>();
        feed->FeedID = NewUniqueId();
        feed->FeedUrl = u"http://new.example/rss";
        CFeedPropertiesDlg dialog(0);
        dialog.m_wizardMode = TRUE;
        dialog.m_feed = std::move(feed);
        int result = Run(dialog, [&](HWND window) { Command(window, command); });
        // Back has a result of its own, so a caller can tell it from Cancel. The one feed counted
        // below is the one from SetUp.
        EXPECT_EQ(result, command == DialogCommandBack ? kDialogBack : kDialogCancelled);
        EXPECT_EQ(FeedCount(), 1);
    }
}

TEST_F(FeedPropertiesTest, HelpShowsTheFeedPropertiesPage)
{
    const std::string page = ReadWholeFile(std::string(LUMENFEED_FIXTURES_DIR) + "/../../assets/help/feedProp.htm");
    ASSERT_FALSE(page.empty());
    WriteWholeFile(m_install.File("help/feedProp.htm"), page);
    std::u16string shown;
    Edit(
        [&](CFeedPropertiesDlg& dialog) {
            // Set only once the properties dialog is open, so it catches the help dialog and not
            // its owner. It removes itself first and then closes the help, which lets the Help
            // command below return with the text already captured.
            SetModalDialogHook([&](HWND help) {
                SetModalDialogHook(nullptr);
                shown = GetHtmlPlainText(GetDlgItem(help, int(HtmlInfoViewId)));
                SavePicture(help, "help-feed-properties");
                Command(help, DialogCommandClose);
            });
            Command(dialog.m_hWnd, DialogCommandHelp);
            EXPECT_TRUE(IsWindow(dialog.m_hWnd)) << "the dialog stays open under its help";
        },
        DialogCommandCancel);
    // The range named on the page is the same one the clamping test checks.
    EXPECT_NE(shown.find(u"Priority is a number from 0 (lowest) to 100 (highest)"), std::u16string::npos);
}

} // namespace
