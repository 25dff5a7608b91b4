#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wickspin::net {

// The parts of a ws://HOST:PORT/PATH address (port 80 and path "/" when left out), or of a
// wss:// one (port 443), which only the browser's transport connects to.
struct RelayUrl {
    std::string host;
    std::string port;
    std::string path;
    bool secure = false;
};

std::optional<RelayUrl> parse_relay_url(std::string_view text);
// The address again as text, ws://HOST:PORT/PATH (or wss://).
std::string relay_url_text(const RelayUrl& url);

} // namespace wickspin::net
