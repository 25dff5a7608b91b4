/*
 * Runs the semifinal and final panels that follow a tournament match. A panel is copied from its
 * template, finds its own labels and buttons in Awake, and on its first OnEnable asks the backend
 * who plays in the stage. Both controllers share one routine for that: each lends it references to
 * its own lists and a join event, which finds the local player and shows the start button once the
 * opponent is known. The lists are parallel, so one index means the same place in all of them. A
 * press on start sets the stage's flag and room name, then asks the login manager for a room.
 */
#include "client/game/tournament/stage_panels.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "client/engine/engine.h"
#include "client/game/match/game_scene.h"
#include "client/game/match/static_string.h"
#include "client/game/match/ui_manager.h"
#include "client/game/online/login_manager.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/debug.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/tournament_requests.h"
#include "client/game/tournament/tournament_sheduled.h"

namespace wickspin::game {

// Each thread has its own panel references and room names, so what one thread registers is not
// seen by another.
thread_local engine::Ref<SheduledSemifinalMatches> SheduledSemifinalMatches::instance;
thread_local std::string SheduledSemifinalMatches::matchName;
thread_local engine::Ref<SheduledFinalMatch> SheduledFinalMatch::instance;
thread_local std::string SheduledFinalMatch::matchName;

namespace {
// The first object of this name at or under `root`.
engine::GameObject* Named(engine::GameObject& root, const std::string& name) {
    if (root.name() == name) return &root;
    for (const auto& child : root.children()) {
        // The search goes depth first: a match deep inside the first child is returned before a
        // direct child further on. A part name used twice in a panel therefore yields the first in
        // that order.
        if (auto* found = Named(*child, name)) return found;
    }
    return nullptr;
}

// Gives an empty reference both when no object has the name and when the object has no T, so users
// test it through get().
template <class T> engine::Ref<T> Part(engine::GameObject& panel, const std::string& name) {
    auto* object = Named(panel, name);
    return object ? object->GetComponent<T>() : nullptr;
}

// What the panel says about its list: loading, not reached, nobody yet, or nothing once the player
// has a button.
void ShowStatus(engine::GameObject& panel, const std::string& text, bool offer_retry) {
    if (auto* status = Named(panel, kStageStatusLabel)) {
        if (auto* label = status->GetComponent<engine::Text>()) label->text = text;
        // An empty text hides the line altogether, which is how the Ready outcome removes the
        // loading message.
        status->SetActive(!text.empty());
    }
    if (auto* retry = Named(panel, kStageRetryButton)) retry->SetActive(offer_retry);
}

// What a panel says about its stage's list.
struct StageTexts {
    const char* loading;
    const char* unreachable;
    const char* not_drawn;
    const char* not_in_it;
};
constexpr StageTexts kSemifinalTexts{"Loading the semifinals...",
                                     "Could not load the semifinals. Check the connection and try again.",
                                     "The semifinals are not drawn yet.", "You are not in the semifinals."};
constexpr StageTexts kFinalTexts{"Loading the final...", "Could not load the final. Check the connection and try again.",
                                 "The final is not drawn yet.", "You are not in the final."};
constexpr const char* kOpponentToCome = "Your opponent is still to be decided. Try again in a moment.";

// Where the local player stands in a stage's list.
enum class StageStanding { Unlisted, NotInIt, OpponentToCome, Ready };

// After the list answer: the status line that goes with what the player now has. Until the
// player's own match is ready (the player listed, the opponent known) the list can be asked for
// again: a win just played may not be recorded yet, and another match may still be on.
void ShowListOutcome(engine::GameObject& panel, const StageTexts& texts, RequestEnd ended, StageStanding standing) {
    switch (standing) {
    case StageStanding::Unlisted:
        // An empty list arrives here from two causes. Only a network error blames the connection;
        // an answer that names nobody, or a refusal, reads as a stage not drawn yet.
        ShowStatus(panel, ended == RequestEnd::NetworkError ? texts.unreachable : texts.not_drawn, true);
        break;
    case StageStanding::NotInIt:
        ShowStatus(panel, texts.not_in_it, true);
        break;
    case StageStanding::OpponentToCome:
        ShowStatus(panel, kOpponentToCome, true);
        break;
    case StageStanding::Ready:
        ShowStatus(panel, "", false);
        break;
    }
}

void LogPlace(const StagePlace& place) {
    Debug::Log("In List of loop");
    Debug::Log(place.name);
    Debug::Log(place.id);
    Debug::Log(place.player_id);
    Debug::Log(place.match_id);
}

void SetNickName(const std::string& name) {
    if (auto* network = CurrentServices().multiplayer) network->SetNickName(name);
}

// Index of the local player's first place in a stage, if there.
std::optional<std::size_t> LocalPlayerPlace(const std::vector<std::string>& player_ids) {
    const auto found = std::find(player_ids.begin(), player_ids.end(), StaticString::user_ID);
    if (found == player_ids.end()) return std::nullopt;
    return static_cast<std::size_t>(found - player_ids.begin());
}

// For player ids {"7", "9", "4", "5"} and the local id "4" the place is 2; with match_open {true,
// true, false, false} the result is OpponentToCome. A place beyond the end of match_open counts as
// not open.
StageStanding StandingIn(const std::vector<std::string>& player_ids, const std::vector<bool>& match_open) {
    if (player_ids.empty()) return StageStanding::Unlisted;
    const auto place = LocalPlayerPlace(player_ids);
    if (!place) return StageStanding::NotInIt;
    return *place < match_open.size() && match_open[*place] ? StageStanding::Ready : StageStanding::OpponentToCome;
}

// Blanks the names of an earlier answer, which would otherwise stay on screen if the next one is
// shorter or fails.
void ClearLabels(const std::vector<engine::Ref<engine::Text>>& labels) {
    for (const auto& label : labels) {
        if (auto* text = label.get()) text->text.clear();
    }
}

void SetShown(const engine::Ref<engine::Button>& button, bool shown) {
    if (auto* target = button.get()) target->gameObject().SetActive(shown);
}

// The member pointer chooses which of the UI manager's templates to copy. Without a manager,
// template or parent nothing is created and the result is null. The template is kept inactive, so
// the copy is switched on explicitly.
engine::GameObject* OpenPanel(const engine::Ref<engine::GameObject> UIManager::*panel_template) {
    auto* ui = UIManager::_instance.get();
    if (!ui) return nullptr;
    auto* original = (ui->*panel_template).get();
    auto* parent = ui->ParentOfsemifinalSheduled.get();
    if (!original || !parent) return nullptr;
    auto& panel = ui->engine().Instantiate(*original, *parent);
    panel.SetActive(true);
    return &panel;
}

// Two matches of two places: 0 and 1 are the first semifinal, 2 and 3 the second.
constexpr std::size_t kSemifinalPlaces = 4;
constexpr std::size_t kFinalPlaces = 2;
} // namespace

// What a stage panel's controller keeps of its stage's list, in the backend's order, with the
// labels that show the names, and how it asks for the list.
struct StageLists {
    // The reference members point into the controller that built this, so writing through them
    // changes its own lists, and a copy of the struct still refers to the same ones. It must not
    // outlive that controller.
    const StageTexts& texts;
    engine::Routine (*request)(std::string tournament_id, std::vector<StagePlace>& places, RequestEnd* ended);
    const char* count_line; // logged with the ids held before the answer
    std::vector<std::string>& names;
    std::vector<std::string>& ids;
    std::vector<std::string>& player_ids;
    std::vector<std::string>& match_ids;
    std::vector<bool>& match_open;
    const std::vector<engine::Ref<engine::Text>>& labels;

    // All five lists are emptied together to keep their indexes in step. It can be const because
    // only the vectors referred to change.
    void Clear() const {
        names.clear();
        ids.clear();
        player_ids.clear();
        match_ids.clear();
        match_open.clear();
        ClearLabels(labels);
    }
};

namespace {
// Asks for the stage's list, keeps and shows what it names, runs the controller's `join_event`, then
// says on `panel` what the player now has.
engine::Routine AskForStageList(engine::GameObject& panel, StageLists lists, std::string tournament_id,
                                std::function<void()> join_event) {
    // The list references and the id are taken by value, so they live in the routine across the
    // wait below. Hiding the retry button here keeps the player from asking again while this
    // request is under way.
    ShowStatus(panel, lists.texts.loading, false);
    std::vector<StagePlace> places;
    // Starts as the failure, so a request that ends without setting it is treated as not reached.
    RequestEnd ended = RequestEnd::NetworkError;
    co_await lists.request(std::move(tournament_id), places, &ended);
    if (ended != RequestEnd::NetworkError) {
        Debug::LogError(lists.count_line + std::to_string(lists.ids.size()));
        Debug::Log("Length of data" + std::to_string(places.size()));
        for (std::size_t i = 0; i < places.size(); ++i) {
            const auto& place = places[i];
            LogPlace(place);
            // Places are appended, while the label below reads names[i] by the answer's own index.
            // The lists must therefore be empty on entry: with four names already held, i = 0
            // would show the old first name.
            lists.names.push_back(place.name);
            lists.ids.push_back(place.id);
            lists.player_ids.push_back(place.player_id);
            lists.match_ids.push_back(place.match_id);
            lists.match_open.push_back(place.match_open);
            if (i < lists.labels.size()) {
                if (auto* label = lists.labels[i].get()) label->text = lists.names[i];
            }
        }
    }
    // Runs after the loop because it reads the lists just filled. It runs after a network error
    // too; with empty lists it finds no place and returns.
    join_event();
    ShowListOutcome(panel, lists.texts, ended, StandingIn(lists.player_ids, lists.match_open));
}
} // namespace

void DestroyKeptMatchObjects(engine::Engine& engine) {
    for (const char* name : {kWheelControllerName, kMatchRootName, kLobbyRootName}) {
        if (auto* object = engine.Find(name)) engine.Destroy(*object);
    }
}

bool ShowOnStagePanel(const std::string& text) {
    engine::GameObject* shown = nullptr;
    // The semifinals are tried first, so they get the line if both panels show. A registered panel
    // counts only while it is active in the hierarchy, which a hidden parent also rules out.
    if (auto* semifinals = SheduledSemifinalMatches::instance.get(); semifinals && semifinals->gameObject().activeInHierarchy()) {
        shown = &semifinals->gameObject();
    } else if (auto* final_match = SheduledFinalMatch::instance.get();
               final_match && final_match->gameObject().activeInHierarchy()) {
        shown = &final_match->gameObject();
    }
    if (!shown) return false;
    ShowStatus(*shown, text, false);
    return true;
}

engine::GameObject* OpenSemifinalPanel() {
    if (!TournamentSheduled::_isleaguematchOver) return nullptr;
    return OpenPanel(&UIManager::semifinalSheduled);
}

engine::GameObject* OpenFinalPanel() { return OpenPanel(&UIManager::FinalmatchSheduled); }

// --- the semifinals ---

void SheduledSemifinalMatches::Awake() {
    // The template is not a copy and so does not register; a later copy does only while the
    // reference is empty.
    if (gameObject().isCopy() && !instance) instance = this;
    _ForSemiFinalmatch_PlayerName.clear();
    for (std::size_t i = 0; i < kSemifinalPlaces; ++i) {
        // Searched under this object, so the references lead to this copy's own parts. A missing
        // label still adds an empty entry, which keeps label i at place i.
        _ForSemiFinalmatch_PlayerName.push_back(Part<engine::Text>(gameObject(), kStagePlayerLabel + std::to_string(i)));
    }
    _ForSemifinalMatch_button = {Part<engine::Button>(gameObject(), std::string(kStageStartButton) + "0"),
                                 Part<engine::Button>(gameObject(), std::string(kStageStartButton) + "1")};
}

void SheduledSemifinalMatches::OnEnable() {
    // Showing the panel again after hiding it must not repeat the request: the answer would be
    // appended to the lists already held.
    if (shown_before_) return;
    shown_before_ = true;
    StartCoroutine(SemifinalaList(StaticString::tournament_ID));
    DestroyKeptMatchObjects(engine());
}

StageLists SheduledSemifinalMatches::Lists() {
    // The values go to the fields by position. The four string lists have the same type, so two of
    // them swapped would still compile and mix up names and ids.
    return {kSemifinalTexts,
            RequestSemifinalPlayers,
            "SemifinalistId.Count",
            SemifinalistName,
            SemifinalistId,
            SemifinalistplayerID,
            tblSemifinalmatchID,
            match_open_,
            _ForSemiFinalmatch_PlayerName};
}

engine::Routine SheduledSemifinalMatches::SemifinalaList(std::string Tournament_ID) {
    return AskForStageList(gameObject(), Lists(), std::move(Tournament_ID), [this] { SemifinalMatchjoinEvent(); });
}

void SheduledSemifinalMatches::AskAgain() {
    // Cleared before the request starts, since the routine only appends.
    Lists().Clear();
    StartCoroutine(SemifinalaList(StaticString::tournament_ID));
}

void SheduledSemifinalMatches::SemifinalMatchjoinEvent() {
    const auto place = LocalPlayerPlace(SemifinalistplayerID);
    if (!place) return;
    const std::size_t p = *place;
    SetNickName(SemifinalistName[p]);
    // Kept even while the opponent is undecided; only the button waits for that.
    StaticString::semifinalMatchID = tblSemifinalmatchID[p];
    Debug::Log("Player id At Position " + std::to_string(p));
    std::size_t own = 0;
    if (p == 2 || p == 3) {
        Debug::Log("Player id At Position 2,3 ");
        own = 1;
    } else if (p == 0 || p == 1) {
        Debug::Log("Player id At Position 0,1 ");
        own = 0;
    } else {
        return;
    }
    // No start while the opponent is still to be decided: the match could not be played yet.
    const bool ready = p < match_open_.size() && match_open_[p];
    // Place 3 gives own = 1, so button 1 shows if that match is open and button 0 is hidden. With
    // the match not open both are hidden, which also undoes an earlier state.
    for (std::size_t j = 0; j < _ForSemifinalMatch_button.size(); ++j) SetShown(_ForSemifinalMatch_button[j], j == own && ready);
}

void SheduledSemifinalMatches::PlaySemiFialMatch(int index) {
    Debug::LogError("Click At INdec " + std::to_string(index));
    TournamentSheduled::_IsSemifinalmatchStart = true;
    if (index == 0) {
        matchName = "FirstSemifinal";
    } else if (index == 1) {
        matchName = "SecondSemifinal";
    } else {
        return;
    }
    // The flag and the room name are set before the room is asked for.
    if (auto* manager = LoginManager::_instance.get()) manager->RandomRoomForSemifinal();
}

// --- the final ---

void SheduledFinalMatch::Awake() {
    if (gameObject().isCopy() && !instance) instance = this;
    _ForFinalmatch_PlayerName.clear();
    for (std::size_t i = 0; i < kFinalPlaces; ++i) {
        _ForFinalmatch_PlayerName.push_back(Part<engine::Text>(gameObject(), kStagePlayerLabel + std::to_string(i)));
    }
    // The final has a single match, so its only start button is number 0.
    FinalMatchStartButton = Part<engine::Button>(gameObject(), std::string(kStageStartButton) + "0");
}

void SheduledFinalMatch::OnEnable() {
    if (shown_before_) return;
    shown_before_ = true;
    StartCoroutine(FinalMatchList(StaticString::tournament_ID));
    DestroyKeptMatchObjects(engine());
}

StageLists SheduledFinalMatch::Lists() {
    return {kFinalTexts,     RequestFinalPlayers, "Fianlist.Count",         finalistName, finalistId, finalistplayerID,
            tblfinalmatchID, match_open_,         _ForFinalmatch_PlayerName};
}

engine::Routine SheduledFinalMatch::FinalMatchList(std::string Tournament_ID) {
    return AskForStageList(gameObject(), Lists(), std::move(Tournament_ID), [this] { finalMatchjoinEvent(); });
}

void SheduledFinalMatch::AskAgain() {
    Lists().Clear();
    StartCoroutine(FinalMatchList(StaticString::tournament_ID));
}

void SheduledFinalMatch::finalMatchjoinEvent() {
    const auto place = LocalPlayerPlace(finalistplayerID);
    if (!place) return;
    SetNickName(finalistName[*place]);
    StaticString::finalMatchID = tblfinalmatchID[*place];
    // Both places belong to the same match, so either one leads to the same button. It is hidden
    // again if a new answer no longer has the match open.
    SetShown(FinalMatchStartButton, *place < match_open_.size() && match_open_[*place]);
}

void SheduledFinalMatch::PlayFinalMatch() {
    TournamentSheduled::IsFinalmatchStart = true;
    Debug::Log("Start Finalmatch");
    matchName = "thefinalMatch";
    if (auto* manager = LoginManager::_instance.get()) manager->RandomRoomForfinal();
}

} // namespace wickspin::game
