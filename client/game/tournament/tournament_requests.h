#pragma once

#include <string>
#include <vector>

#include "client/engine/routine.h"
#include "client/game/account/request_envelope.h"

namespace wickspin::game {

// The tournament requests of the backend, each a timed routine on the request envelope. Lists are
// read into the caller's vectors; the caller starts the routine and reads them once it has ended.
// Where given, `ended` says whether the request got through, for the screens that tell the player.

struct TournamentListing {
    std::string tbl_tournament_id, tournament_name, entry_fees, start_date;
    bool full = false; // "tournament_status" is the text "2"
};
struct LeaguePlace {
    std::string name, user_id;
    // The league is drawn, so this place's match can be played. An answer that does not say is
    // taken as drawn once it lists all eight places.
    bool match_open = false;
};
// How the backend took a join-league or a winner report. A request that did not get through is
// neither accepted nor refused.
struct StageAnswer {
    bool refused = false;
    std::string message, reason;
};
struct StagePlace {
    std::string name, id, player_id, match_id;
    // Every match feeding this place's match has its result, so its opponent is known. An answer
    // that does not say is taken as open.
    bool match_open = true;
};
// A tournament the player joined, as far as the my-contests answer tells it; keys it lacks are empty.
struct JoinedTournament {
    std::string tournament_id, tournament_name, entry_fees, edition, status;
};
// A tournament edition the player took part in and that is over.
struct FinishedTournament {
    std::string tournament_id, tournament_name, edition, reached, champion;
};

engine::Routine RequestTournamentList(std::vector<TournamentListing>& listings);
engine::Routine RequestTournamentList(std::string url, std::vector<TournamentListing>& listings, RequestEnd* ended);
// `message`, when given, gets the answer's "message".
engine::Routine RequestJoinTournament(std::string tournament_id, std::string user_id, std::string name,
                                      std::string* message = nullptr, RequestEnd* ended = nullptr);
engine::Routine RequestMyContests(std::string user_id, int& count);
engine::Routine RequestMyContests(std::string user_id, std::vector<JoinedTournament>& joined, RequestEnd* ended);
engine::Routine RequestTournamentHistory(std::string user_id, std::vector<FinishedTournament>& finished, RequestEnd* ended);
engine::Routine RequestLeaguePlayers(std::string tournament_id, std::vector<LeaguePlace>& places);
// Stores the league match's row id ("tbl_league_id", read at the top level) in the game record.
engine::Routine RequestJoinLeague(std::string league_name, std::string tournament_id, std::string player1_id,
                                  std::string player2_id, StageAnswer* taken = nullptr);
engine::Routine RequestSemifinalPlayers(std::string tournament_id, std::vector<StagePlace>& places, RequestEnd* ended = nullptr);
engine::Routine RequestFinalPlayers(std::string tournament_id, std::vector<StagePlace>& places, RequestEnd* ended = nullptr);
engine::Routine ReportLeagueWinner(std::string tbl_league_id, std::string winner_id, std::string tournament_id,
                                   StageAnswer* taken = nullptr);
engine::Routine ReportSemifinalWinner(std::string tournament_id, std::string semifinal_match_id, std::string winner_id,
                                      StageAnswer* taken = nullptr);
engine::Routine ReportFinalWinner(std::string final_match_id, std::string winner_id, std::string tournament_id,
                                  StageAnswer* taken = nullptr);

// The readers of the list elements whose keys are not fixed by the list itself: one place each, so
// a change of the backend's keys is made here and nowhere else.
JoinedTournament ReadJoinedTournament(const BackendAnswer& element);
FinishedTournament ReadFinishedTournament(const BackendAnswer& element);
// The script that answers the player's finished tournaments, under the backend's base URL.
inline constexpr const char* kTournamentHistoryScript = "tournament_history_api.php";

} // namespace wickspin::game
