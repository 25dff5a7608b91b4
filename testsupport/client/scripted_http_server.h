/*
 * Runs a small blocking HTTP server on a loopback port picked by the system, so a test can point a
 * client at real sockets and decide each reply. The constructor binds and starts the thread;
 * serve() then takes one connection at a time, records its request and asks the callback for the
 * answer. The callback therefore runs on the server's thread, and no other connection is served
 * until it returns.
 */
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace wickspin::testsupport {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

// One-request-per-connection server on a background thread; `answer` scripts each reply, and an
// empty status holds the connection open without answering. With `retry_after`, every 5xx answer
// carries it as its Retry-After header.
class ScriptedServer {
public:
    struct Seen {
        std::string method, target, content_type, authorization, body;
    };
    using Answer = std::function<std::pair<unsigned, std::string>(const Seen&)>;

    explicit ScriptedServer(Answer answer, std::string retry_after = {})
        : acceptor_(io_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)), answer_(std::move(answer)),
          retry_after_(std::move(retry_after)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedServer() {
        // Set before the poke: otherwise serve() would take the poke for a client and block
        // reading a request that never comes, and join() would not return.
        stopping_ = true;
        boost::system::error_code ignored;
        // A throw-away connection wakes the blocking accept.
        tcp::socket poke(io_);
        poke.connect(acceptor_.local_endpoint(), ignored);
        thread_.join();
    }
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + path;
    }
    // Returns a copy taken under the lock; before the first request has been read, its fields are
    // empty.
    Seen last() {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    void serve() {
        // Keeps unanswered sockets open until serve() returns; destroying one would close it, and
        // the client would see an end instead of silence.
        std::vector<tcp::socket> held;
        while (!stopping_) {
            tcp::socket socket(io_);
            boost::system::error_code error;
            acceptor_.accept(socket, error);
            if (error || stopping_) break;
            beast::flat_buffer buffer;
            http::request<http::string_body> request;
            http::read(socket, buffer, request, error);
            if (error) continue;
            Seen seen{std::string(request.method_string()), std::string(request.target()),
                      std::string(request[http::field::content_type]), std::string(request[http::field::authorization]),
                      request.body()};
            {
                // Recorded before the reply is made, so a client that has its answer finds its own
                // request in last().
                std::lock_guard lock(mutex_);
                last_ = seen;
            }
            const auto [status, body] = answer_(seen);
            if (status == 0) {
                held.push_back(std::move(socket));
                continue;
            }
            http::response<http::string_body> response(static_cast<http::status>(status), 11);
            response.body() = body;
            if (status >= 500 && !retry_after_.empty()) response.set(http::field::retry_after, retry_after_);
            response.keep_alive(false);
            // Derives Content-Length from the body, so it has to follow the body's assignment.
            response.prepare_payload();
            http::write(socket, response, error);
        }
    }

    boost::asio::io_context io_;
    tcp::acceptor acceptor_;
    Answer answer_;
    std::string retry_after_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    Seen last_;
    std::thread thread_;
};

} // namespace wickspin::testsupport
