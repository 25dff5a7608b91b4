#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "server/store/connection_pool.h"
#include "server/store/store.h"

namespace wickspin::store {

// The backend's rules over SQL, written once for both engines (SqliteStore, PostgresStore): they
// differ only in the connections the pool opens. Migrations run when the store is constructed, or
// the schema must be this build's (SchemaUse).
class SqlStore : public Store {
public:
    SqlStore(ConnectionPool::Factory factory, std::size_t connections, SchemaUse schema = SchemaUse::migrate);

    bool healthy() override;

    std::optional<AccountId> create_account(const NewAccount& account) override;
    std::optional<Account> find_account(AccountId id) override;
    std::optional<Account> find_account_by_email_key(const std::string& email_key) override;
    std::optional<Account> find_account_by_social_id(const std::string& social_id) override;
    std::vector<Account> list_accounts(int limit, int offset) override;
    std::vector<Account> search_accounts(const std::string& text, int limit) override;
    bool set_disabled(AccountId id, bool disabled) override;

    WalletChange take_stake(AccountId account, const std::string& match_key, const std::string& room, std::int64_t amount,
                            TimeMs now) override;
    WalletChange take_match_stake(AccountId account, const StakeClaim& claim, std::int64_t amount, TimeMs now) override;
    WalletChange give_back_stake(AccountId account, const std::string& match_key, const std::string& start, TimeMs now) override;
    WalletChange claim_daily_gift(AccountId account, const std::string& gift_day, std::int64_t coins, TimeMs now) override;
    WalletChange grant(AccountId account, std::int64_t coins, const std::string& note, TimeMs now) override;
    WalletChange set_wallet(AccountId account, std::int64_t coins, const std::string& note, TimeMs now) override;
    std::optional<WalletState> wallet_state(AccountId account, const std::string& gift_day) override;
    std::vector<WalletEntry> wallet_history(AccountId account, int limit) override;

    void open_session(AccountId account, const SessionIssue& issue, TimeMs now) override;
    std::optional<AccountId> session_account(const std::string& token_hash, TimeMs now) override;
    std::optional<Account> renew_device(const std::string& device_hash, const SessionIssue& issue, TimeMs now) override;
    bool end_session(const std::string& token_hash) override;
    bool end_device(const std::string& device_hash) override;
    int end_account_sessions(AccountId account) override;
    PrunedRows prune(TimeMs now) override;
    SessionRows session_rows(AccountId account) override;

    void add_password_reset(AccountId account, const std::string& secret_hash, const std::string& new_password_hash, TimeMs now,
                            TimeMs expires) override;
    ResetLink find_password_reset(const std::string& secret_hash, TimeMs now) override;
    ResetOutcome confirm_password_reset(const std::string& secret_hash, TimeMs now) override;

    void ensure_tournaments(const std::string& start_date, TimeMs now) override;
    std::vector<TournamentSummary> list_tournaments() override;
    std::string tournaments_revision() override;
    std::unique_ptr<ChangeNotices> listen_for_tournament_changes(ChangeCallback changed) override;
    JoinOutcome join_tournament(std::int64_t tournament_id, AccountId account, TimeMs now) override;
    std::vector<JoinedEdition> joined_tournaments(AccountId account) override;
    std::vector<FinishedEdition> tournament_history(AccountId account) override;
    std::vector<Entry> entries(std::int64_t tournament_id, std::optional<AccountId> viewer) override;
    std::vector<StagePlayer> semifinalists(std::int64_t tournament_id, std::optional<AccountId> viewer) override;
    std::vector<StagePlayer> finalists(std::int64_t tournament_id, std::optional<AccountId> viewer) override;
    MatchJoin join_match(std::int64_t tournament_id, MatchSlot slot, AccountId player1, AccountId player2,
                         AccountId caller) override;
    PlayOutcome report_winner(const WinnerReport& report) override;
    std::optional<EditionView> edition_view(std::int64_t tournament_id, std::optional<int> edition) override;
    EditionOpening open_edition(std::int64_t tournament_id, const std::string& start_date, TimeMs now) override;
    EditionChange close_edition(std::int64_t tournament_id, TimeMs now) override;
    EditionChange void_edition(std::int64_t tournament_id, int edition, TimeMs now) override;
    PlayOutcome decide_match(std::int64_t match_id, AccountId winner, TimeMs now) override;

    std::optional<std::int64_t> create_operator(const std::string& name, const std::string& password_hash, TimeMs now) override;
    std::optional<Operator> find_operator(const std::string& name) override;
    std::vector<std::string> operator_names() override;
    void add_operator_session(const std::string& token_hash, std::int64_t operator_id, TimeMs now, TimeMs expires) override;
    std::optional<Operator> session_operator(const std::string& token_hash, TimeMs now) override;
    void end_operator_session(const std::string& token_hash) override;
    void audit(const AuditEntry& entry) override;
    std::vector<AuditEntry> audit_log(int limit) override;

    void change_count_windows(const std::vector<std::string>& keys, TimeMs now,
                              const std::function<void(std::vector<CountWindow>&)>& change) override;
    int forget_count_windows(const std::string& prefix, const std::string& suffix) override;

private:
    template <class Work> auto in_transaction(bool write, Work&& work);
    // A call of one statement, or of reads only. On PostgreSQL it runs with no transaction around it,
    // saving the round trips of BEGIN and COMMIT: one statement is atomic by itself, and a transaction
    // of several reads at read committed gives them no common snapshot either. On SQLite it runs in a
    // transaction: writers take their turn, and reads see one snapshot.
    template <class Work> auto in_statements(bool write, Work&& work);
    template <class Work> static auto run_on(ConnectionPool::Lease& connection, bool transaction, bool write, Work&& work);

    ConnectionPool pool_;
    // Shared by the threads of this process: whoever swaps in the new time does the sweep. After a
    // sweep at 950000, a call at 1000000 skips it and one at 1010000 runs it.
    std::atomic<TimeMs> last_count_sweep_ms_{0};
};

// An account from a row of the accounts' columns in their order (id, name, email, login_type,
// password_hash, social_id, wallet_coins, disabled, created_at_ms).
Account account_from_row(const SqlRow& row);

// One call of the store: `work` runs in one transaction on a pooled connection; a connection that
// failed is not lent again.
template <class Work> auto SqlStore::in_transaction(bool write, Work&& work) {
    auto connection = pool_.acquire();
    return run_on(connection, true, write, std::forward<Work>(work));
}

template <class Work> auto SqlStore::in_statements(bool write, Work&& work) {
    auto connection = pool_.acquire();
    return run_on(connection, connection->dialect() != SqlDialect::postgres, write, std::forward<Work>(work));
}

// A busy database (a lock held too long) leaves the connection sound; any other failure of the
// database may have broken it, so it is not lent again.
template <class Work> auto SqlStore::run_on(ConnectionPool::Lease& connection, bool transaction, bool write, Work&& work) {
    try {
        if (transaction) connection->begin(write);
        auto result = work(*connection);
        if (transaction) connection->commit();
        return result;
    } catch (const StoreBusy&) {
        if (transaction) connection->rollback();
        throw;
    } catch (const StoreError&) {
        if (transaction) connection->rollback();
        connection.discard();
        throw;
    } catch (...) {
        if (transaction) connection->rollback();
        throw;
    }
}

} // namespace wickspin::store
