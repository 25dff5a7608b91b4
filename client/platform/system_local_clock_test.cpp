// The device's wall clock: one instant read in the time zone the system is set to.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "client/platform/system_local_clock.h"

namespace wickspin::app {
namespace {

// Sets TZ for the scope and puts back what was there.
class TimeZone {
public:
    // Copies the old value before setenv, which may invalidate the pointer getenv returned; tzset
    // then loads the new zone, which localtime_r need not do itself.
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        // A TZ that was unset is removed again, since an empty one would not select the system's
        // default zone.
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> saved_;
};

TEST(SystemLocalClock, reads_an_instant_in_the_systems_time_zone) {
    // 2024-03-01 15:45:30.250 UTC.
    const auto instant = std::chrono::system_clock::time_point(std::chrono::seconds(1709307930)) + std::chrono::milliseconds(250);
    struct Case {
        const char* zone;
        game::LocalDateTime expected;
    };
    // POSIX offsets count westwards, so signs look reversed: IST-5:30 is ahead of UTC, 15:45 +
    // 5:30 = 21:15, and NZDT-13 passes midnight to 04:45 on 2 March.
    const Case cases[] = {
        {"UTC0", {2024, 3, 1, 15, 45, 30, 250}},
        {"IST-5:30", {2024, 3, 1, 21, 15, 30, 250}},
        {"HST10", {2024, 3, 1, 5, 45, 30, 250}},
        {"NZDT-13", {2024, 3, 2, 4, 45, 30, 250}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        // Must be in place before At runs; it is destroyed after each pass, so every case starts
        // from the original TZ.
        TimeZone zone(c.zone);
        const auto local = SystemLocalClock::At(instant);
        EXPECT_EQ(local.year, c.expected.year);
        EXPECT_EQ(local.month, c.expected.month);
        EXPECT_EQ(local.day, c.expected.day);
        EXPECT_EQ(local.hour, c.expected.hour);
        EXPECT_EQ(local.minute, c.expected.minute);
        EXPECT_EQ(local.second, c.expected.second);
        EXPECT_EQ(local.millisecond, c.expected.millisecond);
    }
}

} // namespace
} // namespace wickspin::app
