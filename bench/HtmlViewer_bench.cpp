// Showing hostile item bodies in the HTML viewer: every shape that once held the window's
// thread for seconds to minutes, and pages of 1 MB built to cost the most within the bounds.
// Each run hands the page to a real viewer window (off-screen platform) and waits until the
// window's thread has laid it out.
//
// Run: QT_QPA_PLATFORM=offscreen build/bin/HtmlViewer_bench --benchmark_min_time=1x

#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Windows.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::u16string Repeated(int count, std::u16string_view part)
{
    std::u16string text;
    text.reserve(std::size_t(count) * part.size());
    for (int index = 0; index < count; ++index)
        text += part;
    return text;
}

// Repeats the part until the page holds about a megabyte of it.
std::u16string Megabyte(std::u16string_view part)
{
    return Repeated(int((1 << 20) / part.size()), part);
}

std::u16string Page(const std::u16string& body)
{
    return u"<html><head></head><body bgcolor='#FFFFFF' text='#000000' link='#0000FF'>" + body + u" last</body></html>";
}

class Viewer final {
public:
    Viewer()
    {
        InitHTMLControl();
        m_window = CreateWindowEx(0, WC_HTML, u"VC_DETAILS", WS_VISIBLE, 0, 0, 240, 320, 0, 0);
    }
    ~Viewer() { DestroyWindow(m_window); }

    void Show(const std::u16string& page)
    {
        SetWindowText(m_window, u"");
        SendMessage(m_window, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(page.c_str()));
        SendMessage(m_window, DTM_ENDOFSOURCE, 0, 0);
        PumpMessages();
    }

private:
    HWND m_window = 0;
};

void ShowPage(benchmark::State& state, const std::u16string& body)
{
    const std::u16string page = Page(body);
    Viewer viewer;
    for (auto _ : state)
        viewer.Show(page);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(page.size()));
}

void SpacedNestedTables(benchmark::State& state)
{
    ShowPage(state, Repeated(int(state.range(0)), u"< div>< table>< tr>< td>w "));
}

void UnspacedNestedTables(benchmark::State& state)
{
    ShowPage(state, Repeated(int(state.range(0)), u"<div><table><tr><td>w "));
}

void SpacedImages(benchmark::State& state)
{
    ShowPage(state, Repeated(int(state.range(0)), u"< img src=http://example.org/i.png>"));
}

void UnclosedBold(benchmark::State& state)
{
    ShowPage(state, Repeated(int(state.range(0)), u"<b>w "));
}

void UnclosedSpan(benchmark::State& state)
{
    ShowPage(state, Repeated(int(state.range(0)), u"<span>w "));
}

void UnclosedFont(benchmark::State& state)
{
    ShowPage(state, Repeated(int(state.range(0)), u"<font color=red>w "));
}

void NestedClosedBold(benchmark::State& state)
{
    const int levels = int(state.range(0));
    ShowPage(state, Repeated(levels, u"<b>") + u"w" + Repeated(levels, u"</b>"));
}

void NestedLinks(benchmark::State& state)
{
    const int levels = int(state.range(0));
    ShowPage(state, Repeated(levels, u"<a href='http://example.org/'>w ") + Repeated(levels, u"</a>"));
}

void OneLongList(benchmark::State& state)
{
    ShowPage(state, u"<ul>" + Repeated(int(state.range(0)), u"<li>w") + u"</ul>");
}

// A megabyte of each shape that costs the most per byte once it is bounded.
void MegabytePage(benchmark::State& state)
{
    static const std::u16string_view kParts[] = {
        u"<b><i><u><span><font color=red>w ",
        u"<table><tr><td>w ",
        u"<td colspan=9999 rowspan=9999>w ",
        u"<ul><li>w<li>w ",
        u"<img src=x.png>",
        u"<p>w ",
        u"word ",
    };
    ShowPage(state, Megabyte(kParts[state.range(0)]));
}

} // namespace

BENCHMARK(SpacedNestedTables)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(UnspacedNestedTables)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SpacedImages)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(UnclosedBold)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(UnclosedSpan)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(UnclosedFont)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(NestedClosedBold)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(NestedLinks)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(OneLongList)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(MegabytePage)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- Pages of large images ---------------------------------------------------------------
// A page of 32 large PNGs fetched by the viewer itself from a loopback server: how much the
// process's resident memory peaks above where it stood, and the longest that leaving a page
// takes the window's thread while one of its images is being decoded (over 20 page changes).
//
// Run: QT_QPA_PLATFORM=offscreen build/bin/HtmlViewer_bench --benchmark_filter='LargeImages|WhileAnImage'

#include "platform/ui/Images.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ProcessMemory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

constexpr int kLargeImagesPerPage = 32;

std::string RedPng(int side)
{
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection32(side, side, &bits);
    std::fill_n(static_cast<std::uint32_t*>(bits), std::size_t(side) * std::size_t(side), 0x00FF0000u);
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("HtmlViewer_bench_" + std::to_string(side) + ".png");
    SaveBitmapToFile(bitmap, path.u16string());
    DeleteObject(bitmap);
    std::ifstream file(path, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return png;
}

// A viewer inside a parent that leaves every image to it, and a server of one large PNG.
class ImagePages final {
public:
    // Each image is answered after the delay, so they reach the viewer about that far apart.
    explicit ImagePages(int side, std::chrono::milliseconds delay = {})
    {
        InitHTMLControl();
        WNDCLASS parentClass;
        parentClass.lpfnWndProc = DefWindowProc;
        parentClass.lpszClassName = u"HtmlViewerBenchParent";
        RegisterClass(parentClass);
        m_parent = CreateWindowEx(0, parentClass.lpszClassName, u"Images", WS_VISIBLE, 0, 0, 240, 320, 0, 0);
        m_viewer = CreateWindowEx(0, WC_HTML, u"VC_DETAILS", WS_CHILD | WS_VISIBLE, 0, 0, 240, 320, m_parent, 1);
        m_server.Server().Get("/large.png", [this, png = RedPng(side), delay](const httplib::Request&, httplib::Response& response) {
            m_server.Pause(delay);
            response.set_content(png, "image/png");
        });
        m_server.Start();
    }
    ~ImagePages() { DestroyWindow(m_parent); }

    HWND Viewer() const { return m_viewer; }

    // The page numbered page, the text before its images: they are at addresses of their own.
    void Show(int page, const std::u16string& text = {})
    {
        std::u16string body = u"<html><body>" + text;
        for (int image = 0; image < kLargeImagesPerPage; ++image)
            body += u"<img src='" + m_server.Url16("/large.png?page=" + std::to_string(page) + "&n=" + std::to_string(image)) + u"'>";
        body += u"</body></html>";
        SetWindowText(m_viewer, u"");
        SendMessage(m_viewer, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(body.c_str()));
        SendMessage(m_viewer, DTM_ENDOFSOURCE, 0, 0);
    }

private:
    HttpTestServer m_server;
    HWND m_parent = 0;
    HWND m_viewer = 0;
};

void PageOfLargeImages(benchmark::State& state)
{
    ImagePages pages(int(state.range(0)));
    long growthKilobytes = 0;
    int page = 0;
    for (auto _ : state) {
        const ResidentGrowth growth;
        pages.Show(++page);
        PumpMessagesUntil([&] {
            const HtmlImageProgress progress = GetHtmlImageProgress(pages.Viewer());
            return progress.settled == progress.fetched && progress.shown == progress.decoded;
        }, 600000);
        growthKilobytes = std::max(growthKilobytes, growth.Kilobytes());
    }
    state.counters["grown_MB"] = double(growthKilobytes) / 1024.0;
    state.counters["decoded"] = double(GetHtmlImageProgress(pages.Viewer()).decoded);
}

void PageChangeWhileAnImageDecodes(benchmark::State& state)
{
    constexpr int kPageChanges = 20;
    ImagePages pages(int(state.range(0)));
    std::atomic<int> decodes { 0 };
    SetHtmlImageDecodeHook([&](SIZE, SIZE) { ++decodes; });
    double worstMilliseconds = 0;
    for (auto _ : state) {
        for (int change = 0; change < kPageChanges; ++change) {
            const int before = decodes;
            pages.Show(change);
            PumpMessagesUntil([&] { return decodes > before; }, 600000);
            const auto start = std::chrono::steady_clock::now();
            SetWindowText(pages.Viewer(), u"");
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            worstMilliseconds = std::max(worstMilliseconds, took.count());
        }
    }
    SetHtmlImageDecodeHook(nullptr);
    state.counters["worst_change_ms"] = worstMilliseconds;
}

} // namespace

BENCHMARK(PageOfLargeImages)->Arg(5000)->Arg(4096)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PageChangeWhileAnImageDecodes)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- Images trickling in --------------------------------------------------------------------
// A page of text and 32 small images that the server answers each this many milliseconds after
// it is asked, so they arrive that far apart: how many times the page is laid out until it
// shows them all, and the CPU time the window's thread spends meanwhile (page_cpu_ms: of that,
// showing the page before its images).
//
// Run: QT_QPA_PLATFORM=offscreen build/bin/HtmlViewer_bench --benchmark_filter=ImagesTrickling

#include <ctime>

namespace {

constexpr int kTricklingImageSide = 16;
constexpr int kTricklingParagraphs = 1500;
constexpr UINT kTricklingLookTimer = 0x7A11;
constexpr UINT kTricklingLookMs = 20;

HWND g_tricklingViewer = 0;

void QuitWhenAllShown(HWND, UINT, UINT, DWORD)
{
    const HtmlImageProgress progress = GetHtmlImageProgress(g_tricklingViewer);
    if (progress.settled == progress.fetched && progress.shown == progress.decoded)
        PostQuitMessage(0);
}

double ThreadCpuMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

void ImagesTrickling(benchmark::State& state)
{
    ImagePages pages(kTricklingImageSide, std::chrono::milliseconds(state.range(0)));
    const std::u16string text = Repeated(kTricklingParagraphs,
        u"<p>Words of an item page, <b>some bold</b>, <i>some slanted</i>, and <a href='http://example.org/'>a link</a>.</p>");
    double pageMilliseconds = 0;
    double cpuMilliseconds = 0;
    int page = 0;
    for (auto _ : state) {
        const double start = ThreadCpuMilliseconds();
        pages.Show(++page, text);
        pageMilliseconds = ThreadCpuMilliseconds() - start;
        // The program's own loop, which sleeps between events (PumpMessagesUntil keeps the
        // thread busy), until a look now and then finds every image shown.
        g_tricklingViewer = pages.Viewer();
        SetTimer(pages.Viewer(), kTricklingLookTimer, kTricklingLookMs, QuitWhenAllShown);
        RunMessageLoop();
        KillTimer(pages.Viewer(), kTricklingLookTimer);
        cpuMilliseconds = ThreadCpuMilliseconds() - start;
    }
    const HtmlImageProgress progress = GetHtmlImageProgress(pages.Viewer());
    state.counters["layouts"] = double(progress.layouts);
    state.counters["shown"] = double(progress.shown);
    state.counters["cpu_ms"] = cpuMilliseconds;
    state.counters["page_cpu_ms"] = pageMilliseconds;
}

} // namespace

BENCHMARK(ImagesTrickling)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// --- Each dimension of the viewer's work ---------------------------------------------------
// Pages that cost the viewer along one dimension each: style rules and the elements they are
// matched against, the length of the text, slanted runs (our own pass after the layout) and
// tables whose spanning cells hold their columns. Wall and CPU time of the window's thread,
// and how far the process's resident size peaked above where it stood (grown_MB).
//
// Run: QT_QPA_PLATFORM=offscreen build/bin/HtmlViewer_bench --benchmark_filter='Dimension|ItemPage'

#include "app/panes/ItemPane.h"
#include "controls/HtmlContentView.h"
#include "engine/database/FeedDatabase.h"
#include "engine/model/HeadlineModel.h"
#include "engine/storage/Sqlite.h"
#include "platform/core/Strings.h"

#include <cstdlib>

namespace {

constexpr std::u16string_view kMatchingRule = u"z *{color:red}";   // every element's ancestors are walked
constexpr int kStyledDivs = 40;

void ShowPageMeasured(benchmark::State& state, const std::u16string& body)
{
    const std::u16string page = Page(body);
    Viewer viewer;
    long growthKilobytes = 0;
    for (auto _ : state) {
        const ResidentGrowth growth;
        viewer.Show(page);
        growthKilobytes = std::max(growthKilobytes, growth.Kilobytes());
    }
    state.counters["grown_MB"] = double(growthKilobytes) / 1024.0;
    state.counters["page_KB"] = double(page.size()) / 1024.0;
}

// Arguments: rules, spans (inside 40 nested divs).
void DimensionStyleRules(benchmark::State& state)
{
    const std::u16string spans = Repeated(int(state.range(1)), u"<span>w </span>");
    ShowPageMeasured(state, u"<style>" + Repeated(int(state.range(0)), kMatchingRule) + u"</style>"
            + Repeated(kStyledDivs, u"<div>") + spans + Repeated(kStyledDivs, u"</div>"));
}

// Argument: megabytes of plain words.
void DimensionTextLength(benchmark::State& state)
{
    ShowPageMeasured(state, Repeated(int((state.range(0) << 20) / 5), u"word "));
}

// Argument: slanted runs, each followed by a blank.
void DimensionSlantedRuns(benchmark::State& state)
{
    ShowPageMeasured(state, Repeated(int(state.range(0)), u"<i>x</i> "));
}

// Argument: megabytes. A first row of 2,000 cells spanning nine rows, then one row of plain
// cells up to the size.
void DimensionSpannedTable(benchmark::State& state)
{
    const std::u16string head = u"<table><tr>" + Repeated(2000, u"<td rowspan=9>") + u"<tr>";
    const std::size_t size = std::size_t(state.range(0)) << 20;
    ShowPageMeasured(state, head + Repeated(int((size - std::min(size, head.size())) / 4), u"<td>"));
}

} // namespace

BENCHMARK(DimensionStyleRules)->Args({ 36, 2000 })->Args({ 36, 7900 })->Args({ 16 * 1024 / 14, 2000 })
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DimensionTextLength)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DimensionSlantedRuns)->Arg(4000)->Arg(7900)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DimensionSpannedTable)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- An item body of many megabytes, from the database through the item pane ---------------
// The item's description stored as the feed update stores it (in chunks of kTextChunkLength),
// then shown by a real item pane over a real model and database, as a tap on its row does:
// the pane reads the description, makes the page and hands it to its view, which lays it out.
// CPU seconds of the whole process (cpu_s) and how far its resident size peaked above where it
// stood (grown_MB). The kinds: words, which the viewer lays out; one comment, which the bound
// empties, so that only the work on the way to the viewer counts; tabs, which the page makes
// eighteen characters each; links of 4,000 characters each.
//
// Run each row in a fresh process, e.g.
//   QT_QPA_PLATFORM=offscreen build/bin/HtmlViewer_bench --benchmark_filter='ItemPage.*/20/0/'

#include "controls/ScreenMetrics.h"
#include "app/AppGlobals.h"
#include "tests/app/panes/RecordingPaneHost.h"

#include <sys/resource.h>

namespace {

const std::string& BenchFolder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumenfeed-viewer-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        ::setenv("LUMENFEED_HOME", pattern.c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(BenchFolder(), ignored);
        });
        return pattern;
    }();
    return folder;
}

constexpr DWORD kFeedId = 7;
constexpr DWORD kItemId = 70;

enum class BodyKind { Words, Comment, Tabs, Links };

std::u16string Body(std::size_t characters, BodyKind kind)
{
    switch (kind) {
    case BodyKind::Words: return Repeated(int(characters / 5), u"word ");
    case BodyKind::Comment: return u"<!--" + Repeated(int(characters / 5), u"word ") + u"-->";
    case BodyKind::Tabs: return Repeated(int(characters), u"\t");
    case BodyKind::Links: break;
    }
    const std::u16string link = u"<a href='http://example.org/" + Repeated(4000, u"x") + u"'>w</a> ";
    return Repeated(int(characters / link.size()), link);
}

// A database holding one item whose description is the body, in chunks.
std::u16string DatabaseWithItemOf(int megabytes, BodyKind kind)
{
    const std::u16string path = FromUtf8(BenchFolder() + "/item-" + std::to_string(megabytes) + "-"
        + std::to_string(int(kind)) + ".rsdb");
    if (!CFeedDatabase::CreateDatabase(path, false, false))
        std::abort();
    SqliteDatabase database;
    if (!database.Open(path, false) || !database.BeginTransaction())
        std::abort();
    database.Exec(u"Insert Into Feeds(FeedID,Title,Status,MaxItems) Values(7,'Feed',2,50)");
    database.Exec(u"Insert Into FeedItems(FeedItemID,FeedID,GUID,Title,LinkUrl,LinkUrl2,Status,Keywords,ItemDate,"
                  u"DateEntered,HasDescription,HasExtended,HasAudio) Values(70,7,'g','Title','http://host/i','',1,'',"
                  u"800000000,800000000,1,0,0)");
    SqliteStatement chunk;
    if (!chunk.Prepare(u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(70,7,?,0,?)",
            &database))
        std::abort();
    const std::u16string body = Body(std::size_t(megabytes) << 20, kind);
    int order = 0;
    for (std::size_t at = 0; at < body.size(); at += kTextChunkLength) {
        chunk.BindInt(0, ++order);
        chunk.BindText(1, std::u16string_view(body).substr(at, kTextChunkLength));
        if (!chunk.Execute())
            std::abort();
    }
    if (!chunk.Finalize() || !database.CommitTransaction())
        std::abort();
    return path;
}

double ProcessCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Arguments: megabytes of the description, and its kind (BodyKind).
void ItemPageOfLargeBody(benchmark::State& state)
{
    const std::u16string path = DatabaseWithItemOf(int(state.range(0)), BodyKind(state.range(1)));
    theSettings.Open(u"Orrinvale", u"Lumenfeed");
    GdiSetScreenDpi(96, 96);
    InitScreenDpi();
    CreateFonts();
    g_pHeadlineModel = new CHeadlineModel;
    if (g_pHeadlineModel->Database().OpenDatabase(path, false) != OpenDatabaseResult::Opened
        || !g_pHeadlineModel->LoadViews() || !g_pHeadlineModel->LoadFeeds())
        std::abort();
    WNDCLASS parentClass;
    parentClass.lpfnWndProc = DefWindowProc;
    parentClass.lpszClassName = u"HtmlViewerBenchItemParent";
    RegisterClass(parentClass);
    const HWND parent = CreateWindowEx(0, parentClass.lpszClassName, u"Item", WS_VISIBLE, 0, 0, 240, 268, 0, 0);
    RecordingPaneHost host;
    long growthKilobytes = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        CItemPane pane(host);
        pane.Create(RECT { 0, 0, 240, 268 }, parent);
        pane.LoadFeedItems(kFeedId);
        PumpMessages();
        const ResidentGrowth growth;
        const double cpuBefore = ProcessCpuSeconds();
        pane.ShowItemDetail(kItemId);
        PumpMessages();
        cpuSeconds = ProcessCpuSeconds() - cpuBefore;
        growthKilobytes = std::max(growthKilobytes, growth.Kilobytes());
        state.counters["shown_KB"] = double(pane.GetHtmlView().GetShownPage().size()) / 1024.0;
    }
    DestroyWindow(parent);
    delete g_pHeadlineModel;
    g_pHeadlineModel = nullptr;
    DeleteFonts();
    theSettings.Close();
    state.counters["grown_MB"] = double(growthKilobytes) / 1024.0;
    state.counters["cpu_s"] = cpuSeconds;
}

} // namespace

// Words of 20 and 32 MB, one comment of 20 MB, tabs of 1, 5 and 20 MB, links of 30 MB.
BENCHMARK(ItemPageOfLargeBody)->Args({ 20, 0 })->Args({ 32, 0 })->Args({ 20, 1 })->Args({ 1, 2 })->Args({ 5, 2 })
    ->Args({ 20, 2 })->Args({ 30, 3 })->Unit(benchmark::kMillisecond)->Iterations(1);
