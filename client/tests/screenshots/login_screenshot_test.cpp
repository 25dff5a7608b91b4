// The guest's name panel of the opening scene drawn in a real SDL window (offscreen video driver),
// checked for what a player must see: the title, the name to play under, the message for a missing
// name, and the two buttons, over the login choices.
#include <cstdlib>

#include <gtest/gtest.h>

#include "client/engine/button.h"
#include "client/engine/draw_list.h"
#include "client/engine/text.h"
#include "client/engine/text_input.h"
#include "client/frontend/sdl/png_file.h"
#include "client/frontend/sdl/sdl_renderer.h"
#include "client/frontend/sdl/sdl_window.h"
#include "client/game/account/guest_sign_in.h"
#include "client/game/match/game_scene.h"
#include "client/game/menu/login_scene.h"
#include "client/game/online/menu_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/palette.h"
#include "client/game/platform/services.h"
#include "client/platform/system_local_clock.h"
#include "testsupport/client/screenshot_check.h"

namespace wickspin::app {
namespace {

// Draws one frame of `engine` and captures it; saved as a PNG where the variable `keep` names a file.
frontend::RgbaImage Capture(engine::Engine& engine, frontend::SdlRenderer& renderer, const char* keep) {
    // The renderer is attached for this one frame only. Frames ticked elsewhere in the tests run
    // without it, and the engine is not left pointing at a renderer that the caller is about to
    // destroy.
    engine.set_renderer(&renderer);
    // This frame also advances the game, so a button pressed just before the call has its effect
    // in the picture.
    engine.Tick(0.05);
    engine.set_renderer(nullptr);
    auto image = renderer.CaptureFrame();
    if (const char* file = std::getenv(keep)) frontend::SavePng(image, file);
    return image;
}

// Two pictures are taken of the same panel: one as it opens with the stored name, and one after
// the name is emptied and play is pressed.
TEST(LoginScreenshot, the_guest_panel_shows_its_name_field_message_and_buttons_over_the_choices) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto opened = frontend::SdlWindow::Open(frontend::WindowSettings{"Wickspin", 1280, 720, {1280, 720}, false, true});
    ASSERT_TRUE(opened.window) << opened.error;
    engine::Engine engine;
    engine.log().set_console(false);
    // The stored name is written before the scene is loaded, so that the panel has a last name to
    // fill in.
    engine.prefs().SetString("PlayerName", "Mira");
    game::LocalMultiplayer network(std::make_shared<game::LocalRoomHub>());
    game::SystemRandom random{1};
    // The services hold plain pointers to the two locals above, so they are emptied again at the
    // end of the test, before those locals go out of scope.
    game::CurrentServices() = game::Services{.multiplayer = &network, .random = &random};
    engine.AddInboxPump([&] { network.Pump(); });
    engine.RegisterScene(game::kLoginScene, game::BuildLoginScene);
    engine.RegisterScene(game::kMenuScene, game::BuildMenuScene);
    engine.RegisterScene(game::kGameScene, game::BuildGameScene);
    engine.LoadScene(game::kLoginScene);
    // Ten frames, half a second of game time, pass before the scene is used.
    for (int frame = 0; frame < 10; ++frame) engine.Tick(0.05);
    // The button is pressed through its component, with no pointer event, so this test does not
    // cover hit-testing.
    engine.Find("GuestButton")->GetComponent<engine::Button>()->Press();
    engine.Tick(0.05);

    frontend::SdlRenderer renderer(*opened.window, engine.log());
    ASSERT_TRUE(renderer.has_font());
    const auto box = opened.window->letterbox();
    auto* panel = engine.Find("StatusPanel");
    // The panel must be showing before anything is measured, as placements of a hidden panel would
    // point at pixels that belong to something else.
    ASSERT_TRUE(panel && panel->activeInHierarchy());
    auto area_of = [&](engine::GameObject& object) {
        return frontend::BoundsOf(box, engine::PlacementOf(object, engine.canvas_size()));
    };
    auto* guest = panel->FindChild("GuestName");
    ASSERT_NE(guest, nullptr);
    auto capture = [&](const char* keep) { return Capture(engine, renderer, keep); };

    const auto image = capture("WICKSPIN_GUEST_SCREENSHOT");
    EXPECT_TRUE(frontend::LooksLikeText(image, area_of(*panel->FindChild("Text")))) << "the title";
    EXPECT_TRUE(frontend::LooksLikeText(image, area_of(*guest->FindChild("Name")))) << "the last name, filled in";
    // This reference and `guest` are used again for the second picture, so the panel has to keep
    // the same objects after a press.
    auto& play = *guest->FindChild("PlayAsGuest");
    EXPECT_GT(frontend::FractionNear(image, area_of(play), game::palette::kRed, 24), 0.4);
    EXPECT_TRUE(frontend::LooksLikeText(image, area_of(play))) << "its label";
    auto& back = *panel->FindChild("StatusBack");
    EXPECT_GT(frontend::FractionNear(image, area_of(back), game::palette::kGrey, 24), 0.4);
    EXPECT_TRUE(frontend::LooksLikeText(image, area_of(back)));
    // The choices lie under the card: where "Sign in" is, between the field and the buttons, the card
    // shows.
    const auto sign_in = engine::PlacementOf(*engine.Find("SignInButton"), engine.canvas_size());
    // The sign-in button must still be active here. Otherwise the next check would pass because
    // the button is hidden, and not because the card covers it.
    ASSERT_TRUE(engine.Find("SignInButton")->activeInHierarchy());
    // The strip is 24 high around canvas height 404, so it runs from 392 to 416. It is 20 narrower
    // than the sign-in button, which keeps it 10 inside each edge.
    const auto gap = frontend::CanvasBox(box, {sign_in.center.x, 404}, {sign_in.size.x - 20, 24});
    // No text belongs in this strip, so the limits are much tighter than for a button: a tolerance
    // of 8 instead of 24, and 95% of the area instead of 40%. A choice showing through the card
    // would fail it.
    EXPECT_GT(frontend::FractionNear(image, gap, game::palette::kCard, 8), 0.95);

    // With no name, the message says what is missing.
    guest->FindChild("Name")->GetComponent<engine::TextInput>()->text.clear();
    // The press comes after the text is cleared, and the frame inside `capture` then draws the
    // refusal.
    play.GetComponent<engine::Button>()->Press();
    const auto refused = capture("WICKSPIN_GUEST_REFUSED_SCREENSHOT");
    auto& warning = *guest->FindChild("Warning");
    ASSERT_TRUE(warning.activeInHierarchy());
    EXPECT_TRUE(frontend::LooksLikeText(refused, area_of(warning))) << "the message";
    // The message has a fill of its own, and the area must show it as well as the writing.
    EXPECT_GT(frontend::FractionNear(refused, area_of(warning), {170, 50, 50, 255}, 24), 0.4);
    game::CurrentServices() = game::Services{};
}

// The shop over the game mode screen of a guest with no coins, before and after the daily gift.
TEST(LoginScreenshot, the_shop_shows_the_wallet_the_daily_gift_and_the_packs_not_on_sale) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto opened = frontend::SdlWindow::Open(frontend::WindowSettings{"Wickspin", 1280, 720, {1280, 720}, false, true});
    ASSERT_TRUE(opened.window) << opened.error;
    engine::Engine engine;
    engine.log().set_console(false);
    // Starting from no coins makes the sum after the gift exact: 0 plus a gift of 300 is the 300
    // checked at the end.
    engine.prefs().SetInt("Coins", 0);
    game::LocalMultiplayer network(std::make_shared<game::LocalRoomHub>());
    game::SystemRandom random{1};
    SystemLocalClock clock;
    game::CurrentServices() =
        game::Services{.multiplayer = &network, .random = &random, .signed_in = true, .local_clock = &clock};
    engine.AddInboxPump([&] { network.Pump(); });
    engine.RegisterScene(game::kLoginScene, game::BuildLoginScene);
    engine.RegisterScene(game::kMenuScene, game::BuildMenuScene);
    engine.RegisterScene(game::kGameScene, game::BuildGameScene);
    engine.LoadScene(game::kLoginScene);
    // Signs in by a direct call and skips the name panel, which the test above covers.
    game::SignInAsGuest(engine, "Mira");
    for (int frame = 0; frame < 10; ++frame) engine.Tick(0.05);
    ASSERT_TRUE(engine.Find(game::kGameModeScreen)->activeInHierarchy());
    // The shop is opened with the plus button of the game mode screen, so the link between the two
    // is tested as well.
    engine.Find(game::kGameModeScreen)->FindChild("PlusButton")->GetComponent<engine::Button>()->Press();
    engine.Tick(0.05);
    auto* shop = engine.Find(game::kGameModeScreen)->FindChild("ShopDialog");
    ASSERT_TRUE(shop && shop->activeInHierarchy());
    auto& card = *shop->FindChild("Card");

    frontend::SdlRenderer renderer(*opened.window, engine.log());
    ASSERT_TRUE(renderer.has_font());
    const auto box = opened.window->letterbox();
    // Names are looked up under the shop's card, so an object of the same name on the screen
    // behind is not measured by mistake. Each name given must exist there, as the result is
    // dereferenced.
    auto area_of = [&](const char* name) {
        return frontend::BoundsOf(box, engine::PlacementOf(*card.FindChild(name), engine.canvas_size()));
    };
    auto capture = [&](const char* keep) { return Capture(engine, renderer, keep); };

    const auto before = capture("WICKSPIN_SHOP_SCREENSHOT");
    for (const char* label : {"Title", "WalletText", "Message", "PacksTitle", "Pack 1000 coins"}) {
        EXPECT_TRUE(frontend::LooksLikeText(before, area_of(label))) << label;
    }
    // Colour is what tells the two button states apart here: red can be pressed for the gift,
    // while the pack's button is grey.
    EXPECT_GT(frontend::FractionNear(before, area_of("ClaimGiftButton"), game::palette::kRed, 24), 0.4)
        << "the gift is there to claim";
    EXPECT_GT(frontend::FractionNear(before, area_of("Buy 1000 coins"), game::palette::kGrey, 24), 0.4)
        << "packs are not on sale";

    card.FindChild("ClaimGiftButton")->GetComponent<engine::Button>()->Press();
    const auto after = capture("WICKSPIN_SHOP_CLAIMED_SCREENSHOT");
    EXPECT_TRUE(frontend::LooksLikeText(after, area_of("ShopMessage"))) << "the coins given";
    // The picture shows that something is written, not what it says, so the amount is read from
    // the text component.
    EXPECT_EQ(card.FindChild("WalletText")->GetComponent<engine::Text>()->text, "Your coins: 300");
    game::CurrentServices() = game::Services{};
}

} // namespace
} // namespace wickspin::app
