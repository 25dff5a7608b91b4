/*
 * Asks relay nodes for their rooms and posts operator calls to them, one blocking libcurl request
 * at a time. Both paths work on a copy of the url list taken under the mutex, so a slow node does
 * not hold up add() or urls(). A node is known by its place in that list, which stays valid
 * because urls are only appended. A node's failure comes back as text.
 */
#include "server/console/relay_nodes.h"

#include <memory>

#include <curl/curl.h>

namespace wickspin::console {

namespace {

constexpr long timeout_ms = 3000;

// libcurl may call this several times for one body, and takes a return value other than the bytes
// given as a failed write.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Either error is set and status stays 0, or error is empty and status is the HTTP code.
struct Answer {
    long status = 0;
    std::string body;
    std::string error;
};

// One call to a relay node; `body` empty: a GET. The key is sent as the bearer and never logged.
Answer exchange(const std::string& url, const std::string& key, const std::string* body) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return {0, {}, "libcurl cannot start"};
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
    const auto authorization = "Authorization: Bearer " + key;
    // release() gives up the old head first; otherwise reset() would free the list that the append
    // has just returned.
    headers.reset(curl_slist_append(headers.release(), authorization.c_str()));
    if (body) headers.reset(curl_slist_append(headers.release(), "Content-Type: application/json"));
    Answer answer;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
    if (body) {
        // libcurl keeps this pointer without copying, so the body must outlive the perform call.
        // Setting it also makes the request a POST.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body->c_str());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    }
    if (const auto code = curl_easy_perform(curl.get()); code != CURLE_OK) {
        answer.error = curl_easy_strerror(code);
        return answer;
    }
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

std::string refusal_of(const Answer& answer) {
    if (!answer.error.empty()) return answer.error;
    // With exceptions off, a body that is no JSON parses to a discarded value, which is no object:
    // a 502 with an HTML page gives "the relay answered 502".
    const auto parsed = nlohmann::json::parse(answer.body, nullptr, false);
    if (parsed.is_object() && parsed.contains("message") && parsed["message"].is_string()) return parsed["message"];
    return "the relay answered " + std::to_string(answer.status);
}

} // namespace

RelayNodes::RelayNodes(std::vector<std::string> urls, std::string service_key)
    : urls_(std::move(urls)), service_key_(std::move(service_key)) {
    // Paths are appended with their own leading '/', so a trailing one here would double it.
    for (auto& url : urls_) {
        while (!url.empty() && url.back() == '/') url.pop_back();
    }
}

void RelayNodes::add(std::string url) {
    std::lock_guard lock(mutex_);
    urls_.push_back(std::move(url));
}

std::vector<std::string> RelayNodes::urls() const {
    std::lock_guard lock(mutex_);
    return urls_;
}

std::vector<RelayNodeRooms> RelayNodes::rooms() const {
    std::vector<RelayNodeRooms> nodes;
    for (const auto& url : urls()) {
        const auto answer = exchange(url + "/operator/rooms", service_key_, nullptr);
        RelayNodeRooms node{url, std::nullopt, {}};
        auto parsed = nlohmann::json::parse(answer.body, nullptr, false);
        if (answer.error.empty() && answer.status == 200 && parsed.is_object()) {
            node.rooms = std::move(parsed);
        } else {
            // A 200 whose body is no JSON object ends here too, as "the relay answered 200".
            node.error = refusal_of(answer);
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

std::optional<std::string> RelayNodes::call(std::size_t node, const std::string& path, const nlohmann::json& body) const {
    const auto all = urls();
    if (node >= all.size()) return "no such relay node";
    // By default dump() throws on invalid UTF-8; with replace, such bytes become U+FFFD and the
    // call still goes out.
    const auto text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const auto answer = exchange(all[node] + path, service_key_, &text);
    if (answer.error.empty() && answer.status == 200) return std::nullopt;
    return refusal_of(answer);
}

} // namespace wickspin::console
