#include "engine/system/SystemHelpers.h"

#include "platform/core/File.h"
#include "platform/core/Strings.h"
#include "platform/core/SystemInfo.h"

#include <algorithm>

std::atomic<std::int32_t> PlatformKind { PlatformOther };

std::u16string ColorToHex(COLORREF color)
{
    return Format("%02X%02X%02X", unsigned(GetRValue(color)), unsigned(GetGValue(color)), unsigned(GetBValue(color)));
}

std::int32_t PlatformKindOf(DWORD majorVersion, const std::optional<std::u16string>& platformType)
{
    if (majorVersion >= 4)
        return PlatformVersion4OrLater;
    if (majorVersion == 3 && platformType == u"PocketPC")
        return PlatformPocketPcVersion3;
    return PlatformOther;
}

BOOL DetectPlatform()
{
    OSVERSIONINFO version;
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
    std::size_t separator = path.find_last_of(u"/\\");
    if (separator == std::u16string_view::npos)
        return {};
    return std::u16string(path.substr(0, separator));
}

double FileSizeKB(std::u16string_view path)
{
    CFile file;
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
        if (++run > maxRun) {
            result += u' ';
            run = 0;
        }
    }
    return result;
}
