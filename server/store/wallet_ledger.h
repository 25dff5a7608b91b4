#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/store/sql_connection.h"
#include "server/store/store.h"

// The wallet ledger's rules on one connection, inside a write transaction the caller owns; but on
// PostgreSQL take_stake, take_match_stake and claim_daily_gift are one statement each, atomic by
// itself, which needs no transaction around it.
// Each change first locks the account's row (a no-op UPDATE: a row lock on PostgreSQL, and on
// SQLite the writer already holds the database through BEGIN IMMEDIATE), so two changes of one
// wallet never interleave; the unique (account, reason, reference) index is the second guard.
namespace wickspin::store::ledger {

// The "starting_wallet" row of an account just created with `coins`.
void open_wallet(SqlConnection& db, AccountId account, std::int64_t coins, TimeMs now);

WalletChange take_stake(SqlConnection& db, AccountId account, const std::string& match_key, const std::string& room,
                        std::int64_t amount, TimeMs now);
// The stake of one start of a match, in rounds: see Store::take_match_stake and give_back_stake.
WalletChange take_match_stake(SqlConnection& db, AccountId account, const StakeClaim& claim, std::int64_t amount, TimeMs now);
WalletChange give_back_stake(SqlConnection& db, AccountId account, const std::string& match_key, const std::string& start,
                             TimeMs now);
// The ledger reference of a match key's stake in `round` (1, 2, ...): the key itself in the first.
std::string stake_reference(const std::string& match_key, int round);
WalletChange claim_daily_gift(SqlConnection& db, AccountId account, const std::string& gift_day, std::int64_t coins, TimeMs now);
WalletChange grant(SqlConnection& db, AccountId account, std::int64_t coins, const std::string& note, TimeMs now);
WalletChange set_balance(SqlConnection& db, AccountId account, std::int64_t coins, const std::string& note, TimeMs now);

// Reads only.
std::optional<WalletState> state(SqlConnection& db, AccountId account, const std::string& gift_day);
std::vector<WalletEntry> history(SqlConnection& db, AccountId account, int limit);

} // namespace wickspin::store::ledger
