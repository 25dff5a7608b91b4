#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/store/change_notices.h"
#include "server/store/store_ids.h"

namespace wickspin::store {

// An edition takes entries while open, is played once its places are closed (the eighth entry or the
// operator), and ends complete (the final has its result) or void (annulled by the operator).
enum class EditionState { open, playing, complete, voided };

enum class Stage { league, semifinal, final };

// One match of an edition's bracket: league slots 0-3, semifinal slots 0-1, final slot 0.
struct MatchSlot {
    Stage stage = Stage::league;
    int slot = 0;
    friend bool operator==(const MatchSlot&, const MatchSlot&) = default;
};

// How the players of a match said they play it: nothing yet, the two players against each other,
// or one of them against the computer because the opponent never came.
enum class PlayedAs { unclaimed, players, computer };

// Who settled a match: a player's report, the schedule (no player could come to it), or the operator.
enum class DecidedBy { report, schedule, operator_decision };

struct EditionMatch {
    std::int64_t id = 0;
    MatchSlot slot;
    std::array<std::optional<AccountId>, 2> sides; // the player on each side; none when no player is (yet) there
    PlayedAs played_as = PlayedAs::unclaimed;
    std::optional<AccountId> computer_opponent_of; // the player who plays the computer
    bool decided = false;
    std::optional<AccountId> winner; // computer_account_id when the computer won
    std::optional<DecidedBy> decided_by;
    std::optional<AccountId> reported_by;
    std::optional<TimeMs> decided_at_ms;
};

struct TournamentSummary {
    std::int64_t id = 0;
    std::string name;
    std::int64_t entry_fees = 0;
    std::string start_date;
    int entries = 0;
    int capacity = 0;
    int edition = 0;
    EditionState state = EditionState::open;
};

struct Entry {
    AccountId account_id = 0;
    std::string name;
    int place = 0;
    std::int64_t entry_id = 0;
    // The league is drawn (all places taken, or the entries closed): this place's match can be played.
    bool match_open = false;
};

// A player placed in a semifinal or the final; `place` orders the list, `match_id` is the stage's match.
struct StagePlayer {
    std::int64_t id = 0; // the player's entry in the edition; 0 for an empty place
    AccountId account_id = 0;
    std::string name;
    int place = 0;
    std::int64_t match_id = 0;
    std::optional<AccountId> match_winner;
    // Every match feeding this one has its result: the opponent is known (a player, or the computer).
    bool match_open = false;
};

// How far a player went in one edition.
struct Standing {
    int place = 0;
    Stage furthest = Stage::league; // the last stage the player was placed in
    bool out = false;               // lost a match (or the edition ended without them winning it)
    bool champion = false;
};

struct JoinedEdition {
    TournamentSummary edition;
    Standing standing;
};

struct FinishedEdition {
    TournamentSummary edition;
    Standing standing;
    TimeMs finished_at_ms = 0;
    std::optional<AccountId> champion_id;
    std::string champion_name;
};

struct RefusedReport {
    std::int64_t id = 0;
    Stage stage = Stage::league;
    std::string match_ref;
    std::optional<std::int64_t> match_id;
    AccountId reporter = 0;
    std::string winner_ref;
    std::string reason;
    TimeMs received_at_ms = 0;
};

// Everything the operator sees of one edition.
struct EditionView {
    TournamentSummary edition;
    std::vector<Entry> entries;
    std::vector<EditionMatch> matches; // league, semifinals, final, in slot order
    std::optional<AccountId> champion_id;
    TimeMs created_at_ms = 0;
    std::optional<TimeMs> closed_at_ms;
    std::optional<TimeMs> finished_at_ms;
    std::vector<RefusedReport> refused_reports;
};

enum class JoinOutcome { joined, already_joined, full, in_unfinished_edition, no_such_tournament };

// The answer to a join-league claim, a winner report or an operator's decision.
enum class PlayOutcome {
    accepted,
    no_such_tournament,
    not_entrant,             // the player is in no unfinished edition of this tournament
    no_such_match,           // the id names no match of this tournament at this stage
    edition_over,            // the edition is complete or void
    stage_not_open,          // its places are still taking entries, or an earlier match has no result yet
    already_decided,         // the match has its one result
    reporter_not_in_match,   // the reporter is not a player of the match
    not_scheduled,           // the two players named are not the two sides of this match
    opponent_came,           // the computer was named after both players had joined the match
    played_against_computer, // the other side already plays this match against the computer
    winner_not_in_match,     // the winner is neither side of the match
    computer_not_in_match,   // "1" for a match between two players
};

struct MatchJoin {
    PlayOutcome outcome = PlayOutcome::accepted;
    std::int64_t match_id = 0;
};

// A winner report as it came; the ids are the parsed values of the texts, when they parse.
struct WinnerReport {
    Stage stage = Stage::league;
    std::optional<std::int64_t> tournament_id;
    std::string match_ref;
    std::optional<std::int64_t> match_id;
    std::string winner_ref;
    std::optional<AccountId> winner;
    AccountId reporter = 0;
    TimeMs now = 0;
};

struct EditionChange {
    bool done = false;
    std::string refusal; // why not, for the operator
    int edition = 0;
};

struct EditionOpening {
    std::optional<int> edition; // nullopt: unknown tournament
    std::optional<int> closed;  // the edition that was taking entries and now plays
    std::optional<int> voided;  // the edition that was taking entries with nobody in it
};

// The tournaments' part of the store. A player "sees" the unfinished edition they are in, or else the
// newest edition: the lists that take a `viewer` resolve to that edition.
class TournamentStore {
public:
    TournamentStore() = default;
    TournamentStore(const TournamentStore&) = delete;
    TournamentStore& operator=(const TournamentStore&) = delete;
    virtual ~TournamentStore() = default;

    // Ids 1 and 2 are the two tournaments the game knows; each has an edition to join afterwards.
    // `start_date` is given to every edition opened without one.
    virtual void ensure_tournaments(const std::string& start_date, TimeMs now) = 0;
    virtual std::vector<TournamentSummary> list_tournaments() = 0;
    // A mark that changes whenever a tournament changes (every change takes the tournament's row
    // lock, which counts its revision), so a node can tell that a list it keeps is stale.
    virtual std::string tournaments_revision() = 0;
    // Notices of every change of the tournaments by any process on this database, on a thread of
    // their own, while the returned object lives; nullptr where the engine has none (SQLite).
    virtual std::unique_ptr<ChangeNotices> listen_for_tournament_changes(ChangeCallback changed) = 0;
    virtual JoinOutcome join_tournament(std::int64_t tournament_id, AccountId account, TimeMs now) = 0;
    virtual std::vector<JoinedEdition> joined_tournaments(AccountId account) = 0;
    virtual std::vector<FinishedEdition> tournament_history(AccountId account) = 0;

    virtual std::vector<Entry> entries(std::int64_t tournament_id, std::optional<AccountId> viewer) = 0;
    virtual std::vector<StagePlayer> semifinalists(std::int64_t tournament_id, std::optional<AccountId> viewer) = 0;
    virtual std::vector<StagePlayer> finalists(std::int64_t tournament_id, std::optional<AccountId> viewer) = 0;

    // `caller` claims the match `slot` of their edition for player1 against player2 (either may be the computer).
    virtual MatchJoin join_match(std::int64_t tournament_id, MatchSlot slot, AccountId player1, AccountId player2,
                                 AccountId caller) = 0;
    // Records the report's winner, or keeps the report among the refused ones.
    virtual PlayOutcome report_winner(const WinnerReport& report) = 0;

    // Operator work.
    // The edition numbered `edition`; without one, the newest edition anyone joined (else the newest).
    virtual std::optional<EditionView> edition_view(std::int64_t tournament_id, std::optional<int> edition) = 0;
    // Opens a fresh edition; one still taking entries is first closed (or voided when nobody joined it).
    virtual EditionOpening open_edition(std::int64_t tournament_id, const std::string& start_date, TimeMs now) = 0;
    // Ends the entries of the edition taking them: its players play with the places filled so far.
    virtual EditionChange close_edition(std::int64_t tournament_id, TimeMs now) = 0;
    // Annuls an unfinished edition: its results no longer count and its players may join the next.
    virtual EditionChange void_edition(std::int64_t tournament_id, int edition, TimeMs now) = 0;
    // Settles a match that has no result, as a report would.
    virtual PlayOutcome decide_match(std::int64_t match_id, AccountId winner, TimeMs now) = 0;
};

} // namespace wickspin::store
