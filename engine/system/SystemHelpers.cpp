/*
 * Wraps platform queries and text rules in small functions that mostly report failure as a plain
 * value such as 0, FALSE or an empty string. Two results outlive a call: PlatformKind, which stays
 * PlatformOther until DetectPlatform stores the detected kind, and the program folder, which is
 * looked up once. SanitizeFileName relies on the file-local character test and UTF-8 cutter, while
 * the size helpers convert bytes to fractional KB.
 */
#include "engine/system/SystemHelpers.h"

#include "platform/core/File.h"
#include "platform/core/Process.h"
#include "platform/core/Strings.h"
#include "platform/core/SystemInfo.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <unistd.h>

std::atomic<std::int32_t> PlatformKind { PlatformOther };

namespace {

bool IsReservedInFileName(char16_t c)
{
    constexpr std::u16string_view reserved = u"/\\:*?\"<>|";
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || reserved.find(c) != std::u16string_view::npos;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Cuts whole characters (a surrogate pair counts as one) so the UTF-8 form fits the limit.
std::u16string CutToUtf8Bytes(std::u16string_view name, std::size_t limit)
{
    std::size_t bytes = 0;
    std::size_t at = 0;
    while (at < name.size()) {
        char16_t c = name[at];
        bool pair = IsHighSurrogate(c) && at + 1 < name.size() && IsLowSurrogate(name[at + 1]);
        std::size_t size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;   // a lone surrogate becomes U+FFFD
        // Tested before advancing, so the cut falls between characters. With a limit of 255, 85
        // three-byte characters fit exactly and an 86th is dropped whole.
        if (bytes + size > limit)
            break;
        bytes += size;
        at += pair ? 2 : 1;
    }
    return std::u16string(name.substr(0, at));
}

// The module this code is linked into: the program, or the plug-in that carries the engine.
std::u16string FindProgramFolder()
{
    // The address of a function linked into this module tells the platform which module to look
    // up, so it must stay a function defined here.
    const std::u16string path = GetModuleFileName(reinterpret_cast<const void*>(&FindProgramFolder));
    const std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos)
        return path;
    // Keeps the slash only for a module directly under the root: "/prog" gives "/", while
    // "/opt/app/prog" gives "/opt/app".
    return path.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

std::u16string ColorToHex(COLORREF color)
{
    // Red is the lowest byte of a COLORREF, so 0x000080FF gives "FF8000".
    return Format("%02X%02X%02X", unsigned(GetRValue(color)), unsigned(GetGValue(color)), unsigned(GetBValue(color)));
}

std::int32_t PlatformKindOf(DWORD majorVersion, const std::optional<std::u16string>& platformType)
{
    if (majorVersion >= 4)
        return PlatformVersion4OrLater;
    // An empty optional compares unequal to the text, so version 3 with a failed type query ends
    // as PlatformOther.
    if (majorVersion == 3 && platformType == u"PocketPC")
        return PlatformPocketPcVersion3;
    return PlatformOther;
}

BOOL DetectPlatform()
{
    OSVERSIONINFO version;
    // Discards whatever a failed call may have left in the struct.
    if (!GetVersionEx(&version))
        version = OSVERSIONINFO {};
    std::optional<std::u16string> platformType;
    if (version.dwMajorVersion == 3) {
        char16_t buffer[256] = {};
        if (SystemParametersInfo(SPI_GETPLATFORMTYPE, sizeof buffer, buffer, 0))
            platformType = std::u16string(buffer);
    }
    PlatformKind = PlatformKindOf(version.dwMajorVersion, platformType);
    return PlatformKind != PlatformOther;
}

std::u16string FolderOf(std::u16string_view path)
{
    // A file directly under the root, "/a.db", gives "" just as a bare name does, so callers
    // cannot tell the two apart.
    std::size_t separator = path.find_last_of(u"/\\");
    if (separator == std::u16string_view::npos)
        return {};
    return std::u16string(path.substr(0, separator));
}

double FileSizeKB(std::u16string_view path)
{
    CFile file;
    // Denying nothing to other openers lets a file that is in use elsewhere, such as an open
    // database, still be measured.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone))
        return 0;
    return double(file.GetLength()) / 1024.0;
}

std::optional<double> QueryFreeDiskKB(std::u16string_view path)
{
    std::uint64_t totalFreeBytes = 0;
    if (!GetDiskFreeSpaceEx(path, nullptr, nullptr, &totalFreeBytes))
        return std::nullopt;
    return double(totalFreeBytes) / 1024.0;
}

double FreeDiskKB(std::u16string_view path)
{
    // A full volume and a failed query look alike here; use QueryFreeDiskKB where the difference
    // matters.
    return QueryFreeDiskKB(path).value_or(0.0);
}

// Compares block by block rather than reading both files whole, so large audio files
// cost no more memory than small ones.
BOOL FilesEqual(std::u16string_view pathA, std::u16string_view pathB)
{
    CFile fileA, fileB;
    if (!fileA.Open(pathA, CFile::modeRead | CFile::shareDenyNone)
        || !fileB.Open(pathB, CFile::modeRead | CFile::shareDenyNone))
        return FALSE;
    std::uint64_t length = fileA.GetLength();
    // Two empty files count as different.
    if (length == 0 || fileB.GetLength() != length)
        return FALSE;
    static constexpr std::size_t kBlockSize = 65536;
    std::string blockA(kBlockSize, '\0'), blockB(kBlockSize, '\0');
    for (;;) {
        auto gotA = fileA.Read(blockA.data(), kBlockSize);
        auto gotB = fileB.Read(blockB.data(), kBlockSize);
        if (!gotA || !gotB || *gotA != *gotB)
            return FALSE;
        if (!std::equal(blockA.begin(), blockA.begin() + std::ptrdiff_t(*gotA), blockB.begin()))
            return FALSE;
        // A short block marks the end. If the length is an exact multiple of 65536, one more round
        // reads 0 bytes from both files, compares nothing and returns TRUE here.
        if (*gotA < kBlockSize)
            return TRUE;
    }
}

std::u16string BreakLongWords(std::u16string_view text, int maxRun)
{
    std::u16string result;
    result.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        result += c;
        if (c == u' ' || c == u'\n' || c == u'\r' || c == u'\t') {
            run = 0;
            continue;
        }
        // A blank between the halves of a surrogate pair would break the character.
        bool pairFollows = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF;
        if (pairFollows)
            result += text[++i];
        // With maxRun 3, "abcdefgh" becomes "abcd efgh ": the fourth character pushes run past 3,
        // and the blank is added even at the end of the text.
        if (++run > maxRun) {
            result += u' ';
            run = 0;
        }
    }
    return result;
}

// Names made from feed titles and URLs must stay one harmless path component.
std::u16string SanitizeFileName(std::u16string_view name)
{
    std::u16string safe(name);
    // Replacement comes before the cut because it can change the byte count: U+0085 takes two
    // bytes, "_" one. Different names can end up equal, as "a/b" and "a:b" both become "a_b".
    for (char16_t& c : safe) {
        if (IsReservedInFileName(c))
            c = u'_';
    }
    safe = CutToUtf8Bytes(safe, 255);
    // "." and ".." contain no reserved character, so they pass the loop unchanged and need their
    // own test.
    if (safe.empty() || safe == u"." || safe == u"..")
        return u"_";
    return safe;
}

// Initialisation of the local static is thread-safe, and each caller gets its own copy.
std::u16string GetProgramFolder()
{
    // The module never moves, so one look is enough.
    static const std::u16string folder = FindProgramFolder();
    return folder;
}
