#pragma once
// Replacing a whole folder in one step. The new folder is staged beside the target; once it is
// complete, a "ready" file beside both records the staged folder's inode, and the two folders
// are swapped with one renameat2(RENAME_EXCHANGE) (where the file system cannot swap, the
// target is renamed aside and the staged folder renamed in its place). The old folder, now
// under the staging name, is then removed. At every moment the target is either the old
// folder or the new one, whole, or (only on the fallback, between its two renames) missing
// with the old one aside; RecoverFolderSwitch finishes or undoes a switch that a kill cut off:
//
//   ready file   target is the staged inode   what happened                   recovery
//   no           -                            staging not complete, or the    staging removed
//                                             old folder half removed
//   yes          yes                          switched, old not yet dealt     carry-over, old removed
//   yes          no, target present           staged, not switched            staging removed
//   yes          target missing               fallback between its renames    old renamed back
//
// Programs running from the old folder keep their open and mapped files.

#include <filesystem>
#include <functional>

struct FolderSwitchPaths {
    explicit FolderSwitchPaths(const std::filesystem::path& target);

    std::filesystem::path target;
    std::filesystem::path staging;   // the new folder until the switch, the old one after
    std::filesystem::path aside;     // the old folder during the fallback's two renames
    std::filesystem::path ready;     // the staged folder is complete; holds its inode
};

// Called after a switch with (old folder, new folder): moves what must survive from the old
// folder into the new one before the old one is removed. False when something could not be
// moved: the old folder then stays, and the switch counts as unfinished, until a later
// installation or removal manages.
using CarryOver = std::function<bool(const std::filesystem::path& oldFolder, const std::filesystem::path& newFolder)>;

// Finishes or undoes a switch of target that a kill interrupted (see the table above).
void RecoverFolderSwitch(const FolderSwitchPaths& paths, const CarryOver& carryOver);

// Puts the complete folder paths.staging in the place of paths.target (which need not exist),
// carries over from the old folder and removes it. False, with the target unchanged and the
// staging removed, when the switch could not be made.
bool SwitchFolder(const FolderSwitchPaths& paths, const CarryOver& carryOver);

// For tests of killed installations: with CABINSTALL_KILL_AT_STEP=k in the environment the
// process kills itself (SIGKILL) when it passes its k-th step. CABINSTALL_SWITCH_BY_RENAMES
// makes SwitchFolder take the fallback of two renames where it could swap.
void PassInstallStep();
