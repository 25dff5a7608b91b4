#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/relay_messages.h"
#include "server/relay/ball_log.h"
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
    // Every place for an operator: its player, whether inactive, and its connection (none when inactive).
    struct Occupant {
        protocol::PlayerInfo player;
        bool inactive = false;
        std::weak_ptr<RoomPeer> peer;
    };
    std::vector<Occupant> occupants() const;

    // One connection's hold on a place: the actor, and which of the place's connections it is (a
    // place taken back by a newer connection no longer answers to the older one).
    struct Seat {
        int actor = 0;
        std::uint64_t tenure = 0;
    };
    // Adds a player (the next actor number), tells the others, and sends the newcomer the room (with
    // the secret that lets it take its place back) followed by what the room replays.
    Seat add(std::weak_ptr<RoomPeer> peer, std::string nickname, std::string user_id, bool created);
    // The actor of an inactive player with this user id, if any.
    std::optional<int> inactive_actor_of(const std::string& user_id) const;
    // Brings an inactive player back under its old actor number, with what the room replays.
    Seat reactivate(int actor, std::weak_ptr<RoomPeer> peer);
    // The place whose rejoin secret this is, if it is the player's (the same verified account, or a
    // guest's place for a guest), whether inactive or still held by an older connection.
    std::optional<int> place_of(const std::string& secret, const std::string& user_id) const;
    // Gives the place back to `peer` after a drop: an older connection that still holds it is told
    // it was replaced. The player hears the spin results from `balls_seen` on, then of every other
    // player who is not here now: away (its place kept, and for how long) or gone for good. The
    // room's calls and spawns are not sent again: the player had them before it dropped.
    Seat take_back(int actor, std::weak_ptr<RoomPeer> peer, std::size_t balls_seen);
    // Whether this connection still holds its place.
    bool holds(const Seat& seat) const;
    // Takes a player out; with `keep_for` above zero its place, calls and spawns stay that long, until
    // expire(); the others are told how long.
    void remove(int actor, std::chrono::milliseconds keep_for);
    // How many times this player has become inactive; a time-to-live is for one of those times.
    int inactive_count(int actor) const;
    // Removes an inactive player whose time-to-live is over (nothing when it came back since), and
    // tells the others it is gone for good. Answers whether the place was given up.
    bool expire(int actor, int inactive_count);

    void set_open(bool open);
    // A buffered call or a spawn beyond its sender's share of the buffer is refused whole: nobody
    // gets it, so what later joiners replay is what the others saw.
    std::optional<RequestError> call(int sender, const std::string& method, const std::vector<int>& args, bool buffered);
    std::optional<RequestError> spawn(int owner, const std::string& template_name);
    // Tells every player the sector drawn for `asker`'s spin, and keeps it in the ball log. A later
    // joiner replays how the room was set up, not the balls played before it came; a player who comes
    // back after a drop replays the balls it missed.
    void spin_result(int asker, int sector);
    const BallLog& ball_log() const { return ball_log_; }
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
    // Started, and a player whose device has not decided it yet is still in the room: here, or away
    // after a drop with its place kept.
    bool match_running() const;
    // Started and under way: its start no longer waits for the stakes. A player who drops from it
    // keeps its place.
    bool match_begun() const { return match_started_ && !held_; }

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
        std::array<unsigned char, 16> rejoin_secret{}; // sent in hex; kept raw, off the heap
        std::uint64_t tenure = 0;                      // the connections that have held this place
        bool inactive = false;
        int times_inactive = 0;
        std::chrono::steady_clock::time_point kept_until{}; // while inactive
        std::size_t buffered = 0;                           // calls and spawns of this player that the room keeps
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
    void send_to_all(const Payload& payload, int except_actor = 0) const;
    void send_replays(const Member& member) const;
    // What a player who comes back hears of another who is not here now.
    void send_absence(const Member& to, const Member& absent) const;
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
    BallLog ball_log_;
    std::size_t spins_ = 0; // spin results sent, logged or not
    // Players who left for good after the match began, for a player who was away meanwhile.
    std::vector<protocol::PlayerInfo> departed_;
    int next_actor_ = 1;
    int next_object_id_ = 1;
    int master_actor_ = 0;
};

} // namespace wickspin::relay
