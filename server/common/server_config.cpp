/*
 * Builds the settings the roles share from an optional TOML file. Loading parses the text, checks
 * its shape, then reads the [server] table over the defaults in ServerConfig. The parsed table
 * travels along in the result, so each role can read its own table later. The service key is the
 * exception: it comes from the environment or the [api] table.
 */
#include "server/common/server_config.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "server/common/config_error.h"
#include "server/common/config_number.h"
#include "server/common/config_shape.h"
#include "server/common/listen_address.h"
#include "server/common/log_level.h"

namespace wickspin::server {

std::string configured_service_key(const toml::table& file) {
    std::string key;
    // A variable that is set but empty counts as unset, so the file's key still applies.
    if (const char* from_environment = std::getenv("WICKSPIN_SERVICE_KEY"); from_environment && *from_environment) {
        key = from_environment;
        if (std::string_view(from_environment).size() < min_service_key) {
            throw std::runtime_error("WICKSPIN_SERVICE_KEY must have at least " + std::to_string(min_service_key) +
                                     " characters");
        }
        return from_environment;
    }
    const auto node = file["api"]["service_key"];
    if (!node) return key;
    const auto text = node.value<std::string>();
    // An empty text is accepted and means no key; otherwise 15 characters are refused and 16 pass.
    if (!text || (!text->empty() && text->size() < min_service_key)) {
        refuse_setting("api", "service_key", "text of at least " + std::to_string(min_service_key) + " characters");
    }
    return *text;
}

ServerConfig load_server_config(const std::optional<std::filesystem::path>& path) {
    // Even without a file the environment's service key is still read.
    if (!path) return server_config_from({});
    const auto name = path->string();
    std::error_code error;
    // Opening a folder for reading can succeed on Linux, so the stream check below would not
    // reliably catch it.
    if (std::filesystem::is_directory(*path, error)) {
        throw std::runtime_error("cannot read config " + name + ": it is a folder; --config names the file (server.toml)");
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read config " + name + ": " + std::strerror(errno));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    toml::table file;
    try {
        file = toml::parse(text, name);
    } catch (const toml::parse_error& parse_error) {
        const auto& at = parse_error.source().begin;
        throw std::runtime_error(name + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
                                 std::string(parse_error.description()));
    }
    check_config_shape(file);
    // The lambda passes a copy, so `file` stays whole for read_located while the result owns its
    // own table.
    return read_located(file, [&file] { return server_config_from(file); });
}

ServerConfig server_config_from(toml::table file) {
    ServerConfig config;
    // The move comes first because `server` and the lambdas below look into config.file; `file`
    // must not be read after this.
    config.file = std::move(file);
    const auto& server = config.file["server"];
    const auto text = [&server](const char* key, std::string fallback) {
        const auto node = server[key];
        if (!node) return fallback;
        const auto value = node.value<std::string>();
        if (!value) refuse_setting("server", key, "text");
        return *value;
    };
    const auto address = [&text](const char* key, std::string fallback) {
        auto value = text(key, std::move(fallback));
        // Parsed only to check it: the setting keeps the text as written, and a bad one is refused
        // here under its key instead of when a role starts listening.
        try {
            (void)parse_listen_address(value);
        } catch (const std::invalid_argument&) {
            refuse_setting("server", key, "HOST:PORT, an IP address and a port (0.0.0.0:7350, [::1]:8080)");
        }
        return value;
    };
    config.relay_listen = address("relay_listen", config.relay_listen);
    config.api_listen = address("api_listen", config.api_listen);
    config.data_dir = text("data", config.data_dir.string());
    if (config.data_dir.empty()) refuse_setting("server", "data", "the data folder's path (text, not empty)");
    if (const auto* threads = server["threads"].node()) {
        const auto value = whole_number(threads);
        // The range is checked on the wide value before the cast, so 5000000000 is refused rather
        // than wrapped into a small thread count.
        if (!value || *value < 0 || *value > max_threads) {
            refuse_setting("server", "threads", "a whole number from 0 to " + std::to_string(max_threads));
        }
        config.threads = static_cast<unsigned>(*value);
    }
    if (server["log_level"]) {
        // The fallback is never used here, since the key is known to be present; text() still
        // refuses a value that isn't text.
        const auto level = parse_log_level(text("log_level", ""));
        if (!level) refuse_setting("server", "log_level", "trace, debug, info, warning, error, critical or off");
        config.log_level = *level;
    }
    if (server["log_format"]) {
        const auto format = text("log_format", "");
        if (format != "text" && format != "json") refuse_setting("server", "log_format", "\"text\" or \"json\"");
        config.log_format = format == "json" ? LogFormat::json : LogFormat::text;
    }
    config.log_file = text("log_file", "");
    if (const auto* reserve = server["descriptor_reserve"].node()) {
        const auto value = whole_number(reserve);
        if (!value || *value < 0) refuse_setting("server", "descriptor_reserve", "a whole number of descriptors, 0 or more");
        config.descriptor_reserve = static_cast<std::size_t>(*value);
    }
    config.service_key = configured_service_key(config.file);
    return config;
}

} // namespace wickspin::server
