#pragma once

#include <string>

#include "client/engine/component.h"
#include "client/engine/engine.h"

namespace wickspin::game {

// Signs the player in as a guest under `name`: no account and no backend, the coin wallet this
// device keeps (the starting wallet until it stores one), and the name kept as the last display name
// and shown to the other players. From then on the device comes back to the game mode screen, not
// to the login choices, until a logout. The guest form and the command line's --name sign in here.
void SignInAsGuest(engine::Engine& engine, const std::string& name);

// The guest form on the login screen's status panel: the name to play under, filled in with the
// last one, and the button that plays under it.
class GuestSignIn : public engine::Component {
public:
    void OnEnable() override; // the form is opened: the last name, no message
    void ClickPlayButton();
    void OnvalueChangedNameField();

    static constexpr const char* kNoName = "Please enter a name to play under";
    static constexpr const char* kLongName = "Please choose a shorter name";
    // Longer names are not carried by the room service.
    static constexpr std::size_t kMaxNameBytes = 64;
};

} // namespace wickspin::game
