// The server's config file: the [server] table, the service key, the [api] and [relay] tables as
// each role reads them, and the listen and backend addresses they name. A file is either taken
// or refused with an error an operator can read (std::runtime_error, std::invalid_argument for
// an address); and a number it takes is the number the file says.
#include "server/common/server_config.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "server/api/api_settings.h"
#include "server/common/config_shape.h"
#include "server/common/listen_address.h"
#include "server/relay/relay_settings.h"

namespace {

using namespace wickspin;

// A setting that took the file's integer `key` of `table` holds that very number.
template <class T> void check_integer(const toml::node_view<const toml::node>& table, const char* key, T taken) {
    const auto* value = table[key].as_integer();
    if (value && static_cast<std::int64_t>(taken) != value->get()) __builtin_trap();
}

void read_everything(std::string_view text) {
    toml::table file;
    try {
        file = toml::parse(text);
    } catch (const toml::parse_error&) {
        return;
    }
    server::check_config_shape(file);
    const auto config = server::server_config_from(std::move(file));
    const toml::node_view<const toml::node> server_table = config.file["server"];
    check_integer(server_table, "threads", config.threads);
    (void)server::parse_listen_address(config.relay_listen);
    (void)server::parse_listen_address(config.api_listen);

    const auto api = api::read_api_settings(config);
    const toml::node_view<const toml::node> api_table = config.file["api"];
    check_integer(api_table, "signin_failures_per_account_address", api.signin_failures_per_account_address);
    check_integer(api_table, "signin_failures_per_address", api.signin_failures_per_address);
    check_integer(api_table, "signin_failures_per_account", api.signin_failures_per_account);
    check_integer(api_table, "resets_per_account", api.resets_per_account);
    check_integer(api_table, "daily_gift_utc_offset_minutes", api.daily_gift_utc_offset_minutes);
    check_integer(api_table, "argon2_memlimit_kib", api.argon2_memlimit_bytes / 1024);

    const auto* relay_table = config.file["relay"].as_table();
    const auto relay = relay::read_relay_settings(relay_table ? *relay_table : toml::table{});
    check_integer(config.file["relay"], "max_bad_frames", relay.max_bad_frames);
    if (!relay.backend.empty()) (void)server::parse_listen_address(relay.backend);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        read_everything(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        // A refused file, as the server reports it at start.
    } catch (const std::invalid_argument&) {
        // A bad address, as the server reports it at start.
    }
    return 0;
}
