#pragma once
// The messages the relay sends, each serialised once and shared by every receiver.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/relay_messages.h"

namespace wickspin::relay {

using Payload = std::shared_ptr<const std::string>;

namespace outgoing {

// What a stopping relay tells its players.
inline constexpr std::string_view restarting_message = "The server is restarting";

Payload welcome(std::string_view nickname, std::string_view user_id);
// `rejoin_secret` lets the player take its place back after a drop; `rejoined` says it just did.
Payload joined(const protocol::RoomInfo& room, int own_actor, bool created, std::string_view rejoin_secret = {},
               bool rejoined = false);
Payload join_failed(protocol::RelayError code, std::string_view message);
Payload create_failed(protocol::RelayError code, std::string_view message);
Payload player_entered(const protocol::PlayerInfo& player);
// `kept_ms`: how long an inactive player keeps its place (0: it left for good).
Payload player_left(const protocol::PlayerInfo& player, bool inactive, long long kept_ms = 0);
Payload master_changed(int master_actor);
Payload left_room();
Payload room_changed(bool open);
Payload rpc(std::string_view method, const std::vector<int>& args, int sender_actor);
// `ball`: the result's place among the room's spin results, 0 first.
Payload spin_result(int sector, int asker_actor, std::size_t ball);
Payload spawned(int object_id, std::string_view template_name, int owner_actor);
Payload despawned(int object_id);
Payload pong(long long id);
Payload error(protocol::RelayError code, std::string_view message);
Payload stake_taken(long long stake, long long wallet_coins);
Payload match_cancelled(protocol::RelayError code, std::string_view message);
Payload stake_returned(long long stake, long long wallet_coins);
Payload closing(protocol::RelayError code, std::string_view message);
Payload redirect(std::string_view url, std::string_view room, std::string_view ticket);

} // namespace outgoing

} // namespace wickspin::relay
