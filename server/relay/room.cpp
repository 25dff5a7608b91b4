/*
 * Keeps one game room: its seats, its master, what later joiners are replayed and how far its
 * match has come. A player enters through add() and may fall inactive through remove(); it then
 * comes back through reactivate() or take_back(), or is struck out by expire(). News goes to the
 * active members only, so whether a member is changed before or after a broadcast decides if it
 * hears of itself. Once a match has started the room stays closed, and players who leave for good
 * are recorded for those who come back later.
 */
#include "server/relay/room.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include <sodium.h>

#include "server/relay/random_id.h"

namespace wickspin::relay {

using protocol::RelayError;

namespace {

// The room does not keep a connection alive: a peer that is already destroyed is passed over, and
// its message is lost.
void send(const std::weak_ptr<RoomPeer>& peer, const Payload& payload) {
    if (auto live = peer.lock()) live->deliver(payload);
}

} // namespace

Room::Room(Options options, std::uint64_t sequence, RoomBufferLimits limits)
    : options_(std::move(options)), sequence_(sequence), limits_(limits) {
    // Reads the member, since the parameter `options` has been moved from.
    ball_log_.room = options_.name;
}

bool Room::full() const { return seats_taken() >= options_.max_players; }

bool Room::joinable() const { return options_.open && !match_started_ && !full(); }

protocol::RoomInfo Room::info() const {
    protocol::RoomInfo room{options_.name, options_.open, options_.visible, options_.max_players, master_actor_, {}};
    for (const auto& member : members_) {
        // An away player is not listed though its seat is taken, so a room of two can show one
        // player and still be full.
        if (!member.inactive) room.players.push_back(member.info);
    }
    return room;
}

std::vector<Room::Occupant> Room::occupants() const {
    std::vector<Occupant> occupants;
    occupants.reserve(members_.size());
    for (const auto& member : members_) occupants.push_back({member.info, member.inactive, member.peer});
    return occupants;
}

Room::Seat Room::add(std::weak_ptr<RoomPeer> peer, std::string nickname, std::string user_id, bool created) {
    assert(!full() && "the directory admits players only to rooms with a free place");
    // Actor numbers start at 1 and are not given out twice, which leaves 0 free to mean no master
    // and, in send_to_all, nobody left out.
    Member member{{next_actor_++, std::move(nickname), std::move(user_id)}, std::move(peer)};
    randombytes_buf(member.rejoin_secret.data(), member.rejoin_secret.size());
    // Sent before the newcomer is in the list, so only the others hear it; the newcomer gets the
    // whole room instead.
    send_to_all(outgoing::player_entered(member.info));
    members_.push_back(std::move(member));
    const auto& added = members_.back();
    // Set before info() is taken, so the joined message names the right master. The master is also
    // 0 when all earlier players are away, and then the newcomer takes the role.
    if (master_actor_ == 0) master_actor_ = added.info.actor;
    send(added.peer, outgoing::joined(info(), added.info.actor, created, hex_of(added.rejoin_secret)));
    send_replays(added);
    return {added.info.actor, added.tenure};
}

std::optional<int> Room::inactive_actor_of(const std::string& user_id) const {
    // Players without a user id cannot be told apart, so none of them is given an inactive place
    // this way.
    if (user_id.empty()) return std::nullopt;
    for (const auto& member : members_) {
        if (member.inactive && member.info.user_id == user_id) return member.info.actor;
    }
    return std::nullopt;
}

Room::Seat Room::reactivate(int actor, std::weak_ptr<RoomPeer> peer) {
    auto* member = find(actor);
    assert(member && member->inactive && "only an inactive player can come back");
    // The member is still marked inactive here, so the broadcast passes it over.
    send_to_all(outgoing::player_entered(member->info));
    member->inactive = false;
    member->peer = std::move(peer);
    // Seats handed out earlier stop matching in holds().
    ++member->tenure;
    elect_master_if_needed();
    send(member->peer, outgoing::joined(info(), actor, false, hex_of(member->rejoin_secret), true));
    send_replays(*member);
    return {actor, member->tenure};
}

std::optional<int> Room::place_of(const std::string& secret, const std::string& user_id) const {
    decltype(Member::rejoin_secret) given{};
    std::size_t length = 0;
    // Sixteen bytes make exactly 32 hex digits. Anything shorter, longer or not hex is turned away
    // before a member is compared, so `given` is complete in the loop.
    if (secret.size() != 2 * given.size() ||
        sodium_hex2bin(given.data(), given.size(), secret.data(), secret.size(), nullptr, &length, nullptr) != 0 ||
        length != given.size()) {
        return std::nullopt;
    }
    for (const auto& member : members_) {
        // Compared in constant time: the answer must not tell how much of a guess was right.
        const bool same_secret = sodium_memcmp(member.rejoin_secret.data(), given.data(), given.size()) == 0;
        // The secret alone is not enough: the user id has to match as well.
        if (same_secret && member.info.user_id == user_id) return member.info.actor;
    }
    return std::nullopt;
}

Room::Seat Room::take_back(int actor, std::weak_ptr<RoomPeer> peer, std::size_t balls_seen) {
    auto* member = find(actor);
    assert(member && "a place is taken back only while the room keeps it");
    // The others hear of a return only if they were told of the absence. When an older connection
    // still holds the place, they never heard it go, so just that connection is told, while
    // member->peer still leads to it.
    if (member->inactive) {
        send_to_all(outgoing::player_entered(member->info));
        member->inactive = false;
    } else if (auto older = member->peer.lock()) {
        // The player's older connection went quiet without the relay noticing yet: it goes.
        older->replaced();
    }
    member->peer = std::move(peer);
    ++member->tenure;
    elect_master_if_needed();
    send(member->peer, outgoing::joined(info(), actor, false, hex_of(member->rejoin_secret), true));
    // A ball's number is its index in the log: with 9 balls logged and 7 seen, numbers 7 and 8 are
    // sent. A count at or past the end sends nothing.
    for (std::size_t ball = balls_seen; ball < ball_log_.balls.size(); ++ball) {
        const auto& logged = ball_log_.balls[ball];
        send(member->peer, outgoing::spin_result(logged.sector, logged.asker, ball));
    }
    for (const auto& other : members_) {
        if (other.inactive && other.info.actor != actor) send_absence(*member, other);
    }
    for (const auto& gone : departed_) send(member->peer, outgoing::player_left(gone, false));
    return {actor, member->tenure};
}

// For example, add() gives actor 1 tenure 0, and take_back() raises it to 1: the first
// connection's seat no longer holds, though the actor is the same.
bool Room::holds(const Seat& seat) const {
    const auto* member = find(seat.actor);
    return member != nullptr && !member->inactive && member->tenure == seat.tenure;
}

void Room::send_absence(const Member& to, const Member& absent) const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(absent.kept_until - std::chrono::steady_clock::now());
    // The time may have run out before expire() was called, so at least 1 ms is reported rather
    // than zero or less.
    send(to.peer, outgoing::player_left(absent.info, true, std::max<long long>(left.count(), 1)));
}

void Room::remove(int actor, std::chrono::milliseconds keep_for) {
    auto* member = find(actor);
    // A second removal of an away player changes nothing: its time is not extended, and only
    // expire() gives up the place.
    if (member == nullptr || member->inactive) return;
    // Copied, because erasing the member below leaves `member` dangling.
    const auto info_of_leaver = member->info;
    const bool keep = keep_for.count() > 0;
    if (keep) {
        member->inactive = true;
        ++member->times_inactive;
        member->kept_until = std::chrono::steady_clock::now() + keep_for;
        member->peer.reset();
    } else {
        drop_replays_of(actor);
        std::erase_if(members_, [actor](const Member& m) { return m.info.actor == actor; });
        if (match_started_) departed_.push_back(info_of_leaver);
    }
    // The leaver is by now erased or inactive, so this reaches only the others.
    send_to_all(outgoing::player_left(info_of_leaver, keep, keep_for.count()));
    if (master_actor_ == actor) {
        // Cleared first, since the election does nothing while a master is set. If nobody active
        // is left it stays 0 until a player joins or comes back.
        master_actor_ = 0;
        elect_master_if_needed();
        if (master_actor_ != 0) send_to_all(outgoing::master_changed(master_actor_));
    }
}

int Room::inactive_count(int actor) const {
    const auto* member = find(actor);
    return member ? member->times_inactive : 0;
}

bool Room::expire(int actor, int inactive_count) {
    const auto* member = find(actor);
    // The count ties a timer to one absence. A player who drops, returns and drops again has count
    // 2, so the first timer, carrying 1, does nothing and the second absence gets its full time.
    // No election follows, because an inactive player is never master.
    if (member == nullptr || !member->inactive || member->times_inactive != inactive_count) return false;
    const auto gone = member->info;
    drop_replays_of(actor);
    std::erase_if(members_, [actor](const Member& m) { return m.info.actor == actor; });
    if (match_started_) departed_.push_back(gone);
    // The others were told it was away; now it is gone for good.
    send_to_all(outgoing::player_left(gone, false));
    return true;
}

void Room::set_open(bool open) {
    // Closing is always allowed, but a started match blocks reopening. An unchanged value sends no
    // message.
    if (options_.open == open || (open && match_started_)) return;
    options_.open = open;
    send_to_all(outgoing::room_changed(open));
}

std::optional<RequestError> Room::call(int sender, const std::string& method, const std::vector<int>& args, bool buffered) {
    auto payload = outgoing::rpc(method, args, sender);
    if (buffered) {
        if (auto refused = keep(sender, 0, payload)) return refused;
    }
    // The sender gets its own call back too, in the same order as the others.
    send_to_all(payload);
    return std::nullopt;
}

std::optional<RequestError> Room::spawn(int owner, const std::string& template_name) {
    auto payload = outgoing::spawned(next_object_id_, template_name, owner);
    // The object id is used up only after the spawn is kept, so a refused one leaves no gap in the
    // numbers.
    if (auto refused = keep(owner, next_object_id_, payload)) return refused;
    ++next_object_id_;
    send_to_all(payload);
    return std::nullopt;
}

void Room::spin_result(int asker, int sector) {
    // A full log stops growing, but the spin is still sent and numbered: spins_ counts on apart
    // from the log.
    if (ball_log_.balls.size() < BallLog::max_balls) {
        ball_log_.balls.push_back({asker, sector, std::chrono::system_clock::now()});
    }
    send_to_all(outgoing::spin_result(sector, asker, spins_++));
}

std::optional<RequestError> Room::keep(int owner, int object_id, const Payload& payload) {
    auto* member = find(owner);
    if (member == nullptr) return RequestError{RelayError::not_in_room, "the sender has left the room"};
    // The limits are split evenly by seats, so one player cannot use up another's share. By
    // default each of two players may keep 256 entries and 32768 bytes. The lower bound of 1
    // prevents a division by zero.
    const auto seats = static_cast<std::size_t>(std::max(options_.max_players, 1));
    if (member->buffered + 1 > limits_.count / seats || member->buffered_bytes + payload->size() > limits_.bytes / seats) {
        return RequestError{RelayError::buffer_full, "the room keeps no more buffered calls or spawns of this player"};
    }
    ++member->buffered;
    member->buffered_bytes += payload->size();
    replays_.push_back({owner, object_id, payload});
    return std::nullopt;
}

void Room::send_to(int actor, const Payload& payload) const {
    const auto* member = find(actor);
    if (member != nullptr && !member->inactive) send(member->peer, payload);
}

Room::MatchStart Room::start_match() {
    // `first` has to be taken before the flag is set on the next line.
    MatchStart start{!match_started_, {}};
    match_started_ = true;
    set_open(false);
    for (const auto& member : members_) {
        if (!member.inactive) start.players.push_back(member.info);
    }
    if (start.first) {
        // A start called off (its stakes not taken) is tried again: the log names the players of the last.
        ball_log_.started = std::chrono::system_clock::now();
        ball_log_.players.clear();
        for (const auto& player : start.players) ball_log_.players.push_back({player.actor, player.nickname, player.user_id});
    }
    return start;
}

void Room::note_decided(int actor) {
    // Reports before a start are ignored, and a repeated one from the same actor is not counted
    // again.
    if (match_started_ && std::find(decided_by_.begin(), decided_by_.end(), actor) == decided_by_.end()) {
        decided_by_.push_back(actor);
    }
}

// With players 1 and 2, a decision by 1 leaves the match running as long as 2 has a place. Once 2
// is removed for good, only 1 remains and the match no longer runs.
bool Room::match_running() const {
    if (!match_started_) return false;
    // A player away after a drop keeps its place to finish the match: it counts as playing.
    return std::any_of(members_.begin(), members_.end(), [this](const Member& member) {
        return std::find(decided_by_.begin(), decided_by_.end(), member.info.actor) == decided_by_.end();
    });
}

std::vector<std::function<void()>> Room::release() {
    held_ = false;
    // Leaves an empty list behind, so operations deferred by a later hold do not mix with those
    // the caller is running.
    return std::exchange(deferred_, {});
}

// The pointer leads into members_, so it must not be used after a member is added or erased. It is
// null when the actor has left.
Room::Member* Room::find(int actor) {
    const auto found = std::find_if(members_.begin(), members_.end(), [actor](const Member& m) { return m.info.actor == actor; });
    return found == members_.end() ? nullptr : &*found;
}

const Room::Member* Room::find(int actor) const { return const_cast<Room*>(this)->find(actor); }

void Room::send_to_all(const Payload& payload, int except_actor) const {
    for (const auto& member : members_) {
        if (!member.inactive && member.info.actor != except_actor) send(member.peer, payload);
    }
}

void Room::send_replays(const Member& member) const {
    for (const auto& replay : replays_) send(member.peer, replay.payload);
}

void Room::drop_replays_of(int actor) {
    if (auto* member = find(actor)) {
        member->buffered = 0;
        member->buffered_bytes = 0;
    }
    // Object ids are gathered first and announced once replays_ is trimmed. Buffered calls carry
    // id 0 and leave nothing to despawn. The actor itself is left out, as it may still be in the
    // list.
    std::vector<int> removed_objects;
    std::erase_if(replays_, [&](const Replay& replay) {
        if (replay.owner != actor) return false;
        if (replay.object_id != 0) removed_objects.push_back(replay.object_id);
        return true;
    });
    for (const int object_id : removed_objects) send_to_all(outgoing::despawned(object_id), actor);
}

void Room::elect_master_if_needed() {
    if (master_actor_ != 0) return;
    // Members stand in join order, so the role goes to the active player who joined first.
    for (const auto& member : members_) {
        if (!member.inactive) {
            master_actor_ = member.info.actor;
            return;
        }
    }
}

} // namespace wickspin::relay
