#pragma once
// CHtmlInfoDlg: shows one help page of the install folder's help folder in the HTML viewer,
// under the caption "Information". The page's images come from the help folder only; its
// links lead nowhere.

#include "app/dialogs/DialogFrame.h"
#include "platform/ui/HtmlViewer.h"

#include <string>

inline constexpr UINT HtmlInfoViewId = 2003;
inline const std::u16string HtmlInfoCaption = u"Information";

class CHtmlInfoDlg final : public CFramedDialog {
public:
    explicit CHtmlInfoDlg(HWND parent);
    ~CHtmlInfoDlg() override;

    // Full path of the page; empty shows an empty page.
    std::u16string m_pagePath;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The file an image of a help page names: inside the help folder, or empty when the
    // name would lead out of it (an absolute path, a "..", an address).
    static std::u16string HelpImagePath(const std::u16string& target);

private:
    void ShowPage();
    LRESULT OnNotify(NMHDR* header);
    void OnInlineImage(const NM_HTMLVIEW* request);
    void LayoutView();

    HWND m_view = 0;
    // This dialog switched font smoothing off (VGA screens) and switches it on again.
    BOOL m_smoothingSwitched = FALSE;
};
