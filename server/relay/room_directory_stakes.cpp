// The stakes of the room directory's matches: taken before a match starts, given back when a start
// is called off or the server ends a match before its decision, and the drain of a stopping relay.
#include <algorithm>
#include <array>

#include <sodium.h>
#include <spdlog/spdlog.h>

#include "server/common/terminal_text.h"
#include "server/relay/room_directory.h"

namespace wickspin::relay {

using protocol::RelayError;

namespace {

// How long a give-back is tried: past the players' wait, since a late one still returns the coins.
constexpr std::chrono::seconds give_back_window{30};

std::string_view cancel_message(RelayError why) {
    return why == RelayError::server_stopping ? outgoing::restarting_message
                                              : "The match could not start: the coins at stake could not be taken. Nothing was "
                                                "taken; try again in a moment.";
}

// A digest of a text in hex, the same on every node and across restarts.
std::string digest_of(const std::string& text) {
    std::array<unsigned char, 16> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr,
                       0);
    std::array<char, 2 * digest.size() + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return hex.data();
}

} // namespace

RoomDirectory::StartKeys RoomDirectory::start_keys(Room& room) const {
    // Unique to this start: this run of the relay, the room and the try in it.
    std::string start = instance_ + ":" + std::to_string(room.sequence()) + ":" + std::to_string(room.next_start_try());
    if (room.visible()) return {start, start};
    // A tournament's stage room (the invisible kind) is named after its scheduled match: however
    // often that match is started, on this relay or after a restart, it takes one stake.
    return {"stage:" + digest_of(room.name()), std::move(start)};
}

void RoomDirectory::take_stakes(const std::shared_ptr<Room>& room, std::vector<protocol::PlayerInfo> players, StartKeys keys,
                                std::function<void()> start) {
    // Answers come on any thread; the room is only touched under the lock (its name and sequence
    // never change). Every answer comes by the deadline, taken or not.
    struct Collection {
        std::vector<protocol::PlayerInfo> players;
        StartKeys keys;
        std::function<void()> start;
        std::vector<StakeAnswer> answers;
        std::size_t unanswered = 0;
    };
    auto collection = std::make_shared<Collection>();
    collection->answers.resize(players.size());
    collection->unanswered = players.size();
    collection->players = std::move(players);
    collection->keys = std::move(keys);
    collection->start = std::move(start);
    const auto deadline = std::chrono::steady_clock::now() + stake_hold_;
    for (std::size_t i = 0; i < collection->players.size(); ++i) {
        const auto& player = collection->players[i];
        staker_->take({collection->keys.match_key, collection->keys.start, player.user_id, room->name()}, deadline,
                      [weak_self = weak_from_this(), room, collection, i](StakeAnswer answer) {
                          const auto self = weak_self.lock();
                          if (!self) return;
                          std::vector<GiveBack> give_backs;
                          {
                              const std::lock_guard lock(self->mutex_);
                              collection->answers[i] = answer;
                              if (--collection->unanswered > 0) return;
                              give_backs = self->finish_start(room, collection->players, collection->keys, collection->answers,
                                                              collection->start);
                          }
                          self->give_back(give_backs);
                      });
    }
}

std::vector<RoomDirectory::GiveBack> RoomDirectory::finish_start(const std::shared_ptr<Room>& room,
                                                                 const std::vector<protocol::PlayerInfo>& players,
                                                                 const StartKeys& keys, const std::vector<StakeAnswer>& answers,
                                                                 const std::function<void()>& start) {
    using Outcome = StakeAnswer::Outcome;
    const bool all_taken =
        std::all_of(answers.begin(), answers.end(), [](const StakeAnswer& answer) { return answer.outcome == Outcome::done; });
    // A start the stop overtook is called off: the stop lets only matches under way finish.
    if (all_taken && !draining_) {
        for (std::size_t i = 0; i < players.size(); ++i) {
            spdlog::info("relay event=stake_taken room={} user={} stake={} wallet={}", server::log_value(room->name()),
                         players[i].user_id, answers[i].stake, answers[i].wallet_coins);
            room->send_to(players[i].actor, outgoing::stake_taken(answers[i].stake, answers[i].wallet_coins));
        }
        room->keep_stakes({keys.match_key, keys.start, players});
        auto waiting = room->release();
        start();
        for (auto& operation : waiting) operation();
        return {};
    }
    const auto why = all_taken ? RelayError::server_stopping : RelayError::stakes_unavailable;
    spdlog::warn("relay event=match_called_off room={} reason={} match={} start={}", server::log_value(room->name()),
                 all_taken ? "stopping" : "stakes_unavailable", keys.match_key, keys.start);
    call_off(*room, why);
    // A stake not answered may have been taken all the same: it is given back too, and the backend
    // keeps this start from taking it later.
    std::vector<GiveBack> give_backs;
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (answers[i].outcome != Outcome::refused) give_backs.push_back({room, keys, players[i]});
    }
    return give_backs;
}

void RoomDirectory::call_off(Room& room, RelayError why) {
    room.call_off_match();
    for (const auto& player : room.info().players)
        room.send_to(player.actor, outgoing::match_cancelled(why, cancel_message(why)));
    release(room);
}

void RoomDirectory::give_back(const std::vector<GiveBack>& give_backs) {
    if (give_backs.empty()) return;
    {
        const std::lock_guard lock(mutex_);
        give_backs_pending_ += give_backs.size();
        for (const auto& item : give_backs) ++giving_back_[item.keys.match_key];
    }
    const auto deadline = std::chrono::steady_clock::now() + give_back_window;
    for (const auto& item : give_backs) {
        staker_->give_back({item.keys.match_key, item.keys.start, item.player.user_id, item.room->name()}, deadline,
                           [weak_self = weak_from_this(), room = item.room, player = item.player,
                            match_key = item.keys.match_key](StakeAnswer answer) {
                               const auto self = weak_self.lock();
                               if (!self) return;
                               const std::lock_guard lock(self->mutex_);
                               --self->give_backs_pending_;
                               if (--self->giving_back_[match_key] == 0) self->giving_back_.erase(match_key);
                               if (answer.outcome != StakeAnswer::Outcome::done) {
                                   spdlog::error("relay event=give_back_failed room={} user={}", server::log_value(room->name()),
                                                 player.user_id);
                                   return;
                               }
                               spdlog::info("relay event=stake_returned room={} user={} stake={} wallet={}",
                                            server::log_value(room->name()), player.user_id, answer.stake, answer.wallet_coins);
                               room->send_to(player.actor, outgoing::stake_returned(answer.stake, answer.wallet_coins));
                           });
    }
}

void RoomDirectory::match_decided(const Placement& placement) {
    const std::lock_guard lock(mutex_);
    if (!placement.room->match_started()) return;
    placement.room->note_decided(placement.actor);
    spdlog::info("relay event=match_decided room={} actor={}", server::log_value(placement.room->name()), placement.actor);
}

bool RoomDirectory::match_running(const Placement& placement) const {
    const std::lock_guard lock(mutex_);
    return placement.room && placement.room->match_running();
}

void RoomDirectory::begin_drain() {
    const std::lock_guard lock(mutex_);
    draining_ = true;
}

std::size_t RoomDirectory::running_matches() const {
    const std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(rooms_.begin(), rooms_.end(), [](const auto& entry) { return entry.second->match_running(); }));
}

void RoomDirectory::end_matches() {
    std::vector<GiveBack> give_backs;
    {
        const std::lock_guard lock(mutex_);
        for (const auto& [name, room] : rooms_) {
            // A start whose stakes are still being taken is called off when they come (draining).
            if (!room->match_started() || room->held() || room->match_decided() || !room->stakes()) continue;
            const auto& stakes = *room->stakes();
            spdlog::warn("relay event=match_ended room={} reason=stopping stakes={}", server::log_value(name),
                         stakes.players.size());
            for (const auto& player : stakes.players) give_backs.push_back({room, {stakes.match_key, stakes.start}, player});
        }
    }
    give_back(give_backs);
}

std::size_t RoomDirectory::give_backs_pending() const {
    const std::lock_guard lock(mutex_);
    // A start whose stakes are still being taken will give them back.
    const auto starting = std::count_if(rooms_.begin(), rooms_.end(), [](const auto& entry) { return entry.second->held(); });
    return give_backs_pending_ + static_cast<std::size_t>(starting);
}

} // namespace wickspin::relay
