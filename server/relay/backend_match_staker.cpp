#include "server/relay/backend_match_staker.h"

#include <cctype>
#include <memory>
#include <utility>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "server/common/event_counters.h"
#include "server/relay/backend_exchange.h"

namespace wickspin::relay {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kFirstRetryDelay{250};

std::string form_encoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

std::optional<StakeTaken> stake_of(const BackendAnswer& answer) {
    if (answer.result() != http::status::ok) return std::nullopt;
    const auto body = nlohmann::json::parse(answer.body(), nullptr, false);
    if (!body.is_object()) return std::nullopt;
    const auto stake = body.find("stake");
    const auto wallet = body.find("wallet_coins");
    if (stake == body.end() || wallet == body.end() || !stake->is_number_integer() || !wallet->is_number_integer()) {
        return std::nullopt;
    }
    return StakeTaken{stake->get<std::int64_t>(), wallet->get<std::int64_t>()};
}

// One stake with its retries; keeps itself alive through its handlers and answers once.
class StakeAttempts : public std::enable_shared_from_this<StakeAttempts> {
public:
    StakeAttempts(asio::io_context& io, tcp::endpoint backend, std::string service_key, std::chrono::milliseconds timeout,
                  StakeRequest request, MatchStaker::Done done)
        : io_(io), backend_(std::move(backend)), service_key_(std::move(service_key)), timeout_(timeout),
          request_(std::move(request)), done_(std::move(done)), retry_timer_(io) {}

    void attempt() {
        ++attempts_;
        BackendRequest post{http::verb::post, "/api/internal/match_stake", 11};
        post.set(http::field::authorization, "Bearer " + service_key_);
        post.set(http::field::content_type, "application/x-www-form-urlencoded");
        post.body() = "match_key=" + form_encoded(request_.match_key) + "&user_id=" + form_encoded(request_.user_id) +
                      "&room=" + form_encoded(request_.room);
        exchange_with_backend(io_, backend_, std::move(post), timeout_,
                              [self = shared_from_this()](const boost::system::error_code& error, BackendAnswer answer) {
                                  self->on_answer(error, answer);
                              });
    }

private:
    void on_answer(const boost::system::error_code& error, const BackendAnswer& answer) {
        const bool worth_retrying = error || answer.result_int() >= 500;
        if (!worth_retrying) {
            auto taken = stake_of(answer);
            server::count_stake(taken ? server::StakeOutcome::taken : server::StakeOutcome::refused);
            if (!taken) {
                spdlog::error("relay event=stake_refused match={} user={} status={}", request_.match_key, request_.user_id,
                              answer.result_int());
            }
            return done_(taken);
        }
        if (attempts_ >= kAttempts) {
            server::count_stake(server::StakeOutcome::failed);
            spdlog::error("relay event=stake_failed match={} user={} attempts={} error=\"{}\"", request_.match_key,
                          request_.user_id, attempts_, error ? error.message() : std::to_string(answer.result_int()));
            return done_(std::nullopt);
        }
        retry_timer_.expires_after(kFirstRetryDelay * (1 << (attempts_ - 1)));
        retry_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& wait_error) {
            if (!wait_error) self->attempt();
        });
    }

    asio::io_context& io_;
    tcp::endpoint backend_;
    std::string service_key_;
    std::chrono::milliseconds timeout_;
    StakeRequest request_;
    MatchStaker::Done done_;
    asio::steady_timer retry_timer_;
    int attempts_ = 0;
};

} // namespace

BackendMatchStaker::BackendMatchStaker(asio::io_context& io, tcp::endpoint backend, std::string service_key,
                                       std::chrono::milliseconds timeout)
    : io_(io), backend_(std::move(backend)), service_key_(std::move(service_key)), timeout_(timeout) {}

void BackendMatchStaker::take(const StakeRequest& request, Done done) {
    std::make_shared<StakeAttempts>(io_, backend_, service_key_, timeout_, request, std::move(done))->attempt();
}

} // namespace wickspin::relay
