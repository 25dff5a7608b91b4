#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
}

namespace wickspin::engine {

// The game's log: an information and an error level. Lines go to the console through spdlog and
// are kept in memory (the most recent ones) so tests and tools can read what was written.
class Log {
public:
    enum class Level { Info, Error };
    struct Line {
        Level level;
        std::string text;
    };

    explicit Log(std::string device_name = "wickspin", std::size_t keep = 4096);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void Info(std::string_view text);
    void Error(std::string_view text);

    [[nodiscard]] const std::vector<Line>& lines() const { return lines_; }
    [[nodiscard]] bool Contains(std::string_view text, Level level) const;
    [[nodiscard]] std::size_t Count(std::string_view text) const;
    void Clear() { lines_.clear(); }
    // Silences the console; lines are still kept.
    void set_console(bool on) { console_ = on; }
    // Extra observer of every line (the headless driver prints errors this way).
    void set_observer(std::function<void(const Line&)> observer) { observer_ = std::move(observer); }

private:
    void Write(Level level, std::string_view text);

    std::shared_ptr<spdlog::logger> logger_;
    std::vector<Line> lines_;
    std::size_t keep_;
    bool console_ = true;
    std::function<void(const Line&)> observer_;
};

} // namespace wickspin::engine
