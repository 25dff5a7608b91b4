// Online play through the real relay binary on loopback, with devices on virtual clocks.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/app/auto_player.h"
#include "client/engine/engine.h"
#include "client/game/match/ball_outcome.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/score_manager.h"
#include "client/game/match/static_string.h"
#include "client/game/match/ui_manager.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/game_connection.h"
#include "client/game/online/login_manager.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/tournament_sheduled.h"
#include "client/net/http/http_client.h"
#include "client/platform/relay_multiplayer.h"
#include "testsupport/client/online_fixture.h"
#include "testsupport/client/online_match.h"
#include "testsupport/net/tcp_proxy.h"

namespace wickspin::app::testing {
namespace {

using namespace std::chrono_literals;

struct OnlinePlay : ::testing::Test {
    RelayProcess relay;

    std::unique_ptr<OnlineDevice> Connect(const std::string& name) { return ConnectGuest(relay.url(), name); }
};

// The match and the network controller may both leave a decided room in one frame: the relay gets
// one leave, not a second it would refuse.
TEST_F(OnlinePlay, leaving_twice_before_the_relay_answers_sends_one_leave) {
    auto lee = Connect("Lee");
    ASSERT_NO_FATAL_FAILURE(ToLobby(*lee, {lee.get()}));
    lee->Run([] {
        game::Network().LeaveRoom(true);
        game::Network().LeaveRoom(true);
    });
    ASSERT_TRUE(Settle({lee.get()}, [&] { return !lee->Run([] { return game::Network().InRoom(); }); }));
    // The relay answers in order: anything it had to say about the leaves comes before this room.
    lee->Run([] { game::Network().JoinRoom("a-room-nobody-made"); });
    ASSERT_TRUE(Settle({lee.get()}, [&] { return lee->Run([] { return game::Network().InRoom(); }); }));
    EXPECT_EQ(lee->Run([] {
        return engine::Engine::Current().log().Count("the relay refused a request: not_in_room join a room first");
    }),
              0U);
}

TEST_F(OnlinePlay, two_players_meet_start_pay_the_stake_and_play_the_same_balls_to_opposite_verdicts) {
    auto first = Connect("Asha");
    auto second = Connect("Ben");
    const std::vector<OnlineDevice*> both{first.get(), second.get()};
    ToLobby(*first, both);
    EXPECT_TRUE(first->Shown("OpponentTimer"));
    EXPECT_TRUE(std::regex_match(RoomOf(*first), std::regex("RoomforRandomOption(0|[1-9][0-9]{0,3})"))) << RoomOf(*first);
    ToLobby(*second, both);
    ASSERT_TRUE(AdvanceUntil(
        both, [&] { return second->Shown("StartMatchButton") && first->Label("OpponentPanel") == "Ben"; }, 10));
    EXPECT_EQ(RoomOf(*second), RoomOf(*first));
    EXPECT_EQ(second->Label("OpponentPanel"), "Asha");
    EXPECT_EQ(first->Label("MyPlayerPanel"), "Asha");
    EXPECT_FALSE(first->Shown("StartMatchButton")) << "only the other player starts";
    EXPECT_EQ(first->Label("Loader"), "Player Connected !..Wait for opponent player to start the match");
    const std::string frozen = first->Label("OpponentTimer");
    Advance(both, 40);
    EXPECT_EQ(first->Label("OpponentTimer"), frozen) << "the first player's wait stopped when the second came";
    EXPECT_FALSE(first->Shown("OpponentTimer")) << "and its count no longer shows beside the start control";
    EXPECT_NE(first->Label("OpponentPanel"), "Guest User");
    EXPECT_NE(second->Label("OpponentPanel"), "Guest User") << "the second player's wait stopped too";

    second->Press("StartMatchButton");
    // The starter is in the match before its own start call comes back with the stake: wait on the stake.
    const auto coins = [](OnlineDevice& device) {
        return device.Run([] { return engine::Engine::Current().prefs().GetInt("Coins"); });
    };
    ASSERT_TRUE(Settle(both, [&] { return coins(*first) == 900 && coins(*second) == 900; }));
    for (auto* device : both) {
        EXPECT_EQ(device->Scene(), "GameScene");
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
    for (auto* device : both) {
        players.push_back(device->Run(
            [] { return std::make_unique<AutoPlayer>(engine::Engine::Current(), std::vector<std::string>{"SpinButton"}); }));
    }
    ASSERT_TRUE(AdvanceUntil(
        both,
        [&] {
            for (std::size_t i = 0; i < both.size(); ++i) both[i]->Run([&] { players[i]->Act(); });
            return !first->verdict.empty() && !second->verdict.empty();
        },
        400));
    EXPECT_NE(first->verdict, second->verdict);
    for (auto* device : both) {
        const bool won = device->verdict == "win";
        device->Run([won] {
            auto& prefs = engine::Engine::Current().prefs();
            EXPECT_EQ(prefs.GetInt("Win"), won ? 1 : 0) << "the profile's record counts the match";
            EXPECT_EQ(prefs.GetInt("loss"), won ? 0 : 1);
        });
    }
    EXPECT_EQ(first->spins, second->spins) << "the same balls on both devices";
    EXPECT_GE(first->spins.size(), 7U);
    for (const int sector : first->spins) EXPECT_TRUE(sector >= 0 && sector <= 11);
}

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
    ASSERT_TRUE(AdvanceUntil(
        {solo.get()}, [&] { return solo->Label("OpponentTimer") == "Estimate-time : 1 sec"; }, 31));
    EXPECT_FALSE(solo->Shown("PlayComputerButton"));
    Advance({solo.get()}, 1.05);
    EXPECT_TRUE(solo->Shown("PlayComputerButton"));
    EXPECT_EQ(solo->Label("OpponentPanel"), "Guest User");
    EXPECT_FALSE(solo->Shown("OpponentTimer"));
    EXPECT_FALSE(solo->Shown("Loader"));
    // The room is closed: a newcomer gets a room of its own.
    auto late = Connect("Late");
    ToLobby(*late, {solo.get(), late.get()});
    EXPECT_NE(RoomOf(*late), RoomOf(*solo));
    solo->Press("PlayComputerButton");
    ASSERT_TRUE(AdvanceUntil(
        {solo.get()}, [&] { return solo->Scene() == "GameScene"; }, 5));
    solo->Run([] {
        EXPECT_EQ(game::GameConnection::computermode, game::computer::computer);
        EXPECT_FALSE(engine::Engine::Current().prefs().HasKey("Coins")) << "no stake against the computer";
        EXPECT_EQ(engine::Engine::Current().prefs().GetInt("MatchPlayed"), 1) << "a match against the computer counts as played";
    });
    // Its result counts on the profile too.
    auto player =
        solo->Run([] { return std::make_unique<AutoPlayer>(engine::Engine::Current(), std::vector<std::string>{"SpinButton"}); });
    ASSERT_TRUE(AdvanceUntil(
        {solo.get()},
        [&] {
            solo->Run([&] { player->Act(); });
            return !solo->verdict.empty();
        },
        400));
    solo->Run([&] {
        auto& prefs = engine::Engine::Current().prefs();
        EXPECT_EQ(prefs.GetInt(solo->verdict == "win" ? "Win" : "loss"), 1);
        EXPECT_EQ(prefs.GetInt("Win") + prefs.GetInt("loss"), 1);
    });
}

TEST_F(OnlinePlay, an_opponent_leaving_the_lobby_leaves_the_other_waiting_and_the_room_open) {
    auto master = Connect("Stays");
    auto leaver = Connect("Goes");
    ToLobby(*master, {master.get(), leaver.get()});
    ToLobby(*leaver, {master.get(), leaver.get()});
    ASSERT_TRUE(AdvanceUntil(
        {master.get(), leaver.get()}, [&] { return master->Label("OpponentPanel") == "Goes"; }, 10));
    leaver.reset(); // the game closed
    ASSERT_TRUE(AdvanceUntil(
        {master.get()}, [&] { return Players(*master) == 1; }, 10));
    EXPECT_EQ(master->Label("OpponentPanel"), "");
    EXPECT_EQ(master->Label("Loader"), "Waiting for opponent Player!...");
    auto newcomer = Connect("New");
    ToLobby(*newcomer, {master.get(), newcomer.get()});
    EXPECT_EQ(RoomOf(*newcomer), RoomOf(*master)) << "the room takes a new player";
}

TEST_F(OnlinePlay, when_the_master_leaves_the_lobby_the_other_becomes_master_and_waits) {
    auto master = Connect("Master");
    auto other = Connect("Other");
    ToLobby(*master, {master.get(), other.get()});
    ToLobby(*other, {master.get(), other.get()});
    ASSERT_TRUE(AdvanceUntil(
        {master.get(), other.get()}, [&] { return other->Shown("StartMatchButton"); }, 10));
    master.reset();
    ASSERT_TRUE(AdvanceUntil(
        {other.get()}, [&] { return Players(*other) == 1; }, 10));
    // The master-client switch follows the departure in a report of its own.
    EXPECT_TRUE(Settle({other.get()}, [&] { return other->Run([] { return game::Network().IsMasterClient(); }); }));
    EXPECT_FALSE(other->Shown("StartMatchButton"));
    EXPECT_TRUE(other->Shown("Loader"));
    EXPECT_EQ(other->Label("Loader"), "Waiting for opponent Player!...");
}

TEST_F(OnlinePlay, an_opponent_leaving_the_match_makes_the_one_who_stays_the_winner) {
    auto first = Connect("First");
    auto second = Connect("Second");
    const std::vector<OnlineDevice*> both{first.get(), second.get()};
    ToLobby(*first, both);
    ToLobby(*second, both);
    ASSERT_TRUE(AdvanceUntil(
        both, [&] { return second->Shown("StartMatchButton"); }, 10));
    second->Press("StartMatchButton");
    ASSERT_TRUE(AdvanceUntil(
        both, [&] { return first->Scene() == "GameScene" && second->Scene() == "GameScene"; }, 10));
    Advance(both, 5);
    second.reset();
    ASSERT_TRUE(AdvanceUntil(
        {first.get()}, [&] { return first->verdict == "win"; }, 10));
    EXPECT_EQ(first->Label("WinPanel"), "Congratulation you won the Match you ar qualify for Semifinals");
    EXPECT_FALSE(first->Shown("SpinButton"));
    first->Run(
        [] { EXPECT_EQ(engine::Engine::Current().prefs().GetInt("Win"), 1) << "a win by departure counts on the profile"; });
}

// The first device to decide quits at once, on its result; the other is still turning the deciding
// ball, which the relay drew before the departure. It scores that ball first, and the departure
// changes nothing: every match ends with opposite verdicts, one result panel on each device. Either
// side decides first (the chaser in even matches, the first batter in odd ones), and every third
// quitter uses the popup's way out before closing the game.
TEST_F(OnlinePlay, the_first_to_decide_quitting_at_once_leaves_the_other_the_opposite_verdict) {
    constexpr int kMatches = 50;
    int opposite_verdicts = 0;
    int departures_during_the_deciding_ball = 0;
    for (int match = 0; match < kMatches; ++match) {
        SCOPED_TRACE("match " + std::to_string(match));
        auto master = Connect("Chaser" + std::to_string(match));
        auto other = Connect("Batter" + std::to_string(match));
        ASSERT_NO_FATAL_FAILURE(StartMatch(*master, *other));
        auto& quitter = match % 2 == 0 ? master : other;
        auto& stayer = match % 2 == 0 ? other : master;
        ASSERT_TRUE(
            PlayUntil({quitter.get(), kFastFrame}, {stayer.get(), kSlowFrame}, [&] { return !quitter->verdict.empty(); }));
        const std::string quitter_verdict = quitter->verdict;
        const auto quitter_panels = PanelsShown(*quitter);
        EXPECT_NE(quitter_panels.first, quitter_panels.second) << "one panel on the quitter";
        if (match % 3 == 0) quitter->Press("LeaveMatch");
        quitter.reset();
        ASSERT_TRUE(Settle({stayer.get()}, [&] { return Players(*stayer) == 1; })) << "the departure reached the other device";
        if (stayer->Turning() && stayer->verdict.empty()) ++departures_during_the_deciding_ball;
        ASSERT_TRUE(AdvanceUntil(
            {stayer.get()}, [&] { return !stayer->verdict.empty(); }, 10, 0ms));
        AdvanceUntil(
            {stayer.get()}, [] { return false; }, 5, 0ms); // long enough for a second panel, were there one
        const auto [win, loss] = PanelsShown(*stayer);
        EXPECT_NE(win, loss) << "exactly one panel on the device that stays";
        EXPECT_EQ(win ? "win" : "loss", stayer->verdict);
        EXPECT_NE(stayer->verdict, quitter_verdict);
        if (stayer->verdict != quitter_verdict && win != loss) ++opposite_verdicts;
    }
    EXPECT_EQ(opposite_verdicts, kMatches);
    EXPECT_EQ(departures_during_the_deciding_ball, kMatches) << "each departure came while the deciding ball was still turning";
}

// A room whose match has begun takes no stranger after a departure, whether the match was decided
// or not: the one who stays keeps its room, and a newcomer gets a room of its own, with no start call
// and no stake. The one who stays is the one who started the match, whose start call the relay keeps.
TEST_F(OnlinePlay, a_room_whose_match_has_begun_takes_no_stranger_after_a_departure) {
    for (const bool decided : {true, false}) {
        SCOPED_TRACE(decided ? "after the decision" : "during the match");
        auto leaver = Connect("Leaver");
        auto stayer = Connect("Stayer");
        ASSERT_NO_FATAL_FAILURE(StartMatch(*leaver, *stayer));
        const auto stop = decided ? std::function<bool()>([&] { return !leaver->verdict.empty() && !stayer->verdict.empty(); })
                                  : std::function<bool()>([&] { return LegalBalls(*stayer) >= 2; });
        ASSERT_TRUE(PlayUntil({leaver.get(), kFastFrame}, {stayer.get(), kSlowFrame}, stop));
        leaver->Press("LeaveMatch");
        leaver.reset();
        ASSERT_TRUE(Settle({stayer.get()}, [&] { return Players(*stayer) == 1; }));
        auto stranger = Connect("Stranger");
        ASSERT_NO_FATAL_FAILURE(ToLobby(*stranger, {stayer.get(), stranger.get()}));
        EXPECT_NE(RoomOf(*stranger), RoomOf(*stayer));
        Advance({stayer.get(), stranger.get()}, 3);
        EXPECT_EQ(Players(*stayer), 1);
        EXPECT_EQ(stranger->Scene(), "MenuScene");
        stranger->Run([] { EXPECT_FALSE(engine::Engine::Current().prefs().HasKey("Coins")) << "no stake"; });
    }
}

// A match that ends early, by a departure or by a lost connection, leaves runs and balls on the
// board; the next match starts from a clean innings all the same: 0/0, no ball bowled, no target,
// and the computer bats six legal balls.
TEST_F(OnlinePlay, a_match_ended_early_leaves_nothing_to_the_next_one) {
    struct Ending {
        const char* name;
        std::function<void(std::unique_ptr<OnlineDevice>& stays, std::unique_ptr<OnlineDevice>& other)> end;
    };
    const std::vector<Ending> endings{
        {"the opponent leaves",
         [&](auto& stays, auto& other) {
             other.reset();
             ASSERT_TRUE(AdvanceUntil(
                 {stays.get()}, [&] { return stays->verdict == "win"; }, 60));
             stays->Press("LeaveMatch");
         }},
        {"the connection drops",
         [&](auto& stays, auto& other) {
             relay.Kill();
             ASSERT_TRUE(AdvanceUntil(
                 {stays.get()}, [&] { return stays->Label("Status") == "Connection lost"; }, 60));
             other.reset();
             relay.Restart();
             stays->Press("TryAgain");
         }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        auto stays = Connect("Stays");
        auto other = Connect("Other");
        ASSERT_NO_FATAL_FAILURE(StartMatch(*stays, *other));
        ASSERT_TRUE(PlayUntil({stays.get(), kFastFrame}, {other.get(), kFastFrame}, [&] { return LegalBalls(*stays) >= 3; }));
        ASSERT_NO_FATAL_FAILURE(ending.end(stays, other));
        ASSERT_TRUE(AdvanceUntil(
            {stays.get()}, [&] { return stays->Shown("GameModeScreen"); }, 60));

        ASSERT_NO_FATAL_FAILURE(ToLobby(*stays, {stays.get()}));
        ASSERT_TRUE(AdvanceUntil(
            {stays.get()}, [&] { return stays->Shown("PlayComputerButton"); }, 35));
        stays->Press("PlayComputerButton");
        ASSERT_TRUE(AdvanceUntil(
            {stays.get()}, [&] { return stays->Scene() == "GameScene"; }, 5));
        stays->Run([] {
            EXPECT_EQ(game::ScoreManager::score, 0);
            EXPECT_EQ(game::ScoreManager::wickets, 0);
            EXPECT_EQ(game::ScoreManager::balls, 0);
            EXPECT_EQ(game::StaticString::OpponentScore, 0);
        });
        EXPECT_EQ(stays->Label("ScoreLine"), "Score :0/0");
        const std::size_t first_ball = stays->scored.size();
        const auto innings_over = [&] { return stays->Run([] { return game::FortuneWheelManager::_instance->isAIBatOver; }); };
        ASSERT_TRUE(AdvanceUntil({stays.get()}, innings_over, 200));
        int legal = 0;
        int runs = 0;
        for (std::size_t ball = first_ball; ball < stays->scored.size(); ++ball) {
            const auto& outcome = game::kBallOutcomes.at(static_cast<std::size_t>(stays->scored[ball]));
            legal += outcome.legal ? 1 : 0;
            runs += outcome.runs;
        }
        EXPECT_EQ(legal, 6) << "the computer bats six legal balls";
        stays->Run([&] { EXPECT_EQ(game::StaticString::OpponentScore, runs) << "the target is the computer's runs"; });
    }
}

// A match started by a player alone closes its room too: a later player never lands in it and never
// receives its start call.
TEST_F(OnlinePlay, a_start_call_reaches_no_player_who_comes_later) {
    auto early = Connect("Early");
    auto late = Connect("Late");
    ToLobby(*early, {early.get(), late.get()});
    early->Run([] { game::LoginManager::_instance->GotoGameScene(); });
    ASSERT_TRUE(AdvanceUntil(
        {early.get(), late.get()}, [&] { return early->Scene() == "GameScene"; }, 5));
    ASSERT_NO_FATAL_FAILURE(ToLobby(*late, {early.get(), late.get()}));
    EXPECT_NE(RoomOf(*late), RoomOf(*early));
    Advance({early.get(), late.get()}, 3);
    EXPECT_EQ(late->Scene(), "MenuScene");
    late->Run([] { EXPECT_FALSE(engine::Engine::Current().prefs().HasKey("Coins")) << "no stake"; });
}

TEST_F(OnlinePlay, a_client_killed_without_a_goodbye_counts_as_gone_after_the_heartbeat_time_out) {
    auto stays = Connect("Stays");
    ToLobby(*stays, {stays.get()});
    ClientProcess victim({"--name", "Victim", "--mode", "random", "--relay", relay.url(), "--speed", "1"});
    // The victim plays in real time, so this lobby waits in real time too.
    const auto real_time = std::chrono::milliseconds(50);
    ASSERT_TRUE(AdvanceUntil(
        {stays.get()}, [&] { return stays->Label("OpponentPanel") == "Victim"; }, 25, real_time));
    victim.Kill();
    ASSERT_TRUE(AdvanceUntil(
        {stays.get()}, [&] { return Players(*stays) == 1; }, 20, real_time))
        << "the relay noticed the silence";
    EXPECT_EQ(stays->Label("OpponentPanel"), "");
}

// Headless, a random match needs the 50 coins a player may not have: the run says so and fails
// rather than wait on the dialog for ever.
TEST_F(OnlinePlay, a_headless_random_player_without_the_coins_says_so_and_ends_in_failure) {
    const auto folder = testsupport::FreshScratchFolder("poor-client");
    const auto config = folder / "client.toml";
    std::ofstream(config) << "starting_wallet = 10\n";
    ClientProcess poor(
        {"--name", "Poor", "--mode", "random", "--relay", relay.url(), "--speed", "1", "--config", config.string()});
    EXPECT_EQ(poor.Wait(60s), 1) << poor.Output();
    auto output = poor.Output();
    while (!output.empty() && output.back() == '\n') output.pop_back();
    EXPECT_EQ(output.substr(output.rfind('\n') + 1), "verdict: none (not enough coins: a random match needs at least 50)");
    std::filesystem::remove_all(folder);
}

TEST_F(OnlinePlay, a_stopping_relay_says_it_restarts_a_dead_one_is_a_lost_connection_and_trying_again_reconnects) {
    auto device = Connect("Phoenix");
    // A relay that stops says so; one that dies is a lost connection.
    relay.Stop();
    ASSERT_TRUE(AdvanceUntil(
        {device.get()}, [&] { return device->Label("Status") == "The server is restarting"; }, 20));
    EXPECT_TRUE(device->Shown("TryAgain"));
    relay.Restart();
    device->Press("TryAgain");
    ASSERT_TRUE(AdvanceUntil(
        {device.get()}, [&] { return device->Label("Status") == "Connected Successfully"; }, 20));
    relay.Kill();
    ASSERT_TRUE(AdvanceUntil(
        {device.get()}, [&] { return device->Label("Status") == "Connection lost"; }, 20));
    EXPECT_TRUE(device->Shown("TryAgain"));
    relay.Restart();
    device->Press("TryAgain");
    ASSERT_TRUE(AdvanceUntil(
        {device.get()}, [&] { return device->Label("Status") == "Connected Successfully"; }, 20));
    EXPECT_FALSE(device->Shown("TryAgain"));
    EXPECT_TRUE(device->Shown("GameModeScreen"));
}

// One form post to the backend over HTTP, with the session token when given; the answer's JSON.
nlohmann::json PostForm(const ApiProcess& api, const std::string& script, net::FormFields form,
                        std::optional<std::string> token = std::nullopt) {
    net::HttpClient http;
    std::optional<net::HttpResult> answer;
    http.post_form(
        api.base_url() + script, std::move(form), [&](const net::HttpResult& result) { answer = result; }, std::move(token));
    for (int i = 0; i < 2000 && !answer; ++i) {
        http.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return answer ? nlohmann::json::parse(answer->body, nullptr, false) : nlohmann::json();
}

struct Account {
    std::string id, token;
};

// The coins the backend holds for an account, as it answers a sign-in.
long long WalletOf(const ApiProcess& api, const std::string& email, const std::string& password) {
    const auto signed_in = PostForm(api, "login_api.php", {{"email", email}, {"password", password}});
    return signed_in.is_object() && signed_in.contains("data") ? signed_in["data"].value("wallet_coins", -1LL) : -1LL;
}

// Signs an account up and in over HTTP.
Account SignUpAccount(const ApiProcess& api, const std::string& name, const std::string& email, const std::string& password) {
    PostForm(api, "signup_api.php", {{"name", name}, {"email", email}, {"password", password}, {"type", "NORMAL"}});
    const auto signed_in = PostForm(api, "login_api.php", {{"email", email}, {"password", password}});
    if (!signed_in.is_object() || !signed_in.contains("data")) return {};
    return {signed_in["data"].value("tbl_users_id", ""), signed_in["data"].value("session_token", "")};
}

// Signs an account up and in over HTTP; answers its user id.
std::string SignUpAndIn(const ApiProcess& api, const std::string& name, const std::string& email, const std::string& password) {
    return SignUpAccount(api, name, email, password).id;
}

TEST(SignedInPlay, the_opponent_sees_the_account_the_relay_verified_and_a_guest_shows_none) {
    ApiProcess api;
    RelayProcess relay(api.address());
    const auto account = SignUpAndIn(api, "Ada", "ada@x.io", "secret-pw");
    ASSERT_FALSE(account.empty());

    OnlineDevice guest(relay.url(), "Guest");
    ASSERT_TRUE(AdvanceUntil(
        {&guest}, [&] { return guest.Shown("GameModeScreen"); }, 10));
    guest.Press("RandomMatchButton");
    ASSERT_TRUE(AdvanceUntil(
        {&guest}, [&] { return guest.Scene() == "MenuScene" && guest.Label("MyPlayerPanel") != ""; }, 10));

    ClientProcess ada({"--email", "ada@x.io", "--password", "secret-pw", "--mode", "random", "--relay", relay.url(), "--api",
                       api.base_url(), "--speed", "4"});
    const auto real_time = std::chrono::milliseconds(50);
    ASSERT_TRUE(AdvanceUntil(
        {&guest}, [&] { return guest.Label("OpponentPanel") == "Ada"; }, 40, real_time));
    const auto players = guest.Run([] { return game::Network().PlayerList(); });
    ASSERT_EQ(players.size(), 2U);
    EXPECT_EQ(players[0].UserId, "");
    EXPECT_EQ(players[1].UserId, account);
}

// The stake of a match between two accounts is taken on the backend, once each, and what the devices
// show after a restart is the backend's wallet.
TEST(SignedInPlay, two_accounts_pay_their_stakes_on_the_backend_and_a_restart_shows_it) {
    ApiProcess api;
    RelayProcess relay(api.address());
    ASSERT_FALSE(SignUpAndIn(api, "Ada", "ada@x.io", "secret-pw").empty());
    ASSERT_FALSE(SignUpAndIn(api, "Bo", "bo@x.io", "other-pw").empty());
    const auto folder = [](const char* who) {
        auto dir = std::filesystem::temp_directory_path() / ("wickspin-stake-" + std::to_string(::getpid()) + "-" + who);
        std::filesystem::remove_all(dir);
        return dir;
    };
    const auto ada_data = folder("ada");
    const auto bo_data = folder("bo");
    const std::vector<std::string> servers{"--relay", relay.url(), "--api", api.base_url()};
    const auto with = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), servers.begin(), servers.end());
        return arguments;
    };
    constexpr std::chrono::seconds kLimit{180}; // a guard against a hang; a match ends in seconds
    {
        ClientProcess ada(with({"--email", "ada@x.io", "--password", "secret-pw", "--mode", "random", "--speed", "4"}), ada_data);
        // Bo comes once Ada waits in her lobby, so that he joins her room rather than make one too.
        for (int i = 0; i < 6000 && ada.Output().find("Estimate-time") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ClientProcess bo(with({"--email", "bo@x.io", "--password", "other-pw", "--mode", "random", "--speed", "4"}), bo_data);
        ASSERT_EQ(ada.Wait(kLimit), 0) << ada.Output();
        ASSERT_EQ(bo.Wait(kLimit), 0) << bo.Output();
        ASSERT_NE(ada.Output().find("OpponentName: Bo"), std::string::npos) << "they met:\n" << ada.Output();
    }
    for (const auto& [data, email, password] :
         {std::tuple{ada_data, "ada@x.io", "secret-pw"}, std::tuple{bo_data, "bo@x.io", "other-pw"}}) {
        ClientProcess again(with({}), data); // signs in by itself from what the device remembers
        ASSERT_EQ(again.Wait(kLimit), 0) << again.Output();
        EXPECT_NE(again.Output().find("Coins: 900"), std::string::npos) << again.Output();
        net::HttpClient http;
        std::optional<net::HttpResult> answer;
        http.post_form(api.base_url() + "login_api.php", {{"email", email}, {"password", password}},
                       [&](const net::HttpResult& result) { answer = result; });
        for (int i = 0; i < 2000 && !answer; ++i) {
            http.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(nlohmann::json::parse(answer->body)["data"]["wallet_coins"], 900) << answer->body;
    }
    std::filesystem::remove_all(ada_data);
    std::filesystem::remove_all(bo_data);
}

// Two accounts play through the shipped binary; the first one's line is cut for three seconds just
// as the match begins. It takes its place back under its account (the relay checks the token
// again), both finish with opposite verdicts, and the backend took each stake once.
TEST(SignedInPlay, an_account_whose_line_is_cut_mid_match_finishes_it_and_pays_one_stake) {
    ApiProcess api;
    RelayProcess relay(api.address());
    testsupport::TcpProxy proxy(relay.address());
    ASSERT_FALSE(SignUpAndIn(api, "Ada", "ada@x.io", "secret-pw").empty());
    ASSERT_FALSE(SignUpAndIn(api, "Bo", "bo@x.io", "other-pw").empty());
    const auto player = [&](const char* email, const char* password, const std::string& relay_url) {
        return std::vector<std::string>{"--email", email,     "--password", password,       "--mode",  "random",
                                        "--relay", relay_url, "--api",      api.base_url(), "--speed", "4"};
    };
    ClientProcess ada(player("ada@x.io", "secret-pw", "ws://" + proxy.address() + "/relay"));
    ASSERT_TRUE(Prints(ada, "Estimate-time")) << ada.Output();
    ClientProcess bo(player("bo@x.io", "other-pw", relay.url()));
    ASSERT_TRUE(Prints(ada, "Go!")) << ada.Output();
    proxy.Cut(3s);
    ASSERT_EQ(ada.Wait(180s), 0) << ada.Output();
    ASSERT_EQ(bo.Wait(180s), 0) << bo.Output();
    const auto ada_saw = ada.Output();
    const auto bo_saw = bo.Output();
    EXPECT_NE(ada_saw.find("Reconnecting..."), std::string::npos) << ada_saw;
    EXPECT_NE(bo_saw.find("Opponent reconnecting..."), std::string::npos) << bo_saw;
    const bool ada_won = ada_saw.find("verdict: win") != std::string::npos;
    EXPECT_NE(bo_saw.find(ada_won ? "verdict: loss" : "verdict: win"), std::string::npos) << bo_saw;
    EXPECT_EQ(WalletOf(api, "ada@x.io", "secret-pw"), 900);
    EXPECT_EQ(WalletOf(api, "bo@x.io", "other-pw"), 900);
}

TEST(SocialPlay, a_social_player_and_an_email_player_meet_in_a_random_match_through_the_relay) {
    IdpProcess idp;
    ApiProcess api(idp.base_url());
    RelayProcess relay(api.address());
    const std::vector<std::string> common{"--relay", relay.url(), "--api", api.base_url(), "--mode", "random", "--speed", "3"};
    auto with = [&](std::vector<std::string> own) {
        own.insert(own.end(), common.begin(), common.end());
        return own;
    };
    // The social player logs in through the stand-in, with its wallet from the backend, and waits in the lobby.
    ClientProcess anna(with({"--social-login", "--social-provider", idp.base_url()}));
    ASSERT_TRUE(Prints(anna, "Waiting for opponent")) << anna.Output();
    ClientProcess eve(with({"--sign-up", "Eve", "--email", "eve@x.io", "--password", "pw-of-eve"}));
    EXPECT_EQ(anna.Wait(std::chrono::seconds(180)), 0);
    EXPECT_EQ(eve.Wait(std::chrono::seconds(180)), 0);
    const auto social = anna.Output();
    const auto email = eve.Output();
    EXPECT_NE(social.find("OpponentName: Eve"), std::string::npos) << social;
    EXPECT_NE(email.find("OpponentName: Anna"), std::string::npos) << email;
    const bool anna_won = social.find("verdict: win") != std::string::npos;
    EXPECT_NE(social.find(anna_won ? "verdict: win" : "verdict: loss"), std::string::npos);
    EXPECT_NE(email.find(anna_won ? "verdict: loss" : "verdict: win"), std::string::npos) << "the two saw opposite verdicts\n"
                                                                                          << email;
    EXPECT_EQ(social.find("Guest User"), std::string::npos) << "no computer took a place";
}

TEST(SocialPlay, headless_social_login_says_who_signed_in_and_nobody_when_the_backend_refuses) {
    IdpProcess idp;
    struct Case {
        const char* what;
        std::string provider_of_the_backend;
        int status;
        const char* line;
    };
    const std::vector<Case> cases{{"verified", idp.base_url(), 0, "signed in: Anna"},
                                  {"backend without a provider", "", 1, "signed in: nobody"}};
    for (const auto& c : cases) {
        ApiProcess api(c.provider_of_the_backend);
        RelayProcess relay;
        ClientProcess client({"--social-login", "--social-provider", idp.base_url(), "--api", api.base_url(), "--relay",
                              relay.url(), "--speed", "0"});
        EXPECT_EQ(client.Wait(std::chrono::seconds(180)), c.status) << c.what;
        EXPECT_NE(client.Output().find(c.line), std::string::npos) << c.what << "\n" << client.Output();
    }
}

// The README's lines in its order on one device: the sign-up leaves a remembered account, and the
// social login line after it still logs in with the social network, as it is asked to.
TEST(SocialPlay, a_social_login_after_a_sign_up_on_the_same_device_logs_in_with_the_social_network) {
    IdpProcess idp;
    ApiProcess api(idp.base_url());
    RelayProcess relay(api.address());
    const auto data = std::filesystem::temp_directory_path() / ("wickspin-readme-order-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);
    const std::vector<std::string> servers{"--relay", relay.url(), "--api", api.base_url(), "--speed", "0"};
    auto with = [&](std::vector<std::string> own) {
        own.insert(own.end(), servers.begin(), servers.end());
        return own;
    };
    ClientProcess sign_up(with({"--sign-up", "Asha", "--email", "a@example.com", "--password", "secret words"}), data);
    ASSERT_EQ(sign_up.Wait(std::chrono::seconds(180)), 0) << sign_up.Output();
    ClientProcess social(with({"--social-login", "--social-provider", idp.base_url()}), data);
    EXPECT_EQ(social.Wait(std::chrono::seconds(180)), 0) << social.Output();
    EXPECT_NE(social.Output().find("signed in: Anna"), std::string::npos) << social.Output();
    std::filesystem::remove_all(data);
}

// Matches of signed-in devices through a relay whose backend is behind a network of the test's own.
struct StakedPlay : OnlinePlay {
    ApiProcess api;
    testsupport::TcpProxy network{api.address()};
    // One relay waits long for the stakes, one gives up soon.
    RelayProcess patient_relay{network.address(), "127.0.0.1:0", "stake_timeout_ms = 10000\nstake_hold_ms = 20000\n", {}};
    RelayProcess hasty_relay{network.address(), "127.0.0.1:0", "stake_timeout_ms = 300\nstake_hold_ms = 1000\n", {}};

    // A device at the game mode screen, signed in to a new account as the sign-in form leaves it.
    std::unique_ptr<OnlineDevice> SignedIn(const std::string& name, const RelayProcess& through) {
        const auto account = SignUpAccount(api, name, name + "@x.io", "pw-of-" + name);
        EXPECT_FALSE(account.token.empty()) << name;
        auto device = std::make_unique<OnlineDevice>(through.url(), name, api.base_url());
        EXPECT_TRUE(Settle({device.get()}, [&] { return device->Shown("GameModeScreen"); })) << name << " never connected";
        device->Run([&] {
            game::StaticString::user_ID = account.id;
            game::StaticString::playername = name;
            game::StaticString::totalCoins = 1000;
            engine::Engine::Current().prefs().SetInt("Coins", 1000);
            auto& services = game::CurrentServices();
            if (services.web) services.web->SetSessionToken(account.token);
            services.account_session = true;
            game::Network().SetAuthValues(account.id, account.token);
        });
        return device;
    }
    static std::vector<std::string> UserIds(OnlineDevice& device) {
        return device.Run([] {
            std::vector<std::string> ids;
            for (const auto& player : game::Network().PlayerList()) ids.push_back(player.UserId);
            return ids;
        });
    }
    static int Coins(OnlineDevice& device) {
        return device.Run([] { return engine::Engine::Current().prefs().GetInt("Coins"); });
    }
    // Both in one lobby under their accounts, `second` offered the start.
    void Meet(OnlineDevice& first, OnlineDevice& second) {
        const std::vector<OnlineDevice*> both{&first, &second};
        ASSERT_NO_FATAL_FAILURE(ToLobby(first, both));
        ASSERT_NO_FATAL_FAILURE(ToLobby(second, both));
        ASSERT_TRUE(Settle(both, [&] { return second.Shown("StartMatchButton") && UserIds(first).size() == 2; }));
        for (const auto& id : UserIds(first)) EXPECT_FALSE(id.empty()) << "both play under their accounts";
    }
    // Lines of the backend's log with this text.
    std::size_t BackendLogged(const std::string& text) const {
        const auto log = testsupport::ReadWholeFile(api.log());
        std::size_t count = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
        return count;
    }
};

// Both devices begin the match from the relay's one start call, which comes once the backend has
// taken both stakes: while a slow backend holds it, the player who pressed Start waits in the lobby
// as the other does, however far its clock runs, and the two then play the same balls.
TEST_F(StakedPlay, both_devices_begin_the_match_together_however_slow_the_backend) {
    auto first = SignedIn("Asha", patient_relay);
    auto second = SignedIn("Ben", patient_relay);
    const std::vector<OnlineDevice*> both{first.get(), second.get()};
    ASSERT_NO_FATAL_FAILURE(Meet(*first, *second));

    network.HoldUntilReleased(); // the stake calls wait on the way to the backend
    second->Press("StartMatchButton");
    Advance(both, 12); // more than the countdown and a first spin
    for (auto* device : both) EXPECT_EQ(device->Scene(), "MenuScene") << "no device runs ahead of the stakes";
    EXPECT_EQ(second->Label("Loader"), "Starting the match...");
    EXPECT_FALSE(second->Shown("StartMatchButton"));

    network.Release();
    ASSERT_TRUE(Settle(both, [&] { return first->Scene() == "GameScene" && second->Scene() == "GameScene"; }));
    EXPECT_TRUE(Settle(both, [&] { return Coins(*first) == 900 && Coins(*second) == 900; })) << "the backend's wallet";
    ASSERT_TRUE(PlayUntil({first.get(), kFastFrame}, {second.get(), kSlowFrame},
                          [&] { return !first->verdict.empty() && !second->verdict.empty(); }));
    EXPECT_NE(first->verdict, second->verdict);
    EXPECT_EQ(first->scored, second->scored) << "the same balls on both devices";
}

// A start whose stakes the backend does not answer in time is called off on both devices, which
// stay in their lobby with the wallet as it was; the start may be tried again, and then plays.
TEST_F(StakedPlay, a_start_the_backend_cannot_answer_is_called_off_in_both_lobbies_and_can_be_tried_again) {
    auto first = SignedIn("Cleo", hasty_relay);
    auto second = SignedIn("Dev", hasty_relay);
    const std::vector<OnlineDevice*> both{first.get(), second.get()};
    ASSERT_NO_FATAL_FAILURE(Meet(*first, *second));
    network.HoldUntilReleased();
    second->Press("StartMatchButton");
    const std::string refused = "The match could not start: your coins could not be staked. Nothing was taken; please try again.";
    ASSERT_TRUE(Settle(both, [&] { return first->Label("Loader") == refused && second->Label("Loader") == refused; }));
    EXPECT_TRUE(second->Shown("StartMatchButton")) << "the start is offered again";
    for (auto* device : both) {
        EXPECT_EQ(device->Scene(), "MenuScene");
        EXPECT_EQ(Coins(*device), 1000);
    }
    // The calls held on the way reach the backend now: what it takes for that start it gives back.
    network.Release();
    ASSERT_TRUE(Settle(both, [&] { return BackendLogged("wallet event=stake_given_back") >= 2; }));
    for (auto* device : both) EXPECT_EQ(Coins(*device), 1000) << "the backend's wallet after the give-back";
    second->Press("StartMatchButton");
    ASSERT_TRUE(Settle(both, [&] { return first->Scene() == "GameScene" && second->Scene() == "GameScene"; }));
    EXPECT_TRUE(Settle(both, [&] { return Coins(*first) == 900 && Coins(*second) == 900; }));
}

// Tournament matches through the real relay, with the real backend keeping the tournaments.
struct TournamentPlay : OnlinePlay {
    ApiProcess api;
    std::map<std::string, Account> accounts;

    // Accounts that join `tournament` in this order, so they hold its league places 0, 1, ...
    void Enter(const std::string& tournament, const std::vector<std::string>& names) {
        for (const auto& name : names) {
            const auto account = SignUpAccount(api, name, name + "@x.io", "pw-of-x-" + name);
            ASSERT_FALSE(account.id.empty()) << name;
            const auto joined = PostForm(api, "joined_tournament_api.php",
                                         {{"tournament_id", tournament}, {"user_id", account.id}, {"name", name}}, account.token);
            ASSERT_EQ(joined.value("status", ""), "1") << joined.dump();
            accounts[name] = account;
        }
    }
    // The operator ends the entries: the league is drawn with the places taken, so its matches can
    // be played (an empty place's opponent plays the computer).
    void Draw(const std::string& tournament) { ASSERT_EQ(api.Admin({"tournaments", "close", tournament}), 0); }
    // A device of an entered player at the game mode screen, signed in under its account's id.
    // On the relay at `relay_url` when given (through a proxy, say).
    std::unique_ptr<OnlineDevice> Player(const std::string& name, const std::string& tournament,
                                         const std::string& relay_url = {}) {
        auto device = std::make_unique<OnlineDevice>(relay_url.empty() ? relay.url() : relay_url, name, api.base_url());
        EXPECT_TRUE(Settle({device.get()}, [&] { return device->Shown("GameModeScreen"); })) << name << " never connected";
        device->Run([&] {
            game::StaticString::user_ID = accounts[name].id;
            game::StaticString::tournament_ID = tournament;
        });
        return device;
    }
    // The tap on the player's league match button.
    static void TapLeague(OnlineDevice& device, const char* match_name) {
        device.Run([match_name] {
            game::StartScriptController::gameType = game::GameMode::TournamentMode;
            game::TournamentSheduled::_isleaguematchStart = true;
            game::TournamentSheduled::matchName = match_name;
            game::LoginManager::_instance->RandomRoomjoined();
        });
    }
    // The first league match of two entered players, `first` in the room before `second`, who starts it.
    static void StartLeagueMatch(OnlineDevice& first, OnlineDevice& second) {
        const std::vector<OnlineDevice*> both{&first, &second};
        TapLeague(first, "FirstLeagueMatch");
        ASSERT_TRUE(Settle(both, [&] { return InRoom(first); }));
        TapLeague(second, "FirstLeagueMatch");
        ASSERT_TRUE(Settle(both, [&] { return Players(first) == 2; }));
        // The start control shows once the players' objects are spawned, a second of game time in and
        // then through the relay: paced, so that the relay keeps up on a loaded machine.
        ASSERT_TRUE(AdvanceUntil(
            both, [&] { return second.Shown("StartMatchButton"); }, 10));
        second.Press("StartMatchButton");
        ASSERT_TRUE(Settle(both, [&] { return first.Scene() == "GameScene" && second.Scene() == "GameScene"; }));
    }
    static bool InRoom(OnlineDevice& device) {
        return device.Run([] { return game::Network().InRoom(); });
    }
    static std::string StatusText(OnlineDevice& device) { return device.Label("StatusPanel"); }
    // Lines of the device's log with this text.
    static std::size_t Logged(OnlineDevice& device, const std::string& text) {
        return device.Run([&] { return engine::Engine::Current().log().Count(text); });
    }
};

TEST_F(TournamentPlay, only_the_scheduled_opponent_meets_a_league_player) {
    ASSERT_NO_FATAL_FAILURE(Enter("1", {"Ann", "Ben", "Cid"}));
    ASSERT_NO_FATAL_FAILURE(Enter("2", {"Eve"}));
    ASSERT_NO_FATAL_FAILURE(Draw("1"));
    ASSERT_NO_FATAL_FAILURE(Draw("2"));
    auto ann = Player("Ann", "1");
    auto ben = Player("Ben", "1");
    auto cid = Player("Cid", "1"); // the same tournament, the next league match
    auto eve = Player("Eve", "2"); // the first league match of the other tournament
    auto rex = Connect("Rex");     // a random match
    const std::vector<OnlineDevice*> all{ann.get(), ben.get(), cid.get(), eve.get(), rex.get()};
    TapLeague(*ann, "FirstLeagueMatch");
    ASSERT_TRUE(Settle(all, [&] { return InRoom(*ann); }));
    EXPECT_EQ(RoomOf(*ann), "FirstLeagueMatch.1." + accounts["Ann"].id + "-" + accounts["Ben"].id);
    ASSERT_NO_FATAL_FAILURE(ToLobby(*rex, all));
    EXPECT_TRUE(RoomOf(*rex).starts_with("RoomforRandomOption")) << "a random player never lands in a tournament room";
    TapLeague(*eve, "FirstLeagueMatch");
    ASSERT_TRUE(Settle(all, [&] { return InRoom(*eve); }));
    EXPECT_EQ(RoomOf(*eve), "FirstLeagueMatch.2." + accounts["Eve"].id + "-");
    TapLeague(*cid, "FirstLeagueMatch");
    ASSERT_TRUE(Settle(all, [&] { return StatusText(*cid) == "Your match could not be found. Please try again."; }));
    EXPECT_FALSE(InRoom(*cid));
    TapLeague(*ben, "FirstLeagueMatch");
    ASSERT_TRUE(Settle(all, [&] { return InRoom(*ben); }));
    EXPECT_EQ(RoomOf(*ben), RoomOf(*ann));
    ASSERT_TRUE(Settle(all, [&] { return Players(*ann) == 2; }));
    EXPECT_EQ(Players(*rex), 1);
    EXPECT_EQ(Players(*eve), 1);
    // Random players still meet each other.
    auto sam = Connect("Sam");
    ASSERT_NO_FATAL_FAILURE(ToLobby(*sam, {sam.get(), rex.get(), ann.get(), ben.get()}));
    EXPECT_EQ(RoomOf(*sam), RoomOf(*rex));
}

TEST_F(TournamentPlay, two_scheduled_players_who_tap_at_once_meet) {
    ASSERT_NO_FATAL_FAILURE(Enter("1", {"Ann", "Ben"}));
    ASSERT_NO_FATAL_FAILURE(Draw("1"));
    auto ann = Player("Ann", "1");
    auto ben = Player("Ben", "1");
    const std::vector<OnlineDevice*> both{ann.get(), ben.get()};
    TapLeague(*ann, "FirstLeagueMatch");
    TapLeague(*ben, "FirstLeagueMatch");
    ASSERT_TRUE(Settle(both, [&] { return InRoom(*ann) && InRoom(*ben); }));
    EXPECT_EQ(RoomOf(*ann), RoomOf(*ben));
    ASSERT_TRUE(Settle(both, [&] { return Players(*ann) == 2 && Players(*ben) == 2; }));
}

// Each device leaves the room as soon as it has decided, so the other hears of it while its own
// deciding ball may still be turning: it keeps the verdict of that ball. The first batter's device
// alone reports the winner, once; both leave the room. The chaser decides first in even matches.
// Each match is the first league match of an edition of its own, as a decided match is not played
// again.
TEST_F(TournamentPlay, a_league_match_ends_with_opposite_verdicts_and_one_report_from_the_first_batter) {
    constexpr int kMatches = 6;
    int departures_during_the_deciding_ball = 0;
    for (int match = 0; match < kMatches; ++match) {
        SCOPED_TRACE("match " + std::to_string(match));
        const auto first = "Ann" + std::to_string(match);
        const auto second = "Ben" + std::to_string(match);
        ASSERT_NO_FATAL_FAILURE(Enter("1", {first, second}));
        ASSERT_NO_FATAL_FAILURE(Draw("1"));
        auto ann = Player(first, "1");
        auto ben = Player(second, "1");
        const std::vector<OnlineDevice*> both{ann.get(), ben.get()};
        ASSERT_NO_FATAL_FAILURE(StartLeagueMatch(*ann, *ben));
        auto& fast = match % 2 == 0 ? ann : ben;
        auto& slow = match % 2 == 0 ? ben : ann;
        ASSERT_TRUE(PlayUntil({fast.get(), kFastFrame}, {slow.get(), kSlowFrame}, [&] { return !fast->verdict.empty(); }));
        // The fast device has decided and left; the slow one hears of it before its last ball stops.
        ASSERT_TRUE(Settle({slow.get()}, [&] { return Players(*slow) == 1; }));
        if (slow->Turning() && slow->verdict.empty()) ++departures_during_the_deciding_ball;
        ASSERT_TRUE(AdvanceUntil(
            {slow.get()}, [&] { return !slow->verdict.empty(); }, 10, 0ms));
        AdvanceUntil(
            both, [] { return false; }, 3, 0ms); // long enough for a departure to show, were it to
        EXPECT_NE(ann->verdict, ben->verdict);
        EXPECT_EQ(ann->spins, ben->spins) << "the same balls on both devices";
        EXPECT_GE(ann->spins.size(), 7U);
        for (auto* device : both) {
            const auto [win, loss] = PanelsShown(*device);
            EXPECT_NE(win, loss) << "one panel";
        }
        // Leaving takes the relay's answer; game time alone does not bring it.
        EXPECT_TRUE(Settle(both, [&] { return !InRoom(*ann) && !InRoom(*ben); })) << "both left the room";
        EXPECT_EQ(Logged(*ben, "UPDATE WIINNER OF LEAGUE MATCH DECLARED"), 1U);
        EXPECT_EQ(Logged(*ann, "UPDATE WIINNER OF LEAGUE MATCH DECLARED"), 0U) << "the chaser reports nothing";
        for (auto* device : both) EXPECT_EQ(Logged(*device, "the backend refused"), 0U) << "the match and its result count";
        // The edition is set aside, so the next pair's is the newest.
        ASSERT_EQ(api.Admin({"tournaments", "void", "1", std::to_string(match + 1)}), 0);
    }
    EXPECT_EQ(departures_during_the_deciding_ball, kMatches) << "each departure came while the deciding ball was still turning";
}

// A stage match keeps a dropped player's place as a random one does: the player whose line is cut
// takes it back, both end the match with the same balls and opposite verdicts, and the rejoin takes
// no second stake.
TEST_F(TournamentPlay, a_league_match_survives_a_cut_line_and_takes_each_stake_once) {
    ASSERT_NO_FATAL_FAILURE(Enter("1", {"Ann", "Ben"}));
    testsupport::TcpProxy proxy(relay.address());
    auto ann = Player("Ann", "1", "ws://" + proxy.address() + "/relay");
    auto ben = Player("Ben", "1");
    const std::vector<OnlineDevice*> both{ann.get(), ben.get()};
    ASSERT_NO_FATAL_FAILURE(StartLeagueMatch(*ann, *ben));
    ASSERT_TRUE(AdvanceUntil(
        both, [&] { return SpinOffered(*ben); }, 10));

    proxy.Cut(2s);
    ben->Press("SpinButton");
    ASSERT_TRUE(AdvanceUntil(
        both, [&] { return ann->Label("ConnectionBanner") == "Reconnecting..."; }, 5, 10ms));
    ASSERT_TRUE(AdvanceUntil(
        both, [&] { return !ann->Shown("ConnectionBanner") && ann->scored.size() == 1 && ben->scored.size() == 1; }, 40, 10ms));
    ASSERT_TRUE(PlayUntil({ann.get(), kFastFrame}, {ben.get(), kSlowFrame}, [&] { return !ann->verdict.empty(); }));
    ASSERT_TRUE(AdvanceUntil(
        {ben.get()}, [&] { return !ben->verdict.empty(); }, 10, 0ms));
    EXPECT_NE(ann->verdict, ben->verdict);
    EXPECT_EQ(ann->scored, ben->scored);
    for (auto* device : both) {
        device->Run([] { EXPECT_EQ(engine::Engine::Current().prefs().GetInt("Coins"), 900) << "one stake, not two"; });
    }
}

// The seam between the game's spin call and the relay's spin messages, on the relay binary: the
// game's spin asks the relay to draw (its own sector is not sent), the relay's result reaches the
// game as its spin call, and a call a player sends under the spin's name turns nothing.
TEST(RelaySpinSeam, the_game_hears_only_the_relays_draw_under_its_spin_call) {
    RelayProcess relay;
    struct Reports : game::MultiplayerCallbacks {
        bool connected = false;
        bool joined = false;
        void OnConnectedToMaster() override { connected = true; }
        void OnJoinedRoom() override { joined = true; }
    } reports;
    RelayMultiplayer seam(net::RelayClientSettings{relay.url(), "wickspin", "1", 5s, 10s});
    seam.SetCallbacks(&reports);
    std::vector<int> turned; // what the game's spin call was handed
    bool marked = false;
    seam.RegisterRpc(std::string(game::kSpinRpc),
                     [&](const std::vector<int>& arguments) { turned.insert(turned.end(), arguments.begin(), arguments.end()); });
    seam.RegisterRpc("Mark", [&](const std::vector<int>&) { marked = true; });

    net::RelayClient other(net::RelayClientSettings{relay.url(), "wickspin", "1", 5s, 10s});
    std::vector<net::RelayEvent> at_other;
    const auto pump_until = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            seam.Pump();
            for (auto& event : other.poll()) at_other.push_back(std::move(event));
            std::this_thread::sleep_for(1ms);
        }
        return true;
    };
    const auto results_at_other = [&] {
        std::vector<net::RelayEvent> results;
        std::copy_if(at_other.begin(), at_other.end(), std::back_inserter(results),
                     [](const net::RelayEvent& event) { return event.kind == net::RelayEventKind::SpinResult; });
        return results;
    };

    seam.ConnectUsingSettings("Ann", "");
    ASSERT_TRUE(pump_until([&] { return reports.connected; }));
    seam.CreateRoom("spin-seam", game::RoomOptions{});
    ASSERT_TRUE(pump_until([&] { return reports.joined; }));
    other.connect("Ben", "");
    ASSERT_TRUE(pump_until([&] { return other.connected(); }));
    other.join_room("spin-seam");
    ASSERT_TRUE(pump_until([&] { return other.in_room(); }));

    // Relayed as any call (the relay knows no game's names), then dropped by the seam: the call
    // after it arrives, and the wheel has not turned.
    other.rpc(std::string(game::kSpinRpc), net::RpcTarget::All, {6});
    other.rpc("Mark", net::RpcTarget::All);
    ASSERT_TRUE(pump_until([&] { return marked; }));
    EXPECT_TRUE(turned.empty()) << "a player's own call chose sector " << turned.front();

    seam.Rpc(game::kSpinRpc, game::RpcTarget::All, {99});
    ASSERT_TRUE(pump_until([&] { return turned.size() == 1 && results_at_other().size() == 1; }));
    EXPECT_EQ(results_at_other()[0].sector, turned[0]) << "both players turn to the relay's draw";
    EXPECT_EQ(results_at_other()[0].actor, seam.LocalActorNumber());
    EXPECT_GE(turned[0], 0);
    EXPECT_LT(turned[0], static_cast<int>(game::kSectorCount));

    other.request_spin();
    ASSERT_TRUE(pump_until([&] { return turned.size() == 2 && results_at_other().size() == 2; }));
    EXPECT_EQ(results_at_other()[1].sector, turned[1]);
    EXPECT_EQ(results_at_other()[1].actor, other.local_actor());
}

} // namespace
} // namespace wickspin::app::testing
