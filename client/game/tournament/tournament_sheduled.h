#pragma once

#include <array>
#include <string>
#include <vector>

#include "client/engine/button.h"
#include "client/engine/component.h"
#include "client/engine/ref.h"
#include "client/engine/text.h"
// The stage panels' match names are read with the stage flags wherever a room is named.
#include "client/game/tournament/stage_panels.h"
#include "client/game/tournament/tournament_requests.h"

namespace wickspin::game {

// The league schedule screen: the eight players of the league by place, the player's own league
// match button, the clocks, and the player list asked for again every 10 seconds. It also holds the
// stage flags, which live for the whole run and are only ever set to true, so a run passes through
// at most one league match, one semifinal and one final.
//
// The first live screen registers. The screen itself belongs to "LoginScene" and goes with it; what
// must outlive it (the flags and the match name) is kept per device.
class TournamentSheduled : public engine::Component {
public:
    static thread_local engine::Ref<TournamentSheduled> instance;

    static thread_local bool _isleaguematchStart;
    static thread_local bool _isleaguematchOver;
    static thread_local bool _IsSemifinalmatchStart;
    static thread_local bool _IsSemifinalmatchOver;
    static thread_local bool IsFinalmatchStart;
    static thread_local bool _IsFinalMatchOver;
    // Room name of the league match being played ("FirstLeagueMatch" ...).
    static thread_local std::string matchName;
    // The last player list said the player's league match can be played (the league is drawn).
    static thread_local bool leagueDrawn;

    [[nodiscard]] static bool LeagueStage() { return _isleaguematchStart && !_isleaguematchOver && !_IsSemifinalmatchStart; }
    [[nodiscard]] static bool SemifinalStage() { return _IsSemifinalmatchStart && _isleaguematchOver && !_IsSemifinalmatchOver; }
    [[nodiscard]] static bool FinalStage() { return IsFinalmatchStart && _IsSemifinalmatchOver; }

    static constexpr int kPlaces = 8;
    static constexpr int kLeagueMatches = 4;
    // The league matches' names as the backend knows them; match k + 1 is places 2k and 2k + 1.
    static constexpr std::array<const char*, kLeagueMatches> kLeagueMatchNames{"FirstLeagueMatch", "SecondLeaguematch",
                                                                               "ThirdLeaguematch", "FourthLeaguematch"};
    static constexpr double kPollSeconds = 10;

    std::vector<engine::Ref<engine::Text>> _Forleaguematch_PlayerName; // label i: league place i
    std::vector<engine::Ref<engine::Button>> _Forleagurmatch_button;   // button k: league match k + 1; shown once drawn
    std::vector<engine::Ref<engine::Text>> _timerforleaguematch;       // one clock per league match
    engine::Ref<engine::GameObject> _tournamentNameDiag;               // child 2: the tournament's name

    void Awake() override;
    void OnEnable() override;
    void Update(double delta_seconds) override;

    // Asks the backend for the league player list once.
    void GetUserTournamentList();
    // A league button: index 1 to 4 for league matches 1 to 4.
    void PlayLeagueMatch(int index);
    // Shows the button of the player's own league match only.
    void MatchJoinEvents();
    void startMatch();

    // What a player list answer shows: the names by place, then the player's own button.
    static void ShowLeaguePlayers();
    // Whether the player's own place in `places` says its league match can be played.
    [[nodiscard]] static bool OwnMatchOpen(const std::vector<LeaguePlace>& places);
    // Whether the player holds a place in `places` whose league is not drawn yet.
    [[nodiscard]] static bool OwnPlaceNotDrawn(const std::vector<LeaguePlace>& places);
    // The player enters a tournament edition from the browser: the stage flags, match names and ids
    // of another edition (the last one played in this run) are set back, so this one starts afresh.
    static void EnterEdition(const std::string& tournament_id, const std::string& edition);

private:
    bool polling_ = false;
};

} // namespace wickspin::game
