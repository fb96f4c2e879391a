// The About dialog's settings log, the network dialog's connection test against a local
// server and its write-back, and the RSS mapping dialog's pages.

#include "app/dialogs/AboutDialog.h"
#include "app/dialogs/NetworkDlg.h"
#include "app/dialogs/RssMappingDialog.h"
#include "engine/system/SettingTable.h"
#include "platform/core/Registry.h"
#include "platform/ui/Controls.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/support/HttpTestServer.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace {

// The dialog tests run a dialog modally with a script that works its controls, then compare the
// registry, the message boxes and the written files with what the script must have caused. Answers
// to message boxes are queued before the dialog runs. The registry is read back without a default,
// so a value that was not written differs from one written as 0 or as empty text, and the cancel
// tests rest on that difference. The network tests fetch their documents from a local server that
// the fixture starts.
std::optional<DWORD> Stored(const std::u16string& section, const char16_t* value)
{
    return RegistryReadDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\" + section, value);
}

std::optional<std::u16string> StoredText(const std::u16string& section, const char16_t* value)
{
    return RegistryReadString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\" + section, value);
}

// Sends the command that a static control sends to its parent when clicked, with the notification
// code in the high word. SendMessage returns only after the dialog has handled it, including any
// boxes it opened.
void Tap(HWND dialog, UINT id)
{
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, STN_CLICKED), LPARAM(GetDlgItem(dialog, int(id))));
}

// --- About and the settings log -------------------------------------------------------------------

class AboutDialogTest : public AppDialogTest {};

TEST_F(AboutDialogTest, EveryThirdTapAsksAndYesWritesTheLog)
{
    // Six taps ask twice, at the third and the sixth. The first question gets No and writes
    // nothing, the second gets Yes, and the last answer closes the notice about the finished file.
    m_boxes.QueueAnswers({IDNO, IDYES, IDOK});
    CAboutDialog dialog;
    Run(dialog, [&](HWND window) {
        EXPECT_EQ(Text(window, AboutReleaseLabelId), u"Release: 7, Date: 2006.6.12");
        for (int tap = 0; tap < 6; ++tap)
            Tap(window, AboutPictureId);
        SavePicture(window, "about");
        Command(window, DialogCommandOk);
    });

    const auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption, u"Confirm Logfile");
    EXPECT_EQ(boxes[0].text, u"Do you want to create a logfile of your Lumenfeed Settings?");
    EXPECT_EQ(boxes[1].caption, u"Confirm Logfile");
    EXPECT_EQ(boxes[2].caption, u"Notice");
    EXPECT_EQ(boxes[2].text, u"Logfile has been created...\n" + SettingsLogPath());
    EXPECT_TRUE(FileExists(SettingsLogPath()));
}

TEST_F(AboutDialogTest, TheLogOfAFreshStoreListsEveryDefault)
{
    // The log shows the folder in use when none is stored, so the global gets a known value. It is
    // cleared right after the text is built, so that it does not leak into other tests.
    AudioFolder = u"/cards/audio";
    const std::string log = ToUtf8(SettingsLogText());
    AudioFolder.clear();

    std::string expected =
        "[General]\nDatabase=\nFontSize=8\nBrowser=\\Windows\\iexplore.exe\nPlayer=\\Windows\\wmplayer.exe\nIsVGA=0\n"
        "DateFormat=1\nAutoPurgeFD=0\nHideHeadlines=1\nShowFVDates=0\nShowIVDates=1\nShowUnread=1\nShowFVButtons=1\n"
        "ShowIVButtons=1\n"
        "[Settings]\nUseProxy=0\nProxyAddress=\nProxyPort=\nUseCM=1\nUseAutoConnect=0\nIsVGADevice=0\n"
        "[AutoReload]\nOnStart=0\nOnAS=0\nFrequency=0\nTime1=0\nTime2=0\nTime3=0\nTime4=0\nTime5=0\nTime6=0\n"
        "[HtmlView]\nbgColor=16777215\ntxColor=12614523\nlkColor=16711680\nShowImages=0\nShowExtended=0\niFontSize=8\n"
        "[Audio]\nFolder=/cards/audio\nMaxItemSize=5\nMaxTotalSize=20\nAutoTime=0\n"
        "[Today]\nEnable=0\nUsePB=0\nDelay=3\nVSize=75\nHeadline=0\nShadowMode=0\nWebLinkMode=1\nShowDescription=1\n"
        "AutoRead=0\nWhiteBackground=0\nSESelection=0\nFontSize=normal\nListMode=0\nFeedList=0\nCurrentViewID=1\n"
        "[Warning]\nLowDisk=1\nLowRAM=1\nMaxDatabase=5\nAudioCache=1\nShowDPadMSG=1\nAutoReload=0\n"
        "[Special]\nConnectionTimeout=5\nDownloadBuffer=4\nDownloadSkipHeaders=1\nCachedHandle=1\nDownloadRetries=0\n"
        "VerifyDatabase=1\nLockDatabase=1";
    // The text so far ends without a line break, so each added section begins with one. This gives
    // the seven sections Map0 to Map6.
    for (int n = 0; n <= 6; ++n)
        expected += "\n[Map" + std::to_string(n) + "]\nTitle=\nLink=\nDate=\nContent=\nXmlChildren=0";
    expected += "\n[ItemView]\nCurrentFeedID=0\nCurrentViewID=0\n[FeedView]\nCurrentViewID=0";
    EXPECT_EQ(log, expected);
}

// Every line of the log shows a setting of the shared table, and on a fresh store its default:
// the value the code acting on it uses. A line given a default of its own fails here.
TEST_F(AboutDialogTest, EveryLineOfAFreshLogShowsTheDefaultTheProgramsUse)
{
    AudioFolder = u"/cards/audio";
    const std::u16string log = SettingsLogText();
    AudioFolder.clear();
    const std::vector<SettingEntry> table = SharedSettings();
    // Log names that are not the registry value's name.
    const std::map<std::u16string, std::u16string> valueNames { {u"Player", u"AudioPlayer"}, {u"Headline", u"hdColor"} };

    std::u16string section;
    int checked = 0;
    for (const std::u16string& line : Split(log, u'\n')) {
        if (line.starts_with(u"[")) {
            section = line.substr(1, line.size() - 2);
            // The log prints the short name, such as [Map3], while the table holds the registry
            // path RSSMap\Map3.
            if (section.starts_with(u"Map"))
                section = u"RSSMap\\" + section;
            continue;
        }
        const std::size_t equals = line.find(u'=');
        // A line that is neither a header nor a name with a value ends the test here, before the
        // position is used to cut the line.
        ASSERT_NE(equals, std::u16string::npos) << ToUtf8(line);
        std::u16string name = line.substr(0, equals);
        if (valueNames.contains(name))
            name = valueNames.at(name);
        const std::u16string value = line.substr(equals + 1);
        SCOPED_TRACE(ToUtf8(section + u"\\" + name));
        // Section and name must both match, because FontSize stands under General and Today, and
        // CurrentViewID under three sections.
        const auto entry = std::find_if(table.begin(), table.end(),
            [&](const SettingEntry& e) { return SettingSection(e) == section && SettingName(e) == name; });
        ASSERT_NE(entry, table.end()) << "a logged setting outside the shared table";
        // This case comes before the text settings, since the log shows the folder in use here and
        // not the default text from the table.
        if (*entry == SettingEntry(Setting::AudioFolder))
            EXPECT_EQ(value, u"/cards/audio") << "a missing folder is the folder in use";
        else if (const TextSetting* text = std::get_if<TextSetting>(&*entry))
            EXPECT_EQ(value, text->defaultText);
        else
            EXPECT_EQ(value, IntegerToText(std::get<NumberSetting>(*entry).defaultNumber));
        ++checked;
    }
    // The count keeps an empty or shortened log from passing the loop unnoticed. It is 66 lines up
    // to Special, 7 * 5 = 35 for the maps and 3 for the two views. A setting added to the log
    // changes it.
    EXPECT_EQ(checked, 104);
}

TEST_F(AboutDialogTest, TheFileEndsWithoutALineEndAndUsesCrLf)
{
    theSettings.SetString(u"RSSMap\\Map5", u"Date", u"dc:date");
    m_boxes.QueueAnswers({IDYES, IDOK});
    CAboutDialog dialog;
    // Three direct calls stand for three taps: the first two only count, and the third asks and
    // writes.
    Run(dialog, [&](HWND) { dialog.WriteSettingsLogfile(), dialog.WriteSettingsLogfile(), dialog.WriteSettingsLogfile(); });

    const std::string file = ReadWholeFile(ToUtf8(SettingsLogPath()));
    // "[General]" has 9 characters, the line end 2 and "Database=" 9, together 20. A plain line
    // feed would shift the text and fail.
    EXPECT_EQ(file.substr(0, 20), "[General]\r\nDatabase=");
    EXPECT_NE(file.find("[Map5]\r\nTitle=\r\nLink=\r\nDate=dc:date\r\n"), std::string::npos);
    // "CurrentViewID=0" is 15 characters long, so a line end after it would push the first letters
    // out of the compared piece.
    EXPECT_EQ(file.substr(file.size() - 15), "CurrentViewID=0");
}

TEST_F(AboutDialogTest, AnUnwritableFolderGivesTheErrorAndNothingElse)
{
    // Permission bits do not stop root from writing, so the failure could not be produced.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    ::chmod(m_install.Path().c_str(), 0555);
    m_boxes.QueueAnswers({IDYES, IDOK});
    CAboutDialog dialog;
    Run(dialog, [&](HWND) { dialog.WriteSettingsLogfile(), dialog.WriteSettingsLogfile(), dialog.WriteSettingsLogfile(); });
    ::chmod(m_install.Path().c_str(), 0755);

    // The folder is made writable again before this point, because a failing ASSERT leaves the
    // function at once and would otherwise leave the folder read-only.
    const auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, u"Error");
    EXPECT_EQ(boxes[1].text, u"Sorry, could not create logfile...\n" + SettingsLogPath());
}

// --- Network --------------------------------------------------------------------------------------

class NetworkDlgTest : public AppDialogTest {
protected:
    void SetUp() override
    {
        AppDialogTest::SetUp();
        m_server.Start();
        // The Cancel test later expects this 0, as it is the value in the store before its dialog
        // opens.
        theSettings.SetInt(u"Settings", u"UseCM", 0);
    }

    // Runs a connection test with the test document at this address and returns the box.
    ScriptedResponder::Box TestWith(const std::string& path)
    {
        // The address goes into the settings because TestConnection takes no argument.
        theSettings.SetString(u"Settings", u"WebCheckUrl", FromUtf8(m_server.Url(path)));
        CNetworkDlg dialog(0);
        Run(dialog, [&](HWND window) {
            dialog.TestConnection();
            Command(window, DialogCommandCancel);
        });
        // Boxes from earlier calls may still be in the list when a test calls this in a loop, so
        // the last one is taken. With no box at all, an empty one is returned and the caller's
        // comparison fails instead of reading past the end.
        const auto boxes = m_boxes.Boxes();
        return boxes.empty() ? ScriptedResponder::Box {} : boxes.back();
    }

    HttpTestServer m_server;
};

TEST_F(NetworkDlgTest, TheTestReportsEachOutcome)
{
    m_server.Serve("/ok.xml", "<?xml version=\"1.0\"?><webTest version=\"1\"/>", 200, "text/xml");
    m_server.Serve("/newer.xml", "<webTest version=\"2\"></webTest>", 200, "text/xml");
    m_server.Serve("/portal.html", "Sign in to the network first.", 200, "text/plain");
    m_server.Serve("/other.xml", "<rss version=\"2.0\"><channel/></rss>", 200, "text/xml");
    struct Outcome {
        const char* path;
        const char16_t* caption;
        const char16_t* text;
    };
    // Version 1 is a plain success and version 2 gives "Success - 1". Text that is not XML gives
    // "Failure - 1", XML with another root element "Failure - 2", and an address that the server
    // was not given plain "Failure". A null text stands for the failure message, which ends with
    // the address tried.
    const Outcome outcomes[] = {
        { "/ok.xml", u"Success", u"The Internet Connection is OK." },
        { "/newer.xml", u"Success - 1", u"The Internet Connection is OK." },
        { "/portal.html", u"Failure - 1", nullptr },
        { "/other.xml", u"Failure - 2", nullptr },
        { "/missing.xml", u"Failure", nullptr },
    };
    for (const Outcome& outcome : outcomes) {
        SCOPED_TRACE(outcome.path);
        const ScriptedResponder::Box box = TestWith(outcome.path);
        EXPECT_EQ(box.caption, outcome.caption);
        const std::u16string expected = outcome.text ? std::u16string(outcome.text)
                                                     : u"Could not connect to the Internet location... " + FromUtf8(m_server.Url(outcome.path));
        EXPECT_EQ(box.text, expected);
    }
    // The test leaves its working file in the install folder, although it stores no settings.
    EXPECT_TRUE(FileExists(InstallFolder + u"/workspace.htm"));
    EXPECT_EQ(Stored(u"Today", u"TodayHasChanged"), std::nullopt) << "the test stores nothing";
}

TEST_F(NetworkDlgTest, OkStoresTheControlsAndAProxyWithoutAnAddressIsOff)
{
    CNetworkDlg dialog(0);
    Run(dialog, [&](HWND window) {
        SendMessage(GetDlgItem(window, NetworkUseProxyId), BM_SETCHECK, BST_CHECKED, 0);
        SetText(window, NetworkProxyAddressId, u"");
        SetText(window, NetworkProxyPortId, u"8080");
        // BM_SETCHECK changes only the button it is sent to, so the direct choice is cleared by
        // hand before the connection manager is checked.
        SendMessage(GetDlgItem(window, NetworkDirectId), BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessage(GetDlgItem(window, NetworkConnectionManagerId), BM_SETCHECK, BST_CHECKED, 0);
        SendMessage(GetDlgItem(window, NetworkAutoConnectId), BM_SETCHECK, BST_CHECKED, 0);
        SavePicture(window, "network");
        Command(window, DialogCommandOk);
    });

    // The box was checked, but the address is empty, so 0 is stored. The port is still kept as
    // typed.
    EXPECT_EQ(Stored(u"Settings", u"UseProxy"), 0u);
    EXPECT_EQ(StoredText(u"Settings", u"ProxyAddress"), u"");
    EXPECT_EQ(StoredText(u"Settings", u"ProxyPort"), u"8080");
    EXPECT_EQ(Stored(u"Settings", u"UseCM"), 1u);
    EXPECT_EQ(Stored(u"Settings", u"UseAutoConnect"), 1u);
    EXPECT_EQ(Stored(u"Today", u"TodayHasChanged"), 1u);
}

TEST_F(NetworkDlgTest, CancelAfterATestStoresNothing)
{
    m_server.Serve("/ok.xml", "<webTest version=\"1\"/>", 200, "text/xml");
    TestWith("/ok.xml");

    EXPECT_EQ(Stored(u"Settings", u"UseCM"), 0u);
    // OK stores this value even when it is empty, so its absence shows that nothing was saved.
    EXPECT_EQ(StoredText(u"Settings", u"ProxyAddress"), std::nullopt);
    EXPECT_EQ(Stored(u"Today", u"TodayHasChanged"), std::nullopt);
}

// --- RSS mapping ----------------------------------------------------------------------------------

class RssMappingDialogTest : public AppDialogTest {
protected:
    static void ChooseFormat(HWND window, int index)
    {
        HWND combo = GetDlgItem(window, MappingFormatComboId);
        SendMessage(combo, CB_SETCURSEL, WPARAM(index), 0);
        // CB_SETCURSEL does not notify the parent, so the selection message is sent by hand.
        // Without it the dialog would stay on the old page.
        SendMessage(window, WM_COMMAND, MAKEWPARAM(MappingFormatComboId, CBN_SELCHANGE), LPARAM(combo));
    }
};

TEST_F(RssMappingDialogTest, AnEditSurvivesSwitchingPagesAndDoneSavesIt)
{
    CRssMappingDialog dialog(0);
    Run(dialog, [&](HWND window) {
        ChooseFormat(window, 5);
        SetText(window, MappingDateEditId, u"dc:date");
        ChooseFormat(window, 6);
        EXPECT_EQ(Text(window, MappingDateDefaultId), u"<issued>");
        EXPECT_EQ(Text(window, MappingContentDefaultId), u"<content>");
        // The date typed on page 5 must not show on page 6, though both pages use the same edit
        // control.
        EXPECT_EQ(Text(window, MappingDateEditId), u"");
        SetText(window, MappingContentEditId, u"<summary>");
        SendMessage(GetDlgItem(window, MappingXmlChildrenId), BM_SETCHECK, BST_CHECKED, 0);
        ChooseFormat(window, 5);
        // Nothing has been saved yet, so the text comes from what the dialog remembers for the
        // page.
        EXPECT_EQ(Text(window, MappingDateEditId), u"dc:date");
        EXPECT_EQ(Text(window, MappingDateDefaultId), u"<pubDate>");
        SavePicture(window, "mapping");
        Command(window, DialogCommandOk);
    });

    EXPECT_EQ(StoredText(u"RSSMap\\Map5", u"Date"), u"dc:date");
    // Page 5 was showing when OK was pressed, so this proves that OK saves the pages left earlier
    // too.
    EXPECT_EQ(StoredText(u"RSSMap\\Map6", u"Content"), u"<summary>") << "stored as typed";
    EXPECT_EQ(Stored(u"RSSMap\\Map6", u"XmlChildren"), 1u);
    // Pages that were not opened are written as well, with empty text instead of no value.
    for (int n = 0; n < 7; ++n)
        EXPECT_EQ(StoredText(u"RSSMap\\Map" + IntegerToText(n), u"Title"), u"") << "every section is written";
}

TEST_F(RssMappingDialogTest, CancelLeavesEverySectionAsItWas)
{
    theSettings.SetString(u"RSSMap\\Map1", u"Title", u"dc:title");
    CRssMappingDialog dialog(0);
    Run(dialog, [&](HWND window) {
        ChooseFormat(window, 1);
        EXPECT_EQ(Text(window, MappingTitleEditId), u"dc:title");
        SetText(window, MappingTitleEditId, u"headline");
        // Changing the page makes the dialog take over the edit, so Cancel has to drop a
        // remembered change and not just the text in a control.
        ChooseFormat(window, 2);
        Command(window, DialogCommandCancel);
    });

    EXPECT_EQ(StoredText(u"RSSMap\\Map1", u"Title"), u"dc:title");
    // Map2 was on screen at the end and still has no value, so showing a page does not write it.
    EXPECT_EQ(StoredText(u"RSSMap\\Map2", u"Title"), std::nullopt);
}

}   // namespace
