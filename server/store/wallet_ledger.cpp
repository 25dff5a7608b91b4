#include "server/store/wallet_ledger.h"

#include <algorithm>

namespace wickspin::store::ledger {

namespace {

constexpr SqlStatement lock_wallet_row{
    "lock_wallet_row", "UPDATE accounts SET wallet_coins = wallet_coins WHERE id = $1 RETURNING wallet_coins, disabled"};
constexpr SqlStatement set_balance_of{"set_balance_of", "UPDATE accounts SET wallet_coins = $2 WHERE id = $1"};
constexpr SqlStatement insert_entry{
    "insert_wallet_entry",
    "INSERT INTO wallet_ledger (account_id, change_coins, balance, reason, reference, detail, created_at_ms) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT DO NOTHING RETURNING id"};
constexpr SqlStatement entry_change{
    "wallet_entry_change", "SELECT change_coins FROM wallet_ledger WHERE account_id = $1 AND reason = $2 AND reference = $3"};
constexpr SqlStatement entry_change_and_detail{
    "wallet_entry_change_and_detail",
    "SELECT change_coins, detail FROM wallet_ledger WHERE account_id = $1 AND reason = $2 AND reference = $3"};
constexpr SqlStatement enabled_balance{"enabled_balance", "SELECT wallet_coins FROM accounts WHERE id = $1 AND disabled = 0"};
constexpr SqlStatement newest_entries{"newest_wallet_entries",
                                      "SELECT created_at_ms, change_coins, balance, reason, reference, detail FROM wallet_ledger "
                                      "WHERE account_id = $1 ORDER BY id DESC LIMIT $2"};

struct LockedWallet {
    std::int64_t balance = 0;
    bool disabled = false;
};

// The computer opponent has no wallet.
std::optional<LockedWallet> lock(SqlConnection& db, AccountId account) {
    if (account == computer_account_id) return std::nullopt;
    const auto rows = db.run(lock_wallet_row, {sql_int(account)});
    if (rows.empty()) return std::nullopt;
    return LockedWallet{as_int(rows.front()[0]), as_int(rows.front()[1]) != 0};
}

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

} // namespace

void open_wallet(SqlConnection& db, AccountId account, std::int64_t coins, TimeMs now) {
    db.run(insert_entry, {sql_int(account), sql_int(coins), sql_int(coins), std::string(wallet_reason::starting_wallet),
                          std::string(), std::string(), sql_int(now)});
}

WalletChange take_stake(SqlConnection& db, AccountId account, const std::string& match_key, const std::string& room,
                        std::int64_t amount, TimeMs now) {
    return once(db, account, wallet_reason::stake, match_key, room, now,
                [amount](std::int64_t balance) { return -std::min(balance, std::max<std::int64_t>(amount, 0)); });
}

std::string stake_reference(const std::string& match_key, int round) {
    return round <= 1 ? match_key : match_key + "#" + std::to_string(round);
}

WalletChange take_match_stake(SqlConnection& db, AccountId account, const StakeClaim& claim, std::int64_t amount, TimeMs now) {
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
    return once(db, account, wallet_reason::daily_gift, gift_day, std::string(), now,
                [coins](std::int64_t) { return std::max<std::int64_t>(coins, 0); });
}

WalletChange grant(SqlConnection& db, AccountId account, std::int64_t coins, const std::string& note, TimeMs now) {
    const auto wallet = lock(db, account);
    if (!wallet) return {WalletOutcome::no_account, 0, 0};
    const std::int64_t balance = wallet->balance + coins;
    if (balance < 0) return {WalletOutcome::below_zero, 0, wallet->balance};
    write(db, account, coins, balance, wallet_reason::grant, note, std::string(), now);
    return {WalletOutcome::applied, coins, balance};
}

WalletChange set_balance(SqlConnection& db, AccountId account, std::int64_t coins, const std::string& note, TimeMs now) {
    const auto wallet = lock(db, account);
    if (!wallet) return {WalletOutcome::no_account, 0, 0};
    if (coins < 0) return {WalletOutcome::below_zero, 0, wallet->balance};
    if (coins == wallet->balance) return {WalletOutcome::applied, 0, coins};
    const std::int64_t change = coins - wallet->balance;
    write(db, account, change, coins, wallet_reason::grant, note, std::string(), now);
    return {WalletOutcome::applied, change, coins};
}

std::optional<WalletState> state(SqlConnection& db, AccountId account, const std::string& gift_day) {
    if (account == computer_account_id) return std::nullopt;
    const auto rows = db.run(enabled_balance, {sql_int(account)});
    if (rows.empty()) return std::nullopt;
    return WalletState{as_int(rows.front()[0]), earlier_change(db, account, wallet_reason::daily_gift, gift_day).has_value()};
}

std::vector<WalletEntry> history(SqlConnection& db, AccountId account, int limit) {
    std::vector<WalletEntry> entries;
    for (const auto& row : db.run(newest_entries, {sql_int(account), sql_int(std::max(limit, 0))})) {
        entries.push_back({as_int(row[0]), as_int(row[1]), as_int(row[2]), as_text(row[3]), as_text(row[4]), as_text(row[5])});
    }
    std::reverse(entries.begin(), entries.end());
    return entries;
}

} // namespace wickspin::store::ledger
