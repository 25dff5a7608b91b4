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
        const auto run = run_admin_command(config_, args);
        return {run.code, run.out};
    }
    store::AccountId player(const std::string& name) {
        return *store_->create_account({name, name + "@x.io", name + "@x.io", "hash", "NORMAL", std::nullopt, 0, 0});
    }
    // The id of the edition's match at `stage` and `slot`, from the store.
    std::string match_id(std::optional<int> edition, store::Stage stage, int slot) {
        const auto view = store_->edition_view(1, edition);
        for (const auto& match : view->matches) {
            if (match.slot == store::MatchSlot{stage, slot}) return std::to_string(match.id);
        }
        return "";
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
    EXPECT_EQ(admin({"tournaments", "open", "1", "2027-02-01"}).second,
              "tournament 1 edition 1 closed\ntournament 1 edition 2 open\n");
    EXPECT_EQ(admin({"tournaments", "entries", "1"}).second, "");
    const auto list = admin({"tournaments", "list"}).second;
    EXPECT_NE(list.find("Asia Cup\tedition 2\t0/8\tstarts 2027-02-01"), std::string::npos) << list;
    EXPECT_NE(list.find("Champion League\tedition 1"), std::string::npos) << list;
    EXPECT_EQ(admin({"tournaments", "open", "7"}).first, 1);
}

// Closing plays an edition with the places taken: an empty place's opponent plays the computer, a
// match nobody can play goes to the computer at once, and so does everything it feeds.
TEST_P(Admin, close_starts_an_edition_with_the_places_taken) {
    EXPECT_EQ(admin({"tournaments", "ensure"}).first, 0);
    const auto second = player("Second");
    const auto third = player("Third");
    for (const auto id : {account_, second, third}) EXPECT_EQ(store_->join_tournament(1, id, 0), store::JoinOutcome::joined);
    EXPECT_EQ(admin({"tournaments", "close", "2"}).first, 1) << "nobody joined it";
    EXPECT_EQ(admin({"tournaments", "close", "1"}).second, "tournament 1 edition 1 closed\n");
    EXPECT_EQ(admin({"tournaments", "close", "1"}).first, 1) << "no longer taking entries";
    EXPECT_EQ(store_->join_tournament(1, player("Fourth"), 0), store::JoinOutcome::full);

    const auto bracket = admin({"tournaments", "bracket", "1"}).second;
    const auto id = [](store::AccountId account) { return std::to_string(account); };
    for (const auto& line : std::vector<std::string>{
             "tournament\t1\tAsia Cup\tedition 1\tplaying\t3/8 entries",
             "place\t2\t" + id(third) + "\tThird\n",
             "\t" + id(account_) + " Ops\tvs\t" + id(second) + " Second\tplayed as unclaimed\tno result\n",
             "\t" + id(third) + " Third\tvs\t(empty: computer)\tplayed as unclaimed\tno result\n",
             "league 3\tid " + match_id(std::nullopt, store::Stage::league, 2) +
                 "\t(empty: computer)\tvs\t(empty: computer)\tplayed as unclaimed\twinner 1 computer\tby schedule",
             "semifinal 1\tid " + match_id(std::nullopt, store::Stage::semifinal, 0) + "\t(to come)\tvs\t(to come)",
             "semifinal 2\tid " + match_id(std::nullopt, store::Stage::semifinal, 1) +
                 "\t(computer)\tvs\t(computer)\tplayed as unclaimed\twinner 1 computer\tby schedule",
             "champion\tnone yet\n",
         }) {
        EXPECT_NE(bracket.find(line), std::string::npos) << line << "\n" << bracket;
    }
}

// The operator settles matches nobody reports; the edition completes, the next opens, and a
// complete edition can no longer be voided.
TEST_P(Admin, decide_and_void_settle_what_players_leave_undone) {
    EXPECT_EQ(admin({"tournaments", "ensure"}).first, 0);
    EXPECT_EQ(store_->join_tournament(1, account_, 0), store::JoinOutcome::joined);
    EXPECT_EQ(admin({"tournaments", "close", "1"}).first, 0);
    const auto me = std::to_string(account_);
    const auto semifinal = match_id(1, store::Stage::semifinal, 0);
    EXPECT_EQ(admin({"tournaments", "decide", semifinal, me}).first, 1) << "its league match has no result yet";
    EXPECT_EQ(admin({"tournaments", "decide", match_id(1, store::Stage::league, 0), "999999"}).first, 1)
        << "not a player of the match";
    for (const auto stage : {store::Stage::league, store::Stage::semifinal, store::Stage::final}) {
        const auto match = match_id(1, stage, 0);
        EXPECT_EQ(admin({"tournaments", "decide", match, me}).second, "match " + match + " winner " + me + "\n");
    }
    EXPECT_EQ(admin({"tournaments", "decide", semifinal, "1"}).first, 1) << "already decided";
    EXPECT_NE(admin({"tournaments", "bracket", "1", "1"}).second.find("champion\t" + me + " Ops\n"), std::string::npos);
    EXPECT_NE(admin({"tournaments", "list"}).second.find("Asia Cup\tedition 2\t0/8"), std::string::npos);
    EXPECT_EQ(admin({"tournaments", "void", "1", "1"}).first, 1) << "its results stand";

    // Voiding the newest edition frees its players and opens the next.
    EXPECT_EQ(store_->join_tournament(1, account_, 0), store::JoinOutcome::joined);
    EXPECT_EQ(admin({"tournaments", "void", "1", "2"}).second, "tournament 1 edition 2 void\n");
    EXPECT_EQ(admin({"tournaments", "void", "1", "2"}).first, 1) << "already void";
    EXPECT_NE(admin({"tournaments", "list"}).second.find("Asia Cup\tedition 3\t0/8"), std::string::npos);
    EXPECT_EQ(store_->join_tournament(1, account_, 0), store::JoinOutcome::joined);
    EXPECT_EQ(admin({"tournaments", "void", "1", "9"}).first, 1) << "no such edition";
    EXPECT_EQ(admin({"tournaments", "bracket", "1", "9"}).first, 1);
}

TEST_P(Admin, names_are_printed_with_their_control_characters_escaped) {
    EXPECT_EQ(admin({"tournaments", "ensure"}).first, 0);
    EXPECT_EQ(store_->join_tournament(1, player("Eve\x1b[2J\tX\n\xc2\x9b\\"), 0), store::JoinOutcome::joined);
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"tournaments", "bracket", "1"}, {"tournaments", "entries", "1"}}) {
        const auto out = admin(args).second;
        EXPECT_NE(out.find("Eve\\x1b[2J\\x09X\\x0a\\u009b\\\\\n"), std::string::npos) << out;
        EXPECT_EQ(out.find('\x1b'), std::string::npos);
        EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, Admin, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& engine) { return engine_name(engine.param); });

} // namespace
} // namespace wickspin::api::testing
