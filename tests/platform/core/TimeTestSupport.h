#pragma once
// Time zones and instants for the date tests.

#include "platform/core/Clock.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>

// The zone database when it is installed, else the same rules as a POSIX TZ text (which
// applies today's rules to every year: tests pick dates where both agree).
inline const char* BerlinZone()
{
    return std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin") ? "Europe/Berlin" : "CET-1CEST,M3.5.0,M10.5.0/3";
}

inline const char* NewYorkZone()
{
    return std::filesystem::exists("/usr/share/zoneinfo/America/New_York") ? "America/New_York" : "EST5EDT,M3.2.0,M11.1.0";
}

// A clock that moves by a fixed step at every reading of the tick count, installed for the
// lifetime of the object. A time-out measured on it ends after a known number of readings
// whatever the machine's load, and Elapsed() tells how much waiting the code did.
class SteppingClock final : public Clock {
public:
    explicit SteppingClock(DWORD stepMilliseconds)
        : m_step(stepMilliseconds)
        , m_use(*this)
    {
    }
    std::int64_t UnixMilliseconds() const override { return kStart + m_tick.load(); }
    DWORD TickCount() const override { return m_tick += m_step; }
    DWORD Elapsed() const { return m_tick.load(); }

private:
    static constexpr std::int64_t kStart = 1700000000000;
    const DWORD m_step;
    mutable std::atomic<DWORD> m_tick { 0 };
    ScopedClock m_use;
};

// Pins TZ for the lifetime of the object and makes the C library read it again both ways.
class ScopedTimeZone final {
public:
    explicit ScopedTimeZone(const char* zone)
        : m_environment(std::make_unique<ScopedEnvironment>("TZ", zone))
    {
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        m_environment.reset();
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::unique_ptr<ScopedEnvironment> m_environment;
};

inline SYSTEMTIME Fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    SYSTEMTIME fields;
    fields.wYear = WORD(year);
    fields.wMonth = WORD(month);
    fields.wDay = WORD(day);
    fields.wHour = WORD(hour);
    fields.wMinute = WORD(minute);
    fields.wSecond = WORD(second);
    return fields;
}

inline std::int64_t UtcMilliseconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return UtcFieldsToUnix(Fields(year, month, day, hour, minute, second)) * 1000;
}

// Compares the calendar fields (not the day of week or milliseconds).
inline bool SameFields(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour
        && a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

inline std::string FieldsText(const SYSTEMTIME& f)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(f.wYear), unsigned(f.wMonth),
        unsigned(f.wDay), unsigned(f.wHour), unsigned(f.wMinute), unsigned(f.wSecond));
    return text;
}
