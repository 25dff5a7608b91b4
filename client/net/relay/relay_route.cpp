#include "client/net/relay/relay_route.h"

#include "protocol/relay_messages.h"

namespace wickspin::net {

namespace {
// Moves from node to node that end in another redirect are not followed past this many.
constexpr int max_redirects = 3;
} // namespace

void RelayRoute::start(std::vector<RelayUrl> nodes, std::size_t first) {
    nodes_ = std::move(nodes);
    next_ = first;
    tried_ = 0;
    redirects_ = 0;
    answered_ = false;
    rejoining_.reset();
}

RelayRoute::Rejoining RelayRoute::rejoin(std::string room, protocol::Rejoin place) {
    // The room lives on the node the player was on.
    tried_ = nodes_.size();
    redirects_ = 0;
    auto first_request = protocol::request::join_room(room, {}, &place);
    rejoining_ = std::move(room);
    place_ = std::move(place);
    return {current_, std::move(first_request)};
}

RelayUrl RelayRoute::next_node() {
    ++tried_;
    return nodes_[next_++ % nodes_.size()];
}

RelayRoute::Step RelayRoute::take(RelayEvent event) {
    switch (event.kind) {
    case RelayEventKind::ConnectFailed:
        // Only a node that could not be reached is passed over; one that answered and refused is heard.
        if (!answered_ && tried_ < nodes_.size()) return {Step::Kind::try_next, {}, {}, {}};
        break;
    case RelayEventKind::ConnectedToMaster:
        redirects_ = 0;
        break;
    case RelayEventKind::JoinedRoom:
    case RelayEventKind::JoinRoomFailed:
        redirects_ = 0;
        rejoining_.reset();
        break;
    case RelayEventKind::Redirected: {
        auto url = parse_relay_url(event.url);
        if (!url || ++redirects_ > max_redirects) {
            return {Step::Kind::leave_quiet,
                    make_event(RelayEventKind::Disconnected, "connection",
                               !url ? "the relay sent a node address that is not ws://HOST:PORT/PATH: " + event.url
                                    : "the relay nodes kept sending this client on"),
                    {},
                    {}};
        }
        // A player on its way back to its place carries the place's secret to the room's node.
        const bool back = rejoining_ == event.room.name;
        return {Step::Kind::move,
                {},
                std::move(*url),
                protocol::request::join_room(event.room.name, event.ticket, back ? &place_ : nullptr)};
    }
    default:
        break;
    }
    answered_ = true;
    return {Step::Kind::report, std::move(event), {}, {}};
}

} // namespace wickspin::net
