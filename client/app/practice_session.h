#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/engine/engine.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/random_source.h"

namespace wickspin::app {

// A match against the computer on this device, in a room that lives inside the client.
class PracticeSession {
public:
    PracticeSession(engine::Engine& engine, const std::string& nickname, std::optional<std::uint64_t> seed);
    ~PracticeSession();
    PracticeSession(const PracticeSession&) = delete;
    PracticeSession& operator=(const PracticeSession&) = delete;

private:
    std::shared_ptr<game::LocalRoomHub> hub_ = std::make_shared<game::LocalRoomHub>();
    game::LocalMultiplayer network_{hub_};
    game::SystemRandom random_;
};

} // namespace wickspin::app
