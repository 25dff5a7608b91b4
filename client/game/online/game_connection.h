#pragma once

#include <string>

#include "client/engine/button.h"
#include "client/engine/component.h"
#include "client/engine/ref.h"
#include "client/engine/routine.h"
#include "client/engine/text.h"
#include "client/game/match/game_mode.h"

namespace wickspin::game {

// The lobby controller of "MenuScene": the wait for an opponent with its fallback to the computer,
// the start control, and whether the opponent is a person or the computer. Kept alive into the match
// (the match reads the opponent kind); removed when the match is left.
class GameConnection : public engine::Component {
public:
    static thread_local engine::Ref<GameConnection> instance;
    // Whether the opponent of the match is the computer; the match reads it from its first ball on.
    static thread_local computer computermode;

    engine::Ref<engine::Button> playButtoon;       // start control against the computer
    engine::Ref<engine::GameObject> MyPlayerPanel; // child 0: own nickname
    engine::Ref<engine::GameObject> OpponentPanel; // child 0: opponent's nickname, or "Guest User"
    engine::Ref<engine::GameObject> Connectbutton; // start control of the non-master client
    engine::Ref<engine::GameObject> loaderobject;  // loader with its own waiting message
    engine::Ref<engine::Text> textontotalcoibns;
    engine::Ref<engine::GameObject> Parent;               // parent of dialogs opened in the lobby
    engine::Ref<engine::GameObject> Profileinfoobj;       // profile dialog template
    engine::Ref<engine::GameObject> ShowTournamentbanner; // child 2: tournament name
    engine::Ref<engine::GameObject> TimerstojoinPlayer;
    engine::Ref<engine::Text> timertext;

    void Awake() override;
    void Start() override;

    void onbuttonConnect();
    // The lobby's way back to the game mode screen before the match starts: out of the room, the
    // lobby removed. Nothing was staked yet (the stake is taken as the match starts).
    void LeaveLobby();
    void ShowProfileInfo();
    engine::Routine CountdownToOpponentJoinPlayer();
    // Stops the wait for an opponent (a second player is here, or the match is starting).
    void StopOpponentCountdown();
    // The match start was called off: the lobby says `why`, and the start control is offered again.
    void MatchNotStarted(const std::string& why);

    // Backend requests of a match: the league match row, and the winner reports of the three stages.
    // They need no lobby, so the network controller, which outlives every scene, can own them.
    static engine::Routine PlayMatchAPI(std::string name, std::string t_id, std::string myplayerid, std::string opponentid);
    static engine::Routine UpdateleaguematchWinner(std::string tbl_leagueid, std::string WinnerID, std::string TournamentID);
    static engine::Routine UpdatedSemifinalWinner(std::string TournamentID, std::string SemifinalMatchID, std::string UserId);
    static engine::Routine UpdatedFinalMatchWiner(std::string finalMatchId, std::string winnerid, std::string TournamentID);

    // Text of the opponent name label, and of the loader's message.
    [[nodiscard]] std::string OpponentName() const;
    void SetOpponentName(const std::string& name) const;
    void SetLoaderText(const std::string& text) const;

private:
    bool countdown_running_ = false;
};

} // namespace wickspin::game
