#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include <spdlog/common.h>
#include <toml++/toml.h>

namespace wickspin::server {

// How log lines are written: key=value text, or one JSON object a line.
enum class LogFormat { text, json };

// Settings every role shares, read from the config file and overridden by the command line.
// Each role reads its own table ([relay], [api]) from `file`.
struct ServerConfig {
    std::string relay_listen = "127.0.0.1:7350";
    std::string api_listen = "127.0.0.1:8080";
    std::filesystem::path data_dir = "data";
    unsigned threads = 0; // 0: one per core this process may run on; at most max_threads
    spdlog::level::level_enum log_level = spdlog::level::info;
    LogFormat log_format = LogFormat::text;
    std::filesystem::path log_file; // empty: the standard streams (or the journal under systemd)
    // Descriptors kept back from the roles' connection budgets for everything else the process
    // opens (event queues, the database, calls to the backend, refusals being answered).
    std::size_t descriptor_reserve = 1024;
    // The shared secret the relay presents to the api's internal endpoints (the match stake):
    // WICKSPIN_SERVICE_KEY, else [api] service_key. When both roles run in one process and neither
    // is set, the server fills in a random key at start, for both. Empty: none. Never logged.
    std::string service_key;
    // From the command line: one base URL for the social network's Graph API (the stand-in), and
    // the application id; empty: the [api] table's settings.
    std::string social_provider;
    std::string social_app_id;
    // From the command line: a relay node's public URL, over its [cluster] table's (which the
    // relay role reads, so that other roles and admin commands need no cluster secrets); empty: none.
    std::string public_url;
    // From the command line: the browser build's folder for /play/; empty: [api] web_root.
    std::filesystem::path web_root;
    toml::table file;
};

inline constexpr unsigned max_threads = 1024;

// The service key the environment or `file` configures (see ServerConfig::service_key); empty when
// none is. Throws std::runtime_error for a key that is not text or shorter than min_service_key.
constexpr std::size_t min_service_key = 16;
std::string configured_service_key(const toml::table& file);

// Reads `path` when given, else the defaults. A missing file, a folder, a syntax error, an unknown
// table or key, a value of the wrong kind or out of range stop it with std::runtime_error
// "FILE:LINE:COLUMN: ..." (config_shape.h, config_error.h).
ServerConfig load_server_config(const std::optional<std::filesystem::path>& path);
// The [server] table of a config file's parsed table (no check of the other tables), which the
// result keeps as `file`. Throws SettingError (config_error.h) for a bad value.
ServerConfig server_config_from(toml::table file);

} // namespace wickspin::server
