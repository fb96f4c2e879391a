/*
 * Gives the wizard tests a fixture with an open database, a loopback server and helpers that play
 * the user's part. Setup opens the database but leaves the server alone: a test registers its
 * answers and starts it. Records are stored and counted through the database object, while raw SQL
 * goes to the same database by its file path. The control helpers send window messages
 * synchronously, so a dialog has handled an action by the time the helper returns.
 */
#pragma once
// What the Feed Wizard tests share: a database behind the headline model, a loopback HTTP
// server that serves feeds, subscriptions, the online listing and search results, small
// documents written for the tests, and list and combo readers.

#include "app/wizard/WizardDownload.h"
#include "engine/system/TimeHelpers.h"
#include "platform/ui/Controls.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/engine/database/DatabaseTestSupport.h"
#include "tests/support/HttpTestServer.h"

#include <string>
#include <vector>

// Tests compare a downloaded file with this text as a whole and expect its title and link in the
// new record, so a change here must be followed there.
inline const std::string kFeedXml = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0"><channel><title>Harbour News</title><link>http://harbour.example/</link>
<description>Boats &amp; tides</description>
<item><title>Ferry times change</title><link>http://harbour.example/1</link><description>New timetable.</description></item>
<item><title>Storm warning</title><link>http://harbour.example/2</link><description>Stay in port.</description></item>
</channel></rss>)";

// The title goes into the XML without escaping, so it must not contain characters such as & or <.
inline std::string OpmlWithTitle(const std::string& title)
{
    return "<?xml version=\"1.0\"?><opml version=\"1.1\"><head><title>" + title
        + "</title></head><body>"
          "<outline text=\"Harbour\" type=\"rss\" xmlUrl=\"http://harbour.example/rss\"/>"
          "<outline text=\"Market\" type=\"rss\" xmlUrl=\"http://market.example/rss\"/>"
          "</body></opml>";
}

class WizardTest : public AppDialogTest {
protected:
    void SetUp() override
    {
        AppDialogTest::SetUp();
        OpenDatabase();
    }

    // A stored feed with this address, linked to viewId when not 0 (the link's priority is
    // the feed's).
    DWORD StoreFeed(const std::u16string& url, DWORD viewId = 0, std::int16_t priority = 1)
    {
        FeedRecord feed;
        // The id is made here and not taken from the insert, so the caller gets it back even when
        // the insert fails. That failure is reported without ending the test.
        feed.FeedID = NewUniqueId();
        feed.Title = u"Stored " + url;
        feed.FeedUrl = url;
        feed.Priority = priority;
        EXPECT_TRUE(Database().InsertFeed(feed, viewId, 0));
        return feed.FeedID;
    }
    DWORD StoreView(const std::u16string& label)
    {
        ViewRecord view;
        view.ViewID = NewUniqueId();
        view.Label = label;
        EXPECT_TRUE(Database().InsertView(view));
        return view.ViewID;
    }
    std::u16string DatabaseFile() const { return InstallFolder + u"/rss.rsdb"; }
    void ExecuteSql(const std::u16string& sql) { ExecuteRaw(DatabaseFile(), { sql }); }
    int QueryNumber(const std::u16string& sql) { return QueryInt(DatabaseFile(), sql); }
    int FeedCount()
    {
        // The lock is held from the load until the size has been read, so no other holder can
        // change the cache in between.
        auto hold = Database().LockOperations();
        Database().LoadFeeds(false);
        return int(Database().FeedCache().size());
    }
    int SubscriptionCount()
    {
        auto hold = Database().LockOperations();
        Database().LoadSubscriptions();
        return int(Database().SubscriptionCache().size());
    }
    std::vector<std::u16string> BoxTexts() const
    {
        std::vector<std::u16string> texts;
        for (const auto& box : m_boxes.Boxes())
            texts.push_back(box.text);
        return texts;
    }

    static std::vector<std::u16string> ListTexts(HWND list) { return Entries(list, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT); }
    static std::vector<std::u16string> ComboTexts(HWND combo)
    {
        return Entries(combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
    }
    // Lists and combo boxes answer the same three questions under different message numbers, so
    // the caller passes the numbers in. A control that reports an error gives a count of -1, the
    // loop does not run and the result is empty.
    static std::vector<std::u16string> Entries(HWND control, UINT countMessage, UINT lengthMessage, UINT textMessage)
    {
        std::vector<std::u16string> texts;
        LRESULT count = SendMessage(control, countMessage, 0, 0);
        for (LRESULT row = 0; row < count; ++row) {
            // The length message leaves out the closing null, so the buffer gets one unit more: a
            // text of 4 characters needs 5.
            std::vector<char16_t> buffer(std::size_t(SendMessage(control, lengthMessage, WPARAM(row), 0)) + 1, u'\0');
            SendMessage(control, textMessage, WPARAM(row), reinterpret_cast<LPARAM>(buffer.data()));
            texts.emplace_back(buffer.data());
        }
        return texts;
    }
    // Chooses a row as the user's tap does: the selection, then the notification.
    static void ChooseRow(HWND dialog, UINT id, int row, bool combo = false)
    {
        HWND control = GetDlgItem(dialog, int(id));
        SendMessage(control, combo ? CB_SETCURSEL : LB_SETCURSEL, WPARAM(row), 0);
        // Setting the selection by message does not notify the parent, so the notification is sent
        // by hand, with the id in the low word and the code in the high word.
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(WORD(id), WORD(combo ? CBN_SELCHANGE : LBN_SELCHANGE)),
            LPARAM(control));
    }
    // The command goes straight to the dialog without passing through the button, so it arrives
    // even if the button is hidden or disabled.
    static void Click(HWND dialog, UINT id)
    {
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(WORD(id), WORD(BN_CLICKED)),
            LPARAM(GetDlgItem(dialog, int(id))));
    }
    // This changes only the check mark. The dialog gets no click notification, so code that reacts
    // to a click on the box does not run.
    static void SetCheck(HWND dialog, UINT id, bool on)
    {
        SendMessage(GetDlgItem(dialog, int(id)), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    }

    // The framework makes a new fixture object for each test, so answers and hit counts do not
    // carry over.
    HttpTestServer m_server;
};
