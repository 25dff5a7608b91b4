// The [cluster] table: what a node of a relay cluster reads at start, and what stops it.
#include <cstdlib>

#include <gtest/gtest.h>

#include "server/common/cluster_config.h"

namespace wickspin::server {
namespace {

// Differs from the default variable name, so a secret read from here also shows that
// ticket_secret_env is followed.
constexpr const char* kSecretVariable = "WICKSPIN_CLUSTER_CONFIG_TEST_SECRET";

// Gives each test a valid secret in the environment, so that a table fails only for the fault the
// test puts in it. The environment belongs to the whole process, which is why the variable is
// removed again afterwards.
class ClusterConfigTest : public ::testing::Test {
protected:
    // The value has 43 characters, above the minimum of 32; the final 1 overwrites a value that is
    // already set.
    void SetUp() override { ::setenv(kSecretVariable, "a-secret-long-enough-for-a-cluster-of-nodes", 1); }
    void TearDown() override { ::unsetenv(kSecretVariable); }
    // Puts the table header and the secret's variable in front, so callers write only the
    // remaining keys, each ending in a line break.
    static std::optional<ClusterConfig> read(const std::string& table) {
        return cluster_config_of(
            toml::parse("[cluster]\nticket_secret_env = \"" + std::string(kSecretVariable) + "\"\n" + table));
    }
};

TEST_F(ClusterConfigTest, no_table_is_a_lone_relay_and_a_table_is_read_over_the_defaults) {
    // A file with other tables but no [cluster] is valid and yields nullopt, not an exception.
    EXPECT_FALSE(cluster_config_of(toml::parse("[relay]\napp_id = \"wickspin\"\n")).has_value());
    const auto config = read("redis_url = \"redis://10.0.0.5:6380\"\npublic_url = \"ws://relay1.example:7350/relay\"\n"
                             "presence_ttl_ms = 2500\n");
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->redis.host, "10.0.0.5");
    EXPECT_EQ(config->redis.port, 6380);
    EXPECT_EQ(config->public_url, "ws://relay1.example:7350/relay");
    EXPECT_EQ(config->presence_ttl, std::chrono::milliseconds(2500));
    // The input does not set key_prefix, so this is the default from the struct.
    EXPECT_EQ(config->key_prefix, "wickspin:");
    EXPECT_EQ(config->ticket_secret, "a-secret-long-enough-for-a-cluster-of-nodes");
}

TEST(RedisUrl, tcp_and_unix_addresses_are_read_and_anything_else_refused) {
    struct Case {
        const char* url;
        bool read;
        const char* host;
        int port;
        const char* socket;
    };
    const std::vector<Case> cases{
        {"redis://127.0.0.1:6379", true, "127.0.0.1", 6379, ""},
        {"redis://cache.internal", true, "cache.internal", 6379, ""},
        {"redis://cache.internal:7000/0", true, "cache.internal", 7000, ""},
        {"unix:///run/redis/redis.sock", true, "", 6379, "/run/redis/redis.sock"},
        {"redis://wickspin:pa%2Fss%40w@cache.internal:7000", true, "cache.internal", 7000, ""},
        {"redis://:only-a-password@cache.internal", true, "cache.internal", 6379, ""},
        {"redis://user:bad%zzescape@cache.internal", false, "", 0, ""},
        {"redis://user:pw@", false, "", 0, ""},
        {"unix://relative.sock", false, "", 0, ""},
        {"redis://:6379", false, "", 0, ""},
        {"redis://host:0", false, "", 0, ""},
        {"redis://host:99999", false, "", 0, ""},
        {"redis://host:port", false, "", 0, ""},
        {"http://host:6379", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        const auto address = parse_redis_url(c.url);
        ASSERT_EQ(address.has_value(), c.read) << c.url;
        if (!address) continue;
        EXPECT_EQ(address->host, c.host) << c.url;
        EXPECT_EQ(address->port, c.port) << c.url;
        EXPECT_EQ(address->socket_path, c.socket) << c.url;
    }
}

// The password of the nodes' Redis user, from the URL or from the variable a setting names, never
// shows in what is logged of the URL.
TEST_F(ClusterConfigTest, redis_credentials_come_from_the_url_or_a_named_variable_and_are_not_shown) {
    const auto from_url = read("redis_url = \"redis://wickspin:s3cr%2Ft@10.0.0.5:6380\"\n");
    ASSERT_TRUE(from_url.has_value());
    EXPECT_EQ(from_url->redis.user, "wickspin");
    EXPECT_EQ(from_url->redis.password, "s3cr/t");
    EXPECT_EQ(from_url->redis_url, "redis://wickspin@10.0.0.5:6380");
    EXPECT_TRUE(from_url->public_url.empty()) << "no public_url: the relay names the node by its listen address";

    ::setenv("WICKSPIN_CLUSTER_CONFIG_TEST_REDIS", "from-the-environment", 1);
    const auto from_environment = read("redis_url = \"unix:///run/redis.sock\"\nredis_user = \"wickspin\"\n"
                                       "redis_password_env = \"WICKSPIN_CLUSTER_CONFIG_TEST_REDIS\"\n");
    ::unsetenv("WICKSPIN_CLUSTER_CONFIG_TEST_REDIS");
    ASSERT_TRUE(from_environment.has_value());
    EXPECT_EQ(from_environment->redis.user, "wickspin");
    EXPECT_EQ(from_environment->redis.password, "from-the-environment");
    EXPECT_EQ(from_environment->redis_url, "unix:///run/redis.sock");
}

TEST_F(ClusterConfigTest, a_bad_table_stops_the_node_with_the_key_named) {
    const std::string good_redis = "redis_url = \"unix:///run/redis.sock\"\n";
    const std::string good_url = "public_url = \"ws://127.0.0.1:7350/relay\"\n";
    struct Case {
        std::string table;
        const char* named;
    };
    const std::vector<Case> cases{
        {good_url, "redis_url"},
        {"redis_url = \"memcached://x\"\n" + good_url, "redis_url"},
        {good_redis + "redis_password_env = \"WICKSPIN_CLUSTER_CONFIG_TEST_UNSET\"\n" + good_url, "redis_password_env"},
        {"redis_url = \"redis://u:pw@10.0.0.5\"\nredis_password_env = \"" + std::string(kSecretVariable) + "\"\n" + good_url,
         "redis_password_env"},
        {good_redis + "public_url = \"http://127.0.0.1:7350/\"\n", "public_url"},
        {good_redis + good_url + "presence_ttl_ms = 0\n", "presence_ttl_ms"},
        {good_redis + good_url + "ticket_ttl_ms = -5\n", "ticket_ttl_ms"},
        {good_redis + good_url + "key_prefix = \"\"\n", "key_prefix"},
    };
    for (const auto& c : cases) {
        try {
            read(c.table);
            ADD_FAILURE() << "accepted: " << c.table;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
    }
}

TEST_F(ClusterConfigTest, without_its_secret_in_the_environment_a_node_does_not_start) {
    const std::string table = "redis_url = \"unix:///run/redis.sock\"\npublic_url = \"ws://127.0.0.1:7350/relay\"\n";
    // The cast gives both list elements the type const char*, which the braced list needs for its
    // type to be deduced. Null stands for an unset variable, and "short" for one below the minimum
    // length.
    for (const char* secret : {static_cast<const char*>(nullptr), "short"}) {
        if (secret) {
            ::setenv(kSecretVariable, secret, 1);
        } else {
            ::unsetenv(kSecretVariable);
        }
        try {
            read(table);
            ADD_FAILURE() << "started without a sound secret";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(kSecretVariable), std::string::npos) << message;
            if (secret) {
                // Checked only when there is a value to leak; the variable's name must appear in
                // the message, its content must not.
                EXPECT_EQ(message.find(secret), std::string::npos) << "the secret is never shown";
            }
        }
    }
}

} // namespace
} // namespace wickspin::server
