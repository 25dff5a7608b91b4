#pragma once
// The relay's wire protocol: names, version and error codes shared by the relay and its clients.
// Every frame is one JSON object in a WebSocket text frame with an "op" member; docs/protocol.md
// describes each message.

#include <array>
#include <optional>
#include <string_view>

namespace wickspin::protocol {

// Bumped whenever a message changes shape; the relay refuses a hello with another version.
// Version 3: a spin is answered with spin_result, no longer with a remote call; a room on another
// node of a cluster is answered with redirect, and joined there with a ticket.
// Version 4: a match starts only once every stake is taken (match_cancelled when not, stake_returned
// when a stake is given back), a device tells the relay its match is decided (match_decided), and a
// stopping relay says so before it closes (closing); a dropped player takes its place back
// (join_room with its rejoin secret) and is replayed the balls it missed; random matchmaking joins
// or creates in one step.
inline constexpr int relay_protocol_version = 4;

// A spin result names one of this many sectors (0 to 11), drawn by the relay.
inline constexpr int wheel_sector_count = 12;
// The buffered remote call that starts a match: the relay closes the room for good and takes the
// stake of every signed-in player from the backend before it passes the call on.
inline constexpr std::string_view match_start_method = "LoadGameScene";

// Operations a client sends.
namespace client_op {
inline constexpr std::string_view hello = "hello";
inline constexpr std::string_view join_random = "join_random";
inline constexpr std::string_view join_room = "join_room";
// Random matchmaking in one step: the oldest free room, or else a new one as create_room makes it.
inline constexpr std::string_view join_random_or_create = "join_random_or_create";
inline constexpr std::string_view create_room = "create_room";
inline constexpr std::string_view leave_room = "leave_room";
inline constexpr std::string_view set_room_open = "set_room_open";
inline constexpr std::string_view rpc = "rpc";
inline constexpr std::string_view spin = "spin";
inline constexpr std::string_view instantiate = "instantiate";
inline constexpr std::string_view ping = "ping";
// This device has decided the room's match (it shows the result): the server no longer gives its
// stakes back when it stops.
inline constexpr std::string_view match_decided = "match_decided";
} // namespace client_op

// Messages the relay sends.
namespace server_op {
inline constexpr std::string_view welcome = "welcome";
inline constexpr std::string_view joined = "joined";
inline constexpr std::string_view join_failed = "join_failed";
inline constexpr std::string_view create_failed = "create_failed";
inline constexpr std::string_view player_entered = "player_entered";
inline constexpr std::string_view player_left = "player_left";
inline constexpr std::string_view master_changed = "master_changed";
inline constexpr std::string_view left_room = "left_room";
inline constexpr std::string_view room_changed = "room_changed";
inline constexpr std::string_view rpc = "rpc";
inline constexpr std::string_view spin_result = "spin_result";
inline constexpr std::string_view spawned = "spawned";
inline constexpr std::string_view despawned = "despawned";
inline constexpr std::string_view pong = "pong";
inline constexpr std::string_view error = "error";
inline constexpr std::string_view stake_taken = "stake_taken";
// The match start in this room was not carried out (its stakes could not all be taken, or the
// server is stopping): its call reached nobody, and the players are back in their lobby.
inline constexpr std::string_view match_cancelled = "match_cancelled";
// The backend gave this player's stake back (a start called off, a match ended by the server).
inline constexpr std::string_view stake_returned = "stake_returned";
// The relay closes this connection next (it is stopping).
inline constexpr std::string_view closing = "closing";
// The room lives on another relay node: join it there, with the ticket.
inline constexpr std::string_view redirect = "redirect";
} // namespace server_op

// Where a remote call goes: to every player now, or also kept for players who join later.
namespace rpc_target {
inline constexpr std::string_view all = "all";
inline constexpr std::string_view all_buffered = "all_buffered";
} // namespace rpc_target

// Why the relay refused something; sent as the "code" text of error, join_failed and create_failed.
enum class RelayError {
    bad_frame,           // not a JSON object with a text "op"
    unknown_op,          // an "op" this protocol version does not have
    bad_field,           // a member is missing, of the wrong type or out of range
    out_of_order,        // the operation is not allowed in the connection's state (e.g. rpc before joining)
    version_mismatch,    // hello with another protocol version; the connection is closed
    wrong_app,           // hello with an app id this relay does not serve; the connection is closed
    user_refused,        // the user id could not be verified; the connection is closed
    not_in_room,         // a room operation outside a room
    already_in_room,     // join or create while in a room
    no_room,             // join_random found no open visible room with a free place
    name_in_use,         // create_room with the name of an existing room
    room_not_found,      // join_room with a name no room has
    room_full,           // the room has no free place
    room_closed,         // the room is closed for joining
    too_many_errors,     // the connection kept sending bad frames and is closed
    rate_limited,        // more frames than the relay takes from one connection per second; not acted on
    buffer_full,         // the room keeps no more buffered calls or spawns of this player; not acted on
    bad_ticket,          // join_room with a ticket that is forged, expired, or for another room or player
    cluster_unavailable, // the relay cannot reach the cluster's room directory just now; try again
    stakes_unavailable,  // a match could not start: the stakes of its signed-in players could not all be taken
    server_stopping,     // the relay is stopping: it starts no new room or match
    removed_by_operator, // an operator took the player out of its room; the message says why; the connection is closed
};

inline constexpr std::array<std::string_view, 22> relay_error_names{
    "bad_frame",       "unknown_op",          "bad_field",   "out_of_order",        "version_mismatch",
    "wrong_app",       "user_refused",        "not_in_room", "already_in_room",     "no_room",
    "name_in_use",     "room_not_found",      "room_full",   "room_closed",         "too_many_errors",
    "rate_limited",    "buffer_full",         "bad_ticket",  "cluster_unavailable", "stakes_unavailable",
    "server_stopping", "removed_by_operator",
};

constexpr std::string_view error_name(RelayError error) { return relay_error_names[static_cast<std::size_t>(error)]; }

constexpr std::optional<RelayError> error_from_name(std::string_view name) {
    for (std::size_t i = 0; i < relay_error_names.size(); ++i) {
        if (relay_error_names[i] == name) return static_cast<RelayError>(i);
    }
    return std::nullopt;
}

} // namespace wickspin::protocol
