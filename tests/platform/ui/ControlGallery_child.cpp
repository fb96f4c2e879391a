// Renders one window holding every standard control of the window layer into a PNG, so a
// person can look at it: ControlGallery_child OUTPUT.png

#include "platform/ui/CommandBar.h"
#include "platform/ui/Controls.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Windows.h"

#include <string>

namespace {

LRESULT GalleryProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT)
        return DefWindowProc(window, message, wParam, lParam);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT band { 0, 0, 240, 22 };
    HBRUSH brush = CreateSolidBrush(RGB(240, 134, 17));
    FillRect(dc, &band, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    RECT title { 4, 0, 236, 22 };
    DrawText(dc, u"Control gallery", &title, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    EndPaint(window, &paint);
    return 0;
}

HWND Make(HWND parent, const std::u16string& className, DWORD style, const std::u16string& text, int x, int y,
    int width, int height, UINT id)
{
    return CreateWindowEx(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent, id);
}

void Add(HWND control, UINT message, const char16_t* text, LPARAM data)
{
    LRESULT index = SendMessage(control, message, 0, reinterpret_cast<LPARAM>(text));
    SendMessage(control, message == LB_ADDSTRING ? LB_SETITEMDATA : CB_SETITEMDATA, WPARAM(index), data);
}

HTREEITEM AddTreeItem(HWND tree, HTREEITEM parent, const char16_t* text)
{
    TVINSERTSTRUCT insert;
    insert.hParent = parent;
    insert.item.mask = TVIF_TEXT;
    insert.item.text = text;
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
}

void Fill(HWND window)
{
    Make(window, WC_STATIC, SS_LEFT, u"&Name:", 4, 28, 50, 18, 100);
    Make(window, WC_EDIT, WS_BORDER, u"Morning news", 56, 26, 180, 20, 101);
    HWND password = Make(window, WC_EDIT, WS_BORDER | ES_PASSWORD, u"secret", 56, 50, 100, 20, 102);
    SendMessage(password, EM_SETSEL, 0, -1);
    Make(window, WC_BUTTON, BS_PUSHBUTTON, u"Connect", 160, 50, 76, 22, 103);
    HWND check = Make(window, WC_BUTTON, BS_AUTOCHECKBOX, u"Show dates", 4, 76, 110, 20, 104);
    SendMessage(check, BM_SETCHECK, BST_CHECKED, 0);
    Make(window, WC_BUTTON, BS_AUTOCHECKBOX, u"Show buttons", 120, 76, 116, 20, 105);
    Make(window, WC_BUTTON, BS_GROUPBOX, u"Zoom", 4, 98, 232, 42, 106);
    HWND normal = Make(window, WC_BUTTON, BS_AUTORADIOBUTTON, u"Normal", 12, 114, 100, 20, 107);
    SendMessage(normal, BM_SETCHECK, BST_CHECKED, 0);
    Make(window, WC_BUTTON, BS_AUTORADIOBUTTON, u"Larger", 120, 114, 100, 20, 108);

    HWND list = Make(window, WC_LISTBOX, WS_BORDER | LBS_NOTIFY, {}, 4, 144, 110, 62, 109);
    Add(list, LB_ADDSTRING, u"All Items", 1);
    Add(list, LB_ADDSTRING, u"What's New", 2);
    Add(list, LB_ADDSTRING, u"Audio Data", 4);
    SendMessage(list, LB_SETCURSEL, 1, 0);

    HWND combo = Make(window, WC_COMBOBOX, CBS_DROPDOWNLIST | CBS_SORT, {}, 120, 144, 116, 100, 110);
    Add(combo, CB_ADDSTRING, u"True", 1);
    Add(combo, CB_ADDSTRING, u"False", 0);
    SendMessage(combo, CB_SETCURSEL, 1, 0);

    HWND picker = Make(window, DATETIMEPICK_CLASS, DTS_TIMEFORMAT | DTS_SHOWNONE, {}, 120, 176, 116, 24, 111);
    SendMessage(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u" HH:mm"));
    SYSTEMTIME time { 2001, 1, 1, 1, 7, 45, 0, 0 };
    SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));

    HWND tree = Make(window, WC_TREEVIEW, WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS, {}, 4, 210, 110, 76, 112);
    HTREEITEM device = AddTreeItem(tree, TVI_ROOT, u"Device");
    AddTreeItem(tree, device, u"Documents");
    HTREEITEM music = AddTreeItem(tree, device, u"Music");
    SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(device));
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(music));

    InitHTMLControl();
    HWND viewer = Make(window, WC_HTML, WS_BORDER, u"VC_DETAILS", 120, 204, 116, 82, 113);
    const std::u16string page = u"<html><body bgcolor='#FFFFFF' text='#7B7BC0' link='#0000FF'><b>Feed title</b><br>"
                                u"<a href='http://example.org/'>Headline</a><br><i>Today</i></body></html>";
    SendMessage(viewer, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(page.c_str()));
    SendMessage(viewer, DTM_ENDOFSOURCE, 0, 0);

    HWND bar = CommandBar_Create(window, 0xE800);
    CommandBarButton cancel;
    cancel.command = 32779;
    cancel.label = u"Cancel";
    CommandBarButton ok;
    ok.command = 32780;
    ok.label = u"OK";
    ok.pressed = true;
    CommandBarButton help;
    help.command = 32786;
    help.label = u"i";
    CommandBar_SetButtons(bar, { cancel, CommandBarButton {}, ok, CommandBarButton {}, help });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    EnsureApplication();
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = GalleryProcedure;
    windowClass.lpszClassName = u"ControlGallery";
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClass(windowClass);
    HWND window = CreateWindowEx(0, u"ControlGallery", u"Control gallery", WS_VISIBLE, 0, 0, 240, 320, 0, 0);
    if (!window)
        return 3;
    Fill(window);
    InvalidateRect(window, nullptr, TRUE);
    PumpMessages();
    std::string path = argv[1];
    BOOL saved = SaveWindowImage(window, std::u16string(path.begin(), path.end()));
    DestroyWindow(window);
    PumpMessages();
    return saved ? 0 : 4;
}
