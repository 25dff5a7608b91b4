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
    if (value.size() <= scheme.size() || !beast::iequals(value.substr(0, scheme.size()), scheme)) return std::nullopt;
    return std::string(value.substr(scheme.size()));
}

std::string client_address(const http::request<http::string_body>& request, const std::optional<boost::asio::ip::address>& peer,
                           const TrustedProxies& proxies) {
    if (!peer) return "unknown";
    std::string forwarded_for;
    for (const auto& header : boost::make_iterator_range(request.equal_range("X-Forwarded-For"))) {
        if (!forwarded_for.empty()) forwarded_for += ',';
        forwarded_for += std::string_view(header.value().data(), header.value().size());
    }
    return proxies.client_address(*peer, forwarded_for);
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
    const auto header = [&message](auto field) {
        const auto found = message.find(field);
        return found == message.end() ? std::string() : std::string(found->value());
    };
    request.cookie = header(http::field::cookie);
    request.origin = header(http::field::origin);
    request.host = header(http::field::host);
    request.fetch_site = header("Sec-Fetch-Site");
    request.client_address = client_address(message, peer, proxies);
    request.body = std::move(message.body());
    return request;
}

} // namespace wickspin::api
