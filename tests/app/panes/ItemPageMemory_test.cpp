// The item page of a description of 20 MB (the reader stores downloads of up to 32 MB whole):
// on its way from the stored text into the viewer it is copied a few times at most, whatever
// the viewer then lays out. The description is one comment, which the viewer's bound empties,
// so the memory measured is that of the copies alone.

#include "app/panes/ItemPane.h"
#include "controls/HtmlContentView.h"
#include "engine/model/HeadlineModel.h"
#include "platform/ui/Windows.h"
#include "tests/support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::size_t kDescriptionCharacters = std::size_t(20) << 20;
// Three copies of the description: the page in the content view, the viewer's own, and one
// more while either is made.
constexpr long kCeilingKilobytes = long(3 * kDescriptionCharacters * sizeof(char16_t) / 1024);

std::u16string HiddenDescription()
{
    std::u16string text;
    text.reserve(kDescriptionCharacters + 8);
    text += u"<!--";
    while (text.size() < kDescriptionCharacters)
        text += u"word ";
    return text + u"-->";
}

TEST(ItemPageMemory, ADescriptionOfTwentyMegabytesIsCopiedAFewTimesAtMostOnItsWayToTheViewer)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer holds freed memory back for a while";
#endif
    EnsureApplication();
    WNDCLASS parentClass;
    parentClass.lpfnWndProc = DefWindowProc;
    parentClass.lpszClassName = u"ItemPageMemoryParent";
    RegisterClass(parentClass);
    const HWND parent = CreateWindowEx(0, parentClass.lpszClassName, u"Item", WS_VISIBLE, 0, 0, 240, 320, 0, 0);
    CHtmlContentView view;
    ASSERT_TRUE(view.Create(WC_HTML, u"VC_DETAILS", WS_CHILD | WS_VISIBLE, RECT { 0, 0, 240, 320 }, parent, 1));
    HeadlineRecord headline;
    headline.Title = u"Title";
    headline.Feed.Title = u"Feed";
    headline.ShortText = HiddenDescription();

    const ResidentGrowth growth;
    view.ShowPage(ItemPageBody(headline, 0));
    PumpMessages();

    const long grownKilobytes = growth.Kilobytes();
    EXPECT_LT(grownKilobytes, kCeilingKilobytes) << "grew " << grownKilobytes / 1024 << " MB";
    EXPECT_GE(view.GetShownPage().size(), kDescriptionCharacters) << "the page holds the whole description";
    DestroyWindow(parent);
}

} // namespace
