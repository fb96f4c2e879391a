// The item pane inside the running program: the main view creates it and routes the D-pad
// to it, and the pane reaches the feed list, the help page and the item properties through
// the view and the program's dialogs.

#include "tests/app/AppTestSupport.h"

#include "app/panes/ItemPane.h"
#include "tests/engine/database/DatabaseTestSupport.h"

namespace {

// Each test writes a small database and the settings that name it, starts the whole program on
// them, and then acts as the user would, through hot keys sent to the main window or commands
// given to the pane. The results are read back from the pane, from the feed record in the shared
// headline model, and from the recorded dialogs. StartOnFeed has to run first, because the
// accessors below it dereference objects that exist only once the program is up.
constexpr DWORD kFeed = 77;

class ItemPaneInViewTest : public AppTest {
protected:
    // A database of one feed with three unread items, opened by the start-up with the item
    // pane shown on that feed.
    void StartOnFeed()
    {
        ASSERT_TRUE(CFeedDatabase::CreateDatabase(DatabasePath(), false, false));
        std::vector<std::u16string> sql = { u"Insert Into Feeds(FeedID,Title,ReadAfter,Priority,Status,LastFeedDate,"
                                            u"ExtendedAudio,MaxItems,ExtendedData) Values(77,'Daily',0,1,2,500,0,50,0)" };
        // Items 10, 11 and 12 are dated 700000000, 699999940 and 699999880, a minute apart, so
        // newest first lists them in the order of their ids.
        for (int item = 0; item < 3; ++item) {
            const std::u16string id = IntegerToText(10 + item);
            sql.push_back(u"Insert Into FeedItems(FeedItemID,FeedID,GUID,Title,Status,ItemDate,DateEntered,LinkUrl,LinkUrl2,"
                          u"HasDescription,HasExtended,HasAudio,Keywords) Values("
                + id + u",77,'g" + id + u"','Item " + id + u"',1," + IntegerToText(700'000'000 - item * 60)
                + u",0,'http://example.org/','',1,0,0,'')");
            sql.push_back(u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(" + id
                + u",77,1,0,'Words')");
        }
        ExecuteRaw(DatabasePath(), sql);
        // The start-up reads these settings, so they must all be in place before Start.
        m_settings.SetInt(u"Settings", u"FirstTime", 0);
        m_settings.SetString(u"General", u"Database", DatabasePath());
        m_settings.SetInt(u"Settings", u"ActiveView", kItemPaneId);
        m_settings.SetInt(u"ItemView", u"CurrentFeedID", int(kFeed));
        m_settings.SetInt(u"ItemView", u"CurrentViewID", 0);
        Start();
        ASSERT_NE(TheMainView->m_itemPane, nullptr);
    }

    CItemPane& Pane() { return *TheMainView->m_itemPane; }
    // Looks the record up again on every call, so a count read after a command is the current one.
    const FeedSummaryRecord& Feed() { return *g_pHeadlineModel->FindFeed(kFeed); }
    // SendMessage returns only after the window has handled the key, so the effect can be checked
    // on the next line.
    void HotKey(int id) { SendMessage(TheMainView->m_hWnd, WM_HOTKEY, WPARAM(id), 0); }
};

TEST_F(ItemPaneInViewTest, TheStartUpListsTheRememberedFeedAndTheDPadReadsIt)
{
    StartOnFeed();
    EXPECT_EQ(TheMainView->m_activePane, kItemPaneId);
    EXPECT_TRUE(Pane().IsWindowVisible());
    EXPECT_EQ(Pane().GetCaption().GetTitle(), u"Feed: Daily [3|3]");
    // Down moves from item 10 to item 11, which Return then opens.
    HotKey(kHotKeyDown);
    HotKey(kHotKeyReturn);
    EXPECT_TRUE(Pane().IsDetailMode());
    EXPECT_EQ(Pane().GetCurrentRow()->GetId(), 11u);
    HotKey(kHotKeyLeft);
    EXPECT_FALSE(Pane().IsDetailMode());
    EXPECT_EQ(TheMainView->m_activePane, kFeedListPaneId);
}

TEST_F(ItemPaneInViewTest, StatusChangesAndDeletesReachTheFeedListCounts)
{
    StartOnFeed();
    ASSERT_EQ(Feed().UnreadCount, 3);
    Pane().ItemPaneOnCommand(kCmdMarkRead);
    EXPECT_EQ(Feed().UnreadCount, 2);
    Pane().ItemPaneOnCommand(kCmdMarkUnread);
    EXPECT_EQ(Feed().UnreadCount, 3);

    HotKey(kHotKeyReturn);
    ASSERT_TRUE(Pane().IsDetailMode());
    // The answer is queued ahead of the command, since the delete asks its question before it
    // returns.
    m_boxes.QueueAnswers({ IDYES });
    Pane().ItemPaneOnCommand(kCmdDeleteItem);
    EXPECT_FALSE(Pane().IsDetailMode());
    // The two items left, 11 and 12, are still unread, so the unread and total counts both fall to
    // 2.
    EXPECT_EQ(Feed().UnreadCount, 2);
    EXPECT_EQ(Feed().ItemCount, 2);
    EXPECT_EQ(Pane().GetCaption().GetTitle(), u"Feed: Daily [2|2]");
}

TEST_F(ItemPaneInViewTest, HelpAndPropertiesGoToTheProgramsDialogs)
{
    StartOnFeed();
    TheMainView->ShowPaneInformation();
    Pane().ItemPaneOnCommand(kCmdProperties);
    // Opening the item changes which help page the same call shows: ivlInfo for the list, ivdInfo
    // for the item page.
    HotKey(kHotKeyReturn);
    TheMainView->ShowPaneInformation();
    ASSERT_EQ(m_dialogs.size(), 3u);
    EXPECT_EQ(m_dialogs[0].dialog, ProgramDialog::HelpPage);
    EXPECT_EQ(m_dialogs[0].text, m_install.Path16() + u"/help/ivlInfo.htm");
    EXPECT_EQ(m_dialogs[1].dialog, ProgramDialog::ItemProperties);
    EXPECT_EQ(m_dialogs[1].subject, 10u);
    EXPECT_EQ(m_dialogs[1].text, u"Daily");
    EXPECT_EQ(m_dialogs[2].text, m_install.Path16() + u"/help/ivdInfo.htm");
}

TEST_F(ItemPaneInViewTest, AnAcceptedSearchListsTheSearchResults)
{
    StartOnFeed();
    // The dialog's answer and the menu choice are both set beforehand, because ShowViewMenu runs
    // through menu and search in one call.
    m_dialogAnswer = kDialogAccepted;
    m_menus.QueueChoices({ std::u16string(u"Search...") });
    Pane().ShowViewMenu();
    ASSERT_FALSE(m_dialogs.empty());
    EXPECT_EQ(m_dialogs.back().dialog, ProgramDialog::Search);
    EXPECT_EQ(Pane().GetCurrentViewId(), kSearchResultsViewId);
}

}  // namespace
