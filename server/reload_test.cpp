// SIGHUP on the real server: it goes on serving, reopens its log file after a rotation, applies the
// limits that may change while it runs and says which settings changed, and keeps its settings when
// the new config is wrong.
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>

#include "testsupport/process/server_process.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::server {
namespace {

using namespace std::chrono_literals;
using api::testing::post_form;

std::string config_with(const std::filesystem::path& log_file, int per_account_address, int frame_burst,
                        const std::string& more_api = "") {
    return "[server]\nlog_level = \"Info\"\nlog_file = \"" + log_file.string() +
           "\"\n[relay]\nmax_frame_burst = " + std::to_string(frame_burst) +
           "\n[api]\nargon2_opslimit = 1\nargon2_memlimit_kib = 64\nsignin_failures_per_account_address = " +
           std::to_string(per_account_address) + "\n" + more_api;
}

// Waits for `line` to appear in `file` (the server writes it as it handles the signal).
bool wait_for_line(const std::filesystem::path& file, const std::string& line) {
    for (auto waited = 0ms; waited < 60s; waited += 20ms) {
        if (testsupport::ReadWholeFile(file).find(line) != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class Reload : public ::testing::Test {
protected:
    api::testing::ScratchDir folder_;
    std::filesystem::path log_ = folder_.path() / "wickspin.log";
    testsupport::ServerProcess server_{{.config = config_with(log_, 5, 200), .folder = folder_.path()}};
};

TEST_F(Reload, sighup_reopens_a_rotated_log_and_the_server_goes_on) {
    const auto port = server_.api_port();
    ASSERT_TRUE(wait_for_line(log_, "api event=listening"));
    // A rotation: the file is renamed, then the server told.
    const auto rotated = folder_.path() / "wickspin.log.1";
    std::filesystem::rename(log_, rotated);
    std::ofstream(server_.config_path()) << config_with(log_, 5, 250,
                                                        "port_file = \"" + (folder_.path() / "api.ready").string() + "\"\n");
    server_.Signal(SIGHUP);
    ASSERT_TRUE(wait_for_line(log_, "reload event=done changed=1 needs_restart=0 log_level=info")) << server_.Log();
    EXPECT_TRUE(server_.Running());
    EXPECT_EQ(api::testing::http_get(port, "/healthz").status, 200u);
    // Every line of the reload is in the new file (before, the changes went to the rotated one).
    EXPECT_NE(testsupport::ReadWholeFile(log_).find("reload event=changed setting=\"[relay] max_frame_burst\""),
              std::string::npos);
    EXPECT_EQ(testsupport::ReadWholeFile(rotated).find("reload event"), std::string::npos);
    EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(log_).permissions() & std::filesystem::perms::mask), 0640u);
    EXPECT_EQ(server_.Stop(SIGTERM), 0);
}

TEST_F(Reload, changed_limits_are_applied_and_logged_and_others_wait_for_a_restart) {
    const auto port = server_.api_port();
    api::testing::sign_up_and_in(port, "Lim", "lim@x.io", "right words");
    const auto wrong = [&] {
        return post_form(port, "/api/login_api.php", {{"email", "lim@x.io"}, {"password", "wrong"}}).status;
    };
    EXPECT_EQ(wrong(), 200u);
    EXPECT_EQ(wrong(), 200u);

    // The port file as the test's start wrote it, so that it is no change.
    const auto moved_log = folder_.path() / "moved.log";
    std::ofstream(server_.config_path()) << config_with(moved_log, 2, 300,
                                                        "database_url = \"postgresql://elsewhere/wickspin\"\nport_file = \"" +
                                                            (folder_.path() / "api.ready").string() + "\"\n");
    server_.Signal(SIGHUP);
    ASSERT_TRUE(wait_for_line(log_, "reload event=done changed=2 needs_restart=2")) << testsupport::ReadWholeFile(log_);
    const auto log = testsupport::ReadWholeFile(log_);
    EXPECT_NE(log.find("reload event=changed setting=\"[api] signin_failures_per_account_address\" was=5 now=2"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("reload event=changed setting=\"[relay] max_frame_burst\" was=200 now=300"), std::string::npos) << log;
    EXPECT_NE(
        log.find("reload event=needs_restart setting=\"[api] database_url\" was=(default) now='postgresql://elsewhere/wickspin'"),
        std::string::npos)
        << log;
    // Two failures are now the limit of this address on this account.
    EXPECT_EQ(wrong(), 429u);
    EXPECT_EQ(api::testing::http_get(port, "/healthz").status, 200u) << "still on SQLite: the database waits for a restart";

    // A second reload of the same file changes nothing more, and what waits for a restart still
    // waits: the log stays in its file (before, this reload moved it to the new one).
    server_.Signal(SIGHUP);
    ASSERT_TRUE(wait_for_line(log_, "reload event=done changed=0 needs_restart=2")) << testsupport::ReadWholeFile(log_);
    EXPECT_FALSE(std::filesystem::exists(moved_log));
}

TEST_F(Reload, a_config_that_would_not_start_is_refused_and_the_running_settings_stay) {
    const auto port = server_.api_port();
    ASSERT_TRUE(wait_for_line(log_, "api event=listening"));
    // Rotated too: the log is reopened all the same (before, a refused reload left it in the old file).
    std::filesystem::rename(log_, folder_.path() / "wickspin.log.1");
    std::ofstream(server_.config_path()) << "[server]\nlog_level = \"loud\"\n";
    server_.Signal(SIGHUP);
    ASSERT_TRUE(wait_for_line(log_, "reload event=refused")) << testsupport::ReadWholeFile(log_);
    EXPECT_NE(testsupport::ReadWholeFile(log_).find("[server] log_level: expected trace, debug, info"), std::string::npos);
    EXPECT_TRUE(server_.Running());
    EXPECT_EQ(api::testing::http_get(port, "/healthz").status, 200u);
}

} // namespace
} // namespace wickspin::server
