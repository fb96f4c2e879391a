/*
 * Shows the program's release line and picture, and writes a log of the settings when the picture
 * has been tapped often enough. Clicks reach OnControlCommand, which passes them to
 * WriteSettingsLogfile, where the count, the question and the writing happen. The log's text is
 * built afresh for each log: LogSections lists which settings appear and in what order, LogValue
 * reads each one's current value, and SettingsLogText joins them into bracketed sections of
 * name=value lines.
 */
#include "app/dialogs/AboutDialog.h"

#include "app/AppGlobals.h"
#include "controls/ImageBitmap.h"
#include "engine/system/HelpPages.h"
#include "engine/text/TextFile.h"
#include "platform/core/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"

namespace {

const std::u16string kCaption = u"Lumenfeed v2.1";
const std::u16string kRelease = u"Release: 7, Date: 2006.6.12";
const std::u16string kHelpPage { HelpPageName(HelpPage::About) };
const std::u16string kPictureFile = u"about.png";
// The taps before this one are counted without any visible sign.
constexpr int kTapsToAsk = 3;

const std::u16string kConfirmText = u"Do you want to create a logfile of your Lumenfeed Settings?";
const std::u16string kConfirmCaption = u"Confirm Logfile";
const std::u16string kFailedText = u"Sorry, could not create logfile...\n";
const std::u16string kCreatedText = u"Logfile has been created...\n";

// SS_NOTIFY is what makes the picture report clicks, as a static control sends no STN_CLICKED
// without it. SS_BITMAP lets it take the image sent in OnInitDialog. The texts with id 0 are not
// addressed later.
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

// One line of the log: its name and the setting it shows, read with the setting's default.
struct LogLine {
    std::u16string name;
    // Holds either a TextSetting or a NumberSetting; LogValue tells them apart.
    SettingEntry setting;
};

struct LogSection {
    std::u16string title;
    std::vector<LogLine> lines;
};

// For a line whose log name is given by hand, such as "Player" for GeneralAudioPlayer.
LogLine Line(std::u16string name, const SettingEntry& setting)
{
    return {std::move(name), setting};
}

// For a line that carries the setting's own name, so renaming the setting also renames its line in
// the log.
LogLine Line(const SettingEntry& setting)
{
    return {std::u16string(SettingName(setting)), setting};
}

// The order of the calls here is the order in the file. A setting that is not listed does not
// reach the log, so a new setting needs its own entry.
std::vector<LogSection> LogSections()
{
    std::vector<LogSection> sections;
    sections.push_back({u"General", {Line(Setting::GeneralDatabase), Line(Setting::GeneralFontSize),
        Line(Setting::GeneralBrowser),
        Line(u"Player", Setting::GeneralAudioPlayer), Line(Setting::GeneralIsVGA),
        Line(Setting::GeneralDateFormat), Line(Setting::GeneralAutoPurgeFD),
        Line(Setting::GeneralHideHeadlines), Line(Setting::GeneralShowFVDates),
        Line(Setting::GeneralShowIVDates), Line(Setting::GeneralShowUnread),
        Line(Setting::GeneralShowFVButtons), Line(Setting::GeneralShowIVButtons)}});
    sections.push_back({u"Settings", {Line(Setting::SettingsUseProxy), Line(Setting::SettingsProxyAddress),
        Line(Setting::SettingsProxyPort), Line(Setting::SettingsUseCM), Line(Setting::SettingsUseAutoConnect),
        Line(Setting::SettingsIsVGADevice)}});
    // Kept as a named object because the reload times are appended to it before it is moved into
    // the list.
    LogSection reload { u"AutoReload", {Line(Setting::AutoReloadOnStart), Line(Setting::AutoReloadOnAS),
        Line(Setting::AutoReloadFrequency)} };
    // One line for each element, so the log follows the length of the array.
    for (const NumberSetting& time : Setting::AutoReloadTimes)
        reload.lines.push_back(Line(time));
    sections.push_back(std::move(reload));
    sections.push_back({u"HtmlView", {Line(Setting::HtmlViewBgColor), Line(Setting::HtmlViewTxColor),
        Line(Setting::HtmlViewLkColor), Line(Setting::HtmlViewShowImages),
        Line(Setting::HtmlViewShowExtended), Line(Setting::HtmlViewIFontSize)}});
    sections.push_back({u"Audio", {Line(Setting::AudioFolder), Line(Setting::AudioMaxItemSize),
        Line(Setting::AudioMaxTotalSize), Line(Setting::AudioAutoTime)}});
    sections.push_back({u"Today", {Line(Setting::TodayEnable), Line(Setting::TodayUsePB),
        Line(Setting::TodayDelay), Line(Setting::TodayVSize), Line(u"Headline", Setting::TodayHdColor),
        Line(Setting::TodayShadowMode), Line(Setting::TodayWebLinkMode), Line(Setting::TodayShowDescription),
        Line(Setting::TodayAutoRead), Line(Setting::TodayWhiteBackground), Line(Setting::TodaySESelection),
        Line(Setting::TodayFontSize), Line(Setting::TodayListMode), Line(Setting::TodayFeedList),
        Line(Setting::TodayCurrentViewID)}});
    sections.push_back({u"Warning", {Line(Setting::WarningLowDisk), Line(Setting::WarningLowRAM),
        Line(Setting::WarningMaxDatabase), Line(Setting::WarningAudioCache), Line(Setting::WarningShowDPadMSG),
        Line(Setting::WarningAutoReload)}});
    sections.push_back({u"Special", {Line(Setting::SpecialConnectionTimeout), Line(Setting::SpecialDownloadBuffer),
        Line(Setting::SpecialDownloadSkipHeaders), Line(Setting::SpecialCachedHandle),
        Line(Setting::SpecialDownloadRetries), Line(Setting::SpecialVerifyDatabase),
        Line(Setting::SpecialLockDatabase)}});
    // The log lists the first seven maps.
    for (std::size_t n = 0; n + 1 < Setting::kMapCount; ++n) {
        // Titles count from zero: with a kMapCount of 8, n runs from 0 to 6 and gives Map0 to
        // Map6. Writing the test as n + 1 < count, not n < count - 1, avoids unsigned wrap-around
        // at a count of zero.
        sections.push_back({u"Map" + IntegerToText(std::int64_t(n)), {Line(MapSetting(Setting::MapTitle, n)),
            Line(MapSetting(Setting::MapLink, n)), Line(MapSetting(Setting::MapDate, n)),
            Line(MapSetting(Setting::MapContent, n)), Line(MapSetting(Setting::MapXmlChildren, n))}});
    }
    sections.push_back({u"ItemView", {Line(Setting::ItemViewCurrentFeedID), Line(Setting::ItemViewCurrentViewID)}});
    sections.push_back({u"FeedView", {Line(Setting::FeedViewCurrentViewID)}});
    return sections;
}

// Text settings are returned as they are and numbers are turned into decimal text. The audio
// folder is read with the folder in use as its default in place of the setting's own.
std::u16string LogValue(const LogLine& line)
{
    if (const TextSetting* setting = std::get_if<TextSetting>(&line.setting)) {
        // A missing audio folder is logged as the folder in use, which the empty value stands for.
        if (*setting == Setting::AudioFolder)
            return theSettings.GetString(setting->section, setting->name, AudioFolder);
        return theSettings.GetString(*setting);
    }
    // Whatever is not text must be a number here; std::get throws if the variant holds something
    // else, so a further kind of setting needs a branch above.
    return IntegerToText(theSettings.GetInt(std::get<NumberSetting>(line.setting)));
}

}   // namespace

// Each line break is written before a section or line and not after it, so the text neither starts
// nor ends with one. Two sections of one line each come out as "[A]", "x=1", "[B]", "y=2" with
// three breaks between them.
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

// The dialog takes no parent and passes 0 to the frame, unlike the dialogs that are given one.
CAboutDialog::CAboutDialog()
    : CFramedDialog(AboutTemplate(), 0, DialogFrameStyle { kCaption, CaptionColorTools, ToolbarCancelOkHelp, kHelpPage })
{
}

// Lets go of the picture even if the window was never made or destroyed. A virtual call in a
// destructor runs this class's own version, which is the one wanted.
CAboutDialog::~CAboutDialog()
{
    OnClosing();
}

BOOL CAboutDialog::OnInitDialog()
{
    // The frame's part comes first, as it sets up the caption and command bar around the controls
    // used below.
    CFramedDialog::OnInitDialog();
    SetControlText(AboutReleaseLabelId, kRelease);
    // Taps left over from an earlier run of the same object must not count towards the question.
    m_iconTaps = 0;
    {
        // The inner block gives the screen's device context back as soon as the bitmap is loaded.
        WindowDC screen(m_hWnd);
        m_picture.Reset(LoadSkinBitmap(screen.Get(), kPictureFile, InstallFolder + u"/images", {}));
    }
    // The control shows the picture; the dialog keeps it until it closes.
    if (m_picture)
        ::SendMessage(::GetDlgItem(m_hWnd, int(AboutPictureId)), STM_SETIMAGE, 0, LPARAM(m_picture.Get()));
    return TRUE;
}

void CAboutDialog::OnClosing()
{
    m_picture.Reset();
}

BOOL CAboutDialog::OnControlCommand(UINT id, UINT code)
{
    // FALSE hands the notification on to the base dialog's own processing.
    if (id != AboutPictureId || code != STN_CLICKED)
        return FALSE;
    WriteSettingsLogfile();
    return TRUE;
}

void CAboutDialog::WriteSettingsLogfile()
{
    // Taps one and two return here and the third goes on to the question.
    if (++m_iconTaps < kTapsToAsk)
        return;
    // Reset before the question is asked, so three more taps are needed whether the answer is yes
    // or no.
    m_iconTaps = 0;
    if (Ask(kConfirmText, kConfirmCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    CTextFile log;
    // modeCreate makes the file or empties an existing one, so a new log replaces the last and is
    // not added to it.
    bool written = log.Open(SettingsLogPath(), CFile::modeCreate | CFile::modeWrite) != FALSE;
    if (written) {
        log.WriteString(SettingsLogText());
        // The result of Close decides success, so a failure that shows up on closing is reported
        // as an error and not as a created log.
        written = log.Close();
    }
    if (!written) {
        Ask(kFailedText + SettingsLogPath(), u"Error", MB_OK | MB_ICONERROR);
        return;
    }
    Ask(kCreatedText + SettingsLogPath(), u"Notice", MB_OK | MB_ICONINFORMATION);
}
