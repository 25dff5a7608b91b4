#pragma once

#include <string>

#include "client/engine/component.h"
#include "client/engine/ref.h"
#include "client/engine/routine.h"
#include "client/game/platform/social_client.h"

namespace wickspin::game {

// The game's one contact with the social network, through the platform's social client: the login
// that makes the network's first name the player's name and registers the player with the backend,
// and the link share, game request, friends list and logout for the layout's buttons.
class FacebookScript : public engine::Component {
public:
    static thread_local engine::Ref<FacebookScript> instance;
    std::string myPlayerName;
    int signupsAnswered = 0; // social sign-ups that have ended, however they ended

    void Awake() override;

    void FacebookLogin();
    void FacebookLogOut();
    void FacebookShare();
    void FacebookGameRequest();
    void FacebookInvite() {}
    void GetFriendsPlayingThisGame();

    // Callbacks of the social client.
    void SetInit();
    void OnHideUtility(bool isGameShown);
    void AuthCallBack(const SocialResult& result);
    void DealWithMenus(bool isLoggedIn);
    void DisplayUsername(const SocialResult& result);
    engine::Routine SignupAPI(std::string Name, std::string SocialId);
};

} // namespace wickspin::game
