#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/relay_protocol.h"

namespace wickspin::relay {

struct HelloRequest {
    int protocol = 0;
    std::string app_id;
    std::string app_version;
    std::string nickname;
    std::string user_id;
    std::string token; // never logged
};
struct JoinRandomRequest {};
struct JoinRoomRequest {
    std::string name;
    std::string ticket; // from another node's redirect; empty when none
    // The secret of this player's own place, when it comes back to it after a drop; empty otherwise.
    std::string rejoin;
    long long balls_seen = 0; // spin results of the room the player has received
};
struct CreateRoomRequest {
    std::string name;
    bool visible = true;
    bool open = true;
    int max_players = 2;
};
// The oldest free room, or else the room `create` describes: one step, so that two players who look
// at the same moment meet rather than each make a room.
struct JoinRandomOrCreateRequest {
    CreateRoomRequest create;
};
struct LeaveRoomRequest {
    bool become_inactive = false;
};
struct SetRoomOpenRequest {
    bool open = true;
};
struct RpcRequest {
    std::string method;
    bool buffered = false;
    std::vector<int> args;
};
struct SpinRequest {};
struct InstantiateRequest {
    std::string template_name;
};
struct PingRequest {
    long long id = 0;
};
struct MatchDecidedRequest {};

using Request =
    std::variant<HelloRequest, JoinRandomRequest, JoinRoomRequest, CreateRoomRequest, JoinRandomOrCreateRequest, LeaveRoomRequest,
                 SetRoomOpenRequest, RpcRequest, SpinRequest, InstantiateRequest, PingRequest, MatchDecidedRequest>;

// A frame the relay refuses, with the text the peer reads.
struct RequestError {
    protocol::RelayError code;
    std::string message;
};

// Upper bounds of the texts and lists a request may carry.
inline constexpr std::size_t max_name_bytes = 64;
inline constexpr std::size_t max_user_id_bytes = 128;
inline constexpr std::size_t max_token_bytes = 2048;
inline constexpr std::size_t max_ticket_bytes = 2048;
inline constexpr std::size_t max_rejoin_secret_bytes = 64;
inline constexpr std::size_t max_rpc_args = 16;
// Every room seats two, as the game makes them: a room of more seats would let a stranger sit in
// on a match that random matchmaking made.
inline constexpr int room_seats = 2;

// Reads one client frame. Checks shape and ranges only; whether the request fits the connection's
// state is the session's business.
std::variant<Request, RequestError> parse_request(std::string_view text);

} // namespace wickspin::relay
