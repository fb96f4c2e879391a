// TodayScreen: the Today screen and tab host of this platform, one a user: a second start
// brings the running one back and ends. With "--picture FILE" it saves what it shows after the
// items have loaded and ends (for a person to look at).

#include "platform/hosts/TodayScreen/TodayScreen.h"

#include "platform/core/Files.h"
#include "platform/core/Process.h"
#include "platform/core/Strings.h"
#include "platform/ui/StartHandOver.h"

#include <string>

namespace {

constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;

} // namespace

int main(int argc, char** argv)
{
    EnsureApplication();
    const std::u16string program = GetModuleFileName();
    SetProgramIcon(JoinPath(program.substr(0, program.rfind(u'/') + 1), kProgramIconFile));
    CStartHandOver start(kTodayScreenStartMutexName, kTodayScreenStartWaitMs);
    if (start.HandOver(std::u16string(kTodayScreenClassName), CTodayScreen::kTitle))
        return 0;
    CTodayScreen screen;
    const bool created = screen.Create(kScreenWidth, kScreenHeight);
    start.Release();
    if (!created)
        return 1;
    std::string picture;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--picture")
            picture = argv[i + 1];
    if (!picture.empty()) {
        PumpMessagesUntil([] { return false; }, 4000);
        screen.PollItems();
        PumpMessages();
        SaveWindowImage(screen.Window(), FromUtf8(picture));
        return 0;
    }
    return RunMessageLoop();
}
