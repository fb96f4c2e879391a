#pragma once
// Replacing a whole folder in one step. The new folder is staged beside the target; once it is
// complete, a "ready" file beside both records the staged folder's inode, and the two folders
// are swapped with one renameat2(RENAME_EXCHANGE) (where the file system cannot swap, the
// target is renamed aside and the staged folder renamed in its place). What must survive is
// carried from the old folder into the new one; the old folder is then renamed to the trash
// name, the ready file removed, and the trash removed. At every moment the target is either the
// old folder or the new one, whole, or (only on the fallback, between its two renames) missing
// with the old one aside; RecoverFolderSwitch finishes or undoes a switch that a kill cut off:
//
//   ready  target               beside                 what happened                    recovery
//   yes    the staged inode     old (aside, staging)   switched, old not yet dealt with carry-over, old removed
//   -      missing              aside                  fallback between its renames     old renamed back
//   yes    missing              old (staging)          target removed after the swap    old renamed back
//   yes    present, not staged  old (aside, staging)   target made again meanwhile      its files join the old
//                                                                                        folder, which goes back
//   no     present              aside                  an old folder of unknown state   kept, refused
//   yes    present, not staged  the staged folder      staged, not switched             staging removed
//   no     -                    staging, trash         staging not complete, or an old  both removed
//                                                      folder carried over, half removed
//
// The old folder under the staging name is told from the staged one by the inode in the ready
// file. An old folder whose files could not all be carried over is never removed: it stays beside
// the target, and the next run refuses to stage until it is dealt with. Only one process
// switches a target at a time (FolderSwitchLock). Programs running from the old folder keep
// their open and mapped files.

#include <filesystem>
#include <functional>

struct FolderSwitchPaths {
    // A target that is a symbolic link stands for the folder it points to: that folder is
    // replaced, beside itself, and the link stays.
    explicit FolderSwitchPaths(const std::filesystem::path& target);

    std::filesystem::path target;
    std::filesystem::path staging;   // the new folder until the switch, the old one after
    std::filesystem::path aside;     // the old folder during the fallback's two renames
    std::filesystem::path trash;     // an old folder whose files were carried over, being removed
    std::filesystem::path ready;     // the staged folder is complete; holds its inode
    std::filesystem::path lock;      // held by the process that switches the target
};

// Called after a switch with (old folder, new folder): moves what must survive from the old
// folder into the new one before the old one is removed. False when something could not be
// moved: the old folder then stays, and the switch counts as unfinished, until a later
// installation or removal manages.
using CarryOver = std::function<bool(const std::filesystem::path& oldFolder, const std::filesystem::path& newFolder)>;

// What RecoverFolderSwitch found beside the target, and did.
enum class FoundSwitch {
    Nothing,           // no switch was interrupted
    StagingRemoved,    // an unfinished staging (or a carried-over old folder) was removed
    Undone,            // the old folder was put back in the target's place
    Finished,          // the switch was finished: files carried over, the old folder removed
    OldFolderKept,     // an old folder that could not be put back or emptied stays beside the
                       // target; nothing may be staged until it is dealt with
};

// Finishes or undoes a switch of target that a kill interrupted (see the table above) and says
// what it found on standard output (standard error for an old folder it keeps).
[[nodiscard]] FoundSwitch RecoverFolderSwitch(const FolderSwitchPaths& paths, const CarryOver& carryOver);

// The outcome of SwitchFolder.
enum class Switched {
    No,                 // the target is unchanged, the staging removed
    Yes,                // the new folder is in place, the old one removed
    OldFolderKept,      // the new folder is in place; the old one stays beside it, because some
                        // of its files could not be carried over
};

// Puts the complete folder paths.staging in the place of paths.target (which need not exist),
// carries over from the old folder and removes it.
[[nodiscard]] Switched SwitchFolder(const FolderSwitchPaths& paths, const CarryOver& carryOver);

// One switching process per target: an exclusive lock on paths.lock, which the kernel frees
// when the holder dies, so a killed installer never blocks the next. A second process waits
// for it, saying so on standard output. The lock file goes when the holder is done.
class FolderSwitchLock final {
public:
    explicit FolderSwitchLock(const FolderSwitchPaths& paths);
    ~FolderSwitchLock();
    FolderSwitchLock(const FolderSwitchLock&) = delete;
    FolderSwitchLock& operator=(const FolderSwitchLock&) = delete;

    // False when the lock file could not be made (the message is on standard error).
    bool Held() const { return m_descriptor >= 0; }

private:
    std::filesystem::path m_path;
    int m_descriptor = -1;
};
