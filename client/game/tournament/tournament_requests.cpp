/*
 * Each tournament request becomes a routine that sends a form to a backend script, or in the case
 * of the tournament list a GET with no form, and reads the JSON answer into variables the caller
 * owns. The public functions are plain ones that prepare URL and form and hand them to Exchange,
 * which passes the answer, or null, to a reader lambda. Lists are walked by EachElement, while
 * join-league and winner reports go through StageRequest, which also decides whether the backend
 * refused. The readers write through references and pointers once the request is over, so those
 * targets have to outlive the routine.
 */
#include "client/game/tournament/tournament_requests.h"

#include <functional>
#include <optional>

#include "client/game/account/request_envelope.h"
#include "client/game/match/static_string.h"
#include "client/game/platform/debug.h"
#include "client/game/platform/services.h"

namespace wickspin::game {

namespace {
// Used only where an answer leaves out "match_open": the league then counts as drawn from this
// many listed places on.
constexpr std::size_t kLeaguePlaces = 8;

// The two parts are joined as they are, so the base URL has to bring its own trailing slash: the
// script names start without one.
std::string Url(const char* file) { return CurrentServices().api_base_url + file; }

// Keeps the fields in the order given and copies the values, so the caller's strings may go away
// once the form is built.
WebForm Form(std::initializer_list<std::pair<const char*, std::string>> fields) {
    WebForm form;
    for (const auto& [name, value] : fields) form.emplace_back(std::string(name), value);
    return form;
}

// One request on the envelope; `use` gets the answer (null when the request ended early). The forms
// are built by the plain functions below, outside any coroutine frame.
engine::Routine Exchange(std::string url, WebForm form, bool is_get, bool test_status_code,
                         std::function<void(const BackendAnswer*)> use, RequestEnd* ended = nullptr, long also_read_code = 0) {
    // Lives in this routine's frame, so the pointer handed to `use` is good only during that call;
    // a reader copies what it wants to keep.
    std::optional<BackendAnswer> answer;
    co_await SendBackendRequest(std::move(url), std::move(form), answer, is_get, test_status_code, also_read_code, ended);
    // Runs without an answer too, which is how the list readers get to drop old entries after a
    // failed request. An empty function is skipped because calling one throws
    // std::bad_function_call.
    if (use) use(answer ? &*answer : nullptr);
}

// The backend refuses a player outside the match with 403 and the usual keys.
constexpr long kNotAPlayerOfTheMatch = 403;

// A join-league or winner report: the answer's verdict goes to `taken`, when given, and with the
// answer to `use`.
engine::Routine StageRequest(std::string url, WebForm form, StageAnswer* taken,
                             std::function<void(const BackendAnswer&, bool refused)> use = {}) {
    // 403 goes along as the extra code to read, so that a refusal still reaches the lambda with
    // its message and reason. No RequestEnd is passed on: a request that failed shows only in
    // `taken` keeping the values it had.
    return Exchange(
        std::move(url), std::move(form), false, true,
        [taken, use = std::move(use)](const BackendAnswer* answer) {
            // A freshly made StageAnswer therefore stays not refused, with both texts empty, when
            // nothing came back.
            if (!answer) return;
            // Only what the backend says is a refusal is taken as one.
            const bool refused = answer->code() == kNotAPlayerOfTheMatch || answer->Text({"status"}) == "0";
            // A status of "0" gives refused = true whatever the code, and a 403 does so whatever
            // the status says. The whole struct is replaced, so no text of an earlier report is
            // left in it.
            if (taken) *taken = {refused, answer->Text({"message"}), answer->Text({"reason"})};
            if (use) use(*answer, refused);
        },
        nullptr, kNotAPlayerOfTheMatch);
}

// The elements of "data"; none when it is missing or not a list.
template <class Read> void EachElement(const BackendAnswer* answer, Read read) {
    // A request that ended early counts as a list without elements, which spares the readers a
    // null check of their own.
    if (!answer) return;
    const auto& json = answer->json();
    // The checks come before the lookup because `json` is const: indexing cannot add a missing
    // key, so it may only be done once the key is known to exist.
    if (!json.is_object() || !json.contains("data") || !json["data"].is_array()) return;
    for (const auto& element : json["data"]) read(BackendAnswer(element));
}

// The first of `keys` the element has, as text.
std::string FirstOf(const BackendAnswer& element, std::initializer_list<const char*> keys) {
    // Presence decides, not content: if an element has both "tournament_status" and "status", the
    // first is taken even when its text is empty.
    for (const char* key : keys) {
        if (element.json().is_object() && element.json().contains(key)) return element.Text({key});
    }
    return {};
}

// Semifinal and final differ only in the script and in the key that carries the match's row id.
// `match_key` is captured as a bare pointer, so pass a string literal or something else that
// outlives the routine.
engine::Routine StagePlayers(const char* file, const char* match_key, const std::string& tournament_id,
                             std::vector<StagePlace>& places, RequestEnd* ended) {
    return Exchange(
        Url(file), Form({{"tournament_id", tournament_id}}), false, false,
        [&places, match_key](const BackendAnswer* answer) {
            // Cleared on a null answer as well, so a failed request leaves an empty list and not a
            // stale one; `ended` is what tells that from a stage without players.
            places.clear();
            EachElement(answer, [&](const BackendAnswer& element) {
                // Three cases: no "match_open" key gives an open match, "1" gives an open one, and
                // any other text, such as "0", a closed one.
                const bool says_open = element.json().is_object() && element.json().contains("match_open");
                places.push_back({element.Text({"name"}), element.Text({"id"}), element.Text({"player_id"}),
                                  element.Text({match_key}), !says_open || element.Text({"match_open"}) == "1"});
            });
        },
        ended);
}
} // namespace

// The order of the keys is a preference: "tournament_id" and "status" are looked at only when the
// key before them is missing.
JoinedTournament ReadJoinedTournament(const BackendAnswer& element) {
    return {FirstOf(element, {"tbl_tournament_id", "tournament_id"}), element.Text({"tournament_name"}),
            element.Text({"entry_fees"}), element.Text({"edition"}), FirstOf(element, {"tournament_status", "status"})};
}

FinishedTournament ReadFinishedTournament(const BackendAnswer& element) {
    return {element.Text({"tbl_tournament_id"}), element.Text({"tournament_name"}), element.Text({"edition"}),
            element.Text({"reached"}), element.Text({"champion_name"})};
}

engine::Routine RequestTournamentList(std::vector<TournamentListing>& listings) {
    return RequestTournamentList(Url("tournament_list_api.php"), listings, nullptr);
}

// Takes `url` as it is, without adding the base URL; the overload above supplies the usual address
// and gives up the `ended` report.
engine::Routine RequestTournamentList(std::string url, std::vector<TournamentListing>& listings, RequestEnd* ended) {
    return Exchange(
        std::move(url), {}, true, true,
        [&listings](const BackendAnswer* answer) {
            listings.clear();
            EachElement(answer, [&](const BackendAnswer& element) {
                const auto& json = element.json();
                // Only the JSON text "2" marks a tournament as full. The number 2, another text or
                // a missing key leaves `full` false.
                const bool full = json.contains("tournament_status") && json["tournament_status"].is_string() &&
                                  json["tournament_status"].get<std::string>() == "2";
                listings.push_back({element.Text({"tbl_tournament_id"}), element.Text({"tournament_name"}),
                                    element.Text({"entry_fees"}), element.Text({"start_date"}), full});
            });
        },
        ended);
}

engine::Routine RequestJoinTournament(std::string tournament_id, std::string user_id, std::string name, std::string* message,
                                      RequestEnd* ended) {
    return Exchange(
        Url("joined_tournament_api.php"), Form({{"tournament_id", tournament_id}, {"user_id", user_id}, {"name", name}}), false,
        true,
        [message](const BackendAnswer* answer) {
            // `message` is not touched when no answer came, so a text the caller put there
            // beforehand survives.
            if (!answer) return;
            Debug::Log("status" + answer->Text({"message"}));
            if (message) *message = answer->Text({"message"});
        },
        ended);
}

// Counts the elements without reading them. With no `ended` to fill, a count of 0 stands both for
// no contests and for a request that failed.
engine::Routine RequestMyContests(std::string user_id, int& count) {
    Debug::Log("Exexute  API of GetListMyContestAPI");
    return Exchange(Url("joined_tournament_list_api.php"), Form({{"user_id", user_id}}), false, true,
                    [&count](const BackendAnswer* answer) {
                        count = 0;
                        EachElement(answer, [&](const BackendAnswer&) { ++count; });
                    });
}

engine::Routine RequestMyContests(std::string user_id, std::vector<JoinedTournament>& joined, RequestEnd* ended) {
    Debug::Log("Exexute  API of GetListMyContestAPI");
    return Exchange(
        Url("joined_tournament_list_api.php"), Form({{"user_id", user_id}}), false, true,
        [&joined](const BackendAnswer* answer) {
            joined.clear();
            EachElement(answer, [&](const BackendAnswer& element) { joined.push_back(ReadJoinedTournament(element)); });
        },
        ended);
}

engine::Routine RequestTournamentHistory(std::string user_id, std::vector<FinishedTournament>& finished, RequestEnd* ended) {
    return Exchange(
        Url(kTournamentHistoryScript), Form({{"user_id", user_id}}), false, true,
        [&finished](const BackendAnswer* answer) {
            finished.clear();
            EachElement(answer, [&](const BackendAnswer& element) { finished.push_back(ReadFinishedTournament(element)); });
        },
        ended);
}

engine::Routine RequestLeaguePlayers(std::string tournament_id, std::vector<LeaguePlace>& places) {
    return Exchange(
        Url("joined_tournament_user_list_api.php"), Form({{"tournament_id", tournament_id}}), false, false,
        [&places](const BackendAnswer* answer) {
            places.clear();
            // Runs index for index with `places`. Whether an element spoke about its match has to
            // be remembered, because the default depends on the total, which is known only after
            // the last element.
            std::vector<bool> said;
            EachElement(answer, [&](const BackendAnswer& element) {
                const bool says = element.json().is_object() && element.json().contains("match_open");
                said.push_back(says);
                places.push_back({element.Text({"name"}), element.Text({"user_id"}), element.Text({"match_open"}) == "1"});
            });
            // Fills in the silent places only: eight entries without the key all become open, five
            // stay closed, and an entry that said "0" stays closed even in a list of eight.
            for (std::size_t i = 0; i < places.size(); ++i) {
                if (!said[i]) places[i].match_open = places.size() >= kLeaguePlaces;
            }
        });
}

engine::Routine RequestJoinLeague(std::string league_name, std::string tournament_id, std::string player1_id,
                                  std::string player2_id, StageAnswer* taken) {
    // A refused join leaves no row id behind, so no report names a match this device may not play.
    return StageRequest(Url("joined_league_api.php"),
                        Form({{"league_name", league_name},
                              {"tournament_id", tournament_id},
                              {"player1_id", player1_id},
                              {"player2_id", player2_id}}),
                        taken, [](const BackendAnswer& answer, bool refused) {
                            StaticString::JoinleaguetableID = refused ? std::string() : answer.Text({"tbl_league_id"});
                            Debug::Log("StaticString.JoinleaguetableID " + StaticString::JoinleaguetableID);
                        });
}

// The double i in the key belongs to the name the backend is spoken to with; ReportSemifinalWinner
// sends the same spelling, so the two have to stay alike.
engine::Routine RequestSemifinalPlayers(std::string tournament_id, std::vector<StagePlace>& places, RequestEnd* ended) {
    return StagePlayers("semi_final_player_list_api.php", "tbl_semii_final_match_id", tournament_id, places, ended);
}

engine::Routine RequestFinalPlayers(std::string tournament_id, std::vector<StagePlace>& places, RequestEnd* ended) {
    return StagePlayers("final_player_list_api.php", "tbl_final_match_id", tournament_id, places, ended);
}

engine::Routine ReportLeagueWinner(std::string tbl_league_id, std::string winner_id, std::string tournament_id,
                                   StageAnswer* taken) {
    return StageRequest(Url("update_league_winner_in_semifinal_match_api.php"),
                        Form({{"tbl_league_id", tbl_league_id}, {"winner_id", winner_id}, {"tournament_id", tournament_id}}),
                        taken);
}

// Here the tournament id comes first, while in the league and final reports it comes last. All
// three parameters are strings, so the compiler does not notice swapped arguments.
engine::Routine ReportSemifinalWinner(std::string tournament_id, std::string semifinal_match_id, std::string winner_id,
                                      StageAnswer* taken) {
    return StageRequest(
        Url("update_semi_final_winner_in_final_match_api.php"),
        Form({{"tournament_id", tournament_id}, {"tbl_semii_final_match_id", semifinal_match_id}, {"winner_id", winner_id}}),
        taken);
}

engine::Routine ReportFinalWinner(std::string final_match_id, std::string winner_id, std::string tournament_id,
                                  StageAnswer* taken) {
    return StageRequest(
        Url("update_winner_in_final_match_api.php"),
        Form({{"tbl_final_match_id", final_match_id}, {"winner_id", winner_id}, {"tournament_id", tournament_id}}), taken);
}

} // namespace wickspin::game
