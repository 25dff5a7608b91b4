/*
 * Turns each event the relay reports into a finished JSON text. Every builder fills an object
 * whose "op" names the message and passes it to `seal`, directly or through `failure`, which gives
 * all refusals and errors the same shape. The result is an immutable shared string, so one payload
 * can be queued for several receivers without being serialised again. Nothing here keeps state or
 * sends anything.
 */
#include "server/relay/outgoing.h"

namespace wickspin::relay::outgoing {

namespace {

using nlohmann::json;
namespace op = protocol::server_op;

// Bytes that are not UTF-8 are replaced rather than thrown over: a message never stops the relay.
Payload seal(const json& message) {
    // The string is const because its holders share one buffer; a message that differs per
    // receiver needs a payload of its own.
    return std::make_shared<const std::string>(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

// `kind` is the op and the only thing that tells one failure message from another; the code
// travels as its name, not as a number.
Payload failure(std::string_view kind, protocol::RelayError code, std::string_view message) {
    return seal({{"op", kind}, {"code", protocol::error_name(code)}, {"message", message}});
}

} // namespace

Payload welcome(std::string_view nickname, std::string_view user_id) {
    return seal(
        {{"op", op::welcome}, {"protocol", protocol::relay_protocol_version}, {"nickname", nickname}, {"user_id", user_id}});
}

Payload joined(const protocol::RoomInfo& room, int own_actor, bool created, std::string_view rejoin_secret, bool rejoined) {
    json message{{"op", op::joined}, {"room", room}, {"actor", own_actor}, {"created", created}};
    // Optional members are left out rather than sent empty or false, so a plain join carries
    // neither `rejoin_secret` nor `rejoined`, and a reader must take absence as the default.
    if (!rejoin_secret.empty()) message["rejoin_secret"] = rejoin_secret;
    if (rejoined) message["rejoined"] = true;
    return seal(message);
}

Payload join_failed(protocol::RelayError code, std::string_view message) { return failure(op::join_failed, code, message); }

Payload create_failed(protocol::RelayError code, std::string_view message) { return failure(op::create_failed, code, message); }

Payload player_entered(const protocol::PlayerInfo& player) { return seal({{"op", op::player_entered}, {"player", player}}); }

Payload player_left(const protocol::PlayerInfo& player, bool inactive, long long kept_ms) {
    json message{{"op", op::player_left}, {"player", player}, {"inactive", inactive}};
    // The time is sent only when a place is really being kept: inactive with 600 gives ttl_ms 600,
    // while inactive with 0, or a final departure with any value, gives no ttl_ms at all.
    if (inactive && kept_ms > 0) message["ttl_ms"] = kept_ms;
    return seal(message);
}

Payload master_changed(int master_actor) { return seal({{"op", op::master_changed}, {"master", master_actor}}); }

// The double braces matter: a list of pairs that each start with a string becomes a JSON object,
// whereas a single pair of braces here would make a two-element array.
Payload left_room() { return seal({{"op", op::left_room}}); }

Payload room_changed(bool open) { return seal({{"op", op::room_changed}, {"open", open}}); }

Payload rpc(std::string_view method, const std::vector<int>& args, int sender_actor) {
    // `args` becomes a JSON array in the same order, and an empty vector is sent as [] rather than
    // left out.
    return seal({{"op", op::rpc}, {"method", method}, {"args", args}, {"sender", sender_actor}});
}

Payload spin_result(int sector, int asker_actor, std::size_t ball) {
    return seal({{"op", op::spin_result}, {"sector", sector}, {"asker", asker_actor}, {"ball", ball}});
}

Payload spawned(int object_id, std::string_view template_name, int owner_actor) {
    return seal({{"op", op::spawned}, {"id", object_id}, {"template", template_name}, {"owner", owner_actor}});
}

Payload despawned(int object_id) { return seal({{"op", op::despawned}, {"id", object_id}}); }

Payload pong(long long id) { return seal({{"op", op::pong}, {"id", id}}); }

Payload error(protocol::RelayError code, std::string_view message) { return failure(op::error, code, message); }

Payload stake_taken(long long stake, long long wallet_coins) {
    return seal({{"op", op::stake_taken}, {"stake", stake}, {"wallet_coins", wallet_coins}});
}

Payload match_cancelled(protocol::RelayError code, std::string_view message) {
    return failure(op::match_cancelled, code, message);
}

Payload stake_returned(long long stake, long long wallet_coins) {
    return seal({{"op", op::stake_returned}, {"stake", stake}, {"wallet_coins", wallet_coins}});
}

Payload closing(protocol::RelayError code, std::string_view message) { return failure(op::closing, code, message); }

Payload redirect(std::string_view url, std::string_view room, std::string_view ticket) {
    return seal({{"op", op::redirect}, {"url", url}, {"room", room}, {"ticket", ticket}});
}

} // namespace wickspin::relay::outgoing
