#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "server/common/cluster_config.h"

struct redisAsyncContext;

namespace wickspin::relay::cluster {

// A Redis answer, copied out of hiredis so that none of its types leave this file's pair.
struct RedisReply {
    enum class Kind { Nil, Integer, Text, Status, Error, Array };
    Kind kind = Kind::Nil;
    long long integer = 0;
    std::string text; // Text, Status, and Error's message
    std::vector<RedisReply> elements;

    bool is_error() const { return kind == Kind::Error; }
    static RedisReply error(std::string message) { return {Kind::Error, 0, std::move(message), {}}; }
};

// One connection to Redis on hiredis's asynchronous API, driven by the relay's io_context: its
// socket waits on asio (through a strand, so hiredis is only ever entered by one thread) and nothing
// blocks. It connects again on its own after a loss, 100 ms doubling to 2 s apart; a command sent
// while it is down is answered at once with an error. Every command's callback runs on the strand.
// With a password in the address, each connection says AUTH first.
class RedisConnection : public std::enable_shared_from_this<RedisConnection> {
public:
    using Callback = std::function<void(const RedisReply&)>;

    RedisConnection(boost::asio::io_context& io, server::RedisAddress address);
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    // Called on the strand for each new connection as it is being made, so that what it sends goes
    // before any other command on that connection.
    void on_connecting(std::function<void()> hook);
    void start();
    // May be called from any thread.
    void command(std::vector<std::string> arguments, Callback callback);
    // Ends after the answers of what was already sent; connects no more.
    void stop();
    bool up() const { return up_.load(); }

    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;
    Strand& strand() { return strand_; }

    struct Watch; // the socket's waits

private:
    void connect();
    void authenticate();
    void retry_later();
    void send(std::vector<std::string> arguments, Callback callback);
    static void on_connect(const redisAsyncContext* context, int status);
    static void on_disconnect(const redisAsyncContext* context, int status);
    void lost(const char* what);

    Strand strand_;
    server::RedisAddress address_;
    boost::asio::steady_timer retry_timer_;
    std::chrono::milliseconds retry_delay_{100};
    redisAsyncContext* context_ = nullptr;
    std::shared_ptr<Watch> watch_;
    std::function<void()> connecting_hook_;
    std::atomic<bool> up_{false};
    bool stopping_ = false;
    bool logged_down_ = false;
};

} // namespace wickspin::relay::cluster
