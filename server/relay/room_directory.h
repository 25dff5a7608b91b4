#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/relay/match_staker.h"
#include "server/relay/memory_trim.h"
#include "server/relay/request.h"
#include "server/relay/room.h"
#include "server/relay/room_peer.h"
#include "server/relay/room_watcher.h"

namespace wickspin::relay {

// Who a connection is once its hello is accepted.
struct PlayerIdentity {
    std::string nickname;
    std::string user_id; // as verified at hello
    std::string app_version;
};

// Where a join put a player.
struct Placement {
    std::shared_ptr<Room> room;
    int actor = 0;
    std::uint64_t tenure = 0; // which of the place's connections this is (Room::Seat)
    bool returning = false;   // the player came back to its own place
};

// The refusal a player gets for a room request: `code` is one of no_room, room_not_found,
// room_closed, room_full and name_in_use; `room` names the room asked for. One wording whether this
// node or the cluster's directory refused.
RequestError room_refusal(protocol::RelayError code, const std::string& room = {});

// A room as an operator sees it.
struct OperatorRoomView {
    std::string name;
    std::string app_version;
    bool open = true;
    bool visible = true;
    bool match_started = false;
    std::vector<Room::Occupant> seats;
};

// Every room of the relay, by name, and the matchmaking over them. One lock guards the directory and
// all its rooms; messages go out through RoomPeer::deliver, which only queues them.
class RoomDirectory : public std::enable_shared_from_this<RoomDirectory> {
public:
    // `staker` takes the stakes of signed-in players when a match starts; a match start waits at
    // most `stake_hold` for them, and without them (or without a staker) it does not start. A player
    // whose connection drops from a room whose match has begun keeps its place for `rejoin_ttl`.
    RoomDirectory(boost::asio::io_context& io, std::chrono::milliseconds player_ttl,
                  std::shared_ptr<MatchStaker> staker = nullptr, std::chrono::milliseconds stake_hold = std::chrono::seconds(5),
                  RoomBufferLimits buffer_limits = {}, std::chrono::milliseconds rejoin_ttl = {});

    // Any open, visible room of the same app version with a free place, oldest first.
    std::variant<Placement, RequestError> join_random(std::weak_ptr<RoomPeer> peer, const PlayerIdentity& player);
    // The same, or else the room `request` describes, created in the same step.
    std::variant<Placement, RequestError> join_random_or_create(std::weak_ptr<RoomPeer> peer, const PlayerIdentity& player,
                                                                const CreateRoomRequest& request);
    // A room by name; an inactive player of that room with the same user id comes back instead, and
    // a player with the rejoin secret of its place takes that place back.
    std::variant<Placement, RequestError> join_named(std::weak_ptr<RoomPeer> peer, const PlayerIdentity& player,
                                                     const JoinRoomRequest& request);
    // Only a player coming back to its own place (as join_named); nullopt otherwise.
    std::optional<Placement> rejoin(std::weak_ptr<RoomPeer> peer, const PlayerIdentity& player, const JoinRoomRequest& request);
    std::variant<Placement, RequestError> create(std::weak_ptr<RoomPeer> peer, const PlayerIdentity& player,
                                                 const CreateRoomRequest& request);

    // The player leaves, keeping its place for the player time-to-live when `become_inactive`.
    void leave(const Placement& placement, bool become_inactive);
    // The player's connection was lost: in a room whose match has begun (its stakes taken) it keeps
    // its place for the rejoin time-to-live (or the player time-to-live, if longer); elsewhere as
    // leave(true).
    void drop(const Placement& placement);
    void set_open(const Placement& placement, bool open);
    // Whether the placement's connection still holds its place (a newer one may have taken it back).
    bool holds(const Placement& placement) const;
    // A buffered match-start call closes the room for good and, when signed-in players are in it,
    // waits for their stakes before it goes on; what the room is sent meanwhile follows it in order.
    // When a stake cannot be taken within `stake_hold` (or there is no staker, or the relay is
    // stopping), the start is called off: every player hears match_cancelled, the call reaches
    // nobody, and what was taken is given back. A refusal (the sender's share of the room's buffer
    // is used up) is answered here, or, for what waited behind a match start, sent to the sender as
    // an error.
    std::optional<RequestError> call(const Placement& placement, const std::string& method, const std::vector<int>& args,
                                     bool buffered);
    void spin(const Placement& placement);
    std::optional<RequestError> spawn(const Placement& placement, const std::string& template_name);

    // A device of the player's room shows its match's result.
    void match_decided(const Placement& placement);
    // Whether the player's room has a match under way that its device has not decided.
    bool match_running(const Placement& placement) const;

    // Stopping: from begin_drain() on, match starts are called off (server_stopping), those whose
    // stakes are being taken when they come. Matches already under way go on; running_matches()
    // counts them. end_matches() ends those that are left, giving back the stakes of every match
    // not decided; give_backs_pending() counts the give-backs not yet answered, and the starts
    // whose stakes are still being taken.
    void begin_drain();
    std::size_t running_matches() const;
    void end_matches();
    std::size_t give_backs_pending() const;

    // Tells `watcher` of freed seats, opened or closed rooms and removed rooms; set before serving.
    void watch(std::shared_ptr<RoomWatcher> watcher) { watcher_ = std::move(watcher); }

    std::size_t room_count() const;
    // Every room with its seats, oldest first, for the operator console.
    std::vector<OperatorRoomView> operator_view() const;
    // An operator closes the room: nobody may join it any more, and each of its players is removed
    // (told `message`). False when there is no such room.
    bool close_room(const std::string& name, const std::string& message);
    // An operator removes one player (its actor number in the room): an active one is told `message`
    // and disconnected, an inactive one loses its place. False when there is no such room or player.
    bool remove_player(const std::string& room, int actor, const std::string& message);
    // Every room as it is now, oldest first; copied under the lock.
    std::vector<WatchedRoom> snapshot() const;
    // Cancels the time-to-live timers of inactive players and the memory trim.
    void stop();
    // The relay's one memory trim, asked for as rooms go here and as connections end.
    MemoryTrim& memory_trim() const { return *memory_trim_; }

private:
    using JoinableKey = std::pair<std::string, std::uint64_t>; // app version, creation order
    void refresh_index(const Room& room);
    void tell_open(const Room& room, bool was_open);
    void forget_if_empty(const std::shared_ptr<Room>& room);
    void start_ttl(const std::shared_ptr<Room>& room, int actor, std::chrono::milliseconds ttl);
    void leave_keeping(const Placement& placement, std::chrono::milliseconds keep_for);
    // Whether the placement's connection still holds its place: one replaced by a newer connection
    // of the same player is ignored until it closes.
    static bool current(const Placement& placement);
    std::variant<Placement, RequestError> join_random_locked(std::weak_ptr<RoomPeer>& peer, const PlayerIdentity& player);
    std::variant<Placement, RequestError> create_locked(std::weak_ptr<RoomPeer>& peer, const PlayerIdentity& player,
                                                        const CreateRoomRequest& request);
    using RoomOperation = std::function<std::optional<RequestError>()>;
    // Runs `operation` on the room now, or behind the held match start; under the lock.
    std::optional<RequestError> run_in_order(const Placement& placement, RoomOperation operation);
    // The keys of a room's next match start (room_directory_stakes.cpp).
    struct StartKeys {
        std::string match_key;
        std::string start;
    };
    StartKeys start_keys(Room& room) const;
    // One player's stake to give back once the lock is let go.
    struct GiveBack {
        std::shared_ptr<Room> room;
        StartKeys keys;
        protocol::PlayerInfo player;
    };
    void take_stakes(const std::shared_ptr<Room>& room, std::vector<protocol::PlayerInfo> players, StartKeys keys,
                     std::function<void()> start);
    // Under the lock, once every stake of a start is answered: the match starts, or the start is
    // called off. Answers the stakes to give back.
    [[nodiscard]] std::vector<GiveBack> finish_start(const std::shared_ptr<Room>& room,
                                                     const std::vector<protocol::PlayerInfo>& players, const StartKeys& keys,
                                                     const std::vector<StakeAnswer>& answers, const std::function<void()>& start);
    // Under the lock: the start is called off with `why`; what waited behind it goes on.
    static void call_off(Room& room, protocol::RelayError why);
    // Outside the lock.
    void give_back(const std::vector<GiveBack>& give_backs);
    static void release(Room& room);
    // Under the lock: the room of that name for the player's app version, if any.
    std::shared_ptr<Room> find_locked(const std::string& name, const PlayerIdentity& player) const;
    // Under the lock: gives a player of the room back its own place, taking `peer` then.
    static std::optional<Placement> rejoin_locked(const std::shared_ptr<Room>& room, std::weak_ptr<RoomPeer>& peer,
                                                  const PlayerIdentity& player, const JoinRoomRequest& request);

    boost::asio::io_context& io_;
    std::chrono::milliseconds player_ttl_;
    std::chrono::milliseconds rejoin_ttl_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Room>> rooms_;
    std::map<JoinableKey, std::shared_ptr<Room>> joinable_;
    std::list<std::shared_ptr<boost::asio::steady_timer>> ttl_timers_;
    std::shared_ptr<MemoryTrim> memory_trim_; // after rooms go, and connections
    std::shared_ptr<MatchStaker> staker_;
    std::shared_ptr<RoomWatcher> watcher_;
    std::chrono::milliseconds stake_hold_;
    RoomBufferLimits buffer_limits_;
    std::string instance_; // random per start of the relay: match keys never repeat across restarts
    std::uint64_t next_sequence_ = 1;
    bool stopped_ = false;
    bool draining_ = false;
    std::size_t give_backs_pending_ = 0;
    // Match keys with a give-back under way: a new start of such a match waits until it is answered,
    // so that what is given back is never the stake a new start plays on.
    std::map<std::string, int> giving_back_;
};

} // namespace wickspin::relay
