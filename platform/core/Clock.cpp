#include "platform/core/Clock.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

namespace {

// system_clock reads CLOCK_REALTIME and steady_clock CLOCK_MONOTONIC.
class SystemClock final : public Clock {
public:
    std::int64_t UnixMilliseconds() const override
    {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    }

    DWORD TickCount() const override
    {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        // Truncation is intended: the tick count wraps at 2^32 like the handheld's.
        return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
};

// Never destroyed, so threads still running while the process exits can read it.
const SystemClock& TheSystemClock()
{
    static const SystemClock* clock = new SystemClock;
    return *clock;
}

// nullptr stands for the system clock.
std::atomic<const Clock*> g_installedClock { nullptr };
std::atomic<ClockMovedHook> g_clockMovedHook { nullptr };

std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor)
{
    std::int64_t quotient = value / divisor;
    return (value % divisor < 0) ? quotient - 1 : quotient;
}

SYSTEMTIME FieldsFromTm(const std::tm& parts)
{
    long year = long(parts.tm_year) + 1900;
    if (year < 0 || year > 0xFFFF)
        return {};
    SYSTEMTIME fields;
    fields.wYear = WORD(year);
    fields.wMonth = WORD(parts.tm_mon + 1);
    fields.wDayOfWeek = WORD(parts.tm_wday);
    fields.wDay = WORD(parts.tm_mday);
    fields.wHour = WORD(parts.tm_hour);
    fields.wMinute = WORD(parts.tm_min);
    fields.wSecond = WORD(parts.tm_sec);
    return fields;
}

std::tm TmFromFields(const SYSTEMTIME& fields)
{
    std::tm parts {};
    parts.tm_year = int(fields.wYear) - 1900;
    parts.tm_mon = int(fields.wMonth) - 1;
    parts.tm_mday = fields.wDay;
    parts.tm_hour = fields.wHour;
    parts.tm_min = fields.wMinute;
    parts.tm_sec = fields.wSecond;
    parts.tm_isdst = -1;   // let the rules decide whether daylight saving applies
    return parts;
}

// tzset reads the zone rules again at every call (with TZ unset it looks at /etc/localtime
// each time, and mktime calls it too). The rules are read once, then again when TZ changes
// (tests and users switch zones) and, while TZ is unset, at most once a minute so that a
// change of the system's zone is still seen.
constexpr auto kSystemZoneCheckInterval = std::chrono::seconds(60);

void ReadZoneRulesWhenChanged()
{
    struct ReadRules {
        std::mutex mutex;
        bool read = false;
        std::optional<std::string> zone;   // TZ as it was; nothing when unset
        std::chrono::steady_clock::time_point at;
    };
    // Never destroyed: threads still running while the process exits read the clock.
    static auto* rules = new ReadRules;
    const char* zone = std::getenv("TZ");
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(rules->mutex);
    const bool sameZone = rules->read && (zone ? rules->zone && *rules->zone == zone : !rules->zone);
    if (sameZone && (zone || now - rules->at < kSystemZoneCheckInterval))
        return;
    ::tzset();
    rules->read = true;
    rules->zone = zone ? std::optional<std::string>(zone) : std::nullopt;
    rules->at = now;
}

// Seconds east of UTC at an instant, by the rules last read.
std::optional<long> OffsetAt(std::time_t instant)
{
    std::tm local {};
    if (!::localtime_r(&instant, &local))
        return std::nullopt;
    return local.tm_gmtoff;
}

// The one instant whose local fields are parts (normalised as mktime does), found with
// localtime_r alone; nothing when a change of offset lies near, where the fields may name
// no instant or two.
std::optional<std::int64_t> UniqueLocalInstant(const std::tm& parts)
{
    constexpr std::time_t kDay = 86400;
    std::tm wall = parts;
    const std::time_t asUtc = ::timegm(&wall);
    const std::optional<long> offset = OffsetAt(asUtc);
    if (!offset || OffsetAt(asUtc - kDay) != offset || OffsetAt(asUtc + kDay) != offset)
        return std::nullopt;
    const std::time_t instant = asUtc - *offset;
    if (OffsetAt(instant) != offset)
        return std::nullopt;
    return std::int64_t(instant);
}

SYSTEMTIME FieldsOfMilliseconds(std::int64_t milliseconds, SYSTEMTIME (*split)(std::int64_t))
{
    SYSTEMTIME fields = split(FloorDivide(milliseconds, 1000));
    fields.wMilliseconds = WORD(milliseconds - FloorDivide(milliseconds, 1000) * 1000);
    return fields;
}

} // namespace

void SetClock(const Clock* clock)
{
    g_installedClock.store(clock);
    NotifyClockMoved();
}

void SetClockMovedHook(ClockMovedHook hook)
{
    g_clockMovedHook.store(hook);
}

void NotifyClockMoved()
{
    if (ClockMovedHook hook = g_clockMovedHook.load())
        hook();
}

const Clock& CurrentClock()
{
    const Clock* clock = g_installedClock.load();
    return clock ? *clock : TheSystemClock();
}

SYSTEMTIME GetLocalTime()
{
    return FieldsOfMilliseconds(CurrentClock().UnixMilliseconds(), UnixToLocalFields);
}

SYSTEMTIME GetSystemTime()
{
    return FieldsOfMilliseconds(CurrentClock().UnixMilliseconds(), UnixToUtcFields);
}

DWORD GetTickCount()
{
    return CurrentClock().TickCount();
}

LONG GetTimeZoneBias()
{
    ReadZoneRulesWhenChanged();
    return LONG(timezone / 60);
}

SYSTEMTIME UnixToLocalFields(std::int64_t unixSeconds)
{
    // localtime_r need not look at TZ again by itself; tests change it between calls.
    ReadZoneRulesWhenChanged();
    std::time_t time = std::time_t(unixSeconds);
    std::tm parts {};
    if (!::localtime_r(&time, &parts))
        return {};
    return FieldsFromTm(parts);
}

std::int64_t LocalFieldsToUnix(const SYSTEMTIME& fields)
{
    ReadZoneRulesWhenChanged();
    std::tm parts = TmFromFields(fields);
    if (const std::optional<std::int64_t> instant = UniqueLocalInstant(parts))
        return *instant;
    // Around a change of offset the C library decides, as it always has.
    return std::int64_t(std::mktime(&parts));
}

SYSTEMTIME UnixToUtcFields(std::int64_t unixSeconds)
{
    std::time_t time = std::time_t(unixSeconds);
    std::tm parts {};
    if (!::gmtime_r(&time, &parts))
        return {};
    return FieldsFromTm(parts);
}

std::int64_t UtcFieldsToUnix(const SYSTEMTIME& fields)
{
    std::tm parts = TmFromFields(fields);
    return std::int64_t(::timegm(&parts));
}

TestClock::TestClock(std::int64_t unixMilliseconds, DWORD tick)
    : m_unixMilliseconds(unixMilliseconds)
    , m_tick(tick)
{
}

std::int64_t TestClock::UnixMilliseconds() const
{
    return m_unixMilliseconds.load();
}

DWORD TestClock::TickCount() const
{
    return m_tick.load();
}

void TestClock::SetUnixMilliseconds(std::int64_t value)
{
    m_unixMilliseconds.store(value);
    NotifyClockMoved();
}

void TestClock::Advance(std::int64_t milliseconds)
{
    m_unixMilliseconds.fetch_add(milliseconds);
    m_tick.fetch_add(DWORD(milliseconds));
    NotifyClockMoved();
}

ScopedClock::ScopedClock(const Clock& clock)
    : m_previous(g_installedClock.exchange(&clock))
{
    NotifyClockMoved();
}

ScopedClock::~ScopedClock()
{
    g_installedClock.store(m_previous);
    NotifyClockMoved();
}
