/*
 * Runs HTTP requests through the page's fetch and holds each answer until the game asks for it.
 * Send files the callback under a fresh id and starts the fetch, the page reports back through
 * wickspin_fetch_answer, Answered moves the callback and its answer to the arrived list, and Pump
 * calls it. The exported function finds its object through the attached pointer, which the
 * constructor sets.
 */
#include "client/platform/web/browser_http.h"

#include <emscripten/emscripten.h>

#include "client/platform/web/page_platform.h"

namespace wickspin::app {

namespace {
BrowserHttp* attached = nullptr;
} // namespace

BrowserHttp::BrowserHttp() { attached = this; }

BrowserHttp::~BrowserHttp() {
    // A newer instance may have taken over the pointer, and destroying the older one must not
    // detach it.
    if (attached == this) attached = nullptr;
}

void BrowserHttp::Get(const std::string& url, const std::string& bearer, Done done) {
    Send("GET", url, "", "", bearer, std::move(done));
}

void BrowserHttp::PostForm(const std::string& url, const std::string& body, const std::string& bearer, Done done) {
    Send("POST", url, "application/x-www-form-urlencoded", body, bearer, std::move(done));
}

void BrowserHttp::Send(const char* method, const std::string& url, const char* content_type, const std::string& body,
                       const std::string& bearer, Done done) {
    const int id = next_id_++;
    // The callback is filed before the fetch starts, so an answer finds its entry however early it
    // comes.
    pending_.emplace(id, std::move(done));
    wickspin_fetch(id, method, url.c_str(), content_type, body.c_str(), bearer.c_str());
}

void BrowserHttp::Answered(int id, game::WebAnswer answer) {
    const auto it = pending_.find(id);
    // An unknown id, or a second answer to the same request, is dropped, so a callback runs at
    // most once.
    if (it == pending_.end()) return;
    arrived_.emplace_back(std::move(it->second), std::move(answer));
    pending_.erase(it);
}

void BrowserHttp::Pump() {
    // The list is emptied before the callbacks run, because a callback may start requests or lead
    // to new arrivals; those wait for a later Pump instead of changing the list being walked.
    auto due = std::move(arrived_);
    arrived_.clear();
    for (auto& [done, answer] : due) done(answer);
}

} // namespace wickspin::app

// What platform_bridge.js calls when a fetch ends; status 0 with network_error set when no answer came.
extern "C" EMSCRIPTEN_KEEPALIVE void wickspin_fetch_answer(int id, int network_error, int status, const char* body, int length) {
    if (!wickspin::app::attached) return;
    wickspin::app::attached->Answered(
        id,
        wickspin::game::WebAnswer{network_error != 0, status, body ? std::string(body, static_cast<std::size_t>(length)) : ""});
}
