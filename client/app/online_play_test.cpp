// Online play through the real relay binary on loopback, with devices on virtual clocks.
#include <optional>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/app/auto_player.h"
#include "client/app/online_fixture.h"
#include "client/engine/engine.h"
#include "client/game/match/static_string.h"
#include "client/game/online/game_connection.h"
#include "client/game/online/login_manager.h"
#include "client/game/platform/services.h"
#include "client/net/http/http_client.h"

namespace wickspin::app::testing {
namespace {

// Each test gets a fixture, and so a relay process, of its own: rooms left by one test cannot be
// joined by the next. The relay is a member, so it outlives the devices a test body holds as
// locals.
struct OnlinePlay : ::testing::Test {
    RelayProcess relay;

    // Runs the new device alone for up to 10 game seconds; the clocks of devices connected earlier
    // stand still meanwhile. The checks are EXPECT because ASSERT needs a function returning void,
    // so a device comes back even when it failed to connect.
    std::unique_ptr<OnlineDevice> Connect(const std::string& name) {
        auto device = std::make_unique<OnlineDevice>(relay.url(), name);
        EXPECT_TRUE(AdvanceUntil({device.get()}, [&] { return device->Shown("GameModeScreen"); }, 10)) << name << " never connected";
        EXPECT_EQ(device->Label("Status"), "Connected Successfully");
        return device;
    }
    // Chooses the random match and waits until the device stands in its lobby.
    void ToLobby(OnlineDevice& device, const std::vector<OnlineDevice*>& everyone) {
        // `everyone` must include `device`, or its clock would not move and the wait would time
        // out. A failed ASSERT here leaves only this helper; the calling test goes on.
        device.Press("RandomMatchButton");
        // The scene name alone is not enough: the player's own panel must also have its text
        // before a test may read the lobby.
        ASSERT_TRUE(AdvanceUntil(everyone, [&] { return device.Scene() == "MenuScene" && device.Label("MyPlayerPanel") != ""; }, 10));
    }
    // game::Network() answers for the thread that calls it, so the question has to run on the
    // device's thread, not on the test's.
    static std::string RoomOf(OnlineDevice& device) {
        return device.Run([] { return game::Network().RoomName(); });
    }
    static int Players(OnlineDevice& device) {
        return device.Run([] { return static_cast<int>(game::Network().PlayerList().size()); });
    }
};

// Follows a whole match between two devices, from the lobby to the verdicts. The first to arrive
// waits, the second starts, and both must agree on each ball.
TEST_F(OnlinePlay, two_players_meet_start_pay_the_stake_and_play_the_same_balls_to_opposite_verdicts) {
    auto first = Connect("Asha");
    auto second = Connect("Ben");
    const std::vector<OnlineDevice*> both{first.get(), second.get()};
    ToLobby(*first, both);
    EXPECT_TRUE(first->Shown("OpponentTimer"));
    // The number must be 0 to 9999 without leading zeros: RoomforRandomOption0 and
    // RoomforRandomOption9999 match, RoomforRandomOption007 and RoomforRandomOption10000 do not.
    EXPECT_TRUE(std::regex_match(RoomOf(*first), std::regex("RoomforRandomOption(0|[1-9][0-9]{0,3})"))) << RoomOf(*first);
    ToLobby(*second, both);
    // Each device learns of the other through its own relay messages, so both sides are awaited
    // before either panel is compared.
    ASSERT_TRUE(AdvanceUntil(both, [&] { return second->Shown("StartMatchButton") && first->Label("OpponentPanel") == "Ben"; }, 10));
    EXPECT_EQ(RoomOf(*second), RoomOf(*first));
    EXPECT_EQ(second->Label("OpponentPanel"), "Asha");
    EXPECT_EQ(first->Label("MyPlayerPanel"), "Asha");
    EXPECT_FALSE(first->Shown("StartMatchButton")) << "only the other player starts";
    EXPECT_EQ(first->Label("Loader"), "Player Connected !..Wait for opponent player to start the match");
    const std::string frozen = first->Label("OpponentTimer");
    // Forty seconds is longer than the thirty after which the computer takes an empty place, so a
    // countdown still running on either device would end here and show Guest User.
    Advance(both, 40);
    EXPECT_EQ(first->Label("OpponentTimer"), frozen) << "the first player's wait stopped when the second came";
    EXPECT_NE(first->Label("OpponentPanel"), "Guest User");
    EXPECT_NE(second->Label("OpponentPanel"), "Guest User") << "the second player's wait stopped too";

    second->Press("StartMatchButton");
    // Only the second device pressed the button; the first can change scene only through what
    // reaches it over the relay.
    ASSERT_TRUE(AdvanceUntil(both, [&] { return first->Scene() == "GameScene" && second->Scene() == "GameScene"; }, 10));
    for (auto* device : both) {
        // The preferences belong to the engine current on the device's thread, so these checks run
        // there, once for each device.
        device->Run([] {
            auto& prefs = engine::Engine::Current().prefs();
            EXPECT_EQ(prefs.GetInt("Coins"), 900) << "the stake comes from the wallet the player has";
            EXPECT_EQ(prefs.GetInt("MatchPlayed"), 1);
            EXPECT_EQ(prefs.GetString("PlayerPayed"), "Played");
            EXPECT_EQ(game::GameConnection::computermode, game::computer::None);
        });
    }
    // Both players press what they are offered until the match is decided.
    std::vector<std::unique_ptr<AutoPlayer>> players;
    // Each automatic player is built on its device's thread, where Engine::Current() is that
    // device's engine. Its index in `players` matches the device's index in `both`, which the loop
    // below relies on.
    for (auto* device : both) {
        players.push_back(device->Run([] { return std::make_unique<AutoPlayer>(engine::Engine::Current(), std::vector<std::string>{"SpinButton"}); }));
    }
    // The condition also does the playing: each check lets both players act on their own device's
    // thread, then asks whether both verdicts are in. At the default pace of about fifty times
    // real time, 400 game seconds take about 8 real ones.
    ASSERT_TRUE(AdvanceUntil(both, [&] {
        for (std::size_t i = 0; i < both.size(); ++i) both[i]->Run([&] { players[i]->Act(); });
        return !first->verdict.empty() && !second->verdict.empty();
    }, 400));
    // Both verdicts are known to be filled by now, so a difference means one won and the other
    // lost, not that one is still missing.
    EXPECT_NE(first->verdict, second->verdict);
    EXPECT_EQ(first->spins, second->spins) << "the same balls on both devices";
    // Without a minimum, two empty lists would count as equal and the range loop below would check
    // nothing.
    EXPECT_GE(first->spins.size(), 7U);
    for (const int sector : first->spins) EXPECT_TRUE(sector >= 0 && sector <= 11);
}

// The order of arrival matters: each ToLobby waits for its device to stand in a room before the
// next one chooses. The second thus fills the first's room, and the third has to get another.
TEST_F(OnlinePlay, a_full_room_takes_no_third_player) {
    auto a = Connect("A");
    auto b = Connect("B");
    auto c = Connect("C");
    const std::vector<OnlineDevice*> all{a.get(), b.get(), c.get()};
    ToLobby(*a, all);
    ToLobby(*b, all);
    ToLobby(*c, all);
    EXPECT_EQ(RoomOf(*b), RoomOf(*a));
    EXPECT_NE(RoomOf(*c), RoomOf(*a));
    EXPECT_EQ(Players(*a), 2);
    EXPECT_EQ(Players(*c), 1);
}

TEST_F(OnlinePlay, with_nobody_there_the_computer_takes_the_place_after_thirty_seconds_without_stake) {
    auto solo = Connect("Solo");
    ToLobby(*solo, {solo.get()});
    // Stops while the countdown still shows its last second, to prove the button is not offered
    // early. The limit of 31 leaves one second beyond the thirty being counted.
    ASSERT_TRUE(AdvanceUntil({solo.get()}, [&] { return solo->Label("OpponentTimer") == "Estimate-time : 1 sec"; }, 31));
    EXPECT_FALSE(solo->Shown("PlayComputerButton"));
    // Slightly more than the one second left on the label, so the countdown passes its end.
    Advance({solo.get()}, 1.05);
    EXPECT_TRUE(solo->Shown("PlayComputerButton"));
    EXPECT_EQ(solo->Label("OpponentPanel"), "Guest User");
    EXPECT_FALSE(solo->Shown("OpponentTimer"));
    EXPECT_FALSE(solo->Shown("Loader"));
    // The room is closed: a newcomer gets a room of its own.
    auto late = Connect("Late");
    // The newcomer chooses the random match while the first player still stands in the lobby, so
    // only a closed room can explain that they do not meet.
    ToLobby(*late, {solo.get(), late.get()});
    EXPECT_NE(RoomOf(*late), RoomOf(*solo));
    solo->Press("PlayComputerButton");
    ASSERT_TRUE(AdvanceUntil({solo.get()}, [&] { return solo->Scene() == "GameScene"; }, 5));
    solo->Run([] {
        EXPECT_EQ(game::GameConnection::computermode, game::computer::computer);
        // Asks for the key and not the amount: a missing key shows that no wallet was written at
        // all, whatever GetInt would answer for it.
        EXPECT_FALSE(engine::Engine::Current().prefs().HasKey("Coins")) << "no stake against the computer";
        EXPECT_EQ(engine::Engine::Current().prefs().GetInt("MatchPlayed"), 0);
    });
}

// Covers the second player leaving before the start; the test below covers the room's first player
// leaving.
TEST_F(OnlinePlay, an_opponent_leaving_the_lobby_leaves_the_other_waiting_and_the_room_open) {
    auto master = Connect("Stays");
    auto leaver = Connect("Goes");
    ToLobby(*master, {master.get(), leaver.get()});
    ToLobby(*leaver, {master.get(), leaver.get()});
    ASSERT_TRUE(AdvanceUntil({master.get(), leaver.get()}, [&] { return master->Label("OpponentPanel") == "Goes"; }, 10));
    // Destroys the whole device, so its pointer may not be handed to AdvanceUntil again. The
    // device lists are built anew for each call for that reason.
    leaver.reset(); // the game closed
    ASSERT_TRUE(AdvanceUntil({master.get()}, [&] { return Players(*master) == 1; }, 10));
    EXPECT_EQ(master->Label("OpponentPanel"), "");
    EXPECT_EQ(master->Label("Loader"), "Waiting for opponent Player!...");
    // The room is shown to be open by use: a new player choosing the random match must land in the
    // same one.
    auto newcomer = Connect("New");
    ToLobby(*newcomer, {master.get(), newcomer.get()});
    EXPECT_EQ(RoomOf(*newcomer), RoomOf(*master)) << "the room takes a new player";
}

// The second player was the one offered the start button. Once alone it has to take over the first
// player's part, which is to wait without that button.
TEST_F(OnlinePlay, when_the_master_leaves_the_lobby_the_other_becomes_master_and_waits) {
    auto master = Connect("Master");
    auto other = Connect("Other");
    ToLobby(*master, {master.get(), other.get()});
    ToLobby(*other, {master.get(), other.get()});
    ASSERT_TRUE(AdvanceUntil({master.get(), other.get()}, [&] { return other->Shown("StartMatchButton"); }, 10));
    master.reset();
    ASSERT_TRUE(AdvanceUntil({other.get()}, [&] { return Players(*other) == 1; }, 10));
    // The player list can shrink before the lobby has redrawn itself, so a moment more of game
    // time passes before the button and labels are read.
    Advance({other.get()}, 0.2);
    EXPECT_TRUE(other->Run([] { return game::Network().IsMasterClient(); }));
    EXPECT_FALSE(other->Shown("StartMatchButton"));
    EXPECT_TRUE(other->Shown("Loader"));
    EXPECT_EQ(other->Label("Loader"), "Waiting for opponent Player!...");
}

// Nobody presses anything in this match: the win has to come from the opponent's leaving, not from
// the score.
TEST_F(OnlinePlay, an_opponent_leaving_the_match_makes_the_one_who_stays_the_winner) {
    auto first = Connect("First");
    auto second = Connect("Second");
    const std::vector<OnlineDevice*> both{first.get(), second.get()};
    ToLobby(*first, both);
    ToLobby(*second, both);
    ASSERT_TRUE(AdvanceUntil(both, [&] { return second->Shown("StartMatchButton"); }, 10));
    second->Press("StartMatchButton");
    ASSERT_TRUE(AdvanceUntil(both, [&] { return first->Scene() == "GameScene" && second->Scene() == "GameScene"; }, 10));
    Advance(both, 5);
    // From here `both` holds a dangling pointer, so the wait below names the first device alone.
    second.reset();
    ASSERT_TRUE(AdvanceUntil({first.get()}, [&] { return first->verdict == "win"; }, 10));
    EXPECT_EQ(first->Label("WinPanel"), "Congratulation you won the Match you ar qualify for Semifinals");
    EXPECT_FALSE(first->Shown("SpinButton"));
}

TEST_F(OnlinePlay, the_start_call_is_kept_for_a_player_who_joins_later) {
    auto early = Connect("Early");
    auto late = Connect("Late");
    ToLobby(*early, {early.get(), late.get()});
    // Calls the start directly, with one player in the room, so that it is sent before anyone else
    // could receive it.
    early->Run([] { game::LoginManager::_instance->GotoGameScene(); });
    ASSERT_TRUE(AdvanceUntil({early.get(), late.get()}, [&] { return early->Scene() == "GameScene"; }, 5));
    // Presses the button without ToLobby, which waits for the lobby scene: here the kept call may
    // carry the device past it into the match.
    late->Press("RandomMatchButton");
    ASSERT_TRUE(AdvanceUntil({early.get(), late.get()}, [&] { return late->Scene() == "GameScene"; }, 10))
        << "the buffered call loads the match on arrival";
    EXPECT_EQ(RoomOf(*late), RoomOf(*early));
    // The latecomer pays the stake as well, though it never saw a start button.
    late->Run([] { EXPECT_EQ(engine::Engine::Current().prefs().GetInt("Coins"), 900); });
}

TEST_F(OnlinePlay, a_client_killed_without_a_goodbye_counts_as_gone_after_the_heartbeat_time_out) {
    auto stays = Connect("Stays");
    ToLobby(*stays, {stays.get()});
    // A separate process is needed here: destroying an OnlineDevice runs its destructors, while a
    // killed process gets no chance to close anything.
    ClientProcess victim({"--name", "Victim", "--mode", "random", "--relay", relay.url(), "--speed", "1"});
    // The victim plays in real time, so this lobby waits in real time too.
    const auto real_time = std::chrono::milliseconds(50);
    // The limit of 25 seconds stays below the thirty after which the computer would take the empty
    // place.
    ASSERT_TRUE(AdvanceUntil({stays.get()}, [&] { return stays->Label("OpponentPanel") == "Victim"; }, 25, real_time));
    victim.Kill();
    ASSERT_TRUE(AdvanceUntil({stays.get()}, [&] { return Players(*stays) == 1; }, 20, real_time)) << "the relay noticed the silence";
    EXPECT_EQ(stays->Label("OpponentPanel"), "");
}

// The restarted relay listens on the same address, so the URL the device was built with still
// leads to it.
TEST_F(OnlinePlay, a_relay_restart_shows_the_lost_connection_and_trying_again_reconnects) {
    auto device = Connect("Phoenix");
    relay.Stop();
    ASSERT_TRUE(AdvanceUntil({device.get()}, [&] { return device->Label("Status") == "Connection lost"; }, 20));
    EXPECT_TRUE(device->Shown("TryAgain"));
    relay.Restart();
    device->Press("TryAgain");
    ASSERT_TRUE(AdvanceUntil({device.get()}, [&] { return device->Label("Status") == "Connected Successfully"; }, 20));
    EXPECT_FALSE(device->Shown("TryAgain"));
    EXPECT_TRUE(device->Shown("GameModeScreen"));
}

// Signs an account up and in over HTTP; answers its user id.
std::string SignUpAndIn(const ApiProcess& api, const std::string& name, const std::string& email, const std::string& password) {
    net::HttpClient http;
    std::optional<net::HttpResult> answer;
    const auto call = [&](const std::string& script, net::FormFields form) {
        // Clears the answer of the call before, or the loop would end at once with the old reply.
        answer.reset();
        http.post_form(api.base_url() + script, std::move(form), [&](const net::HttpResult& result) { answer = result; });
        // The reply arrives only through poll(). 2000 turns of 5 ms give it about 10 seconds.
        for (int i = 0; i < 2000 && !answer; ++i) {
            http.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Parsing without exceptions turns a malformed body into a discarded value, and no answer
        // gives null. Neither is an object, so both end as an empty id below.
        return answer ? nlohmann::json::parse(answer->body, nullptr, false) : nlohmann::json();
    };
    call("signup_api.php", {{"name", name}, {"email", email}, {"password", password}, {"type", "NORMAL"}});
    const auto signed_in = call("login_api.php", {{"email", email}, {"password", password}});
    return signed_in.is_object() ? signed_in["data"].value("tbl_users_id", "") : "";
}

TEST(SignedInPlay, the_opponent_sees_the_account_the_relay_verified_and_a_guest_shows_none) {
    ApiProcess api;
    // The relay needs the backend's address, so the backend is started first; being declared
    // first, it is also stopped last.
    RelayProcess relay(api.address());
    const auto account = SignUpAndIn(api, "Ada", "ada@x.io", "secret-pw");
    // Must be fatal: an empty id would equal the guest's, and the last comparison would prove
    // nothing.
    ASSERT_FALSE(account.empty());

    OnlineDevice guest(relay.url(), "Guest");
    ASSERT_TRUE(AdvanceUntil({&guest}, [&] { return guest.Shown("GameModeScreen"); }, 10));
    guest.Press("RandomMatchButton");
    ASSERT_TRUE(AdvanceUntil({&guest}, [&] { return guest.Scene() == "MenuScene" && guest.Label("MyPlayerPanel") != ""; }, 10));

    ClientProcess ada({"--email", "ada@x.io", "--password", "secret-pw", "--mode", "random", "--relay", relay.url(), "--api",
                       api.base_url(), "--speed", "4"});
    const auto real_time = std::chrono::milliseconds(50);
    ASSERT_TRUE(AdvanceUntil({&guest}, [&] { return guest.Label("OpponentPanel") == "Ada"; }, 40, real_time));
    // The lambda returns by value, so this is a copy taken on the device's thread that the test
    // thread can read freely.
    const auto players = guest.Run([] { return game::Network().PlayerList(); });
    ASSERT_EQ(players.size(), 2U);
    // The guest entered the room first and stands first in the list; the signed-in player follows.
    EXPECT_EQ(players[0].UserId, "");
    EXPECT_EQ(players[1].UserId, account);
}

// Waits, on the client's own printed lines, until `text` shows; false if the client ended first.
bool Prints(ClientProcess& client, const std::string& text) {
    // 6000 looks 10 ms apart make about a minute. Only the output is examined, all of it each
    // time, so text printed before the call counts, and a client that ended without it is still
    // waited on for the full minute.
    for (int i = 0; i < 6000; ++i) {
        if (client.Output().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(SocialPlay, a_social_player_and_an_email_player_meet_in_a_random_match_through_the_relay) {
    IdpProcess idp;
    ApiProcess api(idp.base_url());
    RelayProcess relay(api.address());
    // At three times real time the thirty seconds of lobby wait last about ten real ones; the
    // second client has to arrive within them.
    const std::vector<std::string> common{"--relay", relay.url(), "--api", api.base_url(), "--mode", "random", "--speed", "3"};
    // Takes its list by value, so it can append the shared arguments to a copy and return it.
    auto with = [&](std::vector<std::string> own) {
        own.insert(own.end(), common.begin(), common.end());
        return own;
    };
    // The social player logs in through the stand-in, with its wallet from the backend, and waits in the lobby.
    ClientProcess anna(with({"--social-login", "--social-provider", idp.base_url()}));
    // The second client starts only after the first has printed that it waits, so the first
    // already holds a room to be joined.
    ASSERT_TRUE(Prints(anna, "Waiting for opponent")) << anna.Output();
    ClientProcess eve(with({"--sign-up", "Eve", "--email", "eve@x.io", "--password", "pw-of-eve"}));
    EXPECT_EQ(anna.Wait(), 0);
    EXPECT_EQ(eve.Wait(), 0);
    const auto social = anna.Output();
    const auto email = eve.Output();
    EXPECT_NE(social.find("OpponentName: Eve"), std::string::npos) << social;
    EXPECT_NE(email.find("OpponentName: Anna"), std::string::npos) << email;
    // Chance decides who wins, so the first client's output sets what is expected. If it shows no
    // win, it must show a loss and the other a win; a missing verdict fails either way.
    const bool anna_won = social.find("verdict: win") != std::string::npos;
    EXPECT_NE(social.find(anna_won ? "verdict: win" : "verdict: loss"), std::string::npos);
    EXPECT_NE(email.find(anna_won ? "verdict: loss" : "verdict: win"), std::string::npos) << "the two saw opposite verdicts\n" << email;
    EXPECT_EQ(social.find("Guest User"), std::string::npos) << "no computer took a place";
}

TEST(SocialPlay, headless_social_login_says_who_signed_in_and_nobody_when_the_backend_refuses) {
    IdpProcess idp;
    // The provider is a std::string because base_url() returns a temporary, whose characters a
    // plain pointer would not keep alive.
    struct Case {
        const char* what;
        std::string provider_of_the_backend;
        int status;
        const char* line;
    };
    const std::vector<Case> cases{{"verified", idp.base_url(), 0, "signed in: Anna"},
                                  {"backend without a provider", "", 1, "signed in: nobody"}};
    // Each case has its own backend and relay but shares the identity provider. The client's
    // options are alike, so the different outcome comes from the backend's setting.
    for (const auto& c : cases) {
        ApiProcess api(c.provider_of_the_backend);
        RelayProcess relay;
        ClientProcess client({"--social-login", "--social-provider", idp.base_url(), "--api", api.base_url(), "--relay",
                              relay.url(), "--speed", "0"});
        EXPECT_EQ(client.Wait(), c.status) << c.what;
        EXPECT_NE(client.Output().find(c.line), std::string::npos) << c.what << "\n" << client.Output();
    }
}

} // namespace
} // namespace wickspin::app::testing
