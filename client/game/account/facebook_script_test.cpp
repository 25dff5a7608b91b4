// FacebookScript's own rules, with a social client that answers as the test says.
#include <gtest/gtest.h>

#include "client/engine/engine.h"
#include "client/game/account/facebook_script.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/login_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/services.h"

namespace wickspin::game {
namespace {

// Records what the game asks of the network and answers each request when the test says so.
class ScriptedSocial final : public SocialClient {
public:
    // Counts the calls of Initialise, not the scripts alive, so a script that initialises the
    // client again shows up as 2.
    int initialised = 0;
    std::vector<std::string> graph_paths;
    std::function<void(bool)> hide;
    // One slot for each kind of request: a later request replaces the callback before it, and
    // nothing is answered until the test calls the slot itself.
    SocialCallback login, graph;
    // LogIn leaves this alone, so a test that plays a successful login sets it before it calls
    // `login`.
    bool logged_in = false;

    // `ready` runs before Initialise returns, so the script's init callback already sees the
    // current `logged_in`. `hide` is kept for the test to call later.
    void Initialise(std::function<void()> ready, std::function<void(bool)> on_hide) override {
        ++initialised;
        hide = std::move(on_hide);
        ready();
    }
    [[nodiscard]] bool IsLoggedIn() const override { return logged_in; }
    void LogIn(const std::vector<std::string>&, SocialCallback done) override { login = std::move(done); }
    void LogOut() override { logged_in = false; }
    void GraphGet(const std::string& path, SocialCallback done) override {
        graph_paths.push_back(path);
        graph = std::move(done);
    }
    [[nodiscard]] SocialToken CurrentToken() const override { return {"42", {"public_profile"}, "token"}; }
    void ShareLink(const SocialShare&) override {}
    void SendGameRequest(const SocialGameRequest&) override {}
};

struct FacebookScriptRules : ::testing::Test {
    engine::Engine engine;
    // Declared before `network`, which is constructed from it.
    std::shared_ptr<LocalRoomHub> hub = std::make_shared<LocalRoomHub>();
    LocalMultiplayer network{hub};
    SystemRandom random{3};
    ScriptedSocial social;

    // The services are in place before the scene loads, because the scene's script initialises the
    // social client as it comes up. The ticks then let the load and the first frames happen.
    void SetUp() override {
        StaticString::playername.clear();
        engine.log().set_console(false);
        CurrentServices() = Services{.multiplayer = &network, .random = &random, .social = &social};
        engine.AddInboxPump([this] { network.Pump(); });
        engine.RegisterScene(kLoginScene, BuildLoginScene);
        engine.LoadScene(kLoginScene);
        Tick(0.5);
    }
    // Runs before the fixture's members are destroyed, so no service pointer to them outlives the
    // test.
    void TearDown() override { CurrentServices() = Services{}; }
    // Steps of 0.05 s: Tick(0.2) makes four, at t = 0, 0.05, 0.1 and 0.15.
    void Tick(double seconds) {
        for (double t = 0; t < seconds; t += 0.05) engine.Tick(0.05);
    }
    // False for a hidden object and also for one that does not exist.
    bool Shown(const char* name) {
        auto* object = engine.Find(name);
        return object && object->activeInHierarchy();
    }
};

TEST_F(FacebookScriptRules, a_later_script_initialises_the_client_again_but_the_first_stays_registered) {
    auto* first = FacebookScript::instance.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(social.initialised, 1);
    EXPECT_TRUE(engine.log().Contains("Fb is not logged in", engine::Log::Level::Info));
    engine.LoadScene(kLoginScene);
    Tick(0.2);
    // The reloaded scene brings a second script, which initialises the client too; `instance`
    // still points at the first.
    EXPECT_EQ(social.initialised, 2);
    EXPECT_EQ(FacebookScript::instance.get(), first);
}

TEST_F(FacebookScriptRules, the_hide_callback_stops_and_restarts_the_game_clock) {
    // The argument says whether the game is shown, so false is the hidden game with its clock at
    // 0.
    social.hide(false);
    EXPECT_EQ(engine.timeScale(), 0);
    social.hide(true);
    EXPECT_EQ(engine.timeScale(), 1);
}

TEST_F(FacebookScriptRules, a_first_name_call_that_fails_takes_no_name_opens_nothing_and_signs_up_nobody) {
    FacebookScript::instance->FacebookLogin();
    social.logged_in = true;
    // An empty result carries no error, so the login counts as done and the script goes on to ask
    // for the first name.
    social.login({});
    ASSERT_EQ(social.graph_paths, std::vector<std::string>{"/me?fields=first_name"});
    social.graph(SocialResult{"(#100) the Graph said no", false, {}, ""});
    // Gives a sign-up, had one been started, time to run before the count below is read.
    Tick(0.2);
    EXPECT_TRUE(engine.log().Contains("(#100) the Graph said no", engine::Log::Level::Info));
    EXPECT_EQ(StaticString::playername, "");
    EXPECT_FALSE(Shown("GameModeScreen"));
    EXPECT_TRUE(Shown("LoginChoices"));
    EXPECT_EQ(FacebookScript::instance->signupsAnswered, 0);
}

TEST_F(FacebookScriptRules, the_friends_answer_that_is_not_an_object_is_dropped_and_invite_changes_nothing) {
    social.logged_in = true;
    FacebookScript::instance->GetFriendsPlayingThisGame();
    ASSERT_EQ(social.graph_paths, std::vector<std::string>{"/me/friends"});
    const auto lines = engine.log().lines().size();
    // The same stored callback is called four times. The last answer is a proper object, and it
    // adds no log line either.
    for (const char* raw : {"", "[1,2]", "not json", R"({"data":[{"id":"7"}]})"}) social.graph(SocialResult{{}, false, {}, raw});
    FacebookScript::instance->FacebookInvite();
    EXPECT_EQ(engine.log().lines().size(), lines);
    EXPECT_EQ(social.graph_paths.size(), 1U);
}

} // namespace
} // namespace wickspin::game
