#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace wickspin::relay {

// One player's stake of one start of a match, as the relay asks the backend to take it or give it back.
struct StakeRequest {
    std::string match_key; // names the match: the backend takes one stake per player and match key
    std::string start;     // names this start of the match, whose stake may be given back
    std::string user_id;   // the account the relay verified at hello
    std::string room;
};

// What the backend said of one player's stake (taken, or given back).
struct StakeAnswer {
    enum class Outcome {
        done,    // taken (or given back) now or before: `stake` coins, and the wallet the backend left
        refused, // the backend will not: no such account, or a start whose stake was given back already
        unknown, // no answer in time: the stake may have been taken all the same
    };
    Outcome outcome = Outcome::unknown;
    std::int64_t stake = 0;
    std::int64_t wallet_coins = 0;
};

// Takes and gives back the stakes of signed-in players. Each call asks again (the same request, so
// the backend acts once) until the backend answers or `deadline` passes; `done` is called once, on
// any thread.
class MatchStaker {
public:
    using Done = std::function<void(StakeAnswer)>;
    using Deadline = std::chrono::steady_clock::time_point;
    MatchStaker() = default;
    MatchStaker(const MatchStaker&) = delete;
    MatchStaker& operator=(const MatchStaker&) = delete;
    virtual ~MatchStaker() = default;
    virtual void take(const StakeRequest& request, Deadline deadline, Done done) = 0;
    // `stake` of the answer: the coins that came back (0 when the stake had not been taken).
    virtual void give_back(const StakeRequest& request, Deadline deadline, Done done) = 0;
    // The relay stops: no call asks again (each answers `unknown` when its try in flight ends).
    virtual void stop() {}
};

} // namespace wickspin::relay
