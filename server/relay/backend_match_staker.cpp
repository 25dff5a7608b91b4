/*
 * Turns a stake or its return into a form POST and sends it until the backend gives a final
 * answer, the deadline leaves no room for another try, or the staker is stopped. Each call becomes
 * an object that goes round between sending, judging the answer and waiting. Its callback gets
 * done, refused, or unknown when no final answer came. Answers, waits and the stop run on that
 * object's strand, which guards its state, and a list under a mutex lets stop() find the calls
 * still running.
 */
#include "server/relay/backend_match_staker.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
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

// The wait before the second try; each later wait is twice the one before, up to the last.
constexpr std::chrono::milliseconds kFirstRetryDelay{250};
constexpr std::chrono::milliseconds kLongestRetryDelay{2000};
// A try that could not get this long before the deadline is not started.
constexpr std::chrono::milliseconds kShortestTry{50};

// Percent-encodes every byte but letters, digits and - _ . ~, so an & or = inside a value can't
// split the form. A colon is 0x3A: the high half gives 3 and the low half 10, the digit A, so
// "a:b" becomes "a%3Ab".
std::string form_encoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // isalnum() is undefined for negative values, which a plain char from 0x80 up can have.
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

// A 200 answer with the coins and the wallet, unless its status says the backend did nothing.
StakeAnswer answer_of(const BackendAnswer& answer) {
    if (answer.result() != http::status::ok) return {StakeAnswer::Outcome::refused};
    // With exceptions off, a body that isn't JSON gives a discarded value, which is no object and
    // so counts as refused.
    const auto body = nlohmann::json::parse(answer.body(), nullptr, false);
    if (!body.is_object()) return {StakeAnswer::Outcome::refused};
    const auto status = body.find("status");
    const auto stake = body.find("stake");
    const auto wallet = body.find("wallet_coins");
    // A missing status is accepted, but both numbers must be JSON integers: 5.0 or "5" refuses the
    // answer.
    if (stake == body.end() || wallet == body.end() || !stake->is_number_integer() || !wallet->is_number_integer() ||
        (status != body.end() && *status == "called_off")) {
        return {StakeAnswer::Outcome::refused};
    }
    return {StakeAnswer::Outcome::done, stake->get<std::int64_t>(), wallet->get<std::int64_t>()};
}

// One call with its tries, each with the same request; keeps itself alive through its handlers and
// answers once. Its retries run on a strand of its own, where stop() reaches them too.
class StakeCall : public std::enable_shared_from_this<StakeCall> {
public:
    StakeCall(asio::io_context& io, tcp::endpoint backend, std::chrono::milliseconds timeout, BackendRequest post,
              StakeRequest request, MatchStaker::Deadline deadline, MatchStaker::Done done)
        : io_(io), strand_(asio::make_strand(io)), backend_(std::move(backend)), timeout_(timeout), post_(std::move(post)),
          request_(std::move(request)), deadline_(deadline), done_(std::move(done)), retry_timer_(strand_) {}

    void attempt() {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        ++attempts_;
        // A try gets the time left, within 50 ms and timeout_: with a timeout_ of 3000 ms and 1200
        // left it gets 1200, and past the deadline still 50. std::clamp needs timeout_ to be at
        // least kShortestTry. post_ is passed by copy, which keeps it whole for the next try.
        exchange_with_backend(io_, backend_, post_, std::clamp(left, kShortestTry, timeout_),
                              [self = shared_from_this()](const boost::system::error_code& error, BackendAnswer answer) {
                                  // The exchange answers on its own strand. Posting moves the work
                                  // to this call's strand, so on_answer() can't overlap the
                                  // timer's handler or a stop.
                                  asio::post(self->strand_,
                                             [self, error, answer = std::move(answer)] { self->on_answer(error, answer); });
                              });
    }

    // Ends the waiting, not a try under way: that try's answer is still used, but no retry follows
    // it. Any thread may call this, as the flag and the timer are touched on the strand.
    void stop() {
        asio::post(strand_, [self = shared_from_this()] {
            self->stopped_ = true;
            self->retry_timer_.cancel();
        });
    }

private:
    // Stakes taken count on /metrics; give-backs do not.
    void count(server::StakeOutcome outcome) const {
        // The literal must stay equal to the path take() passes, or stakes go uncounted.
        if (post_.target() == "/api/internal/match_stake") server::count_stake(outcome);
    }

    void on_answer(const boost::system::error_code& error, const BackendAnswer& answer) {
        // A status below 500 is the backend's decision: a 404 ends as refused at once, while a 503
        // or a time-out is tried again.
        const bool worth_retrying = error || answer.result_int() >= 500;
        if (!worth_retrying) {
            const auto result = answer_of(answer);
            count(result.outcome == StakeAnswer::Outcome::refused ? server::StakeOutcome::refused : server::StakeOutcome::taken);
            if (result.outcome == StakeAnswer::Outcome::refused) {
                spdlog::error("relay event=stake_refused call={} match={} start={} user={} status={}", post_.target(),
                              request_.match_key, request_.start, request_.user_id, answer.result_int());
            }
            return done_(result);
        }
        // attempts_ includes the try just made: 1 gives 250 ms, 2 gives 500, 3 gives 1000, 4 gives
        // 2000, and 5 would give 4000 but is cut to 2000. The inner min holds the shift at 4, so a
        // long run of tries can't overflow it.
        const auto wait = std::min(kFirstRetryDelay * (1 << std::min(attempts_ - 1, 4)), kLongestRetryDelay);
        // Gives up early when the wait and the shortest try no longer fit: before a 500 ms wait,
        // 550 ms must be left.
        if (stopped_ || std::chrono::steady_clock::now() + wait + kShortestTry > deadline_) {
            // Unanswered is not refused: the backend may have taken it and only the answer is lost.
            count(server::StakeOutcome::failed);
            spdlog::error("relay event=stake_failed call={} match={} start={} user={} attempts={} error=\"{}\"", post_.target(),
                          request_.match_key, request_.start, request_.user_id, attempts_,
                          error ? error.message() : std::to_string(answer.result_int()));
            return done_({StakeAnswer::Outcome::unknown});
        }
        retry_timer_.expires_after(wait);
        retry_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& wait_error) {
            // stop() cancels the wait, which shows here as an error; stopped_ covers a timer that
            // had already expired when the cancel came. Either way the caller still gets its one
            // answer.
            if (wait_error || self->stopped_) return self->done_({StakeAnswer::Outcome::unknown});
            self->attempt();
        });
    }

    asio::io_context& io_;
    asio::strand<asio::io_context::executor_type> strand_;
    tcp::endpoint backend_;
    std::chrono::milliseconds timeout_;
    BackendRequest post_;
    // Kept for the log lines; what is sent is in post_.
    StakeRequest request_;
    MatchStaker::Deadline deadline_;
    MatchStaker::Done done_;
    asio::steady_timer retry_timer_;
    int attempts_ = 0;
    bool stopped_ = false;
};

} // namespace

// The mutex guards both fields, as call() and stop() may run on different threads. The pointers
// are weak because a call is kept alive by its handlers, not by this list.
struct BackendMatchStaker::Calls {
    std::mutex mutex;
    bool stopped = false;
    std::vector<std::weak_ptr<StakeCall>> calls;
};

BackendMatchStaker::BackendMatchStaker(asio::io_context& io, tcp::endpoint backend, std::string service_key,
                                       std::chrono::milliseconds timeout)
    : io_(io), backend_(std::move(backend)), service_key_(std::move(service_key)), timeout_(timeout),
      calls_(std::make_shared<Calls>()) {}

void BackendMatchStaker::stop() {
    const std::lock_guard lock(calls_->mutex);
    calls_->stopped = true;
    for (const auto& weak : calls_->calls) {
        if (auto call = weak.lock()) call->stop();
    }
    calls_->calls.clear();
}

void BackendMatchStaker::take(const StakeRequest& request, Deadline deadline, Done done) {
    call("/api/internal/match_stake", request, deadline, std::move(done));
}

void BackendMatchStaker::give_back(const StakeRequest& request, Deadline deadline, Done done) {
    call("/api/internal/match_refund", request, deadline, std::move(done));
}

void BackendMatchStaker::call(const char* path, const StakeRequest& request, Deadline deadline, Done done) {
    BackendRequest post{http::verb::post, path, 11};
    post.set(http::field::authorization, "Bearer " + service_key_);
    post.set(http::field::content_type, "application/x-www-form-urlencoded");
    post.body() = "match_key=" + form_encoded(request.match_key) + "&start=" + form_encoded(request.start) +
                  "&user_id=" + form_encoded(request.user_id) + "&room=" + form_encoded(request.room);
    auto stake_call = std::make_shared<StakeCall>(io_, backend_, timeout_, std::move(post), request, deadline, std::move(done));
    {
        const std::lock_guard lock(calls_->mutex);
        // Finished calls are dropped whenever a new one is added, which keeps the list from
        // growing without end.
        std::erase_if(calls_->calls, [](const auto& weak) { return weak.expired(); });
        calls_->calls.push_back(stake_call);
        // After stop() a new call still makes one try: its stop is posted before attempt() runs,
        // so on_answer() finds the flag set and doesn't retry. Adding and checking under one lock
        // leaves no gap in which stop() could miss the call.
        if (calls_->stopped) stake_call->stop();
    }
    stake_call->attempt();
}

} // namespace wickspin::relay
