/*
 * Writes a match's log out as one JSON object, with players and spins in the order the log holds
 * them.
 */
#include "server/relay/ball_log.h"

namespace wickspin::relay {

namespace {
long long epoch_ms(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}
} // namespace

nlohmann::json to_json(const BallLog& log) {
    auto players = nlohmann::json::array();
    for (const auto& player : log.players) {
        nlohmann::json entry{{"actor", player.actor}, {"nickname", player.nickname}};
        if (player.user_id.empty()) {
            entry["guest"] = true;
        } else {
            entry["account"] = player.user_id;
        }
        players.push_back(std::move(entry));
    }
    auto balls = nlohmann::json::array();
    // nlohmann makes an object, not an array, of a braced list whose items are all pairs beginning
    // with a string.
    for (const auto& ball : log.balls)
        balls.push_back({{"asker", ball.asker}, {"sector", ball.sector}, {"at_ms", epoch_ms(ball.at)}});
    return {{"room", log.room}, {"started_at_ms", epoch_ms(log.started)}, {"players", players}, {"balls", balls}};
}

} // namespace wickspin::relay
