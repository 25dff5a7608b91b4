#pragma once

#include <string>
#include <vector>

#include "protocol/relay_messages.h"

namespace wickspin::net {

// What the relay client reports. Each kind names the members of RelayEvent it fills.
enum class RelayEventKind {
    ConnectedToMaster,    // hello accepted, or back out of a room: matchmaking may start
    ConnectFailed,        // no connection or hello refused: code, message
    Disconnected,         // an accepted connection ended (asked for, closed by the relay, or lost): code, message
    JoinedRoom,           // the local player is in `room`, as `actor`; created, rejoined (its own place taken back)
    JoinRandomFailed,     // code ("no_room" when no room is free), message
    JoinRoomFailed,       // code, message
    CreateRoomFailed,     // code ("name_in_use" when the name is taken), message
    PlayerEntered,        // player
    PlayerLeft,           // player, inactive (true: it keeps its place for kept_ms, to come back)
    MasterClientSwitched, // player: the new master client
    LeftRoom,             // the local player is out of its room (a ConnectedToMaster follows)
    RoomChanged,          // open: whether the room takes new players
    RpcReceived,          // method, args, actor (the sender)
    SpinResult,           // sector (0 to 11, drawn by the relay), actor (the player who asked for the spin), ball
    ObjectSpawned,        // object_id, template_name, actor (the owner)
    ObjectRemoved,        // object_id
    Error,                // the relay refused a request: code, message
    StakeTaken,           // the backend took this player's match stake: stake, wallet_coins
    MatchCancelled,       // the match start was called off, its call reached nobody: code, message
    StakeReturned,        // the backend gave this player's stake back: stake, wallet_coins
    Closing,              // the relay is stopping and closes this connection next: code, message
    Redirected,           // the room lives on another node: url, room.name, ticket (the client follows it itself)
};

struct RelayEvent {
    RelayEventKind kind = RelayEventKind::Error;
    std::string code;    // a protocol error name, or "connection" for transport failures
    std::string message; // readable text for the log
    protocol::RoomInfo room;
    protocol::PlayerInfo player;
    int actor = 0;
    bool created = false;
    bool rejoined = false;
    bool inactive = false;
    long long kept_ms = 0;
    bool open = false;
    std::string method;
    std::vector<int> args;
    int sector = 0;
    long long ball = -1; // the spin result's place among the room's, 0 first; -1 when the relay did not say
    int object_id = 0;
    std::string template_name;
    long long stake = 0;
    long long wallet_coins = 0;
    std::string url;
    std::string ticket;
    std::string rejoin_secret; // JoinedRoom: what takes this player's place back after a drop
};

inline RelayEvent make_event(RelayEventKind kind, std::string code = {}, std::string message = {}) {
    RelayEvent event;
    event.kind = kind;
    event.code = std::move(code);
    event.message = std::move(message);
    return event;
}

} // namespace wickspin::net
