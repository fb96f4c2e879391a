#include "app/dialogs/AboutDialog.h"

#include "app/AppGlobals.h"
#include "controls/ImageBitmap.h"
#include "engine/system/SettingDefaults.h"
#include "engine/text/TextFile.h"
#include "platform/core/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"

namespace {

const std::u16string kCaption = u"Lumenfeed v2.1";
const std::u16string kRelease = u"Release: 7, Date: 2006.6.12";
const std::u16string kHelpPage = u"about.htm";
const std::u16string kPictureFile = u"about.png";
constexpr int kTapsToAsk = 3;

const std::u16string kConfirmText = u"Do you want to create a logfile of your Lumenfeed Settings?";
const std::u16string kConfirmCaption = u"Confirm Logfile";
const std::u16string kFailedText = u"Sorry, could not create logfile...\n";
const std::u16string kCreatedText = u"Logfile has been created...\n";

DialogTemplate AboutTemplate()
{
    DialogTemplate dialog;
    dialog.width = 155;
    dialog.height = 162;
    dialog.items = {
        DialogItem { WC_STATIC, u"", AboutPictureId, 8, 22, 24, 24, SS_BITMAP | SS_NOTIFY },
        DialogItem { WC_STATIC, u"Lumenfeed", 0, 38, 24, 110, 10, SS_LEFT },
        DialogItem { WC_STATIC, kRelease, AboutReleaseLabelId, 38, 36, 110, 10, SS_LEFT },
        DialogItem { WC_STATIC, u"An offline news-feed reader.", 0, 8, 56, 140, 10, SS_LEFT },
    };
    return dialog;
}

// One line of the log: its name, where the value lives, and the default of a missing value.
struct LogLine {
    std::u16string name;
    std::u16string section;
    std::u16string valueName;
    bool isText = false;
    int defaultNumber = 0;
    std::u16string defaultText;
};

struct LogSection {
    std::u16string title;
    std::vector<LogLine> lines;
};

LogLine Number(std::u16string section, std::u16string name, int defaultNumber, std::u16string valueName = {})
{
    if (valueName.empty())
        valueName = name;
    return {std::move(name), std::move(section), std::move(valueName), false, defaultNumber, {}};
}

LogLine Text(std::u16string section, std::u16string name, std::u16string defaultText, std::u16string valueName = {})
{
    if (valueName.empty())
        valueName = name;
    return {std::move(name), std::move(section), std::move(valueName), true, 0, std::move(defaultText)};
}

std::vector<LogSection> LogSections()
{
    std::vector<LogSection> sections;
    sections.push_back({u"General", {Text(u"General", u"Database", u""), Number(u"General", u"FontSize", 8),
        Text(u"General", u"Browser", u"\\Windows\\iexplore.exe"),
        Text(u"General", u"Player", u"\\Windows\\wmplayer.exe", u"AudioPlayer"), Number(u"General", u"IsVGA", 0),
        Number(u"General", u"DateFormat", 1), Number(u"General", u"AutoPurgeFD", 0),
        Number(u"General", u"HideHeadlines", kDefaultHideHeadlines), Number(u"General", u"ShowFVDates", 0),
        Number(u"General", u"ShowIVDates", 1), Number(u"General", u"ShowUnread", 1),
        Number(u"General", u"ShowFVButtons", 1), Number(u"General", u"ShowIVButtons", 1)}});
    sections.push_back({u"Settings", {Number(u"Settings", u"UseProxy", 0), Text(u"Settings", u"ProxyAddress", u""),
        Text(u"Settings", u"ProxyPort", u""), Number(u"Settings", u"UseCM", 1), Number(u"Settings", u"UseAutoConnect", 0),
        Number(u"Settings", u"IsVGADevice", 0)}});
    LogSection reload { u"AutoReload", {Number(u"AutoReload", u"OnStart", 0), Number(u"AutoReload", u"OnAS", kDefaultReloadOnDesktopConnection),
        Number(u"AutoReload", u"Frequency", 0)} };
    for (int n = 1; n <= 6; ++n)
        reload.lines.push_back(Number(u"AutoReload", u"Time" + IntegerToText(n), 0));
    sections.push_back(std::move(reload));
    sections.push_back({u"HtmlView", {Number(u"HtmlView", u"bgColor", 16777215), Number(u"HtmlView", u"txColor", 12614523),
        Number(u"HtmlView", u"lkColor", 16711680), Number(u"HtmlView", u"ShowImages", 0),
        Number(u"HtmlView", u"ShowExtended", 0), Number(u"HtmlView", u"iFontSize", 8)}});
    sections.push_back({u"Audio", {Text(u"Audio", u"Folder", AudioFolder), Number(u"Audio", u"MaxItemSize", 5),
        Number(u"Audio", u"MaxTotalSize", 20), Number(u"Audio", u"AutoTime", 0)}});
    sections.push_back({u"Today", {Number(u"Today", u"Enable", 0), Number(u"Today", u"UsePB", 0),
        Number(u"Today", u"Delay", 4), Number(u"Today", u"VSize", kDefaultTodayHeight), Number(u"Today", u"Headline", 0, u"hdColor"),
        Number(u"Today", u"ShadowMode", 0), Number(u"Today", u"WebLinkMode", 1), Number(u"Today", u"ShowDescription", 1),
        Number(u"Today", u"AutoRead", 0), Number(u"Today", u"WhiteBackground", 0), Number(u"Today", u"SESelection", 0),
        Text(u"Today", u"FontSize", u"normal"), Number(u"Today", u"ListMode", 0), Number(u"Today", u"FeedList", 0),
        Number(u"Today", u"CurrentViewID", 1)}});
    sections.push_back({u"Warning", {Number(u"Warning", u"LowDisk", 1), Number(u"Warning", u"LowRAM", 1),
        Number(u"Warning", u"MaxDatabase", 5), Number(u"Warning", u"AudioCache", 1), Number(u"Warning", u"ShowDPadMSG", 1),
        Number(u"Warning", u"AutoReload", 0)}});
    sections.push_back({u"Special", {Number(u"Special", u"ConnectionTimeout", 5), Number(u"Special", u"DownloadBuffer", 4),
        Number(u"Special", u"DownloadSkipHeaders", 1), Number(u"Special", u"CachedHandle", 1),
        Number(u"Special", u"DownloadRetries", 0), Number(u"Special", u"VerifyDatabase", 1),
        Number(u"Special", u"LockDatabase", 1)}});
    for (int n = 0; n <= 6; ++n) {
        const std::u16string map = u"RSSMap\\Map" + IntegerToText(n);
        sections.push_back({u"Map" + IntegerToText(n), {Text(map, u"Title", u""), Text(map, u"Link", u""),
            Text(map, u"Date", u""), Text(map, u"Content", u""), Number(map, u"XmlChildren", 0)}});
    }
    sections.push_back({u"ItemView", {Number(u"ItemView", u"CurrentFeedID", 0), Number(u"ItemView", u"CurrentViewID", 0)}});
    sections.push_back({u"FeedView", {Number(u"FeedView", u"CurrentViewID", 0)}});
    return sections;
}

std::u16string LogValue(const LogLine& line)
{
    if (line.isText)
        return theSettings.GetString(line.section, line.valueName, line.defaultText);
    return IntegerToText(theSettings.GetInt(line.section, line.valueName, line.defaultNumber));
}

}   // namespace

std::u16string SettingsLogText()
{
    std::u16string text;
    for (const LogSection& section : LogSections()) {
        text += (text.empty() ? u"" : u"\n") + (u"[" + section.title + u"]");
        for (const LogLine& line : section.lines)
            text += u"\n" + line.name + u"=" + LogValue(line);
    }
    return text;
}

std::u16string SettingsLogPath()
{
    return InstallFolder + u"/lumenfeedLog.txt";
}

CAboutDialog::CAboutDialog()
    : CFramedDialog(AboutTemplate(), 0, DialogFrameStyle { kCaption, CaptionColorTools, ToolbarCancelOkHelp, kHelpPage })
{
}

CAboutDialog::~CAboutDialog()
{
    OnClosing();
}

BOOL CAboutDialog::OnInitDialog()
{
    CFramedDialog::OnInitDialog();
    SetControlText(AboutReleaseLabelId, kRelease);
    m_iconTaps = 0;
    HDC screen = ::GetDC(m_hWnd);
    m_picture = LoadSkinBitmap(screen, kPictureFile, InstallFolder + u"/images", {});
    ::ReleaseDC(m_hWnd, screen);
    if (m_picture)
        ::SendMessage(::GetDlgItem(m_hWnd, int(AboutPictureId)), STM_SETIMAGE, 0, LPARAM(m_picture));
    return TRUE;
}

void CAboutDialog::OnClosing()
{
    if (m_picture) {
        ::DeleteObject(m_picture);
        m_picture = nullptr;
    }
}

BOOL CAboutDialog::OnControlCommand(UINT id, UINT code)
{
    if (id != AboutPictureId || code != STN_CLICKED)
        return FALSE;
    WriteSettingsLogfile();
    return TRUE;
}

void CAboutDialog::WriteSettingsLogfile()
{
    if (++m_iconTaps < kTapsToAsk)
        return;
    m_iconTaps = 0;
    if (Ask(kConfirmText, kConfirmCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    CTextFile log;
    bool written = log.Open(SettingsLogPath(), CFile::modeCreate | CFile::modeWrite) != FALSE;
    if (written) {
        log.WriteString(SettingsLogText());
        written = log.Close();
    }
    if (!written) {
        Ask(kFailedText + SettingsLogPath(), u"Error", MB_OK | MB_ICONERROR);
        return;
    }
    Ask(kCreatedText + SettingsLogPath(), u"Notice", MB_OK | MB_ICONINFORMATION);
}
