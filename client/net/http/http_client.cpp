/*
 * Runs HTTP transfers on one background thread and hands the results back to the calling thread.
 * post_form and get queue a request and wake the loop, which starts it as a libcurl easy handle,
 * drives all handles together and queues the finished ones for poll to deliver. The mutex guards
 * just the two queues; the multi handle and the running map belong to the transfer thread until it
 * is joined, apart from the wakeup call, which libcurl allows from other threads.
 */
#include "client/net/http/http_client.h"

#include <atomic>
#include <cassert>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include <curl/curl.h>

namespace wickspin::net {

namespace {

// libcurl's global start must come before its other calls and is shared by all clients. If it
// throws, the flag stays unset and the next client tries again.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl cannot start");
    });
}

// A body may come in several pieces, so each is appended. Returning another count would make
// libcurl abort the transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct PendingRequest {
    std::string url;
    std::optional<std::string> post_body; // nullopt: GET
    std::optional<std::string> bearer_token;
    HttpCompletion done;
};

// One transfer's state; lives on the transfer thread from start to finish.
struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    // libcurl holds pointers to the post body, the error buffer and `body`, so a Transfer must
    // keep its address; the map therefore stores it by unique_ptr.
    PendingRequest request;
    std::string body;
    char error[CURL_ERROR_SIZE] = {};

    // A handle added to the multi handle must be removed from it before this runs.
    ~Transfer() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
    }
};

struct Completed {
    HttpCompletion done;
    HttpResult result;
};

} // namespace

std::string encode_form(const FormFields& form) {
    std::string body;
    for (const auto& [name, value] : form) {
        // After one pair the body holds at least '=', so only the first field skips the '&'.
        // Fields a = "x y" and b = "1&2" give a=x%20y&b=1%262.
        if (!body.empty()) body.push_back('&');
        char* encoded_name = curl_easy_escape(nullptr, name.data(), static_cast<int>(name.size()));
        char* encoded_value = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
        body += encoded_name ? encoded_name : "";
        body.push_back('=');
        body += encoded_value ? encoded_value : "";
        curl_free(encoded_name);
        curl_free(encoded_value);
    }
    return body;
}

struct HttpClient::Worker {
    CURLM* multi = nullptr;
    std::mutex mutex;
    std::deque<PendingRequest> incoming;
    std::deque<Completed> completed;
    std::atomic<bool> stopping{false};
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> running;
    std::thread thread;

    Worker() {
        init_curl_once();
        multi = curl_multi_init();
        if (!multi) throw std::runtime_error("libcurl cannot start a multi handle");
        thread = std::thread([this] { loop(); });
    }

    // The order matters: the flag ends the loop, the wakeup cuts its wait short, and only after
    // the join may this thread touch `running`. Handles leave the multi handle before either is
    // cleaned up. Requests still queued are dropped without running their completions.
    ~Worker() {
        stopping = true;
        curl_multi_wakeup(multi);
        thread.join();
        for (auto& [easy, transfer] : running) curl_multi_remove_handle(multi, easy);
        running.clear();
        curl_multi_cleanup(multi);
    }

    // Queued before the wakeup, so the woken loop finds it. A wakeup sent while the loop is busy
    // ends its next wait at once.
    void submit(PendingRequest request) {
        {
            std::lock_guard lock(mutex);
            incoming.push_back(std::move(request));
        }
        curl_multi_wakeup(multi);
    }

    // Failures here also queue a completion, so poll still counts the request off.
    void start(PendingRequest request) {
        auto transfer = std::make_unique<Transfer>();
        transfer->request = std::move(request);
        CURL* easy = curl_easy_init();
        if (!easy) {
            finish_without_transfer(std::move(transfer->request.done), "libcurl cannot start a transfer");
            return;
        }
        transfer->easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, transfer->request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &append_body);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->body);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, HttpClient::connect_timeout_seconds);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, HttpClient::request_timeout_seconds);
        if (transfer->request.post_body) {
            // POSTFIELDS makes the request a POST and keeps only the pointer, so the string must
            // stay in the transfer; the size is given so libcurl need not measure it.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(transfer->request.post_body->size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->request.post_body->c_str());
        }
        if (transfer->request.bearer_token) {
            const std::string header = "Authorization: Bearer " + *transfer->request.bearer_token;
            transfer->headers = curl_slist_append(nullptr, header.c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
        }
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            finish_without_transfer(std::move(transfer->request.done), "libcurl cannot queue the transfer");
            return;
        }
        running.emplace(easy, std::move(transfer));
    }

    // Takes the lock itself, so the caller must not hold it.
    void finish_without_transfer(HttpCompletion done, std::string message) {
        std::lock_guard lock(mutex);
        completed.push_back({std::move(done), HttpResult{true, std::move(message), 0, {}}});
    }

    void collect() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            // Read before the handle is removed, which makes the message invalid.
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            auto found = running.find(easy);
            assert(found != running.end() && "a finished transfer must be one we started");
            auto transfer = std::move(found->second);
            running.erase(found);
            curl_multi_remove_handle(multi, easy);
            HttpResult result;
            if (code != CURLE_OK) {
                result.network_error = true;
                result.error_message = transfer->error[0] ? transfer->error : curl_easy_strerror(code);
            } else {
                // Any HTTP status counts as an answer: a 404 arrives here with network_error
                // false.
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status_code);
                curl_off_t retry_after = 0;
                if (curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &retry_after) == CURLE_OK && retry_after > 0) {
                    result.retry_after_seconds = static_cast<long>(retry_after);
                }
                result.body = std::move(transfer->body);
            }
            std::lock_guard lock(mutex);
            completed.push_back({std::move(transfer->request.done), std::move(result)});
        }
    }

    // Swapping the queue out keeps the lock short, so submit does not wait while transfers are
    // started. The wait ends on socket activity, a wakeup or after one second.
    void loop() {
        while (!stopping) {
            std::deque<PendingRequest> fresh;
            {
                std::lock_guard lock(mutex);
                fresh.swap(incoming);
            }
            for (auto& request : fresh) start(std::move(request));
            int still_running = 0;
            curl_multi_perform(multi, &still_running);
            collect();
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
};

HttpClient::HttpClient() : worker_(std::make_unique<Worker>()) {}

HttpClient::~HttpClient() = default;

void HttpClient::post_form(std::string url, FormFields form, HttpCompletion done, std::optional<std::string> bearer_token) {
    ++pending_;
    worker_->submit({std::move(url), encode_form(form), std::move(bearer_token), std::move(done)});
}

void HttpClient::get(std::string url, HttpCompletion done, std::optional<std::string> bearer_token) {
    ++pending_;
    worker_->submit({std::move(url), std::nullopt, std::move(bearer_token), std::move(done)});
}

std::size_t HttpClient::poll() {
    std::deque<Completed> ready;
    {
        std::lock_guard lock(worker_->mutex);
        ready.swap(worker_->completed);
    }
    // The lock is released by now, so a completion may itself call post_form or get. Each request
    // is counted off first, so its completion sees pending() without it.
    for (auto& item : ready) {
        --pending_;
        if (item.done) item.done(item.result);
    }
    return ready.size();
}

} // namespace wickspin::net
