// The tournament list a PostgreSQL node keeps, against changes made elsewhere (another node, an
// admin command): it goes stale at the change's notice, not at the end of its cache time, and a
// node that lost its notices' connection does not serve a copy it can no longer vouch for.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "server/store/open_store.h"
#include "server/store/postgres_connection.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::api::testing {
namespace {

constexpr std::int64_t now_ms = 1'800'000'000'000;

class TournamentListNotices : public ::testing::Test {
protected:
    void SetUp() override {
        auto settings = test_settings(scratch_.path());
        settings.tournament_list_cache_ms = 10 * 60 * 1000; // only a notice can make the copy stale in time
        if (!place_database(Engine::postgres, settings, schema_)) GTEST_SKIP() << no_postgres_message;
        backend_ = std::make_unique<RunningBackend>(settings);
        elsewhere_ = store::open_postgres_store(settings.database_url, 1);
    }

    int joined_on_list() {
        const auto list = http_get(backend_->port(), "/api/tournament_list_api.php").json();
        return std::stoi(list["data"][0]["joined_players"].get<std::string>());
    }
    // The list shows `count` entries before the deadline (a notice takes a moment to come).
    bool list_shows(int count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (joined_on_list() != count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    store::AccountId account(const std::string& email) {
        return *elsewhere_->create_account({"P", email, email, "h", "NORMAL", std::nullopt, 1000, now_ms});
    }

    ScratchDir scratch_;
    std::unique_ptr<ScratchSchema> schema_;
    std::unique_ptr<RunningBackend> backend_;
    std::unique_ptr<store::Store> elsewhere_; // another node's store on the same database
};

TEST_F(TournamentListNotices, a_join_elsewhere_shows_on_the_next_lists_and_so_after_the_notices_connection_was_lost) {
    ASSERT_EQ(joined_on_list(), 0); // kept for ten minutes from now, but for a notice

    ASSERT_EQ(elsewhere_->join_tournament(1, account("a@x.io"), now_ms), store::JoinOutcome::joined);
    EXPECT_TRUE(list_shows(1));

    // Every notices' connection on this database is ended; the node must not trust its copy until
    // it listens again (other tests' nodes reconnect the same way).
    store::PostgresConnection(schema_->url())
        .run_script("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                    "AND query LIKE 'LISTEN%'");
    ASSERT_EQ(elsewhere_->join_tournament(1, account("b@x.io"), now_ms), store::JoinOutcome::joined);
    EXPECT_TRUE(list_shows(2));
}

} // namespace
} // namespace wickspin::api::testing
