/*
 * Turns operator-written HOST:PORT text into an endpoint and back again. Parsing splits at the
 * last colon, checks the port, then reads the host as a numeric address, and any failure quotes
 * the whole text. No name is looked up.
 */
#include "server/common/listen_address.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace wickspin::server {

boost::asio::ip::tcp::endpoint parse_listen_address(std::string_view text) {
    // The last colon is the separator because an IPv6 host holds colons itself: "[::1]:8080"
    // splits at index 5, and the host loses its brackets below to become "::1".
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) {
        throw std::invalid_argument("listen address must be HOST:PORT, got '" + std::string(text) + "'");
    }
    auto host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const auto port_text = text.substr(colon + 1);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // from_chars stops at the first non-digit, so "80x" parses as 80 and only the `end` test
    // refuses it; 70000 fits an unsigned and needs the range test.
    if (error != std::errc{} || end != port_text.data() + port_text.size() || port > 65535) {
        throw std::invalid_argument("bad port in listen address '" + std::string(text) + "'");
    }
    boost::system::error_code parse_error;
    const auto address = boost::asio::ip::make_address(host == "localhost" ? "127.0.0.1" : std::string(host), parse_error);
    if (parse_error) {
        throw std::invalid_argument("bad host in listen address '" + std::string(text) + "'");
    }
    return {address, static_cast<unsigned short>(port)};
}

boost::asio::ip::tcp::endpoint reachable(boost::asio::ip::tcp::endpoint endpoint) {
    namespace ip = boost::asio::ip;
    if (endpoint.address().is_unspecified()) {
        endpoint.address(endpoint.address().is_v6() ? ip::address(ip::address_v6::loopback())
                                                    : ip::address(ip::address_v4::loopback()));
    }
    return endpoint;
}

std::string address_text(const boost::asio::ip::tcp::endpoint& endpoint) {
    const auto host = endpoint.address().to_string();
    const auto port = std::to_string(endpoint.port());
    return endpoint.address().is_v6() ? "[" + host + "]:" + port : host + ":" + port;
}

} // namespace wickspin::server
