#pragma once

#include <cassert>
#include <string>

#include "client/game/platform/credential_store.h"
#include "client/game/platform/local_clock.h"
#include "client/game/platform/multiplayer.h"
#include "client/game/platform/random_source.h"
#include "client/game/platform/social_client.h"
#include "client/game/platform/web_client.h"

namespace wickspin::game {

// The platform services of the device whose thread is running: set up by the app (or a test)
// before the first scene loads.
struct Services {
    Multiplayer* multiplayer = nullptr;
    RandomSource* random = nullptr;
    CredentialStore* credentials = nullptr; // none: nothing is remembered
    // A guest (named on the command line, or from the guest form) is signed in: no login choices.
    bool signed_in = false;
    // Signed in to an account: its wallet lives on the backend, which takes the match stakes.
    bool account_session = false;
    WebClient* web = nullptr;   // none: backend requests end as network errors
    std::string api_base_url{}; // the backend's script folder, ending in "/api/"
    std::string social_signup_url{};
    int starting_wallet = 1000;        // a guest's wallet until this device stores one
    SocialClient* social = nullptr;    // none: the social login and its operations end as errors
    std::string share_link_url{};      // the page a shared post points to
    std::string share_picture_url{};   // the picture shown with it
    LocalClock* local_clock = nullptr; // none: the league clock shows nothing, a guest gets no daily gift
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
