/*
 * Resolves a player's hello to an account id by asking the backend over HTTP. The callback gets
 * one of three results: an id, an empty string for a guest, or nullopt for a refusal. verify()
 * settles the cases that need no backend itself, and account_of() reduces a received answer to an
 * id or a refusal.
 */
#include "server/relay/backend_session_verifier.h"

#include <memory>
#include <string>
#include <utility>

#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "server/relay/backend_exchange.h"

namespace wickspin::relay {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

// The account id in a 200 answer of /api/session, or nullopt for anything else.
std::optional<std::string> account_of(const BackendAnswer& answer) {
    if (answer.result() != http::status::ok) return std::nullopt;
    const auto body = nlohmann::json::parse(answer.body(), nullptr, false);
    if (!body.is_object()) return std::nullopt;
    const auto data = body.find("data");
    if (data == body.end() || !data->is_object()) return std::nullopt;
    const auto id = data->find("tbl_users_id");
    // An empty id must not pass, because the caller would take the empty string for a guest.
    if (id == data->end() || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
    return id->get<std::string>();
}

} // namespace

BackendSessionVerifier::BackendSessionVerifier(asio::io_context& io, std::optional<tcp::endpoint> backend,
                                               std::chrono::milliseconds timeout)
    : io_(io), backend_(std::move(backend)), timeout_(timeout) {}

void BackendSessionVerifier::verify(const HelloRequest& hello, Done done) {
    // Here and on the next line `done` runs before verify() returns, so a caller must be ready for
    // an answer during the call itself.
    if (hello.token.empty()) return done(std::string());
    if (!backend_) return done(std::nullopt);
    BackendRequest question{http::verb::get, "/api/session", 11};
    question.set(http::field::authorization, "Bearer " + hello.token);
    // The handler carries its own copy of the endpoint for the log and doesn't capture `this`, so
    // an answer may arrive after the verifier is gone.
    exchange_with_backend(
        io_, *backend_, std::move(question), timeout_,
        [backend = *backend_, done = std::move(done)](const boost::system::error_code& error, BackendAnswer answer) {
            if (error) {
                spdlog::warn("relay event=verify_failed backend={}:{} error=\"{}\"", backend.address().to_string(),
                             backend.port(), error.message());
                return done(std::nullopt);
            }
            done(account_of(answer));
        });
}

} // namespace wickspin::relay
