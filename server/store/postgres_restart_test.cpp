// PostgreSQL drops every connection of a pool (as a restart does, or an operator's
// pg_terminate_backend): each connection the pool lends after it works, and each request is
// answered and written once.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/store/connection_pool.h"
#include "server/store/open_store.h"
#include "server/store/postgres_connection.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::store {
namespace {

constexpr SqlStatement connections_of{"connections_of", "SELECT count(*) FROM pg_stat_activity WHERE application_name = $1"};
// Waits until each backend has ended (up to 5 s each), so its goodbye has reached the client.
constexpr SqlStatement terminate{
    "terminate", "SELECT bool_and(pg_terminate_backend(pid, 5000)) FROM pg_stat_activity WHERE application_name = $1"};
constexpr SqlStatement answer{"answer", "SELECT 1"};
constexpr std::size_t pool_size = 4;

// A database of its own whose connections go by a name of their own, so that only they are dropped.
class PostgresRestart : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = api::testing::test_postgres_url();
        if (!server_) GTEST_SKIP() << api::testing::no_postgres_message;
        schema_.emplace(*server_);
        admin_.emplace(*server_);
    }

    std::string pool_url() const { return schema_->url() + "&application_name=" + name_; }
    std::int64_t open_connections() { return as_int(admin_->run(connections_of, {name_}).front()[0]); }
    void drop_every_connection() {
        ASSERT_EQ(admin_->run(terminate, {name_}).front()[0], SqlValue{"t"});
        ASSERT_EQ(open_connections(), 0);
    }

    std::optional<std::string> server_;
    std::optional<api::testing::ScratchSchema> schema_;
    std::optional<PostgresConnection> admin_;
    std::string name_ = "pool_restart_" + std::to_string(::getpid());
};

TEST_F(PostgresRestart, every_connection_lent_after_the_server_dropped_the_pool_answers) {
    const auto url = pool_url();
    ConnectionPool pool([&] { return std::make_unique<PostgresConnection>(url); }, pool_size);
    const auto lend_every_connection_and_ask = [&] {
        std::vector<ConnectionPool::Lease> leases;
        for (std::size_t i = 0; i < pool_size; ++i) leases.push_back(pool.acquire());
        for (std::size_t i = 0; i < pool_size; ++i) EXPECT_NO_THROW(leases[i]->run(answer, {})) << "lease " << i;
    };
    lend_every_connection_and_ask();
    ASSERT_EQ(open_connections(), static_cast<std::int64_t>(pool_size));

    ASSERT_NO_FATAL_FAILURE(drop_every_connection());
    lend_every_connection_and_ask();
    EXPECT_EQ(open_connections(), static_cast<std::int64_t>(pool_size)) << "each dropped one replaced, once";
}

TEST_F(PostgresRestart, every_request_after_the_server_dropped_the_store_pool_is_answered_and_written_once) {
    auto store = open_postgres_store(pool_url(), pool_size);
    // Requests from several threads at once, until the pool holds more than one connection.
    for (int round = 0; round < 50 && open_connections() < 2; ++round) {
        std::vector<std::jthread> callers;
        for (std::size_t i = 0; i < 2 * pool_size; ++i) callers.emplace_back([&] { store->find_account(1); });
    }
    ASSERT_GE(open_connections(), 2);

    const auto accounts_before = store->list_accounts(100, 0).size();
    ASSERT_NO_FATAL_FAILURE(drop_every_connection());

    // As many calls as the pool has connections, and one more; writes among them.
    for (std::size_t i = 0; i <= pool_size; ++i) {
        const auto email = "after" + std::to_string(i) + "@x.io";
        std::optional<AccountId> made;
        ASSERT_NO_THROW(made = store->create_account({"After", email, email, "h", "NORMAL", std::nullopt, 1000, 5}))
            << "call " << i << " after the server dropped the pool";
        ASSERT_TRUE(made.has_value());
        const auto found = store->find_account_by_email_key(email);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(store->wallet_history(found->id, 10).size(), 1U) << "one opening row: the write was made once";
    }
    EXPECT_EQ(store->list_accounts(100, 0).size(), accounts_before + pool_size + 1);
}

} // namespace
} // namespace wickspin::store
