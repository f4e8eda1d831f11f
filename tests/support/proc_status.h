#pragma once
// A process's figures as Linux reports them in /proc: resident memory, its
// peak (VmHWM), which can be set back to the resident size now so that the
// peak a single operation reaches can be read in a process that has been
// larger before, and the other counts of a status file.

#include <fstream>
#include <string>
#include <string_view>

namespace proc_status {

// The number after "field:" in a status file (/proc/<pid>/status,
// /proc/<pid>/task/<tid>/status); memory figures are in KiB. -1 when it
// cannot be read.
inline long figure(const std::string& statusFile, std::string_view field)
{
    std::ifstream status(statusFile);
    std::string line;
    while (std::getline(status, line))
        if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 && line[field.size()] == ':')
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// A figure of this process ("VmRSS", "VmHWM", ...).
inline long selfKib(std::string_view field)
{
    return figure("/proc/self/status", field);
}

// Sets this process's peak back to its resident size now; false when Linux refuses.
inline bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

} // namespace proc_status
