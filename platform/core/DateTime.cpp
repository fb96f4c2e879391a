/*
 * Converts dates between calendar fields, text and two numeric forms: CTime counts Unix seconds
 * and goes through the local-time rules of the process clock, while COleDateTime holds a
 * fractional day number with a validity status and knows no time zone. Text is read into plain
 * numbers first, and SetDateTime then checks the ranges and builds the day number. Arithmetic and
 * comparison move OLE values onto a continuous number line, and arithmetic converts its result
 * back. An invalid operand makes the result of arithmetic invalid.
 */
#include "platform/core/DateTime.h"

#include "platform/core/Clock.h"
#include "platform/core/Strings.h"

#include <array>
#include <cmath>
#include <optional>

namespace {

// Days from 1970-01-01 to the civil date, and back (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day)
{
    // Years are counted from March, which puts the leap day at the very end; January and February
    // belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Integer division rounds toward zero, so negative years are shifted to get the floor. An era
    // is 400 years, or 146097 days, after which the calendar repeats.
    std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    std::int64_t yearOfEra = year - era * 400;
    // March to July have 153 days, and the same month lengths repeat from August, so this gives
    // the days before a month without a table: April has index 1, and (153 + 2) / 5 = 31.
    std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the distance from 0000-03-01 to 1970-01-01. For 1970-01-01 itself the era is 4 and
    // dayOfEra 135080: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

CivilDate CivilFromDays(std::int64_t days)
{
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days so far before dividing by 365. Day 1460 of an era gives (1460 - 1) /
    // 365 = 3, and the day of the year is then 365, the 29th of February.
    std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    int day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    int month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // Month indexes 10 and 11 are January and February, which fall in the next civil year.
    return { yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day };
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; SetDateTime tests it earlier in the same
// condition.
int DaysInMonth(int year, int month)
{
    static constexpr std::array<int, 12> days { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && IsLeapYear(year) ? 29 : days[std::size_t(month - 1)];
}

// 1899-12-30, day 0 of the OLE form, counted from 1970-01-01.
constexpr std::int64_t kOleEpochDays = -25569;
// 0100-01-01 00:00 and 9999-12-31 23:59:59, the framework's range of valid dates.
constexpr double kOleMinimum = -657434.0;
// The last second of a day is 86399 / 86400, about 0.999988, so this limit still admits it.
constexpr double kOleMaximum = 2958465.99999;

// The OLE form keeps a positive time of day after a negative day count (-1.25 is
// 1899-12-29 06:00); arithmetic needs the plain number line.
double LinearFromOle(double date)
{
    // For -1.25 the whole part is -1 and the rest -0.25, which gives -0.75: six hours after the
    // start of day -1.
    if (date >= 0)
        return date;
    double whole = std::trunc(date);
    return whole - (date - whole);
}

double OleFromLinear(double linear)
{
    if (linear >= 0)
        return linear;
    // The floor, not the truncation, finds the day here: -0.75 lies in day -1, 0.25 into it, and
    // becomes -1.25 again.
    double whole = std::floor(linear);
    return whole - (linear - whole);
}

COleDateTime FromLinear(double linear, bool valid)
{
    // The constructor checks the range, so a sum of valid operands that leaves it is invalid too.
    // The flag can only take validity away.
    COleDateTime result(OleFromLinear(linear));
    if (!valid)
        result.SetStatus(COleDateTime::invalid);
    return result;
}

// Numbers as read, with no range check: month 13 gets this far and is refused by SetDateTime.
struct ParsedDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// Reads the locale parser's texts one token at a time; every Read* leaves the position
// unchanged when it fails.
class DateTextReader final {
public:
    // Keeps a view only, so the text has to outlive the reader.
    explicit DateTextReader(std::u16string_view text) : m_text(text) { }

    bool AtEnd() const { return m_at == m_text.size(); }
    std::size_t Position() const { return m_at; }
    void Rewind(std::size_t position) { m_at = position; }

    bool SkipBlanks()
    {
        std::size_t start = m_at;
        while (m_at < m_text.size() && (m_text[m_at] == u' ' || m_text[m_at] == u'\t'))
            ++m_at;
        return m_at > start;
    }

    bool ReadCharacter(char16_t character)
    {
        if (m_at >= m_text.size() || m_text[m_at] != character)
            return false;
        ++m_at;
        return true;
    }

    std::optional<int> ReadNumber(std::size_t minimumDigits, std::size_t maximumDigits)
    {
        std::size_t end = m_at;
        int value = 0;
        while (end < m_text.size() && m_text[end] >= u'0' && m_text[end] <= u'9') {
            // One digit too many fails the whole read instead of ending it, so 20245 is not taken
            // as the year 2024 with a 5 left over.
            if (end - m_at == maximumDigits)
                return std::nullopt;
            value = value * 10 + (m_text[end] - u'0');
            ++end;
        }
        if (end - m_at < minimumDigits)
            return std::nullopt;
        m_at = end;
        return value;
    }

    // ASCII letters, lower-cased.
    std::u16string ReadWord()
    {
        std::u16string word;
        while (m_at < m_text.size()) {
            char16_t c = m_text[m_at];
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
            else if (c < u'a' || c > u'z')
                break;
            word += c;
            ++m_at;
        }
        return word;
    }

    std::optional<int> ReadMonthName()
    {
        static constexpr std::array<std::u16string_view, 12> names {
            u"january", u"february", u"march", u"april", u"may", u"june",
            u"july", u"august", u"september", u"october", u"november", u"december"
        };
        std::size_t start = m_at;
        std::u16string word = ReadWord();
        for (std::size_t index = 0; index < names.size(); ++index) {
            // Accepts the full name or exactly its first three letters: "sep" matches, "sept" does
            // not.
            if (word == names[index] || word == names[index].substr(0, 3))
                return int(index + 1);
        }
        m_at = start;
        return std::nullopt;
    }

private:
    std::u16string_view m_text;
    std::size_t m_at = 0;
};

// Like the other date forms below, this may stop partway through the text when it fails; ReadDate
// puts the reader back.
std::optional<ParsedDate> ReadIsoDate(DateTextReader& reader)
{
    auto year = reader.ReadNumber(4, 4);
    if (!year || !reader.ReadCharacter(u'-'))
        return std::nullopt;
    auto month = reader.ReadNumber(1, 2);
    if (!month || !reader.ReadCharacter(u'-'))
        return std::nullopt;
    auto day = reader.ReadNumber(1, 2);
    if (!day)
        return std::nullopt;
    return ParsedDate { *year, *month, *day };
}

std::optional<ParsedDate> ReadUsDate(DateTextReader& reader)
{
    auto month = reader.ReadNumber(1, 2);
    if (!month || !reader.ReadCharacter(u'/'))
        return std::nullopt;
    auto day = reader.ReadNumber(1, 2);
    if (!day || !reader.ReadCharacter(u'/'))
        return std::nullopt;
    auto year = reader.ReadNumber(4, 4);
    if (!year)
        return std::nullopt;
    return ParsedDate { *year, *month, *day };
}

// d Mon yyyy
std::optional<ParsedDate> ReadDayMonthYear(DateTextReader& reader)
{
    auto day = reader.ReadNumber(1, 2);
    if (!day || !reader.SkipBlanks())
        return std::nullopt;
    auto month = reader.ReadMonthName();
    if (!month || !reader.SkipBlanks())
        return std::nullopt;
    auto year = reader.ReadNumber(4, 4);
    if (!year)
        return std::nullopt;
    return ParsedDate { *year, *month, *day };
}

// Mon d, yyyy
std::optional<ParsedDate> ReadMonthDayYear(DateTextReader& reader)
{
    auto month = reader.ReadMonthName();
    if (!month || !reader.SkipBlanks())
        return std::nullopt;
    auto day = reader.ReadNumber(1, 2);
    if (!day)
        return std::nullopt;
    // Comma and blanks are each optional, yet "Mar 52024" still fails, because the day takes at
    // most two digits.
    reader.ReadCharacter(u',');
    reader.SkipBlanks();
    auto year = reader.ReadNumber(4, 4);
    if (!year)
        return std::nullopt;
    return ParsedDate { *year, *month, *day };
}

std::optional<ParsedDate> ReadDate(DateTextReader& reader)
{
    using Form = std::optional<ParsedDate> (*)(DateTextReader&);
    // The forms exclude each other by how they begin, so their order does not change the result.
    // With slashes the month comes first: 3/4/2024 is the 4th of March.
    for (Form form : { ReadIsoDate, ReadUsDate, ReadDayMonthYear, ReadMonthDayYear }) {
        std::size_t start = reader.Position();
        if (auto date = form(reader))
            return date;
        reader.Rewind(start);
    }
    return std::nullopt;
}

struct ParsedTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// hh:mm[:ss] [AM|PM], then the end of the text.
std::optional<ParsedTime> ReadTimeToEnd(DateTextReader& reader)
{
    auto hour = reader.ReadNumber(1, 2);
    if (!hour || !reader.ReadCharacter(u':'))
        return std::nullopt;
    auto minute = reader.ReadNumber(2, 2);
    if (!minute)
        return std::nullopt;
    ParsedTime time { *hour, *minute, 0 };
    if (reader.ReadCharacter(u':')) {
        auto second = reader.ReadNumber(2, 2);
        if (!second)
            return std::nullopt;
        time.second = *second;
    }
    reader.SkipBlanks();
    std::u16string meridiem = reader.ReadWord();
    if (!meridiem.empty()) {
        if ((meridiem != u"am" && meridiem != u"pm") || time.hour < 1 || time.hour > 12)
            return std::nullopt;
        // The remainder turns hour 12 into 0 before the afternoon is added: 12 AM is 0, 12 PM is
        // 12 and 1 PM is 13.
        time.hour = time.hour % 12 + (meridiem == u"pm" ? 12 : 0);
    }
    reader.SkipBlanks();
    if (!reader.AtEnd())
        return std::nullopt;
    return time;
}

} // namespace

// --- CTime -------------------------------------------------------------------------------

CTime::CTime(int year, int month, int day, int hour, int minute, int second)
{
    SYSTEMTIME fields;
    fields.wYear = WORD(year);
    fields.wMonth = WORD(month);
    fields.wDay = WORD(day);
    fields.wHour = WORD(hour);
    fields.wMinute = WORD(minute);
    fields.wSecond = WORD(second);
    // Fields out of range are normalised, not refused as in COleDateTime: month 13 becomes January
    // of the next year.
    m_time = LocalFieldsToUnix(fields);
}

CTime::CTime(const SYSTEMTIME& localFields)
    : m_time(LocalFieldsToUnix(localFields))
{
}

CTime CTime::GetCurrentTime()
{
    std::int64_t milliseconds = CurrentClock().UnixMilliseconds();
    // Rounds down also before 1970: -1 ms belongs to second -1, where plain division would give 0.
    std::int64_t seconds = milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0);
    return CTime(seconds);
}

SYSTEMTIME CTime::GetLocalFields() const
{
    return UnixToLocalFields(m_time);
}

// --- COleDateTimeSpan --------------------------------------------------------------------

COleDateTimeSpan COleDateTimeSpan::operator-() const
{
    COleDateTimeSpan result(-m_span);
    // Subtracting a span from a date negates it first, so an invalid span has to stay invalid
    // here.
    result.m_status = m_status;
    return result;
}

// --- COleDateTime ------------------------------------------------------------------------

COleDateTime::COleDateTime(double date)
    : m_dt(date)
    , m_status(date >= kOleMinimum && date <= kOleMaximum ? valid : invalid)
{
}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second)
{
    SetDateTime(year, month, day, hour, minute, second);
}

COleDateTime::COleDateTime(const SYSTEMTIME& fields)
{
    SetDateTime(fields.wYear, fields.wMonth, fields.wDay, fields.wHour, fields.wMinute, fields.wSecond);
}

COleDateTime COleDateTime::GetCurrentTime()
{
    return COleDateTime(GetLocalTime());
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second)
{
    // The order matters: year and month are tested before DaysInMonth uses them.
    bool fieldsValid = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1
        && day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0
        && minute <= 59 && second >= 0 && second <= 59;
    if (!fieldsValid) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    double days = double(DaysFromCivil(year, month, day) - kOleEpochDays);
    double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Before day 0 the time of day is subtracted, as the OLE form demands: 1899-12-29 06:00 is day
    // -1 and fraction 0.25, stored as -1.25.
    m_dt = days >= 0 ? days + fraction : days - fraction;
    m_status = valid;
    return 0;
}

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& fields) const
{
    if (m_status != valid)
        return false;
    // Most times of day have no exact binary fraction, so the nearest second is taken; cutting off
    // could give one second less.
    auto seconds = std::int64_t(std::llround(LinearFromOle(m_dt) * 86400.0));
    std::int64_t days = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
    std::int64_t secondOfDay = seconds - days * 86400;
    std::int64_t unixDays = days + kOleEpochDays;
    CivilDate date = CivilFromDays(unixDays);
    fields = {};
    fields.wYear = WORD(date.year);
    fields.wMonth = WORD(date.month);
    fields.wDay = WORD(date.day);
    // The remainder lies between -6 and 6, and adding 11 keeps it positive. Day 0 gives 11 % 7 =
    // 4, Thursday when Sunday is 0.
    fields.wDayOfWeek = WORD(((unixDays % 7) + 11) % 7);   // 1970-01-01 was a Thursday
    fields.wHour = WORD(secondOfDay / 3600);
    fields.wMinute = WORD(secondOfDay / 60 % 60);
    fields.wSecond = WORD(secondOfDay % 60);
    return true;
}

SYSTEMTIME COleDateTime::GetFields() const
{
    SYSTEMTIME fields;
    if (!GetAsSystemTime(fields))
        return {};
    return fields;
}

int COleDateTime::GetDayOfWeek() const
{
    // Counts from 1 for Sunday to 7 for Saturday, which leaves 0 free to mean an invalid date.
    return m_status == valid ? GetFields().wDayOfWeek + 1 : 0;
}

bool COleDateTime::ParseDateTime(std::u16string_view text)
{
    std::u16string trimmed = Trim(text, u" \t");
    DateTextReader reader(trimmed);
    auto date = ReadDate(reader);
    ParsedTime time;
    // A date alone means midnight. Anything after it must be a blank and then a complete time,
    // otherwise the whole text is refused.
    if (date && !reader.AtEnd()) {
        std::optional<ParsedTime> readTime;
        if (reader.SkipBlanks())
            readTime = ReadTimeToEnd(reader);
        if (!readTime)
            date.reset();
        else
            time = *readTime;
    }
    if (!date) {
        m_dt = 0;
        m_status = invalid;
        return false;
    }
    return SetDateTime(date->year, date->month, date->day, time.hour, time.minute, time.second) == 0;
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const
{
    // Subtracting the stored values would go wrong across day 0: from -1.25 to 0.5 is 0.5 + 0.75 =
    // 1.25 days, not 1.75.
    COleDateTimeSpan span(LinearFromOle(m_dt) - LinearFromOle(other.m_dt));
    if (m_status != valid || other.m_status != valid)
        span.SetStatus(COleDateTimeSpan::invalid);
    return span;
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const
{
    bool bothValid = m_status == valid && span.GetStatus() == COleDateTimeSpan::valid;
    return FromLinear(LinearFromOle(m_dt) + span.GetTotalDays(), bothValid);
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const
{
    return *this + (-span);
}

bool COleDateTime::operator==(const COleDateTime& other) const
{
    return m_status == other.m_status && LinearFromOle(m_dt) == LinearFromOle(other.m_dt);
}

std::partial_ordering COleDateTime::operator<=>(const COleDateTime& other) const
{
    // The status plays no part in the order, unlike in ==. The ordering is partial because a
    // stored NaN compares with nothing.
    return LinearFromOle(m_dt) <=> LinearFromOle(other.m_dt);
}
