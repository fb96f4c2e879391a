/*
 * Wraps one POSIX file descriptor in the framework's file object. Open translates the framework's
 * flags into native ones and keeps the descriptor. Reads, writes and seeks then all move the one
 * file position the kernel holds for it, so their order matters. A descriptor of -1 means closed,
 * and each operation checks for that first. Failures of Open pass through one helper that fills
 * the caller's optional record.
 */
#include "platform/core/File.h"

#include "platform/core/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int OpenFlagsFor(UINT flags)
{
    int native = O_CLOEXEC;
    // modeRead is 0 and cannot be tested, so it is what remains when neither write bit is set.
    // With both bits set, read-write wins.
    if (flags & CFile::modeReadWrite)
        native |= O_RDWR;
    else if (flags & CFile::modeWrite)
        native |= O_WRONLY;
    else
        native |= O_RDONLY;
    if (flags & CFile::modeCreate) {
        native |= O_CREAT;
        // 0x1001 empties an existing file, while 0x3001 keeps its content; without modeCreate the
        // no-truncate bit has no effect.
        if (!(flags & CFile::modeNoTruncate))
            native |= O_TRUNC;
    }
    return native;
}

int CauseOf(int osError)
{
    switch (osError) {
    case ENOENT:
        return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return CFileException::badPath;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return CFileException::accessDenied;
    case EMFILE:
    case ENFILE:
        return CFileException::tooManyOpenFiles;
    case ENOSPC:
        return CFileException::diskFull;
    default:
        return CFileException::genericException;
    }
}

BOOL Fail(CFileException* error, int osError)
{
    if (error) {
        error->m_cause = CauseOf(osError);
        error->m_lOsError = osError;
    }
    return FALSE;
}

} // namespace

CFile::~CFile()
{
    // An override of Close in a derived class does not run from here, as the derived part is
    // already destroyed.
    CFile::Close();
}

BOOL CFile::Open(std::u16string_view path, UINT flags, CFileException* error)
{
    if (IsOpen())
        Close();
    int descriptor = ::open(NativePath(path).c_str(), OpenFlagsFor(flags), 0644);
    if (descriptor < 0)
        return Fail(error, errno);
    struct stat info {};
    // Opening a directory read-only succeeds on Linux, so the type has to be checked afterwards.
    if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
        // Taken before the close below, which may overwrite errno. If fstat failed, info is still
        // zeroed and errno is used.
        int osError = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(descriptor);
        return Fail(error, osError);
    }
    m_descriptor = descriptor;
    m_filePath = path;
    if (error)
        *error = CFileException {};
    return TRUE;
}

bool CFile::Close()
{
    if (!IsOpen())
        return true;
    int descriptor = m_descriptor;
    m_descriptor = -1;
    // Linux closes the descriptor even when close reports an error, so it is never retried.
    return ::close(descriptor) == 0;
}

bool CFile::Flush()
{
    if (!IsOpen())
        return false;
    // Devices and pipes cannot be synchronised; there is nothing to commit for them.
    return ::fsync(m_descriptor) == 0 || errno == EINVAL;
}

std::optional<std::size_t> CFile::Read(void* buffer, std::size_t count)
{
    if (!IsOpen())
        return std::nullopt;
    auto* bytes = static_cast<char*>(buffer);
    std::size_t total = 0;
    // One read may deliver less than asked, as from a pipe: for 10 bytes, 4 and then 6. Only a
    // result of 0 means the end.
    while (total < count) {
        ssize_t got = ::read(m_descriptor, bytes + total, count - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        total += std::size_t(got);
    }
    return total;
}

std::optional<std::string> CFile::ReadToEnd()
{
    std::string bytes;
    char block[65536];
    for (;;) {
        auto got = Read(block, sizeof block);
        if (!got)
            return std::nullopt;
        bytes.append(block, *got);
        // A short block proves the end; a file of exactly 65536 bytes needs a second Read, which
        // returns 0.
        if (*got < sizeof block)
            return bytes;
    }
}

bool CFile::Write(const void* buffer, std::size_t count)
{
    if (!IsOpen())
        return false;
    const auto* bytes = static_cast<const char*>(buffer);
    // On failure, earlier pieces may already be in the file.
    while (count > 0) {
        ssize_t written = ::write(m_descriptor, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= std::size_t(written);
    }
    return true;
}

std::optional<std::uint64_t> CFile::Seek(std::int64_t offset, SeekPosition from)
{
    if (!IsOpen())
        return std::nullopt;
    int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    off_t position = ::lseek(m_descriptor, off_t(offset), whence);
    if (position < 0)
        return std::nullopt;
    return std::uint64_t(position);
}

std::uint64_t CFile::GetLength() const
{
    struct stat info {};
    if (!IsOpen() || ::fstat(m_descriptor, &info) != 0)
        return 0;
    return std::uint64_t(info.st_size);
}

std::uint64_t CFile::GetPosition() const
{
    if (!IsOpen())
        return 0;
    // Moving by 0 from the current position reports it without changing it.
    off_t position = ::lseek(m_descriptor, 0, SEEK_CUR);
    return position < 0 ? 0 : std::uint64_t(position);
}
