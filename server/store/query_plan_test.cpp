// The plans of the statements on the hot paths (a stake, a wallet read, a daily gift, a session
// check, a sign-in's lookup and its limits): each must reach its rows through an index that bounds
// them, so that a player's history never makes the next call slower. The store runs on connections
// that ask the engine for the plan of every statement they run (SQLite's EXPLAIN QUERY PLAN;
// PostgreSQL's EXPLAIN of the prepared statement, with both the generic and the custom plan), over
// tables filled like a busy server's, and every statement run must have the plan expected of it.
#include <deque>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/store/postgres_connection.h"
#include "server/store/sql_store.h"
#include "server/store/sqlite_connection.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::store {
namespace {

using api::testing::Engine;
// The tables a plan reads and how, as "table:index" (SQLite names a table by its alias) ("primary key" for SQLite's row id,
// "scan" for a walk of the whole table), in order.
using Accesses = std::set<std::string>;

struct PlanLog {
    bool recording = false;
    std::map<std::string, std::vector<Accesses>> plans; // by statement name: one plan, or PostgreSQL's generic and custom
};

std::string quoted(const SqlValue& value) {
    if (!value) return "NULL";
    std::string out = "'";
    for (const char c : *value) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

Accesses sqlite_accesses(const std::vector<SqlRow>& rows) {
    static const std::regex step(R"(^(SCAN|SEARCH) (\S+)(?: USING (?:COVERING )?INDEX (\S+)| USING (?:INTEGER )?PRIMARY KEY)?)");
    Accesses accesses;
    for (const auto& row : rows) {
        const auto detail = as_text(row.back());
        std::smatch match;
        if (!std::regex_search(detail, match, step)) continue; // subqueries, temporary b-trees
        const std::string how = match[1] == "SCAN" ? "scan" : match[3].matched ? match[3].str() : "primary key";
        accesses.insert(match[2].str() + ":" + how);
    }
    return accesses;
}

void add_postgres_accesses(const nlohmann::json& node, Accesses& accesses) {
    const auto type = node.value("Node Type", "");
    if (node.contains("Relation Name") && type != "ModifyTable") {
        std::string how = type == "Seq Scan" ? "scan" : node.value("Index Name", "");
        if (type == "Bitmap Heap Scan") how = node["Plans"].at(0).value("Index Name", "");
        accesses.insert(node.value("Relation Name", "") + ":" + how);
    }
    for (const auto& child : node.value("Plans", nlohmann::json::array())) add_postgres_accesses(child, accesses);
}

// A connection of the store that, while the log records, asks for the plan of each statement the
// first time it runs.
class PlanningConnection final : public SqlConnection {
public:
    PlanningConnection(std::unique_ptr<SqlConnection> inner, PlanLog& log) : inner_(std::move(inner)), log_(log) {}

    SqlDialect dialect() const override { return inner_->dialect(); }
    void begin(bool write) override { inner_->begin(write); }
    void commit() override { inner_->commit(); }
    void rollback() noexcept override { inner_->rollback(); }
    void run_script(const std::string& script) override { inner_->run_script(script); }
    std::vector<SqlRow> run(const SqlStatement& statement, const std::vector<SqlValue>& params) override {
        if (log_.recording && !log_.plans.contains(statement.name)) log_.plans[statement.name] = plans(statement, params);
        return inner_->run(statement, params);
    }

private:
    std::vector<SqlRow> run_text(const std::string& text, const std::vector<SqlValue>& params) {
        texts_.push_back(text);
        names_.push_back("plan_" + std::to_string(names_.size()));
        return inner_->run(SqlStatement{names_.back().c_str(), texts_.back().c_str()}, params);
    }

    std::vector<Accesses> plans(const SqlStatement& statement, const std::vector<SqlValue>& params) {
        if (dialect() == SqlDialect::sqlite)
            return {sqlite_accesses(run_text(std::string("EXPLAIN QUERY PLAN ") + statement.text, params))};
        // The server prepares each statement once and may run it on a generic plan: both must hold.
        const std::string prepared = "planned_" + std::string(statement.name);
        inner_->run_script("PREPARE " + prepared + " AS " + statement.text);
        std::string arguments;
        for (const auto& param : params) arguments += (arguments.empty() ? "" : ", ") + quoted(param);
        std::vector<Accesses> found;
        for (const char* mode : {"force_generic_plan", "force_custom_plan"}) {
            inner_->run_script(std::string("SET plan_cache_mode = ") + mode);
            const auto rows =
                run_text("EXPLAIN (FORMAT JSON) EXECUTE " + prepared + (params.empty() ? "" : "(" + arguments + ")"), {});
            Accesses accesses;
            add_postgres_accesses(nlohmann::json::parse(as_text(rows.at(0).at(0))).at(0).at("Plan"), accesses);
            found.push_back(accesses);
        }
        inner_->run_script("RESET plan_cache_mode; DEALLOCATE " + prepared);
        return found;
    }

    std::unique_ptr<SqlConnection> inner_;
    PlanLog& log_;
    std::deque<std::string> texts_; // the statements' texts and names live as long as their prepared forms
    std::deque<std::string> names_;
};

// The plan each hot statement must have, per engine (SQLite names a table by its alias, as the query
// does); an empty list: the statement reads no table (an insert of given values).
struct Expected {
    const char* statement;
    Accesses sqlite;
    Accesses postgres;
};
const std::vector<Expected> expected_plans{
    {"lock_wallet_row", {"accounts:primary key"}, {"accounts:accounts_pkey"}},
    {"wallet_entry_change", {"wallet_ledger:wallet_ledger_once"}, {"wallet_ledger:wallet_ledger_once"}},
    {"insert_wallet_entry", {}, {}},
    {"set_balance_of", {"accounts:primary key"}, {"accounts:accounts_pkey"}},
    {"enabled_balance", {"accounts:primary key"}, {"accounts:accounts_pkey"}},
    {"stake_at_once", {}, {"accounts:accounts_pkey", "wallet_ledger:wallet_ledger_once"}},
    {"daily_gift_at_once", {}, {"accounts:accounts_pkey", "wallet_ledger:wallet_ledger_once"}},
    {"insert_session", {}, {}},
    {"session_owner", {"s:sqlite_autoindex_sessions_1", "a:primary key"}, {"sessions:sessions_pkey", "accounts:accounts_pkey"}},
    {"account_by_email_key", {"accounts:sqlite_autoindex_accounts_1"}, {"accounts:accounts_email_key_key"}},
    {"count_windows_commit_without_flush", {}, {}},
    {"lock_count_window", {}, {}},
    {"write_count_window", {"count_windows:sqlite_autoindex_count_windows_1"}, {"count_windows:count_windows_pkey"}},
    {"delete_count_window", {"count_windows:sqlite_autoindex_count_windows_1"}, {"count_windows:count_windows_pkey"}},
    // The sweep of ended windows, once a minute.
    {"delete_ended_count_windows", {"count_windows:count_windows_by_end"}, {}},
    {"delete_ended_unlocked_count_windows", {}, {"count_windows:count_windows_by_end", "count_windows:count_windows_pkey"}},
};
// Statements only one engine runs.
const std::set<std::string> sqlite_only{"lock_wallet_row", "insert_wallet_entry", "set_balance_of", "delete_ended_count_windows"};
const std::set<std::string> postgres_only{"stake_at_once", "daily_gift_at_once", "delete_ended_unlocked_count_windows",
                                          "count_windows_commit_without_flush"};

// Tables as a server's after a while: 2,000 accounts, ten of them with 3,000 stakes each, 2,000
// sessions and 2,000 open count windows. PostgreSQL's statistics are what its autovacuum keeps.
void fill(SqlConnection& db) {
    const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) ";
    db.run_script(numbers +
                  "INSERT INTO accounts (name, email, email_key, password_hash, login_type, wallet_coins, disabled, "
                  "created_at_ms) SELECT 'p' || i, 'p' || i || '@x.io', 'p' || i || '@x.io', 'h', 'NORMAL', 1000000, 0, 0 "
                  "FROM n WHERE i <= 2000");
    db.run_script(numbers +
                  "INSERT INTO wallet_ledger (account_id, change_coins, balance, reason, reference, detail, created_at_ms) "
                  "SELECT a.id, -1, 1000000, 'stake', 'm' || n.i, 'room', 0 FROM accounts a CROSS JOIN n "
                  "WHERE a.email_key IN ('p1@x.io', 'p2@x.io', 'p3@x.io', 'p4@x.io', 'p5@x.io', 'p6@x.io', 'p7@x.io', "
                  "'p8@x.io', 'p9@x.io', 'p10@x.io')");
    db.run_script(numbers + "INSERT INTO sessions (token_hash, account_id, created_at_ms, expires_at_ms) "
                            "SELECT 't' || i, (SELECT MAX(id) FROM accounts), 0, 9000000000000 FROM n WHERE i <= 2000");
    db.run_script(numbers + "INSERT INTO count_windows (window_key, start_ms, ends_ms, events, pending) "
                            "SELECT 'w' || i, 0, 9000000000000, 1, 0 FROM n WHERE i <= 2000");
    if (db.dialect() == SqlDialect::postgres) db.run_script("ANALYZE");
}

class QueryPlans : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::postgres) {
            const auto url = api::testing::test_postgres_url();
            if (!url) GTEST_SKIP() << api::testing::no_postgres_message;
            schema_ = std::make_unique<api::testing::ScratchSchema>(*url);
        }
        store_ = std::make_unique<SqlStore>([this] { return std::make_unique<PlanningConnection>(connect(), log_); }, 1);
        fill(*connect());
    }

    std::unique_ptr<SqlConnection> connect() {
        if (schema_) return std::make_unique<PostgresConnection>(schema_->url());
        return std::make_unique<SqliteConnection>(scratch_.path() / "wickspin.db");
    }

    api::testing::ScratchDir scratch_;
    std::unique_ptr<api::testing::ScratchSchema> schema_;
    PlanLog log_;
    std::unique_ptr<SqlStore> store_;
};

TEST_P(QueryPlans, every_statement_of_a_hot_path_reaches_its_rows_through_a_bounding_index) {
    const auto rich = store_->find_account_by_email_key("p1@x.io");
    ASSERT_TRUE(rich);
    ASSERT_EQ(store_->wallet_history(rich->id, 5000).size(), 3000u);
    const TimeMs now = 1'800'000'000'000;

    log_.recording = true;
    EXPECT_EQ(store_->take_stake(rich->id, "new-match", "room", 100, now).outcome, WalletOutcome::applied);
    EXPECT_EQ(store_->take_stake(rich->id, "m17", "room", 100, now).outcome, WalletOutcome::already_applied);
    EXPECT_EQ(store_->claim_daily_gift(rich->id, "2027-01-15", 300, now).outcome, WalletOutcome::applied);
    EXPECT_TRUE(store_->wallet_state(rich->id, "2027-01-15")->gift_claimed);
    store_->add_session("digest", rich->id, now, now + 1000);
    EXPECT_EQ(store_->session_account("digest", now), rich->id);
    EXPECT_TRUE(store_->find_account_by_email_key("p2@x.io"));
    store_->change_count_windows({"signin:a", "signin:b"}, now, [](std::vector<CountWindow>& windows) {
        for (auto& window : windows) window.events = 1;
    });
    store_->change_count_windows({"signin:a"}, now, [](std::vector<CountWindow>& windows) { windows[0].events = 0; });
    log_.recording = false;

    const bool postgres = GetParam() == Engine::postgres;
    std::map<std::string, const Expected*> by_name;
    for (const auto& expected : expected_plans) by_name[expected.statement] = &expected;
    for (const auto& [name, plans] : log_.plans) {
        const auto found = by_name.find(name);
        if (found == by_name.end()) {
            std::string seen;
            for (const auto& access : plans.front()) seen += " " + access;
            ADD_FAILURE() << name << " runs on a hot path with no plan expected of it here; its plan reads:" << seen;
            continue;
        }
        const auto& want = postgres ? found->second->postgres : found->second->sqlite;
        for (std::size_t i = 0; i < plans.size(); ++i) {
            const std::string which = postgres ? (i == 0 ? " (generic plan)" : " (custom plan)") : "";
            EXPECT_EQ(plans[i], want) << name << which;
        }
    }
    for (const auto& expected : expected_plans) {
        if ((postgres ? sqlite_only : postgres_only).contains(expected.statement)) continue;
        EXPECT_TRUE(log_.plans.contains(expected.statement)) << expected.statement << " did not run";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, QueryPlans, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& engine) { return api::testing::engine_name(engine.param); });

} // namespace
} // namespace wickspin::store
