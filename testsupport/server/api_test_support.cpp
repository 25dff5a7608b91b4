/*
 * Implements a blocking HTTP client, disposable folders and PostgreSQL schemas, and a backend
 * hosted inside the test process. The form and GET helpers fill an HttpCall and end in http_call,
 * which makes a new connection per call; the sign-up and join helpers chain such calls and throw
 * when the backend refuses a step. A test prepares settings, lets place_database point them at an
 * engine, then builds the backend from them. Mail is picked up by polling an outbox folder and
 * deleting what was read.
 */
#include "testsupport/server/api_test_support.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "server/api/api_role.h"
#include "server/store/postgres_connection.h"

namespace wickspin::api::testing {

namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {
// The generator is per thread, so it needs no lock. Seeding it from random_device makes separate
// test processes unlikely to choose the same folder or schema name.
std::string random_hex(std::size_t length) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const char* digits = "0123456789abcdef";
    std::string out;
    // 16 divides the generator's 64-bit range evenly, so the remainder favours no digit.
    for (std::size_t i = 0; i < length; ++i) out.push_back(digits[random() % 16]);
    return out;
}

// Percent-encodes each byte outside the unreserved set, byte by byte, so multi-byte UTF-8 needs no
// special case: "@" (0x40) becomes "%40" and a space becomes "%20".
std::string escape(const std::string& text) {
    std::string out;
    // The bytes must be unsigned: a negative char is invalid for isalnum and would index before
    // the start of the hex table.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            constexpr const char* hex = "0123456789ABCDEF";
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}
} // namespace

// The last argument turns parse exceptions off, so a body that is not JSON gives a discarded value
// instead of throwing here.
nlohmann::json HttpAnswer::json() const { return nlohmann::json::parse(body, nullptr, false); }

std::string form_encode(const Fields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body.push_back('&');
        body += escape(name) + "=" + escape(value);
    }
    return body;
}

// Connecting, writing and reading block the calling thread, and a failure in them throws. An HTTP
// error status is not a failure: it comes back in the answer like any other status.
HttpAnswer http_call(unsigned short port, const HttpCall& call, const CallOrigin& origin,
                     const std::function<void()>& on_connected) {
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(60));
    // The source address has to be bound before connecting, and binding needs an open socket,
    // hence the explicit open. Port 0 lets the system pick a free local port.
    if (!origin.source_address.empty()) {
        auto& socket = stream.socket();
        socket.open(boost::asio::ip::tcp::v4());
        socket.bind(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(origin.source_address), 0));
    }
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    // Runs on this thread, so the request is held back until the callback returns.
    if (on_connected) on_connected();
    // 11 is Beast's notation for HTTP/1.1.
    http::request<http::string_body> request(http::string_to_verb(call.method), call.target, 11);
    request.set(http::field::host, "127.0.0.1");
    if (call.method != "GET") request.set(http::field::content_type, call.content_type);
    if (call.bearer) request.set(http::field::authorization, "Bearer " + *call.bearer);
    if (!origin.forwarded_for.empty()) request.set("X-Forwarded-For", origin.forwarded_for);
    request.keep_alive(false);
    request.body() = call.body;
    // Derives Content-Length from the body, so it must come after the body is set and before the
    // write.
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Beast's default limit for a response body is 8 MB; this raises it to 64 MiB. A longer body
    // makes the read throw.
    parser.body_limit(64 * 1024 * 1024);
    http::read(stream, buffer, parser);
    auto response = parser.release();
    HttpAnswer answer{response.result_int(), response.body(), ""};
    if (const auto retry = response.find(http::field::retry_after); retry != response.end()) {
        answer.retry_after = std::string(retry->value());
    }
    // The answer is already complete, so an error here, such as the server having closed first,
    // must not fail the call.
    beast::error_code ignored;
    stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    return answer;
}

HttpAnswer post_form(unsigned short port, const std::string& path, const Fields& fields, const std::optional<std::string>& bearer,
                     const CallOrigin& origin) {
    // The method and content type keep HttpCall's defaults, which are the ones a form needs.
    // Without a bearer no Authorization header is sent.
    HttpCall call;
    call.target = path;
    call.body = form_encode(fields);
    call.bearer = bearer;
    return http_call(port, call, origin);
}

HttpAnswer http_get(unsigned short port, const std::string& target) {
    HttpCall call;
    call.method = "GET";
    call.target = target;
    return http_call(port, call);
}

ScratchDir::ScratchDir() : path_(std::filesystem::temp_directory_path() / ("wickspin-test-" + random_hex(12))) {
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    // The error_code overload is used because an exception leaving a destructor would end the test
    // process; a folder that cannot be removed simply stays behind.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string engine_name(Engine engine) { return engine == Engine::sqlite ? "sqlite" : "postgres"; }

std::optional<std::string> test_postgres_url() {
    const char* url = std::getenv("WICKSPIN_TEST_PG_URL");
    // A variable that is set but empty counts as not set.
    if (!url || !*url) return std::nullopt;
    return std::string(url);
}

ScratchSchema::ScratchSchema(const std::string& server_url) : server_url_(server_url), name_("test_" + random_hex(16)) {
    // The name is made of "test_" and hex digits only, so it can go into the SQL unquoted.
    store::PostgresConnection(server_url_).run_script("CREATE SCHEMA " + name_);
    // Appends to an existing query with "&" or starts one with "?". The "=" inside the option's
    // value is written as %3D so that it is not read as another key/value separator.
    url_ = server_url_ + (server_url_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + name_;
}

ScratchSchema::~ScratchSchema() {
    try {
        // CASCADE also drops the tables the backend made in the schema. The schema's user should
        // be stopped by now, as its tables disappear.
        store::PostgresConnection(server_url_).run_script("DROP SCHEMA " + name_ + " CASCADE");
    } catch (...) {
        // A test server gone at the end of a test leaves nothing to clean.
    }
}

bool place_database(Engine engine, ApiSettings& settings, std::unique_ptr<ScratchSchema>& schema) {
    if (engine != Engine::postgres) return true;
    const auto url = test_postgres_url();
    if (!url) return false;
    // A schema already present is kept, so a backend restarted with the same pointer finds the
    // rows its predecessor wrote.
    if (!schema) schema = std::make_unique<ScratchSchema>(*url);
    settings.database_url = schema->url();
    return true;
}

ApiSettings test_settings(const std::filesystem::path& data_dir) {
    ApiSettings settings;
    // Port 0 lets the system choose a free port, so parallel tests do not collide;
    // RunningBackend::port() tells which one it was.
    settings.listen = "127.0.0.1:0";
    settings.data_dir = data_dir;
    settings.argon2_opslimit = 1;
    settings.argon2_memlimit_bytes = 64 * 1024;
    settings.db_connections = 3;
    settings.workers = 4;
    settings.io_threads = 2;
    settings.tournament_list_cache_ms = 0;
    // Tests sign many players up from one loopback address; those about the limits set their own.
    settings.signups_per_address = 1000;
    settings.resets_per_address = 1000;
    return settings;
}

RunningBackend::RunningBackend(ApiSettings settings, ApiDependencies dependencies)
    : server_(std::make_unique<ApiServer>(io_, std::move(settings), std::move(dependencies))) {
    // run() returns at once on a context without work, so the threads start only after the server
    // has been built on it.
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
}

// The order matters: the threads are joined before the server is destroyed, so no handler can
// still be running on it, and io_ outlives the server that refers to it. io_.stop() abandons
// pending handlers instead of waiting for them.
RunningBackend::~RunningBackend() {
    server_->stop();
    io_.stop();
    for (auto& thread : threads_) thread.join();
    server_.reset();
}

std::string wait_for_mail(const std::filesystem::path& outbox) {
    // Measured in real time, so a backend on a manual clock does not affect the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(outbox)) {
            // Directory order is unspecified: with several mails waiting, which one is returned is
            // not defined.
            for (const auto& file : std::filesystem::directory_iterator(outbox)) {
                // A mail being written is a file of another name, renamed when whole.
                if (file.path().extension() != ".eml") continue;
                std::ifstream in(file.path());
                std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                // Removing the mail makes the next call wait for a new one instead of reading this
                // one again.
                std::filesystem::remove(file.path());
                return text;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

std::string reset_secret_in(const std::string& mail) {
    std::smatch match;
    // Takes the first match and stops at the first character outside the set: "secret=ab_9-Z&x=1"
    // gives "ab_9-Z".
    return std::regex_search(mail, match, std::regex("secret=([A-Za-z0-9_-]+)")) ? std::string(match[1]) : std::string();
}

std::string wait_for_reset_secret(const std::filesystem::path& outbox) { return reset_secret_in(wait_for_mail(outbox)); }

SignedIn sign_up_and_in(unsigned short port, const std::string& name, const std::string& email, const std::string& password) {
    const auto signup =
        post_form(port, "/api/signup_api.php", {{"name", name}, {"email", email}, {"password", password}, {"type", "NORMAL"}});
    // Sign-up reports its status inside "data", while sign-in reports it at the top level. Both
    // are compared as the string "1", so a numeric 1 would count as failure.
    if (signup.json()["data"]["status"] != "1") throw std::runtime_error("sign-up failed: " + signup.body);
    const auto login = post_form(port, "/api/login_api.php", {{"email", email}, {"password", password}});
    const auto answer = login.json();
    if (answer["status"] != "1") throw std::runtime_error("sign-in failed: " + login.body);
    // The conversions to std::string need both values to be JSON strings; a number would throw a
    // type error.
    return {answer["data"]["tbl_users_id"], answer["data"]["session_token"]};
}

AdminRun run_admin_command(const server::ServerConfig& config, const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    // Swaps the stream buffers for the whole process, so text that other threads print during the
    // command is captured as well.
    auto* saved_out = std::cout.rdbuf(out.rdbuf());
    auto* saved_err = std::cerr.rdbuf(err.rdbuf());
    const int code = run_admin(config, args);
    std::cout.rdbuf(saved_out);
    std::cerr.rdbuf(saved_err);
    return {code, out.str(), err.str()};
}

std::vector<SignedIn> join_players(unsigned short port, const std::string& tournament_id, const std::string& prefix, int count) {
    std::vector<SignedIn> players;
    for (int i = 0; i < count; ++i) {
        const auto name = prefix + std::to_string(i);
        players.push_back(sign_up_and_in(port, name, name + "@x.io", "pw-secret"));
        const auto joined = post_form(port, "/api/joined_tournament_api.php",
                                      {{"tournament_id", tournament_id}, {"user_id", players.back().user_id}, {"name", name}},
                                      players.back().token);
        if (joined.json()["status"] != "1") throw std::runtime_error("join failed: " + joined.body);
    }
    return players;
}

} // namespace wickspin::api::testing
