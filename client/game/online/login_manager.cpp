#include "client/game/online/login_manager.h"

#include "client/engine/engine.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/platform/services.h"

namespace wickspin::game {

thread_local engine::Ref<LoginManager> LoginManager::_instance;

void LoginManager::Awake() {
    if (_instance) {
        engine().Destroy(gameObject());
        return;
    }
    _instance = this;
    engine().DontDestroyOnLoad(gameObject());
    Network().SetCallbacks(this);
    Network().RegisterRpc("RotatingWheen", [](const std::vector<int>& arguments) {
        if (arguments.size() != 1) return;
        if (auto* manager = _instance.get()) manager->RotatingWheen(arguments[0]);
    });
}

void LoginManager::OnDestroy() {
    if (_instance.get() == this && CurrentServices().multiplayer) Network().SetCallbacks(nullptr);
}

void LoginManager::RotatingBoard() { Network().Rpc("RotatingWheen", RpcTarget::All, {Random().Range(0, 12)}); }

void LoginManager::RotatingWheen(int value) {
    FortuneWheelManager* wheel = FortuneWheelManager::_instance.get();
    // A sector that does not exist, or a spin after the match is decided, starts nothing.
    if (!wheel || value < 0 || value > 11 || wheel->matchDecided()) return;
    wheel->StartSpin(value);
}

} // namespace wickspin::game
