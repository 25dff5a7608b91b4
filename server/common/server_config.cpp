#include "server/common/server_config.h"

#include <stdexcept>

namespace wickspin::server {

ServerConfig load_server_config(const std::optional<std::filesystem::path>& path) {
    ServerConfig config;
    if (!path) {
        return config;
    }
    try {
        config.file = toml::parse_file(path->string());
    } catch (const toml::parse_error& error) {
        throw std::runtime_error("cannot read config " + path->string() + ": " + std::string(error.description()));
    }
    const auto& server = config.file["server"];
    config.relay_listen = server["relay_listen"].value_or(config.relay_listen);
    config.api_listen = server["api_listen"].value_or(config.api_listen);
    config.data_dir = server["data"].value_or(config.data_dir.string());
    config.threads = static_cast<unsigned>(server["threads"].value_or(0));
    config.log_level = server["log_level"].value_or(config.log_level);
    return config;
}

} // namespace wickspin::server
