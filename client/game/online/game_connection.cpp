/*
 * Runs the lobby from the wait for an opponent up to the start of the match, and sends the match's
 * requests to the backend. Start launches a countdown that either runs out, which puts the
 * computer in the opponent's place, or is stopped when LoginManager sees a second player. The
 * start button then tells the two cases apart by the opponent's name label. Between two players
 * the start goes through LoginManager's call to both devices. The static routines at the end use
 * no lobby state, so another component can run them.
 */
#include "client/game/online/game_connection.h"

#include "client/engine/engine.h"
#include "client/game/match/decision_rules.h"
#include "client/game/match/game_scene.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/login_manager.h"
#include "client/game/online/scene_names.h"
#include "client/game/online/stage_room.h"
#include "client/game/platform/debug.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/match_refusal.h"
#include "client/game/tournament/tournament_requests.h"
#include "client/game/tournament/tournament_stage.h"

namespace wickspin::game {

thread_local engine::Ref<GameConnection> GameConnection::instance;
thread_local computer GameConnection::computermode = computer::None;

namespace {
constexpr int kOpponentWaitSeconds = 30;
// This text is also a marker: the countdown writes it into the opponent label, and onbuttonConnect
// compares the label with it to choose the computer's branch.
constexpr const char* kComputerName = "Guest User";
constexpr const char* kStartingMatch = "Starting the match...";

// The index is checked against the child count, so index 2 needs at least three children. A
// missing holder, child or text component leaves everything as it was.
void SetLabelOn(const engine::Ref<engine::GameObject>& holder, std::size_t child, const std::string& text) {
    if (auto* object = holder.get(); object && child < object->childCount()) {
        if (auto* label = object->GetChild(child).GetComponentInChildren<engine::Text>()) label->text = text;
    }
}
} // namespace

void GameConnection::Awake() {
    if (instance) return;
    instance = this;
    engine().DontDestroyOnLoad(gameObject());
}

void GameConnection::Start() {
    StartCoroutine(CountdownToOpponentJoinPlayer());
    // ShowWallet may have run before this lobby existed, so the label is filled from the record
    // here.
    if (textontotalcoibns) textontotalcoibns->text = std::to_string(StaticString::totalCoins);
    if (StartScriptController::gameType == GameMode::TournamentMode && ShowTournamentbanner) {
        ShowTournamentbanner->SetActive(true);
        SetLabelOn(ShowTournamentbanner, 2, StaticString::tounamentname);
    }
}

// Reads the label of the registered lobby, not of this object. An empty result, from a missing
// panel or label, differs from the computer's name, so onbuttonConnect takes it for a person.
std::string GameConnection::OpponentName() const {
    auto* lobby = instance.get();
    if (!lobby || !lobby->OpponentPanel || lobby->OpponentPanel->childCount() == 0) return {};
    auto* label = lobby->OpponentPanel->GetChild(0).GetComponentInChildren<engine::Text>();
    return label ? label->text : std::string();
}

void GameConnection::SetOpponentName(const std::string& name) const {
    if (auto* lobby = instance.get()) SetLabelOn(lobby->OpponentPanel, 0, name);
}

void GameConnection::SetLoaderText(const std::string& text) const {
    auto* lobby = instance.get();
    if (!lobby || !lobby->loaderobject) return;
    if (auto* label = lobby->loaderobject->GetComponentInChildren<engine::Text>()) label->text = text;
}

engine::Routine GameConnection::CountdownToOpponentJoinPlayer() {
    countdown_running_ = true;
    // Shows 30 first and 1 last, one second each, so the computer steps in after about 30 seconds
    // and 0 is never shown.
    for (int counter = kOpponentWaitSeconds; counter > 0; --counter) {
        if (TimerstojoinPlayer) TimerstojoinPlayer->SetActive(true);
        if (timertext) timertext->text = "Estimate-time : " + std::to_string(counter) + " sec";
        co_await engine::WaitForSeconds(1);
    }
    // Cleared before the handover, so a later StopOpponentCountdown returns at once and leaves the
    // offered start button alone.
    countdown_running_ = false;
    Debug::LogError("Computer is ready to take the position of opponent");
    SetOpponentName(kComputerName);
    if (TimerstojoinPlayer) TimerstojoinPlayer->SetActive(false);
    if (playButtoon) playButtoon->gameObject().SetActive(true);
    if (auto* lobby = instance.get(); lobby && lobby->loaderobject) lobby->loaderobject->SetActive(false);
    // With the computer in the opponent's place, the room is closed so that no person can still
    // join it.
    Network().SetRoomOpen(false);
    computermode = computer::computer;
}

// LoginManager calls this when a second player enters and again when the match loads, and the
// button and LeaveLobby call it too. The flag makes repeated calls do nothing.
void GameConnection::StopOpponentCountdown() {
    if (!countdown_running_) return;
    countdown_running_ = false;
    // This ends every routine started on this component, so a request that must finish has to be
    // started elsewhere, as PlayMatchAPI is on LoginManager.
    StopAllCoroutines();
    // The panel keeps the last count it showed, out of sight: nobody is waited for any more.
    if (TimerstojoinPlayer) TimerstojoinPlayer->SetActive(false);
}

void GameConnection::onbuttonConnect() {
    StopOpponentCountdown();
    if (OpponentName() != kComputerName) {
        if (Network().PlayerList().size() == 2) {
            // The match starts: its room takes nobody else. Both devices load the match scene when
            // the relay passes the start call on, once the stakes are taken; until then the lobby waits.
            Network().SetRoomOpen(false);
            if (Connectbutton) Connectbutton->SetActive(false);
            if (loaderobject) loaderobject->SetActive(true);
            SetLoaderText(kStartingMatch);
            if (auto* manager = LoginManager::_instance.get()) {
                // Drops the reason left by an earlier cancelled start before asking again.
                manager->matchNotStarted.clear();
                manager->GotoGameScene();
            }
            // LoginManager::LoadGameScene loads the scene on this path; going on to the load below
            // would run ahead of the start call.
            return;
        }
        Debug::Log("Room is not close");
    } else {
        // Counted as played as a match between two players is when it loads (no stake is taken).
        auto& prefs = engine().prefs();
        prefs.SetInt("MatchPlayed", prefs.GetInt("MatchPlayed") + 1);
        // The opponent never came: the match is played against the computer, and the backend is told
        // so (the computer's id for the opponent) in every stage, so that the computer's win can be
        // reported too.
        const auto stage = CurrentTournamentStage();
        if (stage == TournamentStage::Semifinal) Debug::LogError("OnPlaying With Computer in Semifinal");
        if (stage == TournamentStage::League) Debug::LogError("On PLaying With Computer in League Matches");
        if (stage == TournamentStage::Final) Debug::LogError("On Playing With Computer in the Final");
        if (stage != TournamentStage::None) {
            if (auto* network = LoginManager::_instance.get()) {
                network->StartCoroutine(PlayMatchAPI(MatchNameOfRoom(Network().RoomName()), StaticString::tournament_ID,
                                                     StaticString::user_ID, std::string(kComputerPlayerId)));
            }
        }
    }
    engine().LoadScene(kGameScene);
}

void GameConnection::LeaveLobby() {
    StopOpponentCountdown();
    // The value is static and outlives the lobby object, so a computer opponent would otherwise
    // carry over into the next lobby.
    computermode = computer::None;
    if (auto* root = engine().Find(kLobbyRootName)) engine().Destroy(*root);
    if (Network().InRoom()) Network().LeaveRoom(false);
    // The opening scene shows the game mode screen again once the room service has the player back.
    if (engine().HasScene(kLoginScene)) engine().LoadScene(kLoginScene);
}

// Called from LoginManager::OnMatchCancelled. It brings back the start control that
// onbuttonConnect hid, while the loader stays up to carry the reason.
void GameConnection::MatchNotStarted(const std::string& why) {
    if (loaderobject) loaderobject->SetActive(true);
    SetLoaderText(why);
    // The one who starts (the player who is not the master client) may start again.
    if (Connectbutton && Network().PlayerList().size() == 2 && !Network().IsMasterClient()) Connectbutton->SetActive(true);
}

void GameConnection::ShowProfileInfo() {
    // Each call adds a new copy under Parent, and no reference to it is kept here.
    if (Profileinfoobj && Parent) engine().Instantiate(*Profileinfoobj, *Parent).SetActive(true);
}

engine::Routine GameConnection::PlayMatchAPI(std::string name, std::string t_id, std::string myplayerid, std::string opponentid) {
    Debug::LogError("InPlay leaguematchAPI");
    StageAnswer taken;
    // The answer lives in this routine's own frame, so the pointer stays valid across the wait; it
    // is read only once the request has finished.
    co_await RequestJoinLeague(std::move(name), std::move(t_id), std::move(myplayerid), std::move(opponentid), &taken);
    HeedJoinLeagueAnswer(taken);
}

engine::Routine GameConnection::UpdateleaguematchWinner(std::string tbl_leagueid, std::string WinnerID,
                                                        std::string TournamentID) {
    Debug::LogError("UPDATE WIINNER OF LEAGUE MATCH DECLARED");
    StageAnswer taken;
    co_await ReportLeagueWinner(std::move(tbl_leagueid), std::move(WinnerID), std::move(TournamentID), &taken);
    HeedWinnerReportAnswer(taken);
}

// Here the tournament comes first, while the league and final reports take it last. All are plain
// strings, so swapped arguments would still compile.
engine::Routine GameConnection::UpdatedSemifinalWinner(std::string TournamentID, std::string SemifinalMatchID,
                                                       std::string UserId) {
    Debug::LogError("UPdated the Winner of Semifinal match");
    StageAnswer taken;
    co_await ReportSemifinalWinner(std::move(TournamentID), std::move(SemifinalMatchID), std::move(UserId), &taken);
    HeedWinnerReportAnswer(taken);
}

engine::Routine GameConnection::UpdatedFinalMatchWiner(std::string finalMatchId, std::string winnerid, std::string TournamentID) {
    Debug::LogError("Final MatchWinner updated");
    StageAnswer taken;
    co_await ReportFinalWinner(std::move(finalMatchId), std::move(winnerid), std::move(TournamentID), &taken);
    HeedWinnerReportAnswer(taken);
}

} // namespace wickspin::game
