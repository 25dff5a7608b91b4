#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <toml++/toml.h>

namespace wickspin::server {

// Where the cluster's Redis listens: a TCP host and port, or a Unix socket.
struct RedisAddress {
    std::string host; // empty for a Unix socket
    int port = 6379;
    std::string socket_path;
};

// The [cluster] table: relay nodes that share their room directory and presence through Redis.
// Absent: one process, no Redis.
struct ClusterConfig {
    RedisAddress redis;
    std::string redis_url;  // as configured, for the log
    std::string public_url; // ws://HOST:PORT/PATH clients reach this node at; also its name in the directory
    std::chrono::milliseconds presence_ttl{5000};
    std::chrono::milliseconds ticket_ttl{10000};
    std::string key_prefix = "wickspin:";
    std::string ticket_secret_env = "WICKSPIN_CLUSTER_SECRET";
    std::string ticket_secret; // read from that variable; never logged
};

inline constexpr std::size_t min_ticket_secret = 32;

// `redis://HOST[:PORT]` or `unix:///PATH`; nullopt for anything else.
std::optional<RedisAddress> parse_redis_url(const std::string& url);

// The [cluster] table of `file`, nullopt when there is none. Throws std::runtime_error naming the
// key for a bad value, and when the ticket secret's variable is unset or shorter than
// min_ticket_secret.
std::optional<ClusterConfig> cluster_config_of(const toml::table& file);

} // namespace wickspin::server
