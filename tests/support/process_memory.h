#pragma once

// A memory figure of this process from /proc/self/status ("VmRSS:" now, "VmHWM:" the peak), in
// bytes; 0 when it cannot be read.

#include <fstream>
#include <string>
#include <string_view>

namespace vantrel::testing {

inline std::size_t ProcessMemoryBytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) return std::stoull(line.substr(field.size())) * 1024;
    }
    return 0;
}

}  // namespace vantrel::testing
