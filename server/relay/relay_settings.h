#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include <toml++/toml.h>

namespace wickspin::relay {

// The relay's limits and time-outs, from the [relay] table of the config file (durations in ms).
struct RelaySettings {
    std::string app_id = "wickspin";                     // hello must name this application
    std::chrono::milliseconds heartbeat_timeout{10'000}; // silent this long: the client is gone
    std::chrono::milliseconds hello_timeout{10'000};     // from accept to a hello
    std::chrono::milliseconds player_ttl{0};             // how long an inactive player keeps its place
    // How long a player whose connection drops from a room whose match has begun keeps its place to
    // take it back (0: no such wait; the player time-to-live alone).
    std::chrono::milliseconds rejoin_ttl{20'000};
    std::size_t max_frame_bytes = 8 * 1024;    // larger frames close the connection
    std::size_t max_queued_bytes = 256 * 1024; // output queued for one reader
    int max_bad_frames = 8;                    // refused frames before the connection closes
    // Frames one connection may send: this many a second on average, `max_frame_burst` at once.
    // The game sends a few per ball; beyond the budget a frame is refused with rate_limited.
    int max_frames_per_second = 50;
    int max_frame_burst = 200;
    // Buffered calls and spawns a room keeps for later joiners, in number and in bytes. Each player
    // may hold its share (these divided by the room's seats), so that no player fills it for another.
    std::size_t max_room_buffered = 512;
    std::size_t max_room_buffered_bytes = 64 * 1024;
    std::string backend;                             // HOST:PORT of the api; empty: this server's own
    std::chrono::milliseconds verify_timeout{5'000}; // for the backend to vouch for a session token
    // The key of the backend's server-to-server calls (the match stake); empty: the server's
    // (WICKSPIN_SERVICE_KEY, [api] service_key, or the one made for an api in the same process).
    std::string service_key;
    // The node's name on /metrics ([api] node_name, WICKSPIN_NODE_NAME, the host name); empty: found at start.
    std::string node_name;
    std::chrono::milliseconds stake_timeout{2'000}; // one try of a stake call
    // The longest a match start waits for its stakes: past it the match does not start.
    std::chrono::milliseconds stake_hold{5'000};
    // On SIGTERM, how long the matches under way may go on before the relay ends them (and gives
    // their stakes back).
    std::chrono::milliseconds stop_grace{90'000};

    // Connection budget: past it a connection is answered 503 and closed.
    std::size_t max_connections = 0;               // in all; 0: the relay's share of the descriptor limit
    std::size_t max_connections_per_address = 128; // from one peer address; 0: no per-address limit
};

// Reads `table` (the [relay] table, possibly empty). Throws std::runtime_error on a bad value.
RelaySettings read_relay_settings(const toml::table& table);

} // namespace wickspin::relay
