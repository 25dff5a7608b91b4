#pragma once

#include <filesystem>

#include <boost/asio/ip/tcp.hpp>

namespace wickspin::server {

// Writes HOST:PORT of `endpoint` and a line break to `file`, aside first and then renamed, so a
// reader (a test, a script waiting for port 0's real port) never sees half a line.
void write_ready_file(const std::filesystem::path& file, const boost::asio::ip::tcp::endpoint& endpoint);

} // namespace wickspin::server
