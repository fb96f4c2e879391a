// Showing hostile item bodies in the HTML viewer: deeply nested unclosed blocks and tables,
// and one line of many images. Each run hands the page to a real viewer window (off-screen
// platform) and waits until the window's thread has laid it out.
//
// Run: QT_QPA_PLATFORM=offscreen build/bin/HtmlViewer_bench --benchmark_min_time=1x

#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Windows.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::u16string NestedBlocks(int levels)
{
    std::u16string body;
    for (int level = 0; level < levels; ++level)
        body += u"<div><table><tr><td>";
    return body + u"deepest";
}

std::u16string ImageLine(int images)
{
    std::u16string body;
    for (int image = 0; image < images; ++image)
        body += u"<img src='http://example.org/i.png'>";
    return body;
}

std::u16string Page(const std::u16string& body)
{
    return u"<html><head></head><body bgcolor='#FFFFFF' text='#000000' link='#0000FF'>" + body + u"</body></html>";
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

void ShowPage(benchmark::State& state, const std::u16string& page)
{
    Viewer viewer;
    for (auto _ : state)
        viewer.Show(page);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(page.size()));
}

void NestedUnclosedBlocks(benchmark::State& state)
{
    ShowPage(state, Page(NestedBlocks(int(state.range(0)))));
}

void OneLineOfImages(benchmark::State& state)
{
    ShowPage(state, Page(ImageLine(int(state.range(0)))));
}

} // namespace

BENCHMARK(NestedUnclosedBlocks)->Arg(8)->Arg(12)->Arg(16)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(OneLineOfImages)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
