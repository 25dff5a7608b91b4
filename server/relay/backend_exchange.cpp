/*
 * Sends one HTTP request and reads its answer as a chain of asynchronous steps, where each handler
 * starts the next step and an error in any of them goes straight to the end. The object made for a
 * call is owned by those handlers alone, so it lives as long as a step is pending. Success and
 * failure end in the same place, which shuts the socket down and hands the result over.
 */
#include "server/relay/backend_exchange.h"

#include <memory>
#include <string>
#include <utility>

#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace wickspin::relay {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

// One exchange; it keeps itself alive through its handlers and answers once.
class Exchange : public std::enable_shared_from_this<Exchange> {
public:
    using Done = std::function<void(const boost::system::error_code&, BackendAnswer)>;

    Exchange(asio::io_context& io, tcp::endpoint backend, BackendRequest request, std::chrono::milliseconds timeout, Done done)
        // A strand of its own: the relay runs its io_context on several threads, and the stream's
        // time-out closes the socket from its timer while a read may be ending on another thread.
        : stream_(asio::make_strand(io)), backend_(std::move(backend)), request_(std::move(request)), timeout_(timeout),
          done_(std::move(done)) {
        request_.version(11);
        request_.set(http::field::host, backend_.address().to_string() + ":" + std::to_string(backend_.port()));
        request_.set(http::field::connection, "close");
        // Sets Content-Length from the body, so the body has to be complete by now.
        request_.prepare_payload();
    }

    void start() {
        // Set once and not renewed between steps, so they share one budget: of 3000 ms, a connect
        // that takes 1000 leaves 2000 to write and read.
        stream_.expires_after(timeout_);
        stream_.async_connect(backend_, [self = shared_from_this()](beast::error_code error) {
            if (error) return self->finish(error);
            http::async_write(self->stream_, self->request_, [self](beast::error_code write_error, std::size_t) {
                if (write_error) return self->finish(write_error);
                http::async_read(self->stream_, self->buffer_, self->answer_,
                                 [self](beast::error_code read_error, std::size_t) { self->finish(read_error); });
            });
        });
    }

private:
    void finish(const beast::error_code& error) {
        beast::error_code ignored;
        // The error is dropped because the socket may never have connected, and the caller is owed
        // the exchange's own error. After a failure the answer passed on may be empty or partial.
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        done_(error, std::move(answer_));
    }

    beast::tcp_stream stream_;
    tcp::endpoint backend_;
    BackendRequest request_;
    std::chrono::milliseconds timeout_;
    Done done_;
    beast::flat_buffer buffer_;
    BackendAnswer answer_;
};

} // namespace

void exchange_with_backend(asio::io_context& io, const tcp::endpoint& backend, BackendRequest request,
                           std::chrono::milliseconds timeout,
                           std::function<void(const boost::system::error_code&, BackendAnswer)> done) {
    std::make_shared<Exchange>(io, backend, std::move(request), timeout, std::move(done))->start();
}

} // namespace wickspin::relay
