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

// The stored count keeps the old conversion exactly (half a second expressed in days is
// added to the seconds, then truncated toward zero), so dates before 2001 move up by one
// second; files written earlier rely on it. Computed in 64 bits: anything outside the
// 32-bit range is no date.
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
    int offsetHoursEast = 0;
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

int ZoneOffsetHoursEast(std::u16string_view zone)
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
            return named.hoursEast;
    }
    // Whole hours only; minutes of an offset are ignored.
    for (char16_t sign : { u'-', u'+' }) {
        for (int hours = 1; hours <= 12; ++hours) {
            std::u16string pattern { sign, char16_t(u'0' + hours / 10), char16_t(u'0' + hours % 10) };
            if (zone.find(pattern) != std::u16string_view::npos)
                return sign == u'+' ? hours : -hours;
        }
    }
    return 0;
}

// Weekday, day, month name, year, time and zone: "Sat, 07 Sep 2002 10:00:00 EST".
std::optional<FeedDateFields> ReadRfc822(std::u16string_view text)
{
    std::size_t comma = text.find(u", ");
    if (comma == std::u16string_view::npos || text.find(u':') == std::u16string_view::npos)
        return std::nullopt;
    std::u16string_view rest = text.substr(comma + 2);
    while (!rest.empty() && rest.front() == u' ')
        rest.remove_prefix(1);
    auto day = LeadingDigits(TakePiece(rest, u' '));
    int month = MonthFromName(TakePiece(rest, u' '));
    auto year = LeadingDigits(TakePiece(rest, u' '));
    auto hour = LeadingDigits(TakePiece(rest, u':'));
    if (!day || !year || !hour)
        return std::nullopt;
    FeedDateFields fields { FullYear(*year), month, *day, *hour, 0, 0, 0 };
    // A time without seconds ("10:00 GMT") keeps its hour and minute.
    std::size_t colon = rest.find(u':');
    std::size_t blank = rest.find(u' ');
    bool hasSeconds = colon != std::u16string_view::npos && colon < blank;
    fields.minute = LeadingDigits(TakePiece(rest, hasSeconds ? u':' : u' ')).value_or(0);
    if (hasSeconds)
        fields.second = LeadingDigits(TakePiece(rest, u' ')).value_or(0);
    fields.offsetHoursEast = ZoneOffsetHoursEast(ToLower(Trim(rest)));
    return fields;
}

// "2002-09-07T10:30:00+02:00". Without an offset sign (no offset, or "Z") the seconds are
// not read; an offset without ":" is not applied. Both are kept as the engine has always
// read them, so the dates of stored feeds compare equal.
std::optional<FeedDateFields> ReadIso8601(std::u16string_view text)
{
    std::size_t t = text.find(u'T');
    std::u16string_view datePart = text.substr(0, t);
    std::u16string_view timePart = text.substr(t + 1);
    auto year = LeadingDigits(TakePiece(datePart, u'-'));
    auto month = LeadingDigits(TakePiece(datePart, u'-'));
    auto day = LeadingDigits(datePart);
    auto hour = LeadingDigits(TakePiece(timePart, u':'));
    if (!year || !month || !day || !hour)
        return std::nullopt;
    FeedDateFields fields { FullYear(*year), *month, *day, *hour, 0, 0, 0 };
    fields.minute = LeadingDigits(TakePiece(timePart, u':')).value_or(0);
    std::size_t sign = timePart.find(u'-');
    if (sign == std::u16string_view::npos)
        sign = timePart.find(u'+');
    if (sign == std::u16string_view::npos)
        return fields;
    fields.second = LeadingDigits(timePart.substr(0, sign)).value_or(0);
    std::u16string_view offset = timePart.substr(sign);
    std::size_t colon = offset.find(u':');
    if (colon != std::u16string_view::npos) {
        int hours = int(LeadingDigits(offset.substr(1, colon - 1)).value_or(0) % 100);
        fields.offsetHoursEast = offset.front() == u'+' ? hours : -hours;
    }
    return fields;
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
    std::int64_t utc = UtcFieldsToUnix(written) - std::int64_t(fields.offsetHoursEast) * 3600;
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

LONG SystemTimeToSeconds(const SYSTEMTIME& time)
{
    if (time.wYear == 0 || time.wYear == 1900 || time.wYear < 1970)
        return 0;
    return SecondsSinceOrigin(COleDateTime(time));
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
    std::size_t t = trimmed.find(u'T');
    bool iso = trimmed.find(u'-') != std::u16string::npos && t != std::u16string::npos && t >= 8;
    std::optional<FeedDateFields> fields = iso ? ReadIso8601(trimmed) : ReadRfc822(trimmed);
    if (!fields || !IsPlausible(*fields))
        return GetUtcNowTime();
    return UtcWallTime(*fields);
}

int MonthFromName(std::u16string_view name)
{
    static constexpr std::array<std::u16string_view, 12> names {
        u"jan", u"feb", u"mar", u"apr", u"may", u"jun", u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"
    };
    std::u16string key = ToLower(Trim(name));
    auto found = std::find(names.begin(), names.end(), key);
    return found == names.end() ? 1 : int(found - names.begin()) + 1;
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
