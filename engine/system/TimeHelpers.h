#pragma once
// Dates and identifiers that the whole engine shares.
//
// A stored date is a signed 32-bit count of seconds since 2001-01-01 00:00:00 of UTC wall
// time, where "UTC now" is the local clock plus the standard-time bias (never the daylight
// one), so that storage and display agree. Year 0, 1900 and years before 1970 are no date
// and are stored as 0, as is every date outside the 32-bit range.

#include "platform/core/DateTime.h"
#include "platform/core/Types.h"

#include <string>
#include <string_view>

// Seconds since 2001-01-01 of the local clock, without bias.
LONG NowSeconds();
// A new record identifier: the local seconds, or one more than the last identifier of the
// process when that is larger. Thread-safe.
DWORD NewUniqueId();

// Exact whole seconds (milliseconds ignored); SecondsToSystemTime reads them back.
LONG SystemTimeToSeconds(const SYSTEMTIME& time);
// 0 gives every field 0, or 1900-01-01 00:00:00 when zeroAs1900 is set.
SYSTEMTIME SecondsToSystemTime(LONG seconds, bool zeroAs1900);

SYSTEMTIME GetUtcNow();
// A CTime whose local calendar fields are the UTC wall time now.
CTime GetUtcNowTime();
COleDateTime GetUtcNowOle();

// Reads the dates of feeds into a CTime whose local calendar fields are the UTC wall time
// of the text: RFC 822 (weekday optional, zone names or offsets with minutes), ISO 8601
// (seconds, "Z", offsets with or without a colon) and year-first plain dates
// ("2020/1/10 14:33:00", "2020-01-10 14:33", taken as UTC). UTC now when none fits.
CTime ParseFeedDate(std::u16string_view text);
// "jan" to "dec", the full English names and "sept", in any case, give 1 to 12; any other
// text gives 0.
int MonthFromName(std::u16string_view name);

// "Today, hh:mm", "Yesterday, hh:mm" or "yyyy-mm-dd hh:mm" in local time, for a stored
// date in UTC wall time.
std::u16string FriendlyDate(const SYSTEMTIME& date);

std::u16string FormatDate(const SYSTEMTIME& date);          // yyyy-mm-dd hh:mm
std::u16string FormatGmtDate(const SYSTEMTIME& date);       // yyyy-mm-dd hh:mm GMT
std::u16string FormatTime(const CTime& time);               // local fields
std::u16string FormatGmtTime(const CTime& time);            // local fields + " GMT"
std::u16string FormatTimeMdy(const CTime& time);            // mm/dd/yyyy hh:mm
std::u16string FormatOleDateMdy(const COleDateTime& date);  // mm/dd/yyyy hh:mm
std::u16string FormatOleGmtDate(const COleDateTime& date);  // yyyy-mm-dd hh:mm GMT
// m/d/yyyy; "" for an invalid date or one in year 3000 or later.
std::u16string FormatOleDateShort(const COleDateTime& date);
