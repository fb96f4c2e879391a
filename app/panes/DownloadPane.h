#pragma once
// CDownloadPane: the pane in which the user watches a download run that the program started.
// It owns the program's background downloader, starts runs on it (all feeds, one feed, the
// feeds of a view, audio enclosures), turns its progress events into a growing list of rows
// (newest first) and a caption with the job count, cancels a run (politely, then forced),
// and at the end of a run marks the data as changed for the Today plug-in.

#include "app/panes/PaneHost.h"
#include "controls/CaptionBar.h"
#include "controls/PropertyTree.h"
#include "engine/download/BackgroundDownloader.h"
#include "platform/ui/Wnd.h"

#include <string>

inline constexpr char16_t kDownloadPaneTitle[] = u"RSSReload";

inline constexpr UINT kDownloadCaptionId = 2041;
inline constexpr UINT kDownloadListId = 2042;
inline constexpr COLORREF kDownloadCaptionColor = 0x006464;

// Command of the pane (Cancel of toolbar 143).
inline constexpr UINT ID_DOWNLOAD_CANCEL = 32781;

// Row icons (indexes into the list icons).
inline constexpr int kDownloadIconBusy = 0;
inline constexpr int kDownloadIconSucceeded = 1;
inline constexpr int kDownloadIconFailed = 2;

class CDownloadPane final : public CWnd {
public:
    explicit CDownloadPane(PaneHost& host);
    ~CDownloadPane() override;

    BOOL Create(HWND view, const RECT& rect);

    CPropertyTree m_list;
    CCaptionBar m_caption;
    BOOL m_audioChanged = FALSE;
    BOOL m_extendedChanged = FALSE;
    BOOL m_itemsChanged = FALSE;
    int m_jobCount = 0;
    int m_jobIndex = 0;
    BOOL m_running = FALSE;
    BOOL m_cancelRequested = FALSE;
    CPropertyItem* m_currentRow = nullptr;
    CBackgroundDownloader m_downloader;

    // Each TRUE when the run started; the view then shows this pane.
    BOOL BeginDownloadAll(DWORD feedId);
    BOOL BeginAudioDownload(DWORD feedId, DWORD feedItemId);
    BOOL BeginViewDownload(DWORD viewId);
    // WM_USER_DOWNLOAD_PROGRESS; always 1.
    LRESULT OnDownloadEvent(WPARAM code, LPARAM value);
    // The first press asks the run to stop after its job; the second ends it at once.
    BOOL CancelDownload();
    // The end of OnDownloadFinished's work that is the pane's: the built-in views that the last
    // run changed are rebuilt in one transaction. TRUE when the run changed anything.
    BOOL RebuildChangedViews();
    // The window is closing: a run still going on is ended at once and cleanly, and this
    // returns only when it is over.
    void StopForClose();
    // A D-pad hot key of the main view while this pane is shown: the key goes to the list.
    void OnDPadKey(int hotKeyId);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int OnCreate();
    void OnSize(int width, int height);
    void OnSetFocus();

    enum class RunKind { Feeds, Audio };
    template <typename Build>
    BOOL BeginRun(RunKind kind, Build build);
    void ReportAudioRejections();

    CPropertyItem* AddRow(const std::u16string& label, const std::u16string& status);
    void SetCurrentStatus(const std::u16string& status, int icon);
    void SetCaption(const std::u16string& title);

    void OnBusy();
    void OnRunStarted(LPARAM jobCount);
    void OnJobStarted();
    void OnChunk(LPARAM bytes);
    void OnJobDone(LPARAM result);
    void OnRunFinished(LPARAM reason);
    std::u16string CompletedStatus() const;

    PaneHost& m_host;
};
