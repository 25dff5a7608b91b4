// A config file as the server reads it at start: [server], then each role's table.
#include <gtest/gtest.h>

#include "server/api/api_settings.h"
#include "server/common/server_config.h"
#include "server/relay/relay_settings.h"

namespace wickspin::server {
namespace {

// Everything the server reads of `text` before it starts a role.
void read_all(std::string_view text) {
    const auto config = server_config_from(toml::parse(text));
    (void)api::read_api_settings(config);
    const auto* relay = config.file["relay"].as_table();
    (void)relay::read_relay_settings(relay ? *relay : toml::table{});
}

TEST(ServerConfig, the_server_table_is_read_and_whole_floats_count_as_whole_numbers) {
    const auto config = server_config_from(toml::parse(R"([server]
relay_listen = "0.0.0.0:7350"
api_listen = "[::1]:8080"
threads = 2.0
log_level = "debug"
[relay]
max_bad_frames = 3.0
[api]
signin_failures_per_address = 7.0
)"));
    EXPECT_EQ(config.relay_listen, "0.0.0.0:7350");
    EXPECT_EQ(config.api_listen, "[::1]:8080");
    EXPECT_EQ(config.threads, 2U);
    EXPECT_EQ(config.log_level, "debug");
    EXPECT_EQ(relay::read_relay_settings(*config.file["relay"].as_table()).max_bad_frames, 3);
    EXPECT_EQ(api::read_api_settings(config).signin_failures_per_address, 7);
}

struct RefusedCase {
    const char* text;
    const char* named; // the table or key the error names
};

class ServerConfigRefused : public ::testing::TestWithParam<RefusedCase> {};

// A number no setting can hold as written is refused at start, never cut or wrapped.
TEST_P(ServerConfigRefused, a_number_a_setting_cannot_hold_stops_the_start_with_its_name) {
    try {
        read_all(GetParam().text);
        FAIL() << "accepted " << GetParam().text;
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().named), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerConfigRefused,
    ::testing::Values(RefusedCase{"[server]\nthreads = -1", "threads"}, RefusedCase{"[server]\nthreads = 5000000000", "threads"},
                      RefusedCase{"[server]\nthreads = \"four\"", "threads"}, RefusedCase{"[server]\nthreads = 1e300", "threads"},
                      RefusedCase{"[api]\nsignin_failures_per_account = 4294967297", "signin_failures_per_account"},
                      RefusedCase{"[api]\nresets_per_account = 2147483648", "resets_per_account"},
                      RefusedCase{"[api]\nargon2_memlimit_kib = 9223372036854775807", "argon2_memlimit_kib"},
                      RefusedCase{"[api]\nworkers = 1e19", "workers"}, RefusedCase{"[api]\nmatch_stake = -inf", "match_stake"},
                      RefusedCase{"[relay]\nmax_bad_frames = 4294967297", "max_bad_frames"},
                      RefusedCase{"[relay]\nverify_timeout_ms = 9.3e18", "verify_timeout_ms"},
                      RefusedCase{"[relay]\nmax_connections = nan", "max_connections"},
                      // Found by the server_config fuzz target (the file cut to what matters).
                      RefusedCase{"[server]\nrelay_listen = \"0.0.0.0:7350\"\n[api]\nargon2_opslimit = 1\n"
                                  "daily_gift_utc_offset_minutes = -3E40\n",
                                  "daily_gift_utc_offset_minutes"}));

} // namespace
} // namespace wickspin::server
