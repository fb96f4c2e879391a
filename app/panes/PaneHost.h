#pragma once
// PaneHost: what a pane asks of the window that owns it. The main view implements it and
// hands itself to each pane it creates; a pane reaches the other panes and the frame only
// through it. A pane tested on its own gets a host that records what it was asked.

#include "app/DPadKeyScope.h"
#include "platform/core/Types.h"

// Pane window ids; the view's active pane is one of them (the item pane's, 2010, is
// kItemPaneId of app/panes/ItemPane.h).
inline constexpr int kFeedListPaneId = 2020;
inline constexpr int kDownloadPaneId = 2040;

// D-pad hot keys, registered for the view's window without a modifier; the host routes each
// to the shown pane.
inline constexpr int kHotKeyUp = 23000;
inline constexpr int kHotKeyDown = 23001;
inline constexpr int kHotKeyLeft = 23002;
inline constexpr int kHotKeyRight = 23003;
inline constexpr int kHotKeyReturn = 23004;

// The D-pad hot keys are the host's: a pane gives them up around its modal dialogs and menus
// with DPadKeysReleased.
class PaneHost : public DPadKeyOwner {
public:
    // Switching panes.
    virtual void ShowFeedListPane() = 0;
    virtual void ShowItemPane() = 0;
    // The item pane lists the feed's items and is shown.
    virtual void ShowFeedItems(DWORD feedId) = 0;

    // Refreshing the other panes after a change through the model.
    virtual void RefreshFeedListRow(DWORD feedId) = 0;
    virtual void RefillFeedListPane() = 0;
    virtual void ReloadItemPane() = 0;

    // Download runs, shown in the download pane.
    virtual void StartDownloadAll(DWORD feedId) = 0;
    virtual void StartAudioDownload(DWORD feedId, DWORD feedItemId) = 0;
    virtual void StartViewDownload(DWORD viewId) = 0;
    // The frame's command bar offers the Close button of a run that has ended.
    virtual void ShowDownloadEndedToolbar() = 0;

    virtual void RunFeedWizard() = 0;
};
