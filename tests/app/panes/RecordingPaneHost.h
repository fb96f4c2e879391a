#pragma once
// A pane's host for a pane tested on its own: it carries out nothing and records each request
// as a line ("ShowFeedListPane", "RefreshFeedListRow 77"), so a test sees what the pane asked.

#include "app/panes/PaneHost.h"
#include "platform/core/Strings.h"

#include <initializer_list>
#include <string>
#include <vector>

using PaneRequests = std::vector<std::u16string>;

class RecordingPaneHost final : public PaneHost {
public:
    PaneRequests requests;

    void RegisterDPadKeys() override { Record(u"RegisterDPadKeys"); }
    void UnregisterDPadKeys() override { Record(u"UnregisterDPadKeys"); }
    void ShowFeedListPane() override { Record(u"ShowFeedListPane"); }
    void ShowItemPane() override { Record(u"ShowItemPane"); }
    void ShowFeedItems(DWORD feedId) override { Record(u"ShowFeedItems", { feedId }); }
    void RefreshFeedListRow(DWORD feedId) override { Record(u"RefreshFeedListRow", { feedId }); }
    void RefillFeedListPane() override { Record(u"RefillFeedListPane"); }
    void ReloadItemPane() override { Record(u"ReloadItemPane"); }
    void StartDownloadAll(DWORD feedId) override { Record(u"StartDownloadAll", { feedId }); }
    void StartAudioDownload(DWORD feedId, DWORD feedItemId) override
    {
        Record(u"StartAudioDownload", { feedId, feedItemId });
    }
    void StartViewDownload(DWORD viewId) override { Record(u"StartViewDownload", { viewId }); }
    void ShowDownloadEndedToolbar() override { Record(u"ShowDownloadEndedToolbar"); }
    void RunFeedWizard() override { Record(u"RunFeedWizard"); }

    // The requests other than the D-pad's release and return around menus and dialogs.
    PaneRequests Routes() const
    {
        PaneRequests routes;
        for (const std::u16string& request : requests) {
            if (request.find(u"DPadKeys") == std::u16string::npos)
                routes.push_back(request);
        }
        return routes;
    }

private:
    void Record(const std::u16string& name, std::initializer_list<DWORD> ids = {})
    {
        std::u16string line = name;
        for (DWORD id : ids)
            line += u" " + IntegerToText(id);
        requests.push_back(line);
    }
};
