#pragma once

#include <chrono>
#include <cstdint>

namespace wickspin::api {

// Wall time in milliseconds since the Unix epoch; tests move a manual one
// (testsupport/server/manual_clock.h) instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t now_ms() const = 0;
};

class SystemClock final : public Clock {
public:
    std::int64_t now_ms() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
};

} // namespace wickspin::api
