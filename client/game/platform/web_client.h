#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/engine/routine.h"

namespace wickspin::game {

// The answer to one backend request, as the platform reports it.
struct WebAnswer {
    bool isNetworkError = false;
    long responseCode = 0;
    std::string text;
    long retryAfterSeconds = 0; // the answer's Retry-After; 0: none
};

// One request in flight: a timed routine awaits it with `co_await request->Wait()`.
class WebRequest {
public:
    [[nodiscard]] bool isDone() const { return done_; }
    [[nodiscard]] const WebAnswer& answer() const { return answer_; }
    [[nodiscard]] auto Wait() const {
        return engine::WaitUntil([this] { return done_; });
    }
    // The platform's side: the answer arrived (on the main thread).
    void Complete(WebAnswer answer) {
        answer_ = std::move(answer);
        done_ = true;
    }

private:
    bool done_ = false;
    WebAnswer answer_;
};

using WebForm = std::vector<std::pair<std::string, std::string>>;

// The game's seam to HTTP: form POST and GET, completions delivered on the main thread during the
// frame. The certificate and host checks are the platform's own; a failed one is a network error.
class WebClient {
public:
    virtual ~WebClient() = default;
    virtual std::shared_ptr<WebRequest> Post(const std::string& url, const WebForm& form) = 0;
    virtual std::shared_ptr<WebRequest> Get(const std::string& url) = 0;
    // The session token the backend gave at sign-in, sent with every later request; empty: none.
    virtual void SetSessionToken(std::string token) = 0;
};

} // namespace wickspin::game
