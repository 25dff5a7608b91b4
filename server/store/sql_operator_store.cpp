// The console's part of SqlStore: operators, their sessions, the audit log, and the account search
// and session ending its actions use.
#include <string>

#include "server/store/sql_store.h"

namespace wickspin::store {

namespace {

// When a uniqueness rule of the table refuses the row, ON CONFLICT DO NOTHING makes RETURNING give
// no row, so create_operator can answer nullopt instead of raising a database error.
constexpr SqlStatement insert_operator{
    "insert_operator",
    "INSERT INTO operators (name, password_hash, created_at_ms) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING RETURNING id"};
constexpr SqlStatement operator_by_name{"operator_by_name", "SELECT id, name, password_hash FROM operators WHERE name = $1"};
constexpr SqlStatement operator_list{"operator_list", "SELECT name FROM operators ORDER BY name"};
constexpr SqlStatement insert_operator_session{
    "insert_operator_session",
    "INSERT INTO operator_sessions (token_hash, operator_id, created_at_ms, expires_at_ms) VALUES ($1, $2, $3, $4)"};
// A session counts only while its expiry lies after `now`: one that expires at 1000 is found at
// 999 and no longer at 1000. The delete of expired sessions uses the opposite test, so it cannot
// remove a session this lookup would still accept at the same time.
constexpr SqlStatement operator_of_session{"operator_of_session",
                                           "SELECT o.id, o.name, o.password_hash FROM operator_sessions s JOIN operators o "
                                           "ON o.id = s.operator_id WHERE s.token_hash = $1 AND s.expires_at_ms > $2"};
constexpr SqlStatement delete_operator_session{"delete_operator_session", "DELETE FROM operator_sessions WHERE token_hash = $1"};
constexpr SqlStatement delete_expired_operator_sessions{"delete_expired_operator_sessions",
                                                        "DELETE FROM operator_sessions WHERE expires_at_ms <= $1"};
constexpr SqlStatement insert_audit{
    "insert_audit", "INSERT INTO audit_log (at_ms, operator_name, action, target, detail) VALUES ($1, $2, $3, $4, $5)"};
// Entries of the same millisecond are ordered by id, highest first, so the list keeps one order
// from call to call.
constexpr SqlStatement newest_audit{
    "newest_audit", "SELECT at_ms, operator_name, action, target, detail FROM audit_log ORDER BY at_ms DESC, id DESC LIMIT $1"};
// The computer opponent (account 1) is no player to look after.
constexpr SqlStatement accounts_matching{
    "accounts_matching",
    "SELECT id, name, email, login_type, password_hash, social_id, wallet_coins, disabled, created_at_ms FROM accounts "
    "WHERE id <> 1 AND (CAST(id AS TEXT) = $1 OR lower(name) LIKE $2 ESCAPE '\\' OR lower(email) LIKE $2 ESCAPE '\\') "
    "ORDER BY id LIMIT $3"};

// Both operator lookups select id, name and password_hash in this order, so a change to either
// column list has to be made here too. No row gives nullopt.
std::optional<Operator> first_operator(const std::vector<SqlRow>& rows) {
    if (rows.empty()) return std::nullopt;
    return Operator{as_int(rows.front()[0]), as_text(rows.front()[1]), as_text(rows.front()[2])};
}

// `text` lower-cased (ASCII, as both engines' lower() does) inside a LIKE pattern that finds it
// anywhere, its own % and _ taken as they are.
std::string contains_pattern(const std::string& text) {
    std::string pattern = "%";
    for (const char c : text) {
        // The backslash is the ESCAPE character of accounts_matching, so it needs escaping just
        // like the two wildcards. "A_b" becomes "%a\_b%", which finds "xa_by" but not "acb".
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return pattern + "%";
}

} // namespace

std::optional<std::int64_t> SqlStore::create_operator(const std::string& name, const std::string& password_hash, TimeMs now) {
    return in_transaction(true, [&](SqlConnection& db) -> std::optional<std::int64_t> {
        const auto rows = db.run(insert_operator, {name, password_hash, sql_int(now)});
        if (rows.empty()) return std::nullopt;
        return as_int(rows.front()[0]);
    });
}

std::optional<Operator> SqlStore::find_operator(const std::string& name) {
    return in_transaction(false, [&](SqlConnection& db) { return first_operator(db.run(operator_by_name, {name})); });
}

std::vector<std::string> SqlStore::operator_names() {
    return in_transaction(false, [](SqlConnection& db) {
        std::vector<std::string> names;
        for (const auto& row : db.run(operator_list, {})) names.push_back(as_text(row[0]));
        return names;
    });
}

void SqlStore::add_operator_session(const std::string& token_hash, std::int64_t operator_id, TimeMs now, TimeMs expires) {
    in_transaction(true, [&](SqlConnection& db) {
        // Expired sessions of all operators go in the same transaction, so old rows are cleared as
        // operators sign in.
        db.run(delete_expired_operator_sessions, {sql_int(now)});
        db.run(insert_operator_session, {token_hash, sql_int(operator_id), sql_int(now), sql_int(expires)});
        // run_on keeps the result of the work in a variable before it commits, so the work cannot
        // return void; this value is then dropped.
        return true;
    });
}

std::optional<Operator> SqlStore::session_operator(const std::string& token_hash, TimeMs now) {
    return in_transaction(false, [&](SqlConnection& db) {
        // An unknown token and an expired one both come back as nullopt, so the caller cannot tell
        // them apart.
        return first_operator(db.run(operator_of_session, {token_hash, sql_int(now)}));
    });
}

void SqlStore::end_operator_session(const std::string& token_hash) {
    in_transaction(true, [&](SqlConnection& db) {
        // A token without a row deletes nothing and raises no error, so ending the same session
        // twice is allowed.
        db.run(delete_operator_session, {token_hash});
        return true;
    });
}

void SqlStore::audit(const AuditEntry& entry) {
    in_transaction(true, [&](SqlConnection& db) {
        db.run(insert_audit, {sql_int(entry.at_ms), entry.operator_name, entry.action, entry.target, entry.detail});
        return true;
    });
}

std::vector<AuditEntry> SqlStore::audit_log(int limit) {
    return in_transaction(false, [&](SqlConnection& db) {
        std::vector<AuditEntry> entries;
        for (const auto& row : db.run(newest_audit, {sql_int(limit)})) {
            entries.push_back({as_int(row[0]), as_text(row[1]), as_text(row[2]), as_text(row[3]), as_text(row[4])});
        }
        return entries;
    });
}

std::vector<Account> SqlStore::search_accounts(const std::string& text, int limit) {
    return in_transaction(false, [&](SqlConnection& db) {
        std::vector<Account> accounts;
        // The text goes in twice: unchanged to match a whole id, and as a pattern for name and
        // email. "12" finds account 12 by id but not account 112, plus accounts with 12 anywhere
        // in their name or email.
        for (const auto& row : db.run(accounts_matching, {text, contains_pattern(text), sql_int(limit)})) {
            accounts.push_back(account_from_row(row));
        }
        return accounts;
    });
}

} // namespace wickspin::store
