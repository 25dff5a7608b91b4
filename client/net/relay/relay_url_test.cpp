/*
 * Checks the relay address parser against a table of addresses, both accepted and refused. Each
 * accepted address is also written out as text and parsed once more, which tests the parser and
 * the writer against each other.
 */
#include <gtest/gtest.h>

#include "client/net/relay/relay_url.h"

namespace wickspin::net {
namespace {

// An `expected` of nullopt means that the address must be refused.
struct UrlCase {
    const char* text;
    std::optional<RelayUrl> expected;
};

class RelayUrlParsing : public ::testing::TestWithParam<UrlCase> {};

TEST_P(RelayUrlParsing, splits_host_port_and_path_or_refuses) {
    const auto parsed = parse_relay_url(GetParam().text);
    // Fatal on a mismatch, since the lines below dereference both optionals. The address is
    // printed to tell which case failed.
    ASSERT_EQ(parsed.has_value(), GetParam().expected.has_value()) << GetParam().text;
    // A case refused as expected ends here, having nothing to write out.
    if (!parsed) return;
    EXPECT_EQ(parsed->host, GetParam().expected->host);
    EXPECT_EQ(parsed->port, GetParam().expected->port);
    EXPECT_EQ(parsed->path, GetParam().expected->path);
    EXPECT_EQ(parsed->secure, GetParam().expected->secure);
    // Written out again, the address reads back the same.
    const auto again = parse_relay_url(relay_url_text(*parsed));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->host, parsed->host);
    EXPECT_EQ(again->port, parsed->port);
    EXPECT_EQ(again->path, parsed->path);
}

INSTANTIATE_TEST_SUITE_P(Cases, RelayUrlParsing,
                         ::testing::Values(UrlCase{"ws://127.0.0.1:7350/relay", RelayUrl{"127.0.0.1", "7350", "/relay"}},
                                           UrlCase{"ws://relay.example:80", RelayUrl{"relay.example", "80", "/"}},
                                           UrlCase{"ws://relay.example/a/b", RelayUrl{"relay.example", "80", "/a/b"}},
                                           UrlCase{"ws://[::1]:9000/r", RelayUrl{"::1", "9000", "/r"}},
                                           UrlCase{"wss://relay.example/relay", RelayUrl{"relay.example", "443", "/relay", true}},
                                           UrlCase{"wss://relay.example:8443", RelayUrl{"relay.example", "8443", "/", true}},
                                           UrlCase{"http://127.0.0.1:7350/relay", std::nullopt},
                                           UrlCase{"ws://:7350/relay", std::nullopt},
                                           UrlCase{"ws://host:port/relay", std::nullopt},
                                           UrlCase{"ws://host:123456/relay", std::nullopt}, UrlCase{"", std::nullopt}));

} // namespace
} // namespace wickspin::net
