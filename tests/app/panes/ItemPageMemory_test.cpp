// The item page of a description of 20 MB (the reader stores downloads of up to 32 MB whole),
// handed to the page whole: only as much of it as the viewer reads (kHtmlPageSourceLimit) is
// copied on its way into the viewer, a few times at most, whatever the viewer then lays out.
// The description is one comment, which the viewer's bound empties, so the memory measured is
// that of the copies alone.

#include "app/panes/ItemPane.h"
#include "controls/HtmlContentView.h"
#include "engine/model/HeadlineModel.h"
#include "platform/ui/Windows.h"
#include "tests/support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::size_t kDescriptionCharacters = std::size_t(20) << 20;
// Four copies of what the viewer reads: the decoded description, the page's body, the page in
// the content view and the viewer's own. None of them is the size of the description.
constexpr long kCeilingKilobytes = long(4 * kHtmlPageSourceLimit * sizeof(char16_t) / 1024);

std::u16string HiddenDescription()
{
    std::u16string text;
    text.reserve(kDescriptionCharacters + 8);
    text += u"<!--";
    while (text.size() < kDescriptionCharacters)
        text += u"word ";
    return text + u"-->";
}

TEST(ItemPageMemory, OnlyTheBeginningOfADescriptionOfTwentyMegabytesIsCopiedOnItsWayToTheViewer)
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
    const ItemPageSource page = ItemPageBody(headline, 0);
    view.ShowPage(page.body, page.end);
    PumpMessages();

    const long grownKilobytes = growth.Kilobytes();
    EXPECT_LT(grownKilobytes, kCeilingKilobytes) << "grew " << grownKilobytes / 1024 << " MB";
    EXPECT_LE(view.GetShownPage().size(), kHtmlPageSourceLimit);
    EXPECT_NE(view.GetShownPage().find(u"<br><!--word word "), std::u16string::npos) << "the beginning is shown";
    EXPECT_EQ(page.end, HtmlSourceEnd::CutShort);
    const std::u16string laidOut = GetHtmlLaidOutPage(view.m_hWnd);
    EXPECT_NE(laidOut.find(kHtmlPageCutNote), std::u16string::npos) << "the page ends in the cut note";
    DestroyWindow(parent);
}

} // namespace
