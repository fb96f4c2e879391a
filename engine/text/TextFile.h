#pragma once
// CTextFile: reads a whole text file at once, or collects text and stores it on Close.
//
// Reading decodes strict UTF-8 first, else Windows-1252. Writing stores UTF-8 (this
// platform's narrow encoding) with CRLF line ends.
//
// A file opened with write access is never changed in place: its text goes to a temporary
// file beside it, which Close flushes and renames over the target. A failed write therefore
// makes Close (or Flush) return false and leaves the earlier file whole.

#include "platform/core/File.h"

#include <cstddef>
#include <string>
#include <string_view>

class CTextFile final : public CFile {
public:
    CTextFile() = default;
    ~CTextFile() override;

    // Closes first when open. With write access the target must be openable as asked; with
    // modeCreate and without modeNoTruncate it is stored empty on Close if nothing is written.
    BOOL Open(std::u16string_view path, UINT flags, CFileException* error = nullptr) override;

    // The whole text. decodeUtf8 FALSE takes every byte as one character.
    std::u16string ReadAll(std::u16string& result, BOOL decodeUtf8);
    std::u16string ReadAll(BOOL decodeUtf8 = TRUE);
    // The next line without its line end and trailing blanks, tabs and CRs; a last line without
    // a line end comes whole. FALSE at the end of the text.
    BOOL ReadLine(std::u16string& line);

    // Collects text; nothing reaches the disk before Flush or Close.
    void WriteString(std::u16string_view addition);
    // Stores the text collected so far and commits it to the disk; the target itself is
    // replaced only on Close.
    [[nodiscard]] bool Flush() override;
    // Stores what is left and, with write access, replaces the target. False when anything
    // written since Open could not be stored; the target is then left as it was.
    bool Close() override;

private:
    void Load(BOOL decodeUtf8);
    BOOL OpenForWriting(std::u16string_view path, UINT flags, CFileException* error);
    bool WritePending();

    BOOL isOpen = FALSE;
    std::u16string text;
    std::size_t readPos = 0;
    BOOL loadPending = FALSE;
    BOOL modified = FALSE;

    std::u16string m_temporaryPath;   // with write access: the file that Close renames
    bool m_writeFailed = false;
};
