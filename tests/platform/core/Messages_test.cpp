/*
 * Tests the window message, message box and wait cursor calls by way of the replaceable objects
 * that answer them. A test installs a dispatcher, responder or handler, makes the ordinary call
 * and then checks both the answer and what was recorded. What is installed applies to the whole
 * process, so each test must take it out again before the object it refers to is gone.
 */
#include "platform/core/Messages.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Installs a dispatcher or responder for one test and restores the default after it.
struct DispatcherGuard {
    explicit DispatcherGuard(MessageDispatcher& dispatcher) { SetMessageDispatcher(&dispatcher); }
    ~DispatcherGuard() { SetMessageDispatcher(nullptr); }
};

struct ResponderGuard {
    explicit ResponderGuard(MessageBoxResponder& responder) { SetMessageBoxResponder(&responder); }
    ~ResponderGuard() { SetMessageBoxResponder(nullptr); }
};

// Just a number: the recorder treats it as a window once AddWindow has been given it, so no real
// window is needed.
constexpr HWND kWindow = 0x1234;
constexpr UINT kMessage = WM_USER + 27;

} // namespace

TEST(Dispatcher, DefaultKnowsNoWindow)
{
    EXPECT_EQ(SendMessage(kWindow, kMessage, 1, 2), 0);
    EXPECT_EQ(PostMessage(kWindow, kMessage, 1, 2), FALSE);
    EXPECT_EQ(IsWindow(kWindow), FALSE);
}

TEST(Dispatcher, RecordsEveryMessageAndAnswersOnlyLiveWindows)
{
    RecordingDispatcher recorder;
    // Declared after the recorder and therefore destroyed before it, so the installed pointer
    // never outlives the object. Keep this order in new tests.
    DispatcherGuard guard(recorder);
    // The factor makes the handler's answer easy to tell from the default 0: a wParam of 4 gives
    // 40.
    recorder.SetHandler([](const RecordingDispatcher::Message& message) { return LRESULT(message.wParam * 10); });

    EXPECT_EQ(SendMessage(kWindow, kMessage, 4, 0), 0);          // not added yet
    recorder.AddWindow(kWindow);
    EXPECT_EQ(IsWindow(kWindow), TRUE);
    EXPECT_EQ(SendMessage(kWindow, kMessage, 4, -1), 40);
    EXPECT_EQ(PostMessage(kWindow, kMessage, 5, 0), TRUE);
    recorder.RemoveWindow(kWindow);
    EXPECT_EQ(SendMessage(kWindow, kMessage, 6, 0), 0);
    EXPECT_EQ(PostMessage(kWindow, kMessage, 7, 0), FALSE);

    // All five calls are recorded in order, including those made before AddWindow and after
    // RemoveWindow. Index 1 is the send with lParam -1, index 2 the first post and index 4 the
    // post of 7 that was refused.
    auto messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[1].lParam, -1);
    EXPECT_FALSE(messages[1].posted);
    EXPECT_TRUE(messages[2].posted);
    EXPECT_EQ(messages[4].wParam, 7u);
    recorder.Clear();
    EXPECT_TRUE(recorder.Messages().empty());

    SetMessageDispatcher(nullptr);
    EXPECT_EQ(IsWindow(kWindow), FALSE);
}

TEST(Dispatcher, HandlerMaySendFurtherMessages)
{
    RecordingDispatcher recorder;
    DispatcherGuard guard(recorder);
    recorder.AddWindow(kWindow);
    // The outer message has wParam 0 and sends one with wParam 1, which answers 1, so the outer
    // answer is 1 + 1 = 2. A recorder that held a plain lock while calling its handler would hang
    // here.
    recorder.SetHandler([](const RecordingDispatcher::Message& message) -> LRESULT {
        if (message.wParam == 0)
            return SendMessage(kWindow, kMessage, 1, 0) + 1;
        return 1;
    });
    EXPECT_EQ(SendMessage(kWindow, kMessage, 0, 0), 2);
    EXPECT_EQ(recorder.Messages().size(), 2u);
}

TEST(Dispatcher, SendsFromManyThreadsAreAllRecorded)
{
    RecordingDispatcher recorder;
    DispatcherGuard guard(recorder);
    recorder.AddWindow(kWindow);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([] {
            for (int message = 0; message < 250; ++message)
                SendMessage(kWindow, kMessage, 0, 0);
        });
    // The threads must be finished before the count is read. Four of them send 250 messages each,
    // and an unguarded list could lose some of the 1000.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(recorder.Messages().size(), 1000u);
}

TEST(MessageBoxes, DefaultAnswersAsIfNobodyWasThere)
{
    // A box with a Cancel button is answered with cancel, a yes-or-no box with no, and one that
    // has only OK with OK.
    struct Case {
        UINT type;
        int answer;
    } cases[] = {
        { MB_OK | MB_ICONINFORMATION, IDOK },
        { MB_OKCANCEL, IDCANCEL },
        { MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL },
        { MB_YESNO | MB_DEFBUTTON2, IDNO },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageBox(0, u"text", u"caption", c.type), c.answer) << c.type;
}

TEST(MessageBoxes, ScriptedResponderAnswersInOrderAndRecords)
{
    ScriptedResponder responder;
    ResponderGuard guard(responder);
    // Two answers are queued for four boxes. The last two find the queue empty and get the
    // cautious answer for their buttons, as without a responder.
    responder.QueueAnswers({ IDYES, IDCANCEL });

    EXPECT_EQ(MessageBox(7, u"Update?", u"Database Update Required", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBox(0, u"Sure?", u"Question", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox(0, u"Again?", u"Question", MB_YESNO), IDNO);   // queue is empty
    EXPECT_EQ(MessageBox(0, u"Done", u"Info", MB_OK), IDOK);

    auto boxes = responder.Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].owner, 7u);
    EXPECT_EQ(boxes[0].caption, u"Database Update Required");
    EXPECT_EQ(boxes[0].text, u"Update?");
    EXPECT_EQ(boxes[0].type, MB_YESNO);
}

TEST(WaitCursor, FlagFollowsScopeAndCallsHandler)
{
    std::vector<bool> calls;
    SetWaitCursorHandler([&calls](bool on) { calls.push_back(on); });
    {
        WaitCursor cursor;
        EXPECT_TRUE(IsWaitCursorShown());
    }
    EXPECT_FALSE(IsWaitCursorShown());
    // The handler holds a reference to calls, so it must be removed before that goes out of scope.
    // Switching the cursor on and off afterwards adds nothing, which leaves just the two entries
    // from the scope above.
    SetWaitCursorHandler(nullptr);
    SetWaitCursor(true);
    SetWaitCursor(false);
    EXPECT_EQ(calls, (std::vector<bool> { true, false }));
}
