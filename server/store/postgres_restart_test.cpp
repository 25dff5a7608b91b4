// PostgreSQL drops every connection of the pool (as a restart does, or an operator's
// pg_terminate_backend): each request after it is still answered, and none is written twice.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/store/open_store.h"
#include "server/store/postgres_connection.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::store {
namespace {

using namespace std::chrono_literals;

constexpr SqlStatement connections_of{"connections_of", "SELECT count(*) FROM pg_stat_activity WHERE application_name = $1"};
constexpr SqlStatement terminate{"terminate",
                                 "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = $1"};

TEST(PostgresRestart, pooled_connections_the_server_dropped_are_replaced_and_every_request_answered_once) {
    const auto server = api::testing::test_postgres_url();
    if (!server) GTEST_SKIP() << api::testing::no_postgres_message;
    api::testing::ScratchSchema schema(*server);
    // The pool's connections go by a name of their own, so that only they are dropped.
    const std::string name = "pool_restart_" + std::to_string(::getpid());
    constexpr std::size_t pool = 4;
    auto store = open_postgres_store(schema.url() + "&application_name=" + name, pool);
    PostgresConnection admin(*server);
    const auto open_connections = [&] { return as_int(admin.run(connections_of, {name}).front()[0]); };

    // Requests from several threads at once, until the pool holds more than one connection.
    for (int round = 0; round < 50 && open_connections() < 2; ++round) {
        std::vector<std::jthread> callers;
        for (std::size_t i = 0; i < 2 * pool; ++i) callers.emplace_back([&] { store->find_account(1); });
    }
    ASSERT_GE(open_connections(), 2);

    const auto accounts_before = store->list_accounts(100, 0).size();
    admin.run(terminate, {name});
    for (int i = 0; i < 500 && open_connections() > 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(open_connections(), 0);

    // As many calls as the pool has connections, and one more; writes among them.
    for (std::size_t i = 0; i <= pool; ++i) {
        const auto email = "after" + std::to_string(i) + "@x.io";
        std::optional<AccountId> made;
        ASSERT_NO_THROW(made = store->create_account({"After", email, email, "h", "NORMAL", std::nullopt, 1000, 5}))
            << "call " << i << " after the server dropped the pool";
        ASSERT_TRUE(made.has_value());
        const auto found = store->find_account_by_email_key(email);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(store->wallet_history(found->id, 10).size(), 1U) << "one opening row: the write was made once";
    }
    EXPECT_EQ(store->list_accounts(100, 0).size(), accounts_before + pool + 1);
}

} // namespace
} // namespace wickspin::store
