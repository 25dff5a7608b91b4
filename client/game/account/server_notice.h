#pragma once

#include <string>

#include "client/engine/component.h"

namespace wickspin::game {

// What the player is told, over whatever screen shows, when the game's servers cannot answer a
// request (an answer with a 5xx status, or none at all): that they cannot answer just now and, when
// the backend said (Retry-After), in how many seconds to try again. It stays that long (a few
// seconds at least) and goes as soon as a later request is answered. Every request the game sends
// goes through the request envelope, which shows and hides it.
class ServerNotice final : public engine::Component {
public:
    static constexpr const char* kObjectName = "ServerNotice";

    // On the current engine; the notice is made (kept across scenes) the first time.
    static void Show(long retry_after_seconds);
    static void Hide();
    static std::string Message(long retry_after_seconds);

private:
    engine::Routine HideAfter(double seconds);
};

} // namespace wickspin::game
