#pragma once
// The framework's date classes, small: CTime (seconds since 1970 UTC, split through the
// local-time rules), COleDateTime (days since 1899-12-30, a pure calendar without zone)
// and their spans. "Now" always comes from the replaceable clock.

#include "platform/core/Types.h"

#include <compare>
#include <cstdint>
#include <string_view>

class CTimeSpan final {
public:
    constexpr CTimeSpan() = default;
    constexpr explicit CTimeSpan(std::int64_t seconds) : m_seconds(seconds) { }
    constexpr CTimeSpan(std::int64_t days, int hours, int minutes, int seconds)
        : m_seconds(((days * 24 + hours) * 60 + minutes) * 60 + seconds) { }

    constexpr std::int64_t GetTotalSeconds() const { return m_seconds; }
    constexpr std::int64_t GetDays() const { return m_seconds / 86400; }
    constexpr auto operator<=>(const CTimeSpan&) const = default;

private:
    std::int64_t m_seconds = 0;
};

class CTime final {
public:
    constexpr CTime() = default;
    constexpr explicit CTime(std::int64_t unixSeconds) : m_time(unixSeconds) { }
    // Local calendar fields; out-of-range fields (day 0, hour 24) are normalised like mktime.
    // Each field must fit a WORD. In a daylight-saving gap the rules move the time forward.
    CTime(int year, int month, int day, int hour, int minute, int second);
    explicit CTime(const SYSTEMTIME& localFields);

    static CTime GetCurrentTime();

    constexpr std::int64_t GetTime() const { return m_time; }
    // Local calendar fields (day of week filled in; all 0 when the year does not fit).
    SYSTEMTIME GetLocalFields() const;
    int GetYear() const { return GetLocalFields().wYear; }
    int GetMonth() const { return GetLocalFields().wMonth; }
    int GetDay() const { return GetLocalFields().wDay; }
    int GetHour() const { return GetLocalFields().wHour; }
    int GetMinute() const { return GetLocalFields().wMinute; }
    int GetSecond() const { return GetLocalFields().wSecond; }
    // 1 = Sunday, as the framework counts.
    int GetDayOfWeek() const { return GetLocalFields().wDayOfWeek + 1; }

    constexpr CTime operator+(CTimeSpan span) const { return CTime(m_time + span.GetTotalSeconds()); }
    constexpr CTime operator-(CTimeSpan span) const { return CTime(m_time - span.GetTotalSeconds()); }
    constexpr CTime operator+(std::int64_t seconds) const { return CTime(m_time + seconds); }
    constexpr CTime operator-(std::int64_t seconds) const { return CTime(m_time - seconds); }
    constexpr CTimeSpan operator-(CTime other) const { return CTimeSpan(m_time - other.m_time); }
    CTime& operator+=(CTimeSpan span) { m_time += span.GetTotalSeconds(); return *this; }
    CTime& operator-=(CTimeSpan span) { m_time -= span.GetTotalSeconds(); return *this; }
    constexpr auto operator<=>(const CTime&) const = default;

private:
    std::int64_t m_time = 0;
};

class COleDateTimeSpan final {
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1 };

    constexpr COleDateTimeSpan() = default;
    constexpr explicit COleDateTimeSpan(double days) : m_span(days) { }
    constexpr COleDateTimeSpan(long days, int hours, int minutes, int seconds)
        : m_span(double(days) + (double(hours) * 3600 + double(minutes) * 60 + seconds) / 86400.0) { }

    constexpr DateTimeSpanStatus GetStatus() const { return m_status; }
    constexpr void SetStatus(DateTimeSpanStatus status) { m_status = status; }
    constexpr double GetTotalDays() const { return m_span; }
    constexpr double GetTotalHours() const { return m_span * 24; }
    constexpr double GetTotalMinutes() const { return m_span * 1440; }
    constexpr double GetTotalSeconds() const { return m_span * 86400; }
    // Whole days, truncated toward zero.
    constexpr long GetDays() const { return long(m_span); }

    COleDateTimeSpan operator-() const;

    double m_span = 0;
    DateTimeSpanStatus m_status = valid;
};

class COleDateTime final {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    // 0.0 (1899-12-30 00:00), valid.
    constexpr COleDateTime() = default;
    // Days since 1899-12-30 in the OLE form (before that day the fraction counts forward).
    explicit COleDateTime(double date);
    COleDateTime(int year, int month, int day, int hour, int minute, int second);
    // Milliseconds are ignored.
    explicit COleDateTime(const SYSTEMTIME& fields);

    // The local time now, whole seconds.
    static COleDateTime GetCurrentTime();

    // 0 on success, 1 (and invalid status) when the fields are not a date from year 100 to 9999.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    // False when the date is not valid; the fields are rounded to the nearest second.
    bool GetAsSystemTime(SYSTEMTIME& fields) const;
    // Fields of a valid date; all 0 for an invalid one.
    SYSTEMTIME GetFields() const;
    int GetYear() const { return GetFields().wYear; }
    int GetMonth() const { return GetFields().wMonth; }
    int GetDay() const { return GetFields().wDay; }
    int GetHour() const { return GetFields().wHour; }
    int GetMinute() const { return GetFields().wMinute; }
    int GetSecond() const { return GetFields().wSecond; }
    // 1 = Sunday, as the framework counts; 0 for an invalid date.
    int GetDayOfWeek() const;

    // The locale date parser. Accepts plain date and time texts in US order, independent of
    // the process locale:
    //   yyyy-mm-dd, m/d/yyyy, d Mon yyyy, Mon d[,] yyyy (Mon: English month name or its
    //   three-letter form, any case), each optionally followed by hh:mm[:ss] [AM|PM].
    // Anything else (a zone, an offset, "T", a weekday or other words, a time alone) is
    // refused: the result is false and the status invalid, so that zoned feed dates go to
    // the engine's own date rules.
    bool ParseDateTime(std::u16string_view text);

    COleDateTimeSpan operator-(const COleDateTime& other) const;
    COleDateTime operator+(const COleDateTimeSpan& span) const;
    COleDateTime operator-(const COleDateTimeSpan& span) const;
    COleDateTime& operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }
    COleDateTime& operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }
    // Compares points in time (the OLE form is not ordered before 1899-12-30).
    bool operator==(const COleDateTime& other) const;
    std::partial_ordering operator<=>(const COleDateTime& other) const;

    double m_dt = 0;
    DateTimeStatus m_status = valid;
};
