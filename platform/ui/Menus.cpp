/*
 * Keeps popup menus as in-memory trees and turns one of them into a chosen command id. The
 * building calls edit a MenuObject, and a set of live handles decides whether a handle may be
 * dereferenced. TrackPopupMenu either hands a MenuEntry snapshot to the installed responder or,
 * unless the platform is headless, copies the tree into a Qt popup. The result is then returned or
 * posted to the owner as WM_COMMAND. Nothing locks the menu tree or the handle set; only the
 * responder pointer and the scripted responder's queues are guarded for use across threads.
 */
#include "platform/ui/Menus.h"

#include "platform/ui/GdiQt.h"
#include "platform/ui/WindowsInternal.h"

#include <QAction>
#include <QMenu>
#include <QPixmap>

#include <atomic>
#include <set>

// The state behind an HMENU. In an item, either id or submenu is meaningful, depending on MF_POPUP
// in flags. A submenu belongs to the menu that holds it and is destroyed with it.
struct MenuObject {
    struct Item {
        UINT flags = 0;
        UINT id = 0;
        std::u16string text;
        HMENU submenu = nullptr;
        QImage icon;
    };
    std::vector<Item> items;
    std::optional<QFont> font;
};

namespace {

std::set<HMENU>& LiveMenus()
{
    static std::set<HMENU> menus;
    return menus;
}

bool Alive(HMENU menu)
{
    // Looks only at the pointer's value, never at what it points to, so a handle that was already
    // destroyed can be tested.
    return menu && LiveMenus().count(menu);
}

// Finds an entry by position in this menu alone, or by command id depth first through the
// submenus, where the first match wins. The pointer refers into the items vector, so inserting or
// deleting entries invalidates it.
MenuObject::Item* FindItem(HMENU menu, UINT item, UINT flags)
{
    if (!Alive(menu))
        return nullptr;
    if (flags & MF_BYPOSITION)
        return item < menu->items.size() ? &menu->items[item] : nullptr;
    for (auto& entry : menu->items) {
        // Separators and submenu entries carry no command, so an id search passes over them; a
        // position search can return them.
        if (!(entry.flags & (MF_POPUP | MF_SEPARATOR)) && entry.id == item)
            return &entry;
        if (entry.flags & MF_POPUP)
            if (auto* inner = FindItem(entry.submenu, item, flags))
                return inner;
    }
    return nullptr;
}

MenuObject::Item MakeItem(UINT flags, std::uintptr_t item, const std::u16string& text)
{
    MenuObject::Item entry;
    // MF_BYPOSITION only says how the caller addressed the entry, so it is not kept as part of its
    // state.
    entry.flags = flags & ~MF_BYPOSITION;
    entry.text = text;
    if (flags & MF_POPUP)
        entry.submenu = reinterpret_cast<HMENU>(item);
    else
        entry.id = UINT(item);
    return entry;
}

std::atomic<MenuResponder*> g_responder { nullptr };

// Copies the tree into Qt menus recursively. Later changes to the MenuObject do not reach a popup
// that is already filled.
void Fill(QMenu& target, HMENU menu)
{
    if (menu->font)
        target.setFont(*menu->font);
    for (const auto& entry : menu->items) {
        if (entry.flags & MF_SEPARATOR) {
            target.addSeparator();
            continue;
        }
        if (entry.flags & MF_POPUP) {
            QMenu* sub = target.addMenu(ui::ToQString(entry.text));
            if (Alive(entry.submenu))
                Fill(*sub, entry.submenu);
            sub->setEnabled(!(entry.flags & (MF_GRAYED | MF_DISABLED)));
            continue;
        }
        QAction* action = target.addAction(ui::ToQString(entry.text));
        // The id travels with the action, and ShowQtMenu reads it back from the chosen one.
        action->setData(uint(entry.id));
        action->setEnabled(!(entry.flags & (MF_GRAYED | MF_DISABLED)));
        if (entry.flags & MF_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (!entry.icon.isNull())
            action->setIcon(QIcon(QPixmap::fromImage(entry.icon)));
    }
}

// The real menu: a Qt popup at the point, aligned as asked.
UINT ShowQtMenu(HMENU menu, UINT flags, int x, int y)
{
    QMenu popup;
    Fill(popup, menu);
    // The size is only meaningful once the entries and font are in place, so this follows Fill.
    QSize size = popup.sizeHint();
    // Qt wants the top left corner, so the point is shifted by the menu's size: with x = 300 and a
    // width of 120, right alignment gives 180 and centring gives 240.
    if (flags & TPM_RIGHTALIGN)
        x -= size.width();
    else if (flags & TPM_CENTERALIGN)
        x -= size.width() / 2;
    if (flags & TPM_BOTTOMALIGN)
        y -= size.height();
    else if (flags & TPM_VCENTERALIGN)
        y -= size.height() / 2;
    QAction* chosen = popup.exec(QPoint(x, y));
    // Dismissal yields a null action and hence 0, so an entry whose id is 0 cannot be told from no
    // choice.
    return chosen ? UINT(chosen->data().toUInt()) : 0;
}

// Depth-first search for the scripted choice, by id or by exact text, whichever the variant holds.
// Entries with a filled submenu are searched inside but not matched themselves.
const MenuEntry* FindEntry(const std::vector<MenuEntry>& entries, const ScriptedMenuResponder::Choice& choice)
{
    for (const MenuEntry& entry : entries) {
        if (!entry.submenu.empty()) {
            if (const MenuEntry* inner = FindEntry(entry.submenu, choice))
                return inner;
            continue;
        }
        if (entry.separator)
            continue;
        if (const UINT* id = std::get_if<UINT>(&choice); id && entry.id == *id)
            return &entry;
        if (const auto* text = std::get_if<std::u16string>(&choice); text && entry.text == *text)
            return &entry;
    }
    return nullptr;
}

} // namespace

HMENU CreatePopupMenu()
{
    HMENU menu = new MenuObject;
    LiveMenus().insert(menu);
    return menu;
}

HMENU CreateMenu()
{
    return CreatePopupMenu();
}

BOOL DestroyMenu(HMENU menu)
{
    if (!Alive(menu))
        return FALSE;
    // Taken out of the set before the submenus are visited, so a menu reached again during the
    // recursion counts as dead and is not deleted twice.
    LiveMenus().erase(menu);
    for (auto& entry : menu->items)
        if (entry.flags & MF_POPUP)
            DestroyMenu(entry.submenu);
    delete menu;
    return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, std::uintptr_t item, const std::u16string& text)
{
    // A submenu must be alive when it is attached, because the entry stores its bare handle.
    if (!Alive(menu) || ((flags & MF_POPUP) && !Alive(reinterpret_cast<HMENU>(item))))
        return FALSE;
    menu->items.push_back(MakeItem(flags, item, text));
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, std::uintptr_t item, const std::u16string& text)
{
    if (!Alive(menu) || ((flags & MF_POPUP) && !Alive(reinterpret_cast<HMENU>(item))))
        return FALSE;
    // The default is the end, which is also where an entry goes when no command matches.
    std::size_t at = menu->items.size();
    if (flags & MF_BYPOSITION) {
        // A position past the end is clamped: 9 in a menu of three entries becomes 3, which
        // appends.
        at = std::min<std::size_t>(position, menu->items.size());
    } else {
        for (std::size_t index = 0; index < menu->items.size(); ++index)
            if (menu->items[index].id == position && !(menu->items[index].flags & MF_POPUP))
                at = index;
    }
    menu->items.insert(menu->items.begin() + std::ptrdiff_t(at), MakeItem(flags, item, text));
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    if (!Alive(menu))
        return FALSE;
    for (std::size_t index = 0; index < menu->items.size(); ++index) {
        auto& entry = menu->items[index];
        // Unlike FindItem, an id is compared only with this menu's own entries, not with those in
        // submenus.
        bool match = (flags & MF_BYPOSITION) ? index == position : (entry.id == position && !(entry.flags & MF_POPUP));
        if (!match)
            continue;
        // The submenu goes first, because entry is a reference into the vector and the erase below
        // invalidates it.
        if (entry.flags & MF_POPUP)
            DestroyMenu(entry.submenu);
        menu->items.erase(menu->items.begin() + std::ptrdiff_t(index));
        return TRUE;
    }
    return FALSE;
}

UINT CheckMenuItem(HMENU menu, UINT item, UINT flags)
{
    auto* entry = FindItem(menu, item, flags);
    if (!entry)
        return UINT(-1);
    UINT previous = entry->flags & MF_CHECKED;
    // flags carries both the lookup mode and the new state. An entry at 0x0009 called with
    // MF_UNCHECKED becomes 0x0001, and 0x0008 is returned.
    entry->flags = (entry->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    auto* entry = FindItem(menu, item, flags);
    if (!entry)
        return UINT(-1);
    UINT previous = entry->flags & (MF_GRAYED | MF_DISABLED);
    // MF_ENABLED is zero, so passing it clears both bits. An entry at 0x000A given MF_GRAYED
    // becomes 0x0009 and returns 0x0002; the check mark survives.
    entry->flags = (entry->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

int GetMenuItemCount(HMENU menu)
{
    return Alive(menu) ? int(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position)
{
    // The sign is tested before the cast, which would turn a negative position into a huge index.
    if (!Alive(menu) || position < 0 || std::size_t(position) >= menu->items.size())
        return UINT(-1);
    const auto& entry = menu->items[std::size_t(position)];
    return (entry.flags & (MF_POPUP | MF_SEPARATOR)) ? UINT(-1) : entry.id;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    if (!Alive(menu) || position < 0 || std::size_t(position) >= menu->items.size())
        return nullptr;
    const auto& entry = menu->items[std::size_t(position)];
    return (entry.flags & MF_POPUP) ? entry.submenu : nullptr;
}

BOOL SetMenuItemIcon(HMENU menu, UINT command, HBITMAP icon, COLORREF transparent)
{
    auto* entry = FindItem(menu, command, MF_BYCOMMAND);
    QImage* image = GdiBitmapImage(icon);
    if (!entry || !image)
        return FALSE;
    // An alpha channel is needed for the transparent pixels below. Writing to the copy detaches
    // it, so the caller's bitmap keeps its pixels.
    QImage copy = image->convertToFormat(QImage::Format_ARGB32);
    if (transparent != CLR_INVALID) {
        QRgb key = RgbFromColorRef(transparent);
        // The colour key is compared without alpha, and matching pixels become fully transparent.
        for (int y = 0; y < copy.height(); ++y)
            for (int x = 0; x < copy.width(); ++x)
                if ((copy.pixel(x, y) & 0xFFFFFF) == (key & 0xFFFFFF))
                    copy.setPixel(x, y, 0);
    }
    entry->icon = copy;
    return TRUE;
}

BOOL SetMenuFont(HMENU menu, HFONT font)
{
    if (!Alive(menu))
        return FALSE;
    menu->font = GdiQFont(font);
    // The font reaches the submenus attached now; one attached later keeps its own until this is
    // called again.
    for (auto& entry : menu->items)
        if (entry.flags & MF_POPUP)
            SetMenuFont(entry.submenu, font);
    return TRUE;
}

// Builds a detached snapshot, so a responder can keep it after the menu is destroyed. Grayed and
// disabled merge into one flag, and a dead submenu comes out empty.
std::vector<MenuEntry> DescribeMenu(HMENU menu)
{
    std::vector<MenuEntry> entries;
    if (!Alive(menu))
        return entries;
    for (const auto& item : menu->items) {
        MenuEntry entry;
        entry.id = item.id;
        entry.text = item.text;
        entry.separator = (item.flags & MF_SEPARATOR) != 0;
        entry.grayed = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        entry.checked = (item.flags & MF_CHECKED) != 0;
        entry.hasIcon = !item.icon.isNull();
        if (item.flags & MF_POPUP)
            entry.submenu = DescribeMenu(item.submenu);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void SetMenuResponder(MenuResponder* responder)
{
    g_responder = responder;
}

UINT TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    if (!Alive(menu))
        return 0;
    EnsureApplication();
    // While the modal count is raised, DeliverHotKey refuses hot keys and DeliverTermination holds
    // back the termination handler, so every entry here needs the matching leave below.
    ui::EnterModalState();
    UINT chosen = 0;
    // Loaded once, so the pointer tested is the pointer called. With no responder on a headless
    // platform, chosen stays 0, as if the menu were dismissed.
    if (MenuResponder* responder = g_responder.load()) {
        MenuRequest request;
        request.owner = owner;
        request.point = POINT { x, y };
        request.flags = flags;
        request.entries = DescribeMenu(menu);
        chosen = responder->Choose(request);
    } else if (!ui::IsHeadless()) {
        chosen = ShowQtMenu(menu, flags, x, y);
    }
    ui::LeaveModalState();
    if (flags & TPM_RETURNCMD)
        return chosen;
    if (chosen && owner)
        PostMessage(owner, WM_COMMAND, chosen, 0);
    return chosen ? TRUE : FALSE;
}

UINT ScriptedMenuResponder::Choose(const MenuRequest& request)
{
    std::lock_guard lock(m_mutex);
    // Recorded before the queue is consulted, so a menu that gets no answer still appears in
    // Requests.
    m_requests.push_back(request);
    if (m_choices.empty())
        return 0;
    Choice choice = m_choices.front();
    // The choice is used up even when it matches nothing or a grayed entry; the next menu takes
    // the next one.
    m_choices.erase(m_choices.begin());
    const MenuEntry* entry = FindEntry(request.entries, choice);
    if (!entry || entry->grayed)
        return 0;
    return entry->id;
}

void ScriptedMenuResponder::QueueChoices(std::vector<Choice> choices)
{
    std::lock_guard lock(m_mutex);
    m_choices.insert(m_choices.end(), choices.begin(), choices.end());
}

std::vector<MenuRequest> ScriptedMenuResponder::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}
