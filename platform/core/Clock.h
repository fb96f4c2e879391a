#pragma once
// The one clock of the process. Every "now" reading (local time, UTC, tick count, timers)
// goes through it, so tests replace it and test schedules and delays without sleeping.
//
// Local time follows the process's time-zone rules (TZ); the bias is the standard-time
// offset in minutes west of UTC (timezone / 60 after tzset), never the daylight one.

#include "platform/core/Types.h"

#include <atomic>
#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since 1970-01-01 00:00 UTC.
    virtual std::int64_t UnixMilliseconds() const = 0;
    // Milliseconds since an arbitrary start; wraps at 2^32 like the handheld's tick count.
    virtual DWORD TickCount() const = 0;
    // False for a clock that moves only when told to (a test clock): waiting for a later
    // reading of it is pointless, and it reports every move through NotifyClockMoved.
    virtual bool MovesWithRealTime() const { return true; }
};

// Installs a clock (not owned); nullptr restores the system clock.
void SetClock(const Clock* clock);
const Clock& CurrentClock();

// The process clock moved other than by the passing of time: a test clock was set or moved
// on, or another clock was installed. The window layer's hook hears of it (on whatever thread
// moved the clock) and has its message loop look at the timers again; it must return at once.
using ClockMovedHook = void (*)();
void SetClockMovedHook(ClockMovedHook hook);
void NotifyClockMoved();

SYSTEMTIME GetLocalTime();
SYSTEMTIME GetSystemTime();   // UTC
DWORD GetTickCount();
// Minutes west of UTC of standard time (TIME_ZONE_INFORMATION.Bias).
LONG GetTimeZoneBias();

// Calendar fields through the local-time rules. LocalFieldsToUnix normalises fields out of
// range (day 0, month 13) as mktime does. Seconds whose year does not fit SYSTEMTIME (or
// that the C library cannot split) give all fields 0.
SYSTEMTIME UnixToLocalFields(std::int64_t unixSeconds);
std::int64_t LocalFieldsToUnix(const SYSTEMTIME& fields);
SYSTEMTIME UnixToUtcFields(std::int64_t unixSeconds);
std::int64_t UtcFieldsToUnix(const SYSTEMTIME& fields);

// A clock that stands still until a test moves it.
class TestClock final : public Clock {
public:
    explicit TestClock(std::int64_t unixMilliseconds = 0, DWORD tick = 0);
    std::int64_t UnixMilliseconds() const override;
    DWORD TickCount() const override;
    bool MovesWithRealTime() const override { return false; }
    // Both tell the message loop (NotifyClockMoved).
    void SetUnixMilliseconds(std::int64_t value);
    // Moves both the time and the tick count forward.
    void Advance(std::int64_t milliseconds);

private:
    // Atomic because workers read the clock while the test thread moves it.
    std::atomic<std::int64_t> m_unixMilliseconds;
    std::atomic<DWORD> m_tick;
};

// Installs a clock for the lifetime of the guard and restores the previous one after.
class ScopedClock final {
public:
    explicit ScopedClock(const Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    const Clock* m_previous;
};
