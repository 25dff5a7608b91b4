#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/engine/component.h"
#include "client/engine/ref.h"
#include "client/engine/routine.h"
#include "client/engine/text.h"
#include "client/game/match/stage_result.h"

namespace wickspin::game {

class UIManager;

// The wheel controller of the match scene: the spin, the scoring of each ball, the countdown, the
// innings and the decision of the match.
class FortuneWheelManager : public engine::Component {
public:
    static thread_local engine::Ref<FortuneWheelManager> _instance;

    // --- the spin ---
    bool _isStarted = false;
    std::vector<float> _sectorsAngles;
    float _finalAngle = 0;
    float _startAngle = 0;
    float _currentLerpRotationTime = 0;
    int TurnCost = 300;
    int CurrentCoinsAmount = 1000;
    int PreviousCoinsAmount = 0;

    // --- labels and innings, set in the scene ---
    engine::Ref<engine::Text> myplayername;
    engine::Ref<engine::Text> opponentName;
    engine::Ref<engine::Text> awaretext;
    std::vector<engine::Ref<engine::GameObject>> InstantiateObjectlist;
    engine::Ref<engine::GameObject> countdownPanel;
    int countdownTime = 3;
    engine::Ref<engine::Text> coundownDisplay;
    engine::Ref<engine::Text> targetscoretext;
    bool IsFirstbattingStart = false;
    bool IsSecondBattingStart = false;
    bool IsFirstBattingOver = false;
    int GamesWin = 0;
    int GamesLoss = 0;
    int Firstprize = 0;
    bool isAIBatStart = false;
    bool isAIBatOver = false;
    bool isSecondBatStart = false;
    bool isSecondBatOver = false;
    std::string myname;
    std::string opponame;

    void Awake() override;
    void Update(double delta_seconds) override;
    // While the wheel turns, and at rest until the spin button is in step with the coins.
    [[nodiscard]] bool NeedsUpdate() const override;

    // Starts this device's spin to `value` (0 to 11) as the remote call asks.
    void StartSpin(int value);
    // The sectors of the balls this match has scored, in order.
    [[nodiscard]] const std::vector<int>& ScoredSectors() const { return scored_sectors_; }
    // Scores the ball the wheel stopped on (no award: the sector's runs, wicket or extra).
    void GiveAwardByAngle();
    // Shows the ball's outcome text `awardCoins` on the popup and plays its sound; no coins change.
    void RewardCoins(const std::string& awardCoins);
    // The same as RewardCoins.
    void RewardAudio(const std::string& awards);
    // Half a second on, takes the coins now held as the previous amount.
    engine::Routine UpdateCoinsAmount(float etime);
    // Three seconds on, shows the popup text again: it hides nothing.
    engine::Routine HideCoinsDelta();
    // Waits for the end of the frame; `time` is not read.
    engine::Routine Courutine(float time);

    engine::Routine CountdownToStart();
    void Btnplayclick();
    // The computer's spin, `t` seconds on: no bid is made.
    engine::Routine AutoBid(float t);
    // Removes the ball row's markers, not the popups.
    void DestroyPopups();
    void QuiteApp();

    // The semifinal player list, asked for after some league wins; its answer is not used here.
    static engine::Routine SemifinalplayerList(std::string Tournament_ID);
    void ComparingScoreforRandomMatch();
    void ComparingScoreForLeagueMatch();
    void ComparingScoreForSemifinalmatch();
    void ComparingScoreForfinalmatch();
    // The result popup's ways on: the semifinal and the final schedule panels.
    void GoToSemiFinalRoundSheduled();
    void GoToFinalmatch();

    // Once a result is shown no further spin is taken.
    [[nodiscard]] bool matchDecided() const { return decided_; }
    void EndMatch();
    // Takes no further spin, without a decision: the backend will not count this match, so the
    // room's server is not told it was played to its end.
    void StopUndecided();
    // Adds the decided match to the profile's wins or losses.
    void CountResult(bool won);
    // Runs `action` once every ball already drawn has been scored and its result dispatched: at once
    // when no wheel is turning, else right after the turning ball's result. A departure waits here,
    // so a ball that decides the match decides it whatever else has happened meanwhile.
    void AfterPendingBall(std::function<void()> action);

private:
    // The turning ball comes to rest on its sector and is scored.
    void LandSpin();
    void DispatchResult();
    // The innings changes every result check carries out first; true when one happened.
    bool ChangeInningsIfDue();
    bool EndComputerInningsIfDue();
    // The innings changes, then the decision rules of every match: how the chase ended, if this
    // ball ended it.
    std::optional<ChaseEnd> DecideChase();
    void ShowRandomResult(bool won);
    // Both innings on the result popup, the first batter first ("Ben 34/2 · Asha 35/1").
    void ShowInnings(UIManager& ui) const;
    void ShowStageResult(TournamentStage stage, const StageResult& result);
    engine::Routine DestroyPopupsLater(float seconds);

    void RunAfterPendingBall();

    int turning_sector_ = 0;
    std::vector<int> scored_sectors_;
    bool decided_ = false;
    // This device chases: it was the room's master client when the match began. Fixed for the match,
    // so the master-client switch after the opponent's departure does not change the side a ball
    // still turning is scored for.
    bool chaser_ = false;
    int first_innings_wickets_ = 0;
    std::vector<std::function<void()>> after_pending_ball_;
};

} // namespace wickspin::game
