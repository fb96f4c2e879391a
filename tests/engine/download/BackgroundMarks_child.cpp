// A second program that runs downloads on the same database and registry, driven line by line:
//   open DBPATH WEBDATA  -> the OpenDatabase result
//   run FEED             -> "started N" with the StartBackgroundDownload result; later, from
//                           the worker, "transferring" at the first bytes of the run and
//                           "finished R" with the lParam of event 4
//   flicker N            -> "stuck K": N runs that only mark their start and end as a run
//                           does, each followed by a read of the mark; K of those reads found
//                           a stop request (2) that came after the run had ended
// The program ends at the end of its input, after its run has ended.

#include "engine/download/BackgroundDownloader.h"
#include "engine/system/SettingsStore.h"
#include "engine/system/TimeHelpers.h"
#include "engine/model/HeadlineModel.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

namespace {

constexpr HWND kOwner = 0x77;
std::mutex g_outputMutex;

void Say(const std::string& line)
{
    std::lock_guard lock(g_outputMutex);
    std::cout << line << std::endl;
}

} // namespace

int main()
{
    RecordingDispatcher dispatcher;
    dispatcher.AddWindow(kOwner);
    std::atomic<bool> transferring { false };
    dispatcher.SetHandler([&transferring](const RecordingDispatcher::Message& message) -> LRESULT {
        if (message.wParam == DownloadEventChunk && message.lParam > 0 && !transferring.exchange(true))
            Say("transferring");
        if (message.wParam == DownloadEventRunFinished)
            Say("finished " + std::to_string(message.lParam));
        return 0;
    });
    SetMessageDispatcher(&dispatcher);
    auto model = std::make_unique<CHeadlineModel>();
    g_pHeadlineModel = model.get();
    auto downloader = std::make_unique<CBackgroundDownloader>();
    downloader->notifyWindow = kOwner;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "open") {
            std::string path;
            std::string webData;
            words >> path >> webData;
            SetWebDataFile(FromUtf8(webData));
            Say(std::to_string(static_cast<int>(model->Database().OpenDatabase(FromUtf8(path), false))));
        } else if (command == "run") {
            DWORD feedId = 0;
            words >> feedId;
            downloader->LoadSettings();
            downloader->QueueAllFeeds(feedId);
            Say("started " + std::to_string(downloader->StartBackgroundDownload()));
        } else if (command == "flicker") {
            int runs = 0;
            words >> runs;
            CSettingsStore settings;
            settings.Open(u"Orrinvale", u"Lumenfeed");
            int stuck = 0;
            for (int run = 0; run < runs; ++run) {
                settings.SetInt(u"AutoReload", u"BackgroundStatus", 1);
                settings.SetString(u"AutoReload", u"BackgroundStarted", IntegerToText(NowSeconds()));
                settings.SetInt(u"AutoReload", u"BackgroundStatus", 0);
                if (settings.GetInt(u"AutoReload", u"BackgroundStatus", 0) == 2)
                    ++stuck;
            }
            Say("stuck " + std::to_string(stuck));
        } else {
            Say("unknown");
        }
    }
    downloader.reset();
    g_pHeadlineModel = nullptr;
    model.reset();
    SetMessageDispatcher(nullptr);
    return 0;
}
