#pragma once

#include <cassert>

#include <string>

#include "client/game/platform/credential_store.h"
#include "client/game/platform/local_clock.h"
#include "client/game/platform/multiplayer.h"
#include "client/game/platform/random_source.h"
#include "client/game/platform/web_client.h"

namespace wickspin::game {

// The platform services of the device whose thread is running: set up by the app (or a test)
// before the first scene loads.
struct Services {
    Multiplayer* multiplayer = nullptr;
    RandomSource* random = nullptr;
    CredentialStore* credentials = nullptr; // none: nothing is remembered
    // A player named on the command line is signed in from the start: no login choices.
    bool signed_in = false;
    // Signed in to an account: its wallet lives on the backend, which takes the match stakes.
    bool account_session = false;
    WebClient* web = nullptr;       // none: backend requests end as network errors
    std::string api_base_url{};     // the backend's script folder, ending in "/api/"
    std::string social_signup_url{};
    LocalClock* local_clock = nullptr; // none: the league clock shows nothing
};

Services& CurrentServices();

inline Multiplayer& Network() {
    assert(CurrentServices().multiplayer && "no multiplayer service set for this device");
    return *CurrentServices().multiplayer;
}

// A remembered credential, or empty when there is none.
inline std::string Remembered(const std::string& key) {
    return CurrentServices().credentials ? CurrentServices().credentials->Get(key) : std::string();
}

inline RandomSource& Random() {
    assert(CurrentServices().random && "no random source set for this device");
    return *CurrentServices().random;
}

} // namespace wickspin::game
