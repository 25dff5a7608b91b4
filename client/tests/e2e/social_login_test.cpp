// The social login and its operations, from the login choices' button through the real social
// client, the stand-in provider binary and the real backend binary, over real HTTP on loopback.
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/engine/button.h"
#include "client/engine/text.h"
#include "client/game/account/facebook_script.h"
#include "client/game/match/game_scene.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/login_scene.h"
#include "client/game/online/menu_scene.h"
#include "client/game/platform/services.h"
#include "client/net/oauth/url_query.h"
#include "server/api/api_settings.h"
#include "testsupport/client/account_device.h"
#include "testsupport/client/online_fixture.h"
#include "testsupport/client/scripted_http_server.h"
#include "testsupport/server/api_test_support.h"
#include "tools/idp/stand_in_provider.h"

namespace wickspin::app::testing {
namespace {

using game::StaticString;
using nlohmann::json;

// A browser nobody sits at until the test acts on the page it was asked to show.
class WaitingBrowser final : public Browser {
public:
    // Reports success without following the address, so the device goes on waiting for its
    // redirect until the test acts. The mutex lets the test read the list while the device may be
    // adding to it.
    bool Open(const std::string& url) override {
        std::lock_guard lock(mutex_);
        opened_.push_back(url);
        return true;
    }
    // Returns a copy, so the caller can count and index the pages after the lock is released.
    std::vector<std::string> opened() {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> opened_;
};

// Without a "?" find gives npos, and npos + 1 wraps round to 0, so the whole text is then parsed
// as a query.
std::map<std::string, std::string> QueryOf(const std::string& url) { return net::ParseQuery(url.substr(url.find('?') + 1)); }

// The order of the members matters: the backend is started with the provider's address, so `idp`
// has to stand before `api`. Members are destroyed in reverse, so the provider outlives the
// backend that calls it. Each test's device is a local variable and goes before all of them.
struct SocialLogin : ::testing::Test {
    IdpProcess idp;
    ApiProcess api{idp.base_url()};
    WaitingBrowser browser;
    std::unique_ptr<AutomaticConsentBrowser> person; // acts on the pages the device opened
    std::filesystem::path data =
        std::filesystem::temp_directory_path() /
        ("wickspin-social-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::remove_all(data); }
    // The fixture's processes are stopped after TearDown, when the members are destroyed. Letting
    // the person go first means that no page is being acted on while the provider disappears.
    void TearDown() override {
        person.reset();
        std::filesystem::remove_all(data);
    }

    SocialSettings Settings(const std::string& app_id = kStandInAppId) const {
        return {app_id, idp.base_url(), idp.base_url() + "/oauth/access_token", idp.base_url()};
    }
    // An empty `social_signup_url` selects the real backend's; an empty `app_id` is passed on as
    // it is, because one test needs a device with no id. The check is an EXPECT because
    // googletest's ASSERT macros cannot be used in a function that returns a value.
    std::unique_ptr<AccountDevice> Start(const std::string& social_signup_url = {}, const std::string& app_id = kStandInAppId) {
        auto device = std::make_unique<AccountDevice>(
            api.base_url(), data,
            SocialSetup{Settings(app_id), &browser, social_signup_url.empty() ? api.social_signup_url() : social_signup_url});
        EXPECT_TRUE(device->Until([&] { return device->Shown("LoginChoices"); }));
        return device;
    }
    // The device's browser shows a new page: the provider's `path`.
    std::string NextPage(AccountDevice& device, std::size_t count, const std::string& path) {
        // `count` is the number of pages opened since the fixture was built, over all its devices,
        // so a caller that is not on its first page adds to the number it read earlier. With
        // `count` 3 the page returned is at index 2. If no page came, at() throws and the test
        // fails there.
        EXPECT_TRUE(device.Until([&] { return browser.opened().size() >= count; })) << "no page opened";
        const auto url = browser.opened().at(count - 1);
        // rfind with position 0 matches at the start or not at all, which makes it a prefix test.
        // The added "?" keeps a longer path with the same beginning from passing.
        EXPECT_EQ(url.rfind(idp.base_url() + path + "?", 0), 0U) << url;
        return url;
    }
    void Act(const std::string& url, AutomaticConsentBrowser::Choice choice = AutomaticConsentBrowser::Choice::Agree) {
        // The new person replaces the one before, so one at a time acts on the pages. It is kept
        // in the fixture rather than in a local variable because the test goes on waiting after
        // this returns.
        person = std::make_unique<AutomaticConsentBrowser>(choice);
        person->Open(url);
    }
    // Fetches the provider's records afresh on each call, so Recorded can be polled inside Until
    // while the provider is still at work.
    json Records() { return api::testing::http_get(idp.port(), "/_stand-in/records").json(); }
    bool Recorded(const std::string& kind) {
        for (const auto& entry : Records()) {
            if (entry["kind"] == kind) return true;
        }
        return false;
    }
    // Returns the first entry of the kind, or a null value when there is none. Callers wait for
    // Recorded first, so that the fields they compare are there.
    json Record(const std::string& kind) {
        for (const auto& entry : Records()) {
            if (entry["kind"] == kind) return entry;
        }
        return {};
    }
    // Keeps the order of the log and drops the other levels, so a test can follow the steps of the
    // login without warnings or errors in between.
    static std::vector<std::string> InfoLines(AccountDevice& device) {
        std::vector<std::string> lines;
        for (const auto& line : device.engine().log().lines()) {
            if (line.level == engine::Log::Level::Info) lines.push_back(line.text);
        }
        return lines;
    }
    // Logs in as the stand-in's first user, Anna, through the button and the provider's page.
    void LogIn(AccountDevice& device) {
        // The pages are counted before the press, so the helper also works on a second device,
        // when the shared browser already holds the first one's page.
        const auto pages = browser.opened().size();
        device.Press("LoginChoices", game::kFacebookButton);
        Act(NextPage(device, pages + 1, "/dialog/oauth"));
        ASSERT_TRUE(device.Until([&] { return device.Shown("GameModeScreen"); }));
        // The game mode screen opens before the backend has answered the social sign-up, so its
        // appearance is not enough; the user id is what shows that the answer came. A failed
        // ASSERT here leaves the helper, not the test that called it.
        ASSERT_TRUE(device.Until([&] { return !StaticString::user_ID.empty(); }));
    }
};

TEST_F(SocialLogin, the_button_logs_in_in_the_browser_names_the_player_opens_the_game_mode_screen_and_signs_up_once) {
    auto device = Start();
    device->Press("LoginChoices", game::kFacebookButton);
    const auto url = NextPage(*device, 1, "/dialog/oauth");
    device->Run([&] {
        EXPECT_FALSE(device->Shown("LoginChoices")) << "the button hid the login choices";
        EXPECT_EQ(device->engine().timeScale(), 0) << "the game stands still while the browser covers it";
    });
    // The login uses the authorization code flow with PKCE. An S256 challenge is a SHA-256 digest
    // of 32 bytes in base64url without padding: 256 bits at 6 bits a character make 43 characters.
    // The redirect goes to loopback, and its port is left unchecked.
    const auto query = QueryOf(url);
    EXPECT_EQ(query.at("client_id"), kStandInAppId);
    EXPECT_EQ(query.at("scope"), "public_profile,email,user_friends");
    EXPECT_EQ(query.at("response_type"), "code");
    EXPECT_EQ(query.at("code_challenge_method"), "S256");
    EXPECT_EQ(query.at("code_challenge").size(), 43U);
    EXPECT_EQ(query.at("redirect_uri").rfind("http://127.0.0.1:", 0), 0U);
    EXPECT_GE(query.at("state").size(), 16U);

    // Up to here nobody has answered the page, which is what made the stopped clock and the hidden
    // choices observable. From now on the login can finish.
    Act(url);
    ASSERT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); }));
    device->Run([&] {
        EXPECT_EQ(device->engine().timeScale(), 1) << "the game runs again once the browser came back";
        EXPECT_TRUE(StaticString::user_ID.empty()) << "the screen opens before the social sign-up has answered";
        EXPECT_EQ(StaticString::playername, "Anna");
        EXPECT_EQ(game::FacebookScript::instance->myPlayerName, "Anna");
        EXPECT_EQ(device->engine().prefs().GetString("PlayerName"), "Anna");
        EXPECT_EQ(device->engine().prefs().GetString("LoggedType"), "Fb");
        EXPECT_EQ(game::Network().NickName(), "Anna");
        EXPECT_EQ(device->credentials().Get("Email"), "") << "the social path remembers no e-mail";
    });
    ASSERT_TRUE(device->Until([&] { return !StaticString::user_ID.empty(); }));
    // Kept outside the device, so that it can be compared with the id the second device is given
    // after the restart.
    std::string first_id;
    device->Run([&] {
        first_id = StaticString::user_ID;
        EXPECT_EQ(StaticString::socialMediaID, "10001");
        EXPECT_EQ(StaticString::totalCoins, 1000) << "the wallet comes with the social sign-up";
        EXPECT_EQ(device->Text("GameModeScreen", "Coins"), "1000");
        EXPECT_EQ(device->engine().prefs().GetInt("Coins"), 1000);
        const auto lines = InfoLines(*device);
        const std::vector<std::string> in_order{"Fb is not logged in", "Fb login", "Logged in",    "Hi there Anna", "10001",
                                                "public_profile",      "email",    "user_friends", "status1"};
        // Each search starts where the last one ended, so other lines may lie between the expected
        // ones but the order must hold. After a miss `at` is the end, so every later text is
        // reported as missing too; the first report is the one to read.
        auto at = lines.begin();
        for (const auto& expected : in_order) {
            at = std::find(at, lines.end(), expected);
            EXPECT_NE(at, lines.end()) << "missing or out of order: " << expected;
        }
    });

    // The same person on a fresh start: the same account, found again, not a second one.
    device.reset();
    // The old device is destroyed before this line because the assignment would first build the
    // new one and then drop the old, leaving two devices on one data directory. Start also checks
    // that the login choices show, so the restart did not sign in by itself.
    device = Start();
    LogIn(*device);
    device->Run([&] { EXPECT_EQ(StaticString::user_ID, first_id); });

    // Nothing secret reached the backend's log.
    std::ifstream log(api.log());
    const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text.find(idp::kDemoAppSecret), std::string::npos);
    // The token's value differs from run to run, so the search is for the field name that would
    // stand before it in an address or a form. The application secret is a fixed text and is
    // looked for directly.
    EXPECT_EQ(text.find("access_token="), std::string::npos);
}

// The social login is remembered nowhere on the device; back from a match, the player is still the
// one it signed in, and goes on at the game mode screen, not the login choices.
TEST_F(SocialLogin, a_social_player_is_still_signed_in_after_a_match) {
    auto device = Start();
    LogIn(*device);
    // Gives false, without failing the test, when the object is missing, has no button or cannot
    // be pressed just now. That makes it fit for repeated calls while waiting.
    auto press = [&](const char* name) {
        auto* object = device->Find(name);
        auto* button = object ? object->GetComponent<engine::Button>() : nullptr;
        return button && button->interactable && button->Press();
    };
    // The line may already have been logged on the way to the login, so the count is taken before
    // the match and compared afterwards rather than expected to be zero.
    const auto not_signed_in = device->Run([&] { return device->engine().log().Count("Not Signed In"); });
    device->Run([&] { EXPECT_TRUE(press(game::kRandomMatchButton)); });
    ASSERT_TRUE(device->Until([&] { return device->Shown(game::kPlayComputerButton); }, 60)) << "the computer's offer";
    device->Run([&] { EXPECT_TRUE(press(game::kPlayComputerButton)); });
    ASSERT_TRUE(device->Until(
        [&] {
            // Spins on every poll in which the wheel can be pressed and ignores the result, since
            // in between the button may not be available. The player's turns are played this way
            // until the button for leaving appears.
            press(game::kSpinButtonName);
            return device->Shown("LeaveMatch");
        },
        300))
        << "the match was decided";
    device->Run([&] { EXPECT_TRUE(press("LeaveMatch")); });
    // Waits for either screen, so that landing on the wrong one is reported by the checks below
    // instead of by a timeout.
    ASSERT_TRUE(device->Until([&] { return device->Shown(game::kGameModeScreen) || device->Shown("LoginChoices"); }, 30));
    device->Run([&] {
        EXPECT_TRUE(device->Shown(game::kGameModeScreen));
        EXPECT_FALSE(device->Shown("LoginChoices")) << "no new login asked for";
        EXPECT_EQ(device->engine().log().Count("Not Signed In"), not_signed_in);
    });
}

TEST_F(SocialLogin, the_social_sign_up_form_is_exactly_name_type_soacial_id_and_beside_them_the_token) {
    // The handler writes to these two by reference, so they are declared before the server and
    // outlive it. The mutex is there because the handler and the test may run on different
    // threads.
    std::mutex mutex;
    std::vector<std::string> bodies;
    testsupport::ScriptedServer backend([&](const testsupport::ScriptedServer::Seen& seen) {
        std::lock_guard lock(mutex);
        bodies.push_back(seen.body);
        // An answer without "data": the two ids read as empty.
        return std::pair<unsigned, std::string>{200, R"({"Status":"1","Message":"ok"})"};
    });
    // The sign-up address alone leads to the scripted server; the device's other requests still go
    // to the real backend.
    auto device = Start(backend.url("/spinwicket/api/signup_api.php"));
    // The ids start with a value that is not empty. Without it, finding them empty at the end
    // would not show that the answer had overwritten them.
    device->Run([] {
        StaticString::user_ID = "stale";
        StaticString::socialMediaID = "stale";
    });
    device->Press("LoginChoices", game::kFacebookButton);
    Act(NextPage(*device, 1, "/dialog/oauth"));
    // The instance may not exist yet, so it is tested before its counter. The ids change when the
    // answer is handled, not when the form is sent, so the counter is what has to be waited for.
    ASSERT_TRUE(
        device->Until([&] { return game::FacebookScript::instance && game::FacebookScript::instance->signupsAnswered > 0; }));
    std::lock_guard lock(mutex);
    ASSERT_EQ(bodies.size(), 1U);
    // Read as a list of pairs rather than as a map, so that the order of the fields and a field
    // sent twice would both show. The fifth field of any kind fails the count of four.
    const auto fields = net::ParseQueryFields(bodies[0]);
    ASSERT_EQ(fields.size(), 4U) << bodies[0];
    EXPECT_EQ(fields[0], (std::pair<std::string, std::string>{"name", "Anna"}));
    EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"type", "SOCIAL"}));
    EXPECT_EQ(fields[2], (std::pair<std::string, std::string>{"soacial_id", "10001"}));
    EXPECT_EQ(fields[3].first, "access_token");
    device->Run([&] {
        // The token is new on each run, so it is compared with the one the social client holds
        // now.
        EXPECT_EQ(fields[3].second, game::CurrentServices().social->CurrentToken().token);
        EXPECT_EQ(StaticString::user_ID, "");
        EXPECT_EQ(StaticString::socialMediaID, "");
    });
}

TEST_F(SocialLogin, a_login_that_does_not_finish_shows_the_login_choices_again_with_a_word_and_signs_up_nobody) {
    // `act` stands for what happens in the browser, given the address of the login page. `logged`
    // tells the cases apart where the player is shown the same words, as in the last two.
    struct Case {
        const char* what;
        std::function<void(SocialLogin&, const std::string& url)> act;
        const char* logged;
        const char* shown;
    };
    const std::vector<Case> cases{
        {"cancelled on the provider's page",
         [](SocialLogin& test, const std::string& url) { test.Act(url, AutomaticConsentBrowser::Choice::Refuse); }, "Logged out",
         "Facebook login was cancelled."},
        {"a redirect with a state the game did not send",
         [](SocialLogin& test, const std::string& url) {
             // Calls the game's own redirect address as if the provider had sent the browser
             // there. The code can be anything, because the wrong state ends the login before the
             // code is used.
             const auto query = QueryOf(url);
             test.Act(net::WithQuery(query.at("redirect_uri"), {{"code", "x"}, {"state", "forged"}}));
         },
         "the login came back with a state it did not ask for; it was not accepted", "Facebook login failed. Please try again."},
        {"a code the provider never issued",
         [](SocialLogin& test, const std::string& url) {
             // Here the state is the one the game sent, so the redirect is accepted and the code
             // goes on to the provider, which refuses it. The failure thus comes one step later
             // than with the forged state.
             const auto query = QueryOf(url);
             test.Act(net::WithQuery(query.at("redirect_uri"), {{"code", "made-up"}, {"state", query.at("state")}}));
         },
         "the provider gave no access token: Invalid verification code format.", "Facebook login failed. Please try again."},
    };
    auto device = Start();
    // One device goes through all the cases, so the number of pages keeps growing: the second case
    // waits for page 2. This also shows that a failed login leaves the button usable.
    std::size_t pages = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device->Press("LoginChoices", game::kFacebookButton);
        c.act(*this, NextPage(*device, ++pages, "/dialog/oauth"));
        ASSERT_TRUE(device->Until([&] { return device->Shown("LoginChoices"); }));
        device->Run([&] {
            EXPECT_TRUE(device->engine().log().Contains(c.logged, engine::Log::Level::Info));
            EXPECT_EQ(device->Text("SecondScreen", "StatusPanel"), c.shown);
            EXPECT_FALSE(device->Shown("GameModeScreen"));
            EXPECT_EQ(device->engine().timeScale(), 1);
            // The counter is still zero after each case, so no sign-up was answered for any of
            // these logins.
            EXPECT_EQ(game::FacebookScript::instance->signupsAnswered, 0);
            EXPECT_FALSE(game::CurrentServices().social->IsLoggedIn());
        });
        person.reset();
    }
    // With "FB" in capitals this is a different line from the "Fb is not logged in" that the
    // successful login expects. Both spellings are part of what is checked, so neither can be
    // tidied alone.
    device->Run([&] { EXPECT_TRUE(device->engine().log().Contains("FB is not logged in", engine::Log::Level::Info)); });
}

// The provider said yes but the backend did not take the login (a token it could not verify, its
// provider unreachable, the backend itself failing): the player is signed in to nothing and is
// back at the login choices, as after every other failed login.
TEST_F(SocialLogin, a_social_sign_up_the_backend_refuses_ends_at_the_login_choices) {
    // The path picks the failure: an address with "error500" in it gets a bare 500, any other a
    // 200 whose Status "0" means refused. The client has to look at the status field as well as at
    // the HTTP code.
    testsupport::ScriptedServer refusing([](const testsupport::ScriptedServer::Seen& seen) {
        if (seen.target.find("error500") != std::string::npos) return std::pair<unsigned, std::string>{500, "{}"};
        return std::pair<unsigned, std::string>{200,
                                                R"({"Status":"0","Message":"The access token could not be verified","data":{}})"};
    });
    ApiProcess no_provider("http://127.0.0.1:1"); // a backend whose provider is down
    struct Case {
        const char* what;
        std::string signup_url;
    };
    const std::vector<Case> cases{
        {"refused", refusing.url("/spinwicket/api/signup_api.php")},
        {"the backend failing", refusing.url("/error500/spinwicket/api/signup_api.php")},
        {"the provider down", no_provider.social_signup_url()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The sign-up address is fixed when a device is built, so each case needs its own. The
        // browser is shared by all of them, which is why the pages are counted again just before
        // the press.
        auto device = Start(c.signup_url);
        const auto pages = browser.opened().size();
        device->Press("LoginChoices", game::kFacebookButton);
        Act(NextPage(*device, pages + 1, "/dialog/oauth"));
        // Both conditions are needed: the counter shows that the login got as far as the backend's
        // answer, and the screen shows that the answer was then acted upon.
        ASSERT_TRUE(device->Until([&] {
            return game::FacebookScript::instance && game::FacebookScript::instance->signupsAnswered > 0 &&
                   device->Shown("LoginChoices");
        }));
        device->Run([&] {
            EXPECT_EQ(device->Text("SecondScreen", "StatusPanel"), "Facebook login failed. Please try again.");
            EXPECT_FALSE(device->Shown("GameModeScreen")) << "no game mode screen with 0 coins and a guest's gift";
            EXPECT_FALSE(game::CurrentServices().account_session);
            EXPECT_TRUE(StaticString::user_ID.empty());
        });
        person.reset();
    }
}

TEST_F(SocialLogin, on_a_machine_whose_browser_cannot_show_the_page_the_login_and_the_dialogs_give_the_game_back_at_once) {
    // The command `false` does nothing and exits with a failure, so opening a page fails in the
    // same way on every machine, with or without a browser installed.
    SystemBrowser no_browser({"false"}); // fails as xdg-open does where no browser is installed
    // Built directly because Start hands over the waiting browser, whose Open reports success.
    // `no_browser` is declared first, since the device keeps a pointer to it.
    auto device =
        std::make_unique<AccountDevice>(api.base_url(), data, SocialSetup{Settings(), &no_browser, api.social_signup_url()});
    ASSERT_TRUE(device->Until([&] { return device->Shown("LoginChoices"); }));

    device->Press("LoginChoices", game::kFacebookButton);
    ASSERT_TRUE(device->Until(
        [&] { return device->Text("SecondScreen", "StatusPanel") == "No browser could show the Facebook login page."; }, 600));
    device->Run([&] {
        EXPECT_TRUE(device->Shown("LoginChoices"));
        EXPECT_TRUE(device->engine().log().Contains("the browser could not show the page", engine::Log::Level::Info));
        // No flow may stay open: with no page on show, nobody could send the redirect that would
        // end it and start the clock again.
        EXPECT_EQ(device->social()->open_flows(), 0U);
        EXPECT_EQ(device->engine().timeScale(), 1) << "the game runs on rather than wait for a page nobody sees";
    });

    struct Dialog {
        std::string name;
        // A pointer to the method that opens the dialog, so that both dialogs go through the same
        // checks. Neither needs a finished login to get as far as the browser, for the one above
        // has just failed.
        void (game::FacebookScript::*open)();
    };
    for (const auto& each : {Dialog{"share", &game::FacebookScript::FacebookShare},
                             Dialog{"game request", &game::FacebookScript::FacebookGameRequest}}) {
        const std::string& dialog = each.name;
        SCOPED_TRACE(dialog);
        device->Run([open = each.open] { (game::FacebookScript::instance.get()->*open)(); });
        // The name is part of the expected line: for "share" it begins "the share dialog could not
        // open". A dialog's failure is logged as an error, while the login's was logged as
        // information.
        ASSERT_TRUE(device->Until(
            [&] {
                return device->engine().log().Contains(
                    "the " + dialog + " dialog could not open: the browser could not show the page", engine::Log::Level::Error);
            },
            600));
        device->Run([&] {
            EXPECT_EQ(device->social()->open_flows(), 0U);
            EXPECT_EQ(device->engine().timeScale(), 1);
        });
    }
    EXPECT_FALSE(Recorded("share"));
}

TEST_F(SocialLogin, an_application_the_provider_does_not_know_or_none_at_all_ends_at_the_login_choices) {
    // The empty braces keep the real backend's sign-up address; the empty second argument is the
    // missing application id. The login ends before a page is opened, which the empty list of
    // pages confirms.
    auto device = Start({}, "");
    device->Press("LoginChoices", game::kFacebookButton);
    ASSERT_TRUE(device->Until([&] { return device->Shown("LoginChoices"); }));
    device->Run([&] {
        EXPECT_TRUE(device->engine().log().Contains("Facebook login is not set up: no application id in the settings",
                                                    engine::Log::Level::Info));
        EXPECT_EQ(device->Text("SecondScreen", "StatusPanel"), "Facebook login is not set up on this device.");
        EXPECT_TRUE(browser.opened().empty());
    });
    device.reset();

    // An id that is present but unknown gets further: the page opens, and the refusal comes from
    // the provider. The player therefore reads the general failure text rather than the one about
    // the setup.
    device = Start({}, "someone-else");
    device->Press("LoginChoices", game::kFacebookButton);
    Act(NextPage(*device, 1, "/dialog/oauth"));
    ASSERT_TRUE(device->Until([&] { return device->Shown("LoginChoices"); }));
    device->Run([&] {
        EXPECT_EQ(device->Text("SecondScreen", "StatusPanel"), "Facebook login failed. Please try again.");
        EXPECT_EQ(device->engine().timeScale(), 1);
    });
}

TEST_F(SocialLogin, share_game_request_and_friends_reach_the_provider_with_the_games_texts) {
    auto device = Start();
    LogIn(*device);
    // Counted after the login, whose page is already in the list. The share, the game request and
    // the cancelled share below are then pages + 1, + 2 and + 3, so another dialog put between
    // them shifts the numbers.
    const auto pages = browser.opened().size();

    device->Press("GameModeScreen", game::kShareButton);
    const auto share = NextPage(*device, pages + 1, "/dialog/feed");
    device->Run([&] { EXPECT_EQ(device->engine().timeScale(), 0); });
    Act(share);
    // Two waits, because the provider writes its record before the device has learned of the
    // result. The clock may be checked once the flow is closed; right after the record it could
    // still stand at 0.
    ASSERT_TRUE(device->Until([&] { return Recorded("share"); }));
    ASSERT_TRUE(device->Until([&] { return device->social()->open_flows() == 0; }));
    device->Run([&] { EXPECT_EQ(device->engine().timeScale(), 1); });
    const auto shared = Record("share");
    EXPECT_EQ(shared["app_id"], kStandInAppId);
    EXPECT_EQ(shared["link"], "https://wickspin.example/");
    EXPECT_EQ(shared["name"], "Check it out!");
    EXPECT_EQ(shared["description"], "Good programming tutorials lol!");
    EXPECT_EQ(shared["picture"], "https://wickspin.example/share.png");

    device->Press("GameModeScreen", game::kGameRequestButton);
    const auto request = NextPage(*device, pages + 2, "/dialog/apprequests");
    device->Run([&] { EXPECT_EQ(device->engine().timeScale(), 0); });
    // The request follows the same path as the share: the clock stops, the person agrees, the
    // provider records it, the flow closes and the clock runs again.
    Act(request);
    ASSERT_TRUE(device->Until([&] { return Recorded("apprequest"); }));
    ASSERT_TRUE(device->Until([&] { return device->social()->open_flows() == 0; }));
    device->Run([&] { EXPECT_EQ(device->engine().timeScale(), 1); });
    const auto invited = Record("apprequest");
    EXPECT_EQ(invited["message"], "Hey! Come and play this awesome game!");
    EXPECT_EQ(invited["title"], "Wickspin");
    EXPECT_EQ(invited["data"], "");
    EXPECT_TRUE(invited["to"].empty()) << "no recipients chosen for the player";

    // Called on the script directly rather than through a button. The list is fetched without a
    // page, so there is no person to act and no stopped clock to check.
    device->Run([] { game::FacebookScript::instance->GetFriendsPlayingThisGame(); });
    ASSERT_TRUE(device->Until([&] { return Recorded("friends"); }));
    // The provider knows the player by 10001, the same id that the social sign-up sends to the
    // backend for Anna.
    EXPECT_EQ(Record("friends")["user_id"], "10001");
    EXPECT_EQ(Record("friends")["count"], 2);

    // A cancelled dialog records nothing and gives the game back.
    device->Press("GameModeScreen", game::kShareButton);
    Act(NextPage(*device, pages + 3, "/dialog/feed"), AutomaticConsentBrowser::Choice::Refuse);
    ASSERT_TRUE(device->Until([&] { return device->social()->open_flows() == 0; }));
    device->Run([&] { EXPECT_EQ(device->engine().timeScale(), 1); });
    // The agreed share from above is still on record, so Recorded would be true either way.
    // Counting gives 1 if the cancelled dialog left nothing, and 2 if it was recorded.
    int shares = 0;
    for (const auto& entry : Records()) shares += entry["kind"] == "share" ? 1 : 0;
    EXPECT_EQ(shares, 1);

    // Logged out of the network, the friends list is not asked for.
    device->Run([] {
        // The client must count as logged out as soon as this call returns, with no wait in
        // between, because the invitation that follows depends on it.
        game::FacebookScript::instance->FacebookLogOut();
        EXPECT_FALSE(game::CurrentServices().social->IsLoggedIn());
        game::FacebookScript::instance->FacebookInvite();
    });
}

} // namespace
} // namespace wickspin::app::testing
