#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/store/count_window_store.h"
#include "server/store/operator_store.h"
#include "server/store/store_ids.h"
#include "server/store/tournament_store.h"

namespace wickspin::store {

struct Account {
    AccountId id = 0;
    std::string name;
    std::string email;
    std::string login_type; // "NORMAL", "SOCIAL" or "COMPUTER"
    std::optional<std::string> password_hash;
    std::optional<std::string> social_id;
    std::int64_t wallet_coins = 0;
    bool disabled = false;
    TimeMs created_at_ms = 0;
};

struct NewAccount {
    std::string name;
    std::string email;
    std::optional<std::string> email_key; // lower-cased e-mail, unique; none for social accounts
    std::optional<std::string> password_hash;
    std::string login_type;
    std::optional<std::string> social_id;
    std::int64_t wallet_coins = 0;
    TimeMs created_at_ms = 0;
};

// What opening a store does with the database's schema: brings it up to this build's version (the
// server's start), or requires it to be that already (the admin commands; `admin db migrate` first).
// Either way a schema newer than this build's is refused.
enum class SchemaUse { migrate, require_current };

enum class ResetOutcome { changed, unknown_or_used, expired };

// What a reset link names: a request still waiting for it, with the hash of the new password it
// was asked with, or why it can no longer be confirmed.
enum class ResetState { pending, unknown_or_used, expired };
struct ResetLink {
    ResetState state = ResetState::unknown_or_used;
    AccountId account = 0;
    std::string new_password_hash;
};

// What a sign-in hands out, as digests: a session, and for a device that is to sign in again by
// itself a device token (empty: none), long-lived and replaced at each use. An account keeps its
// newest `keep` sessions and its newest `keep` devices; older ones end.
struct SessionIssue {
    std::string session_hash;
    TimeMs session_expires = 0;
    std::string device_hash;
    TimeMs device_expires = 0;
    int keep = 20;
};

// Rows an account has in the tables that sign-ins and resets fill, expired ones included.
struct SessionRows {
    int sessions = 0;
    int devices = 0;
    int resets = 0;
};

// Rows deleted by a prune: sessions and devices past their expiry, reset links used or expired.
struct PrunedRows {
    int sessions = 0;
    int devices = 0;
    int resets = 0;
};

// Why a wallet changed: the reason of its ledger row, and what the row's reference holds.
namespace wallet_reason {
constexpr const char* starting_wallet = "starting_wallet"; // a new account's coins
constexpr const char* opening_balance = "opening_balance"; // the balance an account had when the ledger began
constexpr const char* stake = "stake";                     // a match's stake; reference: the match key (and round)
// A stake given back (a match start called off, or a match the server ended before its decision);
// reference: as the stake's, detail: the start of the match it was given back for.
constexpr const char* stake_refund = "stake_refund";
constexpr const char* daily_gift = "daily_gift"; // reference: the gift day (YYYY-MM-DD)
constexpr const char* grant = "grant";           // by an operator; reference: the operator's note
constexpr const char* purchase = "purchase";     // reserved for a payment provider
} // namespace wallet_reason

// One row of a wallet's ledger: every change of a balance has one.
struct WalletEntry {
    TimeMs at_ms = 0;
    std::int64_t change = 0;  // signed coins
    std::int64_t balance = 0; // after the change
    std::string reason;
    std::string reference;
    std::string detail; // the room of a stake; empty otherwise
};

enum class WalletOutcome {
    applied,         // the change was written
    already_applied, // a stake of that match or a gift of that day was written before; nothing changed
    no_account,      // unknown, the computer opponent, or (for stakes and gifts) disabled
    below_zero,      // a grant that would leave a negative balance; nothing changed
    called_off,      // a stake of a match start whose stake was given back already: nothing taken
};

struct WalletChange {
    WalletOutcome outcome = WalletOutcome::no_account;
    std::int64_t change = 0;  // of the row written now or before (0 when none)
    std::int64_t balance = 0; // the balance now
};

// One player's stake of one start of a match. A match may be started more than once (a scheduled
// tournament match played again): `match_key` names the match, which takes one stake however often it
// is started, and `start` names this start, whose stake may be given back (see give_back_stake).
struct StakeClaim {
    std::string match_key;
    std::string start;
    std::string room;
};

struct WalletState {
    std::int64_t balance = 0;
    bool gift_claimed = false; // a daily gift was claimed on the gift day asked about
};

// Everything the backend keeps. Each call is one transaction; implementations are safe to call
// from several threads at once and block the calling thread while the database works.
class Store : public TournamentStore, public CountWindowStore, public OperatorStore {
public:
    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    virtual ~Store() = default;

    virtual bool healthy() = 0;

    // Accounts. create_account answers nullopt when the e-mail key or the social id is taken.
    virtual std::optional<AccountId> create_account(const NewAccount& account) = 0;
    virtual std::optional<Account> find_account(AccountId id) = 0;
    virtual std::optional<Account> find_account_by_email_key(const std::string& email_key) = 0;
    virtual std::optional<Account> find_account_by_social_id(const std::string& social_id) = 0;
    virtual std::vector<Account> list_accounts(int limit, int offset) = 0;
    // Accounts whose id is `text`, or whose name or e-mail holds it (in any case), lowest id first.
    virtual std::vector<Account> search_accounts(const std::string& text, int limit) = 0;
    virtual bool set_disabled(AccountId id, bool disabled) = 0;

    // Wallets. accounts.wallet_coins is the balance; every change writes a ledger row in the same
    // transaction, and no change leaves a negative balance. A new account's coins are its
    // "starting_wallet" row. Stakes and gifts are written once per (account, match key / gift day).
    //
    // Takes min(balance, amount) for the match: a short wallet ends at 0, not below.
    virtual WalletChange take_stake(AccountId account, const std::string& match_key, const std::string& room, std::int64_t amount,
                                    TimeMs now) = 0;
    // The relay's stake of a match start: as take_stake under the match key while no stake of that
    // key is given back. Once one is, the key takes a stake again (a new round), so a match given
    // back and played again pays once more; a start whose own stake was given back takes nothing
    // (called_off), so a late call of a start called off never takes a stake for nothing.
    virtual WalletChange take_match_stake(AccountId account, const StakeClaim& claim, std::int64_t amount, TimeMs now) = 0;
    // Gives back the stake of the match key's current round for `start` (what was taken, possibly
    // nothing: the round is closed either way, so a stake call of that start that comes later takes
    // nothing); once per start (already_applied after the first).
    virtual WalletChange give_back_stake(AccountId account, const std::string& match_key, const std::string& start,
                                         TimeMs now) = 0;
    virtual WalletChange claim_daily_gift(AccountId account, const std::string& gift_day, std::int64_t coins, TimeMs now) = 0;
    // An operator's change (negative takes coins); refused with below_zero rather than going negative.
    virtual WalletChange grant(AccountId account, std::int64_t coins, const std::string& note, TimeMs now) = 0;
    // A grant of the difference between `coins` and the balance (an unchanged balance writes no row).
    virtual WalletChange set_wallet(AccountId account, std::int64_t coins, const std::string& note, TimeMs now) = 0;
    // The balance of an enabled player's wallet and whether `gift_day`'s gift is claimed; nullopt otherwise.
    virtual std::optional<WalletState> wallet_state(AccountId account, const std::string& gift_day) = 0;
    // The newest `limit` rows of an account's ledger, oldest first.
    virtual std::vector<WalletEntry> wallet_history(AccountId account, int limit) = 0;

    // Sessions, keyed by a hash of the token; only enabled accounts have valid sessions. A session
    // issued with a device is that device's: it ends with the device.
    virtual void open_session(AccountId account, const SessionIssue& issue, TimeMs now) = 0;
    virtual std::optional<AccountId> session_account(const std::string& token_hash, TimeMs now) = 0;
    // Signs a device in again by its token: the token is replaced by `issue.device_hash` (so each
    // works once), the device's earlier sessions end and `issue`'s session is its new one. nullopt
    // for a token unknown, used, expired, or of a disabled account.
    virtual std::optional<Account> renew_device(const std::string& device_hash, const SessionIssue& issue, TimeMs now) = 0;
    // Each answers whether there was such a session or device to end.
    virtual bool end_session(const std::string& token_hash) = 0;
    virtual bool end_device(const std::string& device_hash) = 0; // and the device's sessions
    // Ends every session and device of the account ("log out everywhere"); answers how many ended.
    virtual int end_account_sessions(AccountId account) = 0;
    // Deletes sessions and devices past their expiry and reset links used or past theirs.
    virtual PrunedRows prune(TimeMs now) = 0;
    virtual SessionRows session_rows(AccountId account) = 0;

    // Password resets: recorded first, applied only when the link's secret comes back in time.
    virtual void add_password_reset(AccountId account, const std::string& secret_hash, const std::string& new_password_hash,
                                    TimeMs now, TimeMs expires) = 0;
    virtual ResetLink find_password_reset(const std::string& secret_hash, TimeMs now) = 0;
    // Applies the reset once, ends every session and device of the account and voids its other
    // pending resets.
    virtual ResetOutcome confirm_password_reset(const std::string& secret_hash, TimeMs now) = 0;
};

} // namespace wickspin::store
