// A dialog test whose hook fails an assertion or whose script throws fails at once, and the
// tests after it still run: the test program of DialogHookFailure_child, whose hooks fail on
// purpose, runs to its end with those tests failed. (Before, the dialog waited for a user
// until the run's time-out.)

#include "tests/platform/core/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Only a guard: a child that has not written a line by then hangs, and the test fails.
constexpr int kLineGuardMilliseconds = 60'000;

TEST(DialogHookFailureTest, FailingHooksEndTheirDialogsAndTheTestsAfterThemRun)
{
    ChildProcess child(ChildProgramPath("DialogHookFailure_child"), {});
    std::map<std::string, std::string> outcomes;   // test name -> "OK" or "FAILED"
    bool ended = false;
    while (std::optional<std::string> line = child.ReadLine(kLineGuardMilliseconds)) {
        for (const std::string outcome : { "OK", "FAILED" }) {
            const std::string mark = outcome == "OK" ? "[       OK ] HookFailureTest." : "[  FAILED  ] HookFailureTest.";
            if (line->rfind(mark, 0) == 0 && line->find(" (") != std::string::npos)
                outcomes[line->substr(mark.size(), line->find(" (") - mark.size())] = outcome;
        }
        ended = ended || (line->rfind("[==========] ", 0) == 0 && line->find(" ran.") != std::string::npos);
    }
    ASSERT_TRUE(ended) << "the child's tests did not run to their end";
    EXPECT_EQ(child.Wait(), 1);
    const std::map<std::string, std::string> expected {
        { "AssertionFailingInTheHook", "FAILED" },
        { "AssertionFailingInTheHookOfAnInnerDialog", "FAILED" },
        { "ScriptThrowing", "FAILED" },
        { "AfterTheFailures", "OK" },
    };
    EXPECT_EQ(outcomes, expected);
}

} // namespace
