// Playing as a guest from the login choices, through the real opening scene with a pointer and a
// keyboard, the room service inside the process and nothing remembered on the device.
#include <gtest/gtest.h>

#include "client/engine/draw_list.h"
#include "client/engine/engine.h"
#include "client/engine/text.h"
#include "client/engine/text_input.h"
#include "client/game/match/game_scene.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/login_scene.h"
#include "client/game/online/menu_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/services.h"
#include "testsupport/client/test_device.h"

namespace wickspin::game {
namespace {

// The first object named `name` at or under `object`.
engine::GameObject* Under(engine::GameObject& object, const std::string& name) {
    // Depth first, the object itself before its children, with no check whether an object is
    // active. Callers that need a visible one test that themselves.
    if (object.name() == name) return &object;
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        if (auto* found = Under(object.GetChild(i), name)) return found;
    }
    return nullptr;
}

// A device at the login choices.
struct GuestDevice : testsupport::TestDevice {
    std::shared_ptr<LocalRoomHub> hub = std::make_shared<LocalRoomHub>();
    // Only refers to the service; the unique_ptr goes to Keep in the constructor.
    LocalMultiplayer* network = nullptr;
    SystemRandom random{3};

    // `stored` runs on the device's preferences before the scene opens.
    explicit GuestDevice(const std::function<void(engine::Preferences&)>& stored = {}) {
        // Order matters here: the stored preferences and the services come before OpenLoginScene,
        // so the scene opens on them. Name and coins are cleared so that what a test reads later
        // comes from its own sign-in. No web or social client is given, so guest play has to
        // manage without both.
        Run([&] {
            if (stored) stored(engine().prefs());
            network = &Keep(std::make_unique<LocalMultiplayer>(hub));
            CurrentServices() = Services{.multiplayer = network, .random = &random, .starting_wallet = 1000};
            StaticString::playername.clear();
            StaticString::totalCoins = 0;
            engine().AddInboxPump([this] { network->Pump(); });
            OpenLoginScene();
            Tick(0.5);
        });
    }
    ~GuestDevice() { Close(); }
    // All of these run on the device's thread.
    void Tick(double seconds) {
        for (double t = 0; t < seconds; t += 0.05) engine().Tick(0.05);
    }
    engine::Placement PlaceOf(engine::GameObject& object) const { return engine::PlacementOf(object, engine().canvas_size()); }
    // A click in the middle of a named object, as the mouse gives it.
    void Click(engine::GameObject& object) {
        // The click goes to a place on the canvas, not to the object, so whatever covers the
        // object there gets it. Press and release are both posted before the single 0.05 s step
        // that handles them.
        const auto centre = PlaceOf(object).center;
        engine().PostInput({engine::InputEvent::Kind::PointerDown, centre, engine::Key::None, {}});
        engine().PostInput({engine::InputEvent::Kind::PointerUp, centre, engine::Key::None, {}});
        Tick(0.05);
    }
    // A failed ASSERT leaves only this helper; the test that called it runs on.
    void Click(const std::string& name) {
        auto* object = engine().Find(name);
        ASSERT_NE(object, nullptr) << name;
        Click(*object);
    }
    // Looks for StatusPanel, then GuestName, then Name, and gives null as soon as one of them is
    // missing.
    engine::TextInput* GuestName() const {
        auto* panel = engine().Find("StatusPanel");
        auto* field = panel ? panel->FindChild("GuestName") : nullptr;
        field = field ? field->FindChild("Name") : nullptr;
        return field ? field->GetComponent<engine::TextInput>() : nullptr;
    }
    // Clicks the field for the keyboard, empties it one Backspace per step (four for "Mira"), then
    // sends the whole name as one text event. An empty `name` therefore just clears the field.
    void TypeName(const std::string& name) {
        auto* field = GuestName();
        ASSERT_NE(field, nullptr);
        Click(field->gameObject());
        while (!field->text.empty()) {
            engine().PostInput({engine::InputEvent::Kind::KeyDown, {}, engine::Key::Backspace, {}});
            Tick(0.05);
        }
        engine().PostInput({engine::InputEvent::Kind::Text, {}, engine::Key::None, name});
        Tick(0.05);
    }
    std::string Label(const std::string& screen, const std::string& child) const {
        // The qualified name is needed: this two-argument Label hides the one of TestDevice.
        return TestDevice::Label(screen + "/" + child);
    }
};

// Walks the whole guest path once for each case: the form, two refused names, an accepted one, the
// game mode screen and a random match.
TEST(PlayAsGuest, a_name_then_the_game_mode_screen_with_the_wallet_of_the_device) {
    struct Case {
        const char* what;
        std::function<void(engine::Preferences&)> stored;
        const char* prefilled;
        const char* coins;
    };
    // The first case stores nothing and must show the starting wallet of 1000. The second has a
    // "Coins" entry, and its 350 must win over that 1000.
    const std::vector<Case> cases{
        {"a new device", {}, "", "1000"},
        {"a device that kept a name and a wallet",
         [](engine::Preferences& prefs) {
             prefs.SetString("PlayerName", "Mira");
             prefs.SetInt("Coins", 350);
         },
         "Mira", "350"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GuestDevice device(c.stored);
        device.Run([&] {
            ASSERT_TRUE(device.Shown("LoginChoices"));
            device.Click("GuestButton");
            auto* name = device.GuestName();
            ASSERT_TRUE(name && device.Shown("GuestName")) << "the guest is asked for a name";
            EXPECT_EQ(name->text, c.prefilled) << "the last name played under";
            EXPECT_EQ(device.Label("StatusPanel", "Text"), "Play as guest");
            EXPECT_FALSE(device.Shown(kGameModeScreen));

            // Also removes a prefilled "Mira", so both cases press the button with an empty field.
            device.TypeName("");
            device.Click("PlayAsGuest");
            EXPECT_TRUE(device.Shown("GuestName"));
            EXPECT_FALSE(device.Shown(kGameModeScreen));
            EXPECT_EQ(device.Label("GuestName", "Warning"), "Please enter a name to play under");
            // Three spaces are trimmed to an empty name, so they are refused just like no name.
            device.TypeName("   ");
            device.Click("PlayAsGuest");
            EXPECT_FALSE(device.Shown(kGameModeScreen)) << "spaces are no name";

            device.TypeName("Zed");
            // activeSelf reads the warning's own switch, so a hidden parent could not make this
            // pass. The form is still open at this point.
            EXPECT_FALSE(device.engine().Find("GuestName")->FindChild("Warning")->activeSelf()) << "typing clears the message";
            device.Click("PlayAsGuest");
            EXPECT_TRUE(device.Shown(kGameModeScreen));
            EXPECT_FALSE(device.Shown("SecondScreen"));
            // The label shows the total that SignInAsGuest took from the preferences or from the
            // starting wallet.
            EXPECT_EQ(device.Label(kGameModeScreen, "Coins"), c.coins);
            EXPECT_EQ(StaticString::playername, "Zed");
            EXPECT_TRUE(StaticString::user_ID.empty()) << "no account";
            // The room service keeps its own copy of the name, so it is checked apart from
            // StaticString.
            EXPECT_EQ(Network().NickName(), "Zed") << "the name the others see";
            EXPECT_EQ(engine::Engine::Current().prefs().GetString("PlayerName"), "Zed");

            // The guest plays from there: a random match takes the guest to the lobby.
            device.Click(kRandomMatchButton);
            // The match goes through the room service, whose events arrive by the pump as the
            // engine ticks, and a scene change follows; the lobby is not expected at once.
            device.Tick(3.5);
            EXPECT_EQ(engine::Engine::Current().ActiveSceneName(), kMenuScene);
        });
    }
}

// Checks the layout by geometry first, then by clicks: the panel takes the clicks while it is
// open, and Back gives the login choices their clicks again.
TEST(PlayAsGuest, back_returns_to_the_login_choices_and_the_name_panel_covers_them_while_it_shows) {
    GuestDevice device;
    device.Run([&] {
        device.Click("GuestButton");
        ASSERT_TRUE(device.Shown("GuestName"));
        // Every control of the panel stands clear of the others, inside the panel's card.
        auto* panel = device.engine().Find("StatusPanel");
        const auto card = device.PlaceOf(*panel->FindChild("Card"));
        std::vector<std::pair<std::string, engine::Placement>> controls;
        for (const char* name : {"Text", "Name", "PlayAsGuest", "StatusBack", "Caption"}) {
            // Searched at any depth, because the controls need not be direct children of the
            // panel. Each must be active, or its place would say nothing about what the player
            // sees.
            auto* object = Under(*panel, name);
            ASSERT_NE(object, nullptr) << name;
            ASSERT_TRUE(object->activeInHierarchy()) << name;
            controls.emplace_back(name, device.PlaceOf(*object));
        }
        // A placement is a centre and a size, so the edges lie half a size away: centre 10 with
        // width 4 spans 8 to 12. Equal edges still count as inside.
        auto inside = [](const engine::Placement& inner, const engine::Placement& outer) {
            return inner.center.x - inner.size.x / 2 >= outer.center.x - outer.size.x / 2 &&
                   inner.center.x + inner.size.x / 2 <= outer.center.x + outer.size.x / 2 &&
                   inner.center.y - inner.size.y / 2 >= outer.center.y - outer.size.y / 2 &&
                   inner.center.y + inner.size.y / 2 <= outer.center.y + outer.size.y / 2;
        };
        // Two boxes are apart when a gap on one axis separates them. Touching counts as apart:
        // centres 0 and 10 with widths of 10 share the edge at 5 and pass.
        auto apart = [](const engine::Placement& a, const engine::Placement& b) {
            return a.center.x + a.size.x / 2 <= b.center.x - b.size.x / 2 ||
                   b.center.x + b.size.x / 2 <= a.center.x - a.size.x / 2 ||
                   a.center.y + a.size.y / 2 <= b.center.y - b.size.y / 2 ||
                   b.center.y + b.size.y / 2 <= a.center.y - a.size.y / 2;
        };
        for (std::size_t i = 0; i < controls.size(); ++i) {
            EXPECT_TRUE(inside(controls[i].second, card)) << controls[i].first;
            // Starting at i + 1 compares each pair once and no control with itself; five controls
            // make ten pairs.
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                EXPECT_TRUE(apart(controls[i].second, controls[j].second)) << controls[i].first << " and " << controls[j].first;
            }
        }
        // The login choices are covered: a click on one of them reaches nothing.
        device.Click("CreateAccountButton");
        // The button was found and clicked at its own place, so a closed sign-up screen shows that
        // the panel took the click.
        EXPECT_FALSE(device.Shown("SignUpScreen"));

        device.Click("StatusBack");
        EXPECT_FALSE(device.Shown("StatusPanel"));
        EXPECT_TRUE(device.Shown("LoginChoices"));
        device.Click("CreateAccountButton");
        EXPECT_TRUE(device.Shown("SignUpScreen")) << "the choices answer again";
    });
}

// Signing in as a guest sets `signed_in`, and Back on the status panel must not lead to the game
// mode screen on the strength of a sign-in that the logout has ended. The failed Facebook login is
// the way to open that panel again.
TEST(PlayAsGuest, after_logging_out_back_from_a_failed_facebook_login_shows_the_choices_not_the_game_of_the_one_gone) {
    GuestDevice device;
    device.Run([&] {
        device.Click("GuestButton");
        device.TypeName("Zed");
        device.Click("PlayAsGuest");
        ASSERT_TRUE(device.Shown(kGameModeScreen));
        device.Click("ProfileButton");
        device.Click("LogoutButton");
        // The logout happens on the login scene, so it switches screens in place and loads no
        // scene.
        ASSERT_TRUE(device.Shown("LoginChoices"));
        device.Click(kFacebookButton); // no social client on this device: the login fails
        ASSERT_TRUE(device.Shown("StatusPanel"));
        device.Click("StatusBack");
        // Fails if the logout leaves the device counted as signed in.
        EXPECT_FALSE(device.Shown(kGameModeScreen)) << "nobody is signed in";
        EXPECT_TRUE(device.Shown("LoginChoices"));
    });
}

} // namespace
} // namespace wickspin::game
