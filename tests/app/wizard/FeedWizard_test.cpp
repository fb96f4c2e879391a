// The Feed Wizard's state machine as a table of (state, end code) -> next state, and whole
// runs through the real pages: a feed added "later" after going back and forth, Cancel
// storing nothing, a web subscription made the current view, a deletion on the reload page
// that still refreshes after Cancel, and pages keeping their state between visits.

#include "app/ProgramDialogs.h"
#include "app/wizard/FeedWizard.h"
#include "engine/model/HeadlineModel.h"
#include "tests/app/wizard/WizardTestSupport.h"

#include <deque>

namespace {

// Calls NextWizardState with plain values, so no page, server or database takes part. Two patterns
// hold over the table: each Cancel row ends in WizardFinished with added false, and added is true
// only where Next ends the wizard from the properties, subscription or reload state. A new state
// needs its own Next, Back and Cancel rows here.
TEST(FeedWizardStates, EachEndCodeLeadsToItsState)
{
    struct Step {
        int state;
        int result;
        int method;
        // The state that led to the properties page; rows for the other states pass 0. The
        // properties can be reached from the url, listing and search states, so Back needs to know
        // which one to return to: with WizardListing here, Back gives WizardListing.
        int cameFrom;
        int next;
        bool added;
    };
    const int Cancel = kDialogCancelled;
    const int Next = kDialogAccepted;
    const int Back = kDialogBack;
    // Back on the method page stays on the method page, as no page comes before it. The last row
    // passes -1, which is neither Next nor Back, since both lead elsewhere from WizardUrl: such a
    // code ends the wizard with nothing added, as Cancel does.
    const std::vector<Step> steps {
        { WizardMethod, Next, MethodAddFeed, 0, WizardUrl, false },
        { WizardMethod, Next, MethodOnlineListing, 0, WizardListing, false },
        { WizardMethod, Next, MethodWebSubscription, 0, WizardUrl, false },
        { WizardMethod, Next, MethodFileSubscription, 0, WizardUrl, false },
        { WizardMethod, Next, MethodReloadSubscription, 0, WizardReload, false },
        { WizardMethod, Next, MethodFeedSearch, 0, WizardSearch, false },
        { WizardMethod, Back, MethodAddFeed, 0, WizardMethod, false },
        { WizardMethod, Cancel, MethodAddFeed, 0, WizardFinished, false },
        { WizardUrl, Next, MethodAddFeed, 0, WizardProperties, false },
        { WizardUrl, Next, MethodWebSubscription, 0, WizardSubscription, false },
        { WizardUrl, Next, MethodFileSubscription, 0, WizardSubscription, false },
        { WizardUrl, Back, MethodAddFeed, 0, WizardMethod, false },
        { WizardUrl, Cancel, MethodAddFeed, 0, WizardFinished, false },
        { WizardProperties, Next, MethodAddFeed, WizardUrl, WizardFinished, true },
        { WizardProperties, Back, MethodAddFeed, WizardUrl, WizardUrl, false },
        { WizardProperties, Back, MethodOnlineListing, WizardListing, WizardListing, false },
        { WizardProperties, Back, MethodFeedSearch, WizardSearch, WizardSearch, false },
        { WizardProperties, Cancel, MethodAddFeed, WizardUrl, WizardFinished, false },
        { WizardListing, Next, MethodOnlineListing, 0, WizardProperties, false },
        { WizardListing, Back, MethodOnlineListing, 0, WizardMethod, false },
        { WizardListing, Cancel, MethodOnlineListing, 0, WizardFinished, false },
        { WizardSubscription, Next, MethodWebSubscription, 0, WizardFinished, true },
        { WizardSubscription, Back, MethodWebSubscription, 0, WizardUrl, false },
        { WizardSubscription, Cancel, MethodFileSubscription, 0, WizardFinished, false },
        { WizardReload, Next, MethodReloadSubscription, 0, WizardFinished, true },
        { WizardReload, Back, MethodReloadSubscription, 0, WizardMethod, false },
        { WizardReload, Cancel, MethodReloadSubscription, 0, WizardFinished, false },
        { WizardSearch, Next, MethodFeedSearch, 0, WizardProperties, false },
        { WizardSearch, Back, MethodFeedSearch, 0, WizardMethod, false },
        { WizardSearch, Cancel, MethodFeedSearch, 0, WizardFinished, false },
        { WizardUrl, -1, MethodAddFeed, 0, WizardFinished, false },
    };
    for (const Step& step : steps) {
        // The two expectations below are the same source lines for each row, so without this trace
        // a failure would not tell which row broke.
        SCOPED_TRACE(testing::Message() << "state " << step.state << ", result " << step.result << ", method " << step.method);
        WizardTransition transition = NextWizardState(step.state, step.result, step.method, step.cameFrom);
        EXPECT_EQ(transition.next, step.next);
        EXPECT_EQ(transition.added, step.added);
    }
}

// Keeps the host calls in the order they came. The added flag is folded into the text, so
// comparing one vector checks the calls, their order and the outcome together.
class RecordingHost final : public FeedWizardHost {
public:
    void WizardStarting() override { calls.push_back("starting"); }
    void ReloadPaneSettings() override { calls.push_back("pane settings"); }
    void WizardFinished(bool added) override { calls.push_back(added ? "finished, added" : "finished"); }
    std::vector<std::string> calls;
};

// Runs the real wizard through RunFeedWizard, with the pages fetching from a loopback server that
// has one feed and one subscription list. A test describes a run as a list of pages and what to do
// on each.
class FeedWizardTest : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        m_server.Serve("/feed.xml", kFeedXml, 200, "application/rss+xml");
        m_server.Serve("/list.opml", OpmlWithTitle("Web List"));
        m_server.Start();
        // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on
        // with addresses built from a port that was never opened.
        ASSERT_GT(m_server.Port(), 0);
    }

    // Runs the wizard; each page that shows gets the next step, which names the page it
    // expects by its caption. A page left open by its step is cancelled.
    bool RunWizard(std::deque<std::pair<std::u16string, std::function<void(HWND)>>> steps)
    {
        std::vector<std::u16string> unexpected;
        // The hook runs for each modal dialog that shows, while RunFeedWizard is still on the
        // stack. It captures by reference, so steps and unexpected have to outlive it.
        SetModalDialogHook([&](HWND window) {
            auto* page = dynamic_cast<CFramedDialog*>(CWnd::FromHandle(window));
            // A window that is not a CFramedDialog gives a null page and is recorded as "?". That
            // equals none of the expected captions, so a stray dialog fails the test instead of
            // crashing it.
            std::u16string caption = page ? page->Caption() : u"?";
            m_shown.push_back(caption);
            // With no step left, the page is noted and cancelled. Without the posted Cancel its
            // modal loop would wait for input and the test would hang instead of failing.
            if (steps.empty()) {
                unexpected.push_back(caption);
                PostMessage(window, WM_COMMAND, DialogCommandCancel, 0);
                return;
            }
            // Takes a copy of the front pair, because pop_front destroys the original. The pop
            // comes before the step runs, so a dialog that opens while the step is at work gets
            // the following step and not this one again.
            auto [expected, step] = steps.front();
            steps.pop_front();
            EXPECT_EQ(caption, expected);
            RunDialogScript(window, step);
            // A step that ended its page has usually destroyed the window already. One that is
            // still there would keep RunFeedWizard waiting, so it is cancelled and the failure
            // shows in the expectations.
            if (IsWindow(window))
                PostMessage(window, WM_COMMAND, DialogCommandCancel, 0);
        });
        bool added = RunFeedWizard(0, &m_host);
        // The hook refers to locals of this method, so it must be gone before they are. A later
        // dialog would otherwise call into a dead stack frame.
        SetModalDialogHook(nullptr);
        // Together these two checks make the number of pages exact: a page too many lands in
        // unexpected, a page too few leaves steps behind.
        EXPECT_TRUE(unexpected.empty());
        EXPECT_TRUE(steps.empty());
        return added;
    }
    static std::function<void(HWND)> Choose(int method)
    {
        // Captures method by value, since the step runs long after Choose has returned. The same
        // holds for command in Press.
        return [method](HWND window) {
            Click(window, MethodPageRadioIds[std::size_t(method)]);
            Command(window, DialogCommandNext);
        };
    }
    static std::function<void(HWND)> Press(UINT command)
    {
        return [command](HWND window) { Command(window, command); };
    }

    // Handed to each run of the fixture. Its calls add up over several runs in one test, so a test
    // that compares them after each run has to clear them in between.
    RecordingHost m_host;
    std::vector<std::u16string> m_shown;
};

const std::u16string kMethodCaption = u"Feed Wizard - Select Method";
const std::u16string kUrlCaption = u"FW - Enter Url (Step 2 of 3)";
// The url state serves both adding a feed and adding a subscription, and the edit field has the
// same id in both. The caption differs by method, so a wrong method shows up as a wrong caption in
// RunWizard.
const std::u16string kSubscriptionUrlCaption = u"FW - Add Subscription (Step 2 of 3)";
const std::u16string kPropertiesCaption = u"FW - Feed Properties (Step 3 of 3)";

// Walks method, url, properties, back to url, back to method, then forward again to the end. The
// address is typed on the first url visit only, so the last two visits work only if the wizard
// carries it along.
TEST_F(FeedWizardTest, FeedAddedLaterAfterGoingBackAndForth)
{
    const std::u16string url = m_server.Url16("/feed.xml");
    bool added = RunWizard({
        { kMethodCaption, Choose(MethodAddFeed) },
        { kUrlCaption,
            [&](HWND window) {
                SetText(window, UrlPageEditId, url);
                // Checked on each visit to this page, so the test does not depend on the check
                // mark being kept between visits.
                SetCheck(window, UrlPageLaterCheckId, true);
                Command(window, DialogCommandNext);
            } },
        { kPropertiesCaption, Press(DialogCommandBack) },
        { kUrlCaption,
            [&](HWND window) {
                EXPECT_EQ(Text(window, UrlPageEditId), url) << "the confirmed address comes back";
                SetCheck(window, UrlPageLaterCheckId, true);
                Command(window, DialogCommandBack);
            } },
        { kMethodCaption,
            [&](HWND window) {
                // This step clicks no radio button. Next can lead to the url page again only
                // because the earlier choice came back with the page.
                EXPECT_EQ(SendMessage(GetDlgItem(window, int(MethodPageRadioIds[MethodAddFeed])), BM_GETCHECK, 0, 0),
                    BST_CHECKED);
                Command(window, DialogCommandNext);
            } },
        { kUrlCaption,
            [&](HWND window) {
                SetCheck(window, UrlPageLaterCheckId, true);
                Command(window, DialogCommandNext);
            } },
        { kPropertiesCaption, Press(DialogCommandNext) },
    });
    EXPECT_TRUE(added);
    // The server could deliver the feed, so zero hits shows that "later" stores it without any
    // download.
    EXPECT_EQ(m_server.Hits("/feed.xml"), 0);
    EXPECT_EQ(FeedCount(), 1);
    // An assertion and not an expectation, because the next line reads element 0.
    ASSERT_EQ(g_pHeadlineModel->AllFeeds().size(), 1u) << "the model reloaded its feeds";
    // Nothing was downloaded, so there is no title from the feed itself. The stored title is the
    // server's address without the path: the part of the typed address before "/feed.xml".
    EXPECT_EQ(g_pHeadlineModel->AllFeeds()[0]->Title, m_server.Url16(""));
    EXPECT_EQ(m_host.calls, (std::vector<std::string> { "starting", "finished, added" }));
}

// Each pass cancels one page further on: the method page, the url page, then the properties page.
// The last pass is the telling one, since by then the address has been confirmed and still no feed
// may be stored.
TEST_F(FeedWizardTest, CancelOnAnyPageStoresNothing)
{
    for (int pagesBeforeCancel : { 0, 1, 2 }) {
        SCOPED_TRACE(pagesBeforeCancel);
        RecordingHost host;
        std::deque<std::pair<std::u16string, std::function<void(HWND)>>> steps {
            { kMethodCaption, Choose(MethodAddFeed) },
            { kUrlCaption,
                [&](HWND window) {
                    SetText(window, UrlPageEditId, m_server.Url16("/feed.xml"));
                    Command(window, DialogCommandNext);
                } },
            { kPropertiesCaption, Press(DialogCommandCancel) },
        };
        // Cuts the script after the page to cancel and turns its last step into Cancel. With
        // pagesBeforeCancel 1, two steps stay: choose the method, then cancel the url page instead
        // of typing an address.
        steps.resize(std::size_t(pagesBeforeCancel + 1));
        steps.back().second = Press(DialogCommandCancel);
        // The passes share m_host, and the comparison below is exact, so calls from the pass
        // before would make it fail.
        m_host.calls.clear();
        EXPECT_FALSE(RunWizard(steps));
        EXPECT_EQ(FeedCount(), 0);
        EXPECT_EQ(m_host.calls, (std::vector<std::string> { "starting", "finished" }));
    }
}

TEST_F(FeedWizardTest, WebSubscriptionBecomesTheCurrentView)
{
    // Puts in a value other than 0, so the 0 checked at the end proves that the wizard reset it.
    theSettings.SetInt(u"ItemView", u"CurrentFeedID", 77);
    bool added = RunWizard({
        { kMethodCaption, Choose(MethodWebSubscription) },
        { kSubscriptionUrlCaption,
            [&](HWND window) {
                SetText(window, UrlPageEditId, m_server.Url16("/list.opml"));
                Command(window, DialogCommandNext);
            } },
        { u"FW - Add Subscription (Step 3 of 3)", Press(DialogCommandNext) },
    });
    EXPECT_TRUE(added);
    ASSERT_EQ(SubscriptionCount(), 1);
    // The lock needs a name to last: an unnamed result would be released at the end of this
    // statement. It covers both the loading of the cache and the reading from it.
    auto hold = Database().LockOperations();
    Database().LoadSubscriptions();
    const DWORD viewId = Database().SubscriptionCache()[0]->ViewID;
    // A missing key reads as -1, which becomes 4294967295 as a DWORD. A setting that was never
    // written therefore shows up as a mismatch and does not pass for a view id.
    EXPECT_EQ(DWORD(theSettings.GetInt(u"ItemView", u"CurrentViewID", -1)), viewId);
    EXPECT_EQ(DWORD(theSettings.GetInt(u"FeedView", u"CurrentViewID", -1)), viewId);
    EXPECT_EQ(theSettings.GetInt(u"ItemView", u"CurrentFeedID", -1), 0);
    // The host is told to reload the pane settings before it hears that the wizard has finished.
    // Adding a plain feed makes no such call, as the exact list in
    // FeedAddedLaterAfterGoingBackAndForth shows.
    EXPECT_EQ(m_host.calls, (std::vector<std::string> { "starting", "pane settings", "finished, added" }));
    EXPECT_NE(g_pHeadlineModel->FindView(viewId), nullptr) << "the model reloaded its views";
}

TEST_F(FeedWizardTest, DeletingOnTheReloadPageRefreshesEvenAfterCancel)
{
    SubscriptionRecord stored;
    stored.SubscriptionID = NewUniqueId();
    stored.Title = u"Old List";
    stored.SubscriptionUrl = m_server.Url16("/list.opml");
    ASSERT_NE(Database().InsertSubscription(stored, false), 0u);
    // The confirmation box opens inside the page's step, so its answer has to be waiting before
    // the wizard starts.
    m_boxes.QueueAnswers({ IDYES });
    bool added = RunWizard({
        { kMethodCaption, Choose(MethodReloadSubscription) },
        { u"FW - Reload Subscription (Step 2 of 2)",
            [&](HWND window) {
                ChooseRow(window, SubscriptionListId, 0);
                Click(window, SubscriptionDeleteId);
                Command(window, DialogCommandCancel);
            } },
    });
    // The state table gives added false for Cancel on the reload page. The true result has to come
    // from the deletion, which is already in the database when Cancel is pressed and which the
    // panes must still pick up.
    EXPECT_TRUE(added);
    EXPECT_EQ(SubscriptionCount(), 0);
    EXPECT_EQ(m_host.calls.back(), "finished, added");
}

TEST_F(FeedWizardTest, ListingBackReturnsToTheMethodPageWithItsChoice)
{
    // With this setting, Next on the online listing fails and the method page stays open with a
    // status. The same step can then choose the feed search, and the listing page is never shown.
    // Back is thus pressed on the search page, and the choice that returns is the search, not the
    // failed listing.
    theSettings.SetString(u"Settings", u"FeedListingUrl", u"");
    bool added = RunWizard({
        { kMethodCaption,
            [&](HWND window) {
                Click(window, MethodPageRadioIds[MethodOnlineListing]);
                Command(window, DialogCommandNext);
                EXPECT_EQ(Text(window, MethodPageDescriptionId), u"Status: Failed to Download Feed Listing.");
                Click(window, MethodPageRadioIds[MethodFeedSearch]);
                Command(window, DialogCommandNext);
            } },
        { u"FW - Feedster\u2122 Search (Step 2 of 3)", Press(DialogCommandBack) },
        { kMethodCaption,
            [&](HWND window) {
                EXPECT_EQ(SendMessage(GetDlgItem(window, int(MethodPageRadioIds[MethodFeedSearch])), BM_GETCHECK, 0, 0),
                    BST_CHECKED);
                Command(window, DialogCommandCancel);
            } },
    });
    EXPECT_FALSE(added);
}

// Opens three dialogs through the program's own entry points. The hook records each caption and
// posts Cancel, without which the calls below would not return. The feed is stored first so that
// the properties dialog has an id to open.
TEST_F(FeedWizardTest, ProgramDialogsOpenTheWizardAndTheFeedProperties)
{
    const DWORD feedId = StoreFeed(u"http://harbour.example/rss");
    std::vector<std::u16string> captions;
    SetModalDialogHook([&](HWND window) {
        auto* page = dynamic_cast<CFramedDialog*>(CWnd::FromHandle(window));
        captions.push_back(page ? page->Caption() : u"?");
        PostMessage(window, WM_COMMAND, DialogCommandCancel, 0);
    });
    EXPECT_EQ(RunProgramDialog(ProgramDialog::FeedWizard, 0), kDialogCancelled);
    EXPECT_EQ(RunFeedPropertiesDialog(0, feedId), kDialogCancelled);
    EXPECT_EQ(ShowHelpPage(0, HelpPagePath(u"feedProp.htm")), kDialogCancelled);
    // The hook writes to the local captions, so it is removed before that vector goes away.
    SetModalDialogHook(nullptr);
    EXPECT_EQ(captions, (std::vector<std::u16string> { kMethodCaption, u"Feed Properties", u"Information" }));
}

} // namespace
