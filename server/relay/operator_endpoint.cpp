/*
 * Answers the operator console's HTTP calls by checking the path, then the bearer key, then the
 * method and body, and only then touching the room directory. A path outside the prefix yields
 * nullopt before the key is looked at, leaving the request to the caller. Everything else gets a
 * JSON answer: the room listing is built from the directory's view and the registry's count, while
 * the two POST calls hand their arguments to the directory and turn its false into a 404.
 */
#include "server/relay/operator_endpoint.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include "server/relay/room_directory.h"
#include "server/relay/session_registry.h"

namespace wickspin::relay {

namespace {

namespace http = boost::beast::http;
using nlohmann::json;

constexpr std::string_view prefix = "/operator/";
// What a removed player is told at most, in bytes.
constexpr std::size_t max_message_bytes = 300;

// Whether the bearer is the service key, in time that depends on neither (both digested first).
bool from_operator(const http::request<http::string_body>& request, const std::string& key) {
    // Without this, an unconfigured key would match a request whose bearer is empty, since both
    // would digest the same.
    if (key.empty()) return false;
    const auto found = request.find(http::field::authorization);
    if (found == request.end()) return false;
    const std::string_view value(found->value().data(), found->value().size());
    constexpr std::string_view scheme = "Bearer ";
    // The match is exact, case and single space included: "bearer x" is turned away.
    if (!value.starts_with(scheme)) return false;
    const auto presented = value.substr(scheme.size());
    unsigned char a[crypto_generichash_BYTES];
    unsigned char b[crypto_generichash_BYTES];
    // Digesting gives both sides the same fixed length, which sodium_memcmp needs, whatever length
    // was presented.
    crypto_generichash(a, sizeof a, reinterpret_cast<const unsigned char*>(presented.data()), presented.size(), nullptr, 0);
    crypto_generichash(b, sizeof b, reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr, 0);
    return sodium_memcmp(a, b, sizeof a) == 0;
}

OperatorAnswer answer(unsigned status, const json& body) {
    // Names that are not valid UTF-8 get replacement characters; the default handler would make
    // dump throw.
    return {status, body.dump(-1, ' ', false, json::error_handler_t::replace)};
}

OperatorAnswer refused(unsigned status, const std::string& message) {
    return answer(status, {{"status", "0"}, {"message", message}});
}

json rooms_of(const RelayContext& context) {
    json rooms = json::array();
    for (const auto& room : context.directory->operator_view()) {
        json players = json::array();
        for (const auto& seat : room.seats) {
            players.push_back({{"actor", seat.player.actor},
                               {"nickname", seat.player.nickname},
                               {"user_id", seat.player.user_id},
                               {"inactive", seat.inactive}});
        }
        rooms.push_back({{"name", room.name},
                         {"app_version", room.app_version},
                         {"open", room.open},
                         {"visible", room.visible},
                         {"match_started", room.match_started},
                         {"players", std::move(players)}});
    }
    // Not counting the connection of this very call.
    const auto connections = context.registry.size() > 0 ? context.registry.size() - 1 : 0;
    // Braced initialisers are evaluated left to right, so the size is read before `rooms` is moved
    // from. With the last two entries swapped, room_count would come out as 0.
    return {{"node", context.settings.node_name},
            {"connections", connections},
            {"room_count", rooms.size()},
            {"rooms", std::move(rooms)}};
}

// The text member `name` of `body`, at most `most` bytes; nullopt when missing or not text.
std::optional<std::string> text_member(const json& body, const char* name, std::size_t most) {
    const auto found = body.find(name);
    if (found == body.end() || !found->is_string()) return std::nullopt;
    auto text = found->get<std::string>();
    // Too long is refused, not cut, and the size is in bytes: 200 two-byte letters make 400 and
    // fail a limit of 300. Empty text passes.
    if (text.size() > most) return std::nullopt;
    return text;
}

} // namespace

std::optional<OperatorAnswer> answer_operator(const http::request<http::string_body>& request, RelayContext& context) {
    const std::string_view target(request.target().data(), request.target().size());
    // With no '?', find gives npos and substr keeps the whole target; "/operator/rooms?x=1"
    // becomes "/operator/rooms".
    const auto path = target.substr(0, target.find('?'));
    if (!path.starts_with(prefix)) return std::nullopt;
    // Checked before the path is matched, so a caller without the key gets 401 for known and
    // unknown operator paths alike.
    if (!from_operator(request, context.settings.service_key)) {
        return refused(401, context.settings.service_key.empty() ? "the relay has no service key: operator calls are off"
                                                                 : "send the service key as Authorization: Bearer");
    }
    if (path == "/operator/rooms") {
        if (request.method() != http::verb::get) return refused(405, "GET only");
        return answer(200, rooms_of(context));
    }
    if (request.method() != http::verb::post) return refused(405, "POST only");
    // With exceptions off, malformed text parses to a discarded value, which is not an object, so
    // it gets the same 400 as a valid array or number.
    const auto body = json::parse(request.body(), nullptr, false);
    if (!body.is_object()) return refused(400, "the body must be a JSON object");
    const auto room = text_member(body, "room", 256);
    const auto message = text_member(body, "message", max_message_bytes);
    // Both POST calls share these fields, so they are checked before the path is; an unknown path
    // with a bad body therefore answers 400, not 404.
    if (!room || !message) return refused(400, "room and message are needed, as text (the message at most 300 bytes)");
    if (path == "/operator/close_room") {
        if (!context.directory->close_room(*room, *message)) return refused(404, "no such room");
        return answer(200, {{"status", "1"}});
    }
    if (path == "/operator/remove_player") {
        const auto actor = body.find("actor");
        // Only a JSON integer passes: "2" as text and 2.0 are both refused.
        if (actor == body.end() || !actor->is_number_integer()) return refused(400, "actor is needed, as a number");
        if (!context.directory->remove_player(*room, actor->get<int>(), *message)) return refused(404, "no such room or player");
        return answer(200, {{"status", "1"}});
    }
    return refused(404, "no such operator call");
}

} // namespace wickspin::relay
