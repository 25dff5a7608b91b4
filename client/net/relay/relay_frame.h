#pragma once

#include <optional>
#include <string_view>

#include "client/net/relay/relay_event.h"

namespace wickspin::net {

// Turns one frame from the relay into the event it reports. A pong, or an op this client does not
// know (a newer relay), gives nothing; a frame that is not the protocol gives an Error event.
std::optional<RelayEvent> event_from_frame(std::string_view text);

} // namespace wickspin::net
