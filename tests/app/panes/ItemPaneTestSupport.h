#pragma once
// What the item pane tests share: the pane as a child of a test parent window, over a real
// database file in a device folder of its own, with the process-wide state the program sets
// at start, scripted menus and message boxes, and a program starter that records instead of
// starting anything.

#include "app/AppGlobals.h"
#include "app/panes/ItemPane.h"
#include "controls/ScreenMetrics.h"
#include "tests/app/panes/RecordingPaneHost.h"
#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Shell.h"
#include "tests/engine/database/DatabaseTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

struct StartedProgram {
    std::u16string program;
    std::vector<std::u16string> arguments;
};

// One item as the tests write it into the database.
struct TestItem {
    DWORD id = 0;
    std::u16string title = u"Item";
    int status = 1;
    LONG date = 700'000'000;          // seconds since 2001; 0 is no date
    std::u16string description = u"Some words.";
    std::u16string link = u"http://example.org/item";
    std::u16string page;              // the fetched web page (long text)
};

// Sends the pane a notification as one of its children would.
inline LRESULT SendNotify(HWND pane, UINT controlId, NMHDR header)
{
    return SendMessage(pane, WM_NOTIFY, controlId, reinterpret_cast<LPARAM>(&header));
}

inline LRESULT SendTreeNotify(HWND pane, HWND tree, CPropertyItem* row, int code)
{
    PropertyTreeNotify notify { NMHDR { tree, row ? row->GetId() : 0, code }, row };
    return SendMessage(pane, WM_NOTIFY, kItemTreeId, reinterpret_cast<LPARAM>(&notify));
}

inline std::u16string Quoted(const std::u16string& text)
{
    return u"'" + Replaced(text, u"'", u"''") + u"'";
}

inline constexpr DWORD kTestFeed = 77;

class ItemPaneTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        VgaScreen = 0;
        ScreenDpiX = 0;
        GdiSetScreenDpi(96, 96);
        InitScreenDpi();
        CreateFonts();
        theSettings.Open(u"Orrinvale", u"Lumenfeed");
        InstallFolder = FromUtf8(LUMENFEED_TEST_BIN_DIR);
        SetAudioFolder(m_audio.Path16());
        m_path = m_device.Folder().File16("rss.rsdb");
        ASSERT_TRUE(CFeedDatabase::CreateDatabase(m_path, false, false));
        g_pHeadlineModel = new CHeadlineModel;
        ASSERT_EQ(g_pHeadlineModel->Database().OpenDatabase(m_path, true), OpenDatabaseResult::Opened);
        SetMenuResponder(&m_menus);
        SetProgramStarter([this](const std::u16string& program, const std::vector<std::u16string>& arguments) {
            m_started.push_back(StartedProgram { program, arguments });
            return true;
        });
        m_parent = m_windows.Create(WS_VISIBLE, 0, 240, 268);
    }

    void TearDown() override
    {
        m_pane.reset();
        DestroyWindow(m_parent);
        SetProgramStarter(nullptr);
        SetMenuResponder(nullptr);
        delete g_pHeadlineModel;
        g_pHeadlineModel = nullptr;
        SetAudioFolder(u"");
        InstallFolder.clear();
        theSettings.Close();
        DeleteFonts();
        FontSmoothingSuspended = FALSE;
        IsVgaSetting = FALSE;
        SetFontSmoothing(TRUE);
    }

    // The pane over the parent's client area (the parent is sized first).
    CItemPane& CreatePane(int width = 240, int height = 268)
    {
        MoveWindow(m_parent, 0, 0, width, height, TRUE);
        m_pane = std::make_unique<CItemPane>(m_host);
        EXPECT_TRUE(m_pane->Create(RECT { 0, 0, width, height }, m_parent));
        return *m_pane;
    }

    void Setting(std::u16string_view section, std::u16string_view name, int value)
    {
        theSettings.SetInt(section, name, value);
    }

    void AddFeed(DWORD feedId, const std::u16string& title, int readAfter = 10)
    {
        ExecuteRaw(m_path, { u"Insert Into Feeds(FeedID,Title,ReadAfter,Priority,Status,LastFeedDate,ExtendedAudio,"
                             u"MaxItems,ExtendedData) Values("
                + IntegerToText(feedId) + u"," + Quoted(title) + u"," + IntegerToText(readAfter) + u",1,2,500,0,50,0)" });
    }

    // Items are listed in the order given: each is a minute older than the one before.
    void AddItems(DWORD feedId, const std::vector<TestItem>& items)
    {
        std::vector<std::u16string> sql;
        for (const TestItem& item : items) {
            sql.push_back(u"Insert Into FeedItems(FeedItemID,FeedID,GUID,Title,Status,ItemDate,DateEntered,LinkUrl,"
                          u"LinkUrl2,HasDescription,HasExtended,HasAudio,Keywords) Values("
                + IntegerToText(item.id) + u"," + IntegerToText(feedId) + u",'g" + IntegerToText(item.id) + u"',"
                + Quoted(item.title) + u"," + IntegerToText(item.status) + u"," + IntegerToText(item.date) + u","
                + IntegerToText(item.date) + u"," + Quoted(item.link) + u",''," + (item.description.empty() ? u"0" : u"1")
                + u"," + (item.page.empty() ? u"0" : u"1") + u",0,'')");
            if (!item.description.empty())
                sql.push_back(TextRow(u"FeedItemShortData", item.id, feedId, item.description));
            if (!item.page.empty())
                sql.push_back(TextRow(u"FeedItemLongData", item.id, feedId, item.page));
        }
        ExecuteRaw(m_path, sql);
    }

    // Items ids first, first + 1 ...; statuses in list order.
    void AddStatusItems(DWORD feedId, DWORD firstId, const std::vector<int>& statuses)
    {
        std::vector<TestItem> items;
        for (std::size_t index = 0; index < statuses.size(); ++index) {
            TestItem item;
            item.id = firstId + DWORD(index);
            item.title = u"Item " + IntegerToText(std::int64_t(index));
            item.status = statuses[index];
            item.date = 700'000'000 - LONG(index) * 60;
            items.push_back(item);
        }
        AddItems(feedId, items);
    }

    void AddEnclosure(DWORD itemId, DWORD feedId, const std::u16string& link, int status, int size)
    {
        ExecuteRaw(m_path, { u"Insert Into FeedItemAudioData(FeedItemID,FeedID,Link,Size,Status,Keep) Values("
                                 + IntegerToText(itemId) + u"," + IntegerToText(feedId) + u"," + Quoted(link) + u","
                                 + IntegerToText(size) + u"," + IntegerToText(status) + u",0)",
            u"Update FeedItems Set HasAudio=1 Where FeedItemID=" + IntegerToText(itemId) });
    }

    // A view of the user's own over the feed, listing by identifier, newest first.
    void AddView(DWORD viewId, const std::u16string& label, DWORD feedId, bool dpadSkipRead, int readAfter = 10)
    {
        ExecuteRaw(m_path, { u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,"
                             u"DPadSkipRead,SortBy,Status,Keywords,DateEntered) Values("
                + IntegerToText(viewId) + u",0," + Quoted(label) + u"," + IntegerToText(readAfter) + u",0,75,0,"
                + (dpadSkipRead ? u"1" : u"0") + u",0,2,'',0)",
            u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(" + IntegerToText(viewId) + u"," + IntegerToText(feedId)
                + u",1)" });
    }

    // The model reads the views and feeds again, as the start-up does.
    void LoadModel()
    {
        ASSERT_TRUE(g_pHeadlineModel->LoadViews());
        ASSERT_TRUE(g_pHeadlineModel->LoadFeeds());
    }

    // One feed (77, its items 10, 11 ... of these statuses) listed in a new pane.
    CItemPane& ListFeed(const std::vector<int>& statuses, int readAfter = 10, const std::u16string& title = u"Daily")
    {
        AddFeed(kTestFeed, title, readAfter);
        AddStatusItems(kTestFeed, 10, statuses);
        LoadModel();
        CItemPane& pane = CreatePane();
        pane.LoadFeedItems(kTestFeed);
        return pane;
    }

    // One feed (77) with this one item, listed in a new pane.
    CItemPane& ListItem(const std::u16string& feedTitle, const TestItem& item)
    {
        AddFeed(kTestFeed, feedTitle);
        AddItems(kTestFeed, { item });
        LoadModel();
        CItemPane& pane = CreatePane();
        pane.LoadFeedItems(kTestFeed);
        return pane;
    }

    int StoredStatus(DWORD itemId)
    {
        return QueryInt(m_path, u"Select Status From FeedItems Where FeedItemID=" + IntegerToText(itemId));
    }

    std::vector<CPropertyItem*> Rows()
    {
        std::vector<CPropertyItem*> rows;
        for (CPropertyItem* row = m_pane->GetTree().GetRootItem()->GetFirstChild(); row; row = row->GetNextSibling())
            rows.push_back(row);
        return rows;
    }

    std::u16string Caption() { return m_pane->GetCaption().GetTitle(); }

    void Focus(CPropertyItem* row) { m_pane->GetTree().FocusRow(row, CPropertyTree::KeepOthers::No); }

    // Opens the focused row as the action key does.
    void OpenFocused()
    {
        m_pane->ToggleDetail();
        PumpMessages();
    }

    void AdvanceSeconds(double seconds)
    {
        m_clock.Advance(std::int64_t(seconds * 1000));
        PumpMessages();
    }

    // Saves what the window shows when LUMENFEED_CONTROL_PICTURES names a folder.
    static void SavePicture(HWND window, const std::string& name)
    {
        const char* folder = std::getenv("LUMENFEED_CONTROL_PICTURES");
        if (!folder || !*folder)
            return;
        const std::string path = std::string(folder) + "/" + name + ".png";
        SaveWindowImage(window, FromUtf8(path));
    }

    static std::u16string TextRow(std::u16string_view table, DWORD itemId, DWORD feedId, const std::u16string& text)
    {
        return u"Insert Into " + std::u16string(table) + u"(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values("
            + IntegerToText(itemId) + u"," + IntegerToText(feedId) + u",1,0," + Quoted(text) + u")";
    }

    TemporaryFolder m_audio;
    ScopedResponder m_responder;
    ScriptedMenuResponder m_menus;
    std::vector<StartedProgram> m_started;
    RecordingWindows m_windows { u"ItemPaneTestParent" };
    HWND m_parent = 0;
    std::u16string m_path;
    RecordingPaneHost m_host;
    std::unique_ptr<CItemPane> m_pane;
};
