// A session's joins when the relay is a node of a cluster: the room directory in Redis decides
// where a room lives and who gets its seats; the room itself still plays in this node's memory.
#include <boost/asio/post.hpp>
#include <spdlog/spdlog.h>

#include "server/common/terminal_text.h"
#include "server/relay/cluster/cluster_directory.h"
#include "server/relay/random_id.h"
#include "server/relay/session.h"

namespace wickspin::relay {

namespace net = boost::asio;
using cluster::DirectoryAnswer;
using protocol::RelayError;

namespace {

const std::string unavailable_message = "the room directory cannot be reached just now; try again";

// Names one seat held for one player; random, so that no one can guess another's.
std::string new_seat_id() { return random_hex_id(16); }

// A join of the room a directory claim found, with nothing else to say.
JoinRoomRequest by_name(const std::string& room) {
    JoinRoomRequest join;
    join.name = room;
    return join;
}

std::optional<RelayError> refusal_named(const std::string& status) {
    const auto code = protocol::error_from_name(status);
    if (code == RelayError::room_not_found || code == RelayError::room_full || code == RelayError::room_closed ||
        code == RelayError::name_in_use) {
        return code;
    }
    return std::nullopt;
}

} // namespace

// The directory answers on its own strand; `then` runs on this session's, after which the frames
// that waited are read.
template <class Then> auto Session::after_directory(Then then) {
    awaiting_directory_ = true;
    return [self = shared_from_this(), then = std::move(then)](const DirectoryAnswer& answer) mutable {
        net::post(self->ws_.get_executor(), [self, then = std::move(then), answer]() mutable {
            then(answer);
            self->resume_reading();
        });
    };
}

void Session::resume_reading() {
    awaiting_directory_ = false;
    if (!failed_ && !verifying_) read_frame();
}

void Session::cluster_join_random() {
    const auto seat = new_seat_id();
    context_->cluster->claim_random(identity_->app_version, seat, after_directory([this, seat](const DirectoryAnswer& answer) {
                                        after_random_claim(answer, seat);
                                    }));
}

void Session::after_random_claim(const DirectoryAnswer& answer, const std::string& seat) {
    if (answer.status == "none") return take_placement(room_refusal(RelayError::no_room), false);
    if (!answer.ok()) return enqueue(outgoing::join_failed(RelayError::cluster_unavailable, unavailable_message));
    if (answer.node == context_->cluster->node()) return join_claimed(by_name(answer.room), true);
    send_redirect(answer.node, answer.room, seat);
}

void Session::cluster_join_random_or_create(const CreateRoomRequest& request) {
    const auto seat = new_seat_id();
    awaiting_directory_ = true;
    context_->cluster->claim_random_or_create(
        identity_->app_version, seat, request, [self = shared_from_this(), seat, request](const DirectoryAnswer& answer) {
            // A room the directory just made for this node is made here at once, on the directory's
            // strand: a player the directory sends to it next finds it made.
            std::optional<std::variant<Placement, RequestError>> created;
            if (answer.status == "created")
                created = self->context_->directory->create(self->weak_from_this(), *self->identity_, request);
            net::post(self->ws_.get_executor(), [self, seat, request, answer, created = std::move(created)]() mutable {
                if (created) {
                    if (self->failed_) {
                        if (auto* placed = std::get_if<Placement>(&*created)) self->context_->directory->leave(*placed, false);
                    } else {
                        self->take_placement(std::move(*created), true);
                    }
                } else if (answer.status == "name_in_use") {
                    self->take_placement(room_refusal(RelayError::name_in_use, request.name), true);
                } else if (answer.status == "unavailable") {
                    self->enqueue(outgoing::create_failed(RelayError::cluster_unavailable, unavailable_message));
                } else {
                    self->after_random_claim(answer, seat);
                }
                self->resume_reading();
            });
        });
}

void Session::cluster_join_room(const JoinRoomRequest& request) {
    auto& cluster = *context_->cluster;
    if (!request.ticket.empty()) {
        const auto ticket = cluster.signer().verify(request.ticket, std::chrono::system_clock::now());
        if (!ticket || ticket->room != request.name || ticket->user_id != identity_->user_id ||
            ticket->nickname != identity_->nickname) {
            spdlog::info("relay event=ticket_refused connection={} room={}", id_, server::log_value(request.name));
            return enqueue(outgoing::join_failed(RelayError::bad_ticket, "the ticket is not valid for this room and player"));
        }
        if (!ticket->seat.empty()) {
            // A seat of random matchmaking held for this player: once taken it is gone, so a ticket serves once.
            return cluster.take_seat(
                request.name, ticket->seat, after_directory([this, name = request.name](const DirectoryAnswer& answer) {
                    if (answer.ok()) return join_claimed(by_name(name), true);
                    if (answer.status == "unavailable") {
                        return enqueue(outgoing::join_failed(RelayError::cluster_unavailable, unavailable_message));
                    }
                    // The seat expired or its room is gone: the player looks for a room again, as after any failed random join.
                    take_placement(room_refusal(RelayError::no_room), false);
                }));
        }
    }
    cluster.claim_named(request.name, identity_->app_version, after_directory([this, request](const DirectoryAnswer& answer) {
                            if (answer.ok()) return join_claimed(request, false);
                            if (answer.status == "elsewhere") return send_redirect(answer.node, answer.room, {});
                            const auto refused = refusal_named(answer.status);
                            if (!refused)
                                return enqueue(outgoing::join_failed(RelayError::cluster_unavailable, unavailable_message));
                            // A full or closed room still takes back its own player, whose seat it kept.
                            if (*refused != RelayError::room_not_found) {
                                if (auto back = context_->directory->rejoin(weak_from_this(), *identity_, request)) {
                                    placement_ = std::move(*back);
                                    return;
                                }
                            }
                            take_placement(room_refusal(*refused, answer.room), false);
                        }));
}

void Session::cluster_create(const CreateRoomRequest& request) {
    context_->cluster->create(request.name, identity_->app_version, request.visible, request.open, request.max_players,
                              after_directory([this, request](const DirectoryAnswer& answer) {
                                  if (answer.ok()) {
                                      if (failed_) return context_->cluster->room_removed(request.name);
                                      return take_placement(context_->directory->create(weak_from_this(), *identity_, request),
                                                            true);
                                  }
                                  if (answer.status == "name_in_use") {
                                      return take_placement(room_refusal(RelayError::name_in_use, request.name), true);
                                  }
                                  enqueue(outgoing::create_failed(RelayError::cluster_unavailable, unavailable_message));
                              }));
}

void Session::join_claimed(const JoinRoomRequest& request, bool random) {
    // The directory counted this player's seat; a join that does not happen gives it back.
    auto& cluster = *context_->cluster;
    const auto& room = request.name;
    if (failed_) return cluster.seat_freed(room);
    auto result = context_->directory->join_named(weak_from_this(), *identity_, request);
    if (auto* placed = std::get_if<Placement>(&result)) {
        if (placed->returning) cluster.seat_freed(room); // its old seat was counted already
        placement_ = std::move(*placed);
        return;
    }
    cluster.seat_freed(room);
    const auto& refused = std::get<RequestError>(result);
    take_placement(random ? room_refusal(RelayError::no_room) : refused, false);
}

void Session::send_redirect(const std::string& node, const std::string& room, const std::string& seat) {
    const auto& cluster = *context_->cluster;
    const cluster::RoomTicket ticket{room, identity_->user_id, identity_->nickname, seat,
                                     std::chrono::system_clock::now() + cluster.ticket_ttl()};
    ++context_->redirects;
    spdlog::info("relay event=redirect connection={} room={} node={}", id_, server::log_value(room), server::log_value(node));
    enqueue(outgoing::redirect(node, room, cluster.signer().sign(ticket)));
}

} // namespace wickspin::relay
