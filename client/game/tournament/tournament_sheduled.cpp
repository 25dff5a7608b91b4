/*
 * Shows the league's players, offers the player's own match and keeps the stage flags of the run.
 * Enabling the screen asks the network controller for the player list and starts a repeat of that
 * request; ShowLeaguePlayers then fills the labels and has MatchJoinEvents pick the button.
 * PlayLeagueMatch records the stage and match name, then asks for a room. The statics outlast the
 * screen, so EnterEdition must run when another edition is entered.
 */
#include "client/game/tournament/tournament_sheduled.h"

#include <algorithm>
#include <array>

#include "client/engine/engine.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/login_manager.h"
#include "client/game/platform/debug.h"
#include "client/game/tournament/time_manager.h"

namespace wickspin::game {

// Each thread has its own copy of these statics, so they are to be used from one thread.
thread_local engine::Ref<TournamentSheduled> TournamentSheduled::instance;
// With only this flag set, LeagueStage holds; with it, _isleaguematchOver and
// _IsSemifinalmatchStart set, SemifinalStage does.
thread_local bool TournamentSheduled::_isleaguematchStart = false;
thread_local bool TournamentSheduled::_isleaguematchOver = false;
thread_local bool TournamentSheduled::_IsSemifinalmatchStart = false;
thread_local bool TournamentSheduled::_IsSemifinalmatchOver = false;
thread_local bool TournamentSheduled::IsFinalmatchStart = false;
thread_local bool TournamentSheduled::_IsFinalMatchOver = false;
thread_local std::string TournamentSheduled::matchName;
thread_local bool TournamentSheduled::leagueDrawn = false;

namespace {
// The edition the stage flags belong to: tournament id and edition number.
thread_local std::string flags_edition;
} // namespace

namespace {
// The log line of each league match's start, in the order of TournamentSheduled::kLeagueMatchNames.
constexpr std::array<const char*, TournamentSheduled::kLeagueMatches> kLeagueStartLines{
    "Start league-match1", "Start league-match2", "Start league-match3", "Start league-match4"};
constexpr std::array<const char*, TournamentSheduled::kLeagueMatches> kPairLines{"Position 0,1", "Position 2,3", "Position 4,5",
                                                                                 "Position 6,7"};

} // namespace

void TournamentSheduled::Awake() {
    if (!instance) instance = this;
}

void TournamentSheduled::OnEnable() {
    Debug::LogError("Called GetTournament List");
    GetUserTournamentList();
    // Enabling can come many times, but one repeat serves the object; without this return each
    // showing would add another.
    if (polling_) return;
    polling_ = true;
    // The list is kept fresh while the screen is shown; a hidden screen asks again when shown.
    InvokeRepeating(
        [this] {
            if (gameObject().activeInHierarchy()) GetUserTournamentList();
        },
        0, kPollSeconds);
}

void TournamentSheduled::Update(double /*delta_seconds*/) {
    if (auto* clock = TimeManager::instance.get()) clock->Startmatchtime();
}

void TournamentSheduled::GetUserTournamentList() {
    Debug::LogError("Calling Function In every 10 seconds");
    // Started on the network controller, so the list it fills is complete even if this scene ends.
    if (auto* manager = LoginManager::_instance.get())
        manager->StartCoroutine(manager->GetTournamentList(StaticString::tournament_ID));
}

// Names and userid are matched by place, so both must be filled before this runs. With 5 names and
// 8 labels, labels 5 to 7 keep their text.
void TournamentSheduled::ShowLeaguePlayers() {
    const auto& names = StartScriptController::Names;
    Debug::Log("Length of data" + std::to_string(names.size()));
    auto* league = instance.get();
    if (!league) return;
    for (std::size_t i = 0; i < names.size() && i < league->_Forleaguematch_PlayerName.size(); ++i) {
        if (auto* label = league->_Forleaguematch_PlayerName[i].get()) label->text = names[i];
    }
    league->MatchJoinEvents();
}

// Neighbouring places form a pair, so place / 2 gives the match: place 5 gives 2, which is button
// 2, league match 3, against place 4. If the player is not in the list, the buttons stay as they
// were.
void TournamentSheduled::MatchJoinEvents() {
    const auto& ids = StartScriptController::userid;
    const auto found = std::find(ids.begin(), ids.end(), StaticString::user_ID);
    if (found == ids.end()) return;
    const auto place = static_cast<int>(found - ids.begin());
    Debug::Log("Player is Available On the    " + std::to_string(place) + "   position of the requiredNameList");
    // Keeps `own` within 0 to 3, the entries of kPairLines, when the list is longer than eight.
    if (place >= kPlaces) return;
    const int own = place / 2;
    Debug::LogError(kPairLines[static_cast<std::size_t>(own)]);
    for (int j = 0; j < static_cast<int>(_Forleagurmatch_button.size()); ++j) {
        if (own == 0) Debug::LogError(j == 0 ? "Position 0,1  if condition" : "Position 0,1  else condition");
        // A league not yet drawn names no pair: a room named now would not be the partner's.
        if (auto* button = _Forleagurmatch_button[static_cast<std::size_t>(j)].get())
            button->gameObject().SetActive(j == own && leagueDrawn);
        // The player's own match can be played now: no "Start in" beside its Play.
        if (static_cast<std::size_t>(j) < _timerforleaguematch.size()) {
            if (auto* clock = _timerforleaguematch[static_cast<std::size_t>(j)].get()) clock->gameObject().SetActive(j != own);
        }
    }
}

namespace {
// The result points into `places` and is good only while that vector stays unchanged; null means
// the player holds no place.
const LeaguePlace* OwnPlace(const std::vector<LeaguePlace>& places) {
    const auto own = std::find_if(places.begin(), places.end(),
                                  [](const LeaguePlace& place) { return place.user_id == StaticString::user_ID; });
    return own == places.end() ? nullptr : &*own;
}
} // namespace

bool TournamentSheduled::OwnMatchOpen(const std::vector<LeaguePlace>& places) {
    const auto* own = OwnPlace(places);
    return own && own->match_open;
}

// Not the opposite of OwnMatchOpen: both answer false for a player without a place.
bool TournamentSheduled::OwnPlaceNotDrawn(const std::vector<LeaguePlace>& places) {
    const auto* own = OwnPlace(places);
    return own && !own->match_open;
}

// Entering the same edition again keeps its progress. The '#' keeps id 1, edition 23 (1#23) apart
// from id 12, edition 3 (12#3).
void TournamentSheduled::EnterEdition(const std::string& tournament_id, const std::string& edition) {
    const std::string entered = tournament_id + "#" + edition;
    if (entered == flags_edition) return;
    flags_edition = entered;
    for (bool* flag : {&_isleaguematchStart, &_isleaguematchOver, &_IsSemifinalmatchStart, &_IsSemifinalmatchOver,
                       &IsFinalmatchStart, &_IsFinalMatchOver, &leagueDrawn}) {
        *flag = false;
    }
    // Left in place, these would tie a fresh stage to a match or opponent of the last edition.
    for (std::string* text :
         {&matchName, &SheduledSemifinalMatches::matchName, &SheduledFinalMatch::matchName, &StaticString::JoinleaguetableID,
          &StaticString::semifinalMatchID, &StaticString::finalMatchID, &StaticString::OpponentPlayerID}) {
        text->clear();
    }
    // A stage panel of the last edition that is still about registers no more: the next one does.
    SheduledSemifinalMatches::instance = nullptr;
    SheduledFinalMatch::instance = nullptr;
}

void TournamentSheduled::PlayLeagueMatch(int index) {
    _isleaguematchStart = true;
    if (index < 1 || index > kLeagueMatches) return;
    const auto match = static_cast<std::size_t>(index - 1);
    Debug::Log(kLeagueStartLines[match]);
    // Set before RandomRoomjoined is called, because the league match's room goes by this name;
    // index 3 gives ThirdLeaguematch.
    matchName = kLeagueMatchNames[match];
    if (auto* manager = LoginManager::_instance.get()) manager->RandomRoomjoined();
}

void TournamentSheduled::startMatch() {
    if (auto* manager = LoginManager::_instance.get()) manager->RandomRoomjoined();
}

} // namespace wickspin::game
