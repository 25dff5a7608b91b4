#pragma once

#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

namespace wickspin::server {

// Parses "HOST:PORT" ("[::1]:PORT" for IPv6); port 0 asks the system for a free one.
// Throws std::invalid_argument naming the bad text.
boost::asio::ip::tcp::endpoint parse_listen_address(std::string_view text);

// HOST:PORT of `endpoint` as an operator writes it ("[::1]:8080" for IPv6).
std::string address_text(const boost::asio::ip::tcp::endpoint& endpoint);

// Where a process on this machine reaches `endpoint`: a wildcard address is reached on the
// loopback address of its family.
boost::asio::ip::tcp::endpoint reachable(boost::asio::ip::tcp::endpoint endpoint);

} // namespace wickspin::server
