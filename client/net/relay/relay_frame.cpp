/*
 * Parses a frame as JSON, picks the event by its "op" member and copies the members that event
 * needs. Problems inside a known op are thrown as JSON exceptions and turned into one "bad_frame"
 * event in a single place, so the branches need no error handling of their own. RelayFrameReader
 * sits on top and holds the only state, two flags about the welcome: read() uses them to filter
 * and add events, and end() uses them to name the connection's last one.
 */
#include "client/net/relay/relay_frame.h"

#include <nlohmann/json.hpp>

namespace wickspin::net {

namespace {

using nlohmann::json;
namespace op = protocol::server_op;

using protocol::integer_of;

std::vector<int> integers_of(const json& list) {
    // The library iterates over a lone number as if it were a list of one, so without this check
    // "args":7 would pass as [7]. An empty list is fine and gives no values.
    if (!list.is_array()) throw json::type_error::create(302, "a list of integers was expected", &list);
    std::vector<int> values;
    for (const auto& item : list) values.push_back(integer_of<int>(item));
    return values;
}

// A missing code or message reads as an empty string, but one of another type makes value() throw,
// so the frame is reported as malformed instead.
RelayEvent failure(RelayEventKind kind, const json& message) {
    auto event = make_event(kind);
    event.code = message.value("code", "");
    event.message = message.value("message", "");
    return event;
}

} // namespace

std::optional<RelayEvent> event_from_frame(std::string_view text) {
    // With false as the last argument a syntax error gives a discarded value rather than an
    // exception. The tests below run from left to right: operator[] on a const object needs the
    // key to exist, so contains() has to come before it.
    const auto message = json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object() || !message.contains("op") || !message["op"].is_string()) {
        return make_event(RelayEventKind::Error, "bad_frame", "the relay sent a frame that is not the protocol");
    }
    const auto kind = message["op"].get<std::string>();
    // Members read with at() are required and throw when absent; those read with value() or behind
    // contains() are optional and keep a default. A new op should follow the same split, so that
    // its bad frames end in the catch below.
    try {
        if (kind == op::welcome) {
            // The relay says which user id the other players see: the verified one, or none for a guest.
            auto event = make_event(RelayEventKind::ConnectedToMaster);
            event.player.nickname = message.value("nickname", "");
            event.player.user_id = message.value("user_id", "");
            return event;
        }
        if (kind == op::joined) {
            auto event = make_event(RelayEventKind::JoinedRoom);
            message.at("room").get_to(event.room);
            event.actor = integer_of<int>(message.at("actor"));
            event.created = message.value("created", false);
            event.rejoined = message.value("rejoined", false);
            event.rejoin_secret = message.value("rejoin_secret", "");
            return event;
        }
        if (kind == op::join_failed) {
            // The relay answers join_random and join_room alike; "no_room" only comes from a random join.
            const bool random = message.value("code", "") == protocol::error_name(protocol::RelayError::no_room);
            return failure(random ? RelayEventKind::JoinRandomFailed : RelayEventKind::JoinRoomFailed, message);
        }
        if (kind == op::create_failed) return failure(RelayEventKind::CreateRoomFailed, message);
        if (kind == op::player_entered || kind == op::player_left) {
            auto event = make_event(kind == op::player_entered ? RelayEventKind::PlayerEntered : RelayEventKind::PlayerLeft);
            message.at("player").get_to(event.player);
            // The number is copied out of the player, so event.actor is filled here as in the
            // other events about an actor.
            event.actor = event.player.actor;
            event.inactive = message.value("inactive", false);
            // Without "ttl_ms" kept_ms stays 0.
            if (message.contains("ttl_ms")) event.kept_ms = integer_of<long long>(message.at("ttl_ms"));
            return event;
        }
        if (kind == op::master_changed) {
            auto event = make_event(RelayEventKind::MasterClientSwitched);
            // The frame gives the new master by number alone; event.player is left at its defaults
            // here.
            event.actor = integer_of<int>(message.at("master"));
            return event;
        }
        if (kind == op::left_room) return make_event(RelayEventKind::LeftRoom);
        if (kind == op::room_changed) {
            auto event = make_event(RelayEventKind::RoomChanged);
            message.at("open").get_to(event.open);
            return event;
        }
        if (kind == op::rpc) {
            auto event = make_event(RelayEventKind::RpcReceived);
            message.at("method").get_to(event.method);
            event.args = integers_of(message.at("args"));
            event.actor = integer_of<int>(message.at("sender"));
            return event;
        }
        if (kind == op::spin_result) {
            auto event = make_event(RelayEventKind::SpinResult);
            event.sector = integer_of<int>(message.at("sector"));
            // Sectors count from 0, so with twelve of them 11 is accepted and 12 is not. Throwing
            // a JSON exception sends a bad sector down the same path as a missing one.
            if (event.sector < 0 || event.sector >= protocol::wheel_sector_count) {
                throw json::out_of_range::create(401, "the sector is not one of the wheel's", &message);
            }
            event.actor = integer_of<int>(message.at("asker"));
            // An absent "ball" leaves the event's -1, which cannot be mistaken for the first
            // result, 0.
            if (message.contains("ball")) event.ball = integer_of<long long>(message.at("ball"));
            return event;
        }
        if (kind == op::spawned) {
            auto event = make_event(RelayEventKind::ObjectSpawned);
            event.object_id = integer_of<int>(message.at("id"));
            message.at("template").get_to(event.template_name);
            event.actor = integer_of<int>(message.at("owner"));
            return event;
        }
        if (kind == op::despawned) {
            auto event = make_event(RelayEventKind::ObjectRemoved);
            event.object_id = integer_of<int>(message.at("id"));
            return event;
        }
        if (kind == op::error) return failure(RelayEventKind::Error, message);
        if (kind == op::redirect) {
            auto event = make_event(RelayEventKind::Redirected);
            message.at("url").get_to(event.url);
            // Here "room" is a plain string, not the object a joined frame carries, so only the
            // name is filled.
            message.at("room").get_to(event.room.name);
            message.at("ticket").get_to(event.ticket);
            return event;
        }
        if (kind == op::stake_taken || kind == op::stake_returned) {
            auto event = make_event(kind == op::stake_taken ? RelayEventKind::StakeTaken : RelayEventKind::StakeReturned);
            // Both amounts are required in either direction: a returned stake without
            // "wallet_coins" is malformed, while a stake of 0 is valid.
            event.stake = integer_of<long long>(message.at("stake"));
            event.wallet_coins = integer_of<long long>(message.at("wallet_coins"));
            return event;
        }
        if (kind == op::match_cancelled) return failure(RelayEventKind::MatchCancelled, message);
        if (kind == op::closing) return failure(RelayEventKind::Closing, message);
    } catch (const json::exception& error) {
        // The event being filled is discarded with its branch, so a caller never receives one that
        // is half read.
        return make_event(RelayEventKind::Error, "bad_frame", "the relay sent a malformed '" + kind + "': " + error.what());
    }
    return std::nullopt;
}

void RelayFrameReader::read(std::string_view frame, const std::function<void(RelayEvent)>& report) {
    auto event = event_from_frame(frame);
    if (!event) return;
    // Kept aside because the event is moved away before its kind is needed for the last step.
    const auto kind = event->kind;
    if (kind == RelayEventKind::ConnectedToMaster) {
        // Worked out before welcomed_ is set, or the first welcome would count as a repeat. On a
        // continued connection even the first is held back, yet welcomed_ still becomes true.
        const bool again = welcomed_ || continues_;
        welcomed_ = true;
        if (again) return;
    }
    report(std::move(*event));
    // Made here and reported directly, so the filter above does not swallow it although welcomed_
    // is already true. Its player is empty, unlike a welcome's, so no nickname or user id can be
    // taken from it.
    if (kind == RelayEventKind::LeftRoom) report(make_event(RelayEventKind::ConnectedToMaster));
}

RelayEvent RelayFrameReader::end(std::string message) const {
    // A relay that accepts the socket but ends it before any welcome therefore counts as a failed
    // connect, unless this connection continues an earlier one.
    return make_event(welcomed_ || continues_ ? RelayEventKind::Disconnected : RelayEventKind::ConnectFailed, "connection",
                      std::move(message));
}

} // namespace wickspin::net
