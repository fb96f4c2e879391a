#pragma once
// The frame of the download-run tests: a device folder with a database opened through the
// process's headline model, a loopback HTTP server serving feeds, pages and enclosures, a
// recording dispatcher for the progress events, and direct reads of the registry marks.

#include "engine/system/SettingsStore.h"
#include "engine/system/TimeHelpers.h"
#include "engine/database/FeedDatabase.h"
#include "engine/download/BackgroundDownloader.h"
#include "engine/model/HeadlineModel.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"
#include "tests/engine/database/DatabaseTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

inline constexpr HWND kOwnerWindow = 0x5150;

using EventPair = std::pair<WPARAM, LPARAM>;

// An RSS document whose items link to pages of the server.
inline std::string RssWithItems(const std::string& title, const std::vector<std::string>& itemLinks,
    const std::string& enclosure = "")
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>" + title
        + "</title><link>http://example.test/</link><description>d</description>\n";
    int number = 0;
    for (const std::string& link : itemLinks) {
        ++number;
        xml += "<item><title>" + title + " item " + std::to_string(number) + "</title><guid>" + title + "-"
            + std::to_string(number) + "</guid><link>" + link + "</link><description>text</description>";
        if (!enclosure.empty())
            xml += "<enclosure url=\"" + enclosure + "\" type=\"audio/mpeg\" length=\"2048\"/>";
        xml += "</item>\n";
    }
    return xml + "</channel></rss>\n";
}

// Waits for a condition another thread brings about.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout = kEventWait)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class DownloadRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_device.Folder().File16("rss.rsdb");
        ASSERT_TRUE(CFeedDatabase::CreateDatabase(m_path, false, false));
        m_settings.Open(u"Orrinvale", u"Lumenfeed");
        // The run does not ask the machine's network state; the tests bring their own server.
        m_settings.SetInt(u"Settings", u"UseCM", 0);
        AutoPurgeFeedData = false;
        SetAudioFolder(m_audio.Path16());
        SetWebDataFile(m_files.File16("webData.htm"));
        m_model = std::make_unique<CHeadlineModel>();
        g_pHeadlineModel = m_model.get();
        ASSERT_EQ(Database().OpenDatabase(m_path, true), OpenDatabaseResult::Opened);
        if (m_recordEvents) {
            SetMessageDispatcher(&m_dispatcher);
            m_dispatcher.AddWindow(kOwnerWindow);
        }
    }

    void TearDown() override
    {
        m_downloader.reset();
        if (m_recordEvents)
            SetMessageDispatcher(nullptr);
        EXPECT_FALSE(Database().IsLockHeld());
        EXPECT_FALSE(Database().InTransaction());
        g_pHeadlineModel = nullptr;
        m_model.reset();
        SetAudioFolder(u"");
        SetWebDataFile(u"");
        CBackgroundDownloader::SetFreeSpaceQuery(nullptr);
        EXPECT_EQ(IntegrityCheck(m_path), u"ok");
    }

    CFeedDatabase& Database() { return m_model->Database(); }

    CBackgroundDownloader& Downloader()
    {
        if (!m_downloader) {
            m_downloader = std::make_unique<CBackgroundDownloader>(Database());
            m_downloader->notifyWindow = kOwnerWindow;
        }
        return *m_downloader;
    }

    // A feed at a path of the server; priority decides the queue order (highest first).
    void AddFeed(DWORD feedId, const std::string& path, std::int16_t priority, bool extendedData = false,
        std::int16_t extendedAudio = 0)
    {
        FeedRecord feed;
        feed.FeedID = feedId;
        feed.Title = FromUtf8("Feed " + std::to_string(feedId));
        feed.FeedUrl = m_server.Url16(path);
        feed.Priority = priority;
        feed.ExtendedData = extendedData;
        feed.ExtendedAudio = extendedAudio;
        feed.HasAudio = extendedAudio > 0;
        ASSERT_TRUE(Database().InsertFeed(feed, 0, 0));
    }

    // The progress events sent to the owner, in order.
    std::vector<EventPair> Events() const
    {
        std::vector<EventPair> events;
        for (const auto& message : m_dispatcher.Messages())
            if (message.window == kOwnerWindow && message.message == WM_USER_DOWNLOAD_PROGRESS)
                events.emplace_back(message.wParam, message.lParam);
        return events;
    }
    // The events without the chunk events (11).
    std::vector<EventPair> RunEvents() const
    {
        std::vector<EventPair> events;
        for (const EventPair& event : Events())
            if (event.first != DownloadEventChunk)
                events.push_back(event);
        return events;
    }
    bool HasFinished() const
    {
        for (const EventPair& event : Events())
            if (event.first == DownloadEventRunFinished)
                return true;
        return false;
    }
    bool WaitForFinish(std::chrono::milliseconds timeout = kEventWait)
    {
        return WaitFor([this] { return HasFinished(); }, timeout) && WaitFor([this] { return !Downloader().busy; });
    }

    int StatusMark() const { return m_settings.GetInt(u"AutoReload", u"BackgroundStatus", -1); }

    int Count(const std::u16string& sql) { return QueryInt(m_path, u"Select Count(*) From " + sql); }

    // False in tests whose events go to real windows through the window layer's dispatcher.
    bool m_recordEvents = true;
    TemporaryDeviceFolder m_device;
    ScopedResponder m_responder;
    ScopedEnvironment m_noHttpProxy { "http_proxy", nullptr };
    ScopedEnvironment m_noHttpProxyUpper { "HTTP_PROXY", nullptr };
    ScopedEnvironment m_noAllProxy { "ALL_PROXY", nullptr };
    ScopedEnvironment m_noAllProxyLower { "all_proxy", nullptr };
    TemporaryFolder m_audio;
    TemporaryFolder m_files;
    std::u16string m_path;
    CSettingsStore m_settings;
    std::unique_ptr<CHeadlineModel> m_model;
    RecordingDispatcher m_dispatcher;
    HttpTestServer m_server;
    // Made on first use, after the test set its settings; destroyed before the database.
    std::unique_ptr<CBackgroundDownloader> m_downloader;
};
