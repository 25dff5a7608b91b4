/*
 * Plays a tournament by polling the scene: each Act runs the handler of the current step, which
 * either stays for another look or moves on through ToStep. The way leads from the game mode
 * screen through joining and my contests to the league, then repeats match, way on and stage panel
 * until a loss, a refusal or a won final sets the outcome. Every tap waits until the step's clock
 * has run for the reaction time, and the step changes only when the button took the press. The
 * stage name picks the panel and the button that leads onward, so it must advance together with
 * the step.
 */
#include "client/app/tournament_player.h"

#include "client/app/auto_player.h"
#include "client/engine/button.h"
#include "client/engine/text.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/menu/login_scene.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/tournament/stage_panels.h"
#include "client/game/tournament/tournament_mode.h"
#include "client/game/tournament/tournament_screens.h"
#include "client/game/tournament/tournament_sheduled.h"

namespace wickspin::app {

namespace {
// What the match search says when the opponent already plays the computer in this player's place.
constexpr const char* kOpponentStartedAlone = "Your opponent has already started this match.";
// How often a my-contests list without the tournament is asked for again before giving up.
constexpr int kContestsTries = 3;

// Looks at direct children only and skips one switched off itself; a hidden ancestor is not
// noticed here but makes the later Tap fail.
engine::GameObject* ChildNamed(engine::GameObject* parent, const std::string& name) {
    if (!parent) return nullptr;
    for (const auto& child : parent->children()) {
        if (child->name() == name && child->activeSelf()) return child.get();
    }
    return nullptr;
}

// Gives an empty string for a null object or one without a text, so callers can compare without
// checking.
std::string LabelUnder(engine::GameObject* object) {
    auto* label = object ? object->GetComponentInChildren<engine::Text>() : nullptr;
    return label ? label->text : std::string();
}

// Any stage but "semifinal" gets the final's panel, "league" included. The result is null while
// that panel has no instance.
engine::GameObject* PanelOfStage(const std::string& stage) {
    if (stage == "semifinal") {
        auto* panel = game::SheduledSemifinalMatches::instance.get();
        return panel ? &panel->gameObject() : nullptr;
    }
    auto* panel = game::SheduledFinalMatch::instance.get();
    return panel ? &panel->gameObject() : nullptr;
}

// The first object of this name at or under `root`.
engine::GameObject* Under(engine::GameObject* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->name() == name) return root;
    for (const auto& child : root->children()) {
        if (auto* found = Under(child.get(), name)) return found;
    }
    return nullptr;
}
} // namespace

TournamentPlayer::TournamentPlayer(engine::Engine& engine, std::ostream& out, std::string tournament, double reaction_seconds)
    : engine_(engine), out_(out), tournament_(std::move(tournament)), reaction_seconds_(reaction_seconds) {}

// Restarting the clock here makes each step wait its own reaction time, even when its screen is
// already up.
void TournamentPlayer::ToStep(Step step) {
    step_ = step;
    step_since_ = engine_.time();
}

// Counts from the last restart of the clock, not always from the step's start: some steps push it
// forward while their screen is not ready.
bool TournamentPlayer::LookedFor(double seconds) const { return engine_.time() - step_since_ >= seconds; }
bool TournamentPlayer::Looked() const { return LookedFor(reaction_seconds_); }

bool TournamentPlayer::Shown(engine::GameObject* object) const { return object && object->activeInHierarchy(); }

// A null, hidden or disabled button gives false, so callers can pass a lookup's result straight in
// and try again next frame.
bool TournamentPlayer::Tap(engine::GameObject* object) {
    auto* button = object ? object->GetComponent<engine::Button>() : nullptr;
    if (!button || !Shown(object) || !button->interactable) return false;
    engine_.SetSelected(object);
    return button->Press();
}

void TournamentPlayer::Act() {
    if (outcome_) return;
    switch (step_) {
    case Step::ToBrowser:
        Browse();
        break;
    case Step::Join:
        Join();
        break;
    case Step::JoinAnswer:
        JoinAnswer();
        break;
    case Step::ToContests:
        ToContests();
        break;
    case Step::Enter:
        Enter();
        break;
    case Step::League:
        League();
        break;
    case Step::Match:
        Match();
        break;
    case Step::WayOn:
        WayOn();
        break;
    case Step::Panel:
        Panel();
        break;
    }
}

void TournamentPlayer::Browse() {
    if (!Shown(engine_.Find(game::kGameModeScreen))) {
        // Holding the clock at now while the screen is hidden makes the reaction time count from
        // the moment it appears.
        step_since_ = engine_.time();
        return;
    }
    if (Looked() && Tap(engine_.Find("TournamentButton"))) ToStep(Step::Join);
}

void TournamentPlayer::Join() {
    auto* menus = game::StartScriptController::instance.get();
    auto* browser = game::TournamentMode::instance.get();
    if (!menus || !browser || !Shown(menus->tournamentScreen.get()) || !Looked()) return;
    auto* bar = menus->tournamentLoadBar.get();
    if (Shown(bar)) {
        // A list that could not be loaded is asked for again.
        if (auto* retry = bar->FindChild(game::kLoadBarRetry); Shown(retry) && LookedFor(kAskAgainSeconds)) {
            Tap(retry);
            // Spaces the retries: with the clock restarted, the next one comes no sooner than
            // kAskAgainSeconds later.
            step_since_ = engine_.time();
        }
        return;
    }
    auto* entry = ChildNamed(browser->_parentOfTournamentsMode.get(), tournament_);
    // A loaded list without the tournament keeps the step, so it is looked at again next frame.
    if (!entry) return;
    if (Tap(entry)) {
        Say("tournament: joining " + tournament_);
        ToStep(Step::JoinAnswer);
    } else {
        // Full: the player may hold one of its places already; my contests tells.
        ToStep(Step::ToContests);
    }
}

void TournamentPlayer::JoinAnswer() {
    auto* result = engine_.Find(game::kJoinDialogName);
    result = result ? Under(result, "Result") : nullptr;
    if (!Shown(result) || !Looked()) return;
    if (Tap(result->FindChild("Close"))) ToStep(Step::ToContests);
}

void TournamentPlayer::ToContests() {
    if (!Looked()) return;
    auto* contests = engine_.Find(game::kTournamentTabName + std::string("1"));
    auto* tab = contests ? contests->GetComponent<engine::Button>() : nullptr;
    // The tab shown already takes no press: by way of the first tab it asks for the list again.
    if (Shown(contests) && tab && !tab->interactable) Tap(engine_.Find(game::kTournamentTabName + std::string("0")));
    if (Tap(contests)) ToStep(Step::Enter);
}

void TournamentPlayer::Enter() {
    auto* browser = game::TournamentMode::instance.get();
    if (!browser || !Looked()) return;
    // An entry that is listed but refuses the tap is treated like a missing one and runs into the
    // same patience limit.
    if (auto* entry = ChildNamed(browser->myContestDiagParent.get(), tournament_); entry && Tap(entry)) {
        ToStep(Step::League);
        return;
    }
    if (!LookedFor(kContestsPatience)) return;
    // The count is never reset. With three tries, the first two waits of 5 seconds lead back to
    // the tab and the third ends the run as "not joined".
    if (++contests_asked_ >= kContestsTries) {
        Finish("not joined");
        return;
    }
    ToStep(Step::ToContests);
}

void TournamentPlayer::League() {
    auto* league = game::TournamentSheduled::instance.get();
    if (!league || !Shown(&league->gameObject())) return;
    if (game::StartScriptController::Names.size() < static_cast<std::size_t>(game::TournamentSheduled::kPlaces)) {
        // The reaction time starts only when the list of names is full, so no match is tapped on a
        // partly filled league.
        step_since_ = engine_.time();
        return;
    }
    if (!Looked()) return;
    // Buttons that are hidden or not interactable refuse the tap, so the loop settles on the first
    // one that takes it.
    for (const auto& button : league->_Forleagurmatch_button) {
        if (button && Tap(&button->gameObject())) {
            ToStep(Step::Match);
            return;
        }
    }
}

// Whether the match search says, on the menus or on the stage's panel, that the opponent plays
// the computer in this player's place.
bool TournamentPlayer::ToldTheOpponentStartedAlone() const {
    for (auto* says : {engine_.Find("StatusPanel"), Under(PanelOfStage(stage_), game::kStageStatusLabel)}) {
        if (Shown(says) && LabelUnder(says) == kOpponentStartedAlone) return true;
    }
    return false;
}

void TournamentPlayer::Match() {
    // Asked before the verdict, since this match ends without being played and the stage is lost
    // all the same.
    if (ToldTheOpponentStartedAlone()) {
        Say("stage: " + stage_ + " not played: " + kOpponentStartedAlone);
        Finish("out in " + stage_);
        return;
    }
    const auto verdict = ShownVerdict();
    if (!verdict) return;
    auto* wheel = game::FortuneWheelManager::_instance.get();
    const std::string opponent = wheel && wheel->opponentName ? wheel->opponentName->text : std::string();
    Say("stage: " + stage_ + ' ' + *verdict + " vs " + opponent);
    if (*verdict == "loss") {
        Finish("out in " + stage_);
    } else if (stage_ == "final") {
        Finish("champion");
    } else {
        ToStep(Step::WayOn);
    }
}

void TournamentPlayer::WayOn() {
    // The backend may refuse the result after the popup showed it: the popup then says so instead.
    if (ShownVerdict() == "loss") {
        Say("stage: " + stage_ + " not recorded");
        Finish("out in " + stage_);
        return;
    }
    // Looked up by the stage just won, so it must come before the stage advances: after a league
    // win "ToSemifinal" is tapped, and only then does the stage become "semifinal".
    auto* way = engine_.Find(stage_ == "league" ? "ToSemifinal" : "ToFinal");
    if (!Looked() || !Tap(way)) return;
    stage_ = stage_ == "league" ? "semifinal" : "final";
    // Counts arriving at the panel as a request, so the first retry also waits kAskAgainSeconds.
    last_ask_ = engine_.time();
    ToStep(Step::Panel);
}

void TournamentPlayer::Panel() {
    auto* panel = PanelOfStage(stage_);
    if (!Shown(panel) || !Looked()) return;
    // While the status label shows, no start button is tried; only the retry below may be pressed.
    if (!Shown(Under(panel, game::kStageStatusLabel))) {
        // A panel lacking one of the two numbered buttons does no harm: the lookup gives null and
        // Tap refuses it.
        for (int match = 0; match < 2; ++match) {
            if (Tap(Under(panel, game::kStageStartButton + std::to_string(match)))) {
                ToStep(Step::Match);
                return;
            }
        }
    }
    // Retries have their own clock because restarting the step's clock would also hold back the
    // start button for another reaction time.
    if (auto* retry = Under(panel, game::kStageRetryButton); Shown(retry) && engine_.time() - last_ask_ >= kAskAgainSeconds) {
        last_ask_ = engine_.time();
        Tap(retry);
    }
}

// A line another program may be waiting for while this player goes on: written out at once, not
// kept in the stream's buffer until the run ends.
void TournamentPlayer::Say(const std::string& line) { out_ << line << '\n' << std::flush; }

// Ends the run for good, as Act returns at once when an outcome is set; the step itself is left as
// it was.
void TournamentPlayer::Finish(std::string outcome) { outcome_ = std::move(outcome); }

} // namespace wickspin::app
