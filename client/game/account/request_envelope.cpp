/*
 * Sends a form or query to the backend and reads values out of the JSON that comes back. The
 * request routine fills the caller's answer only when the reply can be read, and reports
 * separately how it ended. The readers then walk a path of keys and give an empty text or 0 for
 * whatever is absent or of another kind, so callers need no checks of their own.
 */
#include "client/game/account/request_envelope.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <regex>

#include "client/game/platform/debug.h"
#include "client/game/platform/services.h"

namespace wickspin::game {

// The pointer leads into this answer's own JSON and is good only as long as the answer lives. An
// empty path gives the root.
const nlohmann::json* BackendAnswer::Find(std::initializer_list<const char*> path) const {
    const nlohmann::json* node = &json_;
    for (const char* key : path) {
        if (!node->is_object()) return nullptr;
        const auto it = node->find(key);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return node;
}

std::string BackendAnswer::Text(std::initializer_list<const char*> path) const {
    const auto* node = Find(path);
    if (!node) return {};
    if (node->is_string()) return node->get<std::string>();
    if (node->is_boolean()) return node->get<bool>() ? "true" : "false";
    if (node->is_number_integer()) return std::to_string(node->get<long long>());
    if (node->is_number()) return node->dump();
    return {};
}

namespace {
// The integer part of `value`; 0 when 64 bits cannot hold it (a NaN, an infinity, a number too large).
std::int64_t IntegerPart(double value) {
    const double whole = std::trunc(value);
    // 2^63 is exactly a double; every double below it, and from -2^63 on, fits.
    constexpr double limit = 9223372036854775808.0;
    // A NaN fails both comparisons and so gives 0 too.
    return whole >= -limit && whole < limit ? static_cast<std::int64_t>(whole) : 0;
}

// A whole number written in decimal, read exactly (a double would round a wallet beyond 2^53).
std::optional<std::int64_t> Decimal(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "1300.5" stops at the dot and is left to the caller's
    // reading as a double.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}
} // namespace

std::int64_t BackendAnswer::Int(std::initializer_list<const char*> path) const {
    const auto* node = Find(path);
    if (!node) return 0;
    if (node->is_number_integer()) {
        // The parser keeps numbers without a minus sign as unsigned, so 9223372036854775808
        // arrives intact and must be turned into 0 here, not wrapped to a negative wallet.
        if (node->is_number_unsigned()) {
            const auto value = node->get<std::uint64_t>();
            return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? static_cast<std::int64_t>(value)
                       : 0;
        }
        return node->get<std::int64_t>();
    }
    if (node->is_number()) return IntegerPart(node->get<double>());
    if (node->is_string()) {
        const std::string text = node->get<std::string>();
        if (const auto exact = Decimal(text)) return *exact;
        try {
            std::size_t used = 0;
            const double value = std::stod(text, &used);
            // "12 coins" parses as 12 but uses only 2 of its 8 characters, so it counts as 0. Text
            // that is no number, or is beyond a double, throws instead.
            return used == text.size() ? IntegerPart(value) : 0;
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

// The key and colon are captured and put back, so {"session_token":"abc"} is logged as
// {"session_token":"(hidden)"}.
std::string LoggableBody(const std::string& body) {
    static const std::regex token(R"re(("(session|device)_token"\s*:\s*)"[^"]*")re");
    return std::regex_replace(body, token, "$1\"(hidden)\"");
}

// The routine suspends while the request runs, so `answer` and `ended` must outlive it; the url
// and form are its own copies.
engine::Routine SendBackendRequest(std::string url, WebForm form, std::optional<BackendAnswer>& answer, bool is_get,
                                   bool test_status_code, long also_read_code, RequestEnd* ended) {
    answer.reset();
    RequestEnd unused = RequestEnd::NetworkError;
    RequestEnd& end = ended ? *ended : unused;
    end = RequestEnd::NetworkError;
    WebClient* web = CurrentServices().web;
    if (!web) {
        Debug::LogError("Network Issue");
        co_return;
    }
    auto request = is_get ? web->Get(url) : web->Post(url, form);
    co_await request->Wait();
    const WebAnswer& reply = request->answer();
    if (reply.isNetworkError) {
        Debug::LogError("Network Issue");
        co_return;
    }
    Debug::LogError("JSON Data : " + LoggableBody(reply.text));
    // Set before parsing, so both early exits below report a reply that came but could not be
    // used.
    end = RequestEnd::Refused;
    auto json = nlohmann::json::parse(reply.text, nullptr, false);
    if (json.is_discarded()) {
        Debug::LogError("the answer from " + url + " is not JSON");
        co_return;
    }
    const bool readable =
        reply.responseCode == 200 || reply.responseCode == 201 || (also_read_code != 0 && reply.responseCode == also_read_code);
    // Without the status test, a JSON body is handed over whatever its code, which goes along in
    // the answer.
    if (test_status_code && !readable) co_return;
    answer.emplace(std::move(json), reply.responseCode);
    end = RequestEnd::Answered;
}

} // namespace wickspin::game
