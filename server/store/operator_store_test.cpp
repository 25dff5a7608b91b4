// What the operator console keeps and asks of the store, on both engines: operators and their
// sessions, the audit log, the account search and the ending of an account's sessions.
#include <gtest/gtest.h>

#include "testsupport/server/scratch_database.h"

namespace wickspin::store {
namespace {

using api::testing::Engine;

// Runs each test once per engine, on a scratch database and store of its own. The store is
// declared after the database, so it is destroyed first and has let go by the time the database is
// cleaned up.
class OperatorStoreTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so the null store_
        // is not used.
        if (!database_.available()) GTEST_SKIP() << api::testing::no_postgres_message;
        store_ = database_.open_store();
    }
    // The e-mail is passed twice, as the address and as its unique key. The result is dereferenced
    // unchecked, so a test must give each account a different e-mail.
    AccountId account(const std::string& name, const std::string& email) {
        return *store_->create_account({name, email, email, "hash", "NORMAL", std::nullopt, 100, 0});
    }

    api::testing::ScratchDatabase database_{GetParam()};
    std::unique_ptr<Store> store_;
};

TEST_P(OperatorStoreTest, operators_have_unique_names_and_sessions_that_end) {
    const auto id = store_->create_operator("ops", "argon-hash", 10);
    ASSERT_TRUE(id);
    EXPECT_FALSE(store_->create_operator("ops", "other", 11));
    EXPECT_EQ(store_->find_operator("ops")->password_hash, "argon-hash");
    // Operator names are matched with their case, unlike the account search below.
    EXPECT_FALSE(store_->find_operator("OPS"));
    store_->add_operator_session("digest", *id, 100, 200);
    EXPECT_EQ(store_->session_operator("digest", 150)->name, "ops");
    // The expiry is exclusive: a session that expires at 200 works at 150 but no longer at 200.
    EXPECT_FALSE(store_->session_operator("digest", 200)) << "expired";
    store_->end_operator_session("digest");
    // Asks at 150 again, a time that worked above, so the refusal comes from the ending and not
    // from the expiry.
    EXPECT_FALSE(store_->session_operator("digest", 150));
    EXPECT_EQ(store_->operator_names(), std::vector<std::string>{"ops"});
}

TEST_P(OperatorStoreTest, the_audit_log_lists_the_newest_first) {
    store_->audit({5, "ops", "grant", "account 2", "coins 10"});
    store_->audit({9, "ann", "disable", "account 3", ""});
    const auto log = store_->audit_log(10);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].operator_name, "ann");
    EXPECT_EQ(log[1].detail, "coins 10");
    EXPECT_EQ(store_->audit_log(1).size(), 1u);
}

TEST_P(OperatorStoreTest, accounts_are_found_by_id_name_or_e_mail_in_any_case_with_like_signs_taken_as_text) {
    const auto asha = account("Asha", "asha@example.com");
    account("Ben_10", "ben@example.com");
    account("Bench", "bench@example.com");
    const auto names = [&](const std::string& text) {
        std::vector<std::string> found;
        for (const auto& a : store_->search_accounts(text, 10)) found.push_back(a.name);
        return found;
    };
    EXPECT_EQ(names("ASH"), std::vector<std::string>{"Asha"});
    EXPECT_EQ(names(std::to_string(asha)), std::vector<std::string>{"Asha"});
    EXPECT_EQ(names("n_1"), std::vector<std::string>{"Ben_10"}) << "_ is no wildcard";
    // Taken as a LIKE wildcard, this would find all three accounts; as text it is in none of their
    // names or e-mails.
    EXPECT_EQ(names("%"), std::vector<std::string>{}) << "% is no wildcard";
    EXPECT_EQ(names("ben").size(), 2u);
    EXPECT_EQ(names("").size(), 3u) << "everyone but the computer";
}

TEST_P(OperatorStoreTest, ending_an_accounts_sessions_ends_them_all_and_no_others) {
    const auto asha = account("Asha", "asha@example.com");
    const auto ben = account("Ben", "ben@example.com");
    store_->open_session(asha, {"a1", 1000, "", 0, 20}, 1);
    store_->open_session(asha, {"a2", 1000, "a2-device", 5000, 20}, 1);
    store_->open_session(ben, {"b1", 1000, "b1-device", 5000, 20}, 1);
    EXPECT_EQ(store_->end_account_sessions(asha), 3) << "two sessions and a device";
    // These lookups happen at time 2, long before the times of 1000 and 5000 given above, so only
    // the ending can explain the refusals.
    EXPECT_FALSE(store_->session_account("a1", 2));
    EXPECT_FALSE(store_->session_account("a2", 2));
    EXPECT_FALSE(store_->renew_device("a2-device", {"a3", 1000, "a3-device", 5000, 20}, 2));
    EXPECT_EQ(store_->session_account("b1", 2), ben);
    // Zero also shows that the refused renewal left no a3 session or device behind.
    EXPECT_EQ(store_->end_account_sessions(asha), 0);
}

// The generator puts the engine's name into each test's name, where gtest would otherwise put an
// index.
INSTANTIATE_TEST_SUITE_P(Engines, OperatorStoreTest, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& engine) { return api::testing::engine_name(engine.param); });

} // namespace
} // namespace wickspin::store
