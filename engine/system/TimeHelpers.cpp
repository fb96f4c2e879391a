#include "engine/system/TimeHelpers.h"

#include "platform/core/Clock.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <optional>

namespace {

const COleDateTime& StoredDateOrigin()
{
    static const COleDateTime origin(2001, 1, 1, 0, 0, 0);
    return origin;
}

// The local clock's count for identifiers and run stamps: half a second expressed in days
// is added to the seconds, then truncated toward zero. Computed in 64 bits: anything
// outside the 32-bit range is no date.
LONG SecondsSinceOrigin(const COleDateTime& date)
{
    COleDateTimeSpan span = date - StoredDateOrigin();
    if (span.GetStatus() != COleDateTimeSpan::valid)
        return 0;
    double seconds = std::trunc(span.GetTotalDays() * 86400.0 + 5.787037037037037e-6);
    if (seconds < double(INT32_MIN) || seconds > double(INT32_MAX))
        return 0;
    return LONG(seconds);
}

constexpr std::int64_t kOriginUnixSeconds = 978307200;   // 2001-01-01 00:00:00 UTC

std::u16string FormatFields(const char* format, const SYSTEMTIME& fields)
{
    return Format(format, unsigned(fields.wYear), unsigned(fields.wMonth), unsigned(fields.wDay),
        unsigned(fields.wHour), unsigned(fields.wMinute));
}

std::u16string FormatFieldsMdy(const SYSTEMTIME& fields)
{
    return Format("%.02u/%.02u/%u %.02u:%.02u", unsigned(fields.wMonth), unsigned(fields.wDay),
        unsigned(fields.wYear), unsigned(fields.wHour), unsigned(fields.wMinute));
}

constexpr const char* kDateFormat = "%u-%.02u-%.02u %.02u:%.02u";
constexpr const char* kGmtDateFormat = "%u-%.02u-%.02u %.02u:%.02u GMT";

// --- Feed dates ----------------------------------------------------------------------------

// The calendar fields a feed date text gives, with the zone offset still to be removed.
struct FeedDateFields {
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
    int offsetMinutesEast = 0;
};

// Leading decimal digits (no sign), saturating well above any field we accept.
std::optional<std::int64_t> LeadingDigits(std::u16string_view text)
{
    std::int64_t value = 0;
    std::size_t at = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
        value = std::min<std::int64_t>(value * 10 + (text[at] - u'0'), 1'000'000'000);
    if (at == 0)
        return std::nullopt;
    return value;
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

std::size_t CountDigits(std::u16string_view text)
{
    std::size_t count = 0;
    while (count < text.size() && IsDigit(text[count]))
        ++count;
    return count;
}

// The text up to the next separator; text becomes what follows it, blanks trimmed at its
// start. Without a separator the whole text is the piece.
std::u16string_view TakePiece(std::u16string_view& text, char16_t separator)
{
    std::size_t end = text.find(separator);
    std::u16string_view piece = text.substr(0, end);
    text = end == std::u16string_view::npos ? std::u16string_view() : text.substr(end + 1);
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    return piece;
}

// A two- or three-digit year is taken as one of this millennium (02 is 2002, 99 is 2099).
std::int64_t FullYear(std::int64_t year)
{
    return year < 1000 ? year + 2000 : year;
}

// Fields out of these bounds mean the text is not a date we can read.
bool IsPlausible(const FeedDateFields& fields)
{
    return fields.year >= 1 && fields.year <= 9999 && fields.month >= 1 && fields.month <= 12
        && fields.day >= 1 && fields.day <= 31 && fields.hour <= 23 && fields.minute <= 59
        && fields.second <= 60;
}

// "+hh:mm", "+hhmm" or "+hh" (or "-"), at the start of text; nothing else after the sign.
std::optional<int> NumericOffsetMinutesEast(std::u16string_view text)
{
    if (text.size() < 3 || (text[0] != u'+' && text[0] != u'-'))
        return std::nullopt;
    std::u16string_view digits = text.substr(1);
    std::size_t hourDigits = CountDigits(digits);
    int hours = 0;
    int minutes = 0;
    if (hourDigits == 4) {
        hours = int(*LeadingDigits(digits.substr(0, 2)));
        minutes = int(*LeadingDigits(digits.substr(2, 2)));
    } else if (hourDigits == 2 || hourDigits == 1) {
        hours = int(*LeadingDigits(digits));
        std::u16string_view rest = digits.substr(hourDigits);
        if (rest.size() >= 3 && rest[0] == u':' && CountDigits(rest.substr(1)) == 2)
            minutes = int(*LeadingDigits(rest.substr(1)));
    } else {
        return std::nullopt;
    }
    if (hours > 14 || minutes > 59)
        return std::nullopt;
    int east = hours * 60 + minutes;
    return text[0] == u'+' ? east : -east;
}

// Zone names, numeric offsets anywhere in the text ("GMT-04:00", "+0530"), or UTC.
int ZoneOffsetMinutesEast(std::u16string_view zone)
{
    struct NamedZone {
        std::u16string_view name;
        int hoursEast;
    };
    static constexpr std::array<NamedZone, 8> names { {
        { u"edt", -4 }, { u"est", -5 }, { u"cdt", -5 }, { u"cst", -6 },
        { u"mdt", -6 }, { u"mst", -7 }, { u"pdt", -7 }, { u"pst", -8 },
    } };
    for (const NamedZone& named : names) {
        if (zone == named.name)
            return named.hoursEast * 60;
    }
    // Minutes of an offset used to be dropped, which put India and Newfoundland half an
    // hour off.
    for (std::size_t sign = zone.find_first_of(u"+-"); sign != std::u16string_view::npos;
         sign = zone.find_first_of(u"+-", sign + 1)) {
        if (auto offset = NumericOffsetMinutesEast(zone.substr(sign)))
            return *offset;
    }
    return 0;
}

// hh:mm[:ss[.fff]] at the start of text; text becomes what follows the time.
bool ReadClock(std::u16string_view& text, FeedDateFields& fields)
{
    std::size_t hourDigits = CountDigits(text);
    if (hourDigits == 0 || hourDigits > 2 || hourDigits >= text.size() || text[hourDigits] != u':')
        return false;
    fields.hour = *LeadingDigits(text);
    text.remove_prefix(hourDigits + 1);
    std::size_t minuteDigits = CountDigits(text);
    if (minuteDigits == 0 || minuteDigits > 2)
        return false;
    fields.minute = *LeadingDigits(text);
    text.remove_prefix(minuteDigits);
    if (text.size() > 1 && text[0] == u':' && IsDigit(text[1])) {
        text.remove_prefix(1);
        fields.second = *LeadingDigits(text);
        text.remove_prefix(CountDigits(text));
        // Fractions of a second are dropped.
        if (text.size() > 1 && (text[0] == u'.' || text[0] == u',') && IsDigit(text[1])) {
            text.remove_prefix(1);
            text.remove_prefix(CountDigits(text));
        }
    }
    return true;
}

// A weekday name written without its comma ("Fri 1 Oct 2010 ..."); its length, else 0.
std::size_t WeekdayLength(std::u16string_view text)
{
    static constexpr std::array<std::u16string_view, 7> names {
        u"monday", u"tuesday", u"wednesday", u"thursday", u"friday", u"saturday", u"sunday"
    };
    std::u16string word = ToLower(text.substr(0, text.find(u' ')));
    for (std::u16string_view name : names) {
        if (word == name || word == name.substr(0, 3))
            return word.size();
    }
    return 0;
}

// Day, month name, year, time and zone, after an optional weekday and its comma:
// "Sat, 07 Sep 2002 10:00:00 EST" or "07 Sep 2002 10:00:00 GMT".
std::optional<FeedDateFields> ReadRfc822(std::u16string_view text)
{
    std::size_t comma = text.find(u", ");
    std::u16string_view rest = comma == std::u16string_view::npos ? text.substr(WeekdayLength(text))
                                                                  : text.substr(comma + 2);
    while (!rest.empty() && rest.front() == u' ')
        rest.remove_prefix(1);
    if (rest.empty() || !IsDigit(rest.front()) || rest.find(u':') == std::u16string_view::npos)
        return std::nullopt;
    auto day = LeadingDigits(TakePiece(rest, u' '));
    int month = MonthFromName(TakePiece(rest, u' '));
    auto year = LeadingDigits(TakePiece(rest, u' '));
    if (!day || month == 0 || !year)
        return std::nullopt;
    FeedDateFields fields { FullYear(*year), month, *day, 0, 0, 0, 0 };
    // A time without seconds ("10:00 GMT") keeps its hour and minute.
    if (!ReadClock(rest, fields))
        return std::nullopt;
    fields.offsetMinutesEast = ZoneOffsetMinutesEast(ToLower(Trim(rest)));
    return fields;
}

// Year first: ISO 8601 ("2002-09-07T10:30:45+02:00", "...Z", "...+0200") and plain dates as
// sites write them ("2020-01-10 14:33", "2020/1/10 14:33:00"). No zone means UTC.
std::optional<FeedDateFields> ReadYearFirst(std::u16string_view text)
{
    const char16_t separator = text[CountDigits(text)];
    auto year = LeadingDigits(TakePiece(text, separator));
    auto month = LeadingDigits(TakePiece(text, separator));
    auto day = LeadingDigits(text);
    if (!year || !month || !day)
        return std::nullopt;
    FeedDateFields fields { FullYear(*year), *month, *day, 0, 0, 0, 0 };
    text.remove_prefix(CountDigits(text));
    if (text.empty() || (text.front() != u'T' && text.front() != u' '))
        return std::nullopt;
    text.remove_prefix(1);
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    if (!ReadClock(text, fields))
        return std::nullopt;
    std::u16string zone = ToLower(Trim(text));
    if (!zone.empty() && zone != u"z")
        fields.offsetMinutesEast = ZoneOffsetMinutesEast(zone);
    return fields;
}

// Digits and then "-" (an ISO date, whatever the length of its year), or four digits and
// then "/" (a year-first plain date; "9/7/2002" is not one).
bool IsYearFirst(std::u16string_view text)
{
    std::size_t digits = CountDigits(text);
    if (digits == 0 || digits >= text.size())
        return false;
    return text[digits] == u'-' || (text[digits] == u'/' && digits == 4);
}

// Removes the offset on the calendar itself, then takes the UTC wall time as local fields:
// shifting a CTime by the offset instead would be an hour off across a daylight-saving
// change between the two.
CTime UtcWallTime(const FeedDateFields& fields)
{
    SYSTEMTIME written;
    written.wYear = WORD(fields.year);
    written.wMonth = WORD(fields.month);
    written.wDay = WORD(fields.day);
    written.wHour = WORD(fields.hour);
    written.wMinute = WORD(fields.minute);
    written.wSecond = WORD(fields.second);
    std::int64_t utc = UtcFieldsToUnix(written) - std::int64_t(fields.offsetMinutesEast) * 60;
    return CTime(UnixToUtcFields(utc));
}

std::atomic<std::int64_t> g_lastIdentifier { INT64_MIN };

} // namespace

LONG NowSeconds()
{
    return SecondsSinceOrigin(COleDateTime::GetCurrentTime());
}

// Identifiers used to be the clock plus a counter from 0 at every start, which ran ahead of
// the clock and repeated across runs; never going below the clock keeps them unique across
// runs too, while two calls within one second still give consecutive values.
DWORD NewUniqueId()
{
    std::int64_t now = NowSeconds();
    std::int64_t last = g_lastIdentifier.load();
    std::int64_t next;
    do {
        next = last == INT64_MIN ? now : std::max(now, last + 1);
    } while (!g_lastIdentifier.compare_exchange_weak(last, next));
    return DWORD(next);
}

// Counted on whole calendar seconds: the day fraction's truncation toward zero put every
// date before 2001 one second late, so a stored date did not read back as itself.
LONG SystemTimeToSeconds(const SYSTEMTIME& time)
{
    if (time.wYear == 0 || time.wYear == 1900 || time.wYear < 1970)
        return 0;
    if (COleDateTime(time).GetStatus() != COleDateTime::valid)
        return 0;
    SYSTEMTIME whole = time;
    whole.wMilliseconds = 0;
    const std::int64_t seconds = UtcFieldsToUnix(whole) - kOriginUnixSeconds;
    if (seconds < INT32_MIN || seconds > INT32_MAX)
        return 0;
    return LONG(seconds);
}

SYSTEMTIME SecondsToSystemTime(LONG seconds, bool zeroAs1900)
{
    if (seconds == 0) {
        SYSTEMTIME none;
        if (zeroAs1900) {
            none.wYear = 1900;
            none.wMonth = 1;
            none.wDay = 1;
        }
        return none;
    }
    return UnixToUtcFields(kOriginUnixSeconds + seconds);
}

COleDateTime GetUtcNowOle()
{
    return COleDateTime::GetCurrentTime() + COleDateTimeSpan(0, 0, GetTimeZoneBias(), 0);
}

SYSTEMTIME GetUtcNow()
{
    SYSTEMTIME now;
    if (!GetUtcNowOle().GetAsSystemTime(now))
        return GetSystemTime();
    return now;
}

CTime GetUtcNowTime()
{
    return CTime(GetUtcNow());
}

// A date that fits neither form used to become the local time, which lies in the future east
// of UTC and hid the item; UTC now is what an empty date gives too.
CTime ParseFeedDate(std::u16string_view text)
{
    std::u16string trimmed = Trim(text);
    std::optional<FeedDateFields> fields = IsYearFirst(trimmed) ? ReadYearFirst(trimmed) : ReadRfc822(trimmed);
    if (!fields || !IsPlausible(*fields))
        return GetUtcNowTime();
    return UtcWallTime(*fields);
}

// "Sept" and the full English names are what sites write besides the three-letter forms;
// any other word used to read as January, which dated the item months off. Sites in other
// languages put their own abbreviations in the same place ("Seg, 24 Set 2018 19:42:40 -0300"),
// so those of the common European languages that no English name claims are read too.
int MonthFromName(std::u16string_view name)
{
    static constexpr std::array<std::u16string_view, 12> names {
        u"january", u"february", u"march", u"april", u"may", u"june",
        u"july", u"august", u"september", u"october", u"november", u"december"
    };
    static constexpr std::pair<std::u16string_view, int> otherLanguages[] {
        { u"ene", 1 }, { u"gen", 1 }, { u"janv", 1 },
        { u"fev", 2 }, { u"f\u00E9v", 2 }, { u"f\u00E9vr", 2 }, { u"fevr", 2 },
        { u"mars", 3 }, { u"m\u00E4r", 3 }, { u"mrz", 3 }, { u"mrt", 3 },
        { u"abr", 4 }, { u"avr", 4 },
        { u"mai", 5 }, { u"mag", 5 }, { u"mei", 5 },
        { u"juin", 6 }, { u"giu", 6 },
        { u"juil", 7 }, { u"lug", 7 },
        { u"ago", 8 }, { u"ao\u00FB", 8 }, { u"ao\u00FBt", 8 }, { u"aout", 8 },
        { u"set", 9 },
        { u"out", 10 }, { u"okt", 10 }, { u"ott", 10 },
        { u"dez", 12 }, { u"dic", 12 }, { u"d\u00E9c", 12 },
    };
    std::u16string key = ToLower(Trim(name));
    if (key.ends_with(u'.'))
        key.pop_back();
    if (key == u"sept")
        return 9;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (key == names[index] || key == names[index].substr(0, 3))
            return int(index) + 1;
    }
    for (const auto& [abbreviation, month] : otherLanguages) {
        if (key == abbreviation)
            return month;
    }
    return 0;
}

std::u16string FriendlyDate(const SYSTEMTIME& date)
{
    if (date.wYear == 1900)
        return FormatDate(date);
    // Undo the standard-time bias on the calendar, as storing added it.
    std::int64_t localSeconds = UtcFieldsToUnix(date) - std::int64_t(GetTimeZoneBias()) * 60;
    SYSTEMTIME local = UnixToUtcFields(localSeconds);
    std::int64_t now = CTime::GetCurrentTime().GetTime();
    auto sameDay = [&local](const SYSTEMTIME& other) {
        return local.wYear == other.wYear && local.wMonth == other.wMonth && local.wDay == other.wDay;
    };
    if (sameDay(UnixToLocalFields(now)))
        return Format("Today, %.02u:%.02u", unsigned(local.wHour), unsigned(local.wMinute));
    if (sameDay(UnixToLocalFields(now - 86400)))
        return Format("Yesterday, %.02u:%.02u", unsigned(local.wHour), unsigned(local.wMinute));
    return FormatFields(kDateFormat, local);
}

std::u16string FormatDate(const SYSTEMTIME& date)
{
    return FormatFields(kDateFormat, date);
}

std::u16string FormatGmtDate(const SYSTEMTIME& date)
{
    return FormatFields(kGmtDateFormat, date);
}

std::u16string FormatTime(const CTime& time)
{
    return FormatFields(kDateFormat, time.GetLocalFields());
}

std::u16string FormatGmtTime(const CTime& time)
{
    return FormatFields(kGmtDateFormat, time.GetLocalFields());
}

std::u16string FormatTimeMdy(const CTime& time)
{
    return FormatFieldsMdy(time.GetLocalFields());
}

std::u16string FormatOleDateMdy(const COleDateTime& date)
{
    return FormatFieldsMdy(date.GetFields());
}

std::u16string FormatOleGmtDate(const COleDateTime& date)
{
    return FormatFields(kGmtDateFormat, date.GetFields());
}

std::u16string FormatOleDateShort(const COleDateTime& date)
{
    SYSTEMTIME fields;
    if (!date.GetAsSystemTime(fields) || fields.wYear >= 3000)
        return u"";
    return Format("%i/%i/%i", int(fields.wMonth), int(fields.wDay), int(fields.wYear));
}
