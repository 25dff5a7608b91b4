// The database as an operator keeps it: admin commands that find no database make none, the schema
// version against this build's (older migrated on demand, newer refused), every migration logged,
// and a backup taken while the server runs that a fresh server starts from.
#include <fstream>

#include <gtest/gtest.h>
#include <signal.h>

#include "server/store/migrations.h"
#include "server/store/open_store.h"
#include "server/store/postgres_connection.h"
#include "server/store/sqlite_connection.h"
#include "testsupport/process/server_process.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::api::testing {
namespace {

class DatabaseAdmin : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        config_.data_dir = scratch_.path() / "data";
        if (GetParam() == Engine::postgres) {
            const auto url = test_postgres_url();
            if (!url) GTEST_SKIP() << no_postgres_message;
            schema_ = std::make_unique<ScratchSchema>(*url);
            config_.file.insert("api", toml::table{{"database_url", schema_->url()}});
        }
    }
    // The database as the server's start leaves it.
    void make_database() { (void)store::open_store(location()); }
    store::StoreLocation location() const { return {schema_ ? schema_->url() : "", config_.data_dir / "wickspin.db", 1}; }
    void run_sql(const std::string& script) {
        std::unique_ptr<store::SqlConnection> connection;
        if (schema_) {
            connection = std::make_unique<store::PostgresConnection>(schema_->url());
        } else {
            connection = std::make_unique<store::SqliteConnection>(config_.data_dir / "wickspin.db");
        }
        connection->run_script(script);
    }

    ScratchDir scratch_;
    std::unique_ptr<ScratchSchema> schema_;
    server::ServerConfig config_;
};

// Before, `admin tournaments list` on a fresh folder (as root, say) made an empty database there,
// which the service then could not open, and a mistyped --data answered from it with exit 0.
TEST_P(DatabaseAdmin, commands_open_only_a_database_that_is_there) {
    if (GetParam() == Engine::postgres) GTEST_SKIP() << "a SQLite case (a PostgreSQL database is made by its server)";
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"tournaments", "list"}, {"accounts", "list"}, {"db", "status"}, {"db", "migrate"}, {"db", "backup", "x.db"}}) {
        const auto run = run_admin_command(config_, command);
        EXPECT_EQ(run.code, 1) << command[0] << " " << command[1];
        EXPECT_NE(run.err.find("no database at " + (config_.data_dir / "wickspin.db").string()), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(config_.data_dir));
}

TEST_P(DatabaseAdmin, status_and_migrate_bring_an_older_schema_to_this_builds) {
    // A database with no schema yet (an empty SQLite file, an empty PostgreSQL schema): the oldest there is.
    if (!schema_) {
        std::filesystem::create_directories(config_.data_dir);
        store::SqliteConnection(config_.data_dir / "wickspin.db");
    }
    const int latest = store::latest_schema_version();
    const auto latest_text = std::to_string(latest);
    auto status = run_admin_command(config_, {"db", "status"});
    EXPECT_EQ(status.code, 0) << status.err;
    EXPECT_NE(status.out.find("schema\t0\nthis build\t" + latest_text + "\nstate\tbehind: " + latest_text +
                              " migration(s) to apply (admin db migrate)"),
              std::string::npos)
        << status.out;
    // Other commands do not work on a schema they were not written for.
    const auto refused = run_admin_command(config_, {"accounts", "list"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(
        refused.err.find("schema is version 0, this build needs " + latest_text + ": run `wickspin-server admin db migrate`"),
        std::string::npos)
        << refused.err;

    const auto migrated = run_admin_command(config_, {"db", "migrate"});
    EXPECT_EQ(migrated.code, 0) << migrated.err;
    std::string applied;
    for (int version = 1; version <= latest; ++version) applied += "applied\t" + std::to_string(version) + "\n";
    EXPECT_EQ(migrated.out, applied + "schema\t" + latest_text + "\n");
    EXPECT_EQ(run_admin_command(config_, {"db", "migrate"}).out, "schema\t" + latest_text + " (nothing to apply)\n");
    status = run_admin_command(config_, {"db", "status"});
    EXPECT_NE(status.out.find("schema\t" + latest_text + "\nthis build\t" + latest_text + "\nstate\tcurrent\n"),
              std::string::npos)
        << status.out;
    EXPECT_EQ(run_admin_command(config_, {"accounts", "list"}).code, 0);
}

// Before, a database with schema_version 99 was used as if it were this build's.
TEST_P(DatabaseAdmin, a_schema_newer_than_this_build_is_refused_everywhere) {
    make_database();
    run_sql("INSERT INTO schema_version (version) VALUES (99)");
    const auto status = run_admin_command(config_, {"db", "status"});
    EXPECT_EQ(status.code, 1);
    EXPECT_NE(status.out.find("schema\t99\n"), std::string::npos) << status.out;
    for (const auto& command : std::vector<std::vector<std::string>>{{"db", "migrate"}, {"accounts", "list"}}) {
        const auto run = run_admin_command(config_, command);
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find("the database's schema is version 99, newer than this build's " +
                               std::to_string(store::latest_schema_version())),
                  std::string::npos)
            << run.err;
    }
    EXPECT_THROW((void)store::open_store(location()), store::StoreError);
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseAdmin, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& engine) { return engine_name(engine.param); });

constexpr const char* cheap_argon = "[api]\nargon2_opslimit = 1\nargon2_memlimit_kib = 64\n";

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(DatabaseOperations, each_migration_is_logged_and_a_newer_schema_stops_the_start) {
    ScratchDir folder;
    {
        testsupport::ServerProcess server({.config = cheap_argon, .role = "api", .folder = folder.path()});
        ASSERT_TRUE(server.WaitReady());
        const auto log = server.Log();
        for (int version = 1; version <= store::latest_schema_version(); ++version) {
            EXPECT_EQ(count_of(log, "storage event=migrated version=" + std::to_string(version) + " "), 1) << log;
        }
        server.Stop();
    }
    store::SqliteConnection(folder.path() / "data" / "wickspin.db").run_script("INSERT INTO schema_version VALUES (99)");
    std::filesystem::remove(folder.path() / "server.log");
    EXPECT_EQ(testsupport::RunServerToEnd({.config = cheap_argon, .role = "api", .folder = folder.path()}), 1);
    EXPECT_NE(testsupport::ReadWholeFile(folder.path() / "server.log").find("cannot start: the database's schema is version 99"),
              std::string::npos);
}

// Before, an admin command opened the service's log file: run as root after a rotation, it left a
// root-owned file there that the service could not open at its next start.
TEST(DatabaseOperations, an_admin_command_logs_to_its_terminal_and_leaves_the_service_log_alone) {
    ScratchDir folder;
    const auto log_file = folder.path() / "service.log";
    const auto config = std::string(cheap_argon) + "[server]\nlog_file = \"" + log_file.string() + "\"\n";
    testsupport::ServerProcess server({.config = config, .role = "api", .folder = folder.path()});
    ASSERT_TRUE(server.WaitReady());
    EXPECT_EQ(server.Stop(), 0);
    ASSERT_TRUE(std::filesystem::exists(log_file));
    std::filesystem::remove(log_file); // rotated away
    std::string printed;
    EXPECT_EQ(server.RunCommand({"admin", "db", "status"}, &printed), 0) << printed;
    EXPECT_NE(printed.find("state\tcurrent"), std::string::npos) << printed;
    EXPECT_FALSE(std::filesystem::exists(log_file));
}

// The backup is taken while the server runs and writes; the restore is the one docs/install.md
// gives: the server stopped, the copy put in place of the database, the server started.
TEST(DatabaseOperations, a_backup_taken_while_the_server_runs_restores_every_account) {
    ScratchDir folder;
    const auto backup = folder.path() / "backup.db";
    testsupport::ServerProcess server({.config = cheap_argon, .role = "api", .folder = folder.path()});
    sign_up_and_in(server.port(), "Before", "before@x.io", "pass-word");
    std::string printed;
    EXPECT_EQ(server.RunCommand({"admin", "db", "backup", backup.string()}, &printed), 0) << printed;
    EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(backup).permissions() & std::filesystem::perms::mask), 0600u);
    // The copy holds what was there, not what came after it; it is never overwritten.
    sign_up_and_in(server.port(), "After", "after@x.io", "pass-word");
    EXPECT_EQ(server.RunCommand({"admin", "db", "backup", backup.string()}, &printed), 1);
    EXPECT_NE(printed.find("exists; a backup never overwrites a file"), std::string::npos) << printed;
    server.Stop();

    const auto data = folder.path() / "data";
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(data / (std::string("wickspin.db") + suffix));
    std::filesystem::copy_file(backup, data / "wickspin.db");
    server.StartAgain();
    const auto sign_in = [&](const char* email) {
        return post_form(server.port(), "/api/login_api.php", {{"email", email}, {"password", "pass-word"}}).json()["status"];
    };
    EXPECT_EQ(sign_in("before@x.io"), "1");
    EXPECT_EQ(sign_in("after@x.io"), "0");
}

// A data folder the server may not tighten (another's, read-only to it) is said once at start,
// not once for the folder and again for the database beside it.
TEST(DatabaseOperations, a_folder_that_cannot_be_made_private_is_logged_once) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the server as another user on a folder of root's";
    ScratchDir folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    std::filesystem::create_directory(folder.path() / "data");
    std::filesystem::permissions(folder.path() / "data", std::filesystem::perms(0755));
    std::ofstream(folder.path() / "server.toml") << cheap_argon;
    const auto log = folder.path() / "server.log";
    std::ofstream(log).close();
    std::filesystem::permissions(log, std::filesystem::perms(0666));
    // nobody can read the config and the binary, not change the folder, nor make the database in it.
    std::filesystem::permissions(folder.path() / "server.toml", std::filesystem::perms(0644));
    testsupport::RunToEnd({{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", WICKSPIN_SERVER_BINARY,
                            "--config", (folder.path() / "server.toml").string(), "--data", (folder.path() / "data").string(),
                            "--api-listen", "127.0.0.1:0", "api"},
                           log});
    const auto text = testsupport::ReadWholeFile(log);
    EXPECT_EQ(count_of(text, "storage event=not_private folder="), 1) << text;
}

} // namespace
} // namespace wickspin::api::testing
