#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>

namespace wickspin::api {

// The proxies the operator put in front of the api (nginx, a load balancer). Only a request whose
// socket peer is one of them may say, in X-Forwarded-For, whom it came from: anyone else could
// write any address there and so slip every per-address limit.
class TrustedProxies {
public:
    TrustedProxies() = default;
    // Each entry an address ("10.0.0.5", "::1") or a network ("10.0.0.0/8", "fd00::/8"); throws
    // std::invalid_argument for anything else.
    explicit TrustedProxies(const std::vector<std::string>& entries);

    bool trusts(const boost::asio::ip::address& address) const;
    // The caller of a request from `peer` that carries `forwarded_for` (the X-Forwarded-For values
    // joined by commas, in header order): the peer itself unless it is trusted; else the nearest
    // address before it that is no trusted proxy, walking the list from its right end.
    std::string client_address(const boost::asio::ip::address& peer, std::string_view forwarded_for) const;

private:
    std::vector<boost::asio::ip::network_v4> v4_;
    std::vector<boost::asio::ip::network_v6> v6_;
};

} // namespace wickspin::api
