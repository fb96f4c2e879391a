/*
 * Gives dialogs a common frame: a coloured caption bar, a command bar with drawn buttons, and one
 * set of rules for accepting, cancelling, going back and help. Commands enter through WindowProc
 * and OnCommand, which handles the frame's own and offers the rest to the derived class's
 * OnControlCommand. Accepting asks ReadAndCheck first, then sets m_accepted and ends the dialog.
 * When the window is destroyed, WriteBack runs if that flag is set, and OnClosing follows in
 * either case. Derived classes that override OnInitDialog need to call the frame's version, which
 * creates both bars.
 */
#include "app/dialogs/DialogFrame.h"

#include "app/AppGlobals.h"
#include "app/ProgramDialogs.h"
#include "controls/FileChooserDlg.h"
#include "controls/ScreenMetrics.h"
#include "platform/ui/GdiOwners.h"
#include "platform/core/Messages.h"

#include <map>

namespace {

constexpr UINT kCommandBarId = 0xE800;
constexpr int kPictureWidth = 50;
constexpr int kPictureHeight = 15;
constexpr COLORREF kPictureBackground = RGB(236, 236, 236);
constexpr COLORREF kPictureInk = RGB(40, 40, 40);
constexpr COLORREF kCancelBackground = RGB(200, 30, 30);
constexpr COLORREF kCancelInk = RGB(255, 255, 255);
constexpr COLORREF kCheckInk = RGB(20, 140, 40);

enum class Picture { Cancel, Ok, Help, BlankBack, Back, Next, Done, Close };

// The marks drawn beside a button's word.
enum class Mark { None, ArrowRight, ArrowLeft, Check };

// The defaults describe a plain grey button without a mark, so LookOf names just what differs.
struct PictureLook {
    std::u16string word;
    Mark mark = Mark::None;
    COLORREF background = kPictureBackground;
    COLORREF ink = kPictureInk;
};

PictureLook LookOf(Picture picture)
{
    switch (picture) {
    case Picture::Cancel: return { u"cancel", Mark::None, kCancelBackground, kCancelInk };
    case Picture::Ok: return { u"OK" };
    case Picture::Help: return { u"i" };
    case Picture::BlankBack: return { u"" };
    case Picture::Back: return { u"back", Mark::ArrowLeft };
    case Picture::Next: return { u"next", Mark::ArrowRight };
    case Picture::Done: return { u"done", Mark::Check };
    case Picture::Close: return { u"close", Mark::Check };
    }
    return {};
}

// A double chevron (two ">" or "<" of lines) in a 10-pixel box at x.
void DrawDoubleArrow(HDC dc, int x, bool right)
{
    // Two chevrons, the second 4 pixels further on. Pointing right from x = 38, the first runs
    // from 38 to its tip at 42 and the second from 42 to 46; pointing left, tip and base change
    // places.
    for (int offset : { 0, 4 }) {
        int tipX = right ? x + offset + 4 : x + offset;
        int baseX = right ? x + offset : x + offset + 4;
        POINT points[3] { { baseX, 3 }, { tipX, 7 }, { baseX, 11 } };
        Polyline(dc, points, 3);
    }
}

// From x = 3 the stroke goes through (3,7), (6,11) and (12,3), which stays inside the 14 pixels
// that MakePicture keeps clear of text.
void DrawCheck(HDC dc, int x)
{
    POINT points[3] { { x, 7 }, { x + 3, 11 }, { x + 9, 3 } };
    Polyline(dc, points, 3);
}

// Draws one button face into a new bitmap that the caller then owns. The result is null if the
// bitmap could not be made, and unpainted if there was no device context.
HBITMAP MakePicture(Picture picture)
{
    PictureLook look = LookOf(picture);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection32(kPictureWidth, kPictureHeight, &bits);
    MemoryDC memory(nullptr);
    HDC dc = memory.Get();
    if (!bitmap || !dc)
        return bitmap;
    {
        // The block ends the selections before the bitmap is returned, because a bitmap still
        // selected into one device context cannot be selected into another.
        SelectedObject selectBitmap(dc, bitmap);
        RECT all { 0, 0, kPictureWidth, kPictureHeight };
        {
            OwnedBrush background(CreateSolidBrush(look.background));
            FillRect(dc, &all, background.Get());
        }
        SelectedObject selectFont(dc, GetBoldFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, look.ink);
        // The word is centred in what the mark leaves free: 14 to 50 beside a mark on the left, 0
        // to 38 beside the arrow on the right.
        RECT textRect = all;
        if (look.mark == Mark::ArrowLeft || look.mark == Mark::Check)
            textRect.left += 14;
        if (look.mark == Mark::ArrowRight)
            textRect.right -= 12;
        DrawText(dc, look.word, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // Declared before its selection, so that on leaving the block the pen is first deselected
        // and then deleted.
        OwnedPen pen(CreatePen(PS_SOLID, 2, look.mark == Mark::Check ? kCheckInk : look.ink));
        SelectedObject selectPen(dc, pen.Get());
        if (look.mark == Mark::ArrowLeft)
            DrawDoubleArrow(dc, 3, false);
        else if (look.mark == Mark::ArrowRight)
            DrawDoubleArrow(dc, kPictureWidth - 12, true);
        else if (look.mark == Mark::Check)
            DrawCheck(dc, 3);
    }
    return bitmap;
}

// The pictures live as long as the process: the command bar copies them.
HBITMAP PictureOf(Picture picture)
{
    static std::map<Picture, HBITMAP> pictures;
    auto found = pictures.find(picture);
    if (found != pictures.end())
        return found->second;
    HBITMAP made = MakePicture(picture);
    // A null result is stored as well, so a picture that could not be made is not tried again.
    pictures.emplace(picture, made);
    return made;
}

CommandBarButton Button(UINT command, Picture picture, const std::u16string& toolTip)
{
    CommandBarButton button;
    button.command = command;
    button.picture = PictureOf(picture);
    button.label = toolTip;
    button.toolTip = toolTip;
    button.width = kPictureWidth;
    button.height = kPictureHeight;
    return button;
}

// A button left at its defaults stands for a gap between groups.
CommandBarButton Separator()
{
    return CommandBarButton {};
}

} // namespace

// The first page keeps a Back button with a blank face, so Next has the same place on all the
// wizard pages; OnBack ignores it there. The last page shows "done" but sends the Next command, so
// both are accepted in the same way.
std::vector<CommandBarButton> DialogToolbarButtons(DialogToolbar toolbar)
{
    CommandBarButton cancel = Button(DialogCommandCancel, Picture::Cancel, u"Cancel");
    switch (toolbar) {
    case ToolbarCancelOkHelp:
        return { cancel, Separator(), Button(DialogCommandOk, Picture::Ok, u"OK"), Separator(),
            Button(DialogCommandHelp, Picture::Help, u"Help") };
    case ToolbarFirstPage:
        return { cancel, Separator(), Button(DialogCommandBack, Picture::BlankBack, u""),
            Button(DialogCommandNext, Picture::Next, u"Next") };
    case ToolbarMiddlePage:
        return { cancel, Separator(), Button(DialogCommandBack, Picture::Back, u"Back"),
            Button(DialogCommandNext, Picture::Next, u"Next") };
    case ToolbarLastPage:
        return { cancel, Separator(), Button(DialogCommandBack, Picture::Back, u"Back"),
            Button(DialogCommandNext, Picture::Done, u"Done") };
    case ToolbarClose:
        return { Button(DialogCommandClose, Picture::Close, u"Close") };
    }
    return {};
}

std::u16string HelpPagePath(const std::u16string& page)
{
    return InstallFolder + u"/help/" + page;
}

void ShowInstalledHelpPage(HWND owner, const std::u16string& page)
{
    (void)ShowHelpPage(owner, HelpPagePath(page));
}

// The viewer is handed a full path already, so it goes straight to ShowHelpPage without
// HelpPagePath.
void InstallHelpPageViewer()
{
    SetHelpPageViewer([](HWND owner, const std::u16string& path) { (void)ShowHelpPage(owner, path); });
}

// The style is just stored here, as the bars it describes can be made only once the window exists.
CFramedDialog::CFramedDialog(DialogTemplate dialogTemplate, HWND parent, DialogFrameStyle style)
    : CDialog(std::move(dialogTemplate), parent), m_style(std::move(style))
{
}

CFramedDialog::~CFramedDialog() = default;

BOOL CFramedDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Cleared for each run, so an object shown a second time does not write back because of an
    // earlier acceptance.
    m_accepted = 0;
    // Remembered so that OnSize can tell a real change of size from a repeated message.
    m_lastClient = GetClientRect();
    RECT captionRect = m_lastClient;
    captionRect.bottom = captionRect.top + DialogCaptionHeight;
    m_caption.Create(WS_CHILD | WS_VISIBLE, captionRect, m_hWnd, DialogCaptionId);
    m_caption.SetTitle(m_style.caption);
    // The desktop's title bar says what the caption bar says.
    ::SetWindowText(m_hWnd, m_style.caption);
    m_caption.m_baseColor = m_style.captionColor;
    m_caption.SetHasButton(FALSE);
    // A command bar the window already has is reused and given this dialog's buttons.
    HWND bar = CommandBar_Of(m_hWnd);
    if (!bar)
        bar = CommandBar_Create(m_hWnd, kCommandBarId);
    CommandBar_SetButtons(bar, DialogToolbarButtons(m_style.toolbar));
    return TRUE;
}

// May be called before the window exists: the text is then just kept in the style, and
// OnInitDialog applies it.
void CFramedDialog::SetCaption(const std::u16string& caption)
{
    m_style.caption = caption;
    if (!m_caption.m_hWnd)
        return;
    ::SetWindowText(m_hWnd, caption);
    m_caption.SetTitle(caption);
    m_caption.Invalidate(FALSE);
}

LRESULT CFramedDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // The base handles the new size first, and the caption bar is then fitted to the result.
        CDialog::WindowProc(message, wParam, lParam);
        OnSize();
        return 0;
    case WM_COMMAND:
        if (OnCommand(wParam))
            return 0;
        break;
    case WM_DESTROY:
        // Comes before the base's handling and while the child windows still exist, so WriteBack
        // and OnClosing can still use the controls.
        OnDestroy();
        break;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CFramedDialog::OnCommand(WPARAM wParam)
{
    UINT id = LOWORD(wParam);
    UINT code = HIWORD(wParam);
    // Code 0 is sent by the command bar, but it is also the value of BN_CLICKED. A button in a
    // dialog must therefore not share an identifier with one of the DialogCommand values, or its
    // click would be taken here.
    if (code == 0) {
        switch (id) {
        case DialogCommandCancel: OnCancel(); return TRUE;
        case DialogCommandOk:
        case DialogCommandNext:
        case DialogCommandClose: Accept(); return TRUE;
        case DialogCommandBack: OnBack(); return TRUE;
        case DialogCommandHelp: OnHelp(); return TRUE;
        default: break;
        }
    }
    return OnControlCommand(id, code);
}

// Sends the base dialog's OK through the same check as the command bar's button.
void CFramedDialog::OnOK()
{
    Accept();
}

void CFramedDialog::Accept()
{
    // A refusal leaves the dialog open with its controls as they are; telling the user why is up
    // to the derived class.
    if (!ReadAndCheck())
        return;
    // Set before EndDialog, because OnDestroy reads the flag to decide whether to write back.
    m_accepted = 1;
    EndDialog(kDialogAccepted);
}

void CFramedDialog::OnCancel()
{
    m_accepted = 0;
    EndDialog(kDialogCancelled);
}

void CFramedDialog::OnBack()
{
    // The first page's Back button is blank: there is nothing before it.
    if (m_style.toolbar == ToolbarFirstPage)
        return;
    // Going back does not count as acceptance, so the page's input is not written back;
    // kDialogBack lets the caller tell it from a cancel.
    m_accepted = 0;
    EndDialog(kDialogBack);
}

void CFramedDialog::OnHelp()
{
    if (!m_style.helpPage.empty())
        ShowInstalledHelpPage(m_hWnd, m_style.helpPage);
}

void CFramedDialog::OnSize()
{
    RECT client = GetClientRect();
    // A size message can arrive before OnInitDialog has made the caption bar, which then has no
    // window to move.
    if (EqualRect(&client, &m_lastClient) || !m_caption.m_hWnd)
        return;
    m_lastClient = client;
    m_caption.MoveWindow(0, 0, client.right - client.left, DialogCaptionHeight, TRUE);
    m_caption.Invalidate(FALSE);
}

void CFramedDialog::OnDestroy()
{
    // Writing back comes first, since OnClosing may release data that WriteBack needs.
    if (m_accepted)
        WriteBack();
    OnClosing();
}

// UpdateWindow paints the text immediately, so it can be seen even if the caller goes straight on
// to long work.
void CFramedDialog::ShowStatus(UINT controlId, const std::u16string& text) const
{
    HWND control = GetDlgItem(int(controlId));
    ::SetWindowText(control, text);
    ::InvalidateRect(control, nullptr, TRUE);
    ::UpdateWindow(control);
}

std::u16string CFramedDialog::ControlText(UINT controlId) const
{
    return ::GetWindowText(GetDlgItem(int(controlId)));
}

void CFramedDialog::SetControlText(UINT controlId, const std::u16string& text) const
{
    ::SetWindowText(GetDlgItem(int(controlId)), text);
}

// A box in the third, indeterminate state counts as not checked.
bool CFramedDialog::IsControlChecked(UINT controlId) const
{
    return ::SendMessage(GetDlgItem(int(controlId)), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CFramedDialog::SetControlChecked(UINT controlId, bool checked) const
{
    ::SendMessage(GetDlgItem(int(controlId)), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CFramedDialog::SetControlFonts(std::initializer_list<UINT> controlIds) const
{
    HFONT font = GetNormalFont();
    // Without a font the controls keep the one they have.
    if (!font)
        return;
    for (UINT id : controlIds)
        ::SendMessage(GetDlgItem(int(id)), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// The dialog owns the message box and is disabled while it is open. The result is the button
// pressed, such as IDYES.
int CFramedDialog::Ask(const std::u16string& text, const std::u16string& caption, UINT type) const
{
    return ::MessageBox(m_hWnd, text, caption, type);
}
