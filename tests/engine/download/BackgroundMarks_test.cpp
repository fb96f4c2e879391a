// The AutoReload marks between two programs: a second process runs downloads on the same
// database and registry while this one tries to start, stop, and take over a stale mark.

#include "tests/engine/download/DownloadRunSupport.h"

#include "engine/text/TextHelpers.h"
#include "platform/core/Clock.h"
#include "tests/platform/core/ChildProcess.h"
#include "tests/platform/core/TimeTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;

class BackgroundMarksTest : public DownloadRunTest {
protected:
    void SetUp() override
    {
        DownloadRunTest::SetUp();
        // One body stalls for a moment (a stop request is seen when it ends), one for long.
        ServeStall("/brief-stall", 1500ms);
        ServeStall("/long-stall", 60s);
        m_server.Serve("/quick", RssWithItems("Quick", { "http://example.test/q1" }), 200, "application/rss+xml");
        m_server.Start();
        AddFeed(1, "/quick", 1);
        AddFeed(2, "/brief-stall", 1);
        AddFeed(3, "/long-stall", 1);
    }

    void ServeStall(const std::string& path, std::chrono::milliseconds silence)
    {
        m_server.Server().Get(path, [this, silence](const httplib::Request&, httplib::Response& response) {
            const std::string head(5000, 's');
            response.set_content_provider(head.size() + 1, "text/plain",
                [this, head, silence](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset == 0)
                        return sink.write(head.data(), head.size());
                    return m_server.Pause(silence) && sink.write("z", 1);
                });
        });
    }

    // A second program with the same database, its run of feedId under way.
    std::unique_ptr<ChildProcess> StartOtherRun(DWORD feedId)
    {
        auto child = std::make_unique<ChildProcess>(ChildProgramPath("BackgroundMarks_child"), std::vector<std::string> {});
        EXPECT_EQ(child->Ask("open " + ToUtf8(m_path) + " " + m_files.File("webData2.htm")), "1");
        EXPECT_EQ(child->Ask("run " + std::to_string(feedId)), "started 1");
        EXPECT_EQ(child->ReadLine(), "transferring");
        return child;
    }

    // Moves this process's clock to the given number of seconds after the other run's mark.
    void SecondsAfterTheMark(long seconds)
    {
        const LONG mark = ParseInt(m_settings.GetString(u"AutoReload", u"BackgroundStarted", u"0"));
        ASSERT_NE(mark, 0);
        m_clock.Advance((static_cast<std::int64_t>(mark) + seconds - NowSeconds()) * 1000);
    }

    // The queue is built before the other program takes the database.
    void BuildHere() { EXPECT_TRUE(Downloader().QueueAllFeeds(1)); }
    int StartHere()
    {
        m_dispatcher.Clear();
        return Downloader().StartBackgroundDownload();
    }

    ScopedTimeZone m_zone { "UTC" };
    TestClock m_clock { std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count() };
    ScopedClock m_scopedClock { m_clock };
};

TEST_F(BackgroundMarksTest, AStopRequestOfTheOtherProgramIsNeitherOverwrittenNorForced)
{
    BuildHere();
    auto other = StartOtherRun(2);
    EXPECT_EQ(StatusMark(), 1);
    SecondsAfterTheMark(10);
    EXPECT_EQ(StartHere(), StartDownloadOtherRunMarked);
    EXPECT_THAT(RunEvents(), ElementsAreArray({ EventPair(DownloadEventBusy, 0) }));

    // Forcing a run of the other program only asks it to stop.
    m_dispatcher.Clear();
    Downloader().StopBackgroundDownload(TRUE);
    EXPECT_TRUE(RunEvents().empty());
    EXPECT_EQ(StatusMark(), 2);
    // A fresh stop request counts as busy: a run here would overwrite it.
    EXPECT_EQ(StartHere(), StartDownloadOtherRunMarked);
    EXPECT_EQ(StatusMark(), 2);

    // The other run ends after its current job, as cancelled, and clears the mark.
    EXPECT_EQ(other->ReadLine(), "finished 1");
    EXPECT_EQ(StatusMark(), 0);
    other->CloseInput();
    EXPECT_EQ(other->Wait(), 0);
}

TEST_F(BackgroundMarksTest, AForcedStopNeverLeavesItsMarkOnARunThatEndedMeanwhile)
{
    // The other program starts and ends runs as fast as it can while this one keeps forcing
    // a stop: a stop request may only land on a running mark, never on the end's 0.
    auto other = std::make_unique<ChildProcess>(ChildProgramPath("BackgroundMarks_child"), std::vector<std::string> {});
    other->Send("flicker 300");
    std::optional<std::string> answer;
    int stops = 0;
    while (!(answer = other->ReadLine(0))) {
        Downloader().StopBackgroundDownload(TRUE);
        ++stops;
    }
    EXPECT_GT(stops, 0);
    EXPECT_EQ(answer, "stuck 0");
    EXPECT_EQ(StatusMark(), 0);
    EXPECT_TRUE(RunEvents().empty());
}

TEST_F(BackgroundMarksTest, AMarkLeftByAKilledRunIsTakenOverAtOnce)
{
    BuildHere();
    auto other = StartOtherRun(3);
    // The other program dies in the middle of its run: its mark stays, its lock goes.
    other->Kill();
    EXPECT_EQ(StatusMark(), 1);

    SecondsAfterTheMark(1);
    ASSERT_EQ(StartHere(), StartDownloadStarted);
    ASSERT_TRUE(WaitForFinish());
    EXPECT_EQ(RunEvents().back(), EventPair(DownloadEventRunFinished, DownloadRunCompleted));
    EXPECT_EQ(StatusMark(), 0);
    EXPECT_EQ(Count(u"FeedItems Where FeedID = 1"), 1);
}

// After a restart the id of the killed run's process belongs to another program: its mark is
// stale at once, as that program started at another time.
TEST_F(BackgroundMarksTest, AMarkNamingALivingUnrelatedProcessIsTakenOverAtOnce)
{
    BuildHere();
    auto other = StartOtherRun(3);
    other->Kill();
    ChildProcess unrelated("/bin/sleep", { "60" });
    m_settings.SetString(u"AutoReload", u"BackgroundProcessStart", u"1");
    m_settings.SetInt(u"AutoReload", u"BackgroundProcess", int(unrelated.Pid()));

    SecondsAfterTheMark(1);
    ASSERT_EQ(StartHere(), StartDownloadStarted);
    ASSERT_TRUE(WaitForFinish());
    EXPECT_EQ(RunEvents().back(), EventPair(DownloadEventRunFinished, DownloadRunCompleted));
    EXPECT_EQ(StatusMark(), 0);
}

TEST_F(BackgroundMarksTest, AMarkWithoutItsProcessIsTakenOverAfter780Seconds)
{
    BuildHere();
    auto other = StartOtherRun(3);
    other->Kill();
    // As an earlier release marks its runs: nobody can tell whether it still runs.
    m_settings.SetInt(u"AutoReload", u"BackgroundProcess", 0);

    SecondsAfterTheMark(779);
    EXPECT_EQ(StartHere(), StartDownloadOtherRunMarked);
    EXPECT_THAT(RunEvents(), ElementsAreArray({ EventPair(DownloadEventBusy, 0) }));

    SecondsAfterTheMark(780);
    ASSERT_EQ(StartHere(), StartDownloadStarted);
    ASSERT_TRUE(WaitForFinish());
    EXPECT_EQ(RunEvents().back(), EventPair(DownloadEventRunFinished, DownloadRunCompleted));
    EXPECT_EQ(StatusMark(), 0);
}

TEST_F(BackgroundMarksTest, ARunningProgramsMarkKeepsThisOneOut)
{
    BuildHere();
    auto other = StartOtherRun(3);
    SecondsAfterTheMark(1);
    EXPECT_EQ(StartHere(), StartDownloadOtherRunMarked);
    EXPECT_THAT(RunEvents(), ElementsAreArray({ EventPair(DownloadEventBusy, 0) }));
    EXPECT_EQ(StatusMark(), 1);
    other->Kill();
}

TEST_F(BackgroundMarksTest, WhileTheOtherProgramHoldsTheDatabaseTheStartFails)
{
    BuildHere();
    auto other = StartOtherRun(3);
    // A stale mark, yet the other program still holds the database for its run.
    m_settings.SetString(u"AutoReload", u"BackgroundStarted", u"0");
    EXPECT_EQ(StartHere(), StartDownloadOtherRunMarked);
    EXPECT_THAT(RunEvents(), ElementsAreArray({ EventPair(DownloadEventBusy, 0) }));
    EXPECT_FALSE(Downloader().busy);
    EXPECT_FALSE(Database().IsLockHeld());
    other->Kill();
}

} // namespace
