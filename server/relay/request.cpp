/*
 * Turns one client frame into a typed request, or into a refusal with a code and a message. The
 * frame must parse as a JSON object with a text member `op`, which then picks the members to read.
 * One reader serves the whole frame: it notes the first problem and goes on answering usable
 * values, so an op's branch reads straight through and learns only at finish() whether its request
 * or the refusal goes out. Nothing is kept from one frame to the next.
 */
#include "server/relay/request.h"

#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

namespace wickspin::relay {

namespace {

using nlohmann::json;
using protocol::RelayError;

// Reads members of one request object, remembering the first problem met.
class FieldReader {
public:
    // The object is held by reference, so it must outlive the reader.
    explicit FieldReader(const json& object) : object_(object) {}

    // Answers an empty string when the member is missing or not text. A value that is too long or
    // wrongly empty is still answered: finish() drops the request once a refusal is noted.
    std::string text(const char* key, std::size_t max_bytes, bool required = true, bool may_be_empty = true) {
        const auto found = object_.find(key);
        if (found == object_.end()) {
            if (required) refuse(std::string("missing text member '") + key + "'");
            return {};
        }
        if (!found->is_string()) {
            refuse(std::string("member '") + key + "' must be text");
            return {};
        }
        auto value = found->get<std::string>();
        // The size counts bytes, not characters: 32 two-byte characters just fit a limit of 64,
        // and 33 do not.
        if (value.size() > max_bytes)
            refuse(std::string("member '") + key + "' is longer than " + std::to_string(max_bytes) + " bytes");
        if (value.empty() && !may_be_empty) refuse(std::string("member '") + key + "' must not be empty");
        return value;
    }

    bool flag(const char* key, bool fallback) {
        const auto found = object_.find(key);
        if (found == object_.end()) return fallback;
        if (!found->is_boolean()) {
            refuse(std::string("member '") + key + "' must be true or false");
            return fallback;
        }
        return found->get<bool>();
    }

    // Without a `fallback` the member is required. A fallback is answered as it is, with no range
    // check; every refusal answers `low`, so a caller may narrow the result to a type that holds
    // the whole range.
    long long integer(const char* key, long long low, long long high, std::optional<long long> fallback) {
        const auto found = object_.find(key);
        if (found == object_.end()) {
            if (!fallback) refuse(std::string("missing integer member '") + key + "'");
            return fallback.value_or(low);
        }
        // A number written as 2.0 is parsed as floating point, so it is refused too.
        if (!found->is_number_integer()) {
            refuse(std::string("member '") + key + "' must be an integer");
            return low;
        }
        const auto value = found->get<long long>();
        if (value < low || value > high) {
            refuse(std::string("member '") + key + "' must be " +
                   (low == high ? std::to_string(low) : "from " + std::to_string(low) + " to " + std::to_string(high)));
            return low;
        }
        return value;
    }

    // A missing list is an empty one, not a problem. The count is checked before any item is read,
    // so an overlong list is refused without being copied.
    std::vector<int> integers(const char* key, std::size_t max_count) {
        std::vector<int> values;
        const auto found = object_.find(key);
        if (found == object_.end()) return values;
        if (!found->is_array() || found->size() > max_count) {
            refuse(std::string("member '") + key + "' must be a list of at most " + std::to_string(max_count) + " integers");
            return values;
        }
        for (const auto& item : *found) {
            // The range is checked on the wide value, because get<int> narrows without a word:
            // 2147483648 has to be caught here.
            if (!item.is_number_integer() || item.get<long long>() < std::numeric_limits<int>::min() ||
                item.get<long long>() > std::numeric_limits<int>::max()) {
                refuse(std::string("member '") + key + "' must hold 32-bit integers only");
                return {};
            }
            values.push_back(item.get<int>());
        }
        return values;
    }

    void refuse(std::string message) {
        // Later problems are dropped: a hello without `protocol` and `app_id` hears only of
        // `protocol`, which is read first.
        if (!error_) error_ = RequestError{RelayError::bad_field, std::move(message)};
    }

    std::variant<Request, RequestError> finish(Request request) {
        if (error_) return *error_;
        return request;
    }

private:
    const json& object_;
    std::optional<RequestError> error_;
};

// The room a create_room (or a join_random_or_create that finds none) makes.
CreateRoomRequest read_create(FieldReader& fields) {
    CreateRoomRequest create;
    create.name = fields.text("name", max_name_bytes, true, false);
    create.visible = fields.flag("visible", true);
    create.open = fields.flag("open", true);
    // Low, high and fallback are all 2, so a missing member gives 2 and a 3 is refused with "must
    // be 2".
    create.max_players = static_cast<int>(fields.integer("max_players", room_seats, room_seats, room_seats));
    return create;
}

// At most `max_bytes` of the UTF-8 `text`, cut before a character rather than inside one, so the
// refusal that quotes it is still text.
std::string quoted(const std::string& text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // `end` is the first byte left out. While that byte continues a character (its top bits are
    // 10), the cut moves back. With 63 letters and then C3 A9, byte 64 is A9, so the cut moves to
    // 63, where C3 begins a character, and both bytes go.
    auto end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

} // namespace

std::variant<Request, RequestError> parse_request(std::string_view text) {
    // With exceptions turned off, a parse failure comes back as a discarded value. The parser also
    // refuses ill-formed UTF-8, so `op` is whole text by the time it is quoted.
    const auto message = json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        return RequestError{RelayError::bad_frame, "a frame must be one JSON object"};
    }
    const auto op_member = message.find("op");
    if (op_member == message.end() || !op_member->is_string()) {
        return RequestError{RelayError::bad_frame, "a frame must have a text member 'op'"};
    }
    const auto op = op_member->get<std::string>();
    FieldReader fields(message);
    namespace op_name = protocol::client_op;

    if (op == op_name::hello) {
        HelloRequest hello;
        hello.protocol = static_cast<int>(fields.integer("protocol", 0, std::numeric_limits<int>::max(), std::nullopt));
        hello.app_id = fields.text("app_id", max_name_bytes);
        hello.app_version = fields.text("app_version", max_name_bytes);
        hello.nickname = fields.text("nickname", max_name_bytes);
        hello.user_id = fields.text("user_id", max_user_id_bytes);
        hello.token = fields.text("token", max_token_bytes, false);
        return fields.finish(std::move(hello));
    }
    if (op == op_name::join_random) return fields.finish(JoinRandomRequest{});
    if (op == op_name::join_room) {
        JoinRoomRequest join;
        join.name = fields.text("name", max_name_bytes, true, false);
        join.ticket = fields.text("ticket", max_ticket_bytes, false);
        join.rejoin = fields.text("rejoin", max_rejoin_secret_bytes, false);
        join.balls_seen = fields.integer("balls_seen", 0, std::numeric_limits<int>::max(), 0);
        return fields.finish(std::move(join));
    }
    // The argument is evaluated before the body of finish() runs, so a problem met in read_create
    // is already noted.
    if (op == op_name::create_room) return fields.finish(read_create(fields));
    if (op == op_name::join_random_or_create) return fields.finish(JoinRandomOrCreateRequest{read_create(fields)});
    if (op == op_name::leave_room) return fields.finish(LeaveRoomRequest{fields.flag("become_inactive", false)});
    if (op == op_name::set_room_open) {
        // flag() alone would take a missing member for true and ask to open the room, so its
        // absence is refused first.
        const auto found = message.find("open");
        if (found == message.end()) fields.refuse("missing member 'open'");
        return fields.finish(SetRoomOpenRequest{fields.flag("open", true)});
    }
    if (op == op_name::rpc) {
        RpcRequest rpc;
        rpc.method = fields.text("method", max_name_bytes, true, false);
        // When the target is missing, text() has already noted that, and the refusal below does
        // not replace it.
        const auto target = fields.text("target", max_name_bytes);
        if (target == protocol::rpc_target::all_buffered) {
            rpc.buffered = true;
        } else if (target != protocol::rpc_target::all) {
            fields.refuse("member 'target' must be \"all\" or \"all_buffered\"");
        }
        rpc.args = fields.integers("args", max_rpc_args);
        return fields.finish(std::move(rpc));
    }
    if (op == op_name::spin) return fields.finish(SpinRequest{});
    if (op == op_name::match_decided) return fields.finish(MatchDecidedRequest{});
    if (op == op_name::instantiate) {
        return fields.finish(InstantiateRequest{fields.text("template", max_name_bytes, true, false)});
    }
    if (op == op_name::ping) {
        return fields.finish(
            PingRequest{fields.integer("id", std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max(), 0)});
    }
    // No length check has been made on `op`, so it is cut to 64 bytes before the message quotes
    // it.
    return RequestError{RelayError::unknown_op, "unknown op '" + quoted(op, max_name_bytes) + "'"};
}

} // namespace wickspin::relay
