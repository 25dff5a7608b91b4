#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/relay_messages.h"
#include "server/relay/outgoing.h"
#include "server/relay/request.h"
#include "server/relay/room_peer.h"

namespace wickspin::relay {

// What a room keeps for players who join later; each player may hold these divided by the seats.
struct RoomBufferLimits {
    std::size_t count = 512;
    std::size_t bytes = 64 * 1024;
};

// One room: its players in join order, its master client and the calls and spawns it replays to
// players who join later. Not thread-safe: the room directory's lock guards every call.
class Room {
public:
    struct Options {
        std::string name;
        std::string app_version;
        bool visible = true;
        bool open = true;
        int max_players = 2;
    };

    Room(Options options, std::uint64_t sequence, RoomBufferLimits limits = {});

    const std::string& name() const { return options_.name; }
    const std::string& app_version() const { return options_.app_version; }
    std::uint64_t sequence() const { return sequence_; }
    bool visible() const { return options_.visible; }
    // Open, and a place free (inactive players keep theirs).
    bool joinable() const;
    bool full() const;
    bool open() const { return options_.open; }
    int max_players() const { return options_.max_players; }
    // Active and inactive players: an inactive one keeps its place.
    int seats_taken() const { return static_cast<int>(members_.size()); }
    // No player left, active or inactive: the room goes.
    bool empty() const { return members_.empty(); }
    protocol::RoomInfo info() const;
    // Every seat for an operator: its player, whether inactive, and its connection (none when inactive).
    struct Seat {
        protocol::PlayerInfo player;
        bool inactive = false;
        std::weak_ptr<RoomPeer> peer;
    };
    std::vector<Seat> seats() const;

    // Adds a player (the next actor number), tells the others, and sends the newcomer the room
    // followed by what the room replays. Returns the actor number.
    int add(std::weak_ptr<RoomPeer> peer, std::string nickname, std::string user_id, bool created);
    // The actor of an inactive player with this user id, if any.
    std::optional<int> inactive_actor_of(const std::string& user_id) const;
    // Brings an inactive player back under its old actor number.
    void reactivate(int actor, std::weak_ptr<RoomPeer> peer);
    // Takes a player out; with `keep_inactive` its place, calls and spawns stay until expire().
    void remove(int actor, bool keep_inactive);
    // How many times this player has become inactive; a time-to-live is for one of those times.
    int inactive_count(int actor) const;
    // Removes an inactive player whose time-to-live is over (nothing when it came back since).
    // Answers whether the place was given up (the player had not come back meanwhile).
    bool expire(int actor, int inactive_count);

    void set_open(bool open);
    // A buffered call or a spawn beyond its sender's share of the buffer is refused whole: nobody
    // gets it, so what later joiners replay is what the others saw.
    std::optional<RequestError> call(int sender, const std::string& method, const std::vector<int>& args, bool buffered);
    std::optional<RequestError> spawn(int owner, const std::string& template_name);
    // Tells every player the sector drawn for `asker`'s spin. Not kept: a later joiner replays how
    // the room was set up, not the balls played before it came.
    void spin_result(int asker, int sector) const;
    // Sends one player of the room a message of its own (nothing when that player is gone).
    void send_to(int actor, const Payload& payload) const;

    // The active players when a match starts: the room is closed for good, since a stranger must
    // never join a match under way or over. `first` is false when a match had already started.
    struct MatchStart {
        bool first = false;
        std::vector<protocol::PlayerInfo> players;
    };
    MatchStart start_match();
    bool match_started() const { return match_started_; }
    // A start whose stakes could not all be taken is called off: the room is as it was before the
    // start (still closed), and a new start takes stakes again.
    void call_off_match() { match_started_ = false; }
    // Counts the starts tried in this room, so that each has a key of its own.
    int next_start_try() { return ++start_tries_; }

    // What a started match took, so that the server gives it back if it ends the match first.
    struct Stakes {
        std::string match_key;
        std::string start;
        std::vector<protocol::PlayerInfo> players;
    };
    void keep_stakes(Stakes stakes) { stakes_ = std::move(stakes); }
    const std::optional<Stakes>& stakes() const { return stakes_; }
    // A device of the room shows the match's result: the match was played to its decision.
    void note_decided(int actor);
    bool match_decided() const { return !decided_by_.empty(); }
    // Started, and an active player whose device has not decided it yet is still in the room.
    bool match_running() const;

    // While held (a match start waits for its stakes), calls and spawns queue behind the held
    // call so that every player still sees them in the order they were made.
    bool held() const { return held_; }
    void hold() { held_ = true; }
    void defer(std::function<void()> operation) { deferred_.push_back(std::move(operation)); }
    // Ends the hold and answers what waited behind it, oldest first, for the caller to run.
    std::vector<std::function<void()>> release();

private:
    struct Member {
        protocol::PlayerInfo info;
        std::weak_ptr<RoomPeer> peer;
        bool inactive = false;
        int times_inactive = 0;
        std::size_t buffered = 0; // calls and spawns of this player that the room keeps
        std::size_t buffered_bytes = 0;
    };
    // A call or spawn kept for players who join later, in the order it happened.
    struct Replay {
        int owner = 0;
        int object_id = 0; // 0 for a buffered call
        Payload payload;
    };

    Member* find(int actor);
    const Member* find(int actor) const;
    int active_count() const;
    void send_to_all(const Payload& payload, int except_actor = 0) const;
    void send_replays(const Member& member) const;
    // Keeps a call or spawn for later joiners when its owner's share has room for it.
    std::optional<RequestError> keep(int owner, int object_id, const Payload& payload);
    void drop_replays_of(int actor);
    void elect_master_if_needed();
    bool match_started_ = false;
    int start_tries_ = 0;
    std::optional<Stakes> stakes_;
    std::vector<int> decided_by_; // actors whose device decided the match
    bool held_ = false;
    std::vector<std::function<void()>> deferred_;

    Options options_;
    std::uint64_t sequence_;
    RoomBufferLimits limits_;
    std::vector<Member> members_; // join order
    std::vector<Replay> replays_;
    int next_actor_ = 1;
    int next_object_id_ = 1;
    int master_actor_ = 0;
};

} // namespace wickspin::relay
