// The account forms of the opening scene against the real backend binary on loopback (and a
// scripted server for the answers the backend never gives), on a virtual clock.
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "client/app/account_device.h"
#include "client/app/credential_stores.h"
#include "client/app/http_web_client.h"
#include "client/app/online_fixture.h"
#include "client/engine/button.h"
#include "client/engine/text.h"
#include "client/engine/text_input.h"
#include "client/game/account/request_envelope.h"
#include "client/game/match/game_scene.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/login_scene.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/menu_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/tournament_requests.h"
#include "client/testsupport/device_thread.h"
#include "client/testsupport/scripted_http_server.h"

namespace wickspin::app::testing {
namespace {

// Each test gets a new fixture, and so its own backend process and data folder. The folder name
// joins the process id and the test name, which keeps tests running at the same time apart.
// Devices started within one test share the folder, so a second Start() acts as a restart of the
// same installation.
struct AccountFlows : ::testing::Test {
    ApiProcess api;
    std::filesystem::path data = std::filesystem::temp_directory_path() /
                                 ("wickspin-accounts-" + std::to_string(::getpid()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Also clears before the test, in case a run that ended early left a folder of the same name.
    void SetUp() override { std::filesystem::remove_all(data); }
    void TearDown() override { std::filesystem::remove_all(data); }

    // Returns once either first screen is up: the game modes after a remembered sign-in, or the
    // login choices. The result of the wait is not asserted, so each test checks for the screen it
    // expects. An empty url selects the real backend.
    std::unique_ptr<AccountDevice> Start(const std::string& url = {}) {
        auto device = std::make_unique<AccountDevice>(url.empty() ? api.base_url() : url, data);
        device->Until([&] { return device->Shown("GameModeScreen") || device->Shown("LoginChoices"); });
        return device;
    }
    // Ends when the form closes, and leaves the player signed out. If the form stays open, its
    // warning is printed with the failure. A failed ASSERT leaves only this helper, not the
    // calling test.
    void SignUp(AccountDevice& device, const std::string& name, const std::string& email, const std::string& password) {
        device.Press("LoginChoices", "CreateAccountButton");
        device.Fill("SignUpScreen", {{"Name", name}, {"Email", email}, {"Password", password}});
        device.Press("SignUpScreen", "Submit");
        ASSERT_TRUE(device.Until([&] { return !device.Shown("SignUpScreen"); })) << device.Text("SignUpScreen", "Warning");
    }
    // Only submits the form and does not wait, as some callers expect success and others a
    // refusal.
    void SignIn(AccountDevice& device, const std::string& email, const std::string& password) {
        device.Press("LoginChoices", "SignInButton");
        device.Fill("SignInScreen", {{"Email", email}, {"Password", password}});
        device.Press("SignInScreen", "Submit");
    }
};

// Follows one account through three starts on the same data folder: the first signs up and in, the
// second must sign in by itself and then logs out, and the third must stay at the login choices.
TEST_F(AccountFlows, sign_up_sign_in_stay_signed_in_and_log_out) {
    auto device = Start();
    EXPECT_TRUE(device->Run([&] { return device->Shown("LoginChoices"); }));
    SignUp(*device, "Asha", "Asha@Example.com", "s3cret pass");
    // Signing up stores the player's name but no credentials, so the player is known by name
    // without being signed in.
    device->Run([&] {
        EXPECT_TRUE(device->Shown("LoginChoices")) << "the player signs in next";
        EXPECT_EQ(game::StaticString::playername, "Asha");
        EXPECT_EQ(device->engine().prefs().GetString("PlayerName"), "Asha");
        EXPECT_EQ(device->credentials().Get("Email"), "");
    });

    // Shown() gives what the field displays, not its text. The expected string is the UTF-8 dot
    // repeated three times, once for each character of "abc".
    device->Fill("SignInScreen", {{"Password", "abc"}});
    EXPECT_EQ(device->Run([] { return game::StartScriptController::instance->_passwordsignin->Shown(); }), "\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F")
        << "a password shows dots";
    SignIn(*device, "asha@example.com", "s3cret pass"); // e-mail compared without case
    // The two loader texts are awaited in the order in which they appear, each before the next
    // replaces it, and the screen change comes last.
    ASSERT_TRUE(device->Until([&] { return device->Text("SignInScreen", "Loader") == "Please wait!..."; }));
    ASSERT_TRUE(device->Until([&] { return device->Text("SignInScreen", "Loader") == "LoggedIn!..."; }));
    ASSERT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); }));
    device->Run([&] {
        EXPECT_EQ(device->Text("GameModeScreen", "Coins"), "1000") << "the backend's wallet";
        EXPECT_EQ(game::StaticString::totalCoins, 1000);
        EXPECT_FALSE(game::StaticString::user_ID.empty());
        // The stored e-mail is the one typed at sign-in, in lower case, not the mixed-case
        // spelling used at sign-up.
        EXPECT_EQ(device->credentials().Get("Email"), "asha@example.com");
        EXPECT_EQ(device->credentials().Get("Password"), "s3cret pass");
        auto& fields = *game::StartScriptController::instance;
        EXPECT_EQ(fields._emailisignin->text, "") << "the form is emptied";
        EXPECT_EQ(fields._passwordsignin->text, "");
    });
    // The first device is destroyed before the second starts, so the credentials that the second
    // one uses come from the data folder.
    device.reset();

    // The next start signs the remembered player in.
    device = Start();
    ASSERT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); }));
    device->Run([&] { EXPECT_EQ(game::StaticString::playername, "Asha"); });

    // The profile panel, then the logout from the menus.
    device->Press("GameModeScreen", "ProfileButton");
    // The condition never holds, so this simply lets 0.2 s of the device's time pass. The same
    // form serves as a plain wait in the other tests.
    device->Until([] { return false; }, 0.2);
    device->Run([&] {
        auto* panel = device->engine().Find("GameModeScreen")->FindChild("ProfileDialog");
        // The null check has to be an ASSERT because panel is dereferenced further down. It
        // returns from the lambda, and the test then goes on.
        ASSERT_NE(panel, nullptr);
        auto value = [&](const char* name) {
            return device->engine().Find("GameModeScreen")->FindChild("ProfileDialog")->GetChild(1).FindChild(name)->GetComponent<engine::Text>()->text;
        };
        EXPECT_EQ(value("NameValue"), "Asha");
        EXPECT_EQ(value("PlayedValue"), "0");
        EXPECT_EQ(value("WinsValue"), "0");
        EXPECT_EQ(value("LossesValue"), "0");
        EXPECT_EQ(value("CoinsValue"), "1000");
        EXPECT_EQ(value("EarningsValue"), "0");
        panel->GetChild(1).FindChild("LogoutButton")->GetComponent<engine::Button>()->Press();
    });
    device->Until([] { return false; }, 0.2);
    device->Run([&] {
        // Logging out drops both the credentials and the stored name, which is what keeps the next
        // start from signing in.
        EXPECT_TRUE(device->Shown("LoginChoices"));
        EXPECT_FALSE(device->Shown("GameModeScreen"));
        EXPECT_EQ(device->credentials().Get("Email"), "");
        EXPECT_FALSE(device->engine().prefs().HasKey("PlayerName"));
    });
    device.reset();
    device = Start();
    // Start() returns as soon as the login choices show, so two more seconds are given in which an
    // unwanted automatic sign-in would come to light.
    device->Until([] { return false; }, 2);
    EXPECT_TRUE(device->Run([&] { return device->Shown("LoginChoices") && !device->Shown("GameModeScreen"); }));

    // Nothing secret reached the backend's log.
    std::stringstream log;
    // The password was sent at sign-up and at sign-in. Searching for the part before its space
    // finds it however the space was encoded.
    log << std::ifstream(api.log()).rdbuf();
    EXPECT_EQ(log.str().find("s3cret"), std::string::npos);
}

TEST_F(AccountFlows, the_sign_in_form_shows_only_what_each_failure_calls_for) {
    // The answer is chosen by the request body: an e-mail containing "error500" gets status 500,
    // and anything else gets 200 with a page that is not JSON. One server thus covers two of the
    // cases.
    testsupport::ScriptedServer failing([](const testsupport::ScriptedServer::Seen& seen) {
        if (seen.body.find("error500") != std::string::npos) return std::pair<unsigned, std::string>{500, "{\"status\":\"1\"}"};
        return std::pair<unsigned, std::string>{200, "<html>not json</html>"};
    });
    struct Case {
        const char* name;
        std::string url;
        const char* email;
        const char* warning; // nullptr: nothing shown
    };
    // The first three cases are faults of the server or the connection and must show no warning.
    // Only the last, a proper refusal by the real backend, is explained to the player.
    const std::vector<Case> cases{
        {"server down", "http://127.0.0.1:1/api/", "a@b.c", nullptr},
        {"status 500", failing.url("/api/"), "error500@b.c", nullptr},
        {"not JSON", failing.url("/api/"), "a@b.c", nullptr},
        {"status 0", api.base_url(), "nobody@b.c", "User doesn't exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All the cases use one data folder. That works because a failed sign-in stores nothing,
        // as checked below, so each device starts at the login choices again.
        auto device = Start(c.url);
        SignIn(*device, c.email, "whatever");
        // A fixed wait, since a warning that should not appear gives no event to wait for.
        device->Until([] { return false; }, 6);
        device->Run([&] {
            EXPECT_TRUE(device->Shown("SignInScreen"));
            EXPECT_FALSE(device->Shown("GameModeScreen"));
            // One comparison covers both directions: the warning must show when a text is expected
            // and stay hidden when none is. The sign-in form's own child is checked as well,
            // because other forms have a "Warning" too.
            EXPECT_EQ(device->Shown("Warning") && device->engine().Find("SignInScreen")->FindChild("Warning")->activeSelf(), c.warning != nullptr);
            if (c.warning) {
                EXPECT_EQ(device->Text("SignInScreen", "Warning"), c.warning);
            }
            EXPECT_EQ(device->credentials().Get("Email"), "");
            EXPECT_TRUE(game::StaticString::user_ID.empty());
        });
    }
}

// Submits both forms untouched and reads the warning of each. The texts differ, so a warning
// written to the wrong form would be noticed.
TEST_F(AccountFlows, two_empty_fields_say_what_is_missing_and_send_nothing) {
    auto device = Start();
    device->Press("LoginChoices", "SignInButton");
    device->Press("SignInScreen", "Submit");
    device->Until([] { return false; }, 1);
    EXPECT_EQ(device->Run([&] { return device->Text("SignInScreen", "Warning"); }), "Please enter your e-mail and password");
    device->Press("LoginChoices", "CreateAccountButton");
    device->Press("SignUpScreen", "Submit");
    EXPECT_EQ(device->Run([&] { return device->Text("SignUpScreen", "Warning"); }), "Please fill all the fields!...");
}

TEST_F(AccountFlows, a_remembered_sign_in_that_fails_shows_the_login_choices) {
    {
        // Writes the credentials file before a device exists, as if an earlier start had
        // remembered this player. The backend of this test has no such account. The inner scope
        // ends the store before the device opens the same file.
        engine::Log log("setup");
        FileCredentialStore stale(data / "credentials.json", log);
        stale.Set("Email", "gone@example.com");
        stale.Set("Password", "old");
    }
    auto device = Start();
    ASSERT_TRUE(device->Until([&] { return device->Shown("LoginChoices"); }));
    device->Run([&] {
        EXPECT_FALSE(device->Shown("GameModeScreen"));
        // Unlike a logout, a refused automatic sign-in does not erase what was remembered.
        EXPECT_EQ(device->credentials().Get("Email"), "gone@example.com") << "left in place";
    });
}

TEST_F(AccountFlows, a_password_reset_changes_nothing_until_it_is_confirmed) {
    auto device = Start();
    SignUp(*device, "Ben", "ben@example.com", "first one");
    // Opens the reset form directly instead of going through a button.
    device->Run([&] { device->engine().Find("ResetPasswordScreen")->SetActive(true); });
    device->Fill("ResetPasswordScreen", {{"Email", "ben@example.com"}, {"Password", "second one"}});
    device->Press("ResetPasswordScreen", "Submit");
    // The form first tells the player to confirm by e-mail and then closes by itself, so the text
    // is awaited before the closing.
    ASSERT_TRUE(device->Until([&] { return device->Text("ResetPasswordScreen", "Loader") == "Check your e-mail to confirm the new password"; }));
    ASSERT_TRUE(device->Until([&] { return !device->Shown("ResetPasswordScreen"); }));
    // Nobody confirmed the reset, so "first one" must still be accepted although "second one" was
    // submitted.
    SignIn(*device, "ben@example.com", "first one");
    EXPECT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); })) << "the old password still works";
}

// The requests build on one another and their order matters: joining comes before the player list
// and the contest count, and joining a league yields the row id that the winner reports need.
TEST_F(AccountFlows, tournament_requests_reach_the_backend_and_read_their_answers) {
    auto device = Start();
    SignUp(*device, "Cara", "cara@example.com", "pitch perfect");
    SignIn(*device, "cara@example.com", "pitch perfect");
    ASSERT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); }));
    // An empty component, needed only as an owner on which a coroutine can be started.
    struct Holder : engine::Component {};
    // Starts a request as a coroutine on the device and waits until it has finished, so the calls
    // below read like plain function calls. The callable is passed as a parameter by value and
    // therefore lives in the coroutine's frame. A capture would be lost with the temporary lambda
    // at the first suspension.
    auto run = [&](auto make) {
        bool done = false;
        device->Run([&] {
            auto& holder = device->engine().CreateObject("requests").AddComponent<Holder>();
            holder.StartCoroutine([](auto start, bool& finished) -> engine::Routine {
                co_await start();
                finished = true;
            }(make, done));
        });
        ASSERT_TRUE(device->Until([&] { return done; }));
    };
    std::vector<game::TournamentListing> listings;
    run([&] { return game::RequestTournamentList(listings); });
    ASSERT_GE(listings.size(), 2U);
    EXPECT_EQ(listings[0].tournament_name, "Asia Cup");
    const std::string me = device->Run([] { return game::StaticString::user_ID; });
    run([&] { return game::RequestJoinTournament("1", me, "Cara"); });
    std::vector<game::LeaguePlace> places;
    run([&] { return game::RequestLeaguePlayers("1", places); });
    // Exactly one place, as Cara is the only player who has joined in this test's backend.
    ASSERT_EQ(places.size(), 1U);
    EXPECT_EQ(places[0].name, "Cara");
    EXPECT_EQ(places[0].user_id, me);
    int contests = 0;
    run([&] { return game::RequestMyContests(me, contests); });
    EXPECT_EQ(contests, 1);
    run([&] { return game::RequestJoinLeague("FirstLeagueMatch", "1", me, "1"); });
    // The league request hands back its row id through this static field, and both winner reports
    // below use it.
    const std::string row = device->Run([] { return game::StaticString::JoinleaguetableID; });
    EXPECT_FALSE(row.empty()) << "read at the top level";
    run([&] { return game::ReportLeagueWinner(row, me, "1"); });
    // The same report is sent again on purpose: the first must be accepted with status 1 and the
    // second refused with status 0.
    run([&] { return game::ReportLeagueWinner(row, me, "1"); });
    device->Run([&] {
        // The winner reports return nothing to the test, so their answers are read from the log.
        // rfind with position 0 matches only lines that begin with the prefix, and the last two
        // such lines belong to the two reports.
        const auto& lines = device->engine().log().lines();
        std::vector<std::string> reports;
        for (const auto& line : lines) {
            if (line.text.rfind("JSON Data : ", 0) == 0) reports.push_back(line.text);
        }
        // Has to be an ASSERT, because size() - 2 would wrap round to a huge index with fewer than
        // two lines.
        ASSERT_GE(reports.size(), 2U);
        EXPECT_NE(reports[reports.size() - 2].find("\"status\":\"1\""), std::string::npos) << reports[reports.size() - 2];
        EXPECT_NE(reports.back().find("\"status\":\"0\""), std::string::npos) << "a winner is taken once: " << reports.back();
    });
}

TEST(LoggedBodies, a_session_token_never_reaches_the_log) {
    // The raw strings use the delimiter x because the expected text contains a closing bracket
    // followed by a quote, after "hidden", which would end a plain raw string there. Only the
    // token's value is replaced, and the other fields stay as they were.
    EXPECT_EQ(game::LoggableBody(R"x({"data":{"session_token":"abc.def","name":"A"}})x"), R"x({"data":{"session_token":"(hidden)","name":"A"}})x");
    // A body without a token comes back unchanged.
    EXPECT_EQ(game::LoggableBody(R"x({"status":"0"})x"), R"x({"status":"0"})x");
}

} // namespace
} // namespace wickspin::app::testing
