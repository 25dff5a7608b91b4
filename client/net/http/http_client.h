#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wickspin::net {

// The outcome of one request, as the game reads it.
struct HttpResult {
    bool network_error = false;   // no HTTP answer: refused, unreachable, reset, TLS or certificate failure
    std::string error_message;    // libcurl's description when network_error, else empty
    long status_code = 0;         // the HTTP status; 0 when network_error
    std::string body;             // the whole body as text (also for 4xx and 5xx answers)
    long retry_after_seconds = 0; // the answer's Retry-After (seconds, or a date made seconds); 0: none
};

// Form fields in the order they are sent; names and values are URL-encoded on the wire.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// Runs on the thread that calls HttpClient::poll(), never on the transfer thread.
using HttpCompletion = std::function<void(const HttpResult&)>;

// HTTP for the game on libcurl's multi interface.
//
//   HttpClient http;                                   // starts the transfer thread
//   http.post_form(url, {{"email", e}, {"password", p}}, [](const HttpResult& r) { ... });
//   http.get(url, on_list, session_token);             // optional "Authorization: Bearer <token>"
//   every frame:  http.poll();                         // runs the completions that arrived
//
// - post_form sends application/x-www-form-urlencoded name=value pairs in the given order;
//   get sends no body. No header of the caller's own is added except the optional bearer token.
// - Transfers run on one background thread; their completions are queued and run, in the order
//   they finished, by poll(), which never blocks. Nothing is retried. A server that takes more than
//   connect_timeout_seconds to take the connection, or request_timeout_seconds to answer it all, gets
//   a network error: a request never waits without end.
// - https uses libcurl's own certificate chain and host name checks: a bad certificate is a network
//   error. Redirects are not followed (a 3xx is a result like any other).
// - All member functions are to be called from one thread (the game's main thread).
// - The destructor aborts transfers still running and drops completions not yet polled; it
//   returns without waiting for any server.
class HttpClient {
public:
    static constexpr long connect_timeout_seconds = 10;
    static constexpr long request_timeout_seconds = 30;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void post_form(std::string url, FormFields form, HttpCompletion done, std::optional<std::string> bearer_token = std::nullopt);
    void get(std::string url, HttpCompletion done, std::optional<std::string> bearer_token = std::nullopt);

    // Runs every completion queued since the last call; answers how many ran.
    std::size_t poll();
    // Requests started and not yet delivered by poll().
    std::size_t pending() const { return pending_; }

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
    std::size_t pending_ = 0;
};

// The body post_form sends for `form`: name=value pairs joined by '&', each part %-encoded.
std::string encode_form(const FormFields& form);

} // namespace wickspin::net
