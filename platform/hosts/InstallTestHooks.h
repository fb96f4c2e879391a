#pragma once
// Hooks for the tests of killed installations. Only the test build of the installer
// (CabInstallTestable, built with the tests and compiled with CABINSTALL_TEST_HOOKS) has them;
// in the shipped CabInstall they do nothing and it reads no variable for them.
//
// In the test build: CABINSTALL_KILL_AT_STEP=k kills the process (SIGKILL) when it passes its
// k-th step, or the step of that name; CABINSTALL_KILL_AT_REGISTRY_WRITE=k kills it just before
// its k-th write to the settings store is committed; CABINSTALL_REFUSE_REGISTRY_WRITE=k makes
// the store refuse its k-th write (the commit fails and nothing of it is stored) and prints
// "test hook: registry write k refused"; CABINSTALL_SWITCH_BY_RENAMES makes the
// folder switch take its fallback of two renames where it could swap.

#ifdef CABINSTALL_TEST_HOOKS
void PassInstallStep(const char* name = "");
bool SwitchByRenamesForced();
void ArmTestHooks();
#else
inline void PassInstallStep(const char* = "") { }
inline bool SwitchByRenamesForced() { return false; }
inline void ArmTestHooks() { }
#endif
