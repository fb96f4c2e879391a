#pragma once
// The one service of the background downloader that the feed update uses: appending a job
// that fetches the web page ("Extended Data") of an item the update has just stored.
// The database declares it and the downloader (engine/download) implements it, so the
// database never depends on the download code. The feed update takes a pointer, and none
// (the feed properties dialog) queues nothing.

#include "platform/core/Types.h"

#include <string>

class ExtendedDataQueue {
public:
    virtual ~ExtendedDataQueue() = default;

    // Appends a page job for the item (url: the item link, title: the text shown while the
    // job runs) to the end of the running queue. TRUE when it was queued.
    virtual BOOL QueueExtendedData(DWORD feedId, DWORD feedItemId, const std::u16string& url,
        const std::u16string& title) = 0;
};
