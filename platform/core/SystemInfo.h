#pragma once
// What the system asks the platform about itself: storage and memory status, which
// platform generation it runs on, and its language.

#include "platform/core/Types.h"

#include <cstdint>
#include <string_view>

// --- Storage ---------------------------------------------------------------------------

// Free and total bytes of the volume that holds path (a folder or a file, which must exist).
// Any of the three results may be null. FALSE when the volume cannot be queried.
BOOL GetDiskFreeSpaceEx(std::u16string_view path, std::uint64_t* freeBytesAvailableToCaller,
    std::uint64_t* totalNumberOfBytes, std::uint64_t* totalNumberOfFreeBytes);

// --- Memory ----------------------------------------------------------------------------

// The sizes are 64-bit, so machines with more than 4 GB report their real figures.
struct MEMORYSTATUS {
    DWORD dwLength = sizeof(MEMORYSTATUS);
    DWORD dwMemoryLoad = 0;         // percent of physical memory in use, 0 to 100
    std::uint64_t dwTotalPhys = 0;  // bytes
    std::uint64_t dwAvailPhys = 0;  // bytes that programs can still get without swapping
};
// From /proc/meminfo (MemTotal, MemAvailable); from sysinfo() where that cannot be read.
void GlobalMemoryStatus(MEMORYSTATUS* status);

// --- Platform version and type ---------------------------------------------------------

inline constexpr DWORD VER_PLATFORM_WIN32_CE = 3;

struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFO);
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
    DWORD dwBuildNumber = 0;
    DWORD dwPlatformId = 0;
    char16_t szCSDVersion[128] = {};
};

// This platform reports itself as the current generation of the handhelds the system was
// written for: operating-system version 5.0 of platform type "PocketPC". Everything the
// system decides by platform generation then takes its modern path (the current download
// set-up, the media player started by file type), which is what this layer implements.
inline constexpr DWORD kPlatformMajorVersion = 5;
inline constexpr DWORD kPlatformMinorVersion = 0;
inline constexpr std::u16string_view kPlatformType = u"PocketPC";

BOOL GetVersionEx(OSVERSIONINFO* info);

inline constexpr UINT SPI_GETPLATFORMTYPE = 257;

// Answers SPI_GETPLATFORMTYPE: the platform type, with its terminator, into the char16_t
// buffer pvParam of uiParam bytes; FALSE when it does not fit. Other actions are not
// provided here and answer FALSE.
BOOL SystemParametersInfo(UINT action, UINT uiParam, void* pvParam, UINT winIni);

// --- System language -------------------------------------------------------------------

// A language identifier: the primary language in the low 10 bits, the sublanguage above.
using LANGID = WORD;
inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD LANG_CHINESE = 0x04;
inline constexpr WORD LANG_GERMAN = 0x07;
inline constexpr WORD LANG_ENGLISH = 0x09;
inline constexpr WORD LANG_SPANISH = 0x0A;
inline constexpr WORD LANG_FRENCH = 0x0C;
inline constexpr WORD LANG_ITALIAN = 0x10;
inline constexpr WORD LANG_JAPANESE = 0x11;
inline constexpr WORD LANG_KOREAN = 0x12;
inline constexpr WORD LANG_DUTCH = 0x13;
inline constexpr WORD LANG_POLISH = 0x15;
inline constexpr WORD LANG_PORTUGUESE = 0x16;
inline constexpr WORD LANG_RUSSIAN = 0x19;
inline constexpr WORD LANG_SWEDISH = 0x1D;
inline constexpr WORD SUBLANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;

constexpr LANGID MAKELANGID(WORD primary, WORD sublanguage)
{
    return LANGID((sublanguage << 10) | primary);
}
constexpr WORD PRIMARYLANGID(LANGID language)
{
    return WORD(language & 0x3FF);
}

// The system's language is the language of the process's locale, read as the C library
// resolves it: the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, of the
// form language[_territory][.codeset][@modifier]. The "C" and "POSIX" locales, and no locale
// at all, are English; a language not in this layer's table is LANG_NEUTRAL. The sublanguage
// is always the default one. Read at each call, so a changed environment counts at once.
LANGID GetSystemDefaultLangID();
