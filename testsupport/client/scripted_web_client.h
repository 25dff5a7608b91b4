#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/game/platform/web_client.h"

namespace wickspin::game {

// A backend inside the process, for tests: keeps every request it is sent, in order, and answers
// each at once from `answer` (by default 200 with an empty JSON object).
class ScriptedWebClient final : public WebClient {
public:
    struct Sent {
        std::string url;
        WebForm form;
        bool is_get = false;
    };
    std::vector<Sent> sent;
    std::function<WebAnswer(const Sent&)> answer = [](const Sent&) { return WebAnswer{false, 200, "{}"}; };

    std::shared_ptr<WebRequest> Post(const std::string& url, const WebForm& form) override { return Answer({url, form, false}); }
    std::shared_ptr<WebRequest> Get(const std::string& url) override { return Answer({url, {}, true}); }
    void SetSessionToken(std::string /*token*/) override {}

    // The requests sent to the script `file` (the URL's last part), in order.
    [[nodiscard]] std::vector<Sent> To(const std::string& file) const {
        std::vector<Sent> matching;
        for (const auto& request : sent) {
            if (request.url.size() >= file.size() &&
                request.url.compare(request.url.size() - file.size(), file.size(), file) == 0)
                matching.push_back(request);
        }
        return matching;
    }

private:
    std::shared_ptr<WebRequest> Answer(Sent request) {
        sent.push_back(request);
        auto pending = std::make_shared<WebRequest>();
        pending->Complete(answer(sent.back()));
        return pending;
    }
};

} // namespace wickspin::game
