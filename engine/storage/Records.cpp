/*
 * Fills the date fields of new feed and subscription records, which have no initialisers in their
 * declarations.
 */
#include "engine/storage/Records.h"

#include "engine/system/TimeHelpers.h"
#include "platform/core/Clock.h"

FeedRecord::FeedRecord()
{
    SYSTEMTIME now = GetUtcNow();
    LastDownloadDate = now;
    LastFeedDate = now;
    DateEntered = now;
}

SubscriptionRecord::SubscriptionRecord()
    : DateEntered(GetUtcNow())
    , NextRebuildDate(GetSystemTime())
{
}
