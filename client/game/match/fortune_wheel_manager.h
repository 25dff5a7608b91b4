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
    void GiveAwardByAngle();
    void RewardCoins(const std::string& awardCoins);
    void RewardAudio(const std::string& awards);
    engine::Routine UpdateCoinsAmount(float etime);
    engine::Routine HideCoinsDelta();
    engine::Routine Courutine(float time);

    engine::Routine CountdownToStart();
    void Btnplayclick();
    engine::Routine AutoBid(float t);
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
    // Adds the decided match to the profile's wins or losses.
    void CountResult(bool won);
    // Whether this device chases in a match between two players: the room's master client when the
    // match began. Fixed for the match, so the master-client switch that follows the opponent's
    // departure does not change the side a ball still turning is scored for.
    [[nodiscard]] bool IsChaser() const { return chaser_; }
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
    void ShowStageResult(TournamentStage stage, const StageResult& result);
    engine::Routine DestroyPopupsLater(float seconds);

    void RunAfterPendingBall();

    int turning_sector_ = 0;
    std::vector<int> scored_sectors_;
    bool decided_ = false;
    bool chaser_ = false;
    std::vector<std::function<void()>> after_pending_ball_;
};

} // namespace wickspin::game
