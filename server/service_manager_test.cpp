// What the server tells systemd (Type=notify) through the socket NOTIFY_SOCKET names: ready only once
// both roles listen, reloading and ready again around a SIGHUP, stopping on SIGTERM.
#include <chrono>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/datagram_protocol.hpp>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include "testsupport/process/server_process.h"

namespace wickspin::server {
namespace {

using namespace std::chrono_literals;
using Datagram = boost::asio::local::datagram_protocol;

// The service manager's end: a datagram socket the server writes its state to.
class NotifySocket {
public:
    explicit NotifySocket(const std::filesystem::path& path) : socket_(io_, Datagram::endpoint(path.string())) {}
    // The next message, or empty when none came within a minute.
    std::string next() {
        pollfd ready{socket_.native_handle(), POLLIN, 0};
        if (::poll(&ready, 1, 60'000) != 1) return {};
        char message[512];
        const auto size = socket_.receive(boost::asio::buffer(message));
        return {message, size};
    }

private:
    boost::asio::io_context io_;
    Datagram::socket socket_;
};

bool accepts(const std::string& address) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    boost::system::error_code error;
    const auto colon = address.rfind(':');
    socket.connect({boost::asio::ip::make_address(address.substr(0, colon)),
                    static_cast<unsigned short>(std::stoi(address.substr(colon + 1)))},
                   error);
    return !error;
}

std::string ready_address(const std::filesystem::path& file) { return testsupport::ReadWholeFile(file).substr(0, 64); }

TEST(ServiceManager, ready_once_both_roles_listen_then_reloading_and_stopping) {
    const auto folder = testsupport::FreshScratchFolder("notify");
    NotifySocket manager(folder / "notify.sock");
    testsupport::ServerProcess server({.config = "[api]\nargon2_opslimit = 1\nargon2_memlimit_kib = 64\n",
                                       .folder = folder,
                                       .extra_environment = {"NOTIFY_SOCKET=" + (folder / "notify.sock").string()}});
    const auto ready = manager.next();
    EXPECT_NE(ready.find("READY=1"), std::string::npos) << ready;
    // Told ready, both roles take connections at once.
    auto relay = ready_address(folder / "relay.ready");
    auto api = ready_address(folder / "api.ready");
    while (!relay.empty() && relay.back() == '\n') relay.pop_back();
    while (!api.empty() && api.back() == '\n') api.pop_back();
    ASSERT_FALSE(relay.empty());
    ASSERT_FALSE(api.empty());
    EXPECT_TRUE(accepts(relay));
    EXPECT_TRUE(accepts(api));

    server.Signal(SIGHUP);
    EXPECT_NE(manager.next().find("RELOADING=1"), std::string::npos);
    EXPECT_NE(manager.next().find("READY=1"), std::string::npos);
    server.Signal(SIGTERM);
    EXPECT_NE(manager.next().find("STOPPING=1"), std::string::npos);
    EXPECT_EQ(server.WaitExit(60s), 0);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace wickspin::server
