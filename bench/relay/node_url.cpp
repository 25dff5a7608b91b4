#include "bench/relay/node_url.h"

#include <charconv>

namespace wickspin::bench {

std::optional<boost::asio::ip::tcp::endpoint> parse_node_url(std::string_view url) {
    constexpr std::string_view scheme = "ws://";
    if (url.substr(0, scheme.size()) != scheme) return std::nullopt;
    url.remove_prefix(scheme.size());
    const auto authority = url.substr(0, url.find('/'));
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    unsigned port = 0;
    const auto digits = authority.substr(colon + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc{} || end != digits.data() + digits.size() || port == 0 || port > 65535) return std::nullopt;
    boost::system::error_code bad_address;
    const auto address = boost::asio::ip::make_address_v4(std::string(authority.substr(0, colon)), bad_address);
    if (bad_address) return std::nullopt;
    return boost::asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port));
}

} // namespace wickspin::bench
