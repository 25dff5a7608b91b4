#pragma once
// Shapes the relay and its clients both read and write, and the client's requests as JSON text.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/relay_protocol.h"

namespace wickspin::protocol {

// A member of a room as every player of the room sees it.
struct PlayerInfo {
    int actor = 0; // 1, 2, 3... in join order, never reused within a room
    std::string nickname;
    std::string user_id;
    bool operator==(const PlayerInfo&) const = default;
};

// A room as its players see it; players are in join order.
struct RoomInfo {
    std::string name;
    bool open = true;
    bool visible = true;
    int max_players = 2;
    int master_actor = 0;
    std::vector<PlayerInfo> players;
};

// A number read off the wire as `Int`: a JSON integer inside Int's range, else a type_error (a plain
// get_to would cast a float or a larger number, which is undefined or cuts it).
template <class Int> Int integer_of(const nlohmann::json& value) {
    bool fits = false;
    if (value.is_number_unsigned()) {
        fits = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
    } else if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        fits = number >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
               number <= static_cast<std::int64_t>(std::numeric_limits<Int>::max());
    }
    if (!fits) throw nlohmann::json::type_error::create(302, "an integer of its range was expected", &value);
    return static_cast<Int>(value.get<std::int64_t>());
}

inline void to_json(nlohmann::json& out, const PlayerInfo& player) {
    out = {{"actor", player.actor}, {"nickname", player.nickname}, {"user_id", player.user_id}};
}

inline void from_json(const nlohmann::json& in, PlayerInfo& player) {
    player.actor = integer_of<int>(in.at("actor"));
    in.at("nickname").get_to(player.nickname);
    in.at("user_id").get_to(player.user_id);
}

inline void to_json(nlohmann::json& out, const RoomInfo& room) {
    out = {{"name", room.name},           {"open", room.open},      {"visible", room.visible}, {"max_players", room.max_players},
           {"master", room.master_actor}, {"players", room.players}};
}

inline void from_json(const nlohmann::json& in, RoomInfo& room) {
    in.at("name").get_to(room.name);
    in.at("open").get_to(room.open);
    in.at("visible").get_to(room.visible);
    room.max_players = integer_of<int>(in.at("max_players"));
    room.master_actor = integer_of<int>(in.at("master"));
    in.at("players").get_to(room.players);
}

// A place a player takes back after its connection dropped: the secret its `joined` gave it, and
// how many of the room's spin results it has received (the relay replays those that follow).
struct Rejoin {
    std::string secret;
    long long balls_seen = 0;
};

// Requests, serialised exactly as the relay expects them.
namespace request {

inline std::string hello(std::string_view app_id, std::string_view app_version, std::string_view nickname,
                         std::string_view user_id, std::string_view token = {}) {
    nlohmann::json message{{"op", client_op::hello}, {"protocol", relay_protocol_version},
                           {"app_id", app_id},       {"app_version", app_version},
                           {"nickname", nickname},   {"user_id", user_id}};
    if (!token.empty()) message["token"] = token;
    return message.dump();
}

inline std::string join_random() { return nlohmann::json{{"op", client_op::join_random}}.dump(); }

// With the `ticket` of a redirect when another node sent the player here, and `rejoin` when the
// player comes back to its own place.
inline std::string join_room(std::string_view name, std::string_view ticket = {}, const Rejoin* rejoin = nullptr) {
    nlohmann::json message{{"op", client_op::join_room}, {"name", name}};
    if (!ticket.empty()) message["ticket"] = ticket;
    if (rejoin != nullptr) {
        message["rejoin"] = rejoin->secret;
        message["balls_seen"] = rejoin->balls_seen;
    }
    return message.dump();
}

inline std::string create_room(std::string_view name, bool visible, bool open, int max_players) {
    return nlohmann::json{
        {"op", client_op::create_room}, {"name", name}, {"visible", visible}, {"open", open}, {"max_players", max_players}}
        .dump();
}

inline std::string join_random_or_create(std::string_view name, bool visible, bool open, int max_players) {
    return nlohmann::json{{"op", client_op::join_random_or_create},
                          {"name", name},
                          {"visible", visible},
                          {"open", open},
                          {"max_players", max_players}}
        .dump();
}

inline std::string leave_room(bool become_inactive) {
    return nlohmann::json{{"op", client_op::leave_room}, {"become_inactive", become_inactive}}.dump();
}

inline std::string set_room_open(bool open) { return nlohmann::json{{"op", client_op::set_room_open}, {"open", open}}.dump(); }

inline std::string rpc(std::string_view method, bool buffered, const std::vector<int>& args) {
    return nlohmann::json{{"op", client_op::rpc},
                          {"method", method},
                          {"target", buffered ? rpc_target::all_buffered : rpc_target::all},
                          {"args", args}}
        .dump();
}

inline std::string spin() { return nlohmann::json{{"op", client_op::spin}}.dump(); }

inline std::string instantiate(std::string_view template_name) {
    return nlohmann::json{{"op", client_op::instantiate}, {"template", template_name}}.dump();
}

inline std::string match_decided() { return nlohmann::json{{"op", client_op::match_decided}}.dump(); }

inline std::string ping(long long id) { return nlohmann::json{{"op", client_op::ping}, {"id", id}}.dump(); }

} // namespace request

} // namespace wickspin::protocol
