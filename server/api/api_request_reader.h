#pragma once

#include <optional>

#include <boost/asio/ip/address.hpp>
#include <boost/beast/http.hpp>

#include "server/api/api_message.h"
#include "server/api/trusted_proxies.h"

namespace wickspin::api {

// What the backend takes from an HTTP request the parser has read: the method, the path and its
// query, the body's type, the bearer token and the body; and the caller's address, which is the
// socket's `peer` unless that is a trusted proxy naming the caller in X-Forwarded-For.
ApiRequest read_api_request(boost::beast::http::request<boost::beast::http::string_body>&& message,
                            const std::optional<boost::asio::ip::address>& peer, const TrustedProxies& proxies);

} // namespace wickspin::api
