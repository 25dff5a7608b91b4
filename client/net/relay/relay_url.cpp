#include "client/net/relay/relay_url.h"

#include <algorithm>
#include <cctype>

namespace wickspin::net {

std::optional<RelayUrl> parse_relay_url(std::string_view text) {
    RelayUrl url;
    if (text.starts_with("wss://")) {
        url.secure = true;
        text.remove_prefix(6);
    } else if (text.starts_with("ws://")) {
        text.remove_prefix(5);
    } else {
        return std::nullopt;
    }
    const auto slash = text.find('/');
    const auto authority = text.substr(0, slash);
    url.path = slash == std::string_view::npos ? "/" : std::string(text.substr(slash));
    // Searched from the right, as an IPv6 host has colons of its own: "[::1]:9000" splits into
    // "[::1]" and "9000", while "[::1]" alone takes the default port.
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos || authority.back() == ']') {
        url.host = std::string(authority);
        url.port = url.secure ? "443" : "80";
    } else {
        url.host = std::string(authority.substr(0, colon));
        url.port = std::string(authority.substr(colon + 1));
    }
    if (url.host.size() > 2 && url.host.front() == '[' && url.host.back() == ']')
        url.host = url.host.substr(1, url.host.size() - 2);
    const bool port_is_number = !url.port.empty() && url.port.size() <= 5 &&
                                std::all_of(url.port.begin(), url.port.end(), [](unsigned char c) { return std::isdigit(c); });
    if (url.host.empty() || !port_is_number) return std::nullopt;
    return url;
}

std::string relay_url_text(const RelayUrl& url) {
    // Only an IPv6 host contains a colon.
    const bool bracketed = url.host.find(':') != std::string::npos;
    return (url.secure ? "wss://" : "ws://") + (bracketed ? "[" + url.host + "]" : url.host) + ":" + url.port + url.path;
}

} // namespace wickspin::net
