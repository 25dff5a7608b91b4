#pragma once
// The relay client's link to the relay nodes: it connects to one node after another until one
// answers, follows the relay's redirects, and queues what the connection reports for the main
// thread's poll(). One per platform: an I/O thread with Boost.Beast (relay_io_thread.cpp), or the
// browser's WebSocket on the page's event loop (browser_relay_transport.cpp).

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "client/net/relay/event_queue.h"
#include "client/net/relay/relay_event.h"
#include "client/net/relay/relay_url.h"
#include "protocol/relay_messages.h"

namespace wickspin::net {

using RelayInbox = EventQueue<RelayEvent>;

struct RelayTiming {
    std::chrono::milliseconds connect_timeout;
    std::chrono::milliseconds heartbeat_timeout; // a relay silent this long counts as lost
};

class RelayTransport {
public:
    virtual ~RelayTransport() = default;
    // Ends the current connection, whose end goes to the inbox it had, then connects to `nodes`
    // from `first` on, saying `hello`; what the new connection reports goes to `inbox`.
    virtual void open(std::vector<RelayUrl> nodes, std::size_t first, std::string hello, std::shared_ptr<RelayInbox> inbox) = 0;
    // After a lost connection: ends the current connection as open() does and connects again, with
    // the last hello, to the node of the last connection (the room lives there; no other node is
    // tried), asking first for `place` back in `room`; a redirect to the room's node carries the
    // place along. What the new connection reports goes to `inbox`.
    virtual void rejoin(std::string room, protocol::Rejoin place, std::shared_ptr<RelayInbox> inbox) = 0;
    // A request on the current connection; without one, an Error in `inbox`.
    virtual void send(std::string frame, std::shared_ptr<RelayInbox> inbox) = 0;
    // Ends the current connection, which reports Disconnected.
    virtual void close() = 0;
};

// This platform's transport.
std::unique_ptr<RelayTransport> make_relay_transport(RelayTiming timing);

} // namespace wickspin::net
