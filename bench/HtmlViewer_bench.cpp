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
