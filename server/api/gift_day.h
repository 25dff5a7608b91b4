#pragma once

#include <cstdint>
#include <string>

namespace wickspin::api {

// The gift day a moment falls in: days start at midnight of a fixed UTC offset, so every player
// of one backend sees the same boundary.
struct GiftDay {
    std::string key;        // the local date, "YYYY-MM-DD": the reference of that day's ledger row
    std::int64_t starts_ms; // its first millisecond
    std::int64_t next_ms;   // the first millisecond of the next gift day
};

GiftDay gift_day_at(std::int64_t now_ms, int utc_offset_minutes);

} // namespace wickspin::api
