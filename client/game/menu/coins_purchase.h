#pragma once

#include "client/engine/component.h"
#include "client/engine/ref.h"

namespace wickspin::game {

// The coins plus button: opens the shop dialog over whichever menu screen is open.
class CoinsPurchase : public engine::Component {
public:
    engine::Ref<engine::GameObject> _shopdiag; // the shop dialog template

    void OnClickPlusButton();
};

} // namespace wickspin::game
