// The shared dialog frame: the end code and the write-back of every way out (toolbar
// commands, Enter, Escape, closing), a check that keeps the dialog open, the toolbars, the
// caption across a rotation, Help opening the help dialog, and the help dialog itself
// (missing page, links, images only from the help folder).

#include "app/dialogs/DialogFrame.h"
#include "app/ProgramDialogs.h"
#include "app/dialogs/HtmlInfoDlg.h"
#include "controls/FileChooserDlg.h"
#include "controls/ImageBitmap.h"
#include "platform/ui/HtmlViewer.h"
#include "tests/app/DialogTestSupport.h"

#include <vector>

namespace {

// Drives framed dialogs by their commands and checks how they end, what they write back and how
// their bars and help behave. A small test dialog fills in the frame's hooks: the check can refuse
// acceptance, the write-back follows a passed check, and the closing hook is counted on every way
// out. Actions run in a callback on the open window. A dialog opened from there is modal, so it is
// reached through a hook set before the command that opens it. The help tests write their own
// pages and images into the test's install folder.
constexpr UINT kEditId = 1002;

// A dialog with one edit box that must not be empty; it writes the text to a setting.
class NameDialog final : public CFramedDialog {
public:
    // Template() is static because it supplies an argument for the base constructor, before this
    // object is built.
    NameDialog(DialogToolbar toolbar, std::u16string helpPage = u"")
        : CFramedDialog(Template(), 0, DialogFrameStyle { u"Test Dialog", CaptionColorTools, toolbar, std::move(helpPage) })
    {
    }
    static DialogTemplate Template()
    {
        DialogTemplate dialog;
        dialog.items = { DialogItem { WC_EDIT, u"start", kEditId, 4, 20, 100, 12, WS_BORDER } };
        return dialog;
    }
    // Both counters are public so that the tests can check how often the frame called each hook,
    // not just that it did.
    int writeBacks = 0;
    int closings = 0;

protected:
    // Reads the text into m_name for WriteBack to use, so the text that is stored is the one that
    // was checked. FALSE keeps the dialog open after the message.
    BOOL ReadAndCheck() override
    {
        m_name = ControlText(kEditId);
        if (m_name.empty()) {
            Ask(u"Please enter a name", u"Missing Data", MB_OK);
            return FALSE;
        }
        return TRUE;
    }
    // Relies on ReadAndCheck having filled m_name, and doesn't read the control again.
    void WriteBack() override
    {
        ++writeBacks;
        theSettings.SetString(u"Test", u"Name", m_name);
    }
    void OnClosing() override { ++closings; }

private:
    std::u16string m_name;
};

// One scripted way to leave the dialog and what must come of it. The stored flag gives the
// expected m_accepted, the number of write-backs and whether the setting changes.
struct WayOut {
    const char* name;
    DialogToolbar toolbar;
    std::u16string text;          // typed into the edit box first
    std::vector<UINT> commands;   // WM_COMMAND ids sent in order
    int endCode;
    bool stored;
    int messageBoxes;
};

class DialogFrameTest : public AppDialogTest {};

TEST_F(DialogFrameTest, EveryWayOutEndsWithItsCodeAndOnlyAcceptanceWritesBack)
{
    // Some rows send nothing that ends the dialog, such as Back on a first page. It is then closed
    // after the callback, and that counts as cancelled. The row with two Next commands expects two
    // boxes, since the check runs again on each attempt.
    const std::vector<WayOut> cases {
        { "Cancel after a change", ToolbarLastPage, u"changed", { DialogCommandCancel }, kDialogCancelled, false, 0 },
        { "Escape", ToolbarCancelOkHelp, u"changed", { IDCANCEL }, kDialogCancelled, false, 0 },
        { "Back", ToolbarMiddlePage, u"changed", { DialogCommandBack }, kDialogBack, false, 0 },
        { "Back on a first page does nothing", ToolbarFirstPage, u"changed", { DialogCommandBack }, kDialogCancelled, false, 0 },
        { "Next", ToolbarMiddlePage, u"changed", { DialogCommandNext }, kDialogAccepted, true, 0 },
        { "Done", ToolbarLastPage, u"changed", { DialogCommandNext }, kDialogAccepted, true, 0 },
        { "OK", ToolbarCancelOkHelp, u"changed", { DialogCommandOk }, kDialogAccepted, true, 0 },
        { "Enter", ToolbarCancelOkHelp, u"changed", { IDOK }, kDialogAccepted, true, 0 },
        { "Enter with a failed check stays open", ToolbarMiddlePage, u"", { IDOK }, kDialogCancelled, false, 1 },
        { "Next after a failed check", ToolbarMiddlePage, u"", { DialogCommandNext, DialogCommandNext }, kDialogCancelled, false, 2 },
        { "Help close", ToolbarClose, u"changed", { DialogCommandClose }, kDialogAccepted, true, 0 },
    };
    for (const WayOut& wayOut : cases) {
        SCOPED_TRACE(wayOut.name);
        // A known value to start from: finding it unchanged shows that nothing was written.
        theSettings.SetString(u"Test", u"Name", u"stored");
        // Each row gets its own responder, so the count of its boxes starts at 0.
        ScriptedResponder boxes;
        SetMessageBoxResponder(&boxes);
        NameDialog dialog(wayOut.toolbar);
        int result = Run(dialog, [&](HWND window) {
            SetText(window, kEditId, wayOut.text);
            for (UINT command : wayOut.commands) {
                // An earlier command in the row may already have closed the window.
                if (IsWindow(window))
                    Command(window, command);
            }
        });
        EXPECT_EQ(result, wayOut.endCode);
        EXPECT_EQ(dialog.m_accepted, wayOut.stored ? 1 : 0);
        EXPECT_EQ(dialog.writeBacks, wayOut.stored ? 1 : 0);
        // Cancelled or accepted, the closing hook runs exactly once, and a failed check before
        // that doesn't count.
        EXPECT_EQ(dialog.closings, 1);
        EXPECT_EQ(theSettings.GetString(u"Test", u"Name", u""), wayOut.stored ? wayOut.text : u"stored");
        EXPECT_EQ(int(boxes.Boxes().size()), wayOut.messageBoxes);
    }
}

TEST_F(DialogFrameTest, ToolbarsHoldTheirCommandsInOrder)
{
    // A 0 is an entry without a command, standing between groups of buttons. The three page
    // toolbars hold the same commands in the same order, so what sets a first page apart is that
    // its Back does nothing, as the table above shows.
    const std::vector<std::pair<DialogToolbar, std::vector<UINT>>> toolbars {
        { ToolbarCancelOkHelp, { 32779, 0, 32780, 0, 32786 } },
        { ToolbarFirstPage, { 32779, 0, 32783, 32782 } },
        { ToolbarMiddlePage, { 32779, 0, 32783, 32782 } },
        { ToolbarLastPage, { 32779, 0, 32783, 32782 } },
        { ToolbarClose, { 32784 } },
    };
    for (const auto& [toolbar, commands] : toolbars) {
        SCOPED_TRACE(int(toolbar));
        std::vector<UINT> shown;
        NameDialog dialog(toolbar);
        Run(dialog, [&](HWND window) {
            // Read from the bar of the open window, so this is what the dialog really shows. The
            // loop below asks the function that supplies the buttons instead.
            for (const CommandBarButton& button : CommandBar_GetButtons(CommandBar_Of(window)))
                shown.push_back(button.command);
        });
        EXPECT_EQ(shown, commands);
        for (const CommandBarButton& button : DialogToolbarButtons(toolbar)) {
            // Entries without a command need no picture.
            if (button.command) {
                EXPECT_NE(button.picture, nullptr) << button.command;
            }
        }
    }
}

TEST_F(DialogFrameTest, CaptionSpansTheTopAndFollowsARotation)
{
    NameDialog dialog(ToolbarCancelOkHelp);
    Run(dialog, [&](HWND window) {
        HWND caption = GetDlgItem(window, int(DialogCaptionId));
        ASSERT_TRUE(caption);
        RECT client {};
        GetClientRect(window, &client);
        RECT place {};
        GetClientRect(caption, &place);
        // Client rectangles start at 0, so right and bottom are simply the width and the height.
        EXPECT_EQ(place.right, client.right);
        EXPECT_EQ(place.bottom, DialogCaptionHeight);
        HWND edit = GetDlgItem(window, int(kEditId));
        RECT editBefore {};
        GetWindowRect(edit, &editBefore);
        // A resize plays the part of the rotation.
        MoveWindow(window, 0, 0, 320, 240, TRUE);
        // Lets waiting messages be handled before the new places are measured.
        PumpMessages();
        GetClientRect(window, &client);
        GetClientRect(caption, &place);
        EXPECT_EQ(place.right, client.right);
        EXPECT_EQ(place.bottom, DialogCaptionHeight);
        RECT editAfter {};
        GetWindowRect(edit, &editAfter);
        // Only the caption stretches with the dialog. The edit box must keep its width, while its
        // position is left unchecked.
        EXPECT_EQ(editAfter.right - editAfter.left, editBefore.right - editBefore.left);
        SavePicture(window, "dialog-frame");
    });
}

// The desktop's title bar says what the caption bar says, for the program's dialogs too.
TEST_F(DialogFrameTest, WindowTitleIsTheCaptionAndFollowsIt)
{
    // The first part changes the caption of an open dialog, the second looks at three of the
    // program's own dialogs as they open.
    NameDialog dialog(ToolbarCancelOkHelp);
    Run(dialog, [&](HWND window) {
        EXPECT_EQ(GetWindowText(window), u"Test Dialog");
        dialog.SetCaption(u"Renamed");
        EXPECT_EQ(GetWindowText(window), u"Renamed");
    });
    struct Case {
        ProgramDialog dialog;
        std::u16string caption;
    };
    for (const Case& programCase : { Case { ProgramDialog::Network, u"Network Connection" },
             Case { ProgramDialog::Settings, u"Lumenfeed Settings" }, Case { ProgramDialog::About, u"Lumenfeed v2.1" } }) {
        // Stays empty if the hook never runs, and the comparison then fails.
        std::u16string title;
        SetModalDialogHook([&](HWND window) {
            // Cleared first, so that the hook acts on one dialog only.
            SetModalDialogHook(nullptr);
            title = GetWindowText(window);
            // Posted and not sent, so the hook has returned by the time the dialog handles the
            // cancel.
            PostMessage(window, WM_COMMAND, DialogCommandCancel, 0);
        });
        (void)RunProgramDialog(programCase.dialog, 0);
        EXPECT_EQ(title, programCase.caption);
    }
}

TEST_F(DialogFrameTest, HelpOpensTheDialogsPageInTheHelpDialog)
{
    WriteWholeFile(m_install.File("help/frame.htm"), "<html><body><p>Frame help text</p></body></html>");
    NameDialog dialog(ToolbarCancelOkHelp, u"frame.htm");
    std::u16string helpCaption;
    std::u16string helpText;
    Run(dialog, [&](HWND window) {
        // Must be set before the Help command: that command returns only when the help dialog has
        // closed, so nothing after it could reach the open help window.
        SetModalDialogHook([&](HWND help) {
            SetModalDialogHook(nullptr);
            // The window text is the fallback. The caption bar's own title replaces it when the
            // handle leads to a bar object.
            helpCaption = GetWindowText(GetDlgItem(help, int(DialogCaptionId)));
            auto* bar = static_cast<CCaptionBar*>(CWnd::FromHandle(GetDlgItem(help, int(DialogCaptionId))));
            if (bar)
                helpCaption = bar->GetTitle();
            helpText = GetHtmlPlainText(GetDlgItem(help, int(HtmlInfoViewId)));
            // Ends the help dialog, so that the Help command returns and the first dialog can go
            // on.
            Command(help, DialogCommandClose);
        });
        Command(window, DialogCommandHelp);
    });
    EXPECT_EQ(helpCaption, u"Information");
    EXPECT_NE(helpText.find(u"Frame help text"), std::u16string::npos);
}

TEST_F(DialogFrameTest, FileChooserHelpOpensInTheHelpDialog)
{
    WriteWholeFile(m_install.File("help/chooser.htm"), "<html><body><p>Choose a file</p></body></html>");
    // The chooser gets its help through an installed viewer, and this call makes that viewer the
    // help dialog.
    InstallHelpPageViewer();
    CFileChooserDlg chooser(0);
    // The chooser takes the full path of the page, whereas the framed dialog above is given just
    // the file name.
    chooser.m_helpPage = HelpPagePath(u"chooser.htm");
    std::u16string helpText;
    Run(chooser, [&](HWND window) {
        SetModalDialogHook([&](HWND help) {
            SetModalDialogHook(nullptr);
            helpText = GetHtmlPlainText(GetDlgItem(help, int(HtmlInfoViewId)));
            Command(help, DialogCommandClose);
        });
        Command(window, FileChooserCommandHelp);
    });
    // The viewer is set for the whole program, so it is taken out again before other tests run.
    SetHelpPageViewer(nullptr);
    EXPECT_NE(helpText.find(u"Choose a file"), std::u16string::npos);
}

TEST_F(DialogFrameTest, MissingHelpPageGivesAnEmptyPageAndLinksDoNothing)
{
    WriteWholeFile(m_install.File("help/links.htm"), "<html><body><a href=\"other.htm\">Other page</a></body></html>");
    for (const char* page : { "missing.htm", "links.htm" }) {
        SCOPED_TRACE(page);
        CHtmlInfoDlg help(0);
        // Widens the name character by character, which is enough for these plain ASCII names.
        help.m_pagePath = HelpPagePath(std::u16string(page, page + std::char_traits<char>::length(page)));
        std::u16string text;
        int result = Run(help, [&](HWND window) {
            HWND view = GetDlgItem(window, int(HtmlInfoViewId));
            text = GetHtmlPlainText(view);
            NM_HTMLVIEW tap;
            // The tap is made up and sent as the viewer's link notification, so it can be tried on
            // the missing page too, where there is no link to tap.
            tap.hdr = NMHDR { view, HtmlInfoViewId, int(NM_HOTSPOT) };
            tap.szTarget = u"other.htm";
            EXPECT_EQ(SendMessage(window, WM_NOTIFY, HtmlInfoViewId, reinterpret_cast<LPARAM>(&tap)), -1);
            EXPECT_TRUE(IsWindow(window));
            // Still one dialog: the link has neither closed this one nor opened another.
            EXPECT_EQ(RunningModalDialogs().size(), 1u);
            Command(window, DialogCommandClose);
        });
        EXPECT_EQ(result, kDialogAccepted);
        if (std::string(page) == "missing.htm") {
            EXPECT_TRUE(text.empty());
        } else {
            EXPECT_NE(text.find(u"Other page"), std::u16string::npos);
        }
    }
}

// A 24-bit BMP of one colour.
std::string SolidBitmap(int width, int height, unsigned char red, unsigned char green, unsigned char blue)
{
    // BMP rows are padded to a multiple of four bytes. A width of 20 needs 60 bytes and no
    // padding; a width of 5 needs 15 and gets 16.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const int imageBytes = rowBytes * height;
    // The pixels start after a 14-byte file header and a 40-byte info header, so a 20 by 20 image
    // takes 54 + 1200 = 1254 bytes. Header fields that are not set below stay 0, which for the
    // compression field means none.
    std::string bytes(54 + std::size_t(imageBytes), '\0');
    // Writes the low byte first, as the format requires, whatever the byte order of the machine:
    // 1254 in four bytes becomes E6 04 00 00.
    auto put = [&](std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, std::uint32_t(bytes.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, std::uint32_t(width), 4);
    // A positive height means that the rows are stored from the bottom up, which makes no
    // difference to an image of one colour.
    put(22, std::uint32_t(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, std::uint32_t(imageBytes), 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With a width of 20, the pixel at x = 1, y = 1 starts at 54 + 60 + 3 = 117.
            std::size_t at = 54 + std::size_t(y * rowBytes + x * 3);
            // The format stores blue first and red last.
            bytes[at] = char(blue);
            bytes[at + 1] = char(green);
            bytes[at + 2] = char(red);
        }
    return bytes;
}

TEST_F(DialogFrameTest, HelpPageShowsItsOwnImagesButNoneFromOutsideTheHelpFolder)
{
    const std::string red = SolidBitmap(20, 20, 255, 0, 0);
    // Red lies inside the help folder and blue outside it, so the colour of a pixel tells which
    // file it came from.
    WriteWholeFile(m_install.File("help/red.bmp"), red);
    WriteWholeFile(m_install.File("outside.bmp"), SolidBitmap(20, 20, 0, 0, 255));
    // The outside image is tried twice, by a relative path that climbs out of the folder and by
    // its full path.
    WriteWholeFile(m_install.File("help/page.htm"),
        "<html><body><p>One</p><img src=\"red.bmp\"><p>Two</p><img src=\"../outside.bmp\">"
        "<p>Three</p><img src=\"" + m_install.File("outside.bmp") + "\"></body></html>");
    CHtmlInfoDlg help(0);
    help.m_pagePath = HelpPagePath(u"page.htm");
    int redPixels = 0;
    int bluePixels = 0;
    Run(help, [&](HWND window) {
        PumpMessages();
        // Read the shown page once as a picture: pixel by pixel through the window is slow.
        const std::u16string shot = m_install.File16("shot.png");
        ASSERT_TRUE(SaveWindowImage(GetDlgItem(window, int(HtmlInfoViewId)), shot));
        CImageBitmap picture;
        HDC dc = GetDC(window);
        ASSERT_TRUE(picture.LoadFromFile(dc, shot));
        ReleaseDC(window, dc);
        for (int y = 0; y < picture.GetHeight(); ++y)
            for (int x = 0; x < picture.GetWidth(); ++x) {
                COLORREF pixel = picture.GetPixel(x, y);
                // Each comparison adds 0 or 1, and only the exact colour counts.
                redPixels += pixel == RGB(255, 0, 0);
                bluePixels += pixel == RGB(0, 0, 255);
            }
        if (picture.GetBitmap())
            DeleteObject(picture.GetBitmap());
        SavePicture(window, "help-images");
    });
    // 400 is 20 times 20: the image is drawn once and at its own size.
    EXPECT_EQ(redPixels, 400) << "the help folder's image";
    EXPECT_EQ(bluePixels, 0) << "nothing from outside the help folder";
}

TEST_F(DialogFrameTest, HelpImagesComeOnlyFromTheHelpFolder)
{
    const std::u16string help = InstallFolder + u"/help/";
    // An empty result means the target is refused. Backslashes are turned into slashes, and a path
    // that starts with either is refused. In "images/../../secret.png" the first step up only
    // leads back to the help folder, and the second leaves it.
    const std::vector<std::pair<std::u16string, std::u16string>> cases {
        { u"wizard.png", help + u"wizard.png" },
        { u"images/step1.gif", help + u"images/step1.gif" },
        { u"images\\step1.gif", help + u"images/step1.gif" },
        { u"../rss.rsdb", u"" },
        { u"images/../../secret.png", u"" },
        { u"/etc/passwd", u"" },
        { u"\\etc\\passwd", u"" },
        { u"file:///etc/passwd", u"" },
        { u"http://example.org/a.png", u"" },
        { u"", u"" },
    };
    // The target is narrowed for the failure message alone, and these targets are all ASCII.
    for (const auto& [target, expected] : cases)
        EXPECT_EQ(CHtmlInfoDlg::HelpImagePath(target), expected) << std::string(target.begin(), target.end());
}

} // namespace
