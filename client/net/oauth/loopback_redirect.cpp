#include "client/net/oauth/loopback_redirect.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "client/net/oauth/url_query.h"

namespace wickspin::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {
constexpr std::string_view kCallbackPath = "/callback";
constexpr auto kRequestTimeout = std::chrono::seconds(10);

const char* kReturnPage = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Wickspin</title></head>"
                          "<body style=\"font-family:sans-serif;text-align:center;margin-top:4em\">"
                          "<h1>Wickspin</h1><p>All done. You can close this tab and go back to the game.</p></body></html>";

// One browser connection: read a request, answer it, and report the callback's query if it was one.
class Visit : public std::enable_shared_from_this<Visit> {
public:
    using Arrived = std::function<void(std::optional<LoopbackRedirect::Query>)>;
    Visit(tcp::socket socket, Arrived arrived) : stream_(std::move(socket)), arrived_(std::move(arrived)) {}
    void Start() {
        // Set once, so the ten seconds cover reading the request and writing the answer together.
        // On a read error the Visit just ends and the listener goes on.
        stream_.expires_after(kRequestTimeout);
        http::async_read(stream_, buffer_, request_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (!error) self->Answer();
        });
    }

private:
    void Answer() {
        const std::string_view target = request_.target();
        const auto question = target.find('?');
        // For "/callback?code=a" the '?' is at 9 and the path is the first nine characters.
        // Without a '?' the position is npos and the path is the whole target.
        const auto path = target.substr(0, question);
        const bool is_callback = request_.method() == http::verb::get && path == kCallbackPath;
        response_.version(request_.version());
        response_.keep_alive(false);
        response_.set(http::field::content_type, "text/html; charset=utf-8");
        response_.set(http::field::cache_control, "no-store");
        response_.result(is_callback ? http::status::ok : http::status::not_found);
        response_.body() = is_callback ? kReturnPage : "<!doctype html><p>Not found</p>";
        // Derives Content-Length from the body, so it has to follow the body assignment.
        response_.prepare_payload();
        if (is_callback) {
            // Reporting comes before the write. It closes the acceptor but not this connection, so
            // the page still goes out.
            arrived_(ParseQuery(question == std::string_view::npos ? std::string_view() : target.substr(question + 1)));
        }
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
    Arrived arrived_;
};
} // namespace

struct LoopbackRedirect::State {
    State(asio::io_context& io, Done on_done) : acceptor(io), timer(io), done(std::move(on_done)) {}
    tcp::acceptor acceptor;
    asio::steady_timer timer;
    Done done;
    // Set by Close and never cleared; whichever of callback, time-out or Close comes first wins.
    bool finished = false;
};

LoopbackRedirect::LoopbackRedirect(asio::io_context& io, Done done) : state_(std::make_unique<State>(io, std::move(done))) {}

LoopbackRedirect::~LoopbackRedirect() { Close(); }

std::shared_ptr<LoopbackRedirect> LoopbackRedirect::Open(asio::io_context& io, std::chrono::milliseconds timeout, Done done) {
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<LoopbackRedirect> redirect(new LoopbackRedirect(io, std::move(done)));
    auto& acceptor = redirect->state_->acceptor;
    // The loopback address itself, never a wildcard: nothing off this machine can reach it.
    const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
    acceptor.open(loopback.protocol());
    acceptor.bind(loopback);
    acceptor.listen();
    // The real port is known only after bind, since the endpoint asked for port 0.
    redirect->redirect_uri_ = "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) + std::string(kCallbackPath);
    redirect->state_->timer.expires_after(timeout);
    redirect->state_->timer.async_wait([weak = std::weak_ptr<LoopbackRedirect>(redirect)](beast::error_code error) {
        // Cancelling the timer also runs this handler, but with an error, so Close does not look
        // like a time-out.
        if (auto self = weak.lock(); self && !error) self->Finish(std::nullopt);
    });
    redirect->Accept();
    return redirect;
}

void LoopbackRedirect::Accept() {
    state_->acceptor.async_accept([weak = weak_from_this()](beast::error_code error, tcp::socket socket) {
        auto self = weak.lock();
        if (!self || error || self->state_->finished) return;
        std::make_shared<Visit>(std::move(socket), [weak](std::optional<Query> query) {
            if (auto owner = weak.lock()) owner->Finish(std::move(query));
        })->Start();
        // Accepts again while the Visit is still reading, so a slow or unrelated connection cannot
        // hold up the callback.
        self->Accept();
    });
}

void LoopbackRedirect::Finish(std::optional<Query> query) {
    if (state_->finished) return;
    Close();
    // The callback is moved out first, so it can be called once at most and no longer depends on
    // state_.
    auto done = std::move(state_->done);
    if (done) done(std::move(query));
}

void LoopbackRedirect::Close() {
    state_->finished = true;
    beast::error_code ignored;
    // The error_code overload does not throw, which matters because the destructor comes through
    // here. Calling Close again is harmless.
    state_->acceptor.close(ignored);
    state_->timer.cancel();
}

} // namespace wickspin::net
