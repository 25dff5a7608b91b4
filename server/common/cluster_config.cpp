#include "server/common/cluster_config.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "server/common/config_error.h"
#include "server/common/config_number.h"

namespace wickspin::server {

namespace {

std::chrono::milliseconds positive_milliseconds(const toml::table& table, std::string_view key,
                                                std::chrono::milliseconds fallback) {
    const auto* node = table.get(key);
    if (node == nullptr) return fallback;
    const auto value = whole_number(node);
    if (!value || *value <= 0) refuse_setting("cluster", key, "a positive whole number of milliseconds");
    return std::chrono::milliseconds(*value);
}

std::string text_or(const toml::table& table, std::string_view key, const std::string& fallback) {
    const auto* node = table.get(key);
    if (node == nullptr) return fallback;
    const auto value = node->value<std::string>();
    if (!value || value->empty()) refuse_setting("cluster", key, "text, not empty");
    return *value;
}

// `text` with its %XX escapes decoded; nullopt for a broken escape.
std::optional<std::string> percent_decoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            return std::nullopt;
        }
        decoded.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
        i += 2;
    }
    return decoded;
}

} // namespace

std::optional<RedisAddress> parse_redis_url(const std::string& url) {
    constexpr std::string_view unix_scheme = "unix://";
    constexpr std::string_view tcp_scheme = "redis://";
    RedisAddress address;
    if (url.starts_with(unix_scheme)) {
        address.socket_path = url.substr(unix_scheme.size());
        if (address.socket_path.empty() || address.socket_path.front() != '/') return std::nullopt;
        return address;
    }
    if (!url.starts_with(tcp_scheme)) return std::nullopt;
    auto rest = url.substr(tcp_scheme.size());
    if (const auto slash = rest.find('/'); slash != std::string::npos) rest.resize(slash);
    if (const auto at = rest.rfind('@'); at != std::string::npos) {
        const auto userinfo = std::string_view(rest).substr(0, at);
        const auto colon = userinfo.find(':');
        const auto user = percent_decoded(userinfo.substr(0, colon));
        const auto password = percent_decoded(colon == std::string_view::npos ? "" : userinfo.substr(colon + 1));
        if (!user || !password) return std::nullopt;
        address.user = *user;
        address.password = *password;
        rest.erase(0, at + 1);
    }
    const auto colon = rest.rfind(':');
    address.host = rest.substr(0, colon);
    if (colon != std::string::npos) {
        const auto port = rest.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        address.port = std::stoi(port);
        if (address.port < 1 || address.port > 65535) return std::nullopt;
    }
    if (address.host.empty()) return std::nullopt;
    return address;
}

std::optional<ClusterConfig> cluster_config_of(const toml::table& file) {
    const auto* table = file["cluster"].as_table();
    if (table == nullptr) {
        if (file.contains("cluster")) refuse_setting("cluster", "", "a table");
        return std::nullopt;
    }
    ClusterConfig config;
    config.redis_url = text_or(*table, "redis_url", "");
    if (config.redis_url.empty()) refuse_setting("cluster", "redis_url", "redis://HOST:PORT or unix:///PATH (it is missing)");
    const auto redis = parse_redis_url(config.redis_url);
    if (!redis) refuse_setting("cluster", "redis_url", "redis://HOST:PORT or unix:///PATH");
    config.redis = *redis;
    if (!redis->password.empty()) {
        // Shown in the log without its password.
        const auto at = config.redis_url.rfind('@');
        config.redis_url = "redis://" + (redis->user.empty() ? "" : redis->user + "@") + config.redis_url.substr(at + 1);
    }
    config.redis_password_env = text_or(*table, "redis_password_env", "");
    if (!config.redis_password_env.empty()) {
        if (!config.redis.password.empty()) {
            refuse_setting("cluster", "redis_password_env", "no password in redis_url as well: give the password once");
        }
        const char* password = std::getenv(config.redis_password_env.c_str());
        if (password == nullptr || *password == '\0') {
            refuse_setting("cluster", "redis_password_env",
                           "the name of a variable that holds the password (" + config.redis_password_env + " holds none)");
        }
        config.redis.password = password;
    }
    config.redis.user = text_or(*table, "redis_user", config.redis.user);
    config.public_url = text_or(*table, "public_url", "");
    if (!config.public_url.empty() && !config.public_url.starts_with("ws://") && !config.public_url.starts_with("wss://")) {
        refuse_setting("cluster", "public_url", "the ws://HOST:PORT/PATH clients reach this node at");
    }
    config.presence_ttl = positive_milliseconds(*table, "presence_ttl_ms", config.presence_ttl);
    config.ticket_ttl = positive_milliseconds(*table, "ticket_ttl_ms", config.ticket_ttl);
    config.key_prefix = text_or(*table, "key_prefix", config.key_prefix);
    config.ticket_secret_env = text_or(*table, "ticket_secret_env", config.ticket_secret_env);
    const char* secret = std::getenv(config.ticket_secret_env.c_str());
    if (secret == nullptr || std::string_view(secret).size() < min_ticket_secret) {
        throw std::runtime_error("[cluster] needs the ticket secret in the environment variable " + config.ticket_secret_env +
                                 " (at least " + std::to_string(min_ticket_secret) + " characters, the same on every node)");
    }
    config.ticket_secret = secret;
    return config;
}

} // namespace wickspin::server
