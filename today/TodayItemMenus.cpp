// The item's three popup menus: the main menu, the views menu and the item menu. Each is
// built when it is shown and destroyed when a command comes or the item goes.

#include "today/TodayItem.h"

#include "engine/model/HeadlineModel.h"
#include "today/TodayPlugin.h"

namespace {

// The distance from the left of the strip before ItemScale: with a scale of 2 the views menu opens
// 80 pixels in.
constexpr int kTabViewsMenuX = 40;

} // namespace

// --- Menus ---------------------------------------------------------------------------------------------

POINT TodayItem::PenPosition() const
{
    // The position belongs to the message being handled and is in screen coordinates. Each half is
    // cast to a signed 16-bit value first, so that 0xFFF0 gives -16 and not 65520.
    const DWORD position = GetMessagePos();
    return POINT { LONG(std::int16_t(LOWORD(position))), LONG(std::int16_t(HIWORD(position))) };
}

void TodayItem::TrackMenu(HMENU menu, POINT at)
{
    // TPM_RETURNCMD makes the call wait and return the chosen identifier instead of posting it. A
    // menu closed without a choice gives 0, which goes to OnCommand as well.
    const UINT command = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, at.x, at.y, 0,
        itemWindow, nullptr);
    OnCommand(command);
}

void TodayItem::AppendViewsList(HMENU menu)
{
    // The map leads from a menu command back to the view's identifier. It is emptied first, so
    // commands of an earlier list cannot point to views that have since changed.
    m_viewMenuIds.clear();
    AppendMenu(menu, MF_STRING | (feedListMode ? MF_CHECKED : 0), CommandFeedListMode, u"Feed List Mode");
    AppendMenu(menu, MF_SEPARATOR, 0);
    const auto& views = g_pHeadlineModel->Views();
    auto appendView = [&](std::size_t i) {
        // The command comes from the place in the view list, not in the menu, so the two passes
        // below cannot give the same command twice.
        const UINT id = CommandFirstView + UINT(i);
        m_viewMenuIds[id] = views[i]->ViewID;
        const bool current = !feedListMode && int(i) == viewIndex;
        AppendMenu(menu, MF_STRING | (current ? MF_CHECKED : 0), id, views[i]->Label);
    };
    // Views 1 and 2 come first, then a separator, then those above 5. A view numbered 3, 4 or 5 is
    // not listed, so the menu's order and count can differ from the model's.
    for (std::size_t i = 0; i < views.size(); ++i)
        if (views[i]->ViewID == 1 || views[i]->ViewID == 2)
            appendView(i);
    AppendMenu(menu, MF_SEPARATOR, 0);
    for (std::size_t i = 0; i < views.size(); ++i)
        if (views[i]->ViewID > 5)
            appendView(i);
}

// Where a menu opens: at the pen, or in tab mode under the strip, stripOffset from its left.
POINT TodayItem::MenuPosition(int stripOffset) const
{
    if (!TabMode || !stripWindow)
        return PenPosition();
    RECT strip;
    GetWindowRect(stripWindow, &strip);
    return POINT { strip.left + stripOffset, strip.bottom };
}

void TodayItem::DeleteMenus()
{
    // Called before each new menu is built, so at most one of the three exists at a time.
    mainMenu.reset();
    viewsMenu.reset();
    itemMenu.reset();
}

void TodayItem::ShowMainMenu()
{
    if (CriticalStartFlag)
        return;
    DeleteMenus();
    mainMenu.reset(CreatePopupMenu());
    HMENU menu = mainMenu.get();
    const POINT at = MenuPosition(0);
    // During a run cancelling is the only entry, so no command can change the view or the settings
    // in the middle of it.
    if (runActive || downloading) {
        AppendMenu(menu, MF_STRING, CommandCancelDownloading, u"Cancel Downloading");
        TrackMenu(menu, at);
        return;
    }
    // With a storage warning the update and view entries are left out, while the settings and help
    // entries remain.
    if (!storageWarning) {
        AppendMenu(menu, MF_STRING, CommandUpdateAll, u"Update All Feeds");
        AppendMenu(menu, MF_STRING, CommandUpdateActive, u"Update Active Feed/View");
        AppendMenu(menu, MF_SEPARATOR, 0);
    }
    if (!storageWarning && !TabMode) {
        HMENU views = CreatePopupMenu();
        AppendViewsList(views);
        // Once appended, the submenu belongs to the main menu and is destroyed with it, so its
        // handle is not kept. In tab mode the views are reached through ShowViewsMenu instead.
        AppendMenu(menu, MF_POPUP, reinterpret_cast<std::uintptr_t>(views), u"Views");
        AppendMenu(menu, MF_SEPARATOR, 0);
    }
    AppendFontMenu(menu);
    AppendMenu(menu, MF_SEPARATOR, 0);
    AppendMenu(menu, MF_STRING | (listMode ? MF_CHECKED : 0), CommandListMode, u"Use List Mode");
    AppendMenu(menu, MF_STRING | (headlineMode ? MF_CHECKED : 0), CommandHeadlineMode, u"Use Headline Mode");
    AppendMenu(menu, MF_STRING, CommandSettings, u"Settings...");
    AppendMenu(menu, MF_STRING, CommandLaunch, u"Launch Lumenfeed...");
    AppendMenu(menu, MF_STRING, CommandHelp, u"Help");
    AppendMenu(menu, MF_SEPARATOR, 0);
    if (!storageWarning && !TabMode) {
        AppendMenu(menu, MF_STRING, CommandAbout, u"About");
        AppendMenu(menu, MF_SEPARATOR, 0);
    }
    AppendMenu(menu, MF_STRING, CommandCancel, u"Cancel");
    TrackMenu(menu, at);
}

// The "Font Size" submenu, which the main menu then owns.
void TodayItem::AppendFontMenu(HMENU menu)
{
    HMENU fonts = CreatePopupMenu();
    for (int i = 0; i < kMenuFontSizes; ++i) {
        const char16_t* name = kFontSizes[i].name;
        // The command is the first font command plus the index, so the order of kFontSizes and the
        // command numbers must be changed together.
        AppendMenu(fonts, MF_STRING | (fontSizeName == name ? MF_CHECKED : 0), CommandFontSmallest + UINT(i), name);
    }
    // Offered only on a real VGA screen drawn at scale 1. Its check mark goes by the point offset
    // of the chosen size, not by comparing the name as the loop above does.
    if (ItemScale == 1 && realVga) {
        const bool vga = FontPointOffset(fontSizeName) == kVgaPointOffset;
        AppendMenu(fonts, MF_STRING | (vga ? MF_CHECKED : 0), CommandFontVga, u"Real VGA - 16pt");
    }
    AppendMenu(menu, MF_POPUP, reinterpret_cast<std::uintptr_t>(fonts), u"Font Size");
}

void TodayItem::ShowViewsMenu()
{
    // Refused after a critical start or with a storage warning, because in both cases
    // LoadSettingsAndData returns before it loads any views.
    if (CriticalStartFlag || storageWarning)
        return;
    DeleteMenus();
    viewsMenu.reset(CreatePopupMenu());
    HMENU menu = viewsMenu.get();
    AppendViewsList(menu);
    AppendMenu(menu, MF_SEPARATOR, 0);
    AppendMenu(menu, MF_STRING, CommandCancel, u"Cancel");
    TrackMenu(menu, MenuPosition(kTabViewsMenuX * ItemScale));
}

void TodayItem::ShowItemMenu()
{
    if (CriticalStartFlag || storageWarning)
        return;
    HeadlineRecord* headline = CurrentHeadline(false);
    // The menu acts on one headline, so it needs a current one, and in list mode an item that is
    // open.
    if (!headline || (listMode && !itemOpen))
        return;
    DeleteMenus();
    itemMenu.reset(CreatePopupMenu());
    HMENU menu = itemMenu.get();
    // The entry offers the opposite of the present state: status 1 is unread and gives "Mark As
    // Read", any other value gives "Mark As Unread".
    const UINT markCommand = headline->Status == 1 ? CommandMarkRead : CommandMarkUnread;
    const std::u16string markText = headline->Status == 1 ? u"Mark As Read" : u"Mark As Unread";
    if (!listMode) {
        // While headlines rotate, only pausing is offered here. Marking appears once the item is
        // paused, when the headline no longer changes by itself.
        if (!paused) {
            AppendMenu(menu, MF_STRING, CommandPause, u"Pause");
        } else {
            AppendMenu(menu, MF_STRING, markCommand, markText);
            AppendMenu(menu, MF_SEPARATOR, 0);
            AppendMenu(menu, MF_STRING, CommandResume, u"Resume");
        }
    } else {
        AppendMenu(menu, MF_STRING, markCommand, markText);
        AppendMenu(menu, MF_SEPARATOR, 0);
        AppendMenu(menu, MF_STRING, CommandBackToList, u"Back to List");
    }
    AppendMenu(menu, MF_SEPARATOR, 0);
    AppendMenu(menu, MF_STRING, CommandPreviousItem, u"Previous Item");
    AppendMenu(menu, MF_STRING, CommandNextItem, u"Next Item");
    TrackMenu(menu, PenPosition());
}
