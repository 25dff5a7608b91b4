// Connection handling of the backend's HTTP server: time-outs, bad HTTP, and blocking work kept
// off the network threads.
#include <future>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "server/store/sqlite_connection.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::api::testing {
namespace {

namespace beast = boost::beast;
using tcp = boost::asio::ip::tcp;

class HttpSessionTest : public ::testing::Test {
protected:
    void start(ApiSettings settings) { backend_ = std::make_unique<RunningBackend>(std::move(settings)); }
    tcp::endpoint endpoint() const { return {boost::asio::ip::make_address("127.0.0.1"), backend_->port()}; }
    ScratchDir scratch_;
    std::unique_ptr<RunningBackend> backend_;
};

TEST_F(HttpSessionTest, an_idle_connection_is_closed_after_the_idle_timeout) {
    auto settings = test_settings(scratch_.path());
    settings.idle_timeout_ms = 100;
    start(settings);
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect(endpoint());
    char byte = 0;
    beast::error_code error;
    // Blocks until the server gives up on us; a server that never did would hang the test's time-out.
    socket.read_some(boost::asio::buffer(&byte, 1), error);
    EXPECT_EQ(error, boost::asio::error::eof);
}

TEST_F(HttpSessionTest, text_that_is_not_http_gets_a_400_and_a_close) {
    start(test_settings(scratch_.path()));
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect(endpoint());
    boost::asio::write(socket, boost::asio::buffer(std::string("HELLO THERE\r\n\r\n")));
    beast::flat_buffer buffer;
    beast::http::response<beast::http::string_body> response;
    beast::http::read(socket, buffer, response);
    EXPECT_EQ(response.result_int(), 400u);
    EXPECT_NE(response.body().find("\"status\":\"0\""), std::string::npos);
}

TEST_F(HttpSessionTest, a_request_waiting_for_the_database_does_not_stall_other_connections) {
    start(test_settings(scratch_.path()));
    // Another writer holds SQLite's write lock, so a sign-up must wait for it.
    store::SqliteConnection blocker(test_settings(scratch_.path()).sqlite_path());
    blocker.begin(true);
    auto signup = std::async(std::launch::async, [port = backend_->port()] {
        return post_form(port, "/api/signup_api.php",
                         {{"name", "W"}, {"email", "w@x.io"}, {"password", "pw-secret"}, {"type", "NORMAL"}});
    });
    // Meanwhile reads and the metrics answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (http_get(backend_->port(), "/metrics").body.find("wickspin_api_db_jobs_in_flight 1") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(signup.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(http_get(backend_->port(), "/healthz").status, 200u);
    EXPECT_EQ(http_get(backend_->port(), "/api/tournament_list_api.php").status, 200u);
    blocker.commit();
    EXPECT_EQ(signup.get().json()["data"]["status"], "1");
}

} // namespace
} // namespace wickspin::api::testing
