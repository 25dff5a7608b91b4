#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wickspin::net {

// The parts of a ws://HOST:PORT/PATH address (port 80 and path "/" when left out).
struct RelayUrl {
    std::string host;
    std::string port;
    std::string path;
};

std::optional<RelayUrl> parse_relay_url(std::string_view text);

} // namespace wickspin::net
