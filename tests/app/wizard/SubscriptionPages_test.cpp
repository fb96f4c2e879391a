// The subscription pages on a real database: Add Subscription stores the subscription with
// its view and feeds only on Done (title cut at 100 characters, "on File Change" only for
// files, an empty title refused); Reload Subscription offers "on File Change" only for file
// subscriptions, never stores an invalid type, rebuilds from the server, and deletes.

#include "app/wizard/SubscriptionPages.h"
#include "tests/app/wizard/WizardTestSupport.h"

namespace {

// Offers the same kind of list in two ways, from the server and from a file in the test's install
// folder, so web and file subscriptions can be compared. "/broken.opml" answers with something
// that is not a subscription list.
class SubscriptionPagesTest : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        m_server.Serve("/list.opml", OpmlWithTitle("Web List"));
        m_server.Serve("/broken.opml", "<html>moved</html>");
        m_server.Start();
        ASSERT_GT(m_server.Port(), 0);
        m_listFile = m_install.File16("list.opml");
        WriteWholeFile(m_install.File("list.opml"), OpmlWithTitle("File List"));
    }

    // Builds the record in memory only. The tests hand it over to the page, which frees it on
    // closing, so a test that needs the id later copies it before the page runs.
    std::unique_ptr<SubscriptionRecord> NewSubscription(const std::u16string& title, bool fromFile)
    {
        auto subscription = std::make_unique<SubscriptionRecord>();
        subscription->SubscriptionID = NewUniqueId();
        subscription->Title = title;
        subscription->SubscriptionUrl = fromFile ? m_listFile : m_server.Url16("/list.opml");
        subscription->IsFromFile = fromFile;
        return subscription;
    }
    // A stored subscription with its view and the two feeds of the list.
    DWORD StoreSubscription(const std::u16string& title, bool fromFile, std::int16_t rebuildType)
    {
        auto subscription = NewSubscription(title, fromFile);
        subscription->RebuildType = rebuildType;
        EXPECT_NE(Database().InsertSubscription(*subscription, false), 0u);
        return subscription->SubscriptionID;
    }
    std::unique_ptr<SubscriptionRecord> Stored(DWORD id) { return Database().GetSubscription(id); }

    std::u16string m_listFile;
};

TEST_F(SubscriptionPagesTest, DoneStoresTheSubscriptionWithItsViewAndFeeds)
{
    // For a web subscription the page takes the feeds from this file in the install folder. The
    // test writes it itself, because the url page that comes before this one in the wizard is not
    // run here.
    WriteWholeFile(m_install.File("rssTemp.xml"), OpmlWithTitle("Web List"));
    CFeedWizardSubscriptionPage page(0);
    page.m_subscription = NewSubscription(u"Ships &amp; Ports", false);
    const DWORD id = page.m_subscription->SubscriptionID;
    int result = Run(page, [&](HWND window) {
        EXPECT_EQ(page.Caption(), u"FW - Add Subscription (Step 3 of 3)");
        // The title is decoded for the edit field: "&amp;" in the record shows as "&".
        EXPECT_EQ(Text(window, SubscriptionTitleId), u"Ships & Ports");
        HWND combo = GetDlgItem(window, int(SubscriptionRebuildComboId));
        EXPECT_EQ(ComboTexts(combo),
            (std::vector<std::u16string> { u"never", u"once a Day", u"once a Week", u"once a Month" }));
        EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
        SavePicture(window, "wizard-subscription");
        SetText(window, SubscriptionTitleId, std::u16string(120, u'T'));
        // The stored type is the index in the combo box, so row 2, "once a Week", is stored as 2.
        // Inserting or reordering entries would change the meaning of types already stored.
        SendMessage(combo, CB_SETCURSEL, 2, 0);
        Command(window, DialogCommandNext);
    });
    EXPECT_EQ(result, kDialogAccepted);
    EXPECT_EQ(page.m_subscription, nullptr) << "freed when the page closed";
    auto stored = Stored(id);
    ASSERT_NE(stored, nullptr);
    // 120 characters were typed and 100 are kept; the title is cut without a message.
    EXPECT_EQ(stored->Title, std::u16string(100, u'T'));
    EXPECT_EQ(stored->RebuildType, 2);
    EXPECT_NE(page.m_viewId, 0u);
    EXPECT_EQ(stored->ViewID, page.m_viewId);
    EXPECT_EQ(Database().FeedIdsOfView(page.m_viewId).size(), 2u);
}

// No rssTemp.xml is written here, so the two feeds must come from the subscription's own file. The
// fifth entry, index 4, is there because IsFromFile is set.
TEST_F(SubscriptionPagesTest, FileSubscriptionOffersOnFileChangeAndReadsItsOwnFile)
{
    CFeedWizardSubscriptionPage page(0);
    page.m_subscription = NewSubscription(u"File List", true);
    const DWORD id = page.m_subscription->SubscriptionID;
    Run(page, [&](HWND window) {
        HWND combo = GetDlgItem(window, int(SubscriptionRebuildComboId));
        EXPECT_EQ(ComboTexts(combo).size(), 5u);
        EXPECT_EQ(ComboTexts(combo).back(), u"on File Change");
        SendMessage(combo, CB_SETCURSEL, 4, 0);
        Command(window, DialogCommandNext);
    });
    auto stored = Stored(id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->RebuildType, 4);
    EXPECT_EQ(Database().FeedIdsOfView(stored->ViewID).size(), 2u);
}

TEST_F(SubscriptionPagesTest, EmptyTitleIsRefusedAndCancelOrBackStoreNothing)
{
    for (UINT way : { DialogCommandNext, DialogCommandCancel, DialogCommandBack }) {
        SCOPED_TRACE(way);
        // A new responder for each pass, so the count of one box covers this pass alone.
        ScriptedResponder boxes;
        SetMessageBoxResponder(&boxes);
        CFeedWizardSubscriptionPage page(0);
        page.m_subscription = NewSubscription(u"List", true);
        int result = Run(page, [&](HWND window) {
            SetText(window, SubscriptionTitleId, way == DialogCommandNext ? u"" : u"Changed");
            Command(window, way);
        });
        // With Next and an empty title the page shows the box and stays open, and the run then
        // ends as cancelled. Back is the one way here with an end code of its own.
        EXPECT_EQ(result, way == DialogCommandBack ? kDialogBack : kDialogCancelled);
        EXPECT_EQ(SubscriptionCount(), 0);
        EXPECT_EQ(FeedCount(), 0);
        EXPECT_EQ(page.m_subscription, nullptr);
        if (way == DialogCommandNext) {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, u"Please enter a Title");
            EXPECT_EQ(boxes.Boxes()[0].caption, u"Missing Data");
        }
    }
}

TEST_F(SubscriptionPagesTest, ReloadOffersOnFileChangeOnlyForFilesAndKeepsAValidType)
{
    // Type 4 is valid for the file subscription but not for this one, whose combo box ends at
    // index 3.
    const DWORD web = StoreSubscription(u"Web", false, 4);   // stored by an older version with "on File Change"
    const DWORD file = StoreSubscription(u"File", true, 4);
    CFeedWizardReloadPage page(0);
    int result = Run(page, [&](HWND window) {
        EXPECT_EQ(page.Caption(), u"FW - Reload Subscription (Step 2 of 2)");
        HWND combo = GetDlgItem(window, int(SubscriptionRebuildComboId));
        // "File" comes first although "Web" was stored first, so row 0 below is the file and row 1
        // the web subscription.
        EXPECT_EQ(ListTexts(GetDlgItem(window, int(SubscriptionListId))), (std::vector<std::u16string> { u"File", u"Web" }));
        EXPECT_EQ(ComboTexts(combo).size(), 5u);
        ChooseRow(window, SubscriptionListId, 0);
        EXPECT_EQ(ComboTexts(combo).size(), 5u);
        EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 4);
        ChooseRow(window, SubscriptionListId, 1);
        EXPECT_EQ(ComboTexts(combo).size(), 4u);
        EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0) << "a type the list lacks shows \"never\"";
        // Going back to the file checks that the fifth entry returns after the web subscription
        // has taken it away.
        ChooseRow(window, SubscriptionListId, 0);
        EXPECT_EQ(ComboTexts(combo).size(), 5u);
        ChooseRow(window, SubscriptionListId, 1);
        SavePicture(window, "wizard-reload");
        Command(window, DialogCommandNext);
    });
    EXPECT_EQ(result, kDialogAccepted);
    EXPECT_EQ(m_server.Hits("/list.opml"), 1);
    // Next stores the type the combo box shows, so the 4 becomes 0, "never". The file subscription
    // was selected on the way but not confirmed, and keeps its 4.
    EXPECT_EQ(Stored(web)->RebuildType, 0);
    EXPECT_EQ(Stored(file)->RebuildType, 4);
    EXPECT_EQ(Database().FeedIdsOfView(Stored(web)->ViewID).size(), 2u);
}

TEST_F(SubscriptionPagesTest, ReloadFailuresLeaveThePageOpenAndWriteNothing)
{
    const DWORD id = StoreSubscription(u"Broken", false, 1);
    // Changes the address in the table directly, as StoreSubscription can give only the working
    // list. Without a Where clause this touches each row, which is fine while the test stores a
    // single subscription.
    ExecuteSql(u"Update Subscriptions Set SubscriptionUrl = '" + m_server.Url16("/broken.opml") + u"'");
    CFeedWizardReloadPage page(0);
    int result = Run(page, [&](HWND window) {
        // Next without a selection raises a box, while the failed parse further down is reported
        // in the page's status text. That is why a single box is expected.
        Command(window, DialogCommandNext);
        ChooseRow(window, SubscriptionListId, 0);
        Command(window, DialogCommandNext);
        EXPECT_EQ(Text(window, SubscriptionExplanationId), u"Status: Failed to Parse Subscription file");
    });
    EXPECT_EQ(result, kDialogCancelled);
    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string> { u"Please select a Subscription to update" }));
    EXPECT_EQ(Stored(id)->RebuildType, 1);
    // StoreSubscription adds no feeds of its own, so zero shows that the failed reload left none
    // behind. The type is still 1 for the same reason: nothing is written before the list has been
    // parsed.
    EXPECT_EQ(FeedCount(), 0);
}

TEST_F(SubscriptionPagesTest, DeletingTheLastSubscriptionEmptiesTheListAndCountsAsAChange)
{
    StoreSubscription(u"Only", true, 0);
    // The answers are used in order: OK for the request to select something, No for the first
    // confirmation, Yes for the second. A change in the order of the clicks below needs the same
    // change here.
    m_boxes.QueueAnswers({ IDOK, IDNO, IDYES });
    CFeedWizardReloadPage page(0);
    int result = Run(page, [&](HWND window) {
        Click(window, SubscriptionDeleteId);
        ChooseRow(window, SubscriptionListId, 0);
        Click(window, SubscriptionDeleteId);
        EXPECT_EQ(SubscriptionCount(), 1) << "No keeps it";
        // No row is chosen again, so this click also checks that answering No keeps the selection.
        Click(window, SubscriptionDeleteId);
        EXPECT_TRUE(ListTexts(GetDlgItem(window, int(SubscriptionListId))).empty());
        Command(window, DialogCommandCancel);
    });
    EXPECT_EQ(result, kDialogCancelled);
    // The end code is Cancel, but the subscription is already gone. m_changed is how the page
    // still reports that, and without it the deletion would look like a visit with no effect.
    EXPECT_TRUE(page.m_changed);
    EXPECT_EQ(SubscriptionCount(), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string> { u"Please select a Subscription to delete.",
                              u"Are you sure you want to delete the selected Subscription?",
                              u"Are you sure you want to delete the selected Subscription?" }));
}

} // namespace
