/*
 * Pins the values that freshly constructed storage records carry before any code fills them in.
 * The fixture fixes the time zone and the clock first, so dates taken during construction can be
 * compared with exact fields.
 */
#include "engine/storage/Records.h"

#include "platform/core/Clock.h"
#include "tests/platform/core/TimeTestSupport.h"

#include <gtest/gtest.h>

// Construction dates are UTC now (local time plus the standard bias); the next rebuild date
// is the platform's own UTC. In Berlin summer time the two differ by the daylight hour.
class RecordsTest : public ::testing::Test {
protected:
    ScopedTimeZone m_zone { BerlinZone() };
    // A July date matters: in winter both kinds of date would coincide and a mix-up would pass.
    // The extra 999 milliseconds show that the second stays 15 and is not rounded up to 16.
    TestClock m_clock { UtcMilliseconds(2024, 7, 15, 12, 30, 15) + 999 };
    // Declared after the clock it refers to, so it is also destroyed before it.
    ScopedClock m_useClock { m_clock };
};

TEST_F(RecordsTest, FeedRecordDefaults)
{
    FeedRecord feed;
    EXPECT_EQ(feed.FeedID, 0u);
    EXPECT_TRUE(feed.Title.empty() && feed.GUID.empty() && feed.FeedUrl.empty() && feed.LinkUrl.empty());
    EXPECT_TRUE(feed.Description.empty() && feed.LastDigestKey.empty());
    EXPECT_EQ(feed.FeedType, 0);
    EXPECT_EQ(feed.ReloadFrequency, 0);
    EXPECT_EQ(feed.ReadAfter, 5);
    EXPECT_EQ(feed.MaxItems, 50);
    EXPECT_FALSE(feed.ExtendedData);
    EXPECT_FALSE(feed.HasAudio);
    EXPECT_EQ(feed.ExtendedAudio, 0);
    EXPECT_EQ(feed.Priority, 1);
    EXPECT_EQ(feed.Status, 2);
    // 12:30:15 UTC is 14:30:15 in Berlin; the standard bias of minus 60 minutes makes it 13:30:15.
    for (const SYSTEMTIME& date : { feed.LastDownloadDate, feed.LastFeedDate, feed.DateEntered })
        EXPECT_TRUE(SameFields(date, Fields(2024, 7, 15, 13, 30, 15))) << FieldsText(date);
}

TEST_F(RecordsTest, ViewRecordDefaults)
{
    ViewRecord view;
    EXPECT_EQ(view.ViewID, 0u);
    EXPECT_EQ(view.ParentID, 0u);
    EXPECT_EQ(view.Status, 2);
    EXPECT_EQ(view.ReadAfter, 5);
    EXPECT_EQ(view.HideAfter, 7);
    EXPECT_EQ(view.NumToShow, 30);
    EXPECT_FALSE(view.HideRead);
    EXPECT_TRUE(view.DPadSkipRead);
    EXPECT_EQ(view.SortBy, 0);
    EXPECT_FALSE(view.HasKeywords);
    EXPECT_TRUE(view.Label.empty() && view.Keywords.empty());
}

TEST_F(RecordsTest, SubscriptionRecordDates)
{
    SubscriptionRecord subscription;
    EXPECT_TRUE(SameFields(subscription.DateEntered, Fields(2024, 7, 15, 13, 30, 15)));
    EXPECT_TRUE(SameFields(subscription.NextRebuildDate, Fields(2024, 7, 15, 12, 30, 15)));
    EXPECT_EQ(subscription.RebuildType, 0);
    EXPECT_FALSE(subscription.IsFromFile);
}

TEST_F(RecordsTest, LoadedRecordsStartEmpty)
{
    FeedItemRecord item;
    EXPECT_EQ(item.FeedItemID, 0u);
    EXPECT_EQ(item.Status, 0);
    // Year 0 lies outside the SYSTEMTIME range, so an unset date cannot pass for a real one.
    EXPECT_EQ(item.ItemDate.wYear, 0);
    EXPECT_FALSE(item.HasDescription || item.HasExtended || item.HasAudio);
    AudioRecord audio;
    EXPECT_EQ(audio.Size, 0);
    EXPECT_TRUE(audio.Link.empty() && audio.FeedTitle.empty());
    TextChunkRecord text;
    EXPECT_EQ(text.TextKind, 0);
    EXPECT_TRUE(text.TextData.empty());
}
