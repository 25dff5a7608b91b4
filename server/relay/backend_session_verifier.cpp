#include "server/relay/backend_session_verifier.h"

#include <memory>
#include <string>
#include <utility>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

namespace wickspin::relay {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

// The account id in a 200 answer of /api/session, or nullopt for anything else.
std::optional<std::string> account_of(const http::response<http::string_body>& answer) {
    if (answer.result() != http::status::ok) return std::nullopt;
    const auto body = nlohmann::json::parse(answer.body(), nullptr, false);
    if (!body.is_object()) return std::nullopt;
    const auto data = body.find("data");
    if (data == body.end() || !data->is_object()) return std::nullopt;
    const auto id = data->find("tbl_users_id");
    if (id == data->end() || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
    return id->get<std::string>();
}

// One question to the backend; it keeps itself alive through its handlers and answers once.
class SessionQuestion : public std::enable_shared_from_this<SessionQuestion> {
public:
    SessionQuestion(asio::io_context& io, tcp::endpoint backend, const std::string& token, std::chrono::milliseconds timeout,
                    UserVerifier::Done done)
        : stream_(io), backend_(std::move(backend)), timeout_(timeout), done_(std::move(done)) {
        request_.method(http::verb::get);
        request_.target("/api/session");
        request_.version(11);
        request_.set(http::field::host, backend_.address().to_string() + ":" + std::to_string(backend_.port()));
        request_.set(http::field::authorization, "Bearer " + token);
        request_.set(http::field::connection, "close");
    }

    void start() {
        stream_.expires_after(timeout_);
        stream_.async_connect(backend_, [self = shared_from_this()](beast::error_code error) {
            if (error) return self->fail(error);
            http::async_write(self->stream_, self->request_, [self](beast::error_code write_error, std::size_t) {
                if (write_error) return self->fail(write_error);
                http::async_read(self->stream_, self->buffer_, self->answer_, [self](beast::error_code read_error, std::size_t) {
                    if (read_error) return self->fail(read_error);
                    self->finish(account_of(self->answer_));
                });
            });
        });
    }

private:
    void fail(const beast::error_code& error) {
        spdlog::warn("relay event=verify_failed backend={}:{} error=\"{}\"", backend_.address().to_string(), backend_.port(),
                     error.message());
        finish(std::nullopt);
    }

    void finish(std::optional<std::string> user_id) {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        done_(std::move(user_id));
    }

    beast::tcp_stream stream_;
    tcp::endpoint backend_;
    std::chrono::milliseconds timeout_;
    UserVerifier::Done done_;
    http::request<http::empty_body> request_;
    beast::flat_buffer buffer_;
    http::response<http::string_body> answer_;
};

} // namespace

BackendSessionVerifier::BackendSessionVerifier(asio::io_context& io, std::optional<tcp::endpoint> backend,
                                               std::chrono::milliseconds timeout)
    : io_(io), backend_(std::move(backend)), timeout_(timeout) {}

void BackendSessionVerifier::verify(const HelloRequest& hello, Done done) {
    if (hello.token.empty()) return done(std::string());
    if (!backend_) return done(std::nullopt);
    std::make_shared<SessionQuestion>(io_, *backend_, hello.token, timeout_, std::move(done))->start();
}

} // namespace wickspin::relay
