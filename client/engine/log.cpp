/*
 * Each line passes through Write, which stores it in memory, prints it if the console is on, and
 * then hands it to the observer.
 */
#include "client/engine/log.h"

#include <algorithm>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace wickspin::engine {

Log::Log(std::string device_name, std::size_t keep)
    : logger_(std::make_shared<spdlog::logger>(std::move(device_name), std::make_shared<spdlog::sinks::stderr_color_sink_mt>())),
      keep_(keep) {
    lines_.reserve(std::min<std::size_t>(keep_, 256));
}

Log::~Log() = default;

void Log::Info(std::string_view text) { Write(Level::Info, text); }
void Log::Error(std::string_view text) { Write(Level::Error, text); }

void Log::Write(Level level, std::string_view text) {
    // A full store drops its older half at once, so the shifting is not paid on every write: with
    // 4096 kept, the oldest 2048 go.
    if (lines_.size() >= keep_) lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(keep_ / 2));
    lines_.push_back(Line{level, std::string(text)});
    if (console_) {
        logger_->log(level == Level::Error ? spdlog::level::err : spdlog::level::info, "{}", text);
    }
    // The reference points into lines_, so an observer that needs the line later must copy it.
    if (observer_) observer_(lines_.back());
}

bool Log::Contains(std::string_view text, Level level) const {
    // Matches the whole line, not a part of it.
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& line) { return line.level == level && line.text == text; });
}

std::size_t Log::Count(std::string_view text) const {
    return static_cast<std::size_t>(
        std::count_if(lines_.begin(), lines_.end(), [&](const Line& line) { return line.text == text; }));
}

} // namespace wickspin::engine
