// A database from before the wallet ledger, with accounts in it, gets one opening row per account.
#include <gtest/gtest.h>

#include "testsupport/server/scratch_database.h"

namespace wickspin::store {
namespace {

using api::testing::Engine;

class WalletMigration : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (!database_.available()) GTEST_SKIP() << api::testing::no_postgres_message;
    }

    std::unique_ptr<Store> open() { return database_.open_store(); }
    std::unique_ptr<SqlConnection> connect() { return database_.connect(); }

    api::testing::ScratchDatabase database_{GetParam()};
};

TEST_P(WalletMigration, accounts_made_before_the_ledger_get_an_opening_row_with_their_balance) {
    AccountId rich = 0;
    AccountId broke = 0;
    {
        // The block destroys this store before the script below changes the tables under it.
        auto store = open();
        rich = *store->create_account({"Rich", "r@x.io", "r@x.io", "h", "NORMAL", std::nullopt, 1000, 5});
        broke = *store->create_account({"Broke", "b@x.io", "b@x.io", "h", "NORMAL", std::nullopt, 1000, 6});
    }
    // Take the database back to the version before the ledger, with balances an operator had set.
    connect()->run_script("DROP TABLE wallet_ledger; DELETE FROM schema_version WHERE version = 2; "
                          "UPDATE accounts SET wallet_coins = 750 WHERE id = " +
                          std::to_string(rich) + "; UPDATE accounts SET wallet_coins = 0 WHERE id = " + std::to_string(broke) +
                          ";");

    // Dropping the table removed the rows written at creation, so the rows found below can only
    // come from this second open.
    auto store = open();
    struct Case {
        AccountId account;
        std::int64_t balance;
    };
    for (const auto& c : {Case{rich, 750}, Case{broke, 0}}) {
        const auto history = store->wallet_history(c.account, 10);
        // An assertion that stops the test, since history[0] is read next.
        ASSERT_EQ(history.size(), 1u) << c.account;
        EXPECT_EQ(history[0].reason, "opening_balance");
        // The opening row counts from 0, so its change equals the whole balance, and the empty
        // wallet gets a row as well.
        EXPECT_EQ(history[0].change, c.balance);
        EXPECT_EQ(history[0].balance, c.balance);
        // The accounts were created at 5 and 6, so a time copied from the account would fail here,
        // as would one in seconds.
        EXPECT_GT(history[0].at_ms, 1'600'000'000'000); // written now, in milliseconds
    }
    EXPECT_TRUE(store->wallet_history(computer_account_id, 10).empty()); // the computer has no wallet

    // The ledger goes on from the opening balance.
    EXPECT_EQ(store->take_stake(rich, "m", "room", 100, 7).balance, 650);
    // The opening row of 750 and the stake of 100 that left 650.
    EXPECT_EQ(store->wallet_history(rich, 10).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Engines, WalletMigration, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& engine) { return api::testing::engine_name(engine.param); });

} // namespace
} // namespace wickspin::store
