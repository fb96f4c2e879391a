#include "engine/text/TextFile.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"

namespace {

bool HasWriteAccess(UINT flags)
{
    return (flags & (CFile::modeWrite | CFile::modeReadWrite)) != 0;
}

bool KeepsContent(UINT flags)
{
    return !(flags & CFile::modeCreate) || (flags & CFile::modeNoTruncate);
}

// Every line end becomes CRLF; an existing CRLF never becomes CR CR LF.
std::u16string WithCrlfLineEnds(std::u16string_view text)
{
    std::u16string result = Replaced(text, u"\r\n", u"\n");
    ReplaceAll(result, u"\n", u"\r\n");
    return result;
}

} // namespace

CTextFile::~CTextFile()
{
    Close();
}

BOOL CTextFile::Open(std::u16string_view path, UINT flags, CFileException* error)
{
    if (isOpen || IsOpen())
        Close();
    text.clear();
    m_writeFailed = false;
    BOOL opened = HasWriteAccess(flags) ? OpenForWriting(path, flags, error) : CFile::Open(path, flags, error);
    if (!opened)
        return FALSE;
    isOpen = TRUE;
    loadPending = TRUE;
    modified = FALSE;
    readPos = 0;
    return TRUE;
}

// An existing target is opened once for writing, without truncating it, so Open fails
// exactly where writing to it would. A missing one is never created here: the target must
// appear only once its whole text is stored, and the temporary file beside it already tests
// whether the folder takes a new file. The text itself goes to that temporary file.
BOOL CTextFile::OpenForWriting(std::u16string_view path, UINT flags, CFileException* error)
{
    CFile target;
    CFileException probeError;
    const bool targetExists = target.Open(path, flags & ~UINT(CFile::modeCreate), &probeError);
    if (!targetExists && !((flags & CFile::modeCreate) && probeError.m_cause == CFileException::fileNotFound)) {
        if (error)
            *error = probeError;
        return FALSE;
    }
    std::string existing;
    if (targetExists && KeepsContent(flags)) {
        auto bytes = ReadFileBytes(path);
        if (!bytes) {
            if (error)
                error->m_cause = CFileException::accessDenied;
            return FALSE;
        }
        existing = std::move(*bytes);
    }
    target.Close();

    std::u16string temporary = TemporaryPathBeside(path);
    if (!CFile::Open(temporary, CFile::modeCreate | CFile::modeReadWrite, error))
        return FALSE;
    if (!Write(existing.data(), existing.size()) || !Seek(0, CFile::begin)) {
        CFile::Close();
        DeleteFile(temporary);
        return FALSE;
    }
    m_temporaryPath = std::move(temporary);
    SetFilePath(path);
    return TRUE;
}

void CTextFile::Load(BOOL decodeUtf8)
{
    if (!loadPending)
        return;
    loadPending = FALSE;
    readPos = 0;
    // A failed read keeps what was read before it.
    std::string bytes;
    if (Seek(0, CFile::begin)) {
        char block[65536];
        while (auto got = Read(block, sizeof block)) {
            bytes.append(block, *got);
            if (*got < sizeof block)
                break;
        }
    }
    text = decodeUtf8 ? DecodeText(bytes) : FromBytes(bytes);
}

std::u16string CTextFile::ReadAll(std::u16string& result, BOOL decodeUtf8)
{
    Load(decodeUtf8);
    result = text;
    return text;
}

std::u16string CTextFile::ReadAll(BOOL decodeUtf8)
{
    Load(decodeUtf8);
    return text;
}

BOOL CTextFile::ReadLine(std::u16string& line)
{
    Load(TRUE);
    if (readPos >= text.size())
        return FALSE;
    std::size_t lineEnd = text.find(u'\n', readPos);
    if (lineEnd == std::u16string::npos) {
        line = text.substr(readPos);
        readPos = text.size() + 1;
    } else {
        line = TrimRight(std::u16string_view(text).substr(readPos, lineEnd - readPos), u" \t\r");
        readPos = lineEnd + 1;
    }
    return TRUE;
}

// After a read the text is already in the file and the position is at its end, so the first
// write drops it and what follows is appended; storing it again would duplicate it.
void CTextFile::WriteString(std::u16string_view addition)
{
    if (!modified) {
        text.clear();
        loadPending = FALSE;
        modified = TRUE;
    }
    text += addition;
}

bool CTextFile::WritePending()
{
    std::string bytes = ToUtf8(WithCrlfLineEnds(text));
    text.clear();
    if (!Write(bytes.data(), bytes.size()))
        m_writeFailed = true;
    return !m_writeFailed;
}

bool CTextFile::Flush()
{
    if (!isOpen)
        return false;
    if (modified && !(WritePending() && CFile::Flush()))
        m_writeFailed = true;
    return !m_writeFailed;
}

bool CTextFile::Close()
{
    if (!isOpen) {
        // Text written to an object that never opened is lost; say so.
        bool nothingLost = !modified;
        modified = FALSE;
        text.clear();
        return CFile::Close() && nothingLost;
    }
    isOpen = FALSE;
    bool stored = !modified || WritePending();
    modified = FALSE;
    if (!m_temporaryPath.empty())
        stored = stored && !m_writeFailed && CFile::Flush();
    stored = CFile::Close() && stored;
    if (!m_temporaryPath.empty()) {
        if (!stored || !MoveFile(m_temporaryPath, GetFilePath())) {
            DeleteFile(m_temporaryPath);
            stored = false;
        }
        m_temporaryPath.clear();
    }
    return stored;
}
