#pragma once
// The help pages that the reader, its dialogs and the Today plug-in open, by the file name
// each has in the install folder's "help" folder. Code opens a page only through this table,
// so the test that every page is shipped sees every page that code can open.

#include <array>
#include <cstddef>
#include <string_view>

enum class HelpPage : std::size_t {
    Main,             // the main menu's Help, the Today plug-in's Help
    FeedList,         // the feed-list pane's Information
    ItemList,         // the item pane's Information in list mode
    ItemDetail,       // the item pane's Information in detail mode
    About,
    Settings,
    Network,
    RssMapping,
    Search,           // the database search dialog
    FeedProperties,   // also the Feed Wizard's last step
    ItemProperties,
    ViewProperties,
    NewDatabase,      // the file chooser creating a database
    BackupDatabase,   // the file chooser saving a backup
    Count,
};

inline constexpr std::array<std::u16string_view, std::size_t(HelpPage::Count)> HelpPageNames {
    u"help.htm",
    u"fvInfo.htm",
    u"ivlInfo.htm",
    u"ivdInfo.htm",
    u"about.htm",
    u"settings.htm",
    u"network.htm",
    u"mapping.htm",
    u"search.htm",
    u"feedProp.htm",
    u"itemProp.htm",
    u"viewProp.htm",
    u"newDB.htm",
    u"backupDB.htm",
};

constexpr bool EveryHelpPageNamed()
{
    for (std::u16string_view name : HelpPageNames) {
        if (name.empty())
            return false;
    }
    return true;
}
static_assert(EveryHelpPageNamed(), "a help page was added to the enumeration without its file name");

constexpr std::u16string_view HelpPageName(HelpPage page)
{
    return HelpPageNames[std::size_t(page)];
}
