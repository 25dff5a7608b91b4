#pragma once

#include <string>
#include <vector>

#include "client/engine/component.h"
#include "client/engine/engine.h"
#include "client/engine/ref.h"

namespace wickspin::game {

// Holders of menu pictures and settings, filled in the scenes.

class ProfilePicController : public engine::Component {
public:
    engine::Ref<engine::GameObject> picture;
    engine::Ref<engine::GameObject> frame;
};

class StaticGameVariableController : public engine::Component {
public:
    // The avatar and emoji picture sets, kept alive from their first start.
    class StaticGameVariablesController : public engine::Component {
    public:
        std::vector<std::string> avatars;
        std::vector<std::string> emoji;
        int emojiPerPack = 12;
        int packsCount = 6;
        void Start() override { engine().DontDestroyOnLoad(gameObject()); }
        void destroy() { engine().Destroy(gameObject()); }
    };
};

// Advertising settings only: nothing here requests or shows an advertisement.
class AdsManager : public engine::Component {
public:
    std::string playstoreid = "wickspin-android";
    std::string appStoreID = "wickspin-ios";
    std::string RewardedVideo = "rewardedVideo";
    bool IsTargetPlaystore = false;
    bool IsTestAd = true;
    int indexofbuyers = 0;
};

// The edit-profile form; saving changes nothing.
class EditProfileController : public engine::Component {
public:
    void SaveButton() {}
};

} // namespace wickspin::game
