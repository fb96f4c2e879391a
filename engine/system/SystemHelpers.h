#pragma once
// Small helpers over the platform: HTML colours, the platform generation, paths, file and
// free-storage sizes, file comparison, safe file names, the program folder and the forced
// breaking of long words.

#include "platform/core/Types.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Six upper-case hexadecimal digits RRGGBB of a 0x00BBGGRR colour.
std::u16string ColorToHex(COLORREF color);

// --- Platform generation ---------------------------------------------------------------

enum PlatformKindCode : std::int32_t {
    PlatformOther = 0,
    PlatformPocketPcVersion3 = 1,   // chooses how the media player is started
    PlatformVersion4OrLater = 2,    // enables the current download set-up and its fallback
};
// Set by DetectPlatform; read by the download code on its own threads.
extern std::atomic<std::int32_t> PlatformKind;

// The kind of a platform of this major version; platformType is asked only for version 3
// and is empty when that question failed.
std::int32_t PlatformKindOf(DWORD majorVersion, const std::optional<std::u16string>& platformType);
// Sets PlatformKind from the platform's answers; TRUE for kinds 1 and 2. On Linux the layer
// reports version 5 (see platform/core/SystemInfo.h), so the kind is always 2.
BOOL DetectPlatform();

// --- Paths and sizes -------------------------------------------------------------------

// The text before the last "/" or "\"; "" when there is neither.
std::u16string FolderOf(std::u16string_view path);
// The size of a file in KB (bytes / 1024, not rounded); 0 when it cannot be opened.
double FileSizeKB(std::u16string_view path);
// The total free bytes of the volume holding path, in KB; nothing when the query failed.
std::optional<double> QueryFreeDiskKB(std::u16string_view path);
// QueryFreeDiskKB, with 0 for a failed query.
double FreeDiskKB(std::u16string_view path);
// TRUE when both files open, have the same length above 0 and the same bytes.
BOOL FilesEqual(std::u16string_view pathA, std::u16string_view pathB);
// A name that is safe as one path component: no separators, reserved characters or control
// characters, never "", "." or "..", at most 255 bytes of UTF-8.
std::u16string SanitizeFileName(std::u16string_view name);
// The folder of the running module (the program, or the plug-in library that carries this
// code), without a trailing "/".
std::u16string GetProgramFolder();

// --- Text ------------------------------------------------------------------------------

// Inserts a blank after every run of maxRun + 1 characters without a blank, tab, CR or LF.
// A surrogate pair counts as one character and is never split.
std::u16string BreakLongWords(std::u16string_view text, int maxRun);
