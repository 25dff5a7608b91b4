// The plans of the statements on the hot paths (a stake, a match stake and its give-back, a wallet
// read, a daily gift, a session check, a sign-in's lookup and its limits): each must reach its rows
// through an index that bounds them, so that a player's history never makes the next call slower.
// The store runs on connections that ask the engine for the plan of every statement they run
// (SQLite's EXPLAIN QUERY PLAN; PostgreSQL's EXPLAIN of the prepared statement, with both the
// generic and the custom plan), over tables filled like a busy server's, and every statement run
// must have the plan expected of it. EXPLAIN shows nothing of what a PostgreSQL function runs: a
// call of one is run on a side connection first, in a transaction rolled back, with auto_explain
// giving the plans of every statement inside it.
#include <deque>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "server/store/postgres_connection.h"
#include "server/store/sql_store.h"
#include "testsupport/server/scratch_database.h"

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

// Statements that call a PostgreSQL function: their plans are those of the statements it runs.
const std::set<std::string> function_calls{"match_stake_at_once"};

// The notices of a connection, as they come.
class Notices final : public pqxx::errorhandler {
public:
    explicit Notices(pqxx::connection_base& connection) : pqxx::errorhandler(connection) {}
    bool operator()(const char message[]) noexcept override {
        try {
            received.emplace_back(message);
        } catch (...) {
            // out of memory: this plan goes unchecked
        }
        return false;
    }
    std::vector<std::string> received;
};

// The accesses of every statement `statement` runs, itself and any inside a function it calls, on a
// connection of its own to `url`, under the generic and then the custom plan, each in a transaction
// rolled back so that nothing of it stays. The connection must be allowed to load auto_explain
// (the test cluster's owner is).
std::vector<Accesses> nested_plans(const std::string& url, const SqlStatement& statement, const std::vector<SqlValue>& params) {
    pqxx::connection side(postgres_connect_string(url));
    Notices notices(side);
    {
        pqxx::nontransaction setup(side);
        setup.exec("LOAD 'auto_explain'; SET auto_explain.log_min_duration = 0; SET auto_explain.log_nested_statements = on; "
                   "SET auto_explain.log_format = json; SET auto_explain.log_level = notice; SET client_min_messages = notice");
    }
    side.prepare(statement.name, statement.text);
    std::vector<const char*> values;
    for (const auto& param : params) values.push_back(param ? param->c_str() : nullptr);
    std::vector<Accesses> found;
    for (const char* mode : {"force_generic_plan", "force_custom_plan"}) {
        {
            pqxx::work trial(side);
            trial.exec(std::string("SET LOCAL plan_cache_mode = ") + mode);
            notices.received.clear();
            trial.exec_prepared(statement.name, pqxx::prepare::make_dynamic_params(values));
            trial.abort();
        }
        Accesses accesses;
        for (const auto& notice : notices.received) {
            const auto plan = notice.find('{');
            if (plan == std::string::npos) continue;
            add_postgres_accesses(nlohmann::json::parse(notice.substr(plan)).at("Plan"), accesses);
        }
        found.push_back(accesses);
    }
    return found;
}

// A connection of the store that, while the log records, asks for the plan of each statement the
// first time it runs. `url` is PostgreSQL's, for the plans inside functions.
class PlanningConnection final : public SqlConnection {
public:
    PlanningConnection(std::unique_ptr<SqlConnection> inner, PlanLog& log, std::string url = {})
        : inner_(std::move(inner)), log_(log), url_(std::move(url)) {}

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
        if (function_calls.contains(statement.name)) return nested_plans(url_, statement, params);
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
    std::string url_;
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
    {"wallet_entry_change_and_detail", {"wallet_ledger:wallet_ledger_once"}, {"wallet_ledger:wallet_ledger_once"}},
    // Every statement of the function, the insert's check of its account's key among them.
    {"match_stake_at_once", {}, {"accounts:accounts_pkey", "wallet_ledger:wallet_ledger_once"}},
    {"insert_session", {}, {}},
    // A sign-in's session and device, the account's newest kept; a remembered device's sign-in.
    {"insert_device", {}, {}},
    {"trim_device_sessions",
     {"devices:devices_by_account", "sessions:sessions_by_account"},
     {"devices:devices_by_account", "sessions:sessions_by_account"}},
    {"trim_devices", {"devices:devices_by_account"}, {"devices:devices_by_account"}},
    {"trim_sessions", {"sessions:sessions_by_account"}, {"sessions:sessions_by_account"}},
    {"live_device",
     {"d:sqlite_autoindex_devices_1", "a:primary key"},
     {"devices:devices_token_hash_key", "accounts:accounts_pkey"}},
    {"replace_device_token", {"devices:primary key"}, {"devices:devices_token_hash_key"}},
    {"delete_device_sessions", {"sessions:sessions_by_device"}, {"sessions:sessions_by_device"}},
    {"account_by_id", {"accounts:primary key"}, {"accounts:accounts_pkey"}},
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
const std::set<std::string> sqlite_only{"delete_ended_count_windows"};
const std::set<std::string> postgres_only{"stake_at_once", "daily_gift_at_once", "match_stake_at_once",
                                          "delete_ended_unlocked_count_windows", "count_windows_commit_without_flush"};

// Tables as a server's after a while: 2,000 accounts, ten of them with 3,000 stakes each, 2,000
// sessions, 2,000 remembered devices and 2,000 open count windows. PostgreSQL's statistics are what its autovacuum keeps.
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
    // A session and a remembered device for each account (ids 2 to 2001), as players come and go.
    db.run_script(numbers + "INSERT INTO sessions (token_hash, account_id, created_at_ms, expires_at_ms) "
                            "SELECT 't' || i, i + 1, 0, 9000000000000 FROM n WHERE i <= 2000");
    db.run_script(numbers + "INSERT INTO devices (token_hash, account_id, created_at_ms, used_at_ms, expires_at_ms) "
                            "SELECT 'd' || i, i + 1, 0, 0, 9000000000000 FROM n WHERE i <= 2000");
    db.run_script(numbers + "INSERT INTO count_windows (window_key, start_ms, ends_ms, events, pending) "
                            "SELECT 'w' || i, 0, 9000000000000, 1, 0 FROM n WHERE i <= 2000");
    if (db.dialect() == SqlDialect::postgres) db.run_script("ANALYZE");
}

class QueryPlans : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (!database_.available()) GTEST_SKIP() << api::testing::no_postgres_message;
        store_ = std::make_unique<SqlStore>(
            [this] { return std::make_unique<PlanningConnection>(connect(), log_, database_.postgres_url()); }, 1);
        fill(*connect());
    }

    std::unique_ptr<SqlConnection> connect() { return database_.connect(); }

    api::testing::ScratchDatabase database_{GetParam()};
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
    // A match given back before its stake came, then started again: every lookup of the rounds runs.
    EXPECT_EQ(store_->give_back_stake(rich->id, "replayed", "start-1", now).outcome, WalletOutcome::applied);
    EXPECT_EQ(store_->take_match_stake(rich->id, {"replayed", "start-2", "room"}, 100, now).outcome, WalletOutcome::applied);
    EXPECT_EQ(store_->claim_daily_gift(rich->id, "2027-01-15", 300, now).outcome, WalletOutcome::applied);
    EXPECT_TRUE(store_->wallet_state(rich->id, "2027-01-15")->gift_claimed);
    store_->open_session(rich->id, {"digest", now + 1000, "device-digest", now + 2000, 20}, now);
    EXPECT_EQ(store_->session_account("digest", now), rich->id);
    EXPECT_TRUE(store_->renew_device("device-digest", {"digest-2", now + 1000, "device-digest-2", now + 2000, 20}, now));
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
