/*
 * Answers the handheld's system queries from Linux sources: statvfs for disk space, /proc/meminfo
 * or else sysinfo for memory, the locale environment variables for the language, and constants for
 * version and platform type. Each call asks again and keeps no state between calls. The BOOL
 * functions report failure as FALSE without writing to the caller's outputs, whereas
 * GlobalMemoryStatus has no result and leaves a freshly initialised structure when no source
 * answers.
 */
#include "platform/core/SystemInfo.h"

#include "platform/core/Files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>

namespace {

// Both figures are in bytes. Each reader returns one only with total above zero and available at
// most total, which GlobalMemoryStatus relies on when it subtracts and divides.
struct PhysicalMemory {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
};

// MemAvailable counts page cache that can be dropped, which is what "available" means to a
// program; MemFree alone would report a busy machine as nearly full.
std::optional<PhysicalMemory> ReadProcMeminfo()
{
    std::ifstream meminfo("/proc/meminfo");
    std::optional<std::uint64_t> totalKB, availableKB;
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t kilobytes = 0;
        // Takes the name with its colon and the number, ignoring the unit behind them; a line
        // without a number in second place is skipped.
        if (!(fields >> name >> kilobytes))
            continue;
        if (name == "MemTotal:")
            totalKB = kilobytes;
        else if (name == "MemAvailable:")
            availableKB = kilobytes;
    }
    // Both lines are required: a kernel that reports no MemAvailable sends GlobalMemoryStatus on
    // to ReadSysinfo.
    if (!totalKB || !availableKB || *totalKB == 0)
        return std::nullopt;
    return PhysicalMemory { *totalKB * 1024, std::min(*availableKB, *totalKB) * 1024 };
}

std::optional<PhysicalMemory> ReadSysinfo()
{
    struct sysinfo info {};
    if (::sysinfo(&info) != 0 || info.totalram == 0)
        return std::nullopt;
    // sysinfo counts in blocks of mem_unit bytes; zero is taken as single bytes so that the
    // products do not vanish.
    std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    // Free memory and buffers only: sysinfo does not report the page cache, so this is a rougher
    // figure than MemAvailable.
    std::uint64_t available = std::uint64_t(info.freeram) + std::uint64_t(info.bufferram);
    return PhysicalMemory { std::uint64_t(info.totalram) * unit,
        std::min<std::uint64_t>(available, info.totalram) * unit };
}

struct LocaleLanguage {
    std::string_view code;   // ISO 639-1 in lower case; "C" for the C and POSIX locales
    WORD primary;
};

// Codes are matched exactly against the result of LanguageOfLocale, so an entry must be in lower
// case, "C" excepted.
constexpr std::array<LocaleLanguage, 14> kLocaleLanguages = { {
    { "zh", LANG_CHINESE }, { "de", LANG_GERMAN }, { "en", LANG_ENGLISH }, { "es", LANG_SPANISH },
    { "fr", LANG_FRENCH }, { "it", LANG_ITALIAN }, { "ja", LANG_JAPANESE }, { "ko", LANG_KOREAN },
    { "nl", LANG_DUTCH }, { "pl", LANG_POLISH }, { "pt", LANG_PORTUGUESE }, { "ru", LANG_RUSSIAN },
    { "sv", LANG_SWEDISH }, { "C", LANG_ENGLISH },
} };

// The locale name that decides the language of messages, as the C library picks it.
std::string MessagesLocaleName()
{
    // The first variable that is set and not empty wins: with LC_ALL empty and LANG "de_DE.UTF-8"
    // the result is the German locale.
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return "C";
}

// "ja_JP.UTF-8" -> "ja"; "C.UTF-8" -> "C"; "POSIX" -> "C".
std::string LanguageOfLocale(const std::string& locale)
{
    // Without any of these separators find_first_of gives npos, and substr then returns the whole
    // name.
    const std::string language = locale.substr(0, locale.find_first_of("_.@-"));
    // Tested before lowering, as the table holds "C" in upper case.
    if (language == "C" || language == "POSIX")
        return "C";
    std::string lower;
    // tolower is undefined for negative values, which a plain char above 0x7F may have.
    for (char c : language)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

} // namespace

BOOL GetDiskFreeSpaceEx(std::u16string_view path, std::uint64_t* freeBytesAvailableToCaller,
    std::uint64_t* totalNumberOfBytes, std::uint64_t* totalNumberOfFreeBytes)
{
    struct statvfs volume {};
    if (path.empty() || ::statvfs(NativePath(path).c_str(), &volume) != 0)
        return FALSE;
    // The block counts of statvfs are in units of f_frsize; f_bsize serves only where that is
    // zero.
    std::uint64_t blockSize = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
    // f_bavail leaves out the blocks reserved for the superuser, so this can be less than the
    // total free bytes from f_bfree.
    if (freeBytesAvailableToCaller)
        *freeBytesAvailableToCaller = std::uint64_t(volume.f_bavail) * blockSize;
    if (totalNumberOfBytes)
        *totalNumberOfBytes = std::uint64_t(volume.f_blocks) * blockSize;
    if (totalNumberOfFreeBytes)
        *totalNumberOfFreeBytes = std::uint64_t(volume.f_bfree) * blockSize;
    return TRUE;
}

void GlobalMemoryStatus(MEMORYSTATUS* status)
{
    if (!status)
        return;
    *status = MEMORYSTATUS {};
    auto memory = ReadProcMeminfo();
    if (!memory)
        memory = ReadSysinfo();
    if (!memory)
        return;
    status->dwTotalPhys = memory->total;
    status->dwAvailPhys = memory->available;
    // The share in use: 8 GiB in total with 2 GiB available gives 0.75, stored as 75 percent.
    double used = double(memory->total - memory->available) / double(memory->total);
    status->dwMemoryLoad = DWORD(std::lround(used * 100.0));
}

BOOL GetVersionEx(OSVERSIONINFO* info)
{
    if (!info)
        return FALSE;
    *info = OSVERSIONINFO {};
    info->dwMajorVersion = kPlatformMajorVersion;
    info->dwMinorVersion = kPlatformMinorVersion;
    info->dwPlatformId = VER_PLATFORM_WIN32_CE;
    return TRUE;
}

BOOL SystemParametersInfo(UINT action, UINT uiParam, void* pvParam, UINT /*winIni*/)
{
    if (action != SPI_GETPLATFORMTYPE || !pvParam)
        return FALSE;
    // uiParam is the buffer's size in bytes, and the terminator must fit too: a type of 8
    // characters needs 18 bytes. A smaller buffer is refused rather than filled in part.
    std::size_t bytes = (kPlatformType.size() + 1) * sizeof(char16_t);
    if (uiParam < bytes)
        return FALSE;
    auto* buffer = static_cast<char16_t*>(pvParam);
    std::memcpy(buffer, kPlatformType.data(), kPlatformType.size() * sizeof(char16_t));
    buffer[kPlatformType.size()] = u'\0';
    return TRUE;
}

// The region is dropped, so "pt_BR" and "pt_PT" give the same identifier; a language outside the
// table gives the neutral one.
LANGID GetSystemDefaultLangID()
{
    const std::string language = LanguageOfLocale(MessagesLocaleName());
    for (const LocaleLanguage& known : kLocaleLanguages)
        if (known.code == language)
            return MAKELANGID(known.primary, SUBLANG_DEFAULT);
    return MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
}
