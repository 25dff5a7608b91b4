#include "server/store/sql_store.h"

#include <string>

#include "server/store/migrations.h"
#include "server/store/wallet_ledger.h"

namespace wickspin::store {

namespace {

constexpr SqlStatement select_one{"select_one", "SELECT 1"};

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
constexpr SqlStatement update_disabled{"update_disabled", "UPDATE accounts SET disabled = $2 WHERE id = $1 RETURNING id"};
constexpr SqlStatement update_password{"update_password", "UPDATE accounts SET password_hash = $2 WHERE id = $1"};

constexpr SqlStatement insert_session{
    "insert_session", "INSERT INTO sessions (token_hash, account_id, created_at_ms, expires_at_ms) VALUES ($1, $2, $3, $4)"};
constexpr SqlStatement session_owner{"session_owner",
                                     "SELECT s.account_id FROM sessions s JOIN accounts a ON a.id = s.account_id "
                                     "WHERE s.token_hash = $1 AND s.expires_at_ms > $2 AND a.disabled = 0"};
constexpr SqlStatement delete_sessions{"delete_sessions", "DELETE FROM sessions WHERE account_id = $1"};

constexpr SqlStatement insert_reset{"insert_reset",
                                    "INSERT INTO password_resets (account_id, secret_hash, new_password_hash, created_at_ms, "
                                    "expires_at_ms, used) VALUES ($1, $2, $3, $4, $5, 0)"};
constexpr SqlStatement reset_by_secret{
    "reset_by_secret",
    "SELECT id, account_id, new_password_hash, expires_at_ms FROM password_resets WHERE secret_hash = $1 AND used = 0"};
constexpr SqlStatement use_reset{"use_reset", "UPDATE password_resets SET used = 1 WHERE id = $1 AND used = 0 RETURNING id"};
constexpr SqlStatement void_resets{"void_resets", "UPDATE password_resets SET used = 1 WHERE account_id = $1 AND used = 0"};

} // namespace

Account account_from_row(const SqlRow& row) {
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

namespace {

std::optional<Account> first_account(const std::vector<SqlRow>& rows) {
    if (rows.empty()) return std::nullopt;
    return account_from_row(rows.front());
}

} // namespace

SqlStore::SqlStore(ConnectionPool::Factory factory, std::size_t connections, SchemaUse schema)
    : pool_(std::move(factory), connections) {
    auto connection = pool_.acquire();
    if (schema == SchemaUse::migrate) {
        apply_migrations(*connection);
    } else {
        require_current_schema(*connection);
    }
}

bool SqlStore::healthy() {
    try {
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
        for (const auto& row : db.run(accounts_page, {sql_int(limit), sql_int(offset)})) {
            accounts.push_back(account_from_row(row));
        }
        return accounts;
    });
}

WalletChange SqlStore::take_stake(AccountId account, const std::string& match_key, const std::string& room, std::int64_t amount,
                                  TimeMs now) {
    return in_statements(true, [&](SqlConnection& db) { return ledger::take_stake(db, account, match_key, room, amount, now); });
}

WalletChange SqlStore::take_match_stake(AccountId account, const StakeClaim& claim, std::int64_t amount, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) { return ledger::take_match_stake(db, account, claim, amount, now); });
}

WalletChange SqlStore::give_back_stake(AccountId account, const std::string& match_key, const std::string& start, TimeMs now) {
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
        if (id == computer_account_id) return false;
        const bool found = !db.run(update_disabled, {sql_int(id), sql_int(disabled ? 1 : 0)}).empty();
        if (found && disabled) db.run(delete_sessions, {sql_int(id)});
        return found;
    });
}

void SqlStore::add_session(const std::string& token_hash, AccountId account, TimeMs now, TimeMs expires) {
    in_statements(true, [&](SqlConnection& db) {
        db.run(insert_session, {token_hash, sql_int(account), sql_int(now), sql_int(expires)});
        return true;
    });
}

std::optional<AccountId> SqlStore::session_account(const std::string& token_hash, TimeMs now) {
    return in_statements(false, [&](SqlConnection& db) -> std::optional<AccountId> {
        const auto rows = db.run(session_owner, {token_hash, sql_int(now)});
        if (rows.empty()) return std::nullopt;
        return as_int(rows.front()[0]);
    });
}

void SqlStore::add_password_reset(AccountId account, const std::string& secret_hash, const std::string& new_password_hash,
                                  TimeMs now, TimeMs expires) {
    in_statements(true, [&](SqlConnection& db) {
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

} // namespace wickspin::store
