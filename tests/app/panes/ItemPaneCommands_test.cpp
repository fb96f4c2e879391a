// The item pane's popup menus and commands, the browser and the media player.

#include "tests/app/panes/ItemPaneTestSupport.h"

#include "platform/core/Files.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

// The expected host requests spell this id out as 77, as in "RefreshFeedListRow 77", so those
// texts have to change along with it.
constexpr DWORD kFeed = kTestFeed;

// Base of the audio and link fixtures further down as well. It reads the menus from the recorded
// requests, so no test has to operate a real popup.
class ItemPaneMenuTest : public ItemPaneTest {
protected:
    // The entries of the last menu shown.
    std::vector<std::u16string> LastMenu() const
    {
        auto requests = m_menus.Requests();
        // With no menu recorded the result is an empty list, which fails a comparison without
        // calling back() on an empty vector.
        return requests.empty() ? std::vector<std::u16string> {} : MenuTexts(requests.back().entries);
    }
};

// One row of the item menu table. The audio status is used only with an enclosure: 0 is queued, 1
// is on the device, 2 is not to be downloaded. The item status is 1 for unread, 2 for read and 3
// for locked. In the texts "-" stands for a separator.
struct ItemMenuCase {
    const char* name;
    bool enclosure;
    int audioStatus;
    int status;
    bool detail;
    std::vector<std::u16string> texts;
};

TEST_F(ItemPaneMenuTest, TheItemMenuAsATable)
{
    const ItemMenuCase cases[] = {
        { "unread, no enclosure, list", false, 0, 1, false,
            { u"Mark As Read", u"Lock Item", u"Delete Item", u"-", u"Properties" } },
        { "read", false, 0, 2, false, { u"Mark As UnRead", u"Lock Item", u"Delete Item", u"-", u"Properties" } },
        { "locked", false, 0, 3, false, { u"UnLock Item", u"Delete Item", u"-", u"Properties" } },
        { "detail mode offers the text", false, 0, 1, true,
            { u"Mark As Read", u"Lock Item", u"Delete Item", u"-", u"Select All Text", u"Copy Selected Text", u"-",
                u"Properties" } },
        { "enclosure queued", true, 0, 1, false,
            { u"Delete Audio Data", u"Download Audio Data", u"Remove from Download Queue", u"-", u"Mark As Read",
                u"Lock Item", u"Delete Item", u"-", u"Properties" } },
        { "enclosure on the device", true, 1, 2, false,
            { u"Delete Audio Data", u"-", u"Mark As UnRead", u"Lock Item", u"Delete Item", u"-", u"Properties" } },
        { "enclosure not queued", true, 2, 3, true,
            { u"Delete Audio Data", u"Download Audio Data", u"Add to Download Queue", u"-", u"UnLock Item",
                u"Delete Item", u"-", u"Select All Text", u"Copy Selected Text", u"-", u"Properties" } },
    };
    // Each case gets a feed of its own, numbered from 101, with one item whose id is ten times
    // that: the first case is feed 101 with item 1010. All of it is stored before the model is
    // loaded, so one load serves the whole table.
    DWORD feedId = 100;
    for (const ItemMenuCase& menu : cases) {
        ++feedId;
        AddFeed(feedId, u"F" + IntegerToText(feedId), 0);
        AddStatusItems(feedId, feedId * 10, { menu.status });
        if (!menu.enclosure)
            continue;
        const std::u16string link = u"http://example.org/show.mp3";
        AddEnclosure(feedId * 10, feedId, link, menu.audioStatus, 100);
        // A downloaded enclosure counts as one only while its file is there.
        const std::u16string file = AudioFilePath(link, u"F" + IntegerToText(feedId), feedId * 10);
        // The file is written for every enclosure, whatever its status. The queued case still
        // offers the download, which shows that a file on disk alone does not make an enclosure
        // count as downloaded.
        ASSERT_TRUE(CreateDirectories(FolderOf(file)));
        WriteWholeFile(ToUtf8(file), "ID3");
    }
    LoadModel();
    CItemPane& pane = CreatePane();
    // Back to the start, so the second loop meets the feeds in the order in which the first one
    // made them.
    feedId = 100;
    for (const ItemMenuCase& menu : cases) {
        ++feedId;
        SCOPED_TRACE(menu.name);
        // Also has to bring the pane back to the list: the case after a detail one expects a menu
        // without the text entries, and nothing else here leaves detail mode.
        pane.LoadFeedItems(feedId);
        if (menu.detail)
            OpenFocused();
        // The properties button opens the menu of the focused row.
        SendNotify(pane.m_hWnd, kItemButtonBarId, NMHDR { pane.GetButtonBar().m_hWnd, kButtonProperties, ButtonBarNotifyClicked });
        EXPECT_EQ(LastMenu(), menu.texts);
    }
}

// The shape of the pane decides where the menu goes. At 240 by 268 the button bar is taken off the
// bottom, and the menu grows upward from y = 268 - 40 = 228. At 320 by 188 the bar is taken off
// the right side, and the menu ends at x = 320 - 40 = 280.
TEST_F(ItemPaneMenuTest, TheItemMenuOpensBesideTheButtonBar)
{
    AddFeed(kFeed, u"Daily");
    AddStatusItems(kFeed, 10, { 1 });
    LoadModel();
    CItemPane& portrait = CreatePane(240, 268);
    portrait.LoadFeedItems(kFeed);
    portrait.ShowItemMenu(portrait.GetTree().GetFocusedItem(), FALSE);
    POINT origin { 0, 0 };
    // Menu points are in screen coordinates, so the pane's own corner has to be converted before
    // it can be compared with them.
    ClientToScreen(portrait.m_hWnd, &origin);
    ASSERT_EQ(m_menus.Requests().size(), 1u);
    // Only the two alignment bits are compared, so other flags may be set without failing the
    // test.
    EXPECT_EQ(m_menus.Requests()[0].flags & (TPM_RIGHTALIGN | TPM_BOTTOMALIGN), TPM_BOTTOMALIGN);
    EXPECT_EQ(m_menus.Requests()[0].point.x, origin.x);
    EXPECT_EQ(m_menus.Requests()[0].point.y, origin.y + 268 - 40);

    CItemPane& landscape = CreatePane(320, 188);
    landscape.LoadFeedItems(kFeed);
    landscape.ShowItemMenu(landscape.GetTree().GetFocusedItem(), FALSE);
    origin = POINT { 0, 0 };
    ClientToScreen(landscape.m_hWnd, &origin);
    // The requests add up over both panes, so the landscape menu is the second one, at index 1.
    ASSERT_EQ(m_menus.Requests().size(), 2u);
    EXPECT_EQ(m_menus.Requests()[1].flags & (TPM_RIGHTALIGN | TPM_BOTTOMALIGN), TPM_RIGHTALIGN);
    EXPECT_EQ(m_menus.Requests()[1].point.x, origin.x + 320 - 40);
    EXPECT_EQ(m_menus.Requests()[1].point.y, origin.y);
}

TEST_F(ItemPaneMenuTest, AChosenEntryIsCarriedOut)
{
    CItemPane& pane = ListFeed({ 1 });
    // The answer is queued before the menu is asked for, because ShowItemMenu carries the choice
    // out before it returns.
    m_menus.QueueChoices({ std::u16string(u"Lock Item") });
    pane.ShowItemMenu(pane.GetTree().GetFocusedItem(), TRUE);
    EXPECT_EQ(StoredStatus(10), 3);
    // The menu runs without the D-pad keys; locking an unread item changes the feed's counts.
    EXPECT_EQ(m_host.requests, (PaneRequests { u"UnregisterDPadKeys", u"RegisterDPadKeys", u"RefreshFeedListRow 77" }));
}

// The number of user views is a running total over the cases, not the number each case adds.
struct ViewMenuCase {
    int userViews;
    DWORD listedView;
    bool viewsSubmenu;
    bool viewProperties;
};

TEST_F(ItemPaneMenuTest, TheViewMenuPutsManyViewsIntoASubmenuAndOffersPropertiesForUserViews)
{
    // The database has the four built-in views; each case adds user views up to its count.
    const ViewMenuCase cases[] = {
        { 6, kWhatsNewViewId, false, false },
        { 6, 10, false, true },
        { 7, 10, true, true },
    };
    AddFeed(kFeed, u"Daily");
    // Kept across the cases, since the views stay in the database. The first case adds views 10 to
    // 15, the second adds none, and the third adds view 16. With the four built-in views, 10 views
    // are listed in the menu itself and 11 move to the submenu.
    int made = 0;
    for (const ViewMenuCase& menu : cases) {
        SCOPED_TRACE(menu.userViews);
        for (; made < menu.userViews; ++made)
            AddView(DWORD(10 + made), u"User " + IntegerToText(made), kFeed, true);
        // Loaded again for each case, so that the model knows the views just added.
        LoadModel();
        CItemPane& pane = CreatePane();
        pane.LoadViewItems(menu.listedView);
        pane.ShowViewMenu();
        const MenuRequest request = m_menus.Requests().back();
        const auto texts = MenuTexts(request.entries);
        EXPECT_EQ(texts.front(), u"Special");
        EXPECT_EQ(MenuTexts(request.entries.front().submenu),
            std::vector<std::u16string>({ u"Search...", u"Search Results", u"-", u"Audio Data View", u"Extended Data View" }));
        // Counting shows both that an entry is there and that it is not there twice.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), u"View Properties"), menu.viewProperties ? 1 : 0);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), u"Views"), menu.viewsSubmenu ? 1 : 0);
        // "User 0" is looked for at the top level only, so it must vanish there once the views
        // have moved into the submenu.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), u"User 0"), menu.viewsSubmenu ? 0 : 1);
        EXPECT_EQ(texts.back(), u"Cancel");
        EXPECT_EQ(request.flags & TPM_RIGHTALIGN, TPM_RIGHTALIGN);
    }
}

TEST_F(ItemPaneMenuTest, AViewChosenFromTheMenuIsListed)
{
    AddFeed(kFeed, u"Daily");
    AddStatusItems(kFeed, 10, { 1, 1 });
    AddView(10, u"Mine", kFeed, true);
    LoadModel();
    CItemPane& pane = CreatePane();
    pane.LoadFeedItems(kFeed);
    // The pane starts in detail mode, so the choice has to close the page as well as change the
    // list.
    OpenFocused();
    m_menus.QueueChoices({ std::u16string(u"Mine") });
    pane.ShowViewMenu();
    EXPECT_FALSE(pane.IsDetailMode());
    EXPECT_EQ(pane.GetCurrentViewId(), 10u);
    EXPECT_EQ(Caption(), u"Mine [2|2]");

    // Cancel is an ordinary entry of this menu. Choosing it must leave the view listed before in
    // place.
    m_menus.QueueChoices({ std::u16string(u"Cancel") });
    pane.ShowViewMenu();
    EXPECT_EQ(pane.GetCurrentViewId(), 10u);
}

// --- Enclosures ---------------------------------------------------------------------------------------

class ItemPaneAudioTest : public ItemPaneMenuTest {
protected:
    // An item with a downloaded enclosure whose file holds the bytes.
    void AddDownloaded(DWORD itemId, const std::u16string& link, const std::string& bytes)
    {
        AddEnclosure(itemId, kFeed, link, 1, int(bytes.size()));
        // The path is worked out from the link, the feed title and the item id, so the feed has to
        // be called "Casts" or the pane looks for the file elsewhere. m_file keeps the path of the
        // latest call only.
        m_file = AudioFilePath(link, u"Casts", itemId);
        // An ASSERT in a helper returns from the helper alone; the calling test records the
        // failure and goes on.
        ASSERT_TRUE(CreateDirectories(FolderOf(m_file)));
        WriteWholeFile(ToUtf8(m_file), bytes);
    }
    // Item 10 of the listed feed, with an enclosure that is not to be downloaded.
    CItemPane& ListNotDownloadedEnclosure()
    {
        AddFeed(kFeed, u"Casts");
        AddStatusItems(kFeed, 10, { 1 });
        // Status 2 and no file on disk, so the queue and download commands begin from an enclosure
        // that nothing is waiting for.
        AddEnclosure(10, kFeed, u"http://example.org/a.mp3", 2, 100);
        LoadModel();
        CItemPane& pane = CreatePane();
        pane.LoadFeedItems(kFeed);
        return pane;
    }
    std::u16string m_file;
};

TEST_F(ItemPaneAudioTest, AnAudioFileGoesToThePlayerAndNothingWaitsOrIsMinimised)
{
    AddFeed(kFeed, u"Casts");
    AddStatusItems(kFeed, 10, { 1 });
    AddDownloaded(10, u"http://example.org/show.mp3", std::string(4096, 'x'));
    LoadModel();
    CItemPane& pane = CreatePane();
    pane.LoadFeedItems(kFeed);
    // Makes sure the pane has recognised the downloaded file before it is played; without that the
    // call below would be testing something else.
    ASSERT_EQ(Rows()[0]->m_rightIconIndex, kItemIconAudio);
    const DWORD before = GetTickCount();
    pane.PlayItemAudio();
    EXPECT_EQ(GetTickCount(), before) << "nothing sleeps";
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0].arguments, std::vector<std::u16string>({ m_file }));
    // Playing asks the user nothing and leaves the reader's window as it was.
    EXPECT_TRUE(m_menus.Requests().empty());
    EXPECT_FALSE(IsIconic(m_parent));
}

TEST_F(ItemPaneAudioTest, AConfiguredPlayerGetsThePathAsOneArgument)
{
    TemporaryFolder programs;
    const std::string player = programs.File("player");
    WriteWholeFile(player, "#!/bin/sh\n");
    ASSERT_EQ(::chmod(player.c_str(), 0755), 0);
    // Stored before the pane is made. The test above sets no player and checks only the arguments;
    // here the program has to be this very file.
    theSettings.SetString(u"General", u"AudioPlayer", FromUtf8(player));
    AddFeed(kFeed, u"Casts");
    AddStatusItems(kFeed, 10, { 1 });
    AddDownloaded(10, u"http://example.org/my show.ogg", std::string(2048, 'x'));
    LoadModel();
    CItemPane& pane = CreatePane();
    pane.LoadFeedItems(kFeed);
    pane.PlayItemAudio();
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0].program, FromUtf8(player));
    // The expected list has a single element, so a path split at the blank in the link's file name
    // would fail.
    EXPECT_EQ(m_started[0].arguments, std::vector<std::u16string>({ m_file }));
}

// Three enclosures marked as downloaded, none of them playable: a script, an HTML page, and an mp3
// whose file is not there. A tap on the icon must open the menu for each one and start nothing.
TEST_F(ItemPaneAudioTest, AnEnclosureThatIsNoAudioOrVideoFileOpensTheMenuInstead)
{
    AddFeed(kFeed, u"Casts");
    AddStatusItems(kFeed, 10, { 1, 1, 1 });
    AddDownloaded(10, u"http://example.org/setup.sh", "#!/bin/sh\nrm -rf ~\n");
    AddDownloaded(11, u"http://example.org/page.html", "<script>x</script>");
    // Added without AddDownloaded, so the database says it is on the device while no file exists.
    AddEnclosure(12, kFeed, u"http://example.org/gone.mp3", 1, 100);
    LoadModel();
    CItemPane& pane = CreatePane();
    pane.LoadFeedItems(kFeed);
    for (CPropertyItem* row : Rows()) {
        Focus(row);
        SendTreeNotify(pane.m_hWnd, pane.GetTree().m_hWnd, row, TreeNotifyExtraTap);
    }
    EXPECT_TRUE(m_started.empty());
    EXPECT_EQ(m_menus.Requests().size(), 3u);
    EXPECT_FALSE(pane.IsDetailMode());
}

TEST_F(ItemPaneAudioTest, QueueCommandsKeepTheHeadlineTheDatabaseAndTheIconInStep)
{
    CItemPane& pane = ListNotDownloadedEnclosure();
    // Read from the database file itself, so the stored status is checked apart from the headline
    // in memory and the icon in the row.
    const std::u16string audioStatus = u"Select Status From FeedItemAudioData Where FeedItemID=10";
    // The status goes from 2 to 0 and, with the next command, back to 2. The icon has to follow
    // each step without the list being loaded again.
    pane.ItemPaneOnCommand(kCmdAddToQueue);
    EXPECT_EQ(QueryInt(m_path, audioStatus), 0);
    EXPECT_EQ(Rows()[0]->m_rightIconIndex, kItemIconAudioQueued);
    pane.ItemPaneOnCommand(kCmdRemoveFromQueue);
    EXPECT_EQ(QueryInt(m_path, audioStatus), 2);
    EXPECT_EQ(Rows()[0]->m_rightIconIndex, kItemIconAudioBroken);
    EXPECT_EQ(g_pHeadlineModel->GetHeadline(10, false)->AudioStatus, AudioNotToDownload);

    // The delete command asks first, so the answer has to be waiting before the command is sent.
    m_responder->QueueAnswers({ IDYES });
    pane.ItemPaneOnCommand(kCmdDeleteAudio);
    // Deleting removes the enclosure's record instead of giving it another status, and an icon
    // index of -1 means that the row shows none.
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From FeedItemAudioData Where FeedItemID=10"), 0);
    EXPECT_EQ(Rows()[0]->m_rightIconIndex, -1);
    EXPECT_EQ(m_responder->Boxes().back().text,
        u"Are you sure you want to delete the Audio Content for the selected item?");
}

TEST_F(ItemPaneAudioTest, DownloadingAudioQueuesTheEnclosureAndAsksForARunOfIt)
{
    CItemPane& pane = ListNotDownloadedEnclosure();
    EXPECT_TRUE(pane.ItemPaneOnCommand(kCmdDownloadAudio));
    EXPECT_EQ(QueryInt(m_path, u"Select Status From FeedItemAudioData Where FeedItemID=10"), 0);
    EXPECT_EQ(g_pHeadlineModel->GetHeadline(10, false)->AudioStatus, AudioQueued);
    // The pane does not download by itself. It marks the enclosure as queued and passes the feed
    // and item ids to its host.
    EXPECT_EQ(m_host.Routes(), PaneRequests { u"StartAudioDownload 77 10" });
}

// --- Links --------------------------------------------------------------------------------------------

class ItemPaneLinkTest : public ItemPaneMenuTest {
protected:
    void TapLink(CItemPane& pane, const std::u16string& target)
    {
        NM_HTMLVIEW tap;
        // The notification only borrows the text of the target. That is enough because SendMessage
        // returns after the pane has handled it, while the string still exists.
        tap.hdr = NMHDR { pane.GetHtmlView().m_hWnd, kItemHtmlViewId, int(NM_HOTSPOT) };
        tap.szTarget = target.c_str();
        // The pane answers -1 for a refused target as well as for an opened one, so this does not
        // tell the two apart; the tests look at m_started for that.
        EXPECT_EQ(SendMessage(pane.m_hWnd, WM_NOTIFY, kItemHtmlViewId, reinterpret_cast<LPARAM>(&tap)), -1);
    }
};

TEST_F(ItemPaneLinkTest, TheWebButtonGivesTheBrowserTheItemLinkAsOneArgument)
{
    // The blank and the quotes would break the address apart if it passed through a command line.
    // It has to arrive whole and unchanged.
    CItemPane& pane = ListItem(u"Daily", TestItem { 10, u"T", 1, 0, u"x", u"http://example.org/a b?c=\"d\"", {} });
    OpenFocused();
    SendNotify(pane.m_hWnd, kItemButtonBarId, NMHDR { pane.GetButtonBar().m_hWnd, kButtonWeb, ButtonBarNotifyClicked });
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0].arguments, std::vector<std::u16string>({ u"http://example.org/a b?c=\"d\"" }));
}

TEST_F(ItemPaneLinkTest, AnItemWithoutALinkStartsNoBrowser)
{
    CItemPane& pane = ListItem(u"Daily", TestItem { 10, u"T", 1, 0, u"x", u"", {} });
    OpenFocused();
    // Called directly, so the check for an empty link is reached whatever the button does.
    pane.OpenItemLink();
    EXPECT_TRUE(m_started.empty());
}

TEST_F(ItemPaneLinkTest, OnlyWebAddressesTappedInAPageReachTheBrowser)
{
    CItemPane& pane = ListFeed({ 1 });
    OpenFocused();
    for (const std::u16string target : { u"javascript:alert(1)", u"file:///etc/passwd", u"-remote foo",
             u"--new-window=http://example.org/", u"mailto:a@example.org", u"/usr/bin/xterm" })
        TapLink(pane, target);
    EXPECT_TRUE(m_started.empty());
    // Shows that the refusals above are not simply a pane that opens nothing. The part after "#"
    // has to be kept.
    TapLink(pane, u"https://example.org/story#more");
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0].arguments, std::vector<std::u16string>({ u"https://example.org/story#more" }));
}

// --- Text -----------------------------------------------------------------------------------------------

TEST_F(ItemPaneMenuTest, SelectAllAndCopyPutThePageTextOnTheClipboard)
{
    CItemPane& pane = ListItem(u"Daily", TestItem { 10, u"Headline", 1, 0, u"Body words", u"", {} });
    OpenFocused();
    // Emptied first, so the text found later can only come from this copy.
    EmptyClipboard();
    // Copying takes the selected text, so selecting has to come first.
    pane.ItemPaneOnCommand(kCmdSelectAllText);
    pane.ItemPaneOnCommand(kCmdCopyText);
    auto copied = GetClipboardText();
    ASSERT_TRUE(copied.has_value());
    EXPECT_NE(copied->find(u"Body words"), std::u16string::npos);
    // The page carries the title as well as the description, and selecting all must take in both.
    EXPECT_NE(copied->find(u"Headline"), std::u16string::npos);
}

// The desktop's tap-and-hold on the page: a right-click opens the item's menu at the pointer,
// with the page's own entries; a plain tap on the page opens none.
TEST_F(ItemPaneMenuTest, ARightClickOnThePageOpensTheItemMenuThere)
{
    CItemPane& pane = ListItem(u"Daily", TestItem { 10, u"Headline", 1, 0, u"Body words", u"", {} });
    OpenFocused();
    const HWND page = pane.GetHtmlView().m_hWnd;
    // A press and release of the left button makes a plain tap. It goes first, while no menu has
    // been recorded, so one opened by it cannot be mistaken for that of the right-click.
    SendMessage(page, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(40, 60));
    SendMessage(page, WM_LBUTTONUP, 0, MakePointParam(40, 60));
    EXPECT_TRUE(m_menus.Requests().empty());

    InjectRightClick(page, POINT { 40, 60 });
    // The click is injected as input, so the messages have to be pumped before the menu is
    // recorded.
    PumpMessages();

    ASSERT_EQ(m_menus.Requests().size(), 1u);
    // The click was given in the page's own coordinates and the menu's point is on the screen, so
    // the same position is converted for the comparison.
    POINT pointer { 40, 60 };
    ClientToScreen(page, &pointer);
    EXPECT_EQ(m_menus.Requests()[0].point.x, pointer.x);
    EXPECT_EQ(m_menus.Requests()[0].point.y, pointer.y);
    const auto texts = MenuTexts(m_menus.Requests()[0].entries);
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"Select All Text"), texts.end());
    EXPECT_TRUE(pane.IsDetailMode()) << "the page stays";
}

}  // namespace

namespace {

// --- Notifications of the children ------------------------------------------------------------------

TEST_F(ItemPaneMenuTest, TheChildrensNotificationsReachTheirCommands)
{
    // One pane is taken through a chain of notifications, and each step starts from the state the
    // one before it left. A step put in between can therefore upset those after it.
    CItemPane& pane = ListFeed({ 1, 1, 1 }, 0);
    const HWND bar = pane.GetButtonBar().m_hWnd;
    // The id is cast because NMHDR holds it unsigned, and a braced initialiser does not allow the
    // narrowing from int.
    auto click = [&](int button) { SendNotify(pane.m_hWnd, kItemButtonBarId, NMHDR { bar, std::uintptr_t(button), ButtonBarNotifyClicked }); };

    click(kButtonDown);
    EXPECT_EQ(pane.GetTree().GetFocusedItem(), Rows()[1]);
    click(kButtonDetail);
    EXPECT_TRUE(pane.IsDetailMode());
    EXPECT_EQ(pane.GetCurrentRow(), Rows()[1]);
    // In detail mode the up button changes the item shown and keeps the page open, so the next
    // click on the detail button closes it.
    click(kButtonUp);
    EXPECT_EQ(pane.GetCurrentRow(), Rows()[0]) << "previous shows the row above";
    click(kButtonDetail);
    EXPECT_FALSE(pane.IsDetailMode());

    // A tap on the right icon of a row without an enclosure opens the item.
    SendTreeNotify(pane.m_hWnd, pane.GetTree().m_hWnd, Rows()[0], TreeNotifyExtraTap);
    EXPECT_TRUE(pane.IsDetailMode());
    // Back to the list, where the context menu of the next step is asked for.
    pane.ToggleDetail();

    SendTreeNotify(pane.m_hWnd, pane.GetTree().m_hWnd, Rows()[0], TreeNotifyContextMenu);
    ASSERT_EQ(m_menus.Requests().size(), 1u);
    // Neither alignment bit is set, unlike the menu opened from the button bar, which is aligned
    // to the edge of the bar.
    EXPECT_EQ(m_menus.Requests()[0].flags & (TPM_RIGHTALIGN | TPM_BOTTOMALIGN), 0u) << "at the tap point";
    EXPECT_EQ(MenuTexts(m_menus.Requests()[0].entries).back(), u"Properties");

    SendNotify(pane.m_hWnd, kItemCaptionId, NMHDR { pane.GetCaption().m_hWnd, 0, CaptionBarNotifyClicked });
    // The click on the caption opens the view menu; its first entry, "Special", tells it from the
    // item menu.
    ASSERT_EQ(m_menus.Requests().size(), 2u);
    EXPECT_EQ(MenuTexts(m_menus.Requests()[1].entries).front(), u"Special");
}

TEST_F(ItemPaneMenuTest, ATapOnARowOpensItAndEnterOpensTheFocusedRow)
{
    CItemPane& pane = ListFeed({ 1, 1 }, 0);
    const HWND list = pane.GetTree().GetListWindow().m_hWnd;
    // The focus begins on the first row, so one press of the down key makes Enter open row 1,
    // whose page contains "Item 1".
    InjectKey(list, VK_DOWN);
    InjectKey(list, VK_RETURN);
    PumpMessages();
    EXPECT_TRUE(pane.IsDetailMode());
    EXPECT_EQ(pane.GetCurrentRow(), Rows()[1]);
    EXPECT_NE(GetHtmlPlainText(pane.GetHtmlView().m_hWnd).find(u"Item 1"), std::u16string::npos);
}

// --- Media-player commands ------------------------------------------------------------------------

struct MediaPlayerCommandCase {
    const char* name;
    void (*command)();
    UINT message;
};

// Pairs each command with the message number it must send. CommandsReceived walks the same table,
// so a command added here is counted there too.
const MediaPlayerCommandCase kMediaPlayerCommands[] = {
    { "first", &MediaPlayerFirstCommand, 0x80CA },
    { "second", &MediaPlayerSecondCommand, 0x80CF },
    { "third", &MediaPlayerThirdCommand, 0x80D0 },
};

class MediaPlayerCommandTest : public WindowTest {
protected:
    // How many of the three command messages the windows of the class received.
    static std::size_t CommandsReceived(const RecordingWindows& windows)
    {
        // Adds up the messages of all commands in the table. With the check for the one expected
        // message, a total of 1 means that no other command went out.
        std::size_t received = 0;
        for (const MediaPlayerCommandCase& command : kMediaPlayerCommands)
            received += windows.Messages(command.message).size();
        return received;
    }
};

TEST_F(MediaPlayerCommandTest, EachCommandSendsItsOneMessageToThePlayersWindow)
{
    RecordingWindows windows(u"MediaPlayerStandIn");
    const HWND player = windows.Create(WS_VISIBLE);
    // The title is what sets the player apart: both windows have the same class, and only this one
    // may receive the commands.
    ASSERT_TRUE(SetWindowText(player, u"Windows Media"));
    const HWND bystander = windows.Create(WS_VISIBLE);   // the same class, titled otherwise
    for (const MediaPlayerCommandCase& command : kMediaPlayerCommands) {
        SCOPED_TRACE(command.name);
        // The windows keep recording over the whole loop, so without this the total would include
        // the commands sent before.
        windows.Clear();
        command.command();
        const std::vector<RecordedMessage> received = windows.Messages(command.message);
        ASSERT_EQ(received.size(), 1u);
        // Checks the receiver as well as the number, since a single message sent to the bystander
        // would also count as one.
        EXPECT_EQ(received[0].window, player);
        EXPECT_EQ(received[0].wParam, 0u);
        EXPECT_EQ(received[0].lParam, 0);
        EXPECT_EQ(CommandsReceived(windows), 1u) << "no other command";
    }
    DestroyWindow(bystander);
    DestroyWindow(player);
}

TEST_F(MediaPlayerCommandTest, WithoutThePlayersWindowNothingIsSent)
{
    RecordingWindows windows(u"MediaPlayerStandIn");
    const HWND other = windows.Create(WS_VISIBLE);
    // This title begins with the player's title but is longer, so a search by prefix would find
    // the window. Only the whole title may match.
    ASSERT_TRUE(SetWindowText(other, u"Windows Media Center"));
    for (const MediaPlayerCommandCase& command : kMediaPlayerCommands)
        command.command();
    EXPECT_EQ(CommandsReceived(windows), 0u);
    DestroyWindow(other);
}

}  // namespace
