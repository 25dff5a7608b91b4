#include "server/relay/room_directory.h"

#include <cassert>

#include <sodium.h>
#include <spdlog/spdlog.h>

namespace wickspin::relay {

using protocol::RelayError;

RoomDirectory::RoomDirectory(boost::asio::io_context& io, std::chrono::milliseconds player_ttl)
    : io_(io), player_ttl_(player_ttl) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start: no random source for spins");
}

std::variant<Placement, RequestError> RoomDirectory::join_random(std::weak_ptr<RoomPeer> peer,
                                                                 const PlayerIdentity& player) {
    const std::lock_guard lock(mutex_);
    const auto candidate = joinable_.lower_bound({player.app_version, 0});
    if (candidate == joinable_.end() || candidate->first.first != player.app_version) {
        return RequestError{RelayError::no_room, "no open room with a free place"};
    }
    auto room = candidate->second;
    const int actor = room->add(std::move(peer), player.nickname, player.user_id, false);
    refresh_index(*room);
    spdlog::info("relay event=join room={} actor={} user={} how=random", room->name(), actor, player.user_id);
    return Placement{std::move(room), actor};
}

std::variant<Placement, RequestError> RoomDirectory::join_named(std::weak_ptr<RoomPeer> peer,
                                                                const PlayerIdentity& player, const std::string& name) {
    const std::lock_guard lock(mutex_);
    const auto found = rooms_.find(name);
    if (found == rooms_.end() || found->second->app_version() != player.app_version) {
        return RequestError{RelayError::room_not_found, "no room is named '" + name + "'"};
    }
    auto room = found->second;
    if (const auto returning = room->inactive_actor_of(player.user_id)) {
        room->reactivate(*returning, std::move(peer));
        spdlog::info("relay event=rejoin room={} actor={} user={}", room->name(), *returning, player.user_id);
        return Placement{std::move(room), *returning};
    }
    if (!room->open()) return RequestError{RelayError::room_closed, "the room is closed for joining"};
    if (room->full()) return RequestError{RelayError::room_full, "the room is full"};
    const int actor = room->add(std::move(peer), player.nickname, player.user_id, false);
    refresh_index(*room);
    spdlog::info("relay event=join room={} actor={} user={} how=name", room->name(), actor, player.user_id);
    return Placement{std::move(room), actor};
}

std::variant<Placement, RequestError> RoomDirectory::create(std::weak_ptr<RoomPeer> peer, const PlayerIdentity& player,
                                                            const CreateRoomRequest& request) {
    const std::lock_guard lock(mutex_);
    if (rooms_.contains(request.name)) {
        return RequestError{RelayError::name_in_use, "a room named '" + request.name + "' exists"};
    }
    auto room = std::make_shared<Room>(
        Room::Options{request.name, player.app_version, request.visible, request.open, request.max_players},
        next_sequence_++);
    rooms_.emplace(request.name, room);
    const int actor = room->add(std::move(peer), player.nickname, player.user_id, true);
    refresh_index(*room);
    spdlog::info("relay event=create room={} actor={} user={} max_players={}", room->name(), actor, player.user_id,
                 request.max_players);
    return Placement{std::move(room), actor};
}

void RoomDirectory::leave(const Placement& placement, bool become_inactive) {
    const std::lock_guard lock(mutex_);
    const bool keep = become_inactive && player_ttl_.count() > 0 && !stopped_;
    placement.room->remove(placement.actor, keep);
    spdlog::info("relay event=leave room={} actor={} inactive={}", placement.room->name(), placement.actor, keep);
    if (keep) start_ttl(placement.room, placement.actor);
    refresh_index(*placement.room);
    forget_if_empty(placement.room);
}

void RoomDirectory::set_open(const Placement& placement, bool open) {
    const std::lock_guard lock(mutex_);
    placement.room->set_open(open);
    refresh_index(*placement.room);
}

void RoomDirectory::call(const Placement& placement, const std::string& method, const std::vector<int>& args,
                         bool buffered) {
    const std::lock_guard lock(mutex_);
    placement.room->call(placement.actor, method, args, buffered);
}

void RoomDirectory::spin(const Placement& placement) {
    // Drawn here so that no client chooses its own ball; uniform without modulo bias.
    const int sector = static_cast<int>(randombytes_uniform(static_cast<std::uint32_t>(protocol::wheel_sector_count)));
    const std::lock_guard lock(mutex_);
    placement.room->call(placement.actor, std::string(protocol::spin_method), {sector}, false);
}

void RoomDirectory::spawn(const Placement& placement, const std::string& template_name) {
    const std::lock_guard lock(mutex_);
    placement.room->spawn(placement.actor, template_name);
}

std::size_t RoomDirectory::room_count() const {
    const std::lock_guard lock(mutex_);
    return rooms_.size();
}

void RoomDirectory::stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    for (const auto& timer : ttl_timers_) timer->cancel();
}

void RoomDirectory::refresh_index(const Room& room) {
    const JoinableKey key{room.app_version(), room.sequence()};
    const auto found = rooms_.find(room.name());
    const bool listed = found != rooms_.end() && found->second.get() == &room && room.visible() && room.joinable();
    if (listed) {
        joinable_.emplace(key, found->second);
    } else {
        joinable_.erase(key);
    }
}

void RoomDirectory::forget_if_empty(const std::shared_ptr<Room>& room) {
    if (!room->empty()) return;
    joinable_.erase({room->app_version(), room->sequence()});
    const auto found = rooms_.find(room->name());
    if (found != rooms_.end() && found->second == room) rooms_.erase(found);
    spdlog::info("relay event=room_removed room={}", room->name());
}

void RoomDirectory::start_ttl(const std::shared_ptr<Room>& room, int actor) {
    auto timer = std::make_shared<boost::asio::steady_timer>(io_, player_ttl_);
    const auto entry = ttl_timers_.insert(ttl_timers_.end(), timer);
    const int inactive_count = room->inactive_count(actor);
    timer->async_wait([weak_self = weak_from_this(), room, actor, inactive_count, entry](const boost::system::error_code&) {
        const auto self = weak_self.lock();
        if (!self) return;
        const std::lock_guard lock(self->mutex_);
        self->ttl_timers_.erase(entry);
        room->expire(actor, inactive_count);
        self->refresh_index(*room);
        self->forget_if_empty(room);
    });
}

} // namespace wickspin::relay
