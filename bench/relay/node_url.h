#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

namespace wickspin::bench {

// A relay node as the load reaches it: ws://ADDRESS:PORT/relay (an IPv4 address, no name lookup).
std::optional<boost::asio::ip::tcp::endpoint> parse_node_url(std::string_view url);

} // namespace wickspin::bench
