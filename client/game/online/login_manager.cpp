#include "client/game/online/login_manager.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "client/engine/engine.h"
#include "client/engine/text.h"
#include "client/game/account/facebook_script.h"
#include "client/game/account/guest_sign_in.h"
#include "client/game/account/sign_in_flow.h"
#include "client/game/match/ball_outcome.h"
#include "client/game/match/decision_rules.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/game_scene.h"
#include "client/game/match/match_stake.h"
#include "client/game/match/stage_result.h"
#include "client/game/match/static_string.h"
#include "client/game/match/ui_manager.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/menu/wallet_display.h"
#include "client/game/online/game_connection.h"
#include "client/game/online/player_manager.h"
#include "client/game/online/room_naming.h"
#include "client/game/online/scene_names.h"
#include "client/game/online/stage_room.h"
#include "client/game/platform/debug.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/stage_panels.h"
#include "client/game/tournament/stage_winner_report.h"
#include "client/game/tournament/tournament_requests.h"
#include "client/game/tournament/tournament_sheduled.h"
#include "client/game/tournament/tournament_stage.h"

namespace wickspin::game {

// Thread-local, so devices that run on separate threads of one process each have their own
// controller.
thread_local engine::Ref<LoginManager> LoginManager::_instance;
// Used up by the next OnDisconnected, so one ExpectDisconnect excuses one disconnection and a
// later loss is reported again.
thread_local bool LoginManager::expecting_disconnect_ = false;

namespace {
constexpr const char* kWaitingForOpponent = "Waiting for opponent Player!...";
constexpr const char* kConnectionLost = "Connection lost";
constexpr const char* kServerRestarting = "The server is restarting";
constexpr const char* kStakesUnavailable = "The match could not start: your coins could not be staked. Nothing was taken; "
                                           "please try again.";
constexpr const char* kReconnecting = "Reconnecting...";
constexpr const char* kOpponentReconnecting = "Opponent reconnecting...";
// A lost connection is tried again at once, then after these waits, doubling, for as long as the
// room may keep the place (the relay's default is 20 s); past that the player is told.
constexpr double kFirstRetrySeconds = 0.5;
constexpr double kLongestRetrySeconds = 4;
constexpr double kReconnectSeconds = 30;

// std::to_string would print a bool as 1 or 0.
const char* TrueOrFalse(bool value) { return value ? "True" : "False"; }

// Null while the opening scene's menus do not exist, so callers test the result first.
StartScriptController* Menus() { return StartScriptController::instance.get(); }
} // namespace

// The duplicate has to return before SetCallbacks: if it registered itself, the service would
// report to an object that is about to be destroyed.
void LoginManager::Awake() {
    if (_instance) {
        // The first controller keeps the connection; this copy from a reloaded scene goes.
        engine().Destroy(gameObject());
        return;
    }
    _instance = this;
    engine().DontDestroyOnLoad(gameObject());
    Network().SetCallbacks(this);
    // The handlers look up _instance when a call arrives instead of capturing this, so a call that
    // comes after the controller is gone does nothing. A spin carries exactly one argument, the
    // sector index; with any other number of arguments it is dropped.
    Network().RegisterRpc(std::string(kSpinRpc), [](const std::vector<int>& arguments) {
        if (auto* manager = _instance.get(); manager && arguments.size() == 1) manager->RotatingWheen(arguments[0]);
    });
    // The name has to match the string GotoGameScene sends, because the service pairs calls and
    // handlers by it.
    Network().RegisterRpc("LoadGameScene", [](const std::vector<int>&) {
        if (auto* manager = _instance.get()) manager->LoadGameScene();
    });
    Network().RegisterRpc("LoadMenuScene", [](const std::vector<int>&) {
        if (auto* manager = _instance.get()) manager->LoadMenuScene();
    });
}

void LoginManager::Start() {
    // Keeps a duplicate from connecting, should its Start still run after Awake has marked it for
    // destruction.
    if (_instance.get() != this) return;
    ShowConnectionStatus("Connecting to server");
    ConnectToPhoton();
}

// The scene name alone is not enough: the message is written on the menus' own screen, so they
// have to be built as well.
bool LoginManager::ShowsConnectionLostNow() const {
    return connection_lost_ && engine().ActiveSceneName() == kLoginScene && Menus();
}

bool LoginManager::RunsConnectedStepsNow() const { return connected_steps_pending_ && Menus(); }

// Update only carries out what waits for the menus; it has nothing to do in a frame where neither can.
bool LoginManager::NeedsUpdate() const { return ShowsConnectionLostNow() || RunsConnectedStepsNow(); }

// Each flag is cleared before its step, so the step runs once and not in every following frame. If
// both are pending, the loss is shown first and the connected steps then replace its label and
// hide the retry button, which leaves the screen on the newer state.
void LoginManager::Update(double /*delta_seconds*/) {
    // A connection lost outside the opening scene is shown once the opening scene is back.
    if (ShowsConnectionLostNow()) {
        connection_lost_ = false;
        ShowConnectionLost();
    }
    if (RunsConnectedStepsNow()) {
        connected_steps_pending_ = false;
        RunConnectedSteps();
    }
}

// Only the registered controller withdraws the callbacks; a duplicate doing so on its way out
// would cut the first one off from the service. The multiplayer service is tested first because
// Network() is of use only while there is one.
void LoginManager::OnDestroy() {
    if (_instance.get() == this && CurrentServices().multiplayer) Network().SetCallbacks(nullptr);
}

// Child 0 of the first screen is the status label, which ShowConnectionLost writes to as well.
void LoginManager::ShowConnectionStatus(const std::string& text) {
    if (auto* menus = Menus(); menus && menus->firstscreen) StartScriptController::SetChildLabel(*menus->firstscreen, 0, text);
}

// The nickname falls back from the current player name to the stored one and then to "Player", so
// the service is never given an empty one. Calling this while connected changes nothing, which
// lets a retry call it freely.
void LoginManager::ConnectToPhoton() {
    if (Network().IsConnected()) return;
    std::string nickname = StaticString::playername;
    if (nickname.empty()) nickname = engine().prefs().GetString("PlayerName");
    if (nickname.empty()) nickname = "Player";
    Network().ConnectUsingSettings(nickname, StaticString::user_ID);
}

// The coin label is filled from totalCoins as it stands now, so whatever changes the wallet has to
// come before this call.
void LoginManager::ShowGameModeScreen() {
    auto* menus = Menus();
    if (!menus) return;
    if (menus->secondscreen) menus->secondscreen->SetActive(false);
    if (menus->uppershowcoinstext) menus->uppershowcoinstext->text = std::to_string(StaticString::totalCoins);
    if (menus->gameModeScreen) menus->gameModeScreen->SetActive(true);
}

void LoginManager::ShowConnectionLost() {
    auto* menus = Menus();
    if (!menus || !menus->firstscreen) return;
    for (auto* screen : {menus->secondscreen.get(), menus->gameModeScreen.get(), menus->tournamentScreen.get()}) {
        if (screen) screen->SetActive(false);
    }
    menus->firstscreen->SetActive(true);
    StartScriptController::SetChildLabel(*menus->firstscreen, 0, lost_text_.empty() ? kConnectionLost : lost_text_);
    lost_text_.clear();
    if (auto* retry = menus->firstscreen->FindChild("TryAgain")) retry->SetActive(true);
}

// Reported at the first connection and again after a room is left, so the steps it leads to have
// to bear repeating.
void LoginManager::OnConnectedToMaster() {
    Debug::Log("Connected to master");
    IsConnected = true;
    if (!Menus()) {
        // Back from a room before the opening scene is built (the match was left this very frame):
        // the steps wait for its screens.
        connected_steps_pending_ = true;
        return;
    }
    RunConnectedSteps();
}

void LoginManager::RunConnectedSteps() {
    ShowConnectionStatus("Connected Successfully");
    if (auto* menus = Menus(); menus && menus->firstscreen) {
        if (auto* retry = menus->firstscreen->FindChild("TryAgain")) retry->SetActive(false);
    }
    // A social login is remembered nowhere on the device: while it holds, back from a room, the
    // player is the one it signed in.
    const auto* social = CurrentServices().social;
    const bool social_login_holds =
        logintypes == LoginTypes::Facebook && CurrentServices().account_session && social && social->IsLoggedIn();
    if (CurrentServices().signed_in || social_login_holds) {
        ShowGameModeScreen();
        return;
    }
    const std::string email = Remembered(kRememberedEmail);
    const std::string device_token = Remembered(kRememberedDeviceToken);
    // Only a device remembered by an older game still holds a password or a session token: it signs
    // in with them once, and keeps a device token from then on.
    const std::string password = device_token.empty() ? Remembered(kRememberedPassword) : std::string();
    const std::string session = device_token.empty() ? Remembered(kRememberedSession) : std::string();
    if (email.empty() && password.empty() && device_token.empty() && session.empty()) {
        Debug::LogError("Not Signed In");
        if (auto* menus = Menus(); menus && menus->secondscreen) menus->secondscreen->SetActive(true);
        return;
    }
    Debug::LogError("Already Signed In");
    if (auto* field = emailtemp.get()) field->text = email;
    if (auto* field = passwordtemp.get()) field->text = password;
    if (!session.empty()) {
        StartCoroutine(ResumeSignIn(session, email, password));
        return;
    }
    StartCoroutine(SignInAPI(email, password, device_token));
}

engine::Routine LoginManager::SignInAPI(std::string EmailiD, std::string Password, std::string DeviceToken) {
    co_await SignIn(std::move(EmailiD), std::move(Password), std::move(DeviceToken), SignInKind::Automatic);
}

engine::Routine LoginManager::GetTournamentList(std::string Tournament_ID) {
    StartScriptController::Names.clear();
    StartScriptController::userid.clear();
    std::vector<LeaguePlace> places;
    co_await RequestLeaguePlayers(std::move(Tournament_ID), places);
    StartScriptController::Names.clear();
    StartScriptController::userid.clear();
    for (const auto& place : places) {
        StartScriptController::Names.push_back(place.name);
        StartScriptController::userid.push_back(place.user_id);
    }
    lengthofdata = static_cast<int>(places.size());
    TournamentSheduled::leagueDrawn = TournamentSheduled::OwnMatchOpen(places);
    // Whoever asked (a room report or the league screen's poll), the league screen shows the list.
    TournamentSheduled::ShowLeaguePlayers();
}

void LoginManager::Onguest() {
    logintypes = LoginTypes::Guest;
    auto* menus = Menus();
    // The status panel is child 1, so the screen needs at least two children before GetChild(1)
    // may be asked for.
    if (menus && menus->secondscreen && menus->secondscreen->childCount() > 1) {
        menus->secondscreen->GetChild(1).SetActive(true);
    }
    // On the status panel the guest gives the name to play under.
    if (menus && menus->_guestscreen) menus->_guestscreen->SetActive(true);
}

void LoginManager::PlayAsGuest(const std::string& name) {
    logintypes = LoginTypes::Guest;
    SignInAsGuest(engine(), name);
    // As for a player named on the command line once connected.
    ShowGameModeScreen();
}

void LoginManager::OnGuestclick_buttonClick() {
    logintypes = LoginTypes::Guest;
    if (auto* menus = Menus(); menus && menus->_signincreen) menus->_signincreen->SetActive(true);
}

void LoginManager::OnFacebooklogin_buttonClick() {
    logintypes = LoginTypes::Facebook;
    if (auto* menus = Menus(); menus && menus->secondscreen) menus->secondscreen->SetActive(false);
    if (auto* social = FacebookScript::instance.get()) social->FacebookLogin();
}

// The three entry points differ in name only. Matchmake decides by the game mode, and
// JoinStageRoom by the current stage, not by which of these was called.
void LoginManager::RandomRoomjoined() { Matchmake(); }
void LoginManager::RandomRoomForSemifinal() { Matchmake(); }
void LoginManager::RandomRoomForfinal() { Matchmake(); }

void LoginManager::ShowRoomStatus(const std::string& text, bool raise) {
    // A stage's match is looked for from its panel, over the match scene.
    if (ShowOnStagePanel(text)) return;
    auto* menus = Menus();
    if (!menus || !menus->secondscreen || menus->secondscreen->childCount() <= 1) return;
    if (raise) menus->secondscreen->SetActive(true);
    auto& status = menus->secondscreen->GetChild(1);
    status.SetActive(true);
    if (auto* label = status.GetComponentInChildren<engine::Text>()) label->text = text;
    // The screen the search started from covers the status panel: the same text shows over it at
    // once, as a loader, or with a way back for a message the player must see.
    if (auto* overlay = menus->roomStatus.get(); overlay && overlay->childCount() > 0) {
        overlay->SetActive(true);
        auto& card = overlay->GetChild(0);
        StartScriptController::SetChildLabel(card, 0, text);
        if (card.childCount() > 1) card.GetChild(1).SetActive(raise);
    }
}

void LoginManager::Matchmake() {
    ShowRoomStatus("Room joining...", false);
    creation_attempts_ = 0;
    stage_join_attempts_ = 0;
    if (StartScriptController::gameType != GameMode::TournamentMode) {
        JoinRandomOrCreate();
        return;
    }
    StartCoroutine(JoinStageRoom());
}

void LoginManager::JoinRandomOrCreate() {
    ++creation_attempts_;
    randomRoonname = RandomRoomName(Random().Range(0, kRandomRoomNumbers));
    Network().JoinRandomOrCreateRoom(randomRoonname,
                                     RoomOptions{ListedInMatchmaking(StartScriptController::gameType), true, 2, 0});
}

void LoginManager::OnCreatedRoom() {
    // The join found no room and the service made this one: the steps of a failed join and a creation.
    if (StartScriptController::gameType == GameMode::TournamentMode) return;
    Debug::Log(std::string(kNoFreeRoomMessage) + "Creating a new Room");
    Debug::Log("On Room is Creating....");
}

engine::Routine LoginManager::JoinStageRoom() {
    const auto stage = CurrentTournamentStage();
    StageRoomKeys keys;
    if (stage == TournamentStage::League) {
        // The places as the backend has them now: the league screen's own list may be on its way again.
        co_await RequestLeaguePlayers(StaticString::tournament_ID, keys.places);
        keys.match_name = TournamentSheduled::matchName;
        if (TournamentSheduled::OwnPlaceNotDrawn(keys.places)) {
            // The pairs are not drawn yet: a room named now would not be the partner's.
            Debug::LogError("the league of " + StaticString::tournament_ID + " is not drawn yet");
            ShowRoomStatus("The league starts when all eight places are taken.", true);
            co_return;
        }
    } else if (stage == TournamentStage::Semifinal) {
        keys.match_name = SheduledSemifinalMatches::matchName;
        keys.match_id = StaticString::semifinalMatchID;
    } else if (stage == TournamentStage::Final) {
        keys.match_name = SheduledFinalMatch::matchName;
        keys.match_id = StaticString::finalMatchID;
    } else {
        Debug::LogError("no tournament match to play: no stage has started");
        ShowRoomStatus("You have no tournament match to play now.", true);
        co_return;
    }
    // Read once the league's places are in, as the player may have changed meanwhile.
    keys.tournament_id = StaticString::tournament_ID;
    keys.user_id = StaticString::user_ID;
    const std::optional<std::string> name = RoomNameOfStage(stage, keys);
    if (!name) {
        Debug::LogError("this player has no place in the match " + TournamentSheduled::matchName);
        ShowRoomStatus("Your match could not be found. Please try again.", true);
        co_return;
    }
    randomRoonname = *name;
    ++stage_join_attempts_;
    Network().JoinRoom(randomRoonname);
}

// Whatever the code, a failed random join leads to a new room, in which this player then waits.
void LoginManager::OnJoinRandomFailed(int /*code*/, const std::string& message) {
    Debug::Log(message + "Creating a new Room");
    CreateAndJoinRoom();
}

// Only a room that does not exist is created here. With the other codes creating one would not
// help, so the player is told instead.
void LoginManager::OnJoinRoomFailed(int code, const std::string& message) {
    if (code == room_code::kRoomNotFound) {
        // The opponent is not here yet: this player makes the room and waits in it.
        Debug::Log(message + "Creating a new Room");
        CreateAndJoinRoom();
        return;
    }
    Debug::LogError("room " + randomRoonname + " could not be joined: " + message);
    // OnPlayerLeftRoom closes a room whose match has begun, so a closed room counts as a started
    // match just as a full one does.
    const bool begun = code == room_code::kRoomClosed || code == room_code::kRoomFull;
    ShowRoomStatus(begun ? "Your opponent has already started this match." : "Could not join your match. Please try again.",
                   true);
}

void LoginManager::CreateAndJoinRoom() {
    if (StartScriptController::gameType != GameMode::TournamentMode) {
        // A random room is made only where none is free, in the same step that looks for one.
        JoinRandomOrCreate();
        return;
    }
    Debug::Log("On Room is Creating....");
    ++creation_attempts_;
    Debug::LogError(std::string("Status of semifinal match start") + TrueOrFalse(TournamentSheduled::_IsSemifinalmatchStart));
    Debug::LogError(std::string("Status of League match start") + TrueOrFalse(TournamentSheduled::_isleaguematchStart));
    if (const auto line = RoomCreatedLine(CurrentTournamentStage())) Debug::LogError(*line);
    // Named as JoinStageRoom found it.
    Network().CreateRoom(randomRoonname, RoomOptions{ListedInMatchmaking(StartScriptController::gameType), true, 2, 0});
}

// Covers two opponents searching at once: both joins find no room, both create it, and the slower
// one is told that the name is taken. It then joins the same name and meets the other there. The
// mode and both counters go into the choice, so it can depend on how much has been tried already.
void LoginManager::OnCreateRoomFailed(int code, const std::string& message) {
    Debug::LogError("room " + randomRoonname + " could not be created: " + message);
    switch (NextAfterCreateFailure(StartScriptController::gameType, code == room_code::kNameTaken, creation_attempts_,
                                   stage_join_attempts_)) {
    case AfterCreateFailure::JoinTakenRoom:
        ++stage_join_attempts_;
        Network().JoinRoom(randomRoonname);
        return;
    case AfterCreateFailure::CreateUnderNewName:
        CreateAndJoinRoom();
        return;
    case AfterCreateFailure::GiveUp:
        break;
    }
    ShowRoomStatus("Could not create a room. Please try again.", true);
}

// The player list and the change to the lobby run as separate coroutines, so a slow backend does
// not hold up the lobby.
void LoginManager::OnJoinedRoom() {
    roomIsopen = true;
    StartCoroutine(GetTournamentList(StaticString::tournament_ID));
    Debug::Log("this player " + Network().NickName() + " join  this room  name is  " + Network().RoomName());
    Debug::Log("Totol Payer Count is " + std::to_string(Network().PlayerList().size()));
    StartCoroutine(Changetextloader(2));
}

// Called with 2, it asks for the lobby after 2 seconds and spawns the player after 3. The second
// wait gives the new scene time to be built, as LoadScene does not finish within the call. The
// coroutine survives the change because this controller is kept across scenes.
engine::Routine LoginManager::Changetextloader(float t) {
    Debug::Log("Room JoinSuccessfully");
    co_await engine::WaitForSeconds(t);
    engine().LoadScene(kMenuScene);
    co_await engine::WaitForSeconds(1);
    Network().Instantiate("Player");
}

// Runs for the objects of both players, but only the local one is renamed and recorded in
// playerName.
void LoginManager::OnSpawned(const std::string& prefab, const RoomPlayer& owner) {
    if (prefab != "Player") return;
    const bool mine = owner.ActorNumber == Network().LocalActorNumber();
    auto& object = engine().CreateObject("Player");
    object.AddComponent<PlayerManager>(owner, mine);
    spawned_.emplace_back(&object);
    if (!mine) return;
    const auto players = Network().PlayerList();
    const int actor = Network().LocalActorNumber();
    // Actor numbers count from 1 and the list from 0, so actor 2 in a room of two takes
    // players[1]. The size test keeps the index inside the list; when the condition fails, the
    // object stays "Player".
    if ((actor == 1 || actor == 2) && players.size() >= static_cast<std::size_t>(actor)) {
        object.set_name(players[static_cast<std::size_t>(actor - 1)].NickName);
    }
    playerName.push_back(object.name());
}

// An owner_actor of 0 stands for all players, which is free for this use as actor numbers count
// from 1. References whose object is already gone are skipped in the loop and dropped from the
// list afterwards.
void LoginManager::RemovePlayerObjects(int owner_actor) {
    for (auto& ref : spawned_) {
        auto* object = ref.get();
        auto* player = object ? object->GetComponent<PlayerManager>() : nullptr;
        if (player && (owner_actor == 0 || player->owner().ActorNumber == owner_actor)) engine().Destroy(*object);
    }
    std::erase_if(spawned_, [](const auto& ref) { return !ref; });
}

void LoginManager::OnPlayerEnteredRoom(const RoomPlayer& player) {
    Debug::Log(player.NickName + "joined to " + Network().RoomName());
    // A room whose match has begun takes nobody new: this is the opponent, back after a drop.
    if (engine().ActiveSceneName() == kGameScene) {
        OpponentBack();
        return;
    }
    StartCoroutine(GetTournamentList(StaticString::tournament_ID));
    if (Network().PlayerList().size() == 2) {
        roomIsopen = false;
        if (auto* lobby = GameConnection::instance.get()) lobby->StopOpponentCountdown();
    }
}

// The call also reaches the sender, so both devices run LoadGameScene. Being buffered, it is
// handed to a player who joins later as well.
void LoginManager::GotoGameScene() { Network().Rpc("LoadGameScene", RpcTarget::AllBuffered, {}); }

void LoginManager::LoadGameScene() {
    // The match began already: a repeated start call (a place taken back after a drop) starts
    // nothing and takes no stake again.
    if (engine().ActiveSceneName() == kGameScene) {
        Debug::Log("the match has begun already; its start call is not repeated");
        return;
    }
    // In a tournament both sides tell the backend which match they play, so that either can report
    // it: the one who stays when the other leaves reports the match it is told here.
    if (!Network().IsMasterClient() || StartScriptController::gameType == GameMode::TournamentMode) {
        Debug::Log("StaticString.tournament_ID " + StaticString::tournament_ID + "MatchName is   " + Network().RoomName() +
                   "    " + StaticString::user_ID);
        StartCoroutine(GameConnection::PlayMatchAPI(MatchNameOfRoom(Network().RoomName()), StaticString::tournament_ID,
                                                    StaticString::user_ID, StaticString::OpponentPlayerID));
    }
    auto& prefs = engine().prefs();
    if (auto* lobby = GameConnection::instance.get()) {
        if (lobby->loaderobject) lobby->loaderobject->SetActive(false);
        lobby->StopOpponentCountdown();
    }
    prefs.SetString("PlayerPayed", "Played");
    matchNotStarted.clear();
    // Both devices load the match from this one call, which the relay passes on once the stakes are
    // taken: a slow backend holds both alike.
    engine().LoadScene(kGameScene);
    prefs.SetInt("MatchPlayed", prefs.GetInt("MatchPlayed") + 1);
    // This call starts a match between two players. An account's stake is taken by the backend,
    // which says what the wallet holds (OnStakeTaken, just before this call); a guest's comes out of
    // the device wallet.
    const MatchStake stake = StakeOfMatch(Opponent::Player, CurrentServices().account_session, StaticString::bidvalue);
    if (stake.taker != StakeTaker::DeviceWallet) return;
    StaticString::totalCoins = prefs.HasKey("Coins") ? prefs.GetInt64("Coins") : StaticString::totalCoins;
    StaticString::totalCoins = WalletAfterStake(StaticString::totalCoins, stake.coins);
    prefs.SetInt64("Coins", StaticString::totalCoins);
}

void LoginManager::OnStakeTaken(long long stake, long long wallet_coins) {
    Debug::Log("Stake of " + std::to_string(stake) + " taken; wallet " + std::to_string(wallet_coins));
    ShowWallet(wallet_coins);
}

void LoginManager::OnMatchCancelled(MatchCancelReason reason) {
    matchNotStarted = reason == MatchCancelReason::ServerRestarting ? kServerRestarting : kStakesUnavailable;
    Debug::LogError("the match could not start: " + matchNotStarted);
    // Still in the lobby, with the opponent: the one who starts may try again.
    if (auto* lobby = GameConnection::instance.get()) lobby->MatchNotStarted(matchNotStarted);
}

void LoginManager::OnStakeReturned(long long stake, long long wallet_coins) {
    Debug::Log("Stake of " + std::to_string(stake) + " given back; wallet " + std::to_string(wallet_coins));
    ShowWallet(static_cast<int>(wallet_coins));
}

void LoginManager::OnServerRestarting() {
    Debug::LogError(kServerRestarting);
    lost_text_ = kServerRestarting;
}

void LoginManager::LoadMenuScene() { engine().LoadScene(kMenuScene); }

void LoginManager::OnLoadGameSeen() { Network().Rpc("startupGameSceneData", RpcTarget::All, {}); }

void LoginManager::OnPlayerLeftRoom(const RoomPlayer& player) {
    Debug::Log("OnPlayerLeftRoom() " + player.NickName + "Now ! total player left in the room is " +
               std::to_string(Network().PlayerList().size()));
    if (engine().ActiveSceneName() == kGameScene && player.IsInactive && MatchOpen()) {
        // Its connection dropped and the room keeps its place: the match waits, and only a player
        // not back in time has left (the room says so then).
        Debug::Log("the opponent's connection dropped; its place is kept " + std::to_string(player.KeptForMs) + " ms");
        opponent_away_ = ++absences_;
        StartCoroutine(WaitForOpponent(opponent_away_, player.KeptForMs));
        return;
    }
    OpponentBack();
    RemovePlayerObjects(player.ActorNumber);
    if (engine().ActiveSceneName() != kGameScene) {
        // Only a lobby waits for a new opponent.
        Network().SetRoomOpen(true);
        roomIsopen = true;
        if (auto* lobby = GameConnection::instance.get()) {
            lobby->SetOpponentName("");
            lobby->SetLoaderText(kWaitingForOpponent);
            if (lobby->Connectbutton) lobby->Connectbutton->SetActive(false);
        }
        return;
    }
    // A room whose match has begun takes nobody else, decided or not.
    Network().SetRoomOpen(false);
    auto* wheel = FortuneWheelManager::_instance.get();
    if (!wheel) {
        WinByDeparture();
        return;
    }
    // A ball the relay drew before the departure is scored first; if it decides the match, the
    // departure changes nothing.
    wheel->AfterPendingBall([] {
        if (auto* manager = _instance.get()) manager->WinByDeparture();
    });
}

void LoginManager::WinByDeparture() {
    auto* wheel = FortuneWheelManager::_instance.get();
    // Read once, before MarkStageOver below can change the current stage: the message, the report
    // and the mark all have to concern the stage just played.
    const auto stage = CurrentTournamentStage();
    const auto verdict = VerdictOnDeparture(wheel && wheel->matchDecided(), stage, Network().IsMasterClient(),
                                            StaticString::user_ID, StaticString::OpponentPlayerID);
    // No verdict means that the departure changes nothing, so no panel is shown, nothing is
    // reported and the room is kept.
    if (!verdict) return;
    if (auto* ui = UIManager::_instance.get(); ui && ui->winlosspop) {
        ui->winlosspop->SetActive(true);
        if (auto* text = ui->PanelText(UIManager::kWinPanel)) text->text = WinMessageOf(stage);
        ui->PopupElement(UIManager::kWinPanel).SetActive(true);
        ui->PopupElement(UIManager::kExitElement).SetActive(false);
        // Both ways on are set either way, so that one left showing earlier is hidden when this
        // verdict does not offer it.
        ui->PopupElement(UIManager::kSemifinalWay).SetActive(verdict->way_on.to_semifinal);
        ui->PopupElement(UIManager::kFinalWay).SetActive(verdict->way_on.to_final);
    }
    if (verdict->log_line) Debug::LogError(*verdict->log_line);
    // The report is given this controller, which outlasts the match scene, rather than an object
    // that goes with the scene.
    if (verdict->winner) StartStageWinnerReport(*this, stage, *verdict->winner);
    if (verdict->stage_over) MarkStageOver(stage);
    if (wheel) {
        wheel->CountResult(true); // won by the opponent's departure, as a decided match
        wheel->DestroyPopups();
        wheel->EndMatch();
    }
    // Comes last, since leaving brings on OnLeftRoom, which removes the player objects. The room
    // may already be gone by now, hence the test.
    if (verdict->leaves_room && Network().InRoom()) Network().LeaveRoom(true);
}

// In the lobby a switch means that the former master left and this player waits in their place.
// Connectbutton is for the non-master client, so it gives way to the loader. In other scenes the
// switch is only logged.
void LoginManager::OnMasterClientSwitched(const RoomPlayer& master) {
    Debug::Log("MasterClient Switch the game " + master.NickName + " (actor " + std::to_string(master.ActorNumber) +
               ")total player now in the room is " + std::to_string(Network().PlayerList().size()));
    if (engine().ActiveSceneName() != kMenuScene) return;
    if (auto* lobby = GameConnection::instance.get()) {
        if (lobby->Connectbutton) lobby->Connectbutton->SetActive(false);
        if (lobby->loaderobject) lobby->loaderobject->SetActive(true);
        lobby->SetLoaderText(kWaitingForOpponent);
    }
}

void LoginManager::OnLeftRoom() {
    Debug::Log("player left rule");
    // The opponent's object goes too, as neither belongs to a room this device is in.
    RemovePlayerObjects(0);
}

void LoginManager::OnDisconnected(const std::string& cause) {
    IsConnected = false;
    connected_steps_pending_ = false;
    if (expecting_disconnect_) {
        expecting_disconnect_ = false;
        Debug::Log("disconnected from the room service");
        return;
    }
    if (reconnecting_) {
        Debug::Log("the room service cannot be reached yet: " + cause);
        rejoin_answer_ = RejoinAnswer::Unreachable;
        return;
    }
    // A server that said it restarts has no place to come back to.
    if (lost_text_.empty() && MatchOpen() && Network().ReconnectAndRejoin()) {
        Debug::LogError("disconnected from the room service: " + cause + "; reconnecting to the match");
        reconnecting_ = true;
        rejoin_answer_ = RejoinAnswer::Pending;
        StartCoroutine(Reconnect(cause));
        return;
    }
    LoseConnection(cause);
}

bool LoginManager::MatchOpen() const {
    const auto* wheel = FortuneWheelManager::_instance.get();
    return engine().ActiveSceneName() == kGameScene && wheel && !wheel->matchDecided() &&
           GameConnection::computermode != computer::computer;
}

void LoginManager::OnRejoinedRoom() {
    Debug::Log("back in the room " + Network().RoomName() + " as player " + std::to_string(Network().LocalActorNumber()));
    IsConnected = true;
    rejoin_answer_ = RejoinAnswer::Rejoined;
}

void LoginManager::OnRejoinFailed(int /*code*/, const std::string& message) {
    Debug::LogError("the place in the match is gone: " + message);
    rejoin_answer_ = RejoinAnswer::Refused;
}

engine::Routine LoginManager::Reconnect(std::string cause) {
    ShowConnectionBanner(kReconnecting);
    double wait = kFirstRetrySeconds;
    double waited = 0;
    for (;;) {
        co_await engine::WaitUntil([this] { return rejoin_answer_ != RejoinAnswer::Pending; });
        if (rejoin_answer_ == RejoinAnswer::Rejoined) break;
        if (rejoin_answer_ == RejoinAnswer::Refused || waited >= kReconnectSeconds) break;
        co_await engine::WaitForSeconds(static_cast<float>(wait));
        waited += wait;
        wait = std::min(wait * 2, kLongestRetrySeconds);
        // The ball that turned as the line dropped may have decided the match: nothing to go back for.
        if (!MatchOpen()) break;
        rejoin_answer_ = RejoinAnswer::Pending;
        if (!Network().ReconnectAndRejoin()) rejoin_answer_ = RejoinAnswer::Refused;
    }
    reconnecting_ = false;
    ShowConnectionBanner(opponent_away_ != 0 ? kOpponentReconnecting : "");
    if (rejoin_answer_ == RejoinAnswer::Rejoined) {
        // A match this device decided while the line was down: the room's server hears it now, so
        // that a stop keeps its stakes.
        if (const auto* wheel = FortuneWheelManager::_instance.get(); wheel && wheel->matchDecided()) {
            Network().ReportMatchDecided();
        }
        // A match decided meanwhile is left as a decided one is (a stage's at once, see
        // ShowStageResult); so is one whose scene the player has left.
        const bool stage = StartScriptController::gameType == GameMode::TournamentMode;
        if (!MatchOpen() && (stage || engine().ActiveSceneName() != kGameScene)) Network().LeaveRoom(true);
        co_return;
    }
    if (MatchOpen() || engine().ActiveSceneName() != kGameScene) {
        LoseConnection(cause);
        co_return;
    }
    // The match was decided: its result stays on screen, and the opening scene says the
    // connection was lost once the player goes back there.
    Debug::LogError("disconnected from the room service after the match was decided: " + cause);
    RemovePlayerObjects(0);
    connection_lost_ = true;
}

engine::Routine LoginManager::WaitForOpponent(int absence, int kept_ms) {
    double left = kept_ms / 1000.0;
    while (opponent_away_ == absence && MatchOpen()) {
        const int seconds = static_cast<int>(std::ceil(std::max(left, 0.0)));
        // This device's own trouble is what it shows first.
        if (!reconnecting_) {
            ShowConnectionBanner(seconds > 0 ? std::string(kOpponentReconnecting) + " " + std::to_string(seconds)
                                             : std::string(kOpponentReconnecting));
        }
        co_await engine::WaitForSeconds(1);
        left -= 1;
    }
    if (opponent_away_ == absence) OpponentBack();
}

void LoginManager::OpponentBack() {
    if (opponent_away_ == 0) return;
    opponent_away_ = 0;
    if (!reconnecting_) ShowConnectionBanner("");
}

void LoginManager::ShowConnectionBanner(const std::string& text) {
    auto* ui = UIManager::_instance.get();
    auto* label = ui ? ui->connectionBanner.get() : nullptr;
    if (!label) return;
    label->text = text;
    if (auto* panel = label->gameObject().parent()) panel->SetActive(!text.empty());
}

void LoginManager::LoseConnection(const std::string& cause) {
    Debug::LogError("disconnected from the room service: " + cause);
    RemovePlayerObjects(0);
    if (engine().ActiveSceneName() == kLoginScene) {
        ShowConnectionLost();
        return;
    }
    // Out of the menus: back to the opening screen, which then says the connection was lost.
    for (const char* kept : {kMatchRootName, kLobbyRootName}) {
        if (auto* object = engine().Find(kept)) engine().Destroy(*object);
    }
    connection_lost_ = true;
    if (engine().HasScene(kLoginScene)) engine().LoadScene(kLoginScene);
}

void LoginManager::RotatingBoard() {
    // No ball is asked for on a connection being mended.
    if (reconnecting_) return;
    Network().Rpc(kSpinRpc, RpcTarget::All, {Random().Range(0, static_cast<int>(kSectorCount))});
}

// The value comes over the network, so it is checked against the sectors, 0 to kSectorCount - 1,
// before the wheel uses it.
void LoginManager::RotatingWheen(int value) {
    FortuneWheelManager* wheel = FortuneWheelManager::_instance.get();
    // A sector that does not exist, or a spin after the match is decided, starts nothing.
    if (!wheel || value < 0 || value >= static_cast<int>(kSectorCount) || wheel->matchDecided()) return;
    wheel->StartSpin(value);
}

} // namespace wickspin::game
