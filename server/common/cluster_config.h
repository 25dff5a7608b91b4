#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <toml++/toml.h>

namespace wickspin::server {

// Where the cluster's Redis listens (a TCP host and port, or a Unix socket) and who the node is
// there when Redis asks (its ACL): the user and the password, said with AUTH on every connection.
struct RedisAddress {
    std::string host; // empty for a Unix socket
    int port = 6379;
    std::string socket_path;
    std::string user;     // empty: Redis's default user
    std::string password; // empty: no AUTH; never logged
};

// The [cluster] table: relay nodes that share their room directory and presence through Redis.
// Absent: one process, no Redis.
struct ClusterConfig {
    RedisAddress redis;
    std::string redis_url; // as configured less its password, for the log
    // The variable holding the password of the Redis user, read at start; empty: none (or the URL's).
    std::string redis_password_env;
    // ws://HOST:PORT/PATH clients reach this node at; also its name in the directory. As configured
    // it may be empty or hold {port}: the relay makes it whole from its listen address at start.
    std::string public_url;
    // What the node's presence holds, NAME@HOST:PORT (node_identity.h); set at start.
    std::string holder;
    std::chrono::milliseconds presence_ttl{5000};
    std::chrono::milliseconds ticket_ttl{10000};
    std::string key_prefix = "wickspin:";
    std::string ticket_secret_env = "WICKSPIN_CLUSTER_SECRET";
    std::string ticket_secret; // read from that variable; never logged
};

inline constexpr std::size_t min_ticket_secret = 32;

// `redis://[USER[:PASSWORD]@]HOST[:PORT][/DB]` (user and password percent-encoded) or
// `unix:///PATH`; nullopt for anything else.
std::optional<RedisAddress> parse_redis_url(const std::string& url);

// The [cluster] table of `file`, nullopt when there is none. Throws std::runtime_error naming the
// key for a bad value, when the ticket secret's variable is unset or shorter than
// min_ticket_secret, and when redis_password_env names a variable that is unset.
std::optional<ClusterConfig> cluster_config_of(const toml::table& file);

} // namespace wickspin::server
