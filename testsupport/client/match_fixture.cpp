/*
 * Sets up a match on devices that share one local room hub and steps their game time together.
 * Each device connects as it is built, the front one creates the room and the others join it, and
 * then LoadMatch switches them all to the game scene. From there a test passes the countdown,
 * bowls chosen sectors and reads the result popup.
 */
#include "testsupport/client/match_fixture.h"

#include <gtest/gtest.h>

#include "client/game/match/game_scene.h"
#include "client/game/match/ui_manager.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/game_connection.h"
#include "client/game/online/login_manager.h"
#include "client/game/platform/services.h"

namespace wickspin::game::testing {

Device::Device(std::shared_ptr<LocalRoomHub> hub, std::string nickname)
    : TestDevice(engine::EngineSettings{nickname, {}, {1280, 720}}) {
    Run([&] {
        network_ = &Keep(std::make_unique<LocalMultiplayer>(hub));
        random_ = &Keep(std::make_unique<ScriptedRandom>());
        CurrentServices() = Services{.multiplayer = network_, .random = random_};
        engine().AddInboxPump([this] { network_->Pump(); });
        engine().RegisterScene(kGameScene, BuildGameScene);
        engine().CreateObject("LoginManager").AddComponent<LoginManager>();
        network_->ConnectUsingSettings(nickname, "id-" + nickname);
        engine().Tick(kFrame);
    });
}

void Device::Tick(double seconds, double frame) {
    Run([&] { TickFrames(seconds, frame); });
}

MatchFixture::MatchFixture(int players, GameMode mode) {
    for (int i = 0; i < players; ++i) devices_.push_back(std::make_unique<Device>(hub_, i == 0 ? "Master" : "Batter"));
    master().Run([] { Network().CreateRoom("RoomforRandomOption1", RoomOptions{}); });
    // The master gets a frame to finish creating the room, because the joins below need one to
    // exist.
    master().Tick(Device::kFrame);
    for (std::size_t i = 1; i < devices_.size(); ++i) {
        devices_[i]->Run([] { Network().JoinRandomRoom(); });
        devices_[i]->Tick(Device::kFrame);
    }
    LoadMatch(mode, false);
}

std::unique_ptr<MatchFixture> MatchFixture::AgainstComputer(GameMode mode) {
    // The default constructor is private, so make_unique could not call it.
    std::unique_ptr<MatchFixture> fixture(new MatchFixture());
    fixture->devices_.push_back(std::make_unique<Device>(fixture->hub_, "Solo"));
    fixture->master().Run([] { Network().CreateRoom("Practice", RoomOptions{}); });
    fixture->master().Tick(Device::kFrame);
    fixture->LoadMatch(mode, true);
    return fixture;
}

void MatchFixture::LoadMatch(GameMode mode, bool computer_opponent) {
    for (auto& device : devices_) {
        device->Run([&] {
            // The mode and the opponent are set before the load, so they are in place when the
            // scene is built.
            StartScriptController::gameType = mode;
            GameConnection::computermode = computer_opponent ? computer::computer : computer::None;
            engine::Engine::Current().LoadScene(kGameScene);
        });
    }
    // The scene is built at the end of this frame; its countdown starts there.
    Advance(Device::kFrame);
}

void MatchFixture::Advance(double seconds) {
    // The small margin absorbs rounding in the summed `t`, so a span of whole frames gains no
    // extra one: Advance(kFrame) runs exactly one frame. Each device takes one frame per round,
    // which keeps their clocks together.
    for (double t = 0; t < seconds - 1e-9; t += Device::kFrame) {
        for (auto& device : devices_) device->Tick(Device::kFrame);
    }
}

void MatchFixture::PassCountdown() { Advance(4 + Device::kFrame); }

void MatchFixture::Bowl(Device& from, int sector) {
    from.Run([sector] { Network().Rpc("RotatingWheen", RpcTarget::All, {sector}); });
    // Delivered next frame on every device, then a little over four seconds of spin.
    Advance(4.25);
}

// Each ball is played out before the next is sent, so two sectors take about 8.5 s of game time.
void MatchFixture::BowlAll(Device& from, const std::vector<int>& sectors) {
    for (const int sector : sectors) Bowl(from, sector);
}

// A hidden popup is Undecided whatever its panels say. EXPECT_NE records a failure without
// stopping the function, so a popup with both panels still returns Won and one with neither
// returns Lost.
Verdict ShownVerdict() {
    auto& ui = *UIManager::_instance;
    if (!ui.winlosspop->activeSelf()) return Verdict::Undecided;
    const bool won = ui.PopupElement(UIManager::kWinPanel).activeSelf();
    const bool lost = ui.PopupElement(UIManager::kLossPanel).activeSelf();
    EXPECT_NE(won, lost) << "exactly one panel";
    return won ? Verdict::Won : Verdict::Lost;
}

} // namespace wickspin::game::testing
