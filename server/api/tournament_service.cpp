/*
 * Turns tournament form calls into store calls, and the store's outcomes into JSON whose "status"
 * is "1" for success and "0" for a refusal. Ids and room names are parsed first, and a call that
 * must come from a signed-in player is turned away before the store is asked. The tournament list
 * is also kept as a ready response body, guarded by a mutex and tied to a change counter. A
 * successful join or an accepted winner report raises that counter, which makes the kept body
 * stale. Store calls run outside the mutex.
 */
#include "server/api/tournament_service.h"

#include <array>
#include <string_view>

#include <spdlog/spdlog.h>

#include "server/common/event_counters.h"
#include "server/store/tournament_text.h"

namespace wickspin::api {

namespace {

using store::PlayOutcome;
using store::Stage;

// The rooms the game names its tournament matches after, and the match each one plays.
struct MatchRoom {
    // Views a string literal from the table below, so it stays valid for the life of the program.
    std::string_view name;
    store::MatchSlot slot;
};
// Slots count from zero within their stage, so "ThirdLeaguematch" is league slot 2. The uneven
// capitals matter, because names are compared byte for byte: tidying "SecondLeaguematch" into
// "SecondLeagueMatch" would make that room unknown.
constexpr std::array match_rooms{
    MatchRoom{"FirstLeagueMatch", {Stage::league, 0}},  MatchRoom{"SecondLeaguematch", {Stage::league, 1}},
    MatchRoom{"ThirdLeaguematch", {Stage::league, 2}},  MatchRoom{"FourthLeaguematch", {Stage::league, 3}},
    MatchRoom{"FirstSemifinal", {Stage::semifinal, 0}}, MatchRoom{"SecondSemifinal", {Stage::semifinal, 1}},
    MatchRoom{"thefinalMatch", {Stage::final, 0}},
};

// Scans the table for an exact match: "thefinalMatch" gives slot 0 of the final, while
// "TheFinalMatch" or an empty name gives nullopt, which join_league() answers as
// "not_a_match_room".
std::optional<store::MatchSlot> slot_of_room(std::string_view name) {
    for (const auto& room : match_rooms) {
        if (room.name == name) return room.slot;
    }
    return std::nullopt;
}

ApiResponse answer(bool ok, const std::string& message) {
    return json_response(Json{{"status", ok ? "1" : "0"}, {"message", message}});
}

// A refusal the game reads like any answer (status 200, "status" "0"), with a reason code for tools.
ApiResponse refused(std::string_view reason, const std::string& message) {
    return json_response(Json{{"status", "0"}, {"message", message}, {"reason", reason}});
}

ApiResponse unknown_tournament() { return refused("no_such_tournament", "Unknown tournament"); }

// The switch has no default, so a compiler can warn when a new outcome lacks a text; a value
// outside the listed ones falls through to "Refused".
std::string message_of(PlayOutcome outcome) {
    switch (outcome) {
    case PlayOutcome::accepted:
        return "Accepted";
    case PlayOutcome::no_such_tournament:
        return "Unknown tournament";
    case PlayOutcome::not_entrant:
        return "You are not in an edition of this tournament that is being played";
    case PlayOutcome::no_such_match:
        return "No such match in this tournament";
    case PlayOutcome::edition_over:
        return "This edition of the tournament is over";
    case PlayOutcome::stage_not_open:
        return "This match is not open yet: the league starts when all eight places are taken, and a later "
               "match when the matches before it have their results";
    case PlayOutcome::already_decided:
        return "The winner of this match is already recorded";
    case PlayOutcome::reporter_not_in_match:
        return "Only a player of this match may report it";
    case PlayOutcome::not_scheduled:
        return "These players do not meet in this match";
    case PlayOutcome::opponent_came:
        return "Your opponent joined this match: it is played between the two of you, not against the computer";
    case PlayOutcome::played_against_computer:
        return "This match is being played against the computer";
    case PlayOutcome::winner_not_in_match:
        return "The winner is not a player of this match";
    case PlayOutcome::computer_not_in_match:
        return "The computer did not play this match";
    }
    return "Refused";
}

ApiResponse play_refusal(PlayOutcome outcome) {
    // This outcome leaves as an HTTP 403, as join_league() does for a caller who is neither
    // player; the other outcomes stay readable to the game as status 200 with a reason code.
    // Callers must rule out `accepted` first, since it would be sent as a refusal here.
    if (outcome == PlayOutcome::reporter_not_in_match) return refusal(403, message_of(outcome));
    return refused(store::to_text(outcome), message_of(outcome));
}

std::string optional_id_text(std::optional<store::AccountId> id) { return id ? id_text(*id) : ""; }

// Shared by list() and my_contests(), so a key changed here changes both answers. Numbers are sent
// as strings. "tournament_status" folds the state into two values, "1" for open and "2" for any
// other, while "edition_status" keeps the exact state.
Json tournament_element(const store::TournamentSummary& tournament) {
    return Json{{"tbl_tournament_id", id_text(tournament.id)},
                {"tournament_name", tournament.name},
                {"entry_fees", std::to_string(tournament.entry_fees)},
                {"start_date", tournament.start_date},
                {"tournament_status", tournament.state == store::EditionState::open ? "1" : "2"},
                {"joined_players", std::to_string(tournament.entries)},
                {"max_players", std::to_string(tournament.capacity)},
                {"edition", std::to_string(tournament.edition)},
                {"edition_status", store::to_text(tournament.state)}};
}

// "id" names the player's entry, "player_id" the player, `match_key` the stage's match.
ApiResponse stage_answer(const std::vector<store::StagePlayer>& players, const char* match_key) {
    Json data = Json::array();
    for (const auto& player : players) {
        data.push_back(Json{{"name", player.name},
                            {"id", player.id ? id_text(player.id) : ""},
                            {"player_id", player.account_id ? id_text(player.account_id) : ""},
                            {match_key, id_text(player.match_id)},
                            {"winner_id", optional_id_text(player.match_winner)},
                            {"match_open", player.match_open ? "1" : "0"}});
    }
    // An empty stage answers "0" here, unlike the other lists in this service, which answer "1"
    // with an empty array.
    return json_response(Json{{"status", data.empty() ? "0" : "1"}, {"message", "Players listed"}, {"data", data}});
}

// The champion flag is tested before the stage, because the furthest stage alone would not tell
// the winner of a final from the player who lost it.
std::string_view reached(const store::Standing& standing) {
    return standing.champion ? std::string_view("champion") : store::to_text(standing.furthest);
}

} // namespace

// The caller must hold cache_mutex_. An empty body means nothing has been kept yet. The time limit
// is exclusive: a body kept at 1000 with a 500 ms lifetime is fresh at 1499 and stale at 1500, and
// a lifetime of 0 never yields a fresh copy.
bool TournamentService::cache_fresh_locked() const {
    return !cached_body_.empty() && clock_.now_ms() < cached_until_ms_ && cached_after_changes_ == changes_;
}

// Makes no store call, so the most it waits for is the mutex. On nullopt the caller has to fall
// back to list().
std::optional<ApiResponse> TournamentService::cached_list() {
    if (!other_changes_heard()) return std::nullopt;
    std::lock_guard lock(cache_mutex_);
    if (!cache_fresh_locked()) return std::nullopt;
    return ApiResponse{200, "application/json", cached_body_, std::nullopt};
}

void TournamentService::forget_cached_list() {
    std::lock_guard lock(cache_mutex_);
    // The body stays in place but no longer counts as fresh: if it was kept at count 4, the count
    // is now 5 and the comparison in cache_fresh_locked() fails. The same step also stops a list()
    // already under way from keeping what it read.
    ++changes_;
}

ApiResponse TournamentService::list() {
    std::uint64_t changes = 0;
    {
        std::lock_guard lock(cache_mutex_);
        // The count is copied before any store read, so that a change arriving during the read can
        // be noticed at the end.
        changes = changes_;
    }
    // Without notices, the revision is read before the list: a change between the two makes the
    // copy look stale, never fresh.
    std::string revision;
    // The kept body is consulted here just when cached_list() had to decline for want of notices.
    // Otherwise this call goes straight to the store, even if a fresh copy exists.
    const bool checked_each_time = !other_changes_heard();
    if (checked_each_time) {
        // Read before the mutex is taken, since holding it across a store call would make
        // cached_list() wait for the store too.
        revision = store_.tournaments_revision();
        std::lock_guard lock(cache_mutex_);
        if (cache_fresh_locked() && revision == cached_revision_) {
            return ApiResponse{200, "application/json", cached_body_, std::nullopt};
        }
    }
    Json data = Json::array();
    for (const auto& tournament : store_.list_tournaments()) data.push_back(tournament_element(tournament));
    auto response = json_response(Json{{"status", "1"}, {"message", "Tournaments listed"}, {"data", data}});
    std::lock_guard lock(cache_mutex_);
    // If the count was 7 at the start and a join made it 8 meanwhile, the rows may predate that
    // join. The response still goes to this caller but is not kept, and the next call reads again.
    if (changes == changes_) {
        cached_body_ = response.body;
        // The lifetime runs from the end of the read, not from its start.
        cached_until_ms_ = clock_.now_ms() + list_cache_ms_;
        cached_after_changes_ = changes;
        cached_revision_ = std::move(revision);
    }
    return response;
}

ApiResponse TournamentService::join(const Form& form, const CallContext& context) {
    const auto user = form.get("user_id").value_or("");
    // The later uses of *context.caller rest on this check having turned away a call without a
    // caller.
    if (auto refused_call = refuse_unless_caller_is(context, user)) return *refused_call;
    const auto tournament = parse_id(form.get("tournament_id").value_or(""));
    if (!tournament) return unknown_tournament();
    const auto outcome = store_.join_tournament(*tournament, *context.caller, clock_.now_ms());
    switch (outcome) {
    case store::JoinOutcome::joined:
        // A new entry changes "joined_players" in the list. A repeated join below adds nothing, so
        // it leaves the kept body alone, yet it still answers "1" so that a resent request reads
        // as a success.
        forget_cached_list();
        spdlog::info("tournament event=joined tournament={} account={}", *tournament, *context.caller);
        return answer(true, "Tournament joined successfully");
    case store::JoinOutcome::already_joined:
        return answer(true, "You have already joined this tournament");
    case store::JoinOutcome::full:
        return refused("full", "This tournament is full");
    case store::JoinOutcome::in_unfinished_edition:
        return refused("in_unfinished_edition",
                       "You are still in an edition of this tournament that is being played; join the next one "
                       "when it is over");
    case store::JoinOutcome::no_such_tournament:
        break;
    }
    return unknown_tournament();
}

ApiResponse TournamentService::my_contests(const Form& form, const CallContext& context) {
    if (auto refused_call = refuse_unless_caller_is(context, form.get("user_id").value_or(""))) return *refused_call;
    Json data = Json::array();
    // Rows are read for the signed-in caller, not for the id in the form, which serves just for
    // the check above.
    for (const auto& joined : store_.joined_tournaments(*context.caller)) {
        auto element = tournament_element(joined.edition);
        element["place"] = std::to_string(joined.standing.place);
        element["stage"] = store::to_text(joined.standing.furthest);
        element["eliminated"] = joined.standing.out ? "1" : "0";
        data.push_back(std::move(element));
    }
    return json_response(Json{{"status", "1"}, {"message", "Joined tournaments listed"}, {"data", data}});
}

ApiResponse TournamentService::history(const Form& form, const CallContext& context) {
    if (auto refused_call = refuse_unless_caller_is(context, form.get("user_id").value_or(""))) return *refused_call;
    Json data = Json::array();
    for (const auto& finished : store_.tournament_history(*context.caller)) {
        data.push_back(Json{{"tbl_tournament_id", id_text(finished.edition.id)},
                            {"tournament_name", finished.edition.name},
                            {"edition", std::to_string(finished.edition.edition)},
                            {"start_date", finished.edition.start_date},
                            {"edition_status", store::to_text(finished.edition.state)},
                            {"finished_at_ms", std::to_string(finished.finished_at_ms)},
                            {"place", std::to_string(finished.standing.place)},
                            {"reached", reached(finished.standing)},
                            {"champion_id", optional_id_text(finished.champion_id)},
                            {"champion_name", finished.champion_name}});
    }
    return json_response(Json{{"status", "1"}, {"message", "Finished tournaments listed"}, {"data", data}});
}

ApiResponse TournamentService::league_players(const Form& form, const CallContext& context) {
    const auto tournament = parse_id(form.get("tournament_id").value_or(""));
    if (!tournament) return unknown_tournament();
    Json data = Json::array();
    // No sign-in is required: the caller is handed on as an optional, and the store uses it to
    // choose which edition's entries to list.
    for (const auto& entry : store_.entries(*tournament, context.caller)) {
        data.push_back(
            Json{{"name", entry.name}, {"user_id", id_text(entry.account_id)}, {"match_open", entry.match_open ? "1" : "0"}});
    }
    return json_response(Json{{"status", "1"}, {"message", "Players listed"}, {"data", data}});
}

ApiResponse TournamentService::join_league(const Form& form, const CallContext& context) {
    if (!context.caller) return sign_in_first();
    const auto player1 = parse_id(form.get("player1_id").value_or(""));
    const auto player2 = parse_id(form.get("player2_id").value_or(""));
    // The sign-in check must come first: an unreadable player id is nullopt, and would equal a
    // missing caller. With caller 7, ids 7 and 9 pass, 8 and 9 get the 403, and 7 with an
    // unreadable second id passes here to be answered as "no_opponent" below.
    if (context.caller != player1 && context.caller != player2) {
        return refusal(403, "Only a player of this match may join it");
    }
    const auto tournament = parse_id(form.get("tournament_id").value_or(""));
    if (!tournament) return unknown_tournament();
    // A device that has not found its opponent's id sends it empty: it is told so, not that the
    // tournament is unknown.
    if (!player1 || !player2) {
        return refused("no_opponent", "Both players of the match must be named: an opponent's user id is missing");
    }
    const auto slot = slot_of_room(form.get("league_name").value_or(""));
    if (!slot) return refused("not_a_match_room", "This room is not a match of a tournament");
    const auto joined = store_.join_match(*tournament, *slot, *player1, *player2, *context.caller);
    // Logged before the outcome is examined, so refused claims show up in the log as well.
    spdlog::info("tournament event=match_claim tournament={} stage={} slot={} account={} outcome={}", *tournament,
                 store::to_text(slot->stage), slot->slot, *context.caller, store::to_text(joined.outcome));
    if (joined.outcome != PlayOutcome::accepted) return play_refusal(joined.outcome);
    // The key is "tbl_league_id" whatever the stage, so a semifinal or final room returns its
    // match id under that name too.
    return json_response(Json{{"status", "1"}, {"message", "League match joined"}, {"tbl_league_id", id_text(joined.match_id)}});
}

ApiResponse TournamentService::semifinal_players(const Form& form, const CallContext& context) {
    const auto tournament = parse_id(form.get("tournament_id").value_or(""));
    if (!tournament) return unknown_tournament();
    return stage_answer(store_.semifinalists(*tournament, context.caller), "tbl_semii_final_match_id");
}

ApiResponse TournamentService::final_players(const Form& form, const CallContext& context) {
    const auto tournament = parse_id(form.get("tournament_id").value_or(""));
    if (!tournament) return unknown_tournament();
    return stage_answer(store_.finalists(*tournament, context.caller), "tbl_final_match_id");
}

// The three winner reports differ only in their stage and the name of their match field.
ApiResponse TournamentService::report_winner(const Form& form, const CallContext& context, Stage stage, const char* match_field) {
    if (!context.caller) return sign_in_first();
    store::WinnerReport report;
    report.stage = stage;
    // An unreadable tournament id is not refused here as in the other methods; it reaches the
    // store as nullopt, and the store's outcome decides the answer.
    report.tournament_id = parse_id(form.get("tournament_id").value_or(""));
    // Both the raw text and the parsed id travel in the report, so the store can still see what
    // was sent when it does not parse as an id. The winner is passed in the same two forms.
    report.match_ref = form.get(match_field).value_or("");
    report.match_id = parse_id(report.match_ref);
    report.winner_ref = form.get("winner_id").value_or("");
    report.winner = parse_id(report.winner_ref);
    // The reporter comes from the call's own identity, never from a form field, so a player cannot
    // report under another's id.
    report.reporter = *context.caller;
    report.now = clock_.now_ms();
    const auto outcome = store_.report_winner(report);
    spdlog::info("tournament event=winner_report stage={} match={} reporter={} outcome={}", store::to_text(stage),
                 report.match_id.value_or(0), report.reporter, store::to_text(outcome));
    if (outcome != PlayOutcome::accepted) return play_refusal(outcome);
    // Counted after the refusal return, so a report turned down as already_decided adds nothing.
    // An accepted final raises both counters.
    server::count_tournament_match_decided();
    if (stage == Stage::final) server::count_tournament_finished();
    forget_cached_list(); // a final's result opens the next edition
    return answer(true, "Winner recorded");
}

// Reads the match id under the same key in which join_league() hands it out; the semifinal and
// final reports likewise use the keys of their player lists. Each pair has to change together.
ApiResponse TournamentService::league_winner(const Form& form, const CallContext& context) {
    return report_winner(form, context, Stage::league, "tbl_league_id");
}

ApiResponse TournamentService::semifinal_winner(const Form& form, const CallContext& context) {
    return report_winner(form, context, Stage::semifinal, "tbl_semii_final_match_id");
}

ApiResponse TournamentService::final_winner(const Form& form, const CallContext& context) {
    return report_winner(form, context, Stage::final, "tbl_final_match_id");
}

} // namespace wickspin::api
