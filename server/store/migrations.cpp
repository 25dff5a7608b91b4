#include "server/store/migrations.h"

#include <array>
#include <string>

#include <spdlog/spdlog.h>

#include "server/store/sql_text.h"
#include "server/store/tournament_migration.h"

namespace wickspin::store {

namespace {

struct Migration {
    int version;
    const char* schema;         // both engines; "{id}" is the auto-numbered key
    const char* postgres_extra; // PostgreSQL only, after `schema`
};

// Account 1 is the computer opponent: the game sends the user id "1" for it, so no player may get it.
constexpr std::array migrations{
    Migration{1, R"sql(
CREATE TABLE accounts (
  id {id},
  name TEXT NOT NULL,
  email TEXT NOT NULL,
  email_key TEXT UNIQUE,
  password_hash TEXT,
  login_type TEXT NOT NULL,
  social_id TEXT UNIQUE,
  wallet_coins BIGINT NOT NULL,
  disabled INTEGER NOT NULL DEFAULT 0,
  created_at_ms BIGINT NOT NULL
);
INSERT INTO accounts (id, name, email, login_type, wallet_coins, disabled, created_at_ms)
  VALUES (1, 'Guest User', '', 'COMPUTER', 0, 1, 0);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  created_at_ms BIGINT NOT NULL,
  expires_at_ms BIGINT NOT NULL
);
CREATE INDEX sessions_by_account ON sessions(account_id);
CREATE TABLE password_resets (
  id {id},
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  secret_hash TEXT NOT NULL UNIQUE,
  new_password_hash TEXT NOT NULL,
  created_at_ms BIGINT NOT NULL,
  expires_at_ms BIGINT NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX password_resets_by_account ON password_resets(account_id);
CREATE TABLE tournaments (
  id BIGINT PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  entry_fees BIGINT NOT NULL,
  capacity INTEGER NOT NULL
);
CREATE TABLE editions (
  id {id},
  tournament_id BIGINT NOT NULL REFERENCES tournaments(id),
  number INTEGER NOT NULL,
  start_date TEXT NOT NULL,
  created_at_ms BIGINT NOT NULL,
  UNIQUE (tournament_id, number)
);
CREATE TABLE entries (
  id {id},
  edition_id BIGINT NOT NULL REFERENCES editions(id),
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  place INTEGER NOT NULL,
  joined_at_ms BIGINT NOT NULL,
  UNIQUE (edition_id, account_id),
  UNIQUE (edition_id, place)
);
CREATE INDEX entries_by_account ON entries(account_id);
CREATE TABLE league_matches (
  id {id},
  edition_id BIGINT NOT NULL REFERENCES editions(id),
  league_name TEXT NOT NULL,
  player1_id BIGINT NOT NULL REFERENCES accounts(id),
  player2_id BIGINT NOT NULL REFERENCES accounts(id),
  pair_key TEXT NOT NULL,
  winner_id BIGINT REFERENCES accounts(id),
  created_at_ms BIGINT NOT NULL,
  UNIQUE (edition_id, pair_key)
);
CREATE TABLE semifinal_matches (
  id {id},
  edition_id BIGINT NOT NULL REFERENCES editions(id),
  slot INTEGER NOT NULL,
  winner_id BIGINT REFERENCES accounts(id),
  UNIQUE (edition_id, slot)
);
CREATE TABLE semifinalists (
  id {id},
  edition_id BIGINT NOT NULL REFERENCES editions(id),
  semifinal_match_id BIGINT NOT NULL REFERENCES semifinal_matches(id),
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  place INTEGER NOT NULL,
  UNIQUE (edition_id, place),
  UNIQUE (edition_id, account_id)
);
CREATE TABLE final_matches (
  id {id},
  edition_id BIGINT NOT NULL UNIQUE REFERENCES editions(id),
  winner_id BIGINT REFERENCES accounts(id)
);
CREATE TABLE finalists (
  id {id},
  edition_id BIGINT NOT NULL REFERENCES editions(id),
  final_match_id BIGINT NOT NULL REFERENCES final_matches(id),
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  place INTEGER NOT NULL,
  UNIQUE (edition_id, place),
  UNIQUE (edition_id, account_id)
);
)sql",
              "SELECT setval(pg_get_serial_sequence('accounts', 'id'), 1);"},
    // The wallet ledger. An account's first row is its starting wallet; accounts made before the ledger
    // get one opening row with the balance they had, so every history adds up to the balance.
    // Rows of one (account, reason, reference) are unique where a reason must happen once.
    Migration{2, R"sql(
CREATE TABLE wallet_ledger (
  id {id},
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  change_coins BIGINT NOT NULL,
  balance BIGINT NOT NULL CHECK (balance >= 0),
  reason TEXT NOT NULL,
  reference TEXT NOT NULL,
  detail TEXT NOT NULL DEFAULT '',
  created_at_ms BIGINT NOT NULL
);
CREATE UNIQUE INDEX wallet_ledger_once ON wallet_ledger(account_id, reason, reference)
  WHERE reason IN ('starting_wallet', 'opening_balance', 'stake', 'daily_gift');
CREATE INDEX wallet_ledger_by_account ON wallet_ledger(account_id, id);
INSERT INTO wallet_ledger (account_id, change_coins, balance, reason, reference, detail, created_at_ms)
  SELECT id, wallet_coins, wallet_coins, 'opening_balance', '', '', {now_ms} FROM accounts WHERE id <> 1 ORDER BY id;
)sql",
              nullptr},
    Migration{3, edition_play_schema, nullptr},
    // Counted events shared by every node on the database: the windows of the sign-in and reset limits.
    Migration{4, R"sql(
CREATE TABLE count_windows (
  window_key TEXT PRIMARY KEY,
  start_ms BIGINT NOT NULL,
  ends_ms BIGINT NOT NULL,
  events INTEGER NOT NULL,
  pending INTEGER NOT NULL
);
CREATE INDEX count_windows_by_end ON count_windows(ends_ms);
)sql",
              nullptr},
    // Every change of a tournament takes its row lock (an UPDATE of the row): on PostgreSQL the commit
    // of such a change notifies the api nodes, which keep the tournament list, with the schema's name.
    Migration{5, "", R"sql(
CREATE FUNCTION notify_tournaments_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('wickspin_tournaments', TG_TABLE_SCHEMA);
  RETURN NULL;
END
$$;
CREATE TRIGGER tournaments_changed AFTER INSERT OR UPDATE OR DELETE ON tournaments
  FOR EACH STATEMENT EXECUTE FUNCTION notify_tournaments_changed();
)sql"},
    // A stake given back happens once per (account, reference), as the stake itself.
    Migration{6, R"sql(
DROP INDEX wallet_ledger_once;
CREATE UNIQUE INDEX wallet_ledger_once ON wallet_ledger(account_id, reason, reference)
  WHERE reason IN ('starting_wallet', 'opening_balance', 'stake', 'daily_gift', 'stake_refund');
)sql",
              nullptr},
    // Devices that sign in again by a long-lived token of their own instead of a kept password; a
    // session issued to a device ends with it. The expiry indexes serve the prune of ended rows.
    Migration{7, R"sql(
CREATE TABLE devices (
  id {id},
  token_hash TEXT NOT NULL UNIQUE,
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  created_at_ms BIGINT NOT NULL,
  used_at_ms BIGINT NOT NULL,
  expires_at_ms BIGINT NOT NULL
);
CREATE INDEX devices_by_account ON devices(account_id);
CREATE INDEX devices_by_expiry ON devices(expires_at_ms);
ALTER TABLE sessions ADD COLUMN device_id BIGINT;
CREATE INDEX sessions_by_device ON sessions(device_id);
CREATE INDEX sessions_by_expiry ON sessions(expires_at_ms);
CREATE INDEX password_resets_by_expiry ON password_resets(expires_at_ms);
)sql",
              nullptr},
    // The relay's match stake in one call on PostgreSQL: the rules of ledger::take_match_stake, which
    // SQLite runs in a transaction. A function rather than one statement because the account's row
    // lock comes first and the lookups after it must see what committed while it was awaited (a
    // give-back of this start): a VOLATILE function takes a new snapshot for each statement at read
    // committed, where a single statement keeps the one it began with.
    Migration{8, "", R"sql(
CREATE FUNCTION take_match_stake(account BIGINT, match_key TEXT, match_start TEXT, room TEXT, asked BIGINT,
    now_ms BIGINT, rounds INTEGER, OUT outcome TEXT, OUT stake_change BIGINT, OUT wallet BIGINT)
  LANGUAGE plpgsql VOLATILE AS $$
DECLARE
  round_reference TEXT;
  given_back_for TEXT;
BEGIN
  stake_change := 0;
  SELECT wallet_coins INTO wallet FROM accounts WHERE id = account AND disabled = 0 FOR NO KEY UPDATE;
  IF NOT FOUND THEN
    outcome := 'no_account';
    RETURN;
  END IF;
  FOR stake_round IN 1..rounds LOOP
    round_reference := CASE WHEN stake_round = 1 THEN match_key ELSE match_key || '#' || stake_round END;
    SELECT detail INTO given_back_for FROM wallet_ledger
      WHERE account_id = account AND reason = 'stake_refund' AND reference = round_reference;
    IF FOUND THEN
      IF given_back_for = match_start THEN
        outcome := 'called_off';
        RETURN;
      END IF;
      CONTINUE;
    END IF;
    SELECT change_coins INTO stake_change FROM wallet_ledger
      WHERE account_id = account AND reason = 'stake' AND reference = round_reference;
    IF FOUND THEN
      outcome := 'already_applied';
      RETURN;
    END IF;
    stake_change := -LEAST(wallet, asked);
    wallet := wallet + stake_change;
    INSERT INTO wallet_ledger (account_id, change_coins, balance, reason, reference, detail, created_at_ms)
      VALUES (account, stake_change, wallet, 'stake', round_reference, room, now_ms);
    UPDATE accounts SET wallet_coins = wallet WHERE id = account;
    outcome := 'applied';
    RETURN;
  END LOOP;
  outcome := 'called_off';
END
$$;
)sql"},
    // The operator console: its operators (never players), their sessions, and the audit log of
    // every action they take.
    Migration{9, R"sql(
CREATE TABLE operators (
  id {id},
  name TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  created_at_ms BIGINT NOT NULL
);
CREATE TABLE operator_sessions (
  token_hash TEXT PRIMARY KEY,
  operator_id BIGINT NOT NULL REFERENCES operators(id),
  created_at_ms BIGINT NOT NULL,
  expires_at_ms BIGINT NOT NULL
);
CREATE TABLE audit_log (
  id {id},
  at_ms BIGINT NOT NULL,
  operator_name TEXT NOT NULL,
  action TEXT NOT NULL,
  target TEXT NOT NULL,
  detail TEXT NOT NULL DEFAULT ''
);
CREATE INDEX audit_log_by_time ON audit_log(at_ms, id);
)sql",
              nullptr},
};

constexpr SqlStatement create_version_table{"create_version_table",
                                            "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY)"};
constexpr SqlStatement claim_version{"claim_version",
                                     "INSERT INTO schema_version (version) VALUES ($1) ON CONFLICT DO NOTHING RETURNING version"};
constexpr SqlStatement sqlite_has_version_table{
    "sqlite_has_version_table", "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'"};
constexpr SqlStatement postgres_has_version_table{"postgres_has_version_table",
                                                  "SELECT COUNT(*) FROM (SELECT to_regclass('schema_version') AS t) s "
                                                  "WHERE s.t IS NOT NULL"};
constexpr SqlStatement highest_version{"highest_version", "SELECT COALESCE(MAX(version), 0) FROM schema_version"};

std::vector<int> apply_pending(SqlConnection& connection);

void refuse_newer(int version) {
    if (version <= latest_schema_version()) return;
    throw StoreError("the database's schema is version " + std::to_string(version) + ", newer than this build's " +
                     std::to_string(latest_schema_version()) +
                     ": a newer wickspin-server made it; run that one, or restore a backup made for this version");
}

} // namespace

int latest_schema_version() { return migrations.back().version; }

int schema_version(SqlConnection& connection) {
    const auto& has_table = connection.dialect() == SqlDialect::postgres ? postgres_has_version_table : sqlite_has_version_table;
    if (as_int(connection.run(has_table, {}).front()[0]) == 0) return 0;
    return static_cast<int>(as_int(connection.run(highest_version, {}).front()[0]));
}

void require_current_schema(SqlConnection& connection) {
    const int version = schema_version(connection);
    refuse_newer(version);
    if (version < latest_schema_version()) {
        throw StoreError("the database's schema is version " + std::to_string(version) + ", this build needs " +
                         std::to_string(latest_schema_version()) + ": run `wickspin-server admin db migrate` first");
    }
}

std::vector<int> apply_migrations(SqlConnection& connection) {
    // On PostgreSQL a session lock also covers creating schema_version itself, which two nodes may race.
    const bool postgres = connection.dialect() == SqlDialect::postgres;
    if (postgres) connection.run_script("SELECT pg_advisory_lock(7350001)");
    std::vector<int> applied;
    try {
        applied = apply_pending(connection);
    } catch (...) {
        // The lock ends with the session anyway; a failed unlock must not hide the first error.
        if (postgres) {
            try {
                connection.run_script("SELECT pg_advisory_unlock(7350001)");
            } catch (...) {
            }
        }
        throw;
    }
    if (postgres) connection.run_script("SELECT pg_advisory_unlock(7350001)");
    return applied;
}

namespace {
std::vector<int> apply_pending(SqlConnection& connection) {
    refuse_newer(schema_version(connection));
    connection.run_script(create_version_table.text);
    std::vector<int> applied;
    for (const auto& migration : migrations) {
        connection.begin(true);
        try {
            // Claiming the version row first makes a second process wait here, then skip the version.
            if (connection.run(claim_version, {sql_int(migration.version)}).empty()) {
                connection.rollback();
                continue;
            }
            if (*migration.schema != '\0') connection.run_script(schema_for(connection.dialect(), migration.schema));
            if (connection.dialect() == SqlDialect::postgres && migration.postgres_extra) {
                connection.run_script(migration.postgres_extra);
            }
            connection.commit();
        } catch (...) {
            connection.rollback();
            throw;
        }
        spdlog::info("storage event=migrated version={} latest={}", migration.version, latest_schema_version());
        applied.push_back(migration.version);
    }
    return applied;
}
} // namespace

} // namespace wickspin::store
