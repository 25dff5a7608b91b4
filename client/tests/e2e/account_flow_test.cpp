// The account forms of the opening scene against the real backend binary on loopback (and a
// scripted server for the answers the backend never gives), on a virtual clock.
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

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
#include "client/platform/credential_stores.h"
#include "client/platform/http_web_client.h"
#include "testsupport/client/account_device.h"
#include "testsupport/client/device_thread.h"
#include "testsupport/client/online_fixture.h"
#include "testsupport/client/scripted_http_server.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::app::testing {
namespace {

// Plays account life on a game device: signing up and in, restarting, logging out, resetting a
// password, joining a tournament and claiming coins. The fixture gives each test its own backend
// process and a data folder that outlives the devices in it, so destroying a device and calling
// Start again acts as a restart with whatever was remembered. Tests press and fill forms through
// the device, wait with Until for an answer to show, and read game state inside Run, on the
// device's thread. The backend's side is read apart from the game, through operator commands,
// direct requests or its log. The headless test runs whole client processes instead and compares
// their last printed line.
struct AccountFlows : ::testing::Test {
    ApiProcess api;
    // The process id and the test's name keep the folders of parallel runs and of different tests
    // apart. GoogleTest has the current test's info ready before it builds the fixture, so a
    // member initializer may read it.
    std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("wickspin-accounts-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder of the same name may be left from a run that was cut
    // short; remembered credentials in it would change what the first Start shows.
    void SetUp() override { std::filesystem::remove_all(data); }
    // A device held by a local variable of the test body is already destroyed when this runs, so
    // no client still has the folder open.
    void TearDown() override { std::filesystem::remove_all(data); }

    // An empty `url` means the fixture's own backend. Either screen ends the wait, because which
    // one comes depends on the credentials left in the data folder. The result of the wait is not
    // checked here, so a test asserts the screen it expects.
    std::unique_ptr<AccountDevice> Start(const std::string& url = {}) {
        auto device = std::make_unique<AccountDevice>(url.empty() ? api.base_url() : url, data);
        device->Until([&] { return device->Shown("GameModeScreen") || device->Shown("LoginChoices"); });
        return device;
    }
    // Needs the login choices on screen. The form closing is the sign of success, and the player
    // is not signed in afterwards: SignIn is a separate step. ASSERT_TRUE requires a void function
    // and ends only this helper, not the calling test.
    void SignUp(AccountDevice& device, const std::string& name, const std::string& email, const std::string& password) {
        device.Press("LoginChoices", "CreateAccountButton");
        device.Fill("SignUpScreen", {{"Name", name}, {"Email", email}, {"Password", password}});
        device.Press("SignUpScreen", "Submit");
        ASSERT_TRUE(device.Until([&] { return !device.Shown("SignUpScreen"); })) << device.Text("SignUpScreen", "Warning");
    }
    // Only submits the form and waits for nothing, because callers expect different ends: the
    // menu, a warning, or no change at all.
    void SignIn(AccountDevice& device, const std::string& email, const std::string& password) {
        device.Press("LoginChoices", "SignInButton");
        device.Fill("SignInScreen", {{"Email", email}, {"Password", password}});
        device.Press("SignInScreen", "Submit");
    }
    // The backend's "status" for a sign-in by `device_token`.
    std::string DeviceSignIn(const std::string& device_token) {
        // Goes straight to the backend, past the game. A device token signs in once, so calling
        // this with a token that is still good would use it up; the tests pass tokens that should
        // be refused.
        return api::testing::post_form(api.port(), "/api/device_sign_in", {{"device_token", device_token}}).json()["status"];
    }
    // The operator's count of an account's sessions, devices and reset links.
    std::string Rows(const std::string& email) {
        std::string shown;
        api.Admin({"accounts", "show", email}, &shown);
        return shown;
    }
    // Waits (in real time, for a request the game sent and left) until the rows read `rows`.
    bool RowsBecome(const std::string& email, const std::string& rows) {
        // 200 tries with 50 ms between them give about 10 seconds, plus the time the operator
        // commands take. `rows` may be any part of the output, so a caller names just the counts
        // it cares about.
        for (int i = 0; i < 200; ++i) {
            if (Rows(email).find(rows) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // A device's form: its screen `screen` shows the warning `text`.
    static bool Warns(AccountDevice& device, const std::string& screen, const std::string& text) {
        // Both conditions are needed: text in a hidden warning does not count, and a warning still
        // showing the previous refusal keeps the wait going until the new text arrives.
        return device.Until([&] {
            auto* warning = device.engine().Find(screen)->FindChild("Warning");
            return warning->activeInHierarchy() && device.Text(screen, "Warning") == text;
        });
    }
    // For the credential stores that tests open themselves, outside any device.
    engine::Log quiet_log{"test"};
};

TEST_F(AccountFlows, sign_up_sign_in_stay_signed_in_and_log_out) {
    auto device = Start();
    EXPECT_TRUE(device->Run([&] { return device->Shown("LoginChoices"); }));
    SignUp(*device, "Asha", "Asha@Example.com", "s3cret pass");
    // Signing up remembers the player's name but stores no e-mail among the credentials; that
    // appears only after the sign-in below.
    device->Run([&] {
        EXPECT_TRUE(device->Shown("LoginChoices")) << "the player signs in next";
        EXPECT_EQ(game::StaticString::playername, "Asha");
        EXPECT_EQ(device->engine().prefs().GetString("PlayerName"), "Asha");
        EXPECT_EQ(device->credentials().Get("Email"), "");
    });

    // Typed without submitting, just to see how the field displays it. SignIn fills the same field
    // again with the real password.
    device->Fill("SignInScreen", {{"Password", "abc"}});
    // Three typed characters come out as three equal groups of bytes, one mark for each character,
    // so the display gives away the length but not the text.
    EXPECT_EQ(device->Run([] { return game::StartScriptController::instance->_passwordsignin->Shown(); }),
              "\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F")
        << "a password shows dots";
    SignIn(*device, "asha@example.com", "s3cret pass"); // e-mail compared without case
    // The two loader texts and the menu come one after the other, and each wait carries on from
    // where the last one stopped. Waiting for them in another order would miss the earlier text.
    ASSERT_TRUE(device->Until([&] { return device->Text("SignInScreen", "Loader") == "Please wait!..."; }));
    ASSERT_TRUE(device->Until([&] { return device->Text("SignInScreen", "Loader") == "LoggedIn!..."; }));
    ASSERT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); }));
    device->Run([&] {
        EXPECT_EQ(device->Text("GameModeScreen", "Coins"), "1000") << "the backend's wallet";
        EXPECT_EQ(game::StaticString::totalCoins, 1000);
        EXPECT_FALSE(game::StaticString::user_ID.empty());
        // The address was signed up with capitals; what is remembered is the lower-case form typed
        // at this sign-in.
        EXPECT_EQ(device->credentials().Get("Email"), "asha@example.com");
        EXPECT_EQ(device->credentials().Get("Password"), "") << "the password is never kept";
        EXPECT_FALSE(device->credentials().Get("DeviceToken").empty()) << "the backend's device token is";
        auto& fields = *game::StartScriptController::instance;
        EXPECT_EQ(fields._emailisignin->text, "") << "the form is emptied";
        EXPECT_EQ(fields._passwordsignin->text, "");
    });
    // The old device has to go first: a plain `device = Start()` builds the new one before
    // destroying the old, and two would then share one data folder. It also leaves the credential
    // file free to be read directly.
    device.reset();

    // The next start signs the remembered player in, by the device token, which the backend replaces.
    const std::string first_token = FileCredentialStore(data / "credentials.json", quiet_log).Get("DeviceToken");
    // The first token was read from the file before this start, because the start itself exchanges
    // it for a new one.
    device = Start();
    ASSERT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); }));
    std::string device_token;
    device->Run([&] {
        EXPECT_EQ(game::StaticString::playername, "Asha");
        device_token = device->credentials().Get("DeviceToken");
    });
    EXPECT_NE(device_token, first_token);
    EXPECT_EQ(DeviceSignIn(first_token), "0") << "a device token signs in once";

    // The profile panel, then the logout from the menus.
    device->Press("GameModeScreen", "ProfileButton");
    // The condition never holds, so this simply lets the device run for the given time, here to
    // let the dialog open. The same idiom appears below wherever there is no single event to wait
    // for.
    device->Until([] { return false; }, 0.2);
    device->Run([&] {
        auto* panel = device->engine().Find("GameModeScreen")->FindChild("ProfileDialog");
        ASSERT_NE(panel, nullptr);
        // The values and the logout button are looked up in the dialog's second child, so this
        // depends on the order in which the dialog's children are built.
        auto value = [&](const char* name) {
            return device->engine()
                .Find("GameModeScreen")
                ->FindChild("ProfileDialog")
                ->GetChild(1)
                .FindChild(name)
                ->GetComponent<engine::Text>()
                ->text;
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
        EXPECT_TRUE(device->Shown("LoginChoices"));
        EXPECT_FALSE(device->Shown("GameModeScreen"));
        EXPECT_EQ(device->credentials().Get("Email"), "");
        EXPECT_FALSE(device->engine().prefs().HasKey("PlayerName"));
    });
    // The logout reached the backend: the device's session and token are over there too.
    EXPECT_TRUE(RowsBecome("asha@example.com", "sessions\t0\tdevices\t0\t")) << Rows("asha@example.com");
    // This token was issued at the second start and has not been used since, so its refusal comes
    // from the logout and not from the rule that a device token signs in once.
    EXPECT_EQ(DeviceSignIn(device_token), "0");
    device.reset();
    device = Start();
    // Leaves time for an automatic sign-in to show itself, if anything were still remembered,
    // before checking that the login choices are still there.
    device->Until([] { return false; }, 2);
    EXPECT_TRUE(device->Run([&] { return device->Shown("LoginChoices") && !device->Shown("GameModeScreen"); }));

    // Nothing secret reached the backend's log.
    std::stringstream log;
    log << std::ifstream(api.log()).rdbuf();
    // Only the part before the space is searched for, because a form-encoded body writes the space
    // differently and the whole password would not match there.
    EXPECT_EQ(log.str().find("s3cret"), std::string::npos);
}

// The sign-up form says why the backend refused it; a taken e-mail keeps the game's own words.
TEST_F(AccountFlows, a_refused_sign_up_shows_the_backends_reason) {
    auto device = Start();
    // This account makes the third refusal below a duplicate: its address differs from this one in
    // case alone.
    SignUp(*device, "Asha", "asha@example.com", "s3cret pass");
    // Each row breaks one thing and keeps the other fields acceptable, so the text shown can be
    // tied to that field. An empty password beside a filled name and e-mail still gets the
    // backend's answer, not the form's own message about missing fields.
    const struct {
        const char* name;
        const char* email;
        const char* password;
        const char* shown;
    } refusals[] = {{"Bo", "bo@example.com", "", "The password is not valid"},
                    {"Bo", "not an address", "pw of bo", "The e-mail address is not valid"},
                    {"Bo", "ASHA@example.com", "pw of bo", "User already exist!..."}};
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.shown);
        device->Press("LoginChoices", "CreateAccountButton");
        device->Fill("SignUpScreen", {{"Name", refusal.name}, {"Email", refusal.email}, {"Password", refusal.password}});
        device->Press("SignUpScreen", "Submit");
        ASSERT_TRUE(device->Until([&] { return device->Shown("SignUpScreen/Warning"); }));
        EXPECT_EQ(device->Text("SignUpScreen", "Warning"), refusal.shown);
        // A refused form stays open, so it is put away by hand before the next round opens it
        // again from the login choices.
        device->Run([&] { device->Find("SignUpScreen")->SetActive(false); });
    }
}

TEST_F(AccountFlows, the_sign_in_form_shows_only_what_each_failure_calls_for) {
    // The typed e-mail chooses the answer: the handler looks for a marker word in the request
    // body, so one server covers several kinds of failure.
    testsupport::ScriptedServer failing([](const testsupport::ScriptedServer::Seen& seen) {
        // The body claims success while the HTTP status says failure, so the case passes only if
        // the game goes by the HTTP status.
        if (seen.body.find("error500") != std::string::npos) return std::pair<unsigned, std::string>{500, "{\"status\":\"1\"}"};
        // A limited sign-in: the refusal's "retry_after_seconds" is the number after "limited".
        if (const auto at = seen.body.find("limited"); at != std::string::npos) {
            // The form encoding turns @ into %40, which marks the end of the number. For
            // limited720%40b.c the text after the 7 letters of the marker and before %40 is 720.
            // For limited%40b.c it is empty, and the retry field is then left out of the answer.
            const auto digits = seen.body.substr(at + 7, seen.body.find("%40") - at - 7);
            const std::string retry = digits.empty() ? "" : ",\"retry_after_seconds\":" + digits;
            return std::pair<unsigned, std::string>{429, "{\"status\":\"0\",\"message\":\"Too many\"" + retry + "}"};
        }
        return std::pair<unsigned, std::string>{200, "<html>not json</html>"};
    });
    struct Case {
        const char* name;
        std::string url;
        const char* email;
        const char* warning; // nullptr: nothing shown
    };
    // The failures that are not the player's doing show nothing; a refusal shows a text. The
    // limited rows fix the wording of the wait: from 60 seconds up it is in minutes, rounded up,
    // so 720 gives 12, 61 gives 2 and 60 gives 1, while 45 stays in seconds. The rows with 60 and
    // 1 also check the singular.
    const std::vector<Case> cases{
        {"server down", "http://127.0.0.1:1/api/", "a@b.c", nullptr},
        {"status 500", failing.url("/api/"), "error500@b.c", nullptr},
        {"not JSON", failing.url("/api/"), "a@b.c", nullptr},
        {"status 0", api.base_url(), "nobody@b.c", "User doesn't exist"},
        {"limited for 12 minutes", failing.url("/api/"), "limited720@b.c", "Too many attempts. Try again in 12 minutes."},
        {"limited for 61 seconds", failing.url("/api/"), "limited61@b.c", "Too many attempts. Try again in 2 minutes."},
        {"limited for 60 seconds", failing.url("/api/"), "limited60@b.c", "Too many attempts. Try again in 1 minute."},
        {"limited for 45 seconds", failing.url("/api/"), "limited45@b.c", "Too many attempts. Try again in 45 seconds."},
        {"limited for 1 second", failing.url("/api/"), "limited1@b.c", "Too many attempts. Try again in 1 second."},
        {"limited, no time given", failing.url("/api/"), "limited@b.c", "Too many attempts. Try again later."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each row, since the backend address is fixed when the device is built.
        // The data folder is shared between rows, which works because none of these sign-ins
        // leaves an e-mail behind, as checked below.
        auto device = Start(c.url);
        SignIn(*device, c.email, "whatever");
        // Runs the full time instead of waiting for a change, because some rows expect that
        // nothing appears and there would be no event to wait for.
        device->Until([] { return false; }, 6);
        device->Run([&] {
            EXPECT_TRUE(device->Shown("SignInScreen"));
            EXPECT_FALSE(device->Shown("GameModeScreen"));
            EXPECT_EQ(device->engine().Find("SignInScreen")->FindChild("Warning")->activeInHierarchy(), c.warning != nullptr);
            if (c.warning) {
                EXPECT_EQ(device->Text("SignInScreen", "Warning"), c.warning);
            }
            EXPECT_EQ(device->credentials().Get("Email"), "");
            EXPECT_TRUE(game::StaticString::user_ID.empty());
        });
    }
}

// The backend limits guessing; the form then says when to try again instead of looking dead.
TEST_F(AccountFlows, repeated_wrong_passwords_make_the_form_say_when_to_try_again) {
    auto device = Start();
    SignUp(*device, "Dev", "dev@example.com", "the right one");
    // Answers read so far (on the device's thread): the envelope logs each one.
    const auto answers = [&] {
        const auto& lines = device->engine().log().lines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const auto& line) { return line.text.rfind("JSON Data : ", 0) == 0; });
    };
    // Enters the device's thread by itself, unlike `answers`, which has to be called inside Run or
    // Until.
    const auto warning = [&] { return device->Run([&] { return device->Text("SignInScreen", "Warning"); }); };
    // The backend's limit per account and address (5), then one more.
    for (int attempt = 0; attempt <= 5; ++attempt) {
        // Counted before submitting; taken afterwards, the count could already include the answer
        // being waited for.
        const auto before = device->Run(answers);
        SignIn(*device, "dev@example.com", "a wrong one");
        ASSERT_TRUE(device->Until([&] { return answers() > before; })) << "attempt " << attempt;
        if (attempt < 5) {
            EXPECT_EQ(warning(), "User doesn't exist") << "attempt " << attempt;
        }
    }
    const std::regex limited(R"(Too many attempts\. Try again in (\d+) minutes\.)");
    std::smatch minutes;
    // Kept in a named string because the match results point into it; matching against a temporary
    // would leave them dangling.
    const std::string shown = warning();
    ASSERT_TRUE(std::regex_match(shown, minutes, limited)) << shown;
    // The exact number depends on how much of the window has passed while the attempts ran, so
    // only its bounds are checked.
    EXPECT_GE(std::stoi(minutes[1]), 1);
    EXPECT_LE(std::stoi(minutes[1]), 15) << "the backend's window is 15 minutes";
    device->Run([&] {
        EXPECT_TRUE(device->Shown("SignInScreen"));
        EXPECT_TRUE(device->engine().Find("SignInScreen")->FindChild("Warning")->activeInHierarchy());
        EXPECT_FALSE(device->Shown("GameModeScreen"));
        EXPECT_EQ(device->credentials().Get("Email"), "");
    });
}

TEST_F(AccountFlows, two_empty_fields_say_what_is_missing_and_send_nothing) {
    auto device = Start();
    device->Press("LoginChoices", "SignInButton");
    device->Press("SignInScreen", "Submit");
    device->Until([] { return false; }, 1);
    EXPECT_EQ(device->Run([&] { return device->Text("SignInScreen", "Warning"); }), "Please enter your e-mail and password");
    device->Press("LoginChoices", "CreateAccountButton");
    device->Press("SignUpScreen", "Submit");
    // Read right after the press with no wait for an answer, since the form itself writes this
    // text when its fields are empty.
    EXPECT_EQ(device->Run([&] { return device->Text("SignUpScreen", "Warning"); }), "Please fill all the fields!...");
}

// A device an older game left with the password itself signs in with it once, and then keeps only
// the backend's device token.
TEST_F(AccountFlows, a_password_an_older_game_remembered_is_used_once_and_forgotten) {
    {
        // The block destroys this device before the credential file is edited below, so that two
        // stores never have it open together. The sign-up only creates the account and leaves no
        // credentials of its own.
        auto device = Start();
        SignUp(*device, "Old", "old@example.com", "kept in clear");
    }
    {
        // Writes what an older game would have left: an e-mail and a password, with no device
        // token. This store too is gone before the next device reads the file.
        FileCredentialStore kept(data / "credentials.json", quiet_log);
        kept.Set("Email", "old@example.com");
        kept.Set("Password", "kept in clear");
    }
    auto device = Start();
    ASSERT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); }));
    device->Run([&] {
        EXPECT_EQ(device->credentials().Get("Password"), "");
        EXPECT_FALSE(device->credentials().Get("DeviceToken").empty());
        EXPECT_EQ(device->credentials().Get("Email"), "old@example.com");
    });
    // The raw file is searched as well, because asking for the Password key would not reveal the
    // words stored under some other name.
    std::ifstream file(data / "credentials.json");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text.find("kept in clear"), std::string::npos) << text;
}

TEST_F(AccountFlows, a_remembered_sign_in_that_fails_shows_the_login_choices) {
    {
        // No account with this address exists in the test's new backend, so the remembered sign-in
        // is bound to be refused.
        engine::Log log("setup");
        FileCredentialStore stale(data / "credentials.json", log);
        stale.Set("Email", "gone@example.com");
        stale.Set("Password", "old-secret");
    }
    auto device = Start();
    ASSERT_TRUE(device->Until([&] { return device->Shown("LoginChoices"); }));
    device->Run([&] {
        EXPECT_FALSE(device->Shown("GameModeScreen"));
        // A failed sign-in by password keeps the remembered e-mail, whereas a refused session
        // token is dropped, as the next test shows.
        EXPECT_EQ(device->credentials().Get("Email"), "gone@example.com") << "left in place";
    });
}

// The session token an older game remembered signs in by itself; one the backend refuses is
// forgotten, and the remembered password, where a device kept one, signs in in its place and
// leaves a device token instead of both (the browser's store keeps no password: its player then
// sees the login choices).
TEST_F(AccountFlows, a_remembered_session_token_signs_in_and_a_refused_one_is_forgotten) {
    // The account is made directly at the backend, so no device has run yet and the store holds
    // only what each case writes.
    const auto account = wickspin::api::testing::sign_up_and_in(api.port(), "Cato", "cato@example.com", "cato words");
    // What the start should do to the remembered session token: keep it, drop it, or drop it
    // together with the password and store a device token in their place.
    enum class TokenAfter { Same, Forgotten, DeviceInstead };
    struct Case {
        std::string name;
        std::string token;
        std::string password;
        bool signs_in;
        TokenAfter after;
    };
    const std::vector<Case> cases{
        {"a valid token alone", account.token, "", true, TokenAfter::Same},
        {"a refused token alone", "not-a-token", "", false, TokenAfter::Forgotten},
        {"a refused token beside the password", "not-a-token", "cato words", true, TokenAfter::DeviceInstead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left. Its device was destroyed at the end of that round,
        // so nothing is using the folder.
        std::filesystem::remove_all(data);
        {
            engine::Log log("setup");
            FileCredentialStore remembered(data / "credentials.json", log);
            remembered.Set(game::kRememberedEmail, "cato@example.com");
            // Without a password the key is not written at all, which is how a store that never
            // kept one looks.
            if (!c.password.empty()) remembered.Set(game::kRememberedPassword, c.password);
            remembered.Set(game::kRememberedSession, c.token);
        }
        auto device = Start();
        ASSERT_TRUE(device->Until([&] { return device->Shown(c.signs_in ? "GameModeScreen" : "LoginChoices"); }));
        device->Run([&] {
            EXPECT_EQ(device->Shown("GameModeScreen"), c.signs_in);
            if (c.signs_in) {
                EXPECT_EQ(game::StaticString::playername, "Cato");
            }
            const auto token = device->credentials().Get(game::kRememberedSession);
            switch (c.after) {
            case TokenAfter::Same:
                // Unlike a device token, a session token is not exchanged when it signs the player
                // in.
                EXPECT_EQ(token, c.token);
                break;
            case TokenAfter::Forgotten:
                EXPECT_EQ(token, "");
                break;
            case TokenAfter::DeviceInstead:
                EXPECT_EQ(token, "");
                EXPECT_FALSE(device->credentials().Get(game::kRememberedDeviceToken).empty());
                EXPECT_EQ(device->credentials().Get(game::kRememberedPassword), "");
                break;
            }
        });
    }
}

TEST_F(AccountFlows, a_password_reset_changes_nothing_until_it_is_confirmed) {
    auto device = Start();
    SignUp(*device, "Ben", "ben@example.com", "first one");
    // The form is opened by activating its screen, not through a button, so this test does not
    // cover the way to it from the login choices.
    device->Run([&] { device->engine().Find("ResetPasswordScreen")->SetActive(true); });
    device->Fill("ResetPasswordScreen", {{"Email", "ben@example.com"}, {"Password", "second one"}});
    device->Press("ResetPasswordScreen", "Submit");
    ASSERT_TRUE(device->Until(
        [&] { return device->Text("ResetPasswordScreen", "Loader") == "Check your e-mail to confirm the new password"; }));
    ASSERT_TRUE(device->Until([&] { return !device->Shown("ResetPasswordScreen"); }));
    // The confirmation is never followed here, so the first password has to go on working although
    // the request for the second was accepted.
    SignIn(*device, "ben@example.com", "first one");
    EXPECT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); })) << "the old password still works";
}

// The reset and sign-up forms say what the backend refused: when to ask again on a 429 (strangers
// asking for the same e-mail never use up this address's allowance), and why a password or name is not taken.
TEST_F(AccountFlows, the_reset_and_sign_up_forms_say_why_the_backend_refused) {
    auto device = Start();
    SignUp(*device, "Rae", "rae@example.com", "first one");
    // Opens the form each time, because an accepted request closes it, as the loop below waits to
    // see.
    const auto reset = [&](const std::string& password) {
        device->Run([&] { device->engine().Find("ResetPasswordScreen")->SetActive(true); });
        device->Fill("ResetPasswordScreen", {{"Email", "rae@example.com"}, {"Password", password}});
        device->Press("ResetPasswordScreen", "Submit");
    };
    reset("short");
    EXPECT_TRUE(Warns(*device, "ResetPasswordScreen", "The password must have at least 8 characters"));
    // Three requests are accepted, each closing the form. The next one is refused and leaves the
    // form open with the wait on it.
    for (int i = 0; i < 3; ++i) {
        reset("second one");
        ASSERT_TRUE(device->Until([&] { return !device->Shown("ResetPasswordScreen"); })) << i;
    }
    reset("second one");
    // With minutes rounded up as in the sign-in cases above, a remaining wait of 3541 to 3600
    // seconds reads as 60, so the time the test itself takes does not matter.
    EXPECT_TRUE(Warns(*device, "ResetPasswordScreen", "Too many attempts. Try again in 60 minutes."));

    // Opened once: the refusals that follow leave the form on screen. Each one expects a different
    // text from the one before, so an old warning cannot satisfy the next check.
    device->Run([&] { device->engine().Find("SignUpScreen")->SetActive(true); });
    const auto sign_up = [&](const std::string& name, const std::string& email, const std::string& password) {
        device->Fill("SignUpScreen", {{"Name", name}, {"Email", email}, {"Password", password}});
        device->Press("SignUpScreen", "Submit");
    };
    // Seven characters, one below the minimum of eight, to test the edge of the rule. The address
    // stays free for the next attempt because this sign-up is refused.
    sign_up("Rae", "rae2@example.com", "seven77");
    EXPECT_TRUE(Warns(*device, "SignUpScreen", "The password must have at least 8 characters"));
    sign_up("Guest User", "rae2@example.com", "long enough");
    EXPECT_TRUE(Warns(*device, "SignUpScreen", "The name Guest User is the computer's; please choose another"));
    sign_up("Rae", "RAE@example.com", "long enough");
    EXPECT_TRUE(Warns(*device, "SignUpScreen", "User already exist!...")) << "a taken e-mail in the game's own words";
}

// A wallet beyond what an int holds is shown and used whole, not as 0.
TEST_F(AccountFlows, a_wallet_of_billions_shows_whole_and_buys_a_random_match) {
    auto device = Start();
    SignUp(*device, "Rich", "rich@example.com", "pass word");
    SignIn(*device, "rich@example.com", "pass word");
    ASSERT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); }));
    const std::string id = device->Run([] { return game::StaticString::user_ID; });
    // 3,000,000,000 is above 2,147,483,647, the largest value of a 32-bit int. The wallet is
    // changed behind the running game's back, so the device is restarted to fetch it.
    ASSERT_EQ(api.Admin({"wallet", "set", id, "3000000000"}), 0);
    device.reset();
    device = Start();
    ASSERT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); }));
    device->Run([&] {
        EXPECT_EQ(device->Text("GameModeScreen", "Coins"), "3000000000");
        EXPECT_EQ(game::StaticString::totalCoins, 3'000'000'000);
        EXPECT_EQ(device->engine().prefs().GetInt64("Coins"), 3'000'000'000);
    });
    device->Press("GameModeScreen", "RandomMatchButton");
    device->Until([] { return false; }, 1);
    device->Run([&] {
        // The notice may not exist at all or may exist hidden; either way the player was not
        // turned away for lack of coins.
        const auto* notice = device->engine().Find("InsufficientCoins");
        EXPECT_TRUE(notice == nullptr || !notice->activeInHierarchy()) << "enough for a match";
    });
}

TEST_F(AccountFlows, tournament_requests_reach_the_backend_and_read_their_answers) {
    auto device = Start();
    SignUp(*device, "Cara", "cara@example.com", "pitch perfect");
    SignIn(*device, "cara@example.com", "pitch perfect");
    ASSERT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); }));
    // Coroutines are started on a component, so this empty one exists only to carry the requests.
    struct Holder : engine::Component {};
    // Runs one request to its end: `make` is called on the device's thread and returns the routine
    // to await, and the test blocks until it has finished. Requests therefore go out strictly one
    // after another, and their results can be read as soon as `run` returns.
    auto run = [&](auto make) {
        bool done = false;
        device->Run([&] {
            auto& holder = device->engine().CreateObject("requests").AddComponent<Holder>();
            // The coroutine takes what it needs as parameters and captures nothing: parameters
            // live in its frame, while captures would die with this temporary lambda at the first
            // suspension. `finished` refers to `done` above, which is why `run` waits for it
            // before returning.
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
    ASSERT_EQ(places.size(), 1U);
    EXPECT_EQ(places[0].name, "Cara");
    EXPECT_EQ(places[0].user_id, me);
    int contests = 0;
    run([&] { return game::RequestMyContests(me, contests); });
    EXPECT_EQ(contests, 1);
    // The operator closes the entries: with one player, the league match is against the computer.
    ASSERT_EQ(api.Admin({"tournaments", "close", "1"}), 0);
    run([&] { return game::RequestJoinLeague("FirstLeagueMatch", "1", me, "1"); });
    // The join hands back no value here; the id of the match row is left in a static, and the two
    // reports below need it.
    const std::string row = device->Run([] { return game::StaticString::JoinleaguetableID; });
    EXPECT_FALSE(row.empty()) << "read at the top level";
    // The same result is reported twice on purpose: the first should be taken and the second
    // refused.
    run([&] { return game::ReportLeagueWinner(row, me, "1"); });
    run([&] { return game::ReportLeagueWinner(row, me, "1"); });
    device->Run([&] {
        const auto& lines = device->engine().log().lines();
        std::vector<std::string> reports;
        // The prefix matches answers to earlier requests too, so only the last two lines count.
        // They belong to the two reports because `run` finishes one request before starting the
        // next. The size check above them keeps size() - 2 from wrapping around.
        for (const auto& line : lines) {
            if (line.text.rfind("JSON Data : ", 0) == 0) reports.push_back(line.text);
        }
        ASSERT_GE(reports.size(), 2U);
        EXPECT_NE(reports[reports.size() - 2].find("\"status\":\"1\""), std::string::npos) << reports[reports.size() - 2];
        EXPECT_NE(reports.back().find("\"status\":\"0\""), std::string::npos) << "a winner is taken once: " << reports.back();
    });
}

// Gives the last line that has text, without its line break. For "a\nbc\n" the last character that
// is no line break is at 3 and the break before it at 1, so two characters from position 2 are
// taken: "bc". Empty text or nothing but line breaks gives an empty string, and a single line is
// returned from position 0.
std::string LastLine(const std::string& text) {
    const auto end = text.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    const auto start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// The headless account lines of the README, one after the other on one device folder, against the
// real backend and relay: the second signs in by itself from what the first remembered.
TEST(HeadlessAccounts, a_sign_in_remembered_from_a_sign_up_goes_on_to_the_chosen_mode) {
    // Built outside the fixture, so the servers and the folder are set up and cleared here. The
    // relay is given the backend's address and so has to come after it.
    ApiProcess api;
    RelayProcess relay(api.address());
    const auto data = std::filesystem::temp_directory_path() / ("wickspin-headless-accounts-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);
    const auto with_servers = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"--relay", relay.url(), "--api", api.base_url()});
        return arguments;
    };
    // A guard against a hang only; each run ends in seconds.
    constexpr std::chrono::seconds kLimit{120};

    ClientProcess sign_up(with_servers({"--sign-up", "Wu", "--email", "wu@example.org", "--password", "two words"}), data);
    // Wait gives an optional that is empty while the process still runs. An empty one never equals
    // 0, so this check catches a hang as well as a failing exit code.
    ASSERT_EQ(sign_up.Wait(kLimit), 0) << sign_up.Output();
    EXPECT_EQ(LastLine(sign_up.Output()), "signed in: Wu");

    // Started without the shared data folder, so it neither sees nor changes what Wu's device
    // remembers. It is left running while Wu plays, because the two can only meet if both are up
    // together.
    ClientProcess partner(with_servers({"--name", "Partner", "--mode", "random", "--speed", "10"}));
    ClientProcess wu(with_servers({"--email", "wu@example.org", "--password", "two words", "--mode", "random", "--speed", "10"}),
                     data);
    const auto status = wu.Wait(kLimit);
    ASSERT_TRUE(status.has_value()) << "still running; it printed:\n" << wu.Output();
    EXPECT_EQ(*status, 0) << wu.Output();
    // The e-mail and password are on the command line as well, so reaching the menu proves nothing
    // by itself; this log line shows that the remembered sign-in was used.
    EXPECT_NE(wu.Output().find("log: Already Signed In"), std::string::npos) << "signed in by itself:\n" << wu.Output();
    const auto verdict = LastLine(wu.Output());
    EXPECT_TRUE(verdict == "verdict: win" || verdict == "verdict: loss") << wu.Output();
    ASSERT_EQ(partner.Wait(kLimit), 0) << partner.Output();
    // A random match does not guarantee that these two are paired, so the verdicts are compared
    // only when the partner's output names Wu as its opponent.
    if (partner.Output().find("OpponentName: Wu") != std::string::npos) {
        // They met: the same balls, opposite verdicts.
        EXPECT_NE(LastLine(partner.Output()), verdict) << partner.Output();
    }

    // Another account named on the same device is the one that signs in, not the remembered one.
    ClientProcess other(with_servers({"--sign-up", "Xi", "--email", "xi@example.org", "--password", "other words"}), data);
    ASSERT_EQ(other.Wait(kLimit), 0) << other.Output();
    EXPECT_EQ(LastLine(other.Output()), "signed in: Xi");
    // The folder now remembers Xi, so Wu can only come from the e-mail and password given here.
    // The capitals check once more that case does not matter in an address.
    ClientProcess back(with_servers({"--email", "WU@example.org", "--password", "two words"}), data);
    ASSERT_EQ(back.Wait(kLimit), 0) << back.Output();
    EXPECT_EQ(LastLine(back.Output()), "signed in: Wu");
    std::filesystem::remove_all(data);
}

TEST(LoggedBodies, a_session_or_device_token_never_reaches_the_log) {
    // Both token values are replaced inside the nested object while the rest stays as it was, and
    // a body without tokens comes back unchanged. The x delimiter is needed because "(hidden)"
    // puts a closing parenthesis right before a quote, which would end a plain raw string.
    EXPECT_EQ(game::LoggableBody(R"x({"data":{"session_token":"abc.def","name":"A","device_token":"x-y"}})x"),
              R"x({"data":{"session_token":"(hidden)","name":"A","device_token":"(hidden)"}})x");
    EXPECT_EQ(game::LoggableBody(R"x({"status":"0"})x"), R"x({"status":"0"})x");
}

TEST_F(AccountFlows, an_account_out_of_coins_claims_the_backends_daily_gift_in_the_shop_and_plays) {
    auto device = Start();
    SignUp(*device, "Zero", "zero@example.com", "pw-zero-123");
    SignIn(*device, "zero@example.com", "pw-zero-123");
    ASSERT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); }));
    const std::string id = device->Run([] { return game::StaticString::user_ID; });
    ASSERT_EQ(api.Admin({"wallet", "set", id, "0"}), 0);
    device.reset();
    device = Start(); // signed in again: the device shows the backend's empty wallet
    ASSERT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); }));
    EXPECT_EQ(device->Run([&] { return device->Text("GameModeScreen", "Coins"); }), "0");

    device->Press("GameModeScreen", "RandomMatchButton");
    // With 0 coins the button brings up this notice instead of a match, and the notice has to
    // mention the gift that is waiting.
    ASSERT_TRUE(device->Until([&] {
        auto* message = device->engine().Find("InsufficientCoins")->FindChild("Card")->FindChild("Message");
        return message->GetComponent<engine::Text>()->text ==
               "A random match needs at least 50 coins. Your daily gift of 300 coins is ready.";
    }));
    device->Run([&] {
        device->engine()
            .Find("InsufficientCoins")
            ->FindChild("Card")
            ->FindChild("OpenShopButton")
            ->GetComponent<engine::Button>()
            ->Press();
    });
    // Read on the device's thread (inside Run or Until).
    const auto on_shop = [&](const char* child) {
        // The dialog or the child may be absent while Until is polling. The placeholder returned
        // then equals none of the expected texts, so the wait goes on instead of reading through a
        // null pointer.
        auto* shop = device->engine().Find("GameModeScreen")->FindChild("ShopDialog");
        auto* target = shop ? shop->FindChild("Card")->FindChild(child) : nullptr;
        auto* text = target ? target->GetComponentInChildren<engine::Text>() : nullptr;
        return text ? text->text : std::string("<none>");
    };
    // The same reading for use from the test's own thread, as in the failure messages and the
    // checks after a wait.
    const auto shop_text = [&](const char* child) { return device->Run([&] { return on_shop(child); }); };
    ASSERT_TRUE(device->Until([&] { return on_shop("Message") == "Your daily gift of 300 coins is ready."; }))
        << shop_text("Message");
    device->Run([&] {
        device->engine()
            .Find("GameModeScreen")
            ->FindChild("ShopDialog")
            ->FindChild("Card")
            ->FindChild("ClaimGiftButton")
            ->GetComponent<engine::Button>()
            ->Press();
    });
    // Starting from 0, the gift of 300 has to appear in the shop's wallet and in the menu behind
    // it.
    ASSERT_TRUE(device->Until([&] { return on_shop("ShopMessage") == "+300 coins!"; })) << shop_text("ShopMessage");
    EXPECT_EQ(shop_text("WalletText"), "Your coins: 300");
    EXPECT_EQ(device->Run([&] { return device->Text("GameModeScreen", "Coins"); }), "300");
    // Only the beginning is matched, because the time left depends on when the test runs.
    EXPECT_NE(shop_text("Message").find("Next daily gift in"), std::string::npos);

    // The backend gave it once: a restart shows its wallet, and the gift is no longer due.
    device.reset();
    device = Start();
    ASSERT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); }));
    EXPECT_EQ(device->Run([&] { return device->Text("GameModeScreen", "Coins"); }), "300");
    device->Press("GameModeScreen", "RandomMatchButton");
    ASSERT_TRUE(device->Until([] { return game::Network().InRoom(); })) << "300 coins pay for a match";
}

} // namespace
} // namespace wickspin::app::testing
