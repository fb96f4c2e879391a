#pragma once
// A helper program started as a second process and spoken to line by line: its standard
// input and output are pipes of the test. The process is killed and reaped at the latest
// when the object goes.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The signals that end a program's session (logout, an interrupt, the terminal gone), for
// tests that send each of them.
struct NamedSignal {
    const char* name;
    int number;
};
inline constexpr NamedSignal kTerminationSignals[] = { { "SIGTERM", SIGTERM }, { "SIGINT", SIGINT }, { "SIGHUP", SIGHUP } };

class ChildProcess final {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments)
    {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        ::posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        std::vector<std::string> texts { program };
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        // The signals a test sends reach the child with their default meaning, even when the
        // test runs as a background job that ignores them.
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : { SIGINT, SIGHUP, SIGTERM, SIGQUIT })
            sigaddset(&defaults, signal);
        ::posix_spawnattr_setsigdefault(&attributes, &defaults);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        int result = ::posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), environ);
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        m_output = output[0];
        if (result != 0)
            throw std::runtime_error("cannot start " + program);
    }

    ~ChildProcess()
    {
        CloseInput();
        if (m_output >= 0)
            ::close(m_output);
        Kill();
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }

    void Send(const std::string& line)
    {
        std::string text = line + "\n";
        ASSERT_EQ(::write(m_input, text.data(), text.size()), ssize_t(text.size()));
    }

    // The next line without its "\n"; nothing when the output ended or the time-out passed.
    std::optional<std::string> ReadLine(int timeoutMilliseconds = kEventWaitMilliseconds)
    {
        for (;;) {
            auto end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            pollfd descriptor { m_output, POLLIN, 0 };
            int ready = ::poll(&descriptor, 1, timeoutMilliseconds);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return std::nullopt;
            char chunk[256];
            ssize_t got = ::read(m_output, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            m_buffer.append(chunk, std::size_t(got));
        }
    }

    // Sends a command and returns the line the child answers with.
    std::string Ask(const std::string& command)
    {
        Send(command);
        return ReadLine().value_or("<no answer>");
    }

    void CloseInput()
    {
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
    }

    // The exit code, or 128 + the signal that ended it.
    int Wait()
    {
        if (m_pid <= 0)
            return m_status;
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = 0;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
    }

    // The exit code once the process has ended, without waiting.
    std::optional<int> TryWait()
    {
        if (m_pid <= 0)
            return m_status;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
            return std::nullopt;
        m_pid = 0;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
    }

    // Everything the process wrote on its standard output until it closed it.
    std::string ReadAll(int timeoutMilliseconds = kEventWaitMilliseconds)
    {
        std::string text;
        while (std::optional<std::string> line = ReadLine(timeoutMilliseconds))
            text += *line + "\n";
        return text;
    }

    void Kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        Wait();
    }

private:
    pid_t m_pid = 0;
    int m_status = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
};
