#pragma once
// The resident memory of this process, as the memory tests and benchmarks measure it: how far
// it peaks above where it stood at a chosen moment. From /proc/self/status rather than
// getrusage, whose peak also counts the memory of the process that started this one (a spawned
// process inherits its parent's peak).

#include <fstream>
#include <string>

// A size field of /proc/self/status ("VmRSS", "VmHWM") in kilobytes; -1 when it is missing.
inline long ProcessStatusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// How far the resident size has peaked since construction above the size it had then.
class ResidentGrowth final {
public:
    // Starts the peak afresh from the present size; where the system refuses, the older peak
    // stays, which can only make the growth larger.
    ResidentGrowth() : m_before(ProcessStatusKilobytes("VmRSS")) { std::ofstream("/proc/self/clear_refs") << "5"; }

    long Kilobytes() const { return ProcessStatusKilobytes("VmHWM") - m_before; }

private:
    long m_before;
};
