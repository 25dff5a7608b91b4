#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "server/api/api_server.h"
#include "server/api/clock.h"
#include "server/common/server_config.h"

// Helpers for the backend's tests: a blocking HTTP client, scratch databases, and a backend
// running on loopback with cheap argon2 and a manual clock.
namespace wickspin::api::testing {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct HttpAnswer {
    unsigned status = 0;
    std::string body;
    std::string retry_after;
    nlohmann::json json() const;
};

std::string form_encode(const Fields& fields);

struct HttpCall {
    std::string method = "POST";
    std::string target;
    std::string body;
    std::string content_type = "application/x-www-form-urlencoded";
    std::optional<std::string> bearer;
};
// Where a call comes from: the loopback address of its socket (127.0.0.1 when empty; 127.0.0.0/8 is
// all local, so a test can play callers on several addresses), and an X-Forwarded-For header.
struct CallOrigin {
    std::string source_address;
    std::string forwarded_for;
};
// `on_connected` is told once the connection is made, before the request goes.
HttpAnswer http_call(unsigned short port, const HttpCall& call, const CallOrigin& origin = {},
                     const std::function<void()>& on_connected = {});
HttpAnswer post_form(unsigned short port, const std::string& path, const Fields& fields,
                     const std::optional<std::string>& bearer = std::nullopt, const CallOrigin& origin = {});
HttpAnswer http_get(unsigned short port, const std::string& target);

// A folder under the system's temp folder, removed with its content at the end of the scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

enum class Engine { sqlite, postgres };
std::string engine_name(Engine engine);
inline void PrintTo(Engine engine, std::ostream* out) { *out << engine_name(engine); }

// The PostgreSQL server the tests use (WICKSPIN_TEST_PG_URL), or nullopt when none is set.
std::optional<std::string> test_postgres_url();
constexpr const char* no_postgres_message = "WICKSPIN_TEST_PG_URL is not set: PostgreSQL cases skipped (scripts/test.sh sets it)";

// A schema of its own on the test server, so tests running at once never see each other's rows.
class ScratchSchema {
public:
    explicit ScratchSchema(const std::string& server_url);
    ~ScratchSchema();
    ScratchSchema(const ScratchSchema&) = delete;
    ScratchSchema& operator=(const ScratchSchema&) = delete;
    // The server URL with this schema as the search path.
    const std::string& url() const { return url_; }

private:
    std::string server_url_;
    std::string name_;
    std::string url_;
};

// Where the database of a test parameterised by engine lives: SQLite in the settings' data folder,
// or PostgreSQL in `schema`, a schema of its own made at first use. False when the engine is
// PostgreSQL and no test server is set: the test then skips with no_postgres_message.
bool place_database(Engine engine, ApiSettings& settings, std::unique_ptr<ScratchSchema>& schema);

// Settings a test backend starts from: loopback, port 0, cheap argon2, data in `data_dir`.
ApiSettings test_settings(const std::filesystem::path& data_dir);

// The real backend on loopback, on its own io threads.
class RunningBackend {
public:
    RunningBackend(ApiSettings settings, ApiDependencies dependencies = {});
    ~RunningBackend();
    RunningBackend(const RunningBackend&) = delete;
    RunningBackend& operator=(const RunningBackend&) = delete;
    unsigned short port() const { return server_->port(); }
    ApiServer& server() { return *server_; }

private:
    boost::asio::io_context io_;
    std::unique_ptr<ApiServer> server_;
    std::vector<std::thread> threads_;
};

// Waits (generously) for a mail in `outbox`, removes it, and answers its text; empty when none came.
std::string wait_for_mail(const std::filesystem::path& outbox);
// The secret of the reset link in a mail's text; empty when it has none.
std::string reset_secret_in(const std::string& mail);
// Waits (generously) for a reset mail in `outbox`, removes it, and answers the link's secret;
// empty when none came.
std::string wait_for_reset_secret(const std::filesystem::path& outbox);

// Signs up and signs in; answers the user id and the session token.
struct SignedIn {
    std::string user_id;
    std::string token;
};
SignedIn sign_up_and_in(unsigned short port, const std::string& name, const std::string& email, const std::string& password);

// One `wickspin-server admin` command run in this process, on `config`'s storage.
struct AdminRun {
    int code = 0;
    std::string out;
    std::string err;
};
AdminRun run_admin_command(const server::ServerConfig& config, const std::vector<std::string>& args);

// Signs up `count` players named `prefix` + index (e-mail likewise) and joins each, in order, to the
// tournament: player i takes league place i of its open edition.
std::vector<SignedIn> join_players(unsigned short port, const std::string& tournament_id, const std::string& prefix, int count);

} // namespace wickspin::api::testing
