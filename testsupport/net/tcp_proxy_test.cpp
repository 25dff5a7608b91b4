// The test's bad network itself: bytes through the proxy come in order, after the delay, not while
// held, and a reset ends the connection.
#include <array>
#include <chrono>
#include <string>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "testsupport/net/tcp_proxy.h"

namespace wickspin::testsupport {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

// An echo server on loopback for one connection, on a thread of its own until that connection ends.
class Echo {
public:
    Echo() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        thread_ = std::thread([this] {
            boost::system::error_code error;
            tcp::socket socket(io_);
            acceptor_.accept(socket, error);
            std::array<char, 256> buffer{};
            while (!error) {
                const auto bytes = socket.read_some(asio::buffer(buffer), error);
                if (!error) asio::write(socket, asio::buffer(buffer.data(), bytes), error);
            }
        });
    }
    ~Echo() { thread_.join(); }
    tcp::endpoint endpoint() const { return acceptor_.local_endpoint(); }

private:
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
};

std::string round_trip(tcp::socket& socket, const std::string& text) {
    asio::write(socket, asio::buffer(text));
    std::string answer(text.size(), '\0');
    asio::read(socket, asio::buffer(answer));
    return answer;
}

TEST(TcpProxy, delays_holds_and_resets_what_goes_through_it) {
    Echo echo;
    TcpProxy proxy(echo.endpoint());
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), proxy.port()));
    EXPECT_EQ(round_trip(socket, "plain"), "plain");

    proxy.set_delay(150ms);
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(round_trip(socket, "late"), "late");
    EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms) << "delayed each way";
    proxy.set_delay(0ms);

    proxy.hold();
    asio::write(socket, asio::buffer(std::string("held")));
    socket.non_blocking(true);
    std::array<char, 16> buffer{};
    boost::system::error_code error;
    std::this_thread::sleep_for(200ms); // a held network answers nothing, however long one waits
    EXPECT_EQ(socket.read_some(asio::buffer(buffer), error), 0u);
    EXPECT_EQ(error, asio::error::would_block);
    socket.non_blocking(false);
    proxy.release();
    std::string answer(4, '\0');
    asio::read(socket, asio::buffer(answer));
    EXPECT_EQ(answer, "held");

    proxy.reset_all();
    asio::read(socket, asio::buffer(buffer), error);
    EXPECT_TRUE(error == asio::error::connection_reset || error == asio::error::eof) << error.message();
    EXPECT_EQ(proxy.accepted(), 1u);
}

} // namespace
} // namespace wickspin::testsupport
