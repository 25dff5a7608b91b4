#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "server/api/request_handler.h"
#include "server/api/trusted_proxies.h"

namespace wickspin::api {

// What a connection allows, and whose word on the caller's address it takes.
struct SessionLimits {
    std::size_t max_body_bytes = 16 * 1024;
    std::chrono::milliseconds idle_timeout{30'000};
    std::shared_ptr<const TrustedProxies> trusted_proxies = std::make_shared<TrustedProxies>();
};

// One HTTP/1.1 connection with keep-alive: reads a request, hands it to the router, writes the
// answer, reads the next. Handlers hold shared_from_this(), so the session lives while I/O is pending.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(boost::asio::ip::tcp::socket socket, RequestHandler& handler, SessionLimits limits);
    ~HttpSession();
    void start();
    // Closes the socket from any thread; pending handlers then end the session.
    void close();
    // The server is stopping: a request under way is answered (with Connection: close) and the
    // connection closed after it, and so is the first request of a connection accepted before the
    // stop, or one whose bytes have begun to come (both keep the usual idle time-out); a kept-alive
    // connection waiting for its next request waits `idle_grace` more, then closes. From any thread.
    void close_when_idle(std::chrono::milliseconds idle_grace);

private:
    void read_next();
    void on_read(boost::beast::error_code error, std::size_t bytes);
    void answer(ApiResponse response, bool keep_alive);
    void on_write(bool keep_alive, boost::beast::error_code error);
    void finish();
    void drain();

    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    std::shared_ptr<boost::beast::http::response<boost::beast::http::string_body>> response_;
    RequestHandler& handler_;
    std::shared_ptr<Metrics> metrics_;
    SessionLimits limits_;
    std::optional<boost::asio::ip::address> peer_;
    bool busy_ = false;     // a request was read and its answer is not written yet
    bool stopping_ = false; // the server is stopping: no connection is kept alive
    bool answered_ = false; // an answer was written: the connection is one kept alive
};

} // namespace wickspin::api
