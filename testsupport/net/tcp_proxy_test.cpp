// The tests' bad network on its own: bytes through the proxy after its delay, between a socket and an
// echo server; held, reset and cut between the real client transport and a relay on loopback.
#include <array>
#include <chrono>
#include <string>
#include <thread>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "testsupport/net/tcp_proxy.h"
#include "testsupport/server/relay_test_harness.h"

namespace wickspin::testsupport {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using net::RelayEventKind;
using relay::testing::RunningRelay;
using relay::testing::TestPlayer;
using namespace std::chrono_literals;

// An echo server on loopback for one connection, on a thread of its own until that connection ends.
class Echo {
public:
    // Port 0 lets the system choose a free port, and this acceptor constructor also binds and
    // listens. So address() is valid as soon as the Echo exists, and a client that connects before
    // the thread reaches accept just waits in the backlog.
    Echo() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        thread_ = std::thread([this] {
            boost::system::error_code error;
            tcp::socket socket(io_);
            acceptor_.accept(socket, error);
            std::array<char, 256> buffer{};
            // A failed accept skips the loop; the client closing its end makes read_some report an
            // error, which ends it.
            while (!error) {
                const auto bytes = socket.read_some(asio::buffer(buffer), error);
                if (!error) asio::write(socket, asio::buffer(buffer.data(), bytes), error);
            }
        });
    }
    // The join returns only once a connection has been accepted and has ended, so a client must
    // connect and its socket must close before the Echo goes.
    ~Echo() { thread_.join(); }
    Echo(const Echo&) = delete;
    Echo& operator=(const Echo&) = delete;
    [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }

private:
    // Declared first because acceptor_ is built on it; the thread uses both.
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
};

std::string round_trip(tcp::socket& socket, const std::string& text) {
    // Both calls block until the whole text has passed and throw on an error, so the answer is
    // exactly as long as the text or the test fails.
    asio::write(socket, asio::buffer(text));
    std::string answer(text.size(), '\0');
    asio::read(socket, asio::buffer(answer));
    return answer;
}

TEST(TcpProxyDelay, every_byte_goes_on_after_the_delay_each_way_and_in_order) {
    // Made first and so destroyed last: the socket and the proxy are gone by the time the Echo
    // joins its thread.
    Echo echo;
    TcpProxy proxy(echo.address());
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), proxy.port()));
    EXPECT_EQ(round_trip(socket, "plain"), "plain");

    proxy.Delay(150ms);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(round_trip(socket, "late"), "late");
    // 150 ms towards the server and 150 ms back make at least 300 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms) << "delayed each way";
    proxy.Delay(0ms);
    EXPECT_EQ(round_trip(socket, "again"), "again");
}

// Two players in one room, the second behind the proxy.
struct ThroughProxy : ::testing::Test {
    // The order of the members matters: the proxy needs the relay's port, and `behind` needs the
    // proxy's address.
    RunningRelay relay;
    TcpProxy proxy{"127.0.0.1:" + std::to_string(relay.port())};
    TestPlayer direct{relay.url(), "direct", ""};
    TestPlayer behind{"ws://" + proxy.address() + "/relay", "behind", ""};

    void SetUp() override {
        direct.connect_and_wait();
        direct.create_and_wait("proxied");
        behind.connect_and_wait();
        behind.client().join_room("proxied");
        behind.expect(RelayEventKind::JoinedRoom);
        direct.expect(RelayEventKind::PlayerEntered);
    }
};

TEST_F(ThroughProxy, a_hold_stops_every_byte_until_it_ends_and_then_passes_them_in_order) {
    proxy.HoldUntilReleased();
    for (int i = 0; i < 3; ++i) direct.client().request_spin();
    // `direct` bypasses the proxy, so its three results show that the relay has answered before
    // `behind` is checked for silence.
    for (int i = 0; i < 3; ++i) direct.expect(RelayEventKind::SpinResult);
    EXPECT_TRUE(behind.stays_without(RelayEventKind::SpinResult, 300ms));
    proxy.Release();
    const auto sent = direct.all_of(RelayEventKind::SpinResult);
    for (const auto& result : sent) {
        EXPECT_EQ(behind.expect(RelayEventKind::SpinResult).sector, result.sector) << "in the order the relay sent them";
    }
    // A timed hold ends by itself.
    proxy.Hold(200ms);
    // Nobody calls Release here, so the result can arrive only if the hold runs out.
    direct.client().request_spin();
    behind.expect(RelayEventKind::SpinResult);
}

TEST_F(ThroughProxy, a_reset_ends_the_connection_on_both_sides_and_a_cut_refuses_new_ones_for_a_time) {
    proxy.Reset();
    behind.expect(RelayEventKind::Disconnected);
    direct.expect(RelayEventKind::PlayerLeft);
    EXPECT_EQ(proxy.Open(), 0U);
    // 60 s outlasts the attempt below, and Cut(0ms) then ends the cut early instead of waiting for
    // it.
    proxy.Cut(60s);
    behind.client().connect("behind", "");
    behind.expect(RelayEventKind::ConnectFailed);
    proxy.Cut(0ms);
    behind.connect_and_wait();
    // The connection from SetUp, the one reset during the cut and the last one: a connection that
    // is cut still counts as accepted.
    EXPECT_EQ(proxy.Accepted(), 3U);
}

} // namespace
} // namespace wickspin::testsupport
