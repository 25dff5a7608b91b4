// When the backend's nodes cannot answer (a 503 with Retry-After, as a node whose database is away
// sends it; a proxy's 502; no server at all), each screen that asks the backend tells the player
// so, with the time to wait, over whatever shows; real HTTP to a scripted server.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/platform/credential_stores.h"
#include "testsupport/client/account_device.h"
#include "testsupport/client/scripted_http_server.h"

namespace wickspin::app::testing {
namespace {

using Answer = std::pair<unsigned, std::string>;

// Signs in the account "works@x.io" only; every other request meets a node that cannot answer.
Answer SignsInOnlyWorks(const testsupport::ScriptedServer::Seen& seen) {
    if (seen.target.starts_with("/bad_gateway/")) return {502, "<html>502 Bad Gateway</html>"};
    // The form arrives percent-encoded, so the "@" of the e-mail has to be searched for as %40.
    if (seen.target.ends_with("login_api.php") && seen.body.find("works%40x.io") != std::string::npos) {
        return {200, R"({"status":"1","data":{"name":"Works","wallet_coins":1000,"tbl_users_id":"7","session_token":"t"}})"};
    }
    return {503, R"({"status":"0","message":"The database is unavailable; try again later"})"};
}

class ServersUnavailable : public ::testing::Test {
protected:
    // The directory is cleared before the test as well as after it, because a run that was killed
    // leaves its files behind and a process id can come round again.
    void SetUp() override { std::filesystem::remove_all(data_); }
    void TearDown() override { std::filesystem::remove_all(data_); }

    // Waits for either screen, since remembered credentials may lead past the login choices. The
    // result of the wait is not checked: after a timeout the device is still returned, and the
    // caller's next step fails instead.
    std::unique_ptr<AccountDevice> Start(const std::string& url) {
        auto device = std::make_unique<AccountDevice>(url, data_);
        device->Until([&] { return device->Shown("GameModeScreen") || device->Shown("LoginChoices"); });
        return device;
    }
    static void SignIn(AccountDevice& device, const std::string& email) {
        device.Press("LoginChoices", "SignInButton");
        device.Fill("SignInScreen", {{"Email", email}, {"Password", "whatever"}});
        device.Press("SignInScreen", "Submit");
    }
    // Waits until the notice says `text`; what it said last when it did not.
    static std::string NoticeUntil(AccountDevice& device, const std::string& text) {
        // The wait's own result is dropped on purpose. The text is read once more below and
        // returned, so a failing comparison prints what the player really saw.
        device.Until([&] { return device.Shown("ServerNotice") && device.Label("ServerNotice") == text; });
        return device.Run([&] { return device.Shown("ServerNotice") ? device.Label("ServerNotice") : "(not shown)"; });
    }
    // Writes the credentials to the directory the device will be given, so it has to run before
    // Start. The e-mail and password are the same two that SignIn types into the form.
    void Remember(const std::string& email) {
        engine::Log log("setup");
        FileCredentialStore remembered(data_ / "credentials.json", log);
        remembered.Set("Email", email);
        remembered.Set("Password", "whatever");
    }

    // The process id and the test's name keep tests that run side by side out of each other's
    // files. The initializer runs when the fixture is built, and by then googletest has set the
    // current test.
    std::filesystem::path data_ =
        std::filesystem::temp_directory_path() / ("wickspin-servers-unavailable-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// The 7 is the value the first test hands its server for Retry-After; the two must change
// together.
constexpr const char* kInSevenSeconds = "The servers cannot answer just now. Please try again in 7 seconds.";
constexpr const char* kNoTimeGiven = "The servers cannot answer just now. Please try again.";

TEST_F(ServersUnavailable, every_screen_that_asks_the_backend_says_so_with_the_time_to_wait) {
    testsupport::ScriptedServer down(SignsInOnlyWorks, "7");
    struct Case {
        const char* screen;
        std::function<void(AccountDevice&)> ask; // on a device started at the login choices or signed in
        bool signed_in_first;
        // Null means that nothing is remembered and the device starts at the login choices. The
        // automatic sign-in sets it, and its `ask` is empty because starting the device already
        // sends the request.
        const char* remembered = nullptr;
    };
    const std::vector<Case> cases{
        {"the automatic sign-in", [](AccountDevice&) {}, false, "away@x.io"},
        {"the sign-in form", [](AccountDevice& device) { SignIn(device, "away@x.io"); }, false},
        {"the sign-up form",
         [](AccountDevice& device) {
             device.Press("LoginChoices", "CreateAccountButton");
             device.Fill("SignUpScreen", {{"Name", "Away"}, {"Email", "away@x.io"}, {"Password", "whatever"}});
             device.Press("SignUpScreen", "Submit");
         },
         false},
        {"the shop", [](AccountDevice& device) { device.Press("GameModeScreen", "PlusButton"); }, true},
        {"the tournament screen", [](AccountDevice& device) { device.Press("GameModeScreen", "TournamentButton"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        // Each case starts from an empty directory; otherwise the e-mail remembered for the first
        // case would sign in by itself in the later ones. The previous device has gone by now, at
        // the end of its loop round.
        std::filesystem::remove_all(data_);
        if (c.remembered) Remember(c.remembered);
        auto device = Start(down.url("/api/"));
        // The shop and the tournament screen are reached from the game mode screen, so a sign-in
        // has to succeed first. The notice must still be absent then, or the later check could
        // pass on an old one.
        if (c.signed_in_first) {
            SignIn(*device, "works@x.io");
            ASSERT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); }));
            ASSERT_FALSE(device->Run([&] { return device->Shown("ServerNotice"); })) << "nothing failed yet";
        }
        c.ask(*device);
        EXPECT_EQ(NoticeUntil(*device, kInSevenSeconds), kInSevenSeconds);
    }
}

TEST_F(ServersUnavailable, a_proxy_without_nodes_and_no_server_at_all_say_so_too_and_an_answer_takes_it_away) {
    // Without the second argument the server gives no time to wait, so the notice must leave the
    // seconds out.
    testsupport::ScriptedServer down(SignsInOnlyWorks);
    // The first address reaches the scripted server and gets its 502. The second is a loopback
    // port where no server is expected, so the connection itself fails and there is no status to
    // read.
    for (const auto& url : {down.url("/bad_gateway/"), std::string("http://127.0.0.1:1/api/")}) {
        SCOPED_TRACE(url);
        auto device = Start(url);
        SignIn(*device, "away@x.io");
        EXPECT_EQ(NoticeUntil(*device, kNoTimeGiven), kNoTimeGiven);
        device->Run([&] { EXPECT_TRUE(device->Shown("SignInScreen")) << "the form stays, to try again"; });
    }
    auto device = Start(down.url("/api/"));
    SignIn(*device, "away@x.io");
    EXPECT_EQ(NoticeUntil(*device, kNoTimeGiven), kNoTimeGiven);
    // The same device and server as for the failure just above; just the account differs. An
    // answer that succeeds must therefore take the notice away without a restart.
    SignIn(*device, "works@x.io");
    ASSERT_TRUE(device->Until([&] { return device->Shown("GameModeScreen"); }));
    EXPECT_FALSE(device->Run([&] { return device->Shown("ServerNotice"); })) << "the servers answered again";
}

} // namespace
} // namespace wickspin::app::testing
