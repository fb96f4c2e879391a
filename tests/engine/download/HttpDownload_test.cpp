/*
 * Runs DownloadUrlToFile and its asynchronous form against small HTTP servers in the test process,
 * then looks at what reached the disk, which progress messages were recorded and what the
 * process-wide download values hold. The fixture puts an earlier file at the target path before a
 * test starts, so a refused or broken transfer shows as unchanged content and a good one as
 * replaced content. Timeouts, chunk size, cancel flag, cached handle and proxy preference are
 * global state, so they are reset on both sides of each fixture test. Handlers are registered
 * first, then the server is started, then downloads run.
 */
#include "engine/download/HttpDownload.h"

#include "engine/database/FeedDatabase.h"
#include "engine/system/SettingsStore.h"
#include "engine/system/SystemHelpers.h"
#include "platform/core/Files.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Only a number to compare against: SetUp makes it known to the recording dispatcher, and
// ProgressValues checks that messages went to it.
constexpr HWND kProgressWindow = 0x4711;
// Differs from the bodies the servers send, so finding it in the target proves that a failed
// transfer did not touch the file.
const std::string kEarlierFile = "the earlier good file";

// The process-wide download values as a test leaves them.
void ResetDownloadValues()
{
    // Shorter than the 5000 ms that LoadDownloadSettings gives without a stored value; the
    // settings test at the end relies on that difference to see the default being applied.
    DownloadConnectTimeoutMs = 3000;
    DownloadChunkSize = 4096;
    SkipHttpHeaders = TRUE;
    DownloadReceiveTimeoutMs = kDownloadReceiveTimeoutMs;
    KeepInternetHandle = FALSE;
    // A test that set KeepInternetHandle leaves an open handle behind. Clearing the flag alone
    // would not close it, and the next test would start with a handle it did not open.
    CloseCachedInternetHandle();
    ResetPreferDirectAccess();
    // Zero means that no progress messages are sent, so a test that wants them has to set the
    // window itself.
    DownloadProgressWindow = 0;
    DownloadCancelRequested = FALSE;
    PlatformKind = PlatformVersion4OrLater;
}

// Gives each test its own folder, server and message recorder. Member order matters: m_target and
// m_target16 are initialised from m_folder, so m_folder has to be declared before them.
class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Also done here and not just in TearDown, because tests outside this fixture may have
        // changed the same globals before.
        ResetDownloadValues();
        SetMessageDispatcher(&m_dispatcher);
        m_dispatcher.AddWindow(kProgressWindow);
        WriteWholeFile(m_target, kEarlierFile);
    }
    void TearDown() override
    {
        ResetDownloadValues();
        // The dispatcher is a member of the fixture and dies with it. TearDown runs before the
        // members are destroyed, so the global pointer is cleared while it still points to a live
        // object.
        SetMessageDispatcher(nullptr);
    }

    // Fetches a path of the test server into the target without a proxy of its own: FALSE and the
    // empty text are the proxy switch and the proxy address. The limit is passed on explicitly, so
    // tests of the default limit call DownloadUrlToFile directly.
    BOOL Download(const std::string& path, BOOL followMetaRefresh = FALSE, std::uint64_t limit = kNoDownloadLimit)
    {
        return DownloadUrlToFile(m_server.Url16(path), m_target16, FALSE, u"", followMetaRefresh, limit);
    }
    std::string Target() const { return ReadWholeFile(m_target); }
    // Nothing but the target is left in the folder: no temporary file of a transfer.
    bool OnlyTheTargetIsLeft() const
    {
        // Asks for exactly one entry with the target's name, so it fails for a leftover file and
        // also when the target itself has gone.
        const auto entries = ListDirectory(m_folder.Path16());
        return entries.size() == 1 && entries[0].name == u"feed.xml";
    }
    // Returns the byte counts in the order they were recorded. A message of another kind or for
    // another window fails the test here, so callers need to look at the numbers only.
    std::vector<LPARAM> ProgressValues() const
    {
        std::vector<LPARAM> values;
        for (const auto& message : m_dispatcher.Messages()) {
            EXPECT_EQ(message.window, kProgressWindow);
            EXPECT_EQ(message.message, WM_USER_DOWNLOAD_PROGRESS);
            EXPECT_EQ(message.wParam, static_cast<WPARAM>(DownloadEventChunk));
            values.push_back(message.lParam);
        }
        return values;
    }
    // A body of size bytes: sent bytes at once, then silence for a while, then the rest.
    void ServeStall(const std::string& path, std::size_t sent, std::chrono::milliseconds silence)
    {
        m_server.Server().Get(path, [this, sent, silence](const httplib::Request&, httplib::Response& response) {
            // Counted under the fixed name "stall", whatever the path, and before any of the body
            // is sent. A test can wait for this count to know that the request has arrived.
            m_server.CountHit("stall");
            // Announces one byte more than the first write delivers. With sent = 2000 the length
            // is 2001, so the client has to keep waiting for the last byte and cannot take the
            // silence for the end.
            response.set_content_provider(sent + 1, "text/plain",
                [this, sent, silence](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // The provider is called again with the offset reached so far: 0 on the first
                    // call, then sent. This needs sent to be above zero, or the offset would stay
                    // at 0 and the pause would not be reached.
                    if (offset == 0)
                        return sink.write(std::string(sent, 's').data(), sent);
                    // Pause gives false when the server is going away; the provider then fails and
                    // the final byte is not sent.
                    return m_server.Pause(silence) && sink.write("z", 1);
                });
        });
    }
    // A body sent in pieces of pieceSize, pausing between them, without a length.
    void ServeStream(const std::string& path, std::size_t size, std::size_t pieceSize, std::chrono::milliseconds pause)
    {
        m_server.Server().Get(path, [this, size, pieceSize, pause](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain",
                [this, size, pieceSize, pause](std::size_t offset, httplib::DataSink& sink) {
                    // The offset counts the body bytes sent so far. Without a length, done() is
                    // what tells the client that the body is complete.
                    if (offset >= size) {
                        sink.done();
                        return true;
                    }
                    // The last piece is cut to what remains: 5000 bytes in pieces of 333 make 15
                    // full pieces (4995 bytes) and one of 5.
                    const std::string piece(std::min(pieceSize, size - offset), 'p');
                    return m_server.Pause(pause) && sink.write(piece.data(), piece.size());
                });
        });
    }

    // A transfer without a proxy of its own follows http_proxy, as the fallback test below shows.
    // These four keep the proxy settings of the machine from sending test requests elsewhere.
    ScopedEnvironment m_noHttpProxy { "http_proxy", nullptr };
    ScopedEnvironment m_noHttpProxyUpper { "HTTP_PROXY", nullptr };
    ScopedEnvironment m_noAllProxy { "ALL_PROXY", nullptr };
    ScopedEnvironment m_noAllProxyLower { "all_proxy", nullptr };
    RecordingDispatcher m_dispatcher;
    TemporaryFolder m_folder;
    const std::string m_target = m_folder.File("feed.xml");
    const std::u16string m_target16 = m_folder.File16("feed.xml");
    HttpTestServer m_server;
};

TEST_F(HttpDownloadTest, StoresOnlyTheDocumentAskedFor)
{
    // The stored text is what the target must hold afterwards: the new body on success, the
    // earlier file on a refusal.
    struct Case {
        const char* what;
        std::string url;   // a path of the test server, or a whole URL
        BOOL skipHeaders;
        BOOL expected;
        std::string stored;
    };
    m_server.Serve("/feed", "<rss/>");
    m_server.Serve("/empty", "");
    m_server.Serve("/missing", "<html>404</html>", 404);
    m_server.Serve("/broken", "<html>500</html>", 500);
    m_server.Serve("/portal", "<html>sign in first</html>", 511);
    m_server.Serve("/no-content", "", 204);
    m_server.Redirect("/moved", "/feed", 301);
    m_server.Start();
    // The 204 is the one answer here whose result depends on the header switch: refused when
    // headers are checked, stored as an empty file when skipped. Error statuses are refused even
    // with headers skipped. The ftp address names the running server and an existing path, so its
    // scheme is what gets it refused, not a dead port.
    const Case cases[] = {
        { "an empty 200", "/empty", TRUE, TRUE, "" },
        { "an empty 200, headers checked", "/empty", FALSE, TRUE, "" },
        { "a redirect", "/moved", TRUE, TRUE, "<rss/>" },
        { "https:// only in the query", "/feed?via=https://elsewhere", TRUE, TRUE, "<rss/>" },
        { "a 404 page", "/missing", TRUE, FALSE, kEarlierFile },
        { "a 404 page, headers checked", "/missing", FALSE, FALSE, kEarlierFile },
        { "a server error page", "/broken", TRUE, FALSE, kEarlierFile },
        { "a captive portal's page", "/portal", TRUE, FALSE, kEarlierFile },
        { "a 204, headers checked", "/no-content", FALSE, FALSE, kEarlierFile },
        { "a 204, headers skipped", "/no-content", TRUE, TRUE, "" },
        { "a file URL", "file://" + m_folder.File("other.xml"), TRUE, FALSE, kEarlierFile },
        { "an ftp URL", "ftp://127.0.0.1:" + std::to_string(m_server.Port()) + "/feed", TRUE, FALSE, kEarlierFile },
    };
    // Gives the file URL something real to read. Its text differs from the earlier file, so a copy
    // of it into the target would be noticed.
    WriteWholeFile(m_folder.File("other.xml"), "local");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A case that succeeded has replaced the target, so the earlier file is put back before
        // the next one.
        WriteWholeFile(m_target, kEarlierFile);
        SkipHttpHeaders = test.skipHeaders;
        const std::u16string url = test.url.starts_with("/") ? m_server.Url16(test.url) : FromUtf8(test.url);
        EXPECT_EQ(DownloadUrlToFile(url, m_target16, FALSE, u"", FALSE), test.expected);
        EXPECT_EQ(Target(), test.stored);
        // The folder check accepts the target alone, so the source of the file URL is taken away
        // for the check and written again for the next case.
        DeleteFile(m_folder.File16("other.xml"));
        EXPECT_TRUE(OnlyTheTargetIsLeft());
        WriteWholeFile(m_folder.File("other.xml"), "local");
    }
}

TEST_F(HttpDownloadTest, AStalledBodyFailsAfterTenSecondsOfSilence)
{
    // SetUp loads the standard limit, so this pins its value. The test then really waits about
    // that long, as the server goes silent after 2000 of 2001 bytes.
    ASSERT_EQ(DownloadReceiveTimeoutMs.load(), 10000) << "the silence limit every transfer gets";
    // The stall outlasts the test's patience: only the silence limit can end the transfer.
    ServeStall("/stall", 2000, 2 * kEventWait);
    m_server.Start();
    EXPECT_FALSE(Download("/stall"));
    EXPECT_EQ(Target(), kEarlierFile);
    EXPECT_TRUE(OnlyTheTargetIsLeft());
}

TEST_F(HttpDownloadTest, TheSilenceLimitIsTheProcessWideSetting)
{
    // Silence longer than the standard ten seconds but shorter than the setting passes; a
    // stall past the setting fails.
    DownloadReceiveTimeoutMs = kEventWaitMilliseconds;
    // 11 seconds lie between the standard 10 and the raised setting, so this transfer passes only
    // if the setting is what counts.
    ServeStall("/pause", 2000, 11s);
    ServeStall("/stall", 2000, 2 * kEventWait);
    m_server.Start();
    EXPECT_TRUE(Download("/pause"));
    EXPECT_EQ(Target(), std::string(2000, 's') + "z");
    // The new value applies to the next transfer without any reset. The failed one leaves the file
    // stored from /pause, 2000 letters and the closing "z".
    DownloadReceiveTimeoutMs = 1000;
    EXPECT_FALSE(Download("/stall"));
    EXPECT_EQ(Target(), std::string(2000, 's') + "z");
}

TEST_F(HttpDownloadTest, ACancelInTheMiddleKeepsTheEarlierFile)
{
    // 64 pieces with a pause before each keep the transfer running long enough for the cancel to
    // fall in the middle.
    ServeStream("/long", 64 * 1024, 1024, 2ms);
    m_server.Start();
    DownloadProgressWindow = kProgressWindow;
    m_dispatcher.SetHandler([](const RecordingDispatcher::Message& message) {
        // 8192 is two chunks of 4096 and also eight pieces of 1024. The request is made from
        // within the progress message, so the count in that message has to be the last one
        // reported.
        if (message.lParam >= 8192)
            DownloadCancelRequested = TRUE;
        return LRESULT(0);
    });
    EXPECT_FALSE(Download("/long"));
    EXPECT_EQ(Target(), kEarlierFile);
    EXPECT_TRUE(OnlyTheTargetIsLeft());
    const std::vector<LPARAM> progress = ProgressValues();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 8192) << "the transfer ended after the chunk that saw the request";
    // The pointer to the file in progress must be cleared after a cancelled transfer too, not only
    // after a completed one.
    EXPECT_EQ(CurrentDownloadFile.load(), nullptr);
}

TEST_F(HttpDownloadTest, ProgressRisesByAtMostOneChunkToTheWholeBody)
{
    // With steps of at most 1000, the 10500 byte body needs at least eleven rises after the
    // opening 0. The stream arrives in pieces of 333, which do not line up with the chunk size.
    DownloadChunkSize = 1000;
    m_server.Serve("/feed", std::string(10500, 'f'));
    ServeStream("/stream", 5000, 333, 1ms);
    m_server.Start();
    DownloadProgressWindow = kProgressWindow;
    for (const auto& [path, size] : { std::pair { "/feed", 10500 }, std::pair { "/stream", 5000 } }) {
        SCOPED_TRACE(path);
        // Drops the messages of the previous path; its final count would otherwise stand before
        // the opening 0 of this one.
        m_dispatcher.Clear();
        ASSERT_TRUE(Download(path));
        const std::vector<LPARAM> progress = ProgressValues();
        // Needs two values at least, so that the opening 0 and the final size are separate
        // messages and the loop below has a pair to compare.
        ASSERT_GE(progress.size(), 2u);
        EXPECT_EQ(progress.front(), 0);
        EXPECT_EQ(progress.back(), size);
        for (std::size_t index = 1; index < progress.size(); ++index) {
            // Strictly greater: a count may not be reported twice, not even at the end of the
            // body.
            EXPECT_GT(progress[index], progress[index - 1]);
            EXPECT_LE(progress[index] - progress[index - 1], 1000);
        }
        // The byte count stays readable after the transfer has ended; it is not set back to 0.
        EXPECT_EQ(CurrentDownloadBytes.load(), size);
    }
    DownloadProgressWindow = 0;
    m_dispatcher.Clear();
    ASSERT_TRUE(Download("/feed"));
    EXPECT_TRUE(m_dispatcher.Messages().empty()) << "no progress window, no events";
}

TEST_F(HttpDownloadTest, AByteLimitStopsATransferThatGrowsPastIt)
{
    // The same size is sent once as a whole and once as 25 chunks of 4000 without a length, so the
    // limit has to hold for a body whose size is not known beforehand.
    m_server.Serve("/sized", std::string(100000, 'e'));
    ServeStream("/unsized", 100000, 4000, 0ms);
    m_server.Start();
    for (const char* path : { "/sized", "/unsized" }) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Download(path, FALSE, 50000));
        EXPECT_EQ(Target(), kEarlierFile);
        EXPECT_TRUE(OnlyTheTargetIsLeft());
        // A body of exactly the limit passes: the limit is the largest size allowed, not the first
        // one refused.
        EXPECT_TRUE(Download(path, FALSE, 100000));
        EXPECT_EQ(Target().size(), 100000u);
        WriteWholeFile(m_target, kEarlierFile);
    }
}

TEST_F(HttpDownloadTest, WithoutALimitOfItsOwnAnEndlessOrOversizedBodyStopsAtTheDocumentCap)
{
    // Sends 64 KB pieces for as long as anyone reads them.
    m_server.Server().Get("/endless", [this](const httplib::Request&, httplib::Response& response) {
        // done() is not called anywhere here, so the body ends only when the client stops reading
        // or the server shuts down.
        response.set_chunked_content_provider("application/rss+xml", [this](std::size_t, httplib::DataSink& sink) {
            static const std::string piece(64 * 1024, '<');
            if (!m_server.Pause(0ms))
                return false;   // the server is going away
            return sink.write(piece.data(), piece.size());
        });
    });
    // Announces one byte more than the cap; refused before the body is read.
    m_server.Server().Get("/oversized", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(kMaximumDocumentBytes + 1, "application/rss+xml",
            [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                // The length argument is what remains of the announced size, so the last piece is
                // cut to fit and no more than the announced bytes are sent.
                const std::string piece(std::min<std::size_t>(length, 64 * 1024), 'o');
                return sink.write(piece.data(), piece.size());
            });
    });
    m_server.Start();
    for (const char* path : { "/endless", "/oversized" }) {
        SCOPED_TRACE(path);
        // Leaves the limit argument out on purpose, so that the default applies; the fixture's
        // Download would pass kNoDownloadLimit.
        EXPECT_FALSE(DownloadUrlToFile(m_server.Url16(path), m_target16, FALSE, u"", FALSE));
        EXPECT_LE(static_cast<std::uint64_t>(CurrentDownloadBytes.load()), kMaximumDocumentBytes);
        EXPECT_EQ(Target(), kEarlierFile);
        EXPECT_TRUE(OnlyTheTargetIsLeft());
    }
}

TEST_F(HttpDownloadTest, EveryEnclosureNameOfAudioFilePathCanBeDownloaded)
{
    const std::string audioFolder = m_folder.File("rssAudio");
    SetAudioFolder(FromUtf8(audioFolder));
    // The item's folder is made before the transfers, which then write into an existing directory.
    ASSERT_TRUE(CreateDirectories(FromUtf8(audioFolder + "/News")));
    const std::string body = "ID3 enclosure bytes";
    // Lengths are chosen around what a file name can hold. The second name has 250 bytes and item
    // number 42 adds 3. The third has 245 and gets the number twice, which makes 251. The last has
    // 404 and has to be shortened.
    const std::string names[] = {
        "show.mp3",
        std::string(246, 'e') + ".mp3",                  // 253 bytes once the item number is added
        std::string(120, 'd') + "." + std::string(120, 'd') + ".mp3",   // two dots, each given the number
        std::string(400, 'l') + ".mp3",                  // longer than a file name may be at all
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        m_server.Serve("/" + name, body, 200, "audio/mpeg");
    }
    m_server.Start();
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const std::u16string url = m_server.Url16("/" + name);
        // The path comes from the function that names stored enclosures, so the test fails if that
        // function gives a name under which the transfer cannot create its file.
        const std::u16string target = AudioFilePath(url, u"News", 42);
        EXPECT_TRUE(DownloadUrlToFile(url, target, FALSE, u"", FALSE, 1024 * 1024));
        EXPECT_EQ(ReadWholeFile(ToUtf8(target)), body);
    }
    // One file per name also proves that the four paths differ: two names mapped to the same file
    // would make the count too small.
    EXPECT_EQ(ListDirectory(FromUtf8(audioFolder + "/News")).size(), std::size(names)) << "no temporary file stays";
    // The audio folder is process-wide and not among the values the fixture resets, so it is put
    // back here before the temporary folder disappears.
    SetAudioFolder(u"");
}

TEST_F(HttpDownloadTest, RefusesAServerWhoseCertificateDoesNotVerify)
{
    HttpTestServer secure(FixturePath("net/self-signed-cert.pem"), FixturePath("net/self-signed-key.pem"));
    // Checked before anything is served. Without a working certificate the download would fail for
    // the wrong reason and the test would pass without showing anything.
    if (!secure.IsValid())
        GTEST_SKIP() << "the HTTPS test server could not load its certificate";
    secure.Serve("/feed", "<rss/>");
    secure.Start();
    EXPECT_FALSE(DownloadUrlToFile(secure.Url16("/feed"), m_target16, FALSE, u"", FALSE));
    EXPECT_EQ(Target(), kEarlierFile);
}

TEST_F(HttpDownloadTest, FallsBackToDirectAccessOnlyOnCurrentPlatforms)
{
    m_server.Serve("/feed", "<rss/>");
    m_server.Start();
    const std::u16string deadProxy = u"127.0.0.1:" + IntegerToText(ClosedPort());

    // On this platform kind the dead proxy ends the transfer: no second attempt is made and no
    // preference is stored.
    PlatformKind = PlatformOther;
    EXPECT_FALSE(DownloadUrlToFile(m_server.Url16("/feed"), m_target16, TRUE, deadProxy, FALSE));
    EXPECT_FALSE(PreferDirectAccess.load());

    PlatformKind = PlatformVersion4OrLater;
    // The same call now succeeds, because after the proxy fails the server is asked directly. That
    // success sets PreferDirectAccess, which the steps below build on.
    EXPECT_TRUE(DownloadUrlToFile(m_server.Url16("/feed"), m_target16, TRUE, deadProxy, FALSE));
    EXPECT_EQ(Target(), "<rss/>");
    EXPECT_TRUE(PreferDirectAccess.load());

    // With the preference set the preconfigured proxy is not asked at all, until a reset.
    HttpTestServer proxy;
    // Answers any path with a text of its own, so the stored content tells which way a request
    // went.
    proxy.Server().Get("(.*)", [&](const httplib::Request&, httplib::Response& response) {
        proxy.CountHit("any");
        response.set_content("from the proxy", "text/plain");
    });
    proxy.Start();
    // Replaces the cleared http_proxy until the end of the test body. As a local it is undone
    // before the fixture's own environment members are.
    ScopedEnvironment environmentProxy("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str());
    EXPECT_TRUE(Download("/feed"));
    EXPECT_EQ(Target(), "<rss/>");
    EXPECT_EQ(proxy.Hits("any"), 0);
    ResetPreferDirectAccess();
    EXPECT_TRUE(Download("/feed"));
    EXPECT_EQ(Target(), "from the proxy");

    // The proxy of the run goes first, whatever the preference.
    PreferDirectAccess = TRUE;
    // The target already holds the proxy's text from the step before; without this the check below
    // could pass on the old content.
    WriteWholeFile(m_target, kEarlierFile);
    EXPECT_TRUE(DownloadUrlToFile(m_server.Url16("/feed"), m_target16, TRUE,
        u"127.0.0.1:" + IntegerToText(proxy.Port()), FALSE));
    EXPECT_EQ(Target(), "from the proxy");
}

TEST_F(HttpDownloadTest, AKeptInternetHandleServesTheNextTransfers)
{
    m_server.Serve("/feed", "<rss/>");
    m_server.Start();
    KeepInternetHandle = TRUE;
    ASSERT_TRUE(Download("/feed"));
    // Kept to compare with: the second transfer must use this very handle and not open another.
    const HINTERNET kept = CachedInternetHandle;
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(Download("/feed"));
    EXPECT_EQ(CachedInternetHandle.load(), kept);

    // Rules out the second, direct attempt that the other platform kind makes, so the failed
    // request stands as the final result.
    PlatformKind = PlatformOther;
    const std::u16string dead = u"http://127.0.0.1:" + IntegerToText(ClosedPort()) + u"/feed";
    EXPECT_FALSE(DownloadUrlToFile(dead, m_target16, FALSE, u"", FALSE));
    EXPECT_EQ(CachedInternetHandle.load(), nullptr) << "a handle whose request failed is not kept";

    ASSERT_TRUE(Download("/feed"));
    // Compared with null and not with the earlier handle, because a new handle may get the same
    // value as a closed one.
    EXPECT_NE(CachedInternetHandle.load(), nullptr);
    CloseCachedInternetHandle();
    EXPECT_EQ(CachedInternetHandle.load(), nullptr);
}

TEST_F(HttpDownloadTest, OneTransferAtATimeAndAStopEndsAWaitingOne)
{
    // Left alone, the stalled transfer would end well with its last byte: only the stop can
    // make it fail.
    DownloadReceiveTimeoutMs = kEventWaitMilliseconds;
    ServeStall("/stall", 100, 15s);
    m_server.Serve("/feed", "<rss/>");
    m_server.Start();
    // Starts as TRUE so that only a real failure can turn it. The thread writes it and the test
    // reads it after join, so the two do not race.
    BOOL stalledResult = TRUE;
    std::thread stalled([&] { stalledResult = Download("/stall"); });
    // Waits until the request has reached the server. The short sleep after it gives the client
    // time to receive the first 100 bytes and settle into waiting.
    while (m_server.Hits("stall") == 0)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(50ms);

    // Refused while the first transfer runs, and before any request goes out, as the hit count
    // shows. That second.xml was not created is covered by the folder check at the end.
    EXPECT_FALSE(DownloadUrlToFile(m_server.Url16("/feed"), m_folder.File16("second.xml"), FALSE, u"", FALSE));
    EXPECT_EQ(m_server.Hits("/feed"), 0);

    DownloadCancelRequested = TRUE;
    stalled.join();
    EXPECT_FALSE(stalledResult) << "the stop did not end the waiting transfer";
    EXPECT_EQ(Target(), kEarlierFile);
    EXPECT_TRUE(OnlyTheTargetIsLeft());
}

TEST_F(HttpDownloadTest, FollowsOneMetaRefreshHop)
{
    // The page writes Next.XML while the server has /dir/next.xml, so the hop relies on the target
    // being asked for in lower case. Being relative, it is resolved against /dir/.
    m_server.Serve("/dir/page.htm",
        "<html><head><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=Next.XML\"></head></html>");
    // The second page carries a refresh of its own. Storing it as it stands, without a request for
    // /third.xml, shows that the hop is not repeated.
    m_server.Serve("/dir/next.xml",
        "<html><meta http-equiv=refresh content='0;url=/third.xml'>second</html>");
    m_server.Serve("/third.xml", "third");
    m_server.Serve("/rooted.htm", "<meta http-equiv='refresh' content=\"1;url=/third.xml\">");
    m_server.Start();

    ASSERT_TRUE(Download("/dir/page.htm", TRUE));
    EXPECT_EQ(Target(), "<html><meta http-equiv=refresh content='0;url=/third.xml'>second</html>");
    EXPECT_EQ(m_server.Hits("/third.xml"), 0) << "only one hop";

    ASSERT_TRUE(Download("/rooted.htm", TRUE));
    EXPECT_EQ(Target(), "third");
    ASSERT_TRUE(Download("/dir/page.htm", FALSE));
    // The page is stored byte for byte, so the capital R is still there even though the target of
    // a hop is lowercased.
    EXPECT_NE(Target().find("Refresh"), std::string::npos) << "no meta refresh asked for";
}

TEST(MetaRefresh, FindsTheTargetOfThePage)
{
    struct Case {
        const char16_t* page;
        std::optional<std::u16string> target;
    };
    const std::u16string host = u"feeds.example:8080";
    const std::u16string finalUrl = u"http://feeds.example:8080/a/b/page.htm";
    // A rooted target goes behind the host with its port, and a relative one replaces the last
    // part of the final address. Spaces around the target are dropped. A value that is not quoted,
    // or whose quote is not closed, gives no target. In the last row a double quote ends the later
    // url= text; in the row with the link none does.
    const Case cases[] = {
        { u"<meta http-equiv=\"refresh\" content=\"0; url=http://other/x.xml\">", u"http://other/x.xml" },
        { u"<meta http-equiv='refresh' content='5;url= /root.xml '>", u"http://feeds.example:8080/root.xml" },
        { u"<meta http-equiv=refresh content=\"0;url=next.xml\">", u"http://feeds.example:8080/a/b/next.xml" },
        { u"<meta name=x content=\"0;url=next.xml\">", std::nullopt },
        { u"<meta http-equiv=refresh content=\"5\"><a href='x'>url=no.xml</a>", std::nullopt },
        { u"<meta http-equiv=refresh content=\"0;url=never closed", std::nullopt },
        { u"<meta http-equiv=refresh content=0;url=bare.xml>", std::nullopt },
        // A content in double quotes and a later unrelated "url=": the refresh form stands elsewhere.
        { u"<meta name=a content=\"x\"> url=later.xml\" <meta http-equiv=\"refresh\">", u"http://feeds.example:8080/a/b/later.xml" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(ToUtf8(test.page));
        EXPECT_EQ(FindMetaRefreshTarget(test.page, host, finalUrl), test.target);
    }
    // A final address without any slash has no last part to replace, so the target is added after
    // it with a slash.
    EXPECT_EQ(FindMetaRefreshTarget(u"<meta http-equiv=refresh content='0;url=x'>", host, u"nopath"), u"nopath/x");
}

TEST_F(HttpDownloadTest, AnAsynchronousDownloadPostsItsResult)
{
    m_server.Serve("/feed", "<rss/>");
    m_server.Serve("/missing", "gone", 404);
    m_server.Start();
    // Joined before the next one starts, because a second transfer is refused while one is
    // running.
    DownloadUrlToFileAsync(m_server.Url16("/feed"), m_target16, kProgressWindow).join();
    EXPECT_EQ(Target(), "<rss/>");
    DownloadUrlToFileAsync(m_server.Url16("/missing"), m_target16, kProgressWindow).join();
    EXPECT_EQ(Target(), "<rss/>");
    const auto messages = m_dispatcher.Messages();
    // Exactly two: DownloadProgressWindow is still 0, so no progress messages mix with the
    // results. It is an assertion because the loop indexes both entries.
    ASSERT_EQ(messages.size(), 2u);
    for (std::size_t index = 0; index < 2; ++index) {
        EXPECT_TRUE(messages[index].posted);
        EXPECT_EQ(messages[index].message, WM_USER_DOWNLOAD_DONE);
        // wParam carries the outcome: 1 for the stored feed, 0 for the 404, after which the
        // earlier file is still in place.
        EXPECT_EQ(messages[index].wParam, index == 0 ? 1u : 0u);
    }
}

TEST(DownloadSettings, AreReadFromTheRegistryWithinLimits)
{
    TemporaryDeviceFolder device;
    struct Case {
        int connectionTimeout;   // -1: not written
        int downloadBuffer;
        int skipHeaders;
        int expectedTimeoutMs;
        int expectedChunk;
        BOOL expectedSkip;
    };
    // Timeouts are stored in seconds and the buffer in KB: 10 becomes 10000 ms and 8 becomes 8192
    // bytes. A buffer of 0 gives the default 4096, and 100 is cut to 32768. Any number but 0
    // switches header skipping on. The row with nothing written must come first, since the others
    // leave their values in the same store.
    const Case cases[] = {
        { -1, -1, -1, 5000, 4096, TRUE },
        { 10, 8, 0, 10000, 8192, FALSE },
        { 2, 0, 1, 2000, 4096, TRUE },
        { 5, 100, 2, 5000, 32768, TRUE },
    };
    CSettingsStore settings;
    settings.Open(u"Orrinvale", u"Lumenfeed");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.expectedTimeoutMs);
        const auto write = [&](const char16_t* name, int value) {
            if (value >= 0)
                settings.SetInt(u"Special", name, value);
        };
        write(u"ConnectionTimeout", test.connectionTimeout);
        write(u"DownloadBuffer", test.downloadBuffer);
        write(u"DownloadSkipHeaders", test.skipHeaders);
        LoadDownloadSettings(settings);
        EXPECT_EQ(DownloadConnectTimeoutMs.load(), test.expectedTimeoutMs);
        EXPECT_EQ(DownloadChunkSize.load(), test.expectedChunk);
        EXPECT_EQ(SkipHttpHeaders.load(), test.expectedSkip);
    }
    // This test has no fixture to clean up after it, so it restores the global values itself.
    ResetDownloadValues();
}

} // namespace
