// /metrics of the real server with both roles in one process: every series from 0, outcomes that
// tell failures and limits apart, a latency histogram per endpoint, the build and the process on
// both ports, the relay's own series on the api's page too, and text a Prometheus parser takes.
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "testsupport/process/server_process.h"
#include "testsupport/server/api_test_support.h"
#include "testsupport/server/relay_test_harness.h"

namespace wickspin::server {
namespace {

using api::testing::http_get;
using api::testing::post_form;

// The value of the sample `series` (its name and labels as written), or -1 when the page lacks it.
double sample(const std::string& page, const std::string& series) {
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(series + " ")) return std::stod(line.substr(series.size() + 1));
    }
    return -1;
}

// Problems a Prometheus parser would have with `page`: a sample of no declared family, a family
// declared twice, a malformed line or value.
std::vector<std::string> exposition_problems(const std::string& page) {
    static const std::regex sample_line(
        R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{([a-zA-Z_][a-zA-Z0-9_]*="([^"\\]|\\.)*",?)*\})? (\S+)$)");
    static const std::regex type_line(R"(^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped)$)");
    std::vector<std::string> problems;
    std::set<std::string> families;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (line.starts_with("# HELP ")) continue;
        if (std::regex_match(line, match, type_line)) {
            if (!families.insert(match[1]).second) problems.push_back("declared twice: " + line);
            continue;
        }
        if (!std::regex_match(line, match, sample_line)) {
            problems.push_back("malformed: " + line);
            continue;
        }
        auto family = match[1].str();
        for (const char* suffix : {"_bucket", "_sum", "_count"}) {
            if (!families.count(family) && family.ends_with(suffix)) family.resize(family.size() - std::string(suffix).size());
        }
        if (!families.count(family)) problems.push_back("no TYPE before: " + line);
        try {
            (void)std::stod(match[5].str());
        } catch (const std::exception&) {
            problems.push_back("not a number: " + line);
        }
    }
    return problems;
}

class Metrics : public ::testing::Test {
protected:
    testsupport::ServerProcess server_{{.config = "[api]\nargon2_opslimit = 1\nargon2_memlimit_kib = 64\n"}};
    std::string api_page() { return http_get(server_.api_port(), "/metrics").body; }
    std::string relay_page() { return http_get(server_.relay_port(), "/metrics").body; }
};

// Before, a series appeared only once it was above 0, so increase() missed each first burst.
TEST_F(Metrics, every_series_is_there_from_zero_on_both_ports_in_text_a_parser_takes) {
    const auto api = api_page();
    const auto relay = relay_page();
    EXPECT_EQ(exposition_problems(api), std::vector<std::string>{});
    EXPECT_EQ(exposition_problems(relay), std::vector<std::string>{});
    for (const auto* series : {"wickspin_api_requests_total{endpoint=\"POST /api/login_api.php\",code=\"429\"}",
                               "wickspin_api_requests_total{endpoint=\"POST /api/internal/match_stake\",code=\"503\"}",
                               "wickspin_api_request_duration_seconds_bucket{endpoint=\"POST /api/login_api.php\",le=\"0.1\"}",
                               "wickspin_signin_total{outcome=\"ok\"}", "wickspin_signin_total{outcome=\"failed\"}",
                               "wickspin_signin_total{outcome=\"limited\"}", "wickspin_tournament_matches_decided_total",
                               "wickspin_tournaments_finished_total"}) {
        EXPECT_EQ(sample(api, series), 0) << series;
    }
    // The relay's own series, on its port and on the api's beside it.
    for (const auto& page : {api, relay}) {
        for (const auto* series : {"wickspin_relay_stakes_total{outcome=\"failed\"}", "wickspin_relay_matches_started_total",
                                   "wickspin_relay_hellos_refused_total{reason=\"version_mismatch\"}",
                                   "wickspin_relay_heartbeat_timeouts_total", "wickspin_relay_rooms"}) {
            EXPECT_EQ(sample(page, series), 0) << series;
        }
        EXPECT_EQ(sample(page, "wickspin_build_info{version=\"" WICKSPIN_VERSION "\"}"), 1);
        EXPECT_GT(sample(page, "process_resident_memory_bytes"), 1e6);
        EXPECT_GT(sample(page, "process_open_fds"), 3);
        EXPECT_GT(sample(page, "process_max_fds"), 0);
        EXPECT_GT(sample(page, "process_start_time_seconds"), 1.7e9);
        EXPECT_GE(sample(page, "process_cpu_seconds_total"), 0);
    }
}

// Before, a wrong password counted as code="200" like a right one (the endpoint answers 200 either way).
TEST_F(Metrics, sign_ins_count_by_outcome_and_each_request_in_its_endpoints_histogram) {
    const auto port = server_.api_port();
    api::testing::sign_up_and_in(port, "Met", "met@x.io", "right-password");
    const auto login = [&](const char* password) {
        return post_form(port, "/api/login_api.php", {{"email", "met@x.io"}, {"password", password}}).status;
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login("wrong"), 200u);
    EXPECT_EQ(login("right-password"), 429u);
    const auto page = api_page();
    EXPECT_EQ(sample(page, "wickspin_signin_total{outcome=\"ok\"}"), 1);
    EXPECT_EQ(sample(page, "wickspin_signin_total{outcome=\"failed\"}"), 5);
    EXPECT_EQ(sample(page, "wickspin_signin_total{outcome=\"limited\"}"), 1);
    EXPECT_EQ(sample(page, "wickspin_api_request_duration_seconds_count{endpoint=\"POST /api/login_api.php\"}"), 7);
    EXPECT_EQ(sample(page, "wickspin_api_request_duration_seconds_bucket{endpoint=\"POST /api/login_api.php\",le=\"+Inf\"}"), 7);
    EXPECT_LE(sample(page, "wickspin_api_request_duration_seconds_bucket{endpoint=\"POST /api/login_api.php\",le=\"0.001\"}"),
              sample(page, "wickspin_api_request_duration_seconds_bucket{endpoint=\"POST /api/login_api.php\",le=\"10\"}"));
    EXPECT_EQ(exposition_problems(page), std::vector<std::string>{});
}

TEST_F(Metrics, a_hello_of_another_protocol_counts_as_refused_on_both_pages) {
    relay::testing::RawSocket socket(server_.relay_port());
    socket.send_text(R"({"op":"hello","protocol":1,"app_id":"wickspin","app_version":"1","nickname":"old","user_id":""})");
    EXPECT_EQ(socket.read_until_closed(), 1008);
    EXPECT_EQ(sample(relay_page(), "wickspin_relay_hellos_refused_total{reason=\"version_mismatch\"}"), 1);
    EXPECT_EQ(sample(api_page(), "wickspin_relay_hellos_refused_total{reason=\"version_mismatch\"}"), 1);
}

} // namespace
} // namespace wickspin::server
