/*
 * Seats players in rooms and keeps, under one mutex, the map of rooms by name, the ordered index
 * that random joins pick from, and the timers of places kept for absent players. Joins, creations
 * and rejoins answer a Placement; later requests bring it back and are ignored once another
 * connection holds that place. Code here that adds a seat, frees one or changes whether a room is
 * open refreshes the index afterwards, and a room whose last place goes is forgotten. While a
 * match start waits for stakes its room is held, and calls, spins and spawns queue behind it. The
 * private helpers expect the lock to be held already, unless their declaration says otherwise.
 */
#include "server/relay/room_directory.h"

#include <algorithm>
#include <array>
#include <cassert>

#include <sodium.h>
#include <spdlog/spdlog.h>

#include "server/common/event_counters.h"
#include "server/common/terminal_text.h"
#include "server/relay/random_id.h"

namespace wickspin::relay {

using protocol::RelayError;

RoomDirectory::RoomDirectory(boost::asio::io_context& io, std::chrono::milliseconds player_ttl,
                             std::shared_ptr<MatchStaker> staker, std::chrono::milliseconds stake_hold,
                             RoomBufferLimits buffer_limits, std::chrono::milliseconds rejoin_ttl)
    : io_(io), player_ttl_(player_ttl), rejoin_ttl_(rejoin_ttl),
      memory_trim_(std::make_shared<MemoryTrim>(io, std::chrono::seconds(1))), staker_(std::move(staker)),
      stake_hold_(stake_hold), buffer_limits_(buffer_limits) {
    // sodium_init answers 1 when the library was set up before, so only a negative result is a
    // failure. spin() needs this source, so the directory is not built without it.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start: no random source for spins");
    instance_ = random_hex_id(8);
}

// Only room_not_found and name_in_use put `room` into their text, so callers leave it out for the
// other codes.
RequestError room_refusal(RelayError code, const std::string& room) {
    switch (code) {
    case RelayError::no_room:
        return {code, "no open room with a free place"};
    case RelayError::room_not_found:
        return {code, "no room is named '" + room + "'"};
    case RelayError::room_closed:
        return {code, "the room is closed for joining"};
    case RelayError::room_full:
        return {code, "the room is full"};
    case RelayError::name_in_use:
        return {code, "a room named '" + room + "' exists"};
    // Any other code is passed on unchanged with a general wording.
    default:
        return {code, "the room cannot be joined"};
    }
}

// A room of another app version is treated as absent: a player of version 1.2 who names a room
// made by 1.1 gets nullptr, and so room_not_found. Its name is still taken, because rooms_ is
// keyed by name alone.
std::shared_ptr<Room> RoomDirectory::find_locked(const std::string& name, const PlayerIdentity& player) const {
    const auto found = rooms_.find(name);
    if (found == rooms_.end() || found->second->app_version() != player.app_version) return nullptr;
    return found->second;
}

// Moves from `peer` only after a place is found. On nullopt the caller still has it, and
// join_named goes on to seat the same peer as a new player.
std::optional<Placement> RoomDirectory::rejoin_locked(const std::shared_ptr<Room>& room, std::weak_ptr<RoomPeer>& peer,
                                                      const PlayerIdentity& player, const JoinRoomRequest& request) {
    // A request with a rejoin secret is decided by that secret and the user id together. If they
    // match no place it ends here and does not fall through to the search by user id below.
    if (!request.rejoin.empty()) {
        const auto own = room->place_of(request.rejoin, player.user_id);
        if (!own) return std::nullopt;
        const auto seat = room->take_back(*own, std::move(peer), static_cast<std::size_t>(request.balls_seen));
        spdlog::info("relay event=rejoin room={} actor={} user={} balls_seen={}", server::log_value(room->name()), *own,
                     player.user_id, request.balls_seen);
        return Placement{room, seat.actor, seat.tenure, true};
    }
    const auto returning = room->inactive_actor_of(player.user_id);
    if (!returning) return std::nullopt;
    const auto seat = room->reactivate(*returning, std::move(peer));
    spdlog::info("relay event=rejoin room={} actor={} user={}", server::log_value(room->name()), *returning, player.user_id);
    return Placement{room, seat.actor, seat.tenure, true};
}

// Only takes the lock. The work is apart because join_random_or_create needs it under its own
// lock, and one thread cannot lock a std::mutex twice.
std::variant<Placement, RequestError> RoomDirectory::join_random(std::weak_ptr<RoomPeer> peer, const PlayerIdentity& player) {
    const std::lock_guard lock(mutex_);
    return join_random_locked(peer, player);
}

std::variant<Placement, RequestError> RoomDirectory::join_random_locked(std::weak_ptr<RoomPeer>& peer,
                                                                        const PlayerIdentity& player) {
    // Keys sort by app version, then by sequence, and sequences start at 1, so {version, 0} lies
    // just before the oldest room of that version. With keys {1.1, 4}, {1.2, 3} and {1.2, 7}, a
    // player of 1.2 lands on {1.2, 3}. A player of 1.0 lands on {1.1, 4}, which the version check
    // below turns into no_room.
    const auto candidate = joinable_.lower_bound({player.app_version, 0});
    if (candidate == joinable_.end() || candidate->first.first != player.app_version) {
        return room_refusal(RelayError::no_room);
    }
    // A copy of the pointer, not a reference: refresh_index below may erase this index entry.
    // Whether the room is open, visible and has a free place is not asked again, because only such
    // rooms are kept in the index.
    auto room = candidate->second;
    const auto seat = room->add(std::move(peer), player.nickname, player.user_id, false);
    // The new seat may have been the last free one, and then the room must leave the index before
    // the lock is let go.
    refresh_index(*room);
    spdlog::info("relay event=join room={} actor={} user={} how=random", server::log_value(room->name()), seat.actor,
                 player.user_id);
    return Placement{std::move(room), seat.actor, seat.tenure};
}

std::variant<Placement, RequestError> RoomDirectory::join_random_or_create(std::weak_ptr<RoomPeer> peer,
                                                                           const PlayerIdentity& player,
                                                                           const CreateRoomRequest& request) {
    // One lock over both steps: a second player looking at the same moment finds this room.
    const std::lock_guard lock(mutex_);
    auto joined = join_random_locked(peer, player);
    if (std::holds_alternative<Placement>(joined)) return joined;
    // join_random_locked refuses only before it moves from `peer`, so the peer can still be used
    // here. The creation can itself be refused with name_in_use.
    return create_locked(peer, player, request);
}

std::variant<Placement, RequestError> RoomDirectory::join_named(std::weak_ptr<RoomPeer> peer, const PlayerIdentity& player,
                                                                const JoinRoomRequest& request) {
    const std::lock_guard lock(mutex_);
    auto room = find_locked(request.name, player);
    if (!room) return room_refusal(RelayError::room_not_found, request.name);
    // Tried before the checks on open and full, since a returning player takes no new place: it
    // can come back to a room that a match start has closed.
    if (auto back = rejoin_locked(room, peer, player, request)) return std::move(*back);
    // A player who asks for its own place back never gets a new one.
    if (!request.rejoin.empty()) return RequestError{RelayError::room_closed, "the room keeps no place of this player"};
    // A room that is both closed and full answers room_closed. Visibility is not asked, so a
    // hidden room can be joined by its name.
    if (!room->open()) return room_refusal(RelayError::room_closed);
    if (room->full()) return room_refusal(RelayError::room_full);
    const auto seat = room->add(std::move(peer), player.nickname, player.user_id, false);
    refresh_index(*room);
    spdlog::info("relay event=join room={} actor={} user={} how=name", server::log_value(room->name()), seat.actor,
                 player.user_id);
    return Placement{std::move(room), seat.actor, seat.tenure};
}

std::optional<Placement> RoomDirectory::rejoin(std::weak_ptr<RoomPeer> peer, const PlayerIdentity& player,
                                               const JoinRoomRequest& request) {
    const std::lock_guard lock(mutex_);
    const auto room = find_locked(request.name, player);
    // A missing room and a player without a place in it both come out as nullopt.
    return room ? rejoin_locked(room, peer, player, request) : std::nullopt;
}

std::variant<Placement, RequestError> RoomDirectory::create(std::weak_ptr<RoomPeer> peer, const PlayerIdentity& player,
                                                            const CreateRoomRequest& request) {
    const std::lock_guard lock(mutex_);
    return create_locked(peer, player, request);
}

std::variant<Placement, RequestError> RoomDirectory::create_locked(std::weak_ptr<RoomPeer>& peer, const PlayerIdentity& player,
                                                                   const CreateRoomRequest& request) {
    // Names are unique over all app versions. The check comes before the room is built, so a
    // refused request uses up no sequence number.
    if (rooms_.contains(request.name)) {
        return room_refusal(RelayError::name_in_use, request.name);
    }
    auto room = std::make_shared<Room>(
        Room::Options{request.name, player.app_version, request.visible, request.open, request.max_players}, next_sequence_++,
        buffer_limits_);
    // Must come before refresh_index, which lists a room only when it finds that same room in
    // rooms_.
    rooms_.emplace(request.name, room);
    const auto seat = room->add(std::move(peer), player.nickname, player.user_id, true);
    refresh_index(*room);
    spdlog::info("relay event=create room={} actor={} user={} max_players={}", server::log_value(room->name()), seat.actor,
                 player.user_id, request.max_players);
    return Placement{std::move(room), seat.actor, seat.tenure};
}

void RoomDirectory::leave(const Placement& placement, bool become_inactive) {
    const std::lock_guard lock(mutex_);
    // After stop() no place is kept, because its timer would be started after the others were
    // cancelled.
    const bool keep = become_inactive && player_ttl_.count() > 0 && !stopped_;
    leave_keeping(placement, keep ? player_ttl_ : std::chrono::milliseconds(0));
}

void RoomDirectory::drop(const Placement& placement) {
    const std::lock_guard lock(mutex_);
    auto keep_for = player_ttl_;
    // With a player time-to-live of 10 s and a rejoin time-to-live of 60 s, a place is kept 60 s
    // once the match has begun and 10 s before that. If both are zero the seat is freed at once.
    if (placement.room->match_begun()) keep_for = std::max(keep_for, rejoin_ttl_);
    leave_keeping(placement, stopped_ ? std::chrono::milliseconds(0) : keep_for);
}

// The shared end of leave() and drop(). A `keep_for` of zero gives the place up now; a longer one
// leaves it to the timer of start_ttl.
void RoomDirectory::leave_keeping(const Placement& placement, std::chrono::milliseconds keep_for) {
    // A connection whose place a newer one took back leaves nothing.
    if (!current(placement)) return;
    const bool keep = keep_for.count() > 0;
    placement.room->remove(placement.actor, keep_for);
    // A kept seat is not free yet, so the watcher hears of it only when the timer gives it up.
    if (!keep && watcher_) watcher_->seat_freed(placement.room->name());
    spdlog::info("relay event=leave room={} actor={} inactive={}", server::log_value(placement.room->name()), placement.actor,
                 keep);
    // After remove(), because start_ttl reads the actor's inactive count, which has to be the one
    // for this absence.
    if (keep) start_ttl(placement.room, placement.actor, keep_for);
    refresh_index(*placement.room);
    forget_if_empty(placement.room);
}

bool RoomDirectory::holds(const Placement& placement) const {
    const std::lock_guard lock(mutex_);
    return current(placement);
}

void RoomDirectory::set_open(const Placement& placement, bool open) {
    const std::lock_guard lock(mutex_);
    if (!current(placement)) return;
    // Read before the change, so that tell_open reports only a real change and not a repeated
    // request.
    const bool was_open = placement.room->open();
    placement.room->set_open(open);
    tell_open(*placement.room, was_open);
    refresh_index(*placement.room);
}

// A first match start is run at once, called off, or held until its stakes are answered; other
// calls run now or queue. nullopt means only that there is nothing to tell the sender now: the
// placement may be outdated, the call may be waiting, or its start may have been called off.
std::optional<RequestError> RoomDirectory::call(const Placement& placement, const std::string& method,
                                                const std::vector<int>& args, bool buffered) {
    std::unique_lock lock(mutex_);
    if (!current(placement)) return std::nullopt;
    const auto& room = placement.room;
    // Captures copies, the shared pointer to the room among them, because the operation may run
    // long after this call has returned and its arguments are gone.
    RoomOperation operation = [room, actor = placement.actor, method, args, buffered] {
        return room->call(actor, method, args, buffered);
    };
    // Only a buffered call of this method starts a match; an unbuffered one of the same name is
    // passed on like any other.
    if (!buffered || method != protocol::match_start_method) return run_in_order(placement, std::move(operation));
    if (room->held()) {
        // Behind a start whose stakes are being taken: it goes on only if that start does.
        return run_in_order(placement, [room, operation] { return room->match_started() ? operation() : std::nullopt; });
    }
    if (room->match_started()) return operation(); // a later start of the same match takes nothing
    const bool was_open = room->open();
    auto start = room->start_match();
    tell_open(*room, was_open);
    refresh_index(*room);
    // A match against the computer is free, and so is one of guests alone.
    const bool two_players = start.players.size() >= 2;
    if (start.first && two_players) server::count_match_started();
    std::erase_if(start.players, [](const protocol::PlayerInfo& player) { return player.user_id.empty(); });
    if (!two_players || start.players.empty()) return operation();
    if (draining_ || !staker_) {
        // A signed-in match is never played without its stakes.
        spdlog::warn("relay event=match_called_off room={} reason={}", server::log_value(room->name()),
                     draining_ ? "stopping" : "no_service_key");
        // The room hears of it through call_off, so the sender gets no refusal of its own as the
        // return value.
        call_off(*room, draining_ ? RelayError::server_stopping : RelayError::stakes_unavailable);
        return std::nullopt;
    }
    auto keys = start_keys(*room);
    // The start is called off at once; it is not held until the give-back is answered.
    if (giving_back_.contains(keys.match_key)) {
        spdlog::warn("relay event=match_called_off room={} reason=giving_back match={}", server::log_value(room->name()),
                     keys.match_key);
        call_off(*room, RelayError::stakes_unavailable);
        return std::nullopt;
    }
    spdlog::info("relay event=match_start room={} stakes={} match={} start={}", server::log_value(room->name()),
                 start.players.size(), keys.match_key, keys.start);
    // Set before the lock is let go. Otherwise a spin arriving between the unlock and the staker's
    // answer would run ahead of the match start it should follow.
    room->hold();
    // Outside the lock: a staker may answer at once, and its answer takes the lock.
    lock.unlock();
    // By the time the stakes are answered call() has returned, so a refusal of the start itself
    // can reach the sender only as an error message.
    take_stakes(room, std::move(start.players), std::move(keys), [room, actor = placement.actor, operation] {
        if (const auto refused = operation()) room->send_to(actor, outgoing::error(refused->code, refused->message));
    });
    return std::nullopt;
}

// The bound given to randombytes_uniform is exclusive, so sectors run from 0 to wheel_sector_count
// - 1. The number is drawn when the request comes in, and a spin that queues behind a held match
// start keeps it.
void RoomDirectory::spin(const Placement& placement) {
    // Drawn here so that no client chooses its own ball; uniform without modulo bias.
    const int sector = static_cast<int>(randombytes_uniform(static_cast<std::uint32_t>(protocol::wheel_sector_count)));
    const std::lock_guard lock(mutex_);
    if (!current(placement)) return;
    run_in_order(placement, [room = placement.room, actor = placement.actor, sector] {
        room->spin_result(actor, sector);
        return std::optional<RequestError>{};
    });
}

std::optional<RequestError> RoomDirectory::spawn(const Placement& placement, const std::string& template_name) {
    const std::lock_guard lock(mutex_);
    if (!current(placement)) return std::nullopt;
    return run_in_order(
        placement, [room = placement.room, actor = placement.actor, template_name] { return room->spawn(actor, template_name); });
}

// The caller has already checked that the placement is current. For a queued operation nullopt
// says nothing about its outcome, which is known only when the queue runs.
std::optional<RequestError> RoomDirectory::run_in_order(const Placement& placement, RoomOperation operation) {
    if (!placement.room->held()) return operation();
    placement.room->defer([room = placement.room, actor = placement.actor, operation = std::move(operation)] {
        if (const auto refused = operation()) room->send_to(actor, outgoing::error(refused->code, refused->message));
    });
    return std::nullopt;
}

// Does nothing on a room that is not held. Otherwise the queued operations run here, one after
// another, before it returns.
void RoomDirectory::release(Room& room) {
    if (!room.held()) return;
    for (auto& operation : room.release()) operation();
}

std::size_t RoomDirectory::room_count() const {
    const std::lock_guard lock(mutex_);
    return rooms_.size();
}

std::vector<OperatorRoomView> RoomDirectory::operator_view() const {
    std::vector<OperatorRoomView> rooms;
    const std::lock_guard lock(mutex_);
    rooms.reserve(rooms_.size());
    for (const auto& [name, room] : rooms_) {
        rooms.push_back(
            {room->name(), room->app_version(), room->open(), room->visible(), room->match_started(), room->occupants()});
    }
    // The view carries no sequence number, so each room is looked up again by name. The lock is
    // still held, so the names just copied are still in rooms_.
    std::sort(rooms.begin(), rooms.end(),
              [this](const auto& a, const auto& b) { return rooms_.at(a.name)->sequence() < rooms_.at(b.name)->sequence(); });
    return rooms;
}

// Works in two steps because remove_player takes the same mutex. The room is closed first, so
// nobody can join between the copy of the occupants and their removal.
bool RoomDirectory::close_room(const std::string& name, const std::string& message) {
    std::vector<Room::Occupant> occupants;
    {
        const std::lock_guard lock(mutex_);
        const auto found = rooms_.find(name);
        if (found == rooms_.end()) return false;
        const auto room = found->second;
        const bool was_open = room->open();
        room->set_open(false);
        tell_open(*room, was_open);
        refresh_index(*room);
        occupants = room->occupants();
        spdlog::info("relay event=room_closed_by_operator room={} players={}", server::log_value(name), occupants.size());
    }
    // A player who has left since the copy was made is simply not found; the false that
    // remove_player answers then is ignored.
    for (const auto& occupant : occupants) remove_player(name, occupant.player.actor, message);
    return true;
}

bool RoomDirectory::remove_player(const std::string& room_name, int actor, const std::string& message) {
    std::shared_ptr<RoomPeer> peer;
    {
        const std::lock_guard lock(mutex_);
        const auto found = rooms_.find(room_name);
        if (found == rooms_.end()) return false;
        const auto room = found->second;
        const auto occupants = room->occupants();
        const auto seat = std::find_if(occupants.begin(), occupants.end(),
                                       [actor](const Room::Occupant& occupant) { return occupant.player.actor == actor; });
        if (seat == occupants.end()) return false;
        spdlog::info("relay event=removed_by_operator room={} actor={} user={} inactive={}", server::log_value(room_name), actor,
                     server::log_value(seat->player.user_id), seat->inactive);
        // The session may be gone already, and lock() then gives null. Otherwise the pointer keeps
        // it alive until the call after the lock is let go.
        peer = seat->peer.lock();
        if (!peer) {
            // An inactive player's place is given up at once, as when its time-to-live ends; an
            // active one without a connection is leaving already.
            if (seat->inactive && room->expire(actor, room->inactive_count(actor))) {
                if (watcher_) watcher_->seat_freed(room_name);
                refresh_index(*room);
                forget_if_empty(room);
            }
            // The actor was found, so the answer is true even when its place was not freed here.
            return true;
        }
    }
    // Outside the lock: the session leaves the room through the directory on its own strand.
    peer->remove_by_operator(message);
    return true;
}

std::vector<WatchedRoom> RoomDirectory::snapshot() const {
    std::vector<std::shared_ptr<Room>> by_age;
    std::vector<WatchedRoom> rooms;
    const std::lock_guard lock(mutex_);
    by_age.reserve(rooms_.size());
    for (const auto& [name, room] : rooms_) by_age.push_back(room);
    // Sorted as pointers before copying, because the sequence number is not among the values
    // copied out.
    std::sort(by_age.begin(), by_age.end(), [](const auto& a, const auto& b) { return a->sequence() < b->sequence(); });
    rooms.reserve(by_age.size());
    for (const auto& room : by_age) {
        rooms.push_back(
            {room->name(), room->app_version(), room->visible(), room->open(), room->seats_taken(), room->max_players()});
    }
    return rooms;
}

void RoomDirectory::stop() {
    // The staker's calls answer under the lock: stopped outside it.
    if (staker_) staker_->stop();
    const std::lock_guard lock(mutex_);
    // Set under the same lock as the cancelling, so a leave() or drop() that comes later sees it
    // and starts no new timer.
    stopped_ = true;
    // A cancelled wait still gets its handler called, and the one in start_ttl does not look at
    // the error. While the io_context runs, kept places are therefore given up now and not at
    // their time. The handlers erase from this list, but only under the lock, so not during this
    // loop.
    for (const auto& timer : ttl_timers_) timer->cancel();
    memory_trim_->stop();
}

// Brings the room's index entry in line with its present state. It may be called at any time:
// emplace leaves an entry that is there, and erase ignores one that is not.
void RoomDirectory::refresh_index(const Room& room) {
    const JoinableKey key{room.app_version(), room.sequence()};
    const auto found = rooms_.find(room.name());
    // The pointer is compared as well as the name, because a timer or placement can outlive its
    // room in rooms_. If a new room has since taken the name, the old one must not be listed.
    const bool listed = found != rooms_.end() && found->second.get() == &room && room.visible() && room.joinable();
    if (listed) {
        joinable_.emplace(key, found->second);
    } else {
        joinable_.erase(key);
    }
}

void RoomDirectory::tell_open(const Room& room, bool was_open) {
    if (watcher_ && room.open() != was_open) watcher_->open_changed(room.name(), room.open());
}

void RoomDirectory::forget_if_empty(const std::shared_ptr<Room>& room) {
    if (!room->empty()) return;
    // Needed even after refresh_index, which goes by joinable() and not by whether anybody is
    // left. An entry that stayed would let a random join pick a forgotten room.
    joinable_.erase({room->app_version(), room->sequence()});
    const auto found = rooms_.find(room->name());
    // Erases only this very room; a newer one under the same name stays.
    if (found != rooms_.end() && found->second == room) rooms_.erase(found);
    if (watcher_) watcher_->room_removed(room->name());
    spdlog::info("relay event=room_removed room={}", server::log_value(room->name()));
    memory_trim_->soon();
}

// The actor number alone is not enough, because it stays the same when a player comes back. If a
// place went from tenure 4 to tenure 5, a placement that still carries 4 is outdated.
bool RoomDirectory::current(const Placement& placement) { return placement.room->holds({placement.actor, placement.tenure}); }

void RoomDirectory::start_ttl(const std::shared_ptr<Room>& room, int actor, std::chrono::milliseconds ttl) {
    auto timer = std::make_shared<boost::asio::steady_timer>(io_, ttl);
    // List iterators stay valid while other entries come and go, so each handler can erase its own
    // timer. The list is what keeps the timer alive while it waits.
    const auto entry = ttl_timers_.insert(ttl_timers_.end(), timer);
    // Handed to expire() later, so that the room can tell this absence from a later one of the
    // same actor.
    const int inactive_count = room->inactive_count(actor);
    // Holds the directory weakly, so a waiting timer does not keep it alive, but holds the room
    // strongly. The directory must itself be owned by a shared_ptr, or weak_from_this gives
    // nothing and the place is never given up here.
    timer->async_wait([weak_self = weak_from_this(), room, actor, inactive_count, entry](const boost::system::error_code&) {
        const auto self = weak_self.lock();
        if (!self) return;
        const std::lock_guard lock(self->mutex_);
        self->ttl_timers_.erase(entry);
        if (room->expire(actor, inactive_count) && self->watcher_) self->watcher_->seat_freed(room->name());
        self->refresh_index(*room);
        self->forget_if_empty(room);
    });
}

} // namespace wickspin::relay
