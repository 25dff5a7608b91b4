#include "server/store/sql_store.h"

#include <algorithm>
#include <array>
#include <string>

#include "server/store/migrations.h"
#include "server/store/wallet_ledger.h"

namespace wickspin::store {

namespace {

// The two tournaments the game knows by name and id; the league has eight places.
struct KnownTournament {
    std::int64_t id;
    const char* name;
    std::int64_t entry_fees;
};
constexpr std::array known_tournaments{KnownTournament{1, "Asia Cup", 100}, KnownTournament{2, "Champion League", 200}};
constexpr int league_places = 8;
constexpr int semifinal_slots = 2;

constexpr SqlStatement select_one{"select_one", "SELECT 1"};

constexpr SqlStatement insert_account{
    "insert_account",
    "INSERT INTO accounts (name, email, email_key, password_hash, login_type, social_id, wallet_coins, disabled, "
    "created_at_ms) VALUES ($1, $2, $3, $4, $5, $6, $7, 0, $8) ON CONFLICT DO NOTHING RETURNING id"};
constexpr SqlStatement account_by_id{
    "account_by_id", "SELECT id, name, email, login_type, password_hash, social_id, wallet_coins, disabled, "
                     "created_at_ms FROM accounts WHERE id = $1"};
constexpr SqlStatement account_by_email_key{
    "account_by_email_key", "SELECT id, name, email, login_type, password_hash, social_id, wallet_coins, disabled, "
                            "created_at_ms FROM accounts WHERE email_key = $1"};
constexpr SqlStatement account_by_social_id{
    "account_by_social_id", "SELECT id, name, email, login_type, password_hash, social_id, wallet_coins, disabled, "
                            "created_at_ms FROM accounts WHERE social_id = $1"};
constexpr SqlStatement accounts_page{
    "accounts_page", "SELECT id, name, email, login_type, password_hash, social_id, wallet_coins, disabled, "
                     "created_at_ms FROM accounts ORDER BY id LIMIT $1 OFFSET $2"};
constexpr SqlStatement update_disabled{"update_disabled", "UPDATE accounts SET disabled = $2 WHERE id = $1 RETURNING id"};
constexpr SqlStatement update_password{"update_password", "UPDATE accounts SET password_hash = $2 WHERE id = $1"};

constexpr SqlStatement insert_session{
    "insert_session",
    "INSERT INTO sessions (token_hash, account_id, created_at_ms, expires_at_ms) VALUES ($1, $2, $3, $4)"};
constexpr SqlStatement session_owner{
    "session_owner", "SELECT s.account_id FROM sessions s JOIN accounts a ON a.id = s.account_id "
                     "WHERE s.token_hash = $1 AND s.expires_at_ms > $2 AND a.disabled = 0"};
constexpr SqlStatement delete_sessions{"delete_sessions", "DELETE FROM sessions WHERE account_id = $1"};

constexpr SqlStatement insert_reset{
    "insert_reset", "INSERT INTO password_resets (account_id, secret_hash, new_password_hash, created_at_ms, "
                    "expires_at_ms, used) VALUES ($1, $2, $3, $4, $5, 0)"};
constexpr SqlStatement reset_by_secret{
    "reset_by_secret",
    "SELECT id, account_id, new_password_hash, expires_at_ms FROM password_resets WHERE secret_hash = $1 AND used = 0"};
constexpr SqlStatement use_reset{"use_reset",
                                 "UPDATE password_resets SET used = 1 WHERE id = $1 AND used = 0 RETURNING id"};
constexpr SqlStatement void_resets{"void_resets",
                                   "UPDATE password_resets SET used = 1 WHERE account_id = $1 AND used = 0"};

constexpr SqlStatement insert_tournament{
    "insert_tournament",
    "INSERT INTO tournaments (id, name, entry_fees, capacity) VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING"};
constexpr SqlStatement tournament_exists{"tournament_exists", "SELECT id FROM tournaments WHERE id = $1"};
constexpr SqlStatement latest_edition{
    "latest_edition",
    "SELECT id, number, start_date FROM editions WHERE tournament_id = $1 ORDER BY number DESC LIMIT 1"};
constexpr SqlStatement insert_edition{
    "insert_edition", "INSERT INTO editions (tournament_id, number, start_date, created_at_ms) VALUES ($1, $2, $3, $4) "
                      "ON CONFLICT DO NOTHING RETURNING id"};
constexpr SqlStatement insert_semifinal_match{
    "insert_semifinal_match", "INSERT INTO semifinal_matches (edition_id, slot) VALUES ($1, $2)"};
constexpr SqlStatement insert_final_match{"insert_final_match",
                                          "INSERT INTO final_matches (edition_id) VALUES ($1)"};

// Current edition of each tournament with its entry count, in id order (the order the game lists them).
constexpr SqlStatement current_tournaments{
    "current_tournaments",
    "SELECT t.id, t.name, t.entry_fees, e.start_date, "
    "(SELECT COUNT(*) FROM entries n WHERE n.edition_id = e.id), t.capacity, e.number "
    "FROM tournaments t JOIN editions e ON e.tournament_id = t.id "
    "WHERE e.number = (SELECT MAX(x.number) FROM editions x WHERE x.tournament_id = t.id) ORDER BY t.id"};
constexpr SqlStatement current_tournaments_of{
    "current_tournaments_of",
    "SELECT t.id, t.name, t.entry_fees, e.start_date, "
    "(SELECT COUNT(*) FROM entries n WHERE n.edition_id = e.id), t.capacity, e.number "
    "FROM tournaments t JOIN editions e ON e.tournament_id = t.id "
    "JOIN entries mine ON mine.edition_id = e.id AND mine.account_id = $1 "
    "WHERE e.number = (SELECT MAX(x.number) FROM editions x WHERE x.tournament_id = t.id) ORDER BY t.id"};
constexpr SqlStatement tournament_capacity{"tournament_capacity", "SELECT capacity FROM tournaments WHERE id = $1"};
constexpr SqlStatement entry_count{"entry_count", "SELECT COUNT(*) FROM entries WHERE edition_id = $1"};
constexpr SqlStatement entry_place{"entry_place",
                                   "SELECT place FROM entries WHERE edition_id = $1 AND account_id = $2"};
constexpr SqlStatement insert_entry{
    "insert_entry", "INSERT INTO entries (edition_id, account_id, place, joined_at_ms) VALUES ($1, $2, $3, $4) "
                    "ON CONFLICT DO NOTHING RETURNING id"};
constexpr SqlStatement entries_of_edition{
    "entries_of_edition", "SELECT n.account_id, a.name, n.place FROM entries n JOIN accounts a ON a.id = n.account_id "
                          "WHERE n.edition_id = $1 ORDER BY n.place"};

constexpr SqlStatement insert_league_match{
    "insert_league_match",
    "INSERT INTO league_matches (edition_id, league_name, player1_id, player2_id, pair_key, created_at_ms) "
    "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING RETURNING id"};
constexpr SqlStatement league_match_by_pair{
    "league_match_by_pair", "SELECT id FROM league_matches WHERE edition_id = $1 AND pair_key = $2"};
constexpr SqlStatement league_match_of_tournament{
    "league_match_of_tournament",
    "SELECT m.player1_id, m.player2_id, m.edition_id FROM league_matches m JOIN editions e ON e.id = m.edition_id "
    "WHERE m.id = $1 AND e.tournament_id = $2"};
constexpr SqlStatement decide_league_match{
    "decide_league_match", "UPDATE league_matches SET winner_id = $2 WHERE id = $1 AND winner_id IS NULL RETURNING id"};

constexpr SqlStatement semifinal_match_ids{
    "semifinal_match_ids", "SELECT id FROM semifinal_matches WHERE edition_id = $1 ORDER BY slot"};
constexpr SqlStatement insert_semifinalist{
    "insert_semifinalist", "INSERT INTO semifinalists (edition_id, semifinal_match_id, account_id, place) "
                           "VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING"};
constexpr SqlStatement semifinalists_of_edition{
    "semifinalists_of_edition",
    "SELECT s.id, s.account_id, a.name, s.place, s.semifinal_match_id FROM semifinalists s "
    "JOIN accounts a ON a.id = s.account_id WHERE s.edition_id = $1 ORDER BY s.place"};
constexpr SqlStatement semifinal_match_of_tournament{
    "semifinal_match_of_tournament",
    "SELECT s.edition_id, s.slot FROM semifinal_matches s JOIN editions e ON e.id = s.edition_id "
    "WHERE s.id = $1 AND e.tournament_id = $2"};
constexpr SqlStatement semifinal_players{
    "semifinal_players", "SELECT account_id FROM semifinalists WHERE semifinal_match_id = $1"};
constexpr SqlStatement decide_semifinal_match{
    "decide_semifinal_match",
    "UPDATE semifinal_matches SET winner_id = $2 WHERE id = $1 AND winner_id IS NULL RETURNING id"};

constexpr SqlStatement final_match_id{"final_match_id", "SELECT id FROM final_matches WHERE edition_id = $1"};
constexpr SqlStatement insert_finalist{
    "insert_finalist", "INSERT INTO finalists (edition_id, final_match_id, account_id, place) "
                       "VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING"};
constexpr SqlStatement finalists_of_edition{
    "finalists_of_edition",
    "SELECT f.id, f.account_id, a.name, f.place, f.final_match_id FROM finalists f "
    "JOIN accounts a ON a.id = f.account_id WHERE f.edition_id = $1 ORDER BY f.place"};
constexpr SqlStatement final_match_of_tournament{
    "final_match_of_tournament", "SELECT f.edition_id FROM final_matches f JOIN editions e ON e.id = f.edition_id "
                                 "WHERE f.id = $1 AND e.tournament_id = $2"};
constexpr SqlStatement final_players{"final_players", "SELECT account_id FROM finalists WHERE final_match_id = $1"};
constexpr SqlStatement decide_final_match{
    "decide_final_match", "UPDATE final_matches SET winner_id = $2 WHERE id = $1 AND winner_id IS NULL RETURNING id"};

Account account_from(const SqlRow& row) {
    Account account;
    account.id = as_int(row[0]);
    account.name = as_text(row[1]);
    account.email = as_text(row[2]);
    account.login_type = as_text(row[3]);
    account.password_hash = row[4];
    account.social_id = row[5];
    account.wallet_coins = as_int(row[6]);
    account.disabled = as_int(row[7]) != 0;
    account.created_at_ms = as_int(row[8]);
    return account;
}

std::optional<Account> first_account(const std::vector<SqlRow>& rows) {
    if (rows.empty()) return std::nullopt;
    return account_from(rows.front());
}

TournamentSummary summary_from(const SqlRow& row) {
    return {as_int(row[0]),
            as_text(row[1]),
            as_int(row[2]),
            as_text(row[3]),
            static_cast<int>(as_int(row[4])),
            static_cast<int>(as_int(row[5])),
            static_cast<int>(as_int(row[6]))};
}

std::optional<std::int64_t> current_edition(SqlConnection& db, std::int64_t tournament_id) {
    const auto rows = db.run(latest_edition, {sql_int(tournament_id)});
    if (rows.empty()) return std::nullopt;
    return as_int(rows.front()[0]);
}

std::optional<int> place_in_league(SqlConnection& db, std::int64_t edition, AccountId account) {
    const auto rows = db.run(entry_place, {sql_int(edition), sql_int(account)});
    if (rows.empty()) return std::nullopt;
    return static_cast<int>(as_int(rows.front()[0]));
}

// A new edition comes with its two semifinal rows and its final row, so winners always have a row to go to.
std::optional<int> create_edition(SqlConnection& db, std::int64_t tournament_id, int number,
                                  const std::string& start_date, TimeMs now) {
    const auto inserted =
        db.run(insert_edition, {sql_int(tournament_id), sql_int(number), start_date, sql_int(now)});
    if (inserted.empty()) return std::nullopt;
    const auto edition = inserted.front()[0];
    for (int slot = 0; slot < semifinal_slots; ++slot) db.run(insert_semifinal_match, {edition, sql_int(slot)});
    db.run(insert_final_match, {edition});
    return number;
}

// Places 0..highest filled, with empty players for the gaps, so a list index is always a place.
std::vector<StagePlayer> stage_list(const std::vector<SqlRow>& rows, const std::vector<std::int64_t>& match_of_place) {
    std::vector<StagePlayer> players;
    for (const auto& row : rows) {
        const int place = static_cast<int>(as_int(row[3]));
        while (static_cast<int>(players.size()) < place) {
            const auto gap = static_cast<int>(players.size());
            players.push_back({0, 0, "", gap, match_of_place[static_cast<std::size_t>(gap)]});
        }
        players.push_back({as_int(row[0]), as_int(row[1]), as_text(row[2]), place, as_int(row[4])});
    }
    return players;
}

bool contains(const std::vector<SqlRow>& rows, AccountId account) {
    return std::any_of(rows.begin(), rows.end(), [&](const SqlRow& row) { return as_int(row[0]) == account; });
}

} // namespace

SqlStore::SqlStore(ConnectionPool::Factory factory, std::size_t connections) : pool_(std::move(factory), connections) {
    auto connection = pool_.acquire();
    apply_migrations(*connection);
}

template <class Work>
auto SqlStore::in_transaction(bool write, Work&& work) {
    auto connection = pool_.acquire();
    connection->begin(write);
    try {
        auto result = work(*connection);
        connection->commit();
        return result;
    } catch (const StoreError&) {
        connection->rollback();
        connection.discard();
        throw;
    } catch (...) {
        connection->rollback();
        throw;
    }
}

bool SqlStore::healthy() {
    try {
        return in_transaction(false, [](SqlConnection& db) { return !db.run(select_one, {}).empty(); });
    } catch (const StoreError&) {
        return false;
    }
}

std::optional<AccountId> SqlStore::create_account(const NewAccount& account) {
    return in_transaction(true, [&](SqlConnection& db) -> std::optional<AccountId> {
        const auto rows = db.run(insert_account, {account.name, account.email, account.email_key,
                                                  account.password_hash, account.login_type, account.social_id,
                                                  sql_int(account.wallet_coins), sql_int(account.created_at_ms)});
        if (rows.empty()) return std::nullopt;
        const AccountId id = as_int(rows.front()[0]);
        ledger::open_wallet(db, id, account.wallet_coins, account.created_at_ms);
        return id;
    });
}

std::optional<Account> SqlStore::find_account(AccountId id) {
    return in_transaction(false, [&](SqlConnection& db) { return first_account(db.run(account_by_id, {sql_int(id)})); });
}

std::optional<Account> SqlStore::find_account_by_email_key(const std::string& email_key) {
    return in_transaction(false,
                          [&](SqlConnection& db) { return first_account(db.run(account_by_email_key, {email_key})); });
}

std::optional<Account> SqlStore::find_account_by_social_id(const std::string& social_id) {
    return in_transaction(false,
                          [&](SqlConnection& db) { return first_account(db.run(account_by_social_id, {social_id})); });
}

std::vector<Account> SqlStore::list_accounts(int limit, int offset) {
    return in_transaction(false, [&](SqlConnection& db) {
        std::vector<Account> accounts;
        for (const auto& row : db.run(accounts_page, {sql_int(limit), sql_int(offset)})) {
            accounts.push_back(account_from(row));
        }
        return accounts;
    });
}

WalletChange SqlStore::take_stake(AccountId account, const std::string& match_key, const std::string& room, std::int64_t amount,
                                  TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) { return ledger::take_stake(db, account, match_key, room, amount, now); });
}

WalletChange SqlStore::claim_daily_gift(AccountId account, const std::string& gift_day, std::int64_t coins, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) { return ledger::claim_daily_gift(db, account, gift_day, coins, now); });
}

WalletChange SqlStore::grant(AccountId account, std::int64_t coins, const std::string& note, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) { return ledger::grant(db, account, coins, note, now); });
}

WalletChange SqlStore::set_wallet(AccountId account, std::int64_t coins, const std::string& note, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) { return ledger::set_balance(db, account, coins, note, now); });
}

std::optional<WalletState> SqlStore::wallet_state(AccountId account, const std::string& gift_day) {
    return in_transaction(false, [&](SqlConnection& db) { return ledger::state(db, account, gift_day); });
}

std::vector<WalletEntry> SqlStore::wallet_history(AccountId account, int limit) {
    return in_transaction(false, [&](SqlConnection& db) { return ledger::history(db, account, limit); });
}

bool SqlStore::set_disabled(AccountId id, bool disabled) {
    return in_transaction(true, [&](SqlConnection& db) {
        if (id == computer_account_id) return false;
        const bool found = !db.run(update_disabled, {sql_int(id), sql_int(disabled ? 1 : 0)}).empty();
        if (found && disabled) db.run(delete_sessions, {sql_int(id)});
        return found;
    });
}

void SqlStore::add_session(const std::string& token_hash, AccountId account, TimeMs now, TimeMs expires) {
    in_transaction(true, [&](SqlConnection& db) {
        db.run(insert_session, {token_hash, sql_int(account), sql_int(now), sql_int(expires)});
        return true;
    });
}

std::optional<AccountId> SqlStore::session_account(const std::string& token_hash, TimeMs now) {
    return in_transaction(false, [&](SqlConnection& db) -> std::optional<AccountId> {
        const auto rows = db.run(session_owner, {token_hash, sql_int(now)});
        if (rows.empty()) return std::nullopt;
        return as_int(rows.front()[0]);
    });
}

void SqlStore::add_password_reset(AccountId account, const std::string& secret_hash,
                                  const std::string& new_password_hash, TimeMs now, TimeMs expires) {
    in_transaction(true, [&](SqlConnection& db) {
        db.run(insert_reset, {sql_int(account), secret_hash, new_password_hash, sql_int(now), sql_int(expires)});
        return true;
    });
}

ResetOutcome SqlStore::confirm_password_reset(const std::string& secret_hash, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) {
        const auto rows = db.run(reset_by_secret, {secret_hash});
        if (rows.empty()) return ResetOutcome::unknown_or_used;
        const auto& reset = rows.front();
        if (as_int(reset[3]) <= now) return ResetOutcome::expired;
        if (db.run(use_reset, {reset[0]}).empty()) return ResetOutcome::unknown_or_used;
        db.run(update_password, {reset[1], reset[2]});
        db.run(void_resets, {reset[1]});
        db.run(delete_sessions, {reset[1]});
        return ResetOutcome::changed;
    });
}

void SqlStore::ensure_tournaments(const std::string& start_date, TimeMs now) {
    in_transaction(true, [&](SqlConnection& db) {
        for (const auto& known : known_tournaments) {
            db.run(insert_tournament,
                   {sql_int(known.id), std::string(known.name), sql_int(known.entry_fees), sql_int(league_places)});
            if (!current_edition(db, known.id)) create_edition(db, known.id, 1, start_date, now);
        }
        return true;
    });
}

std::optional<int> SqlStore::open_edition(std::int64_t tournament_id, const std::string& start_date, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) -> std::optional<int> {
        if (db.run(tournament_exists, {sql_int(tournament_id)}).empty()) return std::nullopt;
        const auto latest = db.run(latest_edition, {sql_int(tournament_id)});
        const int number = latest.empty() ? 1 : static_cast<int>(as_int(latest.front()[1])) + 1;
        return create_edition(db, tournament_id, number, start_date, now);
    });
}

std::vector<TournamentSummary> SqlStore::list_tournaments() {
    return in_transaction(false, [&](SqlConnection& db) {
        std::vector<TournamentSummary> list;
        for (const auto& row : db.run(current_tournaments, {})) list.push_back(summary_from(row));
        return list;
    });
}

JoinOutcome SqlStore::join_tournament(std::int64_t tournament_id, AccountId account, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) {
        const auto edition = current_edition(db, tournament_id);
        if (!edition) return JoinOutcome::no_such_tournament;
        const auto capacity = as_int(db.run(tournament_capacity, {sql_int(tournament_id)}).front()[0]);
        // Another joiner may take the place counted here; the unique place then refuses us and we count again.
        for (std::int64_t attempt = 0; attempt <= capacity; ++attempt) {
            if (place_in_league(db, *edition, account)) return JoinOutcome::already_joined;
            const auto taken = as_int(db.run(entry_count, {sql_int(*edition)}).front()[0]);
            if (taken >= capacity) return JoinOutcome::full;
            if (!db.run(insert_entry, {sql_int(*edition), sql_int(account), sql_int(taken), sql_int(now)}).empty()) {
                return JoinOutcome::joined;
            }
        }
        return JoinOutcome::full;
    });
}

std::vector<TournamentSummary> SqlStore::joined_tournaments(AccountId account) {
    return in_transaction(false, [&](SqlConnection& db) {
        std::vector<TournamentSummary> list;
        for (const auto& row : db.run(current_tournaments_of, {sql_int(account)})) list.push_back(summary_from(row));
        return list;
    });
}

std::vector<Entry> SqlStore::entries(std::int64_t tournament_id) {
    return in_transaction(false, [&](SqlConnection& db) {
        std::vector<Entry> list;
        const auto edition = current_edition(db, tournament_id);
        if (!edition) return list;
        for (const auto& row : db.run(entries_of_edition, {sql_int(*edition)})) {
            list.push_back({as_int(row[0]), as_text(row[1]), static_cast<int>(as_int(row[2]))});
        }
        return list;
    });
}

LeagueJoin SqlStore::join_league_match(std::int64_t tournament_id, const std::string& league_name, AccountId player1,
                                       AccountId player2, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) -> LeagueJoin {
        const auto edition = current_edition(db, tournament_id);
        if (!edition) return {LeagueJoinOutcome::no_such_tournament, 0};
        const bool player2_ok = player2 == computer_account_id || place_in_league(db, *edition, player2);
        if (player1 == player2 || !place_in_league(db, *edition, player1) || !player2_ok) {
            return {LeagueJoinOutcome::not_entrants, 0};
        }
        // Both players of a match report the same pair; whoever comes first creates the row.
        const std::string pair_key =
            std::to_string(std::min(player1, player2)) + ":" + std::to_string(std::max(player1, player2));
        auto rows = db.run(insert_league_match, {sql_int(*edition), league_name, sql_int(player1), sql_int(player2),
                                                 pair_key, sql_int(now)});
        if (rows.empty()) rows = db.run(league_match_by_pair, {sql_int(*edition), pair_key});
        return {LeagueJoinOutcome::ok, as_int(rows.front()[0])};
    });
}

WinnerOutcome SqlStore::report_league_winner(std::int64_t tournament_id, std::int64_t league_match_id,
                                             AccountId winner, AccountId reporter) {
    return in_transaction(true, [&](SqlConnection& db) {
        const auto rows = db.run(league_match_of_tournament, {sql_int(league_match_id), sql_int(tournament_id)});
        if (rows.empty()) return WinnerOutcome::no_such_match;
        const AccountId player1 = as_int(rows.front()[0]);
        const AccountId player2 = as_int(rows.front()[1]);
        const std::int64_t edition = as_int(rows.front()[2]);
        if (reporter != player1 && reporter != player2) return WinnerOutcome::reporter_not_in_match;
        if (winner != player1 && winner != player2) return WinnerOutcome::winner_not_in_match;
        if (db.run(decide_league_match, {sql_int(league_match_id), sql_int(winner)}).empty()) {
            return WinnerOutcome::already_decided;
        }
        if (winner == computer_account_id) return WinnerOutcome::recorded;
        // League places 2k and 2k+1 feed semifinal place k; places 0-1 of the semifinals play the first one.
        const auto place = place_in_league(db, edition, winner);
        if (!place) return WinnerOutcome::recorded;
        const int semifinal_place = *place / 2;
        const auto matches = db.run(semifinal_match_ids, {sql_int(edition)});
        const auto& match = matches.at(static_cast<std::size_t>(semifinal_place / 2))[0];
        db.run(insert_semifinalist, {sql_int(edition), match, sql_int(winner), sql_int(semifinal_place)});
        return WinnerOutcome::recorded;
    });
}

std::vector<StagePlayer> SqlStore::semifinalists(std::int64_t tournament_id) {
    return in_transaction(false, [&](SqlConnection& db) {
        const auto edition = current_edition(db, tournament_id);
        if (!edition) return std::vector<StagePlayer>{};
        std::vector<std::int64_t> match_of_place;
        for (const auto& row : db.run(semifinal_match_ids, {sql_int(*edition)})) {
            match_of_place.push_back(as_int(row[0]));
            match_of_place.push_back(as_int(row[0]));
        }
        return stage_list(db.run(semifinalists_of_edition, {sql_int(*edition)}), match_of_place);
    });
}

WinnerOutcome SqlStore::report_semifinal_winner(std::int64_t tournament_id, std::int64_t semifinal_match_id,
                                                AccountId winner, AccountId reporter) {
    return in_transaction(true, [&](SqlConnection& db) {
        const auto rows = db.run(semifinal_match_of_tournament, {sql_int(semifinal_match_id), sql_int(tournament_id)});
        if (rows.empty()) return WinnerOutcome::no_such_match;
        const auto edition = rows.front()[0];
        const auto slot = rows.front()[1];
        const auto players = db.run(semifinal_players, {sql_int(semifinal_match_id)});
        if (!contains(players, reporter)) return WinnerOutcome::reporter_not_in_match;
        if (!contains(players, winner)) return WinnerOutcome::winner_not_in_match;
        if (db.run(decide_semifinal_match, {sql_int(semifinal_match_id), sql_int(winner)}).empty()) {
            return WinnerOutcome::already_decided;
        }
        // The winner of semifinal slot k takes place k of the final.
        const auto final_match = db.run(final_match_id, {edition}).at(0)[0];
        db.run(insert_finalist, {edition, final_match, sql_int(winner), slot});
        return WinnerOutcome::recorded;
    });
}

std::vector<StagePlayer> SqlStore::finalists(std::int64_t tournament_id) {
    return in_transaction(false, [&](SqlConnection& db) {
        const auto edition = current_edition(db, tournament_id);
        if (!edition) return std::vector<StagePlayer>{};
        const auto final_match = db.run(final_match_id, {sql_int(*edition)});
        const std::int64_t match = final_match.empty() ? 0 : as_int(final_match.front()[0]);
        return stage_list(db.run(finalists_of_edition, {sql_int(*edition)}), {match, match});
    });
}

WinnerOutcome SqlStore::report_final_winner(std::int64_t tournament_id, std::int64_t final_match_id_value,
                                            AccountId winner, AccountId reporter) {
    return in_transaction(true, [&](SqlConnection& db) {
        if (db.run(final_match_of_tournament, {sql_int(final_match_id_value), sql_int(tournament_id)}).empty()) {
            return WinnerOutcome::no_such_match;
        }
        const auto players = db.run(final_players, {sql_int(final_match_id_value)});
        if (!contains(players, reporter)) return WinnerOutcome::reporter_not_in_match;
        // A final lost to the computer opponent is reported with its id.
        if (winner != computer_account_id && !contains(players, winner)) return WinnerOutcome::winner_not_in_match;
        if (db.run(decide_final_match, {sql_int(final_match_id_value), sql_int(winner)}).empty()) {
            return WinnerOutcome::already_decided;
        }
        return WinnerOutcome::recorded;
    });
}

} // namespace wickspin::store
