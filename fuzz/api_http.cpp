// The bytes of one HTTP/1.1 connection to the backend as it reads them: requests one after the
// other (keep-alive) through Beast's parser with the session's limits, each taken apart into what
// the backend needs (path, query, type, bearer, the caller behind trusted proxies) and routed:
// the path and method, the service key, the form's type, fields and encoding. The endpoints
// themselves are not run; routing decides everything the request's shape decides.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <unistd.h>

#include "server/api/account_service.h"
#include "server/api/api_request_reader.h"
#include "server/api/api_settings.h"
#include "server/api/clock.h"
#include "server/api/form.h"
#include "server/api/http_session.h"
#include "server/api/identity_verifier.h"
#include "server/api/in_memory_count_windows.h"
#include "server/api/mailer.h"
#include "server/api/router.h"
#include "server/api/sign_in_limits.h"
#include "server/store/open_store.h"
#include "testsupport/server/manual_clock.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using namespace wickspin;
using namespace wickspin::api;

// The router over a scratch SQLite backend whose endpoints never run; made once per process.
struct Backend {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("wickspin-fuzz-api-" + std::to_string(::getpid()));
    ApiSettings settings = [] {
        ApiSettings s;
        s.service_key = "relay-service-key-for-fuzzing";
        return s;
    }();
    std::unique_ptr<store::Store> store = [this] {
        std::filesystem::create_directories(folder);
        return store::open_sqlite_store(folder / "wickspin.db", 1);
    }();
    ManualClock clock{1'800'000'000'000};
    OutboxMailer mailer{folder / "outbox", settings.mail_from};
    RefusingIdentityVerifier verifier;
    InMemorySignInLimits sign_in_limits{settings.sign_in_limits()};
    InMemoryCountWindows limit_windows;
    BoundedPool hashing{"hashing", 1, 1};
    BoundedPool outside{"outside", 1, 1};
    SessionTokens sessions{*store, clock, settings.session_lifetimes()};
    AccountService accounts{settings,       *store,        clock,
                            sessions,       mailer,        verifier,
                            sign_in_limits, limit_windows, AccountPools{hashing, outside, [](auto) {}}};
    TournamentService tournaments{*store, clock, settings.tournament_list_cache_ms};
    WalletService wallet{settings, *store, clock};
    boost::asio::thread_pool workers{1};
    HealthChecks health;
    Router router{accounts, tournaments, wallet, sessions, health, workers, settings.service_key};
    // The peer is a trusted proxy, so X-Forwarded-For is read.
    TrustedProxies proxies{{"10.0.0.0/8", "::1"}};
    std::optional<boost::asio::ip::address> peer = boost::asio::ip::make_address("10.0.0.7");

    ~Backend() {
        store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Backend& backend() {
    static Backend instance;
    return instance;
}

void route(http::request<http::string_body>&& message) {
    auto& b = backend();
    const auto request = read_api_request(std::move(message), b.peer, b.proxies);
    (void)query_value(request.query, "secret");
    const auto routing = b.router.route(request);
    if (routing.answer) {
        if (routing.answer->status < 200 || routing.answer->status > 599) __builtin_trap();
        return;
    }
    if (!routing.route) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    backend();
    boost::asio::io_context io;
    beast::test::stream client(io);
    beast::test::stream server(io);
    client.connect(server);
    client.write_some(boost::asio::buffer(data, size));
    client.close();
    beast::flat_buffer buffer;
    for (;;) {
        // As the session reads each request of a connection.
        http::request_parser<http::string_body> parser;
        parser.body_limit(SessionLimits{}.max_body_bytes);
        parser.header_limit(8 * 1024);
        beast::error_code error;
        http::read(server, buffer, parser, error);
        if (error) return 0; // the session answers 400 or 413 and closes
        auto message = parser.release();
        const bool keep_alive = message.keep_alive();
        route(std::move(message));
        if (!keep_alive) return 0;
    }
}
