// A second program that shows pages of images in an HTML viewer and tells how much its peak
// memory grew meanwhile, driven line by line:
//   page URL COUNT -> "grew KB decoded D shown S": the page shows COUNT images of URL (each a
//                     distinct address), and the answer comes once every one has been fetched
//                     and decoded or given up, and the page shows the decoded ones. KB is the
//                     peak resident size while the page came above the size before it
// The program ends at the end of its input.

#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Windows.h"
#include "platform/core/Strings.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/TestSupport.h"

#include <iostream>
#include <sstream>
#include <string>

namespace {

const std::u16string kParentClass = u"HtmlImagesChildParent";

std::u16string PageOf(const std::string& url, int count)
{
    std::u16string page = u"<html><head></head><body>";
    for (int image = 0; image < count; ++image)
        page += u"<img src='" + FromUtf8(url + "?n=" + std::to_string(image)) + u"'> ";
    return page + u"</body></html>";
}

std::string ShowPage(HWND viewer, const std::string& url, int count)
{
    const ResidentGrowth growth;
    const std::u16string page = PageOf(url, count);
    SetWindowText(viewer, u"");
    SendMessage(viewer, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(page.c_str()));
    SendMessage(viewer, DTM_ENDOFSOURCE, 0, 0);
    const bool done = PumpMessagesUntil([viewer] {
        const HtmlImageProgress progress = GetHtmlImageProgress(viewer);
        return progress.settled == progress.fetched && progress.shown == progress.decoded;
    }, kEventWaitMilliseconds);
    if (!done)
        return "unsettled";
    const HtmlImageProgress progress = GetHtmlImageProgress(viewer);
    return "grew " + std::to_string(growth.Kilobytes()) + " decoded " + std::to_string(progress.decoded)
        + " shown " + std::to_string(progress.shown);
}

} // namespace

int main()
{
    EnsureApplication();
    InitHTMLControl();
    WNDCLASS parentClass;
    parentClass.lpfnWndProc = DefWindowProc;   // leaves every image to the viewer
    parentClass.lpszClassName = kParentClass;
    RegisterClass(parentClass);
    HWND parent = CreateWindowEx(0, kParentClass, u"Images", WS_VISIBLE, 0, 0, 240, 320, 0, 0);
    HWND viewer = CreateWindowEx(0, WC_HTML, u"VC_DETAILS", WS_CHILD | WS_VISIBLE, 0, 0, 240, 320, parent, 1);
    PumpMessages();
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        std::string url;
        int count = 0;
        words >> command >> url >> count;
        std::cout << (command == "page" ? ShowPage(viewer, url, count) : "unknown") << std::endl;
    }
    DestroyWindow(parent);
    return 0;
}
