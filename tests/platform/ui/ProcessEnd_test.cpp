// How a program of the window layer ends, as a real second process: a termination signal
// reaches the program's handler on its window thread, a dialog that nobody is left to answer
// cancelled first; and a wait that ends because the program ends leaves nothing behind in the
// window thread's queue that could run after its caller has returned.

#include "tests/platform/core/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(ProcessEnd, ATerminationSignalCancelsTheOpenDialogAndReachesTheHandler)
{
    for (const NamedSignal& signal : kTerminationSignals) {
        SCOPED_TRACE(signal.name);
        ChildProcess program(ChildProgramPath("ProcessEnd_child"), { "termination" });
        ASSERT_EQ(program.ReadLine(), "dialog open");
        ::kill(program.Pid(), signal.number);
        EXPECT_EQ(program.ReadLine(), "dialog ended 0");
        EXPECT_EQ(program.ReadLine(), "terminated");
        EXPECT_EQ(program.Wait(), 0) << "ended from its message loop, not by the signal";
    }
}

// A first start asks its questions from a timer's handler: the dialog that follows a
// cancelled one is cancelled too, though the loop that runs them both is the timer's.
TEST(ProcessEnd, ATerminationCancelsEachDialogThatATimerOpensInTurn)
{
    ChildProcess program(ChildProgramPath("ProcessEnd_child"), { "timer-dialogs" });
    ASSERT_EQ(program.ReadLine(), "dialog open");
    ::kill(program.Pid(), SIGTERM);
    ASSERT_EQ(program.ReadLine(), "dialog ended 0");
    ASSERT_EQ(program.ReadLine(), "dialog open");
    ASSERT_EQ(program.ReadLine(), "dialog ended 0");
    ASSERT_EQ(program.ReadLine(), "terminated");
    EXPECT_EQ(program.Wait(), 0) << "ended from its message loop, not by the signal";
}

// A second start may close the reader while it still starts up: the close is not lost.
TEST(ProcessEnd, AQuitTakenBeforeTheMessageLoopRunsEndsTheLoop)
{
    ChildProcess program(ChildProgramPath("ProcessEnd_child"), { "quit-at-start" });
    EXPECT_EQ(program.ReadLine(), "loop ended 7");
    EXPECT_EQ(program.Wait(), 0);
}

TEST(ProcessEnd, WorkLeftForTheWindowThreadAtTheEndNeverRunsAfterItsCallerReturned)
{
    ChildProcess program(ChildProgramPath("ProcessEnd_child"), { "left-request" });
    const std::string output = program.ReadAll();
    EXPECT_EQ(program.Wait(), 0) << output;
    EXPECT_THAT(output, HasSubstr("exiting\n"));
    EXPECT_THAT(output, HasSubstr("returned 0\n"));
    EXPECT_THAT(output, HasSubstr("served\n"));
    EXPECT_THAT(output, Not(HasSubstr("ran after its caller returned")));
}

} // namespace
