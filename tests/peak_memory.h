#pragma once
// This process's resident memory, as Linux reports it: the peak (VmHWM) can
// be set back to the resident size now, so that the peak a single operation
// reaches can be read in a process that has been larger before.

#include <fstream>
#include <string>

namespace peak_memory {

// A figure of /proc/self/status ("VmRSS", "VmHWM", ...), in KiB; -1 when it
// cannot be read.
inline long statusKib(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Sets the peak back to the resident size now; false when Linux refuses.
inline bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

} // namespace peak_memory
