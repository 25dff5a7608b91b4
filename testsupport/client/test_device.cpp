/*
 * Gives a test one simulated device whose engine is created, used and destroyed on the device's
 * own thread. Construction and closing switch to that thread themselves, while the scene, tick and
 * lookup methods expect to be called on it already.
 */
#include "testsupport/client/test_device.h"

#include <sstream>

#include "client/engine/text.h"
#include "client/game/match/game_scene.h"
#include "client/game/menu/login_scene.h"
#include "client/game/online/menu_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/services.h"

namespace wickspin::testsupport {

TestDevice::TestDevice(engine::EngineSettings settings) {
    Run([&] {
        engine_ = std::make_unique<engine::Engine>(std::move(settings));
        engine_->log().set_console(false);
    });
}

TestDevice::~TestDevice() { Close(); }

void TestDevice::Close() {
    if (closed_) return;
    closed_ = true;
    Run([this] {
        // The engine goes first because its objects may still use the kept parts through the
        // services. Popping from the back fixes the release order, which destroying the vector
        // would not.
        engine_.reset();
        while (!kept_.empty()) kept_.pop_back();
        game::CurrentServices() = game::Services{};
    });
}

void TestDevice::OpenLoginScene() {
    // All three are registered up front, so that later loads by name can find them.
    engine_->RegisterScene(game::kLoginScene, game::BuildLoginScene);
    engine_->RegisterScene(game::kMenuScene, game::BuildMenuScene);
    engine_->RegisterScene(game::kGameScene, game::BuildGameScene);
    engine_->LoadScene(game::kLoginScene);
}

void TestDevice::TickFrames(double seconds, double frame) {
    // The small margin absorbs rounding: ten steps of 0.1 add up to just under 1, which would
    // otherwise cause an eleventh frame. `frame` must be above zero.
    for (double t = 0; t < seconds - 1e-9; t += frame) engine_->Tick(frame);
}

engine::GameObject* TestDevice::Find(const std::string& path, engine::GameObject* from) const {
    std::stringstream parts(path);
    std::string name;
    engine::GameObject* object = from;
    // Without `from`, the first name is looked up in the whole engine; the rest descend child by
    // child, and a missing one ends the walk with null.
    if (!object) {
        std::getline(parts, name, '/');
        object = engine_->Find(name);
    }
    while (object && std::getline(parts, name, '/')) object = object->FindChild(name);
    return object;
}

bool TestDevice::Shown(const std::string& path) const {
    const auto* object = Find(path);
    return object && object->activeInHierarchy();
}

std::string TestDevice::Label(const std::string& path) const {
    auto* object = Find(path);
    auto* text = object ? object->GetComponentInChildren<engine::Text>() : nullptr;
    return text ? text->text : std::string("<none>");
}

} // namespace wickspin::testsupport
