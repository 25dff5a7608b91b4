#include "server/store/wallet_ledger.h"

#include <algorithm>
#include <string_view>

namespace wickspin::store::ledger {

namespace {

constexpr SqlStatement lock_wallet_row{
    "lock_wallet_row", "UPDATE accounts SET wallet_coins = wallet_coins WHERE id = $1 RETURNING wallet_coins, disabled"};
constexpr SqlStatement set_balance_of{"set_balance_of", "UPDATE accounts SET wallet_coins = $2 WHERE id = $1"};
constexpr SqlStatement insert_entry{
    "insert_wallet_entry",
    "INSERT INTO wallet_ledger (account_id, change_coins, balance, reason, reference, detail, created_at_ms) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT DO NOTHING RETURNING id"};
// The last condition is the one of the unique index wallet_ledger_once, word for word: with the
// reason a parameter, neither engine can tell that the index covers it unless the query says so,
// and it would walk the account's whole ledger instead (wallet_ledger_by_account).
constexpr SqlStatement entry_change{
    "wallet_entry_change", "SELECT change_coins FROM wallet_ledger WHERE account_id = $1 AND reason = $2 AND reference = $3 "
                           "AND reason IN ('starting_wallet', 'opening_balance', 'stake', 'daily_gift', 'stake_refund')"};
constexpr SqlStatement entry_change_and_detail{
    "wallet_entry_change_and_detail",
    "SELECT change_coins, detail FROM wallet_ledger WHERE account_id = $1 AND reason = $2 AND reference = $3 "
    "AND reason IN ('starting_wallet', 'opening_balance', 'stake', 'daily_gift', 'stake_refund')"};
constexpr SqlStatement enabled_balance{"enabled_balance", "SELECT wallet_coins FROM accounts WHERE id = $1 AND disabled = 0"};
constexpr SqlStatement newest_entries{"newest_wallet_entries",
                                      "SELECT created_at_ms, change_coins, balance, reason, reference, detail FROM wallet_ledger "
                                      "WHERE account_id = $1 ORDER BY id DESC LIMIT $2"};

// PostgreSQL's stake and gift, each one statement (no transaction around it, so one round trip):
// lock the enabled account's row (FOR UPDATE waits for a change in flight and reads the balance it
// left), look for the row of this reference, write the row unless there is one, and the balance
// with it. Answers the balance locked, the earlier row's change, and the row written and its balance.
// A racing twin that committed after this statement's snapshot is not seen by `earlier`: its row
// makes the insert do nothing, and the caller reads it again.
std::string once_change_text(std::string_view reason, std::string_view change) {
    const std::string why(reason);
    const std::string by(change);
    return "WITH wallet AS (SELECT wallet_coins FROM accounts WHERE id = $1 AND disabled = 0 FOR UPDATE), "
           "earlier AS (SELECT change_coins FROM wallet_ledger WHERE account_id = $1 AND reason = '" +
           why +
           "' AND reference = $2), "
           "entry AS (INSERT INTO wallet_ledger (account_id, change_coins, balance, reason, reference, detail, created_at_ms) "
           "SELECT $1::bigint, " +
           by + ", wallet_coins + " + by + ", '" + why +
           "', $2::text, $3::text, $5::bigint FROM wallet WHERE NOT EXISTS (SELECT 1 FROM earlier) "
           "ON CONFLICT DO NOTHING RETURNING change_coins, balance), "
           "paid AS (UPDATE accounts SET wallet_coins = entry.balance FROM entry WHERE accounts.id = $1) "
           "SELECT (SELECT wallet_coins FROM wallet), (SELECT change_coins FROM earlier), (SELECT change_coins FROM entry), "
           "(SELECT balance FROM entry)";
}
const std::string stake_at_once_text = once_change_text(wallet_reason::stake, "-LEAST(wallet_coins, $4::bigint)");
const std::string daily_gift_at_once_text = once_change_text(wallet_reason::daily_gift, "$4::bigint");
const SqlStatement stake_at_once{"stake_at_once", stake_at_once_text.c_str()};
const SqlStatement daily_gift_at_once{"daily_gift_at_once", daily_gift_at_once_text.c_str()};
// PostgreSQL's match stake: the function take_match_stake of the migrations (the rounds after the
// account's row lock), answering the outcome, the change and the balance.
constexpr SqlStatement match_stake_at_once{
    "match_stake_at_once", "SELECT outcome, stake_change, wallet FROM take_match_stake($1::bigint, $2::text, $3::text, $4::text, "
                           "$5::bigint, $6::bigint, $7::integer)"};

struct LockedWallet {
    std::int64_t balance = 0;
    bool disabled = false;
};

// The computer opponent has no wallet.
std::optional<LockedWallet> lock(SqlConnection& db, AccountId account) {
    if (account == computer_account_id) return std::nullopt;
    const auto rows = db.run(lock_wallet_row, {sql_int(account)});
    if (rows.empty()) return std::nullopt;
    // The disabled flag is handed on rather than refused here, because once() turns disabled
    // accounts away while grant() and set_balance() accept them.
    return LockedWallet{as_int(rows.front()[0]), as_int(rows.front()[1]) != 0};
}

// An empty result means no such row, which differs from a row whose change is 0: a stake taken
// from an empty wallet leaves such a row and still counts as applied.
std::optional<std::int64_t> earlier_change(SqlConnection& db, AccountId account, const char* reason,
                                           const std::string& reference) {
    const auto rows = db.run(entry_change, {sql_int(account), std::string(reason), reference});
    if (rows.empty()) return std::nullopt;
    return as_int(rows.front()[0]);
}

// Rounds one match key may take: a match given back more often than this takes no further stake.
constexpr int max_stake_rounds = 64;

// The stake of a round given back, and the start it was given back for.
struct GivenBack {
    std::int64_t change = 0;
    std::string start;
};

std::optional<GivenBack> given_back(SqlConnection& db, AccountId account, const std::string& reference) {
    const auto rows = db.run(entry_change_and_detail, {sql_int(account), std::string(wallet_reason::stake_refund), reference});
    if (rows.empty()) return std::nullopt;
    return GivenBack{as_int(rows.front()[0]), as_text(rows.front()[1])};
}

// The row and the balance it leaves, together; false when that (account, reason, reference) has a row.
bool write(SqlConnection& db, AccountId account, std::int64_t change, std::int64_t balance, const char* reason,
           const std::string& reference, const std::string& detail, TimeMs now) {
    // The insert comes first so that a duplicate returns before the balance is touched.
    if (db.run(insert_entry,
               {sql_int(account), sql_int(change), sql_int(balance), std::string(reason), reference, detail, sql_int(now)})
            .empty()) {
        return false;
    }
    db.run(set_balance_of, {sql_int(account), sql_int(balance)});
    return true;
}

// A change written at most once per (account, reason, reference): the stake of a match, the gift of a day.
template <class ChangeFor>
WalletChange once(SqlConnection& db, AccountId account, const char* reason, const std::string& reference,
                  const std::string& detail, TimeMs now, ChangeFor change_for) {
    const auto wallet = lock(db, account);
    if (!wallet || wallet->disabled) return {WalletOutcome::no_account, 0, 0};
    // This lookup must follow the lock: two calls for the same match then run one after the other,
    // and the second sees the first one's row. It answers with the change made back then but the
    // balance of now.
    if (const auto earlier = earlier_change(db, account, reason, reference)) {
        return {WalletOutcome::already_applied, *earlier, wallet->balance};
    }
    const std::int64_t change = change_for(wallet->balance);
    const std::int64_t balance = wallet->balance + change;
    if (!write(db, account, change, balance, reason, reference, detail, now)) {
        // The row lock makes this unreachable; the unique index still refuses a second row if it is not.
        return {WalletOutcome::already_applied, earlier_change(db, account, reason, reference).value_or(0), wallet->balance};
    }
    return {WalletOutcome::applied, change, balance};
}

// The same change as once(), as one statement on PostgreSQL; `amount` is what the statement's
// change reads as $4 (the stake asked, the gift's coins).
WalletChange once_at_once(SqlConnection& db, const SqlStatement& statement, AccountId account, const char* reason,
                          const std::string& reference, const std::string& detail, std::int64_t amount, TimeMs now) {
    if (account == computer_account_id) return {WalletOutcome::no_account, 0, 0};
    const auto rows = db.run(statement, {sql_int(account), reference, detail, sql_int(amount), sql_int(now)});
    const auto& row = rows.front();
    if (!row[0]) return {WalletOutcome::no_account, 0, 0};
    const std::int64_t balance = as_int(row[0]);
    if (row[1]) return {WalletOutcome::already_applied, as_int(row[1]), balance};
    if (row[2]) return {WalletOutcome::applied, as_int(row[2]), as_int(row[3])};
    // A twin committed after this statement began: its row stopped the insert, and a new statement sees it.
    return {WalletOutcome::already_applied, earlier_change(db, account, reason, reference).value_or(0), balance};
}

bool postgres(const SqlConnection& db) { return db.dialect() == SqlDialect::postgres; }

WalletOutcome outcome_named(const std::string& name) {
    if (name == "applied") return WalletOutcome::applied;
    if (name == "already_applied") return WalletOutcome::already_applied;
    if (name == "called_off") return WalletOutcome::called_off;
    if (name == "no_account") return WalletOutcome::no_account;
    throw StoreError("take_match_stake answered an unknown outcome: " + name);
}

// take_match_stake's rounds as PostgreSQL's function of that name runs them: one statement, so one round
// trip with no transaction around it.
WalletChange match_stake_at_once_on_postgres(SqlConnection& db, AccountId account, const StakeClaim& claim, std::int64_t amount,
                                             TimeMs now) {
    if (account == computer_account_id) return {WalletOutcome::no_account, 0, 0};
    const auto rows = db.run(match_stake_at_once, {sql_int(account), claim.match_key, claim.start, claim.room, sql_int(amount),
                                                   sql_int(now), sql_int(max_stake_rounds)});
    const auto& row = rows.at(0);
    return {outcome_named(as_text(row.at(0))), as_int(row.at(1)), as_int(row.at(2))};
}

} // namespace

// Writes the ledger row only; the caller must have stored the same coins in the account. Change
// and balance are equal because the wallet starts from 0.
void open_wallet(SqlConnection& db, AccountId account, std::int64_t coins, TimeMs now) {
    db.run(insert_entry, {sql_int(account), sql_int(coins), sql_int(coins), std::string(wallet_reason::starting_wallet),
                          std::string(), std::string(), sql_int(now)});
}

WalletChange take_stake(SqlConnection& db, AccountId account, const std::string& match_key, const std::string& room,
                        std::int64_t amount, TimeMs now) {
    if (postgres(db)) {
        return once_at_once(db, stake_at_once, account, wallet_reason::stake, match_key, room, std::max<std::int64_t>(amount, 0),
                            now);
    }
    return once(db, account, wallet_reason::stake, match_key, room, now,
                [amount](std::int64_t balance) { return -std::min(balance, std::max<std::int64_t>(amount, 0)); });
}

std::string stake_reference(const std::string& match_key, int round) {
    return round <= 1 ? match_key : match_key + "#" + std::to_string(round);
}

// On PostgreSQL a function of the migrations runs these same rounds: a change here is a new migration there.
WalletChange take_match_stake(SqlConnection& db, AccountId account, const StakeClaim& claim, std::int64_t amount, TimeMs now) {
    if (postgres(db)) return match_stake_at_once_on_postgres(db, account, claim, std::max<std::int64_t>(amount, 0), now);
    const auto wallet = lock(db, account);
    if (!wallet || wallet->disabled) return {WalletOutcome::no_account, 0, 0};
    for (int round = 1; round <= max_stake_rounds; ++round) {
        const auto reference = stake_reference(claim.match_key, round);
        if (const auto back = given_back(db, account, reference)) {
            if (back->start == claim.start) return {WalletOutcome::called_off, 0, wallet->balance};
            continue; // that round was given back: the match pays again
        }
        return take_stake(db, account, reference, claim.room, amount, now);
    }
    return {WalletOutcome::called_off, 0, wallet->balance};
}

WalletChange give_back_stake(SqlConnection& db, AccountId account, const std::string& match_key, const std::string& start,
                             TimeMs now) {
    // A disabled account still gets back what a match it never played took.
    const auto wallet = lock(db, account);
    if (!wallet) return {WalletOutcome::no_account, 0, 0};
    for (int round = 1; round <= max_stake_rounds; ++round) {
        const auto reference = stake_reference(match_key, round);
        if (const auto back = given_back(db, account, reference)) {
            if (back->start == start) return {WalletOutcome::already_applied, back->change, wallet->balance};
            continue;
        }
        // The round's stake, or none yet: the round closes either way, so that a stake call of this
        // start still on its way takes nothing when it comes.
        const std::int64_t change = -earlier_change(db, account, wallet_reason::stake, reference).value_or(0);
        const std::int64_t balance = wallet->balance + change;
        write(db, account, change, balance, wallet_reason::stake_refund, reference, start, now);
        return {WalletOutcome::applied, change, balance};
    }
    return {WalletOutcome::called_off, 0, wallet->balance};
}

WalletChange claim_daily_gift(SqlConnection& db, AccountId account, const std::string& gift_day, std::int64_t coins, TimeMs now) {
    if (postgres(db)) {
        return once_at_once(db, daily_gift_at_once, account, wallet_reason::daily_gift, gift_day, std::string(),
                            std::max<std::int64_t>(coins, 0), now);
    }
    return once(db, account, wallet_reason::daily_gift, gift_day, std::string(), now,
                [coins](std::int64_t) { return std::max<std::int64_t>(coins, 0); });
}

WalletChange grant(SqlConnection& db, AccountId account, std::int64_t coins, const std::string& note, TimeMs now) {
    const auto wallet = lock(db, account);
    if (!wallet) return {WalletOutcome::no_account, 0, 0};
    const std::int64_t balance = wallet->balance + coins;
    // A balance of 30 with -50 coins would end at -20, so it is refused and 30 is reported; taking
    // exactly 30 is allowed and leaves 0.
    if (balance < 0) return {WalletOutcome::below_zero, 0, wallet->balance};
    write(db, account, coins, balance, wallet_reason::grant, note, std::string(), now);
    return {WalletOutcome::applied, coins, balance};
}

WalletChange set_balance(SqlConnection& db, AccountId account, std::int64_t coins, const std::string& note, TimeMs now) {
    const auto wallet = lock(db, account);
    if (!wallet) return {WalletOutcome::no_account, 0, 0};
    if (coins < 0) return {WalletOutcome::below_zero, 0, wallet->balance};
    if (coins == wallet->balance) return {WalletOutcome::applied, 0, coins};
    // The ledger keeps differences: setting a wallet of 200 to 150 records a change of -50 and a
    // balance of 150.
    const std::int64_t change = coins - wallet->balance;
    write(db, account, change, coins, wallet_reason::grant, note, std::string(), now);
    return {WalletOutcome::applied, change, coins};
}

std::optional<WalletState> state(SqlConnection& db, AccountId account, const std::string& gift_day) {
    if (account == computer_account_id) return std::nullopt;
    const auto rows = db.run(enabled_balance, {sql_int(account)});
    if (rows.empty()) return std::nullopt;
    // A gift counts as claimed when its row exists, even if it gave 0 coins.
    return WalletState{as_int(rows.front()[0]), earlier_change(db, account, wallet_reason::daily_gift, gift_day).has_value()};
}

std::vector<WalletEntry> history(SqlConnection& db, AccountId account, int limit) {
    std::vector<WalletEntry> entries;
    // A negative limit becomes 0 and yields no rows on both engines; passed through, PostgreSQL
    // would reject it and SQLite would read it as no limit.
    for (const auto& row : db.run(newest_entries, {sql_int(account), sql_int(std::max(limit, 0))})) {
        entries.push_back({as_int(row[0]), as_int(row[1]), as_int(row[2]), as_text(row[3]), as_text(row[4]), as_text(row[5])});
    }
    // The query has to sort newest first for the limit to keep the latest rows. With ids 1 to 5
    // and a limit of 2 it returns 5, 4, and this makes it 4, 5.
    std::reverse(entries.begin(), entries.end());
    return entries;
}

} // namespace wickspin::store::ledger
