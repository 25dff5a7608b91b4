#pragma once

#include <memory>

#include "server/relay/relay_clock.h"
#include "server/relay/relay_settings.h"
#include "server/relay/room_directory.h"
#include "server/relay/session_registry.h"
#include "server/relay/user_verifier.h"

namespace wickspin::relay {

// What every connection of one relay shares; sessions hold it so it outlives the last of them.
struct RelayContext {
    RelaySettings settings;
    std::shared_ptr<RoomDirectory> directory;
    SessionRegistry registry;
    std::unique_ptr<UserVerifier> verifier;
    std::shared_ptr<const RelayClock> clock; // the rate limits' time
};

} // namespace wickspin::relay
