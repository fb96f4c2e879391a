/*
 * Shows a local HTML page in the system's HTML viewer control, placed below the caption bar. The
 * caller sets m_pagePath before the run; OnInitDialog creates the viewer and hands it the page
 * text. From then on the viewer talks back through WM_NOTIFY: link taps are swallowed, and image
 * requests are answered with files of the help folder or with a failure.
 */
#include "app/dialogs/HtmlInfoDlg.h"

#include "app/AppGlobals.h"
#include "controls/ImageBitmap.h"
#include "engine/text/TextFile.h"
#include "platform/core/Strings.h"
#include "platform/ui/GdiOwners.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Shell.h"

namespace {

constexpr std::u16string_view kViewTitle = u"DIALOG_HTML";

DialogTemplate HelpTemplate()
{
    DialogTemplate dialog;
    dialog.caption = HtmlInfoCaption;
    return dialog;
}

// An empty path and a file that does not open both give an empty text, which shows as a blank
// page.
std::u16string ReadPage(const std::u16string& path)
{
    CTextFile file;
    if (path.empty() || !file.Open(path, CFile::modeRead))
        return {};
    return file.ReadAll(TRUE);
}

} // namespace

CHtmlInfoDlg::CHtmlInfoDlg(HWND parent)
    : CFramedDialog(HelpTemplate(), parent, DialogFrameStyle { HtmlInfoCaption, CaptionColorHelp, ToolbarClose, u"" })
{
    // Font smoothing is a system setting, so the flag records that this object changed it. The
    // destructor restores it only then, and a user who had it off keeps it off.
    if (IsVgaSetting && GetFontSmoothing()) {
        SetFontSmoothing(FALSE);
        m_smoothingSwitched = TRUE;
    }
}

CHtmlInfoDlg::~CHtmlInfoDlg()
{
    if (IsVgaSetting && m_smoothingSwitched)
        SetFontSmoothing(TRUE);
}

std::u16string CHtmlInfoDlg::HelpImagePath(const std::u16string& target)
{
    if (target.empty() || target.front() == u'/' || target.front() == u'\\'
        || target.find(u':') != std::u16string::npos)
        return {};
    // Backslashes are turned round before splitting, so "a\..\b.png" is refused just like
    // "a/../b.png". An empty part, as in "a//b.png", is refused too, while "img/a.png" becomes the
    // install folder plus "/help/img/a.png".
    for (const std::u16string& part : Split(Replaced(target, u"\\", u"/"), u'/'))
        if (part.empty() || part == u"..")
            return {};
    return InstallFolder + u"/help/" + Replaced(target, u"\\", u"/");
}

BOOL CHtmlInfoDlg::OnInitDialog()
{
    CFramedDialog::OnInitDialog();
    // Registers the viewer's window class, without which the creation below would fail.
    InitHTMLControl();
    RECT client = GetClientRect();
    m_view = ::CreateWindowEx(0, WC_HTML, std::u16string(kViewTitle), WS_CHILD | WS_VISIBLE, 0, DialogCaptionHeight,
        client.right, std::max(0, int(client.bottom) - DialogCaptionHeight), m_hWnd, HtmlInfoViewId);
    ShowPage();
    return TRUE;
}

void CHtmlInfoDlg::ShowPage()
{
    // The text goes over in one piece, and DTM_ENDOFSOURCE then tells the viewer that the document
    // is complete.
    std::u16string page = ReadPage(m_pagePath);
    if (!m_view)
        return;
    ::SendMessage(m_view, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(page.c_str()));
    ::SendMessage(m_view, DTM_ENDOFSOURCE, 0, 0);
}

void CHtmlInfoDlg::LayoutView()
{
    // A size message can arrive before OnInitDialog has created the viewer.
    if (!m_view)
        return;
    RECT client = GetClientRect();
    ::MoveWindow(m_view, 0, DialogCaptionHeight, client.right, std::max(0, int(client.bottom) - DialogCaptionHeight), TRUE);
}

LRESULT CHtmlInfoDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY:
        return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_SIZE: {
        LRESULT result = CFramedDialog::WindowProc(message, wParam, lParam);
        LayoutView();
        return result;
    }
    default:
        return CFramedDialog::WindowProc(message, wParam, lParam);
    }
}

LRESULT CHtmlInfoDlg::OnNotify(NMHDR* header)
{
    // Passed to the frame's WindowProc directly, since this class's own would send WM_NOTIFY back
    // here without end.
    if (!header || header->hwndFrom != m_view)
        return CFramedDialog::WindowProc(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(header));
    switch (UINT(header->code)) {
    // A nonzero answer tells the viewer that the tap was handled, so it does not follow the link.
    case NM_HOTSPOT:
        return -1;
    case NM_INLINE_IMAGE:
        OnInlineImage(reinterpret_cast<const NM_HTMLVIEW*>(header));
        // Nonzero says the dialog supplies the image itself, which holds on failure too, as
        // OnInlineImage answers either way.
        return -1;
    default:
        return CFramedDialog::WindowProc(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
    }
}

void CHtmlInfoDlg::OnInlineImage(const NM_HTMLVIEW* request)
{
    // A null target becomes an empty name, which HelpImagePath refuses, so the request ends in
    // DTM_IMAGEFAIL.
    std::u16string path = HelpImagePath(request->szTarget ? std::u16string(request->szTarget) : std::u16string());
    CImageBitmap image;
    if (!path.empty()) {
        WindowDC dc(m_hWnd);
        image.LoadFromFile(dc.Get(), path);
    }
    OwnedBitmap bitmap(image.GetBitmap());
    if (bitmap && image.GetWidth() > 0 && image.GetHeight() > 0) {
        INLINEIMAGEINFO info;
        // The cookie tells the viewer which of its image requests this answer belongs to.
        info.dwCookie = request->dwCookie;
        info.iOrigHeight = image.GetHeight();
        info.iOrigWidth = image.GetWidth();
        // The viewer owns the bitmap from here on.
        info.hbm = bitmap.Release();
        info.bOwnBitmap = TRUE;
        ::SendMessage(m_view, DTM_SETIMAGE, 0, reinterpret_cast<LPARAM>(&info));
        return;
    }
    ::SendMessage(m_view, DTM_IMAGEFAIL, 0, LPARAM(request->dwCookie));
}
