#pragma once

#include "client/engine/component.h"

namespace wickspin::game {

// On the login screen: whenever it is shown, the login choices are shown with it.
class StartSecondScreen : public engine::Component {
public:
    void OnEnable() override;
};

} // namespace wickspin::game
