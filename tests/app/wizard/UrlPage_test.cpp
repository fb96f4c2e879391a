// The Feed Wizard's Enter Url page against a loopback server: the duplicate test (letter case
// counts), "later" without any request, download and parse failures with their status line,
// a feed made from the downloaded file, the three modes' texts, and web and file
// subscriptions (a web title is cut at 100 characters, a file title is not).

#include "app/wizard/UrlPage.h"
#include "controls/FileChooserDlg.h"
#include "platform/ui/Shell.h"
#include "tests/app/wizard/WizardTestSupport.h"

namespace {

// Each test starts with four prepared answers on the loopback server and drives the page through
// Next. The page object lives outside the dialog's window, so a test can still read the record or
// status the page leaves behind once the window is gone.
class UrlPageTest : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        // The answers cover the outcomes the tests need: a real feed, a 404, an HTML page that
        // arrives but holds no feed, and an OPML list. The list's title has 130 letters, 30 more
        // than a web subscription keeps.
        m_server.Serve("/feed.xml", kFeedXml, 200, "application/rss+xml");
        m_server.Serve("/missing.xml", "gone", 404);
        m_server.Serve("/page.htm", "<html><body>not a feed</body></html>");
        m_server.Serve("/list.opml", OpmlWithTitle(std::string(130, 'W')));
        m_server.Start();
        // A fatal failure in SetUp makes the framework skip the test body, so no test goes on to
        // build addresses for a server that has no port.
        ASSERT_GT(m_server.Port(), 0);
    }

    struct Outcome {
        int result = -1;
        std::u16string explanation;
    };
    // Types the address, sets the later check and presses Next once.
    Outcome Next(CFeedWizardUrlPage& page, const std::u16string& url, bool later = false)
    {
        Outcome outcome;
        // Run returns the dialog's result. A page that refuses the address stays open and ends by
        // a posted cancel, so kDialogCancelled here means "Next did not get through".
        outcome.result = Run(page, [&](HWND window) {
            // The address and the check must be in place before the Next command, which is what
            // makes the page act on them.
            SetText(window, UrlPageEditId, url);
            SetCheck(window, UrlPageLaterCheckId, later);
            Command(window, DialogCommandNext);
            // An accepted page may already have closed its window, so the status is read from the
            // control only while the window exists.
            if (IsWindow(window))
                outcome.explanation = Text(window, UrlPageExplanationId);
        });
        // Without text from the window, the page's own field supplies the status. This is how
        // "Status: Success" can still be checked after the dialog has closed.
        if (outcome.explanation.empty())
            outcome.explanation = page.m_explanation;
        return outcome;
    }
};

TEST_F(UrlPageTest, ModesShowTheirTextsAndOnlyFeedsOfferLater)
{
    struct ModeCase {
        short mode;
        std::u16string caption, url, explanation, label, button;
        bool laterShown;
    };
    const std::vector<ModeCase> cases {
        { UrlModeFeed, u"FW - Enter Url (Step 2 of 3)", u"http://www.", u"Enter the Feed Url", u"Enter Feed Url",
            u"Paste from Clipboard", true },
        { UrlModeWebSubscription, u"FW - Add Subscription (Step 2 of 3)", u"http://www.",
            u"Enter the OPML Subscription Url", u"Enter Subscription Url", u"Paste from Clipboard", false },
        { UrlModeFileSubscription, u"FW - Add Subscription (Step 2 of 3)", u"",
            u"Enter the path to the OPML Subscription File on your Pocket PC", u"Enter Location of Subscription File",
            u"Browse...", false },
    };
    for (const ModeCase& mode : cases) {
        SCOPED_TRACE(mode.mode);
        CFeedWizardUrlPage page(0);
        // The mode is set before Run opens the window, because the texts checked below are those
        // the page shows on opening.
        page.m_mode = mode.mode;
        Run(page, [&](HWND window) {
            EXPECT_EQ(page.Caption(), mode.caption);
            EXPECT_EQ(Text(window, UrlPageEditId), mode.url);
            EXPECT_EQ(Text(window, UrlPageExplanationId), mode.explanation);
            EXPECT_EQ(Text(window, UrlPageLabelId), mode.label);
            EXPECT_EQ(Text(window, UrlPageButtonId), mode.button);
            EXPECT_EQ(bool(IsWindowVisible(GetDlgItem(window, int(UrlPageLaterCheckId)))), mode.laterShown);
            SavePicture(window, "wizard-url-mode" + std::to_string(mode.mode));
        });
    }
}

TEST_F(UrlPageTest, ButtonPastesTheClipboardOrBrowsesForAnOpmlFile)
{
    ASSERT_TRUE(SetClipboardText(u"http://pasted.example/rss"));
    CFeedWizardUrlPage paste(0);
    Run(paste, [&](HWND window) {
        Click(window, UrlPageButtonId);
        EXPECT_EQ(Text(window, UrlPageEditId), u"http://pasted.example/rss") << "the old text is replaced";
    });

    CFeedWizardUrlPage browse(0);
    browse.m_mode = UrlModeFileSubscription;
    const CFileChooserDlg* chooser = nullptr;
    std::u16string title;
    std::u16string filter;
    BYTE fileMode = 0;
    Run(browse, [&](HWND window) {
        // The hook has to be in place before the click: Click sends its message synchronously, so
        // it does not return until the chooser has closed.
        SetModalDialogHook([&](HWND shown) {
            // The hook removes itself first, so it handles one dialog and is not left behind for
            // later ones.
            SetModalDialogHook(nullptr);
            // The cast gives null for any other kind of dialog, so the non-null check after the
            // run also proves that the right dialog was shown.
            chooser = dynamic_cast<const CFileChooserDlg*>(CWnd::FromHandle(shown));
            if (chooser) {
                // The fields are copied while the chooser is open. After the run its pointer is
                // compared with null but not followed, as the dialog may be gone by then.
                title = chooser->m_title;
                filter = chooser->m_filter;
                fileMode = chooser->m_fileMode;
            }
            Command(shown, FileChooserCommandCancel);
        });
        Click(window, UrlPageButtonId);
        EXPECT_EQ(Text(window, UrlPageEditId), u"") << "a cancelled choice changes nothing";
    });
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(title, u"Select OPML Subscription File");
    EXPECT_EQ(filter, u"*.opml");
    EXPECT_EQ(fileMode, 1);
}

TEST_F(UrlPageTest, StoredAddressIsADuplicateOnlyWithTheSameLetterCase)
{
    StoreFeed(u"http://Harbour.example/Feed.xml");
    CFeedWizardUrlPage same(0);
    // The later check is on in both attempts, so the outcome depends on the duplicate test and not
    // on whether harbour.example answers.
    Outcome refused = Next(same, u"http://Harbour.example/Feed.xml", true);
    EXPECT_EQ(refused.result, kDialogCancelled) << "the page stayed open until the posted Cancel";
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].caption, u"Duplicate Feed");
    EXPECT_EQ(m_boxes.Boxes()[0].text,
        u"Please Enter a different Feed Url.\n\nThe current Feed already exists in the database.");
    EXPECT_EQ(same.m_newFeed, nullptr);

    CFeedWizardUrlPage otherCase(0);
    EXPECT_EQ(Next(otherCase, u"http://harbour.example/feed.xml", true).result, kDialogAccepted);
    // The recorder keeps the boxes of both attempts. A count that is still 1 means the second
    // address, which differs only in its H and F, raised no box.
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    ASSERT_NE(otherCase.m_newFeed, nullptr);
}

TEST_F(UrlPageTest, LaterMakesTheFeedFromTheAddressWithoutAnyRequest)
{
    CFeedWizardUrlPage page(0);
    const std::u16string url = m_server.Url16("/feed.xml");
    EXPECT_EQ(Next(page, url, true).result, kDialogAccepted);
    EXPECT_EQ(m_server.Hits("/feed.xml"), 0);
    EXPECT_EQ(page.m_downloadLater, 1);
    ASSERT_NE(page.m_newFeed, nullptr);
    EXPECT_EQ(page.m_newFeed->FeedUrl, url);
    // The title is the address cut before its last slash, so the server's address followed by
    // "/feed.xml" leaves just the server's address.
    EXPECT_EQ(page.m_newFeed->Title, m_server.Url16(""));
    EXPECT_NE(page.m_newFeed->FeedID, 0u);
    EXPECT_EQ(FeedCount(), 0) << "the page stores nothing";

    const std::vector<std::pair<std::u16string, std::u16string>> titles {
        { u"http://a.example/news/rss.xml", u"http://a.example/news" },
        { u"\\\\server\\share\\feed.xml", u"\\\\server\\share" },
        { u"c:\\feeds/x\\feed.xml", u"c:\\feeds/x" },
        { u"feed.xml", u"feed.xml" },
        { u"http://" + std::u16string(120, u'a') + u"/feed.xml", u"http://" + std::u16string(93, u'a') },
    };
    for (const auto& [address, title] : titles)
        EXPECT_EQ(CFeedWizardUrlPage::TitleFromUrl(address), title);
}

TEST_F(UrlPageTest, DownloadedFeedBecomesTheNewRecordAndFailuresKeepThePageOpen)
{
    struct FetchCase {
        std::string path;
        int result;
        std::u16string status;
    };
    const std::vector<FetchCase> cases {
        { "/missing.xml", kDialogCancelled, u"Status: Failed to Download" },
        { "/page.htm", kDialogCancelled, u"Status: Failed to Parse Feed" },
        { "/feed.xml", kDialogAccepted, u"Status: Success" },
    };
    for (const FetchCase& fetch : cases) {
        SCOPED_TRACE(fetch.path);
        // A new page for each case keeps a record or status from one fetch out of the next. The
        // server is shared, but its hits are counted by path and each path is fetched once.
        CFeedWizardUrlPage page(0);
        Outcome outcome = Next(page, m_server.Url16(fetch.path));
        EXPECT_EQ(outcome.result, fetch.result);
        EXPECT_EQ(outcome.explanation, fetch.status);
        // Exactly one hit also shows that a failed download or parse is not tried again.
        EXPECT_EQ(m_server.Hits(fetch.path), 1);
        // The record must exist exactly when the page is accepted, so a failure may not leave a
        // half-made feed behind.
        EXPECT_EQ(page.m_newFeed != nullptr, fetch.result == kDialogAccepted);
        if (page.m_newFeed) {
            EXPECT_EQ(page.m_newFeed->Title, u"Harbour News");
            EXPECT_EQ(page.m_newFeed->LinkUrl, u"http://harbour.example/");
            EXPECT_EQ(page.m_newFeed->FeedUrl, m_server.Url16(fetch.path));
            EXPECT_EQ(page.m_newFeed->FeedType, 7);
            EXPECT_EQ(page.m_downloadLater, 0);
            EXPECT_EQ(ReadWholeFile(m_install.File("rssTemp.xml")), kFeedXml) << "kept for the properties step";
        }
    }
}

TEST_F(UrlPageTest, EmptyAddressIsRefusedWithTheModesMessage)
{
    // The two address modes share one message, and the file mode has its own.
    for (short mode : { UrlModeFeed, UrlModeWebSubscription, UrlModeFileSubscription }) {
        ScriptedResponder boxes;
        SetMessageBoxResponder(&boxes);
        CFeedWizardUrlPage page(0);
        page.m_mode = mode;
        EXPECT_EQ(Next(page, u"").result, kDialogCancelled);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, mode == UrlModeFileSubscription ? u"Please Enter a valid File" : u"Please Enter a valid Url");
    }
}

TEST_F(UrlPageTest, SubscriptionTitlesAreCutForTheWebButNotForFiles)
{
    CFeedWizardUrlPage web(0);
    web.m_mode = UrlModeWebSubscription;
    EXPECT_EQ(Next(web, m_server.Url16("/list.opml")).result, kDialogAccepted);
    ASSERT_NE(web.m_newSubscription, nullptr);
    // 130 letters were served and 100 remain.
    EXPECT_EQ(web.m_newSubscription->Title, std::u16string(100, u'W'));
    EXPECT_FALSE(web.m_newSubscription->IsFromFile);
    EXPECT_EQ(web.m_newSubscription->SubscriptionUrl, m_server.Url16("/list.opml"));

    const std::string path = m_install.File("list.opml");
    // The file carries a title of the same length as the served list, so the different results
    // come from the mode alone. Its letter F also tells the two titles apart.
    WriteWholeFile(path, OpmlWithTitle(std::string(130, 'F')));
    CFeedWizardUrlPage file(0);
    file.m_mode = UrlModeFileSubscription;
    EXPECT_EQ(Next(file, FromUtf8(path)).result, kDialogAccepted);
    ASSERT_NE(file.m_newSubscription, nullptr);
    EXPECT_EQ(file.m_newSubscription->Title, std::u16string(130, u'F'));
    EXPECT_TRUE(file.m_newSubscription->IsFromFile);

    CFeedWizardUrlPage broken(0);
    broken.m_mode = UrlModeWebSubscription;
    Outcome outcome = Next(broken, m_server.Url16("/page.htm"));
    EXPECT_EQ(outcome.result, kDialogCancelled);
    EXPECT_EQ(outcome.explanation, u"Status: Failed to Parse Subscription file");
    // The count covers the three pages of this test: even the two accepted ones only hand over a
    // record and store nothing.
    EXPECT_EQ(SubscriptionCount(), 0);
}

TEST_F(UrlPageTest, StoredSubscriptionIsADuplicate)
{
    SubscriptionRecord stored;
    stored.SubscriptionID = NewUniqueId();
    stored.Title = u"Stored";
    stored.SubscriptionUrl = m_server.Url16("/list.opml");
    ASSERT_NE(Database().InsertSubscription(stored, true), 0u);
    CFeedWizardUrlPage page(0);
    page.m_mode = UrlModeWebSubscription;
    EXPECT_EQ(Next(page, m_server.Url16("/list.opml")).result, kDialogCancelled);
    // The list is served and valid, so a page that downloaded first would have left a hit. Zero
    // shows that the duplicate test comes before the request.
    EXPECT_EQ(m_server.Hits("/list.opml"), 0);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].caption, u"Duplicate Subscription");
}

// The page opens with the focus in its box and the "http://www." it shows selected: an address
// typed at once replaces it instead of going nowhere.
TEST_F(UrlPageTest, AnAddressTypedAtOnceReplacesTheStartTheBoxShows)
{
    CFeedWizardUrlPage page(0);
    Run(page, [&](HWND window) {
        EXPECT_EQ(GetFocus(), GetDlgItem(window, int(UrlPageEditId)));
        // Letter keys have the codes of their capitals, and without Shift they type small letters,
        // hence "news".
        for (UINT key : { 'N', 'E', 'W', 'S' })
            InjectTypedKey(window, key);
        EXPECT_EQ(Text(window, UrlPageEditId), u"news");
    });
}

} // namespace
