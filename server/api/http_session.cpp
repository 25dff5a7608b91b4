/*
 * Runs an HTTP connection as a chain of asynchronous steps: read_next() waits for a request,
 * on_read() hands it to the handler or refuses it, answer() writes the response, and on_write()
 * loops back to read_next() or ends in finish() and drain(). The flags busy_, stopping_ and
 * answered_ are changed on the stream's executor, so close(), close_when_idle() and the handler's
 * callback post their work there. The session is destroyed once no pending step holds a pointer to
 * it, so ending the chain means starting no further I/O.
 */
#include "server/api/http_session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <spdlog/spdlog.h>

#include "server/api/api_request_reader.h"

namespace wickspin::api {

namespace beast = boost::beast;
namespace http = boost::beast::http;

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, RequestHandler& handler, SessionLimits limits)
    : stream_(std::move(socket)), handler_(handler), metrics_(handler.shared_metrics()), limits_(std::move(limits)) {
    boost::system::error_code error;
    // This fails when the peer has already gone; peer_ then stays empty and read_api_request()
    // gets no address.
    const auto peer = stream_.socket().remote_endpoint(error);
    if (!error) peer_ = peer.address();
    metrics_->connection_opened();
}

// Pairs with connection_opened() in the constructor, so the count falls when the last handler lets
// go, not when the socket closes.
HttpSession::~HttpSession() { metrics_->connection_closed(); }

void HttpSession::start() {
    boost::asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_next(); });
}

void HttpSession::close() {
    boost::asio::post(stream_.get_executor(), [self = shared_from_this()] {
        beast::error_code ignored;
        // A pending read or write then completes with an error, which leads through finish() to a
        // drain() that fails at once and ends the chain.
        self->stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        self->stream_.close();
    });
}

void HttpSession::close_when_idle(std::chrono::milliseconds idle_grace) {
    boost::asio::post(stream_.get_executor(), [self = shared_from_this(), idle_grace] {
        // answer() and on_write() read this flag, so a request already being handled still gets
        // its answer, but no further read follows.
        self->stopping_ = true;
        // Only a kept-alive connection with no byte of a next request is idle: cutting a first
        // request or one half read would leave a client that already sent it without an answer.
        const bool request_coming = !self->answered_ || (self->parser_ && self->parser_->got_some());
        if (!self->busy_ && !request_coming) self->stream_.expires_after(idle_grace);
    });
}

void HttpSession::read_next() {
    // A parser serves a single message, so a fresh one is made per request. buffer_ is kept,
    // because it may already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(limits_.max_body_bytes);
    parser_->header_limit(8 * 1024);
    // Set once for the whole read, header and body together, so a client sending byte by byte does
    // not extend it.
    stream_.expires_after(limits_.idle_timeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t bytes) { self->on_read(error, bytes); });
}

void HttpSession::on_read(beast::error_code error, std::size_t /*bytes*/) {
    // The peer left or the wait ran out, so there is no request to answer.
    if (error == http::error::end_of_stream || error == beast::error::timeout || error == boost::asio::error::operation_aborted ||
        error == boost::asio::error::connection_reset) {
        finish();
        return;
    }
    // Must come before the general error case, which would answer 400. The unread rest of the body
    // is why the connection is not kept alive.
    if (error == http::error::body_limit) {
        answer(refusal(413, "The body is larger than " + std::to_string(limits_.max_body_bytes) + " bytes"), false);
        return;
    }
    if (error) {
        // Not HTTP, or a header too large: say so once and close, since the stream cannot be resynchronised.
        answer(refusal(400, "Malformed HTTP request"), false);
        return;
    }
    auto message = parser_->release();
    // Read now, because the message is moved away below.
    const bool keep_alive = message.keep_alive();
    busy_ = true;
    auto request = read_api_request(std::move(message), peer_, *limits_.trusted_proxies);
    stream_.expires_never();
    handler_.dispatch(std::move(request), [self = shared_from_this(), keep_alive](ApiResponse response) {
        // Whichever thread calls back, the answer is written on the stream's executor.
        boost::asio::post(self->stream_.get_executor(), [self, keep_alive, response = std::move(response)]() mutable {
            self->answer(std::move(response), keep_alive);
        });
    });
}

void HttpSession::answer(ApiResponse response, bool keep_alive) {
    // async_write() only refers to the message, so response_ owns it until on_write() releases it.
    response_ = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(response.status), 11);
    response_->set(http::field::server, "wickspin-api");
    response_->set(http::field::content_type, response.content_type);
    response_->set(http::field::cache_control, response.cache_control);
    // insert() keeps repeated names as separate fields, where set() would replace the earlier one.
    for (const auto& [name, value] : response.headers) response_->insert(name, value);
    if (response.retry_after_s) response_->set(http::field::retry_after, std::to_string(*response.retry_after_s));
    // Decided here rather than at dispatch, so a stop that began while the handler worked still
    // yields Connection: close.
    keep_alive = keep_alive && !stopping_;
    response_->keep_alive(keep_alive);
    response_->body() = std::move(response.body);
    // Derives Content-Length from the body, so it must follow the body's assignment.
    response_->prepare_payload();
    stream_.expires_after(limits_.idle_timeout);
    http::async_write(stream_, *response_, [self = shared_from_this(), keep_alive](beast::error_code error, std::size_t) {
        self->on_write(keep_alive, error);
    });
}

void HttpSession::on_write(bool keep_alive, beast::error_code error) {
    response_.reset();
    busy_ = false;
    answered_ = true;
    // stopping_ is checked again since a stop may have come during the write.
    if (error || !keep_alive || stopping_) {
        finish();
        return;
    }
    read_next();
}

// Half-closes, then reads what the peer still sends (an oversized body) until it closes too, so the
// answer is not lost to a reset caused by unread bytes.
void HttpSession::finish() {
    beast::error_code ignored;
    stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    // drain() does not renew this, so a peer that keeps sending is cut off after two seconds in
    // total.
    stream_.expires_after(std::chrono::seconds(2));
    drain();
}

void HttpSession::drain() {
    // The bytes read are never committed to the buffer, so they are discarded and the same space
    // is reused.
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(16 * 1024), [self = shared_from_this()](beast::error_code error, std::size_t) {
        if (!error) self->drain();
    });
}

} // namespace wickspin::api
