#pragma once
// CFile: the framework's file object, a thin owner of one open file descriptor.
//
// Unlike the handheld framework nothing here throws: Open fills an optional exception
// record, Read and Seek return nothing on failure, Write and Flush return false.

#include "platform/core/Types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Why an Open failed; m_lOsError keeps the errno value.
struct CFileException {
    enum Cause {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        diskFull = 13,
    };
    int m_cause = none;
    int m_lOsError = 0;
};

class CFile {
public:
    // Open flags as the framework numbers them. Sharing flags are accepted and ignored:
    // Linux has no mandatory sharing modes.
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyWrite = 0x0020,
        shareDenyNone = 0x0040,
        modeCreate = 0x1000,      // create, truncating an existing file...
        modeNoTruncate = 0x2000,  // ...unless this is given too
        typeBinary = 0x8000,      // files are always binary here
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Closes first when open. A directory is refused, as on the handheld.
    virtual BOOL Open(std::u16string_view path, UINT flags, CFileException* error = nullptr);
    // False when the system reports an error on closing (a late write error, for instance).
    virtual bool Close();
    // Commits what was written to the disk (fsync).
    [[nodiscard]] virtual bool Flush();

    // Reads up to count bytes; fewer only at the end of the file. Nothing on a read error.
    [[nodiscard]] std::optional<std::size_t> Read(void* buffer, std::size_t count);
    // Everything from the current position to the end; nothing on a read error.
    [[nodiscard]] std::optional<std::string> ReadToEnd();
    // Writes all count bytes or reports false.
    [[nodiscard]] bool Write(const void* buffer, std::size_t count);
    // The new position from the start; nothing when the seek fails (or before the start).
    std::optional<std::uint64_t> Seek(std::int64_t offset, SeekPosition from);
    // 0 when the file is not open.
    std::uint64_t GetLength() const;
    std::uint64_t GetPosition() const;

    bool IsOpen() const { return m_descriptor >= 0; }
    const std::u16string& GetFilePath() const { return m_filePath; }
    // Lets a derived object that writes through a file of its own report the path it stands for.
    void SetFilePath(std::u16string_view path) { m_filePath = path; }

private:
    int m_descriptor = -1;
    std::u16string m_filePath;
};
