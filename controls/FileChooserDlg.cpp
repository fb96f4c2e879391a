/*
 * Runs a full-screen dialog that picks a folder or file from a tree, optionally with a typed name.
 * OnInitDialog builds the bars and the tree, then a one-shot timer opens the tree along the start
 * path. Folders are read lazily: selecting an unlisted one makes ListFolder insert its children
 * and mark it listed. Each tree item carries an index into m_records, which holds its name and
 * kind, so the records must stay in step with the tree until Close clears them. OnOK checks the
 * selection against the mode before it changes the results and ends the dialog.
 */
#include "controls/FileChooserDlg.h"

#include "controls/ScreenMetrics.h"
#include "platform/core/Files.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/GdiOwners.h"
#include "platform/ui/Shell.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <optional>
#include <string_view>

namespace {

constexpr UINT kStartPathTimer = 10;
constexpr UINT kStartPathDelayMs = 1000;
constexpr UINT kCommandBarId = 0xE800;
constexpr UINT kSeparatorId = 0xFFFF;
constexpr int kCaptionHeight = 22;
// Equal to the caption's height, so the tree starts right below it; the other value leaves 30
// pixels for the name row.
constexpr int kTreeTop = 22;
constexpr int kTreeTopWithName = 52;
constexpr COLORREF kCaptionColor = RGB(100, 100, 0);

constexpr std::u16string_view kRootText = u"Device";
constexpr std::u16string_view kHomeText = u"Home";

// A local static is made on first use, so a viewer can be set even while other globals are still
// being initialised.
HelpPageViewer& HelpViewer()
{
    static HelpPageViewer viewer;
    return viewer;
}

// --- The tree's pictures ------------------------------------------------------------------------------

constexpr int kImageSize = 16;
// Only the five indices named below are drawn; the remaining slots of the strip stay fully
// transparent.
constexpr int kImageCount = 10;
constexpr int kImageRoot = 0;
constexpr int kImageOpenFolder = 3;
constexpr int kImageOpenFolderSelected = 4;
constexpr int kImageFile = 5;
constexpr int kImageClosedFolder = 9;
// Must match the colour PixelOf gives for a dot. Red and blue are equal here, so the value is the
// same in COLORREF order and in the bitmap's 0x00RRGGBB order.
constexpr COLORREF kTransparent = RGB(255, 0, 255);

using Picture = std::array<std::string_view, kImageSize>;

// Each picture is 16 rows of 16 letters, top row first; PixelOf maps a letter to its colour, and a
// dot is see-through.
constexpr Picture kDevicePicture { "...kkkkkkkkkk...", "..kddddddddddk..", "..kdkkkkkkkkdk..", "..kdkBBBBBBkdk..",
    "..kdkBwBBBBkdk..", "..kdkBBBBBBkdk..", "..kdkBBBBBBkdk..", "..kdkBBBBBBkdk..", "..kdkkkkkkkkdk..",
    "..kddddddddddk..", "..kdggdbbdggdk..", "..kddddbbddddk..", "..kdggddddggdk..", "..kddddddddddk..",
    "...kkkkkkkkkk...", "................" };
constexpr Picture kClosedFolderPicture { "................", "................", ".kkkkkk.........",
    "kyyyyyyk........", "kyyyyyyykkkkkkk.", "kYYYYYYYYYYYYYYk", "kyyyyyyyyyyyyyyk", "kyyyyyyyyyyyyyyk",
    "kyyyyyyyyyyyyyyk", "kyyyyyyyyyyyyyyk", "kyyyyyyyyyyyyyyk", "kyyyyyyyyyyyyyyk", "kYYYYYYYYYYYYYYk",
    "kkkkkkkkkkkkkkkk", "................", "................" };
constexpr Picture kOpenFolderPicture { "................", "................", ".kkkkkk.........",
    "kYYYYYYk........", "kYYYYYYYkkkkkk..", "kYYYYYYYYYYYYk..", "kYYkkkkkkkkkkkkk", "kYkyyyyyyyyyyyyk",
    "kYkyyyyyyyyyyyk.", "kkyyyyyyyyyyyyk.", "kkyyyyyyyyyyyk..", "kyyyyyyyyyyyyk..", "kkkkkkkkkkkkk...",
    "................", "................", "................" };
constexpr Picture kFilePicture { "..kkkkkkkkk.....", "..kwwwwwwwkk....", "..kwwwwwwwkwk...", "..kwwwwwwwkkkk..",
    "..kwwwwwwwwwwk..", "..kwggggggggwk..", "..kwwwwwwwwwwk..", "..kwggggggggwk..", "..kwwwwwwwwwwk..",
    "..kwggggggggwk..", "..kwwwwwwwwwwk..", "..kwggggggwwwk..", "..kwwwwwwwwwwk..", "..kwwwwwwwwwwk..",
    "..kkkkkkkkkkkk..", "................" };

// 0x00RRGGBB, as the bitmap's pixels hold them.
std::uint32_t PixelOf(char code)
{
    switch (code) {
    case 'k': return 0x404040;
    case 'd': return 0x707070;
    case 'g': return 0xA0A0A0;
    case 'w': return 0xFFFFFF;
    case 'y': return 0xF8D868;
    case 'Y': return 0xD8A830;
    case 'b': return 0x3060C0;
    case 'B': return 0x98C0F0;
    default: return 0xFF00FF;
    }
}

// The strip of kImageCount pictures that the tree's image list is cut from.
HBITMAP MakeImageStrip()
{
    void* bits = nullptr;
    HBITMAP strip = CreateDIBSection32(kImageSize * kImageCount, kImageSize, &bits);
    // SetUpTree then adds no pictures, and the tree still works without them.
    if (!strip)
        return nullptr;
    auto* pixels = static_cast<std::uint32_t*>(bits);
    // The strip is 160 by 16 pixels, and all 2560 start transparent, so slots without a picture
    // need no drawing.
    std::fill_n(pixels, kImageSize * kImageCount * kImageSize, PixelOf('.'));
    // The strip's rows are 160 pixels long: row 2, column 3 of picture 5 lands at 2 * 160 + 5 * 16
    // + 3 = 403.
    auto draw = [pixels](int index, const Picture& picture) {
        for (int row = 0; row < kImageSize; ++row) {
            // The array type fixes the number of rows but not their length; a shorter row would be
            // read past its end.
            assert(picture[std::size_t(row)].size() == std::size_t(kImageSize));
            for (int column = 0; column < kImageSize; ++column)
                pixels[row * kImageSize * kImageCount + index * kImageSize + column] =
                    PixelOf(picture[std::size_t(row)][std::size_t(column)]);
        }
    };
    draw(kImageRoot, kDevicePicture);
    draw(kImageOpenFolder, kOpenFolderPicture);
    draw(kImageOpenFolderSelected, kOpenFolderPicture);
    draw(kImageFile, kFilePicture);
    draw(kImageClosedFolder, kClosedFolderPicture);
    return strip;
}

// --- Names ------------------------------------------------------------------------------------------------

bool IsHidden(const std::u16string& name)
{
    // The leading dot also covers the "." and ".." entries.
    return name.empty() || name.front() == u'.';
}

// The handheld's file patterns: "*" and "?", without regard to case; "*.*" matches every name.
bool MatchesPattern(std::u16string_view pattern, std::u16string_view name)
{
    // Taken literally the pattern would demand a dot and miss a name such as "README".
    if (pattern == u"*.*")
        return true;
    // Greedy matching with one point of return. For "*.txt" and "a.b.txt" the star first takes
    // nothing, then "a"; the first dot matches but "b" is not "t", so the star grows to "a.b" and
    // the rest matches.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::u16string_view::npos;
    std::size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || ToLowerChar(pattern[p]) == ToLowerChar(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            // The star starts out matching nothing. Only the latest star is remembered, since
            // whatever an earlier one could absorb, the later one can absorb too.
            starAt = p++;
            resumeAt = n;
        } else if (starAt != std::u16string_view::npos) {
            // On a mismatch the last star takes one more character and matching resumes right
            // behind it.
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    // Stars left at the end match nothing; any other leftover means the name was too short. An
    // empty pattern matches only an empty name.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// Names that differ only in case are ordered by plain comparison, so "Notes" comes before "notes"
// every time; std::sort alone promises no order for equal elements.
void SortNoCase(std::vector<std::u16string>& names)
{
    std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        int order = CompareNoCase(a, b);
        return order != 0 ? order < 0 : a < b;
    });
}

// The components of a start path; both separators are taken.
std::vector<std::u16string> PathComponents(const std::u16string& path)
{
    // Empty pieces from leading, doubled or trailing separators are dropped: "/docs//a\b" gives
    // "docs", "a" and "b".
    std::vector<std::u16string> components;
    for (std::u16string& component : Split(Replaced(path, u"\\", u"/"), u'/'))
        if (!component.empty())
            components.push_back(std::move(component));
    return components;
}

// The rest of a path below a folder ("" for the folder itself), or nothing when the path
// lies elsewhere.
std::optional<std::u16string> PathBelow(const std::u16string& path, const std::u16string& folder)
{
    // A trailing slash on the folder does not matter, but a folder that is empty or only "/"
    // contains nothing by this test.
    std::u16string base = TrimRight(folder, u"/");
    if (base.empty())
        return std::nullopt;
    if (path == base)
        return std::u16string();
    // The separator check keeps "/home/user2" from counting as below "/home/user", while
    // "/home/user/docs" gives "/docs". The comparison is case-sensitive.
    if (path.size() > base.size() && path.starts_with(base) && path[base.size()] == u'/')
        return path.substr(base.size());
    return std::nullopt;
}

// The home folder gets an item of its own beside the device when there is one to show.
bool ShowsHomeFolder()
{
    // Trailing slashes are trimmed on both sides, so a home folder that is the device folder does
    // not appear twice.
    std::u16string home = HomeFolder();
    return !home.empty() && DirectoryExists(home) && TrimRight(home, u"/") != TrimRight(DeviceFolder(), u"/");
}

struct HelpText {
    const char16_t* caption;
    const char16_t* text;
};

HelpText HelpTextFor(bool fileMode, bool saveMode)
{
    if (fileMode)
        return saveMode ? HelpText { u"Save As", u"Select a Location and enter a File Name." }
                        : HelpText { u"Select File", u"Select a File Name to open." };
    return saveMode ? HelpText { u"Create Folder", u"Select a Location and enter a Name for a New Folder." }
                    : HelpText { u"Select Folder", u"Select a Folder location." };
}

// Dialog 148 in dialog units; the dialog itself fills the screen.
DialogTemplate ChooserTemplate()
{
    // The name label, box and separator exist in every mode; OnInitDialog hides them when no name
    // is to be typed.
    DialogTemplate dialog;
    dialog.caption = u"Select Folder";
    dialog.items = {
        DialogItem { WC_TREEVIEW, u"", FileChooserTreeId, 0, 14, 155, 148,
            TVS_HASLINES | TVS_HASBUTTONS | TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP | WS_TABSTOP },
        DialogItem { WC_STATIC, u"Save As", FileChooserNameLabelId, 2, 17, 34, 10, SS_LEFT },
        DialogItem { WC_EDIT, u"", FileChooserNameId, 38, 15, 114, 13, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP },
        DialogItem { WC_STATIC, u"", kSeparatorId, 0, 30, 155, 1, SS_ETCHEDHORZ },
    };
    return dialog;
}

} // namespace

// Shared by all choosers. With an empty viewer OnHelp falls back to its built-in text.
void SetHelpPageViewer(HelpPageViewer viewer)
{
    HelpViewer() = std::move(viewer);
}

CFileChooserDlg::CFileChooserDlg(HWND parent) : CDialog(ChooserTemplate(), parent) {}

CFileChooserDlg::~CFileChooserDlg() = default;

// --- Start ----------------------------------------------------------------------------------------------------

BOOL CFileChooserDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Reset before the tree is filled: item indices count from the start of m_records, and the
    // empty rectangle keeps Layout from taking the size as unchanged.
    m_accepted = 0;
    m_records.clear();
    m_lastClient = RECT {};
    // The caller names the chooser after it is made: the window's title follows, as the
    // caption bar does, instead of the template's "Select Folder".
    SetWindowText(m_title);
    CreateCaptionAndCommandBar();
    m_nameEdit.SubclassDlgItem(FileChooserNameId, m_hWnd);
    if (HFONT font = GetNormalFont())
        for (UINT id : { FileChooserTreeId, FileChooserNameId, FileChooserNameLabelId })
            ::SendMessage(GetDlgItem(int(id)), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (!m_saveMode)
        for (UINT id : { FileChooserNameId, FileChooserNameLabelId, kSeparatorId })
            ::ShowWindow(GetDlgItem(int(id)), SW_HIDE);
    SetUpTree();
    // File mode takes its start from m_startPath; folder mode keeps the m_path the caller set.
    if (m_fileMode)
        m_path = m_startPath;
    // An empty path needs no walk, so the tree stays as SetUpTree leaves it.
    if (!m_path.empty())
        SetTimer(kStartPathTimer, kStartPathDelayMs);
    Layout();
    ::SetFocus(m_saveMode ? m_nameEdit.m_hWnd : Tree());
    // FALSE tells the dialog manager that the focus has been set already.
    return FALSE;
}

void CFileChooserDlg::CreateCaptionAndCommandBar()
{
    RECT client = GetClientRect();
    client.bottom = client.top + kCaptionHeight;
    m_caption.Create(WS_CHILD | WS_VISIBLE, client, m_hWnd, FileChooserCaptionId);
    m_caption.SetTitle(m_title);
    m_caption.m_baseColor = kCaptionColor;
    m_caption.SetHasButton(FALSE);
    HWND bar = CommandBar_Create(m_hWnd, kCommandBarId);
    std::vector<CommandBarButton> buttons(5);   // Cancel, gap, OK, gap, Help
    buttons[0].command = FileChooserCommandCancel;
    buttons[0].label = u"Cancel";
    buttons[2].command = FileChooserCommandDone;
    buttons[2].label = u"OK";
    buttons[4].command = FileChooserCommandHelp;
    buttons[4].label = u"Help";
    CommandBar_SetButtons(bar, buttons);
}

void CFileChooserDlg::SetUpTree()
{
    HWND tree = Tree();
    // The tree only refers to this list and does not free it, so m_images has to outlive the
    // tree's use of it.
    m_images.reset(ImageList_Create(kImageSize, kImageSize, ILC_COLOR | ILC_MASK, kImageCount, 0));
    // The image list copies the pixels, so the strip can be freed as soon as it has been added.
    if (OwnedBitmap strip { MakeImageStrip() })
        ImageList_AddMasked(m_images.get(), strip.Get(), kTransparent);
    ImageList_SetBkColor(m_images.get(), GetSysColor(COLOR_WINDOW));
    ::SendMessage(tree, TVM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_images.get()));
    ::SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // The device item must come first, because OpenStartPath takes the first top item for the
    // device and the next one for home. It is listed at once, whereas home waits until it is
    // selected.
    HTREEITEM root = InsertChild(TVI_ROOT, std::u16string(kRootText), kImageRoot, KindRoot);
    ListFolder(root);
    if (ShowsHomeFolder())
        InsertChild(TVI_ROOT, std::u16string(kHomeText), kImageClosedFolder, KindUnlistedFolder);
}

void CFileChooserDlg::Layout()
{
    RECT client = GetClientRect();
    // Repeated size messages with the same client area end here, which avoids needless moves and
    // repaints.
    if (EqualRect(&client, &m_lastClient))
        return;
    m_lastClient = client;
    int width = client.right - client.left;
    m_caption.MoveWindow(0, 0, width, kCaptionHeight);
    m_caption.Invalidate(FALSE);
    // In a client area 268 high the tree gets 216 pixels with the name row and 246 without; if
    // there is less room than the top offset, its height is held at 0.
    int top = m_saveMode ? kTreeTopWithName : kTreeTop;
    ::MoveWindow(Tree(), 0, top, width, std::max(0, int(client.bottom) - top), TRUE);
}

void CFileChooserDlg::OnTimer(UINT id)
{
    if (id != kStartPathTimer)
        return;
    // Window timers repeat, so this one is stopped before the walk, which may read several
    // folders.
    KillTimer(kStartPathTimer);
    OpenStartPath();
}

// Opens the tree along m_path as far as it exists. The walk stops at the first component
// that has no item, so a name further down can never be found in the wrong folder.
void CFileChooserDlg::OpenStartPath()
{
    HWND tree = Tree();
    HTREEITEM current = reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    std::optional<std::u16string> below = PathBelow(m_path, DeviceFolder());
    // Home is tried only when the path is not below the device folder. Its item has to be opened
    // first, since FindChild sees only children that have been inserted.
    if (!below && ShowsHomeFolder() && (below = PathBelow(m_path, HomeFolder()))) {
        current = reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(current)));
        OpenItem(current);
    }
    // A path in neither place gives no components, so nothing is opened and the device item is
    // just scrolled into view.
    for (const std::u16string& component : PathComponents(below.value_or(u""))) {
        HTREEITEM child = FindChild(current, component);
        if (!child)
            break;
        // Opening the child lists its folder, which the next round's FindChild depends on.
        OpenItem(child);
        current = child;
    }
    ::SendMessage(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(current));
}

void CFileChooserDlg::OpenItem(HTREEITEM item)
{
    ::SendMessage(Tree(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    // Selecting may already have listed the folder through OnSelectionChanged, so the kind is read
    // only now. An item that was selected before sends no change and is listed here.
    if (const ItemRecord* record = RecordOf(item); record && record->kind == KindUnlistedFolder)
        ListFolder(item);
}

// --- Listing ----------------------------------------------------------------------------------------------------

void CFileChooserDlg::OnSelectionChanged()
{
    // Inserting and expanding can change the selection; while ListFolder is running such changes
    // must not start another listing inside it.
    if (m_listing)
        return;
    HTREEITEM selected = SelectedItem();
    if (const ItemRecord* record = RecordOf(selected); record && record->kind == KindUnlistedFolder)
        ListFolder(selected);
}

void CFileChooserDlg::ListFolder(HTREEITEM item)
{
    const ItemRecord* record = RecordOf(item);
    if (!record)
        return;
    // The kind is copied and the record looked up again at the end, so no record pointer is used
    // after InsertChild has made m_records grow.
    int kind = record->kind;
    WaitCursor wait;
    m_listing = true;
    std::vector<std::u16string> folders;
    std::vector<std::u16string> files;
    for (const DirectoryEntry& entry : ListDirectory(PathOf(item))) {
        if (IsHidden(entry.name))
            continue;
        if (entry.isDirectory)
            folders.push_back(entry.name);
        // As on the handheld, a folder whose name matches the pattern is offered as a file too.
        if (m_fileMode && MatchesPattern(m_filter, entry.name))
            files.push_back(entry.name);
    }
    // Sorting the two lists apart puts all folders ahead of the files.
    SortNoCase(folders);
    SortNoCase(files);
    for (const std::u16string& name : folders)
        InsertChild(item, name, kImageClosedFolder, KindUnlistedFolder);
    for (const std::u16string& name : files)
        InsertChild(item, name, kImageFile, KindFile);
    HWND tree = Tree();
    ::SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    // Only an ordinary folder changes picture and kind. The root keeps KindRoot, by which PathOf
    // finds the device folder and OnOK refuses it. A folder that turned out empty is marked too
    // and is not read again.
    if (kind == KindUnlistedFolder) {
        TVITEM images;
        images.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        images.hItem = item;
        images.iImage = kImageOpenFolder;
        images.iSelectedImage = kImageOpenFolderSelected;
        ::SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&images));
        if (ItemRecord* listed = RecordOf(item))
            listed->kind = KindListedFolder;
    }
    m_listing = false;
}

HTREEITEM CFileChooserDlg::InsertChild(HTREEITEM parent, const std::u16string& name, int image, ItemKind kind)
{
    // The record goes in before the item so that its index, size() - 1, is valid should the tree
    // ask about the item during the insert. An index also stays right when the records move in
    // memory, as a pointer might not.
    m_records.push_back(ItemRecord { name, kind });
    TVINSERTSTRUCT insert;
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.text = name;
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    insert.item.lParam = LPARAM(m_records.size() - 1);
    return reinterpret_cast<HTREEITEM>(::SendMessage(Tree(), TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
}

// --- Items --------------------------------------------------------------------------------------------------------

CFileChooserDlg::ItemRecord* CFileChooserDlg::RecordOf(HTREEITEM item)
{
    if (!item)
        return nullptr;
    TVITEM values;
    values.mask = TVIF_PARAM;
    values.hItem = item;
    if (!::SendMessage(Tree(), TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&values)))
        return nullptr;
    // After Close has cleared the records every index is out of range, so late notifications find
    // no record and do nothing.
    if (values.lParam < 0 || std::size_t(values.lParam) >= m_records.size())
        return nullptr;
    return &m_records[std::size_t(values.lParam)];
}

// The folder of the top item ("Device": the device folder, "Home": the home folder), then
// the texts from its child down to the item.
std::u16string CFileChooserDlg::PathOf(HTREEITEM item)
{
    HWND tree = Tree();
    std::vector<std::u16string> names;
    HTREEITEM top = item;
    for (HTREEITEM walk = item; walk;) {
        HTREEITEM parent = reinterpret_cast<HTREEITEM>(
            ::SendMessage(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(walk)));
        // The top item's text is only a label such as "Device", so it is left out of the names and
        // replaced by a real folder below.
        if (!parent) {
            top = walk;
            break;
        }
        TVITEM values;
        values.mask = TVIF_TEXT;
        values.hItem = walk;
        ::SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&values));
        names.push_back(values.text);
        walk = parent;
    }
    // Names were gathered from the item upwards: for "b" inside "a" they are "b", "a", and
    // reversed they join to "a/b".
    std::reverse(names.begin(), names.end());
    const ItemRecord* topRecord = RecordOf(top);
    // A top item without a record would count as home; both callers make sure of a record first.
    std::u16string folder = topRecord && topRecord->kind == KindRoot ? DeviceFolder() : HomeFolder();
    return names.empty() ? folder : JoinPath(folder, Join(names, u"/"));
}

HTREEITEM CFileChooserDlg::FindChild(HTREEITEM parent, const std::u16string& name) const
{
    HWND tree = Tree();
    auto next = [tree](WPARAM relation, HTREEITEM item) {
        return reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
    };
    // The match is exact, including case. When a folder is also offered as a file, the two items
    // share a name and the folder is found, as it was inserted first.
    for (HTREEITEM child = next(TVGN_CHILD, parent); child; child = next(TVGN_NEXT, child)) {
        TVITEM values;
        values.mask = TVIF_TEXT;
        values.hItem = child;
        ::SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&values));
        if (values.text == name)
            return child;
    }
    return nullptr;
}

HTREEITEM CFileChooserDlg::SelectedItem() const
{
    return reinterpret_cast<HTREEITEM>(::SendMessage(Tree(), TVM_GETNEXTITEM, TVGN_CARET, 0));
}

HWND CFileChooserDlg::Tree() const
{
    return GetDlgItem(int(FileChooserTreeId));
}

// --- Done, Cancel, Help --------------------------------------------------------------------------------------------

void CFileChooserDlg::OnOK()
{
    HTREEITEM selected = SelectedItem();
    const ItemRecord* record = RecordOf(selected);
    // With nothing selected there is no record. The device item is refused as a folder, but the
    // home item is accepted, being an ordinary folder by kind.
    if (!m_fileMode && (!record || record->kind == KindRoot)) {
        MessageBox(m_hWnd, u"Sorry, but you must select a Folder", u"Notice", MB_OK);
        return;
    }
    if (m_fileMode && (!record || record->kind != KindFile)) {
        MessageBox(m_hWnd, u"Sorry, but you must select a File", u"Notice", MB_OK);
        return;
    }
    std::u16string path = PathOf(selected);
    if (m_saveMode) {
        std::u16string name = m_nameEdit.GetWindowText();
        if (name.empty()) {
            MessageBox(m_hWnd, u"Sorry, enter a Save As name.", u"Notice", MB_OK);
            return;
        }
        path += u'/' + name;
    }
    // The members change only once every check has passed, so a refused Done followed by
    // Cancel leaves the caller's values as they were.
    m_startPath = record->name;
    // m_startPath receives just the item's name, while m_path receives the full path with any
    // typed name added.
    m_path = path;
    m_accepted = 1;
    // Close clears m_records, so record must not be used after this call.
    Close(kDialogAccepted);
}

void CFileChooserDlg::OnCancel()
{
    m_accepted = 0;
    Close(kDialogCancelled);
}

// Both ways out pass through here, so the records are dropped and the input panel is lowered
// whichever button was used.
void CFileChooserDlg::Close(int result)
{
    m_records.clear();
    SHSipPreference(m_hWnd, SIP_DOWN);
    EndDialog(result);
}

void CFileChooserDlg::OnHelp()
{
    // The viewer is used only if the caller named a page and a viewer has been set; otherwise a
    // short text for the current mode appears.
    if (!m_helpPage.empty() && HelpViewer()) {
        HelpViewer()(m_hWnd, m_helpPage);
        return;
    }
    HelpText help = HelpTextFor(m_fileMode != 0, m_saveMode != 0);
    MessageBox(m_hWnd, help.text, help.caption, MB_OK);
}

bool CFileChooserDlg::OnCommand(UINT command)
{
    switch (command) {
    case FileChooserCommandCancel:
        OnCancel();
        return true;
    case FileChooserCommandDone:
        OnOK();
        return true;
    case FileChooserCommandHelp:
        OnHelp();
        return true;
    default:
        return false;
    }
}

void CFileChooserDlg::OnNotify(const NMHDR* header)
{
    // WindowProc still passes the notification on to the base class afterwards.
    if (header && header->idFrom == FileChooserTreeId && header->code == TVN_SELCHANGED)
        OnSelectionChanged();
}

LRESULT CFileChooserDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (OnCommand(LOWORD(wParam)))
            return 0;
        break;
    case WM_TIMER:
        OnTimer(UINT(wParam));
        return 0;
    case WM_NOTIFY:
        OnNotify(reinterpret_cast<const NMHDR*>(lParam));
        break;
    case WM_SIZE: {
        // The base class handles the new size first. Sizes that arrive before OnInitDialog has
        // made the caption are not laid out here; OnInitDialog calls Layout itself at its end.
        LRESULT result = CDialog::WindowProc(message, wParam, lParam);
        if (m_caption.m_hWnd)
            Layout();
        return result;
    }
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
