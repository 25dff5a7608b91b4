#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace wickspin::relay {

// One player's stake of one match, as the relay asks the backend to take it.
struct StakeRequest {
    std::string match_key; // the same for every retry, so the backend takes a stake once
    std::string user_id;   // the account the relay verified at hello
    std::string room;
};

// What the backend took and the wallet it left.
struct StakeTaken {
    std::int64_t stake = 0;
    std::int64_t wallet_coins = 0;
};

// Takes the stake of a signed-in player when a two-player match starts. `done` is called once,
// on any thread, with what was taken, or nullopt when the backend refused or could not be reached.
class MatchStaker {
public:
    using Done = std::function<void(std::optional<StakeTaken>)>;
    MatchStaker() = default;
    MatchStaker(const MatchStaker&) = delete;
    MatchStaker& operator=(const MatchStaker&) = delete;
    virtual ~MatchStaker() = default;
    virtual void take(const StakeRequest& request, Done done) = 0;
};

} // namespace wickspin::relay
