#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "tools/idp/stand_in_provider.h"

namespace wickspin::idp {

// The stand-in provider over HTTP/1.1: one thread per connection, keep-alive, a 30-second idle
// limit. Serves from a thread of its own until destroyed; the destructor ends the conversations
// under way and waits for them.
class StandInServer {
public:
    // `listen` is HOST:PORT; port 0 takes any free one. Throws when it cannot listen.
    StandInServer(StandInProvider& provider, const std::string& listen);
    ~StandInServer();
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    [[nodiscard]] std::string address() const; // HOST:PORT as bound
    [[nodiscard]] unsigned short port() const { return acceptor_.local_endpoint().port(); }
    [[nodiscard]] std::string base_url() const { return "http://" + address(); }

private:
    void Serve();
    StandInProvider& provider_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::atomic<bool> stopping_ = false;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::set<int> open_; // sockets of the conversations under way
    std::thread thread_;
};

} // namespace wickspin::idp
