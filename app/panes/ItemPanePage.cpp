// The texts of the item pane: the item page, the dates and sizes of the rows, and the tests
// that decide which links and files may leave the program.

#include "app/panes/ItemPane.h"

#include "engine/system/TimeHelpers.h"
#include "engine/text/TextHelpers.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <array>

namespace {

constexpr double kBytesPerMB = 1048576.0;
constexpr WORD kFirstDatedYear = 1970;

constexpr std::array<std::u16string_view, 3> kPageLinkSchemes = { u"http://", u"https://", u"ftp://" };
constexpr std::array<std::u16string_view, 2> kBrowserLinkSchemes = { u"http://", u"https://" };

// Audio and video files by their extension; anything else is never handed to the player.
constexpr std::array<std::u16string_view, 24> kMediaExtensions = {
    u"mp3", u"m4a", u"m4b", u"aac", u"ogg", u"oga", u"opus", u"flac", u"wav", u"wma", u"aif", u"aiff",
    u"mp4", u"m4v", u"mov", u"webm", u"mkv", u"avi", u"wmv", u"mpg", u"mpeg", u"3gp", u"ogv", u"mka",
};

bool HasControlCharacter(std::u16string_view text)
{
    for (char16_t c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

template <std::size_t N>
bool StartsWithScheme(const std::u16string& link, const std::array<std::u16string_view, N>& schemes)
{
    const std::u16string lower = ToLower(link);
    for (std::u16string_view scheme : schemes)
        if (lower.size() > scheme.size() && lower.compare(0, scheme.size(), scheme) == 0)
            return !HasControlCharacter(link);
    return false;
}

std::u16string ExtensionOf(const std::u16string& path)
{
    const std::size_t slash = path.find_last_of(u"/\\");
    const std::size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        return {};
    return ToLower(path.substr(dot + 1));
}

// The link as the value of a quoted attribute. The viewer takes a single-quoted value as it
// stands (no character references), so the characters that could end the value or open a
// tag are percent-encoded, which leaves the address the same.
std::u16string LinkAttribute(const std::u16string& link)
{
    std::u16string value;
    for (char16_t c : link) {
        switch (c) {
        case u'\'':
            value += u"%27";
            break;
        case u'"':
            value += u"%22";
            break;
        case u'<':
            value += u"%3C";
            break;
        case u'>':
            value += u"%3E";
            break;
        case u' ':
            value += u"%20";
            break;
        default:
            value += c;
        }
    }
    return value;
}

// The title as text, made a link when the item has one the page may carry.
std::u16string TitleMarkup(const HeadlineRecord& headline)
{
    const std::u16string title = XmlEscape(headline.Title);
    const std::u16string link = Trim(headline.LinkUrl);
    if (link.empty() || !IsPageLink(link))
        return title;
    return u"<a href='" + LinkAttribute(link) + u"'>" + title + u"</a>";
}

constexpr std::u16string_view kTabMarkup = u"&nbsp;&nbsp;&nbsp;";

// Appends the text with each tab made three blanks that do not collapse, as long as the page
// stays within what the viewer reads (kHtmlPageSourceLimit): a text of tabs grows eighteen
// times over.
void AppendTabsExpanded(std::u16string& page, std::u16string_view text, HtmlSourceEnd& end)
{
    const std::size_t tabs = std::size_t(std::count(text.begin(), text.end(), u'\t'));
    page.reserve(std::min(page.size() + text.size() + tabs * (kTabMarkup.size() - 1), kHtmlPageSourceLimit));
    for (std::size_t copied = 0;;) {
        const std::size_t tab = std::min(text.find(u'\t', copied), text.size());
        const std::u16string_view run = text.substr(copied, tab - copied);
        const std::size_t room = kHtmlPageSourceLimit - std::min(page.size(), kHtmlPageSourceLimit);
        const std::size_t kept = HtmlSourcePrefixLength(run, room);
        page.append(run.substr(0, kept));
        if (kept < run.size() || (tab < text.size() && room - kept < kTabMarkup.size())) {
            end = HtmlSourceEnd::CutShort;
            return;
        }
        if (tab == text.size())
            return;
        page += kTabMarkup;
        copied = tab + 1;
    }
}

// Only as much of the description as a page reads is decoded and expanded (the pane reads no
// more of it from the store; a longer one given here is cut the same way).
void AppendDescriptionMarkup(std::u16string& page, const HeadlineRecord& headline, HtmlSourceEnd& end)
{
    const std::u16string_view stored = headline.ShortText;
    const std::size_t read = HtmlSourcePrefixLength(stored);
    if (read < stored.size() || headline.ShortTextCut)
        end = HtmlSourceEnd::CutShort;
    const std::u16string text = DecodeHtmlEntities(stored.substr(0, read));
    if (text.empty()) {
        page += u"<br> - no description";
        return;
    }
    page += u"<br>";
    AppendTabsExpanded(page, text, end);
}

}  // namespace

// Dates before 1970 are stored as 0, which reads back as 1900-01-01: such an item has no
// date to show.
bool HasItemDate(const SYSTEMTIME& date)
{
    return date.wYear >= kFirstDatedYear;
}

std::u16string ItemDateText(const SYSTEMTIME& date, short dateFormat)
{
    if (!HasItemDate(date))
        return {};
    return dateFormat == 0 ? FormatGmtDate(date) : FriendlyDate(date);
}

// Every size is written in megabytes with two decimals: a size under 1,024 bytes written as
// its byte count beside "MB" would claim a file a million times its size.
std::u16string EnclosureSizeText(const HeadlineRecord& headline)
{
    if (!headline.HasAudio)
        return {};
    return u"   (" + DoubleToText(headline.AudioSize / kBytesPerMB, 2) + u"MB)";
}

// Feed and item titles are plain text (the feed update decodes them), so they are escaped
// here; the description is the feed's own markup and the viewer runs no script in it. A CDATA
// section that a cut left without its end ends where the text does, as its whole would.
ItemPageSource ItemPageBody(const HeadlineRecord& headline, short dateFormat)
{
    const std::u16string date
        = HasItemDate(headline.ItemDate) ? u"<br><i>" + ItemDateText(headline.ItemDate, dateFormat) + u"</i>" : u"";
    ItemPageSource page;
    page.body = XmlEscape(headline.Feed.Title) + u"<br><br>" + TitleMarkup(headline) + date;
    AppendDescriptionMarkup(page.body, headline, page.end);
    const bool cut = page.end == HtmlSourceEnd::CutShort;
    page.body = StripCData(std::move(page.body), cut ? UnendedCData::EndsWithText : UnendedCData::KeepAsWritten);
    return page;
}

bool IsPageLink(const std::u16string& link)
{
    return StartsWithScheme(link, kPageLinkSchemes);
}

bool IsBrowserLink(const std::u16string& link)
{
    return StartsWithScheme(Trim(link), kBrowserLinkSchemes);
}

bool IsPlayableFile(const std::u16string& path)
{
    if (!FileExists(path))
        return false;
    const std::u16string extension = ExtensionOf(path);
    for (std::u16string_view media : kMediaExtensions)
        if (extension == media)
            return true;
    return false;
}
