#include "server/api/trusted_proxies.h"

#include <stdexcept>

namespace wickspin::api {

namespace ip = boost::asio::ip;

namespace {
// An IPv6 form of an IPv4 address (::ffff:a.b.c.d, as a dual-stack socket reports it) is that address.
ip::address plain(const ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, address.to_v6());
    return address;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
} // namespace

TrustedProxies::TrustedProxies(const std::vector<std::string>& entries) {
    for (const auto& entry : entries) {
        boost::system::error_code error;
        const bool network = entry.find('/') != std::string::npos;
        if (entry.find(':') == std::string::npos) {
            const auto parsed =
                network ? ip::make_network_v4(entry, error) : ip::network_v4(ip::make_address_v4(entry, error), 32);
            if (!error) v4_.push_back(parsed.canonical());
        } else {
            const auto parsed =
                network ? ip::make_network_v6(entry, error) : ip::network_v6(ip::make_address_v6(entry, error), 128);
            if (!error) v6_.push_back(parsed.canonical());
        }
        if (error) throw std::invalid_argument("not an address or network: \"" + entry + "\"");
    }
}

bool TrustedProxies::trusts(const ip::address& address) const {
    const auto caller = plain(address);
    if (caller.is_v4()) {
        for (const auto& network : v4_) {
            if (ip::network_v4(caller.to_v4(), 32).is_subnet_of(network) || network.network() == caller.to_v4()) return true;
        }
        return false;
    }
    for (const auto& network : v6_) {
        if (ip::network_v6(caller.to_v6(), 128).is_subnet_of(network) || network.network() == caller.to_v6()) return true;
    }
    return false;
}

std::string TrustedProxies::client_address(const ip::address& peer, std::string_view forwarded_for) const {
    auto caller = plain(peer);
    // Each trusted hop vouches for the one before it; the first hop that is no proxy of ours is the
    // caller. What a caller wrote further left is its own claim and is never read.
    while (trusts(caller) && !forwarded_for.empty()) {
        const auto comma = forwarded_for.rfind(',');
        const auto hop = trimmed(comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1));
        forwarded_for = comma == std::string_view::npos ? std::string_view() : forwarded_for.substr(0, comma);
        boost::system::error_code error;
        const auto address = ip::make_address(std::string(hop), error);
        if (error) break; // a hop that is no address: the last proxy that vouched stands for the caller
        caller = plain(address);
    }
    return caller.to_string();
}

} // namespace wickspin::api
