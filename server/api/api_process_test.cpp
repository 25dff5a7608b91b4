// The real wickspin-server binary: durability across SIGKILL, its database gone and its disk full,
// private files, and logs free of secrets.
#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "server/api/secrets.h"
#include "server/store/sqlite_connection.h"
#include "testsupport/process/server_process.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::api::testing {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A TCP proxy in front of the test PostgreSQL server's Unix socket that the test can cut (every
// connection closed, new ones refused) and restore on the same port: the database "gone" for one
// backend without stopping the server other tests share.
class CuttableDatabaseProxy {
public:
    explicit CuttableDatabaseProxy(std::string socket_path) : socket_path_(std::move(socket_path)) {
        open_acceptor(0);
        thread_ = std::thread([this] { io_.run(); });
    }
    ~CuttableDatabaseProxy() {
        on_io([this] { close_all(); });
        work_.reset();
        thread_.join();
    }
    unsigned short port() const { return port_; }
    void cut() {
        on_io([this] { close_all(); });
    }
    void restore() {
        on_io([this] { open_acceptor(port_); });
    }

private:
    using Tcp = boost::asio::ip::tcp;
    using Local = boost::asio::local::stream_protocol;
    struct Pipe {
        Tcp::socket client;
        Local::socket server;
        std::array<char, 16384> up{}, down{};
    };

    void on_io(std::function<void()> job) {
        std::promise<void> done;
        boost::asio::post(io_, [&] {
            job();
            done.set_value();
        });
        done.get_future().wait();
    }
    void open_acceptor(unsigned short port) {
        acceptor_ = std::make_unique<Tcp::acceptor>(io_);
        acceptor_->open(Tcp::v4());
        acceptor_->set_option(Tcp::acceptor::reuse_address(true));
        acceptor_->bind({boost::asio::ip::make_address("127.0.0.1"), port});
        acceptor_->listen();
        // Not inherited by the server started after it: a child holding the listening socket would keep
        // taking connections (that nobody serves) after the cut.
        ::fcntl(acceptor_->native_handle(), F_SETFD, FD_CLOEXEC);
        port_ = acceptor_->local_endpoint().port();
        accept();
    }
    void accept() {
        acceptor_->async_accept([this, acceptor = acceptor_.get()](boost::system::error_code error, Tcp::socket client) {
            if (error || acceptor != acceptor_.get()) return; // cut meanwhile
            auto pipe = std::make_shared<Pipe>(Pipe{std::move(client), Local::socket(io_)});
            pipe->server.connect(Local::endpoint(socket_path_), error);
            if (!error) {
                pipes_.insert(pipe);
                pump(pipe, pipe->client, pipe->server, pipe->up);
                pump(pipe, pipe->server, pipe->client, pipe->down);
            }
            accept();
        });
    }
    template <class From, class To> void pump(std::shared_ptr<Pipe> pipe, From& from, To& to, std::array<char, 16384>& buffer) {
        from.async_read_some(boost::asio::buffer(buffer), [this, pipe, &from, &to, &buffer](auto error, std::size_t n) {
            if (error) return drop(pipe);
            boost::asio::async_write(to, boost::asio::buffer(buffer.data(), n),
                                     [this, pipe, &from, &to, &buffer](auto failed, std::size_t) {
                                         if (failed) return drop(pipe);
                                         pump(pipe, from, to, buffer);
                                     });
        });
    }
    void drop(const std::shared_ptr<Pipe>& pipe) {
        boost::system::error_code ignored;
        pipe->client.close(ignored);
        pipe->server.close(ignored);
        pipes_.erase(pipe);
    }
    void close_all() {
        if (acceptor_) acceptor_->close();
        acceptor_.reset();
        for (auto pipe : std::set(pipes_)) drop(pipe);
    }

    std::string socket_path_;
    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_{io_.get_executor()};
    std::unique_ptr<Tcp::acceptor> acceptor_;
    std::set<std::shared_ptr<Pipe>> pipes_;
    unsigned short port_ = 0;
    std::thread thread_;
};

class ServerBinary : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        std::string database_line;
        if (GetParam() == Engine::postgres) {
            const auto url = test_postgres_url();
            if (!url) GTEST_SKIP() << no_postgres_message;
            schema_ = std::make_unique<ScratchSchema>(*url);
            database_line = "database_url = \"" + schema_->url() + "\"\n";
        }
        // Bursts of sign-ups come from one address here.
        config_ = "[api]\nargon2_opslimit = 1\nargon2_memlimit_kib = 64\nsignups_per_address = 100000\n" + database_line;
    }
    // Points the config at `url` instead of the test schema's own URL.
    void use_database_url(const std::string& url) { config_.replace(config_.find(schema_->url()), schema_->url().size(), url); }
    std::filesystem::path log() const { return scratch_.path() / "server.log"; }
    // wickspin-server in its api role (or `role`: empty for the api and the relay together) on the
    // config and data folder of the test, its output in log(), never with this process's service key.
    testsupport::ServerStart server_start(const std::string& role, const std::vector<std::string>& extra_env) const {
        return {.config = config_,
                .role = role,
                .folder = scratch_.path(),
                .extra_environment = extra_env,
                .unset_environment = {"WICKSPIN_SERVICE_KEY"}};
    }
    testsupport::ServerProcess start(const std::string& role = "api", const std::vector<std::string>& extra_env = {}) {
        return testsupport::ServerProcess(server_start(role, extra_env));
    }
    // Runs the binary with `args` after the config to its end; answers the exit code.
    int run_to_end(std::vector<std::string> args, const std::vector<std::string>& extra_env = {}) {
        auto run = server_start("", extra_env);
        run.arguments = std::move(args);
        return testsupport::RunServerToEnd(run);
    }
    int admin(std::vector<std::string> args) {
        args.insert(args.begin(), "admin");
        return run_to_end(std::move(args));
    }

    ScratchDir scratch_;
    std::unique_ptr<ScratchSchema> schema_;
    std::string config_;
};

TEST_P(ServerBinary, no_account_whose_answer_was_sent_is_lost_to_sigkill) {
    std::mutex mutex;
    std::vector<std::string> answered;
    {
        auto server = start();
        const auto port = server.port();
        std::atomic<bool> killed{false};
        std::vector<std::thread> writers;
        for (int w = 0; w < 4; ++w) {
            writers.emplace_back([&, w] {
                for (int i = 0; i < 500 && !killed; ++i) {
                    const std::string email = "burst" + std::to_string(w) + "-" + std::to_string(i) + "@x.io";
                    try {
                        const auto answer =
                            post_form(port, "/api/signup_api.php",
                                      {{"name", "B"}, {"email", email}, {"password", "pw-secret"}, {"type", "NORMAL"}});
                        if (answer.json()["data"]["status"] == "1") {
                            std::lock_guard lock(mutex);
                            answered.push_back(email);
                        }
                    } catch (const std::exception&) {
                        return; // the server is gone
                    }
                }
            });
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (answered.size() >= 40 || std::chrono::steady_clock::now() > deadline) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        server.Stop(SIGKILL); // in the middle of the burst
        killed = true;
        for (auto& writer : writers) writer.join();
    }
    ASSERT_GE(answered.size(), 40u);
    auto server = start();
    const auto port = server.port();
    for (const auto& email : answered) {
        const auto login = post_form(port, "/api/login_api.php", {{"email", email}, {"password", "pw-secret"}});
        EXPECT_EQ(login.json()["status"], "1") << email << " was answered but is gone";
    }
}

// A SIGTERM while sign-ups are under way: every request the api holds is answered before it closes
// the connection, and the api then ends by itself.
TEST_P(ServerBinary, sixty_sign_ups_cut_by_a_sigterm_all_get_their_answer) {
    // Two hashing workers and the real password hashing, with room for every sign-up in their queue:
    // most sign-ups still wait when the signal comes.
    const std::string cheap = "argon2_opslimit = 1\nargon2_memlimit_kib = 64\n";
    config_.replace(config_.find(cheap), cheap.size(), "hash_workers = 2\nhash_queue = 64\n");
    auto server = start();
    const auto port = server.port();
    constexpr int sign_ups = 60;
    std::atomic<int> connected{0};
    std::atomic<int> answered{0};
    std::vector<std::string> outcomes(sign_ups);
    std::vector<std::thread> callers;
    for (int i = 0; i < sign_ups; ++i) {
        callers.emplace_back([&, i] {
            const std::string email = "drain" + std::to_string(i) + "@x.io";
            try {
                HttpCall call;
                call.target = "/api/signup_api.php";
                call.body = form_encode({{"name", "D"}, {"email", email}, {"password", "pw-secret"}, {"type", "NORMAL"}});
                const auto answer = http_call(port, call, {}, [&] { ++connected; });
                outcomes[static_cast<std::size_t>(i)] =
                    std::to_string(answer.status) + " " + answer.json()["data"].value("status", "");
            } catch (const std::exception& error) {
                outcomes[static_cast<std::size_t>(i)] = std::string("no answer: ") + error.what();
            }
            ++answered;
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Every caller connected before the stop (the api holds its connection), and one answered.
    while ((connected.load() < sign_ups || answered.load() == 0) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server.Signal(SIGTERM); // with the first answer out and the rest held
    const int before_the_signal = answered.load();
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(server.WaitExit(std::chrono::seconds(60)), 0);
    EXPECT_LT(before_the_signal, sign_ups) << "the signal came after every answer: nothing was held";
    for (int i = 0; i < sign_ups; ++i) EXPECT_EQ(outcomes[static_cast<std::size_t>(i)], "200 1") << "sign-up " << i;
    EXPECT_NE(read_file(log()).find("api event=draining"), std::string::npos);
    if (HasFailure()) std::cerr << read_file(log());
}

TEST_P(ServerBinary, no_password_token_hash_or_link_secret_reaches_the_log) {
    const std::string password = "First-Secret-Pw-731";
    const std::string new_password = "Second-Secret-Pw-942";
    const std::string wrong_password = "Wrong-Secret-Pw-118";
    std::string token;
    std::string device_token;
    std::string link_secret;
    {
        auto server = start();
        const auto port = server.port();
        const auto account = sign_up_and_in(port, "Logan", "logan@x.io", password);
        token = account.token;
        device_token = post_form(port, "/api/login_api.php", {{"email", "logan@x.io"}, {"password", password}})
                           .json()["data"]["device_token"];
        post_form(port, "/api/device_sign_in", {{"device_token", device_token}});
        post_form(port, "/api/login_api.php", {{"email", "logan@x.io"}, {"password", wrong_password}});
        post_form(port, "/api/joined_tournament_api.php",
                  {{"tournament_id", "1"}, {"user_id", account.user_id}, {"name", "Logan"}}, token);
        post_form(port, "/api/reset_password_api.php", {{"email", "logan@x.io"}, {"password", new_password}});
        link_secret = wait_for_reset_secret(scratch_.path() / "data" / "outbox");
        ASSERT_FALSE(link_secret.empty());
        http_get(port, "/api/confirm_password_reset?secret=" + link_secret);
        EXPECT_EQ(post_form(port, "/api/confirm_password_reset", {{"secret", link_secret}, {"password", new_password}}).status,
                  200u);
        EXPECT_EQ(post_form(port, "/api/login_api.php", {{"email", "logan@x.io"}, {"password", new_password}}).json()["status"],
                  "1");
        server.Stop(SIGTERM);
    }
    const auto text = read_file(log());
    ASSERT_NE(text.find("signin event=ok"), std::string::npos) << "the log is not where the test looks";
    EXPECT_NE(text.find("outbox_written"), std::string::npos) << "the log names the mail file";
    for (const auto& secret : {password, new_password, wrong_password, token, device_token, secret_digest(device_token),
                               link_secret, secret_digest(token), secret_digest(link_secret), std::string("$argon2id$")}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << "the log holds a secret";
    }
}

TEST_P(ServerBinary, the_relay_stake_endpoint_takes_the_key_from_the_environment_and_never_logs_it) {
    const auto key = random_secret();
    {
        auto server = start("api", {"WICKSPIN_SERVICE_KEY=" + key});
        const auto port = server.port();
        const auto player = sign_up_and_in(port, "Stakey", "stakey@x.io", "pw-secret");
        const Fields stake{{"match_key", "m-1"}, {"user_id", player.user_id}, {"room", "r"}};
        EXPECT_EQ(post_form(port, "/api/internal/match_stake", stake, "x" + key).status, 401u);
        const auto taken = post_form(port, "/api/internal/match_stake", stake, key);
        EXPECT_EQ(taken.json()["status"], "taken") << taken.body;
        EXPECT_EQ(taken.json()["wallet_coins"], 900);
        server.Stop(SIGTERM);
        // The operator sees the stake in the ledger, and can give it back.
        EXPECT_EQ(admin({"wallet", "grant", player.user_id, "-900", "all of it"}), 0);
        EXPECT_EQ(admin({"wallet", "grant", player.user_id, "-1", "more than all"}), 1);
        // The command's words reach the command, not the server's option parser.
        EXPECT_EQ(admin({"wallet", "grant", player.user_id, "--5", "typo"}), 2);
        EXPECT_EQ(admin({"wallet", "grant", player.user_id, "--help", "typo"}), 2);
    }
    const auto text = read_file(log());
    EXPECT_NE(text.find("wallet event=stake_taken"), std::string::npos) << text;
    EXPECT_EQ(text.find("relay_stake_disabled"), std::string::npos);
    EXPECT_EQ(text.find(key), std::string::npos) << "the log holds the service key";
}

TEST_P(ServerBinary, without_a_key_only_two_roles_in_one_process_enable_the_stake_endpoint) {
    {
        auto api_alone = start("api");
        const auto port = api_alone.port();
        const auto player = sign_up_and_in(port, "Nokey", "nokey@x.io", "pw-secret");
        EXPECT_EQ(post_form(port, "/api/internal/match_stake", {{"match_key", "m"}, {"user_id", player.user_id}, {"room", "r"}},
                            std::string("anything-at-all-here"))
                      .status,
                  401u);
        api_alone.Stop(SIGTERM);
    }
    EXPECT_NE(read_file(log()).find("relay_stake_disabled"), std::string::npos);
    std::filesystem::remove(log());
    {
        auto both = start("");
        both.port();
        both.Stop(SIGTERM);
    }
    const auto text = read_file(log());
    EXPECT_NE(text.find("api event=listening"), std::string::npos) << text;
    EXPECT_EQ(text.find("relay_stake_disabled"), std::string::npos) << text;
}

TEST_P(ServerBinary, a_guessable_service_key_stops_the_start) {
    EXPECT_EQ(run_to_end({"api"}, {"WICKSPIN_SERVICE_KEY=short"}), 2);
    EXPECT_NE(read_file(log()).find("at least 16 characters"), std::string::npos) << read_file(log());
}

// The sign-in limits and the trusted proxies come from the config file; a value that would lock
// everyone out, or an address that is none, stops the server before it listens.
TEST_P(ServerBinary, reads_the_sign_in_limits_and_trusted_proxies_and_refuses_nonsense) {
    const auto base = config_;
    for (const auto* bad : {"signin_failures_per_account_address = 0\n", "signin_failures_per_account = 0\n",
                            "trusted_proxies = [\"10.0.0.0/33\"]\n", "trusted_proxies = \"127.0.0.1\"\n"}) {
        config_ = base + bad;
        std::filesystem::remove(log());
        EXPECT_THROW(start().port(), std::runtime_error) << bad;
        const std::string key(bad, std::string_view(bad).find(' '));
        EXPECT_NE(read_file(log()).find(key), std::string::npos) << "the log names " << key;
    }
    config_ = base + "signin_failures_per_account_address = 2\ntrusted_proxies = [\"127.0.0.5\"]\n";
    auto server = start();
    const auto port = server.port();
    sign_up_and_in(port, "Tam", "tam@x.io", "right-pass");
    const auto login = [&](const std::string& forwarded_for, const std::string& password) {
        return post_form(port, "/api/login_api.php", {{"email", "tam@x.io"}, {"password", password}}, std::nullopt,
                         {"127.0.0.5", forwarded_for});
    };
    EXPECT_EQ(login("127.0.0.2", "guess").status, 200u);
    EXPECT_EQ(login("127.0.0.2", "guess").status, 200u);
    const auto limited = login("127.0.0.2", "right-pass");
    EXPECT_EQ(limited.status, 429u);
    EXPECT_FALSE(limited.retry_after.empty());
    EXPECT_EQ(login("127.0.0.3", "right-pass").json()["status"], "1");
}

const char* const unavailable = R"({"status":"0","message":"The database is unavailable; try again later"})";

HttpAnswer sign_up_as(unsigned short port, const std::string& email) {
    return post_form(port, "/api/signup_api.php",
                     {{"name", "F"}, {"email", email}, {"password", "pw-secret"}, {"type", "NORMAL"}});
}
std::string sign_in_status(unsigned short port, const std::string& email) {
    return post_form(port, "/api/login_api.php", {{"email", email}, {"password", "pw-secret"}}).json()["status"];
}

// The server keeps answering while its database is gone: a readable 503 for what needs the
// database, and as soon as the database is back everything works again; what was answered before
// is there, and what was refused while it was gone was not half done.
TEST_P(ServerBinary, answers_503_while_postgresql_is_unreachable_and_is_normal_when_it_is_back) {
    if (GetParam() != Engine::postgres) GTEST_SKIP() << "a PostgreSQL case (a full disk is SQLite's)";
    std::smatch host;
    const auto server_url = *test_postgres_url();
    ASSERT_TRUE(std::regex_search(server_url, host, std::regex("host=([^&]+)"))) << server_url;
    CuttableDatabaseProxy proxy(host[1].str() + "/.s.PGSQL.5432");
    auto proxied = std::regex_replace(schema_->url(), std::regex("host=[^&]+&?"), "");
    proxied.replace(proxied.find("@/"), 2, "@127.0.0.1:" + std::to_string(proxy.port()) + "/");
    use_database_url(proxied);
    auto server = start();
    const auto port = server.port();
    ASSERT_EQ(sign_up_as(port, "before@x.io").json()["data"]["status"], "1");

    proxy.cut();
    for (int i = 0; i < 6; ++i) { // more than the pool's connections: each one finds the database gone
        const auto refused = sign_up_as(port, "during" + std::to_string(i) + "@x.io");
        EXPECT_EQ(refused.status, 503u);
        EXPECT_EQ(refused.body, unavailable);
    }
    EXPECT_EQ(http_get(port, "/healthz").status, 503u);
    EXPECT_EQ(post_form(port, "/api/login_api.php", {{"email", "before@x.io"}, {"password", "pw-secret"}}).status, 503u);

    proxy.restore();
    EXPECT_EQ(sign_up_as(port, "after@x.io").json()["data"]["status"], "1") << "the first call after the database is back";
    EXPECT_EQ(http_get(port, "/healthz").status, 200u);
    for (const auto* email : {"before@x.io", "after@x.io"}) EXPECT_EQ(sign_in_status(port, email), "1") << email;
    EXPECT_EQ(sign_in_status(port, "during0@x.io"), "0") << "a refused sign-up made no account";
    EXPECT_EQ(sign_up_as(port, "during0@x.io").json()["data"]["status"], "1");
}

// A full disk (here a file-size limit on the server: writes fail as they would with no space left)
// is a readable 503, never a broken database, and the server is normal again when space returns.
TEST_P(ServerBinary, answers_503_while_the_disk_is_full_and_is_normal_when_space_returns) {
    if (GetParam() != Engine::sqlite) GTEST_SKIP() << "a SQLite case (the database's disk is the server's)";
    // Ignored signals stay ignored across exec: a write past the limit then fails with EFBIG, as a
    // full disk's fails with ENOSPC, instead of the kernel killing the server with SIGXFSZ.
    const auto saved = signal(SIGXFSZ, SIG_IGN);
    auto server = start();
    signal(SIGXFSZ, saved);
    const auto port = server.port();
    ASSERT_EQ(sign_up_as(port, "before@x.io").json()["data"]["status"], "1");

    rlimit limit{};
    ASSERT_EQ(prlimit(server.pid(), RLIMIT_FSIZE, nullptr, &limit), 0);
    const rlimit full{1, limit.rlim_max};
    ASSERT_EQ(prlimit(server.pid(), RLIMIT_FSIZE, &full, nullptr), 0);
    for (int i = 0; i < 3; ++i) {
        const auto refused = sign_up_as(port, "full" + std::to_string(i) + "@x.io");
        EXPECT_EQ(refused.status, 503u);
        EXPECT_EQ(refused.body, unavailable);
    }
    ASSERT_EQ(prlimit(server.pid(), RLIMIT_FSIZE, &limit, nullptr), 0);

    EXPECT_EQ(sign_up_as(port, "after@x.io").json()["data"]["status"], "1");
    for (const auto* email : {"before@x.io", "after@x.io"}) EXPECT_EQ(sign_in_status(port, email), "1") << email;
    EXPECT_EQ(sign_in_status(port, "full0@x.io"), "0") << "a refused sign-up made no account";
    server.Stop(SIGKILL);

    store::SqliteConnection database(scratch_.path() / "data" / "wickspin.db");
    const auto check = database.run({"integrity_check", "PRAGMA integrity_check"}, {});
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0][0], "ok");
}

unsigned mode_of(const std::filesystem::path& path) {
    return static_cast<unsigned>(std::filesystem::status(path).permissions() & std::filesystem::perms::mask);
}

// The data folder and the database files are the server's own, whatever the umask; an older install
// made with a default umask is tightened at the next start, a group's read given on purpose is kept.
TEST_P(ServerBinary, keeps_the_data_folder_and_the_database_files_private) {
    const auto data = scratch_.path() / "data";
    const bool sqlite = GetParam() == Engine::sqlite;
    const std::vector<std::filesystem::path> files{data / "wickspin.db", data / "wickspin.db-wal", data / "wickspin.db-shm"};
    const auto run_once = [&](const std::string& email) {
        auto server = start();
        sign_up_and_in(server.port(), "Mode", email, "pw-secret");
        // Read while the server runs: SQLite keeps its -wal and -shm files only while it has the database open.
        std::vector<unsigned> modes{mode_of(data), mode_of(data / "outbox")};
        if (sqlite) {
            for (const auto& file : files) modes.push_back(mode_of(file));
        }
        server.Stop(SIGKILL);
        return modes;
    };
    const auto expect_modes = [&](const std::vector<unsigned>& modes, unsigned folder, unsigned file, const char* when) {
        ASSERT_EQ(modes.size(), sqlite ? 5u : 2u);
        EXPECT_EQ(modes[0], folder) << when << ": the data folder";
        EXPECT_EQ(modes[1], 0700u) << when << ": the outbox";
        for (std::size_t i = 2; i < modes.size(); ++i) EXPECT_EQ(modes[i], file) << when << ": " << files[i - 2];
    };
    ASSERT_FALSE(std::filesystem::exists(data));
    expect_modes(run_once("mode1@x.io"), 0700, 0600, "a fresh install");

    // An install from before, made with umask 022.
    using std::filesystem::perms;
    const auto loosen = [&](perms folder, perms file) {
        std::filesystem::permissions(data, folder);
        if (!sqlite) return;
        for (const auto& path : files) {
            if (std::filesystem::exists(path)) std::filesystem::permissions(path, file);
        }
    };
    loosen(static_cast<perms>(0755), static_cast<perms>(0644));
    expect_modes(run_once("mode2@x.io"), 0700, 0600, "an install open to others");
    EXPECT_NE(read_file(log()).find("storage event=made_private folder="), std::string::npos) << read_file(log());

    loosen(static_cast<perms>(0750), static_cast<perms>(0640));
    expect_modes(run_once("mode3@x.io"), 0750, 0640, "a backup group's read");

    // Nothing of the older runs is lost by the change.
    auto server = start();
    for (const auto* email : {"mode1@x.io", "mode2@x.io", "mode3@x.io"}) {
        EXPECT_EQ(post_form(server.port(), "/api/login_api.php", {{"email", email}, {"password", "pw-secret"}}).json()["status"],
                  "1");
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerBinary, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& engine) { return engine_name(engine.param); });

} // namespace
} // namespace wickspin::api::testing
