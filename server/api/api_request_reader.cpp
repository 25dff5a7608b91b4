#include "server/api/api_request_reader.h"

#include <boost/range/iterator_range.hpp>

namespace wickspin::api {

namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {

std::optional<std::string> bearer_token(const http::request<http::string_body>& request) {
    const auto found = request.find(http::field::authorization);
    if (found == request.end()) return std::nullopt;
    const std::string_view value(found->value().data(), found->value().size());
    constexpr std::string_view scheme = "Bearer ";
    // The scheme matches in any letter case and something must follow it: "bearer abc" gives
    // "abc", while "Bearer " alone gives no token.
    if (value.size() <= scheme.size() || !beast::iequals(value.substr(0, scheme.size()), scheme)) return std::nullopt;
    return std::string(value.substr(scheme.size()));
}

std::string client_address(const http::request<http::string_body>& request, const std::optional<boost::asio::ip::address>& peer,
                           const TrustedProxies& proxies) {
    if (!peer) return "unknown";
    std::string forwarded_for;
    // Repeated headers are joined in order into one list, so "a" and "b" become "a,b" and no entry
    // is dropped.
    for (const auto& header : boost::make_iterator_range(request.equal_range("X-Forwarded-For"))) {
        if (!forwarded_for.empty()) forwarded_for += ',';
        forwarded_for += std::string_view(header.value().data(), header.value().size());
    }
    return proxies.client_address(*peer, forwarded_for);
}

// Whether an Accept-Encoding list takes gzip (and does not refuse it with q=0).
bool accepts_gzip(std::string_view list) {
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto end = std::min(list.find(',', start), list.size());
        auto entry = list.substr(start, end - start);
        while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
        const auto semicolon = entry.find(';');
        auto name = entry.substr(0, semicolon);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (beast::iequals(name, "gzip")) {
            const auto parameters = semicolon == std::string_view::npos ? std::string_view() : entry.substr(semicolon + 1);
            const bool refused =
                parameters.find("q=0") != std::string_view::npos && parameters.find("q=0.") == std::string_view::npos;
            return !refused;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

ApiRequest read_api_request(http::request<http::string_body>&& message, const std::optional<boost::asio::ip::address>& peer,
                            const TrustedProxies& proxies) {
    ApiRequest request;
    request.method = std::string(message.method_string());
    const std::string_view target(message.target().data(), message.target().size());
    const auto question = target.find('?');
    request.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
    if (const auto type = message.find(http::field::content_type); type != message.end()) {
        request.content_type = std::string(type->value());
    }
    request.bearer_token = bearer_token(message);
    if (const auto origin = message.find(http::field::origin); origin != message.end())
        request.origin = std::string(origin->value());
    if (const auto encodings = message.find(http::field::accept_encoding); encodings != message.end()) {
        request.accepts_gzip = accepts_gzip(std::string_view(encodings->value().data(), encodings->value().size()));
    }
    if (const auto tag = message.find(http::field::if_none_match); tag != message.end())
        request.if_none_match = std::string(tag->value());
    const auto header = [&message](auto field) {
        const auto found = message.find(field);
        return found == message.end() ? std::string() : std::string(found->value());
    };
    request.cookie = header(http::field::cookie);
    request.host = header(http::field::host);
    request.fetch_site = header("Sec-Fetch-Site");
    request.client_address = client_address(message, peer, proxies);
    request.body = std::move(message.body());
    return request;
}

} // namespace wickspin::api
