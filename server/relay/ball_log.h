#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wickspin::relay {

// What a room's match played, as the relay drew it: the room, its two players as the match began
// (each with the account the backend vouched for, or a guest), and every spin in order, who asked
// and the sector drawn, with the times. The relay replays it to a player who comes back after a
// drop; its JSON form is what another party (the backend, say) would be handed.
struct BallLog {
    struct Player {
        int actor = 0;
        std::string nickname;
        std::string user_id; // the verified account; empty for a guest
    };
    struct Ball {
        int asker = 0; // actor number
        int sector = 0;
        std::chrono::system_clock::time_point at;
    };

    // A match needs a few dozen spins; a room that asks for more keeps relaying them unlogged.
    static constexpr std::size_t max_balls = 256;

    std::string room;
    std::chrono::system_clock::time_point started{}; // the match start; the epoch before it
    std::vector<Player> players;
    std::vector<Ball> balls;
};

// {"room", "started_at_ms", "players": [{"actor", "nickname", "account" (or "guest": true)}],
//  "balls": [{"asker", "sector", "at_ms"}]}, times in milliseconds since the epoch.
nlohmann::json to_json(const BallLog& log);

} // namespace wickspin::relay
