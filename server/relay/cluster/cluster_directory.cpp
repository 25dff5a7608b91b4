/*
 * Keeps this node's entries in a room directory that the nodes share in Redis and change through
 * scripts. A request goes through run() onto the connection's strand, and its reply comes back as
 * a status with a room and a node where the script gives them. One timer renews the node's
 * presence and another sweeps. A change that fails is only marked as owed, and a later successful
 * announce sends the current rooms and the owed removals again. If another live process holds the
 * same URL, the announce is turned down and nothing is republished.
 */
#include "server/relay/cluster/cluster_directory.h"

#include <algorithm>
#include <utility>

#include <spdlog/spdlog.h>

#include "server/common/terminal_text.h"
#include "server/relay/cluster/directory_scripts.h"

namespace wickspin::relay::cluster {

namespace {
std::string flag(bool value) { return value ? "1" : "0"; }
} // namespace

ClusterDirectory::ClusterDirectory(boost::asio::io_context& io, const server::ClusterConfig& config)
    : redis_(std::make_shared<RedisConnection>(io, config.redis)), node_(config.public_url), holder_(config.holder),
      prefix_(config.key_prefix), presence_ttl_(config.presence_ttl), ticket_ttl_(config.ticket_ttl),
      signer_(config.ticket_secret), announce_timer_(redis_->strand()), sweep_timer_(redis_->strand()) {
    // The order must follow the Script values, because run() picks a body by that index. Each body
    // begins with the common part, since Redis runs every script by itself.
    const std::array<std::string_view, ScriptCount> specific{
        scripts::announce,     scripts::reset_node,  scripts::sweep,       scripts::create,
        scripts::claim_random, scripts::take_seat,   scripts::claim_named, scripts::release_seat,
        scripts::set_open,     scripts::remove_room, scripts::republish,   scripts::claim_random_or_create};
    for (std::size_t i = 0; i < ScriptCount; ++i) bodies_[i] = std::string(scripts::common) + std::string(specific[i]);
}

void ClusterDirectory::start() {
    // Set before redis_->start() so that the first connection is seen too. The weak pointer avoids
    // a cycle, as this object owns redis_ and redis_ holds the callback.
    redis_->on_connecting([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->on_connecting();
    });
    redis_->start();
    boost::asio::dispatch(redis_->strand(), [self = shared_from_this()] {
        // With a time-to-live of 30 s an announce goes out every 10 s, so a single lost one
        // doesn't let the presence lapse.
        self->every(self->announce_timer_, self->presence_ttl_ / 3, &ClusterDirectory::announce);
        self->every(self->sweep_timer_, self->presence_ttl_ / 2, &ClusterDirectory::sweep);
    });
}

void ClusterDirectory::stop() {
    boost::asio::dispatch(redis_->strand(), [self = shared_from_this()] {
        if (self->stopped_) return;
        self->stopped_ = true;
        self->announce_timer_.cancel();
        self->sweep_timer_.cancel();
        // This already runs on the strand, so run() queues the reset at once, ahead of the two
        // commands below and of redis_->stop().
        self->run(ResetNode, {self->node_, self->holder_}, {});
        // Another process's presence under this URL stays (this one never took it).
        if (self->standing_ != Standing::identity_in_use) {
            self->redis_->command({"DEL", self->prefix_ + "node:" + self->node_}, {});
            self->redis_->command({"SREM", self->prefix_ + "nodes", self->node_}, {});
        }
        self->redis_->stop();
    });
}

void ClusterDirectory::on_connecting() {
    // What was learned on the last connection no longer holds; health() says "down" until the
    // announce is answered.
    standing_ = Standing::unknown;
    // First on every new connection, so that nothing sent after it runs before: a node starts by
    // dropping what an earlier run of it left, then says it is there.
    for (std::size_t i = 0; i < ScriptCount; ++i) {
        // The answer to SCRIPT LOAD is the script's hash. While none is known, run() sends the
        // whole body, so the commands below needn't wait for the loading.
        redis_->command({"SCRIPT", "LOAD", bodies_[i]}, [self = shared_from_this(), i](const RedisReply& reply) {
            if (reply.kind == RedisReply::Kind::Text) self->hashes_[i] = reply.text;
        });
    }
    // Repeated on each connection until it succeeds once, and not after that: on a later reconnect
    // this node's rooms are in play and must not be dropped.
    if (!started_clean_) {
        run(ResetNode, {node_, holder_}, [self = shared_from_this()](const RedisReply& reply) {
            if (reply.is_error() || reply.integer < 0) return; // the announce tells why
            self->started_clean_ = true;
            spdlog::info("relay event=cluster_start_clean node={} stale_rooms={}", server::log_value(self->node_), reply.integer);
        });
    }
    announce();
}

void ClusterDirectory::announce() {
    // The reply is negative when another process holds the URL, and 1 when Redis had no presence
    // for this node.
    run(Announce, {node_, holder_, std::to_string(presence_ttl_.count())}, [self = shared_from_this()](const RedisReply& reply) {
        if (reply.is_error()) {
            // Redis answering with errors refuses this node (its credentials or its ACL); no answer at all is its being down.
            if (self->redis_->up()) self->standing_ = Standing::refused;
            if (const auto unlogged = self->presence_failures_.note()) {
                spdlog::warn("relay event=presence_failed error={} unlogged={}", server::log_value(reply.text), *unlogged);
            }
            return;
        }
        if (reply.integer < 0) {
            // exchange() gives the standing before this one, so the error is logged on entering
            // the state and not at every announce. A reconnect resets the standing, after which it
            // can be logged again.
            if (self->standing_.exchange(Standing::identity_in_use) != Standing::identity_in_use) {
                spdlog::error("relay event=identity_in_use node={}: another live process announces itself under this "
                              "public_url; this one stays out of the directory",
                              server::log_value(self->node_));
            }
            return;
        }
        self->standing_ = Standing::announced;
        if (self->stopped_) return; // its rooms are being dropped
        // A first announce may well get a 1, which is no lapse, so announced_ must already be set
        // for the warning. exchange() comes first in the condition so that the flag is set
        // whatever the reply.
        if (std::exchange(self->announced_, true) && reply.integer == 1) {
            // Redis forgot this node (it was unreachable past the time-to-live, or restarted): its
            // rooms may be gone from the directory though they play on here.
            spdlog::warn("relay event=presence_lapsed node={}", server::log_value(self->node_));
            self->republish_owed_ = true;
        }
        // One round at a time: while answers are still out, whatever is owed stays marked for a
        // later announce.
        if ((self->republish_owed_ || !self->removals_owed_.empty()) && self->republishes_in_flight_ == 0) self->republish();
    });
}

void ClusterDirectory::sweep() {
    run(Sweep, {}, [](const RedisReply& reply) {
        if (!reply.is_error() && reply.integer > 0) spdlog::info("relay event=cluster_swept rooms={}", reply.integer);
    });
}

void ClusterDirectory::republish() {
    // The rooms are read now and not when a change failed, so their present state is what gets
    // sent. With no callback set there are none.
    const auto rooms = rooms_ ? rooms_() : std::vector<WatchedRoom>{};
    std::vector<std::string> removals;
    // The set is emptied before anything is sent, so a removal that fails again can put its name
    // back for the next round.
    for (const auto& name : std::exchange(removals_owed_, {})) {
        // A room of that name made here since is not removed.
        if (std::none_of(rooms.begin(), rooms.end(), [&](const WatchedRoom& room) { return room.name == name; }))
            removals.push_back(name);
    }
    // Has to be cleared before the sends, whose answers may set it again.
    republish_owed_ = false;
    // Counted before anything is sent: an answer may come at once (Redis went again).
    republishes_in_flight_ = rooms.size() + removals.size();
    if (!rooms.empty()) spdlog::info("relay event=rooms_republishing node={} rooms={}", server::log_value(node_), rooms.size());
    for (const auto& name : removals) {
        run(RemoveRoom, {name, node_}, [self = shared_from_this(), name](const RedisReply& reply) {
            if (reply.is_error()) self->removals_owed_.insert(name);
            self->republish_answered();
        });
    }
    for (const auto& room : rooms) {
        run(Republish,
            {room.name, node_, room.app_version, flag(room.visible), flag(room.open), std::to_string(room.seats_taken),
             std::to_string(room.max_seats)},
            [self = shared_from_this(), name = room.name](const RedisReply& reply) {
                const auto answer = answer_of(reply);
                if (answer.status == "name_in_use") {
                    // Another node made a room of this name meanwhile: this one plays on here, unlisted.
                    spdlog::warn("relay event=room_not_republished room={} holder={}", server::log_value(name),
                                 server::log_value(answer.node));
                } else if (!answer.ok()) {
                    self->republish_owed_ = true; // the next announce tries them all again
                }
                self->republish_answered();
            });
    }
}

// Every answer, good or bad, must end here. With 3 rooms and 1 removal the count starts at 4, and
// only after the fourth answer can an announce start another round; a send that skipped this would
// hold republishing up for good.
void ClusterDirectory::republish_answered() {
    if (republishes_in_flight_ > 0) --republishes_in_flight_;
}

// Runs the task once per period, the first time a full period from now; the first announce comes
// from on_connecting() instead. The timer is set again after the task, so runs don't pile up.
void ClusterDirectory::every(boost::asio::steady_timer& timer, std::chrono::milliseconds period,
                             void (ClusterDirectory::*task)()) {
    // Dividing a short time-to-live can give 0, as 2 ms / 3 does, and a timer of 0 would fire
    // without pause.
    timer.expires_after(std::max(period, std::chrono::milliseconds(1)));
    // A waiting timer doesn't keep the directory alive. `timer` is one of its members, so it is
    // used only after lock() has succeeded.
    timer.async_wait([weak = weak_from_this(), &timer, period, task](const boost::system::error_code& error) {
        const auto self = weak.lock();
        if (error || !self || self->stopped_) return;
        ((*self).*task)();
        self->every(timer, period, task);
    });
}

void ClusterDirectory::run(Script script, std::vector<std::string> arguments, std::function<void(const RedisReply&)> done) {
    boost::asio::dispatch(redis_->strand(), [self = shared_from_this(), script, arguments = std::move(arguments),
                                             done = std::move(done)]() mutable {
        // The "0" is the number of keys, so the prefix reaches the script as ARGV[1] and the
        // arguments follow from ARGV[2]: for SetOpen the room, the node and "1" or "0".
        std::vector<std::string> tail{"0", self->prefix_};
        tail.insert(tail.end(), arguments.begin(), arguments.end());
        // Both forms are built up front, as the arguments are needed a second time if Redis
        // doesn't know the hash.
        auto by_body = tail;
        by_body.insert(by_body.begin(), {"EVAL", self->bodies_[script]});
        if (self->hashes_[script].empty()) return self->redis_->command(std::move(by_body), std::move(done));
        tail.insert(tail.begin(), {"EVALSHA", self->hashes_[script]});
        // A Redis that restarted has forgotten the script: it is sent whole once more.
        self->redis_->command(std::move(tail), [self, script, by_body = std::move(by_body),
                                                done = std::move(done)](const RedisReply& reply) mutable {
            if (!reply.is_error() || !reply.text.starts_with("NOSCRIPT")) {
                if (done) done(reply);
                return;
            }
            // From here this script is sent by its body, until a new connection loads it and
            // brings a hash again.
            self->hashes_[script].clear();
            self->redis_->command(std::move(by_body), std::move(done));
        });
    });
}

std::string ClusterDirectory::health() const {
    // A lost connection outweighs the standing, which keeps its last value while Redis is away.
    if (!redis_->up()) return "down";
    switch (standing_.load()) {
    case Standing::announced:
        return "up";
    case Standing::refused:
        return "refused";
    case Standing::identity_in_use:
        return "identity_in_use";
    case Standing::unknown:
        break;
    }
    return "down";
}

DirectoryAnswer ClusterDirectory::answer_of(const RedisReply& reply) {
    // An error, a reply that is no array and an empty array all become "unavailable", so the
    // caller has a status in every case.
    if (reply.is_error() || reply.kind != RedisReply::Kind::Array || reply.elements.empty()) {
        if (reply.is_error()) spdlog::warn("relay event=directory_failed error={}", server::log_value(reply.text));
        return {"unavailable", {}, {}};
    }
    DirectoryAnswer answer{reply.elements[0].text, {}, {}};
    // The node is the last element in both longer forms: status, room, node or status, node. A
    // status alone leaves both names empty.
    if (reply.elements.size() >= 3) {
        answer.room = reply.elements[1].text;
        answer.node = reply.elements[2].text;
    } else if (reply.elements.size() == 2) {
        answer.node = reply.elements[1].text;
    }
    return answer;
}

void ClusterDirectory::create(const std::string& room, const std::string& app_version, bool visible, bool open, int seats,
                              Answer answer) {
    // Arguments go by position, so their order must match what the script reads; the same holds
    // for the requests below.
    run(Create, {room, node_, app_version, flag(visible), flag(open), std::to_string(seats)},
        [answer = std::move(answer)](const RedisReply& reply) { answer(answer_of(reply)); });
}

void ClusterDirectory::claim_random(const std::string& app_version, const std::string& seat, Answer answer) {
    run(ClaimRandom, {app_version, node_, seat, std::to_string(ticket_ttl_.count())},
        [answer = std::move(answer)](const RedisReply& reply) { answer(answer_of(reply)); });
}

void ClusterDirectory::claim_random_or_create(const std::string& app_version, const std::string& seat,
                                              const CreateRoomRequest& request, Answer answer) {
    // One script does both. Redis lets no other command in while a script runs, so no other node
    // can act between a search that finds nothing and the creation.
    run(ClaimRandomOrCreate,
        {app_version, node_, seat, std::to_string(ticket_ttl_.count()), request.name, flag(request.visible), flag(request.open),
         std::to_string(request.max_players)},
        [answer = std::move(answer)](const RedisReply& reply) { answer(answer_of(reply)); });
}

void ClusterDirectory::claim_named(const std::string& room, const std::string& app_version, Answer answer) {
    run(ClaimNamed, {room, node_, app_version}, [answer = std::move(answer), room](const RedisReply& reply) {
        auto result = answer_of(reply);
        // Set from the request whatever the reply held, since a two-element answer brings no room
        // name.
        result.room = room;
        answer(result);
    });
}

void ClusterDirectory::take_seat(const std::string& room, const std::string& seat, Answer answer) {
    run(TakeSeat, {room, node_, seat}, [answer = std::move(answer)](const RedisReply& reply) { answer(answer_of(reply)); });
}

// A change that did not reach Redis (it was unreachable) is made good at the next announce: the
// rooms are put back as they are then, and a removed room is removed again.
std::function<void(const RedisReply&)> ClusterDirectory::owed_on_failure() {
    // Any error counts, whether Redis sent it or was out of reach. The flag leads to a full round,
    // not to a repeat of the one change.
    return [self = shared_from_this()](const RedisReply& reply) {
        if (reply.is_error()) self->republish_owed_ = true;
    };
}

// A lost release isn't repeated: the next round sends the room's whole seats_taken, so three lost
// ones are made up for at once.
void ClusterDirectory::seat_freed(const std::string& room) { run(ReleaseSeat, {room, node_}, owed_on_failure()); }

void ClusterDirectory::open_changed(const std::string& room, bool open) {
    run(SetOpen, {room, node_, flag(open)}, owed_on_failure());
}

void ClusterDirectory::room_removed(const std::string& room) {
    // A round republishes the rooms that exist, so a removed one needs its name kept in
    // removals_owed_ for the removal to be sent again.
    run(RemoveRoom, {room, node_}, [self = shared_from_this(), room](const RedisReply& reply) {
        if (reply.is_error()) self->removals_owed_.insert(room);
    });
}

} // namespace wickspin::relay::cluster
