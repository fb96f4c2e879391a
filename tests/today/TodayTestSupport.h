#pragma once
// The frame of the Today tests: the real plug-in module, loaded by the real Today screen host
// in this process, on a device folder and an install folder of the test's own, with the test
// clock, scripted menus and message boxes, recorded program starts and the text the item draws.

#include "engine/database/FeedDatabase.h"
#include "engine/system/SettingsStore.h"
#include "platform/core/Clock.h"
#include "platform/core/Files.h"
#include "platform/core/Registry.h"
#include "platform/core/Strings.h"
#include "platform/hosts/TodayScreen/TodayScreen.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Shell.h"
#include "platform/ui/TextObserver.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

inline const std::u16string kItemKey = std::u16string(kTodayItemsKey) + u"\\Lumenfeed";
inline const std::u16string kTabKey = std::u16string(kTabSettingsKey) + u"\\Lumenfeed";
// 2026-06-01 12:00:00 UTC: minute of day 720 with TZ=UTC.
// The small harbour feed most cases read.
inline std::string HarbourFeed()
{
    return FixturePath("today/harbour.rss");
}

inline constexpr std::int64_t kTestStartMs = 1780315200000LL;

inline std::u16string ModulePath()
{
    return FromUtf8(std::string(LUMENFEED_TEST_BIN_DIR) + "/LumenfeedToday.dll");
}

// Files of this process (or another) that are open on path, read from /proc.
inline int OpenDescriptorsOf(const std::string& path, const std::string& process = "self")
{
    const std::string folder = "/proc/" + process + "/fd";
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return 0;
    int count = 0;
    while (dirent* entry = ::readdir(directory)) {
        char target[4096];
        const std::string link = folder + "/" + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
        if (length > 0 && std::string(target, std::size_t(length)) == path)
            ++count;
    }
    ::closedir(directory);
    return count;
}

// A feed of the database the tests make, read from a file.
struct TestFeed {
    std::u16string title;
    std::string file;          // a file to store as the feed's content; empty: no items
    std::u16string url;        // the feed's address (a loopback server for runs)
};

class TodayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::tzset();
        EnsureApplication();
        GdiSetScreenDpi(96, 96);
        GdiSetScreenSize(240, 320);
        SetMenuResponder(&m_menus);
        SetMessageBoxResponder(&m_boxes);
        SetTextDrawObserver([this](std::u16string_view text, const RECT&, LONG fontHeight) {
            m_texts.emplace_back(text);
            m_fontHeights.push_back(fontHeight);
        });
        m_settings.Open(u"Orrinvale", u"Lumenfeed");
        const std::string bin = LUMENFEED_TEST_BIN_DIR;
        ::symlink((bin + "/images").c_str(), m_install.File("images").c_str());
        ::symlink((bin + "/help").c_str(), m_install.File("help").c_str());
        m_settings.SetString(u"Settings", u"InstallPath", m_install.Path16());
        m_settings.SetInt(u"Settings", u"UseCM", 0);
        // Storage limits of a real machine never warn unless a test asks.
        m_settings.SetInt(u"Warning", u"LowRAM", 0);
        m_settings.SetInt(u"Warning", u"LowDisk", 0);
    }

    void TearDown() override
    {
        m_screen.Destroy();
        if (m_extraModule)
            FreeLibrary(m_extraModule);
        SetTextDrawObserver(nullptr);
        SetProgramStarter(nullptr);
        SetMenuResponder(nullptr);
        SetMessageBoxResponder(nullptr);
    }

    void RegisterItem(DWORD enabled = 1)
    {
        RegistryWriteString(HKEY_LOCAL_MACHINE, kItemKey, u"DLL", ModulePath());
        RegistryWriteDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled", enabled);
        RegistryWriteDword(HKEY_LOCAL_MACHINE, kItemKey, u"Order", 14);
        RegistryWriteDword(HKEY_LOCAL_MACHINE, kItemKey, u"Type", 4);
    }

    void RegisterTab()
    {
        RegistryWriteString(HKEY_CURRENT_USER, kTabKey, u"DLL", ModulePath());
        RegistryWriteDword(HKEY_CURRENT_USER, kTabKey, u"Enabled", 1);
        RegistryWriteDword(HKEY_CURRENT_USER, kTabKey, u"Order", 1);
    }

    // Starts the screen; the item loads at the first tick (start-up delay 2000 ms).
    void StartScreen(bool load = true)
    {
        ASSERT_TRUE(m_screen.Create(240, 320));
        if (load)
            Tick(2);
    }

    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            m_clock.Advance(1000);
            PumpMessages();
        }
    }

    HWND Item() const { return m_screen.Items().empty() ? 0 : m_screen.Items()[0]->record.hwndCustom; }

    // Paints the item again and returns every text it drew, joined by "|".
    std::u16string Painted(HWND window = 0)
    {
        const HWND target = window ? window : Item();
        m_texts.clear();
        m_fontHeights.clear();
        InvalidateRect(target, nullptr, FALSE);
        UpdateWindow(target);
        return Join(m_texts, u"|");
    }

    bool PaintedContains(const std::u16string& text, HWND window = 0)
    {
        return Painted(window).find(text) != std::u16string::npos;
    }

    // Paints again; the lfHeight of the font of the first drawn text that holds text, 0 when
    // none does.
    LONG PaintedFontHeight(const std::u16string& text, HWND window = 0)
    {
        Painted(window);
        for (std::size_t i = 0; i < m_texts.size(); ++i)
            if (m_texts[i].find(text) != std::u16string::npos)
                return m_fontHeights[i];
        return 0;
    }

    // A database in the install folder with the feeds, their items stored from the files.
    std::u16string MakeDatabase(const std::vector<TestFeed>& feeds)
    {
        const std::u16string path = m_install.File16("rss.rsdb");
        EXPECT_TRUE(CFeedDatabase::CreateDatabase(path, false, false));
        CFeedDatabase database;
        EXPECT_EQ(database.OpenDatabase(path, false), OpenDatabaseResult::Opened);
        DWORD id = 100;
        for (const TestFeed& feed : feeds) {
            FeedRecord record;
            record.FeedID = ++id;
            record.Title = feed.title;
            record.FeedUrl = feed.url.empty() ? u"http://127.0.0.1:9/feed" : feed.url;
            record.Status = 2;
            EXPECT_TRUE(database.InsertFeed(record, 0, 0));
            if (!feed.file.empty()) {
                EXPECT_TRUE(database.UpdateFeedFromFile(record.FeedID, FromUtf8(feed.file), nullptr));
            }
        }
        EXPECT_TRUE(database.RebuildWhatsNewView());
        database.CloseDatabase();
        m_settings.SetString(u"General", u"Database", path);
        return path;
    }

    int Setting(const char16_t* section, const char16_t* name, int fallback = -99) const
    {
        return m_settings.GetInt(section, name, fallback);
    }

    ScopedEnvironment m_timeZone { "TZ", "UTC" };
    TemporaryDeviceFolder m_device;
    TemporaryFolder m_install;
    TestClock m_clock { kTestStartMs, 1000 };
    ScopedClock m_scopedClock { m_clock };
    ScriptedMenuResponder m_menus;
    ScriptedResponder m_boxes;
    CSettingsStore m_settings;
    std::vector<std::u16string> m_texts;
    std::vector<LONG> m_fontHeights;   // of each of m_texts
    CTodayScreen m_screen;
    HINSTANCE m_extraModule = nullptr;
};
