#pragma once

#include "client/engine/component.h"
#include "client/engine/ref.h"
#include "client/game/platform/multiplayer.h"

namespace wickspin::game {

// The networked "Player" object of one room member, on every device of the room. When it starts it
// fills the lobby's name panels and, with two players present, switches the lobby to its two-player
// state and identifies the opponent.
class PlayerManager : public engine::Component {
public:
    static thread_local engine::Ref<PlayerManager> instance;

    explicit PlayerManager(RoomPlayer owner, bool mine) : owner_(std::move(owner)), mine_(mine) {}
    void Awake() override;
    void Start() override;

    // Both name the opponent in the lobby, on the master client and on the other device alike.
    void GetOpponentIDNonMasterClient();
    void GetOpponentIDforNonMasterClient();
    [[nodiscard]] const RoomPlayer& owner() const { return owner_; }

private:
    void IdentifyOpponent();
    RoomPlayer owner_;
    bool mine_;
};

} // namespace wickspin::game
