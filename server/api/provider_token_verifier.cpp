/*
 * Asks the provider over HTTP what it knows about an access token and compares the answer with the
 * player's claim. verify() first consults the circuit, then lets inspect() make the call, reports
 * the outcome to the circuit, and only then judges the token itself. A provider that cannot answer
 * counts against the circuit; a bad token does not.
 */
#include "server/api/provider_token_verifier.h"

#include <chrono>
#include <memory>
#include <regex>
#include <stdexcept>

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

namespace wickspin::api {

namespace {
// libcurl may deliver the body in several pieces, so each is appended. Returning any other number
// than the bytes received would make libcurl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// The escaped text is allocated by libcurl and must be released with curl_free, which the
// unique_ptr does. A failed escape gives an empty string.
std::string escaped(CURL* curl, const std::string& text) {
    std::unique_ptr<char, decltype(&curl_free)> out(curl_easy_escape(curl, text.data(), static_cast<int>(text.size())),
                                                    &curl_free);
    return out ? std::string(out.get()) : std::string();
}

// Time for the circuit alone: the steady clock does not jump when the system's clock is set. Token
// expiry uses now_s_ instead, which is calendar time.
std::int64_t monotonic_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Ids are compared as text whether the JSON holds 123 or "123". Any other type gives an empty
// string.
std::string text_of(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    return {};
}
} // namespace

bool is_loopback_url(const std::string& url) {
    // After the host only a port, a path or the end may follow, so a longer host name that merely
    // begins with localhost does not match.
    static const std::regex loopback(R"re(^https?://(127\.[0-9]+\.[0-9]+\.[0-9]+|localhost|\[::1\])(:[0-9]+)?(/.*)?$)re",
                                     std::regex::icase);
    return std::regex_match(url, loopback);
}

ProviderTokenVerifier::ProviderTokenVerifier(ProviderSettings settings, std::function<std::int64_t()> now_s)
    : settings_(std::move(settings)), now_s_(std::move(now_s)), circuit_(settings_.failures_to_open, settings_.open_ms) {
    while (!settings_.graph_url.empty() && settings_.graph_url.back() == '/') settings_.graph_url.pop_back();
    // rfind with position 0 tests the prefix alone. It is case-sensitive, so a scheme in capitals
    // is refused.
    const bool https = settings_.graph_url.rfind("https://", 0) == 0;
    const bool loopback_http = settings_.graph_url.rfind("http://", 0) == 0 && is_loopback_url(settings_.graph_url);
    if (!https && !loopback_http) {
        throw std::invalid_argument("[api] social_graph_url must be https:// (http:// only on the loopback interface): " +
                                    settings_.graph_url);
    }
    if (!now_s_) {
        now_s_ = [] {
            return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        };
    }
}

std::optional<nlohmann::json> ProviderTokenVerifier::inspect(const std::string& access_token) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) throw std::runtime_error("libcurl cannot start");
    // The URL carries the application's secret: it is never written to a log.
    const std::string url = settings_.graph_url + "/debug_token?input_token=" + escaped(curl.get(), access_token) +
                            "&access_token=" + escaped(curl.get(), settings_.app_id + "|" + settings_.app_secret);
    std::string body;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed, so the secret in the query is not carried to another place; its
    // 3xx status then counts as a refusal below.
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.timeout_ms));
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout_ms));
    // Keeps libcurl from using signals for its time-outs, which matters in a process with several
    // threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    // Only transport failures end here; an HTTP error status still gives CURLE_OK and is examined
    // below.
    if (const auto code = curl_easy_perform(curl.get()); code != CURLE_OK) {
        spdlog::warn("social_verify event=unreachable reason=\"{}\"", curl_easy_strerror(code));
        return std::nullopt;
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // With exceptions turned off, a malformed body gives a discarded value, which is no object and
    // so ends in the refusal below.
    const auto answer = nlohmann::json::parse(body, nullptr, false);
    auto data = answer.is_object() ? answer.value("data", nlohmann::json()) : nlohmann::json();
    if (status != 200 || !data.is_object()) {
        // The provider refused the application's own token, or answered something else.
        spdlog::warn("social_verify event=provider_refused status={}", status);
        return std::nullopt;
    }
    return data;
}

std::optional<VerifiedIdentity> ProviderTokenVerifier::verify(const std::string& social_id, const std::string& access_token) {
    if (!circuit_.allow(monotonic_ms())) {
        spdlog::warn("social_verify event=circuit_open");
        return std::nullopt;
    }
    std::optional<nlohmann::json> inspected;
    try {
        inspected = inspect(access_token);
    } catch (...) {
        circuit_.failed(monotonic_ms()); // the trial the circuit let out is over either way
        throw;
    }
    if (!inspected) {
        circuit_.failed(monotonic_ms());
        return std::nullopt;
    }
    // The provider answered, so the circuit is told of success before the token is judged.
    // Otherwise players with bad tokens could open it for everyone.
    circuit_.succeeded();
    const auto& data = *inspected;
    const auto refuse = [](const char* reason) {
        spdlog::info("social_verify event=refused reason={}", reason);
        return std::nullopt;
    };
    if (data.value("is_valid", false) != true) return refuse("invalid");
    if (text_of(data.value("app_id", nlohmann::json())) != settings_.app_id) return refuse("other_application");
    // A valid token of another player must not pass: the id claimed has to be the one the provider
    // names.
    if (text_of(data.value("user_id", nlohmann::json())) != social_id) return refuse("other_user");
    // A missing expiry is read as 0, and 0 means no expiry. A token is refused from its very
    // second on: with expires_at 1000 it passes at 999 and not at 1000.
    const auto expires_at = data.value("expires_at", nlohmann::json(0));
    if (expires_at.is_number() && expires_at.get<std::int64_t>() != 0 && expires_at.get<std::int64_t>() <= now_s_()) {
        return refuse("expired");
    }
    return VerifiedIdentity{social_id, ""};
}

} // namespace wickspin::api
