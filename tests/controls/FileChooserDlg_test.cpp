// The file chooser on a small real folder tree in the test's device folder: opening the start
// path (nested, partial, file), what a folder lists in folder and file mode (hidden entries,
// the pattern's case, folders before files), the home folder beside the device, Done's checks
// and the path it builds, save mode, Cancel, Help, the layout, and a picture for a person to
// look at.

#include "controls/CaptionBar.h"
#include "controls/FileChooserDlg.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "platform/ui/CommandBar.h"
#include "tests/controls/ControlTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Tree messages, read from outside the dialog.
HTREEITEM Next(HWND tree, WPARAM relation, HTREEITEM item = nullptr)
{
    // The root, caret and first-visible relations start from no item, hence the null default.
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

TVITEM ReadItem(HWND tree, HTREEITEM item)
{
    TVITEM values;
    // The mask names the members the tree is asked to fill in; a test that needs another member
    // has to add its flag here.
    values.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
    values.hItem = item;
    SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&values));
    return values;
}

std::vector<std::u16string> ChildTexts(HWND tree, HTREEITEM item)
{
    std::vector<std::u16string> texts;
    // Goes one level down and keeps the tree's own order, which is what lets the tests check
    // sorting.
    for (HTREEITEM child = Next(tree, TVGN_CHILD, item); child; child = Next(tree, TVGN_NEXT, child))
        texts.push_back(ReadItem(tree, child).text);
    return texts;
}

// The texts from the top item down to the item, joined with "/" ("Device/Feeds/...").
std::u16string TextPath(HWND tree, HTREEITEM item)
{
    std::vector<std::u16string> texts;
    // Climbs from the item to the top, putting each text in front of those already found. Without
    // an item the loop does not run and the path is empty, which is how the tests see that nothing
    // is selected.
    for (; item; item = Next(tree, TVGN_PARENT, item))
        texts.insert(texts.begin(), ReadItem(tree, item).text);
    return Join(texts, u"/");
}

// Fixture that builds a small folder tree on disk and runs the dialog modally. A test sets the
// dialog's members, then hands Run a script that acts on the window from inside DoModal, and
// checks the members and the recorded message boxes once it returns.
class FileChooserTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        GdiSetScreenSize(240, 320);
        SetMessageBoxResponder(&m_boxes);
        // The chooser leaves hidden folders out, so a dot at the start of any part of the path
        // would make the tree unreachable. The skip ends SetUp at once and the test body does not
        // run, but TearDown still does.
        for (const std::u16string& component : Split(m_folder.Path16(), u'/'))
            if (!component.empty() && component.front() == u'.')
                GTEST_SKIP() << "the temporary folder lies in a hidden folder, which the chooser leaves out";
        // Parents stand before their children in the list. "Feeds/lists.opml" is a folder in spite
        // of its name, which the listing tests rely on.
        for (const char* folder : { "Feeds", "Feeds/Archive", "Feeds/lists.opml", "Feeds/.cache", "Alpha", "backup",
                 "zeta" })
            CreateDirectory(m_folder.File16(folder));
        // Written after the folders they lie in. The names differ in case, extension and leading
        // dot, so that the pattern and the hidden rule each have something to leave out.
        for (const char* file : { "Feeds/news.opml", "Feeds/Old.OPML", "Feeds/notes.txt", "Feeds/.hidden.opml",
                 "Feeds/Archive/2024.opml.bak", "zeta/readme.opml" })
            WriteWholeFile(m_folder.File(file), "x");
    }
    void TearDown() override
    {
        // The hook, the viewer and the responder were set for this test, and m_boxes is a member
        // of the fixture, so they are withdrawn before it goes away.
        SetModalDialogHook(nullptr);
        SetHelpPageViewer(nullptr);
        SetMessageBoxResponder(nullptr);
        ControlTest::TearDown();
    }

    // Runs the dialog with a script. A Cancel is posted after the script: it ends a dialog
    // that the script left open and is dropped when the script ended it.
    int Run(CFileChooserDlg& dialog, std::function<void(HWND)> script)
    {
        // The hook keeps its own copy of the script. What the script captured by reference lives
        // in the calling test, which waits in DoModal until the dialog has ended.
        SetModalDialogHook([script](HWND window) {
            RunDialogScript(window, script);
            PostMessage(window, WM_COMMAND, FileChooserCommandCancel, 0);
        });
        return dialog.DoModal();
    }
    // Timer 10 opens the start path a second after the start.
    void LetStartPathOpen()
    {
        // Moving the clock makes the timer due; its message is handled when the queue is pumped,
        // so both steps are needed.
        m_clock.Advance(1000);
        PumpMessages();
    }
    std::u16string Path(const std::string& relative) const
    {
        // An empty name stands for the device folder itself.
        return relative.empty() ? m_folder.Path16() : m_folder.File16(relative);
    }
    // The tree's text path of a folder below the device folder.
    static std::u16string TreePath(const std::string& relative)
    {
        // "Feeds/Archive" becomes "Device/Feeds/Archive", the form TextPath returns, and an empty
        // name becomes "Device".
        return relative.empty() ? u"Device" : u"Device/" + FromUtf8(relative);
    }
    static HWND TreeOf(HWND dialog) { return GetDlgItem(dialog, int(FileChooserTreeId)); }
    static std::u16string SelectedTextPath(HWND dialog)
    {
        return TextPath(TreeOf(dialog), Next(TreeOf(dialog), TVGN_CARET));
    }
    // Walks from the root along the components of a path in the device folder, as a user
    // opening folders would.
    HTREEITEM Open(HWND dialog, const std::u16string& path)
    {
        HWND tree = TreeOf(dialog);
        HTREEITEM item = Next(tree, TVGN_ROOT);
        // A folder is selected before its children are searched, because selecting it is what
        // makes the chooser list them.
        SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        // Cuts the device folder off the front, since the tree starts there. A path outside it is
        // taken as it stands, so "/" has no named part and leaves the root selected.
        const std::u16string below = path.starts_with(m_folder.Path16()) ? path.substr(m_folder.Path16().size()) : path;
        for (const std::u16string& component : Split(below, u'/')) {
            // A separator at the front gives an empty first part: "/Feeds/Archive" splits into "",
            // "Feeds" and "Archive".
            if (component.empty())
                continue;
            HTREEITEM child = Next(tree, TVGN_CHILD, item);
            // The first match wins. In file mode "lists.opml" is listed twice, and as folders come
            // first this finds the folder.
            while (child && ReadItem(tree, child).text != component)
                child = Next(tree, TVGN_NEXT, child);
            // The folders opened so far stay selected; callers that need the whole path must check
            // for null.
            if (!child)
                return nullptr;
            item = child;
            SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        }
        return item;
    }
    static void Press(HWND dialog, UINT command) { CommandBar_PressButton(CommandBar_Of(dialog), command); }

    // The tree is made in the device folder, which is the chooser's "Device".
    const TemporaryFolder& m_folder = m_device.Folder();
    // Stands in for the user at message boxes and records them, so a refusal can be checked by its
    // text and caption.
    ScriptedResponder m_boxes;
};

// --- The start path -------------------------------------------------------------------------------------

struct StartCase {
    const char* name;
    // Zero picks folders and any other value picks files. It also decides which member takes the
    // start path: m_path for folders, m_startPath for files.
    BYTE fileMode;
    std::string start;      // below the temporary folder
    std::string selected;   // below the temporary folder
};

void PrintTo(const StartCase& value, std::ostream* out)
{
    *out << value.name;
}

class FileChooserStartTest : public FileChooserTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(FileChooserStartTest, StartPathIsOpenedAsFarAsItExists)
{
    CFileChooserDlg dialog(m_parent);
    dialog.m_fileMode = GetParam().fileMode;
    (GetParam().fileMode ? dialog.m_startPath : dialog.m_path) = Path(GetParam().start);
    dialog.m_filter = u"*.opml";
    // Both are filled inside the running dialog, because the tree no longer exists once Run
    // returns.
    std::u16string before;
    std::u16string after;
    Run(dialog, [&](HWND window) {
        before = SelectedTextPath(window);
        // The selection is read on both sides of this call, which shows that the timer and not the
        // dialog's start opens the path.
        LetStartPathOpen();
        after = SelectedTextPath(window);
    });
    EXPECT_EQ(before, u"") << "nothing is opened before the timer";
    EXPECT_EQ(after, TreePath(GetParam().selected));
}

// The walk stops at the last part it finds. "Archive/Feeds" stays at the device folder because
// Archive exists just below Feeds, and "feeds/Archive" does too because the names are compared
// with regard to case.
INSTANTIATE_TEST_SUITE_P(Table, FileChooserStartTest,
    ::testing::Values(StartCase { "NestedFolder", 0, "Feeds/Archive", "Feeds/Archive" },
        StartCase { "TrailingSeparator", 0, "Feeds/Archive/", "Feeds/Archive" },
        // Archive also exists one level up: the walk must not find it after the missing name.
        StartCase { "MissingMiddleFolder", 0, "Feeds/missing/Archive", "Feeds" },
        StartCase { "MissingFirstFolder", 0, "Archive/Feeds", "" },
        StartCase { "CaseMatters", 0, "feeds/Archive", "" },
        StartCase { "FileInFileMode", 1, "Feeds/news.opml", "Feeds/news.opml" },
        StartCase { "MissingFileInFileMode", 1, "Feeds/gone.opml", "Feeds" }),
    [](const auto& info) { return std::string(info.param.name); });

// --- Listing --------------------------------------------------------------------------------------------

TEST_F(FileChooserTest, FileModeListsFoldersThenMatchingFilesWithoutRegardToCase)
{
    CFileChooserDlg dialog(m_parent);
    dialog.m_fileMode = 1;
    // The pattern is in capitals while one of the files is not: "news.opml" and "Old.OPML" must
    // both match.
    dialog.m_filter = u"*.OPML";
    dialog.m_startPath = Path("Feeds");
    Run(dialog, [&](HWND window) {
        HWND tree = TreeOf(window);
        LetStartPathOpen();
        HTREEITEM feeds = Next(tree, TVGN_CARET);
        // The start path has selected Feeds, so its parent is the device folder and this lists the
        // top level.
        EXPECT_EQ(ChildTexts(tree, Next(tree, TVGN_PARENT, feeds)),
            (std::vector<std::u16string> { u"Alpha", u"backup", u"Feeds", u"run", u"zeta" }))
            << "folders sorted without regard to case (run is the window layer's)";
        // The folder lists.opml matches the pattern, so it is offered as a file as well.
        EXPECT_EQ(ChildTexts(tree, feeds),
            (std::vector<std::u16string> { u"Archive", u"lists.opml", u"lists.opml", u"news.opml", u"Old.OPML" }))
            << "no hidden entries, no other files";
        // Archive has to be opened first, or its list would be empty for the wrong reason.
        HTREEITEM archive = Open(window, Path("Feeds/Archive"));
        EXPECT_TRUE(ChildTexts(tree, archive).empty()) << "2024.opml.bak does not match";
    });
}

TEST_F(FileChooserTest, FolderModeListsFoldersOnlyAndMarksOpenedFolders)
{
    CFileChooserDlg dialog(m_parent);
    dialog.m_path = Path("Feeds");
    Run(dialog, [&](HWND window) {
        HWND tree = TreeOf(window);
        LetStartPathOpen();
        HTREEITEM feeds = Next(tree, TVGN_CARET);
        // Here "lists.opml" appears once, as the folder it is; the second entry in file mode came
        // from the pattern.
        EXPECT_EQ(ChildTexts(tree, feeds), (std::vector<std::u16string> { u"Archive", u"lists.opml" }));
        TVITEM opened = ReadItem(tree, feeds);
        EXPECT_EQ(opened.iImage, 3);
        EXPECT_EQ(opened.iSelectedImage, 4);
        EXPECT_TRUE(opened.state & TVIS_EXPANDED);
        // Archive is listed but was never selected, so it still has the picture of an unopened
        // folder.
        EXPECT_EQ(ReadItem(tree, Next(tree, TVGN_CHILD, feeds)).iImage, 9) << "not opened yet";
        EXPECT_EQ(ReadItem(tree, Next(tree, TVGN_ROOT)).text, u"Device");
        EXPECT_EQ(ReadItem(tree, Next(tree, TVGN_ROOT)).iImage, 0);
    });
}

// --- Device and home ------------------------------------------------------------------------------------

// "Device" is the device folder, not the file system's root, and the home folder sits beside
// it, so a user still reaches their own files.
TEST_F(FileChooserTest, DeviceIsTheDeviceFolderAndHomeSitsBesideIt)
{
    TemporaryFolder home;
    CreateDirectories(home.File16("Documents/Feeds"));
    // Set before the dialog is made, so that the chooser finds the temporary folder as the home
    // folder.
    ScopedEnvironment setHome("HOME", home.Path().c_str());
    CFileChooserDlg dialog(m_parent);
    dialog.m_path = home.File16("Documents/Feeds");
    int result = Run(dialog, [&](HWND window) {
        HWND tree = TreeOf(window);
        HTREEITEM root = Next(tree, TVGN_ROOT);
        EXPECT_EQ(ChildTexts(tree, root), (std::vector<std::u16string> { u"Alpha", u"backup", u"Feeds", u"run", u"zeta" }));
        // The next sibling of the root, not a child: Device and Home are two top items.
        HTREEITEM homeItem = Next(tree, TVGN_NEXT, root);
        // A failed ASSERT leaves just the script. The Cancel that Run posts then ends the dialog,
        // so the test cannot hang here.
        ASSERT_NE(homeItem, nullptr);
        EXPECT_EQ(ReadItem(tree, homeItem).text, u"Home");
        LetStartPathOpen();
        EXPECT_EQ(SelectedTextPath(window), u"Home/Documents/Feeds");
        Press(window, FileChooserCommandDone);
    });
    EXPECT_EQ(result, kDialogAccepted);
    EXPECT_EQ(dialog.m_path, home.File16("Documents/Feeds"));
}

TEST_F(FileChooserTest, DoneOnTheHomeItemGivesTheHomeFolderAndPathsElsewhereOpenNothing)
{
    TemporaryFolder home;
    ScopedEnvironment setHome("HOME", home.Path().c_str());
    CFileChooserDlg dialog(m_parent);
    // Lies in neither of the two folders the tree shows, so no item can stand for it.
    dialog.m_path = u"/usr/share";
    // A value the tree cannot give, so it stays visible if the script never reached the reading.
    std::u16string opened = u"?";
    int result = Run(dialog, [&](HWND window) {
        LetStartPathOpen();
        opened = SelectedTextPath(window);
        HWND tree = TreeOf(window);
        // Selects Home by hand, as the start path opened nothing there.
        SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(Next(tree, TVGN_NEXT, Next(tree, TVGN_ROOT))));
        Press(window, FileChooserCommandDone);
    });
    EXPECT_TRUE(opened == u"" || opened == u"Device") << "neither in the device folder nor in the home folder: "
                                                      << ToUtf8(opened);
    EXPECT_EQ(result, kDialogAccepted);
    EXPECT_EQ(dialog.m_path, home.Path16());
}

// --- Done -------------------------------------------------------------------------------------------------

struct RefusedCase {
    const char* name;
    BYTE fileMode;
    std::string selection;   // below the temporary folder; "/" for the root
    const char16_t* message;
};

void PrintTo(const RefusedCase& value, std::ostream* out)
{
    *out << value.name;
}

class FileChooserRefusedTest : public FileChooserTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(FileChooserRefusedTest, DoneWithoutAFittingChoiceSaysSoAndStaysOpen)
{
    CFileChooserDlg dialog(m_parent);
    dialog.m_fileMode = GetParam().fileMode;
    // A value no folder in the tree has, so that any change to the caller's path can be seen.
    dialog.m_path = u"/caller/value";
    bool stayed = false;
    int result = Run(dialog, [&](HWND window) {
        if (GetParam().selection != "/")
            ASSERT_TRUE(Open(window, Path(GetParam().selection)));
        else
            Open(window, u"/");
        Press(window, FileChooserCommandDone);
        // Both halves matter: the window must still be there, and exactly one box must have been
        // shown.
        stayed = IsWindow(window) && m_boxes.Boxes().size() == 1;
        // Ends the dialog from within the script, so the result is that of a Cancel after a
        // refused Done.
        Press(window, FileChooserCommandCancel);
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(result, kDialogCancelled);
    auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Notice");
    EXPECT_EQ(boxes[0].text, GetParam().message);
    EXPECT_EQ(dialog.m_accepted, 0);
    // In folder mode the caller's value survives. In file mode m_path is empty after the Cancel,
    // whatever it held before.
    EXPECT_EQ(dialog.m_path, GetParam().fileMode ? u"" : u"/caller/value") << "Cancel keeps the caller's path";
}

INSTANTIATE_TEST_SUITE_P(Table, FileChooserRefusedTest,
    ::testing::Values(RefusedCase { "RootInFolderMode", 0, "/", u"Sorry, but you must select a Folder" },
        RefusedCase { "RootInFileMode", 1, "/", u"Sorry, but you must select a File" },
        RefusedCase { "FolderInFileMode", 1, "Feeds", u"Sorry, but you must select a File" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileChooserTest, DoneOnAFolderTwoLevelsDownGivesItsPath)
{
    CFileChooserDlg dialog(m_parent);
    int result = Run(dialog, [&](HWND window) {
        ASSERT_TRUE(Open(window, Path("Feeds/Archive")));
        Press(window, FileChooserCommandDone);
    });
    EXPECT_EQ(result, kDialogAccepted);
    EXPECT_EQ(dialog.m_accepted, 1);
    EXPECT_EQ(dialog.m_path, Path("Feeds/Archive"));
    // After Done m_startPath holds the last part of the path alone, while m_path holds the whole.
    EXPECT_EQ(dialog.m_startPath, u"Archive");
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(FileChooserTest, TheWheelScrollsTheTree)
{
    CreateDirectory(m_folder.File16("Many"));
    // Forty folders are more rows than the tree can show, so there is something to scroll.
    // Two-digit numbers keep the order by name the same as the order by number.
    for (int number = 10; number < 50; ++number)
        CreateDirectory(m_folder.File16("Many/Folder " + std::to_string(number)));
    CFileChooserDlg dialog(m_parent);
    Run(dialog, [&](HWND window) {
        HWND tree = TreeOf(window);
        ASSERT_TRUE(Open(window, Path("Many")));
        // Opening the folder may have scrolled the tree. With the root back in view there is room
        // for a notch down, and the way back up ends at the same item.
        SendMessage(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(Next(tree, TVGN_ROOT)));
        PumpMessages();
        const HTREEITEM top = Next(tree, TVGN_FIRSTVISIBLE);
        ASSERT_NE(top, nullptr);
        RECT client {};
        GetClientRect(tree, &client);
        // One notch is 120, and a negative value turns the wheel towards the user. The point is in
        // the middle of the tree, so the tree is the window under the pointer.
        InjectWheel(tree, POINT { client.right / 2, client.bottom / 2 }, -120);
        PumpMessages();
        const HTREEITEM below = Next(tree, TVGN_FIRSTVISIBLE);
        EXPECT_NE(below, top) << "a notch down moves the tree";
        InjectWheel(tree, POINT { client.right / 2, client.bottom / 2 }, 120);
        PumpMessages();
        EXPECT_EQ(Next(tree, TVGN_FIRSTVISIBLE), top) << "and a notch up moves it back";
    });
}

TEST_F(FileChooserTest, DoneOnAFileInFileModeGivesTheFilePath)
{
    CFileChooserDlg dialog(m_parent);
    dialog.m_fileMode = 1;
    dialog.m_filter = u"*.opml";
    dialog.m_startPath = Path("zeta/readme.opml");
    int result = Run(dialog, [&](HWND window) {
        // The caret has to be on the file before Enter is sent; on the folder Done would be
        // refused.
        LetStartPathOpen();
        InjectKey(TreeOf(window), VK_RETURN);   // Enter is Done
    });
    EXPECT_EQ(result, kDialogAccepted);
    EXPECT_EQ(dialog.m_path, Path("zeta/readme.opml"));
    EXPECT_TRUE(FileExists(dialog.m_path));
}

TEST_F(FileChooserTest, SaveModeJoinsFolderAndNameAndRefusesAnEmptyName)
{
    CFileChooserDlg dialog(m_parent);
    dialog.m_saveMode = 1;
    dialog.m_title = u"Export as OPML Subscription";
    dialog.m_path = Path("backup");
    std::u16string pathAfterRefusal;
    int result = Run(dialog, [&](HWND window) {
        LetStartPathOpen();
        HWND name = GetDlgItem(window, int(FileChooserNameId));
        EXPECT_TRUE(IsWindowVisible(name));
        EXPECT_EQ(GetFocus(), name);
        Press(window, FileChooserCommandDone);
        // Read while the dialog is still open, between the refused Done and the accepted one,
        // since the second changes the same member.
        pathAfterRefusal = dialog.m_path;
        // The codes name keys, not characters. Without a shift they arrive as lower-case letters,
        // hence "myfeeds" below.
        for (UINT key : { 'M', 'Y', 'F', 'E', 'E', 'D', 'S' })
            InjectKey(name, key);
        Press(window, FileChooserCommandDone);
    });
    EXPECT_EQ(result, kDialogAccepted);
    auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Sorry, enter a Save As name.");
    EXPECT_EQ(boxes[0].caption, u"Notice");
    EXPECT_EQ(pathAfterRefusal, Path("backup")) << "a refused Done changes nothing";
    // The name is added to the folder as typed, with no extension.
    EXPECT_EQ(dialog.m_path, Path("backup") + u"/myfeeds");
}

// --- Layout, Help ------------------------------------------------------------------------------------------

TEST_F(FileChooserTest, CaptionAndTreeFollowTheModeAndTheScreen)
{
    for (BYTE saveMode : { 0, 1 }) {
        CFileChooserDlg dialog(m_parent);
        dialog.m_saveMode = saveMode;
        dialog.m_title = u"Create a new RSS Database";
        Run(dialog, [&](HWND window) {
            // The cast is not checked at run time; it relies on the dialog having made this child
            // as a CCaptionBar.
            auto* caption = static_cast<CCaptionBar*>(CWnd::FromHandle(GetDlgItem(window, int(FileChooserCaptionId))));
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(caption->GetTitle(), u"Create a new RSS Database");
            EXPECT_EQ(caption->m_baseColor, RGB(100, 100, 0));
            EXPECT_EQ(IsWindowVisible(GetDlgItem(window, int(FileChooserNameId))), saveMode != 0);
            EXPECT_EQ(IsWindowVisible(GetDlgItem(window, int(FileChooserNameLabelId))), saveMode != 0);
            RECT client {};
            GetClientRect(window, &client);
            RECT tree {};
            GetWindowRect(TreeOf(window), &tree);
            POINT treeTop { tree.left, tree.top };
            // GetWindowRect gives screen coordinates, while the expected heights count from the
            // top of the dialog's client area.
            ScreenToClient(window, &treeTop);
            // In save mode the tree starts 30 pixels lower, which leaves room for the name row
            // above it.
            EXPECT_EQ(treeTop.y, saveMode ? 52 : 22);
            // Whatever its top, the tree reaches down to the lower edge of the client area, so its
            // height shrinks by the same 30 pixels.
            EXPECT_EQ(tree.bottom - tree.top, client.bottom - treeTop.y);
            // The screen turns: the caption and the tree take the new width.
            MoveWindow(window, 0, 0, 320, 240, TRUE);
            PumpMessages();
            // The width is taken from the window itself after the turn, so a caption still laid
            // out for 240 pixels fails here.
            EXPECT_EQ(caption->GetWindowRect().right - caption->GetWindowRect().left, 320);
            GetWindowRect(TreeOf(window), &tree);
            EXPECT_EQ(tree.right - tree.left, 320);
        });
    }
}

struct HelpCase {
    BYTE fileMode;
    BYTE saveMode;
    const char16_t* caption;
    const char16_t* text;
};

class FileChooserHelpTest : public FileChooserTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(FileChooserHelpTest, HelpWithoutAPageExplainsTheMode)
{
    CFileChooserDlg dialog(m_parent);
    // The two flags together choose the text, so the table has a row for each of their four
    // combinations. m_helpPage is left alone, which makes the chooser fall back to a message box.
    dialog.m_fileMode = GetParam().fileMode;
    dialog.m_saveMode = GetParam().saveMode;
    Run(dialog, [](HWND window) { Press(window, FileChooserCommandHelp); });
    auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, GetParam().caption);
    EXPECT_EQ(boxes[0].text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, FileChooserHelpTest,
    ::testing::Values(HelpCase { 0, 0, u"Select Folder", u"Select a Folder location." },
        HelpCase { 0, 1, u"Create Folder", u"Select a Location and enter a Name for a New Folder." },
        HelpCase { 1, 0, u"Select File", u"Select a File Name to open." },
        HelpCase { 1, 1, u"Save As", u"Select a Location and enter a File Name." }));

TEST_F(FileChooserTest, HelpWithAPageShowsThePage)
{
    std::vector<std::u16string> shown;
    // Catches the page instead of showing it. The list also shows how often the viewer was called.
    SetHelpPageViewer([&](HWND, const std::u16string& page) { shown.push_back(page); });
    CFileChooserDlg dialog(m_parent);
    dialog.m_helpPage = u"/opt/lumenfeed/help/newDB.htm";
    Run(dialog, [](HWND window) { Press(window, FileChooserCommandHelp); });
    EXPECT_EQ(shown, std::vector<std::u16string> { u"/opt/lumenfeed/help/newDB.htm" });
    // The page replaces the explaining box; they must not both appear.
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// --- Picture ---------------------------------------------------------------------------------------------

TEST_F(FileChooserTest, PicturesOfTheChooserOpenOnTheTemporaryTree)
{
    struct Shot {
        const char* name;
        BYTE fileMode;
        BYTE saveMode;
        const char16_t* title;
        // Below the device folder, and a file or a folder to match fileMode.
        std::string start;
    };
    for (const Shot& shot : { Shot { "FileChooserOpenFile", 1, 0, u"Select OPML Subscription File", "Feeds/news.opml" },
             Shot { "FileChooserSaveInFolder", 0, 1, u"Export as OPML Subscription", "Feeds/Archive" } }) {
        CFileChooserDlg dialog(m_parent);
        dialog.m_fileMode = shot.fileMode;
        dialog.m_saveMode = shot.saveMode;
        dialog.m_title = shot.title;
        dialog.m_filter = u"*.opml";
        (shot.fileMode ? dialog.m_startPath : dialog.m_path) = Path(shot.start);
        Run(dialog, [&](HWND window) {
            LetStartPathOpen();
            // Set in both shots, though the field is visible in save mode alone.
            SetWindowText(GetDlgItem(window, int(FileChooserNameId)), u"subscriptions");
            PumpMessages();
            // Checked before the picture is taken, so a saved picture shows the chooser at the
            // intended place.
            EXPECT_EQ(SelectedTextPath(window), TreePath(shot.start));
            SavePicture(window, shot.name);
        });
    }
}

// The chooser's window is titled with the caption its caller gives, as its caption bar is, not
// with the folder chooser's "Select Folder".
TEST_F(FileChooserTest, TheWindowIsTitledWithItsCaption)
{
    // The byte is the save flag, and the file flag is set to its opposite, so the title is checked
    // once for opening a file and once for saving.
    for (const auto& [title, saveMode] : { std::pair { u"Select OPML Subscription File", BYTE(0) },
             std::pair { u"Save as Lumenfeed Backup", BYTE(1) } }) {
        CFileChooserDlg dialog(0);
        dialog.m_title = title;
        dialog.m_fileMode = saveMode ? 0 : 1;
        dialog.m_saveMode = saveMode;
        std::u16string shown;
        // The title is copied while the window exists; after DoModal there is no window left to
        // ask.
        Run(dialog, [&](HWND window) { shown = GetWindowText(window); });
        EXPECT_EQ(shown, title);
    }
}

} // namespace
