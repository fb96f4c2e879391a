// A program whose HTML viewer is fetching an image when the program ends, for the tests of how
// a program ends while images load. Arguments: how it ends, and the image's address.
//   open     returns from main with the viewer still open
//   closed   destroys the viewer's window first, then returns from main, as the reader does
// It says "loading" once the viewer has set out to fetch the image, and ends when a line
// arrives on its input or the input ends. It opens no HTTP session of its own, so the image
// worker's is the first of the process.

#include "platform/core/Strings.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Windows.h"

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::string mode = argv[1];
    EnsureApplication();
    InitHTMLControl();
    WNDCLASS parentClass;
    parentClass.lpfnWndProc = DefWindowProc;   // leaves every image to the viewer
    parentClass.lpszClassName = u"HtmlViewerExitParent";
    RegisterClass(parentClass);
    const HWND parent = CreateWindowEx(0, parentClass.lpszClassName, u"Images", WS_VISIBLE, 0, 0, 240, 320, 0, 0);
    const HWND viewer = CreateWindowEx(0, WC_HTML, u"VC_DETAILS", WS_CHILD | WS_VISIBLE, 0, 0, 240, 320, parent, 1);
    const std::u16string page = u"<html><body>words <img src='" + FromUtf8(argv[2]) + u"'> words</body></html>";
    SetWindowText(viewer, u"");
    SendMessage(viewer, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(page.c_str()));
    SendMessage(viewer, DTM_ENDOFSOURCE, 0, 0);
    PumpMessages();
    if (GetHtmlImagesFetched(viewer) != 1)
        return 3;
    std::cout << "loading" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    if (mode == "closed")
        DestroyWindow(parent);
    return 0;
}
