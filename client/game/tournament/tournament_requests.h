#pragma once

#include <string>
#include <vector>

#include "client/engine/routine.h"

namespace wickspin::game {

// The tournament requests of the backend, each a timed routine on the request envelope. Lists are
// read into the caller's vectors; the caller starts the routine and reads them once it has ended.

struct TournamentListing {
    std::string tbl_tournament_id, tournament_name, entry_fees, start_date;
    bool full = false; // "tournament_status" is the text "2"
};
struct LeaguePlace {
    std::string name, user_id;
};
struct StagePlace {
    std::string name, id, player_id, match_id;
};

engine::Routine RequestTournamentList(std::vector<TournamentListing>& listings);
engine::Routine RequestJoinTournament(std::string tournament_id, std::string user_id, std::string name);
engine::Routine RequestMyContests(std::string user_id, int& count);
engine::Routine RequestLeaguePlayers(std::string tournament_id, std::vector<LeaguePlace>& places);
// Stores the league match's row id ("tbl_league_id", read at the top level) in the game record.
engine::Routine RequestJoinLeague(std::string league_name, std::string tournament_id, std::string player1_id, std::string player2_id);
engine::Routine RequestSemifinalPlayers(std::string tournament_id, std::vector<StagePlace>& places);
engine::Routine RequestFinalPlayers(std::string tournament_id, std::vector<StagePlace>& places);
engine::Routine ReportLeagueWinner(std::string tbl_league_id, std::string winner_id, std::string tournament_id);
engine::Routine ReportSemifinalWinner(std::string tournament_id, std::string semifinal_match_id, std::string winner_id);
engine::Routine ReportFinalWinner(std::string final_match_id, std::string winner_id, std::string tournament_id);

} // namespace wickspin::game
