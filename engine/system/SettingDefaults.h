#pragma once
// Defaults of settings that more than one place reads: the code that acts on a value, the
// Settings dialog that shows and rewrites it and the settings log must agree, or opening
// Settings and pressing Done would change what the programs do.

// General\HideHeadlines: items with nothing but a title are left out of the lists.
inline constexpr int kDefaultHideHeadlines = 1;
// AutoReload\OnAS: reload when a desktop connection comes up.
inline constexpr int kDefaultReloadOnDesktopConnection = 0;
// Today\VSize: the Today item's full height, before scaling.
inline constexpr int kDefaultTodayHeight = 75;
