#include "platform/core/NamedMutex.h"

#include "platform/core/Clock.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(5);
constexpr std::size_t kLongestFileName = 200;

// What this process knows of one named mutex; shared by all its handles of that name.
class MutexState final {
public:
    explicit MutexState(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    // Closing the descriptor gives up the lock.
    ~MutexState()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    MutexState(const MutexState&) = delete;
    MutexState& operator=(const MutexState&) = delete;

    // The time-out is over when the process's tick count or the real clock says so: a test
    // clock that is stepped ends the wait early, one that stands still never holds it up.
    DWORD Wait(DWORD milliseconds)
    {
        const DWORD start = GetTickCount();
        const auto realStart = std::chrono::steady_clock::now();
        for (;;) {
            if (auto result = TryTake())
                return *result;
            const auto realWaited = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - realStart).count();
            const DWORD waited = std::max(GetTickCount() - start, static_cast<DWORD>(realWaited));
            if (milliseconds != INFINITE && waited >= milliseconds)
                return WAIT_TIMEOUT;
            auto pause = kPollInterval;
            if (milliseconds != INFINITE)
                pause = std::min(pause, std::chrono::milliseconds(milliseconds - waited + 1));
            std::this_thread::sleep_for(pause);
        }
    }

    bool Release()
    {
        std::lock_guard lock(m_mutex);
        if (m_count == 0)
            return false;
        if (--m_count == 0 && m_descriptor >= 0)
            ::flock(m_descriptor, LOCK_UN);
        return true;
    }

private:
    // A result when the wait is over (taken or failed), nothing when another process holds it.
    std::optional<DWORD> TryTake()
    {
        std::lock_guard lock(m_mutex);
        if (m_count > 0) {
            ++m_count;
            return WAIT_OBJECT_0;
        }
        if (m_descriptor >= 0 && ::flock(m_descriptor, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK || errno == EINTR)
                return std::nullopt;
            return WAIT_FAILED;
        }
        m_count = 1;
        return WAIT_OBJECT_0;
    }

    std::mutex m_mutex;
    int m_count = 0;
    int m_descriptor;
};

class NamedMutex final : public KernelObject {
public:
    explicit NamedMutex(std::shared_ptr<MutexState> state)
        : m_state(std::move(state))
    {
    }
    DWORD Wait(DWORD milliseconds) override { return m_state->Wait(milliseconds); }
    bool Release() { return m_state->Release(); }

private:
    std::shared_ptr<MutexState> m_state;
};

std::mutex g_statesMutex;
std::map<std::string, std::weak_ptr<MutexState>> g_states;   // by lock file path

std::shared_ptr<MutexState> StateOfLockFile(const std::string& path)
{
    std::lock_guard lock(g_statesMutex);
    if (auto state = g_states[path].lock())
        return state;
    // Not inherited by started programs, which would otherwise keep a hold alive.
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return nullptr;
    auto state = std::make_shared<MutexState>(descriptor);
    g_states[path] = state;
    return state;
}

std::string SanitisedFileName(std::u16string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string utf8 = ToUtf8(name);
    std::string file;
    for (unsigned char c : utf8) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (plain) {
            file += char(c);
        } else {
            file += '%';
            file += kHex[c >> 4];
            file += kHex[c & 0x0F];
        }
    }
    if (file.size() > kLongestFileName) {
        std::uint64_t digest = 14695981039346656037ull;   // FNV-1a of the whole name
        for (unsigned char c : utf8)
            digest = (digest ^ c) * 1099511628211ull;
        file = file.substr(0, kLongestFileName - 17) + FormatNarrow("-%016llx", static_cast<unsigned long long>(digest));
    }
    return file + ".lock";
}

} // namespace

std::u16string MutexLockPath(std::u16string_view name)
{
    return JoinPath(RunFolder(), FromUtf8(SanitisedFileName(name)));
}

HANDLE CreateMutex(std::u16string_view name)
{
    auto state = name.empty() ? std::make_shared<MutexState>(-1) : StateOfLockFile(NativePath(MutexLockPath(name)));
    if (!state)
        return nullptr;
    return OpenHandle(std::make_shared<NamedMutex>(std::move(state)));
}

BOOL ReleaseMutex(HANDLE mutex)
{
    auto named = std::dynamic_pointer_cast<NamedMutex>(FindHandle(mutex));
    return named && named->Release() ? TRUE : FALSE;
}
