// The operator's admin commands on a real database.
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include "server/api/api_role.h"
#include "server/api/api_test_support.h"
#include "server/store/open_store.h"

namespace wickspin::api::testing {
namespace {

class Admin : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        config_.data_dir = scratch_.path();
        if (GetParam() == Engine::postgres) {
            const auto url = test_postgres_url();
            if (!url) GTEST_SKIP() << no_postgres_message;
            schema_ = std::make_unique<ScratchSchema>(*url);
            config_.file.insert("api", toml::table{{"database_url", schema_->url()}});
        }
        const auto settings = read_api_settings(config_);
        store_ = store::open_store({settings.database_url, settings.sqlite_path(), 1});
        account_ = *store_->create_account({"Ops", "Ops@x.io", "ops@x.io", "hash", "NORMAL", std::nullopt, 1000, 0});
    }

    // Runs one admin command; answers its exit code and what it printed.
    std::pair<int, std::string> admin(const std::vector<std::string>& args) {
        std::ostringstream out;
        auto* saved = std::cout.rdbuf(out.rdbuf());
        const int code = run_admin(config_, args);
        std::cout.rdbuf(saved);
        return {code, out.str()};
    }

    ScratchDir scratch_;
    std::unique_ptr<ScratchSchema> schema_;
    server::ServerConfig config_;
    std::unique_ptr<store::Store> store_;
    store::AccountId account_ = 0;
};

TEST_P(Admin, unknown_input_prints_the_help) {
    std::ostringstream errors;
    auto* saved = std::cerr.rdbuf(errors.rdbuf());
    const int unknown = run_admin(config_, {"frobnicate"});
    const int bad_args = run_admin(config_, {"wallet", "set", "x"});
    std::cerr.rdbuf(saved);
    EXPECT_EQ(unknown, 2);
    EXPECT_EQ(bad_args, 2);
    EXPECT_NE(errors.str().find("tournaments open ID"), std::string::npos);
    EXPECT_EQ(admin({"help"}).first, 0);
}

TEST_P(Admin, accounts_can_be_listed_shown_credited_and_disabled) {
    const auto id = std::to_string(account_);
    EXPECT_NE(admin({"accounts", "list"}).second.find("Ops@x.io"), std::string::npos);
    EXPECT_NE(admin({"accounts", "show", "OPS@x.io"}).second.find(id + "\tNORMAL\t1000"), std::string::npos);
    EXPECT_EQ(admin({"wallet", "set", id, "250"}).first, 0);
    EXPECT_EQ(store_->find_account(account_)->wallet_coins, 250);
    EXPECT_EQ(admin({"accounts", "disable", id}).first, 0);
    EXPECT_TRUE(store_->find_account(account_)->disabled);
    EXPECT_EQ(admin({"accounts", "disable", "999999"}).first, 1);
    EXPECT_EQ(admin({"wallet", "set", "1", "5"}).first, 1); // the computer opponent has no wallet
}

TEST_P(Admin, a_new_edition_starts_with_no_entries) {
    EXPECT_EQ(admin({"tournaments", "ensure"}).first, 0);
    EXPECT_EQ(store_->join_tournament(1, account_, 0), store::JoinOutcome::joined);
    EXPECT_NE(admin({"tournaments", "entries", "1"}).second.find("0\t" + std::to_string(account_) + "\tOps"),
              std::string::npos);
    EXPECT_NE(admin({"tournaments", "open", "1", "2027-02-01"}).second.find("edition 2"), std::string::npos);
    EXPECT_EQ(admin({"tournaments", "entries", "1"}).second, "");
    const auto list = admin({"tournaments", "list"}).second;
    EXPECT_NE(list.find("Asia Cup\tedition 2\t0/8\tstarts 2027-02-01"), std::string::npos) << list;
    EXPECT_NE(list.find("Champion League\tedition 1"), std::string::npos) << list;
    EXPECT_EQ(admin({"tournaments", "open", "7"}).first, 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, Admin, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& engine) { return engine_name(engine.param); });

} // namespace
} // namespace wickspin::api::testing
