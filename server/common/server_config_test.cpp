// A config file as the server reads it at start: [server], then each role's table.
#include <fstream>

#include <gtest/gtest.h>

#include "server/api/api_settings.h"
#include "server/common/log_level.h"
#include "server/common/server_config.h"
#include "server/relay/relay_settings.h"
#include "server/role_settings.h"
#include "testsupport/process/child_process.h"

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
    EXPECT_EQ(config.log_level, spdlog::level::debug);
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

// A config file as an operator writes it, and the one message its start (or check-config) gives.
struct BadFile {
    const char* text;
    const char* message; // FILE stands for the file's path
};

class ConfigFileRefused : public ::testing::TestWithParam<BadFile> {};

// Each mistake stops the start with the file, the line and column of the key, the key, what it
// must hold and what it holds: before, each of these ran a server on the defaults without a word.
TEST_P(ConfigFileRefused, a_mistake_is_refused_with_where_it_is_and_what_was_expected) {
    const auto folder = testsupport::FreshScratchFolder("config_refused");
    const auto file = folder / "server.toml";
    std::ofstream(file) << GetParam().text;
    std::string message;
    try {
        const auto config = load_server_config(file);
        (void)read_role_settings(config, true, true);
    } catch (const std::runtime_error& error) {
        message = error.what();
    }
    std::string expected = GetParam().message;
    expected.replace(expected.find("FILE"), 4, file.string());
    EXPECT_EQ(message, expected) << GetParam().text;
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFileRefused,
    ::testing::Values(
        BadFile{"[api]\ndabase_url = \"postgresql://wickspin@db/wickspin\"\n",
                "FILE:2:1: [api] dabase_url: unknown key (did you mean database_url?)"},
        BadFile{"[sever]\nrelay_listen = \"0.0.0.0:7350\"\n", "FILE:1:2: unknown table [sever] (did you mean [server]?)"},
        BadFile{"[server]\ndata = 5\n", "FILE:2:1: [server] data: expected the data folder's path (text), found integer 5"},
        BadFile{"[server]\nrelay_listen = 27350\n", "FILE:2:1: [server] relay_listen: expected HOST:PORT, found integer 27350"},
        BadFile{"[server]\nrelay_listen = \"0.0.0.0\"\n",
                "FILE:2:1: [server] relay_listen: expected HOST:PORT, an IP address and a port (0.0.0.0:7350, [::1]:8080), "
                "found text \"0.0.0.0\""},
        BadFile{"[server]\nrelay_lisen = \"0.0.0.0:7350\"\n",
                "FILE:2:1: [server] relay_lisen: unknown key (did you mean relay_listen?)"},
        BadFile{"relay_listen = \"0.0.0.0:7350\"\n", "FILE:1:1: relay_listen: a key outside any table (it belongs in [server])"},
        BadFile{"[server]\nlog_level = \"verbose\"\n",
                "FILE:2:1: [server] log_level: expected trace, debug, info, warning, error, critical or off, found text "
                "\"verbose\""},
        BadFile{"[server]\nthreads = = 2\n", "FILE:2:11: Error while parsing value: could not determine value type"},
        BadFile{"[relay]\nmax_bad_frames = 0\n",
                "FILE:2:1: [relay] max_bad_frames: expected a whole number, at least 1, at most 2147483647, found integer 0"},
        BadFile{"[api]\ntrusted_proxies = \"10.0.0.1\"\n",
                "FILE:2:1: [api] trusted_proxies: expected a list of addresses or networks, found text \"10.0.0.1\""},
        // A secret is never shown, not even a wrong one.
        BadFile{"[api]\nservice_key = \"short secret\"\n",
                "FILE:2:1: [api] service_key: expected text of at least 16 characters, found text"},
        BadFile{"[console]\nenabled = \"yes\"\n", "FILE:2:1: [console] enabled: expected true or false, found text \"yes\""},
        BadFile{"server = 5\n", "FILE:1:1: server: expected a table [server], found integer 5"}));

TEST(ConfigFile, a_folder_or_a_missing_file_is_refused_by_name) {
    const auto folder = testsupport::FreshScratchFolder("config_folder");
    const auto message_of = [](const std::filesystem::path& path) {
        try {
            (void)load_server_config(path);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(message_of(folder),
              "cannot read config " + folder.string() + ": it is a folder; --config names the file (server.toml)");
    EXPECT_EQ(message_of(folder / "missing.toml"),
              "cannot read config " + (folder / "missing.toml").string() + ": No such file or directory");
    std::filesystem::remove_all(folder);
}

// Before, any other spelling than spdlog's lowercase names turned every log line off.
TEST(LogLevel, the_usual_names_are_read_in_any_case_and_others_refused) {
    EXPECT_EQ(parse_log_level("INFO"), spdlog::level::info);
    EXPECT_EQ(parse_log_level("Warning"), spdlog::level::warn);
    EXPECT_EQ(parse_log_level("warn"), spdlog::level::warn);
    EXPECT_EQ(parse_log_level("ERROR"), spdlog::level::err);
    EXPECT_EQ(parse_log_level("Fatal"), spdlog::level::critical);
    EXPECT_EQ(parse_log_level("debug"), spdlog::level::debug);
    EXPECT_EQ(parse_log_level("off"), spdlog::level::off);
    EXPECT_FALSE(parse_log_level("verbose"));
    EXPECT_FALSE(parse_log_level(""));
}

} // namespace
} // namespace wickspin::server
