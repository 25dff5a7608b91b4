// The guest's name panel of the opening scene drawn in a real SDL window (offscreen video driver),
// checked for what a player must see: the title, the name to play under, the message for a missing
// name, and the two buttons, over the login choices.
#include <algorithm>
#include <cstdlib>
#include <sstream>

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
#include "client/platform/credential_stores.h"
#include "client/platform/system_local_clock.h"
#include "testsupport/client/screenshot_check.h"
#include "testsupport/client/scripted_web_client.h"

namespace wickspin::app {
namespace {

// Draws one frame of `engine` and captures it; saved as a PNG where the variable `keep` names a file.
frontend::RgbaImage Capture(engine::Engine& engine, frontend::SdlRenderer& renderer, const char* keep) {
    // The renderer is attached for this one tick only, so the ticks that set a scene up draw
    // nothing and the engine keeps no pointer to a renderer that a test destroys before it. The
    // tick is also a step of the game: 0.05 seconds pass, and a press or input made just before
    // the capture shows in the picture.
    engine.set_renderer(&renderer);
    engine.Tick(0.05);
    engine.set_renderer(nullptr);
    auto image = renderer.CaptureFrame();
    // An unset variable gives null and the picture is only returned, so a usual run writes no
    // files.
    if (const char* file = std::getenv(keep)) frontend::SavePng(image, file);
    return image;
}

// Presses the guest button of the opening scene, then takes two pictures of the panel: as it
// opens, and after playing was tried with the name cleared. The driver variable must be set before
// the window opens, because SDL chooses its video driver when video starts; the 1 replaces a value
// already in the environment.
TEST(LoginScreenshot, the_guest_panel_shows_its_name_field_message_and_buttons_over_the_choices) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto opened = frontend::SdlWindow::Open(frontend::WindowSettings{"Wickspin", 1280, 720, {1280, 720}, false, true});
    ASSERT_TRUE(opened.window) << opened.error;
    engine::Engine engine;
    engine.log().set_console(false);
    // Stored before the scene loads, so that the panel has a last name to fill in for the first
    // picture.
    engine.prefs().SetString("PlayerName", "Mira");
    game::LocalMultiplayer network(std::make_shared<game::LocalRoomHub>());
    game::SystemRandom random{1};
    // These services are shared state that outlives the test and hold the addresses of its locals,
    // which is why the last line of the test puts empty services back.
    game::CurrentServices() = game::Services{.multiplayer = &network, .random = &random};
    engine.AddInboxPump([&] { network.Pump(); });
    engine.RegisterScene(game::kLoginScene, game::BuildLoginScene);
    engine.RegisterScene(game::kMenuScene, game::BuildMenuScene);
    engine.RegisterScene(game::kGameScene, game::BuildGameScene);
    engine.LoadScene(game::kLoginScene);
    // Ten ticks make half a second of game time, in which the loaded scene starts up before its
    // button is looked for.
    for (int frame = 0; frame < 10; ++frame) engine.Tick(0.05);
    engine.Find("GuestButton")->GetComponent<engine::Button>()->Press();
    engine.Tick(0.05);

    frontend::SdlRenderer renderer(*opened.window, engine.log());
    // Without a font every text check below would fail for a reason that has nothing to do with
    // the panel.
    ASSERT_TRUE(renderer.has_font());
    const auto box = opened.window->letterbox();
    auto* panel = engine.Find("StatusPanel");
    ASSERT_TRUE(panel && panel->activeInHierarchy());
    // Placements are in canvas units and the picture is in window pixels; the letterbox converts
    // one to the other. The area is worked out at each call, so it follows the layout as it is
    // then.
    auto area_of = [&](engine::GameObject& object) {
        return frontend::BoundsOf(box, engine::PlacementOf(object, engine.canvas_size()));
    };
    auto* guest = panel->FindChild("GuestName");
    ASSERT_NE(guest, nullptr);
    auto capture = [&](const char* keep) { return Capture(engine, renderer, keep); };

    const auto image = capture("WICKSPIN_GUEST_SCREENSHOT");
    EXPECT_TRUE(frontend::LooksLikeText(image, area_of(*panel->FindChild("Text")))) << "the title";
    EXPECT_TRUE(frontend::LooksLikeText(image, area_of(*guest->FindChild("Name")))) << "the last name, filled in";
    auto& play = *guest->FindChild("PlayAsGuest");
    // The share asked for is well below the whole, because the label's own pixels lie in the same
    // rectangle as the button's colour.
    EXPECT_GT(frontend::FractionNear(image, area_of(play), game::palette::kRed, 24), 0.4);
    EXPECT_TRUE(frontend::LooksLikeText(image, area_of(play))) << "its label";
    auto& back = *panel->FindChild("StatusBack");
    EXPECT_GT(frontend::FractionNear(image, area_of(back), game::palette::kGrey, 24), 0.4);
    EXPECT_TRUE(frontend::LooksLikeText(image, area_of(back)));
    // The choices lie under the card: where "Sign in" is, between the field and the buttons, the card
    // shows.
    const auto sign_in = engine::PlacementOf(*engine.Find("SignInButton"), engine.canvas_size());
    // The button stays active beneath the card, so its state cannot tell whether the player sees
    // it; only the pixels checked next can.
    ASSERT_TRUE(engine.Find("SignInButton")->activeInHierarchy());
    // The strip shares the button's horizontal centre and is 20 units narrower, so it lies where
    // the button would show through. Nothing is drawn on the card there, which allows a closer
    // colour match (8) and a far higher share (0.95) than for the buttons.
    const auto gap = frontend::CanvasBox(box, {sign_in.center.x, 404}, {sign_in.size.x - 20, 24});
    EXPECT_GT(frontend::FractionNear(image, gap, game::palette::kCard, 8), 0.95);

    // With no name, the message says what is missing.
    guest->FindChild("Name")->GetComponent<engine::TextInput>()->text.clear();
    // No tick is needed after the press: the capture makes one before the picture is read.
    play.GetComponent<engine::Button>()->Press();
    const auto refused = capture("WICKSPIN_GUEST_REFUSED_SCREENSHOT");
    auto& warning = *guest->FindChild("Warning");
    ASSERT_TRUE(warning.activeInHierarchy());
    EXPECT_TRUE(frontend::LooksLikeText(refused, area_of(warning))) << "the message";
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
    // Starting from zero makes the wallet text after the claim equal to the gift alone.
    engine.prefs().SetInt("Coins", 0);
    game::LocalMultiplayer network(std::make_shared<game::LocalRoomHub>());
    game::SystemRandom random{1};
    SystemLocalClock clock;
    // No web client is given: the guest's sign-in and the shop have to work here without a
    // backend.
    game::CurrentServices() =
        game::Services{.multiplayer = &network, .random = &random, .signed_in = true, .local_clock = &clock};
    engine.AddInboxPump([&] { network.Pump(); });
    engine.RegisterScene(game::kLoginScene, game::BuildLoginScene);
    engine.RegisterScene(game::kMenuScene, game::BuildMenuScene);
    engine.RegisterScene(game::kGameScene, game::BuildGameScene);
    engine.LoadScene(game::kLoginScene);
    // Signs in directly rather than through the guest panel; the ticks that follow bring up the
    // game mode screen, which the next check makes sure of.
    game::SignInAsGuest(engine, "Mira");
    for (int frame = 0; frame < 10; ++frame) engine.Tick(0.05);
    ASSERT_TRUE(engine.Find(game::kGameModeScreen)->activeInHierarchy());
    engine.Find(game::kGameModeScreen)->FindChild("PlusButton")->GetComponent<engine::Button>()->Press();
    engine.Tick(0.05);
    auto* shop = engine.Find(game::kGameModeScreen)->FindChild("ShopDialog");
    ASSERT_TRUE(shop && shop->activeInHierarchy());
    auto& card = *shop->FindChild("Card");

    frontend::SdlRenderer renderer(*opened.window, engine.log());
    ASSERT_TRUE(renderer.has_font());
    const auto box = opened.window->letterbox();
    auto area_of = [&](const char* name) {
        return frontend::BoundsOf(box, engine::PlacementOf(*card.FindChild(name), engine.canvas_size()));
    };
    auto capture = [&](const char* keep) { return Capture(engine, renderer, keep); };

    const auto before = capture("WICKSPIN_SHOP_SCREENSHOT");
    // "Message" and "ShopMessage" are different children of the card; the second is checked only
    // after the claim, when it tells of the coins given.
    for (const char* label : {"Title", "WalletText", "Message", "PacksTitle", "Pack 1000 coins"}) {
        EXPECT_TRUE(frontend::LooksLikeText(before, area_of(label))) << label;
    }
    EXPECT_GT(frontend::FractionNear(before, area_of("ClaimGiftButton"), game::palette::kRed, 24), 0.4)
        << "the gift is there to claim";
    EXPECT_GT(frontend::FractionNear(before, area_of("Buy 1000 coins"), game::palette::kGrey, 24), 0.4)
        << "packs are not on sale";

    card.FindChild("ClaimGiftButton")->GetComponent<engine::Button>()->Press();
    const auto after = capture("WICKSPIN_SHOP_CLAIMED_SCREENSHOT");
    EXPECT_TRUE(frontend::LooksLikeText(after, area_of("ShopMessage"))) << "the coins given";
    // 0 coins at the start plus the gift of 300.
    EXPECT_EQ(card.FindChild("WalletText")->GetComponent<engine::Text>()->text, "Your coins: 300");
    game::CurrentServices() = game::Services{};
}

// The opening scene in a real window, with the room service inside the process and a scripted backend.
struct LoginScreen : ::testing::Test {
    frontend::SdlWindow::Opened opened;
    engine::Engine engine;
    game::LocalMultiplayer network{std::make_shared<game::LocalRoomHub>()};
    game::SystemRandom random{1};
    game::ScriptedWebClient web;
    // Made in SetUp, since it needs the opened window. As the last member it is destroyed first,
    // before the window and the engine whose log it was given.
    std::unique_ptr<frontend::SdlRenderer> renderer;

    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        opened = frontend::SdlWindow::Open(frontend::WindowSettings{"Wickspin", 1280, 720, {1280, 720}, false, true});
        ASSERT_TRUE(opened.window) << opened.error;
        engine.log().set_console(false);
        renderer = std::make_unique<frontend::SdlRenderer>(*opened.window, engine.log());
        ASSERT_TRUE(renderer->has_font());
    }
    // GoogleTest runs this even after a fatal failure in the test body, so the shared services do
    // not keep the addresses of this fixture's members.
    void TearDown() override {
        engine.set_renderer(nullptr);
        game::CurrentServices() = game::Services{};
    }
    // The caller sets only what its test is about; the network, random source and web client are
    // always replaced by the fixture's own. The services are in place before the scene loads, so
    // its start already finds them. Call it once per test, as each call adds another pump.
    void Open(game::Services services) {
        services.multiplayer = &network;
        services.random = &random;
        services.web = &web;
        game::CurrentServices() = services;
        engine.AddInboxPump([&] { network.Pump(); });
        engine.RegisterScene(game::kLoginScene, game::BuildLoginScene);
        engine.RegisterScene(game::kMenuScene, game::BuildMenuScene);
        engine.RegisterScene(game::kGameScene, game::BuildGameScene);
        engine.LoadScene(game::kLoginScene);
    }
    void Tick(double seconds) {
        // Steps are whole, so the time can run slightly over: ten times 0.05 adds up to just under
        // 0.5 in a double, and Tick(0.5) therefore makes eleven steps.
        for (double t = 0; t < seconds; t += 0.05) engine.Tick(0.05);
    }
    // Where the object of `path` ("Screen/Child/...", by names) is drawn.
    frontend::PixelRect AreaOf(const std::string& path) {
        // The first name is looked up in the whole engine, each later one among the children of
        // the object before: "RoomStatus/Card/Text" finds RoomStatus, then Card, then Text. The
        // walk stops at the first name not found.
        std::istringstream parts(path);
        std::string name;
        std::getline(parts, name, '/');
        auto* object = engine.Find(name);
        while (object && std::getline(parts, name, '/')) object = object->FindChild(name);
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // here and an empty rectangle returned.
        EXPECT_NE(object, nullptr) << path;
        if (!object) return {};
        return frontend::BoundsOf(opened.window->letterbox(), engine::PlacementOf(*object, engine.canvas_size()));
    }
    frontend::RgbaImage Picture(const char* keep) { return Capture(engine, *renderer, keep); }
};

// Random match looks for a room for about two seconds before the lobby loads: it says so at once,
// over the game mode screen it was chosen on.
TEST_F(LoginScreen, a_random_match_shows_its_loader_at_once) {
    Open(game::Services{.signed_in = true});
    game::SignInAsGuest(engine, "Mira");
    Tick(0.5);
    ASSERT_TRUE(engine.Find(game::kGameModeScreen)->activeInHierarchy());
    ASSERT_TRUE(engine.Find(game::kRandomMatchButton)->GetComponent<engine::Button>()->Press());
    // The capture's single tick of 0.05 seconds is all the time the loader gets to appear, which
    // is what "at once" means here. The object is looked up only afterwards.
    const auto image = Picture("WICKSPIN_ROOM_LOADER_SCREENSHOT");
    auto* status = engine.Find("RoomStatus");
    ASSERT_TRUE(status && status->activeInHierarchy());
    EXPECT_EQ(status->FindChild("Card")->FindChild("Text")->GetComponent<engine::Text>()->text, "Room joining...");
    EXPECT_TRUE(frontend::LooksLikeText(image, AreaOf("RoomStatus/Card/Text")));
    EXPECT_FALSE(status->FindChild("Card")->FindChild("Back")->activeSelf()) << "a loader, not a question";
}

// After every match the opening scene signs the remembered account in again: its loader shows,
// rather than "Connected Successfully" standing still for four seconds.
TEST_F(LoginScreen, the_automatic_sign_in_shows_its_loader) {
    // The process id keeps test processes running side by side out of each other's folder;
    // clearing it first removes what an earlier process with the same id may have left.
    const auto folder = std::filesystem::temp_directory_path() / ("wickspin-login-shot-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    FileCredentialStore credentials(folder / "credentials.json", engine.log());
    // The account must be stored before Open loads the scene, as the automatic sign-in starts from
    // it.
    credentials.Set(game::kRememberedEmail, "mira@example.com");
    credentials.Set(game::kRememberedPassword, "pass words");
    // Every request gets this same successful answer, so the count of login requests below is what
    // shows that the scene signed in by itself, and only once.
    web.answer = [](const game::ScriptedWebClient::Sent&) {
        return game::WebAnswer{
            false, 200, R"({"status":"1","data":{"name":"Mira","tbl_users_id":"7","wallet_coins":900,"session_token":"t"}})"};
    };
    Open(game::Services{.credentials = &credentials});
    Tick(0.5);
    ASSERT_EQ(web.To("login_api.php").size(), 1U);
    const auto image = Picture("WICKSPIN_AUTOMATIC_SIGN_IN_SCREENSHOT");
    auto* loader = engine.Find("SignInScreen")->FindChild("Loader");
    ASSERT_TRUE(loader->activeInHierarchy());
    EXPECT_TRUE(frontend::LooksLikeText(image, AreaOf("SignInScreen/Loader/Text"))) << "Please wait!...";
    EXPECT_GT(frontend::FractionNear(image, AreaOf("SignInScreen/Loader/Text"), {10, 40, 24, 255}, 24), 0.5);
    // With the half second before and the capture's tick, this takes the scene past the four
    // seconds for which the loader stands.
    Tick(4.1);
    EXPECT_TRUE(engine.Find(game::kGameModeScreen)->activeInHierarchy());
    EXPECT_FALSE(engine.Find("SignInScreen")->activeInHierarchy());
    std::filesystem::remove_all(folder);
}

// A form opens with the keyboard in its first field, whose text stands clear of the field's edge.
TEST_F(LoginScreen, a_form_opens_with_the_keyboard_in_its_first_field_and_its_text_clear_of_the_edge) {
    // With no stored credentials there is no automatic sign-in, and the login choices stay up.
    Open(game::Services{});
    Tick(0.5);
    ASSERT_TRUE(engine.Find("LoginChoices")->activeInHierarchy());
    engine.Find("SignInButton")->GetComponent<engine::Button>()->Press();
    // The text is posted without a click on any field, so it can reach the e-mail field only if
    // opening the form put the keyboard there. The capture's tick then handles it.
    engine.PostInput({engine::InputEvent::Kind::Text, {}, engine::Key::None, "mira@example.com"});
    const auto image = Picture("WICKSPIN_SIGN_IN_SCREENSHOT");
    auto* email = engine.Find("SignInScreen")->FindChild("Email");
    EXPECT_EQ(email->GetComponent<engine::TextInput>()->text, "mira@example.com") << "typed straight into the e-mail field";
    // The leftmost ink in the field: dark strokes on its light ground.
    const auto field = AreaOf("SignInScreen/Email");
    // Starts one past the field's right edge, which stands for "no ink found". For a field at 100
    // and 400 wide that is 500, and ink at 112 brings it down to 112.
    int first_ink = field.x + field.width;
    // The margins, four rows above and below and two columns at each side, keep the field's border
    // from counting as ink. Text touching the edge is still caught, since a distance of 2 is under
    // the 8 asked for.
    for (int y = field.y + 4; y < field.y + field.height - 4; ++y) {
        for (int x = field.x + 2; x < field.x + field.width - 2; ++x) {
            if (frontend::IsNear(image.At(x, y), {20, 20, 20, 255}, 90)) first_ink = std::min(first_ink, x);
        }
    }
    // Needed beside the next check, which an empty field would pass: with no ink the distance is
    // the field's whole width.
    EXPECT_LT(first_ink, field.x + field.width / 2) << "the text is there";
    EXPECT_GE(first_ink - field.x, 8) << "and clear of the field's left edge";
}

} // namespace
} // namespace wickspin::app
