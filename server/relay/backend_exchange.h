#pragma once

#include <chrono>
#include <functional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace wickspin::relay {

using BackendRequest = boost::beast::http::request<boost::beast::http::string_body>;
using BackendAnswer = boost::beast::http::response<boost::beast::http::string_body>;

// One request to the game backend on a connection of its own, bounded by `timeout` from connect to
// the last byte of the answer. `done` is called once, on an I/O thread, with the error (if any) and
// the answer. The request's Host and Connection headers are set here.
void exchange_with_backend(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& backend, BackendRequest request,
                           std::chrono::milliseconds timeout,
                           std::function<void(const boost::system::error_code&, BackendAnswer)> done);

} // namespace wickspin::relay
