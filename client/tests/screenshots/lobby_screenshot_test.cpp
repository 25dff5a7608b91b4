// The lobby drawn in a real SDL window (offscreen video driver), with both players in the room,
// checked for what a player must see: both names and the start control.
#include <cstdlib>

#include <gtest/gtest.h>

#include "client/engine/draw_list.h"
#include "client/frontend/sdl/png_file.h"
#include "client/frontend/sdl/sdl_renderer.h"
#include "client/frontend/sdl/sdl_window.h"
#include "client/game/match/game_scene.h"
#include "client/game/menu/login_scene.h"
#include "client/game/online/menu_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/services.h"
#include "testsupport/client/device_thread.h"
#include "testsupport/client/screenshot_check.h"

namespace wickspin::app {
namespace {

// One device of a local room, in the lobby once both players are there.
struct LobbyDevice {
    std::unique_ptr<engine::Engine> engine;
    // This is held by raw pointer in the services and used by the engine's inbox pump, so it has
    // to live longer than both uses.
    std::unique_ptr<game::LocalMultiplayer> network;
    game::SystemRandom random{1};

    // Has to run on the thread that will tick the device, because it fills in CurrentServices(),
    // through which the test then joins a room on that same thread.
    LobbyDevice(std::shared_ptr<game::LocalRoomHub> hub, const std::string& name) {
        engine = std::make_unique<engine::Engine>();
        engine->log().set_console(false);
        network = std::make_unique<game::LocalMultiplayer>(std::move(hub));
        game::CurrentServices() = game::Services{.multiplayer = network.get(), .random = &random, .signed_in = true};
        // The pump keeps `this`, so a device must stay at one address. The test holds each one in
        // a unique_ptr, and moving that pointer leaves the device where it is.
        engine->AddInboxPump([this] { network->Pump(); });
        engine->RegisterScene(game::kLoginScene, game::BuildLoginScene);
        engine->RegisterScene(game::kMenuScene, game::BuildMenuScene);
        engine->RegisterScene(game::kGameScene, game::BuildGameScene);
        network->ConnectUsingSettings(name, "");
        engine->LoadScene(game::kLoginScene);
    }
    ~LobbyDevice() {
        // Members are destroyed in reverse order, which would take the network away before the
        // engine whose pump calls it. Resetting the engine here turns that round, and the services
        // stay filled in until the engine is gone.
        engine.reset();
        game::CurrentServices() = game::Services{};
    }
    void Tick(double seconds) {
        // Time is spent in whole frames of 0.05: Tick(0.2) runs four and Tick(0.05) runs one.
        for (double t = 0; t < seconds; t += 0.05) engine->Tick(0.05);
    }
};

TEST(LobbyScreenshot, shows_both_names_and_the_start_control) {
    // Both devices are given this one hub, which is how they can meet in a room.
    auto hub = std::make_shared<game::LocalRoomHub>();
    testsupport::DeviceThread host_thread;
    testsupport::DeviceThread guest_thread;
    auto host = host_thread.Run([&] { return std::make_unique<LobbyDevice>(hub, "Asha"); });
    auto guest = guest_thread.Run([&] { return std::make_unique<LobbyDevice>(hub, "Ben"); });
    host_thread.Run([&] {
        host->Tick(0.2);
        // The host asks for a room and gets four frames before the guest asks, so the order of
        // joining is fixed.
        game::Network().JoinRandomRoom();
        host->Tick(0.2);
    });
    guest_thread.Run([&] {
        guest->Tick(0.2);
        game::Network().JoinRandomRoom();
    });
    // The devices take turns one frame at a time, so neither runs more than a frame ahead. The
    // hundred steps give each of them five seconds of game time to reach the lobby.
    for (int step = 0; step < 100; ++step) {
        host_thread.Run([&] { host->Tick(0.05); });
        guest_thread.Run([&] { guest->Tick(0.05); });
    }

    // The picture is taken on this thread, SDL's own; the guest's thread waits meanwhile, so its tree
    // is read without a race.
    {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto opened = frontend::SdlWindow::Open(frontend::WindowSettings{"Wickspin", 1280, 720, {1280, 720}, false, true});
        ASSERT_TRUE(opened.window) << opened.error;
        auto& engine = *guest->engine;
        ASSERT_EQ(engine.ActiveSceneName(), game::kMenuScene);
        frontend::SdlRenderer renderer(*opened.window, engine.log());
        renderer.Render(engine);
        const auto image = renderer.CaptureFrame();
        if (const char* keep = std::getenv("WICKSPIN_LOBBY_SCREENSHOT")) frontend::SavePng(image, keep);
        const auto box = opened.window->letterbox();
        auto area_of = [&](const char* name) {
            auto* object = engine.Find(name);
            EXPECT_NE(object, nullptr) << name;
            // The panel's first child is measured, not the whole panel. Its placement is in canvas
            // units, and the letterbox maps it to pixels of the picture.
            const auto placed = engine::PlacementOf(object->GetChild(0), engine.canvas_size());
            return frontend::CanvasBox(box, placed.center, placed.size);
        };
        EXPECT_TRUE(frontend::LooksLikeText(image, area_of("MyPlayerPanel"))) << "own name";
        EXPECT_TRUE(frontend::LooksLikeText(image, area_of("OpponentPanel"))) << "opponent's name";
        auto* start = engine.Find(game::kStartMatchButton);
        ASSERT_TRUE(start && start->activeInHierarchy());
        const auto placed = engine::PlacementOf(*start, engine.canvas_size());
        const auto start_area = frontend::CanvasBox(box, placed.center, placed.size);
        // The label covers part of the button, so 40% of the area near this red is enough. The
        // next check looks for the label itself.
        EXPECT_GT(frontend::FractionNear(image, start_area, {214, 64, 52, 255}, 24), 0.4);
        EXPECT_TRUE(frontend::LooksLikeText(image, start_area));
    }
    // Each device is destroyed on the thread that built it, since its destructor clears
    // CurrentServices() there.
    guest_thread.Run([&] { guest.reset(); });
    host_thread.Run([&] { host.reset(); });
}

} // namespace
} // namespace wickspin::app
