// The tournaments' part of SqlStore: editions, entries and each edition's bracket. Every call that
// changes a tournament first takes that tournament's row lock, so an edition's changes (a join that
// fills it, a result and what it sets off) never interleave, on SQLite and PostgreSQL alike.
#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "server/common/utf8.h"
#include "server/store/edition_bracket.h"
#include "server/store/sql_store.h"
#include "server/store/tournament_text.h"

namespace wickspin::store {

namespace {

// The two tournaments the game knows by name and id; the league has eight places.
struct KnownTournament {
    // The id is written into the row as it stands here, not handed out by the database, so every
    // store has these tournaments under the same ids.
    std::int64_t id;
    const char* name;
    std::int64_t entry_fees;
};
constexpr std::array known_tournaments{KnownTournament{1, "Asia Cup", 100}, KnownTournament{2, "Champion League", 200}};
// Each league match seats two players, hence the doubling. The value is stored as the capacity of
// the known tournaments and is also a hard cap in join_tournament, whatever capacity a row holds.
constexpr int league_places = 2 * EditionBracket::league_slots;

// A row that already exists is left as it is, so changing a name or fee in known_tournaments does
// not reach a database that already has that tournament.
constexpr SqlStatement insert_tournament{
    "insert_tournament",
    "INSERT INTO tournaments (id, name, entry_fees, capacity) VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING"};
constexpr SqlStatement set_default_start_date{"set_default_start_date",
                                              "UPDATE tournaments SET default_start_date = $2 WHERE id = $1"};
constexpr SqlStatement tournament_revisions{"tournament_revisions",
                                            "SELECT COUNT(*), COALESCE(SUM(revision), 0) FROM tournaments"};
// An UPDATE takes the row lock on PostgreSQL until the transaction ends, and needs no SELECT ...
// FOR UPDATE, which SQLite lacks. The raised revision is also what tournaments_revision reports.
// An unknown id updates nothing and gives no row.
constexpr SqlStatement lock_tournament{
    "lock_tournament", "UPDATE tournaments SET revision = revision + 1 WHERE id = $1 RETURNING capacity, default_start_date"};

constexpr SqlStatement newest_edition{
    "newest_edition", "SELECT id, number, state, start_date FROM editions WHERE tournament_id = $1 ORDER BY number DESC LIMIT 1"};
// The newest edition anyone joined: the one an operator means by default once a finished edition
// has opened an empty successor.
constexpr SqlStatement newest_joined_edition{
    "newest_joined_edition", "SELECT e.id, e.number, e.state, e.start_date FROM editions e WHERE e.tournament_id = $1 AND "
                             "EXISTS (SELECT 1 FROM entries n WHERE n.edition_id = e.id) ORDER BY e.number DESC LIMIT 1"};
constexpr SqlStatement edition_numbered{
    "edition_numbered", "SELECT id, number, state, start_date FROM editions WHERE tournament_id = $1 AND number = $2"};
constexpr SqlStatement edition_by_id{"edition_by_id", "SELECT id, number, state, start_date FROM editions WHERE id = $1"};
// Only open and playing editions count, so a player whose edition is complete or voided is free to
// join again. Should a player be in several unfinished ones, the highest number wins.
constexpr SqlStatement unfinished_edition_of{
    "unfinished_edition_of", "SELECT e.id, e.number, e.state, e.start_date FROM entries n JOIN editions e ON e.id = n.edition_id "
                             "WHERE e.tournament_id = $1 AND n.account_id = $2 AND e.state IN ('open', 'playing') "
                             "ORDER BY e.number DESC LIMIT 1"};
constexpr SqlStatement insert_edition{"insert_edition",
                                      "INSERT INTO editions (tournament_id, number, start_date, created_at_ms, state) "
                                      "VALUES ($1, $2, $3, $4, 'open') RETURNING id"};
constexpr SqlStatement start_edition_play{"start_edition_play",
                                          "UPDATE editions SET state = 'playing', closed_at_ms = $2 WHERE id = $1"};
// Serves both endings: a complete edition passes its champion, a voided one passes null. Either
// way finished_at_ms is set, which tournament_history reads for both.
constexpr SqlStatement finish_edition{"finish_edition",
                                      "UPDATE editions SET state = $2, champion_id = $3, finished_at_ms = $4 WHERE id = $1"};
// The entries are counted in a subquery, so the result stays one row per edition and an edition
// without entries gives 0. edition_view reads the columns by position; keep both in step.
constexpr SqlStatement edition_details{
    "edition_details",
    "SELECT e.champion_id, e.created_at_ms, e.closed_at_ms, e.finished_at_ms, t.name, t.entry_fees, t.capacity, "
    "(SELECT COUNT(*) FROM entries n WHERE n.edition_id = e.id) FROM editions e "
    "JOIN tournaments t ON t.id = e.tournament_id WHERE e.id = $1"};

// The newest edition of each tournament with its entry count, in id order (the order the game lists them).
constexpr SqlStatement newest_editions{
    "newest_editions",
    "SELECT t.id, t.name, t.entry_fees, e.start_date, (SELECT COUNT(*) FROM entries n WHERE n.edition_id = e.id), "
    "t.capacity, e.number, e.state FROM tournaments t JOIN editions e ON e.tournament_id = t.id "
    "WHERE e.number = (SELECT MAX(x.number) FROM editions x WHERE x.tournament_id = t.id) ORDER BY t.id"};
// The editions a player is in, in two given states, newest first.
constexpr SqlStatement editions_of_player{
    "editions_of_player",
    "SELECT t.id, t.name, t.entry_fees, e.start_date, (SELECT COUNT(*) FROM entries n WHERE n.edition_id = e.id), "
    "t.capacity, e.number, e.state, e.id, mine.place, e.finished_at_ms, e.champion_id, champion.name "
    "FROM entries mine JOIN editions e ON e.id = mine.edition_id JOIN tournaments t ON t.id = e.tournament_id "
    "LEFT JOIN accounts champion ON champion.id = e.champion_id "
    "WHERE mine.account_id = $1 AND e.state IN ($2, $3) ORDER BY e.id DESC"};

constexpr SqlStatement entry_count{"entry_count", "SELECT COUNT(*) FROM entries WHERE edition_id = $1"};
// A conflict gives an empty result instead of an error. That matters on PostgreSQL, where a failed
// statement would make the rest of the transaction unusable.
constexpr SqlStatement insert_entry{"insert_entry",
                                    "INSERT INTO entries (edition_id, account_id, place, joined_at_ms) VALUES ($1, $2, $3, $4) "
                                    "ON CONFLICT DO NOTHING RETURNING id"};
constexpr SqlStatement entries_of_edition{"entries_of_edition",
                                          "SELECT n.account_id, a.name, n.place, n.id FROM entries n "
                                          "JOIN accounts a ON a.id = n.account_id WHERE n.edition_id = $1 ORDER BY n.place"};

// Only the position in the bracket is given; sides, claim and result are filled in later through
// update_match.
constexpr SqlStatement insert_match{"insert_match", "INSERT INTO edition_matches (edition_id, stage, slot) VALUES ($1, $2, $3)"};
constexpr SqlStatement matches_of_edition{
    "matches_of_edition",
    "SELECT id, stage, slot, player1_id, player2_id, played_as, computer_opponent_of, winner_id, decided, decided_by, "
    "reported_by, decided_at_ms FROM edition_matches WHERE edition_id = $1"};
// The matches of every edition a player is in, with the edition first.
constexpr SqlStatement matches_of_player_editions{
    "matches_of_player_editions",
    "SELECT m.edition_id, m.id, m.stage, m.slot, m.player1_id, m.player2_id, m.played_as, m.computer_opponent_of, "
    "m.winner_id, m.decided, m.decided_by, m.reported_by, m.decided_at_ms FROM edition_matches m "
    "JOIN entries mine ON mine.edition_id = m.edition_id WHERE mine.account_id = $1"};
// Writes everything about a match that can change, nulls included, so a cleared value is cleared
// in the row too. Edition, stage and slot are fixed once the match is inserted.
constexpr SqlStatement update_match{
    "update_match", "UPDATE edition_matches SET player1_id = $2, player2_id = $3, played_as = $4, computer_opponent_of = $5, "
                    "winner_id = $6, decided = $7, decided_by = $8, reported_by = $9, decided_at_ms = $10 WHERE id = $1"};
constexpr SqlStatement match_edition{"match_edition", "SELECT m.edition_id, e.tournament_id, m.stage FROM edition_matches m "
                                                      "JOIN editions e ON e.id = m.edition_id WHERE m.id = $1"};

// Tournament, edition and match may each be null: a report can be refused before it has been
// traced to any of them.
constexpr SqlStatement insert_refused_report{
    "insert_refused_report",
    "INSERT INTO refused_reports (tournament_id, edition_id, match_id, stage, match_ref, reporter_id, winner_ref, "
    "reason, received_at_ms) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"};
// Reports that were refused before their edition was known have a null edition_id and so do not
// appear here.
constexpr SqlStatement refused_reports_of_edition{
    "refused_reports_of_edition",
    "SELECT id, stage, match_ref, match_id, reporter_id, winner_ref, reason, received_at_ms FROM refused_reports "
    "WHERE edition_id = $1 ORDER BY id"};

// What a kept report may hold of the texts it came with.
constexpr std::size_t kept_ref_length = 64;

// The part of an edition that the steps below pass around. Five statements select id, number,
// state and start_date in just this order so that edition_from can read them all.
struct EditionRow {
    std::int64_t id = 0;
    int number = 0;
    EditionState state = EditionState::open;
    std::string start_date;
};

// What lock_tournament gives back. Functions that ask for one of these rely on the caller having
// taken the lock in the same transaction.
struct TournamentLock {
    int capacity = 0;
    // May be empty, in which case open_next_edition carries over the previous edition's date.
    std::string default_start_date;
};

SqlValue sql_text(std::string_view text) { return std::string(text); }
// An absent value becomes null, never 0, so an empty side or a missing winner cannot be taken for
// an account id. optional_int is the way back.
SqlValue sql_optional(std::optional<std::int64_t> value) { return value ? sql_int(*value) : SqlValue{}; }
std::optional<std::int64_t> optional_int(const SqlValue& value) {
    if (!value) return std::nullopt;
    return as_int(value);
}

// Text that names no known state reads as open.
EditionState state_of(const SqlValue& value) { return edition_state_from(as_text(value)).value_or(EditionState::open); }

// Reads the first row only; its statements give at most the one that matters. No rows becomes
// nullopt, which callers turn into their own answer for a missing edition.
std::optional<EditionRow> edition_from(const std::vector<SqlRow>& rows) {
    if (rows.empty()) return std::nullopt;
    const auto& row = rows.front();
    return EditionRow{as_int(row[0]), static_cast<int>(as_int(row[1])), state_of(row[2]), as_text(row[3])};
}

// Must come before the reads a change depends on: what is read before the lock may be outdated by
// the time it is granted. An empty result means there is no such tournament.
std::optional<TournamentLock> lock(SqlConnection& db, std::int64_t tournament_id) {
    const auto rows = db.run(lock_tournament, {sql_int(tournament_id)});
    if (rows.empty()) return std::nullopt;
    return TournamentLock{static_cast<int>(as_int(rows.front()[0])), as_text(rows.front()[1])};
}

std::optional<EditionRow> newest(SqlConnection& db, std::int64_t tournament_id) {
    return edition_from(db.run(newest_edition, {sql_int(tournament_id)}));
}

std::optional<EditionRow> unfinished_of(SqlConnection& db, std::int64_t tournament_id, AccountId account) {
    return edition_from(db.run(unfinished_edition_of, {sql_int(tournament_id), sql_int(account)}));
}

// The edition a player sees: the unfinished one they are in, or else the newest.
std::optional<EditionRow> seen_by(SqlConnection& db, std::int64_t tournament_id, std::optional<AccountId> viewer) {
    if (viewer) {
        if (auto mine = unfinished_of(db, tournament_id, *viewer)) return mine;
    }
    return newest(db, tournament_id);
}

// `row` from its first column on: id, stage, slot, the two sides, played_as, computer_opponent_of,
// winner, decided, decided_by, reported_by, decided_at_ms.
EditionMatch match_from(const SqlRow& row, std::size_t first) {
    // Shifts every column by `first`. With first = 1, as for matches_of_player_editions, at(0) is
    // row[1], because row[0] holds the edition id.
    const auto at = [&](std::size_t column) -> const SqlValue& { return row[first + column]; };
    EditionMatch match;
    match.id = as_int(at(0));
    match.slot = {stage_from(as_text(at(1))).value_or(Stage::league), static_cast<int>(as_int(at(2)))};
    match.sides = {optional_int(at(3)), optional_int(at(4))};
    // save stores an unclaimed match as null rather than as text, and anything that names no known
    // kind reads as unclaimed here.
    match.played_as = played_as_from(as_text(at(5))).value_or(PlayedAs::unclaimed);
    match.computer_opponent_of = optional_int(at(6));
    match.winner = optional_int(at(7));
    match.decided = as_int(at(8)) != 0;
    if (at(9)) match.decided_by = decided_by_from(*at(9));
    match.reported_by = optional_int(at(10));
    match.decided_at_ms = optional_int(at(11));
    return match;
}

// Builds the bracket in memory from the stored matches. Changes to it reach the database only
// through save, and a second load before that would not see them.
EditionBracket load_bracket(SqlConnection& db, const EditionRow& edition) {
    std::vector<EditionMatch> matches;
    for (const auto& row : db.run(matches_of_edition, {sql_int(edition.id)})) matches.push_back(match_from(row, 0));
    // The bracket learns just one thing about the edition's state: whether it is playing. Open,
    // complete and voided look the same to it, which is why report_winner passes a complete
    // edition as playing.
    return EditionBracket(std::move(matches), edition.state == EditionState::playing);
}

// Writes back only the matches the bracket lists as changed. Call it after the last change to the
// bracket and before anything that loads the bracket again.
void save(SqlConnection& db, const EditionBracket& bracket) {
    for (const auto* match : bracket.changed()) {
        const SqlValue played_as = match->played_as == PlayedAs::unclaimed ? SqlValue{} : sql_text(to_text(match->played_as));
        const SqlValue decided_by = match->decided_by ? sql_text(to_text(*match->decided_by)) : SqlValue{};
        db.run(update_match,
               {sql_int(match->id), sql_optional(match->sides[0]), sql_optional(match->sides[1]), played_as,
                sql_optional(match->computer_opponent_of), sql_optional(match->winner), sql_int(match->decided ? 1 : 0),
                decided_by, sql_optional(match->reported_by), sql_optional(match->decided_at_ms)});
    }
}

// A new edition comes with its seven matches, so every result has a row to go to.
int create_edition(SqlConnection& db, std::int64_t tournament_id, int number, const std::string& start_date, TimeMs now) {
    // The new id stays an SqlValue because it goes straight back in as a parameter of each match
    // insert below.
    const auto edition = db.run(insert_edition, {sql_int(tournament_id), sql_int(number), start_date, sql_int(now)}).front()[0];
    for (const auto slot : EditionBracket::all_slots()) {
        db.run(insert_match, {edition, sql_text(to_text(slot.stage)), sql_int(slot.slot)});
    }
    // The result is the edition's number within its tournament, not its row id.
    return number;
}

int open_next_edition(SqlConnection& db, std::int64_t tournament_id, const TournamentLock& locked, const EditionRow& previous,
                      TimeMs now) {
    // The tournament's default date wins and the previous edition's date is the fallback. If
    // edition 4 ended with no default set, edition 5 gets the date of edition 4.
    const auto& start_date = locked.default_start_date.empty() ? previous.start_date : locked.default_start_date;
    return create_edition(db, tournament_id, previous.number + 1, start_date, now);
}

// Once the final has its result the edition is complete; a fresh one opens when it was the newest.
void finish_if_complete(SqlConnection& db, std::int64_t tournament_id, const TournamentLock& locked, const EditionRow& edition,
                        const EditionBracket& bracket, TimeMs now) {
    // Lets callers run this after any recorded result without testing for the final themselves.
    if (!bracket.complete()) return;
    db.run(finish_edition,
           {sql_int(edition.id), sql_text(to_text(EditionState::complete)), sql_optional(bracket.champion()), sql_int(now)});
    // An operator can open a new edition while an older one is still being played. If edition 3
    // finishes while 4 exists, 4 is the newest and nothing is opened; if 3 is itself the newest,
    // edition 4 is opened here.
    const auto latest = newest(db, tournament_id);
    if (latest && latest->id == edition.id) open_next_edition(db, tournament_id, locked, edition, now);
}

// The edition's places are closed: its matches can be played from now on.
void start_play(SqlConnection& db, std::int64_t tournament_id, const TournamentLock& locked, EditionRow edition, TimeMs now) {
    db.run(start_edition_play, {sql_int(edition.id), sql_int(now)});
    // `edition` still says open at this point, so the bracket is loaded as not yet playing and
    // start() makes the change. Entries must already be saved as seats, since the bracket is read
    // afresh from the database.
    auto bracket = load_bracket(db, edition);
    bracket.start(now);
    save(db, bracket);
    // `edition` is this function's own copy; the caller's row still says open after the call.
    edition.state = EditionState::playing;
    // If the bracket is already complete once started, the edition is finished here and now
    // instead of waiting for a report that would not come.
    finish_if_complete(db, tournament_id, locked, edition, bracket, now);
}

std::vector<Entry> entries_in(SqlConnection& db, std::int64_t edition_id) {
    std::vector<Entry> list;
    for (const auto& row : db.run(entries_of_edition, {sql_int(edition_id)})) {
        list.push_back({as_int(row[0]), as_text(row[1]), static_cast<int>(as_int(row[2])), as_int(row[3])});
    }
    return list;
}

// Reads the eight leading columns that newest_editions and editions_of_player have in common.
// Columns from 8 on belong to editions_of_player alone and are read by its callers.
TournamentSummary summary_from(const SqlRow& row) {
    return {as_int(row[0]),
            as_text(row[1]),
            as_int(row[2]),
            as_text(row[3]),
            static_cast<int>(as_int(row[4])),
            static_cast<int>(as_int(row[5])),
            static_cast<int>(as_int(row[6])),
            state_of(row[7])};
}

// One stage's places, from place 0 to the highest filled one, with empty players for the gaps, so a
// list index is always a place. `matches` are the stage's matches in slot order, two places each.
std::vector<StagePlayer> stage_list(const EditionBracket& bracket, const std::vector<const EditionMatch*>& matches,
                                    const std::vector<Entry>& entries) {
    std::vector<StagePlayer> players;
    // One past the highest place with a player. With sides (none, A) and (none, none), place 1
    // sets this to 2, so the list ends up as an empty place 0 followed by A; with no players at
    // all it is empty.
    std::size_t filled = 0;
    for (const auto* match : matches) {
        for (std::size_t side = 0; side < match->sides.size(); ++side) {
            StagePlayer player;
            player.place = static_cast<int>(players.size());
            player.match_id = match->id;
            // A winner is passed on only once the match is decided.
            player.match_winner = match->decided ? match->winner : std::nullopt;
            player.match_open = bracket.is_open(*match);
            if (const auto account = match->sides[side]) {
                const auto entry =
                    std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.account_id == *account; });
                // The account id is set even when no entry matches it; entry id and name then keep
                // their defaults.
                player.account_id = *account;
                if (entry != entries.end()) {
                    player.id = entry->entry_id;
                    player.name = entry->name;
                }
                filled = players.size() + 1;
            }
            players.push_back(player);
        }
    }
    // Drops only the empty places after the last player. Gaps before that stay, so that index and
    // place remain equal.
    players.resize(filled);
    return players;
}

// The pointers lead into `bracket`, which must outlive them. Callers therefore keep the bracket in
// a local variable until stage_list is done.
std::vector<const EditionMatch*> stage_matches(const EditionBracket& bracket, Stage stage) {
    std::vector<const EditionMatch*> matches;
    for (const auto& match : bracket.matches()) {
        if (match.slot.stage == stage) matches.push_back(&match);
    }
    return matches;
}

// The editions a player is in, in one of two states, with their standing.
template <class Element, class Fill>
std::vector<Element> editions_with_standing(SqlConnection& db, AccountId account, EditionState first, EditionState second,
                                            Fill&& fill) {
    // One query fetches the matches of all the player's editions, grouped here by edition id,
    // instead of one query per edition. Those of editions in other states are simply not used.
    std::map<std::int64_t, std::vector<EditionMatch>> matches;
    for (const auto& row : db.run(matches_of_player_editions, {sql_int(account)})) {
        matches[as_int(row[0])].push_back(match_from(row, 1));
    }
    std::vector<Element> list;
    for (const auto& row : db.run(editions_of_player, {sql_int(account), sql_text(to_text(first)), sql_text(to_text(second))})) {
        const auto summary = summary_from(row);
        // The matches are moved out of the map, which works because each edition is expected once
        // in the rows. An edition without matches gets an empty bracket.
        const EditionBracket bracket(std::move(matches[as_int(row[8])]), summary.state == EditionState::playing);
        auto standing = bracket.standing_of(account, static_cast<int>(as_int(row[9])));
        // A null champion never equals an account, so an edition that is unfinished, or was
        // voided, gives false.
        standing.champion = optional_int(row[11]) == account;
        list.push_back(fill(summary, standing, row));
    }
    return list;
}

} // namespace

// Can be run again at any time. Existing tournaments keep their rows, the default date is set
// anew, and an edition is created only if there is none or the newest is complete or voided; an
// open or playing one is left alone.
void SqlStore::ensure_tournaments(const std::string& start_date, TimeMs now) {
    in_transaction(true, [&](SqlConnection& db) {
        for (const auto& known : known_tournaments) {
            db.run(insert_tournament,
                   {sql_int(known.id), std::string(known.name), sql_int(known.entry_fees), sql_int(league_places)});
            // Comes before the lock on purpose: lock returns the default date, so an edition
            // opened below already gets the new one.
            db.run(set_default_start_date, {sql_int(known.id), start_date});
            const auto locked = lock(db, known.id);
            const auto latest = newest(db, known.id);
            if (!latest) {
                create_edition(db, known.id, 1, start_date, now);
            } else if (latest->state == EditionState::complete || latest->state == EditionState::voided) {
                open_next_edition(db, known.id, *locked, *latest, now);
            }
        }
        return true;
    });
}

// Lists tournaments through their newest edition, so one that has no edition yet is missing from
// the list.
std::vector<TournamentSummary> SqlStore::list_tournaments() {
    return in_statements(false, [&](SqlConnection& db) {
        std::vector<TournamentSummary> list;
        for (const auto& row : db.run(newest_editions, {})) list.push_back(summary_from(row));
        return list;
    });
}

// A text to compare with an earlier one: two tournaments with revisions 3 and 5 give "2:8", and
// one more lock on either gives "2:9". Calls that lock and then refuse the request raise it too,
// so a new text does not prove a visible change.
std::string SqlStore::tournaments_revision() {
    return in_statements(false, [&](SqlConnection& db) {
        const auto rows = db.run(tournament_revisions, {});
        return as_text(rows.front()[0]) + ":" + as_text(rows.front()[1]);
    });
}

// This implementation sends no notices: the callback is never kept or called, and callers get
// null. Changes can still be noticed by comparing tournaments_revision.
std::unique_ptr<ChangeNotices> SqlStore::listen_for_tournament_changes(ChangeCallback /*changed*/) { return nullptr; }

JoinOutcome SqlStore::join_tournament(std::int64_t tournament_id, AccountId account, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) {
        const auto locked = lock(db, tournament_id);
        if (!locked) return JoinOutcome::no_such_tournament;
        const auto latest = newest(db, tournament_id);
        if (!latest) return JoinOutcome::no_such_tournament;
        // Asked before the state and the count, so a player in a newest edition that is full or
        // playing hears already_joined, not full. Being in edition 3 while it is played bars them
        // from an open edition 4.
        if (const auto mine = unfinished_of(db, tournament_id, account)) {
            return mine->id == latest->id ? JoinOutcome::already_joined : JoinOutcome::in_unfinished_edition;
        }
        if (latest->state != EditionState::open) return JoinOutcome::full;
        // The count doubles as the next free place: five entries hold places 0 to 4, so the next
        // player gets 5. This holds as long as entries are not removed.
        const auto taken = static_cast<int>(as_int(db.run(entry_count, {sql_int(latest->id)}).front()[0]));
        // Both limits are needed: a tournament's capacity may be below the league's places, and if
        // it were above them there would be no seat in the bracket.
        if (taken >= locked->capacity || taken >= league_places) return JoinOutcome::full;
        // The tournament's lock makes this the only join counting now; the unique place is the last guard.
        if (db.run(insert_entry, {sql_int(latest->id), sql_int(account), sql_int(taken), sql_int(now)}).empty()) {
            return JoinOutcome::full;
        }
        auto bracket = load_bracket(db, *latest);
        bracket.seat(taken, account);
        // Must come before start_play, which loads the bracket from the database and would
        // otherwise miss this last player.
        save(db, bracket);
        // The join that takes the last place starts play in the same transaction. With capacity 8,
        // the player given place 7 makes 7 + 1 >= 8 true.
        if (taken + 1 >= std::min(locked->capacity, league_places)) start_play(db, tournament_id, *locked, *latest, now);
        return JoinOutcome::joined;
    });
}

std::vector<JoinedEdition> SqlStore::joined_tournaments(AccountId account) {
    return in_statements(false, [&](SqlConnection& db) {
        auto list =
            editions_with_standing<JoinedEdition>(db, account, EditionState::open, EditionState::playing,
                                                  [](const TournamentSummary& summary, const Standing& standing, const SqlRow&) {
                                                      return JoinedEdition{summary, standing};
                                                  });
        // The query gives the newest edition first, while the game lists by tournament id;
        // edition.id is the tournament's id here. Joining allows one unfinished edition per
        // tournament, so ids should not tie.
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.edition.id < b.edition.id; });
        return list;
    });
}

std::vector<FinishedEdition> SqlStore::tournament_history(AccountId account) {
    return in_statements(false, [&](SqlConnection& db) {
        return editions_with_standing<FinishedEdition>(
            db, account, EditionState::complete, EditionState::voided,
            [](const TournamentSummary& summary, const Standing& standing, const SqlRow& row) {
                // Columns 10 to 12 are the finish time, the champion's id and the champion's name.
                // The accounts are left-joined, so voided editions, which have no champion, still
                // appear.
                return FinishedEdition{summary, standing, as_int(row[10]), optional_int(row[11]), as_text(row[12])};
            });
    });
}

std::vector<Entry> SqlStore::entries(std::int64_t tournament_id, std::optional<AccountId> viewer) {
    return in_statements(false, [&](SqlConnection& db) {
        const auto edition = seen_by(db, tournament_id, viewer);
        if (!edition) return std::vector<Entry>{};
        auto list = entries_in(db, edition->id);
        // Set alike for all entries: once the edition has left the open state, nobody else can
        // join and every entry is marked.
        for (auto& entry : list) entry.match_open = edition->state != EditionState::open;
        return list;
    });
}

std::vector<StagePlayer> SqlStore::semifinalists(std::int64_t tournament_id, std::optional<AccountId> viewer) {
    return in_statements(false, [&](SqlConnection& db) {
        const auto edition = seen_by(db, tournament_id, viewer);
        if (!edition) return std::vector<StagePlayer>{};
        const auto bracket = load_bracket(db, *edition);
        // The entries supply only ids and names; who stands in which place comes from the
        // bracket's sides.
        return stage_list(bracket, stage_matches(bracket, Stage::semifinal), entries_in(db, edition->id));
    });
}

std::vector<StagePlayer> SqlStore::finalists(std::int64_t tournament_id, std::optional<AccountId> viewer) {
    return in_statements(false, [&](SqlConnection& db) {
        const auto edition = seen_by(db, tournament_id, viewer);
        if (!edition) return std::vector<StagePlayer>{};
        const auto bracket = load_bracket(db, *edition);
        return stage_list(bracket, stage_matches(bracket, Stage::final), entries_in(db, edition->id));
    });
}

// The edition is found from the caller, not from the two players or the newest number, so a slot
// such as the first semifinal means the one in the edition the caller is still playing.
MatchJoin SqlStore::join_match(std::int64_t tournament_id, MatchSlot slot, AccountId player1, AccountId player2,
                               AccountId caller) {
    return in_transaction(true, [&](SqlConnection& db) -> MatchJoin {
        // The lock is held from before the bracket is loaded until the claim is stored, so two
        // callers claiming the same match are handled one after the other and the second sees the
        // first one's claim.
        if (!lock(db, tournament_id)) return {PlayOutcome::no_such_tournament, 0};
        const auto edition = unfinished_of(db, tournament_id, caller);
        if (!edition) return {PlayOutcome::not_entrant, 0};
        auto bracket = load_bracket(db, *edition);
        auto* match = bracket.find(slot);
        if (!match) return {PlayOutcome::no_such_match, 0};
        const auto outcome = bracket.claim(*match, player1, player2);
        // A refused claim returns without save, so whatever claim did to the bracket in memory is
        // dropped. The match id is 0 for every outcome but accepted.
        if (outcome != PlayOutcome::accepted) return {outcome, 0};
        save(db, bracket);
        return {PlayOutcome::accepted, match->id};
    });
}

// The inner function reaches the verdict and the outer part files refusals. Both run in one
// transaction, so a refusal is returned as a normal result; throwing instead would put its record
// at risk.
PlayOutcome SqlStore::report_winner(const WinnerReport& report) {
    return in_transaction(true, [&](SqlConnection& db) {
        // These two are filled in as the report is traced, so that a refusal is stored with as
        // much as was known when it was refused.
        std::optional<std::int64_t> edition_id;
        std::optional<std::int64_t> match_id;
        const auto outcome = [&] {
            if (!report.tournament_id || !report.match_id) return PlayOutcome::no_such_match;
            const auto locked = lock(db, *report.tournament_id);
            if (!locked) return PlayOutcome::no_such_match;
            const auto rows = db.run(match_edition, {sql_int(*report.match_id)});
            // Leaves edition_id empty when the match belongs to another tournament, so the refusal
            // is not listed under an edition the report did not name.
            if (rows.empty() || as_int(rows.front()[1]) != *report.tournament_id) return PlayOutcome::no_such_match;
            // Set before the stage is compared: a report with the right match but the wrong stage
            // is refused, yet still shows up under its edition.
            edition_id = as_int(rows.front()[0]);
            match_id = report.match_id;
            if (stage_from(as_text(rows.front()[2])) != report.stage) return PlayOutcome::no_such_match;
            const auto edition = *edition_from(db.run(edition_by_id, {sql_int(*edition_id)}));
            if (edition.state == EditionState::voided) return PlayOutcome::edition_over;
            // A complete edition has every result it will have; only its own players learn that it is decided.
            const bool complete = edition.state == EditionState::complete;
            // A complete edition is loaded as playing so that check_report can judge the reporter
            // as usual. Its refusals of the reporter then stand, and the answers about the
            // edition's progress are replaced below.
            auto bracket = load_bracket(
                db, {edition.id, edition.number, complete ? EditionState::playing : edition.state, edition.start_date});
            auto& match = *bracket.find_id(*report.match_id);
            // A missing winner is checked as 0. The later *report.winner relies on check_report
            // not accepting that 0, so keep the two together.
            const auto checked = bracket.check_report(match, report.reporter, report.winner.value_or(0));
            // Nothing may be recorded in a complete edition, so even an accepted check ends here:
            // already_decided if the match has its result, edition_over if not.
            if (complete && (checked == PlayOutcome::accepted || checked == PlayOutcome::stage_not_open)) {
                return match.decided ? PlayOutcome::already_decided : PlayOutcome::edition_over;
            }
            if (checked != PlayOutcome::accepted) return checked;
            bracket.record(match, *report.winner, DecidedBy::report, report.reporter, report.now);
            save(db, bracket);
            // Runs after save but works on the bracket in memory, so the result just recorded
            // counts. If it was the final's, the edition is closed and a successor may open in
            // this same transaction.
            finish_if_complete(db, *report.tournament_id, *locked, edition, bracket, report.now);
            return PlayOutcome::accepted;
        }();
        if (outcome != PlayOutcome::accepted) {
            db.run(insert_refused_report,
                   {sql_optional(report.tournament_id), sql_optional(edition_id), sql_optional(match_id),
                    sql_text(to_text(report.stage)), sql_text(server::utf8_prefix(report.match_ref, kept_ref_length)),
                    sql_int(report.reporter), sql_text(server::utf8_prefix(report.winner_ref, kept_ref_length)),
                    sql_text(to_text(outcome)), sql_int(report.now)});
        }
        return outcome;
    });
}

std::optional<EditionView> SqlStore::edition_view(std::int64_t tournament_id, std::optional<int> number) {
    return in_statements(false, [&](SqlConnection& db) -> std::optional<EditionView> {
        // A number that does not exist gives nothing; there is no fallback to another edition.
        // Only without a number does the choice move from the newest edition with entries to the
        // newest of all.
        auto edition = number ? edition_from(db.run(edition_numbered, {sql_int(tournament_id), sql_int(*number)}))
                              : edition_from(db.run(newest_joined_edition, {sql_int(tournament_id)}));
        if (!number && !edition) edition = newest(db, tournament_id);
        if (!edition) return std::nullopt;
        const auto details = db.run(edition_details, {sql_int(edition->id)}).front();
        EditionView view;
        view.edition = {tournament_id,
                        as_text(details[4]),
                        as_int(details[5]),
                        edition->start_date,
                        static_cast<int>(as_int(details[7])),
                        static_cast<int>(as_int(details[6])),
                        edition->number,
                        edition->state};
        view.champion_id = optional_int(details[0]);
        view.created_at_ms = as_int(details[1]);
        view.closed_at_ms = optional_int(details[2]);
        view.finished_at_ms = optional_int(details[3]);
        view.entries = entries_in(db, edition->id);
        view.matches = load_bracket(db, *edition).matches();
        for (const auto& row : db.run(refused_reports_of_edition, {sql_int(edition->id)})) {
            view.refused_reports.push_back({as_int(row[0]), stage_from(as_text(row[1])).value_or(Stage::league), as_text(row[2]),
                                            optional_int(row[3]), as_int(row[4]), as_text(row[5]), as_text(row[6]),
                                            as_int(row[7])});
        }
        return view;
    });
}

// Makes way for a new edition first. If edition 4 is open and empty it is voided, if it has
// entries it starts play with those it has, and if it is already playing it is left to go on; in
// each of these cases edition 5 normally follows.
EditionOpening SqlStore::open_edition(std::int64_t tournament_id, const std::string& start_date, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) {
        EditionOpening opening;
        const auto locked = lock(db, tournament_id);
        if (!locked) return opening;
        auto latest = newest(db, tournament_id);
        if (latest && latest->state == EditionState::open) {
            if (as_int(db.run(entry_count, {sql_int(latest->id)}).front()[0]) == 0) {
                db.run(finish_edition, {sql_int(latest->id), sql_text(to_text(EditionState::voided)), SqlValue{}, sql_int(now)});
                opening.voided = latest->number;
            } else {
                start_play(db, tournament_id, *locked, *latest, now);
                opening.closed = latest->number;
            }
            // Read again because start_play can finish an edition at once and open a successor.
            // Counting on from the old row would then use the same number twice.
            latest = newest(db, tournament_id);
        }
        // Uses the date the caller gave, not the tournament's default, and numbers from 1 when the
        // tournament has no edition.
        opening.edition = create_edition(db, tournament_id, latest ? latest->number + 1 : 1, start_date, now);
        return opening;
    });
}

EditionChange SqlStore::close_edition(std::int64_t tournament_id, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) -> EditionChange {
        const auto locked = lock(db, tournament_id);
        // An unknown tournament and one without editions both end up as nullopt and share the
        // answer below.
        const auto latest = locked ? newest(db, tournament_id) : std::nullopt;
        if (!latest) return {false, "no such tournament", 0};
        if (latest->state != EditionState::open) {
            return {false,
                    "edition " + std::to_string(latest->number) + " is not taking entries (" +
                        std::string(to_text(latest->state)) + ")",
                    latest->number};
        }
        // The same count that makes open_edition void an edition is a refusal here, and the empty
        // edition stays open for entries.
        if (as_int(db.run(entry_count, {sql_int(latest->id)}).front()[0]) == 0) {
            return {false, "edition " + std::to_string(latest->number) + " has no entries: nothing to play", latest->number};
        }
        start_play(db, tournament_id, *locked, *latest, now);
        // Names the edition that was closed, even if start_play has already opened the next one.
        return {true, "", latest->number};
    });
}

// Works on open and playing editions alike and on any number, not just the newest. Complete and
// already voided editions are refused, so a champion once stored is not wiped by the null written
// below.
EditionChange SqlStore::void_edition(std::int64_t tournament_id, int number, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) -> EditionChange {
        const auto locked = lock(db, tournament_id);
        if (!locked) return {false, "no such tournament", number};
        const auto edition = edition_from(db.run(edition_numbered, {sql_int(tournament_id), sql_int(number)}));
        if (!edition) return {false, "no edition " + std::to_string(number) + " of this tournament", number};
        if (edition->state == EditionState::complete) {
            return {false, "edition " + std::to_string(number) + " is complete: its results stand", number};
        }
        if (edition->state == EditionState::voided) {
            return {false, "edition " + std::to_string(number) + " is already void", number};
        }
        db.run(finish_edition, {sql_int(edition->id), sql_text(to_text(EditionState::voided)), SqlValue{}, sql_int(now)});
        const auto latest = newest(db, tournament_id);
        // Only voiding the newest edition calls for a successor. Voiding edition 3 while 4 exists
        // leaves 4 as the one to join.
        if (latest && latest->id == edition->id) open_next_edition(db, tournament_id, *locked, *edition, now);
        return {true, "", number};
    });
}

// The operator's way to settle a match. It shares record, save and finish_if_complete with
// report_winner, but goes through check_decision, and its refusals are returned without being
// filed in refused_reports.
PlayOutcome SqlStore::decide_match(std::int64_t match_id, AccountId winner, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) {
        const auto rows = db.run(match_edition, {sql_int(match_id)});
        if (rows.empty()) return PlayOutcome::no_such_match;
        const auto tournament_id = as_int(rows.front()[1]);
        // The tournament has to be looked up from the match before it can be locked. The edition's
        // state is read only after that, since a result stored while waiting for the lock may have
        // finished the edition.
        const auto locked = lock(db, tournament_id);
        const auto edition = *edition_from(db.run(edition_by_id, {rows.front()[0]}));
        if (edition.state == EditionState::complete || edition.state == EditionState::voided) {
            return PlayOutcome::edition_over;
        }
        auto bracket = load_bracket(db, edition);
        auto& match = *bracket.find_id(match_id);
        const auto checked = bracket.check_decision(match, winner);
        if (checked != PlayOutcome::accepted) return checked;
        // No reporter is stored; decided_by is what tells this result from one that a player
        // reported.
        bracket.record(match, winner, DecidedBy::operator_decision, std::nullopt, now);
        save(db, bracket);
        finish_if_complete(db, tournament_id, *locked, edition, bracket, now);
        return PlayOutcome::accepted;
    });
}

} // namespace wickspin::store
