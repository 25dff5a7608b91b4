#include "bench/relay/process_usage.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace wickspin::bench {

std::optional<ProcessUsage> read_process_usage(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    ProcessUsage usage;
    std::ifstream status(base + "/status");
    if (!status) return std::nullopt;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) usage.resident_kib = std::stol(line.substr(6));
    }
    std::ifstream stat_file(base + "/stat");
    std::string stat;
    std::getline(stat_file, stat);
    // Fields after the command name, which sits in parentheses and may hold spaces.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stoll(field);
        if (index == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    usage.cpu_seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (std::filesystem::directory_iterator entry(base + "/fd", error), end; !error && entry != end; entry.increment(error)) {
        ++usage.descriptors;
    }
    return usage;
}

} // namespace wickspin::bench
