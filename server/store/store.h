#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

enum class ResetOutcome { changed, unknown_or_used, expired };

// Everything the backend keeps. Each call is one transaction; implementations are safe to call
// from several threads at once and block the calling thread while the database works.
class Store : public TournamentStore {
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
    virtual bool set_wallet(AccountId id, std::int64_t coins) = 0;
    virtual bool set_disabled(AccountId id, bool disabled) = 0;

    // Sessions, keyed by a hash of the token; only enabled accounts have valid sessions.
    virtual void add_session(const std::string& token_hash, AccountId account, TimeMs now, TimeMs expires) = 0;
    virtual std::optional<AccountId> session_account(const std::string& token_hash, TimeMs now) = 0;

    // Password resets: recorded first, applied only when the link's secret comes back in time.
    virtual void add_password_reset(AccountId account, const std::string& secret_hash,
                                    const std::string& new_password_hash, TimeMs now, TimeMs expires) = 0;
    // Applies the reset once, ends every session of the account and voids its other pending resets.
    virtual ResetOutcome confirm_password_reset(const std::string& secret_hash, TimeMs now) = 0;
};

} // namespace wickspin::store
