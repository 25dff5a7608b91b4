#include "server/common/server_config.h"

#include <cstdlib>
#include <stdexcept>

#include "server/common/config_number.h"

namespace wickspin::server {

std::string configured_service_key(const toml::table& file) {
    std::string key;
    if (const char* from_environment = std::getenv("WICKSPIN_SERVICE_KEY"); from_environment && *from_environment) {
        key = from_environment;
    } else if (const auto node = file["api"]["service_key"]) {
        const auto text = node.value<std::string>();
        if (!text) throw std::runtime_error("[api] service_key must be text");
        key = *text;
    }
    if (!key.empty() && key.size() < min_service_key) {
        throw std::runtime_error("the service key (WICKSPIN_SERVICE_KEY or [api] service_key) must have at least " +
                                 std::to_string(min_service_key) + " characters");
    }
    return key;
}

ServerConfig load_server_config(const std::optional<std::filesystem::path>& path) {
    if (!path) return server_config_from({});
    toml::table file;
    try {
        file = toml::parse_file(path->string());
    } catch (const toml::parse_error& error) {
        throw std::runtime_error("cannot read config " + path->string() + ": " + std::string(error.description()));
    }
    return server_config_from(std::move(file));
}

ServerConfig server_config_from(toml::table file) {
    ServerConfig config;
    config.file = std::move(file);
    const auto& server = config.file["server"];
    config.relay_listen = server["relay_listen"].value_or(config.relay_listen);
    config.api_listen = server["api_listen"].value_or(config.api_listen);
    config.data_dir = server["data"].value_or(config.data_dir.string());
    if (const auto* threads = server["threads"].node()) {
        const auto value = whole_number(threads);
        if (!value || *value < 0 || *value > max_threads) {
            throw std::runtime_error("[server] threads must be a whole number from 0 to " + std::to_string(max_threads));
        }
        config.threads = static_cast<unsigned>(*value);
    }
    config.log_level = server["log_level"].value_or(config.log_level);
    if (const auto reserve = server["descriptor_reserve"]) {
        const auto value = reserve.value<std::int64_t>();
        if (!value || *value < 0) throw std::runtime_error("[server] descriptor_reserve must be a whole number >= 0");
        config.descriptor_reserve = static_cast<std::size_t>(*value);
    }
    config.service_key = configured_service_key(config.file);
    return config;
}

} // namespace wickspin::server
