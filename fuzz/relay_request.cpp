// The relay's reading of one client frame (a WebSocket text message) into a request, and the
// refusal it answers. A request it accepts must read back the same once the client's own
// serialisation writes it out again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/relay_messages.h"
#include "server/relay/outgoing.h"
#include "server/relay/request.h"

namespace {

using namespace wickspin;
using namespace wickspin::relay;

// The frame the client library would send for `request`.
std::string written(const Request& request) {
    namespace out = protocol::request;
    return std::visit(
        [](const auto& r) -> std::string {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, HelloRequest>) {
                return out::hello(r.app_id, r.app_version, r.nickname, r.user_id, r.token);
            } else if constexpr (std::is_same_v<R, JoinRandomRequest>) {
                return out::join_random();
            } else if constexpr (std::is_same_v<R, JoinRoomRequest>) {
                if (r.rejoin.empty()) return out::join_room(r.name, r.ticket);
                const protocol::Rejoin place{r.rejoin, r.balls_seen};
                return out::join_room(r.name, r.ticket, &place);
            } else if constexpr (std::is_same_v<R, CreateRoomRequest>) {
                return out::create_room(r.name, r.visible, r.open, r.max_players);
            } else if constexpr (std::is_same_v<R, JoinRandomOrCreateRequest>) {
                const auto& room = r.create;
                return out::join_random_or_create(room.name, room.visible, room.open, room.max_players);
            } else if constexpr (std::is_same_v<R, LeaveRoomRequest>) {
                return out::leave_room(r.become_inactive);
            } else if constexpr (std::is_same_v<R, SetRoomOpenRequest>) {
                return out::set_room_open(r.open);
            } else if constexpr (std::is_same_v<R, RpcRequest>) {
                return out::rpc(r.method, r.buffered, r.args);
            } else if constexpr (std::is_same_v<R, SpinRequest>) {
                return out::spin();
            } else if constexpr (std::is_same_v<R, InstantiateRequest>) {
                return out::instantiate(r.template_name);
            } else if constexpr (std::is_same_v<R, MatchDecidedRequest>) {
                return out::match_decided();
            } else {
                return out::ping(r.id);
            }
        },
        request);
}

bool same(const Request& a, const Request& b) {
    if (a.index() != b.index()) return false;
    return written(a) == written(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = parse_request(text);
    if (const auto* error = std::get_if<RequestError>(&parsed)) {
        // The session sends the refusal back as it is.
        (void)outgoing::error(error->code, error->message);
        return 0;
    }
    const auto& request = std::get<Request>(parsed);
    // A hello of another protocol version is refused later; the client writes only its own.
    if (const auto* hello = std::get_if<HelloRequest>(&request); hello && hello->protocol != protocol::relay_protocol_version) {
        return 0;
    }
    const auto again = parse_request(written(request));
    if (!std::holds_alternative<Request>(again) || !same(request, std::get<Request>(again))) __builtin_trap();
    return 0;
}
