#pragma once
// The rows that travel between the database and the rest of the engine. Plain records: a
// field that a load does not fill keeps its default. Texts are UTF-16, dates are UTC wall
// time, flags are 0 or 1.

#include "platform/core/Types.h"

#include <cstdint>
#include <string>

// A Feeds row.
struct FeedRecord {
    FeedRecord();   // the three dates are UTC now, all the same second

    DWORD FeedID = 0;
    std::u16string Title;
    std::u16string GUID;
    std::int16_t FeedType = 0;
    std::u16string FeedUrl;
    std::u16string LinkUrl;
    std::u16string Description;   // Description1 and Description2 joined
    std::int16_t ReloadFrequency = 0;
    std::int16_t ReadAfter = 5;
    std::int16_t MaxItems = 50;
    bool ExtendedData = false;
    bool HasAudio = false;        // not a column: ExtendedAudio > 0
    std::int16_t ExtendedAudio = 0;
    std::int16_t Priority = 1;
    std::int16_t Status = 2;
    std::u16string LastDigestKey;
    SYSTEMTIME LastDownloadDate;
    SYSTEMTIME LastFeedDate;
    SYSTEMTIME DateEntered;
};

// A Views row. Its DateEntered column has no field: inserts bind UTC now.
struct ViewRecord {
    DWORD ViewID = 0;
    DWORD ParentID = 0;
    std::u16string Label;
    std::int16_t Status = 2;
    std::int16_t ReadAfter = 5;
    std::int16_t HideAfter = 7;
    std::int16_t NumToShow = 30;
    bool HideRead = false;
    bool DPadSkipRead = true;
    std::int16_t SortBy = 0;
    bool HasKeywords = false;     // not a column: Keywords is not empty
    std::u16string Keywords;
};

// A Subscriptions row.
struct SubscriptionRecord {
    SubscriptionRecord();   // DateEntered is UTC now, NextRebuildDate the system time

    DWORD SubscriptionID = 0;
    DWORD ViewID = 0;
    std::u16string Title;
    std::u16string SubscriptionUrl;
    bool IsFromFile = false;
    SYSTEMTIME DateEntered;
    std::int16_t RebuildType = 0;
    SYSTEMTIME NextRebuildDate;
};

// A FeedItems row. The loads fill the numbers and dates; they start at 0 rather than
// undefined so that a record read before its load is harmless.
struct FeedItemRecord {
    DWORD FeedItemID = 0;
    DWORD FeedID = 0;
    std::u16string GUID;
    std::u16string Title;
    std::u16string LinkUrl;       // LinkUrl and LinkUrl2 joined
    std::u16string Keywords;
    SYSTEMTIME ItemDate;
    std::int16_t Status = 0;
    SYSTEMTIME DateEntered;
    bool HasDescription = false;
    bool HasExtended = false;
    bool HasAudio = false;
};

// A FeedItemAudioData row with its feed's title.
struct AudioRecord {
    DWORD FeedItemID = 0;
    DWORD FeedID = 0;
    std::u16string Link;
    std::int32_t Size = 0;
    std::int16_t Status = 0;
    std::u16string FeedTitle;     // not a column
};

// The joined text of one item from FeedItemShortData (TextKind 0) or FeedItemLongData (1).
struct TextChunkRecord {
    DWORD FeedItemID = 0;
    DWORD FeedID = 0;
    std::int16_t TextKind = 0;
    std::u16string TextData;
};
