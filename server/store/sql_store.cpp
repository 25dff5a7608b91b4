/*
 * Stores accounts, player sessions, remembered devices and password resets in SQL, and hands
 * wallet calls to the ledger functions. Store calls borrow a pooled connection through
 * in_transaction or in_statements, run named statements on it and turn the rows into the store's
 * own types. Expected refusals come back as nullopt, false or an outcome value, while database
 * failures travel as exceptions after a rollback of any open transaction. Sessions may belong to a
 * device, so calls that drop devices have to drop their sessions as well. Disabling an account or
 * confirming a password reset removes the account's sessions and devices in the same transaction.
 */
#include "server/store/sql_store.h"

#include <string>

#include "server/store/migrations.h"
#include "server/store/wallet_ledger.h"

namespace wickspin::store {

namespace {

constexpr SqlStatement select_one{"select_one", "SELECT 1"};

// A new account starts enabled. If a uniqueness rule refuses the row, no id is returned, and
// create_account reports that as nullopt.
constexpr SqlStatement insert_account{
    "insert_account",
    "INSERT INTO accounts (name, email, email_key, password_hash, login_type, social_id, wallet_coins, disabled, "
    "created_at_ms) VALUES ($1, $2, $3, $4, $5, $6, $7, 0, $8) ON CONFLICT DO NOTHING RETURNING id"};
constexpr SqlStatement account_by_id{"account_by_id",
                                     "SELECT id, name, email, login_type, password_hash, social_id, wallet_coins, disabled, "
                                     "created_at_ms FROM accounts WHERE id = $1"};
constexpr SqlStatement account_by_email_key{
    "account_by_email_key", "SELECT id, name, email, login_type, password_hash, social_id, wallet_coins, disabled, "
                            "created_at_ms FROM accounts WHERE email_key = $1"};
constexpr SqlStatement account_by_social_id{
    "account_by_social_id", "SELECT id, name, email, login_type, password_hash, social_id, wallet_coins, disabled, "
                            "created_at_ms FROM accounts WHERE social_id = $1"};
constexpr SqlStatement accounts_page{"accounts_page",
                                     "SELECT id, name, email, login_type, password_hash, social_id, wallet_coins, disabled, "
                                     "created_at_ms FROM accounts ORDER BY id LIMIT $1 OFFSET $2"};
// RETURNING id tells whether the account exists. It gives a row even when the flag already had the
// wanted value, so disabling a disabled account still counts as found.
constexpr SqlStatement update_disabled{"update_disabled", "UPDATE accounts SET disabled = $2 WHERE id = $1 RETURNING id"};
constexpr SqlStatement update_password{"update_password", "UPDATE accounts SET password_hash = $2 WHERE id = $1"};

// The join checks the account at each lookup, so a session row of a disabled account is refused
// even if it is still stored.
constexpr SqlStatement session_owner{"session_owner",
                                     "SELECT s.account_id FROM sessions s JOIN accounts a ON a.id = s.account_id "
                                     "WHERE s.token_hash = $1 AND s.expires_at_ms > $2 AND a.disabled = 0"};
// RETURNING 1 gives one row for each row deleted, which is how rows_of can count deletions without
// asking the driver for a total.
constexpr SqlStatement delete_sessions{"delete_sessions", "DELETE FROM sessions WHERE account_id = $1 RETURNING 1"};
constexpr SqlStatement delete_devices{"delete_devices", "DELETE FROM devices WHERE account_id = $1 RETURNING 1"};
constexpr SqlStatement insert_session{"insert_session",
                                      "INSERT INTO sessions (token_hash, account_id, created_at_ms, expires_at_ms, device_id) "
                                      "VALUES ($1, $2, $3, $4, $5)"};
// $3 fills both created_at_ms and used_at_ms: a new device counts as used at the moment it is
// made. Later only replace_device_token moves used_at_ms on.
constexpr SqlStatement insert_device{"insert_device",
                                     "INSERT INTO devices (token_hash, account_id, created_at_ms, used_at_ms, expires_at_ms) "
                                     "VALUES ($1, $2, $3, $3, $4) RETURNING id"};
// The newest `keep` of an account's sessions and devices stay; a device beyond them ends with its sessions.
constexpr SqlStatement trim_sessions{"trim_sessions",
                                     "DELETE FROM sessions WHERE account_id = $1 AND token_hash NOT IN (SELECT token_hash "
                                     "FROM sessions WHERE account_id = $1 ORDER BY created_at_ms DESC, token_hash LIMIT $2)"};
// With devices 3, 5, 8 and 9 and a limit of 2, devices 9 and 8 stay and the sessions of 3 and 5
// go. The IS NOT NULL test protects sessions without a device: when the account has no devices the
// inner list is empty, and NOT IN over an empty list is true even for NULL.
constexpr SqlStatement trim_device_sessions{
    "trim_device_sessions", "DELETE FROM sessions WHERE account_id = $1 AND device_id IS NOT NULL AND device_id NOT IN "
                            "(SELECT id FROM devices WHERE account_id = $1 ORDER BY id DESC LIMIT $2)"};
// This picks the same devices as trim_device_sessions, newest by id. The two must keep the same
// order and limit, or a device could go while its sessions stay.
constexpr SqlStatement trim_devices{"trim_devices", "DELETE FROM devices WHERE account_id = $1 AND id NOT IN "
                                                    "(SELECT id FROM devices WHERE account_id = $1 ORDER BY id DESC LIMIT $2)"};
constexpr SqlStatement live_device{"live_device", "SELECT d.id FROM devices d JOIN accounts a ON a.id = d.account_id "
                                                  "WHERE d.token_hash = $1 AND d.expires_at_ms > $2 AND a.disabled = 0"};
// Only the renewal that still finds the old token replaces it: two racing uses of one token get one sign-in.
constexpr SqlStatement replace_device_token{"replace_device_token",
                                            "UPDATE devices SET token_hash = $3, used_at_ms = $4, expires_at_ms = $5 "
                                            "WHERE id = $1 AND token_hash = $2 RETURNING account_id"};
constexpr SqlStatement delete_device_sessions{"delete_device_sessions", "DELETE FROM sessions WHERE device_id = $1"};
constexpr SqlStatement delete_device{"delete_device", "DELETE FROM devices WHERE id = $1"};
constexpr SqlStatement device_by_token{"device_by_token", "SELECT id FROM devices WHERE token_hash = $1"};
constexpr SqlStatement delete_session{"delete_session", "DELETE FROM sessions WHERE token_hash = $1 RETURNING 1"};
constexpr SqlStatement prune_sessions{"prune_sessions", "DELETE FROM sessions WHERE expires_at_ms <= $1 RETURNING 1"};
// A session ends with its device even if its own expiry is later, so this looks at the device's
// expiry and not the session's.
constexpr SqlStatement prune_device_sessions{
    "prune_device_sessions",
    "DELETE FROM sessions WHERE device_id IN (SELECT id FROM devices WHERE expires_at_ms <= $1) RETURNING 1"};
constexpr SqlStatement prune_devices{"prune_devices", "DELETE FROM devices WHERE expires_at_ms <= $1 RETURNING 1"};
// Used resets go at once, whatever their expiry, since neither lookup by secret accepts them any
// more.
constexpr SqlStatement prune_resets{"prune_resets",
                                    "DELETE FROM password_resets WHERE used = 1 OR expires_at_ms <= $1 RETURNING 1"};
constexpr SqlStatement count_account_rows{"count_account_rows", "SELECT (SELECT COUNT(*) FROM sessions WHERE account_id = $1), "
                                                                "(SELECT COUNT(*) FROM devices WHERE account_id = $1), "
                                                                "(SELECT COUNT(*) FROM password_resets WHERE account_id = $1)"};

constexpr SqlStatement insert_reset{"insert_reset",
                                    "INSERT INTO password_resets (account_id, secret_hash, new_password_hash, created_at_ms, "
                                    "expires_at_ms, used) VALUES ($1, $2, $3, $4, $5, 0)"};
// The expiry is selected and not tested here, so that confirm_password_reset can tell an expired
// reset from an unknown one.
constexpr SqlStatement reset_by_secret{
    "reset_by_secret",
    "SELECT id, account_id, new_password_hash, expires_at_ms FROM password_resets WHERE secret_hash = $1 AND used = 0"};
constexpr SqlStatement pending_reset{"pending_reset",
                                     "SELECT r.account_id, r.new_password_hash, r.expires_at_ms FROM password_resets r "
                                     "JOIN accounts a ON a.id = r.account_id WHERE r.secret_hash = $1 AND r.used = 0 "
                                     "AND a.disabled = 0"};
// The test on `used` makes the update the deciding step: of two confirmations that both read the
// reset as unused, only one gets a row back.
constexpr SqlStatement use_reset{"use_reset", "UPDATE password_resets SET used = 1 WHERE id = $1 AND used = 0 RETURNING id"};
constexpr SqlStatement void_resets{"void_resets", "UPDATE password_resets SET used = 1 WHERE account_id = $1 AND used = 0"};

} // namespace

// Reads by position, so the account queries here and accounts_matching in the operator part must
// list the same columns in the same order. A new column has to be added to all of them and to this
// function together.
Account account_from_row(const SqlRow& row) {
    Account account;
    account.id = as_int(row[0]);
    account.name = as_text(row[1]);
    account.email = as_text(row[2]);
    account.login_type = as_text(row[3]);
    // The password hash and social id are passed on as they come from the row, without as_text,
    // unlike the name, email and login type.
    account.password_hash = row[4];
    account.social_id = row[5];
    account.wallet_coins = as_int(row[6]);
    account.disabled = as_int(row[7]) != 0;
    account.created_at_ms = as_int(row[8]);
    return account;
}

namespace {

std::optional<Account> first_account(const std::vector<SqlRow>& rows) {
    if (rows.empty()) return std::nullopt;
    return account_from_row(rows.front());
}

} // namespace

SqlStore::SqlStore(ConnectionPool::Factory factory, std::size_t connections, SchemaUse schema)
    : pool_(std::move(factory), connections) {
    // The schema is settled on one connection before the constructor ends. An exception from
    // either step leaves the constructor, so no store comes into being on a schema that was
    // refused.
    auto connection = pool_.acquire();
    if (schema == SchemaUse::migrate) {
        apply_migrations(*connection);
    } else {
        require_current_schema(*connection);
    }
}

bool SqlStore::healthy() {
    try {
        // Borrowing the connection happens inside the try as well, so a StoreError while getting
        // one also reads as unhealthy, not just a failed query.
        return in_statements(false, [](SqlConnection& db) { return !db.run(select_one, {}).empty(); });
    } catch (const StoreError&) {
        return false;
    }
}

std::optional<AccountId> SqlStore::create_account(const NewAccount& account) {
    return in_transaction(true, [&](SqlConnection& db) -> std::optional<AccountId> {
        const auto rows =
            db.run(insert_account, {account.name, account.email, account.email_key, account.password_hash, account.login_type,
                                    account.social_id, sql_int(account.wallet_coins), sql_int(account.created_at_ms)});
        if (rows.empty()) return std::nullopt;
        const AccountId id = as_int(rows.front()[0]);
        // The wallet is opened in the transaction that inserts the account. If this throws, the
        // account row is rolled back too, so no account is left without its opened wallet.
        ledger::open_wallet(db, id, account.wallet_coins, account.created_at_ms);
        return id;
    });
}

std::optional<Account> SqlStore::find_account(AccountId id) {
    return in_statements(false, [&](SqlConnection& db) { return first_account(db.run(account_by_id, {sql_int(id)})); });
}

std::optional<Account> SqlStore::find_account_by_email_key(const std::string& email_key) {
    return in_statements(false, [&](SqlConnection& db) { return first_account(db.run(account_by_email_key, {email_key})); });
}

std::optional<Account> SqlStore::find_account_by_social_id(const std::string& social_id) {
    return in_statements(false, [&](SqlConnection& db) { return first_account(db.run(account_by_social_id, {social_id})); });
}

std::vector<Account> SqlStore::list_accounts(int limit, int offset) {
    return in_statements(false, [&](SqlConnection& db) {
        std::vector<Account> accounts;
        // Pages follow the id: limit 50 with offset 100 gives the 101st to 150th account. Unlike
        // search_accounts, this leaves out no account, the computer opponent included.
        for (const auto& row : db.run(accounts_page, {sql_int(limit), sql_int(offset)})) {
            accounts.push_back(account_from_row(row));
        }
        return accounts;
    });
}

WalletChange SqlStore::take_stake(AccountId account, const std::string& match_key, const std::string& room, std::int64_t amount,
                                  TimeMs now) {
    // On PostgreSQL no transaction surrounds this call, so the ledger function must do its whole
    // change in one statement there. The same holds for take_match_stake and claim_daily_gift; a
    // second write would need in_transaction, or a failure between the two would leave the first
    // in place.
    return in_statements(true, [&](SqlConnection& db) { return ledger::take_stake(db, account, match_key, room, amount, now); });
}

WalletChange SqlStore::take_match_stake(AccountId account, const StakeClaim& claim, std::int64_t amount, TimeMs now) {
    return in_statements(true, [&](SqlConnection& db) { return ledger::take_match_stake(db, account, claim, amount, now); });
}

WalletChange SqlStore::give_back_stake(AccountId account, const std::string& match_key, const std::string& start, TimeMs now) {
    // Unlike taking a stake, this runs in a transaction on both engines, so whatever the ledger
    // function writes is committed or undone as one. grant and set_wallet do the same.
    return in_transaction(true, [&](SqlConnection& db) { return ledger::give_back_stake(db, account, match_key, start, now); });
}

WalletChange SqlStore::claim_daily_gift(AccountId account, const std::string& gift_day, std::int64_t coins, TimeMs now) {
    return in_statements(true, [&](SqlConnection& db) { return ledger::claim_daily_gift(db, account, gift_day, coins, now); });
}

WalletChange SqlStore::grant(AccountId account, std::int64_t coins, const std::string& note, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) { return ledger::grant(db, account, coins, note, now); });
}

WalletChange SqlStore::set_wallet(AccountId account, std::int64_t coins, const std::string& note, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) { return ledger::set_balance(db, account, coins, note, now); });
}

std::optional<WalletState> SqlStore::wallet_state(AccountId account, const std::string& gift_day) {
    return in_statements(false, [&](SqlConnection& db) { return ledger::state(db, account, gift_day); });
}

std::vector<WalletEntry> SqlStore::wallet_history(AccountId account, int limit) {
    return in_statements(false, [&](SqlConnection& db) { return ledger::history(db, account, limit); });
}

bool SqlStore::set_disabled(AccountId id, bool disabled) {
    return in_transaction(true, [&](SqlConnection& db) {
        // The computer opponent can be neither disabled nor enabled here; the caller gets the same
        // false as for an unknown id.
        if (id == computer_account_id) return false;
        const bool found = !db.run(update_disabled, {sql_int(id), sql_int(disabled ? 1 : 0)}).empty();
        // Disabling signs the account out everywhere, with the sessions removed before the devices
        // they may point to. Enabling restores nothing: the player has to sign in again.
        if (found && disabled) {
            db.run(delete_sessions, {sql_int(id)});
            db.run(delete_devices, {sql_int(id)});
        }
        return found;
    });
}

namespace {
// The session of `issue` for the account (the device's, when it names one), then the account's
// sessions and devices trimmed to the newest `issue.keep`.
void add_session_rows(SqlConnection& db, AccountId account, const SessionIssue& issue, TimeMs now,
                      std::optional<std::int64_t> device) {
    // The new session goes in before the trimming, so it takes one of the `keep` places. With
    // sessions from 10, 20 and 30, a new one at 40 and a limit of 2, those from 40 and 30 stay.
    // Without a device, device_id is stored as NULL.
    db.run(insert_session, {issue.session_hash, sql_int(account), sql_int(now), sql_int(issue.session_expires),
                            device ? sql_int(*device) : SqlValue{}});
    // Sessions of surplus devices go before the devices, so none is left pointing at a deleted
    // row. The general session trim comes last, so sessions that end with their device don't take
    // places from those that can stay. Devices rank by id, so a renewal doesn't make a device
    // newer.
    db.run(trim_device_sessions, {sql_int(account), sql_int(issue.keep)});
    db.run(trim_devices, {sql_int(account), sql_int(issue.keep)});
    db.run(trim_sessions, {sql_int(account), sql_int(issue.keep)});
}

// Counts deletions only for statements with a RETURNING clause; without one a delete gives no rows
// to count.
int rows_of(const std::vector<SqlRow>& rows) { return static_cast<int>(rows.size()); }
} // namespace

void SqlStore::open_session(AccountId account, const SessionIssue& issue, TimeMs now) {
    in_transaction(true, [&](SqlConnection& db) {
        std::optional<std::int64_t> device;
        // An empty device hash means a sign-in that is not remembered: the session then stands
        // alone. Otherwise the device is inserted first, because the session row needs its id.
        if (!issue.device_hash.empty()) {
            device =
                as_int(db.run(insert_device, {issue.device_hash, sql_int(account), sql_int(now), sql_int(issue.device_expires)})
                           .front()[0]);
        }
        add_session_rows(db, account, issue, now, device);
        return true;
    });
}

// Trades a device's token for a new one and opens a fresh session, all in one transaction. The
// device row keeps its id, so only its token and times change. Returns the account as it is
// stored, or nullopt when the token is unknown, expired, already replaced or belongs to a disabled
// account.
std::optional<Account> SqlStore::renew_device(const std::string& device_hash, const SessionIssue& issue, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) -> std::optional<Account> {
        const auto found = db.run(live_device, {device_hash, sql_int(now)});
        if (found.empty()) return std::nullopt;
        const auto device = as_int(found.front()[0]);
        const auto replaced = db.run(
            replace_device_token, {sql_int(device), device_hash, issue.device_hash, sql_int(now), sql_int(issue.device_expires)});
        // The device was found a moment ago, but another renewal has changed its token since. This
        // call must stop here, before it deletes the session the other renewal has just opened.
        if (replaced.empty()) return std::nullopt;
        const AccountId account = as_int(replaced.front()[0]);
        // The device's earlier sessions end before the new one is added, so a renewed device holds
        // one session, not one for each renewal.
        db.run(delete_device_sessions, {sql_int(device)});
        add_session_rows(db, account, issue, now, device);
        return first_account(db.run(account_by_id, {sql_int(account)}));
    });
}

bool SqlStore::end_session(const std::string& token_hash) {
    // False means that no session had this token; an expired session that is still stored counts
    // as ended and gives true.
    return in_statements(true, [&](SqlConnection& db) { return !db.run(delete_session, {token_hash}).empty(); });
}

bool SqlStore::end_device(const std::string& device_hash) {
    return in_transaction(true, [&](SqlConnection& db) {
        // Neither expiry nor a disabled account is tested, so a device that can no longer be
        // renewed can still be removed.
        const auto found = db.run(device_by_token, {device_hash});
        if (found.empty()) return false;
        // The sessions are found by device id, so they go while the device is still there. The id
        // is passed on just as the row holds it, without a conversion to a number and back.
        db.run(delete_device_sessions, {found.front()[0]});
        db.run(delete_device, {found.front()[0]});
        return true;
    });
}

int SqlStore::end_account_sessions(AccountId account) {
    return in_transaction(true, [&](SqlConnection& db) {
        // The total adds both kinds of row: 3 sessions and 2 devices give 5.
        return rows_of(db.run(delete_sessions, {sql_int(account)})) + rows_of(db.run(delete_devices, {sql_int(account)}));
    });
}

// Removes expired sessions and devices and spent resets in one transaction, and counts each kind.
// The tests use `<=`, the opposite of the `>` in the session and device lookups, so a row goes
// only once those lookups refuse it.
PrunedRows SqlStore::prune(TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) {
        PrunedRows pruned;
        // Sessions of expired devices go first, while the device rows can still be found. With
        // `now` at 600, a device that expired at 500 takes along a session that would have lasted
        // until 900. Rows removed here are gone before the next delete, so the sum counts no
        // session twice.
        pruned.sessions = rows_of(db.run(prune_device_sessions, {sql_int(now)}));
        pruned.sessions += rows_of(db.run(prune_sessions, {sql_int(now)}));
        pruned.devices = rows_of(db.run(prune_devices, {sql_int(now)}));
        pruned.resets = rows_of(db.run(prune_resets, {sql_int(now)}));
        return pruned;
    });
}

SessionRows SqlStore::session_rows(AccountId account) {
    return in_statements(false, [&](SqlConnection& db) {
        // A SELECT of three counts without a FROM gives one row for any id, zeros for an unknown
        // account, so front() has a row to read.
        const auto row = db.run(count_account_rows, {sql_int(account)}).front();
        return SessionRows{static_cast<int>(as_int(row[0])), static_cast<int>(as_int(row[1])), static_cast<int>(as_int(row[2]))};
    });
}

std::optional<AccountId> SqlStore::session_account(const std::string& token_hash, TimeMs now) {
    return in_statements(false, [&](SqlConnection& db) -> std::optional<AccountId> {
        // An unknown token, an expired session and a disabled account all give nullopt, with no
        // way for the caller to tell which it was.
        const auto rows = db.run(session_owner, {token_hash, sql_int(now)});
        if (rows.empty()) return std::nullopt;
        return as_int(rows.front()[0]);
    });
}

void SqlStore::add_password_reset(AccountId account, const std::string& secret_hash, const std::string& new_password_hash,
                                  TimeMs now, TimeMs expires) {
    in_statements(true, [&](SqlConnection& db) {
        // The hash of the new password waits in the reset row and reaches the account only on
        // confirmation. Earlier resets of the account stay open, so several can be pending until
        // one is confirmed.
        db.run(insert_reset, {sql_int(account), secret_hash, new_password_hash, sql_int(now), sql_int(expires)});
        return true;
    });
}

// Checks the reset, claims it, then changes the password and signs the account out, all in one
// transaction: a failure on the way leaves the reset unused and the old password in force.
ResetOutcome SqlStore::confirm_password_reset(const std::string& secret_hash, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) {
        const auto rows = db.run(reset_by_secret, {secret_hash});
        if (rows.empty()) return ResetOutcome::unknown_or_used;
        const auto& reset = rows.front();
        // A reset that expires at 1000 works at 999 and is expired at 1000. It isn't marked as
        // used, so asking again gives `expired` until prune removes the row.
        if (as_int(reset[3]) <= now) return ResetOutcome::expired;
        // Claiming comes before the password change. An empty result means that another
        // confirmation used the reset after it was read, and this one must change nothing.
        if (db.run(use_reset, {reset[0]}).empty()) return ResetOutcome::unknown_or_used;
        db.run(update_password, {reset[1], reset[2]});
        // The account's other open resets are closed too; otherwise an older one could later
        // replace the password just set.
        db.run(void_resets, {reset[1]});
        // Sessions and devices opened under the old password end here, so each of the player's
        // devices has to sign in again.
        db.run(delete_sessions, {reset[1]});
        db.run(delete_devices, {reset[1]});
        return ResetOutcome::changed;
    });
}

// Only looks: the reset stays unused, and confirm_password_reset still makes its own checks. An
// unknown or used secret, or a disabled account, gives a default ResetLink.
ResetLink SqlStore::find_password_reset(const std::string& secret_hash, TimeMs now) {
    return in_statements(false, [&](SqlConnection& db) {
        const auto rows = db.run(pending_reset, {secret_hash});
        if (rows.empty()) return ResetLink{};
        const auto& reset = rows.front();
        // An expired link carries account 0 and no hash, so those fields mean something only in
        // the pending state.
        if (as_int(reset[2]) <= now) return ResetLink{ResetState::expired, 0, {}};
        return ResetLink{ResetState::pending, as_int(reset[0]), as_text(reset[1])};
    });
}

} // namespace wickspin::store
