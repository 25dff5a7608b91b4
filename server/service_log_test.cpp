// The server's log as a service manager files it: syslog priorities on the journal's stream,
// warnings and errors on stderr elsewhere, JSON lines as an option, the time's UTC offset in every
// stamp, a bind failure that names the role and the address, and values quoted once.
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "testsupport/process/child_process.h"
#include "testsupport/process/server_process.h"

namespace wickspin::server {
namespace {

using namespace std::chrono_literals;

// A port the test holds, so that a server asked to listen there cannot.
class TakenPort {
public:
    // Port 0 lets the system pick a free port. This constructor also binds and listens, and a
    // listening socket makes a second bind fail on Linux even with SO_REUSEADDR.
    TakenPort() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {}
    unsigned short port() const { return acceptor_.local_endpoint().port(); }

private:
    // Declared before the acceptor, which is built on it and must be destroyed first.
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
};

// GoogleTest builds a new fixture for each test, so the tests share neither port nor folder. The
// port stays taken for the whole test, as the listening socket lives as long as the fixture.
class ServiceLog : public ::testing::Test {
protected:
    // The api started on the taken port: it logs its first lines, then fails to listen.
    std::vector<std::string> api_on_taken_port(const std::string& config, const std::vector<std::string>& environment,
                                               bool output_is_journal) {
        std::ofstream(folder_ / "server.toml") << config;
        // The file has to exist before the server starts, because its device and inode go into the
        // environment below.
        std::ofstream(log_).close();
        auto env = environment;
        if (output_is_journal) {
            struct stat status {};
            ::stat(log_.c_str(), &status);
            // systemd sets JOURNAL_STREAM to the device and inode of the stream it connects, and a
            // program compares them with its own output. With device 2049 and inode 131 the value
            // is "2049:131", so the log file passes for the journal.
            env.push_back("JOURNAL_STREAM=" + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino));
        }
        const int code = testsupport::RunToEnd({{WICKSPIN_SERVER_BINARY, "--config", (folder_ / "server.toml").string(), "--data",
                                                 (folder_ / "data").string(), "--api-listen", address(), "api"},
                                                log_,
                                                env});
        EXPECT_EQ(code, 1);
        std::vector<std::string> lines;
        std::istringstream in(testsupport::ReadWholeFile(log_));
        // getline drops the newline and yields no empty string after the last one, so lines.back()
        // is the server's last line.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(taken_.port()); }
    std::string refusal() const { return "cannot start: api cannot listen on " + address() + ": Address already in use"; }

    TakenPort taken_;
    // log_ is built from this path, so the folder must stay declared before it.
    std::filesystem::path folder_ = testsupport::FreshScratchFolder("service_log");
    std::filesystem::path log_ = folder_ / "server.log";
    // Runs even after a failed ASSERT, and after the test's own locals are gone, so child
    // processes held there are destroyed before their folder is deleted.
    void TearDown() override { std::filesystem::remove_all(folder_); }
};

// Before, every line went to stdout with no priority: `journalctl -p err` showed nothing.
TEST_F(ServiceLog, under_the_journal_each_line_carries_its_syslog_priority) {
    const auto lines = api_on_taken_port("", {}, true);
    ASSERT_FALSE(lines.empty());
    // Syslog numbers err as 3 and info as 6. The whole line is compared, so a time stamp before
    // the level would fail it.
    EXPECT_EQ(lines.back(), "<3>[error] " + refusal());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("<6>[info] api event=connection_budget"); }));
    for (const auto& line : lines) EXPECT_TRUE(std::regex_search(line, std::regex("^<[0-7]>\\[[a-z]+\\] "))) << line;
}

TEST_F(ServiceLog, elsewhere_warnings_and_errors_go_to_stderr_with_the_time_and_its_offset) {
    std::ofstream(folder_ / "server.toml") << "";
    const auto out = folder_ / "out";
    const auto err = folder_ / "err";
    // exec puts the server in the shell's place with both streams already redirected, so the exit
    // code checked below is the server's own.
    const std::string command = std::string("exec '") + WICKSPIN_SERVER_BINARY + "' --config '" +
                                (folder_ / "server.toml").string() + "' --data '" + (folder_ / "data").string() +
                                "' --api-listen " + address() + " api >'" + out.string() + "' 2>'" + err.string() + "'";
    // This zone is UTC+05:30 all year, so the expected offset is fixed and its half hour shows
    // that minutes are written too.
    EXPECT_EQ(testsupport::RunToEnd({{"/bin/sh", "-c", command}, log_, {"TZ=Asia/Kolkata"}}), 1);
    const auto stdout_text = testsupport::ReadWholeFile(out);
    const auto stderr_text = testsupport::ReadWholeFile(err);
    EXPECT_NE(stdout_text.find("[info] api event=connection_budget"), std::string::npos) << stdout_text;
    EXPECT_EQ(stdout_text.find("[error]"), std::string::npos) << stdout_text;
    EXPECT_NE(stderr_text.find("[error] " + refusal()), std::string::npos) << stderr_text;
    // The (^|\n) lets the line follow others in stderr but still ties the stamp to the start of a
    // line.
    EXPECT_TRUE(std::regex_search(stderr_text,
                                  std::regex(R"((^|\n)\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+05:30 \[error\] cannot start)")))
        << stderr_text;
}

TEST_F(ServiceLog, the_json_format_writes_one_object_a_line) {
    const auto lines = api_on_taken_port("[server]\nlog_format = \"json\"\n", {"TZ=UTC"}, false);
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        // With exceptions off, a line that is not JSON gives a discarded value; is_object() is
        // then false and the test prints the line.
        const auto object = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(object.is_object()) << line;
        // A missing "time" reads as an empty string and fails the match instead of throwing.
        EXPECT_TRUE(std::regex_match(object.value("time", ""), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+00:00)")))
            << line;
        EXPECT_TRUE(object.contains("level") && object.contains("message")) << line;
    }
    const auto last = nlohmann::json::parse(lines.back());
    EXPECT_EQ(last["level"], "error");
    EXPECT_EQ(last["message"], refusal());
}

// A Redis that takes no writes (a read-only replica): the relay's presence fails, and the error is
// quoted once (it was error=""READONLY ..."").
TEST_F(ServiceLog, a_redis_error_is_quoted_once) {
    const auto socket = folder_ / "redis.sock";
    // Port 0 turns TCP off, leaving only the Unix socket. A replica is read-only by default
    // whether or not its master answers, so writes get a READONLY error.
    testsupport::ChildProcess redis({{"/usr/bin/redis-server", "--port", "0", "--unixsocket", socket.string(), "--save", "",
                                      "--appendonly", "no", "--dir", folder_.string(), "--replicaof", "127.0.0.1", "9"},
                                     folder_ / "redis.log"});
    for (auto waited = 0ms; !std::filesystem::exists(socket) && waited < 30s; waited += 20ms) std::this_thread::sleep_for(20ms);
    testsupport::ServerProcess relay(
        {.config = "[cluster]\nredis_url = \"unix://" + socket.string() +
                   "\"\npublic_url = \"ws://127.0.0.1:7350/relay\"\npresence_ttl_ms = 200\n",
         .role = "relay",
         .extra_environment = {"WICKSPIN_CLUSTER_SECRET=a-secret-long-enough-for-a-cluster-of-nodes"}});
    ASSERT_TRUE(relay.WaitReady());
    std::string log;
    // Ready does not mean the failure is logged yet, so the log is read again every 20 ms; after a
    // minute the check below fails and prints it.
    for (auto waited = 0ms; log.find("presence_failed") == std::string::npos && waited < 60s; waited += 20ms) {
        std::this_thread::sleep_for(20ms);
        log = relay.Log();
    }
    // READONLY must follow the first quote directly and [^"]+ allows no further quote inside, so a
    // doubled quote at either end fails the match.
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(relay event=presence_failed error="READONLY [^"]+"( unlogged=\d+)?\n)")))
        << log;
}

} // namespace
} // namespace wickspin::server
