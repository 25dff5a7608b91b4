// The guest's name panel of the opening scene drawn in a real SDL window (offscreen video driver),
// checked for what a player must see: the title, the name to play under, the message for a missing
// name, and the two buttons, over the login choices.
#include <cstdlib>

#include <gtest/gtest.h>

#include "client/engine/button.h"
#include "client/engine/draw_list.h"
#include "client/engine/text_input.h"
#include "client/frontend/sdl/png_file.h"
#include "client/frontend/sdl/screenshot_check.h"
#include "client/frontend/sdl/sdl_renderer.h"
#include "client/frontend/sdl/sdl_window.h"
#include "client/game/match/game_scene.h"
#include "client/game/menu/login_scene.h"
#include "client/game/online/menu_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/palette.h"
#include "client/game/platform/services.h"

namespace wickspin::app {
namespace {

TEST(LoginScreenshot, the_guest_panel_shows_its_name_field_message_and_buttons_over_the_choices) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto opened = frontend::SdlWindow::Open(frontend::WindowSettings{"Wickspin", 1280, 720, {1280, 720}, false, true});
    ASSERT_TRUE(opened.window) << opened.error;
    engine::Engine engine;
    engine.log().set_console(false);
    // The name is stored before the login scene is loaded, so that the field can open filled in.
    // The later check on Name only asks whether text is drawn there, not which text, and would
    // fail on an empty field.
    engine.prefs().SetString("PlayerName", "Mira");
    game::LocalMultiplayer network(std::make_shared<game::LocalRoomHub>());
    game::SystemRandom random{1};
    game::CurrentServices() = game::Services{.multiplayer = &network, .random = &random};
    engine.AddInboxPump([&] { network.Pump(); });
    engine.RegisterScene(game::kLoginScene, game::BuildLoginScene);
    engine.RegisterScene(game::kMenuScene, game::BuildMenuScene);
    engine.RegisterScene(game::kGameScene, game::BuildGameScene);
    engine.LoadScene(game::kLoginScene);
    // Ten ticks of 0.05 give the login scene half a second of game time before the guest button is
    // pressed; one more tick then lets the press take effect.
    for (int frame = 0; frame < 10; ++frame) engine.Tick(0.05);
    engine.Find("GuestButton")->GetComponent<engine::Button>()->Press();
    engine.Tick(0.05);

    frontend::SdlRenderer renderer(*opened.window, engine.log());
    ASSERT_TRUE(renderer.has_font());
    const auto box = opened.window->letterbox();
    auto* panel = engine.Find("StatusPanel");
    ASSERT_TRUE(panel && panel->activeInHierarchy());
    // Turns an object's place on the canvas into the matching rectangle of the captured image,
    // through the window's letterbox, so the checks follow the layout instead of repeating pixel
    // positions.
    auto area_of = [&](engine::GameObject& object) {
        return frontend::BoundsOf(box, engine::PlacementOf(object, engine.canvas_size()));
    };
    auto* guest = panel->FindChild("GuestName");
    ASSERT_NE(guest, nullptr);
    // The renderer is attached for a single tick, so the image is the frame that tick drew. The
    // tick also moves the game on by 0.05, which lets a press made just before show its result.
    auto capture = [&](const char* keep) {
        engine.set_renderer(&renderer);
        engine.Tick(0.05);
        engine.set_renderer(nullptr);
        auto image = renderer.CaptureFrame();
        if (const char* file = std::getenv(keep)) frontend::SavePng(image, file);
        return image;
    };

    const auto image = capture("WICKSPIN_GUEST_SCREENSHOT");
    EXPECT_TRUE(frontend::LooksLikeText(image, area_of(*panel->FindChild("Text")))) << "the title";
    EXPECT_TRUE(frontend::LooksLikeText(image, area_of(*guest->FindChild("Name")))) << "the last name, filled in";
    auto& play = *guest->FindChild("PlayAsGuest");
    // The label covers part of the button, so the fill need not be everywhere: of 4000 pixels,
    // more than 1600 must be close to red.
    EXPECT_GT(frontend::FractionNear(image, area_of(play), game::palette::kRed, 24), 0.4);
    EXPECT_TRUE(frontend::LooksLikeText(image, area_of(play))) << "its label";
    auto& back = *panel->FindChild("StatusBack");
    EXPECT_GT(frontend::FractionNear(image, area_of(back), game::palette::kGrey, 24), 0.4);
    EXPECT_TRUE(frontend::LooksLikeText(image, area_of(back)));
    // The choices lie under the card: where "Sign in" is, between the field and the buttons, the card
    // shows.
    const auto sign_in = engine::PlacementOf(*engine.Find("SignInButton"), engine.canvas_size());
    // A hidden button would let the card check below pass without proving that the card covers
    // anything.
    ASSERT_TRUE(engine.Find("SignInButton")->activeInHierarchy());
    // The strip is 24 high around y 404, so it runs from 392 to 416, and is 10 narrower than the
    // button on either side. No label is expected there, hence the stricter share of 0.95.
    const auto gap = frontend::CanvasBox(box, {sign_in.center.x, 404}, {sign_in.size.x - 20, 24});
    EXPECT_GT(frontend::FractionNear(image, gap, game::palette::kCard, 8), 0.95);

    // With no name, the message says what is missing.
    guest->FindChild("Name")->GetComponent<engine::TextInput>()->text.clear();
    play.GetComponent<engine::Button>()->Press();
    // The first image was taken before the press, so the message needs a frame of its own.
    const auto refused = capture("WICKSPIN_GUEST_REFUSED_SCREENSHOT");
    auto& warning = *guest->FindChild("Warning");
    ASSERT_TRUE(warning.activeInHierarchy());
    EXPECT_TRUE(frontend::LooksLikeText(refused, area_of(warning))) << "the message";
    EXPECT_GT(frontend::FractionNear(refused, area_of(warning), {170, 50, 50, 255}, 24), 0.4);
    // The services hold the addresses of two locals of this test, so they are emptied before those
    // locals go.
    game::CurrentServices() = game::Services{};
}

} // namespace
} // namespace wickspin::app
