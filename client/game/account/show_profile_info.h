#pragma once

#include "client/engine/component.h"
#include "client/engine/ref.h"
#include "client/engine/text.h"

namespace wickspin::game {

// The profile panel: the player's name, record and coins, and the logout.
class ShowProfileInfo : public engine::CloneableComponent<ShowProfileInfo> {
public:
    engine::Ref<engine::Text> mynameInfo, playCountText, Wininfo, Lossinfo, TotalCoinsText, earningText;

    void Awake() override { BindLabels(); }
    void OnEnable() override { Updatedata(); }
    void Start() override { Updatedata(); }
    void Updatedata();
    void LogOut();
    void DestroyAllPersistentObjects();

    // A copy of the panel finds its own labels by name.
    void BindLabels();
};

} // namespace wickspin::game
