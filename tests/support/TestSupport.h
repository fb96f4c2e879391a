#pragma once
// Helpers shared by the tests: temporary folders, environment variables and the programs
// that tests start as second processes.

#include <chrono>
#include <string>

// How long a test waits for what a normal run delivers at once (a server's answer, a child
// process, a window, a run's end). Far beyond any normal run, so a loaded or slow machine
// never fails a test; it only bounds how long a real fault takes to show. Tests check what
// happened, never how long it took.
constexpr int kEventWaitMilliseconds = 120000;
constexpr std::chrono::milliseconds kEventWait { kEventWaitMilliseconds };

// A fresh folder under /tmp, removed with everything in it when the object goes.
class TemporaryFolder final {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::u16string Path16() const;
    // Path() + "/" + name
    std::string File(const std::string& name) const;
    std::u16string File16(const std::string& name) const;

private:
    std::string m_path;
};

// Sets (or, with nullptr, unsets) an environment variable and restores it afterwards.
class ScopedEnvironment final {
public:
    ScopedEnvironment(const char* name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::string m_previous;
    bool m_hadPrevious = false;
};

// Points LUMENFEED_HOME at a temporary folder of its own for the lifetime of the object.
class TemporaryDeviceFolder final {
public:
    TemporaryDeviceFolder();
    const TemporaryFolder& Folder() const { return m_folder; }

private:
    TemporaryFolder m_folder;
    ScopedEnvironment m_home;
};

// The path of a helper program built from tests/**/NAME_child.cpp.
std::string ChildProgramPath(const std::string& name);
// Fixture files written for the tests (tests/fixtures) and the captured real-world feeds
// (tests/fixtures/feeds/real).
std::string FixturePath(const std::string& relativePath);
std::string RealFeedPath(const std::string& fileName);

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
