// The D-pad keys given up for a scope: given up on entry, taken back at the end unless the
// scope keeps them given up, and back before the caller acts on a modal step's result.

#include "app/DPadKeyScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingKeyOwner final : public DPadKeyOwner {
public:
    std::vector<std::string> calls;
    void RegisterDPadKeys() override { calls.push_back("register"); }
    void UnregisterDPadKeys() override { calls.push_back("unregister"); }
};

TEST(DPadKeyScopeTest, TheKeysAreGivenUpForTheScopeAndTakenBackAtItsEnd)
{
    RecordingKeyOwner owner;
    {
        DPadKeysReleased released(owner);
        EXPECT_EQ(owner.calls, std::vector<std::string> { "unregister" });
    }
    EXPECT_EQ(owner.calls, (std::vector<std::string> { "unregister", "register" }));
}

TEST(DPadKeyScopeTest, AScopeThatKeepsThemReleasedNeverTakesThemBack)
{
    RecordingKeyOwner owner;
    {
        DPadKeysReleased released(owner);
        released.KeepReleased();
    }
    EXPECT_EQ(owner.calls, std::vector<std::string> { "unregister" });
}

TEST(DPadKeyScopeTest, AModalStepRunsWithoutTheKeysAndTheyAreBackWithItsResult)
{
    RecordingKeyOwner owner;
    const int answer = WithDPadKeysReleased(owner, [&] {
        owner.calls.push_back("dialog");
        return 7;
    });
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(owner.calls, (std::vector<std::string> { "unregister", "dialog", "register" }));
}

} // namespace
