/*
 * Gives tests throwaway folders, temporary environment changes and whole-file reads and writes.
 * The folders and environment changes are undone by destructors, so a test that returns early
 * cleans up as well. TemporaryDeviceFolder joins the two: it makes a folder, then points
 * LUMENFEED_HOME at it. Fixture and child program paths are built on directories fixed at compile
 * time.
 */
#include "tests/support/TestSupport.h"

#include "platform/core/Strings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TemporaryFolder::TemporaryFolder()
{
    // mkdtemp writes the chosen name over the six X characters, so the pattern must be a writable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumenfeed-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::u16string TemporaryFolder::Path16() const
{
    return FromUtf8(m_path);
}

std::string TemporaryFolder::File(const std::string& name) const
{
    return m_path + "/" + name;
}

std::u16string TemporaryFolder::File16(const std::string& name) const
{
    return FromUtf8(File(name));
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value)
    : m_name(name)
{
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    if (const char* previous = std::getenv(name)) {
        m_previous = previous;
        m_hadPrevious = true;
    }
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_hadPrevious)
        ::setenv(m_name.c_str(), m_previous.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

// m_folder is declared before m_home, so the folder exists when its path is needed and outlives
// the variable.
TemporaryDeviceFolder::TemporaryDeviceFolder()
    : m_home("LUMENFEED_HOME", m_folder.Path().c_str())
{
}

std::string ChildProgramPath(const std::string& name)
{
    return std::string(LUMENFEED_TEST_BIN_DIR) + "/" + name;
}

std::string FixturePath(const std::string& relativePath)
{
    return std::string(LUMENFEED_FIXTURES_DIR) + "/" + relativePath;
}

std::string RealFeedPath(const std::string& fileName)
{
    return FixturePath("feeds/real/" + fileName);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
}
