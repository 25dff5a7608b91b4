#pragma once

#include <string_view>

#include <boost/asio/ip/tcp.hpp>

namespace wickspin::server {

// Parses "HOST:PORT" ("[::1]:PORT" for IPv6); port 0 asks the system for a free one.
// Throws std::invalid_argument naming the bad text.
boost::asio::ip::tcp::endpoint parse_listen_address(std::string_view text);

} // namespace wickspin::server
