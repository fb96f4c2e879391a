#pragma once
// The plug-in library: its application object, its process-wide values and its entry points.
// Two hosts load it: the Today screen (TodayItemEntry) and the tab host (the fn... exports).

#include "engine/system/SettingsStore.h"
#include "platform/core/Module.h"
#include "platform/core/Types.h"
#include "platform/ui/Gdi.h"

#include <memory>
#include <string>

class CHeadlineModel;
class TodayItem;

// fnAlphaBlend of the tab host's drawing library: blends bitmap through mask over the
// background at (x, y) of the memory context.
using AlphaBlendFunction = BOOL (*)(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, int bitmapWidth,
    int bitmapHeight, HBITMAP mask);

extern CSettingsStore theSettings;
extern std::u16string InstallFolder;
// Owned by the application object; nullptr outside its life.
extern TodayItem* theTodayItem;
extern BOOL TabMode;
extern BOOL CriticalStartFlag;
extern BOOL ItemSelected;
extern int ItemScale;
extern AlphaBlendFunction AlphaBlendProc;
// The library's own instance handle.
extern HINSTANCE TodayInstance;

class TodayPluginApp final {
public:
    TodayPluginApp();
    ~TodayPluginApp();
    BOOL InitInstance();
    int ExitInstance();

private:
    // The process's objects; the globals theTodayItem and g_pHeadlineModel only point at them.
    std::unique_ptr<CHeadlineModel> m_headlineModel;
    std::unique_ptr<TodayItem> m_todayItem;
};
