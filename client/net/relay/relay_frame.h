#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/net/relay/relay_event.h"

namespace wickspin::net {

// Turns one frame from the relay into the event it reports. A pong, or an op this client does not
// know (a newer relay), gives nothing; a frame that is not the protocol gives an Error event.
std::optional<RelayEvent> event_from_frame(std::string_view text);

// What one connection to the relay reports of the frames it reads and of its end, on any
// transport. The welcome is reported once (not at all on a connection that goes on from an earlier
// one, after a move to another node), and leaving a room is followed by being back outside one.
class RelayFrameReader {
public:
    void continue_earlier() { continues_ = true; }
    // Hands `report` the events of one frame, in order.
    void read(std::string_view frame, const std::function<void(RelayEvent)>& report);
    // The connection's last event: a failed connection before the welcome, a lost one afterwards.
    [[nodiscard]] RelayEvent end(std::string message) const;

private:
    bool welcomed_ = false;
    bool continues_ = false;
};

} // namespace wickspin::net
