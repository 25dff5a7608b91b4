#include "client/game/account/request_envelope.h"

#include <cmath>
#include <limits>
#include <regex>

#include "client/game/account/server_notice.h"
#include "client/game/platform/debug.h"
#include "client/game/platform/services.h"

namespace wickspin::game {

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
// The integer part of `value`; 0 when int cannot hold it (a NaN, an infinity, a number too large).
int IntegerPart(double value) {
    const double whole = std::trunc(value);
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    return whole >= low && whole <= high ? static_cast<int>(whole) : 0;
}
} // namespace

int BackendAnswer::Int(std::initializer_list<const char*> path) const {
    const auto* node = Find(path);
    if (!node) return 0;
    if (node->is_number()) return IntegerPart(node->get<double>());
    if (node->is_string()) {
        try {
            std::size_t used = 0;
            const std::string text = node->get<std::string>();
            const double value = std::stod(text, &used);
            return used == text.size() ? IntegerPart(value) : 0;
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

std::string LoggableBody(const std::string& body) {
    static const std::regex token(R"re(("session_token"\s*:\s*)"[^"]*")re");
    return std::regex_replace(body, token, "$1\"(hidden)\"");
}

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
        ServerNotice::Show(0);
        co_return;
    }
    Debug::LogError("JSON Data : " + LoggableBody(reply.text));
    // A proxy's 502 with no node behind it, a node's 503 while its database is away: not the
    // player's doing. The answer is read on as before (a caller that tests no status code reads
    // its body too).
    if (reply.responseCode >= 500) {
        ServerNotice::Show(reply.retryAfterSeconds);
    } else {
        ServerNotice::Hide();
    }
    end = RequestEnd::Refused;
    auto json = nlohmann::json::parse(reply.text, nullptr, false);
    if (json.is_discarded()) {
        Debug::LogError("the answer from " + url + " is not JSON");
        co_return;
    }
    const bool readable =
        reply.responseCode == 200 || reply.responseCode == 201 || (also_read_code != 0 && reply.responseCode == also_read_code);
    if (test_status_code && !readable) co_return;
    answer.emplace(std::move(json), reply.responseCode);
    end = RequestEnd::Answered;
}

} // namespace wickspin::game
