#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace wickspin::bench {

// What every bot of a soak adds to, read by the sampler.
struct SoakTotals {
    std::atomic<long long> matches{0};    // matches played to the end by a bot (each match counts twice)
    std::atomic<long long> unmatched{0};  // rounds in which no partner came in time (expected now and then)
    std::atomic<long long> called_off{0}; // match starts the relay called off: stakes not taken in time
    std::atomic<long long> api_calls{0};
    std::atomic<long long> spins{0};  // spin results received
    std::atomic<long long> stakes{0}; // stake_taken received
    std::atomic<long long> errors{0}; // anything a well-behaved server would not do
    std::atomic<bool> stopping{false};
};

struct SoakTarget {
    boost::asio::ip::address host;
    unsigned short relay_port = 0;
    unsigned short api_port = 0;
    int spins_per_player = 3;
    std::chrono::milliseconds partner_wait{5000};
};

// One player of the soak, on a thread of its own: signs up and in once, then over and over asks
// the api for its wallet, connects to the relay with its session token, finds a partner
// (join_random, else creates a room and waits), starts the match (its stakes are taken), spins,
// leaves and disconnects. Every step is bounded in time; whatever goes wrong is counted and
// described on stderr.
class SoakBot {
public:
    SoakBot(int index, SoakTarget target, boost::asio::ip::address source, SoakTotals& totals);
    void run();

private:
    struct Failure {
        std::string what;
    };
    void sign_up_and_in();
    void play_round(int round);
    // The next relay message; nullopt when none came by `deadline`.
    std::optional<nlohmann::json> next_message(std::chrono::steady_clock::time_point deadline);
    nlohmann::json expect(std::string_view op, std::chrono::milliseconds within = std::chrono::seconds(10));
    void send(const std::string& frame);
    nlohmann::json http(const std::string& method, const std::string& target, const std::string& form, unsigned status);
    void error(const std::string& what);

    int index_;
    SoakTarget target_;
    boost::asio::ip::address source_;
    SoakTotals& totals_;
    std::string token_;
    std::string user_id_;
    boost::asio::io_context io_;
    std::optional<boost::beast::websocket::stream<boost::asio::ip::tcp::socket>> ws_;
    boost::beast::flat_buffer buffer_;
    bool reading_ = false;
    bool read_done_ = false;
    boost::system::error_code read_error_;
};

} // namespace wickspin::bench
