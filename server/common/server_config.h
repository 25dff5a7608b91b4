#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <toml++/toml.h>

namespace wickspin::server {

// Settings every role shares, read from the config file and overridden by the command line.
// Each role reads its own table ([relay], [api]) from `file`.
struct ServerConfig {
    std::string relay_listen = "127.0.0.1:7350";
    std::string api_listen = "127.0.0.1:8080";
    std::filesystem::path data_dir = "data";
    unsigned threads = 0; // 0: one per core
    std::string log_level = "info";
    // From the command line: one base URL for the social network's Graph API (the stand-in), and
    // the application id; empty: the [api] table's settings.
    std::string social_provider;
    std::string social_app_id;
    toml::table file;
};

// Reads `path` when given (a missing or malformed file is an error), else the defaults.
// Throws std::runtime_error with a message an operator can act on.
ServerConfig load_server_config(const std::optional<std::filesystem::path>& path);

} // namespace wickspin::server
