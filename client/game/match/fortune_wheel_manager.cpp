/*
 * Plays one match on this device, from the countdown to the result popup. A click asks
 * LoginManager for a ball, the drawn sector comes in through StartSpin, Update turns the wheel,
 * and LandSpin hands the resting angle to GiveAwardByAngle for scoring. Every scored ball then
 * passes through DispatchResult, where DecideChase changes the innings or ends the chase.
 * ScoreManager holds the innings in play, while StaticString::OpponentScore holds the first
 * innings' runs, whoever made them. A ball has to be scored before its result is checked, and the
 * popup filled before the innings is reset. Setting decided_ closes the match to a second result.
 */
#include "client/game/match/fortune_wheel_manager.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "client/engine/engine.h"
#include "client/game/match/ball_outcome.h"
#include "client/game/match/decision_rules.h"
#include "client/game/match/innings_rules.h"
#include "client/game/match/match_stake.h"
#include "client/game/match/score_manager.h"
#include "client/game/match/static_string.h"
#include "client/game/match/ui_manager.h"
#include "client/game/menu/sound_manager.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/game_connection.h"
#include "client/game/online/login_manager.h"
#include "client/game/platform/debug.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/stage_way_on.h"
#include "client/game/tournament/stage_winner_report.h"
#include "client/game/tournament/tournament_requests.h"
#include "client/game/tournament/tournament_sheduled.h"
#include "client/game/tournament/tournament_stage.h"

namespace wickspin::game {

thread_local engine::Ref<FortuneWheelManager> FortuneWheelManager::_instance;

namespace {
// Update scales the elapsed time by 0.25, which is one over this value, so the two have to change
// together or the wheel jumps at the end of its turn.
constexpr float kSpinSeconds = 4;
// NeedsUpdate compares the button's tint with these two colours to see whether Update still has
// work, so both methods must use the same pair.
constexpr engine::Color kButtonReady{255, 255, 255, 255};
constexpr engine::Color kButtonDimmed{255, 255, 255, 180};

// A GameObject is switched directly and anything else through the object it sits on. An empty
// reference is skipped, so callers need not check whether the scene has the element.
template <class T> void SetShown(const engine::Ref<T>& ref, bool shown) {
    if (T* target = ref.get()) {
        if constexpr (std::is_same_v<T, engine::GameObject>) {
            target->SetActive(shown);
        } else {
            target->gameObject().SetActive(shown);
        }
    }
}

void SetText(const engine::Ref<engine::Text>& ref, std::string text) {
    if (auto* label = ref.get()) label->text = std::move(text);
}

std::string TextOf(const engine::Ref<engine::Text>& ref) {
    const auto* label = ref.get();
    return label ? label->text : std::string();
}

// Visibility tells whose turn it is and whether the match is still open. Whether a visible button
// can be pressed is a separate matter, which Update settles from the coins and the turning wheel.
void ShowSpinButton(bool shown) {
    if (auto* ui = UIManager::_instance.get()) SetShown(ui->_playbutton, shown);
}

bool AgainstComputer() { return GameConnection::computermode == computer::computer; }

// The innings flags of the kind of match being played.
InningsFlags FlagsOf(const FortuneWheelManager& wheel, bool against_computer) {
    // Both lists keep one order: first innings started, first innings over, second innings
    // started. The innings rules read either kind of match through it, so a swapped pair would end
    // or begin an innings wrongly.
    if (against_computer) return {wheel.isAIBatStart, wheel.isAIBatOver, wheel.isSecondBatStart};
    return {wheel.IsFirstbattingStart, wheel.IsFirstBattingOver, wheel.IsSecondBattingStart};
}
} // namespace

void FortuneWheelManager::Awake() {
    if (!_instance) {
        _instance = this;
        engine().DontDestroyOnLoad(gameObject());
    }
    // Every match starts from a clean innings, whatever the last one was left with: a match that ended
    // early (the opponent gone, the connection lost) leaves its runs and balls on the board.
    ScoreManager::ResetInnings();
    // The first innings' runs are kept outside ScoreManager, so they are cleared separately from
    // the innings.
    StaticString::OpponentScore = 0;
    if (auto* ui = UIManager::_instance.get(); ui && ui->inningsText) ui->inningsText->text.clear();
    chaser_ = Network().IsMasterClient();
    // The countdown reads chaser_ once its waits are over to choose who bats, so the side is
    // settled before it starts.
    StartCoroutine(CountdownToStart());
    GamesWin = engine().prefs().GetInt("Win");
    GamesLoss = engine().prefs().GetInt("loss");
    Firstprize = MatchPot(StaticString::bidvalue);
}

// --- the spin ---

void FortuneWheelManager::StartSpin(int value) {
    // A spin that comes while the wheel turns (several at once, after a stalled network) first lands
    // the turning ball where it was going: its outcome depends only on its sector, so every ball the
    // relay drew is scored, in the relay's order, whenever it arrives.
    if (_isStarted) {
        // Landing scores the ball and may decide the match, hence the check right after it: the
        // new spin must not start once a result is shown.
        LandSpin();
        if (decided_) return;
    }
    SetText(awaretext, "");
    if (auto* ui = UIManager::_instance.get()) SetShown(ui->Popuptext, false);
    // The cost is only a threshold here: with 1000 coins against a cost of 300 the wheel turns,
    // and no coins are taken.
    if (CurrentCoinsAmount < TurnCost) return;
    _currentLerpRotationTime = 0;
    _sectorsAngles.assign(kSectorAngles.begin(), kSectorAngles.end());
    if (auto* manager = LoginManager::_instance.get()) manager->RandomValue = value;
    turning_sector_ = value;
    // Five full turns (1800 degrees) and then the sector's own angle, negative for the direction
    // of turning. A sector at 30 degrees would give -1830. `value` picks the angle directly, so it
    // must be an index of the sector table.
    _finalAngle = -(_sectorsAngles[static_cast<std::size_t>(value)] + 1800);
    _isStarted = true;
    StartCoroutine(UpdateCoinsAmount(0));
}

// Mirrors the resting branch of Update and must change with it. After a landing the button is
// still locked and dimmed, so this stays true until one more update has lit it again.
bool FortuneWheelManager::NeedsUpdate() const {
    if (_isStarted) return true;
    const UIManager* ui = UIManager::_instance.get();
    const engine::Button* button = ui ? ui->_playbutton.get() : nullptr;
    if (!button) return false;
    const bool affordable = CurrentCoinsAmount >= TurnCost;
    return button->interactable != affordable || button->tint != (affordable ? kButtonReady : kButtonDimmed);
}

void FortuneWheelManager::Update(double delta_seconds) {
    UIManager* ui = UIManager::_instance.get();
    engine::Button* button = ui ? ui->_playbutton.get() : nullptr;
    if (!_isStarted) {
        const bool affordable = CurrentCoinsAmount >= TurnCost;
        if (button) {
            button->interactable = affordable;
            button->tint = affordable ? kButtonReady : kButtonDimmed;
        }
        return;
    }
    if (button) {
        button->interactable = false;
        button->tint = kButtonDimmed;
    }
    _currentLerpRotationTime += static_cast<float>(delta_seconds);
    // A long frame can overshoot the four seconds. LandSpin then sets the exact final angle, and
    // returning here keeps the easing below from running with the start angle it has just
    // replaced.
    if (_currentLerpRotationTime > kSpinSeconds) {
        LandSpin();
        return;
    }
    const float s = _currentLerpRotationTime * 0.25F;
    // A smooth step that starts and ends at rest. After 2 seconds s is 0.5, and 0.125 * (10 + 0.5
    // * (3 - 15)) gives 0.5, half of the way. The clamp keeps rounding from carrying the wheel
    // past either end.
    const float eased = std::clamp(s * s * s * (10 + s * (6 * s - 15)), 0.0F, 1.0F);
    if (ui) {
        if (auto* wheel = ui->_circle.get()) wheel->transform().rotation_z = _startAngle + (_finalAngle - _startAngle) * eased;
    }
}

void FortuneWheelManager::LandSpin() {
    // Cleared before scoring, so that an action handed to AfterPendingBall from here on does not
    // wait for a ball that has already landed.
    _isStarted = false;
    _currentLerpRotationTime = kSpinSeconds;
    // Drops the full turns: -1830 becomes -30, the same position on the wheel. GiveAwardByAngle
    // reads this angle, so it is set before the call, and the next spin starts from it.
    _startAngle = std::fmod(_finalAngle, 360.0F);
    if (auto* ui = UIManager::_instance.get()) {
        if (auto* wheel = ui->_circle.get()) wheel->transform().rotation_z = _finalAngle;
    }
    scored_sectors_.push_back(turning_sector_);
    GiveAwardByAngle();
}

void FortuneWheelManager::GiveAwardByAngle() {
    const int angle = static_cast<int>(_startAngle); // truncation towards zero; -0 reads as 0
    // An angle with no outcome leaves the score as it was, but the result check and the waiting
    // actions below still run.
    if (const BallOutcome* ball = OutcomeAtAngle(angle)) {
        RewardCoins(std::string(ball->popup));
        const InningsScore before{ScoreManager::score, ScoreManager::wickets, ScoreManager::balls};
        const InningsScore after = ScoreAfterBall(before, *ball);
        // The score line is rewritten only for what changed.
        if (after.wickets != before.wickets) ScoreManager::Wickets(after.wickets);
        if (after.runs != before.runs) ScoreManager::Score(after.runs);
        ScoreManager::balls = after.legal_balls;
        UIManager* ui = UIManager::_instance.get();
        if (ui && ui->statics && ui->Parentobject) {
            auto& marker = engine().Instantiate(*ui->statics, *ui->Parentobject);
            marker.SetActive(true);
            // The marker's text sits on its second child, so an object used as `statics` needs
            // that child. One without a Text there is still shown, with its label unchanged.
            if (auto* label = marker.GetChild(1).GetComponent<engine::Text>()) label->text = std::string(ball->marker);
            InstantiateObjectlist.emplace_back(&marker);
        }
    }
    // The order matters: the result check reads the runs and balls just written, and the waiting
    // actions come last so that they find the match already decided if this ball decided it.
    DispatchResult();
    RunAfterPendingBall();
}

// Queued even when no wheel turns, so the action runs after those already waiting and never ahead
// of them.
void FortuneWheelManager::AfterPendingBall(std::function<void()> action) {
    after_pending_ball_.push_back(std::move(action));
    if (!_isStarted) RunAfterPendingBall();
}

void FortuneWheelManager::RunAfterPendingBall() {
    // Taken first: an action may end the match or ask for more.
    auto actions = std::exchange(after_pending_ball_, {});
    for (auto& action : actions) action();
}

void FortuneWheelManager::RewardCoins(const std::string& awardCoins) {
    if (auto* ui = UIManager::_instance.get()) {
        SetText(ui->Popuptext, awardCoins);
        SetShown(ui->Popuptext, true);
    }
    if (auto* sound = SoundManager::instance.get()) sound->StartCoroutine(sound->_PopuplaySound(0));
    StartCoroutine(UpdateCoinsAmount(0));
}

void FortuneWheelManager::RewardAudio(const std::string& awards) { RewardCoins(awards); }

// `etime` counts as time already passed: 0 waits half a second, 0.2 about 0.3 seconds, and 0.5 or
// more waits for no frame. The coins are read at the end of the wait, not at its start.
engine::Routine FortuneWheelManager::UpdateCoinsAmount(float etime) {
    float elapsed = etime;
    while (elapsed < 0.5F) {
        co_await engine::NextFrame();
        elapsed += static_cast<float>(engine().deltaTime());
    }
    PreviousCoinsAmount = CurrentCoinsAmount;
}

engine::Routine FortuneWheelManager::HideCoinsDelta() {
    co_await engine::WaitForSeconds(3);
    if (auto* ui = UIManager::_instance.get()) SetShown(ui->Popuptext, true);
}

engine::Routine FortuneWheelManager::Courutine(float /*time*/) { co_await engine::WaitForEndOfFrame(); }

// --- match start and innings ---

engine::Routine FortuneWheelManager::CountdownToStart() {
    Debug::LogError(AgainstComputer() ? "opponent is  AI" : "opponent is  LocalPlayer");
    countdownTime = 3;
    SetText(coundownDisplay, "Match Start in " + std::to_string(countdownTime) + " Seconds");
    co_await engine::WaitForSeconds(1);
    for (;;) {
        // The display runs 3, 2, 1, "Go!", a second each, so play opens about four seconds after
        // the start.
        --countdownTime;
        if (countdownTime > 0) {
            SetText(coundownDisplay, "Match Start in " + std::to_string(countdownTime) + " Seconds");
            co_await engine::WaitForSeconds(1);
        } else {
            SetText(coundownDisplay, "Go!");
            co_await engine::WaitForSeconds(1);
            break;
        }
    }
    // Read after the countdown, so a player who left meanwhile is missing from it; an index past
    // the end gives an empty name.
    const auto players = Network().PlayerList();
    auto nickname = [&](std::size_t index) { return index < players.size() ? players[index].NickName : std::string(); };
    SetShown(countdownPanel, false);
    if (AgainstComputer()) {
        SetText(opponentName, "Guest User");
        SetText(myplayername, nickname(0));
        ShowSpinButton(false);
        SetText(awaretext, "Your opponent player bat First");
        isAIBatStart = true;
        co_await engine::WaitForSeconds(6);
        // The computer's innings is played by clicking for it. Six seconds between clicks leave
        // the four-second spin time to land, and EndComputerInningsIfDue sets the flag that ends
        // the loop.
        while (!isAIBatOver) {
            Btnplayclick();
            co_await engine::WaitForSeconds(6);
        }
        // A match against the computer stops here, so myname, opponame and IsFirstbattingStart are
        // set only between two players.
        co_return;
    }
    // The chaser takes entry 0 as its own name and the other device takes entry 1, so the labels
    // are right only while the list has the master client first.
    if (chaser_) {
        ShowSpinButton(false);
        SetText(opponentName, nickname(1));
        SetText(myplayername, nickname(0));
        if (auto* ui = UIManager::_instance.get()) SetShown(ui->Popuptext, false);
        SetText(awaretext, "Your opponent player bat First");
    } else {
        ShowSpinButton(true);
        SetText(myplayername, nickname(1));
        SetText(opponentName, nickname(0));
        SetText(awaretext, "You have to bat first!...");
    }
    myname = TextOf(myplayername);
    opponame = TextOf(opponentName);
    SetShown(awaretext, true);
    IsFirstbattingStart = true;
}

void FortuneWheelManager::Btnplayclick() {
    if (decided_) return;
    // The computer's clicks come through here as well, so this flag is already set during its
    // innings and does not by itself mean that the chase has begun.
    if (AgainstComputer()) isSecondBatStart = true;
    if (auto* manager = LoginManager::_instance.get()) manager->RotatingBoard();
}

engine::Routine FortuneWheelManager::AutoBid(float t) {
    co_await engine::WaitForSeconds(t);
    if (auto* manager = LoginManager::_instance.get()) manager->RotatingBoard();
}

void FortuneWheelManager::DestroyPopups() {
    for (const auto& marker : InstantiateObjectlist) {
        if (auto* object = marker.get()) engine().Destroy(*object);
    }
    // Emptied so that the next innings starts a new row and no later call meets markers already
    // destroyed. The ball being scored has its marker in the list before the result check, so it
    // goes too.
    InstantiateObjectlist.clear();
}

// Clears what the list holds when the wait ends, not what it held when the routine was started.
engine::Routine FortuneWheelManager::DestroyPopupsLater(float seconds) {
    co_await engine::WaitForSeconds(seconds);
    DestroyPopups();
}

void FortuneWheelManager::QuiteApp() { engine().Quit(); }

// Both devices run this on the same ball, each with its own label and button. True tells
// DecideChase that the ball belonged to the first innings.
bool FortuneWheelManager::ChangeInningsIfDue() {
    if (!FirstInningsEndsNow(false, FlagsOf(*this, false), ScoreManager::balls)) return false;
    DestroyPopups();
    // Runs and wickets are saved before ResetInnings clears them; the saved runs become the
    // target, and both go on the result popup.
    StaticString::OpponentScore = ScoreManager::score;
    first_innings_wickets_ = ScoreManager::wickets;
    if (chaser_) {
        SetText(awaretext, RunsNeededLine(StaticString::OpponentScore));
        ShowSpinButton(true);
    } else {
        SetText(awaretext, FirstInningsLine(StaticString::OpponentScore));
        ShowSpinButton(false);
    }
    SetText(targetscoretext, TargetLine(false, StaticString::OpponentScore, ScoreManager::wickets));
    ScoreManager::ResetInnings();
    IsSecondBattingStart = true;
    IsFirstBattingOver = true;
    return true;
}

bool FortuneWheelManager::EndComputerInningsIfDue() {
    if (!AgainstComputer() || !FirstInningsEndsNow(true, FlagsOf(*this, true), ScoreManager::balls)) return false;
    StaticString::OpponentScore = ScoreManager::score;
    first_innings_wickets_ = ScoreManager::wickets;
    SetText(awaretext, RunsNeededLine(StaticString::OpponentScore));
    SetShown(awaretext, true);
    SetText(targetscoretext, TargetLine(true, StaticString::OpponentScore, ScoreManager::wickets));
    StartCoroutine(DestroyPopupsLater(3));
    ShowSpinButton(true);
    ScoreManager::ResetInnings();
    DestroyPopups();
    // Also ends the loop in CountdownToStart that spins for the computer.
    isAIBatOver = true;
    return true;
}

// --- results ---

void FortuneWheelManager::DispatchResult() {
    // Any mode other than TournamentMode is treated as a random match. In a tournament the first
    // stage that applies is taken, and with none of them nothing is decided.
    if (StartScriptController::gameType != GameMode::TournamentMode) {
        ComparingScoreforRandomMatch();
    } else if (TournamentSheduled::LeagueStage()) {
        Debug::LogError("In Comparision Of League matches");
        ComparingScoreForLeagueMatch();
    } else if (TournamentSheduled::SemifinalStage()) {
        Debug::LogError("In Comparision Of SemiFinal matches");
        ComparingScoreForSemifinalmatch();
    } else if (TournamentSheduled::FinalStage()) {
        ComparingScoreForfinalmatch();
    }
}

void FortuneWheelManager::EndMatch() {
    // Tested before decided_ is set below, so the server is told once at most, and not at all
    // after StopUndecided or against the computer.
    if (!decided_ && !AgainstComputer()) {
        // The room's server keeps the stakes of a match played to its decision, should it stop now.
        Network().ReportMatchDecided();
    }
    decided_ = true;
    // No further spin once the match is decided.
    ShowSpinButton(false);
}

void FortuneWheelManager::StopUndecided() {
    decided_ = true;
    ShowSpinButton(false);
}

// Every decided match counts, against the computer too, as every match started counts as played.
void FortuneWheelManager::CountResult(bool won) {
    auto& prefs = engine().prefs();
    // Awake reads the same two keys, so their spelling, capital included, has to stay alike in
    // both places.
    const char* key = won ? "Win" : "loss";
    prefs.SetInt(key, prefs.GetInt(key) + 1);
    GamesWin = prefs.GetInt("Win");
    GamesLoss = prefs.GetInt("loss");
}

// Reads the chase from ScoreManager as it stands, so it must run before ResetInnings or the second
// score would show as cleared.
void FortuneWheelManager::ShowInnings(UIManager& ui) const {
    if (!ui.inningsText) return;
    const auto name = [](const engine::Ref<engine::Text>& label) { return label ? label->text : std::string(); };
    // The computer, and the master client's opponent, bat first.
    const bool opponent_first = AgainstComputer() || chaser_;
    const std::string me = name(myplayername);
    const std::string opponent = name(opponentName);
    const std::string first = (opponent_first ? opponent : me) + " " + std::to_string(StaticString::OpponentScore) + "/" +
                              std::to_string(first_innings_wickets_);
    const std::string second = (opponent_first ? me : opponent) + " " + std::to_string(ScoreManager::score) + "/" +
                               std::to_string(ScoreManager::wickets);
    ui.inningsText->text = first + "  \u00B7  " + second;
}

void FortuneWheelManager::ShowRandomResult(bool won) {
    if (decided_) return; // one result per match
    CountResult(won);
    UIManager* ui = UIManager::_instance.get();
    if (ui && ui->winlosspop) {
        ui->winlosspop->SetActive(true);
        ShowInnings(*ui);
        ui->PopupElement(won ? UIManager::kWinPanel : UIManager::kLossPanel).SetActive(true);
        // A random match leads to no further stage, so the way on is hidden even on a win.
        SetShown(ui->_gotonextLevel, false);
    }
    ScoreManager::ResetInnings();
    DestroyPopups();
    EndMatch();
}

std::optional<ChaseEnd> FortuneWheelManager::DecideChase() {
    const bool against_computer = AgainstComputer();
    // The ball that closes the first innings cannot also end the chase: the score has just been
    // reset, and the chase starts with the next ball.
    if (against_computer ? EndComputerInningsIfDue() : ChangeInningsIfDue()) return std::nullopt;
    if (!ChaseUnderWay(FlagsOf(*this, against_computer))) return std::nullopt;
    const int target = StaticString::OpponentScore;
    if (against_computer) Debug::Log("Opponent Score is " + std::to_string(target));
    // With a first innings of 6 and the chase on 4 after one ball, a six makes 10 and ends it
    // early, on the second ball. A dot leaves 4 and gives nothing, so play goes on.
    const auto end = ChaseEndAfterBall({against_computer, chaser_, ScoreManager::score, target, ScoreManager::balls});
    // A chase won early against the computer leaves this flag false.
    if (end && end->against_computer && end->sixth_ball) isSecondBatOver = true;
    return end;
}

void FortuneWheelManager::ComparingScoreforRandomMatch() {
    const auto end = DecideChase();
    if (!end) return;
    if (const auto line = VerdictLine(*end, chaser_)) Debug::LogError(*line);
    ShowRandomResult(end->won);
}

// The id is taken by value because the routine goes on after its caller has returned; a reference
// could outlive the string it names.
engine::Routine FortuneWheelManager::SemifinalplayerList(std::string Tournament_ID) {
    std::vector<StagePlace> unused;
    co_await RequestSemifinalPlayers(std::move(Tournament_ID), unused);
}

// The three stage checks differ only in the stage they pass on: DecideChase finds how the chase
// ended, ResultOfStage turns that into texts and ways on, and ShowStageResult carries them out.
void FortuneWheelManager::ComparingScoreForLeagueMatch() {
    if (const auto end = DecideChase())
        ShowStageResult(TournamentStage::League, ResultOfStage(TournamentStage::League, *end, chaser_));
}

void FortuneWheelManager::ComparingScoreForSemifinalmatch() {
    Debug::LogError("ComparingScoreForSemifinalmatch()  function");
    if (const auto end = DecideChase()) {
        ShowStageResult(TournamentStage::Semifinal, ResultOfStage(TournamentStage::Semifinal, *end, chaser_));
    }
}

void FortuneWheelManager::ComparingScoreForfinalmatch() {
    if (const auto end = DecideChase())
        ShowStageResult(TournamentStage::Final, ResultOfStage(TournamentStage::Final, *end, chaser_));
}

void FortuneWheelManager::ShowStageResult(TournamentStage stage, const StageResult& result) {
    if (decided_) return; // one result per match
    CountResult(result.won);
    for (const auto& line : result.error_lines) Debug::LogError(line);
    // The reports and the list request belong to the network controller, which outlives the scene.
    auto* network = LoginManager::_instance.get();
    // No winner is set on the device that leaves the report to the other one.
    if (result.winner && network) StartStageWinnerReport(*network, stage, *result.winner);
    UIManager* ui = UIManager::_instance.get();
    const bool popup = ui && ui->winlosspop;
    if (popup) {
        ui->winlosspop->SetActive(true);
        ShowInnings(*ui);
        const std::size_t panel = result.won ? UIManager::kWinPanel : UIManager::kLossPanel;
        ui->PopupElement(panel).SetActive(true);
        if (auto* text = ui->PanelText(panel)) text->text = result.message;
    }
    // Asked for even when the scene has no popup, as the request does not depend on what is shown.
    if (result.semifinal_list && network) network->StartCoroutine(SemifinalplayerList(StaticString::tournament_ID));
    if (popup) {
        // An unset value leaves the exit element as it is. The two ways on are always written, so
        // one that was not earned is hidden.
        if (result.exit) ui->PopupElement(UIManager::kExitElement).SetActive(*result.exit);
        ui->PopupElement(UIManager::kSemifinalWay).SetActive(result.to_semifinal);
        ui->PopupElement(UIManager::kFinalWay).SetActive(result.to_final);
    }
    MarkStageOver(stage);
    ScoreManager::ResetInnings();
    DestroyPopups();
    // Comes before leaving the room, so the decision is reported while this device is still in it.
    EndMatch();
    // Out of the room at once, keeping the place inactive; the opponent, told of it, keeps the
    // result of its own last ball (see AfterPendingBall).
    if (Network().InRoom()) Network().LeaveRoom(true);
}

void FortuneWheelManager::GoToSemiFinalRoundSheduled() { GoOnToSemifinalStage(); }

void FortuneWheelManager::GoToFinalmatch() { GoOnToFinalStage(); }

} // namespace wickspin::game
