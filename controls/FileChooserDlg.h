#pragma once
// CFileChooserDlg: the program's own chooser for a folder, a file to open, or a location and
// name to save under. It shows the file system as a tree under the root item "Device" (the
// device folder, LUMENFEED_HOME) and, beside it, an item "Home" for the user's home folder;
// it lists a folder only when it is opened, lists the files of one pattern in file mode, and
// returns the chosen path (a full path) in m_path. Hidden entries (names starting with ".")
// are left out.

#include "controls/CaptionBar.h"
#include "controls/ContextEdit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Dialog commands of the chooser's command bar.
inline constexpr UINT FileChooserCommandCancel = 32779;
inline constexpr UINT FileChooserCommandDone = 32780;
inline constexpr UINT FileChooserCommandHelp = 32786;

// Controls of the dialog.
inline constexpr UINT FileChooserTreeId = 1025;
inline constexpr UINT FileChooserNameId = 1026;
inline constexpr UINT FileChooserNameLabelId = 1027;
inline constexpr UINT FileChooserCaptionId = 2001;

// Shows a help page (a full path) modally; the program installs its HTML help dialog here.
// Without one, Help shows the chooser's short message.
using HelpPageViewer = std::function<void(HWND owner, const std::u16string& pagePath)>;
void SetHelpPageViewer(HelpPageViewer viewer);

class CFileChooserDlg final : public CDialog {
public:
    explicit CFileChooserDlg(HWND parent);
    ~CFileChooserDlg() override;

    std::u16string m_title = u"Select Folder";
    BYTE m_saveMode = 0;          // ask for a name as well
    BYTE m_fileMode = 0;          // choose a file, else a folder
    std::u16string m_startPath;   // file mode: the file to show selected at start; after Done its name
    std::u16string m_path;        // folder mode: the folder to show selected at start; after Done the choice
    std::u16string m_filter = u"*.exe";
    std::u16string m_helpPage;    // full path of the help page; empty shows a short message
    BYTE m_accepted = 0;

    // Kinds of the item records.
    enum ItemKind : int { KindRoot = 0, KindListedFolder = 3, KindUnlistedFolder = 4, KindFile = 5 };
    struct ItemRecord {
        std::u16string name;
        int kind = KindRoot;
    };

    BOOL OnInitDialog() override;
    // Done: checks the choice, builds m_path and ends with 1, or says what is missing.
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateCaptionAndCommandBar();
    void SetUpTree();
    void Layout();
    bool OnCommand(UINT command);
    void OnNotify(const NMHDR* header);
    void OnTimer(UINT id);
    void OnSelectionChanged();
    void OnHelp();
    void OpenStartPath();
    // Selects the item and lists it when it is a folder not listed yet.
    void OpenItem(HTREEITEM item);
    void ListFolder(HTREEITEM item);
    HTREEITEM InsertChild(HTREEITEM parent, const std::u16string& name, int image, ItemKind kind);
    ItemRecord* RecordOf(HTREEITEM item);
    std::u16string PathOf(HTREEITEM item);
    HTREEITEM FindChild(HTREEITEM parent, const std::u16string& name) const;
    HTREEITEM SelectedItem() const;
    HWND Tree() const;
    void Close(int result);

    CCaptionBar m_caption;
    CContextEdit m_nameEdit;
    std::vector<ItemRecord> m_records;
    std::unique_ptr<ImageListObject, BOOL (*)(HIMAGELIST)> m_images { nullptr, &ImageList_Destroy };
    RECT m_lastClient {};
    bool m_listing = false;
};
