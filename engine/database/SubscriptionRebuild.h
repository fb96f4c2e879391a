#pragma once
// The rebuild types of a subscription and the dates they schedule. CFeedDatabase::
// RebuildSubscription (SubscriptionRebuild.cpp) sets NextRebuildDate with NextRebuildDate();
// the start-up check asks IsSubscriptionDue(), so both read the same clock and the same file
// time stamp.
//
// Unlike the other date columns, NextRebuildDate holds the device's local time.

#include "engine/storage/Records.h"
#include "platform/core/Types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The RebuildType column of Subscriptions.
enum SubscriptionRebuildType : std::int16_t {
    RebuildNever = 0,
    RebuildDaily = 1,
    RebuildWeekly = 2,
    RebuildMonthly = 3,
    RebuildOnFileChange = 4,
};

// The choices of the subscription pages, in the order of the codes.
inline constexpr std::array<std::u16string_view, 5> kRebuildTypeTexts
    = { u"never", u"once a Day", u"once a Week", u"once a Month", u"on File Change" };

// The time stamp that "on File Change" watches: the list file's last modification, as local
// calendar fields to the second. Nothing when the file's status cannot be read.
std::optional<SYSTEMTIME> SubscriptionFileTime(std::u16string_view path);

// The NextRebuildDate that a rebuild made now stores: local now plus 1, 7 or 30 days for the
// daily, weekly and monthly types; the list file's time stamp for "on File Change" of a
// subscription from a file whose status can be read; otherwise local now.
SYSTEMTIME NextRebuildDate(std::int16_t rebuildType, bool isFromFile, std::u16string_view listPath);

// Whether a subscription is to be rebuilt at start-up: daily, weekly and monthly ones when
// their date is set and lies before the local time now; "on File Change" ones from a file
// when the file's time stamp differs from their date; never the others.
bool IsSubscriptionDue(const SubscriptionRecord& subscription);
