#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "client/net/relay/relay_event.h"
#include "client/net/relay/relay_url.h"
#include "protocol/relay_messages.h"

namespace wickspin::net {

// Which relay node a client's connection goes to: the nodes in turn from the first one given until
// one answers (one that answered and refused is heard, not passed over), and the node a redirect
// names, a few times in a row at most; after a drop, the node of the last connection, which holds
// the room the player takes its place back in. The transports share it; it does no I/O.
class RelayRoute {
public:
    struct Step {
        enum class Kind {
            report,      // queue `event` for the game
            try_next,    // the node could not be reached: connect to next_node()
            move,        // close the connection quietly and connect to `url`, sending `first_request` after the hello
            leave_quiet, // close the connection quietly and queue `event` (its end, as the game sees it)
        };
        Kind kind = Kind::report;
        RelayEvent event;
        RelayUrl url;
        std::string first_request;
    };

    void start(std::vector<RelayUrl> nodes, std::size_t first);
    // The node to connect to now; counts it as tried.
    [[nodiscard]] RelayUrl next_node();
    // A new connection to `url` is opened: nothing has answered on it yet.
    void opened(const RelayUrl& url) {
        answered_ = false;
        current_ = url;
    }
    // The player takes its place back in `room` after a drop: no other node is tried, and a redirect
    // to the room's node carries the place along. Answers the node to connect to (the last
    // connection's) and the request to send after the hello.
    struct Rejoining {
        RelayUrl url;
        std::string first_request;
    };
    [[nodiscard]] Rejoining rejoin(std::string room, protocol::Rejoin place);
    // What to do with an event the current connection reported.
    [[nodiscard]] Step take(RelayEvent event);

private:
    std::vector<RelayUrl> nodes_;
    std::size_t next_ = 0;
    std::size_t tried_ = 0;
    int redirects_ = 0;
    bool answered_ = false;
    RelayUrl current_;                     // the node of the last connection opened
    std::optional<std::string> rejoining_; // a rejoin of this room is on its way, with `place_`
    protocol::Rejoin place_;
};

} // namespace wickspin::net
