#include "server/api/tournament_service.h"

#include <spdlog/spdlog.h>

namespace wickspin::api {

namespace {

ApiResponse answer(bool ok, const std::string& message) {
    return json_response(Json{{"status", ok ? "1" : "0"}, {"message", message}});
}

ApiResponse unknown_tournament() { return answer(false, "Unknown tournament"); }

Json tournament_element(const store::TournamentSummary& tournament) {
    return Json{{"tbl_tournament_id", id_text(tournament.id)},
                {"tournament_name", tournament.name},
                {"entry_fees", std::to_string(tournament.entry_fees)},
                {"start_date", tournament.start_date},
                {"tournament_status", tournament.entries >= tournament.capacity ? "2" : "1"},
                {"joined_players", std::to_string(tournament.entries)},
                {"max_players", std::to_string(tournament.capacity)}};
}

ApiResponse winner_answer(store::WinnerOutcome outcome) {
    switch (outcome) {
    case store::WinnerOutcome::recorded: return answer(true, "Winner recorded");
    case store::WinnerOutcome::no_such_match: return answer(false, "No such match in this tournament");
    case store::WinnerOutcome::reporter_not_in_match: return refusal(403, "Only a player of this match may report it");
    case store::WinnerOutcome::winner_not_in_match: return answer(false, "The winner is not a player of this match");
    case store::WinnerOutcome::already_decided: return answer(false, "The winner of this match is already recorded");
    }
    return answer(false, "Winner not recorded");
}

// "id" names the placement row, "player_id" the player, `match_key` the stage's match row.
ApiResponse stage_answer(const std::vector<store::StagePlayer>& players, const char* match_key) {
    Json data = Json::array();
    for (const auto& player : players) {
        data.push_back(Json{{"name", player.name},
                            {"id", player.id ? id_text(player.id) : ""},
                            {"player_id", player.account_id ? id_text(player.account_id) : ""},
                            {match_key, id_text(player.match_id)}});
    }
    return json_response(Json{{"status", data.empty() ? "0" : "1"}, {"message", "Players listed"}, {"data", data}});
}

} // namespace

std::optional<ApiResponse> TournamentService::cached_list() {
    std::lock_guard lock(cache_mutex_);
    if (cached_body_.empty() || clock_.now_ms() >= cached_until_ms_) return std::nullopt;
    return ApiResponse{200, "application/json", cached_body_, std::nullopt};
}

void TournamentService::forget_cached_list() {
    std::lock_guard lock(cache_mutex_);
    cached_until_ms_ = 0;
}

ApiResponse TournamentService::list() {
    Json data = Json::array();
    for (const auto& tournament : store_.list_tournaments()) data.push_back(tournament_element(tournament));
    auto response = json_response(Json{{"status", "1"}, {"message", "Tournaments listed"}, {"data", data}});
    std::lock_guard lock(cache_mutex_);
    cached_body_ = response.body;
    cached_until_ms_ = clock_.now_ms() + list_cache_ms_;
    return response;
}

ApiResponse TournamentService::join(const Form& form, const CallContext& context) {
    const auto user = form.get("user_id").value_or("");
    if (auto refused = refuse_unless_caller_is(context, user)) return *refused;
    const auto tournament = parse_id(form.get("tournament_id").value_or(""));
    if (!tournament) return unknown_tournament();
    const auto outcome = store_.join_tournament(*tournament, *context.caller, clock_.now_ms());
    switch (outcome) {
    case store::JoinOutcome::joined:
        forget_cached_list();
        spdlog::info("tournament event=joined tournament={} account={}", *tournament, *context.caller);
        return answer(true, "Tournament joined successfully");
    case store::JoinOutcome::already_joined: return answer(true, "You have already joined this tournament");
    case store::JoinOutcome::full: return answer(false, "This tournament is full");
    case store::JoinOutcome::no_such_tournament: break;
    }
    return unknown_tournament();
}

ApiResponse TournamentService::my_contests(const Form& form, const CallContext& context) {
    if (auto refused = refuse_unless_caller_is(context, form.get("user_id").value_or(""))) return *refused;
    Json data = Json::array();
    for (const auto& tournament : store_.joined_tournaments(*context.caller)) {
        data.push_back(tournament_element(tournament));
    }
    return json_response(Json{{"status", "1"}, {"message", "Joined tournaments listed"}, {"data", data}});
}

ApiResponse TournamentService::league_players(const Form& form, const CallContext& /*context*/) {
    const auto tournament = parse_id(form.get("tournament_id").value_or(""));
    if (!tournament) return unknown_tournament();
    Json data = Json::array();
    for (const auto& entry : store_.entries(*tournament)) {
        data.push_back(Json{{"name", entry.name}, {"user_id", id_text(entry.account_id)}});
    }
    return json_response(Json{{"status", "1"}, {"message", "Players listed"}, {"data", data}});
}

ApiResponse TournamentService::join_league(const Form& form, const CallContext& context) {
    if (!context.caller) return sign_in_first();
    const auto player1 = parse_id(form.get("player1_id").value_or(""));
    const auto player2 = parse_id(form.get("player2_id").value_or(""));
    if (context.caller != player1 && context.caller != player2) {
        return refusal(403, "Only a player of this match may join it");
    }
    const auto tournament = parse_id(form.get("tournament_id").value_or(""));
    const auto league_name = form.get("league_name").value_or("").substr(0, 128);
    if (!tournament || !player1 || !player2) return unknown_tournament();
    const auto joined = store_.join_league_match(*tournament, league_name, *player1, *player2, clock_.now_ms());
    switch (joined.outcome) {
    case store::LeagueJoinOutcome::ok:
        return json_response(Json{{"status", "1"},
                                  {"message", "League match joined"},
                                  {"tbl_league_id", id_text(joined.league_match_id)}});
    case store::LeagueJoinOutcome::not_entrants:
        return answer(false, "Both players must have joined this tournament");
    case store::LeagueJoinOutcome::no_such_tournament: break;
    }
    return unknown_tournament();
}

ApiResponse TournamentService::semifinal_players(const Form& form, const CallContext& /*context*/) {
    const auto tournament = parse_id(form.get("tournament_id").value_or(""));
    if (!tournament) return unknown_tournament();
    return stage_answer(store_.semifinalists(*tournament), "tbl_semii_final_match_id");
}

ApiResponse TournamentService::final_players(const Form& form, const CallContext& /*context*/) {
    const auto tournament = parse_id(form.get("tournament_id").value_or(""));
    if (!tournament) return unknown_tournament();
    return stage_answer(store_.finalists(*tournament), "tbl_final_match_id");
}

namespace {
// The three winner reports share their checks; only the store call differs.
template <class Report>
ApiResponse report_winner(const Form& form, const CallContext& context, const char* match_field, Report&& report) {
    if (!context.caller) return sign_in_first();
    const auto tournament = parse_id(form.get("tournament_id").value_or(""));
    const auto match = parse_id(form.get(match_field).value_or(""));
    const auto winner = parse_id(form.get("winner_id").value_or(""));
    if (!tournament || !match) return winner_answer(store::WinnerOutcome::no_such_match);
    if (!winner) return winner_answer(store::WinnerOutcome::winner_not_in_match);
    const auto outcome = report(*tournament, *match, *winner, *context.caller);
    spdlog::info("tournament event=winner_report match_field={} match={} outcome={}", match_field, *match,
                 static_cast<int>(outcome));
    return winner_answer(outcome);
}
} // namespace

ApiResponse TournamentService::league_winner(const Form& form, const CallContext& context) {
    return report_winner(form, context, "tbl_league_id", [this](auto... args) { return store_.report_league_winner(args...); });
}

ApiResponse TournamentService::semifinal_winner(const Form& form, const CallContext& context) {
    return report_winner(form, context, "tbl_semii_final_match_id",
                         [this](auto... args) { return store_.report_semifinal_winner(args...); });
}

ApiResponse TournamentService::final_winner(const Form& form, const CallContext& context) {
    return report_winner(form, context, "tbl_final_match_id",
                         [this](auto... args) { return store_.report_final_winner(args...); });
}

} // namespace wickspin::api
