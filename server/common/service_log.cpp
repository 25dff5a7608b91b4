/*
 * Builds the sink behind spdlog's default logger and lets its log file be swapped while the server
 * runs. start_logging creates a ServiceSink, which settles its destination and formatter once, in
 * its constructor, and keeps a second reference to it in current_sink; reopen_log works through
 * that reference. Two locks are in play: sink_mutex guards which sink is current, and the sink's
 * own mutex_ keeps a swap from landing in the middle of a line. Until start_logging has run,
 * reopen_log does nothing.
 */
#include "server/common/service_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wickspin::server {

namespace {

using spdlog::level::level_enum;

constexpr const char* text_pattern = "%Y-%m-%dT%H:%M:%S.%e%z [%l] %v";
// The journal stamps every line itself.
constexpr const char* journal_pattern = "[%l] %v";

// sd-daemon(3): the priority of a line written to the journal's stream, as "<N>" before it.
int syslog_priority(level_enum level) {
    switch (level) {
    case level_enum::trace:
    case level_enum::debug:
        return 7;
    case level_enum::info:
        return 6;
    case level_enum::warn:
        return 4;
    case level_enum::err:
        return 3;
    case level_enum::critical:
        return 2;
    default:
        return 6;
    }
}

// Whether `stream` is the journal's: systemd sets JOURNAL_STREAM to its device and inode.
bool is_journal_stream(std::FILE* stream) {
    const char* named = std::getenv("JOURNAL_STREAM");
    if (named == nullptr) return false;
    struct stat status {};
    if (::fstat(fileno(stream), &status) != 0) return false;
    // A stream on device 8 with inode 1234 matches only "8:1234". The variable alone proves
    // nothing: it is inherited even when the stream has been redirected elsewhere, and then fstat
    // reports another file.
    return std::string(named) == std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// One JSON object a line: the time with its offset, the level and the message.
class JsonFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& message, spdlog::memory_buf_t& out) override {
        spdlog::memory_buf_t time;
        time_.format(message, time);
        // nlohmann::json keeps its keys sorted, so the line is written as level, message, time. A
        // newline inside the message is escaped, which keeps one record on one line.
        const nlohmann::json line{{"time", std::string(time.data(), time.size())},
                                  {"level", std::string(spdlog::level::to_string_view(message.level).data(),
                                                        spdlog::level::to_string_view(message.level).size())},
                                  {"message", std::string(message.payload.data(), message.payload.size())}};
        // By default dump throws on bytes that are not UTF-8; `replace` writes U+FFFD for them, so
        // such a message is still logged.
        const auto text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out.append(text.data(), text.data() + text.size());
        out.push_back('\n');
    }
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<JsonFormatter>(); }

private:
    // The empty last argument is the line ending; the default one would put a newline inside the
    // "time" value.
    spdlog::pattern_formatter time_{"%Y-%m-%dT%H:%M:%S.%e%z", spdlog::pattern_time_type::local, ""};
};

// Where the lines go: a file (reopened on request), the journal's stream, or stdout and stderr.
class ServiceSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    ServiceSink(const std::filesystem::path& file, bool json) : json_(json) {
        if (!file.empty()) {
            file_ = open(file);
        } else if (is_journal_stream(stderr)) {
            journal_ = stderr;
        } else if (is_journal_stream(stdout)) {
            journal_ = stdout;
        }
        if (json_) {
            formatter_ = std::make_unique<JsonFormatter>();
        } else {
            // Needs journal_ settled above, since the journal's pattern leaves out the time.
            formatter_ = std::make_unique<spdlog::pattern_formatter>(journal_ ? journal_pattern : text_pattern);
        }
    }
    ~ServiceSink() override {
        // Only file_ is owned; journal_ borrows stderr or stdout and is left open.
        if (file_) std::fclose(file_);
    }
    ServiceSink(const ServiceSink&) = delete;
    ServiceSink& operator=(const ServiceSink&) = delete;

    void reopen(const std::filesystem::path& file) {
        // base_sink holds this same mutex around sink_it_ and flush_, so no line is being written
        // while file_ changes.
        std::lock_guard lock(mutex_);
        if (!file_ || file.empty()) return;
        // Opened before the old file is closed: when open throws, file_ is untouched and logging
        // goes on there.
        auto* opened = open(file);
        std::fclose(file_);
        file_ = opened;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        spdlog::memory_buf_t line;
        formatter_->format(message, line);
        // The file wins, then the journal, then the split by level: without either, a warn line
        // goes to stderr and an info line to stdout.
        std::FILE* out = file_ ? file_ : journal_ ? journal_ : message.level >= level_enum::warn ? stderr : stdout;
        if (journal_ && !file_) std::fprintf(out, "<%d>", syslog_priority(message.level));
        std::fwrite(line.data(), 1, line.size(), out);
        std::fflush(out);
    }
    void flush_() override {
        if (file_) std::fflush(file_);
        std::fflush(stdout);
        std::fflush(stderr);
    }

private:
    static std::FILE* open(const std::filesystem::path& file) {
        // Not for everyone to read: lines may name players and their addresses.
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
        std::FILE* opened = fd < 0 ? nullptr : ::fdopen(fd, "a");
        if (opened == nullptr) {
            // Saved first, because close may overwrite errno. A failed fdopen leaves the
            // descriptor with the caller, hence the close.
            const int error = errno;
            if (fd >= 0) ::close(fd);
            throw std::runtime_error("cannot open the log file " + file.string() + ": " + std::strerror(error));
        }
        return opened;
    }

    bool json_;
    std::FILE* file_ = nullptr;
    std::FILE* journal_ = nullptr;
};

std::mutex sink_mutex;
std::shared_ptr<ServiceSink> current_sink;

} // namespace

void start_logging(const ServerConfig& config) {
    auto sink = std::make_shared<ServiceSink>(config.log_file, config.log_format == LogFormat::json);
    auto logger = std::make_shared<spdlog::logger>("", sink);
    logger->set_level(config.log_level);
    spdlog::set_default_logger(logger);
    std::lock_guard lock(sink_mutex);
    current_sink = std::move(sink);
}

void reopen_log(const std::filesystem::path& file) {
    std::shared_ptr<ServiceSink> sink;
    {
        std::lock_guard lock(sink_mutex);
        // Copied under the lock and used after it: the copy keeps the sink alive, and opening the
        // file does not hold up sink_mutex.
        sink = current_sink;
    }
    if (sink) sink->reopen(file);
}

} // namespace wickspin::server
