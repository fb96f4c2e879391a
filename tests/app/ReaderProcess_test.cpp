// The reader as a real process of the built program among what other processes left behind:
// window tables that name a process which is no reader, a reader killed a moment ago that its
// parent has not reaped yet, and the end of a session (SIGTERM, SIGINT, SIGHUP) in the middle
// of a download run.

#include "tests/app/AppTestSupport.h"

#include "engine/database/FeedDatabase.h"
#include "tests/platform/core/ChildProcess.h"
#include "tests/support/HttpTestServer.h"

#include <csignal>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

class ReaderProcessTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        m_settings.SetInt(u"Settings", u"FirstTime", 0);
    }

    static std::unique_ptr<ChildProcess> StartReader()
    {
        return std::make_unique<ChildProcess>(std::string(LUMENFEED_TEST_BIN_DIR) + "/Lumenfeed", std::vector<std::string> {});
    }

    static std::u16string TableOf(DWORD process)
    {
        return JoinPath(RunFolder(), u"windows-" + IntegerToText(process) + u".table");
    }

    // Whether the reader's own window table names its frame.
    static bool ShowsItsFrame(ChildProcess& reader)
    {
        const std::optional<std::string> table = ReadFileBytes(TableOf(DWORD(reader.Pid())));
        return table && table->find("\t" + ToUtf8(kMainFrameClass) + "\t" + ToUtf8(kMainWindowTitle) + "\n") != std::string::npos;
    }

    // Waits until the reader shows its frame or has ended; true when it shows it.
    static bool WaitForFrame(ChildProcess& reader)
    {
        bool ended = false;
        PumpMessagesUntil([&] { return ShowsItsFrame(reader) || (ended = reader.TryWait().has_value()); },
            kEventWaitMilliseconds);
        return !ended && ShowsItsFrame(reader);
    }

    // Closes the reader as its window's close button would; its exit code.
    static int Close(ChildProcess& reader)
    {
        SendMessage(FindWindow(kMainFrameClass, kMainWindowTitle), WM_CLOSE, 0, 0);
        return reader.Wait();
    }
};

// A reader killed by a logout left its table; after a restart the id it names belongs to a
// process that is no reader. That table must not make every start end without a window.
TEST_F(ReaderProcessTest, ATableNamingALivingProcessThatIsNoReaderDoesNotStopAStart)
{
    ChildProcess unrelated("/bin/sleep", { "60" });
    const std::string process = std::to_string(unrelated.Pid());
    const struct {
        const char* what;
        std::string header;
    } cases[] = {
        { "another start time (one tick after boot)", process + " 1" },
        { "no start time, as an earlier release wrote it", process },
    };
    for (const auto& stale : cases) {
        SCOPED_TRACE(stale.what);
        const std::u16string table = TableOf(DWORD(unrelated.Pid()));
        ASSERT_TRUE(WriteFileAtomically(table, stale.header + "\n" + std::to_string((4000u << 12) | 1) + "\t"
            + ToUtf8(kMainFrameClass) + "\t" + ToUtf8(kMainWindowTitle) + "\n"));
        auto reader = StartReader();
        ASSERT_TRUE(WaitForFrame(*reader)) << "the start ended instead of running";
        EXPECT_FALSE(FileExists(table));
        EXPECT_EQ(Close(*reader), 0);
    }
}

TEST_F(ReaderProcessTest, AStartRightAfterAKilledReaderThatIsNotReapedYetStarts)
{
    auto killed = StartReader();
    ASSERT_TRUE(WaitForFrame(*killed));
    // Killed, and waited for without being reaped: a zombie whose table and id are still there.
    ::kill(killed->Pid(), SIGKILL);
    siginfo_t info {};
    ASSERT_EQ(::waitid(P_PID, id_t(killed->Pid()), &info, WEXITED | WNOWAIT), 0);
    ASSERT_TRUE(FileExists(TableOf(DWORD(killed->Pid()))));

    auto next = StartReader();
    ASSERT_TRUE(WaitForFrame(*next)) << "the start ended instead of running";
    EXPECT_FALSE(FileExists(TableOf(DWORD(killed->Pid()))));
    EXPECT_EQ(Close(*next), 0);
}

class ReaderRunTest : public ReaderProcessTest {
protected:
    void SetUp() override
    {
        ReaderProcessTest::SetUp();
        // A feed whose body stalls: the run goes on until it is stopped.
        m_server.ServeStall("/stall", std::string(3000, ' '), 60s);
        m_server.Start();
        ASSERT_TRUE(CFeedDatabase::CreateDatabase(DatabasePath(), false, false));
        CFeedDatabase database;
        ASSERT_EQ(database.OpenDatabase(DatabasePath(), false), OpenDatabaseResult::Opened);
        FeedRecord feed;
        feed.FeedID = 1;
        feed.Title = u"Stalling";
        feed.FeedUrl = m_server.Url16("/stall");
        ASSERT_TRUE(database.InsertFeed(feed, 0, 0));
        database.CloseDatabase();
        m_settings.SetString(u"General", u"Database", DatabasePath());
        m_settings.SetInt(u"AutoReload", u"OnStart", 1);
    }

    // Whether the run of this process is marked.
    bool RunMarkedBy(ChildProcess& reader)
    {
        return m_settings.GetInt(u"AutoReload", u"BackgroundStatus", 0) == 1
            && m_settings.GetInt(u"AutoReload", u"BackgroundProcess", 0) == int(reader.Pid());
    }

    HttpTestServer m_server;
};

// The session ends while the reader downloads: it closes as its window would, so its run
// stops and clears its mark, and its window table and sockets go.
TEST_F(ReaderRunTest, ATerminationSignalMidRunStopsTheRunAndRemovesItsTables)
{
    for (const NamedSignal& signal : kTerminationSignals) {
        SCOPED_TRACE(signal.name);
        auto reader = StartReader();
        ASSERT_TRUE(WaitForFrame(*reader));
        ASSERT_TRUE(PumpMessagesUntil([&] { return RunMarkedBy(*reader) || reader->TryWait(); }, kEventWaitMilliseconds));
        ASSERT_TRUE(RunMarkedBy(*reader));

        ::kill(reader->Pid(), signal.number);
        EXPECT_EQ(reader->Wait(), 0) << "closed from its message loop, not ended by the signal";
        EXPECT_EQ(m_settings.GetInt(u"AutoReload", u"BackgroundStatus", -1), 0);
        EXPECT_EQ(m_settings.GetInt(u"AutoReload", u"BackgroundProcess", -1), 0);
        std::vector<std::u16string> left;
        for (const DirectoryEntry& entry : ListDirectory(RunFolder()))
            if (entry.name.ends_with(u".table") || entry.name.ends_with(u".sock"))
                left.push_back(entry.name);
        EXPECT_TRUE(left.empty()) << ToUtf8(left.empty() ? u"" : left.front());
    }
}

} // namespace
