#include "server/common/process_metrics.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

namespace wickspin::server {

namespace {

// The fields of /proc/self/stat after the command's name (which may hold spaces), from field 3 on.
std::vector<std::string> own_stat_fields() {
    std::ifstream in("/proc/self/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(text.substr(text.rfind(')') + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// Taken as the program starts (a sandboxed service sees no /proc/stat to find it from the boot time).
const double started_at_seconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();

std::size_t open_descriptors() {
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) ++count;
    return count > 0 ? count - 1 : 0; // less the one the listing itself holds
}

void add(std::string& out, const char* name, const char* type, const char* help, double value) {
    out += fmt::format("# HELP {} {}\n# TYPE {} {}\n{} {}\n", name, help, name, type, name, value);
}

} // namespace

std::string render_process_metrics() {
    std::string out = "# HELP wickspin_build_info The build answering, by its version.\n# TYPE wickspin_build_info gauge\n";
    out += fmt::format("wickspin_build_info{{version=\"{}\"}} 1\n", WICKSPIN_VERSION);
    const auto fields = own_stat_fields();
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const double pages = static_cast<double>(::sysconf(_SC_PAGESIZE));
    // stat(5): utime and stime are fields 14 and 15, rss 24; fields[0] is field 3.
    if (fields.size() > 21) {
        add(out, "process_cpu_seconds_total", "counter", "User and system CPU time spent, in seconds.",
            (std::stod(fields[11]) + std::stod(fields[12])) / ticks);
        add(out, "process_resident_memory_bytes", "gauge", "Resident memory size, in bytes.", std::stod(fields[21]) * pages);
    }
    add(out, "process_start_time_seconds", "gauge", "Start time of the process since the Unix epoch, in seconds.",
        started_at_seconds);
    add(out, "process_open_fds", "gauge", "Open file descriptors.", static_cast<double>(open_descriptors()));
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        add(out, "process_max_fds", "gauge", "The most file descriptors the process may open.",
            static_cast<double>(limit.rlim_cur));
    }
    return out;
}

} // namespace wickspin::server
