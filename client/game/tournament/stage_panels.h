#pragma once

#include <string>
#include <vector>

#include "client/engine/button.h"
#include "client/engine/component.h"
#include "client/engine/ref.h"
#include "client/engine/routine.h"
#include "client/engine/text.h"

namespace wickspin::game {

struct StageLists;

// The schedule panels of the semifinals and the final, copied from templates of the match scene
// after a tournament match. Each asks the backend once who plays in its stage, shows the names,
// finds the local player, records the row id of the player's match for the winner report and shows
// the player's start button. The first live copy of each kind registers.

class SheduledSemifinalMatches : public engine::CloneableComponent<SheduledSemifinalMatches> {
public:
    static thread_local engine::Ref<SheduledSemifinalMatches> instance;
    // Room name of the semifinal last started: "FirstSemifinal" or "SecondSemifinal".
    static thread_local std::string matchName;

    std::vector<engine::Ref<engine::Text>> _ForSemiFinalmatch_PlayerName; // label i: semifinal place i
    std::vector<engine::Ref<engine::Button>> _ForSemifinalMatch_button;   // button 0: first semifinal; 1: second
    std::vector<std::string> SemifinalistId;
    std::vector<std::string> SemifinalistName;
    std::vector<std::string> SemifinalistplayerID;
    std::vector<std::string> tblSemifinalmatchID;

    void Awake() override;
    void OnEnable() override;

    engine::Routine SemifinalaList(std::string Tournament_ID);
    void SemifinalMatchjoinEvent();
    void PlaySemiFialMatch(int index);
    // The panel's "Try again": the list asked for anew, replacing what the panel holds.
    void AskAgain();

private:
    StageLists Lists();
    bool shown_before_ = false;
    std::vector<bool> match_open_; // parallel to the lists: whether that place's opponent is known
};

class SheduledFinalMatch : public engine::CloneableComponent<SheduledFinalMatch> {
public:
    static thread_local engine::Ref<SheduledFinalMatch> instance;
    // Room name of the final: "thefinalMatch".
    static thread_local std::string matchName;

    std::vector<engine::Ref<engine::Text>> _ForFinalmatch_PlayerName; // label i: final place i
    engine::Ref<engine::Button> FinalMatchStartButton;
    std::vector<std::string> finalistId;
    std::vector<std::string> finalistName;
    std::vector<std::string> finalistplayerID;
    std::vector<std::string> tblfinalmatchID;

    void Awake() override;
    void OnEnable() override;

    engine::Routine FinalMatchList(std::string Tournament_ID);
    void finalMatchjoinEvent();
    void PlayFinalMatch();
    // The panel's "Try again": the list asked for anew, replacing what the panel holds.
    void AskAgain();

private:
    StageLists Lists();
    bool shown_before_ = false;
    std::vector<bool> match_open_; // parallel to the lists: whether that place's opponent is known
};

// Opens the semifinal panel under the match scene's panel parent, once the league match is decided;
// the result popup's way to the semifinal calls it. Returns the panel, or null when none was opened.
engine::GameObject* OpenSemifinalPanel();
// Opens the final panel there, with no test; the result popup's way to the final calls it.
engine::GameObject* OpenFinalPanel();

// Shows a line about the player's match search (a room that could not be joined, say) on the stage
// panel on screen, where the menus that say it elsewhere are not; false when no panel shows.
bool ShowOnStagePanel(const std::string& text);

// Objects the match keeps alive, removed when a stage panel first shows so the next match starts
// afresh: the wheel controller's object, the match root, the lobby root, in this order.
void DestroyKeptMatchObjects(engine::Engine& engine);

// Names of the panels' parts, which a copy finds its own by.
inline constexpr const char* kStagePlayerLabel = "Player"; // followed by the place: "Player0" ...
inline constexpr const char* kStageStartButton = "Start";  // followed by the match: "Start0" ...
inline constexpr const char* kStageStatusLabel = "Status";
inline constexpr const char* kStageRetryButton = "TryAgain";

} // namespace wickspin::game
