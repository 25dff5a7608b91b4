// How a relay node of a cluster is named in the directory: by the URL it is given, or by its port.
#include <gtest/gtest.h>

#include "server/relay/cluster/node_identity.h"

namespace wickspin::relay::cluster {
namespace {

TEST(NodePublicUrl, is_the_configured_url_with_the_listen_port_put_in_or_the_listen_address_itself) {
    struct Case {
        const char* configured;
        const char* listen;
        const char* url; // empty: refused
    };
    const std::vector<Case> cases{
        {"", "127.0.0.1:7351", "ws://127.0.0.1:7351/relay"},
        {"", "10.0.0.7:7350", "ws://10.0.0.7:7350/relay"},
        {"wss://play.example/relay/{port}", "127.0.0.1:7352", "wss://play.example/relay/7352"},
        {"ws://relay1.example:7350/relay", "0.0.0.0:0", "ws://relay1.example:7350/relay"},
        {"", "0.0.0.0:7350", ""}, // players cannot reach a wildcard address
        {"", "127.0.0.1:0", ""},  // the port changes at every start
        {"wss://play.example/relay/{port}", "127.0.0.1:0", ""},
    };
    for (const auto& c : cases) {
        if (*c.url != '\0') {
            EXPECT_EQ(node_public_url(c.configured, c.listen), c.url) << c.configured << " on " << c.listen;
        } else {
            EXPECT_THROW(node_public_url(c.configured, c.listen), std::runtime_error) << c.configured << " on " << c.listen;
        }
    }
}

} // namespace
} // namespace wickspin::relay::cluster
