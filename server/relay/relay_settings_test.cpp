/*
 * Feeds small TOML texts through the relay's settings reader and checks what comes out: the
 * defaults for an empty text, each value of a full table, and an error for values out of range or
 * of the wrong type. A single helper parses the text and picks the table, so every test takes the
 * same path.
 */
#include <gtest/gtest.h>

#include "server/relay/relay_settings.h"

namespace wickspin::relay {
namespace {

using namespace std::chrono_literals;

// A text without a [relay] table is read as an empty one, which must give the defaults and not an
// error.
RelaySettings from(std::string_view toml_text) {
    auto file = toml::parse(toml_text);
    const auto* table = file["relay"].as_table();
    return read_relay_settings(table ? *table : toml::table{});
}

TEST(RelaySettingsReading, an_empty_table_keeps_the_defaults_with_a_heartbeat_of_at_most_fifteen_seconds) {
    const auto settings = from("");
    // The upper bound is tested, not the default itself, which may change as long as it stays
    // within it.
    EXPECT_LE(settings.heartbeat_timeout, 15s);
    EXPECT_EQ(settings.player_ttl, 0ms);
    EXPECT_EQ(settings.rejoin_ttl, 20s) << "a dropped player has twenty seconds to come back";
    EXPECT_EQ(settings.app_id, "wickspin");
}

TEST(RelaySettingsReading, every_limit_and_duration_is_read_in_milliseconds) {
    // The values differ from the defaults, so a key that is not read shows up. The replay limit of
    // 1024 is exactly half of the 2048 queued bytes, the largest value accepted.
    const auto settings = from(R"(
[relay]
app_id = "other"
heartbeat_timeout_ms = 250
hello_timeout_ms = 120
player_ttl_ms = 5000
rejoin_ttl_ms = 0
max_frame_bytes = 1024
max_queued_bytes = 2048
max_bad_frames = 3
max_connections = 10
max_frames_per_second = 7
max_frame_burst = 9
max_room_buffered = 6
max_room_buffered_bytes = 1024
max_connections_per_address = 0
)");
    EXPECT_EQ(settings.app_id, "other");
    EXPECT_EQ(settings.heartbeat_timeout, 250ms);
    EXPECT_EQ(settings.hello_timeout, 120ms);
    EXPECT_EQ(settings.player_ttl, 5000ms);
    EXPECT_EQ(settings.rejoin_ttl, 0ms);
    EXPECT_EQ(settings.max_frame_bytes, 1024U);
    EXPECT_EQ(settings.max_queued_bytes, 2048U);
    EXPECT_EQ(settings.max_bad_frames, 3);
    EXPECT_EQ(settings.max_connections, 10U);
    EXPECT_EQ(settings.max_frames_per_second, 7);
    EXPECT_EQ(settings.max_frame_burst, 9);
    EXPECT_EQ(settings.max_room_buffered, 6U);
    EXPECT_EQ(settings.max_room_buffered_bytes, 1024U);
    EXPECT_EQ(settings.max_connections_per_address, 0U);
}

class RelaySettingsRefused : public ::testing::TestWithParam<const char*> {};

// A syntax error from toml++ is a runtime_error too, so looking for "[relay]" in the message tells
// a refused setting from a text that did not parse.
TEST_P(RelaySettingsRefused, a_bad_value_is_an_error_naming_the_key) {
    try {
        from(GetParam());
        FAIL() << "accepted " << GetParam();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("[relay]"), std::string::npos);
    }
}

// In the last case each number is fine alone; together they fail, as 4096 is over half of 4096.
INSTANTIATE_TEST_SUITE_P(Cases, RelaySettingsRefused,
                         ::testing::Values("[relay]\nheartbeat_timeout_ms = 0", "[relay]\nhello_timeout_ms = -1",
                                           "[relay]\nmax_frame_bytes = \"big\"", "[relay]\nplayer_ttl_ms = 1.5",
                                           "[relay]\nmax_bad_frames = 0", "[relay]\nmax_frames_per_second = 0",
                                           "[relay]\nmax_room_buffered = -3",
                                           // a joiner's replay would not fit its output queue
                                           "[relay]\nmax_queued_bytes = 4096\nmax_room_buffered_bytes = 4096"));

} // namespace
} // namespace wickspin::relay
