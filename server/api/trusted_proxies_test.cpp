// Whom a request came from, when proxies of ours stand in between.
#include <gtest/gtest.h>

#include "server/api/trusted_proxies.h"

namespace wickspin::api {
namespace {

TEST(TrustedProxies, the_caller_is_the_first_hop_from_the_right_that_is_no_proxy_of_ours) {
    const TrustedProxies proxies({"10.0.0.0/8", "192.0.2.1", "fd00::/8"});
    struct Case {
        const char* peer;
        const char* forwarded_for;
        const char* caller;
    };
    const std::vector<Case> cases{
        {"203.0.113.9", "198.51.100.1", "203.0.113.9"}, // not a proxy: its header is not read
        {"192.0.2.1", "", "192.0.2.1"},                 // a proxy that forwards nothing
        {"192.0.2.1", "198.51.100.1", "198.51.100.1"},
        {"192.0.2.1", "198.51.100.7, 198.51.100.1", "198.51.100.1"}, // the left one is the caller's claim
        {"192.0.2.1", "198.51.100.1, 10.2.3.4", "198.51.100.1"},     // through two proxies of ours
        {"192.0.2.1", "198.51.100.1 ,10.2.3.4,10.9.9.9", "198.51.100.1"},
        {"192.0.2.1", "10.2.3.4", "10.2.3.4"},                // only proxies: the farthest one
        {"192.0.2.1", "garbage, 10.2.3.4", "10.2.3.4"},       // no address: the last that vouched
        {"::ffff:192.0.2.1", "198.51.100.1", "198.51.100.1"}, // a dual-stack socket's IPv4 peer
        {"fd00::5", "2001:db8::1", "2001:db8::1"},
        {"2001:db8::9", "198.51.100.1", "2001:db8::9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proxies.client_address(boost::asio::ip::make_address(c.peer), c.forwarded_for), c.caller)
            << c.peer << " forwarding \"" << c.forwarded_for << "\"";
    }
    EXPECT_EQ(TrustedProxies().client_address(boost::asio::ip::make_address("192.0.2.1"), "198.51.100.1"), "192.0.2.1")
        << "with no proxies configured the header is never read";
}

TEST(TrustedProxies, refuses_what_is_no_address_or_network) {
    for (const char* entry : {"", "nginx", "10.0.0.0/33", "10.0.0.1/8x", "fd00::/129", "1.2.3"}) {
        EXPECT_THROW(TrustedProxies({entry}), std::invalid_argument) << entry;
    }
}

} // namespace
} // namespace wickspin::api
