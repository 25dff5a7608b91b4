#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/game/platform/web_client.h"

namespace wickspin::app {

// HTTP requests through the page's fetch. Answers arrive between frames and wait until Pump(), so
// the game receives them during its frame as from the native HTTP client. Cross-origin requests are
// the browser's to allow: a server that does not answer CORS for this page's origin is a network
// error here. One at a time: the page's answers reach the one made last.
class BrowserHttp {
public:
    using Done = std::function<void(const game::WebAnswer&)>;
    BrowserHttp();
    ~BrowserHttp();
    BrowserHttp(const BrowserHttp&) = delete;
    BrowserHttp& operator=(const BrowserHttp&) = delete;

    void Get(const std::string& url, const std::string& bearer, Done done);
    void PostForm(const std::string& url, const std::string& body, const std::string& bearer, Done done);
    // Hands the answers that arrived to their callers.
    void Pump();
    [[nodiscard]] bool Waiting() const { return !pending_.empty() || !arrived_.empty(); }

    // The page's side: the answer of request `id`.
    void Answered(int id, game::WebAnswer answer);

private:
    void Send(const char* method, const std::string& url, const char* content_type, const std::string& body,
              const std::string& bearer, Done done);
    int next_id_ = 1;
    std::map<int, Done> pending_;
    std::vector<std::pair<Done, game::WebAnswer>> arrived_;
};

} // namespace wickspin::app
